/*
 * Computes positions and sizes in screen pixels and applies them to windows. fitRectToDisplay and
 * placeRectOverParent are plain arithmetic on numbers; fitWindowToDisplay and placeDialog read
 * displays and windows through wxWidgets, pass the figures to them and move the window. The result
 * also goes back through the caller's pointers. Sizes are settled before positions in the dialog
 * path, because centring and clamping need the final size.
 */
#include "dialogs/windowPlacement.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

void fitRectToDisplay(int displayLeft, int displayTop, int displayWidth, int displayHeight, int *x, int *y, int *width,
                      int *height) {
    // The limits are taken relative to the display that holds the window, so
    // that a window on a second display stays there; on the first display
    // (left and top 0) they are the plain display size.
    if (x && y) {
        // At least 20 pixels stay inside at the right: with left 0 and width 1920, x = 3000
        // becomes 1900.
        if (*x > displayLeft + displayWidth - 20) *x = displayLeft + displayWidth - 20;
        if (*y > displayTop + displayHeight - 20) *y = displayTop + displayHeight - 20;
        // Up to 100 pixels beyond the left edge are tolerated: -100 stays, -101 becomes 10.
        if (*x < displayLeft - 100) *x = displayLeft + 10;
        if (*y < displayTop - 100) *y = displayTop + 10;
    }
    if (width && height) {
        // A window a little larger than the display (by 50) is allowed.
        const int maxWidth = displayWidth + 50;
        const int maxHeight = displayHeight + 50;
        // Too small also gives the maximum: on 1920 pixels both 250 and 2500 become 1970.
        if (*width < 300 || *width > maxWidth) *width = maxWidth;
        if (*height < 200 || *height > maxHeight) *height = maxHeight;
    }
}

void fitWindowToDisplay(wxWindow *window, int *x, int *y, int *width, int *height) {
    if (!window) return;
    int index = wxDisplay::GetFromWindow(window);
    // wxNOT_FOUND is negative and must not reach the unsigned index; the first display stands in.
    wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    const wxRect area = display.GetGeometry();
    fitRectToDisplay(area.x, area.y, area.width, area.height, x, y, width, height);
    if (x && y) window->Move(*x, *y);
    if (width && height) window->SetSize(*width, *height);
}

screenRect placeRectOverParent(const screenRect &area, const screenRect &parent, bool remembered, int x, int y,
                               int width, int height) {
    screenRect r;
    // Larger than the area: the part beyond it could never be reached.
    r.width = width > area.width ? area.width : width;
    r.height = height > area.height ? area.height : height;
    const screenRect &over = parent.width > 0 && parent.height > 0 ? parent : area;
    r.x = remembered ? x : over.x + (over.width - r.width) / 2;
    r.y = remembered ? y : over.y + (over.height - r.height) / 2;
    // The size already fits the area, so this shift cannot push the left edge out again: x = 1800
    // with width 400 on 0 to 1920 becomes 1520.
    if (r.x + r.width > area.x + area.width) r.x = area.x + area.width - r.width;
    if (r.y + r.height > area.y + area.height) r.y = area.y + area.height - r.height;
    if (r.x < area.x) r.x = area.x;
    if (r.y < area.y) r.y = area.y;
    return r;
}

void placeDialog(wxWindow *dialog, int32_t *x, int32_t *y, int32_t *width, int32_t *height) {
    if (!dialog) return;
    wxWindow *parent = dialog->GetParent() ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
    if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
    // A dialog that is itself the top window must not be centred over itself.
    if (parent == dialog) parent = nullptr;
    const int index = wxDisplay::GetFromWindow(parent ? parent : dialog);
    const wxRect usable = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    screenRect area{usable.x, usable.y, usable.width, usable.height};
    screenRect over;
    // A hidden parent still chooses the display, but the dialog is centred on the area.
    if (parent && parent->IsShown()) {
        const wxRect p = parent->GetScreenRect();
        over = screenRect{p.x, p.y, p.width, p.height};
    }
    const bool sized = width && height && *width > 0 && *height > 0;
    const wxSize own = dialog->GetSize();
    const bool remembered = x && y && (*x != 0 || *y != 0);
    const screenRect r = placeRectOverParent(area, over, remembered, remembered ? *x : 0, remembered ? *y : 0,
                                             sized ? *width : own.x, sized ? *height : own.y);
    // Without this flag wxWidgets reads a coordinate of -1 as "unchanged", yet it is a real place
    // on a display left of the first.
    dialog->SetSize(r.x, r.y, r.width, r.height, wxSIZE_ALLOW_MINUS_ONE);
    if (x && y) {
        *x = r.x;
        *y = r.y;
    }
    if (width && height) {
        *width = r.width;
        *height = r.height;
    }
}
