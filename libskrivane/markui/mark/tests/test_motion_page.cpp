// The mark dialog's Motion page under the test display, against the real
// engine, the simulated scanner and motion controller and the motion
// element plug-in: what a click, a held jog button or an Alt-arrow key
// hands the controller (its log holds each move's axis, target and speed),
// which controls may be used when, and closing during a move.
#include <wx/bmpbuttn.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "markingTestEnv.h"
#include "markui/mark/DlgMark.h"
#include "dialogs/motion/motionNotebookPage.h"
#include "marking/deviceProbe.h"
#include "ruvo_controls.h"
#include "ruvo_device.h"
#include "model/accounts/user_accounts.h"
#include "shell/startup/elementPluginStartup.h"
#include "skrvtest/wx.h"

namespace {

using markingtest::engineTest;

// Drives the Motion page with synthetic clicks, mouse and key events and compares what the
// simulated controller logged. A test with devices calls devices() first, which starts scanner and
// controller, loads the axes into the project and opens the engine, and then openDialog(), which
// brings the page to the front. A manual move runs beside the user interface, so tests note the
// number of logged moves, act, wait for the next one and then for the page to be idle. The log
// grows through a whole test, which is why counts are compared with a value taken before. Teardown
// removes the dialog before the engine.
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("markui_motion"));

// A move block of the motion element as the controller took it.
struct takenMove {
    // Bit masks with one bit per axis: axis 0 is 0x1, axis 2 is 0x4. An axis whose bit is missing
    // in the relative mask moves to an absolute position.
    int axes = 0, relative = 0, home = 0;
    // Whole thousandths of what the page shows: 2.5 becomes 2500, and 20 mm/s becomes 20000.
    int32_t target[4] = {}, speed[4] = {};
};

// Owns the dialog and hands out its controls by name. The helpers fall into three groups: those
// that act on the page, those that decode the controller's log, and those that wait until a move
// is through.
class MotionPageTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        installMarkDialogServices();
        ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
    }
    void TearDown() override {
        // Goes first, while the engine still exists: closing the dialog waits for a move thread
        // that may still be using it. Deleting null is harmless when a test has closed the dialog
        // itself.
        delete dialog;
        dialog = nullptr;
        // A global that one of the tests switches on; left on, it would take the right to move
        // axes from the tests that follow.
        userPrivilegeInfo.userManagementEnabled = false;
        delete engine;
        engine = nullptr;
        // Released after the dialog and the engine, which may use the plug-ins up to their end.
        releaseEngineElementPlugins();
        // The environment belongs to the whole process, so the setting is removed before another
        // test starts its own devices.
        unsetenv("SKRV_SIM_CONFIG_MOTION");
        engineTest::TearDown();
    }

    // A scanner and OUT2's controller, whose axis 1 runs at most 20 mm/s;
    // the project learns the controller's axes as loading it does.
    void devices(const std::string &motionConfig = std::string()) {
        // Set before the controller is started below, so that it can take effect there. The
        // caller's settings follow the speed limit, as in "maxspeed=1,20;axes=0x5".
        setenv("SKRV_SIM_CONFIG_MOTION", ("maxspeed=1,20;" + motionConfig).c_str(), 1);
        head(0);
        motion(0);
        openMotionControllers(project);
        ASSERT_TRUE(open());
    }
    void openDialog() {
        dialog = new DlgMark(project, nullptr, project->selectionGroup, false, &init, false, 0, 0);
        dialog->Show();
        page = dialog->motionPage();
        ASSERT_NE(page, nullptr);
        auto *book = dynamic_cast<wxNotebook *>(dialog->findControl("m_notebook"));
        ASSERT_NE(book, nullptr);
        // Brings the page to the front, so that its controls are really shown when events are sent
        // to them.
        book->SetSelection(size_t(book->FindPage(page)));
        skrvtest::drainEvents(200);
    }
    // Finds a control of the page by its name, with the axis number appended when one is given:
    // "m_axisValue" and 1 look for "m_axisValue1". A missing control or one of another class fails
    // the test and gives null; the check cannot leave the function, because that form of assertion
    // needs a void return.
    template <class T = wxWindow>
    T *control(const char *name, int axis = -1) {
        const wxString full = axis < 0 ? wxString(name) : wxString::Format("%s%d", name, axis);
        T *w = dynamic_cast<T *>(page->FindWindow(full));
        EXPECT_NE(w, nullptr) << name << axis;
        return w;
    }
    // Hands the event straight to the control's handler and returns when it has been handled. This
    // also works on a disabled control, so a test that cares checks IsEnabled() itself.
    static void click(wxWindow *w) {
        ASSERT_NE(w, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, w->GetId());
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    static void altKey(wxWindow *w, int code) {
        wxKeyEvent k(wxEVT_CHAR_HOOK);
        k.m_keyCode = code;
        k.m_altDown = true;
        k.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(k);
    }

    // Rebuilds the moves from the logged hex text, oldest first. Two characters make a byte: byte
    // 0 is the axis mask, 1 the relative mask, 3 the home mask; four targets start at byte 8 and
    // four speeds at byte 40, each 4 bytes long with the highest first. The log is read anew at
    // each call.
    std::vector<takenMove> moves() const {
        std::vector<takenMove> out;
        for (const auto &l : logOf("motion", "block")) {
            if (l.sub() != 5) continue;
            const std::string hex = l.field("data");
            auto byte = [&](size_t i) { return int(std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16)); };
            // The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more
            // would overflow a signed int. FFFFD8F0 comes back as -10000.
            auto be32 = [&](size_t i) {
                return int32_t(uint32_t(byte(i)) << 24 | uint32_t(byte(i + 1)) << 16 | uint32_t(byte(i + 2)) << 8 |
                               uint32_t(byte(i + 3)));
            };
            takenMove m;
            m.axes = byte(0);
            m.relative = byte(1);
            m.home = byte(3);
            for (int a = 0; a < 4; ++a) {
                m.target[a] = be32(8 + 4 * a);
                m.speed[a] = be32(40 + 4 * a);
            }
            out.push_back(m);
        }
        return out;
    }
    // When the controller took each stop, in ms.
    std::vector<long long> stops() const {
        // Kept in log order, so the last two entries are the two stops that end a jog.
        std::vector<long long> out;
        for (const auto &l : logOf("motion", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_MOTIONSTOP) out.push_back(std::atoll(l.field("t").c_str()));
        return out;
    }
    // Needs both the logged block and the end of the page's move run, as the block can arrive
    // while the run is still going. It gives false after 30 seconds, which callers assert on.
    bool waitForMoves(size_t n) {
        return skrvtest::waitFor([&] { return moves().size() >= n && !page->isMoveRunning(); }, 30000);
    }
    // Stricter than waitForMoves(): the page must also no longer count a move as active. The
    // events handled afterwards let the controls be enabled again before a test looks at them.
    void idle() {
        ASSERT_TRUE(skrvtest::waitFor([&] { return !page->isMoveRunning() && !page->isMoveActive(); }, 30000));
        skrvtest::drainEvents(100);
    }
    // Collects the nine controls that belong to one axis, so the tests can check that they are
    // enabled and disabled together.
    std::vector<wxWindow *> axisControls(int a) {
        std::vector<wxWindow *> out;
        for (const char *name : {"m_axisLabel", "m_motionMoveBwd", "m_motionStepBwd", "m_axisValue", "m_motionStepFwd",
                                 "m_motionMoveFwd", "m_motionAbs", "m_motionReference", "m_axisPosition"})
            out.push_back(control(name, a));
        return out;
    }

    DlgMark *dialog = nullptr;
    motionNotebookPage *page = nullptr;
};

TEST_F(MotionPageTest, StepsAbsoluteMovesAndReferenceRunsReachTheControllerAtTheAxisSpeed) {
    devices();
    openDialog();
    EXPECT_EQ(control<wxStaticText>("m_axisLabel", 1)->GetLabel(), "B2") << "the project's axis names";
    EXPECT_TRUE(skrvtest::saveScreenshot(dialog, skrvtest::outDir("markui_motion") + "/motion_page.png"));
    // 50 mm/s lies above the 20 allowed on axis 1 but is fine for axis 0, so the table below
    // expects 20000 for the first and 50000 for the second.
    control<ruvoFloatCtrl>("m_motionSpeed")->SetValue(50.0);
    const size_t elements = project->rootGroup->children.size();
    // One click and the block it must cause. A backward step takes a positive value and sends it
    // negated: 10.0 gives -10000, with the relative bit of axis 1, 0x2. An absolute move sends the
    // value with its own sign and no relative bit.
    struct moveCase {
        const char *button;
        int axis;
        double value;
        int relative;
        int32_t target, speed;
    };
    const moveCase cases[] = {
        {"m_motionStepBwd", 1, 10.0, 0x2, -10000, 20000},  // 50 mm/s on an axis of at most 20
        {"m_motionAbs", 1, -5.0, 0x0, -5000, 20000},
        {"m_motionStepFwd", 0, 2.5, 0x1, 2500, 50000},
    };
    for (const moveCase &c : cases) {
        SCOPED_TRACE(c.button);
        const size_t before = moves().size();
        control<ruvoFloatCtrl>("m_axisValue", c.axis)->SetValue(c.value);
        ASSERT_TRUE(control(c.button, c.axis)->IsEnabled());
        click(control(c.button, c.axis));
        ASSERT_TRUE(waitForMoves(before + 1));
        const takenMove m = moves().back();
        EXPECT_EQ(m.axes, 1 << c.axis);
        EXPECT_EQ(m.relative, c.relative);
        EXPECT_EQ(m.target[c.axis], c.target);
        EXPECT_EQ(m.speed[c.axis], c.speed);
        idle();
        EXPECT_TRUE(control(c.button, c.axis)->IsEnabled()) << "the controls come back after the move";
        // Counted again once the page is idle, which catches a click that sends a second move a
        // little later.
        EXPECT_EQ(moves().size(), before + 1);
    }
    EXPECT_EQ(project->rootGroup->children.size(), elements) << "moves leave the project as it was";

    // The controller's position reports reach the readout of the axis shown.
    simCommand(engine->getMotion(0), "axis=1,12.5");
    // The text is compared up to the space after the number, leaving the unit open.
    EXPECT_TRUE(skrvtest::waitFor(
        [&] { return control<wxStaticText>("m_axisPosition", 1)->GetLabel().StartsWith("12.500 "); }, 30000))
        << control<wxStaticText>("m_axisPosition", 1)->GetLabel();
    EXPECT_DOUBLE_EQ(motionAxisPositions[0][1].load(), 12.5);

    // "Ref" homes that axis only.
    click(control("m_motionReference", 2));
    // Three moves from the table and this one make four.
    ASSERT_TRUE(waitForMoves(4));
    EXPECT_EQ(moves().back().home, 0x4);
    idle();

    // The speed and the values are kept for the next opening.
    delete dialog;
    dialog = nullptr;
    // Written to the project by the time the dialog is gone. Axis 1 keeps the last value entered,
    // -5.0, and not the 10.0 of the first step.
    EXPECT_EQ(project->machine.motionSpeed, 50000);
    EXPECT_EQ(project->machine.motionAxisValues[0], 2500);
    EXPECT_EQ(project->machine.motionAxisValues[1], -5000);
    openDialog();
    EXPECT_DOUBLE_EQ(control<ruvoFloatCtrl>("m_axisValue", 0)->GetValue(-1000, 1000), 2.5);
}

TEST_F(MotionPageTest, AJogRunsWhileHeldAndEndsWithTwoStopsTenMillisecondsApart) {
    devices();
    openDialog();
    auto *jog = control<wxBitmapButton>("m_motionMoveFwd", 0);
    const char *endings[] = {"release", "leave", "capture lost", "focus lost"};
    for (const char *how : endings) {
        SCOPED_TRACE(how);
        // Both logs keep growing over the four endings, so each round compares with its own
        // starting counts.
        const size_t movesBefore = moves().size(), stopsBefore = stops().size();
        skrvtest::sendMouse(jog, wxEVT_LEFT_DOWN, 4, 4, true);
        EXPECT_TRUE(page->isJogging());
        EXPECT_TRUE(jog->IsEnabled()) << "the held button keeps receiving the mouse";
        // While one button is held the other controls are locked, on the same axis and on the
        // others, so no second move can start beside the jog.
        EXPECT_FALSE(control("m_motionStepFwd", 0)->IsEnabled());
        EXPECT_FALSE(control("m_motionMoveBwd", 1)->IsEnabled());
        // Returns although the axis is still travelling: the page's run ends when the move has
        // been handed over, and the jog goes on until the stops.
        ASSERT_TRUE(waitForMoves(movesBefore + 1));
        skrvtest::drainEvents(50);
        const takenMove m = moves().back();
        EXPECT_EQ(m.axes, 0x1);
        EXPECT_EQ(m.relative, 0x1);
        // Close to the largest 32-bit signed value, 2147483647, but still inside it.
        EXPECT_EQ(m.target[0], 2100000000) << "open-ended until the button lets go";
        EXPECT_EQ(stops().size(), stopsBefore) << "nothing stops while the button is held";
        EXPECT_TRUE(jog->IsEnabled());

        if (std::string(how) == "release") {
            skrvtest::sendMouse(jog, wxEVT_LEFT_UP, 4, 4, false);
        } else if (std::string(how) == "leave") {
            skrvtest::sendMouse(jog, wxEVT_LEAVE_WINDOW, 40, 4, true);
        } else if (std::string(how) == "capture lost") {
            wxMouseCaptureLostEvent lost(jog->GetId());
            lost.SetEventObject(jog);
            jog->GetEventHandler()->ProcessEvent(lost);
        } else {
            wxFocusEvent lost(wxEVT_KILL_FOCUS, jog->GetId());
            lost.SetEventObject(jog);
            jog->GetEventHandler()->ProcessEvent(lost);
        }
        EXPECT_FALSE(page->isJogging());
        const std::vector<long long> s = stops();
        // Compared without waiting: both stops are in the log by the time the handler of the
        // ending event has returned.
        ASSERT_EQ(s.size(), stopsBefore + 2);
        EXPECT_GE(s.back() - s[s.size() - 2], 10);
        idle();
        // A later release changes nothing.
        skrvtest::sendMouse(jog, wxEVT_LEFT_UP, 4, 4, false);
        // Once the jog has ended by whatever event, the mouse button coming up must not send
        // another pair of stops.
        EXPECT_EQ(stops().size(), stopsBefore + 2);
    }

    // The page going ends a held jog too.
    const size_t stopsBefore = stops().size();
    skrvtest::sendMouse(jog, wxEVT_LEFT_DOWN, 4, 4, true);
    ASSERT_TRUE(page->isJogging());
    delete dialog;
    dialog = nullptr;
    // At least two, as closing the dialog is free to send further stops of its own.
    EXPECT_GE(stops().size(), stopsBefore + 2);
}

TEST_F(MotionPageTest, AbsentAxesAMarkingOwnerAndMissingDevicesDisableTheControls) {
    // The mask 0x5 has bits 0 and 2 set, so axes 1 and 3 are absent and their controls must stay
    // disabled.
    devices("axes=0x5");  // axes 0 and 2
    // Gives the dialog something to mark, so that the run started below has work and can be held.
    markingtest::addPrimary(project, project->rootGroup, {{{-5, -5}, {5, -5}, {5, 5}, {-5, -5}}});
    project->settings.axisFlags[0][0] = 0x20;
    openDialog();
    for (int a = 0; a < 4; ++a)
        for (wxWindow *w : axisControls(a)) EXPECT_EQ(w->IsEnabled(), a == 0 || a == 2) << w->GetName();

    // A run held in a halt: the owner is marking.
    engine->halt(true, 5, false, nullptr, wxT("held"));
    // F3 starts marking through the dialog's own key handling. With the engine halted the run
    // stays open for as long as the checks need it.
    wxKeyEvent f3(wxEVT_CHAR_HOOK);
    f3.m_keyCode = WXK_F3;
    dialog->GetEventHandler()->ProcessEvent(f3);
    ASSERT_TRUE(skrvtest::waitFor([&] { return dialog->isMarking(); }, 30000));
    skrvtest::drainEvents(100);
    for (int a = 0; a < 4; ++a)
        for (wxWindow *w : axisControls(a)) EXPECT_FALSE(w->IsEnabled()) << w->GetName() << a;
    const size_t before = moves().size();
    altKey(dialog, WXK_UP);
    skrvtest::drainEvents(100);
    EXPECT_EQ(moves().size(), before) << "no Alt step while the dialog marks";
    EXPECT_FALSE(page->isMoveActive());
    // Stopped while still held and released afterwards, so the run ends instead of going on to
    // mark when the halt lifts.
    engine->stop(99);
    engine->halt(false, 0, true, nullptr, wxString());
    ASSERT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
    skrvtest::drainEvents(200);
    for (wxWindow *w : axisControls(0)) EXPECT_TRUE(w->IsEnabled()) << w->GetName();

    // Without devices nothing can be used, and a step that starts no move
    // leaves the page usable again.
    delete dialog;
    dialog = nullptr;
    // Deleted after the dialog that used it. The global engine pointer must be null as well, which
    // the assertion below makes sure of before a new dialog is opened.
    delete engine;
    engine = nullptr;
    ASSERT_EQ(dataProcessingPtr, nullptr);
    openDialog();
    for (int a = 0; a < 4; ++a)
        for (wxWindow *w : axisControls(a)) EXPECT_FALSE(w->IsEnabled()) << w->GetName() << a;
    // Called directly, since the button is disabled. With no controller to move, the page must not
    // be left believing that a move is active.
    page->stepForward(0);
    EXPECT_FALSE(page->isMoveActive());
    EXPECT_FALSE(page->isMoveRunning());
}

TEST_F(MotionPageTest, AltArrowsStepTheFlaggedAxesOncePerKeyAndOnlyWhenStepsAreAllowed) {
    devices();
    openDialog();
    struct keyCase {
        int axis;
        uint8_t flags;
        int key;
        int32_t target;
    };
    const keyCase cases[] = {
        {1, 0x22, WXK_UP, 10000},     // vertical: up is forward
        {1, 0x22, WXK_DOWN, -10000},  //
        {2, 0x24, WXK_UP, -10000},    // in/out: up moves in, backward
        {2, 0x24, WXK_DOWN, 10000},   //
        {3, 0x10, WXK_RIGHT, 10000},  // left/right keys
        {3, 0x10, WXK_LEFT, -10000},
    };
    // Switches after each case, so the six keys go in turn to the dialog and to the page.
    bool toPage = false;
    for (const keyCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " key " << c.key);
        std::memset(project->settings.axisFlags, 0, sizeof project->settings.axisFlags);
        project->settings.axisFlags[0][c.axis] = c.flags;
        // The flags were cleared just before and set for one axis, so a single axis can answer the
        // key.
        const size_t before = moves().size();
        // From the page the key still reaches the dialog, which steps once.
        altKey(toPage ? static_cast<wxWindow *>(page) : static_cast<wxWindow *>(dialog), c.key);
        toPage = !toPage;
        ASSERT_TRUE(waitForMoves(before + 1));
        idle();
        // Exactly one more after the page is idle: a key handled by both the page and the dialog
        // would step twice.
        ASSERT_EQ(moves().size(), before + 1);
        EXPECT_EQ(moves().back().axes, 1 << c.axis);
        EXPECT_EQ(moves().back().target[c.axis], c.target);
    }
    // Axes of a key on the other controller: the page shows it.
    std::memset(project->settings.axisFlags, 0, sizeof project->settings.axisFlags);
    // The first index is the controller, the second the axis: this is axis 0 of the second
    // controller, which the fixture has not started.
    project->settings.axisFlags[1][0] = 0x10;
    altKey(dialog, WXK_RIGHT);
    // The page changes to the controller the key belongs to even though no move can follow there.
    EXPECT_EQ(page->shownController(), 1);
    idle();
    EXPECT_FALSE(control("m_motionStepFwd", 0)->IsEnabled()) << "OUT3 has no controller";

    // Without the right to move axes neither the buttons nor the keys act.
    project->settings.axisFlags[0][1] = 0x22;
    project->settings.axisFlags[1][0] = 0;
    // With user management on and nobody logged in there is no right to move axes.
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = nullptr;
    const size_t before = moves().size();
    altKey(dialog, WXK_UP);
    // No event tells that nothing happened, so a fixed time is allowed in which an unwanted move
    // would show up.
    skrvtest::drainEvents(150);
    // The key still turns the page back to the first controller, whose axis carries the flag; what
    // is refused is the move.
    EXPECT_EQ(page->shownController(), 0);
    EXPECT_FALSE(control("m_motionStepFwd", 1)->IsEnabled());
    EXPECT_EQ(moves().size(), before);
    EXPECT_FALSE(page->isMoveActive());
}

TEST_F(MotionPageTest, TheStopButtonStopsTheAxesAndClosingWaitsForTheMoveThread) {
    devices();
    openDialog();
    // The move waits in a halt that lifts 300 ms after the dialog is closed.
    engine->halt(true, 5, false, nullptr, wxT("held"));
    click(control("m_motionStepFwd", 0));
    EXPECT_TRUE(page->isMoveRunning());
    // The dialog's stop during a manual move stops the axes, not the engine:
    // the move is still under way.
    click(dialog->findControl("m_markStop"));
    // The stop is in the log as soon as the click returns, and it is a single one, unlike the pair
    // that ends a jog.
    EXPECT_EQ(stops().size(), 1u);
    EXPECT_TRUE(page->isMoveRunning());
    const auto start = std::chrono::steady_clock::now();
    // The halt has to be lifted from another thread, because deleting the dialog blocks this one
    // until the move is through.
    std::thread resume([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine->halt(false, 0, true, nullptr, wxString());
    });
    delete dialog;
    dialog = nullptr;
    const auto took = std::chrono::steady_clock::now() - start;
    resume.join();
    // The halt lifts after 300 ms; 250 leaves some room for timing and still shows that the
    // closing waited.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    ASSERT_EQ(moves().size(), 1u) << "the move went through before the page went";
    // No value was entered, so the page's initial step of 10.0 gives 10000.
    EXPECT_EQ(moves().back().target[0], 10000);
}

}  // namespace
