// The canvas room's preview maker: the settings dialogs' previews are small
// views of this room (a 2-D view, or a 3-D view that gives way to a 2-D one
// without OpenGL), and the projector window is this room's ProjectionWin.
// The shell registers it at start-up (registerPreviewMaker).
#pragma once

#include "dialogs/previewMaker.h"

previewMaker &canvasPreviewMaker();
