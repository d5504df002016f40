// The point entries of the canvas's menu on the rows of the point grid:
// delete points, insert a point before or after, and cut the segment
// between two rows. An element whose points cannot grow keeps its old
// points and count; the caller learns 11.
#include <wx/eventfilter.h>
#include <wx/grid.h>

#include <algorithm>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "dialogs/edit/DlgPointCoordinate.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"

namespace {

drvx_point midpoint(const drvx_point &a, const drvx_point &b, uint32_t flags) {
    drvx_point p{};
    p.x = (a.x + b.x) / 2.0;
    p.y = (a.y + b.y) / 2.0;
    p.z = (a.z + b.z) / 2.0;
    p.flags = flags;
    return p;
}

// Inserts one midpoint per entry of rows (sorted, each the index of the old
// point in front of which the new one goes, 1 <= r < count) into a new
// array; the old one is released only once the new one exists.
bool insertMidpoints(entityBase *e, const std::vector<uint32_t> &before) {
    const uint32_t count = e->pointCount;
    if (before.empty()) return true;
    if (count > UINT32_MAX - before.size()) return false;
    const uint32_t total = count + static_cast<uint32_t>(before.size());
    drvx_point *grown = drvx_geom_realloc(nullptr, total);
    if (!grown) return false;
    uint32_t out = 0;
    size_t k = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (k < before.size() && before[k] == i) {
            grown[out++] = midpoint(e->geometry[i - 1], e->geometry[i], e->geometry[i - 1].flags);
            k++;
        }
        grown[out++] = e->geometry[i];
    }
    drvx_geom_release(e->geometry);
    e->geometry = grown;
    e->pointCount = total;
    return true;
}

// element lies in the subtree of group (the point remembered may belong
// to an element deleted since).
bool holds(const entityGroup *group, const entityBase *element) {
    if (!group) return false;
    for (const entityBase *c : group->children) {
        if (c == element) return true;
        if (holds(asGroup(c), element) || holds(c->getSubElements(), element)) return true;
    }
    return false;
}

}  // namespace

bool DrawCanvas::editPoints(int menuId, entityBase *e, const std::vector<int> &rowsIn, int *code) {
    if (code) *code = RUVO_OK;
    if (!e || !e->geometry || rowsIn.empty()) return false;
    std::vector<int> rows(rowsIn);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const uint32_t count = e->pointCount;
    switch (menuId) {
        case CANVAS_MENU_DELETE_POINTS: {
            for (int r : rows) {
                if (r < 0 || static_cast<uint32_t>(r) >= count) continue;
                if (r > 0 && (e->geometry[r].flags & DRVX_POINT_LAST)) e->geometry[r - 1].flags |= DRVX_POINT_LAST;
                e->geometry[r].flags |= DRVX_POINT_REMOVED;
            }
            uint32_t n = count;
            e->geometry = drvx_line_rem_unused_vertices(e->geometry, &n);
            e->pointCount = e->geometry ? n : 0;
            break;
        }
        case CANVAS_MENU_INSERT_POINT_BEFORE:
        case CANVAS_MENU_INSERT_POINT_AFTER: {
            // Before row i: between points i-1 and i (row 0 has nothing in
            // front). After row i: between points i and i+1 (the last row
            // has nothing behind).
            const bool after = menuId == CANVAS_MENU_INSERT_POINT_AFTER;
            std::vector<uint32_t> before;
            for (int r : rows) {
                const long at = after ? long(r) + 1 : long(r);
                if (at >= 1 && at < long(count)) before.push_back(static_cast<uint32_t>(at));
            }
            if (!insertMidpoints(e, before)) {
                if (code) *code = RUVO_ERROR_NO_MEMORY;
                return false;
            }
            break;
        }
        case CANVAS_MENU_DELETE_LINES:
            for (size_t k = 1; k < rows.size(); k++)
                if (rows[k] == rows[k - 1] + 1 && rows[k] > 0 && static_cast<uint32_t>(rows[k]) < count)
                    e->geometry[rows[k] - 1].flags |= DRVX_POINT_LAST;
            break;
        default:
            return false;
    }
    e->markStale();
    e->updateOutput(true, true, false);
    updateGeometryFields(true);
    if (switcher) shellViews().refreshViews(true, false);
    return true;
}

void DrawCanvas::editPointCoordinates() {
    entityBase *e = m_dragPointElement;
    if (!m_pointGrid || !e || !project || !holds(project->selectionGroup, e) || !e->output || !e->geometry ||
        m_dragPointIndex >= e->pointCount)
        return;
    const uint32_t i = m_dragPointIndex;
    wxEventBlocker block(this);
    if (switcher) shellUndoSteps().addUndoStep(translate("Edit Coordinates"), true, -1, nullptr);
    revealPointRow(i);
    double xyz[3] = {e->output[i].x, e->output[i].y, e->output[i].z};
    DlgPointCoordinate dialog(project, switcherWindow(), translate("Coordinates"), xyz, init);
    dialog.ShowModal();
    if (!dialog.m_accepted) return;
    drvx_point &out = e->output[i];
    out.x = xyz[0], out.y = xyz[1], out.z = xyz[2];
    if (int(i) < m_pointGrid->GetNumberRows()) {
        m_pointGrid->SetCellValue(int(i), 0, wxString::Format("%f", out.x));
        m_pointGrid->SetCellValue(int(i), 1, wxString::Format("%f", out.y));
        m_pointGrid->SetCellValue(int(i), 2, m_3dEnabled ? wxString::Format("%f", out.z) : wxString());
    }
    drvx_point own = out;
    if (e->matrix) {
        drvx_matrix inverse = *e->matrix;
        drvx_matrix_invert(&inverse);
        drvx_matrix_multiply_point(&inverse, &out, &own);
    }
    e->geometry[i].x = own.x, e->geometry[i].y = own.y, e->geometry[i].z = own.z;
    if (switcher) shellViews().refreshViews(true, false);
    shellProjectFile().markProjectChanged();
}
