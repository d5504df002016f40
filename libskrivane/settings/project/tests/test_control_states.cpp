// The enabling rules of the project settings as a table over state records,
// with the values the update corrects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/project/controlStates.h"

namespace {

// A head whose controller is chosen and whose outputs all have port and bit.
projectControlState configured() {
    // Entry 0 is the first list position and -1 means that nothing is chosen; a chosen "None"
    // differs from both by having controllerIsPlugin false.
    projectControlState s;
    s.controllerEntry = 0;
    s.controllerIsPlugin = true;
    for (signalChoiceState &sig : s.signals) sig = {0, 0};
    return s;
}

// The getter picks one field out of the result, so that a row can list whichever fields it is
// about; the name appears in the failure message.
struct expectation {
    const char *name;
    std::function<bool(const projectControlEnables &)> get;
    bool enabled;
};

// The change is applied to a fresh configured() state, so a row states just its difference from
// that. Fields missing from the expected list are not checked.
struct stateCase {
    const char *what;
    std::function<void(projectControlState &)> change;
    std::vector<expectation> expected;
};

// One field name yields both the label (#field) and the getter, so the two cannot drift apart. The
// lambda captures nothing and reads the result it is handed.
#define E(field, on) \
    expectation { #field, [](const projectControlEnables &e) { return e.field; }, on }

// A bit choice depends on its port entry being shown, while the switches beside it also need a
// bit. The two home rows show that dropHome needs the tick and a complete pilot output: with pilot
// {0, 0} it is on, and with bit entry -1 it goes off although homeFields stays on.
TEST(ControlStates, ScannerAndSignalRows) {
    const std::vector<stateCase> table = {
        {"all configured on head 0",
         [](projectControlState &) {},
         {E(configure, true), E(pilotPort, true), E(pilotBit, true), E(pilotSwitches, true), E(pilotCorrection, true),
          E(minTimeout, true), E(dropHome, false), E(homeFields, false), E(outputPorts, true), E(inputPorts, true),
          E(readyBit, true), E(readySwitches, true), E(markDialogSwitches, true), E(markingActiveInvert, true),
          E(interlockBit, true), E(confirmBit, true)}},
        {"None chosen: ports off, a bit choice with a shown port stays on",
         [](projectControlState &s) { s.controllerIsPlugin = false; },
         {E(configure, false), E(pilotPort, false), E(outputPorts, false), E(inputPorts, false), E(pilotBit, true),
          E(readyBit, true), E(readySwitches, true)}},
        {"no controller selected at all",
         [](projectControlState &s) { s.controllerEntry = -1; },
         {E(pilotBit, false), E(readyBit, false), E(readySwitches, false), E(interlockBit, false)}},
        {"card without pilot output",
         [](projectControlState &s) { s.noPilotOutput = true; },
         {E(pilotPort, false), E(configure, true), E(outputPorts, true)}},
        {"head 1 shown",
         [](projectControlState &s) { s.head = 1; },
         {E(minTimeout, false), E(inputPorts, false), E(interlockBit, false), E(confirmBit, false),
          E(pilotCorrection, true), E(outputPorts, true)}},
        {"ready without bit, mark dialogue without port",
         [](projectControlState &s) {
             // The ready signal keeps its port, so its bit can still be picked; the mark dialogue
             // loses both entries, which shuts its bit choice as well.
             s.signals[PORT_SIGNAL_READY].bitEntry = -1;
             s.signals[PORT_SIGNAL_MARK_DIALOG] = {-1, -1};
         },
         {E(readyBit, true), E(readySwitches, false), E(markDialogBit, false), E(markDialogSwitches, false)}},
        {"home position ticked",
         [](projectControlState &s) { s.homeTicked = true; },
         {E(homeFields, true), E(dropHome, true)}},
        {"home ticked, pilot without bit",
         [](projectControlState &s) {
             s.homeTicked = true;
             s.signals[PORT_SIGNAL_PILOT].bitEntry = -1;
         },
         {E(homeFields, true), E(dropHome, false), E(pilotSwitches, false), E(minTimeout, false)}},
    };
    for (const stateCase &row : table) {
        // Building the state anew for each row keeps one row's change out of the next.
        projectControlState s = configured();
        row.change(s);
        const projectControlEnables e = computeControlStates(s);
        // EXPECT rather than ASSERT lets the remaining fields and rows run after a mismatch, and
        // the message names the row and the field.
        for (const expectation &x : row.expected) EXPECT_EQ(x.get(e), x.enabled) << row.what << ": " << x.name;
    }
}

// No counter value is set before the first call, so the ticks alone must produce 120 and 100. A
// value of 30 then passes unchanged, and an unticked parts counter yields 0 with its spin control
// off.
TEST(ControlStates, SwitchedOnCountersNeverRunWithZero) {
    projectControlState s;
    s.hasPowerDown = true;
    s.powerDownTicked = true;
    s.hasPartsCounter = true;
    s.partsCounterTicked = true;
    projectControlEnables e = computeControlStates(s);
    EXPECT_EQ(e.powerDownValue, 120);
    EXPECT_TRUE(e.powerDownSpin);
    EXPECT_EQ(e.partsCounterValue, 100);
    s.powerDownValue = 30;
    s.partsCounterTicked = false;
    e = computeControlStates(s);
    EXPECT_EQ(e.powerDownValue, 30);
    EXPECT_EQ(e.partsCounterValue, 0);
    EXPECT_FALSE(e.partsCounterSpin);
    // The group has to be present and ticked for its rows to be enabled, hence both flags.
    s.hasIoSelect = s.ioSelectTicked = true;
    s.customDotStyle = 1;
    e = computeControlStates(s);
    EXPECT_TRUE(e.ioSelectRows);
    EXPECT_TRUE(e.spiralControls);
}

TEST(ControlStates, RotaryAndAbsentAxesLoseTheirKeyControl) {
    projectControlState s;
    // This must be a reference: a copy would leave the state passed to computeControlStates()
    // without these axes.
    motionControlState &out2 = s.motion[0];
    out2.chosen = out2.hasConfig = true;
    // The first two values say whether the axis is present and rotary, the fourth is the
    // orientation entry and the last holds the flag bits. The -1 here is expected back as 0, while
    // the 2 of the last axis stays 2.
    out2.axes[0] = {true, false, true, -1, AXIS_FLAG_KEYS_LEFT_RIGHT};               // linear, horizontal
    out2.axes[1] = {true, true, false, 1, AXIS_FLAG_KEYS_UP_DOWN | AXIS_FLAG_VERTICAL};  // rotary
    out2.axes[2] = {false, false, false, -1, AXIS_FLAG_KEYS_UP_DOWN};                  // absent
    out2.axes[3] = {true, false, false, 2, AXIS_FLAG_KEYS_UP_DOWN | AXIS_FLAG_LONGITUDINAL};
    // This axis is present, linear and has a key flag, like the first one of OUT2, so what
    // separates them is the controller that was not chosen.
    s.motion[1].axes[0] = {true, false, false, 0, AXIS_FLAG_KEYS_LEFT_RIGHT};  // controller not chosen
    const projectControlEnables e = computeControlStates(s);

    EXPECT_TRUE(e.motionRows[0]);
    EXPECT_FALSE(e.motionRows[1]);
    const axisControlEnables &a = e.axes[0][0], &rotary = e.axes[0][1], &absent = e.axes[0][2], &d = e.axes[0][3];
    EXPECT_TRUE(a.reference && a.referencingOrder && a.bindZ && a.autoMove && a.orientation && a.keyControlled);
    EXPECT_EQ(a.orientationEntry, 0);  // a choice without entry gets the first
    EXPECT_TRUE(a.keyTicked);
    EXPECT_STREQ(a.keyToolTip, "ALT + cursor left/right");
    EXPECT_FALSE(a.keyFlagsCleared);

    // A rotary axis can still be referenced and moved automatically, but it has no direction: its
    // orientation entry 1 comes back as -1, and without a direction no key pair fits it.
    EXPECT_TRUE(rotary.reference && rotary.autoMove);
    EXPECT_FALSE(rotary.bindZ || rotary.orientation || rotary.keyControlled || rotary.keyTicked);
    EXPECT_EQ(rotary.orientationEntry, -1);
    EXPECT_TRUE(rotary.keyFlagsCleared);
    // EXPECT_STREQ tells a null pointer from an empty string, so the tooltip has to be a real
    // empty string.
    EXPECT_STREQ(rotary.keyToolTip, "");

    EXPECT_FALSE(absent.reference || absent.keyControlled);
    EXPECT_TRUE(absent.keyFlagsCleared);
    EXPECT_EQ(d.orientationEntry, 2);
    EXPECT_STREQ(d.keyToolTip, "ALT + cursor up/down");
    EXPECT_TRUE(e.axes[1][0].keyFlagsCleared);  // OUT3 without a plug-in
    EXPECT_TRUE(e.noReferenceWarning);
}

TEST(MultiheadRows, HybridWithThreeHeadsDisablesEverything) {
    multiheadState s;
    s.settingsFlags = SETTINGS_FLAG_HYBRID;
    for (int h : {0, 2, 5}) s.headHasController[h] = true;
    // The word 0x4A is expected back as 0x41: 0x2 gives way to 0x1, 0x8 is dropped, and 0x40
    // passes through untouched.
    s.headRunFlags[0] = 0x2 | 0x8 | 0x40;
    multiheadRows r = computeMultiheadRows(s);
    for (int h = 0; h < 9; ++h) EXPECT_FALSE(r.rowEnabled[h]) << h;
    EXPECT_EQ(r.runFlags[0], 0x1u | 0x40u);
    EXPECT_FALSE(r.sequential);
    EXPECT_FALSE(r.hybridEnabled);
    EXPECT_TRUE(r.forceSingle);

    // With the hybrid flag gone, the same three heads get their rows back and the run flags return
    // as 0x4A, so the input state was not altered by the first call.
    s.settingsFlags = 0;
    r = computeMultiheadRows(s);
    EXPECT_TRUE(r.rowEnabled[0] && r.rowEnabled[2] && r.rowEnabled[5]);
    EXPECT_FALSE(r.rowEnabled[1]);
    EXPECT_EQ(r.runFlags[0], 0x2u | 0x8u | 0x40u);
    EXPECT_TRUE(r.sequential);

    // A new state is needed because the old one still has controllers on heads 2 and 5. With one
    // controller the hybrid flag is acceptable and nothing is forced.
    multiheadState one;
    one.headHasController[0] = true;
    one.settingsFlags = SETTINGS_FLAG_HYBRID;
    r = computeMultiheadRows(one);
    EXPECT_TRUE(r.hybridEnabled);
    EXPECT_FALSE(r.forceSingle);
    EXPECT_FALSE(r.sequential);
}

}  // namespace
