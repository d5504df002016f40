/*
 * Turns laid-out parts into axis movements and keeps track of the content they were made for.
 * Distances between part centres become steps, which are summed into a motion in µm or 0.001° and
 * handed to the motion plug-in as its record; reading goes the other way, from the plug-in's saved
 * bytes. Movement elements carry the uid of their group, and the content stamp uses that uid to
 * leave them out, so generating movements does not make the content look changed.
 */
#include "elements/splitMovements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "elements/entitySplitGroup.h"
#include "model/plugins/motionRecord.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

const wxString MOTION_PLUGIN = wxT("pexo_pri_motion");
// The masks share no bits, so each axis can be set or cleared without touching the others.
constexpr uint32_t AXIS_FLAGS[4] = {0x9, 0x12, 0x24, 0x9000};
// Axis 3 does not follow the first three in the record, hence tables instead of a computed offset.
constexpr uint32_t POSITION_AT[4] = {12, 16, 20, 40}, SPEED_AT[4] = {24, 28, 32, 44};

// The record in the form the motion plug-in takes from the engine: the
// engine's own move record, relative on every axis the motion names.
motionRecord encode(const splitMotion &m) {
    motionRecord r(MOTION_RECORD_MOVE, m.controller == 2 ? 1 : 0);
    for (int a = 0; a < 4; ++a)
        if (m.flags & AXIS_FLAGS[a]) r.setMove(a, m.position[a] / 1000.0, m.speed[a] / 1000.0, true);
    return r;
}

}  // namespace

// Adds to what the motion already holds, so several steps can be gathered into one movement. The
// speed is replaced, not added.
void addMotionStep(splitMotion *m, uint8_t axisByte, double step, int32_t speed) {
    // Each call sets the controller for the whole motion, so axis bytes gathered in one motion
    // must pass sameController. Byte 5 means controller 2, axis 1.
    m->controller = axisByte > 3 ? 2 : 1;
    const int a = axisByte % 4;
    // Rounded: centre-to-centre distances come out a hair below whole
    // micrometres, and cutting them off would move every step short.
    m->position[a] = static_cast<int32_t>(std::llround(m->position[a] + step * 1000.0));
    m->speed[a] = speed;
    // Steps that cancel out, such as 24 and -24 mm, clear the axis again.
    if (m->position[a] != 0)
        m->flags |= AXIS_FLAGS[a];
    else
        m->flags &= ~AXIS_FLAGS[a];
}

void computeSteps(const std::vector<drvx_point_pair> &parts, bool radial, double ringLength, bool verticalRing,
                  splitSteps *steps) {
    steps->x.clear();
    steps->y.clear();
    steps->rotation.clear();
    // Written as i + 1 < size because size - 1 would wrap for an empty list; none or one part
    // gives no steps.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const double cx0 = (parts[i].a.x + parts[i].b.x) / 2.0, cy0 = (parts[i].a.y + parts[i].b.y) / 2.0;
        const double cx1 = (parts[i + 1].a.x + parts[i + 1].b.x) / 2.0;
        const double cy1 = (parts[i + 1].a.y + parts[i + 1].b.y) / 2.0;
        double sx = cx1 - cx0, sy = cy1 - cy0;
        if (radial && ringLength > 0.0) {
            // Share of the circumference times a full turn: 94.25 mm on a ring of 376.99 mm is
            // about 90°.
            sx = sx / ringLength * 360.0;
            sy = sy / ringLength * 360.0;
        }
        steps->x.push_back(sx);
        steps->y.push_back(sy);
        steps->rotation.push_back(verticalRing ? sy : sx);
    }
}

// The caller gets a pointer to an element that has been added to the group. It is deleted here
// only when binding fails, before the group knows of it.
entityBase *newMovementElement(entityGroup *group, const wxString &name) {
    auto *e = new (std::nothrow) entityPrimary(group->getEngineData(), group->project, group);
    if (!e) return nullptr;
    const motionRecord idle(MOTION_RECORD_MOVE, 0);
    if (e->attachPlugin(nullptr, MOTION_PLUGIN, MOTION_RECORD_SIZE, idle.bytes, false, false, false) != RUVO_OK ||
        !e->library) {
        delete e;
        return nullptr;
    }
    e->uid = group->uid;
    if (!name.empty()) e->name = name;
    e->record.flags |= SPLIT_FLAG_GENERATED;
    e->outputValid = 1;
    group->addChild(e, nullptr, false, false);
    return e;
}

int passMotion(entityBase *movement, const splitMotion &m) {
    if (!movement || !movement->library) return RUVO_ERROR_INVALID_INPUT;
    motionRecord r = encode(m);
    return movement->library->setParameters(movement, MOTION_RECORD_SIZE, r.bytes, false);
}

// *m is reset first, so a false result leaves a motion without any moving axis.
bool readMotion(const entityBase *movement, splitMotion *m) {
    *m = splitMotion{};
    if (!movement || !movement->library) return false;
    std::vector<uint8_t> data;
    if (!movement->library->getSaveData(const_cast<entityBase *>(movement), &data) || data.size() < MOTION_RECORD_SIZE)
        return false;
    // The plug-in keeps its record as it saves it: flags and fields big-endian.
    const uint32_t flags = ruvo_util_get_be32(data.data() + 4);
    m->controller = static_cast<int>(ruvo_util_get_be32(data.data() + 8));
    for (int a = 0; a < 4; ++a) {
        // One of the two bits is enough to take the axis as moving, and both are then set.
        // Position and speed are read whether or not the axis moves.
        if (flags & AXIS_FLAGS[a]) m->flags |= AXIS_FLAGS[a];
        m->position[a] = static_cast<int32_t>(ruvo_util_get_be32(data.data() + POSITION_AT[a]));
        m->speed[a] = static_cast<int32_t>(ruvo_util_get_be32(data.data() + SPEED_AT[a]));
    }
    return true;
}

namespace {
// An element with the group's uid is skipped together with all below it.
void stampElement(const entityBase *e, uint32_t uid, contentStamp *stamp) {
    if (!e || e->uid == uid) return;
    if (const entityGroup *g = asGroup(e)) {
        for (const entityBase *child : g->children) stampElement(child, uid, stamp);
    } else if (e->output && e->pointCount > 0) {
        stamp->points += e->pointCount;
        // The box is kept as left, top, right, bottom with Y pointing up, so top takes the maximum
        // and bottom the minimum.
        stamp->box[0] = std::min(stamp->box[0], e->cornerTopLeft.x);
        stamp->box[1] = std::max(stamp->box[1], e->cornerTopLeft.y);
        stamp->box[2] = std::max(stamp->box[2], e->cornerBottomRight.x);
        stamp->box[3] = std::min(stamp->box[3], e->cornerBottomRight.y);
    }
    // Counted even without output, so adding or removing an empty element or a group changes the
    // stamp too.
    ++stamp->elements;
    if (const entityGroup *sub = e->getSubElements())
        for (const entityBase *child : sub->children) stampElement(child, uid, stamp);
}
}  // namespace

contentStamp stampContent(const entityGroup *group) {
    contentStamp stamp;
    // Starts inside out so that the first real box replaces every side. Content without output
    // keeps these values, and two such stamps still compare equal on the box.
    stamp.box[0] = stamp.box[3] = 1e300;
    stamp.box[1] = stamp.box[2] = -1e300;
    for (const entityBase *child : group->children) stampElement(child, group->uid, &stamp);
    return stamp;
}
