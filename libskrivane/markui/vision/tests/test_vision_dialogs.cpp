// The vision dialogs in the engine's own main window, with the camera
// plug-in on OpenCV showing a still picture: the crop dialog's margins and
// the cut live picture, and the refusal without a running camera.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/button.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "elements/entityLiveImage.h"
#include "drvx/drvx_matrix.h"
#include "marking/dataProcessing.h"
#include "markui/mark/DlgMark.h"
#include "markui/vision/DlgCameraCalib.h"
#include "markui/vision/DlgCameraCrop.h"
#include "markui/vision/DlgFiducialDef.h"
#include "marking/vision/fiducialDef.h"
#include "markui/vision/tests/visionTestPictures.h"
#include <wx/listbox.h>
#include "marking/ExternalIOLib.h"
#include "marking/vision/cameraCalibData.h"
#include "marking/vision/visionRecords.h"
#include "model/machineSettings.h"
#include "model/engine_paths.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"
#include <wx/toplevel.h>
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

class VisionDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = fs::path(skrvtest::outDir("vision_dialogs")) / name;
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // A 640 x 480 picture of four coloured quarters.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        wxImage still(640, 480);
        still.SetRGB(wxRect(0, 0, 320, 240), 255, 0, 0);
        still.SetRGB(wxRect(320, 0, 320, 240), 0, 255, 0);
        still.SetRGB(wxRect(0, 240, 320, 240), 0, 0, 255);
        still.SetRGB(wxRect(320, 240, 320, 240), 255, 255, 0);
        const std::string picture = (home / "still.png").string();
        ASSERT_TRUE(still.SaveFile(wxString::FromUTF8(picture.c_str()), wxBITMAP_TYPE_PNG));
        setenv("SKRV_CAMERA_SOURCE", source.empty() ? picture.c_str() : source.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255u, "InitOEMFilePath", noBranding.c_str(), NULL), 1);
        started = true;
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        project = projectDataPtr;
        writeTextField(project->settings.videoCaptureName, SKRV_NAME_FIELD_BYTES, "video_opencv");
        project->settings.settingsFlags &= ~0x10u;
        project->settings.imageCaptureX = -32000;
        project->settings.imageCaptureY = 24000;
        project->settings.imageCaptureWidth = 64000;
        project->settings.imageCaptureHeight = 48000;
    }
    void TearDown() override {
        if (!started) return;
        if (switcherPtr) canvas->stopVideo();
        skrv_exit_if();
        skrvtest::drainEvents(200);
        delete wxConfigBase::Set(nullptr);
        // SKRV_CAMERA_SOURCE stays: every test sets it again, and taking a
        // variable out and back in grows the environment while threads the
        // window libraries started may be reading it.
    }
    void startVideo() {
        wxCommandEvent event(wxEVT_MENU, ID_MAINWIN_START_VIDEO);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
        ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 30000));
        // The camera thread changes the picture under its lock.
        ASSERT_TRUE(skrvtest::waitFor(
            [&] {
                entityLiveImage *live = canvas->getLiveImage();
                live->lock();
                if (!live->getRenderedImage()) live->updateRendering(false, true);
                const bool rendered = live->getRenderedImage() != nullptr;
                live->unlock();
                return rendered;
            },
            30000));
    }
    // The live picture as the camera thread last rendered it.
    wxImage livePicture() {
        entityLiveImage *live = canvas->getLiveImage();
        live->lock();
        live->updateRendering(false, true);
        auto r = live->getRenderedImage();
        wxImage copy = r ? r->Copy() : wxImage();
        live->unlock();
        return copy;
    }

    bool started = false;
    std::string source;  // a picture of the test data instead of the quarters
    fs::path home;
    DrawCanvas *canvas = nullptr;
    projectData *project = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(VisionDialogTest, CropDialogKeepsTwentyPixelsAndCutsTheNextFrames) {
    startVideo();
    const wxImage uncut = livePicture();
    ASSERT_TRUE(uncut.IsOk());
    ASSERT_EQ(project->cameraCalib, nullptr);
    auto *dialog = new DlgCameraCrop(project, switcherPtr, nullptr);
    dialog->Show();
    CameraCropPanel *panel = dialog->panel();
    ASSERT_TRUE(panel->capturedBitmap().IsOk());
    const int w = panel->capturedBitmap().GetWidth(), h = panel->capturedBitmap().GetHeight();
    ASSERT_NE(project->cameraCalib, nullptr);
    EXPECT_FALSE(project->cameraCalib->isSet());

    // Margins that leave less than 20 pixels are split evenly.
    panel->marginControl(0)->SetValue(w * 400 / 640);
    panel->marginControl(1)->SetValue(w * 300 / 640);
    panel->marginControl(2)->SetValue(0);
    panel->marginControl(3)->SetValue(h * 470 / 480);
    panel->applyMargins();
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ(l, (w - 20) / 2);
    EXPECT_EQ(r, (w - 20) / 2);
    EXPECT_EQ(t, (h - 20) / 2);
    EXPECT_EQ(b, (h - 20) / 2);
    if (w == 640 && h == 480) {
        EXPECT_EQ(l, 310);
        EXPECT_EQ(t, 230);
    }
    EXPECT_TRUE(project->cameraCalib->isSet());

    // Cancel keeps what was entered; the next frames are cut: the top-left
    // corner now shows what lay at the left and top margins before.
    panel->marginControl(0)->SetValue(w / 2 + 10);
    panel->marginControl(1)->SetValue(0);
    panel->marginControl(2)->SetValue(h / 2 + 10);
    panel->marginControl(3)->SetValue(0);
    panel->applyMargins();
    dialog->Destroy();
    skrvtest::drainEvents(100);
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ(l, w / 2 + 10);
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage cut = livePicture();
            return cut.IsOk() && cut.GetRed(2, 2) == 255 && cut.GetGreen(2, 2) == 255 && cut.GetBlue(2, 2) == 0;
        },
        30000));
    EXPECT_EQ(uncut.GetRed(2, 2), 255);
    EXPECT_EQ(uncut.GetGreen(2, 2), 0);

    // Drop: the live picture is whole again.
    dropProjectCameraCalib(project, canvas->getLiveImage());
    EXPECT_EQ(project->cameraCalib, nullptr);
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage whole = livePicture();
            return whole.IsOk() && whole.GetRed(2, 2) == 255 && whole.GetGreen(2, 2) == 0;
        },
        30000));
}

TEST_F(VisionDialogTest, WithoutCameraTheDialogsSaySoAndDoNotOpen) {
    const size_t before = boxes.count();
    EXPECT_EQ(showCameraCropDialog(switcherPtr, project, nullptr), 0);
    ASSERT_EQ(boxes.count(), before + 1);
    EXPECT_EQ(boxes.calls().back().caption, "Error");
    EXPECT_EQ(project->cameraCalib, nullptr);
}

class CameraCalibDialogTest : public VisionDialogTest {
  protected:
    void SetUp() override {
        const char *root = std::getenv("SKRV_TEST_DATA");
        source = std::string(root ? root : "testdata") + "/opencv/left01.jpg";
        VisionDialogTest::SetUp();
    }
    int adjustment(const char *key) {
        int value = -1000;
        canvas->getVideoLib()->getConfigValueInt(canvas->getVideoInstance(), key, &value);
        return value;
    }
    size_t errorBoxes() const {
        size_t n = 0;
        for (const ruvoMessageBoxCall &c : boxes.calls())
            if (c.caption == "Error" && c.message.Contains("Camera calibration failed")) ++n;
        return n;
    }
};

TEST_F(CameraCalibDialogTest, CornersEnableOkAndCancelSendsTheAdjustmentsBack) {
    startVideo();
    canvas->getVideoLib()->setConfigValueInt(canvas->getVideoInstance(), "ruvo_brightness", 10);
    DlgCameraCalib dialog(project, switcherPtr, nullptr, canvas);
    CameraCalibPanel *panel = dialog.panel();
    EXPECT_EQ(panel->adjustmentSlider(0)->GetValue(), 10);
    EXPECT_FALSE(panel->okButton()->IsEnabled());
    bool ran = false;
    wxTheApp->CallAfter([&] {
        ran = true;
        // Counts that do not fit the board.
        panel->cornersControl(0)->SetValue(10);
        panel->cornersControl(1)->SetValue(7);
        panel->tryCalibration();
        EXPECT_FALSE(panel->okButton()->IsEnabled());
        EXPECT_EQ(errorBoxes(), 1u);
        panel->cornersControl(0)->SetValue(9);
        panel->cornersControl(1)->SetValue(6);
        panel->tryCalibration();
        EXPECT_TRUE(panel->okButton()->IsEnabled());
        EXPECT_EQ(errorBoxes(), 1u);
        uint32_t count = 0;
        const calibCorner *corners = panel->record()->getCorners(&count);
        EXPECT_EQ(count, 54u);
        // Each corner is ringed in blue over the grey photo.
        const std::string shot = (home / "corners.png").string();
        ASSERT_TRUE(skrvtest::saveScreenshot(panel, shot));
        const wxImage drawn(wxString::FromUTF8(shot.c_str()), wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(drawn.IsOk());
        int ringed = 0;
        for (uint32_t i = 0; corners && i < count; ++i) {
            const int cx = int(corners[i].x * panel->displayScale()), cy = int(corners[i].y * panel->displayScale());
            bool blue = false;
            for (int y = cy - 13; y <= cy + 13 && !blue; ++y)
                for (int x = cx - 13; x <= cx + 13 && !blue; ++x) {
                    const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    if (d2 < 7 * 7 || d2 > 13 * 13 || x < 0 || y < 0 || x >= drawn.GetWidth() || y >= drawn.GetHeight())
                        continue;
                    blue = drawn.GetBlue(x, y) > 200 && drawn.GetRed(x, y) < 60 && drawn.GetGreen(x, y) < 60;
                }
            if (blue) ++ringed;
        }
        EXPECT_EQ(ringed, 54);
        panel->adjustmentSlider(0)->SetValue(40);
        panel->applyAdjustments(false);
        EXPECT_EQ(adjustment("ruvo_brightness"), 40);
        panel->cancel();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(ran);
    EXPECT_EQ(adjustment("ruvo_brightness"), 10);
    EXPECT_EQ(project->cameraCalib, nullptr);
}

TEST_F(CameraCalibDialogTest, OkStoresTheRecordWithMirrorYAndWithoutOldMargins) {
    startVideo();
    ensureProjectCameraCalib(project)->setCrop(10, 10, 10, 10);
    const cameraCalibData *old = project->cameraCalib;
    DlgCameraCalib dialog(project, switcherPtr, nullptr, canvas);
    CameraCalibPanel *panel = dialog.panel();
    wxTheApp->CallAfter([&] {
        panel->tryCalibration();
        panel->mirrorYBox()->SetValue(true);
        panel->adjustmentSlider(1)->SetValue(-30);
        panel->applyAdjustments(false);
        panel->accept();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    ASSERT_NE(project->cameraCalib, nullptr);
    EXPECT_NE(project->cameraCalib, old);
    EXPECT_TRUE(project->cameraCalib->isCalibrated());
    EXPECT_EQ(project->cameraCalib->getFlags() & CALIB_FLAG_MIRROR_Y, CALIB_FLAG_MIRROR_Y);
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ(l + r + t + b, 0);
    // The camera's configuration is kept with the project.
    ASSERT_GT(project->deviceBlockSizes[DEVICE_BLOCK_VIDEO], 0u);
    const std::string saved(static_cast<const char *>(project->deviceBlocks[DEVICE_BLOCK_VIDEO]),
                            project->deviceBlockSizes[DEVICE_BLOCK_VIDEO]);
    EXPECT_NE(saved.find("ruvo_contrast=-30"), std::string::npos) << saved;
    // The next frames are corrected: grey now.
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage p = livePicture();
            if (!p.IsOk()) return false;
            for (int x = 0; x < p.GetWidth(); x += 37)
                if (p.GetRed(x, p.GetHeight() / 2) != p.GetGreen(x, p.GetHeight() / 2)) return false;
            return true;
        },
        30000));
}

// A second calibration while the first corrects the live picture still
// sees what the camera sees: the same still picture, the same calibration.
TEST_F(CameraCalibDialogTest, CalibratingAgainSeesTheUncorrectedPicture) {
    startVideo();
    auto calibrate = [&](wxImage *still) {
        std::vector<uint8_t> bytes;
        DlgCameraCalib dialog(project, switcherPtr, nullptr, canvas);
        CameraCalibPanel *panel = dialog.panel();
        wxTheApp->CallAfter([&] {
            panel->tryCalibration();
            *still = panel->capturedBitmap().ConvertToImage();
            const uint8_t *r = reinterpret_cast<const uint8_t *>(&panel->record()->record());
            bytes.assign(r, r + 208);
            panel->accept();
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        return bytes;
    };
    wxImage first, second;
    const std::vector<uint8_t> once = calibrate(&first);
    ASSERT_TRUE(first.IsOk());
    // The live picture is corrected from now on.
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            const wxImage p = livePicture();
            return p.IsOk() && p.GetSize() == first.GetSize() &&
                   std::memcmp(p.GetData(), first.GetData(), size_t(p.GetWidth()) * p.GetHeight() * 3) != 0;
        },
        30000));
    const std::vector<uint8_t> twice = calibrate(&second);
    ASSERT_EQ(second.GetSize(), first.GetSize());
    EXPECT_EQ(std::memcmp(second.GetData(), first.GetData(), size_t(first.GetWidth()) * first.GetHeight() * 3), 0);
    EXPECT_EQ(twice, once);
}

// Through the Vision menu's "Calibrate Camera": the step recorded before
// the dialog brings back the record it replaced, margins and all.
TEST_F(CameraCalibDialogTest, CalibrateEntryIsOneUndoStep) {
    startVideo();
    ensureProjectCameraCalib(project)->setCrop(10, 10, 10, 10);
    bool ran = false;
    skrvtest::ModalSteps<DlgCameraCalib> steps([&](DlgCameraCalib *dialog) {
        ran = true;
        dialog->panel()->tryCalibration();
        dialog->panel()->accept();
    });
    wxCommandEvent calibrate(wxEVT_MENU, ID_MAINWIN_CALIB_CAMERA);
    switcherPtr->GetEventHandler()->ProcessEvent(calibrate);
    ASSERT_TRUE(ran) << "the menu opened the calibration dialog";
    ASSERT_NE(project->cameraCalib, nullptr);
    EXPECT_TRUE(project->cameraCalib->isCalibrated());
    ASSERT_NE(project->undoStepNames, nullptr);
    ASSERT_FALSE(project->undoStepNames->empty());
    EXPECT_EQ(project->undoStepNames->back(), "Calibrate Camera");
    EXPECT_EQ(removeUndoStep(switcherPtr), RUVO_OK);
    ASSERT_NE(project->cameraCalib, nullptr);
    EXPECT_FALSE(project->cameraCalib->isCalibrated());
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{10, 10, 10, 10}));
}

class FiducialDialogTest : public VisionDialogTest {
  protected:
    void SetUp() override {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        const fs::path dir = fs::path(skrvtest::outDir("vision_dialogs"));
        fs::create_directories(dir);
        source = (dir / "fiducial_scene.png").string();
        ASSERT_TRUE(visiontest::fiducialScene(100, 80, 0).SaveFile(wxString::FromUTF8(source.c_str()), wxBITMAP_TYPE_PNG));
        VisionDialogTest::SetUp();
    }
    // Teaches the fiducial of the scene as the user does, through the Vision
    // menu's "Teach Fiducial": precise mode, both corrections, a rectangle
    // around the mark, OK.
    void teachFiducial() {
        bool ran = false;
        skrvtest::ModalSteps<DlgFiducialDef> steps([&](DlgFiducialDef *dialog) {
            ran = true;
            FiducialPanel *panel = dialog->panel();
            skrvtest::drainEvents(200);
            panel->modeChoice()->SetSelection(1);
            panel->rotationBox()->SetValue(true);
            drag(panel, 95, 75, 430, 310);
            panel->accept();
        });
        wxCommandEvent teach(wxEVT_MENU, ID_MAINWIN_TEACH_FIDU);
        switcherPtr->GetEventHandler()->ProcessEvent(teach);
        ASSERT_TRUE(ran) << "the menu opened the teaching dialog";
        ASSERT_NE(project->fiducial, nullptr);
    }
    // The same scene with the fiducial 20 px right, 15 px down, turned 4
    // degrees counter-clockwise, under a restarted camera.
    void moveFiducial() {
        canvas->stopVideo();
        const std::string moved =
            (fs::path(skrvtest::outDir("vision_dialogs")) / "fiducial_moved.png").string();
        ASSERT_TRUE(visiontest::fiducialScene(120, 95, turn).SaveFile(wxString::FromUTF8(moved.c_str()),
                                                                       wxBITMAP_TYPE_PNG));
        setenv("SKRV_CAMERA_SOURCE", moved.c_str(), 1);
        startVideo();
    }
    // Centres of the mark in millimetres: the view is 64 x 48 mm from
    // (-32, 24) over 640 x 480 pixels, the mark 324 x 223 pixels.
    static drvx_point taughtCentre() { return {-32 + (100 + 324 / 2.0) * 0.1, 24 - (80 + 223 / 2.0) * 0.1, 0, 0}; }
    static drvx_point foundCentre() { return {-32 + (120 + 324 / 2.0) * 0.1, 24 - (95 + 223 / 2.0) * 0.1, 0, 0}; }
    static constexpr double turn = 4.0;

    // Drags a rectangle over the picture panel, in picture pixels.
    void drag(FiducialPanel *panel, int x0, int y0, int x1, int y1) {
        const double s = panel->displayScale();
        skrvtest::sendMouse(panel, wxEVT_LEFT_DOWN, int(x0 * s), int(y0 * s), true);
        skrvtest::sendMouse(panel, wxEVT_MOTION, int((x0 + x1) / 2 * s), int((y0 + y1) / 2 * s), true);
        skrvtest::sendMouse(panel, wxEVT_MOTION, int(x1 * s), int(y1 * s), true);
        skrvtest::sendMouse(panel, wxEVT_LEFT_UP, int(x1 * s), int(y1 * s), false);
    }
};

TEST_F(FiducialDialogTest, RectangleTeachesKeypointsAndOkStoresThem) {
    startVideo();
    DlgFiducialDef dialog(project, switcherPtr, nullptr);
    FiducialPanel *panel = dialog.panel();
    bool ran = false;
    wxTheApp->CallAfter([&] {
        ran = true;
        skrvtest::drainEvents(200);
        ASSERT_GT(panel->displayScale(), 0.0);
        // A click without dragging teaches nothing.
        drag(panel, 200, 200, 200, 200);
        EXPECT_EQ(panel->keypointList()->GetCount(), 0u);
        EXPECT_EQ(panel->qualityText(), "Error");
        EXPECT_FALSE(panel->okButton()->IsEnabled());
        drag(panel, 95, 75, 430, 310);
        const unsigned count = panel->keypointList()->GetCount();
        std::printf("%u keypoints, quality %s\n", count, static_cast<const char *>(panel->qualityText().utf8_str()));
        EXPECT_GE(count, 3u);
        double q = 0;
        EXPECT_TRUE(panel->qualityText().BeforeFirst(' ').ToCDouble(&q)) << panel->qualityText();
        EXPECT_GT(q, 50.0);
        EXPECT_TRUE(panel->okButton()->IsEnabled());
        // Translation and rotation: at least one stays checked.
        panel->translationBox()->SetValue(false);
        wxCommandEvent uncheck(wxEVT_CHECKBOX, panel->translationBox()->GetId());
        uncheck.SetEventObject(panel->translationBox());
        panel->translationBox()->GetEventHandler()->ProcessEvent(uncheck);
        EXPECT_TRUE(panel->rotationBox()->GetValue());
        // Delete and undo through the list.
        panel->keypointList()->SetSelection(0);
        panel->deleteSelectedKeypoint();
        EXPECT_EQ(panel->keypointList()->GetCount(), count - 1);
        EXPECT_TRUE(panel->undoButton()->IsEnabled());
        panel->undoDeletion();
        EXPECT_EQ(panel->keypointList()->GetCount(), count);
        EXPECT_EQ(panel->keypointList()->GetSelection(), int(count) - 1);
        // Recapture teaches afresh from the rectangle.
        panel->recapture();
        EXPECT_EQ(panel->keypointList()->GetCount(), count);
        EXPECT_TRUE(panel->okButton()->IsEnabled());
        panel->accept();
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(ran);
    ASSERT_NE(project->fiducial, nullptr);
    EXPECT_GE(project->fiducial->getKeypointCount(), 3);
    EXPECT_EQ(panel->definition(), nullptr);
}

TEST_F(FiducialDialogTest, CancelLeavesTheProjectUnchanged) {
    startVideo();
    auto *before = new fiducialDef;
    setProjectFiducial(project, before);
    DlgFiducialDef dialog(project, switcherPtr, nullptr);
    FiducialPanel *panel = dialog.panel();
    wxTheApp->CallAfter([&] {
        skrvtest::drainEvents(200);
        drag(panel, 95, 75, 430, 310);
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(project->fiducial, before);
    EXPECT_EQ(before->getKeypointCount(), 0);
}

// OK through the menu records the step "Teach Fiducial" before the
// definition is stored: undo takes the taught fiducial back.
TEST_F(FiducialDialogTest, TeachingIsOneUndoStep) {
    startVideo();
    teachFiducial();
    ASSERT_NE(project->undoStepNames, nullptr);
    ASSERT_FALSE(project->undoStepNames->empty());
    EXPECT_EQ(project->undoStepNames->back(), "Teach Fiducial");
    EXPECT_GE(project->fiducial->getKeypointCount(), 3);
    EXPECT_EQ(removeUndoStep(switcherPtr), RUVO_OK);
    EXPECT_EQ(project->fiducial, nullptr);
}

TEST(FiducialQuality, HalfAPixelOnAFortiethOfAMillimetre) {
    const prcgResult r{0.5f, 0.f, 0.f, 1};
    EXPECT_NEAR(FiducialPanel::quality(r, true, false, 50.0 / 1000, 50.0 / 1000), 97.5, 1e-9);
    const prcgResult turned{0.f, 0.f, 0.6f, 1};
    EXPECT_NEAR(FiducialPanel::quality(turned, true, true, 0.05, 0.05), 40.0, 1e-4);
    const prcgResult far{4000.f, 0.f, 0.f, 1};
    EXPECT_EQ(FiducialPanel::quality(far, true, false, 0.05, 0.05), 0.0);
}

// The mark dialog's fiducial correction: taught at one place, the fiducial
// is shifted and turned under the camera; the dialog's output matrix then
// maps the taught centre onto the found one.
TEST_F(FiducialDialogTest, MarkDialogAutoMovesTheOutputOntoTheFoundFiducial) {
    startVideo();
    teachFiducial();
    moveFiducial();
    {
        std::lock_guard<std::mutex> lock(outMtxLock);
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
    }
    auto *dialog = new DlgMark(project, switcherPtr, project->selectionGroup, false, nullptr, false, 0, 0);
    drvx_matrix m{};
    const bool have = copyOutMtx(&m);
    // Without a running camera "Auto" leaves the matrix as it was.
    canvas->stopVideo();
    wxWindow *autoButton = dialog->findControl("m_autoPosCorr");
    ASSERT_NE(autoButton, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, autoButton->GetId());
    click.SetEventObject(autoButton);
    dialog->OnButtonClick(click);
    drvx_matrix kept{};
    EXPECT_TRUE(copyOutMtx(&kept));
    EXPECT_EQ(std::memcmp(&kept, &m, sizeof m), 0);
    dialog->Destroy();
    skrvtest::drainEvents(100);
    ASSERT_TRUE(have);
    const drvx_point taught = taughtCentre(), found = foundCentre();
    drvx_point out{};
    drvx_matrix_multiply_point(&m, &taught, &out);
    std::printf("Auto: taught centre lands %.4f mm from the found one\n", std::hypot(out.x - found.x, out.y - found.y));
    EXPECT_NEAR(out.x, found.x, 0.05);
    EXPECT_NEAR(out.y, found.y, 0.05);
}

// A fiducial-corrected run as the user makes it: the mark command opens the
// full mark dialog over the simulated scanner; a hatched rectangle around the
// mark is marked once with the correction reset and once after "Auto", and
// the scanner's log of both runs is compared.
class FiducialRunTest : public FiducialDialogTest {
  protected:
    void SetUp() override {
        simDir = fs::path(skrvtest::outDir("vision_dialogs")) / "fiducial_run_sim";
        fs::remove_all(simDir);
        fs::create_directories(simDir);
        setenv("SKRV_SIM_DIR", simDir.c_str(), 1);
        FiducialDialogTest::SetUp();
        writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
        project->cardState[0] = 1;
        // A rectangle around the taught mark, hatched 2 mm apart.
        unsigned rectangle = 0, hatch = 0;
        ASSERT_EQ(skrv_create_element(&rectangle, "PriRectangle", 0, "X", -22000, "Y", -6300, "X", 10400, "Y", 16000,
                                      NULL),
                  1);
        ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(rectangle), "Distance", 2000, NULL), 1);
    }
    void TearDown() override {
        FiducialDialogTest::TearDown();
        unsetenv("SKRV_SIM_DIR");
    }
    std::vector<std::string> scannerBlocks() const {
        std::vector<std::string> out;
        std::ifstream in(simDir / "sim_log.jsonl");
        for (std::string line; std::getline(in, line);)
            if (line.find("\"dev\":\"scanner\"") != std::string::npos &&
                line.find("\"ev\":\"block\"") != std::string::npos && line.find("\"points\":[") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // The x and y of every logged vector point from block `from` on, in mm.
    std::vector<drvx_point> pointsFrom(size_t from) const {
        std::vector<drvx_point> out;
        const std::vector<std::string> blocks = scannerBlocks();
        for (size_t b = from; b < blocks.size(); ++b) {
            const char *at = std::strstr(blocks[b].c_str(), "\"points\":[") + 10;
            long x, y, z;
            int used = 0;
            while (std::sscanf(at, "[%ld,%ld,%ld]%n", &x, &y, &z, &used) == 3) {
                out.push_back({x / 1000.0, y / 1000.0, 0, 0});
                at += used;
                if (*at == ',') ++at;
            }
        }
        return out;
    }
    // Presses F3 in the dialog and waits for the run to end; its points.
    std::vector<drvx_point> markOnce(DlgMark *dialog) {
        const size_t from = scannerBlocks().size();
        wxKeyEvent f3(wxEVT_CHAR_HOOK);
        f3.m_keyCode = WXK_F3;
        f3.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(f3);
        EXPECT_TRUE(dialog->isMarking()) << "F3 starts the run";
        EXPECT_TRUE(skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000));
        skrvtest::drainEvents(200);
        return pointsFrom(from);
    }
    static void click(DlgMark *dialog, const char *name) {
        wxWindow *control = dialog->findControl(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->IsEnabled()) << name;
        wxCommandEvent e(wxEVT_BUTTON, control->GetId());
        e.SetEventObject(control);
        dialog->OnButtonClick(e);
    }

    fs::path simDir;
};

TEST_F(FiducialRunTest, TheRunAfterAutoIsMovedAndTurnedByTheFoundFiducial) {
    startVideo();
    teachFiducial();
    moveFiducial();
    const wxImage live = livePicture();
    ASSERT_TRUE(live.IsOk());
    std::vector<drvx_point> plain, corrected;
    prcgResult found{};
    drvx_matrix applied{};
    bool ran = false, haveMatrix = false, resetClears = false;
    double againDiffers = -1;
    // The dialog comes up once the devices are open; the steps run in its
    // modal loop.
    skrvtest::ModalSteps<DlgMark> steps([&](DlgMark *dialog) {
        ran = true;
        skrvtest::drainEvents(200);
        click(dialog, "m_geometryReset");
        drvx_matrix none;
        resetClears = !copyOutMtx(&none);
        plain = markOnce(dialog);
        click(dialog, "m_autoPosCorr");
        found = project->fiducial->lastResult();
        haveMatrix = copyOutMtx(&applied);
        corrected = markOnce(dialog);
        // The correction made again after the run, with the matrix in
        // place, finds the same: the camera picture is not turned by it.
        drvx_matrix again{};
        if (copyOutMtx(&again)) {
            double most = 0;
            for (int k = 0; k < 12; ++k) most = std::max(most, std::fabs(again.e[k] - applied.e[k]));
            againDiffers = most;
        }
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        dialog->OnButtonClick(cancel);
        if (dialog->isMarking()) {  // a cancel during a run only stops it
            skrvtest::waitFor([&] { return !dialog->isMarking(); }, 30000);
            dialog->OnButtonClick(cancel);
        }
    });
    wxCommandEvent mark(wxEVT_MENU, ID_MAINWIN_PROC_MARKSTART);
    switcherPtr->GetEventHandler()->ProcessEvent(mark);
    ASSERT_TRUE(ran) << "the mark command opened the full mark dialog";
    EXPECT_TRUE(resetClears);
    ASSERT_TRUE(haveMatrix) << "Auto sets the output matrix";
    ASSERT_EQ(found.status, 1);
    EXPECT_NEAR(found.angle, turn, 0.1);
    EXPECT_GE(againDiffers, 0.0) << "the correction is made again after the run";
    EXPECT_LT(againDiffers, 1e-6);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(corrected.size(), plain.size()) << "the same vectors, moved";
    // The uncorrected run marks the rectangle where it was drawn.
    const bool atCorner = std::any_of(plain.begin(), plain.end(), [](const drvx_point &p) {
        return std::fabs(p.x + 22) < 0.001 && std::fabs(p.y + 6.3) < 0.001;
    });
    EXPECT_TRUE(atCorner);

    // The found shift and turn, in millimetres: the recogniser's shift is
    // that of the picture's top left corner (-32, 24), y grows downwards in
    // the picture, and the turn is about that corner.
    const double sx = 64.0 / live.GetWidth(), sy = 48.0 / live.GetHeight();
    const double a = found.angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    auto byFound = [&](const drvx_point &p) {
        const double u = p.x + 32, v = p.y - 24;
        return drvx_point{-32 + c * u - s * v + found.dx * sx, 24 + s * u + c * v - found.dy * sy, 0, 0};
    };
    // The fiducial's true motion: about its centre, onto the found centre.
    const drvx_point from = taughtCentre(), to = foundCentre();
    const double t = turn * M_PI / 180.0, ct = std::cos(t), st = std::sin(t);
    auto byTruth = [&](const drvx_point &p) {
        const double u = p.x - from.x, v = p.y - from.y;
        return drvx_point{to.x + ct * u - st * v, to.y + st * u + ct * v, 0, 0};
    };
    double worstFound = 0, worstTruth = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const drvx_point f = byFound(plain[i]), r = byTruth(plain[i]);
        worstFound = std::max(worstFound, std::hypot(corrected[i].x - f.x, corrected[i].y - f.y));
        worstTruth = std::max(worstTruth, std::hypot(corrected[i].x - r.x, corrected[i].y - r.y));
    }
    std::printf("found dx %.3f dy %.3f px, %.4f deg; %zu points; off the found motion %.4f mm, off the true one %.4f mm\n",
                found.dx, found.dy, found.angle, plain.size(), worstFound, worstTruth);
    // The scanner gets whole micrometres: each point is off by at most
    // half of one in x and y, in both runs.
    EXPECT_LT(worstFound, 0.0015) << "each vector moved once by the found shift and turn";
    // Half a camera pixel (0.05 mm) over the whole rectangle, 20 mm from the
    // mark's centre at its corners.
    EXPECT_LT(worstTruth, 0.05);
}

// Through the entry the Vision menu uses: the undo step recorded before the
// dialog brings the project back to no record at all.
TEST_F(VisionDialogTest, CropEntryRecordsAnUndoStepAndCancelKeepsTheMargins) {
    startVideo();
    bool ran = false;
    skrvtest::ModalSteps<DlgCameraCrop> steps([&](DlgCameraCrop *dialog) {
        ran = true;
        dialog->panel()->marginControl(0)->SetValue(50);
        dialog->panel()->applyMargins();
        dialog->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(showCameraCropDialog(switcherPtr, project, nullptr), wxID_CANCEL);
    ASSERT_TRUE(ran);
    ASSERT_NE(project->cameraCalib, nullptr);
    uint16_t l, r, t, b;
    project->cameraCalib->getCrop(&l, &r, &t, &b);
    EXPECT_EQ(l, 50);
    EXPECT_EQ(removeUndoStep(switcherPtr), RUVO_OK);
    EXPECT_EQ(project->cameraCalib, nullptr);
}
