/* The margin every page, pane and dialog of the programs keeps round its
 * rows, so that no label starts on the border of its window: one width for
 * all of them, and one way to give a window that lays out its rows flush
 * with its border the margin. */
#ifndef RUVO_MARGIN_H
#define RUVO_MARGIN_H

#include "ruvowx_export.h"

class wxWindow;

/* Pixels between a window's border and its rows, on the left and right. */
constexpr int RUVO_PAGE_MARGIN = 8;

/* Puts the rows of window (its sizer) inside a margin of RUVO_PAGE_MARGIN on
 * the left and the right; the rows' sizer stays the same object, and the
 * window's sizer becomes the margin around it, and a scrolling window's
 * virtual size takes it in. A window without a sizer, or one given the
 * margin already, is left as it is. */
RUVOWX_API void ruvoKeepOffBorder(wxWindow *window);

#endif
