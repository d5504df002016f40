/*
 * Shows one bitmap at the top left corner of a panel of fixed size, over its background colour,
 * with child windows moved to given pixel positions.
 */
#include <wx/dcbuffer.h>

#include "ruvo_imagepanel.h"

ruvoImagePanel::ruvoImagePanel(wxWindow *parent, wxWindowID id, const wxBitmap &picture, const wxSize &size,
                               const wxPoint &pos)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxNO_BORDER), picture_(picture) {
    // Children are placed by hand: the panel keeps its size whatever they need.
    SetMinSize(size);
    SetMaxSize(size);
    // wxAutoBufferedPaintDC needs this style; the background is then not erased beforehand, so
    // onPaint has to clear the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ruvoImagePanel::onPaint, this);
}

void ruvoImagePanel::placeChild(wxWindow *child, int x, int y) {
    if (child && child->GetParent() == this) child->Move(x, y);
}

void ruvoImagePanel::SetPicture(const wxBitmap &picture) {
    picture_ = picture;
    Refresh();
}

void ruvoImagePanel::onPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0, true);
}
