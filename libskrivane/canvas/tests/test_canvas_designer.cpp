// The main view inside the designer's own window: the engine starts as the
// designer starts it, a drawing is put into its project, the view shows it
// and a mouse drag moves it; without the editing right the edit commands
// and the drag change nothing. Screenshots go to test-out/canvas_designer.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/screenGrab.h"
#include "skrivane.h"
#include "skrvtest/modal.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using modalCloser = skrvtest::ModalCanceller;

class DesignerCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        out = skrvtest::outDir("canvas_designer");
        home = fs::path(out) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
    }
    void TearDown() override {
        skrv_exit_if();
        skrvtest::drainEvents(300);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }
    void settle() {
        for (int i = 0; i < 10; ++i) {
            skrvtest::drainEvents(50);
            wxMilliSleep(20);
        }
    }
    entityPrimary *polyline(const std::vector<drvx_point> &points) {
        projectData *p = projectDataPtr;
        auto *e = new entityPrimary(nullptr, p, p->rootGroup);
        e->geometry = drvx_geom_realloc(nullptr, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) e->geometry[i] = points[i];
        e->pointCount = static_cast<uint32_t>(points.size());
        p->rootGroup->addChild(e, nullptr, false, false);
        e->updateOutput(true, false, false);
        p->rootGroup->updateBoundingBox(nullptr);
        return e;
    }
    void mouse(DrawCanvasBase *view, wxEventType type, int x, int y, bool left) {
        skrvtest::sendMouse(view, type, x, y, left);
    }
    void dragBy(DrawCanvasBase *view, int x, int y, int dx) {
        mouse(view, wxEVT_MOTION, x, y, false);
        mouse(view, wxEVT_LEFT_DOWN, x, y, true);
        mouse(view, wxEVT_MOTION, x + dx / 2, y, true);
        mouse(view, wxEVT_MOTION, x + dx, y, true);
        mouse(view, wxEVT_LEFT_UP, x + dx, y, false);
    }

    modalCloser closer;
    std::string out;
    fs::path home;
};

TEST_F(DesignerCanvasTest, ShowsAndEditsADrawing) {
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitOEMFilePath", (home / "none.oem").c_str(), NULL),
              1);
    settle();
    ASSERT_NE(switcherPtr, nullptr);
    DrawCanvas *view = switcherPtr->getDrawCanvas();
    ASSERT_NE(view, nullptr);
    switcherPtr->mayEditGeometry = true;
    entityPrimary *square =
        polyline({{-30, -30, 0, 0}, {30, -30, 0, 0}, {30, 30, 0, 0}, {-30, 30, 0, 0}, {-30, -30, 0, DRVX_POINT_LAST}});
    std::vector<drvx_point> ring;
    for (int i = 0; i <= 48; ++i)
        ring.push_back({15 * std::cos(i * M_PI / 24), 15 * std::sin(i * M_PI / 24), 0, i == 48 ? 1u : 0u});
    polyline(ring);
    switcherPtr->zoomToEditingArea();
    settle();
    const viewTransform &t = view->getTransform();
    // The square's left edge lies where the view's mapping puts it.
    wxImage before = view->renderImage();
    ASSERT_TRUE(before.IsOk());
    const int edgeX = t.column(-30, 0, 0), midY = t.row(0, 0, 0);
    EXPECT_NE(before.GetRed(edgeX, midY) + before.GetGreen(edgeX, midY) + before.GetBlue(edgeX, midY),
              before.GetRed(edgeX + 8, midY) + before.GetGreen(edgeX + 8, midY) + before.GetBlue(edgeX + 8, midY));
    saveMainWindowSnapshot((fs::path(out) / "designer_drawing.png").string());

    // Click on the square's edge selects it; a drag in the band beside it moves it 10 mm.
    mouse(view, wxEVT_LEFT_DOWN, edgeX, midY, true);
    mouse(view, wxEVT_LEFT_UP, edgeX, midY, false);
    ASSERT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
    EXPECT_EQ(projectDataPtr->selectionGroup->children.front(), square);
    const int dx = static_cast<int>(std::lround(10 * t.zoom));
    // Beside the edge, away from its middle (where the slant handle sits).
    const int bandY = t.row(0, -15, 0);
    mouse(view, wxEVT_MOTION, edgeX - 5, bandY, false);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_MOVE);
    dragBy(view, edgeX - 5, bandY, dx);
    EXPECT_NEAR(square->cornerTopLeft.x, -30 + dx / t.zoom, 1e-4);  // output snaps to 1/10000 mm
    settle();
    saveMainWindowSnapshot((fs::path(out) / "designer_moved.png").string());

    // Without the editing right: the delete command is refused before it
    // reaches any handler, and a drag moves nothing.
    switcherPtr->mayEditGeometry = false;
    const double left = square->cornerTopLeft.x;
    const int before1054 = notAvailableCount();
    wxCommandEvent del(wxEVT_MENU, 1054);
    switcherPtr->GetEventHandler()->ProcessEvent(del);
    EXPECT_EQ(notAvailableCount(), before1054);
    const int edge2 = t.column(left, 0, 0);
    dragBy(view, edge2 - 5, bandY, dx);
    EXPECT_NEAR(square->cornerTopLeft.x, left, 1e-9);
    switcherPtr->mayEditGeometry = true;

    // The 3-D button at the lower edge: hover frames it, a click switches.
    const int H = view->GetClientSize().y;
    mouse(view, wxEVT_MOTION, 125 + 13, H - 20, false);
    EXPECT_EQ(view->getHoveredViewButton(), VIEW_3D);
    mouse(view, wxEVT_LEFT_DOWN, 125 + 13, H - 20, true);
    mouse(view, wxEVT_LEFT_UP, 125 + 13, H - 20, false);
    EXPECT_EQ(switcherPtr->getViewType(), VIEW_3D);
    // The press of the refused drag could not select (no editing right),
    // and the click on the button selected nothing either.
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 0);
    switcherPtr->switchToView(VIEW_TOP);
    settle();
}

}  // namespace
