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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/DrawCanvas.h"
#include "canvas/viewPainter.h"
#include "elements/entityLiveImage.h"
#include "drvx/drvx_matrix.h"
#include "marking/dataProcessing.h"
#include "markui/mark/DlgMark.h"
#include "markui/vision/DlgCameraCalib.h"
#include "markui/vision/DlgCameraCrop.h"
#include "markui/vision/DlgFiducialDef.h"
#include "markui/vision/fiducialDef.h"
#include "markui/vision/tests/visionTestPictures.h"
#include <wx/listbox.h>
#include "marking/ExternalIOLib.h"
#include "markui/vision/cameraCalibData.h"
#include "markui/vision/visionRecords.h"
#include "model/machineSettings.h"
#include "model/engine_paths.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/shellIds.h"
#include "shell/window/undoSteps.h"
#include <wx/toplevel.h>
#include "skrivane.h"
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
        unsetenv("SKRV_CAMERA_SOURCE");
    }
    void startVideo() {
        wxCommandEvent event(wxEVT_MENU, ID_MAINWIN_START_VIDEO);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
        ASSERT_TRUE(skrvtest::waitFor([&] { return canvas->getLiveImage() != nullptr; }, 5000));
        ASSERT_TRUE(skrvtest::waitFor(
            [&] {
                auto r = canvas->getLiveImage()->getRenderedImage();
                if (!r) canvas->getLiveImage()->updateRendering(false, true);
                return canvas->getLiveImage()->getRenderedImage() != nullptr;
            },
            5000));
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
        3000));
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
        3000));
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
        panel->record()->getCorners(&count);
        EXPECT_EQ(count, 54u);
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
        3000));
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
    DlgFiducialDef teach(project, switcherPtr, nullptr);
    FiducialPanel *panel = teach.panel();
    wxTheApp->CallAfter([&] {
        skrvtest::drainEvents(200);
        panel->modeChoice()->SetSelection(1);
        panel->rotationBox()->SetValue(true);
        drag(panel, 95, 75, 430, 310);
        panel->accept();
    });
    ASSERT_EQ(teach.ShowModal(), wxID_OK);
    ASSERT_NE(project->fiducial, nullptr);

    // The same scene with the fiducial 20 px right, 15 px down, turned 4 degrees.
    canvas->stopVideo();
    const std::string moved = (fs::path(skrvtest::outDir("vision_dialogs")) / "fiducial_moved.png").string();
    ASSERT_TRUE(visiontest::fiducialScene(120, 95, 4.0).SaveFile(wxString::FromUTF8(moved.c_str()), wxBITMAP_TYPE_PNG));
    setenv("SKRV_CAMERA_SOURCE", moved.c_str(), 1);
    startVideo();
    {
        std::lock_guard<std::mutex> lock(outMtxLock);
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
    }
    auto *dialog = new DlgMark(project, switcherPtr, project->selectionGroup, false, nullptr, false, 0, 0);
    drvx_matrix m{};
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(outMtxLock);
        if (g_outMtx) {
            m = *g_outMtx;
            have = true;
        }
    }
    dialog->Destroy();
    skrvtest::drainEvents(100);
    ASSERT_TRUE(have);
    // The view is 64 x 48 mm from (-32, 24) over 640 x 480 pixels.
    const double mm = 0.1, cx = 100 + 324 / 2.0, cy = 80 + 223 / 2.0;
    const drvx_point taught{-32 + cx * mm, 24 - cy * mm, 0, 0};
    const drvx_point found{-32 + (cx + 20) * mm, 24 - (cy + 15) * mm, 0, 0};
    drvx_point out{};
    drvx_matrix_multiply_point(&m, &taught, &out);
    std::printf("Auto: taught centre lands %.4f mm from the found one\n", std::hypot(out.x - found.x, out.y - found.y));
    EXPECT_NEAR(out.x, found.x, 0.05);
    EXPECT_NEAR(out.y, found.y, 0.05);
}

// Through the entry the Vision menu uses: the undo step recorded before the
// dialog brings the project back to no record at all.
TEST_F(VisionDialogTest, CropEntryRecordsAnUndoStepAndCancelKeepsTheMargins) {
    startVideo();
    bool ran = false;
    wxTheApp->CallAfter([&] {
        for (wxWindow *w : wxTopLevelWindows)
            if (auto *dialog = dynamic_cast<DlgCameraCrop *>(w)) {
                ran = true;
                dialog->panel()->marginControl(0)->SetValue(50);
                dialog->panel()->applyMargins();
                dialog->EndModal(wxID_CANCEL);
            }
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
