/*
 * Answers questions about scanner heads and 3-D from the project's card tables, and builds or
 * moves element geometry. gatherGeometry walks a source element and appends its points, shifted
 * for each copy, to the element it is called on; the recursion keeps that one target and adds to
 * the offset on the way down. An append that fails leaves the target without geometry, and
 * gatherGeometry then zeroes the point count to match. centreInWorkingArea derives a shift from
 * the project's field and applies it to the element or, for a live image, to the project's image
 * offset.
 */
#include "model/elements/entityTreeFunctions.h"

#include "drvx/drvx_geom_array.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"

namespace {

bool headOpen(const projectData *project, int head) { return project->cardState[head] != 0; }
bool headReady(const projectData *project, int head) {
    // The whole byte has to equal the mark; with a further bit set the head counts as not ready.
    return project->cardInfo[head][CARD_INFO_HEAD_BYTE] == CARD_HEAD_READY;
}

}  // namespace

void findElementHead(const projectData *project, const entityBase *element, bool *found, int *head) {
    bool isFound = false;
    int which = -1;
    if (!project || !element) {
        if (found) *found = false;
        if (head) *head = -1;
        return;
    }
    const uint8_t flags = element->record.headFlags;
    if (flags & ENTITY_HEAD_EXPLICIT) {
        which = flags & ENTITY_HEAD_MASK;
        // The range test comes first because the head number indexes both tables. The number is
        // handed back even when the head is closed or not ready, so callers must look at found.
        isFound = which < SKRV_HEAD_COUNT && headOpen(project, which) && headReady(project, which);
    } else {
        // Exactly one open head may remain. Head 2 alone, open and ready, gives found with 2;
        // heads 2 and 5 give not found with -1. An open head that is not ready ends the search but
        // keeps the number seen before it: with 0 ready and 1 not ready the result is not found
        // with head 0.
        for (int h = 0; h < SKRV_HEAD_COUNT; h++) {
            if (!headOpen(project, h)) continue;
            if (!headReady(project, h)) {
                isFound = false;
                break;
            }
            if (!isFound && which < 0) {
                which = h;
                isFound = true;
            } else {
                which = -1;
                isFound = false;
                break;
            }
        }
    }
    if (found) *found = isFound;
    if (head) *head = which;
}

bool is3DEnabled(const projectData *project, const engineInitData *engine) {
    if (engine && (engine->showUI & SHOWUI_3D)) return true;
    if (!project) return false;
    // With head 0 closed, 3-D stays available whatever the other heads hold; past this line a card
    // of the 3-D type is needed.
    if (!headOpen(project, 0)) return true;
    for (int h = 0; h < SKRV_HEAD_COUNT; h++)
        if (project->cardInfo[h][CARD_INFO_TYPE_BYTE] == CARD_TYPE_3D) return true;
    return false;
}

uint32_t getProjectFlags(const projectData *project, const engineInitData *engine) {
    uint32_t flags = PROJECT_FLAG_BASE;
    if (is3DEnabled(project, engine)) flags |= PROJECT_FLAG_3D;
    // A missing project counts as a single head. One open head with 3-D on gives 0x1 + 0x2 + 0x4 =
    // 7.
    if (!project || project->openHeadCount <= 1) flags |= PROJECT_FLAG_SINGLE_HEAD;
    return flags;
}

namespace {

// Appends count points of src shifted by (dx, dy, dz) to the target's geometry.
bool appendShifted(entityBase *target, const drvx_point *src, uint32_t count, double dx, double dy, double dz) {
    if (!src || count == 0) return true;
    const uint32_t have = target->pointCount;
    // The new total must fit in 32 bits. Releasing the array leaves the same state as a failed
    // append: null geometry and an old pointCount that the caller has to reset.
    if (count > UINT32_MAX - have) {
        drvx_geom_release(target->geometry);
        target->geometry = nullptr;
        return false;
    }
    target->geometry = drvx_geom_append(target->geometry, have, src, count, dx, dy, dz);
    if (!target->geometry) return false;
    target->pointCount = have + count;
    return true;
}

// Millimetres of a copy distance held in 1/10000 mm.
double copyDistance(int32_t v) { return v / 10000.0; }

// More reference copies of one element than this cannot be meant (a damaged
// record): gathering them would only spin or exhaust memory.
constexpr uint64_t kMaxReferenceCopies = 1u << 20;

bool tooManyCopies(const entityRecord &r) {
    // A count of zero or less makes the copy loops run no pass. 1024 x 1024 x 1 equals the limit
    // and is allowed; 1024 x 1024 x 2 is not.
    if (r.copiesX <= 0 || r.copiesY <= 0 || r.copiesZ <= 0) return false;
    return static_cast<uint64_t>(r.copiesX) * static_cast<uint64_t>(r.copiesY) * static_cast<uint64_t>(r.copiesZ) >
           kMaxReferenceCopies;
}

}  // namespace

int entityBase::gatherGeometry(entityBase *source, double dx, double dy, double dz, bool withoutAdditional) {
    if (!source) return RUVO_OK;
    auto fail = [this]() {
        pointCount = 0;
        return RUVO_ERROR_NO_MEMORY;
    };

    if (source->type == ENTITY_TYPE_GROUP) {
        const entityGroup *group = static_cast<const entityGroup *>(source);
        for (entityBase *child : std::deque<entityBase *>(group->children)) {
            const entityRecord &r = child->record;
            if (tooManyCopies(r)) return fail();
            // Copy 0 on each axis stays at the element's own place, and nested copies add up
            // through dx, dy and dz. With copiesX 3 and copyDistanceX 50000 the shifts are 0, 5
            // and 10 mm. The nesting Z, X, Y fixes the order of the gathered points.
            for (int32_t i = 0; i < r.copiesZ; i++)
                for (int32_t j = 0; j < r.copiesX; j++)
                    for (int32_t k = 0; k < r.copiesY; k++) {
                        const int result = gatherGeometry(child, dx + j * copyDistance(r.copyDistanceX),
                                                          dy + k * copyDistance(r.copyDistanceY),
                                                          dz + i * copyDistance(r.copyDistanceZ), withoutAdditional);
                        if (result != RUVO_OK) return result;
                    }
        }
    } else if (source->type != ENTITY_TYPE_PRIMARY) {
        return RUVO_OK;
    }

    // A command element adds no points of its own, but its additional sub-elements are still
    // gathered below.
    if (source->type == ENTITY_TYPE_PRIMARY && !source->isCommandElement()) {
        // Copy first: the target may be the source itself.
        const drvx_point *out = source->output;
        const uint32_t count = source->output ? source->pointCount : 0;
        if (!appendShifted(this, out, count, dx, dy, dz)) return fail();
    }

    if (withoutAdditional) return RUVO_OK;
    const entityGroup *sub = source->getSubElements();
    if (!sub) return RUVO_OK;
    // Additional elements give their geometry, not their output, and start from the offset of the
    // copy being gathered, so they move along with their element.
    for (entityBase *e : sub->children) {
        if (e->type != ENTITY_TYPE_ADDITIONAL) continue;
        const entityRecord &r = e->record;
        if (tooManyCopies(r)) return fail();
        for (int32_t i = 0; i < r.copiesZ; i++)
            for (int32_t j = 0; j < r.copiesX; j++)
                for (int32_t k = 0; k < r.copiesY; k++) {
                    if (!appendShifted(this, e->geometry, e->pointCount, dx + j * copyDistance(r.copyDistanceX),
                                       dy + k * copyDistance(r.copyDistanceY), dz + i * copyDistance(r.copyDistanceZ)))
                        return fail();
                }
    }
    return RUVO_OK;
}

void entityBase::centreInWorkingArea(projectData *projectPtr, bool onX, bool onY, bool onZ, const drvx_point &reference,
                                     bool viaMatrix) {
    if (!projectPtr) return;
    const projectSettings &s = projectPtr->settings;
    // The settings hold thousandths of the unit the points use. The X offset is the low edge, the
    // Y and Z offsets the high edge, hence plus and minus: -50000 with size 100000 in X and 50000
    // with size 100000 in Y both give centre 0.
    const double cx = (s.fieldOffsetX[0] + s.fieldSizeX[0] / 2.0) / 1000.0;
    const double cy = (s.fieldOffsetY[0] - s.fieldSizeY[0] / 2.0) / 1000.0;
    const double cz = (s.fieldOffsetZ[0] - s.fieldSizeZ[0] / 2.0) / 1000.0;
    const double dx = onX ? cx - reference.x : 0.0;
    const double dy = onY ? cy - reference.y : 0.0;
    const double dz = onZ ? cz - reference.z : 0.0;

    if (entityGroup *group = asGroup(this)) {
        entityBase *first = group->getChild(true, nullptr);
        // The shift goes back into thousandths, so 1.5 adds 1500, and the return comes before
        // translate, so the group's coordinates stay as they are.
        if (first && first->type == ENTITY_TYPE_LIVE_IMAGE) {
            // The live camera image is placed by the project's image offset.
            projectPtr->settings.imageCaptureX += static_cast<int32_t>(dx * 1000.0);
            projectPtr->settings.imageCaptureY += static_cast<int32_t>(dy * 1000.0);
            first->outputValid = 0;
            outputValid = 0;
            return;
        }
    }
    translate(dx, dy, dz, viaMatrix, false);
    outputValid = 0;
}
