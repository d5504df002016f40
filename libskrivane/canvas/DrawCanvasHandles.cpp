// The handles an element offers for its parameters (elementHandle): found
// under the pointer after the transform handles, moved by the drag, and
// handed back at the release. Any element may offer them: a plug-in fills
// the list and follows a moved point in drvx_do_interaction; a built-in
// element fills it itself and takes a moved line at the release in its
// adjustSplitPosition.
#include <cmath>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_vec.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"

namespace {

// Where a point handle lies in the project.
drvx_point handlePoint(const entityBase *e, const elementHandle &h) {
    drvx_point p{h.x0, h.y0, h.z0, 0};
    if ((h.flags & ELEMENT_HANDLE_IN_ELEMENT) && e->matrix) {
        drvx_point q = p;
        drvx_matrix_multiply_point(e->matrix, &p, &q);
        p = q;
    }
    return p;
}

}  // namespace

bool DrawCanvasBase::hoverHandles(entityBase *element) {
    if (!element || !element->handles || element->handleCount == 0) return false;
    ruvoMutexLocker lock(project->entityMutex);
    const int axes = viewType == VIEW_RIGHT ? 6 : viewType == VIEW_FRONT ? 5 : 3;
    const drvx_vector3d pointer{m_pointer[0], m_pointer[1], m_pointer[2]};
    for (uint32_t i = 0; i < element->handleCount; i++) {
        const elementHandle &h = element->handles[i];
        if (!h.flags) continue;
        if (h.kind == ELEMENT_HANDLE_POINT) {
            if (!isPointUnderCursor(handlePoint(element, h)) || !(h.flags & 0x7)) continue;
            setMode(EDIT_MODE_HANDLE_POINT, wxCURSOR_HAND, nullptr);
            m_handleIndex = i;
            return true;
        }
        if (h.kind != ELEMENT_HANDLE_LINE) continue;
        const drvx_vector3d a{h.x0, h.y0, 0}, b{h.x1, h.y1, 0};
        bool hit = false;
        for (double px : {2.0, 5.0, 10.0})
            if (!hit && drvx_vec_line_to_dot_is_dist(&a, &b, &pointer, px / m_view.zoom, axes)) hit = true;
        if (!hit) continue;
        if (h.flags & ELEMENT_HANDLE_MOVES_X)
            setMode(EDIT_MODE_HANDLE_LINE_H, wxCURSOR_SIZEWE, nullptr);
        else if (h.flags & ELEMENT_HANDLE_MOVES_Y)
            setMode(EDIT_MODE_HANDLE_LINE_V, wxCURSOR_SIZENS, nullptr);
        m_handleIndex = i;
        return true;
    }
    return false;
}

void DrawCanvasBase::dragHandle(entityBase *J, double dX, double dY, double dZ) {
    if (!J || !J->handles || m_handleIndex >= J->handleCount) return;
    // One step per gesture, as every other drag of the views takes.
    takeUndoStep("Drag");
    m_dragging = true;
    m_handleDragged = J;
    {
        ruvoMutexLocker lock(project->entityMutex);
        elementHandle &h = J->handles[m_handleIndex];
        switch (m_editMode) {
            case EDIT_MODE_HANDLE_LINE_V:
                h.y0 += dY;
                h.y1 += dY;
                break;
            case EDIT_MODE_HANDLE_LINE_H:
                h.x0 += dX;
                h.x1 += dX;
                break;
            case EDIT_MODE_HANDLE_POINT: {
                // A point in element coordinates moves by the pointer's
                // move seen from the element, so that it stays under the
                // pointer on a rotated or scaled element too.
                double d[3] = {dX, dY, dZ};
                if ((h.flags & ELEMENT_HANDLE_IN_ELEMENT) && J->matrix) {
                    drvx_matrix inverse = *J->matrix;
                    drvx_matrix_invert(&inverse);
                    const drvx_point origin{0, 0, 0, 0}, moved{dX, dY, dZ, 0};
                    drvx_point o = origin, m = moved;
                    drvx_matrix_multiply_point(&inverse, &origin, &o);
                    drvx_matrix_multiply_point(&inverse, &moved, &m);
                    d[0] = m.x - o.x, d[1] = m.y - o.y, d[2] = m.z - o.z;
                }
                h.x0 += d[0], h.x1 += d[0];
                h.y0 += d[1], h.y1 += d[1];
                h.z0 += d[2], h.z1 += d[2];
                if (J->library && J->library->hasDoInteraction()) J->library->doInteraction(J, m_handleIndex);
                J->markStale();
                break;
            }
            default:
                return;
        }
    }
    finishEdit(true);
}

void DrawCanvasBase::releaseHandle() {
    entityBase *J = m_handleDragged;
    m_handleDragged = nullptr;
    if (!J) return;
    const uint32_t index = m_handleIndex;
    J->adjustSplitPosition(int(index));
    if (J->library && J->library->hasFinishInteraction()) J->library->finishInteraction(J, index);
    finishEdit(true);
}
