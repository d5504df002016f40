// The Multihead, Motion axes, Other hardware, Misc and Custom dot pages, the
// frame that holds them and OK, driven through the real dialog with the
// simulated devices opened by the real probes.
#include <wx/gbsizer.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "canvas/viewPainter.h"
#include "canvas/DrawCanvasBase.h"
#include "marking/ui/configDialog/XMLDecoder.h"
#include "marking/deviceProbe.h"
#include "elements/entityLiveImage.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/files/drvxProject.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"
#include "settings/project/tests/projectSettingsFixture.h"
#include "ruvo_filedlg.h"
#include "model/result_callback.h"

namespace {

// Keeps three of the callback's six arguments. In the tests below, b is 1 after the dialog was
// left with OK and 0 after Cancel.
struct resultEvent {
    int event, a, b;
};
std::vector<resultEvent> results;  // the project settings' events (17) only
// A plain function has no test object to write to, so it collects into the namespace-level vector.
// Dropping other event numbers lets a test check the exact number of reports the project settings
// made.
void recordResult(int event, int a, int b, int, int, double) {
    if (event == 17) results.push_back({event, a, b});
}

// Answers every device configuration dialog that comes up with OK.
class ConfigDialogScript : public wxEventFilter {
  public:
    // wx keeps a raw pointer to a filter, so registration has to end with the object. A test
    // declares the script as a local after open(), and it then answers dialogs until the end of
    // that test.
    ConfigDialogScript() { wxEvtHandler::AddFilter(this); }
    ~ConfigDialogScript() override { wxEvtHandler::RemoveFilter(this); }
    // Sees the application's events before their handlers do and returns Event_Skip throughout, so
    // normal processing goes on. The project settings dialog itself is left alone, as ending it
    // here would finish the test's own subject. EndModal waits in CallAfter because
    // wxEVT_INIT_DIALOG arrives before the modal loop runs; the loop then picks the call up and
    // ends with wxID_OK.
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
        if (!dialog || dynamic_cast<DlgProjectSettings *>(dialog)) return Event_Skip;
        ++shown;
        dialog->CallAfter([dialog] {
            if (dialog->IsModal()) dialog->EndModal(wxID_OK);
        });
        return Event_Skip;
    }
    int shown = 0;
};

// Replaces a device block the way the project stores it: malloc'ed bytes without a terminating
// zero, with the length kept beside them. The old block is freed first, and pointer and size are
// reset together, so an empty text leaves a null slot of size 0 instead of a zero-length
// allocation.
void setBlock(projectData *p, int slot, const std::string &text) {
    std::free(p->deviceBlocks[slot]);
    p->deviceBlocks[slot] = nullptr;
    p->deviceBlockSizes[slot] = 0;
    if (text.empty()) return;
    p->deviceBlocks[slot] = std::malloc(text.size());
    std::memcpy(p->deviceBlocks[slot], text.data(), text.size());
    p->deviceBlockSizes[slot] = uint32_t(text.size());
}

std::string block(projectData *p, int slot) {
    if (!p->deviceBlocks[slot]) return "<none>";
    return std::string(static_cast<const char *>(p->deviceBlocks[slot]), p->deviceBlockSizes[slot]);
}

// Adds to the base fixture the recording of result events and helpers that act like a user. wx
// setters such as wxSpinCtrl::SetValue send no event, so the helpers set the value and then send
// the event themselves. ProcessEvent runs the handlers before it returns, so a test can check the
// effect on the next line.
class ProjectSettingsPages : public ProjectSettingsDialog {
  protected:
    // The results vector outlives a test, so it is emptied here before the callback goes in;
    // otherwise the size checks would count events of the test before.
    void SetUp() override {
        ProjectSettingsDialog::SetUp();
        results.clear();
        setResultCallback(recordResult);
    }
    // The callback goes first, so that nothing reported while the base fixture tears down is
    // recorded.
    void TearDown() override {
        setResultCallback(nullptr);
        ProjectSettingsDialog::TearDown();
    }
    // Sends the button event to the dialog itself, with the dialog as its source, so no Cancel
    // button has to be looked up.
    void pressCancel() {
        wxCommandEvent event(wxEVT_BUTTON, wxID_CANCEL);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    void click(wxWindow *button) { send(button, wxEVT_BUTTON); }
    // SetValue(true) also clears the other buttons of the radio group, but sends no event. The
    // handler runs only through the event sent afterwards.
    void radio(wxRadioButton *button) {
        button->SetValue(true);
        send(button, wxEVT_RADIOBUTTON, 1);
    }
    // The event carries the same value as the control, so a handler may read either. Handlers may
    // correct the control while the event is processed; the test of the frequency limits reads
    // such corrected values back.
    void spin(wxSpinCtrl *control, int value) {
        control->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, control->GetId());
        event.SetEventObject(control);
        event.SetPosition(value);
        control->GetEventHandler()->ProcessEvent(event);
    }
    // Index j counts from the first motion output, so 0 is OUT2 and 1 is OUT3, and the block slot
    // moves along with it. In the axes text bit 0 is axis A: "axes=0x7;rotary=0x4" gives A, B and
    // C, with C rotary and D absent. This only prepares the project; the tests call
    // openMotionControllers() afterwards, before they open the dialog.
    void motionController(int j, const char *axes) {
        writeTextField(project->settings.motionControllerName[j], SKRV_NAME_FIELD_BYTES, "sim_motion");
        setBlock(project, DEVICE_BLOCK_MOTION2 + j, axes);
    }
    // Counts over all message boxes recorded so far, not just the latest. An unchanged count after
    // an action therefore shows that the action raised no further box with this text.
    int boxesWith(const char *text) {
        int n = 0;
        for (const auto &call : boxes->calls())
            if (call.message.Contains(text)) ++n;
        return n;
    }
};

// Checks the tab order by title, then the close box. Answers are queued before Close(), because
// the question is asked and answered while Close() is still running.
TEST_F(ProjectSettingsPages, TheFrameHasEightTabsAndItsCloseBoxAsks) {
    open();
    // The views drew no elements while the pages were built, and draw again.
    EXPECT_FALSE(elementDrawingSuspended);
    wxBookCtrlBase *notebook = nullptr;
    for (wxWindow *child : dialog->GetChildren())
        if ((notebook = dynamic_cast<wxBookCtrlBase *>(child))) break;
    // The loop leaves the pointer null if its last child is no book control, so this has to stop
    // the test before the pointer is used.
    ASSERT_NE(notebook, nullptr);
    std::vector<std::string> tabs;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i) tabs.push_back(notebook->GetPageText(i).utf8_string());
    EXPECT_EQ(tabs, (std::vector<std::string>{"User interface", "Scanner", "Signals", "Multihead", "Motion axes",
                                              "Other hardware", "Misc", "Custom dot"}));

    // Cancel in the question keeps the dialog; No acts as Cancel.
    boxes->pushAnswer(wxCANCEL);
    dialog->Close();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(results.empty());
    boxes->pushAnswer(wxNO);
    dialog->Close();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    // Exactly one event: the close that was answered with Cancel reported nothing, and the one
    // answered with No reported once.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].event, 17);
    EXPECT_EQ(results[0].b, 0);
}

TEST_F(ProjectSettingsPages, CloseBoxAnsweredYesActsAsOk) {
    open();
    boxes->pushAnswer(wxYES);
    dialog->Close();
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().event, 17);
    EXPECT_EQ(results.back().a, 1);
    EXPECT_EQ(results.back().b, 1);
}

// Follows the run boxes through three states: one head, a refused switch to hybrid mode, and two
// heads. headRunBox is indexed by role first and head second, and role n matches bit 1 << n in the
// head's multiheadFlags.
TEST_F(ProjectSettingsPages, MultiheadModesAndExclusiveRoles) {
    setHead(0, "sim_scanner", "");
    open();
    ASSERT_NE(dialog->hybridMode, nullptr);
    EXPECT_TRUE(dialog->hybridMode->IsEnabled());
    EXPECT_FALSE(dialog->sequentialOperation->IsEnabled());

    // Hybrid mode with OUT2's axis B horizontal is refused.
    radio(dialog->hybridMode);
    // The refusal must leave three things consistent: one message, the radio group back on single
    // mode, and the hybrid flag still clear in the project.
    EXPECT_EQ(boxesWith("hybrid mode"), 1);
    EXPECT_TRUE(dialog->singleMode->GetValue());
    EXPECT_FALSE(project->settings.settingsFlags & SETTINGS_FLAG_HYBRID);

    // A second head: single mode forced, the rows of both heads enabled.
    dialog->headChoice->SetSelection(2);
    // SetSelection sends no event, so the page learns of the head change from this one. The
    // controller picked next then belongs to the head with index 2, which gives the project its
    // second head.
    send(dialog->headChoice, wxEVT_COMBOBOX, 2);
    pick(dialog->scannerController, 0);
    EXPECT_FALSE(dialog->hybridMode->IsEnabled());
    EXPECT_TRUE(dialog->singleMode->GetValue());
    EXPECT_TRUE(dialog->headRunBox[1][2]->IsEnabled());
    EXPECT_FALSE(dialog->headRunBox[1][1]->IsEnabled());
    EXPECT_TRUE(dialog->sequentialOperation->IsEnabled());

    // "Contour" on head 3 takes it from head 1, "Hatch" then leaves none.
    tick(dialog->headRunBox[1][0], true);
    // The mask 0x7 covers the first three roles, which exclude each other on a head. Ticking role
    // 1 on head 0 leaves 0x2 alone; when head 2 takes that role on the next tick, head 0 falls
    // back to 0x1 instead of having no role.
    EXPECT_EQ(project->settings.multiheadFlags[0] & 0x7, 0x2u);
    tick(dialog->headRunBox[1][2], true);
    EXPECT_EQ(project->settings.multiheadFlags[0] & 0x7, 0x1u);
    EXPECT_TRUE(dialog->headRunBox[0][0]->GetValue());
    EXPECT_FALSE(dialog->headRunBox[1][0]->GetValue());
    tick(dialog->headRunBox[2][2], true);
    // Role 2 on head 2 replaces the role 1 it held, and head 0 had already lost it, so bit 0x2 is
    // now set on no head.
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) EXPECT_FALSE(project->settings.multiheadFlags[h] & 0x2) << h;
    tick(dialog->headRunBox[3][2], true);
    // Role 3 is added to role 2 instead of replacing it: 0x4 | 0x8. It lies outside the exclusive
    // group of the lower three bits.
    EXPECT_EQ(project->settings.multiheadFlags[2], 0x4u | 0x8u);
}

// The counterpart to the refusal above. OUT2 has axes A and B (0x3) and B is longitudinal, so
// hybrid mode is accepted without a message. The flags have to be in the project before open(),
// which fills the controls from it.
TEST_F(ProjectSettingsPages, HybridModeWithASuitableOut2) {
    setHead(0, "sim_scanner", "");
    motionController(0, "axes=0x3");
    project->settings.axisFlags[0][1] = 0x04;  // B longitudinal
    project->settings.multiheadFlags[0] = 0x2 | 0x10;
    openMotionControllers(project);
    open();
    radio(dialog->hybridMode);
    EXPECT_EQ(boxesWith("hybrid mode"), 0);
    EXPECT_TRUE(project->settings.settingsFlags & SETTINGS_FLAG_HYBRID);
    // Compared without a mask: switching to hybrid mode drops both the 0x2 and the 0x10 set at the
    // start and leaves 0x1 alone.
    EXPECT_EQ(project->settings.multiheadFlags[0], 0x1u);
    EXPECT_FALSE(dialog->headRunBox[0][0]->IsEnabled());
    radio(dialog->singleMode);
    EXPECT_FALSE(project->settings.settingsFlags & SETTINGS_FLAG_HYBRID);
}

// Two controllers are needed because a pair of cursor keys belongs to a single axis across both of
// them, not one per controller. The test goes from loaded state through live edits to what OK
// writes.
TEST_F(ProjectSettingsPages, MotionAxesFollowTheControllerAndKeepKeysExclusive) {
    motionController(0, "axes=0x7;rotary=0x4");
    motionController(1, "axes=0xF");
    project->settings.axisFlags[0][0] = AXIS_FLAG_KEYS_LEFT_RIGHT;
    project->settings.axisFlags[0][2] = AXIS_FLAG_KEYS_UP_DOWN;  // rotary: the flag goes
    openMotionControllers(project);  // as loading the project does
    open();
    auto &out2 = dialog->motion[0];
    auto &out3 = dialog->motion[1];
    EXPECT_EQ(shown(out2.choice), "Simulated motion controller");
    EXPECT_TRUE(out2.axes[0].keyControlled->GetValue());
    EXPECT_EQ(out2.axes[0].keyControlled->GetToolTipText(), "ALT + cursor left/right");
    // A rotary axis is referenced, not bound, directed or key-controlled.
    EXPECT_TRUE(out2.axes[2].reference->IsEnabled());
    EXPECT_FALSE(out2.axes[2].bindZ->IsEnabled());
    EXPECT_FALSE(out2.axes[2].direction->IsEnabled());
    EXPECT_FALSE(out2.axes[2].keyControlled->IsEnabled());
    EXPECT_FALSE(out2.axes[2].keyControlled->GetValue());
    EXPECT_EQ(project->settings.axisFlags[0][2], AXIS_FLAG_KEYS_UP_DOWN);  // until OK
    // Axis D is not there.
    EXPECT_FALSE(out2.axes[3].reference->IsEnabled());
    // An axis the controller does not have shows no direction at all, instead of a default that
    // could be taken for a setting.
    EXPECT_EQ(out2.axes[3].direction->GetSelection(), wxNOT_FOUND);

    // Key control on OUT3's horizontal axis B takes it from OUT2's A.
    tick(out3.axes[1].keyControlled, true);
    EXPECT_FALSE(out2.axes[0].keyControlled->GetValue());
    // The left/right keys move from one controller to the other: OUT3's B gains the flag and
    // OUT2's A drops to 0. Both changes reach the project at once, without waiting for OK.
    EXPECT_EQ(project->settings.axisFlags[1][1], AXIS_FLAG_KEYS_LEFT_RIGHT);
    EXPECT_EQ(project->settings.axisFlags[0][0], 0);
    // Vertical keeps up/down only; back to horizontal drops it.
    pick(out3.axes[1].direction, 1);
    EXPECT_FALSE(out3.axes[1].keyControlled->GetValue());
    tick(out3.axes[1].keyControlled, true);
    // The direction decides which key pair the same box stands for: left/right while horizontal,
    // up/down while vertical. A change of direction therefore unticks the box, or the axis would
    // keep keys that no longer fit it.
    EXPECT_EQ(project->settings.axisFlags[1][1], AXIS_FLAG_VERTICAL | AXIS_FLAG_KEYS_UP_DOWN);
    EXPECT_EQ(out3.axes[1].keyControlled->GetToolTipText(), "ALT + cursor up/down");
    pick(out3.axes[1].direction, 0);
    EXPECT_EQ(project->settings.axisFlags[1][1], 0);

    // The alias takes five characters; "None" disables the rows.
    out3.axes[0].alias->SetValue("Rota");
    // Appended one letter at a time, as typing would: "Rota" plus "t" makes the five allowed
    // characters, and the "e" after it is dropped.
    out3.axes[0].alias->AppendText("t");
    out3.axes[0].alias->AppendText("e");
    EXPECT_EQ(out3.axes[0].alias->GetValue(), "Rotat");
    pick(out3.choice, 1);
    EXPECT_FALSE(out3.axes[0].reference->IsEnabled());
    EXPECT_FALSE(out3.axes[0].alias->IsEnabled());
    EXPECT_FALSE(out3.configure->IsEnabled());
    // Choosing no controller releases its configuration block right away, while its name is
    // checked only after OK.
    EXPECT_EQ(block(project, DEVICE_BLOCK_MOTION3), "<none>");

    // Reference and order are taken over on OK.
    tick(out2.axes[1].reference, true);
    pick(out2.axes[1].referencingOrder, 2);
    // ChangeValue sends no event, so the alias can reach the project only if OK reads the field
    // itself.
    out2.axes[1].alias->ChangeValue("Lift");
    pressOk();
    EXPECT_EQ(project->settings.axisFlags[0][1] & 0x01, 0x01);
    EXPECT_EQ(project->settings.referencingOrder[0][1], 2);
    EXPECT_EQ(readTextField(project->settings.axisAlias[0][1], 32), "Lift");
    EXPECT_EQ(readTextField(project->settings.motionControllerName[1], SKRV_NAME_FIELD_BYTES), "");
    // The rotary axis kept its stored key flag while the dialog was open; OK is the step that
    // clears it.
    EXPECT_EQ(project->settings.axisFlags[0][2], 0);
}

// The box for absent axis D is disabled, so the user has no say over its stored flag. Opening the
// dialog must not clear it as a side effect that Cancel could not take back.
TEST_F(ProjectSettingsPages, CancelKeepsTheKeysOfAxesItCannotShow) {
    motionController(0, "axes=0x1");
    project->settings.axisFlags[0][3] = AXIS_FLAG_KEYS_LEFT_RIGHT;  // axis D is not there
    openMotionControllers(project);
    open();
    EXPECT_FALSE(dialog->motion[0].axes[3].keyControlled->IsEnabled());
    pressCancel();
    EXPECT_EQ(project->settings.axisFlags[0][3], AXIS_FLAG_KEYS_LEFT_RIGHT);
}

// Both process blocks are filled although only controller 1 has a name, so the test can tell a
// block that belongs to the chosen plug-in from one left over by another. The script is created
// after open() and counts configuration dialogs only.
TEST_F(ProjectSettingsPages, OtherHardwareCameraAndProcessControllers) {
    setBlock(project, DEVICE_BLOCK_PROCESS + 0, "one");
    setBlock(project, DEVICE_BLOCK_PROCESS + 1, "old");
    writeTextField(project->settings.processControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_process");
    open();
    ConfigDialogScript script;
    ASSERT_NE(dialog->videoChoice, nullptr);
    EXPECT_EQ(shown(dialog->videoChoice), "<none>");
    EXPECT_FALSE(dialog->captureSize[0]->IsEnabled());
    EXPECT_TRUE(dialog->processConfigure[0]->IsEnabled());
    EXPECT_FALSE(dialog->processConfigure[1]->IsEnabled());

    // A new plug-in for controller 2: its old block goes, controller 1's stays.
    pick(dialog->processChoice[1], 0);
    click(dialog->processConfigure[1]);
    EXPECT_EQ(script.shown, 1);
    // A block is only meaningful to the plug-in that wrote it, so the leftover must not be handed
    // to the newly chosen one. What takes its place is left open here.
    EXPECT_NE(block(project, DEVICE_BLOCK_PROCESS + 1), "old");
    EXPECT_EQ(block(project, DEVICE_BLOCK_PROCESS + 0), "one");
    // Planted between two clicks with the plug-in unchanged: configuring again must keep the
    // block, so the discarding above is tied to the change of plug-in and not to the button.
    setBlock(project, DEVICE_BLOCK_PROCESS + 1, "kept");
    click(dialog->processConfigure[1]);
    EXPECT_EQ(block(project, DEVICE_BLOCK_PROCESS + 1), "kept");

    // The camera: 640 x 480 at 40 mm wide gives 30 mm high.
    pickText(dialog->videoChoice, "Simulated video capture");
    EXPECT_TRUE(dialog->captureSize[0]->IsEnabled());
    dialog->captureSize[0]->SetValue(40.0);
    click(dialog->videoConfigure);
    // Two clicks for process controller 2 and one for the camera make three.
    EXPECT_EQ(script.shown, 3);
    // The height follows from the picture's proportions: 40 mm * 480 / 640 = 30 mm, held in the
    // project as thousandths, 30000.
    EXPECT_EQ(project->settings.imageCaptureHeight, 30000);
    EXPECT_DOUBLE_EQ(dialog->captureSize[1]->GetValue(20, 2000), 30.0);
    // The preview takes the area within its limits.
    ASSERT_NE(dialog->captureLiveImage, nullptr);
    type(dialog->capturePosition[0], "-2500");
    type(dialog->captureSize[1], "5");
    const drvx_point *corners = dialog->captureLiveImage->geometry;
    ASSERT_NE(corners, nullptr);
    // The typed -2500 is held at the limit of -2000, and the height of 5 is raised to 20, so the
    // second corner lies 20 below the first.
    EXPECT_DOUBLE_EQ(corners[0].x, -2000);
    EXPECT_DOUBLE_EQ(corners[1].y, corners[0].y - 20);
    dialog->captureSize[0]->ChangeValue("40");
    pressOk();
    // OK stores the limited position, -2000 * 1000, and not the -2500 that was typed. The width
    // comes from the text set just before without an event, so OK has to read the field again.
    EXPECT_EQ(project->settings.imageCaptureX, -2000000);
    EXPECT_EQ(project->settings.imageCaptureWidth, 40000);
    EXPECT_EQ(deviceLibBaseName(readTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES)), "sim_video");
}

// The dialog works with two projects: the live one and a preview. The configuration block stays
// with the live project alone, while the field size it yields is copied to the preview: "field=80"
// becomes 80000 in both.
TEST_F(ProjectSettingsPages, ScannerConfigurationGoesIntoTheLiveProject) {
    setHead(0, "sim_scanner", "field=80");
    open();
    ConfigDialogScript script;
    click(dialog->scannerConfigure);
    EXPECT_EQ(script.shown, 1);
    EXPECT_EQ(block(project, DEVICE_BLOCK_SCANNER), "field=80");
    ASSERT_NE(dialog->uiPreviewProject, nullptr);
    EXPECT_EQ(dialog->uiPreviewProject->deviceBlocks[DEVICE_BLOCK_SCANNER], nullptr);
    EXPECT_EQ(dialog->uiPreviewProject->settings.fieldSizeX[0], project->settings.fieldSizeX[0]);
    EXPECT_EQ(project->settings.fieldSizeX[0], 80000);
    EXPECT_NE(project->cardState[0], 0);
}

TEST_F(ProjectSettingsPages, MiscProposalsLimitsAndWarnings) {
    // Head 0 gets a wide range so that each limit can be pushed against the other. Head 1 gets a
    // minimum of 7 so that a switch of heads is visible.
    project->settings.penFrequencyMin[0] = 10;
    project->settings.penFrequencyMax[0] = 20000000;
    project->settings.penFrequencyMin[1] = 7;
    project->settings.markDialogTabs = 0x7F;
    open();
    tick(dialog->partsCounterBox, true);
    // Ticking the box with no stored limit proposes a value, 100 parts here and 120 for the
    // power-down below, instead of leaving 0, which is what a disabled limit is stored as.
    EXPECT_EQ(dialog->partsCounterSpin->GetValue(), 100);
    EXPECT_TRUE(dialog->partsCounterSpin->IsEnabled());
    tick(dialog->powerDownBox, true);
    EXPECT_EQ(dialog->powerDownSpin->GetValue(), 120);

    // Frequency limits correct themselves.
    spin(dialog->limitMin[0], 25000000);
    // The minimum stays below the maximum: 25000000 is cut to 20000000 - 1. The maximum is then
    // set to that same value and pushed up to minimum + 1, which is 20000000 again.
    EXPECT_EQ(dialog->limitMin[0]->GetValue(), 19999999);
    spin(dialog->limitMax[0], 19999999);
    EXPECT_EQ(dialog->limitMax[0]->GetValue(), 20000000);
    // The limits of each head survive head switches.
    dialog->limitMin[1]->SetValue(33);
    pick(dialog->limitsHeadChoice, 1);
    // The same controls serve every head, so the choice must put away the values of the head it
    // leaves before it loads the next. Otherwise the 33 and the 19999999 checked below would be
    // lost.
    EXPECT_EQ(dialog->limitMin[0]->GetValue(), 7);
    pick(dialog->limitsHeadChoice, 0);
    EXPECT_EQ(dialog->limitMin[0]->GetValue(), 19999999);
    EXPECT_EQ(dialog->limitMin[1]->GetValue(), 33);

    // Auto-start warns when ticked only.
    tick(dialog->ioSelectMode, true);
    EXPECT_TRUE(dialog->autoStartMarking->IsEnabled());
    tick(dialog->autoStartMarking, true);
    EXPECT_EQ(boxesWith("dangerous"), 1);
    tick(dialog->autoStartMarking, false);
    // Still 1, as the count covers the whole test: unticking raised no second warning.
    EXPECT_EQ(boxesWith("dangerous"), 1);

    for (wxCheckBox *box : dialog->markTabBox) box->SetValue(true);
    pressOk();
    // With all boxes ticked the stored mask is 0, down from 0x7F, so a set bit stands for a tab
    // that is not ticked.
    EXPECT_EQ(project->settings.markDialogTabs, 0);
    EXPECT_EQ(project->settings.partsCounterLimit, 100);
    EXPECT_EQ(project->settings.laserPowerDownSeconds, 120);
    EXPECT_EQ(project->settings.penFrequencyMin[0], 19999999);
    EXPECT_EQ(project->settings.penFrequencyMax[0], 20000000);
    EXPECT_TRUE(project->settings.settingsFlags & 0x400);
    EXPECT_FALSE(project->settings.settingsFlags & 0x800);
}

// Edits here go straight into the live project, without OK. The list falls back to a numbered
// default where a dot has no name.
TEST_F(ProjectSettingsPages, CustomDotsListStoreAndPreview) {
    writeTextField(project->settings.customDots[3].name, 256, "Star");
    open();
    ASSERT_EQ(dialog->customDotChoice->GetCount(), 20u);
    writeTextField(project->settings.customDots[0].name, 256, "");
    pick(dialog->customDotChoice, 1);
    dialog->customDotName->ChangeValue("");
    send(dialog->customDotName, wxEVT_TEXT_ENTER);
    EXPECT_EQ(dialog->customDotChoice->GetString(1), "Custom dot 1");
    EXPECT_EQ(dialog->customDotChoice->GetString(3), "Star");
    EXPECT_EQ(dialog->customDotChoice->GetString(19), "Custom dot 19");

    pick(dialog->customDotChoice, 5);
    EXPECT_FALSE(dialog->customDotRadius[1]->IsEnabled());
    pick(dialog->customDotStyle, 1);
    EXPECT_TRUE(dialog->customDotRadius[1]->IsEnabled());
    EXPECT_TRUE(dialog->customDotInsideOut->IsEnabled());
    type(dialog->customDotRadius[0], "0");
    type(dialog->customDotRadius[1], "150");
    spin(dialog->customDotEdges, 8);
    // A reference into the live project, not a copy, so the checks see what the handlers have just
    // written.
    const customDot &dot = project->settings.customDots[5];
    EXPECT_EQ(dot.style, 1);
    // Radii are limited before they are stored in thousandths: 0 is raised to the smallest stored
    // value, 1, and 150 is cut to 100, giving 100000.
    EXPECT_EQ(dot.outerRadius, 1u);
    EXPECT_EQ(dot.innerRadius, 100000u);
    EXPECT_EQ(dot.segments, 8u);
    type(dialog->customDotRadius[0], "5");
    type(dialog->customDotRadius[1], "1");
    type(dialog->customDotRadius[2], "0.5");

    // The preview holds exactly the dot's points.
    ASSERT_NE(dialog->dotPreviewElement, nullptr);
    // Has to start at 0, because the call appends to an array that does not exist yet (nullptr)
    // and reports the number of points through it.
    uint32_t count = 0;
    const drvx_vector3d origin = {0, 0, 0};
    drvx_point *expected = drvx_geom_append_dot2(nullptr, &count, &origin, true, &dot);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(dialog->dotPreviewElement->pointCount, count);
    // Compared point by point in order, so the preview must come from the same construction as the
    // dot itself and not merely look alike.
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_DOUBLE_EQ(dialog->dotPreviewElement->geometry[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(dialog->dotPreviewElement->geometry[i].y, expected[i].y);
    }
    // The array came from the drvx geometry functions and goes back through their own release
    // function.
    drvx_geom_release(expected);

    // A name entered with Enter renames the entry.
    dialog->customDotName->ChangeValue("Ring");
    send(dialog->customDotName, wxEVT_TEXT_ENTER);
    EXPECT_EQ(dialog->customDotChoice->GetString(5), "Ring");
    EXPECT_EQ(dialog->customDotChoice->GetSelection(), 5);
}

TEST_F(ProjectSettingsPages, OkStoresEveryPageAndTheProjectReloads) {
    // These start out set, so that the zeros and the cleared flag checked after OK must come from
    // OK and not from the defaults.
    project->settings.settingsFlags |= 0x40000;
    project->settings.partsCounterLimit = 50;
    project->settings.laserPowerDownSeconds = 30;
    open();
    type(dialog->editingAreaCorner[0], "1.0005");
    type(dialog->editingAreaCorner[1], "-1.0005");
    type(dialog->editingAreaCorner[2], "0.0004");
    dialog->backgroundColour->SetBackgroundColour(wxColour(0x12, 0x34, 0x56));
    tick(dialog->partsCounterBox, false);
    tick(dialog->powerDownBox, false);
    dialog->headNameField[2]->ChangeValue("Left head");
    tick(dialog->sequentialOperation, true);
    dialog->traceLog->ChangeValue((home / "trace.csv").string());
    pressOk();
    EXPECT_FALSE(dialog->IsShown());
    const projectSettings &s = project->settings;
    // Millimetres become thousandths, with halves rounded away from zero: 1.0005 gives 1001 and
    // -1.0005 gives -1001, while 0.0004 gives 0.
    EXPECT_EQ(s.editingAreaLeft, 1001);
    EXPECT_EQ(s.editingAreaTop, -1001);
    EXPECT_EQ(s.editingAreaZ, 0);
    // Red sits in the lowest byte: 0x12, 0x34, 0x56 is stored as 0x00563412.
    EXPECT_EQ(s.backgroundColour, 0x00563412u);
    EXPECT_EQ(s.partsCounterLimit, 0);
    EXPECT_EQ(s.laserPowerDownSeconds, 0);
    EXPECT_FALSE(s.settingsFlags & 0x40000);
    EXPECT_TRUE(s.settingsFlags & 0x10000);
    EXPECT_EQ(readTextField(s.headName[2], 256), "Left head");
    // The missing card is reported once but does not stop OK: the dialog closes and the last event
    // still carries b = 1.
    EXPECT_EQ(boxesWith("No scanner controller card"), 1);
    EXPECT_EQ(project->openHeadCount, 1);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back().event, 17);
    EXPECT_EQ(results.back().b, 1);

    // The project saved now reads back with the same settings.
    const std::string path = (home / "saved.skrvp").string();
    drvxProject files(engineInitPtr);
    ASSERT_EQ(files.saveProject(wxString::FromUTF8(path), project, PROJECT_SAVE_ALL), 1);
    // A copy, because the next lines change the project's settings. Overwriting them before
    // loading proves that the values checked afterwards come from the saved file.
    projectSettings before = project->settings;
    project->settings.editingAreaLeft = 0;
    writeTextField(project->settings.headName[2], 256, "");
    ASSERT_EQ(files.loadProject(wxString::FromUTF8(path), project, project->rootGroup, false, false, false, false,
                                false, false),
              1);
    EXPECT_EQ(project->settings.editingAreaLeft, before.editingAreaLeft);
    EXPECT_EQ(readTextField(project->settings.headName[2], 256), "Left head");
    EXPECT_EQ(project->settings.backgroundColour, 0x00563412u);
}

// Saves the project to a file, chooses that file in the dialog and checks that OK loads its
// contents into the slice process group.
TEST_F(ProjectSettingsPages, OkLoadsTheSliceProcessProject) {
    // A project of one dot to run between the slices.
    auto *dot = new entityPrimary(engineInitPtr, project, project->rootGroup);
    const drvx_vector3d origin = {0, 0, 0};
    dot->geometry = drvx_geom_append_dot2(nullptr, &dot->pointCount, &origin, true, &project->settings.customDots[0]);
    project->rootGroup->addChild(dot, nullptr, false, false);
    const std::string path = (home / "between.skrvp").string();
    drvxProject files(engineInitPtr);
    ASSERT_EQ(files.saveProject(wxString::FromUTF8(path), project, PROJECT_SAVE_ALL), 1);
    ASSERT_NE(project->sliceProcessGroup, nullptr);
    // Counted before the dialog opens, since the group may already have children; the check at the
    // end is for growth, not for a fixed number.
    const int before = project->sliceProcessGroup->getChildCount();
    open();
    ASSERT_NE(dialog->sliceProject[0], nullptr);
    EXPECT_EQ(dialog->sliceProject[1], nullptr);  // before and after only for hosts that ask
    // Stands in for the file dialog and answers with the saved path. The hook captures locals by
    // reference, so it is removed right after the one click that needs it.
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        EXPECT_EQ(call.wildcard, "Project files|*.skrvp;*.SKRVP|All files|*");
        wxArrayString chosen;
        chosen.Add(wxString::FromUTF8(path));
        return chosen;
    });
    click(dialog->sliceProjectBrowse[0]);
    ruvoFileDialogSetTestHook(nullptr);
    EXPECT_EQ(dialog->sliceProject[0]->GetValue(), wxString::FromUTF8(path));
    pressOk();
    EXPECT_EQ(readTextField(project->settings.processBetweenSlicesProject, 700), wxString::FromUTF8(path));
    EXPECT_GT(project->sliceProcessGroup->getChildCount(), before);
}

// The host flags must be set before open(), because they decide which controls get built. A
// control left out is a null pointer in the dialog, which is why OK has to cope without it.
TEST_F(ProjectSettingsPages, HostFlagsLeaveBlocksOut) {
    engineInitPtr->intFlags = 0x1 | 0x8;
    project->settings.partsCounterLimit = 40;
    // These belong to blocks that this host does not show. OK clears them, so no setting stays
    // active that the user could not see or switch off.
    project->settings.settingsFlags |= 0x400 | 0x800;
    open();
    EXPECT_EQ(dialog->hybridMode, nullptr);
    EXPECT_EQ(dialog->videoChoice, nullptr);
    EXPECT_EQ(dialog->ioSelectMode, nullptr);
    EXPECT_EQ(dialog->partsCounterBox, nullptr);
    EXPECT_EQ(dialog->autoSlice, nullptr);
    // The reverse of the ordinary host: the project between slices is gone, and those before and
    // after are there.
    EXPECT_EQ(dialog->sliceProject[0], nullptr);
    EXPECT_NE(dialog->sliceProject[1], nullptr);
    EXPECT_NE(dialog->sliceProject[2], nullptr);
    auto *grid = dynamic_cast<wxGridBagSizer *>(dialog->hardwareHeadChoice->GetContainingSizer());
    ASSERT_NE(grid, nullptr);
    // GetContainingSizer returns a plain wxSizer pointer; only the grid bag type can tell the row,
    // hence the cast above.
    EXPECT_EQ(grid->GetItemPosition(dialog->hardwareHeadChoice).GetRow(), 1);
    pressOk();
    EXPECT_EQ(project->settings.partsCounterLimit, 0);
    EXPECT_FALSE(project->settings.settingsFlags & (0x400 | 0x800));
}

TEST_F(ProjectSettingsPages, CancelStoresNothingOfThePages) {
    open();
    type(dialog->editingAreaCorner[0], "5");
    tick(dialog->sequentialOperation, true);
    pressCancel();
    // The typed 5 would have been stored as 5000.
    EXPECT_NE(project->settings.editingAreaLeft, 5000);
    EXPECT_FALSE(project->settings.settingsFlags & 0x10000);
    // Cancel reports as well, exactly once, and b = 0 is what tells it from OK.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].event, 17);
    EXPECT_EQ(results[0].a, 1);
    EXPECT_EQ(results[0].b, 0);
}

}  // namespace
