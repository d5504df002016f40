#include "shell/window/windowPlacement.h"

#include <wx/display.h>
#include <wx/window.h>

void fitRectToDisplay(int displayLeft, int displayTop, int displayWidth, int displayHeight, int *x, int *y, int *width,
                      int *height) {
    // The limits are taken relative to the display that holds the window, so
    // that a window on a second display stays there; on the first display
    // (left and top 0) they are the plain display size.
    if (x && y) {
        if (*x > displayLeft + displayWidth - 20) *x = displayLeft + displayWidth - 20;
        if (*y > displayTop + displayHeight - 20) *y = displayTop + displayHeight - 20;
        if (*x < displayLeft - 100) *x = displayLeft + 10;
        if (*y < displayTop - 100) *y = displayTop + 10;
    }
    if (width && height) {
        // A window a little larger than the display (by 50) is allowed.
        const int maxWidth = displayWidth + 50;
        const int maxHeight = displayHeight + 50;
        if (*width < 300 || *width > maxWidth) *width = maxWidth;
        if (*height < 200 || *height > maxHeight) *height = maxHeight;
    }
}

void fitWindowToDisplay(wxWindow *window, int *x, int *y, int *width, int *height) {
    if (!window) return;
    int index = wxDisplay::GetFromWindow(window);
    wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    const wxRect area = display.GetGeometry();
    fitRectToDisplay(area.x, area.y, area.width, area.height, x, y, width, height);
    if (x && y) window->Move(*x, *y);
    if (width && height) window->SetSize(*width, *height);
}
