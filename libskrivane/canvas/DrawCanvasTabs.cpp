// Milling tabs: a click on a segment of a primary element puts a tab point
// there (or takes the tab nearby away). The marking run leaves the contour
// open around each tab point; a segment shorter than the tab width is first
// merged with a neighbour so that the tab fits. Only heads fixed to a card
// that is a milling device carry tabs.
#include <wx/msgdlg.h>

#include <cmath>
#include <cstring>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_matrix.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellProjectFile.h"
#include "model/shellViews.h"

namespace {

// More merges than this would eat the shape around the click.
const int kMaxMerges = 20;
const uint8_t kMillingDevice = 0x80;

double distance2d(const drvx_point &a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

drvx_point *copyOf(const drvx_point *points, uint32_t count) {
    drvx_point *copy = drvx_geom_realloc(nullptr, count);
    if (copy) std::memcpy(copy, points, count * sizeof(drvx_point));
    return copy;
}

bool startsPolyline(const drvx_point *points, uint32_t i) { return i == 0 || (points[i - 1].flags & DRVX_POINT_LAST); }

}  // namespace

int DrawCanvasBase::placeMillingTab(double x, double y, entityBase *E, int segment) {
    if (viewType != VIEW_TOP) return RUVO_ERROR_NOT_SUPPORTED;
    if (!project || !E || !E->geometry || !E->output || segment < 0 || uint32_t(segment) + 1 >= E->pointCount)
        return RUVO_ERROR_INVALID_INPUT;
    const bool boxes = isMessageBoxEnabled(init);
    auto refuse = [&](const char *text, const char *log) {
        ruvoMessageBox(nullptr, boxes, translate(text), translate("Error"), wxOK | wxICON_ERROR, this);
        writeLog(5, "%s", log);
        return RUVO_ERROR_INVALID_INPUT;
    };
    const uint8_t headFlags = E->record.headFlags;
    if (!(headFlags & ENTITY_HEAD_EXPLICIT))
        return refuse("Can not set a tab to a geometry which is in automatic head mode!",
                      "Failed setting tab on non-assigned head");
    const int head = headFlags & ENTITY_HEAD_MASK;
    if (head >= SKRV_HEAD_COUNT || project->cardState[head] != 1 ||
        project->cardInfo[head][CARD_INFO_HEAD_BYTE] != kMillingDevice)
        return refuse("Can not set a tab to a geometry which is not assigned to a milling device!",
                      "Failed setting tab on non-milling head");
    if (canvasUndoStepHook) canvasUndoStepHook(translate("Place milling tab"));

    const uint32_t savedCount = E->pointCount;
    drvx_point *savedSource = copyOf(E->geometry, savedCount);
    drvx_point *savedOutput = copyOf(E->output, savedCount);
    if (!savedSource || !savedOutput) {
        drvx_geom_release(savedSource);
        drvx_geom_release(savedOutput);
        return RUVO_ERROR_NO_MEMORY;
    }
    double w = 0;
    if (const penList *pens = project->penLists[head])
        if (E->record.pens[0] < pens->size() && (*pens)[E->record.pens[0]])
            w = (*pens)[E->record.pens[0]]->tabWidth / 1000.0;

    uint32_t s = uint32_t(segment);
    double g = 0, f = 0, l = 0;
    for (int round = 0; round <= kMaxMerges; round++) {
        drvx_point *src = E->geometry, *out = E->output;
        g = distance2d(out[s], x, y);
        f = distance2d(out[s + 1], x, y);
        l = distance2d(out[s], out[s + 1].x, out[s + 1].y);
        if (l >= w) break;
        // Backwards only where point s does not start its polyline: the
        // segment before it then belongs to the same polyline.
        if (g < f && s > 0 && !startsPolyline(src, s) && round < kMaxMerges) {
            src[s].flags |= DRVX_POINT_REMOVED;
            out[s].flags |= DRVX_POINT_REMOVED;
            s--;
        } else if ((src[s + 1].flags & DRVX_POINT_LAST) || round >= kMaxMerges) {
            std::memcpy(E->geometry, savedSource, savedCount * sizeof(drvx_point));
            std::memcpy(E->output, savedOutput, savedCount * sizeof(drvx_point));
            E->pointCount = savedCount;
            drvx_geom_release(savedSource);
            drvx_geom_release(savedOutput);
            return refuse("Can not set a tab at this position because this would damage the shape of the element!",
                          "Failed setting tab, vectors too close");
        } else {
            src[s + 1].flags |= DRVX_POINT_REMOVED;
            out[s + 1].flags |= DRVX_POINT_REMOVED;
        }
        uint32_t n = E->pointCount, m = E->pointCount;
        drvx_line_rem_unused_vertices(E->geometry, &n);
        drvx_line_rem_unused_vertices(E->output, &m);
        E->pointCount = n;
    }
    drvx_geom_release(savedSource);
    drvx_geom_release(savedOutput);
    E->markStale();

    const double h = 2 * w;
    drvx_point *src = E->geometry;
    auto removeTab = [&](uint32_t i, const char *log) {
        // A tab point that ends or starts a polyline is a corner of the
        // shape: only its mark goes.
        if ((src[i].flags & DRVX_POINT_LAST) || startsPolyline(src, i)) {
            src[i].flags &= ~DRVX_POINT_TAB;
        } else {
            src[i].flags |= DRVX_POINT_REMOVED;
            uint32_t n = E->pointCount;
            drvx_line_rem_unused_vertices(src, &n);
            E->pointCount = n;
        }
        writeLog(3, "%s", log);
    };
    if (g < h && (src[s].flags & DRVX_POINT_TAB)) {
        removeTab(s, "tab removed for vec");
    } else if (f < h && (src[s + 1].flags & DRVX_POINT_TAB)) {
        removeTab(s + 1, "tab removed for vec+1");
    } else {
        const drvx_point a = E->output[s], b = E->output[s + 1];
        const double t = f + g > 0 ? g / (f + g) : 0.5;
        drvx_point tab{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z, 0};
        if (E->matrix) {
            drvx_matrix inverse = *E->matrix;
            drvx_matrix_invert(&inverse);
            drvx_point local = tab;
            drvx_matrix_multiply_point(&inverse, &tab, &local);
            tab = local;
        }
        tab.z = a.z;
        tab.flags = DRVX_POINT_TAB;
        drvx_point *grown = drvx_geom_realloc(nullptr, E->pointCount + 1);
        if (!grown) return RUVO_ERROR_NO_MEMORY;
        std::memcpy(grown, src, (s + 1) * sizeof(drvx_point));
        grown[s + 1] = tab;
        std::memcpy(grown + s + 2, src + s + 1, (E->pointCount - s - 1) * sizeof(drvx_point));
        drvx_geom_release(E->geometry);
        E->geometry = grown;
        E->pointCount++;
        writeLog(3, "tab added");
    }
    // The output no longer matches the points: it is made again from them.
    drvx_geom_release(E->output);
    E->output = nullptr;
    E->markStale();
    E->updateOutput(true, true, false);
    return RUVO_OK;
}

void DrawCanvasBase::millingTabPress(wxMouseEvent &event) {
    if (activeDrawPlugin || !project) return;
    if (!event.ControlDown() && !event.ShiftDown()) clearSelection();
    // Tabs change the shape: they need the geometry-editing right.
    if (!editPermitted()) return;
    int segment = -1;
    entityBase *E = nullptr;
    for (double tol : {0.2, 0.5, 1.0, 2.0}) {
        E = findElementAt(m_pointer[0], m_pointer[1], m_pointer[2], tol, tol >= 1.0, &segment, true);
        if (E) break;
    }
    auto tabbable = [&](const entityBase *e) {
        return e && e->type == ENTITY_TYPE_PRIMARY && e->output && e->pointCount > 1 && segment >= 0 &&
               uint32_t(segment) + 1 < e->pointCount && !(e->output[segment].flags & DRVX_POINT_LAST);
    };
    if (!tabbable(E)) return;
    if (E->library) {
        // A generated element would lose the tab at its next regeneration:
        // a plain copy takes its place first.
        entityGroup *parent = asGroup(E->parent);
        DrawCanvasEdit *edit = switcher ? shellViews().edit() : nullptr;
        if (!parent || !edit) return;
        const uint8_t headFlags = E->record.headFlags;
        const uint16_t pen = E->record.pens[0];
        {
            ruvoMutexLocker lock(project->entityMutex);
            project->selectionGroup->forgetChildren();
            project->selectionGroup->addChild(E, nullptr, false, false);
        }
        // E goes with the selection while the copy is made: its name is
        // taken before.
        const wxString name = E->name;
        entityPrimary *copy = edit->createMergedElement(parent, E, name, false);
        if (!copy) return;
        copy->record.headFlags = headFlags;
        copy->record.pens[0] = pen;
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->updateElementItem(copy, false);
        copy->updateOutput(true, true, false);
        E = copy;
        if (!tabbable(E)) return;
    }
    placeMillingTab(m_pointer[0], m_pointer[1], E, segment);
    shellProjectFile().markProjectChanged();
    if (switcher)
        shellViews().refreshViews(true, false);
    else
        refreshView(false);
}
