// Where windows go: restored windows back onto the display that holds them,
// and dialogs over the window they belong to, whole on the screen.
#pragma once

#include <cstdint>

class wxWindow;

// Keeps a restored window on the display that holds it; x/y and
// width/height may each be null as a pair.
void fitWindowToDisplay(wxWindow *window, int *x, int *y, int *width, int *height);
// The display rules of fitWindowToDisplay, for a display rectangle.
void fitRectToDisplay(int displayLeft, int displayTop, int displayWidth, int displayHeight, int *x, int *y, int *width,
                      int *height);

// A rectangle in screen pixels.
struct screenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a dialog of the given size goes on a display's usable area: at the
// remembered place when there is one (remembered), else centred over its
// parent (a parent of zero size: centred on the area), and then moved and,
// where it is larger than the area, shrunk so that all of it lies inside.
screenRect placeRectOverParent(const screenRect &area, const screenRect &parent, bool remembered, int x, int y,
                               int width, int height);

// Places a dialog as placeRectOverParent says, on the display of its parent
// (the main window when it has none). x/y hold the remembered place, 0/0 for
// none yet, and receive the place given; width/height (both or neither)
// hold a remembered size and receive the size given, else the dialog keeps
// the size its layout gave it. Call it once the dialog is laid out.
void placeDialog(wxWindow *dialog, int32_t *x, int32_t *y, int32_t *width = nullptr, int32_t *height = nullptr);
