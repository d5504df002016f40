/*
 * Stores the project, engine data and switcher pointers, and answers grouping with an error code.
 */
#include "canvas/DrawCanvasEdit.h"

#include "ruvo_error.h"

DrawCanvasEdit::DrawCanvasEdit(projectData *p, engineInitData *engine, DrawCanvasSwitcher *s)
    : project(p), init(engine), switcher(s) {}

int DrawCanvasEdit::groupSelectionInto(entityBase *, entityGroup *) { return RUVO_ERROR_NOT_SUPPORTED; }
