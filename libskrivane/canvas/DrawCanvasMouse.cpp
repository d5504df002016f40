// Mouse editing of a 2-D view: selection by click and rubber band, the
// transform handle under the pointer, and the drag steps that move, scale,
// resize, rotate, slant the selection or move its rotation centre; the
// point and milling-tab tools hand their gestures on (DrawCanvasPoints.cpp,
// DrawCanvasTabs.cpp).
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "drvx/drvx_vec.h"
#include "elements/entityLiveImage.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellCommands.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "model/shellViews.h"

namespace {

// Tells a usable box from one that was never filled. Corners in the wrong order, x values of 1e8
// or more and NaN in the tested coordinates all fail, while a box without width or height passes
// because equal corners are allowed.
bool boxIsFinite(const entityBase *e) {
    return e->cornerTopLeft.x <= e->cornerBottomRight.x && e->cornerBottomRight.y <= e->cornerTopLeft.y &&
           std::fabs(e->cornerTopLeft.x) < 1e8 && std::fabs(e->cornerBottomRight.x) < 1e8;
}

// Box of an element as minimum and maximum per axis.
void boxOf(const entityBase *e, double mn[3], double mx[3]) {
    mn[0] = e->cornerTopLeft.x;
    mx[0] = e->cornerBottomRight.x;
    // The y and z axes run against the corner names: their smallest values are stored in
    // cornerBottomRight and their largest in cornerTopLeft.
    mn[1] = e->cornerBottomRight.y;
    mx[1] = e->cornerTopLeft.y;
    mn[2] = e->cornerBottomRight.z;
    mx[2] = e->cornerTopLeft.z;
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Ids of the commands that need a selection.
const int kSelectionCommands[] = {1007, 1008, 1020, 1084, 1021, 1010, 1100, 1097, 1054, 1101,
                                  1102, 1009, 1011, 1012, 1017, 1094, 1095, 1096, 1034};

// Shared by all views in the process, so setMouseReports called on one view changes the reports of
// the others as well.
bool reportPress = false, reportRelease = false;

}  // namespace

void DrawCanvasBase::setMouseReports(bool onPress, bool onRelease) {
    reportPress = onPress;
    reportRelease = onRelease;
}

void DrawCanvasBase::reportMouseButton(int event) {
    if (!hasResultCallback()) return;
    // Positions go out in thousandths, x and y rounded to whole numbers: 12.3456 is reported as
    // 12346. The third coordinate is scaled in the same way but not rounded.
    const int x = static_cast<int>(std::lround(m_pointer[0] * 1000)),
              y = static_cast<int>(std::lround(m_pointer[1] * 1000));
    callResultCallback(event, 1, -1, x, y, m_pointer[2] * 1000, nullptr);
}

// Gives one undo step per gesture. The press raises m_undoPending, the first change takes the step
// and lowers the flag, and later calls of the same drag do nothing.
void DrawCanvasBase::takeUndoStep(const char *name) {
    if (!m_undoPending) return;
    m_undoPending = false;
    if (canvasUndoStepHook) canvasUndoStepHook(translate(name));
}

// The common end of an edit: it marks the project as changed, recomputes the selected elements and
// both boxes, and redraws. It takes entityMutex itself, and dragStep calls it after its own locked
// block has closed. The argument all matters only when a switcher redraws the views.
void DrawCanvasBase::finishEdit(bool all) {
    entityGroup *root = project ? project->rootGroup : nullptr;
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!root || !sel) return;
    // The close of the window asks before this edit is lost.
    shellProjectFile().markProjectChanged();
    {
        ruvoMutexLocker lock(project->entityMutex);
        // The refresh cascade without its redraw (one redraw follows):
        // output first, then what hangs on it (hatches) from the new outline.
        for (entityBase *e : std::deque<entityBase *>(sel->children)) {
            // The loop runs over a copy of the selection's list, so a refresh that changes the
            // list cannot upset it.
            updateOutputRecursive(root, e, false);
            root->recalculateElement(e, nullptr, 0);
        }
        root->updateBoundingBox(nullptr);
        // The handle tests read the selection's box, so it has to match the new outline before the
        // next hover.
        sel->updateBoundingBox(nullptr);
    }
    if (switcher)
        shellViews().refreshViews(all, false);
    else
        refreshView(false);
}

// Only the selection group is emptied; the root group is left alone, so the elements stay in the
// project. The switcher is told after the lock has been released.
void DrawCanvasBase::clearSelection() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (sel) {
        ruvoMutexLocker lock(project->entityMutex);
        sel->forgetChildren();
        sel->resetBoundingBox();
    }
    if (switcher) shellViews().selectElement(nullptr, false, false);
}

void DrawCanvasBase::selectOnly(entityBase *element) {
    clearSelection();
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    // A null element therefore just clears the selection. The command states are not brought up to
    // date on this path.
    if (!sel || !element) return;
    // The switcher selects (and may refuse a user without the editing right).
    if (switcher) {
        shellViews().selectElement(element, true, false);
    } else {
        ruvoMutexLocker lock(project->entityMutex);
        sel->addChild(element, nullptr, false, false);
        sel->updateBoundingBox(nullptr);
    }
    updateEditMenuStates();
    refreshView(false);
}

// Tests children first and then the element's own output, and stops at the first hit. The
// tolerance is in project units, so the same value covers more pixels at a higher zoom. segment
// and child may be null.
bool DrawCanvasBase::hitTestElement(entityBase *element, double x, double y, double z, double tolerance, int *segment,
                                    entityBase **child) {
    if (entityGroup *g = asGroup(element)) {
        for (entityBase *c : g->children)
            if (hitTestElement(c, x, y, z, tolerance, segment, child)) {
                // Each level overwrites what the level below it stored. The outermost caller thus
                // gets the direct child of the element it asked about, not the innermost element
                // that was hit.
                if (child) *child = c;
                return true;
            }
    }
    const drvx_point *pts = element->output;
    const uint32_t n = element->pointCount;
    if (!pts || n == 0) return false;
    // One bit per axis, 1 for x, 2 for y and 4 for z: the top view compares x and y (3), the front
    // view x and z (5), the right view y and z (6). The depth of the view is ignored.
    const int axes = viewType == VIEW_RIGHT ? 6 : viewType == VIEW_FRONT ? 5 : 3;
    const double q[3] = {x, y, z};
    auto near = [&](const drvx_point &p) {
        const double c[3] = {p.x, p.y, p.z};
        // Each axis is compared on its own, so the catch area around a point is a square and not a
        // circle.
        for (int a = 0; a < 3; ++a)
            if ((axes & (1 << a)) && std::fabs(c[a] - q[a]) > tolerance) return false;
        return true;
    };
    const drvx_vector3d pv{x, y, z};
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // A point with this flag ends its path, so no line runs from it to the next point. If it
        // is also the first point, or follows another path end, it is a path of a single dot and
        // has to be tested as a point.
        if (pts[i].flags & DRVX_POINT_LAST) {
            if ((i == 0 || (pts[i - 1].flags & DRVX_POINT_LAST)) && near(pts[i])) {
                if (segment) *segment = static_cast<int>(i);
                return true;
            }
            continue;
        }
        const drvx_vector3d a{pts[i].x, pts[i].y, pts[i].z}, b{pts[i + 1].x, pts[i + 1].y, pts[i + 1].z};
        if (drvx_vec_line_to_dot_is_dist(&a, &b, &pv, tolerance, axes)) {
            if (segment) *segment = static_cast<int>(i);
            return true;
        }
    }
    // The loop stops one short of the end because it looks at pairs. The last point is tested
    // here, which also covers an output of one point.
    if (near(pts[n - 1])) {
        if (segment) *segment = static_cast<int>(n - 1);
        return true;
    }
    return false;
}

// Returns the first match in the order of the root group's children. Outlines are tried before
// bitmaps, because a bitmap is hit anywhere in its box and would otherwise hide the elements drawn
// over it.
entityBase *DrawCanvasBase::findElementAt(double x, double y, double z, double tolerance, bool acceptBitmaps,
                                          int *segment, bool returnChild) {
    entityGroup *root = project ? project->rootGroup : nullptr;
    if (!root) return nullptr;
    for (entityBase *e : root->children) {
        if (e->record.flags & 0x800) continue;
        entityBase *child = nullptr;
        // An element of type ENTITY_TYPE_IMAGE is not returned even if its outline is hit; the
        // search goes on with the next element.
        if (hitTestElement(e, x, y, z, tolerance, segment, &child) && e->type != ENTITY_TYPE_IMAGE)
            return returnChild && child ? child : e;
        // A hit on an attached additional element counts as a hit on the element that carries it,
        // so the owner is returned.
        if (e->type == ENTITY_TYPE_PRIMARY || e->type == ENTITY_TYPE_SLICE)
            if (entityGroup *sub = e->getSubElements())
                for (entityBase *a : sub->children)
                    if (a->type == ENTITY_TYPE_ADDITIONAL && hitTestElement(a, x, y, z, tolerance, segment, nullptr))
                        return e;
    }
    if (acceptBitmaps) {
        // h and v are the axes that run across and up the screen: x and y in the top view, x and z
        // in the front view, y and z in the right view. The handle tests below choose a and b in
        // the same way.
        const int h = viewType == VIEW_RIGHT ? 1 : 0, v = viewType == VIEW_TOP ? 1 : 2;
        const double q[3] = {x, y, z};
        for (entityBase *e : root->children) {
            if (e->type != ENTITY_TYPE_SCANNER_BITMAP && e->type != ENTITY_TYPE_COLOUR_SCANNER_BITMAP) continue;
            double mn[3], mx[3];
            boxOf(e, mn, mx);
            if (q[h] >= mn[h] && q[h] <= mx[h] && q[v] >= mn[v] && q[v] <= mx[v]) return e;
        }
    }
    return nullptr;
}

// Overlap is enough, an element need not lie wholly inside the band. With a band from 0 to 10
// along x, a box from 8 to 30 is taken and one from 11 to 30 is not. Both axes of the view have to
// overlap.
bool DrawCanvasBase::isBoxInBand(const double c1[3], const double c2[3], const entityBase *e) const {
    // c1: smallest x, largest y and z; c2: largest x, smallest y and z.
    double mn[3], mx[3];
    boxOf(e, mn, mx);
    const double bmn[3] = {c1[0], c2[1], c2[2]}, bmx[3] = {c2[0], c1[1], c1[2]};
    const int h = viewType == VIEW_RIGHT ? 1 : 0, v = viewType == VIEW_TOP ? 1 : 2;
    for (int a : {h, v})
        if (mx[a] < bmn[a] || mn[a] > bmx[a]) return false;
    return true;
}

// Opens groups and selects their members one by one, not the group itself. It adds to the
// selection, so the caller clears it beforehand.
void DrawCanvasBase::selectElementsInBox(entityBase *element, const double c1[3], const double c2[3]) {
    if (entityGroup *g = asGroup(element)) {
        for (entityBase *c : g->children) selectElementsInBox(c, c1, c2);
        return;
    }
    if (!element->output || element->pointCount == 0 || !boxIsFinite(element)) return;
    if (!isBoxInBand(c1, c2, element)) return;

    if (switcher) {
        shellViews().selectElement(element, true, true);
        return;
    }
    entityGroup *sel = project->selectionGroup;
    ruvoMutexLocker lock(project->entityMutex);
    // An element already in the selection must not be listed twice, or the edits that walk the
    // list would treat it twice.
    if (std::find(sel->children.begin(), sel->children.end(), element) == sel->children.end())
        sel->addChild(element, nullptr, false, false);
    sel->updateBoundingBox(nullptr);
}

// A cursor of 0 brings back the default one. For help, null leaves the status text as it is, an
// empty string clears it, and other text is translated before it is shown.
void DrawCanvasBase::setMode(int mode, int cursor, const char *help) {
    m_editMode = mode;
    SetCursor(cursor ? wxCursor(static_cast<wxStockCursor>(cursor)) : wxNullCursor);
    if (shellMainWindow().statusBar() && help)
        shellMainWindow().statusBar()->SetStatusText(*help ? translate(help) : wxString(), 1);
}

// Pixel of a world coordinate along axis a (0 x, 1 y, 2 z), rows from the bottom.
#define PX(a, v) ((a) == 0 ? m_view.worldToScreenX(v) : (a) == 1 ? m_view.worldToScreenY(v) : m_view.worldToScreenZ(v))

// hw, hh and hd are half the selection's size along x, y and z in pixels, worked out once in
// hover. They place the two slant handles at the middle of the left and of the top edge.
bool DrawCanvasBase::hoverSlant(entityBase *e, int hw, int hh, int hd) {
    entityGroup *sel = project->selectionGroup;
    if (sel->pointCount <= 2 || e->isGroupKind() || e->type == ENTITY_TYPE_IMAGE ||
        e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_LIVE_IMAGE ||
        e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP || e->type == ENTITY_TYPE_SLICE_CLEANER)
        return false;
    double mn[3], mx[3];
    boxOf(sel, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    const int ha = a == 0 ? hw : hh, hv = b == 1 ? hh : hd;
    const int h = m_mousePx[0], v = m_mousePx[1];
    const int left = PX(a, mn[a]), top = PX(b, mx[b]);
    // Rows count from the bottom, so top - hv is the middle of the edge. With left at 100, top at
    // 300 and a height of 200 pixels, the handle covers columns 90 to 100 and rows 195 to 205.
    if (in(h, left - 10, left) && in(v, top - hv - 5, top - hv + 5)) {
        setMode(viewType == VIEW_TOP ? EDIT_MODE_SLANT_Y : EDIT_MODE_SLANT_Z, wxCURSOR_SIZENS, "Slant element");
        return true;
    }
    if (in(h, left + ha - 5, left + ha + 5) && in(v, top, top + 10)) {
        setMode(viewType == VIEW_RIGHT ? EDIT_MODE_SLANT_Y : EDIT_MODE_SLANT_X, wxCURSOR_SIZEWE, "Slant element");
        return true;
    }
    return false;
}

bool DrawCanvasBase::hoverRotate(entityBase *e) {
    if (project->selectionGroup->pointCount <= 1 || e->type == ENTITY_TYPE_IMAGE ||
        e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP ||
        e->type == ENTITY_TYPE_SLICE || e->type == ENTITY_TYPE_SLICE_CLEANER)
        return false;
    double mn[3], mx[3];
    boxOf(e, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    const int left = PX(a, mn[a]), top = PX(b, mx[b]);
    // The handle sits outside the top left corner, in the ten pixels to the left of it and above
    // it.
    if (!in(m_mousePx[0], left - 10, left) || !in(m_mousePx[1], top, top + 10)) return false;
    // The rotation axis is the one that points out of the screen: z in the top view, x in the
    // right view and y in the front view.
    setMode(viewType == VIEW_TOP     ? EDIT_MODE_ROTATE_Z
            : viewType == VIEW_RIGHT ? EDIT_MODE_ROTATE_X
                                     : EDIT_MODE_ROTATE_Y,
            wxCURSOR_RIGHT_ARROW, "Rotate element");
    return true;
}

bool DrawCanvasBase::hoverCentre(entityBase *e) {
    // Offered for a single element only, since dragStep moves the centre of one element and
    // ignores this gesture for several.
    if (project->selectionGroup->pointCount <= 1 || project->selectionGroup->children.size() > 1 ||
        e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP ||
        e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP || e->type == ENTITY_TYPE_SLICE ||
        e->type == ENTITY_TYPE_SLICE_CLEANER)
        return false;
    const double c[3] = {e->centre.x, e->centre.y, e->centre.z};
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    // The centre usually lies within the outline, so the catch area reaches ten pixels to every
    // side of it, unlike the edge handles, which lie outside the box.
    if (std::abs(m_mousePx[0] - PX(a, c[a])) > 10 || std::abs(m_mousePx[1] - PX(b, c[b])) > 10) return false;
    setMode(viewType == VIEW_TOP     ? EDIT_MODE_MOVE_CENTRE_XY
            : viewType == VIEW_RIGHT ? EDIT_MODE_MOVE_CENTRE_YZ
                                     : EDIT_MODE_MOVE_CENTRE_XZ,
            wxCURSOR_SIZING, "Move centre position");
    return true;
}

bool DrawCanvasBase::hoverResize(entityBase *e, int hw, int hh, int hd) {
    if (project->selectionGroup->pointCount <= 1) return false;
    // Pictures can be scaled in the top view only; hoverScaleAspect and hoverScaleFree keep the
    // same rule.
    if (viewType != VIEW_TOP && (e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP)) return false;
    double mn[3], mx[3];
    boxOf(project->selectionGroup, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    const int ha = a == 0 ? hw : hh, hv = b == 1 ? hh : hd;
    const int h = m_mousePx[0], v = m_mousePx[1];
    // The first handle is at the middle of the right edge and the second at the middle of the
    // bottom edge. Each changes the size along one axis of the view.
    if (in(h, PX(a, mx[a]), PX(a, mx[a]) + 10) && in(v, PX(b, mx[b]) - hv - 5, PX(b, mx[b]) - hv + 5)) {
        setMode(EDIT_MODE_RESIZE_HORIZONTAL, wxCURSOR_SIZEWE, "Resize with single side");
        return true;
    }
    if (in(h, PX(a, mn[a]) + ha - 5, PX(a, mn[a]) + ha + 5) && in(v, PX(b, mn[b]) - 10, PX(b, mn[b]))) {
        setMode(EDIT_MODE_RESIZE_VERTICAL, wxCURSOR_SIZENS, "Resize with single side");
        return true;
    }
    return false;
}

bool DrawCanvasBase::hoverScaleAspect(entityBase *e) {
    if (project->selectionGroup->pointCount <= 1) return false;
    if (viewType != VIEW_TOP && (e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP)) return false;
    double mn[3], mx[3];
    boxOf(project->selectionGroup, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    // This handle lies outside the bottom right corner, which is why dragStep keeps the top left
    // corner in place.
    if (!in(m_mousePx[0], PX(a, mx[a]), PX(a, mx[a]) + 10) || !in(m_mousePx[1], PX(b, mn[b]) - 10, PX(b, mn[b])))
        return false;
    setMode(EDIT_MODE_SCALE_ASPECT, wxCURSOR_SIZENWSE, "Scale and keep aspect ratio");
    return true;
}

bool DrawCanvasBase::hoverScaleFree(entityBase *e) {
    if (project->selectionGroup->pointCount <= 1) return false;
    if (viewType != VIEW_TOP && (e->type == ENTITY_TYPE_IMAGE || e->type == ENTITY_TYPE_SCANNER_BITMAP)) return false;
    double mn[3], mx[3];
    boxOf(project->selectionGroup, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    const int h = m_mousePx[0], v = m_mousePx[1];
    // MIN is the bottom left corner and MAX the top right one. dragStep needs the difference to
    // know which corner stays and which direction enlarges.
    if (in(h, PX(a, mn[a]) - 10, PX(a, mn[a])) && in(v, PX(b, mn[b]) - 10, PX(b, mn[b]))) {
        setMode(EDIT_MODE_SCALE_FREE_MIN, wxCURSOR_SIZENESW, "Scale freely");
        return true;
    }
    if (in(h, PX(a, mx[a]), PX(a, mx[a]) + 10) && in(v, PX(b, mx[b]), PX(b, mx[b]) + 10)) {
        setMode(EDIT_MODE_SCALE_FREE_MAX, wxCURSOR_SIZENESW, "Scale freely");
        return true;
    }
    return false;
}

// Has to be tried last: the other edge handles lie in the same ten-pixel frame and would never be
// reached behind it.
bool DrawCanvasBase::hoverMove() {
    double mn[3], mx[3];
    boxOf(project->selectionGroup, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    const int h = m_mousePx[0], v = m_mousePx[1];
    const int l = PX(a, mn[a]), r = PX(a, mx[a]), lo = PX(b, mn[b]), hi = PX(b, mx[b]);
    if (!in(h, l - 10, r + 10) || !in(v, lo - 10, hi + 10)) return false;
    // The inside of the box is left out here, because a press there may be meant for another
    // element; mouseEventSteps decides about it. For a box from 100 to 200 the frame covers 90 to
    // 99 and 201 to 210.
    if (in(h, l, r) && in(v, lo, hi)) return false;
    setMode(EDIT_MODE_MOVE, wxCURSOR_HAND, "Change position");
    return true;
}

bool DrawCanvasBase::canMoveSelection() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty() || viewType == VIEW_3D || !editPermitted()) return false;
    // The box may not have been computed yet, so it is worked out once and tested again before the
    // move is refused.
    if (!boxIsFinite(sel)) sel->updateBoundingBox(nullptr);
    if (!boxIsFinite(sel)) return false;
    const entityBase *e = sel->children.size() == 1 ? sel->children.front() : sel;
    if (sel->children.size() == 1 && (e->type == ENTITY_TYPE_POSTPROC || e->type == ENTITY_TYPE_INPUT)) return false;
    return !(e->record.flags & 0x10);
}

// Compares project coordinates, not pixels, and the edges belong to the box. The depth of the view
// plays no part.
bool DrawCanvasBase::isInsideSelectionBox() const {
    const entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return false;
    double mn[3], mx[3];
    boxOf(sel, mn, mx);
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    return m_pointer[a] >= mn[a] && m_pointer[a] <= mx[a] && m_pointer[b] >= mn[b] && m_pointer[b] <= mx[b];
}

// Chooses m_editMode from what lies under the pointer; the next press starts a gesture in exactly
// that mode. Points come before the transform handles, and those before the element's own
// parameter handles. It runs on movement without a button and once more after a finished move.
void DrawCanvasBase::hover() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) {
        setMode(EDIT_MODE_NONE, 0, nullptr);
        return;
    }
    if (!boxIsFinite(sel)) sel->updateBoundingBox(nullptr);
    if (!boxIsFinite(sel)) {
        setMode(EDIT_MODE_NONE, 0, nullptr);
        return;
    }
    entityBase *e = sel->children.size() == 1 ? sel->children.front() : sel;
    if (viewType != VIEW_TOP && viewType != VIEW_FRONT && viewType != VIEW_RIGHT) {
        // The 3-D view has no handles.
    } else if (pointDragMode) {
        // In point mode the transform handles are not tested at all, so only points can be taken
        // hold of.
        if (!hoverPoints(sel->children.front())) setMode(EDIT_MODE_NONE, 0, nullptr);
        return;
    } else if (sel->children.size() == 1 && isOverSelectedPoint(e)) {
        setMode(EDIT_MODE_DRAG_POINTS, wxCURSOR_HAND, "Drag single dot(s)");
        return;
    }
    if ((sel->children.size() == 1 && (e->type == ENTITY_TYPE_POSTPROC || e->type == ENTITY_TYPE_INPUT)) ||
        (e->record.flags & 0x10))
        return;
    double mn[3], mx[3];
    boxOf(sel, mn, mx);
    // Zoom is in pixels per project unit: a selection 40 units wide at zoom 5 gives 40 * 5 / 2 =
    // 100 pixels.
    const int hw = static_cast<int>(std::lround((mx[0] - mn[0]) * m_view.zoom / 2));
    const int hh = static_cast<int>(std::lround((mx[1] - mn[1]) * m_view.zoom / 2));
    const int hd = static_cast<int>(std::lround((mx[2] - mn[2]) * m_view.zoom / 2));
    // The tests below set a mode only when they hit, so the mode of the previous position has to
    // be dropped first.
    m_editMode = EDIT_MODE_NONE;
    if (viewType == VIEW_3D) return;
    // Without the editing right no handle reacts.
    const bool hit =
        editPermitted() && (hoverSlant(e, hw, hh, hd) || hoverRotate(e) || hoverCentre(e) ||
                            hoverResize(e, hw, hh, hd) || hoverScaleAspect(e) || hoverScaleFree(e) || hoverMove());
    if (hit) {
        // Sent for every mouse movement over a handle, not only when the pointer enters it.
        if (hasResultCallback()) callResultCallback(13, 1, static_cast<int>(e->uid), 0, 0, 0.0, nullptr);
    } else if (!(editPermitted() && hoverHandles(e))) {
        // Only the mode is cleared here. setMode would also reset the cursor and the status text,
        // which are left alone while the milling-tab tool is active.
        if (millingTabMode)
            m_editMode = EDIT_MODE_NONE;
        else
            setMode(EDIT_MODE_NONE, 0, "");
    }
}

// The element must be a live image, as the cast below does not check it. The area is stored in
// whole thousandths, so 12.3456 becomes 12346.
void DrawCanvasBase::setLiveArea(entityBase *element, double x, double y, double width, double height) {
    projectSettings &s = project->settings;
    {
        // dragStep already holds dataMutex when it gets here, so the code relies on the same
        // thread being able to take it again.
        ruvoMutexLocker data(project->dataMutex);
        s.imageCaptureX = static_cast<int32_t>(std::lround(x * 1000.0));
        s.imageCaptureY = static_cast<int32_t>(std::lround(y * 1000.0));
        s.imageCaptureWidth = static_cast<int32_t>(std::lround(width * 1000.0));
        s.imageCaptureHeight = static_cast<int32_t>(std::lround(height * 1000.0));
    }
    auto *live = static_cast<entityLiveImage *>(element);
    // Reads the rounded settings back and does not use the arguments, so that the picture lies
    // exactly on the stored area.
    live->setArea(s.imageCaptureX / 1000.0, s.imageCaptureY / 1000.0, s.imageCaptureWidth / 1000.0,
                  s.imageCaptureHeight / 1000.0);
    project->selectionGroup->updateElement(project, live, true, nullptr);
    live->markStale();
    // The handles follow the area at once, not only once the view is drawn.
    project->selectionGroup->updateBoundingBox(nullptr);
}

// Scales about the project's origin and then shifts by t, so a coordinate x ends at x * f + t. To
// keep a coordinate k in place, callers pass t = -(k * f - k).
void DrawCanvasBase::scaleSelection(double fx, double fy, double fz, double tx, double ty, double tz) {
    entityGroup *sel = project->selectionGroup;
    if (sel->children.size() == 1 && sel->children.front()->type == ENTITY_TYPE_LIVE_IMAGE) {
        // Each frame is laid over the camera area and resets the picture's
        // own matrix, so the area takes the change: its corners move as the
        // picture's would, and the corner opposite the handle stays.
        const projectSettings &s = project->settings;
        const double x = s.imageCaptureX / 1000.0, y = s.imageCaptureY / 1000.0;
        const double width = s.imageCaptureWidth / 1000.0 * fx, height = s.imageCaptureHeight / 1000.0 * fy;
        // Below a micrometre the area would have no size a frame can fill.
        if (!(width >= 0.001) || !(height >= 0.001) || !std::isfinite(width) || !std::isfinite(height)) return;
        // The camera area is flat, so fz and tz are not used for it.
        setLiveArea(sel->children.front(), x * fx + tx, y * fy + ty, width, height);
        return;
    }
    // The order matters: the shift was worked out for coordinates that are already scaled.
    sel->scale(fx, fy, fz, true);
    sel->translate(tx, ty, tz, true, true);
}

// Applies one mouse movement to the selection. The distances are measured from m_anchor, which
// mouseEventSteps moves to the pointer after each drag event, so every call adds a small change to
// the result of the one before. J is null when several elements are selected.
void DrawCanvasBase::dragStep() {
    entityGroup *sel = project->selectionGroup;
    if (!sel || sel->children.empty()) return;
    entityBase *J = sel->children.size() == 1 ? sel->children.front() : nullptr;
    const double dX = m_pointer[0] - m_anchor[0], dY = m_pointer[1] - m_anchor[1], dZ = m_pointer[2] - m_anchor[2];
    // The scale factors below are relative to the present size, which the previous step may have
    // changed.
    sel->updateBoundingBox(nullptr);
    double mn[3], mx[3];
    boxOf(sel, mn, mx);
    const double SX = mx[0] - mn[0], SY = mx[1] - mn[1], SZ = mx[2] - mn[2];
    // Undo names indexed by edit mode, so the order has to follow the mode constants. A null entry
    // means that the mode is not dragged through this function's common path.
    static const char *names[21] = {nullptr,
                                    "Drag",
                                    "Scale",
                                    "Scale",
                                    "Scale",
                                    "Scale",
                                    "Scale",
                                    "Drag",
                                    "Rotate",
                                    "Rotate",
                                    "Rotate",
                                    "Slant",
                                    "Slant",
                                    "Slant",
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    "Move centre position",
                                    "Move centre position",
                                    "Move centre position"};
    const int mode = m_editMode;
    // Parameter handles leave early because dragHandle takes the undo step, the lock and the
    // refresh itself.
    if (mode == EDIT_MODE_HANDLE_LINE_V || mode == EDIT_MODE_HANDLE_LINE_H || mode == EDIT_MODE_HANDLE_POINT) {
        dragHandle(J, dX, dY, dZ);
        return;
    }
    if (mode < 0 || mode > 20 || !names[mode]) return;
    // Rotating and slanting need a single element, and so does moving the centre in the next line.
    // Both tests compare ranges and therefore depend on the order of the mode constants.
    if (mode >= EDIT_MODE_ROTATE_X && mode <= EDIT_MODE_SLANT_Z && !J) return;
    if (mode >= EDIT_MODE_MOVE_CENTRE_YZ && !J) return;
    if (mode == EDIT_MODE_DRAG_POINTS) {
        // dragPoints takes the one step of the gesture.
        m_dragging = true;
        {
            ruvoMutexLocker lock(project->entityMutex);
            // In point mode the point recorded in m_dragPointElement and m_dragPointIndex is
            // moved; otherwise the selected points of the single element are.
            if (pointDragMode)
                dragPoints(m_dragPointElement, dX, dY, dZ, m_dragPointIndex);
            else
                dragSelectedPoints(J);
        }
        finishEdit(true);
        return;
    }
    // Taken before the first change, so that undo returns to the state before the gesture.
    takeUndoStep(names[mode]);
    m_dragging = true;
    {
        // Data before tree, the order the painter takes them in: the camera
        // area below changes under both.
        ruvoMutexLocker dataLock(project->dataMutex);
        ruvoMutexLocker lock(project->entityMutex);
        switch (mode) {
            case EDIT_MODE_MOVE:
                if (J && J->type == ENTITY_TYPE_LIVE_IMAGE) {
                    // The camera picture moves with its area, which every
                    // frame is drawn over; its own matrix the next frame resets.
                    const projectSettings &s = project->settings;
                    setLiveArea(J, s.imageCaptureX / 1000.0 + dX, s.imageCaptureY / 1000.0 + dY,
                                s.imageCaptureWidth / 1000.0, s.imageCaptureHeight / 1000.0);
                    break;
                }
                sel->translate(dX, dY, dZ, true, false);
                break;
            case EDIT_MODE_ROTATE_X:
            case EDIT_MODE_ROTATE_Y:
            case EDIT_MODE_ROTATE_Z: {
                // A vertical pixel counts ten times as much as a horizontal one, which allows
                // coarse and fine turning: 20 pixels to the right and 3 up give 20 / 10 + 3 = 5.
                // Both parts cover only the movement since the last event.
                const double angle = (m_mousePx[0] - m_prevMousePx[0]) / 10.0 + (m_mousePx[1] - m_prevMousePx[1]);
                // A copy, so that the point turned about stays fixed even if rotate changes the
                // element's own centre.
                const drvx_point c = J->centre;
                if (mode == EDIT_MODE_ROTATE_X)
                    J->rotate(&c, angle, 0, 0);
                else if (mode == EDIT_MODE_ROTATE_Y)
                    J->rotate(&c, 0, -angle, 0);
                else
                    J->rotate(&c, 0, 0, angle);
                break;
            }
            case EDIT_MODE_MOVE_CENTRE_XY:
            case EDIT_MODE_MOVE_CENTRE_XZ:
            case EDIT_MODE_MOVE_CENTRE_YZ:
                // Only the centre moves, the geometry stays where it is.
                J->centre.x += dX;
                J->centre.y += dY;
                J->centre.z += dZ;
                J->centreSet = 1;
                break;
            case EDIT_MODE_SLANT_X: {
                // The amount depends on the distance dragged and not on the size of the selection:
                // 5 units give a slant of 0.1. The view decides which of the six arguments carries
                // it, and Y and Z below work in the same way.
                const double f = dX / 50;
                if (viewType == VIEW_TOP)
                    sel->slant(0, 0, f, 0, 0, 0);
                else
                    sel->slant(0, 0, 0, 0, f, 0);
                break;
            }
            case EDIT_MODE_SLANT_Y: {
                const double f = dY / 50;
                if (viewType == VIEW_TOP)
                    sel->slant(-f, 0, 0, 0, 0, 0);
                else
                    sel->slant(0, 0, 0, 0, 0, f);
                break;
            }
            case EDIT_MODE_SLANT_Z: {
                const double f = dZ / 50;
                if (viewType == VIEW_RIGHT)
                    sel->slant(0, 0, 0, -f, 0, 0);
                else
                    sel->slant(0, -f, 0, 0, 0, 0);
                break;
            }
            case EDIT_MODE_SCALE_ASPECT: {
                double e;
                if (viewType == VIEW_RIGHT) {
                    if (SY <= 0) break;
                    // When dY equals SY this divides by zero; the isfinite test below then drops
                    // the step.
                    e = SY / (SY - dY);
                } else {
                    if (SX <= 0) break;
                    e = (SX + dX) / SX;
                }
                // A negative factor would mirror the selection, so the step is left out. An axis
                // without extent gives 0 and does not block, so flat drawings can be scaled.
                if (e * SX < 0 || e * SY < 0 || e * SZ < 0 || !std::isfinite(e)) break;
                // The corner opposite the handle stays: smallest y and largest z in the right
                // view, otherwise smallest x with largest y and z.
                if (viewType == VIEW_RIGHT)
                    scaleSelection(e, e, e, -(mn[0] * e - mn[0]), -(mn[1] * e - mn[1]), -(mx[2] * e - mx[2]));
                else
                    scaleSelection(e, e, e, -(mn[0] * e - mn[0]), -(mx[1] * e - mx[1]), -(mx[2] * e - mx[2]));
                break;
            }
            case EDIT_MODE_SCALE_FREE_MAX:
            case EDIT_MODE_SCALE_FREE_MIN: {
                const double sg = mode == EDIT_MODE_SCALE_FREE_MAX ? 1 : -1;
                // The bottom left handle enlarges when it moves towards smaller values, hence the
                // sign. With SX = 20 and dX = -10 it gives (20 + 10) / 20 = 1.5. An axis without
                // extent keeps the factor 1 and is never divided by.
                const double fx = SX > 0 ? (SX + sg * dX) / SX : 1, fy = SY > 0 ? (SY + sg * dY) / SY : 1,
                             fz = SZ > 0 ? (SZ + sg * dZ) / SZ : 1;
                if (fx * SX < 0 || fy * SY < 0 || fz * SZ < 0) break;
                // The corner that stays is the one opposite the handle: the minimum for MAX, the
                // maximum for MIN.
                const double *k = mode == EDIT_MODE_SCALE_FREE_MAX ? mn : mx;
                scaleSelection(fx, fy, fz, -(k[0] * fx - k[0]), -(k[1] * fy - k[1]), -(k[2] * fz - k[2]));
                break;
            }
            case EDIT_MODE_RESIZE_HORIZONTAL:
                if (viewType == VIEW_RIGHT) {
                    if (SY <= 0) break;
                    const double f = SY / (SY - dY);
                    // Written as a negated comparison so that NaN is refused together with zero
                    // and negative sizes.
                    if (!(f * SY > 0) || !std::isfinite(f)) break;
                    scaleSelection(1, f, 1, 0, -(mn[1] * f - mn[1]), 0);
                } else {
                    if (SX <= 0) break;
                    // A box from 10 to 30 dragged by 10 gives f = 30 / 20 = 1.5. Scaling puts its
                    // edges at 15 and 45, and the shift of -5 brings them to 10 and 40, so the
                    // left edge stays and the right one follows the pointer.
                    const double f = (SX + dX) / SX;
                    if (!(f * SX > 0)) break;
                    scaleSelection(f, 1, 1, -(mn[0] * f - mn[0]), 0, 0);
                }
                break;
            case EDIT_MODE_RESIZE_VERTICAL:
                if (viewType == VIEW_TOP) {
                    if (SY <= 0) break;
                    // The handle is on the bottom edge, so dragging down, with a negative dY,
                    // enlarges: SY = 10 and dY = -5 give 15 / 10 = 1.5. The top edge stays.
                    const double f = (SY - dY) / SY;
                    if (!(f * SY > 0)) break;
                    scaleSelection(1, f, 1, 0, -(mx[1] * f - mx[1]), 0);
                } else {
                    if (SZ <= 0) break;
                    const double f = (SZ - dZ) / SZ;
                    if (!(f * SZ > 0)) break;
                    scaleSelection(1, 1, f, 0, 0, -(mx[2] * f - mx[2]));
                }
                break;
            default:
                break;
        }
    }
    finishEdit(true);
}

void DrawCanvasBase::onMouseEvent(wxMouseEvent &event) {
    m_dragging = false;
    if (!project) return;
    // The view's own steps come first because a press may create the element that
    // forwardToDrawPlugin then hands the same event to.
    mouseEventSteps(event);
    forwardToDrawPlugin(event);
}

// A gesture runs through the branches in turn: hover has chosen the mode, the press records the
// start or changes the selection, each drag event applies one step, and the release ends it. Most
// branches return early, so their order decides who gets an event.
void DrawCanvasBase::mouseEventSteps(wxMouseEvent &event) {
    const bool alt = event.AltDown() || wxGetKeyState(WXK_ALT);
    const wxEventType type = event.GetEventType();
    // Placing a template goes before every other use of the press, whether it succeeds or not.
    // m_buttonDown is not raised here, so this press does not start a drag.
    if (type == wxEVT_LEFT_DOWN && !currentDrawTemplate.empty()) {
        if (placeTemplate() && reportPress) reportMouseButton(22);
        return;
    }
    if (type == wxEVT_LEFT_DOWN) {
        m_undoPending = m_buttonDown = true;
        // The start is kept in project units for moving and scaling, and in pixels for rotating
        // and shifting the view.
        std::copy(m_pointer, m_pointer + 3, m_anchor);
        m_prevMousePx[0] = m_mousePx[0];
        m_prevMousePx[1] = m_mousePx[1];
        // With Alt the press only prepares the rubber band. It must come after the start has been
        // stored, since that is the band's fixed corner.
        if (alt || m_hoveredViewButton) return;
        if (activeDrawPlugin) {
            // The press belongs to the drawing plug-in.
            drawingToolPress();
            return;
        }
        if (m_editMode != EDIT_MODE_NONE) {
            // The press starts a handle gesture and leaves the selection as it is.
            if (m_editMode == EDIT_MODE_DRAG_POINTS && pointDragMode && m_dragPointElement)
                revealPointRow(m_dragPointIndex);
            if (reportPress) reportMouseButton(22);
            return;
        }
        if (millingTabMode) {
            millingTabPress(event);
            if (reportPress) reportMouseButton(22);
            return;
        }
        const bool add = event.ControlDown() || event.ShiftDown();
        entityBase *found = nullptr;
        // Tries a narrow catch range first, so that an element close to the pointer wins over one
        // further away that comes earlier in the list. Bitmaps are accepted from 1.0 on, when no
        // outline was found nearby.
        for (double tol : {0.2, 0.5, 1.0, 2.0}) {
            found = findElementAt(m_pointer[0], m_pointer[1], m_pointer[2], tol, tol >= 1.0, nullptr, false);
            if (found) break;
        }
        entityGroup *sel = project->selectionGroup;
        const bool selected =
            found && std::find(sel->children.begin(), sel->children.end(), found) != sel->children.end();
        // A press inside the selection's box (on no other element) takes
        // hold of the selection: the drag that follows moves it, as it would
        // from the band around it.
        if (!add && (!found || selected) && canMoveSelection() && isInsideSelectionBox()) {
            setMode(EDIT_MODE_MOVE, wxCURSOR_HAND, "Change position");
            if (reportPress) reportMouseButton(22);
            return;
        }
        if (!add) clearSelection();
        if (add && found) {
            // With a switcher, adding goes through it, while taking an element out of the
            // selection is done here in both cases.
            if (selected || !switcher) {
                ruvoMutexLocker lock(project->entityMutex);
                if (selected)
                    sel->removeChild(found, false, false);
                else
                    sel->addChild(found, nullptr, false, false);
                sel->updateBoundingBox(nullptr);
            } else {
                shellViews().selectElement(found, true, false);
            }
            updateEditMenuStates();
        } else if (found) {
            selectOnly(found);
            // The element just picked moves with the drag that follows.
            if (canMoveSelection()) setMode(EDIT_MODE_MOVE, wxCURSOR_HAND, "Change position");
        } else if (!add) {
            // This path does not go through selectOnly, which would update the command states, so
            // the commands that need a selection are switched off here.
            for (int id : kSelectionCommands) shellCommands().enableCommand(id, false);
            shellCommands().enablePluginTools(editPermitted(), false);
        }
        refreshView(false);
        if (reportPress) reportMouseButton(22);
        return;
    }
    if (event.Dragging() && m_buttonDown) {
        if (alt) {
            // The band keeps its corner at the press.
            m_rubberBand = true;
            refreshView(false);
            return;
        }
        if (activeDrawPlugin && !event.MiddleIsDown()) {
            // The drawing plug-in follows the drag; the selection stays.
        } else if (m_editMode != EDIT_MODE_NONE) {
            // Without the editing right a drag changes nothing.
            if (editPermitted()) dragStep();
        } else if (!(init && (init->showUI & SHOWUI_DRAW_AREA_LOCKED))) {
            // With no handle and no tool in use the drag shifts the view itself, pixel for pixel.
            m_view.horizontalOffset() += m_mousePx[0] - m_prevMousePx[0];
            m_view.verticalOffset() += m_mousePx[1] - m_prevMousePx[1];
            refreshView(false);
        }
        // Only the first drag event of a gesture may take the undo step, even if that event
        // changed nothing.
        m_undoPending = false;
        // The start moves along with the pointer, so the next event yields just its own small
        // distance.
        std::copy(m_pointer, m_pointer + 3, m_anchor);
        m_prevMousePx[0] = m_mousePx[0];
        m_prevMousePx[1] = m_mousePx[1];
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        m_undoPending = m_buttonDown = false;
        // Does nothing unless a parameter handle was dragged, because dragHandle alone sets the
        // element it looks for.
        releaseHandle();
        if (m_rubberBand) {
            m_rubberBand = false;
            clearSelection();
            // Puts the corners in the order isBoxInBand expects, whichever way the band was drawn:
            // from (10, 2) to (4, 8) gives c1 = (4, 8) and c2 = (10, 2).
            const double c1[3] = {std::min(m_pointer[0], m_anchor[0]), std::max(m_pointer[1], m_anchor[1]),
                                  std::max(m_pointer[2], m_anchor[2])};
            const double c2[3] = {std::max(m_pointer[0], m_anchor[0]), std::min(m_pointer[1], m_anchor[1]),
                                  std::min(m_pointer[2], m_anchor[2])};
            selectElementsInBox(project->rootGroup, c1, c2);
            updateEditMenuStates();
        } else if (m_editMode != EDIT_MODE_NONE && m_editMode < EDIT_MODE_HANDLE_LINE_V) {
            entityGroup *sel = project->selectionGroup;
            if (!sel->children.empty() && hasResultCallback())
                callResultCallback(14, 1, static_cast<int>(sel->children.front()->uid), 0, 0, 0.0, nullptr);
        }
        if (switcher)
            shellViews().refreshViews(false, false);
        else
            refreshView(false);
        // A move taken up by the press ends here; the pointer's place picks
        // the next mode.
        if (m_editMode == EDIT_MODE_MOVE) hover();
        if (reportRelease) reportMouseButton(23);
        return;
    }
    if (type == wxEVT_RIGHT_UP) {
        // While a plug-in draws, the right button is the plug-in's.
        if (!(activeDrawPlugin && pendingDrawElement)) showContextMenu(false);
        return;
    }
    // Skipped while a button is held, so that the mode chosen before the press lasts for the whole
    // gesture.
    if (type == wxEVT_MOTION && !event.ButtonIsDown(wxMOUSE_BTN_ANY)) hover();
}
