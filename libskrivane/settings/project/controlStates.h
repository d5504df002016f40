// Which controls of the project settings can take effect, as a function of
// the choices and boxes as they stand: outputs only with a controller, a
// bit only with its port, switches only with their bit, per-head rows only
// for heads with a controller. The dialog gathers a state record from its
// controls, calls these functions and applies the result to the controls it
// has (a page or block the host left out is simply not there).
#pragma once

#include <cstdint>

#include "settings/project/portChoices.h"

// Motion axis flags (per axis, in the settings).
constexpr uint8_t AXIS_FLAG_VERTICAL = 0x02;
constexpr uint8_t AXIS_FLAG_LONGITUDINAL = 0x04;
constexpr uint8_t AXIS_FLAG_KEYS_LEFT_RIGHT = 0x10;
constexpr uint8_t AXIS_FLAG_KEYS_UP_DOWN = 0x20;
constexpr uint32_t SETTINGS_FLAG_HYBRID = 0x20000;

struct signalChoiceState {
    int portEntry = -1;  // -1: no selection
    int bitEntry = -1;
};

struct axisControlState {
    bool present = false;  // the controller reports the axis
    bool rotary = false;
    bool referenceTicked = false;
    int orientationEntry = -1;
    uint8_t flags = 0;  // the axis's flags in the settings
};

struct motionControlState {
    bool chosen = false;     // the choice shows a plug-in
    bool hasConfig = false;  // the controller has a stored configuration
    axisControlState axes[4];
};

struct projectControlState {
    // Scanner and Signals pages.
    int controllerEntry = -1;         // the scanner controller choice; -1 no selection
    bool controllerIsPlugin = false;  // that entry is a plug-in, not "None"
    int head = 0;
    bool noPilotOutput = false;  // the head's card has no pilot-laser output
    bool homeTicked = false;
    signalChoiceState signals[PORT_SIGNAL_COUNT];
    // Misc page.
    bool hasPartsCounter = false, partsCounterTicked = false;
    int partsCounterValue = 0;
    bool hasPowerDown = false, powerDownTicked = false;
    int powerDownValue = 0;
    bool hasIoSelect = false, ioSelectTicked = false;
    // Custom dot page.
    int customDotStyle = 0;
    // Motion axes page: OUT2, OUT3.
    motionControlState motion[2];
    // Other hardware page.
    bool laserChosen = false, zShifterChosen = false;
    bool processChosen[4] = {};
    bool hasVideo = false, videoChosen = false;
};

struct axisControlEnables {
    bool reference = false, referencingOrder = false, bindZ = false, autoMove = false;
    bool orientation = false;
    int orientationEntry = -1;
    bool keyControlled = false;
    bool keyTicked = false;
    const char *keyToolTip = "";    // untranslated; empty: none
    bool keyFlagsCleared = false;   // the axis loses its key control (taken over on OK)
};

struct projectControlEnables {
    // Scanner page.
    bool configure = false;
    bool pilotPort = false;  // choice, label, heading
    bool pilotBit = false;
    bool pilotSwitches = false;  // "Invert output logic", "Always on"
    bool dropHome = false;
    bool pilotCorrection = false;  // headings, factor and offset rows
    bool minTimeout = false;
    bool homeFields = false;  // home X, Y, Z and "Override manual stop"
    // Signals page.
    bool outputPorts = false;  // ready, mark-dialogue, marking-active port choices and headings
    bool inputPorts = false;   // interlock, confirm port choices and headings, "Restart marking"
    bool readyBit = false, readySwitches = false;
    bool markDialogBit = false, markDialogSwitches = false;  // switches: invert, follow-up time
    bool markingActiveBit = false, markingActiveInvert = false;
    bool interlockBit = false, confirmBit = false;
    // Misc page: values the update corrects, and what follows its boxes.
    int partsCounterValue = 0;
    bool partsCounterSpin = false;
    int powerDownValue = 0;
    bool powerDownSpin = false;
    bool ioSelectRows = false;
    // Custom dot page.
    bool spiralControls = false;
    // Motion axes page.
    bool motionRows[2] = {};  // "Configure", row labels, aliases
    axisControlEnables axes[2][4];
    bool noReferenceWarning = false;
    // Other hardware page.
    bool laserConfigure = false, zShifterConfigure = false;
    bool processConfigure[4] = {};
    bool videoRows = false;
};

projectControlEnables computeControlStates(const projectControlState &state);

// The Multihead page. A head counts when it names a scanner controller.
struct multiheadState {
    uint32_t settingsFlags = 0;
    bool headHasController[9] = {};
    uint32_t headRunFlags[9] = {};
};

struct multiheadRows {
    bool rowEnabled[9] = {};
    uint32_t runFlags[9] = {};  // what the boxes show; head 0 corrected in hybrid mode
    bool sequential = false;
    bool hybridEnabled = false;
    bool hybridTicked = false;  // only meaningful where forceSingle is set
    bool forceSingle = false;   // untick "Hybrid mode", tick "Single-/multihead mode"
};

multiheadRows computeMultiheadRows(const multiheadState &state);
