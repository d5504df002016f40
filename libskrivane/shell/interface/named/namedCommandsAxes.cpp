// Named commands on the motion axes. A host names an axis by two letters:
// the controller "2" or "3" (motion controller 0 or 1) and the axis "A" to
// "D"; a move or speed adds a number in micrometres, a motion an operation
// letter before it ("2BR-500": axis B of controller 0, 0.5 mm back).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "marking/dataProcessing.h"
#include "ruvo_error.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"

namespace {

// Both indexes start at -1, so a name that could not be read fails valid(). The ranges in valid()
// are also the bounds for indexing axisSpeedTable.
struct axisName {
    int controller = -1;
    int axis = -1;
    bool valid() const { return controller >= 0 && controller <= 1 && axis >= 0 && axis <= 3; }
};

// Plain character arithmetic without a range check: "3C" gives controller 1, axis 2, while a
// lower-case "2b" gives axis 33, which valid() refuses. Null or a text shorter than two characters
// keeps both at -1. Whatever follows the two letters is left to the caller.
axisName parseAxis(const char *text) {
    axisName a;
    if (!text || !text[0] || !text[1]) return a;
    a.controller = text[0] - '2';
    a.axis = text[1] - 'A';
    return a;
}

// A whole number of micrometres after the letters; false when none is there
// or anything follows it.
bool parseNumber(const char *text, long *out) {
    if (!text || !*text) return false;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The first test catches text without digits, the second a remainder such as the "x" of "12x".
    // On failure *out keeps its value.
    if (end == text || *end) return false;
    *out = v;
    return true;
}

// Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
int roundToInt(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// "CmdAxisMotion" (the operation letter after the axis) and "CmdAxisRef"
// (always a reference run, which a stop meanwhile turns into 26).
int axisOperation(const char *text, bool referenceOnly) {
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    const axisName a = parseAxis(text);
    if (!a.valid()) return RUVO_ERROR_INVALID_INPUT;
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) return RUVO_ERROR_NO_DEVICE;
    // A valid axis means two characters were present, so text[2] is at worst the terminator, which
    // ends in the default case. The number at text + 3 is parsed only after an operation letter
    // was found.
    const char operation = referenceOnly ? 'H' : text[2];
    const double speed = commandState().axisSpeedTable[a.controller][a.axis];
    long micrometres = 0;
    switch (operation) {
        case 'A':
        case 'R':
            if (!parseNumber(text + 3, &micrometres)) return RUVO_ERROR_INVALID_INPUT;
            // The engine gets millimetres: "2BR-500" passes controller 0, axis 1, -0.5 and true
            // for a relative move; 'A' passes false there.
            return engine->moveAxis(a.controller, a.axis, double(micrometres) / 1000.0, speed, operation == 'R', false,
                                    -1, false);
        case 'S':
            // One switch per axis, so only the named axis is stopped.
            return engine->stopMotionController(a.controller, a.axis == 0, a.axis == 1, a.axis == 2, a.axis == 3);
        case 'H': {
            const int rc =
                engine->referenceAxes(a.controller, a.axis == 0, a.axis == 1, a.axis == 2, a.axis == 3, nullptr);
            // The global engine pointer is compared again after the run, so the stop state is
            // asked only of an engine that is still the current one. The 'H' operation returns the
            // engine's own code instead.
            if (referenceOnly && engine == dataProcessingPtr && engine->isStopRequested()) return RUVO_ERROR_STOPPED;
            return rc;
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}

int setAxisSpeed(const char *text) {
    if (isMarkingBusy()) return RUVO_ERROR_BUSY;
    const axisName a = parseAxis(text);
    long speed = 0;
    // The axis is tested before text + 2 is formed, which null or one-letter text would not allow.
    // "3C2000" stores 2000 for controller 1, axis 2; zero is accepted.
    if (!a.valid() || !parseNumber(text + 2, &speed) || speed < 0) return RUVO_ERROR_INVALID_INPUT;
    commandState().axisSpeedTable[a.controller][a.axis] = unsigned(speed);
    return RUVO_OK;
}

// Needed before each use of the stored selection, because NC_SEL_AXIS also stores names that are
// out of range.
bool commandAxisValid() {
    const namedCommandState &s = commandState();
    return axisName{s.commandAxisController, s.commandAxis}.valid();
}

}  // namespace

bool runAxisNamedCommand(int number, valueSlot value, int *rc) {
    namedCommandState &s = commandState();
    switch (number) {
        case NC_SEL_AXIS: {
            const char *text = slotPointer<const char>(value);
            if (!text) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            // Kept also when out of range: the axis commands then refuse it.
            const axisName a = parseAxis(text);
            s.commandAxisController = a.controller;
            s.commandAxis = a.axis;
            // Extra characters are refused too, though "2BX" has by then selected axis 1 of
            // controller 0.
            if (!a.valid() || text[2])
                *rc = RUVO_ERROR_INVALID_INPUT;
            else
                *rc = markingEngineExists() ? int(RUVO_OK) : int(RUVO_ERROR_NO_DEVICE);
            return true;
        }
        case NC_GET_AXIS_POS:
        case NC_GET_AXIS_REF: {
            int *out = slotPointer<int>(value);
            dataProcessing *engine = dataProcessingPtr;
            if (!out || !commandAxisValid()) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (!engine) {
                *rc = RUVO_ERROR_NO_DEVICE;
            } else {
                *out = number == NC_GET_AXIS_POS
                           ? roundToInt(engine->getAxisPosition(s.commandAxisController, s.commandAxis) * 1000.0)
                           : (engine->isAxisReferenced(s.commandAxisController, s.commandAxis) ? 1 : 0);
                *rc = RUVO_OK;
            }
            return true;
        }
        case NC_GET_AXIS_VERS: {
            char *out = slotPointer<char>(value);
            dataProcessing *engine = dataProcessingPtr;
            // The version is asked per controller, so the axis index is not tested here.
            if (!out || s.commandAxisController < 0 || s.commandAxisController > 1) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (!engine) {
                *rc = RUVO_ERROR_NO_DEVICE;
            } else {
                // The host's buffer must hold 1000 bytes, terminator included.
                copyToHostBuffer(out, 1000, engine->copyAxisVersion(s.commandAxisController).c_str());
                *rc = RUVO_OK;
            }
            return true;
        }
        case NC_AXIS_MOTION:
            *rc = axisOperation(slotPointer<const char>(value), false);
            return true;
        case NC_SET_AXIS_SPEED:
            *rc = setAxisSpeed(slotPointer<const char>(value));
            return true;
        case NC_AXIS_REF:
            *rc = axisOperation(slotPointer<const char>(value), true);
            return true;
        default:
            return false;
    }
}
