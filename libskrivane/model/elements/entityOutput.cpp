// Output geometry, statistics and bounding box of one element.
#include <climits>
#include <cmath>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityKinds.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"

namespace {

// Start value for the box search. Snapped coordinates stay within about 214748.3648, so the first
// point with real numbers replaces it on both sides. When no point is visited, the box stays
// inverted (min 1e9, max -1e9) and its midpoint comes out as 0.
constexpr double kEmptyBox = 1e9;

const penList *penList0(const projectData *project) { return project ? project->penLists[0] : nullptr; }

}  // namespace

// Rounds to 1/10000, halves away from zero: the half is added with the sign of the value, then the
// cast cuts towards zero. 1.23456 becomes 12345.6, then 12346.1, then 12346, giving 1.2346;
// -1.23456 gives -1.2346. NaN has to leave before the cast, which is undefined for it.
double snapCoordinate(double v) {
    if (std::isnan(v)) return v;
    double scaled = v * 10000.0;
    scaled += scaled >= 0.0 ? 0.5 : -0.5;
    // Beyond the 32-bit range the value saturates at its ends instead of
    // wrapping (about +-214748.3647 mm).
    if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX / 10000.0;
    if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN / 10000.0;
    return static_cast<int32_t>(scaled) / 10000.0;
}

// Rebuilds output from geometry, which stays as it is, so repeated calls start from the same
// points and rounding does not build up. On either error return output is null.
int entityBase::transformGeometry() {
    if (!geometry) {
        drvx_geom_release(output);
        output = nullptr;
        return RUVO_ERROR_UNDEFINED;
    }
    drvx_point *resized = drvx_geom_realloc(output, pointCount);
    if (!resized) {
        // A count of 0 leaves the old array allocated; a failed resize has freed it.
        if (pointCount == 0) drvx_geom_release(output);
        output = nullptr;
        return RUVO_ERROR_NO_MEMORY;
    }
    output = resized;

    // Work on a copy: the extra rotation of an image about its centre must not end up in the
    // stored matrix, or each refresh would turn the image further.
    drvx_matrix copy;
    if (matrix)
        copy = *matrix;
    else
        drvx_matrix_unify(&copy);
    if (isImageType(type)) {
        const double angle = getRotationAngle(nullptr);
        if (angle != 0.0) {
            const drvx_vector3d about{centre.x, centre.y, centre.z};
            drvx_matrix_rotate(&copy, &about, 0.0, 0.0, angle);
        }
    }
    // The product term by term as drvx_matrix_multiply_point forms it (the
    // same roundings), without a call into the library for each of the
    // millions of points a large drawing or mesh has.
    const double *e = copy.e;
    for (uint32_t i = 0; i < pointCount; i++) {
        const drvx_point &in = geometry[i];
        output[i].x = snapCoordinate(e[0] * in.x + e[1] * in.y + e[2] * in.z + e[3]);
        output[i].y = snapCoordinate(e[4] * in.x + e[5] * in.y + e[6] * in.z + e[7]);
        output[i].z = snapCoordinate(e[8] * in.x + e[9] * in.y + e[10] * in.z + e[11]);
        output[i].flags = in.flags;
    }
    return RUVO_OK;
}

// Brings output, statistics and box up to date in that order, since the statistics are read from
// the output points. Without transform the present output is only measured again. A caller that
// already holds the element's mutex passes alreadyLocked.
int entityBase::refreshOutput(bool transform, bool alreadyLocked) {
    ruvoMutexLocker lock(alreadyLocked ? nullptr : mutex);
    if (transform) {
        if (!geometry) return RUVO_ERROR_UNDEFINED;
        // Of the group kinds, only slice groups, slices and slice cleaners may be transformed
        // through their own geometry.
        if (isGroupKind() && type != ENTITY_TYPE_SLICE_GROUP && type != ENTITY_TYPE_SLICE &&
            type != ENTITY_TYPE_SLICE_CLEANER)
            return RUVO_ERROR_INVALID_INPUT;
        transformGeometry();
    }
    // A slice is a group kind too, but it is measured like a single element.
    if (isGroupKind() && type != ENTITY_TYPE_SLICE) {
        updateStatisticsRecursive(nullptr, this);
        if (entityGroup *group = asGroup(this)) group->updateBoundingBox(nullptr);
    } else {
        updateStatistics();
    }
    if (glCache.state != 0) glCache.state = 1;
    outputValid = 1;
    return RUVO_OK;
}

// Refreshes the element and, for an image with rerender set, has its kind render the picture anew.
// Rendering replaces the geometry, so a second refresh with transform must follow to carry it into
// output.
int entityBase::updateOutput(bool transform, bool rerender, bool alreadyLocked) {
    const uint8_t wasValid = outputValid;
    int result = refreshOutput(transform, alreadyLocked);
    if (result != RUVO_OK) return result;
    if (rerender && isImageType(type)) {
        const entityKind *kind = findEntityKind(type);
        const uint8_t refreshed = outputValid;
        // The first refresh has just set outputValid to 1; the renderer gets to see the value from
        // before this call. When nothing was rendered, the refreshed value is put back below.
        outputValid = wasValid;
        if (kind && kind->render && kind->render(this, &result)) {
            if (result == RUVO_OK) return refreshOutput(true, alreadyLocked);
            return result;
        }
        outputValid = refreshed;
    }
    return RUVO_OK;
}

// Measures the output points: lengths, delay sums and box. An element without output that is a
// group takes the sums of its children instead.
void entityBase::updateStatistics() {
    markedLength = jumpLength = laserOffDelaySum = laserOnDelaySum = polygonDelaySum = 0.0;

    const penList *pens = penList0(project);
    const size_t penCount = pens ? pens->size() : 0;
    for (int s = 0; s < ENTITY_PEN_SLOTS; s++) {
        uint16_t &pen = record.pens[s];
        // The replacement is written into the record and so lasts. With 8 pens, index 12 becomes
        // the default pen while an empty slot stays empty; without a pen list, each used slot gets
        // the default.
        if (pen != ENTITY_PEN_EMPTY && pen >= penCount) pen = static_cast<uint16_t>(getDefaultPenIndex(project));
    }

    if (!output) {
        // A reference group stands for nothing of its own; its box and count
        // are never recomputed, so adding its references would only pile up.
        if (isGroupKind() && type != ENTITY_TYPE_REFERENCE_GROUP)
            if (entityGroup *group = asGroup(this)) accumulateStatistics(this, group);
        return;
    }

    double minX = kEmptyBox, minY = kEmptyBox, minZ = kEmptyBox;
    double maxX = -kEmptyBox, maxY = -kEmptyBox, maxZ = -kEmptyBox;
    // Each used pen slot runs over all the points again, so lengths and delays count once per pen:
    // a 10 mm line with two pens has a marked length of 20 mm.
    for (int s = 0; s < ENTITY_PEN_SLOTS; s++) {
        const uint16_t index = record.pens[s];
        if (index == ENTITY_PEN_EMPTY) continue;
        const penData *pen = index < penCount ? (*pens)[index] : nullptr;
        const double onDelay = pen ? pen->laserOnDelay : 0.0;
        const double offDelay = pen ? pen->laserOffDelay : 0.0;
        const double polyDelay = pen ? pen->polygonDelay : 0.0;
        for (uint32_t j = 0; j < pointCount; j++) {
            const drvx_point &p = output[j];
            // The points are the same for each pen, so the box is taken in the first pass only.
            if (s == 0) {
                if (p.x < minX) minX = p.x;
                if (p.x > maxX) maxX = p.x;
                if (p.y < minY) minY = p.y;
                if (p.y > maxY) maxY = p.y;
                if (p.z < minZ) minZ = p.z;
                if (p.z > maxZ) maxZ = p.z;
            }
            if (j == 0) continue;
            const drvx_point &prev = output[j - 1];
            const double dist = std::sqrt((p.x - prev.x) * (p.x - prev.x) + (p.y - prev.y) * (p.y - prev.y) +
                                          (p.z - prev.z) * (p.z - prev.z));
            // A point flagged LAST ends its line, so the flag of the previous point tells a marked
            // segment from a jump. For A, B, C(LAST), D, E(LAST), the segments AB, BC and DE are
            // marked and CD is a jump; this adds two on delays, one off delay and one polygon
            // delay, at B.
            if (!(prev.flags & DRVX_POINT_LAST)) {
                if (p.flags & DRVX_POINT_LAST) laserOnDelaySum += onDelay;
                markedLength += dist;
                // A corner needs two marked segments in a row: the previous point must neither
                // start nor end its line. The test j >= 2 also keeps the index from running below
                // 0.
                if (j >= 2 && !(output[j - 2].flags & DRVX_POINT_LAST)) polygonDelaySum += polyDelay;
            } else {
                if (!(p.flags & DRVX_POINT_LAST)) laserOffDelaySum += offDelay;
                jumpLength += dist;
            }
        }
    }
    cornerTopLeft = drvx_point{minX, maxY, maxZ, 0};
    cornerBottomRight = drvx_point{maxX, minY, minZ, 0};
    // The centre is derived only once. Later refreshes leave it alone, so it does not shift with
    // the box, and images keep turning about the same point.
    if (!centreSet) {
        centre.x = (minX + maxX) / 2.0;
        centre.y = (minY + maxY) / 2.0;
        centre.z = (minZ + maxZ) / 2.0;
        centreSet = 1;
    }
}

// Adds to what the target already holds; updateStatistics zeroes the two lengths and three delay
// sums before it calls this.
void accumulateStatistics(entityBase *target, entityGroup *group) {
    if (!target || !group) return;
    childIterator it{};
    for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it)) {
        // A child with output stands for itself, even when it is a group, so its own children are
        // not added a second time. Only groups without output are descended into; other children
        // without output add nothing.
        if (child->output) {
            target->pointCount += child->pointCount;
            target->markedLength += child->markedLength;
            target->jumpLength += child->jumpLength;
            target->laserOffDelaySum += child->laserOffDelaySum;
            target->laserOnDelaySum += child->laserOnDelaySum;
            target->polygonDelaySum += child->polygonDelaySum;
        } else if (child->isGroupKind()) {
            accumulateStatistics(target, static_cast<entityGroup *>(child));
        }
    }
}
