// Drawing in the engine's own main view, started as a wxWidgets host starts
// it: the line stand-in drawn by mouse until it finishes or refuses, the
// handles of plug-in and built-in elements, split lines dragged, and
// templates placed at the click; the information window until the end of
// the next marking run.
#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "dialogs/CustomDialog.h"
#include "drvx/drvx_geom_array.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/modal.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using modalCloser = skrvtest::ModalCanceller;

// One call of the engine's result callback, cut down to its code and first two integers; the other
// arguments are dropped because no test reads them.
struct hostEvent {
    int event, a, b;
};
// Global because the callback is a plain function with no pointer back to the fixture. SetUp
// empties it before the engine starts, so the counts in a test cover that test's own engine run,
// startup included.
std::vector<hostEvent> events;
void onResult(int event, int a, int b, int, int, double) { events.push_back({event, a, b}); }
// Each comparison adds 0 or 1, so the result is the number of recorded calls with this code since
// SetUp, not since the last check.
int countOf(int code) {
    int n = 0;
    for (const hostEvent &e : events) n += e.event == code;
    return n;
}

// Every test gets a freshly started engine with its main window, an empty home directory and a
// known view mapping. Tests act through the same events a user would cause and then read the
// engine's global state, so the engine has to be down again before the next test starts.
class CanvasDrawingTest : public ::testing::Test {
  protected:
    // The order matters: the filter is in place before the engine can open a dialog, and the home
    // directory and configuration exist before the engine starts. A failing ASSERT here skips the
    // test body but not TearDown, which therefore has to cope with a half finished start.
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        // The directory carries the running test's name, so tests do not overwrite each other's
        // files. It is emptied before home is made, because home lies inside it.
        fs::path out =
            fs::path(skrvtest::outDir("canvas_drawing")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::path home = out / "home";
        fs::remove_all(out);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Set returns the configuration that was current before and leaves its deletion to the
        // caller; deleting null does nothing. Settings then go to keys.ini in the fresh home, so
        // nothing saved by an earlier run can change the outcome.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
        int count = 0;
        // The settings are a list of name and value pairs ended by NULL. The mask 255 & ~0x80
        // gives 127, the low eight bits without the highest. The file none.oem does not exist, as
        // home has just been created empty.
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitOEMFilePath", (home / "none.oem").c_str(),
                               "InitResCallback", &onResult, NULL),
                  1);
        // Several short rounds rather than one, so that events queued while handling earlier ones
        // are processed too before the window is used.
        for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
        ASSERT_NE(switcherPtr, nullptr);
        switcherPtr->mayEditGeometry = true;
        canvas = switcherPtr->getDrawCanvas();
        ASSERT_NE(canvas, nullptr);
        projectDataPtr->settings.settingsFlags &= ~0x40u;  // no snapping to the grid
        // Zoom counts pixels per mm, so one pixel is 0.25 mm. Mouse positions are whole pixels,
        // which is why many checks below accept a difference of 0.3 mm. The offsets are fixed so
        // that the tests do not depend on how the view was zoomed at startup.
        canvas->transform().zoom = 4.0;
        canvas->transform().offsetX = 300;
        canvas->transform().offsetY = 250;
        // Read once and used by row() for each mouse event; a test that resized the view would
        // have to read it again.
        H = canvas->GetClientSize().y;
    }
    // Undoes SetUp in reverse. The mouse reports are a static setting that would carry over into
    // the next test. The engine is stopped only if it still runs, since a test may have stopped it
    // itself. The events left by the shutdown are handled while the filter and the configuration
    // are still there.
    void TearDown() override {
        DrawCanvasBase::setMouseReports(false, false);
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(300);
        wxEvtHandler::RemoveFilter(&closer);
        // Set(nullptr) hands back the configuration made in SetUp, so it is deleted and no pointer
        // to it stays behind as the current one.
        delete wxConfigBase::Set(nullptr);
    }
    // Finds a drawing plug-in by the name it shows in the user interface, or returns null, so
    // callers assert before they use it. It searches priPluginLibs alone; the hatch is in
    // addPluginLibs and is looked up there by its test.
    drvxExternalIOLib *plugin(const char *name) {
        for (drvxExternalIOLib *lib : priPluginLibs->libs)
            if (lib->getUiParameters()->name == name) return lib;
        return nullptr;
    }
    // Does what a click on a tool button does. ToggleTool changes the button's look but sends no
    // event, so the menu event is sent by hand, with 1 as its value for a checked tool. If the
    // toolbar is missing or lacks the id, the command is still sent.
    void clickTool(int id) {
        wxToolBar *bar = shellLayout.mainToolbar;
        if (bar && bar->FindById(id)) bar->ToggleTool(id, true);
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(1);
        event.SetEventObject(bar);
        // The engine's own frame if it made one, otherwise the window it was placed in.
        wxWindow *target = shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host;
        target->ProcessWindowEvent(event);
    }
    int col(double x) const { return canvas->getTransform().worldToScreenX(x); }
    // The view's mapping counts y upwards from the lower edge, while wxWidgets counts down from
    // the top. In a view 600 pixels high, a mapped y of 270 becomes row 330.
    int row(double y) const { return H - canvas->getTransform().worldToScreenY(y); }
    // A mouse event at (x, y) mm, moved by (dx, dy) pixels.
    void mouse(wxEventType type, double x, double y, bool left, int dx = 0, int dy = 0, bool right = false) {
        // The mm position is turned into a pixel first and the shift added afterwards, so (-3, 3)
        // is three pixels left and three down on the screen at any zoom. The button flags describe
        // the state after the event, hence left is false for a release.
        wxMouseEvent ev(type);
        ev.m_x = col(x) + dx;
        ev.m_y = row(y) + dy;
        ev.m_leftDown = left;
        ev.m_rightDown = right;
        ev.SetEventObject(canvas);
        // ProcessEvent runs the handlers before it returns, so a test can check the result on its
        // next line without waiting.
        canvas->GetEventHandler()->ProcessEvent(ev);
    }
    // The list of step names may not exist yet, which counts as no steps. Tests compare the number
    // before and after an action instead of expecting a fixed one.
    size_t undoSteps() const { return projectDataPtr->undoStepNames ? projectDataPtr->undoStepNames->size() : 0; }
    entityGroup *root() const { return projectDataPtr->rootGroup; }

    // Registered as a raw pointer in SetUp, so it must live until TearDown has removed it; as a
    // member it does.
    modalCloser closer;
    DrawCanvas *canvas = nullptr;
    int H = 0;
    skrvtest::MessageBoxRecorder boxes;
};

// Draws a line from (5, 5) to (25, 15), then takes its end by the handle and pulls it 10 mm to the
// right. The host is told with event 11 at the press and with event 12 at the release.
TEST_F(CanvasDrawingTest, TheLineIsDrawnFromPressToReleaseAndFollowsItsHandles) {
    drvxExternalIOLib *line = plugin("Line");
    ASSERT_NE(line, nullptr);
    clickTool(line->getToolId());
    ASSERT_EQ(activeDrawPlugin, line);
    ASSERT_TRUE(createOnNextClick);
    // Taken after the tool was chosen, so the one step expected below is the creation of the
    // element and nothing from the tool click.
    const size_t steps = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_EQ(countOf(11), 1);
    ASSERT_EQ(root()->getChildCount(), 1);
    entityBase *e = root()->children.front();
    // The press creates the element at once and makes it the pending one, and it uses up
    // createOnNextClick, so a further press would not create a second line.
    EXPECT_EQ(e->library, line);
    EXPECT_EQ(pendingDrawElement, e);
    EXPECT_FALSE(createOnNextClick);
    EXPECT_EQ(undoSteps(), steps + 1);
    mouse(wxEVT_MOTION, 15, 10, true);
    mouse(wxEVT_MOTION, 25, 15, true);
    // Set by hand in the middle of the drawing, so that finding it false after the release proves
    // that finishing the element cleared it.
    projectSavedFlag = true;
    mouse(wxEVT_LEFT_UP, 25, 15, false);
    // Finished: the tool is released and the project is modified.
    EXPECT_EQ(activeDrawPlugin, nullptr);
    EXPECT_EQ(pendingDrawElement, nullptr);
    EXPECT_FALSE(projectSavedFlag);
    ASSERT_EQ(countOf(12), 1);
    for (const hostEvent &h : events)
        if (h.event == 12) {
            // The last value of event 12 names the finished element by its uid, which is how a
            // host learns what was drawn.
            EXPECT_EQ(h.b, int(e->uid));
        }
    ASSERT_EQ(e->pointCount, 2u);
    EXPECT_NEAR(e->output[0].x, 5, 0.3);
    EXPECT_NEAR(e->output[0].y, 5, 0.3);
    EXPECT_NEAR(e->output[1].x, 25, 0.3);
    EXPECT_NEAR(e->output[1].y, 15, 0.3);

    // A point handle at each end; the end is taken 3 pixels inside the box,
    // away from the scaling handles at its corner.
    ASSERT_EQ(e->handleCount, 2u);
    ASSERT_EQ(projectDataPtr->selectionGroup->children.size(), 1u);
    // Copied before the drag, because the output points change with it and the later checks are
    // relative to the old end.
    const double endX = e->output[1].x, endY = e->output[1].y;
    // The end at (25, 15) is the upper right corner of the line's box, so left and down leads
    // inside. Three pixels are 0.75 mm here, and the same shift is kept through the drag so that
    // the end moves by exactly the mouse's path.
    mouse(wxEVT_MOTION, endX, endY, false, -3, 3);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_HANDLE_POINT);
    EXPECT_EQ(canvas->getHandleIndex(), 1u);
    const size_t before = undoSteps();
    mouse(wxEVT_LEFT_DOWN, endX, endY, true, -3, 3);
    mouse(wxEVT_MOTION, endX + 5, endY, true, -3, 3);
    mouse(wxEVT_MOTION, endX + 10, endY, true, -3, 3);
    // The plug-in followed every step.
    EXPECT_NEAR(e->geometry[1].x, endX + 10, 0.3);
    mouse(wxEVT_LEFT_UP, endX + 10, endY, false, -3, 3);
    // Two motions changed the geometry, yet the whole drag counts as a single undo step.
    EXPECT_EQ(undoSteps(), before + 1);
    // The output is computed again from the geometry before it is compared; the dragged end must
    // have moved and the start must have stayed.
    ASSERT_EQ(e->updateOutput(true, false, false), 1);
    EXPECT_NEAR(e->output[1].x, endX + 10, 0.3);
    EXPECT_NEAR(e->output[0].x, 5, 0.3);
}

// A line from (0, 10) to (40, 10) gets a tab at x = 20. The plug-in's element is replaced by one
// without a library that has three points: the start, the tab and the end.
TEST_F(CanvasDrawingTest, ATabOnAPluginElementGoesOnAPlainCopy) {
    drvxExternalIOLib *line = plugin("Line");
    ASSERT_NE(line, nullptr);
    clickTool(line->getToolId());
    mouse(wxEVT_LEFT_DOWN, 0, 10, true);
    mouse(wxEVT_MOTION, 40, 10, true);
    mouse(wxEVT_LEFT_UP, 40, 10, false);
    ASSERT_EQ(root()->getChildCount(), 1);
    entityBase *drawn = root()->children.front();
    ASSERT_EQ(drawn->library, line);
    // Head 0 is a milling device with 3 mm tabs; the line is fixed to it.
    drawn->record.headFlags = 0x80;
    // The state and the information of the card are written directly, with no device behind them.
    // The element's head flags use the same 0x80, and the copy has to carry them over.
    projectDataPtr->cardState[0] = 1;
    projectDataPtr->cardInfo[0][112] = 0x80;
    (*projectDataPtr->penLists[0])[drawn->record.pens[0]]->tabWidth = 3000;
    clickTool(TOOLBAR_CMD_MILLING_TAB);
    ASSERT_TRUE(millingTabMode);
    mouse(wxEVT_LEFT_DOWN, 20, 10, true);
    mouse(wxEVT_LEFT_UP, 20, 10, false);
    ASSERT_EQ(root()->getChildCount(), 1);
    // Fetched again from the root, since the count stays at 1 although the element is a different
    // one; the earlier pointer is not used past this point.
    entityBase *copy = root()->children.front();
    EXPECT_EQ(copy->library, nullptr);
    EXPECT_EQ(copy->record.headFlags, 0x80);
    ASSERT_EQ(copy->pointCount, 3u);
    EXPECT_EQ(copy->geometry[1].flags, DRVX_POINT_TAB);
    EXPECT_NEAR(copy->geometry[1].x, 20, 0.3);
    // Taken back so that the engine does not shut down with a head marked present that was never
    // opened.
    projectDataPtr->cardState[0] = 0;
}

// The first wxGrid below window.
wxGrid *findGrid(wxWindow *window) {
    // The window itself is tested before its children, and the search goes depth first: a grid
    // nested in the first child is found before one that is a direct second child. Returns null if
    // there is none.
    if (auto *grid = dynamic_cast<wxGrid *>(window)) return grid;
    for (wxWindow *child : window->GetChildren())
        if (wxGrid *grid = findGrid(child)) return grid;
    return nullptr;
}

// Marks two of four points in the grid and drags one of them from (10, 10) to (12, 13). Both move
// by (2, 3), so the other one goes from (10, 0) to (12, 3), and the grid has to show the new
// values.
TEST_F(CanvasDrawingTest, GridPointsDraggedTogetherShowTheirNewPlaceInTheGrid) {
    auto *e = new entityPrimary(engineInitPtr, projectDataPtr, root());
    const drvx_point zigzag[] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {20, 10, 0, DRVX_POINT_LAST}};
    // The point array comes from the library's own allocator, starting from null. pointCount has
    // to agree with its size, and the last point carries the end flag.
    e->geometry = drvx_geom_realloc(nullptr, 4);
    std::memcpy(e->geometry, zigzag, sizeof zigzag);
    e->pointCount = 4;
    root()->addChild(e, nullptr, false, false);
    // Gives the element its output before it is selected. Selecting it then fills the grid with
    // one row for each of the four points.
    e->updateOutput(true, false, false);
    switcherPtr->selectElement(e, true, false);
    wxGrid *grid = findGrid(shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberRows(), 4);
    // Rows count from zero like the points, so these are (10, 0) and (10, 10). The hover below is
    // over the second of them, which makes the view offer the common drag.
    canvas->setPointGridRows({1, 2});
    mouse(wxEVT_MOTION, 10, 10, false);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_DRAG_POINTS);
    const size_t before = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 10, 10, true);
    mouse(wxEVT_MOTION, 11, 11, true);
    mouse(wxEVT_MOTION, 12, 13, true);
    mouse(wxEVT_LEFT_UP, 12, 13, false);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(projectDataPtr->undoStepNames->back(), "Drag");
    double x = 0, y = 0;
    // ToCDouble reads a decimal point whatever the locale, so the check does not depend on the
    // machine's language.
    ASSERT_TRUE(grid->GetCellValue(2, 0).ToCDouble(&x));
    ASSERT_TRUE(grid->GetCellValue(2, 1).ToCDouble(&y));
    EXPECT_NEAR(x, 12, 0.3);
    EXPECT_NEAR(y, 13, 0.3);
    ASSERT_EQ(e->updateOutput(true, false, false), 1);
    EXPECT_NEAR(e->output[1].x, 12, 0.3);
    EXPECT_NEAR(e->output[1].y, 3, 0.3);
    // The last point was not marked. The narrow tolerance shows that it did not move at all, not
    // merely by less than a pixel.
    EXPECT_NEAR(e->output[3].x, 20, 1e-9);
}

// The line is left unfinished: there is no release before the right button goes down. Besides the
// root, the pending pointer, the active tool and the selection must let go of the element, or they
// would still refer to one that was deleted.
TEST_F(CanvasDrawingTest, ARightClickWhileDrawingDeletesTheNewElement) {
    drvxExternalIOLib *line = plugin("Line");
    ASSERT_NE(line, nullptr);
    clickTool(line->getToolId());
    mouse(wxEVT_LEFT_DOWN, 5, 5, true);
    ASSERT_EQ(root()->getChildCount(), 1);
    mouse(wxEVT_RIGHT_DOWN, 10, 10, false, 0, 0, true);
    EXPECT_EQ(root()->getChildCount(), 0);
    EXPECT_EQ(pendingDrawElement, nullptr);
    EXPECT_EQ(activeDrawPlugin, nullptr);
    EXPECT_TRUE(projectDataPtr->selectionGroup->children.empty());
}

TEST_F(CanvasDrawingTest, BuiltInElementsOfferLineHandlesAsTheirFlagsSay) {
    auto *e = new entityPrimary(engineInitPtr, projectDataPtr, root());
    const drvx_point square[] = {{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 20, 0, 0}, {0, 20, 0, 0}, {0, 0, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, square, sizeof square);
    e->pointCount = 5;
    root()->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    // The array lives in the test and the element merely points to it, so changes made here take
    // effect at the next mouse event.
    elementHandle handles[2] = {};
    // A vertical line at x = 5 from y = 2 to 18, with flags that allow no movement. The rectangle
    // from (14, 3) to (17, 6) has flags set, so it is its kind alone that keeps it from being
    // offered.
    handles[0] = elementHandle{5, 2, 0, 5, 18, 0, ELEMENT_HANDLE_LINE, 0, {}};
    handles[1] = elementHandle{14, 3, 0, 17, 6, 0, ELEMENT_HANDLE_RECTANGLE, 3, {}};
    e->handles = handles;
    e->handleCount = 2;
    switcherPtr->selectElement(e, true, false);

    mouse(wxEVT_MOTION, 5, 14, false);
    EXPECT_EQ(canvas->getEditMode(), EDIT_MODE_NONE);  // flags 0: not offered
    mouse(wxEVT_MOTION, 15, 4, false);
    EXPECT_EQ(canvas->getEditMode(), EDIT_MODE_NONE);  // a rectangle is only drawn
    handles[0].flags = ELEMENT_HANDLE_MOVES_X | ELEMENT_HANDLE_MOVES_Y;
    mouse(wxEVT_MOTION, 5, 14, false);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_HANDLE_LINE_H);
    const size_t before = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 5, 14, true);
    mouse(wxEVT_MOTION, 7, 15, true);
    mouse(wxEVT_MOTION, 9, 16, true);
    mouse(wxEVT_LEFT_UP, 9, 16, false);
    // The mouse went from x = 5 to 9 and both ends followed. It also went up by 2 mm, but y0 stays
    // at 2: an upright line moves across even when its flags name both directions.
    EXPECT_NEAR(handles[0].x0, 9, 0.3);
    EXPECT_NEAR(handles[0].x1, 9, 0.3);
    EXPECT_DOUBLE_EQ(handles[0].y0, 2);
    EXPECT_EQ(undoSteps(), before + 1);
    // Without the editing right nothing is offered.
    switcherPtr->mayEditGeometry = false;
    // At x = 9, where the line now lies, so it is the missing right and not a missed line that
    // leaves the mode at none.
    mouse(wxEVT_MOTION, 9, 14, false);
    EXPECT_EQ(canvas->getEditMode(), EDIT_MODE_NONE);
    switcherPtr->mayEditGeometry = true;
    // The element outlives this function until the engine stops, so it must not keep pointing to
    // the local array.
    e->handles = nullptr;
    e->handleCount = 0;
}

// Drags the lines at which a split group cuts its content. After each drag three things have to
// agree: the position list, the handles drawn from it and the parts cut at it.
TEST_F(CanvasDrawingTest, SplitLinesAreDraggedAndThePartsFollow) {
    // Content 39 mm wide split every 10 mm: lines at 0, 10, 20, 30 and 40.
    auto *g = new entitySplitGroup(engineInitPtr, projectDataPtr, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_X;
    g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT;
    // In thousandths of a mm, so 10 mm. Content 39 mm wide then gives five lines and four parts,
    // the last of them 9 mm wide.
    g->params.splitDistanceX = 10000;
    auto *e = new entityPrimary(engineInitPtr, projectDataPtr, g);
    const drvx_point square[] = {{0, 0, 0, 0}, {39, 0, 0, 0}, {39, 40, 0, 0}, {0, 40, 0, 0}, {0, 0, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, square, sizeof square);
    e->pointCount = 5;
    g->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    // The group is marked stale first, because its content and parameters were set directly and
    // the cut has to be made from them.
    g->markStale();
    g->rebuild(1, 1);
    ASSERT_EQ(g->pairCount, 5u);
    ASSERT_EQ(g->handleCount, 5u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(g->handles[i].kind, ELEMENT_HANDLE_LINE);
        // The two outer lines bound the content and carry no movement flag; the three inner ones
        // may move along X.
        EXPECT_EQ(g->handles[i].flags, i == 0 || i == 4 ? 0 : ELEMENT_HANDLE_MOVES_X) << i;
    }
    switcherPtr->selectElement(g, true, false);
    // How wide the content cut into each part is (parts are moved to the
    // working area's centre, so only their widths tell where they were cut).
    auto partWidths = [g] {
        // Collects one width per part, in the order of the children, by recomputing the output of
        // each copied element and taking its extent in x. A part without any points would give a
        // large negative width and fail the checks.
        std::vector<double> widths;
        for (entityBase *c : g->children) {
            // The parts are the child groups that share the split group's uid; other children,
            // such as the original content, are passed over.
            if (c->uid != g->uid || c->type != ENTITY_TYPE_GROUP) continue;
            double lo = 1e9, hi = -1e9;
            for (entityBase *copy : static_cast<entityGroup *>(c)->children) {
                copy->updateOutput(true, false, false);
                for (uint32_t i = 0; copy->output && i < copy->pointCount; i++) {
                    lo = std::min(lo, copy->output[i].x);
                    hi = std::max(hi, copy->output[i].x);
                }
            }
            widths.push_back(hi - lo);
        }
        return widths;
    };

    // The first line lies on the content's edge and is not offered.
    mouse(wxEVT_MOTION, 0, 12, false);
    EXPECT_NE(canvas->getEditMode(), EDIT_MODE_HANDLE_LINE_H);
    mouse(wxEVT_MOTION, 10, 12, false);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_HANDLE_LINE_H);
    EXPECT_EQ(canvas->getHandleIndex(), 1u);
    size_t before = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 10, 12, true);
    mouse(wxEVT_MOTION, 12, 13, true);
    mouse(wxEVT_MOTION, 14, 14, true);
    mouse(wxEVT_LEFT_UP, 14, 14, false);
    EXPECT_EQ(undoSteps(), before + 1);
    // The line went from 10 to 14 mm together with its other end. Only the pixel rounding needs
    // the tolerance; the two ends have to be exactly equal.
    EXPECT_NEAR(g->pairList[1].a.x, 14, 0.3);
    EXPECT_DOUBLE_EQ(g->pairList[1].b.x, g->pairList[1].a.x);
    EXPECT_DOUBLE_EQ(g->pairList[1].a.y, g->pairList[0].a.y);  // moved across only
    EXPECT_TRUE(g->positionsFixed);
    // The parts were cut again at the new line, and the handles follow it.
    ASSERT_EQ(g->parts.size(), 4u);
    EXPECT_NEAR(g->parts[0].b.x, 14, 0.3);
    EXPECT_NEAR(g->parts[1].a.x, 14, 0.3);
    std::vector<double> widths = partWidths();
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_NEAR(widths[0], 14, 0.3);
    EXPECT_NEAR(widths[1], 6, 0.3);
    ASSERT_EQ(g->handleCount, 5u);
    EXPECT_DOUBLE_EQ(g->handles[1].x0, g->pairList[1].a.x);

    // Dragged past its neighbour at 30, line 2 lands midway between 14 and 30.
    const double left = g->pairList[1].a.x, right = g->pairList[3].a.x;
    mouse(wxEVT_MOTION, 20, 12, false);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_HANDLE_LINE_H);
    EXPECT_EQ(canvas->getHandleIndex(), 2u);
    before = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 20, 12, true);
    // Still short of the neighbour at 30; the next motion to 35 crosses it.
    mouse(wxEVT_MOTION, 28, 12, true);
    mouse(wxEVT_MOTION, 35, 12, true);
    mouse(wxEVT_LEFT_UP, 35, 12, false);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(g->pairList[2].a.x, (left + right) / 2);
    EXPECT_DOUBLE_EQ(g->handles[2].x0, g->pairList[2].a.x);
    widths = partWidths();
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_NEAR(widths[1], (left + right) / 2 - left, 0.3);
    EXPECT_DOUBLE_EQ(g->pairList[0].a.x, g->handles[0].x0);

    // Along Y the inner lines move up and down.
    g->params.splitMode = SPLIT_MODE_Y;
    g->params.splitDistanceY = 10000;
    // Drops the positions that were dragged along X, so that the rebuild lays out new lines along
    // Y from the distance.
    g->freePositionLists();
    g->markStale();
    g->rebuild(1, 1);
    ASSERT_EQ(g->handleCount, g->pairCount);
    ASSERT_GE(g->handleCount, 3u);
    // Kept as a number, because the drag changes the list entry it came from.
    const double y = g->pairList[1].a.y;
    mouse(wxEVT_MOTION, 25, y, false);
    ASSERT_EQ(canvas->getEditMode(), EDIT_MODE_HANDLE_LINE_V);
    mouse(wxEVT_LEFT_DOWN, 25, y, true);
    mouse(wxEVT_MOTION, 25, y + 3, true);
    mouse(wxEVT_LEFT_UP, 25, y + 3, false);
    EXPECT_NEAR(g->pairList[1].a.y, y + 3, 0.3);
    EXPECT_NEAR(g->parts[0].a.y, y + 3, 0.3);  // its top
}

// The drawing's lower left corner goes to the click at (30, 40). It is 10 mm wide and high, so the
// box runs from 30 to 40 in x and from 40 to 50 in y; y grows upwards, so the top left corner has
// y = 50.
TEST_F(CanvasDrawingTest, ATemplateLandsAtTheClickAndAMissingOneIsReported) {
    DrawCanvasBase::setMouseReports(true, false);
    currentDrawTemplate = "square";
    const size_t steps = undoSteps();
    mouse(wxEVT_LEFT_DOWN, 30, 40, true);
    mouse(wxEVT_LEFT_UP, 30, 40, false);
    ASSERT_EQ(root()->getChildCount(), 1);
    entityBase *e = root()->children.front();
    EXPECT_EQ(e->name, "square");
    EXPECT_NEAR(e->cornerTopLeft.x, 30, 0.3);
    EXPECT_NEAR(e->cornerBottomRight.y, 40, 0.3);
    EXPECT_NEAR(e->cornerBottomRight.x, 40, 0.3);
    EXPECT_NEAR(e->cornerTopLeft.y, 50, 0.3);
    // The click uses up the name, so the next one does not place the drawing a second time.
    EXPECT_TRUE(currentDrawTemplate.empty());
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(countOf(22), 1);

    // The error box needs message boxes switched on.
    engineInitPtr->showUI |= SHOWUI_MESSAGE_BOXES;
    currentDrawTemplate = "no such drawing";
    // The recorder runs for the whole test, so the new box is found by comparing the count, not by
    // expecting the first one.
    const size_t shown = boxes.count();
    mouse(wxEVT_LEFT_DOWN, 0, 0, true);
    mouse(wxEVT_LEFT_UP, 0, 0, false);
    ASSERT_EQ(boxes.count(), shown + 1);
    // The message names the file looked for, with the extension added to the template's name. The
    // project must still hold just the one element from before.
    EXPECT_NE(boxes.calls().back().message.Find("no such drawing.plt"), wxNOT_FOUND);
    EXPECT_EQ(root()->getChildCount(), 1);
    // A global that would outlive the test, so it is emptied here whatever the failed attempt left
    // in it.
    currentDrawTemplate.clear();
}

// The outline of an element as drawn: the box of its output points.
struct outputBox {
    // Starts inside out, so the first point sets all four sides. Without points the minimum stays
    // above the maximum, which is why callers check the number of points first.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    uint32_t points = 0;
};
// Recomputes the output first, so the box reflects the latest geometry. If there is no output the
// box stays empty, but points still holds the element's point count.
outputBox boxOf(entityBase *e) {
    outputBox b;
    e->updateOutput(true, false, false);
    for (uint32_t i = 0; e->output && i < e->pointCount; ++i) {
        b.minX = std::min(b.minX, e->output[i].x);
        b.maxX = std::max(b.maxX, e->output[i].x);
        b.minY = std::min(b.minY, e->output[i].y);
        b.maxY = std::max(b.maxY, e->output[i].y);
    }
    b.points = e->pointCount;
    return b;
}

// Every drawing tool dragged from (10, 5) to (30, 20) mm: the element lies in
// the dragged box, or for the round kinds around the press with the dragged
// radius (25 mm). Sides a kind does not take from the drag (the text's
// width, the spiral's inner turns) are checked loosely.
TEST_F(CanvasDrawingTest, EveryDrawingToolPlacesItsElementWhereItWasDragged) {
    struct toolCase {
        const char *tool;
        double minX, minY, maxX, maxY;
        double tolerance[4];  // of minX, minY, maxX, maxY
    };
    // The tight tolerance is below one pixel. It can hold because the dragged coordinates are
    // multiples of 0.25 mm and so fall on whole pixels at zoom 4.
    const double near = 0.05, loose = 12;
    // The round kinds take the press as their centre: 20 across and 15 up give a radius of 25, so
    // x runs from 10 - 25 = -15 to 35 and y from 5 - 25 = -20 to 30. The dot has no size and lies
    // at the release.
    const toolCase cases[] = {
        {"Line", 10, 5, 30, 20, {near, near, near, near}},
        {"Rectangle", 10, 5, 30, 20, {near, near, near, near}},
        {"Triangle", 10, 5, 30, 20, {near, near, near, near}},
        {"Polygon", 10, 5, 30, 20, {near, near, near, near}},
        {"Bezier", 10, 5, 30, 20, {near, near, near, near}},
        {"Circle", -15, -20, 35, 30, {near, near, near, near}},
        {"Spiral", -15, -20, 35, 30, {loose, loose, loose, near}},
        {"Dot", 30, 20, 30, 20, {near, near, near, near}},
        // From the box's lower left corner, as large as fits inside it in the
        // font's proportions (checked below: it reaches across one side).
        {"Text", 10, 5, 30, 20, {0.5, 0.5, 1e6, 1e6}},
        {"Barcode", 10, 5, 30, 20, {near, near, near, near}},
    };
    for (const toolCase &c : cases) {
        SCOPED_TRACE(c.tool);
        drvxExternalIOLib *lib = plugin(c.tool);
        ASSERT_NE(lib, nullptr);
        // The elements of earlier tools stay in the project, so the check is that the count grew
        // by one, and the last child is the one measured.
        const size_t before = root()->getChildCount();
        clickTool(lib->getToolId());
        ASSERT_EQ(activeDrawPlugin, lib);
        mouse(wxEVT_LEFT_DOWN, 10, 5, true);
        // Four even steps through (15, 8.75), (20, 12.5) and (25, 16.25) to (30, 20), so the last
        // motion is already at the point of the release.
        for (int step = 1; step <= 4; ++step) mouse(wxEVT_MOTION, 10 + 5 * step, 5 + 3.75 * step, true);
        mouse(wxEVT_LEFT_UP, 30, 20, false);
        EXPECT_EQ(activeDrawPlugin, nullptr) << "finished at the release";
        ASSERT_EQ(root()->getChildCount(), int(before) + 1);
        const outputBox b = boxOf(root()->children.back());
        ASSERT_GT(b.points, 0u);
        EXPECT_NEAR(b.minX, c.minX, c.tolerance[0]);
        EXPECT_NEAR(b.minY, c.minY, c.tolerance[1]);
        EXPECT_NEAR(b.maxX, c.maxX, c.tolerance[2]);
        EXPECT_NEAR(b.maxY, c.maxY, c.tolerance[3]);
        // The wide tolerances switch off the upper checks for the text, so this one makes sure
        // that it reaches the right or the upper side of the box within 0.5 mm.
        if (std::string(c.tool) == "Text")
            EXPECT_TRUE(std::abs(b.maxX - c.maxX) < 0.5 || std::abs(b.maxY - c.maxY) < 0.5)
                << "the text fills neither the box's width nor its height";
        // One-sided limits for all the kinds: a loosely checked side may fall short of the
        // expected box, but it may not stick out of it by more than 0.05 mm.
        EXPECT_GE(b.minX, c.minX - near);
        EXPECT_GE(b.minY, c.minY - near);
        EXPECT_LE(b.maxX, c.maxX + near);
        EXPECT_LE(b.maxY, c.maxY + near);
    }
}

// A click without a drag still gives something to see where it was made.
TEST_F(CanvasDrawingTest, AClickWithADrawingToolGivesAnElementOfDefaultSizeThere) {
    for (const char *tool : {"Circle", "Triangle", "Polygon", "Bezier", "Text", "Barcode"}) {
        SCOPED_TRACE(tool);
        drvxExternalIOLib *lib = plugin(tool);
        ASSERT_NE(lib, nullptr);
        clickTool(lib->getToolId());
        mouse(wxEVT_LEFT_DOWN, 40, 30, true);
        mouse(wxEVT_LEFT_UP, 40, 30, false);
        const outputBox b = boxOf(root()->children.back());
        ASSERT_GT(b.points, 0u);
        // The default sizes differ from kind to kind, so there are just bounds: more than 4 mm
        // each way, less than 60 mm wide, and a range in x that reaches the click at 40.
        EXPECT_GT(b.maxX - b.minX, 4.0);
        EXPECT_GT(b.maxY - b.minY, 4.0);
        EXPECT_LE(b.minX, 40.5);
        EXPECT_GE(b.maxX, 40.0);
        EXPECT_LT(b.maxX - b.minX, 60.0);
    }
}

// The points (mm) of every vector block the simulated scanner took.
std::vector<drvx_vector3d> scannerPoints(const fs::path &log) {
    // Searches the log as text, line by line, so it depends on the exact spelling of the keys
    // without spaces. A log that does not exist gives an empty list.
    std::vector<drvx_vector3d> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"dev\":\"scanner\"") == std::string::npos || line.find("\"ev\":\"block\"") == std::string::npos)
            continue;
        size_t at = line.find("\"points\":[");
        if (at == std::string::npos) continue;
        // Skips the ten characters of the key and its opening bracket, so the next bracket found
        // opens the first point.
        at += 10;
        while ((at = line.find('[', at)) != std::string::npos) {
            double v[3] = {};
            // Stops at the first bracket that does not open three numbers, such as another array
            // later in the same line.
            if (std::sscanf(line.c_str() + at, "[%lf,%lf,%lf]", &v[0], &v[1], &v[2]) != 3) break;
            // The log is in thousandths of a mm; the tests compare in mm.
            out.push_back({v[0] / 1000, v[1] / 1000, v[2] / 1000});
            at = line.find(']', at);
        }
    }
    return out;
}

// A text and a barcode made with their tools show their default content and
// mark it: the simulated scanner gets their outlines where they were drawn.
TEST_F(CanvasDrawingTest, ANewTextAndBarcodeShowAndMarkTheirContent) {
    const fs::path sim =
        fs::path(skrvtest::outDir("canvas_drawing")) / ::testing::UnitTest::GetInstance()->current_test_info()->name() /
        "sim";
    fs::create_directories(sim);
    // Set before the devices are opened further down, and removed at the end so that later tests
    // do not write here.
    setenv("SKRV_SIM_DIR", sim.c_str(), 1);
    drvxExternalIOLib *text = plugin("Text"), *barcode = plugin("Barcode");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(barcode, nullptr);
    clickTool(text->getToolId());
    mouse(wxEVT_LEFT_DOWN, -30, 10, true);
    mouse(wxEVT_LEFT_UP, -30, 10, false);
    clickTool(barcode->getToolId());
    mouse(wxEVT_LEFT_DOWN, 10, -5, true);
    mouse(wxEVT_MOTION, 20, -15, true);
    // The last motion was at (20, -15). The symbol still reaches x = 30, so the position of the
    // release counts as well.
    mouse(wxEVT_LEFT_UP, 30, -25, false);
    ASSERT_EQ(root()->getChildCount(), 2);
    const outputBox t = boxOf(root()->children.front()), b = boxOf(root()->children.back());
    ASSERT_GT(t.points, 10u) << "the text shows its letters";
    ASSERT_GT(b.points, 20u) << "the barcode shows its bars";

    // The barcode's page shows its content, and a new content typed there
    // changes the symbol.
    wxWindow *page = root()->children.back()->panel;
    ASSERT_NE(page, nullptr);
    // Searched below the barcode's own page, since a control elsewhere could have the same name.
    auto *data = dynamic_cast<wxTextCtrl *>(wxWindow::FindWindowByName("Text", page));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetValue(), "12345678");
    // ChangeValue sends no event, so the Enter event sent below is what makes the page take over
    // the new content.
    data->ChangeValue("HELLO");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, data->GetId());
    enter.SetEventObject(data);
    data->GetEventHandler()->ProcessEvent(enter);
    // Measured again, because the symbol now has a different number of points while its place is
    // unchanged. The check of the marked points uses this box and not the old one.
    const outputBox changed = boxOf(root()->children.back());
    EXPECT_NE(changed.points, b.points);
    EXPECT_NEAR(changed.minX, 10, 0.05) << "in the same place";
    EXPECT_NEAR(changed.maxX, 30, 0.05);
    skrvtest::drainEvents(50);
    skrvtest::saveScreenshot(shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host,
                             skrvtest::outDir("canvas_drawing") + "/text_and_barcode.png");

    // Head 0 on the simulated scanner card, as probing a project that names it leaves it.
    writeTextField(projectDataPtr->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    projectDataPtr->cardState[0] = 1;
    ASSERT_EQ(switcherPtr->openDevicesWithProgress(), RUVO_OK);
    // Marked as a host's mark key marks: without the dialog.
    ASSERT_EQ(skrv_exec_ui_cmd(3016), 1);
    const fs::path log = sim / "sim_log.jsonl";
    // The marking goes on while this waits. The log is read anew each time until the entry for the
    // picture appears, at most for 60 seconds.
    ASSERT_TRUE(skrvtest::waitFor(
        [&] {
            std::ifstream in(log);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return all.find("\"ev\":\"png\"") != std::string::npos;
        },
        60000));
    size_t inText = 0, inBarcode = 0;
    for (const drvx_vector3d &p : scannerPoints(log)) {
        // Both boxes are widened by 0.01 mm to allow for rounding. The barcode's limits are the
        // dragged box, 10 to 30 in x and -25 to -5 in y.
        inText += p.x >= t.minX - 0.01 && p.x <= t.maxX + 0.01 && p.y >= t.minY - 0.01 && p.y <= t.maxY + 0.01;
        inBarcode += p.x >= 9.99 && p.x <= 30.01 && p.y >= -25.01 && p.y <= -4.99;
    }
    EXPECT_GE(inText, t.points / 2) << "the text's outlines were marked";
    EXPECT_GE(inBarcode, changed.points / 2) << "the barcode's modules were marked";
    unsetenv("SKRV_SIM_DIR");
}

// A hatch made with its tool on a drawn rectangle fills it with lines 1 mm
// apart at once, and its page shows the distance it uses.
TEST_F(CanvasDrawingTest, ANewHatchShowsItsLinesAndTheDistanceItUses) {
    drvxExternalIOLib *rectangle = plugin("Rectangle");
    ASSERT_NE(rectangle, nullptr);
    clickTool(rectangle->getToolId());
    mouse(wxEVT_LEFT_DOWN, 0, 0, true);
    mouse(wxEVT_MOTION, 10, 5, true);
    mouse(wxEVT_LEFT_UP, 20, 10, false);
    ASSERT_EQ(root()->getChildCount(), 1);
    entityBase *outline = root()->children.front();
    // The hatch needs no click in the view: its tool works on the selected element, so the
    // rectangle has to be selected first.
    switcherPtr->selectElement(outline, true, false);
    drvxExternalIOLib *hatch = nullptr;
    for (drvxExternalIOLib *lib : addPluginLibs->libs)
        if (lib->getUiParameters()->name == "Hatch") hatch = lib;
    ASSERT_NE(hatch, nullptr);
    clickTool(hatch->getToolId());
    // The hatch is attached to the rectangle itself and not placed beside it in the root.
    entityGroup *attached = outline->getSubElements();
    ASSERT_NE(attached, nullptr);
    ASSERT_EQ(attached->children.size(), 1u);
    entityBase *h = attached->children.front();
    skrvtest::drainEvents(50);
    // Horizontal lines 1 mm apart inside the 10 mm high rectangle.
    std::vector<double> rows;
    // One y for each hatch line, taken at the point where it starts. A height of 10 mm leaves at
    // least nine lines at a distance of 1 mm.
    for (uint32_t i = 0; h->geometry && i < h->pointCount; ++i)
        if (h->geometry[i].flags & DRVX_POINT_LINE_START) rows.push_back(h->geometry[i].y);
    ASSERT_GE(rows.size(), 9u) << "the hatch lines are there to see";
    // Sorted so that the check does not depend on the order in which the lines are drawn. Two
    // starts at the same height would give a distance of 0 and fail.
    std::sort(rows.begin(), rows.end());
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_NEAR(rows[i] - rows[i - 1], 1.0, 1e-6);
    ASSERT_NE(h->panel, nullptr);
    auto *distance = dynamic_cast<wxTextCtrl *>(wxWindow::FindWindowByName("hatchDistance", h->panel));
    ASSERT_NE(distance, nullptr);
    double shown = 0;
    ASSERT_TRUE(distance->GetValue().ToCDouble(&shown)) << distance->GetValue();
    EXPECT_DOUBLE_EQ(shown, 1.0);
}

// The page of a drawn circle shows its parameters, and a radius typed there
// changes the circle in the view.
TEST_F(CanvasDrawingTest, ADrawnCirclesPageShowsItsParametersAndTakesANewRadius) {
    // The drag goes 6 mm across and 8 mm up from the centre at (10, 5), which gives a radius of
    // exactly 10.
    drvxExternalIOLib *circle = plugin("Circle");
    ASSERT_NE(circle, nullptr);
    clickTool(circle->getToolId());
    mouse(wxEVT_LEFT_DOWN, 10, 5, true);
    mouse(wxEVT_MOTION, 13, 9, true);
    mouse(wxEVT_LEFT_UP, 16, 13, false);
    ASSERT_EQ(root()->getChildCount(), 1);
    entityBase *e = root()->children.front();
    ASSERT_NE(e->panel, nullptr);
    ASSERT_NE(shellLayout.notebook, nullptr);
    EXPECT_NE(shellLayout.notebook->FindPage(e->panel), wxNOT_FOUND) << "the page is in the property notebook";
    // Looks the field up by name on the page and reports a missing one under that name. It still
    // returns null then, so the radius is asserted before its value is read.
    auto field = [&](const char *name) {
        auto *f = dynamic_cast<wxTextCtrl *>(wxWindow::FindWindowByName(name, e->panel));
        EXPECT_NE(f, nullptr) << name;
        return f;
    };
    ASSERT_NE(field("Radius"), nullptr);
    EXPECT_EQ(field("Centre X")->GetValue(), "10.000");
    EXPECT_EQ(field("Centre Y")->GetValue(), "5.000");
    EXPECT_EQ(field("Radius")->GetValue(), "10.000");
    EXPECT_EQ(field("Resolution")->GetValue(), "100");
    skrvtest::drainEvents(50);
    skrvtest::saveScreenshot(shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host,
                             skrvtest::outDir("canvas_drawing") + "/circle_page.png");

    wxTextCtrl *radius = field("Radius");
    radius->ChangeValue("4");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, radius->GetId());
    enter.SetEventObject(radius);
    radius->GetEventHandler()->ProcessEvent(enter);
    const outputBox b = boxOf(e);
    // Around the unchanged centre the radius 4 gives x from 10 - 4 = 6 to 14 and a top at 5 + 4 =
    // 9. The page writes the accepted value back with three decimals.
    EXPECT_NEAR(b.minX, 6, 0.01);
    EXPECT_NEAR(b.maxX, 14, 0.01);
    EXPECT_NEAR(b.maxY, 9, 0.01);
    EXPECT_EQ(radius->GetValue(), "4.000");
    // A value the circle cannot take leaves it as it is.
    radius->ChangeValue("-3");
    radius->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(radius->GetValue(), "4.000");
    EXPECT_NEAR(boxOf(e).maxX, 14, 0.01);

    // A radius typed for a second circle is its own when the user goes back
    // to the first before pressing Enter; the page then shows the first's.
    clickTool(circle->getToolId());
    mouse(wxEVT_LEFT_DOWN, 40, 5, true);
    mouse(wxEVT_LEFT_UP, 42, 5, false);
    ASSERT_EQ(root()->getChildCount(), 2);
    entityBase *second = root()->children.back();
    // The same control now shows the second circle's radius, 42 - 40 = 2: the circles share one
    // page, which is filled anew for the selected element.
    EXPECT_EQ(radius->GetValue(), "2.000");
    radius->ChangeValue("3");
    // Leaving the second circle is what applies the typed 3, so its right side goes to 40 + 3 =
    // 43. The first circle must keep its radius of 4 when the page returns to it.
    switcherPtr->selectElement(nullptr, false, false);
    switcherPtr->selectElement(e, true, false);
    EXPECT_EQ(radius->GetValue(), "4.000");
    EXPECT_NEAR(boxOf(second).maxX, 43, 0.01);
    EXPECT_NEAR(boxOf(e).maxX, 14, 0.01);
}

// The information window as the canvas command shows it: the text that
// came with the command beside the information icon, on top, without a
// close box; a second text while it is open is dropped; the end of the next
// marking run (a host's mark key, the simulated scanner) removes it.
TEST_F(CanvasDrawingTest, InformationWindowShowsTheTextUntilTheNextRunEnds) {
    const fs::path out =
        fs::path(skrvtest::outDir("canvas_drawing")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path sim = out / "sim";
    fs::create_directories(sim);
    setenv("SKRV_SIM_DIR", sim.c_str(), 1);
    unsigned uid = 0;
    // A square 10 mm wide around the origin, in thousandths of a mm, so that the run later on has
    // something to mark.
    ASSERT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
    // AddPendingEvent queues a copy of the event and returns, so the text travels as a string on
    // the heap that outlives this call; the test does not delete it. Draining the events then lets
    // the view handle the command.
    auto postInformation = [this](const char *text) {
        wxCommandEvent info(wxEVT_MENU, CANVAS_MENU_INFORMATION);
        info.SetClientData(new wxString(text));
        canvas->GetEventHandler()->AddPendingEvent(info);
        skrvtest::drainEvents(100);
    };
    // The window has no parent, so it is looked for among the top level windows. One that is
    // already marked for deletion can stay in that list for a while and is not counted.
    auto shown = [] {
        std::vector<CustomDialog *> windows;
        for (wxWindow *w : wxTopLevelWindows)
            if (auto *d = dynamic_cast<CustomDialog *>(w); d && !d->IsBeingDeleted()) windows.push_back(d);
        return windows;
    };
    postInformation("Insert the part");
    postInformation("Second text");
    ASSERT_EQ(shown().size(), 1u);
    CustomDialog *window = shown()[0];
    EXPECT_TRUE(canvas->isInformationShown());
    EXPECT_TRUE(window->IsShown());
    // Not modal, so the engine can be operated and can mark while the window is open.
    EXPECT_FALSE(window->IsModal());
    EXPECT_EQ(window->GetParent(), nullptr);
    EXPECT_EQ(window->GetTitle(), "Information");
    EXPECT_EQ(window->GetSize(), wxSize(350, 120));
    EXPECT_TRUE(window->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(window->HasFlag(wxCAPTION));
    EXPECT_FALSE(window->HasFlag(wxCLOSE_BOX));
    wxTextCtrl *text = nullptr;
    wxStaticBitmap *icon = nullptr;
    // Takes the first text field and the first bitmap among the direct children.
    for (wxWindow *child : window->GetChildren()) {
        if (!text) text = dynamic_cast<wxTextCtrl *>(child);
        if (!icon) icon = dynamic_cast<wxStaticBitmap *>(child);
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), "Insert the part");
    EXPECT_FALSE(text->IsEditable());
    EXPECT_TRUE(text->IsMultiLine());
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->GetBitmap().IsOk());
    EXPECT_GT(text->GetSize().x, icon->GetSize().x) << "the text takes the room, the icon sits beside it";
    EXPECT_LT(text->GetRect().GetRight(), icon->GetRect().GetLeft());
    skrvtest::saveScreenshot(window, (out / "information.png").string());

    // A run that marks into the simulated scanner ends with the window gone.
    writeTextField(projectDataPtr->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    projectDataPtr->cardState[0] = 1;
    ASSERT_EQ(switcherPtr->openDevicesWithProgress(), RUVO_OK);
    EXPECT_TRUE(canvas->isInformationShown()) << "opening the devices is no run";
    ASSERT_EQ(skrv_exec_ui_cmd(3016), 1);
    ASSERT_TRUE(skrvtest::waitFor([] { return skrv_is_marking_finished() == 1; }, 60000));
    // A wait of its own, since the window may go a little after the run is reported as finished.
    // Both the view's state and the list of windows have to agree that it is gone.
    EXPECT_TRUE(skrvtest::waitFor([&] { return !canvas->isInformationShown() && shown().empty(); }, 30000));

    // Shown again after the run, closed by the closing command itself.
    postInformation("Next part");
    ASSERT_EQ(shown().size(), 1u);
    canvas->GetEventHandler()->AddPendingEvent(wxCommandEvent(wxEVT_MENU, CANVAS_MENU_INFORMATION_CLOSED));
    skrvtest::drainEvents(100);
    EXPECT_FALSE(canvas->isInformationShown());
    EXPECT_TRUE(shown().empty());
    // Left open at the end, it goes with the engine.
    postInformation("Left open");
    ASSERT_EQ(shown().size(), 1u);
    // Stops the engine within the test, to see that it takes the open window along; TearDown
    // notices that the engine is no longer active and does not stop it again.
    skrv_exit_if();
    skrvtest::drainEvents(200);
    EXPECT_TRUE(shown().empty());
    unsetenv("SKRV_SIM_DIR");
}

}  // namespace
