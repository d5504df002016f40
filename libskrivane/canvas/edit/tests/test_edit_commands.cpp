// The edit commands in the engine's own window, reached as users and hosts
// reach them: menu commands on the view switcher, host user-interface ids,
// the geometry buttons of the property panel. Results are checked by the
// properties of the geometry (areas, boxes, point counts and flags), every
// command by its one undo step, and the preconditions by their codes.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "drvx/drvx_geom_array.h"
#include "elements/entityImage.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/modal.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

using modalCloser = skrvtest::ModalCanceller;

struct hostEvent {
    int event, a, b;
};
std::vector<hostEvent> events;
void onResult(int event, int a, int b, int, int, double) { events.push_back({event, a, b}); }

std::vector<hostEvent> eventsOf(int code) {
    std::vector<hostEvent> out;
    for (const hostEvent &e : events)
        if (e.event == code) out.push_back(e);
    return out;
}

using pts = std::vector<drvx_point>;

// A polyline from x/y pairs (z 0), ended with DRVX_POINT_LAST.
pts line(std::initializer_list<double> xy, uint32_t endFlags = DRVX_POINT_LAST) {
    pts out;
    const double *v = xy.begin();
    for (size_t i = 0; i + 1 < xy.size(); i += 2) out.push_back(drvx_point{v[i], v[i + 1], 0.0, 0});
    out.back().flags = endFlags;
    return out;
}
pts square(double x, double y, double side) { return line({x, y, x + side, y, x + side, y + side, x, y + side, x, y}); }
pts join(std::initializer_list<pts> parts) {
    pts out;
    for (const pts &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

entityPrimary *element(const pts &points, const char *name, entityGroup *parent = nullptr) {
    projectData *p = projectDataPtr;
    if (!parent) parent = p->rootGroup;
    auto *e = new entityPrimary(engineInitPtr, p, parent);
    e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    std::memcpy(e->geometry, points.data(), points.size() * sizeof(drvx_point));
    e->pointCount = uint32_t(points.size());
    e->name = name;
    e->newUiParameters();
    parent->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    if (parent != p->rootGroup) parent->updateBoundingBox(nullptr);
    return e;
}

entityGroup *group(std::initializer_list<entityPrimary *(*)(entityGroup *)> makers, const char *name) {
    projectData *p = projectDataPtr;
    auto *g = new entityGroup(engineInitPtr, p, p->rootGroup, true);
    g->name = name;
    p->rootGroup->addChild(g, g->getUiParameters(), false, false);
    for (auto make : makers) make(g);
    g->updateBoundingBox(nullptr);
    return g;
}

// The polylines of an element's output, each a list of points.
std::vector<pts> polylines(const entityBase *e) {
    std::vector<pts> out(1);
    for (uint32_t i = 0; e->output && i < e->pointCount; i++) {
        out.back().push_back(e->output[i]);
        if (e->output[i].flags & DRVX_POINT_LAST) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// Sum of the areas enclosed by the element's polylines (rings without holes).
double area(const entityBase *e) {
    double sum = 0;
    for (const pts &ring : polylines(e)) {
        double a = 0;
        for (size_t i = 0; i + 1 < ring.size(); i++) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        if (!ring.empty()) a += ring.back().x * ring.front().y - ring.front().x * ring.back().y;
        sum += std::fabs(a) / 2;
    }
    return sum;
}

uint32_t countFlag(const entityBase *e, uint32_t flag) {
    uint32_t n = 0;
    for (uint32_t i = 0; e->output && i < e->pointCount; i++) n += (e->output[i].flags & flag) != 0;
    return n;
}

entityGroup *root() { return projectDataPtr->rootGroup; }
entityGroup *selection() { return projectDataPtr->selectionGroup; }
size_t undoSteps() { return projectDataPtr->undoStepNames ? projectDataPtr->undoStepNames->size() : 0; }
wxString lastUndoStep() { return undoSteps() ? projectDataPtr->undoStepNames->back() : wxString(); }
entityBase *rootChild(size_t i) { return i < root()->children.size() ? root()->children[i] : nullptr; }

class EditCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        out = fs::path(skrvtest::outDir("edit_commands")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = out / "home";
        fs::remove_all(out);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        events.clear();
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", (255 | SHOWUI_3D) & ~0x80u, "InitOEMFilePath",
                               (home / "none.oem").c_str(), "InitResCallback", &onResult, NULL),
                  1);
        for (int i = 0; i < 5; i++) skrvtest::drainEvents(40);
        ASSERT_NE(switcherPtr, nullptr);
        switcherPtr->mayEditGeometry = true;
        edit = switcherPtr->getEdit();
        ASSERT_NE(edit, nullptr);
        setEditParameterAsker(nullptr);
        editParameters() = editParameterValues();
    }
    void TearDown() override {
        setEditParameterAsker(nullptr);
        if (skrv_is_active() == 1) skrv_exit_if();
        skrvtest::drainEvents(300);
        delete wxConfigBase::Set(nullptr);
        wxEvtHandler::RemoveFilter(&closer);
    }
    // The selection as the canvas makes it: first one, then added ones.
    void select(std::initializer_list<entityBase *> elements) {
        switcherPtr->selectElement(nullptr, true, true);
        bool first = true;
        for (entityBase *e : elements) {
            if (first)
                switcherPtr->selectElement(e, true, false);
            else
                selection()->addChild(e, nullptr, false, false);
            first = false;
        }
    }
    // A menu command as the main menu and the keys send it.
    static void menu(int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(command);
    }
    // One step recorded under name; undo (menu) restores the tree to count children.
    void expectOneStep(size_t before, const char *name) {
        EXPECT_EQ(undoSteps(), before + 1) << name;
        EXPECT_EQ(lastUndoStep(), name);
    }

    modalCloser closer;
    fs::path out, home;
    DrawCanvasEdit *edit = nullptr;
};

TEST_F(EditCommandsTest, DeleteAndDuplicate) {
    entityPrimary *a = element(square(0, 0, 10), "a");
    entityPrimary *b = element(square(30, 0, 10), "b");
    size_t steps = undoSteps();

    // Nothing selected: 16, no step.
    select({});
    EXPECT_EQ(edit->deleteSelected(), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(edit->duplicateSelected(), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(undoSteps(), steps);

    // A primary's copy lies 10 mm further in X and Y; event 15 names it.
    select({a});
    events.clear();
    menu(ID_MAINWIN_DUPLICATE);
    expectOneStep(steps, "Duplicate");
    ASSERT_EQ(root()->children.size(), 3u);
    entityBase *copy = rootChild(2);
    EXPECT_NEAR(copy->cornerTopLeft.x, 10.0, 1e-6);
    EXPECT_NEAR(copy->cornerTopLeft.y, 20.0, 1e-6);
    EXPECT_NEAR(area(copy), 100.0, 1e-6);
    ASSERT_EQ(eventsOf(15).size(), 1u);
    EXPECT_EQ(eventsOf(15)[0].b, int(copy->uid));

    // Two selected: one new group of copies, on top of the originals; the
    // selection is named "Entities".
    steps = undoSteps();
    select({a, b});
    menu(ID_MAINWIN_DUPLICATE);
    expectOneStep(steps, "Duplicate");
    EXPECT_EQ(selection()->name, "Entities");
    ASSERT_EQ(root()->children.size(), 4u);
    entityGroup *copies = asGroup(rootChild(3));
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(copies->children.size(), 2u);
    EXPECT_NEAR(copies->children[0]->cornerTopLeft.x, 0.0, 1e-6);
    EXPECT_NEAR(copies->children[1]->cornerTopLeft.x, 30.0, 1e-6);

    // Delete two: one step; undo brings both back.
    steps = undoSteps();
    select({a, b});
    menu(ID_MAINWIN_DELETE);
    expectOneStep(steps, "Delete element(s)");
    EXPECT_EQ(root()->children.size(), 2u);
    EXPECT_TRUE(selection()->children.empty());
    menu(ID_MAINWIN_UNDO);
    ASSERT_EQ(root()->children.size(), 4u);
    EXPECT_EQ(rootChild(0)->name, "a");
    EXPECT_EQ(rootChild(1)->name, "b");
    // Redo repeats it; undo again for what follows.
    menu(ID_MAINWIN_REDO);
    EXPECT_EQ(root()->children.size(), 2u);
    menu(ID_MAINWIN_UNDO);
    ASSERT_EQ(root()->children.size(), 4u);

    // A group's copy lies on top of it (host id 2105 goes through the menu).
    entityBase *g = rootChild(3);
    select({g});
    ASSERT_EQ(skrv_exec_ui_cmd(2105), RUVO_OK);
    skrvtest::drainEvents(200);
    ASSERT_EQ(root()->children.size(), 5u);
    EXPECT_NEAR(rootChild(4)->cornerTopLeft.x, g->cornerTopLeft.x, 1e-6);
    EXPECT_NEAR(rootChild(4)->cornerTopLeft.y, g->cornerTopLeft.y, 1e-6);
}

TEST_F(EditCommandsTest, GroupAndUngroup) {
    skrvtest::MessageBoxRecorder boxes;
    entityGroup *outer = group({[](entityGroup *g) { return element(square(0, 0, 5), "n1", g); }}, "outer");
    entityPrimary *a = element(square(20, 0, 5), "a");
    entityPrimary *b = element(square(40, 0, 5), "b");
    entityBase *nested = outer->children.front();
    size_t steps = undoSteps();

    // Nothing selected: 24, no step.
    select({});
    EXPECT_EQ(edit->groupElements(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(edit->ungroupSelected(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(undoSteps(), steps);

    // One nested, one root element: the message once, the root one grouped, 16.
    select({nested, a, b});
    EXPECT_EQ(edit->groupElements(), RUVO_ERROR_INVALID_INPUT);
    expectOneStep(steps, "Group Elements");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Can't group elements that are already nested!");
    ASSERT_EQ(root()->children.size(), 2u);
    entityGroup *made = asGroup(rootChild(1));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->children.size(), 2u);
    EXPECT_EQ(made->children[0], a);
    EXPECT_EQ(made->children[1], b);
    EXPECT_EQ(a->parent, made);
    ASSERT_EQ(selection()->children.size(), 1u);
    EXPECT_EQ(selection()->children[0], made);

    // Ungroup of one element that is not a group: nothing changes, 16.
    steps = undoSteps();
    select({a});
    EXPECT_EQ(edit->ungroupSelected(), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(undoSteps(), steps);

    // Ungroup (host id 2104): the children back in order where the group was.
    made->children[1]->record.flags |= ENTITY_FLAG_INVISIBLE;
    select({made});
    ASSERT_EQ(skrv_exec_ui_cmd(2104), RUVO_OK);
    skrvtest::drainEvents(200);
    expectOneStep(steps, "UnGroup Elements");
    ASSERT_EQ(root()->children.size(), 3u);
    EXPECT_EQ(rootChild(1), a);
    EXPECT_EQ(rootChild(2), b);
    EXPECT_EQ(b->parent, root());
    EXPECT_FALSE(b->record.flags & ENTITY_FLAG_INVISIBLE);
    EXPECT_TRUE(selection()->children.empty());

    // Only light-table images: nothing moves, no group is inserted, 1.
    auto *image = new entityImage(engineInitPtr, projectDataPtr, root());
    ASSERT_EQ(image->setImage(new wxImage(4, 4), false), RUVO_OK);
    root()->addChild(image, nullptr, false, false);
    image->updateOutput(true, false, false);
    select({image});
    EXPECT_EQ(edit->groupElements(), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 4u);
    EXPECT_EQ(rootChild(3), image);
    select({});
    root()->removeChild(image, true, true);

    // Group to an active split group through the menu; undo takes it back.
    steps = undoSteps();
    select({a, b});
    menu(ID_MAINWIN_GROUP_SPLIT);
    expectOneStep(steps, "Group to Active Split");
    ASSERT_EQ(root()->children.size(), 2u);
    EXPECT_EQ(rootChild(1)->type, ENTITY_TYPE_SPLIT_GROUP);
    menu(ID_MAINWIN_UNDO);
    EXPECT_EQ(root()->children.size(), 3u);
}

TEST_F(EditCommandsTest, MergeAndSplit) {
    // Lines that join: group ends cleared; lines apart keep them.
    entityPrimary *l1 = element(line({0, 0, 10, 0}, DRVX_POINT_LAST | DRVX_POINT_GROUP_END), "l1");
    entityPrimary *l2 = element(line({10, 0, 10, 10}, DRVX_POINT_LAST | DRVX_POINT_GROUP_END), "l2");
    select({l1, l2});
    size_t steps = undoSteps();
    menu(ID_MAINWIN_MERGE);
    expectOneStep(steps, "Merge");
    ASSERT_EQ(root()->children.size(), 1u);
    entityBase *merged = rootChild(0);
    EXPECT_EQ(merged->name, "Merged");
    EXPECT_EQ(countFlag(merged, DRVX_POINT_LAST), 1u);
    EXPECT_EQ(countFlag(merged, DRVX_POINT_GROUP_END), 0u);
    EXPECT_EQ(selection()->children.size(), 1u);

    entityPrimary *f1 = element(line({50, 0, 60, 0}, DRVX_POINT_LAST | DRVX_POINT_GROUP_END), "f1");
    entityPrimary *f2 = element(line({50, 20, 60, 20}, DRVX_POINT_LAST | DRVX_POINT_GROUP_END), "f2");
    select({f1, f2});
    EXPECT_EQ(edit->merge(), RUVO_OK);
    entityBase *apart = root()->children.back();
    EXPECT_EQ(countFlag(apart, DRVX_POINT_GROUP_END), 2u);

    // One closed polyline: 5, and it stays as "Unsplittable".
    entityPrimary *closed = element(square(0, 50, 10), "closed");
    select({closed});
    EXPECT_EQ(edit->split(), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(root()->children.back()->name, "Unsplittable");
    EXPECT_NEAR(area(root()->children.back()), 100.0, 1e-6);

    // Three group ends over ten polylines: three parts in a group named
    // like the first selected element; no point is lost, also behind the
    // last group end.
    pts ten;
    for (int i = 0; i < 10; i++) {
        const uint32_t end = (i == 2 || i == 5 || i == 8) ? DRVX_POINT_LAST | DRVX_POINT_GROUP_END : DRVX_POINT_LAST;
        const pts seg = line({double(i * 3), 100, double(i * 3 + 1), 100}, end);
        ten.insert(ten.end(), seg.begin(), seg.end());
    }
    entityPrimary *many = element(ten, "many");
    const size_t before = root()->children.size();
    select({many});
    steps = undoSteps();
    menu(ID_MAINWIN_SPLIT);
    expectOneStep(steps, "Split");
    ASSERT_EQ(root()->children.size(), before);
    entityGroup *parts = asGroup(root()->children.back());
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->name, "many");
    ASSERT_EQ(parts->children.size(), 4u);
    const uint32_t polylinesPerPart[] = {3, 3, 3, 1};
    uint32_t total = 0;
    for (size_t i = 0; i < 4; i++) {
        entityBase *part = parts->children[i];
        EXPECT_EQ(part->name, wxString::Format("Splitted %d", int(i + 1)));
        EXPECT_EQ(countFlag(part, DRVX_POINT_LAST), polylinesPerPart[i]) << i;
        total += part->pointCount;
    }
    EXPECT_EQ(total, 20u);
    menu(ID_MAINWIN_UNDO);
    EXPECT_EQ(root()->children.back()->name, "many");
}

TEST_F(EditCommandsTest, BooleanOperations) {
    skrvtest::MessageBoxRecorder boxes;
    struct row {
        int menuId;
        const char *name;
        double area;
    } rows[] = {
        // Three 10 mm squares, each shifted by 5 mm in X.
        {ID_MAINWIN_BOOL_ADD, "Boolean add", 200.0},
        {ID_MAINWIN_BOOL_SUB, "Boolean subtract", 50.0},
        {ID_MAINWIN_BOOL_INTERSECT, "Boolean intersection", 0.0},
    };
    for (const row &r : rows) {
        entityPrimary *a = element(square(0, 0, 10), "a");
        entityPrimary *b = element(square(5, 0, 10), "b");
        entityPrimary *c = element(square(10, 0, 10), "c");
        select({a, b, c});
        const size_t steps = undoSteps(), shown = boxes.count();
        menu(r.menuId);
        expectOneStep(steps, r.name);
        if (r.area > 0) {
            ASSERT_EQ(root()->children.size(), 1u) << r.name;
            EXPECT_EQ(rootChild(0)->name, r.name);
            EXPECT_NEAR(area(rootChild(0)), r.area, 1e-3) << r.name;
            EXPECT_EQ(boxes.count(), shown);
        } else {
            // a and b meet in [5, 10], c only touches that: nothing is left,
            // the user is told and the selection stays.
            EXPECT_EQ(root()->children.size(), 3u);
            ASSERT_EQ(boxes.count(), shown + 1);
            EXPECT_EQ(boxes.calls().back().message, "Operation not possible with selected geometries!");
            EXPECT_EQ(selection()->children.size(), 3u);
        }
        select({});
        root()->removeAllChildren(true);
    }

    // Intersection of two: the common part.
    entityPrimary *a = element(square(0, 0, 10), "a");
    entityPrimary *b = element(square(5, 5, 10), "b");
    select({a, b});
    EXPECT_EQ(edit->booleanOperation(3), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_NEAR(area(rootChild(0)), 25.0, 1e-3);
    // One selected element: 24, no step.
    select({rootChild(0)});
    const size_t steps = undoSteps();
    EXPECT_EQ(edit->booleanOperation(1), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(edit->booleanOperation(4), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(EditCommandsTest, OptimiseOrdersPolylinesByNearestStart) {
    // The merged element's box starts at (0, 10): the polyline starting
    // there comes first, then always the nearest start.
    entityPrimary *e =
        element(join({line({20, 0, 25, 0}), line({0, 10, 2, 10}), line({3, 9, 4, 9}), line({10, 5, 11, 5})}), "opt");
    select({e});
    const size_t steps = undoSteps();
    menu(ID_MAINWIN_OPTIMISE);
    expectOneStep(steps, "Optimise");
    ASSERT_EQ(root()->children.size(), 1u);
    const std::vector<pts> order = polylines(rootChild(0));
    ASSERT_EQ(order.size(), 4u);
    const double starts[] = {0, 3, 10, 20};
    for (size_t i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(order[i][0].x, starts[i]) << i;
    EXPECT_EQ(countFlag(rootChild(0), DRVX_POINT_REMOVED), 0u);

    // Equal scores: the first in the array wins.
    const pts tie = join({line({10, 0, 10, 1}), line({0, 10, 0, 11})});
    int index = -1;
    double best = 0;
    const drvx_point at{5, 5, 0, 0};
    ASSERT_TRUE(findNearestPolylineStart(tie.data(), uint32_t(tie.size()), at, at, &best, &index, false));
    EXPECT_EQ(index, 0);

    // A group first: 24, no step.
    entityGroup *g = group({[](entityGroup *p) { return element(square(0, 0, 1), "x", p); }}, "g");
    select({g});
    EXPECT_EQ(edit->optimise(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(EditCommandsTest, ReduceWithTheDefaults) {
    // Ends 0.005 mm apart are closed; a point 0.01 mm from its neighbour goes.
    entityPrimary *e = element(line({0, 0, 10, 0, 10.01, 0, 10, 10, 0, 10, 0, 0.005}), "r");
    select({e});
    const size_t steps = undoSteps();
    menu(ID_MAINWIN_REDUCE);
    expectOneStep(steps, "Reduce Geometry");
    // Closed by a copy of the first point; the point 0.01 mm on is gone.
    EXPECT_EQ(e->pointCount, 6u);
    for (uint32_t i = 0; i < e->pointCount; i++) EXPECT_NE(e->output[i].x, 10.01) << i;
    EXPECT_NEAR(e->output[0].x, e->output[e->pointCount - 1].x, 1e-9);
    EXPECT_NEAR(e->output[0].y, e->output[e->pointCount - 1].y, 1e-9);

    // The attached hatch is thinned at the removal length even with only
    // closing asked for.
    entityPrimary *h = element(square(20, 0, 10), "hatched");
    entityGroup *sub = h->ensureSubElements();
    ASSERT_NE(sub, nullptr);
    auto *hatch = new entityAdditional(engineInitPtr, projectDataPtr, h);
    const pts lines = join({line({20, 1, 25, 1, 25.01, 1, 30, 1}), line({20, 2, 30, 2})});
    hatch->geometry = drvx_geom_realloc(nullptr, uint32_t(lines.size()));
    std::memcpy(hatch->geometry, lines.data(), lines.size() * sizeof(drvx_point));
    hatch->pointCount = uint32_t(lines.size());
    sub->addChild(hatch, nullptr, false, false);
    editParameters().reduceFlags = REDUCE_CLOSE;
    select({h});
    EXPECT_EQ(edit->reduceGeometry(), RUVO_OK);
    EXPECT_EQ(hatch->pointCount, 5u);
    editParameters().reduceFlags = REDUCE_LENGTH | REDUCE_ANGLE | REDUCE_CLOSE;

    // A dialog that was not confirmed changes nothing.
    entityPrimary *f = element(line({0, 0, 5, 0, 5.001, 0, 9, 0}), "f");
    setEditParameterAsker([](editParameterRequest &r) { return r.dialog != EDIT_ASK_REDUCE; });
    select({f});
    EXPECT_EQ(edit->reduceGeometry(), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(f->pointCount, 4u);
}

TEST_F(EditCommandsTest, ExtrudeCopiesAndMeshes) {
    struct row {
        double step;
        uint32_t copies;
    } rows[] = {{1.0, 10}, {0.3, 34}};
    for (const row &r : rows) {
        editParameters().extrudeStep = r.step;
        entityPrimary *e = element(line({0, 0, 10, 0}), "line");
        select({e});
        const size_t steps = undoSteps();
        menu(ID_MAINWIN_EXTRUDE);
        expectOneStep(steps, "Extrude");
        entityBase *x = root()->children.back();
        ASSERT_EQ(x->pointCount, 2 * (r.copies + 1)) << r.step;
        EXPECT_NEAR(x->cornerBottomRight.z, -(r.copies * r.step), 1e-9) << r.step;
        EXPECT_NEAR(x->cornerTopLeft.z, 0.0, 1e-9);
        EXPECT_EQ(countFlag(x, DRVX_POINT_GROUP_END), r.copies + 1);
        root()->removeAllChildren(true);
    }

    // With a mesh: a square of four segments gives 8 triangles; closing
    // adds the caps twice.
    editParameters().extrudeStep = 1.0;
    editParameters().extrudeCreateMesh = true;
    for (bool close : {false, true}) {
        editParameters().extrudeCloseMesh = close;
        entityPrimary *e = element(square(0, 0, 10), "sq");
        select({e});
        EXPECT_EQ(edit->extrude(), RUVO_OK);
        ASSERT_EQ(root()->children.size(), 1u);
        entityBase *slices = rootChild(0);
        ASSERT_EQ(slices->type, ENTITY_TYPE_SLICE_GROUP);
        entityGroup *holder = slices->getSubElements();
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->children.size(), 1u);
        entityBase *mesh = holder->children[0];
        EXPECT_EQ(mesh->type, ENTITY_TYPE_SLICE_MESH);
        // Two triangles of a square cover it: 8 points per cap.
        EXPECT_EQ(mesh->pointCount, close ? 32u + 16u : 32u);
        EXPECT_EQ(countFlag(mesh, DRVX_POINT_LAST), mesh->pointCount / 4);
        EXPECT_NEAR(mesh->cornerBottomRight.z, -10.0, 1e-9);
        root()->removeAllChildren(true);
    }

    // Not confirmed: nothing made.
    setEditParameterAsker([](editParameterRequest &) { return false; });
    entityPrimary *e = element(square(0, 0, 10), "sq");
    select({e});
    EXPECT_EQ(edit->extrude(), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(rootChild(0), e);
}

TEST_F(EditCommandsTest, ProjectOntoGround) {
    // A ground shape: two triangles rising from z 0 at x 0 to z 10 at x 10.
    auto *ground = new entityGroundShape(engineInitPtr, projectDataPtr, root());
    const drvx_point tri[] = {{0, 0, 0, 0}, {10, 0, 10, 0},  {10, 10, 10, 0}, {0, 0, 0, DRVX_POINT_LAST},
                              {0, 0, 0, 0}, {10, 10, 10, 0}, {0, 10, 0, 0},   {0, 0, 0, DRVX_POINT_LAST}};
    ground->geometry = drvx_geom_realloc(nullptr, 8);
    std::memcpy(ground->geometry, tri, sizeof tri);
    ground->pointCount = 8;
    root()->addChild(ground, nullptr, false, false);
    ground->updateOutput(true, false, false);

    entityPrimary *over = element(line({1, 5, 9, 5}), "over");
    entityPrimary *beside = element(line({20, 5, 22, 5}), "beside");
    beside->geometry[0].z = beside->geometry[1].z = 4;
    beside->updateOutput(true, false, false);

    // Cancelled: 9, nothing recorded.
    setEditParameterAsker([](editParameterRequest &) { return false; });
    select({over, beside});
    size_t steps = undoSteps();
    EXPECT_EQ(edit->projectOntoGround(), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(undoSteps(), steps);
    setEditParameterAsker(nullptr);

    menu(ID_MAINWIN_PROJECT_GROUND);
    expectOneStep(steps, "Project onto ground");
    ASSERT_GE(over->pointCount, 27u);
    for (uint32_t i = 0; i < over->pointCount; i++) {
        const drvx_point &p = over->output[i];
        EXPECT_NEAR(p.z, p.x, 1e-6) << i;  // on the plane z = x
        if (i > 0) {
            EXPECT_LE(std::hypot(p.x - over->output[i - 1].x, p.y - over->output[i - 1].y), 0.3 + 1e-9);
        }
    }
    EXPECT_NEAR(over->output[0].x, 1.0, 1e-9);
    EXPECT_NEAR(over->output[over->pointCount - 1].x, 9.0, 1e-9);
    for (uint32_t i = 0; i < beside->pointCount; i++) EXPECT_EQ(beside->output[i].z, 0.0);
    EXPECT_EQ(root()->children.size(), 3u);  // the ground shape stays where it was
}

TEST_F(EditCommandsTest, ReverseDirection) {
    entityPrimary *e =
        element(join({line({0, 0, 1, 0, 2, 0}), line({5, 5, 6, 5}, DRVX_POINT_LAST | DRVX_POINT_GROUP_END)}), "ab");
    select({e});
    const size_t steps = undoSteps();
    menu(ID_MAINWIN_REVERSE);
    expectOneStep(steps, "Reverse direction");
    const std::vector<pts> p = polylines(e);
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0].size(), 2u);
    ASSERT_EQ(p[1].size(), 3u);
    EXPECT_EQ(p[0][0].x, 6);
    EXPECT_EQ(p[0][1].x, 5);
    EXPECT_EQ(p[1][0].x, 2);
    EXPECT_EQ(p[1][2].x, 0);
    EXPECT_EQ(countFlag(e, DRVX_POINT_LAST), 2u);
    EXPECT_EQ(countFlag(e, DRVX_POINT_GROUP_END), 0u);
    select({});
    EXPECT_EQ(edit->reverseDirection(), RUVO_ERROR_NOT_APPLICABLE);
}

TEST_F(EditCommandsTest, ResortBySkipCount) {
    struct row {
        int children, k;
        std::vector<int> order;
    } rows[] = {{6, 2, {0, 2, 4, 1, 3, 5}}, {7, 3, {0, 3, 6, 2, 5, 1, 4}}, {3, 5, {0, 2, 1}}};
    for (const row &r : rows) {
        auto *g = new entityGroup(engineInitPtr, projectDataPtr, root(), true);
        root()->addChild(g, g->getUiParameters(), false, false);
        std::vector<entityBase *> c;
        for (int i = 0; i < r.children; i++) c.push_back(element(square(i * 2, 0, 1), "c", g));
        const int k = r.k;
        setEditParameterAsker([k](editParameterRequest &q) {
            if (q.dialog == EDIT_ASK_RESORT) editParameters().resortSkipCount = k;
            return true;
        });
        select({g});
        const size_t steps = undoSteps();
        menu(ID_MAINWIN_RESORT);
        expectOneStep(steps, "Resort");
        ASSERT_EQ(g->children.size(), size_t(r.children));
        for (int i = 0; i < r.children; i++) EXPECT_EQ(g->children[i], c[r.order[i]]) << r.k << " " << i;
        select({});
        root()->removeAllChildren(true);
    }
    // A primary selected: 24, no step.
    entityPrimary *e = element(square(0, 0, 1), "p");
    select({e});
    const size_t steps = undoSteps();
    EXPECT_EQ(edit->resort(), RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(EditCommandsTest, CentreAndMirror) {
    const projectSettings &s = projectDataPtr->settings;
    const double cx = (s.fieldOffsetX[0] + s.fieldSizeX[0] / 2.0) / 1000.0;
    const double cy = (s.fieldOffsetY[0] - s.fieldSizeY[0] / 2.0) / 1000.0;

    // A right triangle mirrored in X about its centre: the box stays, the
    // right angle moves to the other side.
    entityPrimary *t = element(line({0, 0, 10, 0, 0, 10, 0, 0}), "t");
    select({t});
    size_t steps = undoSteps();
    events.clear();
    menu(ID_MAINWIN_MIRROR_X);
    expectOneStep(steps, "Mirror");
    EXPECT_NEAR(t->cornerTopLeft.x, 0.0, 1e-6);
    EXPECT_NEAR(t->cornerBottomRight.x, 10.0, 1e-6);
    EXPECT_NEAR(t->output[0].x, 10.0, 1e-6);
    EXPECT_NEAR(t->output[2].x, 10.0, 1e-6);
    ASSERT_EQ(eventsOf(27).size(), 1u);
    EXPECT_EQ(eventsOf(27)[0].b, int(t->uid));
    // Mirror Y from the property panel's button.
    const DrawCanvas::geometryControls &g = switcherPtr->getDrawCanvas()->getGeometryControls();
    ASSERT_NE(g.mirror[1], nullptr);
    select({t});
    wxCommandEvent press(wxEVT_BUTTON, g.mirror[1]->GetId());
    press.SetEventObject(g.mirror[1]);
    g.mirror[1]->ProcessWindowEvent(press);
    EXPECT_EQ(lastUndoStep(), "Mirror");
    EXPECT_NEAR(t->output[2].y, 0.0, 1e-6);
    EXPECT_NEAR(t->output[0].y, 10.0, 1e-6);

    // Centring X and Y of one element (menu 1071, 1074).
    entityPrimary *a = element(square(0, 0, 10), "a");
    select({a});
    steps = undoSteps();
    menu(ID_MAINWIN_CENTRE_HORIZ);
    expectOneStep(steps, "Centre");
    menu(ID_MAINWIN_CENTRE_VERT);
    EXPECT_NEAR((a->cornerTopLeft.x + a->cornerBottomRight.x) / 2, cx, 1e-6);
    EXPECT_NEAR((a->cornerTopLeft.y + a->cornerBottomRight.y) / 2, cy, 1e-6);

    // Two elements centred in X from the panel: both move by the same distance.
    entityPrimary *b = element(square(100, 0, 10), "b");
    entityPrimary *c = element(square(120, 50, 10), "c");
    select({b, c});
    wxCommandEvent centre(wxEVT_BUTTON, g.centre[0]->GetId());
    centre.SetEventObject(g.centre[0]);
    g.centre[0]->ProcessWindowEvent(centre);
    EXPECT_EQ(lastUndoStep(), "Centre");
    EXPECT_NEAR(c->cornerTopLeft.x - b->cornerTopLeft.x, 20.0, 1e-6);
    EXPECT_NEAR((b->cornerTopLeft.x + c->cornerBottomRight.x) / 2, cx, 1e-6);
    EXPECT_NEAR(b->cornerTopLeft.y, 10.0, 1e-6);
    // Undo puts them back.
    menu(ID_MAINWIN_UNDO);
    bool found = false;
    for (entityBase *e : root()->children)
        if (e->name == "b") {
            EXPECT_NEAR(e->cornerTopLeft.x, 100.0, 1e-6);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(EditCommandsTest, MirrorOfAnImageMirrorsItsPicture) {
    auto *image = new entityImage(engineInitPtr, projectDataPtr, root());
    auto *picture = new wxImage(2, 1);
    picture->SetRGB(0, 0, 255, 0, 0);
    picture->SetRGB(1, 0, 0, 0, 255);
    ASSERT_EQ(image->setImage(picture, false), RUVO_OK);
    root()->addChild(image, nullptr, false, false);
    image->updateOutput(true, false, false);
    select({image});

    size_t steps = undoSteps();
    events.clear();
    menu(ID_MAINWIN_MIRROR_X);
    expectOneStep(steps, "Mirror");
    wxImage *now = image->copyOriginalImage();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetBlue(0, 0), 255);
    EXPECT_EQ(now->GetRed(1, 0), 255);
    delete now;
    ASSERT_EQ(eventsOf(27).size(), 1u);
    EXPECT_EQ(eventsOf(27)[0].b, int(image->uid));

    // Mirror Z of an image: the step, nothing else.
    steps = undoSteps();
    events.clear();
    edit->mirrorZ(image);
    expectOneStep(steps, "Mirror");
    now = image->copyOriginalImage();
    EXPECT_EQ(now->GetBlue(0, 0), 255);
    delete now;
    EXPECT_TRUE(eventsOf(27).empty());
}

TEST_F(EditCommandsTest, TheTreeMenuRunsTheEditCommands) {
    EntityPanel *tree = shellLayout.entityPanel;
    ASSERT_NE(tree, nullptr);
    // Listed in the tree as a loaded element is.
    auto *e = new entityPrimary(engineInitPtr, projectDataPtr, root());
    const pts points = square(0, 0, 10);
    e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    std::memcpy(e->geometry, points.data(), points.size() * sizeof(drvx_point));
    e->pointCount = uint32_t(points.size());
    e->name = "listed";
    root()->addChild(e, e->newUiParameters(), true, false);
    e->updateOutput(true, false, false);
    ASSERT_TRUE(e->treeItem.IsOk());

    select({e});
    size_t steps = undoSteps();
    tree->runCommand(1008);  // "Duplicate"
    expectOneStep(steps, "Duplicate");
    ASSERT_EQ(root()->children.size(), 2u);
    EXPECT_TRUE(rootChild(1)->treeItem.IsOk());

    select({rootChild(1)});
    steps = undoSteps();
    tree->runCommand(1005);  // "Delete element(s)"
    expectOneStep(steps, "Delete element(s)");
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_EQ(rootChild(0), e);
}

TEST_F(EditCommandsTest, SplitGroupsAndMeshesOutsideSlices) {
    // Ungrouping a split group: its generated parts go through the split
    // groups' service, an embedded process is deleted, the rest comes back.
    int removals = 0;
    editGroupHooks().removeGeneratedChildren = [&removals](entityGroup *) { removals++; };
    auto *split = new entitySplitGroup(engineInitPtr, projectDataPtr, root(), false);
    root()->addChild(split, split->newUiParameters(), false, false);
    entityPrimary *a = element(square(0, 0, 5), "a", split);
    split->addChild(new entitySliceProcess(engineInitPtr, projectDataPtr, split), nullptr, false, false);
    entityPrimary *b = element(square(10, 0, 5), "b", split);
    select({split});
    EXPECT_EQ(edit->ungroupSelected(), RUVO_OK);
    editGroupHooks().removeGeneratedChildren = nullptr;
    EXPECT_EQ(removals, 1);
    ASSERT_EQ(root()->children.size(), 2u);
    EXPECT_EQ(rootChild(0), a);
    EXPECT_EQ(rootChild(1), b);

    // A 3-D mesh lying in the root (no slice around it) is taken out and deleted.
    auto *mesh = new entitySliceMesh(engineInitPtr, projectDataPtr, root());
    root()->addChild(mesh, nullptr, false, false);
    select({mesh});
    EXPECT_EQ(edit->deleteSelected(), RUVO_OK);
    EXPECT_EQ(root()->children.size(), 2u);

    // Inside a slice: an element without copies in other slices leaves its own.
    auto *slices = new entitySliceGroup(engineInitPtr, projectDataPtr, root());
    root()->addChild(slices, nullptr, false, false);
    auto *slice = new entitySlice(engineInitPtr, projectDataPtr, slices);
    slices->addChild(slice, nullptr, false, false);
    entityPrimary *inside = element(square(0, 0, 1), "inside", slice);
    entityPrimary *kept = element(square(0, 0, 1), "kept", slice);
    EXPECT_EQ(edit->deleteElement(inside), RUVO_OK);
    ASSERT_EQ(slice->children.size(), 1u);
    EXPECT_EQ(slice->children.front(), kept);
}

}  // namespace
