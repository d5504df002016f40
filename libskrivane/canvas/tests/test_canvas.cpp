// The 2-D views on a project in memory: where the elements land in the
// picture, zoom and fit, capture to image files, mouse editing through
// synthetic events, and the command states that follow the selection.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "canvas/DrawCanvasBase.h"
#include "canvas/viewPainter.h"
#include "drvx/drvx_geom_array.h"
#include "elements/entityImage.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/result_callback.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        project = allocProjectData();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(initProjectData(nullptr, project), RUVO_OK);
        resetProjectData(project, false, nullptr);
        project->settings.backgroundColour = 0xFFFFFF;
        // No grid dots: the picture tests look for blank background.
        project->settings.gridSizeX = project->settings.gridSizeY = 0;
        frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(0, 0), wxSize(640, 520));
        view = new DrawCanvasBase(project, frame, nullptr, VIEW_TOP, nullptr, 0, false, nullptr, nullptr);
        frame->Show();
        skrvtest::drainEvents();
        H = view->GetClientSize().y;
        view->transform().zoom = 4.0;
        view->transform().offsetX = 300;
        view->transform().offsetY = 250;
        DrawCanvasBase::setStandaloneEditPermission(true);
        undoSteps.clear();
        canvasUndoStepHook = [this](const wxString &name) { undoSteps.push_back(name); };
    }
    void TearDown() override {
        canvasUndoStepHook = nullptr;
        DrawCanvasBase::setStandaloneEditPermission(true);
        view->setProject(nullptr);
        project->selectionGroup->forgetChildren();
        frame->Destroy();
        skrvtest::drainEvents();
        releaseProjectData(project);
        freeProjectData(project);
    }

    entityPrimary *element(entityGroup *parent, const std::vector<drvx_point> &points) {
        auto *e = new entityPrimary(nullptr, project, parent);
        e->geometry = drvx_geom_realloc(nullptr, static_cast<uint32_t>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) e->geometry[i] = points[i];
        e->pointCount = static_cast<uint32_t>(points.size());
        parent->addChild(e, nullptr, false, false);
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        parent->updateBoundingBox(nullptr);
        return e;
    }
    entityPrimary *rectangle(double x0, double y0, double x1, double y1, entityGroup *parent = nullptr) {
        return element(parent ? parent : project->rootGroup,
                       {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}, {x0, y0, 0, DRVX_POINT_LAST}});
    }
    entityPrimary *circle(double cx, double cy, double r) {
        std::vector<drvx_point> pts;
        for (int i = 0; i <= 72; ++i)
            pts.push_back({cx + r * std::cos(i * kPi / 36), cy + r * std::sin(i * kPi / 36), 0, i == 72 ? 1u : 0u});
        return element(project->rootGroup, pts);
    }
    // A "T" drawn with two strokes stands for a text's outline.
    entityPrimary *text(double x, double y) {
        return element(project->rootGroup, {{x, y + 10, 0, 0},
                                            {x + 8, y + 10, 0, DRVX_POINT_LAST},
                                            {x + 4, y + 10, 0, 0},
                                            {x + 4, y, 0, DRVX_POINT_LAST}});
    }

    int col(double x) const { return view->getTransform().worldToScreenX(x); }
    int row(double y) const { return H - view->getTransform().worldToScreenY(y); }
    static bool inked(const wxImage &img, int x, int y) {
        // Any pixel within one of (x, y) that is not the white background.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= img.GetWidth() || py >= img.GetHeight()) continue;
                if (img.GetRed(px, py) != 255 || img.GetGreen(px, py) != 255 || img.GetBlue(px, py) != 255) return true;
            }
        return false;
    }
    static bool blank(const wxImage &img, int x, int y) { return !inked(img, x, y); }

    void mouse(wxEventType type, int x, int y, bool left, bool alt = false) {
        wxMouseEvent ev(type);
        ev.m_x = x;
        ev.m_y = y;
        ev.m_leftDown = left;
        ev.SetAltDown(alt);
        ev.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(ev);
    }
    // Press at (x0, y0), drag in steps to (x1, y1), release.
    void drag(int x0, int y0, int x1, int y1, int steps = 2, bool alt = false) {
        mouse(wxEVT_MOTION, x0, y0, false, alt);
        mouse(wxEVT_LEFT_DOWN, x0, y0, true, alt);
        for (int i = 1; i <= steps; ++i)
            mouse(wxEVT_MOTION, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, true, alt);
        mouse(wxEVT_LEFT_UP, x1, y1, false, alt);
    }
    const drvx_point &tl(const entityBase *e) const { return e->cornerTopLeft; }
    const drvx_point &br(const entityBase *e) const { return e->cornerBottomRight; }

    projectData *project = nullptr;
    wxFrame *frame = nullptr;
    DrawCanvasBase *view = nullptr;
    int H = 0;
    std::vector<wxString> undoSteps;
};

TEST_F(CanvasTest, TransformsZoomAndFit) {
    // A fresh view: X 0 at column 250, Y 0 one row below the last, 4 px/mm.
    DrawCanvasBase *fresh = new DrawCanvasBase(project, frame, nullptr, VIEW_TOP, nullptr, 0, false, nullptr, nullptr);
    fresh->SetSize(400, 300);
    viewTransform t = fresh->getTransform();
    t.clientHeight = 300;
    EXPECT_EQ(t.zoom, 4.0);
    EXPECT_EQ(t.column(0, 0, 0), 250);
    EXPECT_EQ(t.row(0, 0, 0), 300);
    EXPECT_EQ(t.column(10, 0, 0), 290);
    double x, y, z;
    t.toWorld(290, 260, &x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 10.0);
    EXPECT_DOUBLE_EQ(y, 10.0);
    EXPECT_EQ(z, 0.0);
    // Zooming to 0.95 snaps to exactly 1.0 and keeps the world point at the centre.
    fresh->transform().zoom = 0.95 / 1.15;
    t = fresh->getTransform();
    const double cx = t.screenToWorldX(200), cy = t.screenToWorldY(150);
    fresh->zoomBy(1.15);
    EXPECT_EQ(fresh->getZoom(), 1.0);
    // Head 0's working area holds the origin, not a point 60 mm to the right.
    project->headToCard[0] = 0;
    mouse(wxEVT_MOTION, col(0), row(0), false);
    EXPECT_EQ(view->headsUnderPointer(), getHeadName(project->settings, 0) + ", Scanner Controller 1");
    mouse(wxEVT_MOTION, col(60), row(0), false);
    EXPECT_EQ(view->headsUnderPointer(), "");
    EXPECT_NEAR(fresh->getTransform().screenToWorldX(200), cx, 1.0);
    EXPECT_NEAR(fresh->getTransform().screenToWorldY(150), cy, 1.0);
    // The editing area (100 x 100 mm around the origin) fills 97.5 % of the short side.
    fresh->zoomToEditingArea();
    EXPECT_DOUBLE_EQ(fresh->getZoom(), 0.975 * 300 / 100.0);
    EXPECT_EQ(fresh->getTransform().offsetX, 200);
    EXPECT_EQ(fresh->getTransform().offsetY, 150);
    fresh->zoomToWorkingAreas();
    EXPECT_DOUBLE_EQ(fresh->getZoom(), 0.975 * 300 / 100.0);
    // Zoom to selection: a single point with a spot size fits the margin square.
    entityPrimary *dot = element(project->rootGroup, {{5, 5, 0, DRVX_POINT_LAST}});
    fresh->selectOnly(dot);
    project->selectionGroup->updateBoundingBox(nullptr);
    const double m = project->selectionGroup->largestSpotSize / 10000.0;
    if (m > 0) {
        EXPECT_FALSE(fresh->zoomToSelection());
        EXPECT_NEAR(fresh->getZoom(), 0.975 * std::min(400, 300) / (2 * m), 1e-9);
    } else {
        EXPECT_TRUE(fresh->zoomToSelection());  // no finite fit: the zoom stays
    }
    // Side views: the right view maps Y to columns and Z to rows.
    DrawCanvasBase *right =
        new DrawCanvasBase(project, frame, nullptr, VIEW_RIGHT, nullptr, 0, false, nullptr, nullptr);
    right->SetSize(400, 300);
    right->zoomToWorkingAreas();
    viewTransform r = right->getTransform();
    r.clientHeight = 300;
    EXPECT_DOUBLE_EQ(r.zoom, 0.975 * 400 / 100.0);
    EXPECT_EQ(r.row(0, 0, 0), 150);                      // Z = 0 in the middle
    EXPECT_EQ(r.column(99, 0, 0), r.column(-99, 0, 0));  // X is the depth axis
}

TEST_F(CanvasTest, GridAppearsOnlyAboveOnePointFivePixels) {
    project->settings.gridSizeX = project->settings.gridSizeY = 300;  // 0.3 mm
    auto greyDots = [&](double zoom) {
        viewTransform t;
        t.zoom = zoom;
        t.offsetX = 300;
        t.offsetY = 200;
        t.clientHeight = 480;
        viewPaintState s;
        s.view = &t;
        s.project = project;
        wxBitmap bmp(600, 480, 24);
        {
            wxMemoryDC dc(bmp);
            paintView(dc, s, 600, 480);
        }
        const wxImage img = bmp.ConvertToImage();
        int n = 0;
        // A corner of the editing area away from axes and outlines.
        for (int x = t.worldToScreenX(-40); x < t.worldToScreenX(-30); ++x)
            for (int y = 480 - t.worldToScreenY(40); y < 480 - t.worldToScreenY(30); ++y)
                if (img.GetRed(x, y) == 192 && img.GetGreen(x, y) == 192) ++n;
        return n;
    };
    EXPECT_EQ(greyDots(4.0), 0);  // 1.2 px per step
    EXPECT_GT(greyDots(6.0), 100);
}

TEST_F(CanvasTest, ElementsLandWhereTheyBelongAndCaptureWritesFiles) {
    rectangle(-40, 10, -20, 30);
    circle(20, 20, 10);
    text(-5, -30);
    const wxImage img = view->renderImage();
    ASSERT_TRUE(img.IsOk());
    // Rectangle: edges inked, inside background.
    for (double t = -38; t <= -22; t += 4) {
        EXPECT_TRUE(inked(img, col(t), row(10))) << t;
        EXPECT_TRUE(inked(img, col(t), row(30))) << t;
    }
    for (double t = 12; t <= 28; t += 4) {
        EXPECT_TRUE(inked(img, col(-40), row(t))) << t;
        EXPECT_TRUE(inked(img, col(-20), row(t))) << t;
    }
    EXPECT_TRUE(blank(img, col(-30), row(20)));
    EXPECT_TRUE(blank(img, col(-25), row(15)));
    // Circle: points on the circumference inked, centre and outside blank.
    for (int k = 0; k < 12; ++k) {
        const double a = k * kPi / 6;
        EXPECT_TRUE(inked(img, col(20 + 10 * std::cos(a)), row(20 + 10 * std::sin(a)))) << k;
    }
    EXPECT_TRUE(blank(img, col(20), row(20)));
    EXPECT_TRUE(blank(img, col(20 + 14), row(20 + 14)));
    // Text strokes: the bar and the stem.
    EXPECT_TRUE(inked(img, col(-3), row(-20)));
    EXPECT_TRUE(inked(img, col(-1), row(-25)));
    EXPECT_TRUE(blank(img, col(-4), row(-25)));
    const std::string dir = skrvtest::outDir("canvas");
    EXPECT_TRUE(view->captureView(dir + "/elements.png", 0, 0));
    skrvtest::saveScreenshot(frame, dir + "/elements_window.png");

    // Capture: aspect kept with width -1, upper-case extension, unknown types refused.
    const std::string png = dir + "/capture.PNG";
    std::filesystem::remove(png);
    ASSERT_TRUE(view->captureView(png, -1, 300));
    wxImage saved(png, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(saved.GetHeight(), 300);
    EXPECT_EQ(saved.GetWidth(), img.GetWidth() * 300 / img.GetHeight());
    EXPECT_TRUE(view->captureView(dir + "/capture.bmp", 120, 80));
    EXPECT_FALSE(view->captureView(dir + "/capture.jpeg", 10, 10));
    EXPECT_FALSE(std::filesystem::exists(dir + "/capture.jpeg"));
}

TEST_F(CanvasTest, PaintingNeverChangesTheProject) {
    entityPrimary *a = rectangle(-40, 10, -20, 30);
    a->record.pens[0] = 99;                    // outside the pen list
    rectangle(0, 0, 10, 10)->outputValid = 0;  // stale output is drawn as it is
    view->selectOnly(a);
    std::vector<uint8_t> settings(sizeof(projectSettings));
    std::memcpy(settings.data(), &project->settings, settings.size());
    const size_t pens = project->penLists[0]->size();
    const int32_t speed = (*project->penLists[0])[0]->markSpeed;
    const wxImage img = view->renderImage();
    ASSERT_TRUE(img.IsOk());
    EXPECT_TRUE(inked(img, col(-30), row(10)));  // shown with the default pen
    EXPECT_EQ(a->record.pens[0], 99);
    EXPECT_EQ(project->penLists[0]->size(), pens);
    EXPECT_EQ((*project->penLists[0])[0]->markSpeed, speed);
    EXPECT_EQ(std::memcmp(settings.data(), &project->settings, settings.size()), 0);
}

TEST_F(CanvasTest, MouseMovesScalesAndRotatesTheSelection) {
    entityPrimary *a = rectangle(-30, 10, -10, 30);
    // A click on the outline selects the element.
    mouse(wxEVT_LEFT_DOWN, col(-20), row(10), true);
    mouse(wxEVT_LEFT_UP, col(-20), row(10), false);
    ASSERT_EQ(project->selectionGroup->getChildCount(), 1);
    EXPECT_EQ(project->selectionGroup->children.front(), a);
    const int L = col(-30), R = col(-10);
    const int vMaxY = view->getTransform().worldToScreenY(30), vMinY = view->getTransform().worldToScreenY(10);

    // Move: the band just left of the box, 40 px right = 10 mm, one "Drag" step.
    drag(L - 5, H - (vMinY + 10), L + 35, H - (vMinY + 10));
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_MOVE);
    EXPECT_NEAR(tl(a).x, -20, 1e-6);
    EXPECT_NEAR(br(a).x, 0, 1e-6);
    EXPECT_NEAR(tl(a).y, 30, 1e-6);
    ASSERT_EQ(undoSteps.size(), 1u);
    EXPECT_EQ(undoSteps[0], "Drag");

    // Scale keeping the aspect ratio: the lower-right handle, SX/2 to the left
    // in two steps halves the element around its upper-left corner.
    const int R2 = col(0);
    drag(R2 + 5, H - (vMinY - 5), R2 + 5 - 40, H - (vMinY - 5));
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_SCALE_ASPECT);
    EXPECT_NEAR(tl(a).x, -20, 1e-3);
    EXPECT_NEAR(tl(a).y, 30, 1e-3);
    EXPECT_NEAR(br(a).x - tl(a).x, 10, 1e-3);
    EXPECT_NEAR(tl(a).y - br(a).y, 10, 1e-3);
    ASSERT_EQ(undoSteps.size(), 2u);
    EXPECT_EQ(undoSteps[1], "Scale");
    // More than the whole width to the left in one step would flip it: refused.
    const int R3 = col(-10), vMinY3 = view->getTransform().worldToScreenY(20);
    drag(R3 + 5, H - (vMinY3 - 5), R3 + 5 - 60, H - (vMinY3 - 5), 1);
    EXPECT_NEAR(br(a).x - tl(a).x, 10, 1e-3);

    // Rotate: the handle at the upper-left, 10 px to the right = 1 degree.
    const int L4 = col(-20), vTop = view->getTransform().worldToScreenY(30);
    drag(L4 - 5, H - (vTop + 5), L4 + 5, H - (vTop + 5), 1);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_ROTATE_Z);
    // The same as turning a copy of the element by one degree about its centre.
    entityPrimary *ref = rectangle(-20, 20, -10, 30);
    const drvx_point c = a->centre;
    ref->rotate(&c, 0, 0, 1.0);
    ASSERT_EQ(ref->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(std::fabs(a->getRotationAngle(nullptr)), 1.0, 1e-6);
    for (uint32_t i = 0; i < a->pointCount; ++i) {
        EXPECT_NEAR(a->output[i].x, ref->output[i].x, 1e-3) << i;
        EXPECT_NEAR(a->output[i].y, ref->output[i].y, 1e-3) << i;
    }
    EXPECT_EQ(undoSteps.back(), "Rotate");
    (void)R;
    (void)vMaxY;
}

TEST_F(CanvasTest, RubberBandSelectsTouchedLeavesNotGroups) {
    entityPrimary *a = rectangle(-30, 10, -10, 30);
    entityGroup *g = new entityGroup(nullptr, project, project->rootGroup, false);
    project->rootGroup->addChild(g, nullptr, false, false);
    entityPrimary *b = rectangle(0, 0, 5, 5, g);
    entityPrimary *c = rectangle(6, 0, 9, 5, g);
    rectangle(30, 30, 40, 40);
    project->rootGroup->updateBoundingBox(nullptr);
    // A band from (-10, 10) (touching a's corner) to (20, -5).
    drag(col(-10), row(10), col(20), row(-5), 2, true);
    EXPECT_FALSE(view->isRubberBandActive());
    std::vector<entityBase *> sel(project->selectionGroup->children.begin(), project->selectionGroup->children.end());
    EXPECT_EQ(sel, (std::vector<entityBase *>{a, b, c}));
}

TEST_F(CanvasTest, ContextMenuAndCommandStatesFollowTheSelection) {
    entityPrimary *a = rectangle(-30, 10, -10, 30);
    entityGroup *g = new entityGroup(nullptr, project, project->rootGroup, false);
    project->rootGroup->addChild(g, nullptr, false, false);
    rectangle(0, 0, 5, 5, g);
    auto states = [&](bool points = false) {
        wxMenu *menu = view->buildContextMenu(points);
        std::vector<int> on;
        for (wxMenuItem *item : menu->GetMenuItems())
            if (item->IsEnabled()) on.push_back(item->GetId());
        const size_t count = menu->GetMenuItemCount();
        delete menu;
        return std::make_pair(on, count);
    };
    // Nothing selected: nothing to group, duplicate, project or delete.
    EXPECT_EQ(states().first, (std::vector<int>{}));
    EXPECT_EQ(states().second, 12u);
    EXPECT_EQ(states(true).second, 6u);  // from the point grid: the point entries only
    // One primary element: group, duplicate, project, delete.
    view->selectOnly(a);
    EXPECT_EQ(states().first, (std::vector<int>{1007, 1010, 1097, 1054}));
    // A plain group: ungroup and resort too.
    view->selectOnly(g);
    EXPECT_EQ(states().first, (std::vector<int>{1007, 1008, 1086, 1010, 1097, 1054}));
    bool canGroup, canUngroup, canDuplicate, canDelete;
    view->getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    EXPECT_TRUE(canGroup && canUngroup && canDuplicate && canDelete);

    // Without the editing right nothing that edits is offered, and keys and
    // drags change nothing.
    DrawCanvasBase::setStandaloneEditPermission(false);
    view->selectOnly(a);
    EXPECT_TRUE(states().first.empty());
    view->getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    EXPECT_FALSE(canGroup || canUngroup || canDuplicate || canDelete);
    EXPECT_TRUE(DrawCanvasBase::isEditCommandRefused(1054));
    EXPECT_TRUE(DrawCanvasBase::isEditCommandRefused(1010));
    EXPECT_FALSE(DrawCanvasBase::isEditCommandRefused(1089));  // zooming stays
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_RIGHT;
    key.SetShiftDown(true);
    EXPECT_TRUE(view->moveSelectionByKey(key));
    EXPECT_NEAR(tl(a).x, -30, 1e-9);
    const int L = col(-30), v = view->getTransform().worldToScreenY(20);
    drag(L - 5, H - v, L + 35, H - v);
    EXPECT_NEAR(tl(a).x, -30, 1e-9);
    EXPECT_TRUE(undoSteps.empty());

    // With the right back, Shift+Ctrl moves 5 mm; Alt alone does nothing.
    DrawCanvasBase::setStandaloneEditPermission(true);
    key.SetControlDown(true);
    EXPECT_TRUE(view->moveSelectionByKey(key));
    EXPECT_NEAR(tl(a).x, -25, 1e-6);
    wxKeyEvent altOnly(wxEVT_KEY_DOWN);
    altOnly.m_keyCode = WXK_RIGHT;
    altOnly.SetAltDown(true);
    EXPECT_FALSE(view->moveSelectionByKey(altOnly));
}

}  // namespace

namespace {

// Paints the project off-screen with the given state and returns the picture.
wxImage paintOffscreen(projectData *project, bool dragging, bool editPermitted = true) {
    viewTransform t;
    t.zoom = 4.0;
    t.offsetX = 300;
    t.offsetY = 250;
    t.clientHeight = 480;
    viewPaintState s;
    s.view = &t;
    s.project = project;
    s.dragging = dragging;
    s.editPermitted = editPermitted;
    wxBitmap bmp(600, 480, 24);
    {
        wxMemoryDC dc(bmp);
        paintView(dc, s, 600, 480);
    }
    return bmp.ConvertToImage();
}

TEST_F(CanvasTest, LargeElementsAreThinnedWhileDragging) {
    // 20,000 points on a zigzag inside (-40, 10)-(-20, 30), and a small square elsewhere.
    std::vector<drvx_point> zigzag;
    for (int i = 0; i < 20000; ++i) zigzag.push_back({-40 + 20.0 * (i % 2), 10 + 20.0 * i / 20000, 0, 0});
    zigzag.back().flags = DRVX_POINT_LAST;
    entityPrimary *big = element(project->rootGroup, zigzag);
    rectangle(10, 10, 20, 20);
    const int cx = col(-30), cy = 480 - view->getTransform().worldToScreenY(20);
    EXPECT_TRUE(inked(paintOffscreen(project, false), cx, cy));  // all segments drawn
    // While dragging: not selected → its box only (the middle stays empty) ...
    wxImage img = paintOffscreen(project, true);
    EXPECT_TRUE(blank(img, cx, cy));
    EXPECT_TRUE(inked(img, col(-40), 480 - view->getTransform().worldToScreenY(20)));
    EXPECT_TRUE(inked(img, col(15), 480 - view->getTransform().worldToScreenY(10)));  // small ones as always
    // ... and the element being dragged is not drawn at all.
    project->selectionGroup->addChild(big, nullptr, false, false);
    img = paintOffscreen(project, true, false);  // no selection frame in the way
    EXPECT_TRUE(blank(img, col(-40), 480 - view->getTransform().worldToScreenY(20)));
    EXPECT_TRUE(inked(img, col(15), 480 - view->getTransform().worldToScreenY(10)));
}

}  // namespace

namespace {

TEST_F(CanvasTest, RightViewTopEdgeSlantsYByZ) {
    // A square in the Y-Z plane, seen from the right.
    entityPrimary *a =
        element(project->rootGroup, {{0, 0, 0, 0}, {0, 20, 0, 0}, {0, 20, 20, 0}, {0, 0, 20, 0}, {0, 0, 0, 1}});
    view->Hide();
    view = new DrawCanvasBase(project, frame, nullptr, VIEW_RIGHT, nullptr, 0, false, nullptr, nullptr);
    view->SetSize(600, 480);
    view->Show();
    skrvtest::drainEvents();
    H = view->GetClientSize().y;
    viewTransform &t = view->transform();
    t.zoom = 4.0;
    t.offsetY = 100;
    t.offsetZ = 100;
    view->selectOnly(a);
    // The slant handle in the middle of the top edge; +50 mm in Y in two steps.
    const int h = t.worldToScreenY(10), v = t.worldToScreenZ(20) + 5;
    mouse(wxEVT_MOTION, h, H - v, false);
    EXPECT_EQ(view->getEditMode(), EDIT_MODE_SLANT_Y);
    drag(h, H - v, h + 200, H - v);
    ASSERT_EQ(undoSteps.size(), 1u);
    EXPECT_EQ(undoSteps[0], "Slant");
    // y' = y + 1 * z: the top edge moved 20 mm along Y, the bottom stayed.
    EXPECT_NEAR(a->output[0].y, 0, 1e-3);
    EXPECT_NEAR(a->output[1].y, 20, 1e-3);
    EXPECT_NEAR(a->output[2].y, 40, 1e-3);
    EXPECT_NEAR(a->output[3].y, 20, 1e-3);
    EXPECT_NEAR(a->output[2].z, 20, 1e-3);
}

}  // namespace

namespace {

TEST_F(CanvasTest, JumpsShowOnlyWhenThePenLeftBehindShowsThem) {
    rectangle(-40, 0, -30, 10);  // ends at (-40, 0)
    rectangle(30, 0, 40, 10);    // starts at (30, 0)
    penData *pen = (*project->penLists[0])[0];
    pen->offColour = 0x00C000;  // green
    auto greenOnJump = [&]() {
        const wxImage img = view->renderImage();
        int n = 0;
        for (int x = col(-25); x < col(25); ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.GetGreen(x, row(0) + dy) > 150 && img.GetRed(x, row(0) + dy) < 80) ++n;
        return n;
    };
    pen->flags &= ~0x2u;
    view->refreshView(false);
    EXPECT_EQ(greenOnJump(), 0);
    pen->flags |= 0x2u;
    EXPECT_GT(greenOnJump(), 20);
}

}  // namespace

namespace {

TEST_F(CanvasTest, DirectionArrowsMarkStartAndDirection) {
    element(project->rootGroup, {{-40, -20, 0, 0}, {40, -20, 0, DRVX_POINT_LAST}});
    const int armX = col(-4), armY = row(-20 + 1.5), startY = row(-20 + 1.5);
    wxImage img = view->renderImage();
    EXPECT_TRUE(blank(img, armX, armY));
    EXPECT_TRUE(blank(img, col(-40), startY));
    directionArrowsShown = true;
    view->refreshView(false);
    img = view->renderImage();
    directionArrowsShown = false;
    EXPECT_TRUE(inked(img, armX, armY));        // an arm of the arrow at the middle
    EXPECT_TRUE(inked(img, col(-40), startY));  // the start mark across the first point
    EXPECT_TRUE(blank(img, col(4), armY));      // the arrow points along the line, not back
}

TEST_F(CanvasTest, AMeshIsDeletableOnlyBesideAnotherMesh) {
    entityGroup *slices = new entityGroup(nullptr, project, project->rootGroup, false);
    project->rootGroup->addChild(slices, nullptr, false, false);
    slices->type = ENTITY_TYPE_SLICE_GROUP;
    entityPrimary *mesh = rectangle(0, 0, 5, 5, slices);
    mesh->type = ENTITY_TYPE_SLICE_MESH;
    view->selectOnly(mesh);
    bool canGroup, canUngroup, canDuplicate, canDelete;
    view->getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    EXPECT_FALSE(canGroup || canUngroup || canDuplicate || canDelete);
    entityPrimary *second = rectangle(6, 0, 9, 5, slices);
    second->type = ENTITY_TYPE_SLICE_MESH;
    view->getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    EXPECT_TRUE(canDelete);
    EXPECT_FALSE(canDuplicate);
    second->type = ENTITY_TYPE_PRIMARY;  // let the group release them as what they were made
    mesh->type = ENTITY_TYPE_PRIMARY;
    slices->type = ENTITY_TYPE_GROUP;
}

}  // namespace

namespace {

std::vector<std::vector<double>> reported;
void recordResult(int event, int a, int b, int c, int d, double e) {
    reported.push_back({double(event), double(a), double(b), double(c), double(d), e});
}

TEST_F(CanvasTest, MouseButtonsReportThePointerWhenSwitchedOn) {
    reported.clear();
    setResultCallback(recordResult);
    mouse(wxEVT_LEFT_DOWN, col(12.5), row(-7.25), true);
    mouse(wxEVT_LEFT_UP, col(12.5), row(-7.25), false);
    EXPECT_TRUE(reported.empty());
    DrawCanvasBase::setMouseReports(true, true);
    mouse(wxEVT_LEFT_DOWN, col(12.5), row(-7.25), true);
    mouse(wxEVT_LEFT_UP, col(12.5), row(-7.25), false);
    DrawCanvasBase::setMouseReports(false, false);
    setResultCallback(nullptr);
    std::vector<std::vector<double>> expected = {{22, 1, -1, 12500, -7250, 0}, {23, 1, -1, 12500, -7250, 0}};
    EXPECT_EQ(reported, expected);
}

}  // namespace

namespace {

// The window's own picture as the screen shows it after a repaint.
wxImage windowPicture(DrawCanvasBase *view, const std::string &name) {
    view->refreshView(true);
    skrvtest::drainEvents();
    const std::string path = skrvtest::outDir("canvas") + "/" + name + ".png";
    if (!skrvtest::saveScreenshot(view, path)) return wxImage();
    return wxImage(path, wxBITMAP_TYPE_PNG);
}

TEST_F(CanvasTest, AnElementMovedOrChangedBetweenFramesIsDrawnAtItsNewPlace) {
    entityPrimary *a = rectangle(-40, 10, -20, 30);
    wxImage img = windowPicture(view, "frame_before_move");
    ASSERT_TRUE(img.IsOk());
    EXPECT_TRUE(inked(img, col(-30), row(10)));
    EXPECT_TRUE(blank(img, col(20), row(-10)));
    // Moved 50 mm right and 20 mm down, as an edit command moves it.
    a->translate(50, -20, 0, true, false);
    ASSERT_EQ(a->updateOutput(true, false, false), RUVO_OK);
    img = windowPicture(view, "frame_after_move");
    ASSERT_TRUE(img.IsOk());
    EXPECT_TRUE(blank(img, col(-30), row(10)));
    EXPECT_TRUE(inked(img, col(20), row(-10)));
    EXPECT_TRUE(inked(img, col(30), row(5)));
    // One corner pulled out in place: the new edge shows, the old one goes.
    a->geometry[2].x = -10;
    a->geometry[2].y = 40;
    ASSERT_EQ(a->updateOutput(true, false, false), RUVO_OK);
    img = windowPicture(view, "frame_after_change");
    ASSERT_TRUE(img.IsOk());
    EXPECT_TRUE(inked(img, col(40), row(20)));   // on the corner's new edges
    EXPECT_TRUE(blank(img, col(30), row(10)));   // the old right edge
    EXPECT_TRUE(inked(img, col(20), row(-10)));  // the edge that did not move
}

TEST_F(CanvasTest, PanAndZoomBetweenFramesMoveThePicture) {
    rectangle(-40, 10, -20, 30);
    wxImage img = windowPicture(view, "frame_before_pan");
    ASSERT_TRUE(img.IsOk());
    const int oldCol = col(-30), oldRow = row(10);
    EXPECT_TRUE(inked(img, oldCol, oldRow));
    view->transform().offsetX += 120;
    view->transform().offsetY -= 40;
    img = windowPicture(view, "frame_after_pan");
    ASSERT_TRUE(img.IsOk());
    EXPECT_EQ(col(-30), oldCol + 120);
    EXPECT_EQ(row(10), oldRow + 40);
    EXPECT_TRUE(inked(img, col(-30), row(10)));
    EXPECT_TRUE(blank(img, oldCol, oldRow));
    // Zoomed in about the window centre: the edges spread out.
    view->zoomBy(2.0);
    img = windowPicture(view, "frame_after_zoom");
    ASSERT_TRUE(img.IsOk());
    EXPECT_DOUBLE_EQ(view->getZoom(), 8.0);
    EXPECT_TRUE(inked(img, col(-40), row(20)));
    EXPECT_TRUE(inked(img, col(-25), row(30)));
    EXPECT_TRUE(blank(img, col(-30), row(20)));
}

TEST_F(CanvasTest, HairlinesAndWidePensKeepTheirDrawingOrder) {
    penList &pens = *project->penLists[0];
    while (pens.size() < 3) ASSERT_TRUE(addPen(nullptr, project));
    pens[0]->colour = 0x0000FF;  // red hairline
    pens[0]->spotSize = 0;
    pens[1]->colour = 0x00FF00;  // green, 8 pixels wide at 4 px/mm
    pens[1]->spotSize = 20000;
    pens[2]->colour = 0xFF0000;  // blue hairline
    pens[2]->spotSize = 0;
    auto stroke = [&](double x0, double y0, double x1, double y1, uint16_t pen) {
        entityPrimary *e = element(project->rootGroup, {{x0, y0, 0, 0}, {x1, y1, 0, DRVX_POINT_LAST}});
        e->record.pens[0] = pen;
    };
    stroke(-40, 0, 40, 0, 0);    // red, under everything
    stroke(0, -30, 0, 30, 1);    // green, wide, over the red
    stroke(-40, 10, 40, 10, 2);  // blue, over the green
    stroke(-40, 20, 40, 20, 2);  // blue ...
    stroke(20, -30, 20, 30, 0);  // ... under a later red one
    const wxImage img = view->renderImage();
    ASSERT_TRUE(img.IsOk());
    auto rgb = [&](double x, double y) {
        const int px = col(x), py = row(y);
        return (img.GetRed(px, py) << 16) | (img.GetGreen(px, py) << 8) | img.GetBlue(px, py);
    };
    EXPECT_EQ(rgb(-20, 0), 0xFF0000);
    EXPECT_EQ(rgb(0, 0), 0x00FF00);
    EXPECT_EQ(rgb(0, 10), 0x0000FF);
    EXPECT_EQ(rgb(20, 20), 0xFF0000);
    EXPECT_EQ(rgb(-20, 20), 0x0000FF);
    EXPECT_EQ(rgb(0, -20), 0x00FF00);
}

TEST_F(CanvasTest, ManyLongLinesGiveTheSamePictureOnOneOrSeveralProcessors) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to compare";
    // Three pens of long random lines across the view: enough pixels for
    // the raster to share the work out.
    penList &pens = *project->penLists[0];
    while (pens.size() < 3) ASSERT_TRUE(addPen(nullptr, project));
    const uint32_t colours[3] = {0x0000FF, 0x00A000, 0xFF0000};
    uint32_t seed = 3;
    auto rnd = [&seed](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int k = 0; k < 3; ++k) {
        pens[k]->colour = colours[k];
        pens[k]->spotSize = 0;
        std::vector<drvx_point> pts;
        for (int i = 0; i < 1500; ++i) pts.push_back({rnd(-80, 60), rnd(-60, 60), 0, 0});
        pts.back().flags = DRVX_POINT_LAST;
        element(project->rootGroup, pts)->record.pens[0] = static_cast<uint16_t>(k);
    }
    const wxImage shared = view->renderImage();
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const wxImage alone = view->renderImage();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_TRUE(shared.IsOk() && alone.IsOk());
    ASSERT_EQ(shared.GetWidth(), alone.GetWidth());
    ASSERT_EQ(shared.GetHeight(), alone.GetHeight());
    const size_t bytes = static_cast<size_t>(shared.GetWidth()) * shared.GetHeight() * 3;
    EXPECT_EQ(std::memcmp(shared.GetData(), alone.GetData(), bytes), 0);
    // And the lines are there, in all three colours.
    int seen[3] = {0, 0, 0};
    for (int y = 0; y < shared.GetHeight(); ++y)
        for (int x = 0; x < shared.GetWidth(); ++x) {
            const uint32_t c = shared.GetRed(x, y) | (shared.GetGreen(x, y) << 8) | (shared.GetBlue(x, y) << 16);
            for (int k = 0; k < 3; ++k) seen[k] += c == colours[k];
        }
    for (int k = 0; k < 3; ++k) EXPECT_GT(seen[k], 2000) << k;
}

TEST_F(CanvasTest, AtDeepZoomALineToAFarPointKeepsItsDirection) {
    (*project->penLists[0])[0]->colour = 0x0000FF;  // red
    (*project->penLists[0])[0]->spotSize = 0;        // a hairline at any zoom
    // 1 km along a slope of one half: ten thousand million pixels away.
    element(project->rootGroup, {{0, 0, 0, 0}, {1000, 500, 0, DRVX_POINT_LAST}});
    view->transform().zoom = 1e7;
    const wxImage img = view->renderImage();
    ASSERT_TRUE(img.IsOk());
    auto red = [&](int x, int y) { return img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 0; };
    const int x0 = col(0), y0 = row(0);
    EXPECT_TRUE(red(x0, y0));
    EXPECT_TRUE(red(x0 + 200, y0 - 100));
    EXPECT_FALSE(red(x0 - 200, y0 + 100));
    EXPECT_FALSE(red(x0 - 200, y0));
}

}  // namespace


// A light-table image shows its picture stretched over its rectangle, the
// canvas's background around it; a mirrored picture shows mirrored.
TEST_F(CanvasTest, APictureShowsOverItsRectangle) {
    wxImage picture(40, 20);
    picture.SetRGB(wxRect(0, 0, 40, 20), 0, 0, 200);
    picture.SetRGB(wxRect(0, 0, 20, 20), 200, 0, 0);  // red left half, blue right half
    auto *image = new entityImage(nullptr, project, project->rootGroup);
    image->pixelsPerMm = 2.0;  // 20 x 10 mm
    ASSERT_EQ(image->setImage(new wxImage(picture), false), RUVO_OK);
    project->rootGroup->addChild(image, nullptr, false, false);
    ASSERT_EQ(image->updateOutput(true, false, false), RUVO_OK);
    const wxImage img = view->renderImage();
    ASSERT_TRUE(img.IsOk());
    auto colourAt = [&](double x, double y) {
        return wxColour(img.GetRed(col(x), row(y)), img.GetGreen(col(x), row(y)), img.GetBlue(col(x), row(y)));
    };
    EXPECT_EQ(colourAt(5, -5), wxColour(200, 0, 0));
    EXPECT_EQ(colourAt(15, -5), wxColour(0, 0, 200));
    EXPECT_EQ(colourAt(25, -5), wxColour(255, 255, 255));
    EXPECT_EQ(colourAt(5, 3), wxColour(255, 255, 255));
    skrvtest::saveScreenshot(frame, skrvtest::outDir("canvas") + "/picture_window.png");
    image->mirrorX();
    const wxImage mirrored = view->renderImage();
    EXPECT_EQ(mirrored.GetBlue(col(5), row(-5)), 200);
}
