// The camera behind the top view and the transfers of marking data to
// storage, in the engine's own main window with the simulated devices.
// Camera: frames reach the view, the frame interval has its floor, Freeze
// fetches nothing, manual activation waits for the menu check, and a stop
// ends the thread before the plug-in closes. Storage: the file, the card
// passes and what each returns.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "marking/dataProcessing.h"
#include "canvas/DlgSendNamedData.h"
#include "elements/entityLiveImage.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "marking/vision/visionLock.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "model/shellIds.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_unicode.h"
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

std::vector<std::pair<int, int>> resultEvents;  // (a, b) of event 30
void onResult(int code, int a, int b, int, int, double, void *, void *) {
    if (code == 30) resultEvents.emplace_back(a, b);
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
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255u, "InitOEMFilePath", noBranding.c_str(), "InitResCallback2", &onResult, NULL), 1);
        resultEvents.clear();
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        project = projectDataPtr;
        // The simulated camera, started by Start Video; it sees 40 x 30 mm
        // around the origin.
        writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "sim_video");
        project->settings.settingsFlags &= ~0x10u;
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
    // The simulator log lines of a device and event.
    std::vector<std::string> simLines(const char *dev, const char *ev) const {
        std::vector<std::string> out;
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        const std::string d = std::string("\"dev\":\"") + dev + "\"", e = std::string("\"ev\":\"") + ev + "\"";
        for (std::string line; std::getline(in, line);)
            if (line.find(d) != std::string::npos && line.find(e) != std::string::npos) out.push_back(line);
        return out;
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
    // A clock of the test's own for the capture thread: only its sleeps
    // move it, and they are counted (the frozen half-second ones apart).
    // Shared with the thread: a failed assertion leaves the camera on until
    // TearDown stops it.
    struct countedClock {
        std::atomic<int64_t> now{0};
        std::atomic<int> sleeps{0}, frozenSleeps{0};
        // The shortest and longest sleep the thread asked for.
        std::atomic<int> shortest{INT32_MAX}, longest{0};
    };
    std::shared_ptr<countedClock> useCountedClock() {
        auto clock = std::make_shared<countedClock>();
        canvas->setCaptureClock([clock] { return clock->now.load(); },
                                [clock](int ms) {
                                    clock->now += ms;
                                    ++clock->sleeps;
                                    if (ms < clock->shortest) clock->shortest = ms;
                                    if (ms > clock->longest) clock->longest = ms;
                                    if (ms == 500) ++clock->frozenSleeps;
                                    std::this_thread::yield();
                                });
        return clock;
    }
    // The default only catches a hang.
    bool waitFrames(int n, int ms = 30000) {
        return skrvtest::waitFor([&] { return frames() >= n; }, ms);
    }

    fs::path home;
    DrawCanvas *canvas = nullptr;
    projectData *project = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

// Start Video: frames reach the live image and the top view, which changes
// with the frame; the stop ends the thread before the plug-in closes.
TEST_F(VideoCaptureTest, StartVideoShowsTheFrames) {
    setInterval(10);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(canvas->isCapturing());
    ASSERT_TRUE(waitFrames(2));
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000));
    EXPECT_TRUE(hasLiveCameraImage());
    skrvtest::drainEvents(100);
    const wxImage first = canvas->renderImage();
    // The frames keep coming.
    const int before = frames();
    ASSERT_TRUE(waitFrames(before + 5));
    skrvtest::drainEvents(100);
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

// The interval the plug-in reports is the shortest time between two
// fetches, and never below 40 ms (at most 25 frames a second). On a clock
// of the test's own that only the capture thread's sleeps move, fetches
// take no time, so a thread that keeps the interval asks for exactly one
// interval's sleep between two fetches, however busy the machine is.
TEST_F(VideoCaptureTest, FramesComeAtTheIntervalAndNeverFasterThanItsFloor) {
    struct row {
        uint16_t reported;
        int64_t interval;
    };
    for (const row r : {row{0, 40}, row{10, 40}, row{40, 40}, row{100, 100}}) {
        SCOPED_TRACE(r.reported);
        const auto clock = useCountedClock();
        const int before = frames();
        const size_t startsBefore = videoEvents("\"ev\":\"init\"").size();
        setInterval(r.reported);
        canvas->startVideo(mainWindowPtr);
        ASSERT_TRUE(canvas->isCapturing());
        ASSERT_TRUE(waitFrames(before + 12));
        canvas->stopVideo();  // joins the thread: the clock stands still from here
        canvas->setCaptureClock(nullptr, nullptr);
        const int64_t fetched = frames() - before;
        ASSERT_GE(videoEvents("\"ev\":\"init\"").size(), startsBefore + 1);
        // Every pause between two fetches is the whole interval, its floor
        // applied, and there is a pause per frame at most: no busy waiting.
        EXPECT_EQ(clock->shortest.load(), r.interval);
        EXPECT_EQ(clock->longest.load(), r.interval);
        EXPECT_LE(clock->sleeps.load(), fetched);
    }
}

// Freeze fetches nothing; a stop in a frozen cycle returns at once with
// the thread joined; a start/stop loop leaves nothing behind.
TEST_F(VideoCaptureTest, FreezeAndStoppingInAFrozenCycle) {
    // The frozen thread's half-second sleeps, counted on the test's clock,
    // are the events to wait for instead of real time.
    const auto clock = useCountedClock();
    setInterval(40);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(waitFrames(2));
    ASSERT_NE(freezeVideoItem, nullptr);
    freezeVideoItem->Check(true);
    command(ID_MAINWIN_FREEZE_VIDEO);
    // A fetch under way when the freeze came ends before the first frozen
    // sleep; none follows.
    ASSERT_TRUE(skrvtest::waitFor([&] { return clock->frozenSleeps >= 1; }, 30000));
    const int frozen = frames();
    ASSERT_TRUE(skrvtest::waitFor([&] { return clock->frozenSleeps >= 6; }, 30000));
    EXPECT_EQ(frames(), frozen);
    freezeVideoItem->Check(false);
    command(ID_MAINWIN_FREEZE_VIDEO);
    EXPECT_TRUE(waitFrames(frozen + 2));
    canvas->stopVideo();
    canvas->setCaptureClock(nullptr, nullptr);

    // A frozen thread sleeps half a second at a time: a stop wakes it. A
    // hundred frozen starts and stops that each slept it out would take
    // 50 s, beyond the 30 s that only a hang takes.
    freezeVideoItem->Check(true);
    command(ID_MAINWIN_FREEZE_VIDEO);
    const auto t = clock_type::now();
    for (int i = 0; i < 100; ++i) {
        canvas->startVideo(mainWindowPtr);
        ASSERT_TRUE(canvas->isCapturing());
        canvas->stopVideo();
    }
    EXPECT_LT(msSince(t), 30000);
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

// A source that opens but delivers no frame (the build's test video cut
// behind its header: no frame left in it) unticks Start Video and says why,
// once; the camera dialogs then say it is not running.
TEST_F(VideoCaptureTest, ASourceWithoutFramesUnticksStartVideoAndSaysWhy) {
    std::string avi;
    {
        std::ifstream in(fs::path(engineLibraryDir().utf8_string()) / "skrv_testvideo.avi", std::ios::binary);
        avi.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t frames = avi.find("movi");
    ASSERT_NE(frames, std::string::npos);
    const fs::path empty = home / "no_frames.avi";
    std::ofstream(empty, std::ios::binary) << avi.substr(0, frames + 4);
    setenv("SKRV_CAMERA_SOURCE", empty.c_str(), 1);
    writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "video_opencv");
    ASSERT_NE(startVideoItem, nullptr);
    startVideoItem->Check(true);
    const size_t before = boxes.count();
    command(ID_MAINWIN_START_VIDEO);
    EXPECT_TRUE(canvas->isCapturing());  // the file opened
    const bool stopped = skrvtest::waitFor([&] { return !canvas->isCapturing(); }, 30000);
    unsetenv("SKRV_CAMERA_SOURCE");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(startVideoItem->IsChecked());
    EXPECT_FALSE(hasLiveCameraImage());
    skrvtest::drainEvents(300);
    ASSERT_EQ(boxes.count(), before + 1);
    const ruvoMessageBoxCall said = boxes.calls().back();
    EXPECT_EQ(said.caption, "Error");
    EXPECT_NE(said.message.Find("delivers no picture"), wxNOT_FOUND) << said.message;
    EXPECT_NE(said.message.Find("Could not read from file"), wxNOT_FOUND) << said.message;

    command(ID_MAINWIN_CALIB_CAMERA);
    ASSERT_EQ(boxes.count(), before + 2);
    EXPECT_NE(boxes.calls().back().message.Find("camera is not running"), wxNOT_FOUND);
}

// A selected live image leaves an empty selection when capture stops.
TEST_F(VideoCaptureTest, StoppingClearsASelectedLiveImage) {
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000));
    switcherPtr->setSelection(canvas->getLiveImage(), false, true);
    childIterator it;
    ASSERT_EQ(project->selectionGroup->getChild(true, &it), canvas->getLiveImage());
    canvas->stopVideo();
    childIterator again;
    EXPECT_EQ(project->selectionGroup->getChild(true, &again), nullptr);
}

// The designer's default settings: the OpenCV camera plays the test video
// beside the engine once Start Video is checked, and the view moves.
TEST_F(VideoCaptureTest, TheDefaultSettingsShowTheTestVideo) {
    skrv_exit_if();
    skrvtest::drainEvents(200);
    int count = 0;
    const std::string noBranding = (home / "no-skrv.oem").string();
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255u, "InitOEMFilePath", noBranding.c_str(), "InitPostDefault", 1,
                           NULL),
              1);
    canvas = switcherPtr->getDrawCanvas();
    project = projectDataPtr;
    skrvtest::drainEvents(200);
    EXPECT_EQ(readTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES), "video_opencv");
    EXPECT_FALSE(canvas->isCapturing());  // manual activation
    ASSERT_NE(startVideoItem, nullptr);
    startVideoItem->Check(true);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(canvas->isCapturing());
    // The picture the live image holds moves on with the video. The live
    // image comes before its first frame: wait for the frame.
    auto picture = [&] {
        entityLiveImage *live = canvas->getLiveImage();
        if (!live) return wxImage();
        live->lock();
        std::unique_ptr<wxImage> copy(live->copyOriginalImage());
        live->unlock();
        return copy ? *copy : wxImage();
    };
    ASSERT_TRUE(skrvtest::waitFor([&] { return picture().IsOk(); }, 30000));
    const wxImage first = picture();
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetSize(), wxSize(320, 240));
    EXPECT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage later = picture();
            return later.IsOk() && later.GetSize() == first.GetSize() &&
                   std::memcmp(first.GetData(), later.GetData(), size_t(first.GetWidth()) * first.GetHeight() * 3) != 0;
        },
        30000));
    canvas->stopVideo();
    startVideoItem->Check(false);
}

// "Modify live background" with the designer's looped test video. The
// canvas menu offers it while the camera shows a picture in the top view to
// a user who may edit the geometry; chosen, the picture alone becomes the
// selection (the tree keeps its elements) and the property panel moves and
// sizes it through the camera area, where the following frames stay.
TEST_F(VideoCaptureTest, ModifyLiveBackgroundMovesAndSizesThePicture) {
    skrv_exit_if();
    skrvtest::drainEvents(200);
    int count = 0;
    const std::string noBranding = (home / "no-skrv.oem").string();
    ASSERT_EQ(
        skrv_init_if(&count, "InitShowUI", 255u, "InitOEMFilePath", noBranding.c_str(), "InitPostDefault", 1, NULL), 1);
    canvas = switcherPtr->getDrawCanvas();
    project = projectDataPtr;
    skrvtest::drainEvents(200);
    switcherPtr->mayEditGeometry = true;
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
    const int inTree = project->rootGroup->getChildCount();
    auto offered = [&] {
        std::unique_ptr<wxMenu> menu(canvas->buildContextMenu(false));
        wxMenuItem *item = menu->FindItem(CANVAS_MENU_LIVE_BACKGROUND);
        return item != nullptr && item->IsEnabled();
    };
    auto choose = [&] {
        // As the context menu delivers the chosen entry.
        wxCommandEvent event(wxEVT_MENU, CANVAS_MENU_LIVE_BACKGROUND);
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
        skrvtest::drainEvents(50);
    };
    auto selected = [&] {
        std::vector<entityBase *> out;
        childIterator it;
        for (entityBase *e = project->selectionGroup->getChild(true, &it); e;
             e = project->selectionGroup->getChild(false, &it))
            out.push_back(e);
        return out;
    };

    // No camera picture: not offered, and the command selects nothing.
    EXPECT_FALSE(offered());
    choose();
    EXPECT_TRUE(selected().empty());

    startVideoItem->Check(true);
    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000));
    entityLiveImage *live = canvas->getLiveImage();
    EXPECT_TRUE(offered());
    switcherPtr->mayEditGeometry = false;
    EXPECT_FALSE(offered()) << "a user without the editing right";
    switcherPtr->mayEditGeometry = true;

    // Chosen with the rectangle selected: the picture alone, outside the tree.
    switcherPtr->selectElement(project->rootGroup->children.front(), true, false);
    ASSERT_EQ(selected().size(), 1u);
    choose();
    ASSERT_EQ(selected(), std::vector<entityBase *>{live});
    EXPECT_EQ(project->rootGroup->getChildCount(), inTree);
    EXPECT_EQ(live->parent, nullptr);

    // The panel shows the camera area and moves it: the top-left corner by
    // 5 mm to the right and 3 mm down, one undo step each.
    projectSettings &s = project->settings;
    const int x0 = s.imageCaptureX, y0 = s.imageCaptureY, w0 = s.imageCaptureWidth, h0 = s.imageCaptureHeight;
    ASSERT_GT(w0, 0);
    ASSERT_GT(h0, 0);
    const DrawCanvas::geometryControls &g = canvas->getGeometryControls();
    ASSERT_NE(g.position[0], nullptr);
    EXPECT_NEAR(g.position[0]->GetValueUnlimited(), x0 / 1000.0, 1e-3);
    EXPECT_NEAR(g.position[1]->GetValueUnlimited(), y0 / 1000.0, 1e-3);
    const size_t steps = project->undoStepNames ? project->undoStepNames->size() : 0;
    auto type = [](ruvoFloatCtrl *field, double value) {
        field->SetValue(value);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->ProcessWindowEvent(enter);
        skrvtest::drainEvents(50);
    };
    type(g.position[0], x0 / 1000.0 + 5);
    type(g.position[1], y0 / 1000.0 - 3);
    EXPECT_EQ(s.imageCaptureX, x0 + 5000);
    EXPECT_EQ(s.imageCaptureY, y0 - 3000);
    EXPECT_EQ(s.imageCaptureWidth, w0);
    ASSERT_TRUE(project->undoStepNames);
    EXPECT_EQ(project->undoStepNames->size(), steps + 2);
    EXPECT_EQ(project->undoStepNames->back(), "Translate");
    // Twice the width with the aspect kept: twice the height too.
    ASSERT_NE(g.keepAspect, nullptr);
    g.keepAspect->SetValue(true);
    type(g.size[0], 2 * w0 / 1000.0);
    EXPECT_EQ(s.imageCaptureWidth, 2 * w0);
    EXPECT_EQ(s.imageCaptureHeight, 2 * h0);
    EXPECT_EQ(s.imageCaptureX, x0 + 5000) << "the area keeps its top-left corner";

    // The following frames are drawn over the new area; the rectangle in
    // the tree has not moved.
    auto picture = [&] {
        live->lock();
        std::unique_ptr<wxImage> copy(live->copyOriginalImage());
        live->unlock();
        return copy ? *copy : wxImage();
    };
    const wxImage before = picture();
    const size_t bytes = size_t(before.GetWidth()) * before.GetHeight() * 3;
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage later = picture();
            return later.IsOk() && before.IsOk() && later.GetSize() == before.GetSize() &&
                   std::memcmp(before.GetData(), later.GetData(), bytes) != 0;
        },
        30000));
    skrvtest::drainEvents(100);
    live->lock();
    const drvx_point tl = live->cornerTopLeft, br = live->cornerBottomRight;
    live->unlock();
    EXPECT_NEAR(tl.x, (x0 + 5000) / 1000.0, 1e-3);
    EXPECT_NEAR(tl.y, (y0 - 3000) / 1000.0, 1e-3);
    EXPECT_NEAR(br.x - tl.x, 2 * w0 / 1000.0, 1e-3);
    EXPECT_NEAR(tl.y - br.y, 2 * h0 / 1000.0, 1e-3);
    // Dragged with the mouse, 10 mm to the right and 4 mm up: the area
    // follows by what the pointer travelled, to the pixel.
    {
        const int cx = s.imageCaptureX, cy = s.imageCaptureY;
        const int H = canvas->GetClientSize().y;
        // A known view: 3 pixels a millimetre, the origin in the middle.
        canvas->transform().zoom = 3.0;
        canvas->transform().offsetX = canvas->GetClientSize().x / 2;
        canvas->transform().offsetY = H / 2;
        canvas->refreshView(false);
        const viewTransform &t = canvas->getTransform();
        // Off the middle, where the rotation centre's marker sits, and clear
        // of the rectangle.
        const double mx = tl.x + (br.x - tl.x) * 0.15, my = tl.y - (tl.y - br.y) * 0.15;
        const wxSize view = canvas->GetClientSize();
        ASSERT_TRUE(wxRect(view).Contains(t.worldToScreenX(mx + 10), H - t.worldToScreenY(my + 4)));
        ASSERT_TRUE(wxRect(view).Contains(t.worldToScreenX(mx), H - t.worldToScreenY(my)));
        auto at = [&](int type, double x, double y, bool left) {
            skrvtest::sendMouse(canvas, type, t.worldToScreenX(x), H - t.worldToScreenY(y), left);
        };
        at(wxEVT_MOTION, mx, my, false);
        at(wxEVT_LEFT_DOWN, mx, my, true);
        at(wxEVT_MOTION, mx + 5, my + 2, true);
        at(wxEVT_MOTION, mx + 10, my + 4, true);
        at(wxEVT_LEFT_UP, mx + 10, my + 4, false);
        skrvtest::drainEvents(50);
        const double pixel = 1000.0 / t.zoom + 1;
        EXPECT_NEAR(s.imageCaptureX - cx, 10000, 2 * pixel);
        EXPECT_NEAR(s.imageCaptureY - cy, 4000, 2 * pixel);
        ASSERT_EQ(selected(), std::vector<entityBase *>{live});
        // The next frame is drawn there.
        EXPECT_TRUE(skrvtest::waitFor(
            [&] {
                live->lock();
                const double x = live->cornerTopLeft.x;
                live->unlock();
                return std::fabs(x - s.imageCaptureX / 1000.0) < 1e-3;
            },
            30000));
    }
    // The size handles change the camera area too: each corner handle
    // dragged 6 mm outwards and 3 mm up grows the picture by what the
    // pointer travelled while the opposite corner stays, and the next frame
    // is laid there (the picture's own matrix would be reset by it).
    {
        const int H = canvas->GetClientSize().y;
        const wxSize view = canvas->GetClientSize();
        // The whole area in view, its centre in the middle.
        const double w = s.imageCaptureWidth / 1000.0, h = s.imageCaptureHeight / 1000.0;
        canvas->transform().zoom = 0.5 * std::min(view.x / w, view.y / h);
        canvas->transform().offsetX =
            view.x / 2 - int(std::lround((s.imageCaptureX / 1000.0 + w / 2) * canvas->transform().zoom));
        canvas->transform().offsetY =
            H / 2 - int(std::lround((s.imageCaptureY / 1000.0 - h / 2) * canvas->transform().zoom));
        canvas->refreshView(false);
        // Drawn before the pointer comes, as a user sees the view first.
        canvas->Update();
        skrvtest::drainEvents(50);
        const viewTransform &t = canvas->getTransform();
        const double pixel = 1.0 / t.zoom + 1e-3;  // mm
        struct handleCase {
            const char *name;
            bool maxCorner;  // the top-right handle (else the bottom-left)
            double dx, dy;   // the drag in mm
        };
        for (const handleCase &c : {handleCase{"top-right", true, 6, 3}, handleCase{"bottom-left", false, -6, -3}}) {
            SCOPED_TRACE(c.name);
            const double x = s.imageCaptureX / 1000.0, y = s.imageCaptureY / 1000.0;
            const double aw = s.imageCaptureWidth / 1000.0, ah = s.imageCaptureHeight / 1000.0;
            // The handle sits outside the corner, 5 pixels off each edge.
            const int hx = c.maxCorner ? t.worldToScreenX(x + aw) + 5 : t.worldToScreenX(x) - 5;
            const int hy = c.maxCorner ? t.worldToScreenY(y) + 5 : t.worldToScreenY(y - ah) - 5;
            ASSERT_TRUE(wxRect(view).Contains(hx, H - hy));
            const int ddx = int(std::lround(c.dx * t.zoom)), ddy = int(std::lround(c.dy * t.zoom));
            // The pointer comes to the handle and rests on it.
            skrvtest::sendMouse(canvas, wxEVT_MOTION, hx - 1, H - hy, false);
            skrvtest::drainEvents(20);
            skrvtest::sendMouse(canvas, wxEVT_MOTION, hx, H - hy, false);
            skrvtest::sendMouse(canvas, wxEVT_LEFT_DOWN, hx, H - hy, true);
            skrvtest::sendMouse(canvas, wxEVT_MOTION, hx + ddx / 2, H - (hy + ddy / 2), true);
            skrvtest::sendMouse(canvas, wxEVT_MOTION, hx + ddx, H - (hy + ddy), true);
            skrvtest::sendMouse(canvas, wxEVT_LEFT_UP, hx + ddx, H - (hy + ddy), false);
            skrvtest::drainEvents(50);
            ASSERT_EQ(selected(), std::vector<entityBase *>{live});
            const double nx = s.imageCaptureX / 1000.0, ny = s.imageCaptureY / 1000.0;
            const double nw = s.imageCaptureWidth / 1000.0, nh = s.imageCaptureHeight / 1000.0;
            if (c.maxCorner) {
                // The bottom-left corner stays.
                EXPECT_NEAR(nx, x, 1e-3);
                EXPECT_NEAR(ny - nh, y - ah, 2 * pixel);
                EXPECT_NEAR(nw, aw + c.dx, 2 * pixel);
                EXPECT_NEAR(ny, y + c.dy, 2 * pixel);
            } else {
                // The top-right corner stays.
                EXPECT_NEAR(nx + nw, x + aw, 2 * pixel);
                EXPECT_NEAR(ny, y, 1e-3);
                EXPECT_NEAR(nx, x + c.dx, 2 * pixel);
                EXPECT_NEAR(nh, ah - c.dy, 2 * pixel);
            }
            // The next frame is laid over the new area.
            const wxImage shown = picture();
            ASSERT_TRUE(skrvtest::waitFor(
                [&] {
                    const wxImage later = picture();
                    return later.IsOk() && shown.IsOk() && later.GetSize() == shown.GetSize() &&
                           std::memcmp(shown.GetData(), later.GetData(),
                                       size_t(shown.GetWidth()) * shown.GetHeight() * 3) != 0;
                },
                30000));
            skrvtest::drainEvents(50);
            live->lock();
            const drvx_point ftl = live->cornerTopLeft, fbr = live->cornerBottomRight;
            live->unlock();
            EXPECT_NEAR(ftl.x, nx, 1e-3);
            EXPECT_NEAR(ftl.y, ny, 1e-3);
            EXPECT_NEAR(fbr.x, nx + nw, 1e-3);
            EXPECT_NEAR(fbr.y, ny - nh, 1e-3);
        }
        // Undo gives back the area before the last drag, Redo the dragged
        // one, and the frames follow.
        const int dragged[4] = {s.imageCaptureX, s.imageCaptureY, s.imageCaptureWidth, s.imageCaptureHeight};
        ASSERT_TRUE(project->undoStepNames && !project->undoStepNames->empty());
        EXPECT_EQ(project->undoStepNames->back(), "Scale");
        command(ID_MAINWIN_UNDO);
        skrvtest::drainEvents(100);
        EXPECT_NE(s.imageCaptureX, dragged[0]);
        EXPECT_EQ(s.imageCaptureY, dragged[1]);
        EXPECT_EQ(s.imageCaptureX + s.imageCaptureWidth, dragged[0] + dragged[2]);
        EXPECT_LT(s.imageCaptureHeight, dragged[3]);
        EXPECT_TRUE(skrvtest::waitFor(
            [&] {
                live->lock();
                const double x = live->cornerTopLeft.x;
                live->unlock();
                return std::fabs(x - s.imageCaptureX / 1000.0) < 1e-3;
            },
            30000));
        command(ID_MAINWIN_REDO);
        skrvtest::drainEvents(100);
        EXPECT_EQ(s.imageCaptureX, dragged[0]);
        EXPECT_EQ(s.imageCaptureY, dragged[1]);
        EXPECT_EQ(s.imageCaptureWidth, dragged[2]);
        EXPECT_EQ(s.imageCaptureHeight, dragged[3]);
        EXPECT_EQ(canvas->getLiveImage(), live);
        choose();
        ASSERT_EQ(selected(), std::vector<entityBase *>{live});
    }
    const entityBase *rectangle = project->rootGroup->children.front();
    EXPECT_NEAR(rectangle->cornerTopLeft.x, -5.0, 1e-3);
    skrvtest::saveScreenshot(shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host,
                             (home / "live_background.png").string());

    // Delete with the picture selected drops it from the selection only:
    // the camera keeps showing it, the tree keeps its rectangle.
    command(ID_MAINWIN_DELETE);
    skrvtest::drainEvents(100);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(canvas->getLiveImage(), live);
    EXPECT_EQ(project->rootGroup->getChildCount(), inTree);
    const wxImage afterDelete = picture();
    EXPECT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage later = picture();
            return later.IsOk() && afterDelete.IsOk() && later.GetSize() == afterDelete.GetSize() &&
                   std::memcmp(afterDelete.GetData(), later.GetData(),
                               size_t(afterDelete.GetWidth()) * afterDelete.GetHeight() * 3) != 0;
        },
        30000));

    // Undo while the picture is selected rebuilds the tree around it; the
    // camera keeps its picture.
    choose();
    ASSERT_EQ(selected(), std::vector<entityBase *>{live});
    command(ID_MAINWIN_UNDO);
    skrvtest::drainEvents(100);
    EXPECT_EQ(canvas->getLiveImage(), live);
    EXPECT_EQ(project->rootGroup->getChildCount(), inTree);

    // Stopping the camera leaves nothing selected.
    choose();
    ASSERT_EQ(selected(), std::vector<entityBase *>{live});
    canvas->stopVideo();
    startVideoItem->Check(false);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(offered());
}

// Transfers to storage: scanner heads 0 and 1 with the simulated card and a
// rectangle to send.
class StorageTest : public VideoCaptureTest {
  protected:
    void SetUp() override {
        VideoCaptureTest::SetUp();
        writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "");
        for (int h : {0, 1}) {
            writeTextField(project->settings.scannerControllerName[h], SKRV_NAME_FIELD_BYTES, "sim_scanner");
            project->cardState[h] = 1;
            project->scannerCapabilities[h] = 0x400 | 0x800 | 0x10000;
        }
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &call) {
            dialogs.push_back(call);
            wxArrayString answer;
            if (!answers.empty()) {
                if (!answers.front().empty()) answer.Add(wxString::FromUTF8(answers.front().c_str()));
                answers.pop_front();
            }
            return answer;
        });
    }
    void TearDown() override {
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        unsetenv("SKRV_SIM_CONFIG_SCANNER");
        VideoCaptureTest::TearDown();
    }
    int send(int mode, const std::string &text) {
        return canvas->sendMarkDataNotify(mode, wxString::FromUTF8(text.c_str()), project->rootGroup,
                                          project->selectionGroup, -1);
    }
    // The create flags of every scanner instance opened for storage.
    std::vector<std::string> storageOpens() const {
        std::vector<std::string> out;
        for (const std::string &l : simLines("scanner", "create"))
            if (l.find("\"flags\":4") != std::string::npos || l.find("\"flags\":8") != std::string::npos ||
                l.find("\"flags\":16") != std::string::npos)
                out.push_back(l);
        return out;
    }
    static long long fieldOf(const std::string &line, const char *key) {
        const std::string k = std::string("\"") + key + "\":";
        const size_t at = line.find(k);
        return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + k.size());
    }
    // The line with which the storage instance of open was deleted; "" while it is open.
    std::string closingOf(const std::string &open) const {
        for (const std::string &d : simLines("scanner", "delete"))
            if (fieldOf(d, "inst") == fieldOf(open, "inst")) return d;
        return std::string();
    }
    // Where line stands in the simulator log (its lines are in the order of the events).
    size_t logPosition(const std::string &line) const {
        std::ifstream in(home / "sim" / "sim_log.jsonl");
        size_t n = 0;
        for (std::string l; std::getline(in, l); ++n)
            if (l == line) return n;
        return n;
    }

    std::vector<ruvoFileDialogCall> dialogs;
    std::deque<std::string> answers;
};

// Mode 4: an empty text asks for the file, which the card writes; folder and
// name are remembered; a given path writes without a dialog and changes
// neither. An open marking engine is closed first.
TEST_F(StorageTest, WritingDataIntoAFile) {
    ASSERT_EQ(switcherPtr->openDevicesWithProgress(), RUVO_OK);
    ASSERT_NE(dataProcessingPtr, nullptr);
    const fs::path chosen = home / "out" / "job.dat";
    fs::create_directories(chosen.parent_path());
    answers.push_back(chosen.string());
    EXPECT_EQ(send(4, ""), RUVO_OK);
    EXPECT_EQ(dataProcessingPtr, nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Data storage location");
    EXPECT_EQ(dialogs[0].wildcard, "All files|*");
    EXPECT_EQ(dialogs[0].style, long(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    ASSERT_TRUE(fs::exists(chosen));
    EXPECT_GT(fs::file_size(chosen), 32u);
    EXPECT_EQ(canvas->getStorageDirectory(), wxString::FromUTF8(chosen.parent_path().c_str()));
    EXPECT_EQ(canvas->getStorageFileName(), "job.dat");
    ASSERT_EQ(resultEvents.size(), 1u);
    EXPECT_EQ(resultEvents[0], std::make_pair(1, 4));
    EXPECT_EQ(storageOpens().size(), 2u);  // one pass over both heads

    // The cancelled dialog gives 3.
    answers.push_back("");
    EXPECT_EQ(send(4, ""), RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(resultEvents.back(), std::make_pair(3, 4));

    // A given path: no dialog, nothing remembered.
    const fs::path given = home / "given.dat";
    EXPECT_EQ(send(4, given.string()), RUVO_OK);
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(fs::exists(given));
    EXPECT_EQ(canvas->getStorageFileName(), "job.dat");

    // Pilot data: the project's outline goes the same way.
    const fs::path pilot = home / "pilot.dat";
    EXPECT_EQ(canvas->sendPilotData(4, wxString::FromUTF8(pilot.c_str())), RUVO_OK);
    EXPECT_TRUE(fs::exists(pilot));
    EXPECT_EQ(resultEvents.back(), std::make_pair(1, 4));
}

// Modes 8 and 16 with a name go card by card: each pass with only its head
// open, 500 ms apart; without a capable card nothing is sent and the result
// is 1.
TEST_F(StorageTest, StoringOnTheCardsCardByCard) {
    project->scannerCapabilities[1] = 0x800;
    EXPECT_EQ(send(8, ""), RUVO_OK);
    std::vector<std::string> opens = storageOpens();
    ASSERT_EQ(opens.size(), 2u);
    // The second card opens after the first closed and the pause.
    const std::string firstClosed = closingOf(opens[0]);
    ASSERT_FALSE(firstClosed.empty());
    EXPECT_GE(fieldOf(opens[1], "t") - fieldOf(firstClosed, "t"), 500);
    EXPECT_FALSE(simLines("scanner", "stored").empty());

    const size_t before = storageOpens().size();
    EXPECT_EQ(send(16, "lot7"), RUVO_OK);
    EXPECT_EQ(storageOpens().size(), before + 2);
    const std::vector<std::string> stored = simLines("scanner", "stored");
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.back().find("\"name\":\"lot7\""), std::string::npos) << stored.back();
    EXPECT_NE(stored.back().find("\"mode\":16"), std::string::npos);

    // No capable card.
    project->scannerCapabilities[0] = project->scannerCapabilities[1] = 0x400;
    const size_t none = storageOpens().size();
    EXPECT_EQ(send(8, ""), RUVO_OK);
    EXPECT_EQ(storageOpens().size(), none);
}

// The menu's named transfer asks for the name with the named-data dialog,
// which opens with the name and full-data choice of the last time; Cancel
// sends nothing; OK keeps both in the machine settings file.
TEST_F(StorageTest, NamedTransferAsksForTheNameAndRemembersIt) {
    struct shown {
        wxString title, name;
        bool fullData = false;
    };
    std::vector<shown> seen;
    // Answers the dialog once it is up: fills in name and choice, then presses button.
    auto answer = [&](int button, const wxString &name, bool fullData) {
        wxTheApp->CallAfter([&seen, button, name, fullData] {
            for (wxWindow *w : wxTopLevelWindows) {
                auto *dialog = dynamic_cast<DlgSendNamedData *>(w);
                if (!dialog || !dialog->IsModal()) continue;
                seen.push_back({dialog->GetTitle(), dialog->m_nameCtrl->GetValue(), dialog->m_fullDataBox->GetValue()});
                dialog->m_nameCtrl->SetValue(name);
                dialog->m_fullDataBox->SetValue(fullData);
                wxCommandEvent press(wxEVT_BUTTON, button);
                dialog->GetEventHandler()->ProcessEvent(press);
            }
        });
    };
    auto storedMachineName = [] {
        machineSettings loaded{};
        EXPECT_TRUE(loadMachineSettings(&loaded, false));
        return std::make_pair(ruvo_unicode_charToStringUTF16BE(loaded.lastStorageName, 150),
                              loaded.sendFullDataToAllCards);
    };

    answer(wxID_CANCEL, "never", true);
    command(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Please specify a name for storage of data");
    EXPECT_EQ(seen[0].name, "");
    EXPECT_TRUE(storageOpens().empty());
    ASSERT_FALSE(resultEvents.empty());
    EXPECT_EQ(resultEvents.back(), std::make_pair(int(RUVO_ERROR_NO_DEVICE), 16));
    EXPECT_EQ(storedMachineName().first, "");

    // Without full data: one pass over both heads, under the name.
    answer(wxID_OK, "lot 8", false);
    command(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA);
    EXPECT_EQ(resultEvents.back(), std::make_pair(int(RUVO_OK), 16));
    std::vector<std::string> opens = storageOpens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_LT(logPosition(opens[1]), logPosition(closingOf(opens[0]))) << "both cards open at once";
    const std::vector<std::string> stored = simLines("scanner", "stored");
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.back().find("\"name\":\"lot 8\""), std::string::npos) << stored.back();
    EXPECT_EQ(storedMachineName(), std::make_pair(wxString("lot 8"), uint8_t(0)));

    // The next time the dialog proposes it; full data goes card by card.
    answer(wxID_OK, "lot 9", true);
    command(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, "lot 8");
    EXPECT_FALSE(seen[2].fullData);
    opens = storageOpens();
    ASSERT_EQ(opens.size(), 4u);
    EXPECT_GE(fieldOf(opens[3], "t") - fieldOf(opens[2], "t"), 500);
    EXPECT_EQ(storedMachineName(), std::make_pair(wxString("lot 9"), uint8_t(1)));

    // A name longer than the field keeps 149 characters, and a terminator.
    const wxString longName(wxUniChar('n'), 160);
    answer(wxID_OK, longName, true);
    command(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[3].fullData);
    EXPECT_EQ(storedMachineName().first, longName.Left(149));
    EXPECT_EQ(project->machine.lastStorageName[298], 0);
    EXPECT_EQ(project->machine.lastStorageName[299], 0);
}

// Devices that cannot be opened give 3, in a single pass and per card.
TEST_F(StorageTest, DevicesThatFailToOpen) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=23", 1);
    EXPECT_EQ(send(4, (home / "never.dat").string()), RUVO_ERROR_NO_DEVICE);
    EXPECT_FALSE(fs::exists(home / "never.dat"));
    EXPECT_EQ(send(8, ""), RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(dataProcessingPtr, nullptr);
}

}  // namespace

namespace {

int releasedCalibrations = 0;
void countCalibrationRelease(cameraCalibData *) { ++releasedCalibrations; }

}  // namespace

// False colours recolour the live image only while there is one; a banded
// palette goes with its image. Dropping the calibration while frames arrive
// releases it once, resets the live image's crop and updates the menu.
TEST_F(VideoCaptureTest, FalseColoursAndDroppingTheCalibration) {
    g_falseColourPalette = nullptr;
    command(ID_MAINWIN_FALSE_COLOUR_FIRST + 3);
    EXPECT_EQ(g_falseColourPalette.load(), nullptr) << "no video, no change";

    command(ID_MAINWIN_START_VIDEO);
    ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000));
    command(ID_MAINWIN_FALSE_COLOUR_FIRST + 4);
    EXPECT_EQ(g_falseColourPalette.load(), wbgyrPalette());
    command(ID_MAINWIN_FALSE_COLOUR_FIRST);
    EXPECT_EQ(g_falseColourPalette.load(), nullptr);
    command(ID_MAINWIN_FALSE_COLOUR_FIRST + 6);
    EXPECT_EQ(g_falseColourPalette.load(), canvas->getLiveImage()->paletteBuffer);

    // Dropped while the capture thread keeps taking frames.
    const auto savedRelease = projectFileLinks.releaseCameraCalib;
    projectFileLinks.releaseCameraCalib = &countCalibrationRelease;
    releasedCalibrations = 0;
    alignas(8) static char calibration[64];
    {
        // The capture thread reads it under the records' lock.
        ruvoMutexLocker records(visionRecordMutex());
        project->cameraCalib = reinterpret_cast<cameraCalibData *>(calibration);
    }
    entityLiveImage *live = canvas->getLiveImage();
    live->lock();
    live->setCropMargins(3, 4, 5, 6);
    live->unlock();
    switcherPtr->updateVisionMenu(true);
    wxMenuItem *dropItem = mainWindowPtr->GetMenuBar()->FindItem(ID_MAINWIN_DROP_CALIBRATION);
    ASSERT_NE(dropItem, nullptr);
    EXPECT_TRUE(dropItem->IsEnabled());
    const size_t steps = project->undoStepNames->size();
    const int before = frames();
    ASSERT_TRUE(waitFrames(before + 2));
    command(ID_MAINWIN_DROP_CALIBRATION);
    EXPECT_EQ(releasedCalibrations, 1);
    EXPECT_EQ(project->cameraCalib, nullptr);
    EXPECT_EQ(live->cropMarginSum(), 0);
    EXPECT_FALSE(dropItem->IsEnabled()) << "the menu follows";
    ASSERT_EQ(project->undoStepNames->size(), steps + 1);
    EXPECT_EQ(project->undoStepNames->back(), "Drop Calibration");
    // Nothing left to drop: nothing happens.
    command(ID_MAINWIN_DROP_CALIBRATION);
    EXPECT_EQ(releasedCalibrations, 1);
    EXPECT_EQ(project->undoStepNames->size(), steps + 1);
    EXPECT_TRUE(waitFrames(frames() + 2));
    projectFileLinks.releaseCameraCalib = savedRelease;

    // The image with the banded palette goes: the palette goes with it.
    canvas->stopVideo();
    EXPECT_EQ(g_falseColourPalette.load(), nullptr);
}
