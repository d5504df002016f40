/*
 * Paints seven grey levels either as strips blended between neighbouring levels or as six line
 * segments on white. A setter stores its level and calls Refresh, which leads through the paint
 * handler to paintInto. The drawing depends only on the stored levels, the mode and the enabled
 * state, so it can target a memory context as well as the screen. A mode other than 0 or 1 draws
 * nothing.
 */
#include "markui/pens/ruvoGreyMapPanel.h"

#include <wx/dcbuffer.h>

#include "markui/pens/penValues.h"

wxBEGIN_EVENT_TABLE(ruvoGreyMapPanel, wxPanel) EVT_PAINT(ruvoGreyMapPanel::onPaint) wxEND_EVENT_TABLE()

ruvoGreyMapPanel::ruvoGreyMapPanel(wxWindow *parent, const wxSize &size, int mode_)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxSIMPLE_BORDER), mode(mode_) {
    // wxAutoBufferedPaintDC in onPaint requires this style, and with it no background is erased
    // before painting.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void ruvoGreyMapPanel::setOutputLevel(int index, double value) {
    if (index < 0 || index > 6) return;
    outputLevels[index] = value;
    Refresh();
}

void ruvoGreyMapPanel::setInputLevel(int index, double value) {
    if (index < 0 || index > 6) return;
    inputLevels[index] = value;
    Refresh();
}

bool ruvoGreyMapPanel::Enable(bool enable) {
    const bool changed = wxPanel::Enable(enable);
    Refresh();
    return changed;
}

void ruvoGreyMapPanel::paintInto(wxDC &dc, int w, int h) const {
    if (mode == 0) {
        const double f = w / 6.0;
        const int stripWidth = static_cast<int>(roundAway(w / 255.0)) + 1;
        int last = -1;
        for (int i = 0; i < 6; ++i) {
            for (int g = 0; g < f; ++g) {
                // The weight of level i falls from 1 at the start of its section towards 0, so a
                // section starts exactly at outputLevels[i] and fades into the next level.
                const double t = (f - g) / f;
                const int m = static_cast<int>(roundAway(t * outputLevels[i] + (1 - t) * outputLevels[i + 1]));
                if (m != last) {
                    const unsigned char c = static_cast<unsigned char>(m < 0 ? 0 : m > 255 ? 255 : m);
                    dc.SetPen(wxPen(wxColour(c, c, c), 1, wxPENSTYLE_SOLID));
                    dc.SetBrush(wxBrush(wxColour(c, c, c)));
                    last = m;
                }
                dc.DrawRectangle(static_cast<int>(i * f + g), 0, stripWidth, h);
            }
        }
    } else if (mode == 1) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        if (IsEnabled())
            dc.SetPen(wxPen(wxColour(34, 119, 238), 2, wxPENSTYLE_SOLID));
        else
            dc.SetPen(*wxMEDIUM_GREY_PEN);
        // Two pixels are kept back for the pen's width: at h = 190, level 255 lands on y = 0 and
        // level 0 on y = 188.
        const double sx = (w - 2) / 255.0, sy = (h - 2) / 255.0;
        for (int i = 0; i < 6; ++i)
            dc.DrawLine(static_cast<int>(sx * inputLevels[i]), static_cast<int>(h - sy * outputLevels[i] - 2),
                        static_cast<int>(sx * inputLevels[i + 1]), static_cast<int>(h - sy * outputLevels[i + 1] - 2));
    }
}

void ruvoGreyMapPanel::onPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    paintInto(dc, size.x, size.y);
}
