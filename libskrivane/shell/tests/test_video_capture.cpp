// The camera behind the top view, through the Vision menu of the engine's
// own main window, with the simulated video plug-in: frames reach the view,
// the frame interval has its floor, Freeze fetches nothing, manual
// activation waits for the menu check, and a stop ends the thread before the
// plug-in closes.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/menu.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "elements/entityLiveImage.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "shell/placeholders/shell_placeholders.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/mainMenu.h"
#include "shell/window/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

long long msSince(clock_type::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t).count();
}

class VideoCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = fs::path(skrvtest::outDir("video_capture")) / name;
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
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255u, "InitOEMFilePath", noBranding.c_str(), NULL), 1);
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        project = projectDataPtr;
        // The camera sees 40 x 30 mm around the origin.
        writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "sim_video");
        project->settings.imageCaptureX = -20000;
        project->settings.imageCaptureY = 15000;
        project->settings.imageCaptureWidth = 40000;
        project->settings.imageCaptureHeight = 30000;
        setInterval(100);
    }
    void TearDown() override {
        if (switcherPtr) canvas->stopVideo();
        if (project) {
            project->cameraCalib = nullptr;
            project->fiducial = nullptr;
        }
        skrv_exit_if();
        skrvtest::drainEvents(200);
        delete wxConfigBase::Set(nullptr);
        unsetenv("SKRV_SIM_CONFIG_VIDEO");
        unsetenv("SKRV_SIM_DIR");
    }
    // The interval the plug-in reported when the device was opened.
    void setInterval(uint16_t ms) { std::memcpy(project->deviceRuntime.videoCapture.section, &ms, sizeof ms); }
    static void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
    }
    // Frames the simulator delivered so far.
    int frames() const {
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("\"dev\":\"video\"") != std::string::npos && line.find("\"ev\":\"frame\"") != std::string::npos)
                ++n;
        return n;
    }
    std::vector<std::string> videoEvents(const char *which) const {
        std::vector<std::string> out;
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        for (std::string line; std::getline(in, line);)
            if (line.find("\"dev\":\"video\"") != std::string::npos && line.find(which) != std::string::npos)
                out.push_back(line);
        return out;
    }
    bool waitFrames(int n, int ms = 5000) {
        return skrvtest::waitFor([&] { return frames() >= n; }, ms);
    }

    fs::path home;
    DrawCanvas *canvas = nullptr;
    projectData *project = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

// Start Video: frames reach the live image and the top view, which changes
// with the frame; an interval of 10 ms runs at 40.
TEST_F(VideoCaptureTest, StartVideoShowsTheFramesAtTheIntervalFloor) {
    setInterval(10);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(canvas->isCapturing());
    ASSERT_TRUE(waitFrames(2));
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 2000));
    EXPECT_TRUE(hasLiveCameraImage());
    skrvtest::drainEvents(100);
    const wxImage first = canvas->renderImage();
    const int before = frames();
    const auto t = clock_type::now();
    skrvtest::waitFor([] { return false; }, 1000);
    const int perSecond = int((frames() - before) * 1000 / std::max<long long>(msSince(t), 1));
    EXPECT_LE(perSecond, 27);  // 25 a second at most
    EXPECT_GE(perSecond, 5);
    const wxImage later = canvas->renderImage();
    ASSERT_TRUE(first.IsOk() && later.IsOk());
    ASSERT_EQ(first.GetSize(), later.GetSize());
    EXPECT_NE(std::memcmp(first.GetData(), later.GetData(), size_t(first.GetWidth()) * first.GetHeight() * 3), 0);

    // The stop closes the plug-in after the thread ended: no frame follows
    // the exit.
    canvas->stopVideo();
    EXPECT_FALSE(canvas->isCapturing());
    EXPECT_EQ(canvas->getLiveImage(), nullptr);
    EXPECT_FALSE(hasLiveCameraImage());
    std::ifstream in(home / "sim" / "sim_log.jsonl");
    bool exited = false, frameAfterExit = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"dev\":\"video\"") == std::string::npos) continue;
        if (line.find("\"ev\":\"exit\"") != std::string::npos) exited = true;
        if (line.find("\"ev\":\"create\"") != std::string::npos) exited = false;
        if (exited && line.find("\"ev\":\"frame\"") != std::string::npos) frameAfterExit = true;
    }
    EXPECT_TRUE(exited);
    EXPECT_FALSE(frameAfterExit);
}

// Freeze fetches nothing; a stop in a frozen cycle returns at once with
// the thread joined; a start/stop loop leaves nothing behind.
TEST_F(VideoCaptureTest, FreezeAndStoppingInAFrozenCycle) {
    setInterval(40);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(waitFrames(2));
    ASSERT_NE(freezeVideoItem, nullptr);
    freezeVideoItem->Check(true);
    command(ID_MAINWIN_FREEZE_VIDEO);
    skrvtest::waitFor([] { return false; }, 150);
    const int frozen = frames();
    skrvtest::waitFor([] { return false; }, 1000);
    EXPECT_EQ(frames(), frozen);
    freezeVideoItem->Check(false);
    command(ID_MAINWIN_FREEZE_VIDEO);
    EXPECT_TRUE(waitFrames(frozen + 2));

    freezeVideoItem->Check(true);
    command(ID_MAINWIN_FREEZE_VIDEO);
    skrvtest::waitFor([] { return false; }, 100);  // the thread now sleeps its 500 ms
    const auto t = clock_type::now();
    canvas->stopVideo();
    EXPECT_LT(msSince(t), 1200);
    EXPECT_FALSE(canvas->isCapturing());
    freezeVideoItem->Check(false);
    command(ID_MAINWIN_FREEZE_VIDEO);

    for (int i = 0; i < 20; ++i) {
        canvas->startVideo(mainWindowPtr);
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(45));
        canvas->stopVideo();
    }
    EXPECT_FALSE(canvas->isCapturing());
    EXPECT_EQ(videoEvents("\"ev\":\"create\"").size(), videoEvents("\"ev\":\"delete\"").size());
}

// "Display image on manual activation only": off until the item is checked;
// unchecking stops.
TEST_F(VideoCaptureTest, ManualActivationWaitsForTheMenuItem) {
    ASSERT_NE(startVideoItem, nullptr);
    project->settings.settingsFlags |= 0x10;
    startVideoItem->Check(false);
    canvas->startVideo(mainWindowPtr);  // as after a project load
    EXPECT_FALSE(canvas->isCapturing());
    EXPECT_TRUE(startVideoItem->IsEnabled());
    startVideoItem->Check(true);
    command(ID_MAINWIN_START_VIDEO);
    EXPECT_TRUE(canvas->isCapturing());
    EXPECT_TRUE(waitFrames(1));
    startVideoItem->Check(false);
    command(ID_MAINWIN_START_VIDEO);
    EXPECT_FALSE(canvas->isCapturing());
}

// No plug-in of the configured name: off, and the project's calibration
// and fiducial are kept. An init failure shows its code and unchecks the
// item.
TEST_F(VideoCaptureTest, MissingPluginAndInitFailure) {
    char calibration = 0, fiducial = 0;
    project->cameraCalib = reinterpret_cast<cameraCalibData *>(&calibration);
    project->fiducial = reinterpret_cast<fiducialDef *>(&fiducial);
    writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "gone_video");
    command(ID_MAINWIN_START_VIDEO);
    EXPECT_FALSE(canvas->isCapturing());
    EXPECT_EQ(project->cameraCalib, reinterpret_cast<cameraCalibData *>(&calibration));
    EXPECT_EQ(project->fiducial, reinterpret_cast<fiducialDef *>(&fiducial));
    project->cameraCalib = nullptr;
    project->fiducial = nullptr;

    writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "sim_video");
    setenv("SKRV_SIM_CONFIG_VIDEO", "init=23", 1);
    startVideoItem->Check(true);
    const size_t before = boxes.count();
    command(ID_MAINWIN_START_VIDEO);
    EXPECT_FALSE(canvas->isCapturing());
    EXPECT_FALSE(startVideoItem->IsChecked());
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_EQ(boxes.calls().back().caption, "Error");
    EXPECT_EQ(videoEvents("\"ev\":\"create\"").size(), videoEvents("\"ev\":\"delete\"").size());
}

// A selected live image leaves an empty selection when capture stops.
TEST_F(VideoCaptureTest, StoppingClearsASelectedLiveImage) {
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 5000));
    switcherPtr->setSelection(canvas->getLiveImage(), false, true);
    childIterator it;
    ASSERT_EQ(project->selectionGroup->getChild(true, &it), canvas->getLiveImage());
    canvas->stopVideo();
    childIterator again;
    EXPECT_EQ(project->selectionGroup->getChild(true, &again), nullptr);
}

}  // namespace
