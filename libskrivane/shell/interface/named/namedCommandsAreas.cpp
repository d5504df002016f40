// Named commands on the areas of the project settings: the working area,
// home position and flag word of the command head, and the project's one
// editing area. Values are micrometres; the setters write the fields only,
// nothing is redrawn until the host or the user asks for it.
#include "model/projectData.h"
#include "ruvo_error.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"

namespace {

// One settings field with its setter and getter numbers; the setters of the
// home position and the head flags change what a run uses, so a running mark
// refuses them.
struct areaField {
    int setNumber;
    int getNumber;
    bool busyCheck;
    int32_t *(*field)(projectSettings &s, int head);
};

#define HEAD_FIELD(name) [](projectSettings &s, int head) { return reinterpret_cast<int32_t *>(&s.name[head]); }
#define PROJECT_FIELD(name) [](projectSettings &s, int) { return reinterpret_cast<int32_t *>(&s.name); }

const areaField kAreaFields[] = {
    {NC_SET_WAX, NC_GET_WAX, false, HEAD_FIELD(fieldOffsetX)},
    {NC_SET_WAY, NC_GET_WAY, false, HEAD_FIELD(fieldOffsetY)},
    {NC_SET_WAZ, NC_GET_WAZ, false, HEAD_FIELD(fieldOffsetZ)},
    {NC_SET_WA_WIDTH, NC_GET_WA_WIDTH, false, HEAD_FIELD(fieldSizeX)},
    {NC_SET_WA_HEIGHT, NC_GET_WA_HEIGHT, false, HEAD_FIELD(fieldSizeY)},
    {NC_SET_WA_DEPTH, NC_GET_WA_DEPTH, false, HEAD_FIELD(fieldSizeZ)},
    {NC_SET_EAX, NC_GET_EAX, false, PROJECT_FIELD(editingAreaLeft)},
    {NC_SET_EAY, NC_GET_EAY, false, PROJECT_FIELD(editingAreaTop)},
    {NC_SET_EAZ, NC_GET_EAZ, false, PROJECT_FIELD(editingAreaZ)},
    {NC_SET_EA_WIDTH, NC_GET_EA_WIDTH, false, PROJECT_FIELD(editingAreaSizeX)},
    {NC_SET_EA_HEIGHT, NC_GET_EA_HEIGHT, false, PROJECT_FIELD(editingAreaSizeY)},
    {NC_SET_EA_DEPTH, NC_GET_EA_DEPTH, false, PROJECT_FIELD(editingAreaSizeZ)},
    {NC_SET_HOME_POS_X, NC_GET_HOME_POS_X, true, HEAD_FIELD(homeX)},
    {NC_SET_HOME_POS_Y, NC_GET_HOME_POS_Y, true, HEAD_FIELD(homeY)},
    {NC_SET_HOME_POS_Z, NC_GET_HOME_POS_Z, true, HEAD_FIELD(homeZ)},
    {NC_SET_HEAD_FLAGS, NC_GET_HEAD_FLAGS, true, HEAD_FIELD(multiheadFlags)},
};

#undef HEAD_FIELD
#undef PROJECT_FIELD

}  // namespace

bool runAreaNamedCommand(int number, valueSlot value, int *rc) {
    for (const areaField &f : kAreaFields) {
        if (f.setNumber != number && f.getNumber != number) continue;
        projectData *project = projectDataPtr;
        const int head = commandState().commandHead;
        if (number == f.setNumber) {
            if (f.busyCheck && isMarkingBusy()) {
                *rc = RUVO_ERROR_BUSY;
                return true;
            }
            if (project) *f.field(project->settings, head) = slotInt(value);
            *rc = RUVO_OK;
            return true;
        }
        int *out = slotPointer<int>(value);
        if (!out) {
            *rc = RUVO_ERROR_INVALID_INPUT;
            return true;
        }
        *out = project ? *f.field(project->settings, head) : 0;
        *rc = RUVO_OK;
        return true;
    }
    return false;
}
