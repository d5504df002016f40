/*
 * Collects the outlines of elements in one target element, whose point array grows with every
 * element and copy appended to it. Groups are walked down to their leaves, adding up the copy
 * offsets on the way; addElementOutlines then adds boxes, or the points themselves for tiny
 * shapes, while addRealShapes adds thinned contours. Both create a target when given none and
 * return it to the caller. getTotalOutline takes a similar walk but only measures. appendParkPoint
 * belongs at the end, as it changes the last point already collected.
 */
#include "marking/pilotOutline.h"

#include <algorithm>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_reduce.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"

namespace {

// Callers count an excluded element as done: they add nothing and still return 1.
bool excluded(const entityBase *e) {
    return (e->record.flags & 0x3) || e->type == ENTITY_TYPE_ADDITIONAL || e->type == ENTITY_TYPE_IMAGE;
}

// Callers use pointCount with whichever array is returned, so both must hold that many points.
const drvx_point *pointsOf(const entityBase *e) { return e->output ? e->output : e->geometry; }

// Copy (i, j) of an element lies i x / j x its copy distance (1/10000 mm)
// away, computed in floating point: a copy index times a file's copy
// distance can pass the range of an int.
template <typename F>
void forEachCopy(const entityBase *e, double x, double y, F f) {
    // A copy count of 0 still means the element itself. Three copies at a distance of 50000 lie at
    // x + 0, x + 5 and x + 10 mm. When f returns false, both loops end.
    const int nx = std::max(1, int(e->record.copiesX)), ny = std::max(1, int(e->record.copiesY));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (!f(x + double(i) * e->record.copyDistanceX / 10000.0,
                   y + double(j) * e->record.copyDistanceY / 10000.0))
                return;
}

template <typename F>
void forEachChild(entityBase *e, F f) {
    // An element that is not a group simply has no children here, so f is not called.
    entityGroup *g = e->isGroupKind() ? static_cast<entityGroup *>(e) : nullptr;
    if (!g) return;
    childIterator it;
    for (entityBase *c = g->getChild(true, &it); c; c = g->getChild(false, &it)) f(c);
}

// The slice meshes of a slice group, wherever they sit below it.
template <typename F>
void forEachSliceMesh(entityBase *e, F f) {
    // A slice is not entered, and neither is a mesh once found; other groups are searched to any
    // depth.
    forEachChild(e, [&](entityBase *c) {
        if (c->type == ENTITY_TYPE_SLICE_MESH)
            f(c);
        else if (c->isGroupKind() && c->type != ENTITY_TYPE_SLICE)
            forEachSliceMesh(c, f);
    });
}

// Looks at direct children only and gives null when none is a slice. The walk runs to its end, but
// the first match is kept.
entityBase *firstSlice(entityBase *e) {
    entityBase *found = nullptr;
    forEachChild(e, [&](entityBase *c) {
        if (!found && c->type == ENTITY_TYPE_SLICE) found = c;
    });
    return found;
}

}  // namespace

PilotVectorData::PilotVectorData(engineInitData *init, projectData *project) : m_init(init), m_project(project) {}

PilotVectorData::~PilotVectorData() = default;

entityBase *PilotVectorData::makeTarget() { return new entityPrimary(m_init, m_project, nullptr); }

// A failure empties the target completely, so points of earlier elements are lost as well. Adding
// zero points counts as success.
bool PilotVectorData::append(entityBase *target, const drvx_point *points, uint32_t count, double dx, double dy) {
    if (!count) return true;
    drvx_point *grown = drvx_geom_append(target->geometry, target->pointCount, points, count, dx, dy, 0.0);
    if (!grown) {
        // The old array is gone with the failed append.
        target->geometry = nullptr;
        target->pointCount = 0;
        return false;
    }
    target->geometry = grown;
    target->pointCount += count;
    return true;
}

// Must also cope with a target that was never filled or was emptied by a failed append: without
// geometry only the statistics are brought up to date.
void PilotVectorData::finish(entityBase *target) {
    if (target->geometry)
        target->refreshOutput(true, false);
    else
        target->updateStatistics();
}

int PilotVectorData::addShapeCopies(entityBase *target, entityBase *element, double x, double y) {
    if (!target || !element || excluded(element)) return 1;
    // Has to come before the corners are read below, since a group's box follows from its
    // children.
    if (element->isGroupKind()) static_cast<entityGroup *>(element)->updateBoundingBox(nullptr);
    const drvx_point *pts = pointsOf(element);
    const uint32_t n = element->pointCount;
    const drvx_point &a = element->cornerTopLeft, &b = element->cornerBottomRight;
    const drvx_point box[5] = {{a.x, a.y, a.z, 0},
                               {b.x, a.y, a.z, 0},
                               {b.x, b.y, a.z, 0},
                               {a.x, b.y, a.z, 0},
                               {a.x, a.y, a.z, DRVX_POINT_LAST}};
    bool ok = true;
    forEachCopy(element, x, y, [&](double dx, double dy) {
        // Shapes of one to three points are copied as they are. Anything else, including an
        // element without points, is drawn as its box: five points that return to the first corner
        // and end with DRVX_POINT_LAST.
        ok = (pts && n >= 1 && n <= 3) ? append(target, pts, n, dx, dy) : append(target, box, 5, dx, dy);
        return ok;
    });
    if (!ok) return 0;
    finish(target);
    return 1;
}

// Widens the extents the caller passes in, so these need starting values that any element
// replaces. Y points up: min is the top left corner and max the bottom right. A box from (0, 10)
// to (20, 0) shifted by 5 in x gives min (5, 10) and max (25, 0).
void PilotVectorData::getTotalOutline(double min[2], double max[2], entityBase *element, double x, double y) {
    if (!element) return;
    forEachCopy(element, x, y, [&](double dx, double dy) {
        if (element->type == ENTITY_TYPE_SLICE_GROUP) {
            forEachSliceMesh(element, [&](entityBase *m) { getTotalOutline(min, max, m, dx, dy); });
        } else if (element->isGroupKind()) {
            forEachChild(element, [&](entityBase *c) { getTotalOutline(min, max, c, dx, dy); });
        } else {
            min[0] = std::min(min[0], element->cornerTopLeft.x + dx);
            max[0] = std::max(max[0], element->cornerBottomRight.x + dx);
            min[1] = std::max(min[1], element->cornerTopLeft.y + dy);
            max[1] = std::min(max[1], element->cornerBottomRight.y + dy);
        }
        return true;
    });
}

entityBase *PilotVectorData::addElementOutlines(entityBase *target, entityBase *element, double x, double y,
                                                int value) {
    if (!target) target = makeTarget();
    if (!target || !element) return target;
    if (element->type == ENTITY_TYPE_SLICE_GROUP) {
        forEachSliceMesh(element, [&](entityBase *m) { addElementOutlines(target, m, x, y, 6); });
    } else if (element->isGroupKind()) {
        forEachCopy(element, x, y, [&](double dx, double dy) {
            forEachChild(element, [&](entityBase *c) { addElementOutlines(target, c, dx, dy, 6); });
            return true;
        });
    } else {
        addShapeCopies(target, element, x, y);
    }
    // Nested calls write 6 here first; the outermost call writes last, so its value remains.
    target->record.reserved746 = uint16_t(value);
    finish(target);
    return target;
}

int PilotVectorData::addReducedShape(entityBase *target, entityBase *element, double x, double y) {
    if (!target || !element || excluded(element)) return 1;
    const drvx_point *pts = pointsOf(element);
    const uint32_t n = element->pointCount;
    if (!pts || !n) return 1;
    if (element->type == ENTITY_TYPE_SCANNER_BITMAP || element->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP)
        return addShapeCopies(target, element, x, y);
    const projectSettings &s = m_project->settings;
    // The tolerance grows with head 0's field: 100000 by 100000 micrometres gives 200 / 250 = 0.8
    // mm.
    const double tolerance = (double(s.fieldSizeX[0]) + double(s.fieldSizeY[0])) / 1000.0 / 250.0;
    bool ok = true;
    forEachCopy(element, x, y, [&](double dx, double dy) {
        // The reduction works on a private array, so the element's points stay whole. Without
        // memory for it, the full points are appended instead.
        drvx_point *copy = drvx_geom_realloc(nullptr, n);
        if (!copy) {
            ok = append(target, pts, n, dx, dy);
            return ok;
        }
        std::memcpy(copy, pts, sizeof(drvx_point) * n);
        // Kept apart from n because the reduction changes it, and the full count is needed if the
        // reduction fails and for the next copy.
        uint32_t m = n;
        drvx_point *reduced = drvx_geom_reduce_2d(copy, &m, tolerance);
        if (reduced) copy = reduced;
        ok = append(target, copy, reduced ? m : n, dx, dy);
        drvx_geom_release(copy);
        return ok;
    });
    if (!ok) return 0;
    finish(target);
    return 1;
}

entityBase *PilotVectorData::addRealShapes(entityBase *target, entityBase *element, double x, double y, int value) {
    if (!target) target = makeTarget();
    if (!target || !element) return target;
    if (element->type == ENTITY_TYPE_SLICE_GROUP) {
        forEachSliceMesh(element, [&](entityBase *m) { addElementOutlines(target, m, x, y, 6); });
        // One slice stands for the contour of the whole group, drawn in addition to the mesh
        // outlines.
        if (entityBase *slice = firstSlice(element)) addReducedShape(target, slice, x, y);
    } else if (element->isGroupKind()) {
        forEachCopy(element, x, y, [&](double dx, double dy) {
            forEachChild(element, [&](entityBase *c) { addRealShapes(target, c, dx, dy, 6); });
            return true;
        });
    } else {
        addReducedShape(target, element, x, y);
    }
    target->record.reserved746 = uint16_t(value);
    finish(target);
    return target;
}

void PilotVectorData::appendParkPoint(entityBase *target) {
    if (!target || !park.enabled || (m_project->settings.pilotFlags[0] & 0x4)) return;
    // Removes the end mark so that the park point continues the last outline. Code that splits at
    // DRVX_POINT_LAST, as sendPilotVectors does, would otherwise see it as an outline of its own.
    if (target->geometry && target->pointCount) target->geometry[target->pointCount - 1].flags = 0;
    const drvx_point p{park.x, park.y, park.z, DRVX_POINT_LAST};
    if (append(target, &p, 1, 0, 0)) finish(target);
}
