// The element base: uids, output geometry and its snapping, statistics,
// transforms, pen remapping, the skip counter and UI parameters.
#include <set>
#include <thread>

#include "entityTestEnv.h"

using namespace entitytest;

namespace {

// Checks the element base on small elements, most of them on the stack without a parent, with
// geometry set directly. Points run through the matrix and the snapping into the output, and the
// statistics, the box and the centre are taken from there. Transforms change either the matrix or
// the vertices, so the tests update the output before they read it. The uid counter is shared by
// all elements, so uids are checked relative to its value or after setting it. Tests with real
// trees add elements to the root or to the selection group.
class EntityBaseTest : public TreeTest {};

TEST_F(EntityBaseTest, UidsComeFromOneCounterThatLoadingRestores) {
    const uint32_t before = entityBase::getUidCounter();
    entityPrimary first(nullptr, project, nullptr);
    // An element takes the present value of the counter and leaves it one higher, so
    // getUidCounter() names the uid that comes next.
    EXPECT_EQ(first.uid, before);
    EXPECT_EQ(entityBase::getUidCounter(), before + 1);
    entityPostproc second(nullptr, project, nullptr);
    EXPECT_EQ(second.uid, before + 1);

    // Making an element reports one event, and the element can be recognised by the uid in b. The
    // third element is made after this check and so isn't counted.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].event, 28);
    EXPECT_EQ(events()[0].a, 1);
    EXPECT_EQ(static_cast<uint32_t>(events()[0].b), first.uid);
    EXPECT_EQ(static_cast<uint32_t>(events()[1].b), second.uid);

    entityBase::setUidCounter(5000);
    entityGroup third(nullptr, project, nullptr, false);
    EXPECT_EQ(third.uid, 5000u);
    EXPECT_EQ(entityBase::getUidCounter(), 5001u);
}

TEST_F(EntityBaseTest, UidsStayUniqueWhenThreadsMakeElements) {
    // Every new element reports an event, so with the callback in place four threads would call it
    // at once.
    setResultCallback(nullptr);
    constexpr int kThreads = 4, kEach = 200;
    // Sized before the threads start. Each thread writes to its own inner vector, which needs no
    // lock; t is captured by value, since the loop goes on changing it.
    std::vector<std::vector<uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; i++) {
                entityPostproc e(nullptr, project, nullptr);
                seen[t].push_back(e.uid);
            }
        });
    for (std::thread &t : threads) t.join();
    std::set<uint32_t> all;
    for (const auto &list : seen) all.insert(list.begin(), list.end());
    // 4 * 200 = 800 uids. A uid given out twice would make the set smaller.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(EntityBaseTest, NewElementStartsWithTheDocumentedValues) {
    entityPrimary e(nullptr, project, nullptr);
    EXPECT_EQ(e.type, ENTITY_TYPE_PRIMARY);
    EXPECT_EQ(e.record.pens[0], getDefaultPenIndex(project));
    for (int i = 1; i < ENTITY_PEN_SLOTS; i++) EXPECT_EQ(e.record.pens[i], ENTITY_PEN_EMPTY);
    EXPECT_EQ(e.record.copiesX, 1);
    EXPECT_EQ(e.record.copyDistanceX, 100000);
    EXPECT_EQ(e.record.copyDistanceY, 60000);
    EXPECT_EQ(e.record.copyDistanceZ, -30000);
    EXPECT_EQ(e.treeExpanded, 1);
    EXPECT_EQ(e.placed, 1);
    EXPECT_EQ(e.centreSet, 0);
    EXPECT_NE(e.matrix, nullptr);
    EXPECT_NE(e.mutex, nullptr);
    // The element points into the settings of its project and has no copy of its own, so the
    // project has to outlive it.
    EXPECT_EQ(e.dotSettings, &project->settings.legacyDot);
    // The plug-in record sits right behind the class pointer.
    const char *object = reinterpret_cast<const char *>(&e);
    const char *fields = reinterpret_cast<const char *>(static_cast<const entityPluginRecord *>(&e));
    // The record must start one pointer behind the object. A base class or a field placed in front
    // of entityPluginRecord would move every field a plug-in reads, and fails here.
    EXPECT_EQ(fields - object, static_cast<long>(sizeof(void *)));
}

TEST_F(EntityBaseTest, OutputIsSnappedToATenThousandthOfAMillimetre) {
    // Values are rounded to four decimals, halves away from zero: 1.00006 becomes 10000.6 steps,
    // then 10001, then 1.0001. The step count is limited to the range of a signed 32-bit number,
    // so 1e9 ends at 2147483647 steps, which is 214748.3647.
    struct snapCase {
        double in, out;
    } cases[] = {{1.00006, 1.0001},   {-1.00006, -1.0001},   {0.00004, 0.0},     {-0.00004, 0.0},     {0.00005, 0.0001},
                 {-0.00005, -0.0001}, {123.45674, 123.4567}, {1e9, 214748.3647}, {-1e9, -214748.3648}};
    entityPrimary e(nullptr, project, nullptr);
    std::vector<drvx_point> points;
    for (const snapCase &c : cases) points.push_back({c.in, -c.in, c.in, 0x123});
    setGeometry(&e, points);
    ASSERT_EQ(e.transformGeometry(), RUVO_OK);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].in);
        EXPECT_DOUBLE_EQ(e.output[i].x, cases[i].out);
        EXPECT_DOUBLE_EQ(e.output[i].z, cases[i].out);
        EXPECT_EQ(e.output[i].flags, 0x123u);
    }
    // The geometry itself is not touched; the matrix is applied.
    EXPECT_EQ(e.geometry[0].x, 1.00006);
    drvx_matrix_translate(e.matrix, 10.0, 0.0, 0.0);
    ASSERT_EQ(e.transformGeometry(), RUVO_OK);
    // The matrix comes before the rounding: 1.00006 + 10 = 11.00006, which snaps to 11.0001.
    EXPECT_DOUBLE_EQ(e.output[0].x, 11.0001);
}

TEST_F(EntityBaseTest, RefreshFailsWithoutGeometryOrForAPlainGroupAndKeepsTheBoxWithoutPoints) {
    entityPrimary empty(nullptr, project, nullptr);
    // No geometry at all is an error and leaves the output invalid. That differs from geometry
    // with a point count of 0 further down, where the refresh succeeds.
    EXPECT_EQ(empty.refreshOutput(true, false), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(empty.outputValid, 0);

    entityGroup group(nullptr, project, nullptr, false);
    setGeometry(&group, {{0, 0, 0, DRVX_POINT_LAST}});
    // The group has geometry here, so the refusal comes from its kind and not from missing points.
    EXPECT_EQ(group.refreshOutput(true, false), RUVO_ERROR_INVALID_INPUT);

    // Geometry but no points: no output, yet the refresh succeeds and box and centre stay.
    entityPrimary *e = rectangle(nullptr, 0, 0, 10, 5);
    const drvx_point corner = e->cornerTopLeft, centre = e->centre;
    e->pointCount = 0;
    // Transforming no points reports RUVO_ERROR_NO_MEMORY, but refreshOutput() doesn't pass that
    // on: it returns RUVO_OK and marks the output valid although the pointer is null. Code reading
    // the output has to look at the pointer or the count.
    EXPECT_EQ(e->transformGeometry(), RUVO_ERROR_NO_MEMORY);
    EXPECT_EQ(e->output, nullptr);
    EXPECT_EQ(e->refreshOutput(true, false), RUVO_OK);
    EXPECT_EQ(e->output, nullptr);
    EXPECT_EQ(e->cornerTopLeft.x, corner.x);
    EXPECT_EQ(e->centre.x, centre.x);
    EXPECT_EQ(e->outputValid, 1);
    delete e;
}

TEST_F(EntityBaseTest, StatisticsCountMarksJumpsAndDelaysPerUsedPen) {
    penData &pen0 = *(*project->penLists[0])[0];
    const double on = pen0.laserOnDelay, off = pen0.laserOffDelay, poly = pen0.polygonDelay;
    entityPrimary e(nullptr, project, nullptr);
    e.record.pens[0] = 0;
    // Three marked points, then a jump to a second polyline of two points.
    setGeometry(&e,
                {{0, 0, 0, 0}, {3, 0, 0, 0}, {3, 4, 0, DRVX_POINT_LAST}, {3, 10, 0, 0}, {4, 10, 0, DRVX_POINT_LAST}});
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    // The marked sides are 3, 4 and 1 long. The way from (3, 4) to (3, 10) is a jump of 6, because
    // the point before it ends its polyline.
    EXPECT_DOUBLE_EQ(e.markedLength, 3 + 4 + 1);
    EXPECT_DOUBLE_EQ(e.jumpLength, 6);
    // Two polylines switch the laser on twice. The polygon delay counts once, for the only inner
    // corner, at (3, 0).
    EXPECT_DOUBLE_EQ(e.laserOnDelaySum, 2 * on);
    EXPECT_DOUBLE_EQ(e.polygonDelaySum, poly);
    EXPECT_DOUBLE_EQ(e.laserOffDelaySum, off);
    // The box holds every point and touches it on each side.
    EXPECT_EQ(e.cornerTopLeft.x, 0);
    // Y points up, so the top of the box is the largest y. The centre is the middle of the box, (0
    // + 4) / 2 and (0 + 10) / 2.
    EXPECT_EQ(e.cornerTopLeft.y, 10);
    EXPECT_EQ(e.cornerBottomRight.x, 4);
    EXPECT_EQ(e.cornerBottomRight.y, 0);
    EXPECT_EQ(e.centreSet, 1);
    EXPECT_DOUBLE_EQ(e.centre.x, 2);
    EXPECT_DOUBLE_EQ(e.centre.y, 5);

    // A second used pen slot counts everything again.
    e.record.pens[3] = 1;
    // Works on the output already there. With slots 0 and 3 in use the lengths double, to 16 and
    // 12.
    e.updateStatistics();
    EXPECT_DOUBLE_EQ(e.markedLength, 2 * 8);
    EXPECT_DOUBLE_EQ(e.jumpLength, 2 * 6);
}

TEST_F(EntityBaseTest, StatisticsRepairPensBeyondTheListAndAnEmptyFirstSlotLeavesTheBoxEmpty) {
    entityPrimary e(nullptr, project, nullptr);
    setGeometry(&e, {{1, 1, 0, 0}, {2, 2, 0, DRVX_POINT_LAST}});
    e.record.pens[0] = 12;
    e.record.pens[1] = 1;
    e.record.pens[2] = 99;
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    // Pens 12 and 99 lie beyond the list and are replaced by the default pen in the record itself,
    // so updating the output can change stored data. Pen 1 exists and stays.
    EXPECT_EQ(e.record.pens[0], getDefaultPenIndex(project));
    EXPECT_EQ(e.record.pens[1], 1);
    EXPECT_EQ(e.record.pens[2], getDefaultPenIndex(project));

    entityPrimary noPen(nullptr, project, nullptr);
    noPen.record.pens[0] = ENTITY_PEN_EMPTY;
    setGeometry(&noPen, {{1, 1, 0, 0}, {2, 2, 0, DRVX_POINT_LAST}});
    ASSERT_EQ(noPen.updateOutput(true, false, false), RUVO_OK);
    // The box keeps its starting values, with the left side at 1e9 and the right at -1e9, since no
    // point was taken in. Their middle is 0, so the centre looks valid and is marked as set; an
    // empty box shows only in its corners.
    EXPECT_EQ(noPen.cornerTopLeft.x, 1e9);
    EXPECT_EQ(noPen.cornerBottomRight.x, -1e9);
    EXPECT_EQ(noPen.centre.x, 0.0);
    EXPECT_EQ(noPen.centre.y, 0.0);
    EXPECT_EQ(noPen.centreSet, 1);
}

TEST_F(EntityBaseTest, NeutralTransformsChangeNothingAndSlantAlwaysMultiplies) {
    entityPostproc e(nullptr, project, nullptr);
    setGeometry(&e, {{1, 2, 3, 0}, {4, 5, 6, DRVX_POINT_LAST}});
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    const drvx_matrix identity = *e.matrix;

    // False means that nothing was changed. The output stays valid, which spares a new calculation
    // for factors of 1 and moves of 0.
    EXPECT_FALSE(e.scale(1, 1, 1, true));
    e.translate(0, 0, 0, true, false);
    e.rotate(nullptr, 0, 0, 0);
    EXPECT_EQ(e.outputValid, 1);
    EXPECT_TRUE(drvx_matrix_equal(e.matrix, &identity));

    e.slant(0, 0, 0, 0, 0, 0);
    // A slant by zero has no such shortcut: the matrix keeps its values, as the comparison below
    // shows, but the output has to be made again.
    EXPECT_EQ(e.outputValid, 0);

    EXPECT_TRUE(e.scale(2, 1, 1, false));  // on the vertices
    // With false as the last argument the vertices are scaled, 4 * 2 = 8, and the matrix stays as
    // it is.
    EXPECT_EQ(e.geometry[1].x, 8);
    EXPECT_TRUE(drvx_matrix_equal(e.matrix, &identity));
}

TEST_F(EntityBaseTest, TranslateMovesTheCentreUnlessKeptAndRotateTurnsAboutThePoint) {
    entityPostproc e(nullptr, project, nullptr);
    setGeometry(&e, {{0, 0, 0, 0}, {2, 0, 0, DRVX_POINT_LAST}});
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    ASSERT_EQ(e.centre.x, 1);
    // The fourth argument chooses between matrix and vertices, the fifth keeps the centre. This
    // call moves the centre from 1 to 6, the next one leaves it there.
    e.translate(5, 0, 0, true, false);
    EXPECT_EQ(e.centre.x, 6);
    e.translate(5, 0, 0, false, true);
    EXPECT_EQ(e.centre.x, 6);
    EXPECT_EQ(e.geometry[0].x, 5);  // moved on the vertices
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    // Both moves add up in the output: 5 on the vertices and 5 in the matrix.
    EXPECT_DOUBLE_EQ(e.output[0].x, 10);

    // A quarter turn about the middle of the output keeps every point's distance to it.
    const drvx_point middle{11, 0, 0, 0};
    e.rotate(&middle, 0, 0, 90);
    ASSERT_EQ(e.updateOutput(true, false, false), RUVO_OK);
    for (uint32_t i = 0; i < e.pointCount; i++)
        EXPECT_NEAR(std::hypot(e.output[i].x - middle.x, e.output[i].y - middle.y), 1.0, 1e-4);
    EXPECT_NEAR(e.output[0].x, e.output[1].x, 1e-4);
    // A turn by 90 is read back as -90: the two methods count the angle in opposite directions.
    EXPECT_NEAR(e.getRotationAngle(nullptr), -90.0, 1e-9);
}

TEST_F(EntityBaseTest, RemapPenShiftsTheHigherIndicesAndVisitsEveryChildOnce) {
    entityPrimary e(nullptr, project, nullptr);
    e.record.pens[0] = 2;
    e.record.pens[1] = 5;
    // Pen 2 goes and its users change to pen 0. The pens above it move down by one, so 5 becomes
    // 4, while an empty slot stays empty.
    e.remapPen(2, 0);
    EXPECT_EQ(e.record.pens[0], 0);
    EXPECT_EQ(e.record.pens[1], 4);
    EXPECT_EQ(e.record.pens[2], ENTITY_PEN_EMPTY);

    entityGroup *outer = new entityGroup(nullptr, project, root(), true);
    entityGroup *inner = new entityGroup(nullptr, project, outer, true);
    entityPrimary *a = new entityPrimary(nullptr, project, outer);
    entityPrimary *b = new entityPrimary(nullptr, project, inner);
    entityAdditional *hatch = new entityAdditional(nullptr, project, a);
    a->ensureSubElements()->addChild(hatch, nullptr, false, false);
    outer->addChild(a, nullptr, false, false);
    outer->addChild(inner, nullptr, false, false);
    inner->addChild(b, nullptr, false, false);
    root()->addChild(outer, nullptr, false, false);
    for (entityBase *x : std::vector<entityBase *>{outer, inner, a, b, hatch}) x->record.pens[0] = 3;

    // Every element starts with pen 3 and must end with 2. One visited twice would be at 1, one
    // passed over still at 3. The hatch is reached through the sub-elements of a.
    outer->remapPen(1, 0);
    for (entityBase *x : std::vector<entityBase *>{outer, inner, a, b, hatch}) EXPECT_EQ(x->record.pens[0], 2);
}

TEST_F(EntityBaseTest, SkipCounterMarksOneRunOutOfSkipMarksPlusOne) {
    entityPrimary e(nullptr, project, nullptr);
    e.record.skipMarks = 2;
    e.record.skipOffset = 1;
    // A step of 0 sets the counter to its start, the negative offset, here -1. From there it
    // counts 0, 1, 2 and begins again at 0; only the runs at 0 are marked, one in three.
    e.stepRepeat(0);
    std::vector<int> counters{e.skipCounter};
    std::vector<bool> skipped{e.isSkipped()};
    for (int i = 0; i < 7; i++) {
        e.stepRepeat(1);
        counters.push_back(e.skipCounter);
        skipped.push_back(e.isSkipped());
    }
    EXPECT_EQ(counters, (std::vector<int>{-1, 0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(skipped, (std::vector<bool>{true, false, true, true, false, true, true, false}));

    e.stepRepeat(-1);  // 0 below zero wraps to the skip-marks count
    EXPECT_EQ(e.skipCounter, 2);
    // 2 - 3 = -1 is below zero again and gives 2.
    e.stepRepeat(-3);
    EXPECT_EQ(e.skipCounter, 2);

    entityPrimary never(nullptr, project, nullptr);  // no skip marks: marked every run
    never.stepRepeat(0);
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(never.isSkipped());
        never.stepRepeat(1);
    }
}

TEST_F(EntityBaseTest, UiParametersCopiedFromASharedRecordBelongToTheElement) {
    pluginUiParameters shared(false);
    shared.name = "Hatch";
    shared.capabilities2 = PLUGIN_CAP2_LINKED_SHADOW;
    shared.imageIndex[0] = 7;
    {
        // The element lives only in this block. Its copy goes with it, and the check behind the
        // block shows that the shared record was left alone.
        entityPrimary e(nullptr, project, nullptr);
        e.setUiParameters(&shared);
        ASSERT_NE(e.getUiParameters(), nullptr);
        EXPECT_NE(e.getUiParameters(), &shared);
        EXPECT_EQ(e.getUiParameters()->name, "Hatch");
        EXPECT_EQ(e.getUiParameters()->imageIndex[0], 7);
        EXPECT_EQ(e.getUiParameters()->owned, 1);  // freed with the element (checked under ASan)

        pluginUiParameters *fresh = e.newUiParameters();
        EXPECT_EQ(fresh->owned, 1);
        EXPECT_TRUE(fresh->name.empty());
        EXPECT_EQ(fresh->imageIndex[0], -1);

        // A clone belongs to the caller, hence the unique_ptr. It doesn't take over the image
        // indices: they are -1 again, whereas setUiParameters() copied the 7.
        std::unique_ptr<pluginUiParameters> copy(shared.clone());
        EXPECT_EQ(copy->owned, 1);
        EXPECT_EQ(copy->capabilities2, PLUGIN_CAP2_LINKED_SHADOW);
        EXPECT_EQ(copy->imageIndex[0], -1);
    }
    EXPECT_EQ(shared.name, "Hatch");
}

TEST_F(EntityBaseTest, ADeletedElementLeavesTheSelection) {
    entityPrimary *a = rectangle(root(), 0, 0, 1, 1);
    entityPrimary *b = rectangle(root(), 2, 2, 3, 3);
    root()->addChild(a, nullptr, false, false);
    root()->addChild(b, nullptr, false, false);
    // Both elements now stand in two groups. The root is their parent; the selection only refers
    // to them, so an element that is deleted has to be taken out of it or a dead pointer would
    // stay behind.
    project->selectionGroup->addChild(a, nullptr, false, false);
    project->selectionGroup->addChild(b, nullptr, false, false);

    int resets = 0;
    // The callback is a lambda without captures, so it can't hold the local counter. A static
    // pointer can be used without being captured and leads it there.
    static int *resetCount;
    resetCount = &resets;
    entityHost.resetSelectionUI = [] { ++*resetCount; };
    root()->removeChild(a, true, true);
    EXPECT_EQ(project->selectionGroup->getChildCount(), 1);
    EXPECT_EQ(project->selectionGroup->getChild(true, nullptr), b);
    EXPECT_EQ(resets, 0);  // no view switcher: nothing to reset on the screen
    // Releasing the project deletes b, which leaves the selection too (checked under ASan).
}

}  // namespace
