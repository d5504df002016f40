/*
 * Paints the 2D view of a project onto a wxDC: background, axes, grid, live picture, working and
 * editing areas, jumps, elements, selection marks and rubber band, in that order from bottom to
 * top. paintView checks its input and runs one short-lived painter, whose walk over the element
 * tree turns world coordinates into pixels through the view transform. Hairlines are collected in
 * a pixel raster while everything else goes straight to the DC, so the raster has to be flushed
 * before a direct drawing call that belongs above them. The tree is read under the project's
 * mutexes, and point data under the mutex of its element.
 */
#include "canvas/viewPainter.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/DrawGLContext.h"
#include "canvas/pixelRaster.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "elements/entityLiveImage.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"

namespace {

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
wxColour colourOf(uint32_t word) { return wxColour(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF); }

// World y points up, so the top-left corner must have the larger y. A NaN in x or y fails the
// comparisons, and so does a box whose corners are still in inverted order, which keeps such
// values out of the conversion to pixels.
bool boxIsFinite(const entityBase *e) {
    return e->cornerTopLeft.x <= e->cornerBottomRight.x && e->cornerBottomRight.y <= e->cornerTopLeft.y &&
           std::fabs(e->cornerTopLeft.x) < 1e8 && std::fabs(e->cornerBottomRight.x) < 1e8;
}

// Larger screen rectangles would ask for a bitmap of gigabytes at deep zoom.
constexpr int kMaxPictureSide = 8192;

// These kinds are drawn as a bitmap between two corner points; their output is not a path, so
// jumps and line drawing pass them by.
bool isRasterKind(int type) {
    return type == ENTITY_TYPE_IMAGE || type == ENTITY_TYPE_SCANNER_BITMAP ||
           type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP || type == ENTITY_TYPE_LIVE_IMAGE;
}

// Holds the state of a single paint. The DC, paint state and view are kept as references and must
// outlive the object.
class painter {
  public:
    painter(wxDC &d, const viewPaintState &s, int w, int h)
        : dc(d), st(s), v(*s.view), width(w), height(h), raster(d, w, h) {
        // Without a project there is no selection, and inSelection and selectionMarks both accept
        // the null pointer.
        selection = s.project ? s.project->selectionGroup : nullptr;
    }

    void run();

  private:
    // World to pixel. The output matrix works on x and y alone and is applied in the top view
    // only; the parameters are copies, so they can be overwritten in place.
    wxPoint at(double x, double y, double z) const {
        if (g_outMtx && v.viewType == VIEW_TOP) drvx_matrix_multiply_2Dcoord(g_outMtx, x, y, &x, &y);
        return wxPoint(v.column(x, y, z), v.row(x, y, z));
    }
    // The same pixel, kept exact where it lies beyond the reach of an int.
    struct place {
        double x, y;
        bool operator!=(const place &o) const { return x != o.x || y != o.y; }
    };
    // Must apply the same matrix under the same condition as at(), or hairlines would drift away
    // from what is drawn through the DC.
    place placeOf(double x, double y, double z) const {
        if (g_outMtx && v.viewType == VIEW_TOP) drvx_matrix_multiply_2Dcoord(g_outMtx, x, y, &x, &y);
        place p;
        v.place(x, y, z, &p.x, &p.y);
        return p;
    }
    void line(double x0, double y0, double z0, double x1, double y1, double z1) {
        dc.DrawLine(at(x0, y0, z0), at(x1, y1, z1));
    }
    // A box with its upper-left corner (x, y, z) and extents along the three axes.
    void box(double x, double y, double z, double sx, double sy, double sz) {
        const wxPoint p = at(x, y, z);
        // The right view looks along x, so its horizontal extent is the y size; the vertical
        // extent is the z size except in the top view. Callers pass the corner that lies upper
        // left in the current view, because the extents are applied rightwards and downwards.
        const double hs = v.viewType == VIEW_RIGHT ? sy : sx;
        const double vs = v.viewType == VIEW_TOP ? sy : sz;
        dc.DrawRectangle(p.x, p.y, static_cast<int>(hs * v.zoom), static_cast<int>(vs * v.zoom));
    }

    void grid();
    void workingAreas();
    void editingArea();
    void jumps(entityBase *e, bool first);
    void elements(entityBase *e, double ox, double oy, double oz, uint32_t copies);
    void geometry(entityBase *e, double ox, double oy, double oz, uint32_t copies);
    void picture(entityBase *e, double ox, double oy);
    void elementBox(entityBase *e, double ox, double oy, double oz);
    void directionMarks(const drvx_point *pts, uint32_t n, const wxColour &c, double ox, double oy, double oz);
    void selectionMarks();
    // The handles the selected element offers for its parameters.
    void elementHandles(entityBase *e);
    // True for a selected element and also for one inside a selected group, at whatever depth,
    // since moving the group moves it too.
    bool inSelection(const entityBase *e) const {
        if (!selection) return false;
        for (const entityBase *s : selection->children)
            if (s == e) return true;
        for (const entityBase *p = e->parent; p; p = p->parent)
            for (const entityBase *s : selection->children)
                if (s == p) return true;
        return false;
    }

    // Whatever goes through the DC must lie above the hairlines queued so far.
    void throughDc() {
        // Flushing an empty raster is skipped, so this may be called freely before each direct
        // drawing step.
        if (!raster.empty()) raster.flush();
    }

    wxDC &dc;
    const viewPaintState &st;
    const viewTransform &v;
    int width, height;
    pixelRaster raster;
    entityGroup *selection;
    // These four fields carry the end of the previous path from one element to the next while
    // jumps() walks the tree. They are what lets a jump be drawn between two different elements.
    bool showJumps = false;
    bool haveLastPoint = false;
    drvx_point lastPoint{};
    uint32_t jumpColour = 0;
};

void painter::grid() {
    if (v.viewType != VIEW_TOP) return;
    const projectSettings &s = st.project->settings;
    const double gx = s.gridSizeX / 1000.0, gy = s.gridSizeY / 1000.0;
    // Dots closer than about 1.5 pixels would merge into a grey surface. With gridSizeX 1000 the
    // spacing is 1 unit: zoom 1 draws nothing, zoom 2 draws dots. Written as a negation, the test
    // also stops a zero or NaN spacing before the divisions below.
    if (!(v.zoom * gx > 1.5 && v.zoom * gy > 1.5)) return;
    const double x0 = s.editingAreaLeft / 1000.0, y0 = s.editingAreaTop / 1000.0;
    const double x1 = x0 + s.editingAreaSizeX / 1000.0, y1 = y0 - s.editingAreaSizeY / 1000.0;
    dc.SetPen(*wxLIGHT_GREY_PEN);
    // Only the dots inside the window: a fine grid on a large area stays cheap.
    double wx0, wy0, wz, wx1, wy1;
    // Pixel (0, height) is the lower left of the window and (width, 0) the upper right, so wx0 and
    // wy0 are the lower bounds and wx1 and wy1 the upper ones.
    v.toWorld(0, height, &wx0, &wy0, &wz);
    v.toWorld(width, 0, &wx1, &wy1, &wz);
    // Index 0 would lie on the border of the area, so counting starts at 1 or at the last column
    // left of the window. With x0 = 0, gx = 10 and wx0 = 35 the quotient 3.5 becomes 3, and
    // drawing starts at x = 30.
    const long kFirst = std::max(1L, static_cast<long>(std::floor((std::max(x0, wx0) - x0) / gx)));
    const long jFirst = std::max(1L, static_cast<long>(std::floor((y0 - std::min(y0, wy1)) / gy)));
    for (long k = kFirst;; ++k) {
        const double x = x0 + k * gx;
        if (x >= x1 || x > wx1) break;
        // Rows count downwards from the top edge, so y shrinks as j grows and the loop ends at the
        // lower edge of the area or the window.
        for (long j = jFirst;; ++j) {
            const double y = y0 - j * gy;
            if (y <= y1 || y < wy0) break;
            dc.DrawPoint(at(x, y, 0));
        }
    }
}

void painter::workingAreas() {
    const projectSettings &s = st.project->settings;
    bool first = true;
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!isHeadInUse(st.project, h)) continue;
        const double x = s.fieldOffsetX[h] / 1000.0, y = s.fieldOffsetY[h] / 1000.0, z = s.fieldOffsetZ[h] / 1000.0;
        const double w = s.fieldSizeX[h] / 1000.0, hh = s.fieldSizeY[h] / 1000.0, d = s.fieldSizeZ[h] / 1000.0;
        const wxString name = readTextField(s.headName[h], sizeof(s.headName[h]));
        if (!name.empty()) {
            // The name scales with the zoom, 11 points at zoom 6, and never drops below 1 point.
            // The fixed 11 point font is restored afterwards because the axis letters rely on it.
            wxFont font(wxFontInfo(std::max(1.0, 11.0 * v.zoom / 6.0)).Family(wxFONTFAMILY_SWISS));
            dc.SetFont(font);
            dc.DrawText(name, v.viewType == VIEW_TOP ? at(x, y, 0) : at(x + 1, y - hh + 1, z));
            dc.SetFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS));
        }
        // The axis letters belong to the window and not to a head, so they are drawn once, with
        // the first head in use.
        if (first) {
            // Each row holds the letter at the corner, the one above it and the one to its right.
            // The top view uses row 0: Z at the corner, Y upwards, X to the right.
            static const char *letters[3][3] = {{"Z", "Y", "X"}, {"X", "Z", "Y"}, {"Y", "Z", "X"}};
            const int k = v.viewType == VIEW_RIGHT ? 1 : v.viewType == VIEW_FRONT ? 2 : 0;
            const int H = v.clientHeight;
            dc.DrawText(letters[k][0], 2, H - 20);
            dc.DrawText(letters[k][1], 2, H - 36);
            dc.DrawText(letters[k][2], 16, H - 20);
            first = false;
        }
        dc.SetPen(wxPen(colourOf(s.workingAreaBorderColour), 1));
        // The field extends from its offset towards smaller y. In the top view the offset is
        // therefore the upper-left corner, while the other views start at y - hh, the left end
        // when y runs horizontally.
        if (v.viewType == VIEW_TOP)
            box(x, y, 0, w, hh, 0);
        else
            box(x, y - hh, z, w, hh, d);
    }
}

void painter::editingArea() {
    if (st.showUI & 0x1000) return;
    const projectSettings &s = st.project->settings;
    const double x0 = s.editingAreaLeft / 1000.0, y0 = s.editingAreaTop / 1000.0, z0 = s.editingAreaZ / 1000.0;
    const double w = s.editingAreaSizeX / 1000.0, h = s.editingAreaSizeY / 1000.0, d = s.editingAreaSizeZ / 1000.0;
    dc.SetPen(wxPen(colourOf(s.editingAreaBorderColour), 1));
    // The circular area exists in the top view only; its diameter is the width, and the height is
    // not used. The other views show the box in either case.
    if (v.viewType != VIEW_TOP)
        box(x0, y0 - h, z0, w, h, d);
    else if (s.settingsFlags & 0x40000)
        dc.DrawCircle(at(x0 + w / 2, y0 - w / 2, 0), static_cast<int>(w / 2 * v.zoom));
    else
        box(x0, y0, 0, w, h, 0);
}

uint32_t copyCount(const entityBase *e) {
    // Counts below 1 mean a single copy, so 3, 2 and 0 give 6, and the product of the three
    // factors is never zero through an unset field.
    const auto c = [](int32_t n) { return static_cast<uint32_t>(std::max(1, n)); };
    return c(e->record.copiesX) * c(e->record.copiesY) * c(e->record.copiesZ);
}

// Walks the tree in drawing order and draws a dotted line wherever one path ends and the next
// begins. The outermost call passes first = true, which clears the choice left by an earlier walk;
// with showJumps false the stale last point is not used.
void painter::jumps(entityBase *e, bool first) {
    throughDc();
    if (first) showJumps = false;
    if (entityGroup *g = asGroup(e)) {
        // Iterates over a copy of the list, so a change to the group's children during the walk
        // cannot invalidate the iterator.
        for (entityBase *c : std::deque<entityBase *>(g->children)) jumps(c, false);
        return;
    }
    // Skipped elements leave lastPoint untouched, so the next jump runs from the last element that
    // was walked directly to the next one.
    if ((e->record.flags & ENTITY_FLAG_INVISIBLE) || isRasterKind(e->type) || !e->output || !e->pointCount) return;
    if (st.dragging && static_cast<uint64_t>(e->pointCount) > DRAG_THIN_POINT_LIMIT) return;
    uint32_t colour, off;
    int32_t spot;
    elementPenLook(st.project, e, &colour, &off, &spot);
    const penList *list = st.project->penLists[0];
    const uint16_t pen = e->record.pens[0];
    const penData *pd = list && pen < list->size() ? (*list)[pen] : nullptr;
    const bool ownJumps = pd && (pd->flags & 0x2);
    // Held over the whole loop, because the output array and its count must stay in step while
    // they are read.
    ruvoMutexLocker lock(e->mutex);
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const drvx_point &p = e->output[i];
        // A jump is drawn in the colour and by the choice of the pen it leaves.
        if (showJumps && haveLastPoint && (i == 0 || (e->output[i - 1].flags & DRVX_POINT_LAST))) {
            dc.SetPen(wxPen(colourOf(jumpColour), 1, wxPENSTYLE_DOT));
            line(lastPoint.x, lastPoint.y, lastPoint.z, p.x, p.y, p.z);
        }
        // Set only after the jump into this element has been drawn; earlier, that jump would take
        // this element's colour instead of the one it leaves.
        if (i == 0) jumpColour = off;
        lastPoint = p;
        haveLastPoint = true;
        showJumps = ownJumps;
    }
}

void painter::elementBox(entityBase *e, double ox, double oy, double oz) {
    uint32_t colour, off;
    int32_t spot;
    elementPenLook(st.project, e, &colour, &off, &spot);
    throughDc();
    dc.SetPen(wxPen(colourOf(colour), 1, wxPENSTYLE_DOT_DASH));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const drvx_point &a = e->cornerTopLeft, &b = e->cornerBottomRight;
    // The upper-left corner depends on the view: the top view starts at the largest y, the side
    // views at the smallest y and the largest z.
    if (v.viewType == VIEW_TOP)
        box(a.x + ox, a.y + oy, 0, b.x - a.x, a.y - b.y, 0);
    else
        box(a.x + ox, b.y + oy, a.z + oz, b.x - a.x, a.y - b.y, a.z - b.z);
}

// Plane coordinates of a point in this view (horizontal, vertical axis).
static void planeOf(int viewType, const drvx_point &p, double *h, double *v) {
    *h = viewType == VIEW_RIGHT ? p.y : p.x;
    *v = viewType == VIEW_TOP ? p.y : p.z;
}

// Draws a start mark and up to a few arrowheads along the path. Needs at least two points;
// geometry() has already handled the single point.
void painter::directionMarks(const drvx_point *pts, uint32_t n, const wxColour &c, double ox, double oy, double oz) {
    throughDc();
    dc.SetPen(wxPen(c, 1));
    // Lines are given in the view plane and placed back into world space.
    auto planeLine = [&](double h0, double v0, double h1, double v1) {
        auto world = [&](double h, double up, double *x, double *y, double *z) {
            *x = ox;
            *y = oy;
            *z = oz;
            if (v.viewType == VIEW_RIGHT)
                *y += h;
            else
                *x += h;
            if (v.viewType == VIEW_TOP)
                *y += up;
            else
                *z += up;
        };
        double x0, y0, z0, x1, y1, z1;
        world(h0, v0, &x0, &y0, &z0);
        world(h1, v1, &x1, &y1, &z1);
        line(x0, y0, z0, x1, y1, z1);
    };
    double h0, v0, h1, v1;
    planeOf(v.viewType, pts[0], &h0, &v0);
    planeOf(v.viewType, pts[1], &h1, &v1);
    double len = std::hypot(h1 - h0, v1 - v0);
    if (len > 0) {
        // Start mark: across the first segment, 1.7 mm to either side.
        const double nh = -(v1 - v0) / len * 1.7, nv = (h1 - h0) / len * 1.7;
        planeLine(h0 - nh, v0 - nv, h0 + nh, v0 + nv);
    }
    // Arrows go on the segment that reaches each quarter of the point count, not of the length.
    // With n = 8, q is 2 and the arrows sit on the segments ending at points 2, 4 and 6.
    const double q = n / 4.0;
    double threshold = q;
    for (uint32_t i = 1; i < n; ++i) {
        if (i < threshold) continue;
        threshold += q;
        planeOf(v.viewType, pts[i - 1], &h0, &v0);
        planeOf(v.viewType, pts[i], &h1, &v1);
        len = std::hypot(h1 - h0, v1 - v0);
        // A segment without length in this plane has no direction; its quarter is used up without
        // an arrow.
        if (len <= 0) continue;
        const double dh = (h1 - h0) / len, dv = (v1 - v0) / len;
        const double th = (h0 + h1) / 2, tv = (v0 + v1) / 2;
        // The tip sits at the middle of the segment and the wings start 4 units behind it. From
        // (0, 0) to (10, 0) the tip is (5, 0) and the wings start at (1, 1.7) and (1, -1.7).
        const double bh = th - dh * 4, bv = tv - dv * 4;
        planeLine(bh - dv * 1.7, bv + dh * 1.7, th, tv);
        planeLine(bh + dv * 1.7, bv - dh * 1.7, th, tv);
    }
}

// Pictures show in the top view, their rendering stretched over the output
// rectangle; a rectangle too large for a bitmap shows as its box.
void painter::picture(entityBase *e, double ox, double oy) {
    if (v.viewType != VIEW_TOP) return;
    auto *image = static_cast<entityImage *>(e);
    // Rendering is produced on first use, so an image that has a picture but was not rendered yet
    // still gets its output rectangle here.
    if (!image->getRenderedImage() && image->hasPicture()) image->updateRendering(false, true);
    if (!e->output || e->pointCount < 2) return;
    drvx_point p0, p1;
    {
        ruvoMutexLocker lock(e->mutex);
        // Tested again under the lock, since the output may have changed after the first test. The
        // two corners are copied so that the lock is released before the bitmap is built and
        // drawn.
        if (!e->output || e->pointCount < 2) return;
        p0 = e->output[0];
        p1 = e->output[1];
    }
    const wxPoint a = at(p0.x + ox, p0.y + oy, 0.0), b = at(p1.x + ox, p1.y + oy, 0.0);
    const int w = b.x - a.x, h = b.y - a.y;
    // A rectangle less than one pixel wide or high, or with swapped corners, draws nothing.
    if (w <= 0 || h <= 0) return;
    throughDc();
    if (w > kMaxPictureSide || h > kMaxPictureSide) {
        elementBox(e, ox, oy, 0.0);
        return;
    }
    const wxBitmap bitmap = image->getDisplayBitmap(w, h);
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, a);
}

// Half the tab width of the element's pen; 0 for an element that cannot
// carry tabs (no fixed head).
static double tabHalfWidth(const entityBase *e) {
    if (!(e->record.headFlags & ENTITY_HEAD_EXPLICIT) || !e->project) return 0;
    const int head = e->record.headFlags & ENTITY_HEAD_MASK;
    if (head >= SKRV_HEAD_COUNT) return 0;
    const penList *pens = e->project->penLists[head];
    const uint16_t pen = e->record.pens[0];
    if (!pens || pen >= pens->size() || !(*pens)[pen]) return 0;
    // The divisor turns thousandths into units and halves them: a tabWidth of 3000 gives 1.5 on
    // either side.
    return (*pens)[pen]->tabWidth / 2000.0;
}

// Draws one element at one copy offset. The offset is added to each point here; the stored output
// is never changed.
void painter::geometry(entityBase *e, double ox, double oy, double oz, uint32_t copies) {
    if (e->record.flags & ENTITY_FLAG_INVISIBLE) {
        if (e->type == ENTITY_TYPE_SLICE_MESH || e->type == ENTITY_TYPE_GROUND_SHAPE) elementBox(e, ox, oy, oz);
        return;
    }
    if (isRasterKind(e->type)) {
        picture(e, ox, oy);
        return;
    }
    if (!e->output || e->pointCount == 0) return;
    // While dragging, heavy elements are replaced by their box. The product is formed in 64 bits
    // because copies times points can exceed 32. Selected elements get no box here, as
    // selectionMarks() frames them.
    if (st.dragging && static_cast<uint64_t>(copies) * e->pointCount > DRAG_THIN_POINT_LIMIT) {
        if (!inSelection(e) && boxIsFinite(e)) elementBox(e, ox, oy, oz);
        return;
    }
    uint32_t colour, off;
    int32_t spot;
    elementPenLook(st.project, e, &colour, &off, &spot);
    // Radius in pixels from a spot size in ten-thousandths: 1000 at zoom 20 gives 1.0 and a pen 2
    // wide, 200 at zoom 10 gives 0.1 and is raised to 0.5. A radius below 1 always yields pen
    // width 1, so dot() and the hairline test agree.
    const double r = std::max(0.5, spot / 20000.0 * v.zoom);
    const wxColour c = colourOf(colour);
    // pts and n are valid only while this lock is held, which is until the end of the method.
    ruvoMutexLocker lock(e->mutex);
    const drvx_point *pts = e->output;
    const uint32_t n = e->pointCount;
    const int penWidth = std::max(1, static_cast<int>(2 * r));
    // May leave a 1 pixel pen in the DC, so a caller that goes on stroking wide lines has to set
    // its own pen again.
    auto dot = [&](const drvx_point &p) {
        const wxPoint q = at(p.x + ox, p.y + oy, p.z + oz);
        if (r < 1) {
            raster.point(q.x, q.y, colour);
        } else {
            throughDc();
            dc.SetPen(wxPen(c, 1));
            dc.SetBrush(wxBrush(c));
            dc.DrawCircle(q, static_cast<int>(r));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        }
    };
    if (n == 1) {
        dot(pts[0]);
        return;
    }
    if (directionArrowsShown) directionMarks(pts, n, c, ox, oy, oz);
    // Hairlines (the common case) go into the pixel raster; wider pens are
    // stroked by the toolkit, runs of connected segments as one polyline.
    const bool hairline = penWidth == 1;
    if (!hairline) {
        throughDc();
        dc.SetPen(wxPen(c, penWidth));
    }
    std::vector<wxPoint> run;
    if (!hairline) run.reserve(std::min<uint32_t>(n, 4096));
    // Short runs keep each stroked path small: one path of thousands of
    // crossing segments costs the renderer far more than many small ones.
    auto flush = [&]() {
        // Steps by 63 but takes 64 points, so neighbouring pieces share a point and no gap
        // appears. A run of 130 points becomes 0 to 63, 63 to 126 and 126 to 129.
        for (size_t k = 0; k + 1 < run.size(); k += 63) {
            const size_t count = std::min<size_t>(64, run.size() - k);
            if (count >= 2) dc.DrawLines(static_cast<int>(count), run.data() + k);
        }
        run.clear();
    };
    // The screen point of the previous segment's end: consecutive points
    // on the same pixel add nothing to a hairline.
    bool haveEnd = false;
    place end{0, 0};
    // Milling tabs stay open for half the pen's tab width on either side,
    // as the marking run leaves them.
    const double tabHalf = tabHalfWidth(e);
    for (uint32_t i = 1; i < n; ++i) {
        const drvx_point &ra = pts[i - 1], &rb = pts[i];
        // The end flag on the starting point means nothing is marked between the two, so the run
        // is closed and the next segment starts afresh.
        if (ra.flags & DRVX_POINT_LAST) {
            flush();
            haveEnd = false;
            // ra has no segment on either side if the path before it ended as well. With the flag
            // on points 0 and 1, step i = 1 draws point 0 as a dot and step i = 2 draws point 1.
            if (i == 1 || (pts[i - 2].flags & DRVX_POINT_LAST)) {
                dot(ra);
                if (i == n - 1) dot(rb);
                if (!hairline) dc.SetPen(wxPen(c, penWidth));
            }
            continue;
        }
        drvx_point a = ra, b = rb;
        if (tabHalf > 0 && ((ra.flags | rb.flags) & DRVX_POINT_TAB)) {
            const double len = std::sqrt((rb.x - ra.x) * (rb.x - ra.x) + (rb.y - ra.y) * (rb.y - ra.y) +
                                         (rb.z - ra.z) * (rb.z - ra.z));
            const double from = (ra.flags & DRVX_POINT_TAB) ? tabHalf : 0, to = (rb.flags & DRVX_POINT_TAB) ? tabHalf : 0;
            // The shortened segment no longer touches the previous one, so what was collected must
            // be stroked first.
            flush();
            haveEnd = false;
            // A segment swallowed by its tabs is dropped. As from + to is positive here, this also
            // catches length 0 before the division.
            if (from + to >= len) continue;
            // Length 10 with tabs of half width 1.5 at both ends gives t0 = 0.15 and t1 = 0.85,
            // leaving the middle 7 units.
            const double t0 = from / len, t1 = 1 - to / len;
            a.x = ra.x + (rb.x - ra.x) * t0, a.y = ra.y + (rb.y - ra.y) * t0, a.z = ra.z + (rb.z - ra.z) * t0;
            b.x = ra.x + (rb.x - ra.x) * t1, b.y = ra.y + (rb.y - ra.y) * t1, b.z = ra.z + (rb.z - ra.z) * t1;
        }
        if (hairline) {
            // Reusing the stored end saves a projection per point and joins the segments exactly.
            const place pa = haveEnd ? end : placeOf(a.x + ox, a.y + oy, a.z + oz);
            const place pb = placeOf(b.x + ox, b.y + oy, b.z + oz);
            if (!haveEnd || pb != pa) raster.line(pa.x, pa.y, pb.x, pb.y, colour);
            end = pb;
            haveEnd = true;
        } else {
            const wxPoint pa = at(a.x + ox, a.y + oy, a.z + oz), pb = at(b.x + ox, b.y + oy, b.z + oz);
            if (run.empty()) run.push_back(pa);
            if (pb != run.back()) run.push_back(pb);
        }
        if (rb.flags & DRVX_POINT_TAB) {
            flush();
            haveEnd = false;
        }
        // The segment leaving the marked point is still drawn; the rest of the output is not.
        if (ra.flags & DRVX_POINT_REPEAT_MARK) break;
    }
    flush();
}

// Recursive walk that adds up the copy offsets on the way down. The copies argument is the product
// of the copy counts so far, a group of 3 holding an element of 4 giving 12, and serves the drag
// limit in geometry().
void painter::elements(entityBase *e, double ox, double oy, double oz, uint32_t copies) {
    entityGroup *g = asGroup(e);
    // Slices and slice cleaners are groups with output of their own, drawn beneath their children;
    // other groups contribute only their children.
    if (!g || e->type == ENTITY_TYPE_SLICE || e->type == ENTITY_TYPE_SLICE_CLEANER) geometry(e, ox, oy, oz, copies);
    if (!g) return;
    for (entityBase *c : std::deque<entityBase *>(g->children)) {
        // The same layer boxes hide elements in every view.
        if (DrawGLContext::layerShown && !DrawGLContext::layerShown(c->record.layer)) continue;
        const int nx = std::max(1, c->record.copiesX), ny = std::max(1, c->record.copiesY),
                  nz = std::max(1, c->record.copiesZ);
        const double sx = c->record.copyDistanceX / 10000.0, sy = c->record.copyDistanceY / 10000.0,
                     sz = c->record.copyDistanceZ / 10000.0;
        const uint32_t all = copies * copyCount(c);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k) {
                    // Copies at distance 0 would land exactly on the first one, so they are left
                    // out.
                    if ((i && sx == 0) || (j && sy == 0) || (k && sz == 0)) continue;
                    const double dx = ox + i * sx, dy = oy + j * sy, dz = oz + k * sz;
                    // With this flag only the first copy is drawn in full; the others appear as
                    // boxes.
                    if ((i || j || k) && (c->record.flags & 0x8000))
                        elementBox(c, dx, dy, dz);
                    else
                        elements(c, dx, dy, dz, all);
                    // Additional elements hang below their owner, not in the child list walked
                    // here, and are drawn with each copy at that copy's offset.
                    if (entityGroup *sub =
                            (c->type == ENTITY_TYPE_PRIMARY || c->isGroupKind()) ? c->getSubElements() : nullptr)
                        for (entityBase *a : sub->children)
                            if (a->type == ENTITY_TYPE_ADDITIONAL && !(a->record.flags & ENTITY_FLAG_INVISIBLE))
                                geometry(a, dx, dy, dz, all);
                }
    }
}

// Draws the frame and handles around the selection. They are fixed in pixels, so they keep their
// size at each zoom.
void painter::selectionMarks() {
    if (g_outMtx || !selection || selection->children.empty() || st.project->rootGroup->children.empty()) return;
    if (v.viewType == VIEW_3D) return;
    // The corners read below must be current, so the box is updated before it is tested or used.
    selection->updateBoundingBox(nullptr);
    if (!boxIsFinite(selection)) return;
    // J is set only for a single selected element and stays null for several; what depends on the
    // kind of element tests it first.
    entityBase *J = selection->children.size() == 1 ? selection->children.front() : nullptr;
    if ((J && (J->record.flags & 0x10)) || !st.editPermitted) return;
    const drvx_point &a = selection->cornerTopLeft, &b = selection->cornerBottomRight;
    // The left edge takes the smaller y and the top edge the larger z, so the same corners serve
    // the top, front and right views.
    const int L = v.column(a.x, b.y, b.z), R = v.column(b.x, a.y, a.z);
    const int T = v.row(a.x, a.y, a.z), B = v.row(b.x, b.y, b.z);
    const int MX = (L + R) / 2, MY = (T + B) / 2;
    dc.SetPen(wxPen(*wxRED, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Leaves room for the 10 pixel handles: with L = 100 and R = 200 the frame covers 91 to 209,
    // and handles at L - 9 and R fill 91 to 100 and 200 to 209.
    dc.DrawRectangle(L - 9, T - 9, R - L + 19, B - T + 19);
    const bool tool = J && (J->type == ENTITY_TYPE_POSTPROC || J->type == ENTITY_TYPE_INPUT);
    auto handle = [&](int x, int y, const wxColour &fill) {
        dc.SetBrush(wxBrush(fill));
        dc.DrawRectangle(x, y, 10, 10);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
    };
    if (!tool) {
        dc.DrawRectangle(L, T, R - L + 1, B - T + 1);
        if (selection->pointCount > 1) {
            const bool raster = J && (J->type == ENTITY_TYPE_IMAGE || J->type == ENTITY_TYPE_SCANNER_BITMAP ||
                                      J->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP);
            const bool rotatable = J && !raster && J->type != ENTITY_TYPE_SLICE && J->type != ENTITY_TYPE_SLICE_CLEANER;
            if (rotatable) {
                handle(L - 9, T - 9, *wxRED);
                {
                    const int CX = v.column(J->centre.x, J->centre.y, J->centre.z);
                    const int CY = v.row(J->centre.x, J->centre.y, J->centre.z);
                    dc.DrawCircle(CX, CY, 5);
                    dc.DrawLine(CX - 11, CY, CX + (v.viewType == VIEW_RIGHT ? 11 : 12), CY);
                    if (v.viewType == VIEW_TOP)
                        dc.DrawLine(CX, CY - 11, CX, CY + 12);
                    else
                        dc.DrawLine(CX, CY - 12, CX, CY + 11);
                }
            }
            // Several elements together get the grey handles too; a single picture of these kinds
            // does not.
            if (J ? !raster : true) {
                handle(R, B, wxColour(128, 128, 128));
                handle(R, T - 9, wxColour(200, 200, 200));
                handle(L - 9, B, wxColour(200, 200, 200));
                handle(R, MY - 5, wxColour(150, 150, 150));
                handle(MX - 5, B, wxColour(150, 150, 150));
            }
        }
    }
    if (J && !J->isGroupKind() && J->pointCount > 2 && J->type != ENTITY_TYPE_SCANNER_BITMAP &&
        J->type != ENTITY_TYPE_COLOUR_SCANNER_BITMAP) {
        handle(L - 9, MY - 5, *wxCYAN);
        handle(MX - 5, T - 9, *wxCYAN);
    }
    if (J) elementHandles(J);
}

void painter::elementHandles(entityBase *e) {
    if (!e->handles || e->handleCount == 0) return;
    dc.SetPen(wxPen(wxColour(0, 160, 0), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (uint32_t i = 0; i < e->handleCount; i++) {
        const elementHandle &h = e->handles[i];
        if (h.kind == ELEMENT_HANDLE_LINE) {
            line(h.x0, h.y0, 0, h.x1, h.y1, 0);
        } else if (h.kind == ELEMENT_HANDLE_POINT) {
            drvx_point p{h.x0, h.y0, h.z0, 0};
            // Such a handle is stored in the element's own coordinates and must pass through its
            // matrix to reach world space; the others are used as they are.
            if ((h.flags & ELEMENT_HANDLE_IN_ELEMENT) && e->matrix) {
                drvx_point q = p;
                drvx_matrix_multiply_point(e->matrix, &p, &q);
                p = q;
            }
            const wxPoint c = at(p.x, p.y, p.z);
            dc.DrawRectangle(c.x - 4, c.y - 4, 9, 9);
        } else if (h.kind == ELEMENT_HANDLE_RECTANGLE || h.kind == ELEMENT_HANDLE_FRAME) {
            const wxPoint a = at(h.x0, h.y0, h.z0), b = at(h.x1, h.y1, h.z1);
            // The corners may come in either order. The added 1 makes the frame include both
            // corner pixels: 10 and 14 give a width of 5.
            dc.DrawRectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1);
        }
    }
}

void painter::run() {
    const projectSettings &s = st.project->settings;
    dc.SetBackground(st.disabled ? *wxLIGHT_GREY_BRUSH : wxBrush(colourOf(s.backgroundColour)));
    dc.Clear();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    line(-200, 0, 0, 200, 0, 0);
    line(0, -200, 0, 0, 200, 0);
    line(0, 0, -200, 0, 0, 200);
    // A disabled view shows only a grey background and the axes.
    if (st.disabled) return;
    dc.SetFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS));
    dc.SetTextBackground(*wxWHITE);
    dc.SetTextForeground(colourOf(s.workingAreaBorderColour));
    grid();
    // The pointer is loaded once, so the same object is locked, drawn and unlocked even if another
    // thread replaces it meanwhile.
    if (entityLiveImage *live = activeLiveImage) {
        live->lock();
        picture(live, 0, 0);
        live->unlock();
    }
    workingAreas();
    editingArea();
    entityGroup *root = st.project->rootGroup;
    if (root && !elementDrawingSuspended) {
        // Code that needs both mutexes has to take them in this order, or two threads could block
        // each other. Both are held until the selection marks are done.
        ruvoMutexLocker data(st.project->dataMutex);
        ruvoMutexLocker tree(st.project->entityMutex);
        jumps(root, true);
        elements(root, 0, 0, 0, 1);
        // Hairlines still queued would otherwise be flushed later and cover the handles.
        throughDc();
        selectionMarks();
    }
    if (st.rubberBand) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(0, 0, 255), 2, wxPENSTYLE_SHORT_DASH));
        const wxPoint p = at(st.bandX0, st.bandY0, st.bandZ0), q = at(st.bandX1, st.bandY1, st.bandZ1);
        // wxRect puts two swapped corners in order, so the band may be pulled in any direction.
        dc.DrawRectangle(wxRect(p, q));
    }
    throughDc();
}

}  // namespace

// Not owned here: the object has to stay alive while a paint that loaded it is running.
std::atomic<entityLiveImage *> activeLiveImage{nullptr};
bool elementDrawingSuspended = false;
bool directionArrowsShown = false;

// White stands in when there is no project.
uint32_t backgroundWord(const projectData *project) { return project ? project->settings.backgroundColour : 0xFFFFFF; }

// Looks up the first pen of an element in the list of its head. The results are preset to black,
// grey and spot size 0, so each early return leaves usable values; spot size 0 becomes a hairline
// in geometry().
void elementPenLook(const projectData *project, const entityBase *element, uint32_t *colour, uint32_t *offColour,
                    int32_t *spotSize) {
    *colour = 0;
    *offColour = 0x808080;
    *spotSize = 0;
    if (!project || !element) return;
    int list = element->record.headFlags & 0x1F;
    // A head number out of range or without a pen list falls back to list 0.
    if (list >= SKRV_HEAD_COUNT || !project->penLists[list]) list = 0;
    const penList *pens = project->penLists[list];
    if (!pens || pens->empty()) return;
    size_t index = element->record.pens[0];
    // A pen number past the end of the list is replaced by the project's default pen, which is
    // itself checked before use.
    if (index >= pens->size()) index = static_cast<size_t>(getDefaultPenIndex(project));
    if (index >= pens->size() || !(*pens)[index]) return;
    const penData *pen = (*pens)[index];
    *colour = pen->colour;
    *offColour = pen->offColour;
    *spotSize = pen->spotSize;
}

void paintView(wxDC &dc, const viewPaintState &state, int width, int height) {
    // The painter dereferences the view and the project without further tests, so both must be
    // present before it is built.
    if (width <= 0 || height <= 0 || !state.view || !state.project) return;
    // Hairlines of the laser path need no smoothing; without it the
    // renderer fills far fewer pixels per segment.
    if (wxGraphicsContext *gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
    painter(dc, state, width, height).run();
}
