// Optimise, reduce, extrude, boolean operations and reversal: the commands
// that compute new geometry from the selection.
#include <wx/progdlg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "canvas/edit/editSupport.h"
#include "canvas/edit/polylineOrder.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_line_pattern.h"
#include "drvx/drvx_matrix.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellViews.h"

namespace {

// Null stands for no project, no selection group and an empty selection alike, so the commands
// need a single test.
entityBase *firstSelected(projectData *project) {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    return sel && !sel->children.empty() ? sel->children.front() : nullptr;
}

double distance(const drvx_point &a, const drvx_point &b, bool use3D) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = use3D ? a.z - b.z : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// One linear pass over all points. When no start is left, the result is false, *best stays at 1e9
// and *index is not written, so the caller must test the result first. The second term decides
// between equally near starts: with current at x 10 and reference at x 0, a start at x 12 scores 2
// + 0.6 = 2.6 and one at x 8 scores 2 + 0.4 = 2.4, so the latter wins.
bool findNearestPolylineStart(const drvx_point *points, uint32_t count, const drvx_point &current,
                              const drvx_point &reference, double *best, int *index, bool use3D) {
    *best = 1e9;
    bool found = false;
    for (uint32_t i = 0; i < count; i++) {
        // A polyline begins at the first point or right after a point with the end flag. Testing i
        // == 0 first also keeps points[i - 1] inside the array.
        const bool start = i == 0 || (points[i - 1].flags & DRVX_POINT_LAST);
        if (!start || (points[i].flags & DRVX_POINT_REMOVED)) continue;
        const double score = distance(points[i], current, use3D) + 0.05 * distance(points[i], reference, use3D);
        if (score < *best) {
            *best = score;
            *index = static_cast<int>(i);
            found = true;
        }
    }
    return found;
}

// The first selected element decides whether the command applies and gives the result its name and
// holder; the geometry comes from the whole selection, which optimiseElement merges.
int DrawCanvasEdit::optimise() {
    entityBase *first = firstSelected(m_project);
    if (!first || first->isGroupKind()) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Optimise");
    {
        // The inner block closes the progress dialog before the views are refreshed.
        wxProgressDialog progress(translate("Optimising geometry"), translate("Processing element"), 100,
                                  switcherWindow(), wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
        optimiseElement(first, &progress, is3DEnabled(m_project, m_engineData));
    }
    if (m_switcher) shellViews().refreshViews(true, false);
    return RUVO_OK;
}

// Merges the selection into one element, works out a polyline order from its output and swaps in
// an array sorted that way. Points within a polyline keep their order. A group is handled child by
// child, an additional element through its parent, and other kinds are left alone.
void DrawCanvasEdit::optimiseElement(entityBase *element, wxProgressDialog *progress, bool use3D) {
    if (!element) return;
    if (progress) progress->Pulse(element->name);
    if (element->type == ENTITY_TYPE_GROUP) {
        entityGroup *group = static_cast<entityGroup *>(element);
        // Merging takes elements out of the tree, so the loop runs over a copy of the child list
        // and tests whether each child is still in the group before using it.
        for (entityBase *child : std::deque<entityBase *>(group->children))
            if (group->containsRecursive(child)) optimiseElement(child, progress, use3D);
        return;
    }
    if (element->type == ENTITY_TYPE_ADDITIONAL) {
        optimiseElement(element->parent, progress, use3D);
        return;
    }
    if (element->type != ENTITY_TYPE_PRIMARY) return;

    // The name is copied before the merge, because the merge replaces the selection and element
    // may be gone afterwards. From here on the code works with merged.
    const wxString name = element->name;
    entityPrimary *merged = createMergedElement(holderOf(m_project, element), m_project->selectionGroup, name, false);
    if (!merged) return;
    if (progress) progress->Pulse(wxEmptyString);
    merged->updateOutput(true, true, false);
    // pointCount is used as the length of the output here, which is why the output is updated
    // first and a missing one counts as zero points.
    const uint32_t count = merged->output ? merged->pointCount : 0;
    uint32_t ends = 0;
    for (uint32_t i = 0; i < count; i++) ends += (merged->output[i].flags & DRVX_POINT_LAST) != 0;
    // A single polyline has no order to improve. The merged element stays in the tree as it was
    // made.
    if (count == 0 || ends < 2) return;

    // The output is the source of the new order; its own copy is kept until
    // the new order is complete, so nothing is lost when memory runs out.
    drvx_point *source = drvx_geom_realloc(nullptr, count);
    drvx_point *ordered = source ? drvx_geom_realloc(nullptr, count) : nullptr;
    // This covers both allocations: ordered is null as well when source could not be made. The
    // merged element keeps its geometry.
    if (!ordered) {
        drvx_geom_release(source);
        showEditError(RUVO_ERROR_NO_MEMORY);
        return;
    }
    std::memcpy(source, merged->output, sizeof(drvx_point) * count);
    // DRVX_POINT_REMOVED marks polylines already taken during a search, and
    // findNearestPolylineStart skips them. A flag left over from the output would hide a polyline
    // from the new order.
    for (uint32_t i = 0; i < count; i++) source[i].flags &= ~DRVX_POINT_REMOVED;
    // The order is worked out first; the points are then copied polyline by
    // polyline into an array made once, so no growth can fail half way.

    const drvx_point corner = merged->cornerTopLeft;
    uint32_t copied = 0;
    uint32_t passes = 0;
    std::vector<uint32_t> order;
    try {
        // The top left corner serves both as the starting position and as the reference point. The
        // result is a list of indices into source, one for the start of each polyline in its new
        // place.
        order = nearestStartOrder(source, count, corner, corner, use3D);
    } catch (const std::bad_alloc &) {
        drvx_geom_release(source);
        drvx_geom_release(ordered);
        showEditError(RUVO_ERROR_NO_MEMORY);
        return;
    }
    for (uint32_t start : order) {
        if (progress && ++passes % 50 == 0) progress->Pulse(wxEmptyString);
        // Copies from the start up to and including the point with the end flag. With polylines at
        // points 0 to 2 and 3 to 4 and the order 3, 0, the new array holds points 3, 4, 0, 1, 2.
        // The test on copied keeps the writes inside the array of count points.
        for (uint32_t i = start; i < count && copied < count; i++) {
            ordered[copied++] = source[i];
            if (source[i].flags & DRVX_POINT_LAST) break;
        }
    }
    drvx_geom_release(source);
    // The old geometry is freed only now that the new array is complete. The pointer and the count
    // change together, and the output built from the old order must then be made again.
    drvx_geom_release(merged->geometry);
    merged->geometry = ordered;
    merged->pointCount = copied;
    merged->markStale();
    merged->updateOutput(true, true, false);
}

int DrawCanvasEdit::reduceGeometry() {
    entityBase *first = firstSelected(m_project);
    if (!first || first->isGroupKind()) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Reduce Geometry");
    editParameterRequest ask;
    ask.dialog = EDIT_ASK_REDUCE;
    ask.parent = switcherWindow();
    ask.engine = m_engineData;
    // Only a confirmed dialog reduces: closing it leaves the geometry as it is.
    if (!askEditParameters(ask)) return RUVO_ERROR_UNDEFINED;
    const editParameterValues &v = editParameters();
    // The smoothing length is taken from the request, the other values from the stored edit
    // parameters.
    reduceElement(first, ask.smoothLength, v.reduceRemoveLength, v.reduceAngle, v.reduceCloseDistance,
                  static_cast<int>(v.reduceFlags));
    // reduceElement changes geometry and marks it stale without rebuilding any output, so the
    // output is brought up to date here before the views read it.
    updateOutputRecursive(m_project->rootGroup, first, false);
    if (m_switcher) {
        if (DrawCanvas *canvas = shellViews().drawCanvas()) canvas->updateGeometryFields(false);
        shellViews().refreshViews(true, false);
    }
    return RUVO_OK;
}

// Groups are walked recursively, and of the other kinds just primary elements are changed. The
// chosen steps run in a fixed order, closing, smoothing, then reducing by length and by angle,
// each on the result of the one before.
void DrawCanvasEdit::reduceElement(entityBase *element, double smoothLength, double removeLength, double angle,
                                   double closeDistance, int flags) {
    if (!element) return;
    if (entityGroup *group = asGroup(element)) {
        for (entityBase *child : group->children)
            reduceElement(child, smoothLength, removeLength, angle, closeDistance, flags);
        return;
    }
    if (element->type != ENTITY_TYPE_PRIMARY) return;
    if (element->geometry && element->pointCount > 0) {
        if (flags & REDUCE_CLOSE) {
            uint32_t n = element->pointCount;
            int err = RUVO_OK;
            drvx_point *closed =
                drvx_geom_close_polygons(element->geometry, element->pointCount, &n, closeDistance, &err, true);
            // The returned array takes the old one's place together with its new count; the steps
            // below must see both.
            if (closed) {
                element->geometry = closed;
                element->pointCount = n;
            } else {
                showEditError(err);
            }
        }
        // Smoothing gets the count by value and so moves points without dropping any. The two
        // reductions get its address, because they shorten the array.
        if (flags & REDUCE_SMOOTH) drvx_geom_smoothen(element->geometry, element->pointCount, smoothLength, nullptr);
        if (flags & REDUCE_LENGTH) drvx_geom_reduce(element->geometry, &element->pointCount, removeLength);
        if (flags & REDUCE_ANGLE) drvx_geom_reduce_by_angle(element->geometry, &element->pointCount, angle);
    }
    element->markStale();
    if (entityGroup *sub = element->getSubElements()) {
        for (entityBase *e : sub->children) {
            drvx_geom_reduce(e->geometry, &e->pointCount, removeLength);
            e->markStale();
        }
        element->markStale();
    }
}

entityGroup *findFirstSliceGroup(entityGroup *group) {
    if (!group) return nullptr;
    // Each child is tested before its own children are searched, so the first match in depth-first
    // order is returned. The group passed in is not tested itself.
    for (entityBase *child : group->children) {
        if (child->type == ENTITY_TYPE_SLICE_GROUP) return static_cast<entityGroup *>(child);
        if (entityGroup *inner = asGroup(child))
            if (entityGroup *found = findFirstSliceGroup(inner)) return found;
    }
    return nullptr;
}

// The selection is first merged into one primary element, so that extrudeElement has a single
// point array to work on.
int DrawCanvasEdit::extrude() {
    entityBase *first = firstSelected(m_project);
    if (!first || first->isGroupKind()) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Extrude");
    editParameterRequest ask;
    ask.dialog = EDIT_ASK_EXTRUDE;
    ask.parent = switcherWindow();
    ask.engine = m_engineData;
    if (!askEditParameters(ask)) return RUVO_ERROR_UNDEFINED;
    entityPrimary *merged =
        createMergedElement(holderOf(m_project, first), m_project->selectionGroup, translate("Extruded"), false);
    // The undo step is already recorded at this point, and nothing has been extruded yet.
    if (!merged) return RUVO_ERROR_NOT_APPLICABLE;
    merged->updateOutput(true, true, false);
    const int result = extrudeElement(merged);
    if (m_switcher) shellViews().refreshViews(true, false);
    return result;
}

namespace {

// d added along the axis (1 X, 2 Y, any other Z).
drvx_point along(drvx_point p, int axis, double d) {
    // The point is passed by value: the source stays as it is, and the moved copy keeps its flags.
    if (axis == 1)
        p.x += d;
    else if (axis == 2)
        p.y += d;
    else
        p.z += d;
    return p;
}

}  // namespace

// Takes its values from the stored edit parameters, so the dialog must have filled them before the
// call. Without a mesh the element stays and shifted copies of its lines are appended to it. With
// a mesh the walls and caps go into a new slice mesh, and the element is taken out of its parent.
int DrawCanvasEdit::extrudeElement(entityBase *element) {
    if (!element) return RUVO_ERROR_NOT_APPLICABLE;
    const editParameterValues &v = editParameters();
    entityGroup *parent = holderOf(m_project, element);

    if (!v.extrudeCreateMesh) {
        const uint32_t count = element->pointCount;
        if (!element->geometry || count == 0) return RUVO_ERROR_NO_MEMORY;
        // The flag is set before the copy is taken, so the original and each appended copy end a
        // group of their own.
        element->geometry[count - 1].flags |= DRVX_POINT_GROUP_END;
        // Each pass appends this unchanged original. Appending from the element's own array would
        // repeat the copies already made.
        drvx_point *copy = drvx_geom_realloc(nullptr, count);
        if (!copy) return RUVO_ERROR_NO_MEMORY;
        std::memcpy(copy, element->geometry, sizeof(drvx_point) * count);
        // Direction 1 extrudes towards the positive end of the axis, any other value towards the
        // negative end.
        const double step = v.extrudeDirection == 1 ? v.extrudeStep : -v.extrudeStep;
        double offset[3] = {0, 0, 0};
        double remaining = v.extrudeLength;
        int result = RUVO_OK;
        // One copy is made per pass: a length of 10 with a step of 2.5 gives four copies, at 2.5,
        // 5, 7.5 and 10. The test on the step stops a zero or negative step from looping without
        // end.
        while (remaining > 0 && v.extrudeStep > 0) {
            // Axes 1 to 3 become indices 0 to 2 of offset, so any other axis must be turned away
            // before the array is touched.
            if (v.extrudeAxis < 1 || v.extrudeAxis > 3) {
                result = RUVO_ERROR_UNDEFINED;
                break;
            }
            // The offset adds up from pass to pass, because every copy is shifted from the
            // original position and not from the copy before it.
            offset[v.extrudeAxis - 1] += step;
            // The kernel frees an array it cannot grow: grow a copy, keep the old one until then.
            drvx_point *grown = drvx_geom_realloc(nullptr, element->pointCount);
            if (grown) std::memcpy(grown, element->geometry, sizeof(drvx_point) * element->pointCount);
            grown = grown ? drvx_geom_append(grown, element->pointCount, copy, count, offset[0], offset[1], offset[2])
                          : nullptr;
            if (!grown) {
                result = RUVO_ERROR_NO_MEMORY;
                break;
            }
            // The old array goes only once the longer one is complete. After a failed pass the
            // element therefore still holds a valid array with the copies made so far.
            drvx_geom_release(element->geometry);
            element->geometry = grown;
            element->pointCount += count;
            remaining -= v.extrudeStep;
        }
        drvx_geom_release(copy);
        element->markStale();
        element->updateOutput(true, true, false);
        // An axis out of range is reported through the return value alone; a memory shortage is
        // also shown.
        if (result == RUVO_ERROR_NO_MEMORY) showEditError(result);
        if (m_switcher) shellViews().selectElement(element, true, false);
        return result;
    }

    // A mesh: walls between every segment and its copy d further, caps on request.
    entitySliceGroup *sliceGroup = nullptr;
    // With this flag set, the mesh joins the first slice group found anywhere in the project. A
    // new slice group is made when the flag is off or none exists.
    const bool reuse = m_engineData && (m_engineData->intFlags & 0x1);
    if (reuse) sliceGroup = static_cast<entitySliceGroup *>(findFirstSliceGroup(m_project->rootGroup));
    // Remembers who owns the slice group: until it is added to parent, a new one belongs to this
    // method and must be deleted on failure, while a found one belongs to the tree.
    const bool fresh = !sliceGroup;
    if (fresh) {
        sliceGroup = new (std::nothrow) entitySliceGroup(m_engineData, m_project, parent);
        if (!sliceGroup || !sliceGroup->ensureSubElements()) {
            // Reached with a null pointer too, when the group itself could not be made; deleting
            // null does nothing.
            delete sliceGroup;
            showEditError(RUVO_ERROR_NO_MEMORY);
            return RUVO_ERROR_NO_MEMORY;
        }
        sliceGroup->newUiParameters()->name = translate("Slice Group");
    }
    auto *mesh = new (std::nothrow) entitySliceMesh(m_engineData, m_project, sliceGroup);
    if (!mesh) {
        if (fresh) delete sliceGroup;
        showEditError(RUVO_ERROR_NO_MEMORY);
        return RUVO_ERROR_NO_MEMORY;
    }
    const int axis = v.extrudeAxis;
    const double d = v.extrudeDirection == 1 ? v.extrudeLength : -v.extrudeLength;
    const drvx_point *p = element->geometry;
    // Without geometry the count is zero, which also skips the caps and the walls below.
    const uint32_t count = p ? element->pointCount : 0;
    uint32_t capCount = 0;
    drvx_point *caps = nullptr;
    if (v.extrudeCloseMesh && count > 0) {
        // The caps lie in the plane at right angles to the extrusion: YZ for axis 1, XZ for axis 2
        // and XY for any other.
        const int plane = axis == 1 ? DRVX_PLANE_YZ : axis == 2 ? DRVX_PLANE_XZ : DRVX_PLANE_XY;
        int err = RUVO_OK;
        caps = drvx_geom_cover_polygon(p, count, plane, &capCount, &err);
        // When no cover can be made, the mesh is built from its walls alone.
        if (!caps) capCount = 0;
    }
    uint32_t capacity = 0, used = 0;
    bool failed = false;
    // Appends one point. After a failure further calls do nothing, so the loops can push several
    // points in a row and test failed once per round.
    auto push = [&](const drvx_point &q) {
        if (failed) return;
        drvx_point *grown = drvx_geom_realloc_fast(mesh->geometry, used + 1, &capacity);
        if (!grown) {
            // The kernel freed the array: the mesh is left empty and consistent.
            mesh->geometry = nullptr;
            used = 0;
            failed = true;
            return;
        }
        mesh->geometry = grown;
        mesh->geometry[used++] = q;
    };
    constexpr uint32_t ends = DRVX_POINT_LAST | DRVX_POINT_GROUP_END;
    // Written as i + 1 < count because p[i + 1] is read, and because count - 1 would wrap around
    // for an empty element.
    for (uint32_t i = 0; i + 1 < count && !failed; i++) {
        // The last point of a polyline has no segment to the next point, which belongs to another
        // polyline.
        if (p[i].flags & DRVX_POINT_LAST) continue;
        // Each segment becomes a wall of two closed triangles of four points. For a segment from
        // (0,0,0) to (10,0,0), axis 3 and d = 5, the first is (0,0,0), (10,0,0), (0,0,5), (0,0,0)
        // and the second (10,0,0), (10,0,5), (0,0,5), (10,0,0).
        drvx_point a = p[i], b = p[i + 1];
        drvx_point bInside = b;
        // At the end of a polyline b carries end flags. They are cleared for its use inside a
        // triangle, where they would cut the triangle short.
        bInside.flags &= ~ends;
        drvx_point closeA = a;
        closeA.flags |= DRVX_POINT_LAST;
        drvx_point closeB = b;
        // The second triangle closes with a plain polyline end. The group end is taken off, so
        // that the walls are not split into groups where the source was.
        closeB.flags = (closeB.flags & ~DRVX_POINT_GROUP_END) | DRVX_POINT_LAST;
        push(a);
        push(bInside);
        push(along(a, axis, d));
        push(closeA);
        push(bInside);
        push(along(bInside, axis, d));
        push(along(a, axis, d));
        push(closeB);
    }
    // The last wall point ends the group, so all walls form one group and the caps that follow
    // stand apart from it.
    if (used > 0 && !failed) mesh->geometry[used - 1].flags |= DRVX_POINT_GROUP_END;
    // The first pass adds the caps where the outline lies, the second adds the same caps moved by
    // d to the far end.
    for (int pass = 0; pass < 2 && !failed; pass++)
        for (uint32_t i = 0; i < capCount && !failed; i++) push(pass == 0 ? caps[i] : along(caps[i], axis, d));
    drvx_geom_release(caps);
    // After a failed push used is 0, which matches the null geometry.
    mesh->pointCount = used;

    entityGroup *holder = sliceGroup->getSubElements();
    pluginUiParameters ui(true);
    ui.name = translate("Extruded Mesh");
    // A new slice group gets its mesh first and is then added to the tree complete. A found one is
    // in the tree already, so just the mesh is added to it.
    if (fresh) {
        holder->addChild(mesh, nullptr, false, false);
        mesh->name = translate("Extruded Mesh");
        mesh->setUiParameters(&ui);
        parent->addChild(sliceGroup, sliceGroup->getUiParameters(), true, false);
    } else {
        holder->addChild(mesh, &ui, true, false);
    }
    // The hook is optional; without it the normals are not computed here.
    if (editGroupHooks().computeNormals) editGroupHooks().computeNormals(mesh);
    mesh->markStale();
    mesh->updateOutput(true, true, false);
    sliceGroup->rebuild(1, 1);
    // This runs while the element is still in its parent; once it has been removed, the pointer
    // must not be used again.
    forgetSelectedWithin(m_project, element);
    if (parent) parent->removeChild(element, true, true);
    if (m_switcher) shellViews().selectElement(sliceGroup, true, false);
    if (failed) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}

int DrawCanvasEdit::booleanOperation(int operation) {
    static const char *const names[] = {"Boolean add", "Boolean subtract", "Boolean intersection"};
    if (operation < 1 || operation > 3) return RUVO_ERROR_NOT_APPLICABLE;
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel || sel->children.size() < 2) return RUVO_ERROR_NOT_APPLICABLE;
    // Recorded after all tests have passed, so a refused call leaves no undo step.
    recordStep(names[operation - 1]);
    entityPrimary *result =
        booleanCombine(operation, holderOf(m_project, sel->children.front()), translate(names[operation - 1]));
    if (m_switcher) {
        // Without a result the selection is left to stand, but the views are refreshed either way.
        if (result) shellViews().selectElement(result, true, false);
        shellViews().refreshViews(true, false);
    }
    return RUVO_OK;
}

namespace {

void showImpossible(engineInitData *engine, wxWindow *parent) {
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine), translate("Operation not possible with selected geometries!"),
                   translate("Error"), wxOK | wxICON_ERROR, parent);
}

}  // namespace

// Combines the selected primary elements from left to right into one new element. Elements of
// other kinds before the first primary one are skipped, and the run ends at the next one that is
// not primary. For a subtraction, the selection A, B, C gives A minus B, then minus C, so the
// order of selection matters.
entityPrimary *DrawCanvasEdit::booleanCombine(int operation, entityGroup *parent, const wxString &name) {
    static const int modes[] = {DRVX_CLIP2_UNION, DRVX_CLIP2_DIFFERENCE, DRVX_CLIP2_INTERSECTION};
    entityGroup *sel = m_project->selectionGroup;
    if (!parent || operation < 1 || operation > 3) return nullptr;
    const int mode = modes[operation - 1];
    auto it = sel->children.begin();
    while (it != sel->children.end() && (*it)->type != ENTITY_TYPE_PRIMARY) ++it;
    if (it == sel->children.end()) return nullptr;
    auto outputOf = [](entityBase *e, uint32_t *n) {
        // An outdated or missing output is rebuilt first. The count is read after that, and is
        // zero when there is still no output.
        if (!e->outputValid || !e->output) e->updateOutput(true, true, false);
        *n = e->output ? e->pointCount : 0;
        return e->output;
    };
    uint32_t n = 0;
    const drvx_point *first = outputOf(*it, &n);
    drvx_clip2 *clip = first ? drvx_clip2_create(first, n) : nullptr;
    if (!clip) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return nullptr;
    }
    ++it;
    while (it != sel->children.end() && (*it)->type == ENTITY_TYPE_PRIMARY) {
        const drvx_point *pts = outputOf(*it, &n);
        const int rc = drvx_clip2_bool(clip, pts, n, mode);
        if (rc != RUVO_OK) {
            showEditError(rc);
            break;
        }
        ++it;
        // The step below prepares the solution for a further operation, so it is left out after
        // the last element.
        if (it == sel->children.end() || (*it)->type != ENTITY_TYPE_PRIMARY) break;
        const int more = drvx_clip2_set_solution(clip);
        // The solution so far holds nothing to go on with, for instance after intersecting shapes
        // that do not overlap. The selected elements stay as they are.
        if (more == RUVO_ERROR_NO_MORE_DATA) {
            showImpossible(m_engineData, switcherWindow());
            drvx_clip2_release(clip);
            return nullptr;
        }
        if (more != RUVO_OK) {
            showEditError(more);
            break;
        }
    }
    uint32_t count = 0;
    int err = RUVO_OK;
    drvx_point *combined = drvx_clip2_get_result(clip, &count, &err);
    // The result is an array of its own: it outlives the clipper and is freed with
    // drvx_geom_release or handed to the element.
    drvx_clip2_release(clip);
    if (!combined || count == 0) {
        drvx_geom_release(combined);
        // An empty result without an error code also means that the shapes leave no geometry, so
        // both cases get the same message. Other codes are shown as they are.
        if (err == RUVO_ERROR_NO_MORE_DATA || err == RUVO_OK)
            showImpossible(m_engineData, switcherWindow());
        else
            showEditError(err);
        return nullptr;
    }
    auto *element = new (std::nothrow) entityPrimary(m_engineData, m_project, parent);
    if (!element) {
        drvx_geom_release(combined);
        showEditError(RUVO_ERROR_NO_MEMORY);
        return nullptr;
    }
    // From here the element owns the array; until now each failure had to free it separately.
    element->geometry = combined;
    element->pointCount = count;
    element->markStale();
    pluginUiParameters ui(true);
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        // The sources are deleted only after the result exists, so the earlier returns leave the
        // selection whole.
        deleteSelection();
    }
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        ui.name = name;
        ui.smallIcon = geometryElementIcon();
        element->name = name;
        parent->addChild(element, &ui, true, false);
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    }
    element->updateOutput(true, true, false);
    return element;
}

// Copies the points from back to front, which reverses each polyline and also the order of the
// polylines. An end flag sits on the wrong side after that and moves one point back: A, B(end), C,
// D(end) becomes D, C(end), B, A(end).
bool DrawCanvasEdit::reversePolylineDirection(entityBase *element) {
    const uint32_t count = element ? element->pointCount : 0;
    drvx_point *reversed = count && element->geometry ? drvx_geom_realloc(nullptr, count) : nullptr;
    // False stands both for an element without points and for a failed allocation; callers tell
    // them apart by pointCount.
    if (!reversed) return false;
    for (uint32_t i = 0; i < count; i++) {
        drvx_point q = element->geometry[count - 1 - i];
        // Group ends are dropped, since they mark places in the old order.
        q.flags &= ~DRVX_POINT_GROUP_END;
        if (q.flags & DRVX_POINT_LAST) {
            q.flags &= ~DRVX_POINT_LAST;
            // The old end is now the first point of its polyline, so the point before it closes
            // the previous one. At i = 0 there is no point before it.
            if (i > 0) reversed[i - 1].flags |= DRVX_POINT_LAST;
        }
        reversed[i] = q;
    }
    // The first point of the source has no end flag ahead of it that could move here, so the final
    // end is set by hand. The count is at least 1 at this point.
    reversed[count - 1].flags |= DRVX_POINT_LAST;
    drvx_geom_release(element->geometry);
    element->geometry = reversed;
    element->markStale();
    return true;
}

// Works on the first selected element alone and leaves the rest of the selection as it is.
int DrawCanvasEdit::reverseDirection() {
    entityBase *first = firstSelected(m_project);
    if (!first) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Reverse direction");
    // An element without points also returns false but is no error, so the message depends on the
    // point count.
    if (!reversePolylineDirection(first) && first->pointCount > 0) showEditError(RUVO_ERROR_NO_MEMORY);
    first->updateOutput(true, true, false);
    if (m_switcher) shellViews().refreshViews(false, false);
    return RUVO_OK;
}
