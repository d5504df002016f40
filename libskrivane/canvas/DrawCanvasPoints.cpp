// Single points of an element moved with the mouse: the point under the
// pointer with the point-drag tool, or the points chosen in the point grid.
// A moved output point goes back into the element's own points through
// the inverse of its matrix, so that a regeneration keeps the move.
#include <wx/grid.h>

#include <cmath>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"

namespace {

double axisValue(const drvx_point &p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; }

bool isScannerBitmap(const entityBase *e) {
    return e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
}

}  // namespace

// Hit test in screen pixels, so the catch area stays the same size at any zoom. It is a square
// reaching m_markerSizePx to each side of the point, edges included.
bool DrawCanvasBase::isPointUnderCursor(const drvx_point &point) {
    if (!editPermitted()) return false;
    // Picks the two world axes the view shows: Y and Z from the right, X and Y from the top, X and
    // Z in every other view. The first is compared with the mouse's horizontal pixel, the second
    // with its vertical one.
    const int a = viewType == VIEW_RIGHT ? 1 : 0, b = viewType == VIEW_TOP ? 1 : 2;
    auto pixel = [&](int axis) {
        const double v = axisValue(point, axis);
        return axis == 0 ? m_view.worldToScreenX(v) : axis == 1 ? m_view.worldToScreenY(v) : m_view.worldToScreenZ(v);
    };
    return std::abs(pixel(a) - m_mousePx[0]) <= m_markerSizePx && std::abs(pixel(b) - m_mousePx[1]) <= m_markerSizePx;
}

// Searches depth first and stops at the first hit, so where points overlap, the earlier child and
// the lower index win. A hit switches to point dragging and records the element and index to be
// dragged.
bool DrawCanvasBase::hoverPoints(entityBase *element) {
    if (!element) return false;
    if (entityGroup *g = asGroup(element)) {
        for (entityBase *c : g->children)
            if (hoverPoints(c)) return true;
        return false;
    }
    if (element->output && element->pointCount > 0 && editPermitted()) {
        // Drops the target of an earlier hover, so a miss leaves no old element behind.
        m_dragPointElement = nullptr;
        for (uint32_t i = 0; i < element->pointCount; i++)
            if (isPointUnderCursor(element->output[i])) {
                setMode(EDIT_MODE_DRAG_POINTS, wxCURSOR_HAND, "Drag single dot(s)");
                m_dragPointElement = element;
                m_dragPointIndex = i;
                return true;
            }
    }
    if (element->type == ENTITY_TYPE_PRIMARY || element->type == ENTITY_TYPE_SLICE)
        if (entityGroup *sub = element->getSubElements())
            for (entityBase *a : sub->children)
                if (hoverPoints(a)) return true;
    return false;
}

bool DrawCanvasBase::isOverSelectedPoint(entityBase *element) {
    if (!element || !editPermitted() || !element->output || element->pointCount == 0 || isScannerBitmap(element))
        return false;
    // Grid rows serve directly as point indices. The sign is tested before the cast, as -1 would
    // turn into a huge unsigned index.
    for (int row : selectedPointRows())
        if (row >= 0 && uint32_t(row) < element->pointCount && isPointUnderCursor(element->output[row])) return true;
    return false;
}

// The offsets are in output coordinates, after the element's matrix. The same index i addresses
// both output and geometry, so the two arrays must run in parallel.
void DrawCanvasBase::dragPoints(entityBase *element, double dX, double dY, double dZ, uint32_t i) {
    if (!element || !element->output || !element->geometry || i >= element->pointCount) return;
    takeUndoStep("Drag");
    drvx_point &out = element->output[i];
    out.x += dX;
    out.y += dY;
    out.z += dZ;
    if (i < 200) showPointInGrid(i, out);
    drvx_point source = out;
    if (element->matrix) {
        // Inverts a copy, since the element still needs its own matrix unchanged.
        drvx_matrix inverse = *element->matrix;
        drvx_matrix_invert(&inverse);
        drvx_matrix_multiply_point(&inverse, &out, &source);
    }
    element->geometry[i].x = source.x;
    element->geometry[i].y = source.y;
    element->geometry[i].z = source.z;
}

void DrawCanvasBase::dragSelectedPoints(entityBase *element) {
    if (!element || isScannerBitmap(element)) return;
    // Taken once, so all chosen points shift equally: anchor x 10 and pointer x 12 move each by
    // +2. m_anchor is not advanced here.
    const double dX = m_pointer[0] - m_anchor[0], dY = m_pointer[1] - m_anchor[1], dZ = m_pointer[2] - m_anchor[2];
    for (int row : selectedPointRows())
        if (row >= 0 && uint32_t(row) < element->pointCount) dragPoints(element, dX, dY, dZ, uint32_t(row));
}

void DrawCanvas::showPointInGrid(uint32_t row, const drvx_point &point) {
    if (!m_pointGrid || int(row) >= m_pointGrid->GetNumberRows()) return;
    m_pointGrid->SetCellValue(int(row), 0, wxString::Format("%f", point.x));
    m_pointGrid->SetCellValue(int(row), 1, wxString::Format("%f", point.y));
}

void DrawCanvas::revealPointRow(uint32_t row) {
    if (!m_pointGrid || int(row) >= m_pointGrid->GetNumberRows()) return;
    // SelectRow replaces the previous selection, leaving this row as the only chosen point.
    m_pointGrid->SelectRow(int(row));
    m_pointGrid->MakeCellVisible(int(row), 0);
}
