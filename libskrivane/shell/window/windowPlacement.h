// Where restored windows go: back onto the display that holds them.
#pragma once

class wxWindow;

// Keeps a restored window on the display that holds it; x/y and
// width/height may each be null as a pair.
void fitWindowToDisplay(wxWindow *window, int *x, int *y, int *width, int *height);
// The display rules of fitWindowToDisplay, for a display rectangle.
void fitRectToDisplay(int displayLeft, int displayTop, int displayWidth, int displayHeight, int *x, int *y, int *width,
                      int *height);
