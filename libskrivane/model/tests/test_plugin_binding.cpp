// Binding elements to their plug-ins, what stays of an element whose plug-in
// is missing or fails, cloning with children and plug-in data, and what the
// host makes of implausible answers of a plug-in.
#include "pluginTestEnv.h"

using namespace plugintest;

namespace {

// Follows one element from being bound to being deleted, seen from both sides: the host's fields,
// and the counters that countersOf reads from the plug-in itself. A test first puts plug-in files
// into their folders with install, then loads them with createLists, and only then binds by name,
// because a name is looked up in the lists made by that load. setMode later switches how the
// loaded plug-in answers, so one element can meet a working and a failing plug-in in turn. Equal
// counts of created and deleted instances show that nothing was left behind.
class BindingTest : public HostTest {};

TEST_F(BindingTest, APrimaryElementIsBoundHandedItsDataAndAddedToItsGroup) {
    // Without a file name install makes one from tp_ and the kind, which is why the bind below
    // asks for tp_primary.
    const fs::path path = install("primary", "priplugins");
    createLists();
    entityPrimary *e = boundSquare("..\\priplugins\\tp_primary.dll", 2500, 1000, 1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->library, priPluginLibs->libs.front());
    EXPECT_EQ(root()->children.back(), e);
    ASSERT_NE(e->uiParameters, nullptr);
    EXPECT_NE(e->uiParameters, e->library->getUiParameters());  // the element's own copy
    EXPECT_EQ(e->uiParameters->name, "Test element 1");
    EXPECT_EQ(e->privileges, &userPrivilegeInfo);
    ASSERT_EQ(e->pointCount, 5u);
    // Saved data counts in thousandths of the geometry's unit: offset 1000 plus side 2500 is 3500,
    // read here as 3.5.
    EXPECT_DOUBLE_EQ(e->cornerBottomRight.x, 3.5);
    testPluginCounters *c = countersOf(path);
    EXPECT_EQ(c->created, 1);
    EXPECT_EQ(c->refreshCallbacks, 1);
    EXPECT_EQ(c->setParameters, 1);
    // Only a lower bound, in contrast to the exact counts above: how often the host selects the
    // element during a bind is left open.
    EXPECT_GE(c->selected, 1);
}

TEST_F(BindingTest, AnElementWhosePluginIsMissingIsKeptIntactAndUnbound) {
    install("primary", "priplugins");
    install("missing_entry", "priplugins", "pexo_pri_broken.so");  // lacks a required entry
    createLists();
    // Made without a parent, so after the failed binds the element still belongs to the test,
    // until addChild hands it to the root.
    entityPrimary *e = new entityPrimary(&engine, project, nullptr);
    e->name = "Imported";
    entitytest::TreeTest::setGeometry(e, {{0, 0, 0, 0}, {1, 1, 0, DRVX_POINT_LAST}});
    ruvo_unicode_stringToCharUTF16BE("..\\priplugins\\pexo_pri_gone.dll", e->record.libraryPath,
                                     ENTITY_LIBRARY_PATH_CHARS, true);
    // Taken after the path is stored, so the comparisons below also prove that the name of the
    // lost plug-in stays in the record.
    const entityRecord before = e->record;
    const std::vector<uint8_t> data = squareData(1000, 0, 0);
    // The 16 is the length of the block squareData builds, the same length the save data has in
    // the last test of this class.
    EXPECT_EQ(e->attachPlugin(root(), "..\\priplugins\\pexo_pri_gone.dll", 16, data.data(), false, false, false),
              RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(e->library, nullptr);
    EXPECT_EQ(e->pluginData, nullptr);
    EXPECT_EQ(e->name, "Imported");
    EXPECT_EQ(e->pointCount, 2u);
    EXPECT_NE(e->geometry, nullptr);
    EXPECT_EQ(std::memcmp(&before, &e->record, sizeof(before)), 0);
    // An element without a library still has its two points, so building its output must succeed
    // instead of reporting the missing plug-in again.
    EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);

    // A library that lacks a required entry binds nothing either.
    EXPECT_EQ(e->attachPlugin(root(), "..\\priplugins\\pexo_pri_broken.dll", 16, data.data(), false, false, false),
              RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(e->library, nullptr);
    EXPECT_EQ(std::memcmp(&before, &e->record, sizeof(before)), 0);
    // The host may ask for a box, but with message boxes off none may appear; the log then has to
    // name both libraries.
    for (const ruvoMessageBoxCall &call : boxes.calls()) EXPECT_FALSE(call.shown);
    const std::string log = logText();
    EXPECT_NE(log.find("pexo_pri_gone"), std::string::npos);
    EXPECT_NE(log.find("pexo_pri_broken"), std::string::npos);
    root()->addChild(e, nullptr, false, false);  // the caller keeps it
}

TEST_F(BindingTest, AFailedInstanceLeavesTheElementUnboundWithThePluginsCode) {
    const fs::path path = install("hostile", "priplugins");
    createLists();
    setMode(path, TEST_PLUGIN_MODE_CREATE_FAILS);
    entityPrimary *e = new entityPrimary(&engine, project, nullptr);
    const std::vector<uint8_t> data = squareData(1000, 0, 0);
    // This is the plug-in's own code passed on. A name that finds no library gives
    // RUVO_ERROR_UNDEFINED instead, so a caller can tell the two failures apart.
    EXPECT_EQ(e->attachPlugin(root(), "tp_hostile", 16, data.data(), false, false, false), RUVO_ERROR_CUSTOM);
    EXPECT_EQ(e->library, nullptr);
    EXPECT_TRUE(root()->children.empty());
    // The element never became a child of the root, so nobody else deletes it.
    delete e;
    EXPECT_EQ(countersOf(path)->deleted, 0);  // nothing to delete: no instance was made
    EXPECT_NE(logText().find("tp_hostile"), std::string::npos);
}

TEST_F(BindingTest, ElementKindsWithoutPluginListsOrWithoutANameGive9) {
    install("primary", "priplugins");
    createLists();
    entityGroup group(&engine, project, nullptr, false);
    // The library is loaded, yet a group has no plug-in list of its kind to search, so even a good
    // name finds nothing.
    EXPECT_EQ(group.attachPlugin(nullptr, "tp_primary", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);
    entityPrimary e(&engine, project, nullptr);
    EXPECT_EQ(e.attachPlugin(nullptr, "", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);
    // The direct way for primaries refuses an empty name just as the general one does.
    EXPECT_EQ(e.attachPrimaryPlugin("", false), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(e.library, nullptr);
    // A primary library does not bind an additional element.
    entityAdditional a(&engine, project, &e);
    // tp_primary stands in the primary list only. An additional element searches the list of its
    // own kind, which is empty here.
    EXPECT_EQ(a.attachPlugin(nullptr, "tp_primary", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);
}

TEST_F(BindingTest, TheFirstAdditionalElementCreatesTheSubElementGroupTheSecondReusesIt) {
    install("primary", "priplugins");
    const fs::path hatchPath = install("hatch", "addplugins");
    createLists();
    entityPrimary *e = boundSquare("tp_primary", 10000);
    ASSERT_NE(e, nullptr);
    // The group for sub-elements is made on demand, so a fresh primary answers null and callers
    // have to expect that.
    EXPECT_EQ(e->getSubElements(), nullptr);
    entityAdditional *first = attachHatch(e, 1000);
    ASSERT_NE(first, nullptr);
    entityGroup *sub = e->getSubElements();
    ASSERT_NE(sub, nullptr);
    entityAdditional *second = attachHatch(e, 2500);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(e->getSubElements(), sub);
    // The children keep the order in which they were attached.
    EXPECT_EQ(sub->children, (std::deque<entityBase *>{first, second}));
    // Bound with recalculation: the hatches exist right away.
    EXPECT_EQ(first->pointCount, 20u);
    // On a side of 10000, spacing 1000 gives 10 lines and spacing 2500 gives 4; at two points a
    // line that makes 20 and 8.
    EXPECT_EQ(second->pointCount, 8u);
    EXPECT_EQ(countersOf(hatchPath)->recalculated, 2);
}

TEST_F(BindingTest, ADataInputIsBoundAsTheInputOfItsPrimary) {
    install("primary", "priplugins");
    install("input", "inputplugins");
    createLists();
    entityPrimary *e = boundSquare("tp_primary", 1000);
    entityInput *input = new entityInput(&engine, project, e);
    // No group is passed: the primary given to the constructor is what the input is registered
    // with.
    EXPECT_EQ(input->attachPlugin(nullptr, "tp_input", 0, nullptr, false, false, false), RUVO_OK);
    EXPECT_EQ(e->getInputElement(), input);
    EXPECT_EQ(input->name, "Test element 10");
}

TEST_F(BindingTest, CloningKeepsChildrenAndPluginData) {
    const fs::path primaryPath = install("primary", "priplugins");
    const fs::path hatchPath = install("hatch", "addplugins");
    createLists();
    entityPrimary *a = boundSquare("tp_primary", 7000, 2000, 3000);
    ASSERT_NE(a, nullptr);
    a->name = "A";
    ASSERT_NE(attachHatch(a, 1500), nullptr);
    // Set on the original only, so that the check on the copy shows the marker being dropped by
    // cloning.
    a->record.flags |= ENTITY_FLAG_LOOP_MARKER;

    entityBase *copy = a->clone(nullptr, true, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Copy of A");
    EXPECT_NE(copy->uid, a->uid);
    EXPECT_EQ(copy->library, a->library);
    EXPECT_NE(copy->pluginData, nullptr);
    // Each element needs an instance of its own; with a shared one, deleting both elements would
    // delete it twice.
    EXPECT_NE(copy->pluginData, a->pluginData);
    EXPECT_FALSE(copy->record.flags & ENTITY_FLAG_LOOP_MARKER);
    std::vector<uint8_t> saved;
    // Asking the new instance for its save data proves that the parameters reached it, not just
    // that an instance exists.
    ASSERT_TRUE(copy->library->getSaveData(copy, &saved));
    EXPECT_EQ(saved, squareData(7000, 2000, 3000));
    ASSERT_EQ(copy->pointCount, a->pointCount);
    EXPECT_EQ(std::memcmp(copy->geometry, a->geometry, sizeof(drvx_point) * a->pointCount), 0);

    entityGroup *sub = copy->getSubElements();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->children.size(), 1u);
    entityBase *hatchCopy = sub->children.front();
    EXPECT_EQ(hatchCopy->type, ENTITY_TYPE_ADDITIONAL);
    // The child has to point at the copy; a link to the original would break once one of the two
    // is deleted.
    EXPECT_EQ(hatchCopy->parent, copy);
    ASSERT_TRUE(hatchCopy->library->getSaveData(hatchCopy, &saved));
    EXPECT_EQ(saved, hatchData(1500));

    // Cloned with a null parent, the copy belongs to the test, while the original is removed
    // through the root. The counts below can only match once both are gone, the hatches included.
    delete copy;
    root()->removeChild(a, true, true);
    EXPECT_EQ(countersOf(primaryPath)->created, countersOf(primaryPath)->deleted);
    EXPECT_EQ(countersOf(hatchPath)->created, countersOf(hatchPath)->deleted);
}

TEST_F(BindingTest, ACloneWhosePluginRefusesTheDataIsDroppedWithoutALeftoverInstance) {
    const fs::path path = install("hostile", "priplugins");
    createLists();
    entityPrimary *a = boundSquare("tp_hostile", 1000);
    ASSERT_NE(a, nullptr);
    // Switched after the original is bound, so only the clone meets the refusal.
    setMode(path, TEST_PLUGIN_MODE_PARAMETERS_FAIL);
    EXPECT_EQ(a->clone(nullptr, false, false, true), nullptr);
    ASSERT_EQ(boxes.count(), 1u);  // the error box reports the plug-in's code
    EXPECT_EQ(countersOf(path)->created, 2);
    // Of the two instances the clone's is gone again, while the original still holds its own.
    EXPECT_EQ(countersOf(path)->deleted, 1);
    setMode(path, TEST_PLUGIN_MODE_NORMAL);
}

TEST_F(BindingTest, ImplausibleAnswersOfAPluginAreCheckedBeforeUse) {
    const fs::path path = install("hostile", "priplugins");
    const fs::path hatchPath = install("hatch", "addplugins");
    createLists();
    drvxExternalIOLib *lib = priPluginLibs->libs.front();

    // A point count far beyond the array it came with is cut to the array.
    setMode(path, TEST_PLUGIN_MODE_OVERSTATED_POINTS);
    entityPrimary *e = boundSquare("tp_hostile", 1000);
    ASSERT_NE(e, nullptr);
    // The size of the plug-in's array is not fixed here, so a range is checked: the five points of
    // the square at least, and fewer than ten.
    EXPECT_GE(e->pointCount, 5u);
    EXPECT_LT(e->pointCount, 10u);
    EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);  // reads only what exists (ASan)

    // Points without an array are no points.
    setMode(path, TEST_PLUGIN_MODE_POINTS_WITHOUT_ARRAY);
    EXPECT_EQ(lib->recalculate(e, 1), RUVO_OK);
    EXPECT_EQ(e->geometry, nullptr);
    // The count has to fall to zero together with the pointer, or a loop over pointCount would
    // read through null.
    EXPECT_EQ(e->pointCount, 0u);

    // Save data: a null block with a length, and an absurd length, are no data.
    std::vector<uint8_t> saved{1, 2, 3};
    setMode(path, TEST_PLUGIN_MODE_NULL_SAVE_DATA);
    EXPECT_FALSE(lib->getSaveData(e, &saved));
    // The vector began with three bytes, so finding it empty shows that a refusal also clears the
    // caller's buffer.
    EXPECT_TRUE(saved.empty());
    setMode(path, TEST_PLUGIN_MODE_HUGE_SAVE_DATA);
    EXPECT_FALSE(lib->getSaveData(e, &saved));
    setMode(path, TEST_PLUGIN_MODE_NORMAL);
    EXPECT_TRUE(lib->getSaveData(e, &saved));
    EXPECT_EQ(saved.size(), 16u);

    // Block starts that point past the hatch's geometry are dropped to -1.
    EXPECT_EQ(lib->recalculate(e, 1), RUVO_OK);
    // The square lost its points above, so it is recalculated and its output rebuilt before a
    // hatch is laid into it.
    EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    setMode(hatchPath, TEST_PLUGIN_MODE_BAD_BLOCK_STARTS);
    entityAdditional *hatch = attachHatch(e, 250);
    ASSERT_NE(hatch, nullptr);
    // Bad entries are overwritten in place, not removed: the list keeps its length of 3, and the
    // start at 0, which lies inside the geometry, stays.
    ASSERT_EQ(hatch->blockStarts.size(), 3u);
    EXPECT_EQ(hatch->blockStarts[0], 0);
    EXPECT_EQ(hatch->blockStarts[1], -1);
    EXPECT_EQ(hatch->blockStarts[2], -1);
    setMode(hatchPath, TEST_PLUGIN_MODE_NORMAL);
}

}  // namespace
