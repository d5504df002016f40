// The "Motion" tab of the property notebook in the designer's window, with
// the simulated scanner and motion controller found beside the program: the
// tab's place, a step that reaches the controller (its log holds the move),
// the controller's position reports in the readout, the start-up flag that
// leaves the tab out, closing the designer while a move is under way, and a
// second designer in the same process.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "dialogs/motion/motionNotebookPage.h"
#include "marking/deviceProbe.h"
#include "model/elements/entityServices.h"
#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_device.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using modalCloser = skrvtest::ModalCanceller;

// Plug-in panels asked for outside the GUI thread: they are not made (a
// window made there may bring the toolkit down at any later moment), only
// counted.
std::atomic<int> panelsAskedOffGuiThread{0};
wxWindow *(*madePanel)() = nullptr;
wxWindow *panelFromGuiThreadOnly() {
    if (!wxIsMainThread()) {
        ++panelsAskedOffGuiThread;
        return nullptr;
    }
    return madePanel ? madePanel() : nullptr;
}

// The target (µm) of each move block the motion controller took, per axis.
struct takenMove {
    int axes = 0;
    int32_t target[4] = {};
};

class CanvasMotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        home = fs::path(skrvtest::outDir("canvas_motion")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home / "sim");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("SKRV_SIM_DIR", (home / "sim").c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    }
    void TearDown() override {
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
        unsetenv("SKRV_SIM_DIR");
    }
    void start(unsigned showUI) {
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", showUI, "InitOEMFilePath", noBranding.c_str(), NULL), 1);
        skrvtest::drainEvents(200);
        ASSERT_NE(switcherPtr, nullptr);
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        book = shellLayout.notebook;
        ASSERT_NE(book, nullptr);
    }
    wxString tabBefore(wxWindow *page) const {
        const int at = book->FindPage(page);
        return at > 0 ? book->GetPageText(size_t(at - 1)) : wxString();
    }
    // Scanner head 0 and OUT2's controller; the project learns the
    // controller's axes as loading a project does, and the devices open as
    // the Mark command opens them.
    void devices() {
        projectData *p = projectDataPtr;
        writeTextField(p->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
        p->cardState[0] = 1;
        writeTextField(p->settings.motionControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_motion");
        openMotionControllers(p);
        skrvtest::drainEvents(100);
        ASSERT_EQ(switcherPtr->openDevicesWithProgress(), RUVO_OK);
        ASSERT_NE(dataProcessingPtr, nullptr);
        skrvtest::drainEvents(100);
    }
    // The designer with its devices open and an axis step from the named
    // button that waits in a halt. The head's job start is sent once the
    // step's run has begun: a stop from then on ends it, while one from
    // before would be forgotten and leave the step held for ever.
    void stepAndWait(const char *button) {
        const size_t before = moves().size();
        click(control(button, 0));
        ASSERT_TRUE(skrvtest::waitFor([&] { return moves().size() > before && !page->isMoveRunning(); }, 30000));
        ASSERT_TRUE(skrvtest::waitFor([&] { return !page->isMoveActive(); }, 30000));
    }
    void heldMove(const char *button) {
        start(255 & ~0x80u);
        page = canvas->getMotionPage();
        ASSERT_NE(page, nullptr);
        devices();
        dataProcessingPtr->halt(true, 5, false, nullptr, wxT("held"));
        const size_t jobStarts = headJobStarts();
        click(control(button, 0));
        ASSERT_TRUE(page->isMoveRunning());
        ASSERT_TRUE(skrvtest::waitFor([&] { return headJobStarts() > jobStarts; }, 30000));
    }
    size_t headJobStarts() const {
        size_t n = 0;
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(in, line);)
            n += line.find("\"dev\":\"scanner\"") != std::string::npos &&
                 line.find("\"ev\":\"block\"") != std::string::npos &&
                 line.find("\"sub\":" + std::to_string(RUVO_BIN_SUBTYPE_STRUCT_JOBSTART) + ",") != std::string::npos;
        return n;
    }
    template <class T = wxWindow>
    T *control(const char *name, int axis = -1) {
        const wxString full = axis < 0 ? wxString(name) : wxString::Format("%s%d", name, axis);
        T *w = dynamic_cast<T *>(page->FindWindow(full));
        EXPECT_NE(w, nullptr) << full;
        return w;
    }
    static void click(wxWindow *w) {
        ASSERT_NE(w, nullptr);
        wxCommandEvent e(wxEVT_BUTTON, w->GetId());
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    std::vector<takenMove> moves() const {
        std::vector<takenMove> out;
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"dev\":\"motion\"") == std::string::npos ||
                line.find("\"ev\":\"block\"") == std::string::npos || line.find("\"sub\":5,") == std::string::npos)
                continue;
            const size_t at = line.find("\"data\":\"");
            if (at == std::string::npos) continue;
            const std::string hex = line.substr(at + 8);
            auto byte = [&](size_t i) { return uint32_t(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16)); };
            takenMove m;
            m.axes = int(byte(0));
            for (int a = 0; a < 4; ++a) {
                const size_t i = 8 + 4 * size_t(a);
                m.target[a] = int32_t(byte(i) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3));
            }
            out.push_back(m);
        }
        return out;
    }

    modalCloser closer;
    fs::path home;
    DrawCanvas *canvas = nullptr;
    wxNotebook *book = nullptr;
    motionNotebookPage *page = nullptr;
};

TEST_F(CanvasMotionTest, TheMotionTabFollowsLayerStepsTheControllerAndShowsItsPositions) {
    start(255 & ~0x80u);
    page = canvas->getMotionPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(book->FindPage(page), wxNOT_FOUND);
    EXPECT_EQ(book->GetPageText(size_t(book->FindPage(page))), "Motion");
    EXPECT_EQ(tabBefore(page), "Layer");
    book->SetSelection(size_t(book->FindPage(page)));
    // Without devices nothing moves, STOP included.
    EXPECT_FALSE(control("m_motionStepFwd", 0)->IsEnabled());
    EXPECT_FALSE(control("m_motionStop")->IsEnabled());

    devices();
    EXPECT_FALSE(control<wxStaticText>("m_axisLabel", 0)->GetLabel().empty()) << "the axes set up after the probe";
    EXPECT_TRUE(control("m_motionStop")->IsEnabled());
    ASSERT_TRUE(control("m_motionStepFwd", 0)->IsEnabled()) << "enabled once the engine opened the devices";
    skrvtest::drainEvents(100);
    EXPECT_TRUE(skrvtest::saveScreenshot(book, (home / "motion_tab.png").string()));

    control<ruvoFloatCtrl>("m_axisValue", 0)->SetValue(2.5);
    click(control("m_motionStepFwd", 0));
    ASSERT_TRUE(skrvtest::waitFor([&] { return !moves().empty() && !page->isMoveRunning(); }, 30000));
    EXPECT_EQ(moves().back().axes, 0x1);
    EXPECT_EQ(moves().back().target[0], 2500);
    ASSERT_TRUE(skrvtest::waitFor([&] { return !page->isMoveActive(); }, 30000));
    skrvtest::drainEvents(100);
    EXPECT_TRUE(control("m_motionStepFwd", 0)->IsEnabled()) << "the controls come back after the move";

    // The controller's report reaches the canvas's readout, no mark dialog open.
    pluginMotionProcessingData *motion = dataProcessingPtr->getMotion(0);
    ASSERT_NE(motion, nullptr);
    motion->library->ruvo_set_config_data(motion->instance, "sim_command", "axis=1,12.5");
    EXPECT_TRUE(skrvtest::waitFor(
        [&] { return control<wxStaticText>("m_axisPosition", 1)->GetLabel().StartsWith("12.500 "); }, 30000))
        << control<wxStaticText>("m_axisPosition", 1)->GetLabel();
}

TEST_F(CanvasMotionTest, TheStartUpFlagLeavesTheTabOut) {
    start((255 & ~0x80u) | 0x400000);
    EXPECT_EQ(canvas->getMotionPage(), nullptr);
    for (size_t i = 0; i < book->GetPageCount(); ++i) EXPECT_NE(book->GetPageText(i), "Motion");
    EXPECT_NE(book->FindWindow("Layer"), nullptr) << "the other pages stay";
    // Reports and new set-ups find no page and do nothing.
    canvas->updateMotionPage();
    canvas->updateAxisPosition(3.0, 0, 1);
    skrvtest::drainEvents(50);
}

TEST_F(CanvasMotionTest, ClosingTheDesignerDuringAMoveWaitsForIt) {
    // The move waits in a halt that lifts 300 ms after the designer is closed.
    ASSERT_NO_FATAL_FAILURE(heldMove("m_motionStepBwd"));
    dataProcessing *engine = dataProcessingPtr;
    const auto begin = std::chrono::steady_clock::now();
    std::thread resume([engine] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine->halt(false, 0, true, nullptr, wxString());
    });
    // The user closes the designer's window.
    ASSERT_NE(mainWindowPtr, nullptr);
    EXPECT_TRUE(mainWindowPtr->Close(false));
    const auto took = std::chrono::steady_clock::now() - begin;
    resume.join();
    skrvtest::drainEvents(200);
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_EQ(mainWindowPtr, nullptr);
    ASSERT_EQ(moves().size(), 1u) << "the move went through before the engine went";
    EXPECT_EQ(moves().back().target[0], -10000);
}

// The host ends the engine during a held move: the engine's stop ends the
// move, which is waited for before the engine goes. (Unstopped, the held
// move would wait for ever: the test's time-out only catches that.)
TEST_F(CanvasMotionTest, TheHostsExitDuringAHeldMoveStopsAndWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(heldMove("m_motionStepFwd"));
    skrv_exit_if();
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_TRUE(moves().empty()) << "the held move was stopped before it reached the controller";
}

// A new project from the menu during a held move: the engine goes only
// after the stopped move's thread has ended.
TEST_F(CanvasMotionTest, ANewProjectDuringAHeldMoveStopsAndWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(heldMove("m_motionStepFwd"));
    wxCommandEvent menu(wxEVT_MENU, ID_MAINWIN_NEW);
    ASSERT_NE(mainWindowPtr, nullptr);
    mainWindowPtr->GetEventHandler()->ProcessEvent(menu);
    EXPECT_FALSE(page->isMoveRunning());
    EXPECT_EQ(dataProcessingPtr, nullptr);
    EXPECT_TRUE(moves().empty()) << "the held move was stopped before it reached the controller";
}

// A host that ends the designer and starts it again in the same process
// gets the element plug-ins loaded anew, without a panel. The motion
// plug-in is set up again in the GUI thread by the new designer's first
// move: the move thread, which binds its own element of the plug-in, must
// never have to make the plug-in's panel window.
TEST_F(CanvasMotionTest, TheFirstMoveOfASecondDesignerMakesNoWindowInTheMoveThread) {
    for (int designer = 0; designer < 2; ++designer) {
        SCOPED_TRACE(designer);
        start(255 & ~0x80u);
        page = canvas->getMotionPage();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(entityHost.newPluginPanel, nullptr);
        madePanel = entityHost.newPluginPanel;
        entityHost.newPluginPanel = panelFromGuiThreadOnly;
        panelsAskedOffGuiThread = 0;
        devices();
        ASSERT_NO_FATAL_FAILURE(stepAndWait("m_motionStepFwd"));
        EXPECT_EQ(panelsAskedOffGuiThread.load(), 0);
        EXPECT_EQ(moves().size(), size_t(designer + 1)) << "each designer's step reached the controller";
        skrv_exit_if();
        ASSERT_EQ(dataProcessingPtr, nullptr);
        skrvtest::drainEvents(200);
    }
}

}  // namespace
