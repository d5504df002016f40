// The refresh cascade: a hatch follows its primary, groups that cluster
// their children, suspended updates, input texts, the flags of a
// recalculation and the refresh a plug-in asks for.
#include "pluginTestEnv.h"

using namespace plugintest;

namespace {

// The limits start inside out, so the first point sets all four. Without points the box stays
// inverted at 1e9 and -1e9.
struct box {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
};

box boxOf(const drvx_point *points, uint32_t count) {
    box b;
    // A null array is treated like an empty one whatever the count says, since an element without
    // output has no points to read.
    for (uint32_t i = 0; points && i < count; i++) {
        b.x0 = std::min(b.x0, points[i].x);
        b.x1 = std::max(b.x1, points[i].x);
        b.y0 = std::min(b.y0, points[i].y);
        b.y1 = std::max(b.y1, points[i].y);
    }
    return b;
}

// Every point of inner lies inside the box of outer.
void expectInside(const entityBase *inner, const entityBase *outer) {
    // With no output in outer the box is inverted and each point of inner fails. With no points in
    // inner the check passes without testing anything, so the callers also check the point count
    // or the box of the hatch. The margin of 1e-9 absorbs rounding.
    const box b = boxOf(outer->output, outer->pointCount);
    for (uint32_t i = 0; i < inner->pointCount; i++) {
        EXPECT_GE(inner->output[i].x, b.x0 - 1e-9);
        EXPECT_LE(inner->output[i].x, b.x1 + 1e-9);
        EXPECT_GE(inner->output[i].y, b.y0 - 1e-9);
        EXPECT_LE(inner->output[i].y, b.y1 + 1e-9);
    }
}

// Fixture with a test plug-in of each kind: primary, hatch and input. The paths kept here are the
// keys by which countersOf and setMode reach the plug-in concerned.
class RefreshTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        primaryPath = install("primary", "priplugins");
        hatchPath = install("hatch", "addplugins");
        inputPath = install("input", "inputplugins");
        // The lists are built from the plug-ins installed so far, so this comes last. A test that
        // installs another one has to call it again.
        createLists();
    }
    fs::path primaryPath, hatchPath, inputPath;
};

TEST_F(RefreshTest, AHatchIsRegeneratedFromTheMovedOutlineOfItsPrimary) {
    entityPrimary *a = boundSquare("tp_primary", 10000);
    ASSERT_NE(a, nullptr);
    entityAdditional *hatch = attachHatch(a, 1000);
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    // The square is 10 mm wide and the lines are 1 mm apart: ten lines of two points each.
    ASSERT_EQ(hatch->pointCount, 20u);
    box b = boxOf(hatch->output, hatch->pointCount);
    EXPECT_DOUBLE_EQ(b.x0, 0.0);
    EXPECT_DOUBLE_EQ(b.x1, 10.0);

    a->translate(20.0, 5.0, 0.0, true, false);
    // Until it is regenerated the hatch stays where it was.
    b = boxOf(hatch->output, hatch->pointCount);
    EXPECT_DOUBLE_EQ(b.x0, 0.0);
    // Moving the primary marks the hatch as out of date without touching its points; the refresh
    // below replaces them.
    EXPECT_FALSE(hatch->outputValid);

    // Naming the primary is enough, its hatch is regenerated along with it from the moved outline.
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    EXPECT_TRUE(a->outputValid);
    EXPECT_TRUE(hatch->outputValid);
    ASSERT_EQ(hatch->pointCount, 20u);
    b = boxOf(hatch->output, hatch->pointCount);
    EXPECT_DOUBLE_EQ(b.x0, 20.0);
    EXPECT_DOUBLE_EQ(b.x1, 30.0);
    // The first line lies half a distance inside the edge: the lower edge is now at 5, so the
    // lines run from 5.5 to 14.5.
    EXPECT_DOUBLE_EQ(b.y0, 5.5);
    EXPECT_DOUBLE_EQ(b.y1, 14.5);
    expectInside(hatch, a);
}

TEST_F(RefreshTest, RefreshingAnElementInsideAGroupRegeneratesTheWholeTopLevelGroup) {
    entityGroup *group = new entityGroup(&engine, project, root(), true);
    root()->addChild(group, nullptr, false, false);
    entityPrimary *a = boundSquare("tp_primary", 4000);
    // boundSquare hangs the square under the root. It is detached, given its new parent and then
    // added to the group, so that it does not end up in two lists of children.
    root()->detachChild(a, false);
    a->parent = group;
    group->addChild(a, nullptr, false, false);
    entityAdditional *hatch = attachHatch(a, 1000);
    ASSERT_NE(hatch, nullptr);
    group->translate(-10.0, 0.0, 0.0, true, false);
    // The group was moved but the call names the square inside it. The hatch can arrive at -10 to
    // -6 only if the move of the group is applied too.
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    const box b = boxOf(hatch->output, hatch->pointCount);
    EXPECT_DOUBLE_EQ(b.x0, -10.0);
    EXPECT_DOUBLE_EQ(b.x1, -6.0);
    expectInside(hatch, a);
}

TEST_F(RefreshTest, WhileUpdatesAreSuspendedUpdateElementLeavesEverythingAlone) {
    entityPrimary *a = boundSquare("tp_primary", 2000);
    entityAdditional *hatch = attachHatch(a, 500);
    ASSERT_EQ(root()->refreshElement(project, a, true, nullptr, false), RUVO_OK);
    // The counter also holds the runs from the preparation, so the test compares against this
    // value and not against zero.
    const int recalculations = countersOf(hatchPath)->recalculated;
    // Made before the suspension, so there is a pending change that the suspended call has to
    // leave alone.
    a->translate(3.0, 0.0, 0.0, true, false);
    root()->suspendUpdates();
    // A suspended update answers RUVO_OK like a completed one. The caller cannot tell from the
    // result that nothing was done, only from outputValid.
    EXPECT_EQ(root()->updateElement(project, a, false, nullptr), RUVO_OK);
    EXPECT_FALSE(a->outputValid);
    EXPECT_DOUBLE_EQ(a->output[0].x, 0.0);
    EXPECT_EQ(countersOf(hatchPath)->recalculated, recalculations);
    root()->resumeUpdates();
    // The pending move is still marked on the element, so the same call now carries it out, with
    // exactly one run of the hatch plug-in.
    EXPECT_EQ(root()->updateElement(project, a, false, nullptr), RUVO_OK);
    EXPECT_DOUBLE_EQ(a->output[0].x, 3.0);
    EXPECT_EQ(countersOf(hatchPath)->recalculated, recalculations + 1);
    EXPECT_DOUBLE_EQ(boxOf(hatch->output, hatch->pointCount).x0, 3.0);

    // updateGroupChildren refreshes each child the same way.
    a->translate(1.0, 0.0, 0.0, true, false);
    // The square stood at 3 and was moved by 1 more, so square and hatch are both expected at 4.
    updateGroupChildren(root());
    EXPECT_DOUBLE_EQ(a->output[0].x, 4.0);
    EXPECT_DOUBLE_EQ(boxOf(hatch->output, hatch->pointCount).x0, 4.0);
}

TEST_F(RefreshTest, AClusterGroupIsHatchedAsOneOutlineAndKeepsNoGeometryOfItsOwn) {
    entityGroup *group = new entityGroup(&engine, project, root(), true);
    root()->addChild(group, nullptr, false, false);
    group->record.flags |= ENTITY_FLAG_CLUSTER;
    // Places in thousandths of a millimetre: squares of 2 mm at 0 and 5 mm, so the group as a
    // whole reaches from 0 to 7 mm in X and Y.
    const int32_t places[3][2] = {{0, 0}, {5000, 0}, {0, 5000}};
    for (const auto &p : places) {
        entityPrimary *child = boundSquare("tp_primary", 2000, p[0], p[1]);
        root()->detachChild(child, false);
        child->parent = group;
        group->addChild(child, nullptr, false, false);
    }
    // The hatch hangs on the group and not on a square, so its outline has to be gathered from the
    // children first.
    entityAdditional *hatch = attachHatch(group, 1000, false);
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(root()->refreshElement(project, group, false, nullptr, false), RUVO_OK);
    // One hatch across the three squares: 7 lines over 0..7 mm.
    ASSERT_EQ(hatch->pointCount, 14u);
    const box b = boxOf(hatch->output, hatch->pointCount);
    EXPECT_DOUBLE_EQ(b.x0, 0.0);
    EXPECT_DOUBLE_EQ(b.x1, 7.0);
    EXPECT_DOUBLE_EQ(b.y0, 0.5);
    EXPECT_DOUBLE_EQ(b.y1, 6.5);
    // The gathered outline serves the hatching alone. If it stayed in the group, the geometry of
    // the children would be there twice.
    EXPECT_EQ(group->geometry, nullptr);
    EXPECT_EQ(group->output, nullptr);
}

TEST_F(RefreshTest, RecalculationFlagsDecideWhatIsRegenerated) {
    entityPrimary *a = boundSquare("tp_primary", 2000);
    entityAdditional *hatch = attachHatch(a, 500);
    ASSERT_EQ(root()->refreshElement(project, a, true, nullptr, false), RUVO_OK);
    // Counters are kept for each plug-in file, so runs of the primary and of the hatch can be told
    // apart.
    testPluginCounters *primary = countersOf(primaryPath);
    testPluginCounters *h = countersOf(hatchPath);
    const int before = h->recalculated;
    EXPECT_EQ(root()->recalculateAdditional(hatch, 0), RUVO_OK);
    EXPECT_EQ(h->recalculated, before);  // current output: nothing to do
    // The output is still current, so this run is owed to the flag alone. The plug-in receives the
    // flags as they were given here.
    EXPECT_EQ(root()->recalculateAdditional(hatch, RECALC_ADDITIONAL), RUVO_OK);
    EXPECT_EQ(h->recalculated, before + 1);
    EXPECT_EQ(h->lastRecalcFlags, uint32_t(RECALC_ADDITIONAL));

    const int primaryBefore = primary->recalculated;
    // The same rule holds for a primary: without flags and with current output its plug-in is not
    // called, with RECALC_PRIMARY it is.
    EXPECT_EQ(root()->recalculateElement(a, nullptr, 0), RUVO_OK);
    EXPECT_EQ(primary->recalculated, primaryBefore);
    EXPECT_EQ(root()->recalculateElement(a, nullptr, RECALC_PRIMARY), RUVO_OK);
    EXPECT_EQ(primary->recalculated, primaryBefore + 1);
}

TEST_F(RefreshTest, AShadowOfAnAdditionalElementBelongsToTheShadowPrimary) {
    entityPrimary *a = boundSquare("tp_primary", 2000);
    entityPrimary *shadowPrimary = new entityPrimary(&engine, project, a);
    a->linkedElement = shadowPrimary;
    entityAdditional *hatch = attachHatch(a, 500);
    // Marked out of date by hand, because current output may end a recalculation before any work
    // is done.
    hatch->outputValid = 0;
    // Creates the shadow of the hatch as a side effect. It can be reached from the hatch as
    // linkedElement and is listed under the shadow primary, which thereby owns it.
    root()->recalculateAdditional(hatch, RECALC_PRIMARY);
    ASSERT_NE(hatch->linkedElement, nullptr);
    ASSERT_NE(shadowPrimary->getSubElements(), nullptr);
    EXPECT_EQ(shadowPrimary->getSubElements()->children.front(), hatch->linkedElement);
    // Deleting the primary deletes the shadow primary with the shadow (ASan).
}

TEST_F(RefreshTest, OutputsOfEachKindAreRegeneratedOrRefused) {
    entityPrimary *a = boundSquare("tp_primary", 2000);
    // These three name the primary as their parent but are not added to its sub-elements. They can
    // therefore stand on the stack without being deleted twice.
    entityPostproc post(&engine, project, a);
    entityInput input(&engine, project, a);
    entityAdditional additional(&engine, project, a);
    // Post-processing and input elements have no output to regenerate, which counts as an error.
    // An additional element is accepted even without geometry or a bound plug-in.
    EXPECT_EQ(updateOutputRecursive(root(), &post, false), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(updateOutputRecursive(root(), &input, false), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(updateOutputRecursive(root(), &additional, false), RUVO_OK);

    // A linked element with flag 0x20 is regenerated right after its primary.
    entityPrimary *linked = new entityPrimary(&engine, project, a);
    entitytest::TreeTest::setGeometry(linked, {{1, 1, 0, 0}, {2, 2, 0, DRVX_POINT_LAST}});
    a->linkedElement = linked;
    a->record.flags |= ENTITY_FLAG_LINKED_REFRESH;
    // Marks the primary as due. The linked element has geometry but no output yet, so the output
    // found below must come from this call.
    a->outputValid = 0;
    EXPECT_EQ(updateOutputRecursive(root(), a, false), RUVO_OK);
    EXPECT_TRUE(linked->outputValid);
    ASSERT_NE(linked->output, nullptr);

    // A group answers the last failure among its children.
    entityGroup group(&engine, project, nullptr, false);
    // On the heap, as the group deletes its children. It is a kind that is refused, so its error
    // has to come through as the result of the group.
    entityPostproc *stray = new entityPostproc(&engine, project, &group);
    group.addChild(stray, nullptr, false, false);
    // With null as the element the call works through the children of the group passed first.
    EXPECT_EQ(updateOutputRecursive(&group, nullptr, false), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(RefreshTest, TheInputTextReachesThePrimaryAndItsHatchBeforeItIsRegenerated) {
    entityPrimary *a = boundSquare("tp_primary", 1000);
    entityAdditional *hatch = attachHatch(a, 1000);
    entityInput *input = new entityInput(&engine, project, a);
    // There is no call of setInputElement here: binding the plug-in is enough for the refresh of
    // the primary to take the text from this input.
    ASSERT_EQ(input->attachPlugin(nullptr, "tp_input", 0, nullptr, false, false, false), RUVO_OK);
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    // "SN-0001": seven characters make a 7 mm square, hatched anew.
    EXPECT_DOUBLE_EQ(boxOf(a->output, a->pointCount).x1, 7.0);
    // The square has grown from 1 mm to 7 mm, so at 1 mm distance there are seven lines of two
    // points. The text must therefore reach the primary before the hatch is calculated.
    EXPECT_EQ(hatch->pointCount, 14u);
    EXPECT_DOUBLE_EQ(boxOf(hatch->output, hatch->pointCount).x1, 7.0);
    EXPECT_EQ(countersOf(primaryPath)->textsSet, 1);

    setMode(inputPath, TEST_PLUGIN_MODE_TEXT_FAILS);
    // When the input cannot give its text the refresh stops with that error, and the primary is
    // not handed an empty or old text: its counter stays at 1.
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_ERROR_RECEIVE);
    EXPECT_EQ(countersOf(primaryPath)->textsSet, 1);
    setMode(inputPath, TEST_PLUGIN_MODE_NORMAL);
}

TEST_F(RefreshTest, ARefreshAskedForByAPluginRegeneratesAndReportsBeforeAndAfter) {
    entityPrimary *a = boundSquare("tp_primary", 10000);
    entityAdditional *hatch = attachHatch(a, 1000);
    ASSERT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    ASSERT_EQ(hatch->pointCount, 20u);
    // A line distance of 2.5 mm gives four lines on a 10 mm square, so 8 points instead of 20
    // prove that the new parameters were used.
    const std::vector<uint8_t> data = hatchData(2500);
    ASSERT_EQ(hatch->library->setParameters(hatch, uint32_t(data.size()), data.data(), false), RUVO_OK);
    // Emptied after the preparation, so that the events below belong to the callback.
    entitytest::events().clear();
    EXPECT_EQ(elementRefreshCallback(project, hatch), RUVO_OK);
    EXPECT_EQ(hatch->pointCount, 8u);
    EXPECT_TRUE(hatch->outputValid);
    std::vector<entitytest::resultEvent> refreshEvents;
    // The regeneration may report events of its own, so the two refresh events are picked out by
    // number.
    for (const auto &e : entitytest::events())
        if (e.event == 29) refreshEvents.push_back(e);
    ASSERT_EQ(refreshEvents.size(), 2u);
    EXPECT_EQ(refreshEvents[0].a, RUVO_OK);
    EXPECT_EQ(refreshEvents[0].b, int(hatch->uid));
    EXPECT_EQ(refreshEvents[0].c, 7009);
    // The field d tells the two events apart: 1 is sent before the regeneration and 2 after it.
    EXPECT_EQ(refreshEvents[0].d, 1);
    EXPECT_EQ(refreshEvents[1].d, 2);

    // An element without UI parameters reports 24 in both events.
    entityPrimary *plain = new entityPrimary(&engine, project, root());
    root()->addChild(plain, nullptr, false, false);
    entitytest::TreeTest::setGeometry(plain, {{0, 0, 0, 0}, {1, 0, 0, DRVX_POINT_LAST}});
    entitytest::events().clear();
    EXPECT_EQ(elementRefreshCallback(project, plain), RUVO_OK);
    ASSERT_EQ(entitytest::events().size(), 2u);
    EXPECT_EQ(entitytest::events()[0].a, RUVO_ERROR_NOT_APPLICABLE);
    EXPECT_EQ(entitytest::events()[0].c, -1);
    EXPECT_EQ(entitytest::events()[1].a, RUVO_ERROR_NOT_APPLICABLE);
}

TEST_F(RefreshTest, ACommandElementIsMarkedCurrentWithoutRegeneration) {
    const fs::path path = install("command", "priplugins", "cmd.so");
    // SetUp built the lists before this plug-in was installed, so they are built again; otherwise
    // the name could not be bound.
    createLists();
    entityPrimary *e = new entityPrimary(&engine, project, root());
    ASSERT_EQ(e->attachPlugin(root(), "cmd", 0, nullptr, false, false, false), RUVO_OK);
    EXPECT_TRUE(e->isCommandElement());
    // Cleared by hand, so that the flag found afterwards was set by the refresh. The counter at 0
    // shows that the plug-in was not run for it.
    e->outputValid = 0;
    EXPECT_EQ(root()->refreshElement(project, e, false, nullptr, false), RUVO_OK);
    EXPECT_TRUE(e->outputValid);
    EXPECT_EQ(countersOf(path)->recalculated, 0);
}

}  // namespace

namespace {

// The system's hatch plug-in behind the same host: bound to a primary
// element, it fills the outline and follows it when the primary moves.
TEST_F(RefreshTest, TheHatchPluginFollowsAMovedPrimary) {
    // The plug-in is a separate build product, so its absence skips the test instead of failing
    // it.
    if (!fs::exists(SKRV_HATCH_PLUGIN)) GTEST_SKIP() << "the hatch plug-in is not built";
    const fs::path copy = base / "addplugins" / "pexo_add_hatch.so";
    fs::copy_file(SKRV_HATCH_PLUGIN, copy);
    // The plug-in keeps its panel's event handler for the life of the
    // process; the library stays loaded to the end, as in the engine.
    ASSERT_NE(dlopen(copy.c_str(), RTLD_NOW), nullptr) << dlerror();
    createLists();
    // Stored names may be in Windows form. The lookup has to match the backslashes and the .dll
    // ending to the .so file copied above.
    ASSERT_NE(addPluginLibs->findByName("..\\addplugins\\pexo_add_hatch.dll"), nullptr);

    entityPrimary *a = boundSquare("tp_primary", 20000);
    ASSERT_NE(a, nullptr);
    entityAdditional *hatch = new entityAdditional(&engine, project, a);
    ASSERT_EQ(hatch->attachPlugin(nullptr, "pexo_add_hatch", 0, nullptr, false, false, false), RUVO_OK);
    EXPECT_EQ(hatch->uiParameters->name, "Hatch");
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    // The number of lines depends on the start values of the plug-in, so the test asks for some
    // points inside the outline and not for a count.
    ASSERT_GT(hatch->pointCount, 0u);
    expectInside(hatch, a);

    a->translate(50.0, -30.0, 0.0, true, false);
    EXPECT_EQ(root()->refreshElement(project, a, false, nullptr, false), RUVO_OK);
    ASSERT_GT(hatch->pointCount, 0u);
    const box b = boxOf(hatch->output, hatch->pointCount);
    // The square of 20 mm now covers 50 to 70 in X and -30 to -10 in Y. A hatch left at its old
    // place would fail both limits.
    EXPECT_GE(b.x0, 50.0);
    EXPECT_LE(b.y1, -10.0);
    expectInside(hatch, a);

    // A copy of the primary carries a hatch of its own with the same parameters.
    entityBase *primaryCopy = a->clone(nullptr, false, false, true);
    ASSERT_NE(primaryCopy, nullptr);
    ASSERT_NE(primaryCopy->getSubElements(), nullptr);
    entityBase *hatchCopy = primaryCopy->getSubElements()->children.front();
    std::vector<uint8_t> original, copied;
    ASSERT_TRUE(hatch->library->getSaveData(hatch, &original));
    // Each element is asked through its own library pointer, so this also shows that the copied
    // hatch is bound to a plug-in.
    ASSERT_TRUE(hatchCopy->library->getSaveData(hatchCopy, &copied));
    EXPECT_EQ(original, copied);
    // The caller owns the clone; deleting it takes its copied hatch along and leaves the original
    // alone.
    delete primaryCopy;
}

}  // namespace
