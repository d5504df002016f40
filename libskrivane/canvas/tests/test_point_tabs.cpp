// Single points moved with the mouse and milling tabs placed on segments,
// in a 2-D view on a project in memory.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cmath>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/wx.h"

namespace {

// A view whose point grid is a list the test chooses.
class gridView : public DrawCanvasBase {
  public:
    using DrawCanvasBase::DrawCanvasBase;
    // Handed to the view as the grid selection. While it stays empty a drag takes the point under
    // the pointer; with {1, 2} both points follow the pointer together.
    std::vector<int> rows;
    // Keeps the reports in order, so the last entry is what a real grid would be left showing
    // after a drag.
    std::vector<std::pair<uint32_t, drvx_point>> shown;

  protected:
    std::vector<int> selectedPointRows() const override { return rows; }
    void showPointInGrid(uint32_t row, const drvx_point &p) override { shown.emplace_back(row, p); }
};

using pts = std::vector<drvx_point>;

// Drives the view with synthetic mouse events given in world coordinates and collects the names of
// the undo steps it announces. Zoom and offset are fixed, and the tests read the elements' points
// directly to see what a gesture did.
class PointTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        project = allocProjectData();
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        frame = new wxFrame(nullptr, wxID_ANY, "points", wxPoint(0, 0), wxSize(640, 520));
        view = new gridView(project, frame, nullptr, VIEW_TOP, nullptr, 0, false, nullptr, nullptr);
        frame->Show();
        // The client height read next is needed to turn world y into window rows, so the frame has
        // to be shown and laid out first.
        skrvtest::drainEvents();
        H = view->GetClientSize().y;
        view->transform().zoom = 4.0;
        view->transform().offsetX = 300;
        view->transform().offsetY = 250;
        // The permission is static and outlives a single view, so it is set here and switched back
        // on by the tests that take it away.
        DrawCanvasBase::setStandaloneEditPermission(true);
        undoSteps.clear();
        // The hook is global and captures this fixture, so TearDown has to clear it before the
        // fixture is gone.
        canvasUndoStepHook = [this](const wxString &name) { undoSteps.push_back(name); };
        pointDragMode = millingTabMode = false;
        // Head 0 is a milling device; pen 0 cuts 3 mm tabs.
        project->cardState[0] = 1;
        project->cardInfo[0][CARD_INFO_HEAD_BYTE] = 0x80;
        // The list must hold a pen before its first entry is written. Tab widths count in
        // thousandths of a millimetre, so 3000 gives the 3 mm.
        ASSERT_FALSE(project->penLists[0]->empty());
        (*project->penLists[0])[0]->tabWidth = 3000;
    }
    void TearDown() override {
        canvasUndoStepHook = nullptr;
        pointDragMode = millingTabMode = false;
        // The view is detached before the project is released, because destroying the frame also
        // destroys the view as its child.
        view->setProject(nullptr);
        // Selected elements are also held by the root group, so the selection lets go of them
        // before the project is released.
        project->selectionGroup->forgetChildren();
        frame->Destroy();
        // A top-level window is destroyed with a delay; the pending deletion has to run while the
        // project still exists.
        skrvtest::drainEvents();
        releaseProjectData(project);
        freeProjectData(project);
    }
    // Builds an element from a point list that may hold several polylines; the caller marks the
    // end of each with DRVX_POINT_LAST. The default head flags assign head 0 explicitly, while
    // 0x00 would leave it in automatic mode, where tabs are refused.
    entityPrimary *element(const pts &points, uint8_t headFlags = 0x80) {
        auto *e = new entityPrimary(nullptr, project, project->rootGroup);
        e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) e->geometry[i] = points[i];
        e->pointCount = uint32_t(points.size());
        e->record.headFlags = headFlags;
        project->rootGroup->addChild(e, nullptr, false, false);
        // Fills the output points, which the tests read and compare separately from the element's
        // own geometry.
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        return e;
    }
    void select(entityBase *e) {
        project->selectionGroup->forgetChildren();
        project->selectionGroup->addChild(e, nullptr, false, false);
        project->selectionGroup->updateBoundingBox(nullptr);
    }
    int col(double x) const { return view->getTransform().worldToScreenX(x); }
    // Window rows count downwards from the top edge while the transform counts upwards, hence the
    // subtraction from the client height.
    int row(double y) const { return H - view->getTransform().worldToScreenY(y); }
    // Sends the event straight to the handler, so its effect can be checked as soon as this
    // returns. The left flag is the button state carried by the event; during a drag the motion
    // events need it set.
    void mouse(wxEventType type, double x, double y, bool left) {
        wxMouseEvent ev(type);
        ev.m_x = col(x);
        ev.m_y = row(y);
        ev.m_leftDown = left;
        ev.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(ev);
    }
    // The first motion has no button down, because the view picks the point while hovering. The
    // halfway stop yields two moves in one gesture, for example (10,10) to (12,11.5) to (14,13),
    // which must still end in a single undo step.
    void drag(double x0, double y0, double x1, double y1) {
        mouse(wxEVT_MOTION, x0, y0, false);
        mouse(wxEVT_LEFT_DOWN, x0, y0, true);
        mouse(wxEVT_MOTION, (x0 + x1) / 2, (y0 + y1) / 2, true);
        mouse(wxEVT_MOTION, x1, y1, true);
        mouse(wxEVT_LEFT_UP, x1, y1, false);
    }
    static std::vector<double> xs(const entityBase *e) {
        std::vector<double> out;
        for (uint32_t i = 0; i < e->pointCount; i++) out.push_back(e->geometry[i].x);
        return out;
    }
    static uint32_t tabs(const entityBase *e) {
        uint32_t n = 0;
        // Tests the bit alone, so a tab point that carries further flags is counted too.
        for (uint32_t i = 0; i < e->pointCount; i++) n += (e->geometry[i].flags & DRVX_POINT_TAB) != 0;
        return n;
    }

    projectData *project = nullptr;
    wxFrame *frame = nullptr;
    gridView *view = nullptr;
    int H = 0;
    std::vector<wxString> undoSteps;
};

TEST_F(PointTabTest, PointDragToolMovesThePointUnderThePointerThroughTheMatrix) {
    entityPrimary *e = element({{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 10, 0, DRVX_POINT_LAST}});
    // A rotated element: the move lands in its own points rotated back.
    ASSERT_NE(e->matrix, nullptr);
    drvx_matrix_rotate(e->matrix, nullptr, 0, 0, 90);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    select(e);
    // A copy, not a reference: the drag changes the output, and the expected values are measured
    // from the old position.
    const drvx_point before = e->output[1];
    pointDragMode = true;
    mouse(wxEVT_MOTION, before.x, before.y, false);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_DRAG_POINTS);
    EXPECT_EQ(view->getDragPointElement(), e);
    EXPECT_EQ(view->getDragPointIndex(), 1u);
    drag(before.x, before.y, before.x + 5, before.y + 2.5);
    EXPECT_EQ(undoSteps, std::vector<wxString>{"Drag"});
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);  // regenerated from its own points
    EXPECT_NEAR(e->output[1].x, before.x + 5, 0.01);
    EXPECT_NEAR(e->output[1].y, before.y + 2.5, 0.01);
    EXPECT_NEAR(e->output[0].x, 0.0, 1e-6);

    // Away from every point nothing is taken.
    mouse(wxEVT_MOTION, 50, 50, false);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_NONE);
}

TEST_F(PointTabTest, TwoGridPointsMoveInOneGestureWithOneStep) {
    entityPrimary *e = element({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, DRVX_POINT_LAST}});
    select(e);
    view->rows = {1, 2};
    // The pointer is over point 2, and point 1 comes along because its row is selected. The shift
    // of (4, 3) takes (10,0) to (14,3) and (10,10) to (14,13).
    mouse(wxEVT_MOTION, 10, 10, false);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_DRAG_POINTS);
    drag(10, 10, 14, 13);
    EXPECT_EQ(undoSteps, std::vector<wxString>{"Drag"});
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(e->output[1].x, 14, 0.01);
    EXPECT_NEAR(e->output[1].y, 3, 0.01);
    EXPECT_NEAR(e->output[2].x, 14, 0.01);
    EXPECT_NEAR(e->output[2].y, 13, 0.01);
    EXPECT_NEAR(e->output[0].x, 0, 1e-9);
    ASSERT_FALSE(view->shown.empty());
    // A y of 13 belongs to the corner under the pointer; point 1 ends at y 3, so the grid was last
    // given the grabbed point.
    EXPECT_NEAR(view->shown.back().second.y, 13, 0.01);

    // Without the editing right the point is not offered.
    DrawCanvasBase::setStandaloneEditPermission(false);
    // Point 2 now lies exactly here, so a missing right is what keeps it from being offered.
    mouse(wxEVT_MOTION, 14, 13, false);
    EXPECT_NE(view->getEditMode(), EDIT_MODE_DRAG_POINTS);
    DrawCanvasBase::setStandaloneEditPermission(true);
}

TEST_F(PointTabTest, TabsAreInsertedRemovedAndMergedAsTheClickAsks) {
    // Mid-way on a 20 mm segment.
    entityPrimary *e = element({{0, 0, 0, 0}, {20, 0, 0, DRVX_POINT_LAST}});
    // The last argument is the index of the point where the clicked segment starts. The click lies
    // 0.1 mm beside the line, yet the new point gets x 10.
    EXPECT_EQ(view->placeMillingTab(10, 0.1, e, 0), RUVO_OK);
    EXPECT_EQ(xs(e), (std::vector<double>{0, 10, 20}));
    // Compared as a whole value, so the inserted point must carry no flag besides the tab.
    EXPECT_EQ(e->geometry[1].flags, DRVX_POINT_TAB);
    EXPECT_EQ(undoSteps, std::vector<wxString>{"Place milling tab"});
    // 2 mm before it, on the 10 mm segment in front: the tab goes.
    EXPECT_EQ(view->placeMillingTab(8, 0, e, 0), RUVO_OK);
    // The tab's point goes with its flag and none is put at 8, so the segment is whole again.
    EXPECT_EQ(xs(e), (std::vector<double>{0, 20}));
    EXPECT_EQ(tabs(e), 0u);

    // A tab 1 mm from the start leaves a 1 mm segment; a click on it merges
    // the segment away with its tab and places a new tab at the click.
    EXPECT_EQ(view->placeMillingTab(1, 0, e, 0), RUVO_OK);
    EXPECT_EQ(xs(e), (std::vector<double>{0, 1, 20}));
    EXPECT_EQ(view->placeMillingTab(0.6, 0, e, 0), RUVO_OK);
    ASSERT_EQ(e->pointCount, 3u);
    EXPECT_NEAR(e->geometry[1].x, 0.6, 1e-9);
    EXPECT_EQ(tabs(e), 1u);

    // A 2 mm segment between two 10 mm ones joins the side nearer the click.
    entityPrimary *z = element({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 2, 0, 0}, {20, 2, 0, DRVX_POINT_LAST}});
    // The click at y 0.5 is nearer (10,0), so that point is dropped and (0,0) joins (10,2). One
    // point removed and one tab inserted keeps the count at 4.
    EXPECT_EQ(view->placeMillingTab(10, 0.5, z, 1), RUVO_OK);
    ASSERT_EQ(z->pointCount, 4u);
    EXPECT_EQ(z->geometry[0].x, 0);
    EXPECT_EQ(z->geometry[1].flags, DRVX_POINT_TAB);  // on the joined segment from (0,0) to (10,2)
    EXPECT_NEAR(z->geometry[2].x, 10, 1e-9);
    EXPECT_NEAR(z->geometry[2].y, 2, 1e-9);

    // The short first segment of a second polyline, clicked near its start:
    // the polyline keeps its first point and joins forwards.
    entityPrimary *p = element(
        {{50, 0, 0, 0}, {60, 0, 0, DRVX_POINT_LAST}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 10, 0, DRVX_POINT_LAST}});
    // Point 2 starts the second polyline, so it cannot be merged into the point before it. Instead
    // (1,0) is dropped, the segment becomes (0,0) to (1,10), and the tab takes index 3 with the
    // end at index 4.
    EXPECT_EQ(view->placeMillingTab(0.2, 0, p, 2), RUVO_OK);
    ASSERT_EQ(p->pointCount, 5u);
    // The first polyline must keep its end mark, or the two would run together.
    EXPECT_EQ(p->geometry[1].flags, DRVX_POINT_LAST);
    EXPECT_EQ(p->geometry[2].x, 0);
    EXPECT_EQ(p->geometry[3].flags, DRVX_POINT_TAB);
    EXPECT_EQ(p->geometry[4].y, 10);
}

TEST_F(PointTabTest, TabsAreRefusedWhereTheyCannotBe) {
    skrvtest::MessageBoxRecorder boxes;
    entityPrimary *e = element({{0, 0, 0, 0}, {20, 0, 0, DRVX_POINT_LAST}});
    auto *front = new gridView(project, frame, nullptr, VIEW_FRONT, nullptr, 0, false, nullptr, nullptr);
    // The view direction is refused by return code alone, without a message box, unlike the cases
    // below.
    EXPECT_EQ(front->placeMillingTab(10, 0, e, 0), RUVO_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(boxes.count(), 0u);

    struct refusal {
        uint8_t headFlags, cardByte;
        const char *message;
    } cases[] = {
        {0x00, 0x80, "Can not set a tab to a geometry which is in automatic head mode!"},
        {0x80, 0x00, "Can not set a tab to a geometry which is not assigned to a milling device!"},
    };
    // Each case spoils one condition and keeps the other valid, so the message shows which check
    // refused. The element must keep its two points.
    for (const refusal &c : cases) {
        e->record.headFlags = c.headFlags;
        project->cardInfo[0][CARD_INFO_HEAD_BYTE] = c.cardByte;
        EXPECT_EQ(view->placeMillingTab(10, 0, e, 0), RUVO_ERROR_INVALID_INPUT) << c.message;
        ASSERT_FALSE(boxes.calls().empty());
        EXPECT_EQ(boxes.calls().back().message, c.message);
        EXPECT_EQ(e->pointCount, 2u);
    }
    EXPECT_TRUE(undoSteps.empty());

    // A run of 0.1 mm steps would need more than 20 merges: both arrays
    // stay as they were.
    project->cardInfo[0][CARD_INFO_HEAD_BYTE] = 0x80;
    pts fine;
    // Point i lies at i * 0.1, so the segment clicked at 2.05 runs from point 20 at 2.0 to point
    // 21 at 2.1.
    for (int i = 0; i <= 40; i++) fine.push_back({i * 0.1, 0, 0, i == 40 ? DRVX_POINT_LAST : 0u});
    entityPrimary *f = element(fine);
    EXPECT_EQ(view->placeMillingTab(2.05, 0, f, 20), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(boxes.calls().back().message,
              "Can not set a tab at this position because this would damage the shape of the element!");
    ASSERT_EQ(f->pointCount, 41u);
    for (uint32_t i = 0; i < 41; i++) {
        EXPECT_DOUBLE_EQ(f->geometry[i].x, i * 0.1) << i;
        // Merging marks points as removed before the limit is noticed; a refusal must leave no
        // such mark behind.
        EXPECT_EQ(f->geometry[i].flags & DRVX_POINT_REMOVED, 0u) << i;
        EXPECT_DOUBLE_EQ(f->output[i].x, f->geometry[i].x) << i;
    }
}

TEST_F(PointTabTest, TabsShowAsGapsInTheView) {
    // White background and no grid, so that a pixel of another colour near the line counts as ink.
    project->settings.backgroundColour = 0xFFFFFF;
    project->settings.gridSizeX = project->settings.gridSizeY = 0;
    // Away from the axes the view draws through the origin.
    entityPrimary *e = element({{-10, 10, 0, 0}, {30, 10, 0, DRVX_POINT_LAST}});
    // Looks one row above and below as well, since rounding may put the line a pixel off.
    auto inked = [&](const wxImage &img, double x) {
        for (int dy = -1; dy <= 1; ++dy) {
            const int px = col(x), py = row(10) + dy;
            if (img.GetRed(px, py) != 255 || img.GetGreen(px, py) != 255 || img.GetBlue(px, py) != 255) return true;
        }
        return false;
    };
    const wxImage before = view->renderImage();
    ASSERT_TRUE(before.IsOk());
    // The line must be drawn at x 10 beforehand, or the gap found later would prove nothing.
    EXPECT_TRUE(inked(before, 10));
    ASSERT_EQ(view->placeMillingTab(10, 10, e, 0), RUVO_OK);
    const wxImage after = view->renderImage();
    // 3 mm wide: open for 1.5 mm on either side of the tab point.
    for (double x : {9.0, 10.0, 11.0}) EXPECT_FALSE(inked(after, x)) << x;
    // The gap runs from 8.5 to 11.5, so 7 and 13 lie outside it and must still show the line.
    for (double x : {7.0, 13.0, -5.0}) EXPECT_TRUE(inked(after, x)) << x;
}

TEST_F(PointTabTest, TheTabToolPlacesOnTheSegmentUnderThePointer) {
    entityPrimary *e = element({{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 20, 0, DRVX_POINT_LAST}});
    millingTabMode = true;
    // The click hits the second segment, from (20,0) to (20,20), so the tab is inserted as point
    // 2.
    mouse(wxEVT_LEFT_DOWN, 20, 10, true);
    mouse(wxEVT_LEFT_UP, 20, 10, false);
    ASSERT_EQ(e->pointCount, 4u);
    EXPECT_EQ(e->geometry[2].flags, DRVX_POINT_TAB);
    // The click passes through whole pixels, so its position comes back slightly rounded.
    EXPECT_NEAR(e->geometry[2].y, 10, 0.3);
    // The test does not call updateOutput after the click; the tool has to leave the output
    // current itself.
    EXPECT_EQ(e->outputValid, 1);
    // Without the editing right nothing changes.
    DrawCanvasBase::setStandaloneEditPermission(false);
    // This spot is on the first segment, where a tab would fit if editing were allowed.
    mouse(wxEVT_LEFT_DOWN, 10, 0, true);
    mouse(wxEVT_LEFT_UP, 10, 0, false);
    EXPECT_EQ(e->pointCount, 4u);
    DrawCanvasBase::setStandaloneEditPermission(true);
}

}  // namespace
