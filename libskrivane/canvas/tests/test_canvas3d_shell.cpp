// The 3-D view as a user reaches it: the engine started through
// skrv_init_if, the view chosen with the View menu's commands, the render
// mode toggled with the "Toggle 3D models" view button, the split view's
// 3-D quarter, and the fall-back to the top view when OpenGL cannot serve.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/image.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawGLContext.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityGroup.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "settings/language_settings.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own engine run: SetUp prepares an empty home folder and settings there, then
// starts the engine, and TearDown shuts it down again. The tests act through switcherPtr and
// projectDataPtr, which belong to that run, so pointers to elements or views must not be kept from
// one test to the next.
class Shell3DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        home = fs::path(skrvtest::outDir("canvas3d_shell")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        // Both variables are set before the settings path is asked for and the engine starts, so a
        // lookup of either lands in the test's folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Set returns the config object that was installed before, and the caller owns it, hence
        // the delete; with none installed this deletes null, which is harmless.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        m.mainWindowWidth = 1000;
        m.mainWindowHeight = 760;
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        int count = 0;
        const std::string oem = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255, "InitOEMFilePath", oem.c_str(), NULL), 1);
        skrvtest::drainEvents(300);
        ASSERT_NE(switcherPtr, nullptr);
    }
    void TearDown() override {
        // Puts back the default seams, so an override such as the hasProc one below does not reach
        // the next test.
        glSeams() = glTestSeams();
        skrv_exit_if();
        skrvtest::drainEvents(300);
        // wxWidgets keeps only a pointer to the filter, so it has to be removed before the fixture
        // and its closer are destroyed.
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }

    // Adds a closed outline to the root group: five points for four corners, the last repeating
    // the first and carrying the 1. A failing ASSERT leaves only this helper, not the calling
    // test.
    void addSquare(double x0, double y0, double x1, double y1) {
        projectData *p = projectDataPtr;
        auto *e = new entityPrimary(nullptr, p, p->rootGroup);
        const drvx_point pts[5] = {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}, {x0, y0, 0, 1}};
        e->geometry = drvx_geom_realloc(nullptr, 5);
        std::copy(pts, pts + 5, e->geometry);
        e->pointCount = 5;
        p->rootGroup->addChild(e, nullptr, false, false);
        ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    }
    // The result of the wait is dropped, so a view that never arrives goes unreported here;
    // callers must check the view themselves.
    void command(int id, int viewType) {
        postMenuCommand(switcherPtr, id);
        skrvtest::waitFor([&] { return switcherPtr->getViewType() == viewType; }, 2000);
        skrvtest::drainEvents(200);
    }
    // Pixels that differ from the background in the direction of colour c.
    static int ink(const wxImage &img, uint32_t c, uint32_t bg) {
        // Colours hold red in the lowest byte, so 0x0000FF is pure red and gives the direction
        // (255, 0, 0) on black.
        const int cr = int(c & 0xFF) - int(bg & 0xFF), cg = int((c >> 8) & 0xFF) - int((bg >> 8) & 0xFF),
                  cb = int((c >> 16) & 0xFF) - int((bg >> 16) & 0xFF);
        const double len2 = double(cr) * cr + double(cg) * cg + double(cb) * cb;
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                const int pr = img.GetRed(x, y) - int(bg & 0xFF), pg = img.GetGreen(x, y) - int((bg >> 8) & 0xFF),
                          pb = img.GetBlue(x, y) - int((bg >> 16) & 0xFF);
                // a is how far the pixel lies along the way from background to c, and the rest is
                // its distance from that line. For red on black, (128, 0, 0) gives a = 0.5 and
                // rest 0 and counts; grey (128, 128, 128) also gives 0.5, but a rest of about 181,
                // and does not. If c equals bg, a is NaN and nothing counts.
                const double a = (pr * cr + pg * cg + pb * cb) / len2;
                const double er = pr - a * cr, eg = pg - a * cg, eb = pb - a * cb;
                n += a > 0.35 && std::sqrt(er * er + eg * eg + eb * eb) < 40;
            }
        return n;
    }

    skrvtest::languageDialogCloser closer;
    fs::path home;
    skrvtest::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(Shell3DTest, ViewMenuToggleButtonAndSplitView) {
    projectData *p = projectDataPtr;
    p->settings.backgroundColour = 0x000000;
    const uint32_t pen = (*p->penLists[0])[0]->colour = 0x0000FF;
    addSquare(-20, -20, 20, 20);

    command(ID_MAINWIN_VIEW_3D, VIEW_3D);
    DrawCanvas3D *v = switcherPtr->get3DView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->isGLActive());
    EXPECT_TRUE(v->IsShown());
    EXPECT_EQ(v->getRenderMode(), 1);
    wxImage img = v->readPixels();
    EXPECT_GT(ink(img, pen, 0), 50);
    // The view buttons keep their strip below the GL picture.
    EXPECT_EQ(v->getGLCanvas()->GetSize().y, v->GetClientSize().y - 35);

    // The "Toggle 3D models" button at the lower edge steps the render mode.
    auto mouse = [&](wxEventType type, int x, int y) {
        wxMouseEvent ev(type);
        ev.m_x = x;
        ev.m_y = y;
        ev.SetEventObject(v);
        v->GetEventHandler()->ProcessEvent(ev);
    };
    const int H = v->GetClientSize().y;
    // The mode starts at 1, so three clicks go through 2 and 3 and wrap back to 1. The hover check
    // comes before the release, so a point that misses the button fails there and not as a wrong
    // mode.
    for (int expected : {2, 3, 1}) {
        mouse(wxEVT_MOTION, 198, H - 20);
        ASSERT_EQ(v->getHoveredViewButton(), -1);
        mouse(wxEVT_LEFT_UP, 198, H - 20);
        EXPECT_EQ(v->getRenderMode(), expected);
    }

    // The split view's 3-D quarter draws the same scene over its whole height.
    command(ID_MAINWIN_VIEW_SPLIT, VIEW_SPLIT);
    // The split view must reuse the same canvas object, since the checks below go on using v.
    ASSERT_EQ(switcherPtr->get3DView(), v);
    EXPECT_TRUE(v->IsShown());
    img = v->readPixels();
    EXPECT_EQ(v->getGLCanvas()->GetSize().y, v->GetClientSize().y);
    EXPECT_GT(ink(img, pen, 0), 20);
    img.SaveFile((home / "split_3d.png").string(), wxBITMAP_TYPE_PNG);
}

TEST_F(Shell3DTest, WithoutOpenGLTheTopViewStays) {
    // Only glCreateShader is reported as absent; this must be in place before the command that
    // first asks for the 3-D view.
    glSeams().hasProc = [](const char *name) { return strcmp(name, "glCreateShader") != 0; };
    command(ID_MAINWIN_VIEW_3D, VIEW_3D);
    skrvtest::drainEvents(300);
    EXPECT_EQ(switcherPtr->getViewType(), VIEW_TOP);
    EXPECT_EQ(switcherPtr->get3DView(), nullptr);
    EXPECT_TRUE(switcherPtr->getDrawCanvas()->IsShown());
    // Fatal on purpose: back() on an empty list would be undefined.
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls().back().message, "Could not initialise OpenGL canvas, switching back to 2D view!");
    EXPECT_EQ(switcherPtr->invalidate3DView(), VIEW_TOP);
}
