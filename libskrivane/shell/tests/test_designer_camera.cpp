// The designer's camera as a user meets it: the engine started with the
// designer's own start keys in its own GUI thread, whose default settings
// select the OpenCV camera playing the looped test video of the build
// beside the engine, started and stopped by the user's F11 key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "canvas/DrawCanvas.h"
#include "designerSession.h"
#include "model/projectData.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/mainMenu.h"
#include "shell/window/screenGrab.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using namespace designertest;

class DesignerCameraTest : public DesignerSession {
  protected:
    DesignerCameraTest() : DesignerSession("designer_camera") {}
};

// What the process writes on its standard error from construction to
// text(): FFmpeg's decoder reports damaged frames there.
class standardErrorCapture {
  public:
    explicit standardErrorCapture(const fs::path &file) : m_file(file) {
        std::fflush(stderr);
        m_saved = dup(2);
        const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(to, 2);
        ::close(to);
    }
    ~standardErrorCapture() { restore(); }
    standardErrorCapture(const standardErrorCapture &) = delete;
    standardErrorCapture &operator=(const standardErrorCapture &) = delete;
    std::string text() {
        restore();
        std::ifstream in(m_file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    fs::path m_file;
    int m_saved = -1;
};

// Pixels that differ between two grabs of one area.
long differingPixels(const wxImage &a, const wxImage &b) {
    long n = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            n += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                 a.GetBlue(x, y) != b.GetBlue(x, y);
    return n;
}

// The user's F11, with the pointer over the top view.
void pressF11() {
    runInEngineThread([] {
        DrawCanvas *v = switcherPtr->getDrawCanvas();
        wxUIActionSimulator keys;
        keys.MouseMove(v->ClientToScreen(wxPoint(v->GetClientSize().x / 2, v->GetClientSize().y / 2)));
        keys.Char(WXK_F11);
    });
}

// F11 with the designer's default settings: Start Video is ticked, the top
// view shows the looped test video in the camera's area and the picture
// moves; no decoder complains; F11 again unticks it and stops the camera.
TEST_F(DesignerCameraTest, F11ShowsTheTestVideoMovingInTheTopView) {
    skrvtest::MessageBoxRecorder boxes;
    standardErrorCapture errors(base / "stderr.txt");
    startAsTheDesigner();
    // The field in sight, as the Zoom tool shows it (a start after other
    // starts in this process may leave the view elsewhere).
    ASSERT_EQ(skrv_exec_ui_cmd(10003), 1);
    drainEngine();
    // The camera's area on the screen (the default settings: 80 x 60 mm
    // around the middle of the field), a little inside its edges.
    wxRect area;
    wxImage before;
    runInEngineThread([&] {
        DrawCanvas *v = view();
        const viewTransform &t = v->getTransform();
        const projectSettings &s = projectDataPtr->settings;
        const double left = s.imageCaptureX / 1000.0, top = s.imageCaptureY / 1000.0;
        const double right = left + s.imageCaptureWidth / 1000.0, bottom = top - s.imageCaptureHeight / 1000.0;
        const wxPoint a(t.column(left, top, 0) + 3, t.row(left, top, 0) + 3);
        const wxPoint b(t.column(right, bottom, 0) - 3, t.row(right, bottom, 0) - 3);
        area = wxRect(v->ClientToScreen(a), v->ClientToScreen(b));
        before = grabScreen(area);
    });
    ASSERT_TRUE(before.IsOk());
    ASSERT_GT(area.GetWidth(), 40);
    ASSERT_GT(area.GetHeight(), 30);

    pressF11();
    auto videoShown = [] {
        bool shown = false;
        runInEngineThread([&] { shown = startVideoItem && startVideoItem->IsChecked() && hasLiveCameraImage(); });
        return shown;
    };
    ASSERT_TRUE(skrvtest::pollUntil(videoShown, 30000)) << "Start Video ticked with a picture";
    // The picture covers the area: most of it changed from the empty view.
    const long pixels = long(area.GetWidth()) * area.GetHeight();
    wxImage shown;
    EXPECT_TRUE(skrvtest::pollUntil(
        [&] {
            runInEngineThread([&] { shown = grabScreen(area); });
            return shown.IsOk() && shown.GetSize() == before.GetSize() && differingPixels(before, shown) > pixels / 2;
        },
        30000))
        << "the top view shows the picture";
    // And it moves: a later grab differs from that one.
    EXPECT_TRUE(skrvtest::pollUntil(
        [&] {
            wxImage later;
            runInEngineThread([&] { later = grabScreen(area); });
            return later.IsOk() && later.GetSize() == shown.GetSize() && differingPixels(shown, later) > 0;
        },
        30000))
        << "the picture moves";

    pressF11();
    EXPECT_TRUE(skrvtest::pollUntil(
        [] {
            bool off = false;
            runInEngineThread([&] {
                off = startVideoItem && !startVideoItem->IsChecked() && !switcherPtr->getDrawCanvas()->isCapturing();
            });
            return off;
        },
        30000))
        << "F11 again stops the camera";
    const std::string said = errors.text();
    EXPECT_EQ(said.find("[mjpeg"), std::string::npos) << said;
    EXPECT_EQ(said.find("error count"), std::string::npos) << said;
    // Nothing to say but the safety warning of the start.
    for (const ruvoMessageBoxCall &call : boxes.calls())
        if (!call.message.StartsWith("Attention")) ADD_FAILURE() << "box: " << call.message;
}

}  // namespace
