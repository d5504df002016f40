#include "correctionPictures.h"

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <cmath>
#include <vector>

#include "editorFiles.h"

namespace tarvisk {

namespace {

const wxColour kRed(200, 30, 30);
const wxColour kBlack(0, 0, 0);
const wxColour kGround(255, 255, 255);

// A white picture of the given size with a dc drawing on it.
class Canvas {
  public:
    Canvas(int w, int h) : bitmap(w, h, 24) {
        dc.SelectObject(bitmap);
        dc.SetBackground(wxBrush(kGround));
        dc.Clear();
        dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(kBlack);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    }
    wxBitmap done() {
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }
    void pen(const wxColour &c, int width = 1) { dc.SetPen(wxPen(c, width)); }
    void line(double x0, double y0, double x1, double y1) {
        dc.DrawLine(int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1)));
    }
    void text(const wxString &t, int x, int y) { dc.DrawText(t, x, y); }
    // A dimension line between (x0, y0) and (x1, y1) with small end ticks.
    void dimension(double x0, double y0, double x1, double y1) {
        pen(kBlack);
        line(x0, y0, x1, y1);
        const bool vertical = std::fabs(x1 - x0) < std::fabs(y1 - y0);
        if (vertical) {
            line(x0 - 3, y0, x0 + 4, y0);
            line(x1 - 3, y1, x1 + 4, y1);
        } else {
            line(x0, y0 - 3, x0, y0 + 4);
            line(x1, y1 - 3, x1, y1 + 4);
        }
    }
    // The pincushion outline: corners at the rectangle, top and bottom
    // edges bulging out by bulge, sides bowing in by bow.
    void pincushion(double l, double t, double r, double b, double bulge, double bow) {
        std::vector<wxPoint> pts;
        const int steps = 24;
        auto curve = [&](double x0, double y0, double x1, double y1, double ox, double oy) {
            for (int i = 0; i <= steps; ++i) {
                const double s = double(i) / steps, k = 4 * s * (1 - s);
                pts.emplace_back(int(std::lround(x0 + (x1 - x0) * s + ox * k)),
                                 int(std::lround(y0 + (y1 - y0) * s + oy * k)));
            }
        };
        curve(l, t, r, t, 0, -bulge);
        curve(r, t, r, b, -bow, 0);
        curve(r, b, l, b, 0, bulge);
        curve(l, b, l, t, bow, 0);
        dc.DrawPolygon(int(pts.size()), pts.data());
    }
    wxBitmap bitmap;
    wxMemoryDC dc;
};

}  // namespace

wxBitmap pincushionPicture() {
    Canvas c(150, 150);
    c.pen(kRed, 2);
    c.pincushion(25, 30, 125, 125, 12, 12);
    c.pen(kBlack);
    c.line(10, 140, 140, 140);
    c.line(10, 140, 10, 10);
    c.text("X", 130, 125);
    c.text("Y", 14, 4);
    return c.done();
}

wxBitmap scanHeadPicture() {
    Canvas c(150, 170);
    c.dc.SetBrush(wxBrush(wxColour(120, 120, 130)));
    c.pen(kBlack);
    c.dc.DrawRectangle(55, 8, 40, 26);
    c.dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Beam cone onto the working plane.
    c.pen(kRed);
    c.line(75, 34, 20, 120);
    c.line(75, 34, 130, 120);
    // Working plane and the Z range above and below it.
    c.pen(kBlack, 2);
    c.line(15, 120, 135, 120);
    c.pen(wxColour(100, 100, 100));
    c.line(15, 110, 135, 110);
    c.line(15, 130, 135, 130);
    c.dimension(140, 34, 140, 120);
    c.text("Z", 128, 70);
    c.dimension(20, 150, 130, 150);
    c.text("W", 70, 152);
    c.dimension(8, 110, 8, 130);
    c.text("h", 12, 88);
    return c.done();
}

wxBitmap angleWizardPicture() {
    Canvas c(278, 224);
    const double l = 40, t = 40, r = 160, b = 160, bulge = 14, bow = 14;
    c.pen(kRed, 2);
    c.pincushion(l, t, r, b, bulge, bow);
    c.text("X", 98, 4);
    c.text("Y", 200, 100);
    // Heights at the right: the inner one corner to corner, the outer one
    // through the middle where the edges bulge.
    c.pen(kBlack);
    c.line(r, t, 176, t);
    c.line(r, b, 176, b);
    c.dimension(172, t, 172, b);
    c.line(100, t - bulge, 250, t - bulge);
    c.line(100, b + bulge, 250, b + bulge);
    c.dimension(246, t - bulge, 246, b + bulge);
    // Widths below: the inner one through the middle, the outer one corner
    // to corner.
    c.line(l + bow, 100, l + bow, 196);
    c.line(r - bow, 100, r - bow, 196);
    c.dimension(l + bow, 192, r - bow, 192);
    c.line(l, b, l, 214);
    c.line(r, b, r, 214);
    c.dimension(l, 210, r, 210);
    return c.done();
}

wxBitmap spatialPicture() {
    Canvas c(170, 153);
    // Top edge longer than the bottom one: the grid as a trapezoid.
    const double top = 20, bottom = 135, tl = 15, tr = 155, bl = 40, br = 130;
    c.pen(kRed);
    for (int i = 0; i <= 5; ++i) {
        const double s = i / 5.0;
        c.line(tl + (tr - tl) * s, top, bl + (br - bl) * s, bottom);
        const double y = top + (bottom - top) * s;
        c.line(tl + (bl - tl) * s, y, tr + (br - tr) * s, y);
    }
    c.dimension(tl, 8, tr, 8);
    c.text("A", 80, -2 + 12);
    return c.done();
}

wxBitmap gridIcon() {
    Canvas c(22, 22);
    c.pen(kBlack);
    for (int i = 0; i <= 3; ++i) {
        const int p = 3 + i * 5;
        c.line(p, 3, p, 18);
        c.line(3, p, 18, p);
    }
    return c.done();
}

namespace {

// Square X with the centred square X/2; measured squares drawn black,
// slightly larger, when measured is set.
void squares(Canvas &c, double cx, double cy, double edge, bool measured) {
    c.pen(kRed, 2);
    c.dc.DrawRectangle(int(cx - edge / 2), int(cy - edge / 2), int(edge), int(edge));
    c.dc.DrawRectangle(int(cx - edge / 4), int(cy - edge / 4), int(edge / 2), int(edge / 2));
    if (!measured) return;
    c.pen(kBlack);
    const double m = edge * 1.06;
    c.dc.DrawRectangle(int(cx - m / 2), int(cy - m / 2), int(m), int(m));
    c.dc.DrawRectangle(int(cx - edge * 0.28), int(cy - edge * 0.28), int(edge * 0.56), int(edge * 0.56));
}

}  // namespace

wxBitmap scalePicture() {
    Canvas c(170, 150);
    squares(c, 75, 75, 110, true);
    c.text("X", 72, 4);
    c.text("X/2", 64, 34);
    c.dimension(150, 17, 150, 133);
    c.text("Y", 155, 68);
    c.dimension(112, 44, 112, 106);
    c.text("Y/2", 115, 68);
    return c.done();
}

wxBitmap scaleWizardPicture() {
    Canvas c(277, 150);
    squares(c, 80, 75, 120, true);
    c.text("X", 76, 0);
    c.text("X/2", 68, 30);
    // Outer field at x 254, inner at x 179 (row 69): dimension lines beside them.
    c.dimension(248, 12, 248, 138);
    c.text("Y", 236, 70);
    c.line(143, 12, 250, 12);
    c.line(143, 138, 250, 138);
    c.dimension(174, 41, 174, 109);
    c.text("Y/2", 150, 70);
    c.line(114, 41, 176, 41);
    c.line(114, 109, 176, 109);
    return c.done();
}

wxBitmap zoomIcon(bool zoomIn) {
    const wxString path = editorDataPath(zoomIn ? "icons/zoomin.png" : "icons/zoomout.png");
    wxImage image;
    if (wxFileName::FileExists(path) && image.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap(image);
    Canvas c(24, 24);
    c.pen(kBlack, 2);
    c.dc.DrawCircle(10, 10, 7);
    c.line(15, 15, 22, 22);
    c.line(6, 10, 14, 10);
    if (zoomIn) c.line(10, 6, 10, 14);
    return c.done();
}

}  // namespace tarvisk
