// Named commands on the marking engine and its devices: opening and closing
// them, the laser of the command head, stand-alone data, the estimate of a
// run, versions and card information, the re-configuration of a head's card,
// and the texts that elements with a data input take over.
#include <cstring>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/commandRelay.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"

namespace {

// The element-input commands: the canvas command, whether the text is UTF-8
// and whether a running mark refuses it (a queued text waits for the run).
struct inputCommand {
    int number;
    int canvasCommand;
    bool utf8;
    bool busyCheck;
};
const inputCommand kInputCommands[] = {
    {NC_SET_CHAR_IO2, TOOLBAR_CMD_SET_INPUT_2, false, true},
    {NC_SET_CHAR_IO3, TOOLBAR_CMD_SET_INPUT_3, false, true},
    {NC_SET_CHAR_IO4, TOOLBAR_CMD_SET_INPUT_4, false, true},
    {NC_SET_CHAR_IO5, TOOLBAR_CMD_SET_INPUT_5, false, true},
    {NC_SET_UNI_IO2, TOOLBAR_CMD_SET_INPUT_2, true, true},
    {NC_SET_UNI_IO3, TOOLBAR_CMD_SET_INPUT_3, true, true},
    {NC_SET_UNI_IO4, TOOLBAR_CMD_SET_INPUT_4, true, true},
    {NC_SET_UNI_IO5, TOOLBAR_CMD_SET_INPUT_5, true, true},
    {NC_QUEUE_CHAR_IO2, TOOLBAR_CMD_QUEUE_INPUT_2, false, false},
    {NC_QUEUE_CHAR_IO3, TOOLBAR_CMD_QUEUE_INPUT_3, false, false},
    {NC_QUEUE_CHAR_IO4, TOOLBAR_CMD_QUEUE_INPUT_4, false, false},
    {NC_QUEUE_CHAR_IO5, TOOLBAR_CMD_QUEUE_INPUT_5, false, false},
    {NC_QUEUE_UNI_IO2, TOOLBAR_CMD_QUEUE_INPUT_2, true, false},
    {NC_QUEUE_UNI_IO3, TOOLBAR_CMD_QUEUE_INPUT_3, true, false},
    {NC_QUEUE_UNI_IO4, TOOLBAR_CMD_QUEUE_INPUT_4, true, false},
    {NC_QUEUE_UNI_IO5, TOOLBAR_CMD_QUEUE_INPUT_5, true, false},
};

int runInputCommand(const inputCommand &c, valueSlot value) {
    if (c.busyCheck && isMarkingBusy()) return RUVO_ERROR_BUSY;
    if (!slotPointer<const char>(value)) return RUVO_ERROR_INVALID_INPUT;
    return canvasCommandRelay().execute(c.canvasCommand, c.utf8 ? slotUtf8(value) : slotAscii(value));
}

// The laser of the command head on (with pen) or off.
int switchLaser(bool on, int pen) {
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) return RUVO_ERROR_NO_DEVICE;
    if (on && pen < 0) return RUVO_ERROR_INVALID_INPUT;
    return engine->setLaser(on, commandState().commandHead, pen);
}

// An engine whose devices are still opening (a mark command opens them in
// the engine's thread) has not opened them yet: the open command waits behind
// that opening and answers what it came to, never 1 for an opening that fails.
bool devicesOpened() {
    const dataProcessing *engine = dataProcessingPtr;
    return !engine || engine->devicesOpen();
}

int closeDevices() {
    if (dataProcessing *engine = dataProcessingPtr) engine->setLaser(false, commandState().commandHead, 0);
    return canvasCommandRelay().execute(TOOLBAR_CMD_CLOSE_DEVICES, wxString());
}

int configureCard(int head) {
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    if (head < 0 || head > 8) return RUVO_ERROR_INVALID_INPUT;
    return canvasCommandRelay().run([head] {
        DrawCanvasSwitcher *switcher = switcherPtr;
        return switcher ? switcher->configureHeadCard(head) : int(RUVO_ERROR_UNDEFINED);
    });
}

}  // namespace

bool runDeviceNamedCommand(int number, valueSlot value, int *rc) {
    for (const inputCommand &c : kInputCommands)
        if (c.number == number) {
            *rc = runInputCommand(c, value);
            return true;
        }
    commandRelay &relay = canvasCommandRelay();
    const int head = commandState().commandHead;
    switch (number) {
        case NC_SEND_NAMED_MARK:
            *rc = slotPointer<const char>(value) ? relay.execute(TOOLBAR_CMD_SEND_NAMED_DATA, slotAscii(value))
                                                 : int(RUVO_ERROR_INVALID_INPUT);
            return true;
        case NC_SEND_MARK:
            *rc = relay.execute(TOOLBAR_CMD_SEND_DATA, wxString());
            return true;
        case NC_WRITE_MARK:
            *rc = relay.execute(TOOLBAR_CMD_WRITE_DATA, wxString());
            return true;
        case NC_GET_EST_MARK_TIME: {
            int *out = slotPointer<int>(value);
            *rc = out ? relay.execute(TOOLBAR_CMD_GET_EST_MARK_TIME, out) : int(RUVO_ERROR_INVALID_INPUT);
            return true;
        }
        case NC_OPEN_DEVS:
            *rc = markingEngineExists() && devicesOpened() ? int(RUVO_OK)
                                                           : relay.execute(TOOLBAR_CMD_OPEN_DEVICES, wxString());
            return true;
        case NC_CLOSE_DEVS:
            *rc = closeDevices();
            return true;
        case NC_CARD_CONFIG:
            *rc = configureCard(slotInt(value));
            return true;
        case NC_LASER_ON:
        case NC_LASER_OFF:
            *rc = switchLaser(number == NC_LASER_ON, slotInt(value));
            return true;
        case NC_GET_HEAD_VERS: {
            char *out = slotPointer<char>(value);
            dataProcessing *engine = dataProcessingPtr;
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (!engine) {
                *rc = RUVO_ERROR_NO_DEVICE;
            } else {
                copyToHostBuffer(out, 1000, engine->copyHeadVersion(head).c_str());
                *rc = RUVO_OK;
            }
            return true;
        }
        case NC_GET_HEAD_LASER_TYPE: {
            int *out = slotPointer<int>(value);
            projectData *project = projectDataPtr;
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            int32_t type = 0;
            if (project) std::memcpy(&type, project->cardInfo[head], sizeof type);
            *out = type;
            *rc = RUVO_OK;
            return true;
        }
        default:
            return false;
    }
}
