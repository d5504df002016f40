// The move group: its chunk and defaults file, and the rebuild into
// reference groups and movements.
#include "elements/entityMoveGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "elements/entitySplitGroup.h"
#include "elements/groupFiles.h"
#include "elements/groupPageHooks.h"
#include "elements/splitMovements.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/elements/entityServices.h"
#include "model/files/projectChunkIO.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

// The ring's circumference is computed with pi as a single-precision value.
constexpr double RING_PI = 3.1415927410125732;

const char *const MOVE_DEFAULTS_FILE = ".skrvuiMOVE";

}  // namespace

// The template fills params first, because loadDefaultParams decodes over them: a missing or
// rejected defaults file leaves the template's values.
entityMoveGroup::entityMoveGroup(engineInitData *engine, projectData *project, entityBase *parent)
    : entityGroup(engine, project, parent, false), params(moveDefaultsTemplate()) {
    type = ENTITY_TYPE_MOVE_GROUP;
    pluginUiParameters *ui = newUiParameters();
    ui->name = ::translate("Active Move Group");
    if (entityHost.builtInIcon) ui->smallIcon = entityHost.builtInIcon("group");
    loadDefaultParams();
    if (groupPages().movePage) panel = groupPages().movePage(engine, project, name);
}

// ---- Files -----------------------------------------------------------------

int entityMoveGroup::writeMoveParams(chunkWriter &out) {
    uint8_t body[MOVE_GROUP_PARAMS_SIZE];
    encodeMovePayload(params, body);
    return writeGroupParams(out, "MOVE", body, MOVE_GROUP_PARAMS_SIZE);
}

// Decodes into a copy, so a body with step counts out of range leaves params untouched. The bytes
// consumed are returned even then, while *ok stays 0; ok may be null.
uint32_t entityMoveGroup::readMoveParams(chunkCursor &in, int *ok) {
    if (ok) *ok = 0;
    const size_t start = in.position();
    const uint8_t *body = readGroupParams(in, MOVE_GROUP_PARAMS_SIZE);
    if (body) {
        moveGroupParams read = params;
        decodeMovePayload(body, &read);
        // Step counts beyond the page's range would lay out without end.
        bool inRange = true;
        for (int32_t steps : {read.stepsX, read.stepsY, read.stepsRadial})
            if (steps < 0 || steps > MOVE_MAX_STEPS) inRange = false;
        if (inRange) params = read;
        if (ok) *ok = inRange ? 1 : 0;
    }
    return static_cast<uint32_t>(in.position() - start);
}

int entityMoveGroup::writeChunk(chunkWriter &out, const char *) {
    return writeGroupContainer(this, out, "ENMG", [this](chunkWriter &w) { writeMoveParams(w); }, nullptr);
}

void entityMoveGroup::loadDefaultParams() {
    // ok is not looked at, since readMoveParams changes params only for an accepted body.
    loadGroupDefaults(MOVE_DEFAULTS_FILE, "MOVE", [this](chunkCursor &in) {
        int ok = 0;
        readMoveParams(in, &ok);
    });
}

int entityMoveGroup::saveDefaultParams() {
    return saveGroupDefaults(engine, MOVE_DEFAULTS_FILE, [this](chunkWriter &w) { return writeMoveParams(w); });
}

// ---- Rebuild ---------------------------------------------------------------

void entityMoveGroup::removeGeneratedChildren() {
    // The callback marks the remaining content as out of date, so that it is generated again.
    removeGeneratedOf(this, [](entityBase *content) { content->outputValid = 0; });
}

// Removes the old steps, measures the content, lets a layout method fill parts with one rectangle
// per step, and has buildMoveSteps turn these into children. The old steps must go first, or they
// would still be among the children being measured.
void entityMoveGroup::rebuild(int, int) {
    if (outputValid && stampContent(this) == builtFor) return;
    removeGeneratedChildren();
    updateBoundingBox(nullptr);
    // The box starts inside out, left beyond right and bottom above top, so that the first
    // measured content replaces its limits. If nothing is measured it stays that way and rebuild
    // ends without marking the group current.
    contentBox = drvx_rect{2000.0, -2000.0, 0.0, -2000.0, 2000.0, 0.0};
    for (entityBase *child : children) measureGroupContent(child, uid, &contentBox, 0.0, 0.0);
    if (contentBox.left > contentBox.right || contentBox.bottom > contentBox.top) return;
    // Steps in micrometres; content of far-apart array copies can be wider
    // than a step can hold and gets the largest.
    const auto micrometres = [](double mm) {
        // Cuts off fractions: 12.3456 mm becomes 12345. The limit is applied before the cast,
        // because converting a double beyond the int32_t range is undefined.
        return static_cast<int32_t>(std::min(std::trunc(mm * 1000.0), double(INT32_MAX)));
    };
    // A step below 1 becomes the content's own width, or height for Y, so repetitions lie edge to
    // edge. The value is stored in params, where later rebuilds and writeMoveParams find it.
    if (params.stepDistanceX < 1) params.stepDistanceX = micrometres(contentBox.right - contentBox.left);
    if (params.stepDistanceY < 1) params.stepDistanceY = micrometres(contentBox.top - contentBox.bottom);

    int rc = RUVO_OK;
    parts.clear();
    switch (params.moveMode & 7) {
        case SPLIT_MODE_X:
            rc = layoutMoveSteps(true, params.stepDistanceX / 1000.0);
            break;
        case SPLIT_MODE_Y:
            rc = layoutMoveSteps(false, params.stepDistanceY / 1000.0);
            break;
        case SPLIT_MODE_GRID:
            rc = layoutMoveGrid();
            break;
        case SPLIT_MODE_RADIAL:
            // Converts an angle in thousandths of a degree to an arc length in mm on the ring: a
            // diameter of 50000 and an angle of 90000 give 50 * pi / 360 * 90, about 39.27 mm.
            rc = layoutMoveSteps((params.moveFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0,
                                 params.ringDiameter / 1000.0 * RING_PI / 360.0 * params.stepAngle / 1000.0);
            break;
        default:
            break;
    }
    if (rc == RUVO_OK) rc = buildMoveSteps();
    showGroupFailure(engine, rc, wxEmptyString);
    if (rc == RUVO_OK) {
        outputValid = 1;
        // Stamped with the new steps in place, as they also are when the next rebuild compares.
        // After a failure the stamp is not renewed.
        builtFor = stampContent(this);
    }
}

// Clears the flag on element, then along the chain of sub-elements for as long as primaries follow
// one another, and last on the direct children if the chain ends in a group. Deeper levels are not
// visited.
void entityMoveGroup::clearReplacedFlag(entityBase *element) {
    if (!element) return;
    element->record.flags &= ~SPLIT_FLAG_REPLACED;
    while (element && element->type == ENTITY_TYPE_PRIMARY) {
        element = element->getSubElements();
        if (element) element->record.flags &= ~SPLIT_FLAG_REPLACED;
    }
    if (entityGroup *g = asGroup(element))
        for (entityBase *child : g->children) {
            // Slices, slice groups and children whose parent is a slice keep their flag.
            if (child->type == ENTITY_TYPE_SLICE || child->type == ENTITY_TYPE_SLICE_GROUP) continue;
            if (child->parent && child->parent->type == ENTITY_TYPE_SLICE) continue;
            child->record.flags &= ~SPLIT_FLAG_REPLACED;
        }
}

// Flattens nested groups, so the reference group receives the single elements with output and
// points. Generated children, other reference groups and images are left out; skipping the group's
// own uid keeps steps from referring to earlier steps.
void entityMoveGroup::collectReferences(entityGroup *into, entityBase *element) {
    if (!element || element->uid == uid) return;
    if (element->type == ENTITY_TYPE_REFERENCE_GROUP) return;
    if (isImageType(element->type)) return;
    if (entityGroup *g = asGroup(element)) {
        for (entityBase *child : g->children) collectReferences(into, child);
        return;
    }
    if (!element->output || element->pointCount == 0) return;
    clearReplacedFlag(element);
    into->addChild(element, nullptr, false, false);
}

// Walks through parts: every step after the first gets a reference group, and every step but the
// last is followed by its movement. Three parts thus give content, movement, references, movement,
// references. With no parts nothing is added.
int entityMoveGroup::buildMoveSteps() {
    const int mode = params.moveMode & 7;
    if (mode == SPLIT_MODE_NONE) return RUVO_OK;
    const bool radial = mode == SPLIT_MODE_RADIAL;
    const bool horizontalRing = (params.moveFlags & SPLIT_FLAG_RING_HORIZONTAL) != 0;
    splitSteps steps;
    try {
        computeSteps(parts, radial, params.ringDiameter / 1000.0 * RING_PI, radial && !horizontalRing, &steps);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    // A grid whose two axes share a controller moves both in one movement element; otherwise X and
    // Y get one each.
    const bool combined = mode == SPLIT_MODE_GRID && sameController(params.axisX, params.axisY);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            auto *refs = new (std::nothrow) entityReferenceGroup(engine, project, this);
            if (!refs) return RUVO_ERROR_NO_MEMORY;
            // The group's own uid marks the references as generated, which the loop below and
            // collectReferences use to pass over them. They join children only after that loop, so
            // the list does not change while it is read.
            refs->uid = uid;
            refs->record.flags |= SPLIT_FLAG_GENERATED;
            for (entityBase *child : children)
                if (child->uid != uid) collectReferences(refs, child);
            refs->outputValid = 1;
            entityGroup::addChild(refs, nullptr, false, false);
        }
        if (i + 1 >= parts.size()) break;
        splitMotion record;
        const double primary = radial ? steps.rotation[i] : steps.x[i];
        entityBase *moveH = nullptr, *moveV = nullptr;
        // A zero distance needs no X movement of its own, but a combined one is still created
        // because it must carry the Y step. Radial steps get their element in any case.
        if (radial || ((mode & SPLIT_MODE_X) && (primary != 0.0 || combined)))
            moveH = newMovementElement(this, wxEmptyString);
        if (steps.y[i] != 0.0 && (mode & SPLIT_MODE_Y) && !combined) moveV = newMovementElement(this, wxEmptyString);
        if (moveH) {
            if (radial)
                addMotionStep(&record, params.axisRotation, primary, params.motionSpeed);
            else if (mode & SPLIT_MODE_X)
                addMotionStep(&record, params.axisX, primary, params.motionSpeed);
            passMotion(moveH, record);
        }
        // Separate movements start from an empty record, or the Y element would repeat the X step.
        // A combined record keeps its X step, gains Y and is passed to moveH again.
        if (!combined) record = splitMotion{};
        if (mode & SPLIT_MODE_Y) {
            addMotionStep(&record, params.axisY, steps.y[i], params.motionSpeed);
            entityBase *target = combined ? moveH : moveV;
            // target is null when the Y step is zero and the axes are separate; the record is then
            // dropped.
            if (target) passMotion(target, record);
        }
    }
    return RUVO_OK;
}
