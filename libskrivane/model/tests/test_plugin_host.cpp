// Loading element plug-ins: folders and their order, file names, the legacy
// interface, libraries that lack entries or are no libraries at all, and
// how failures are reported on a machine without message boxes.
#include "pluginTestEnv.h"

using namespace plugintest;

namespace {

// Fills the plug-in folders with good, odd and broken files, loads them with createLists and
// checks which of them reach the four lists, in which order and with which answers. Settings such
// as noPlugins, showUI and inhibitElements take effect during that load, so a test sets them
// before the call. Later tests bind elements through the loaded libraries and read the plug-in's
// counters to see which of its entries the host really used.
class PluginHostTest : public HostTest {};

TEST_F(PluginHostTest, OrdinaryPluginsComeInReverseOrderCommandElementsLastAndToolIdsCountDown) {
    install("primary", "priplugins", "a.so");
    install("primary", "priplugins", "b.so");
    install("command", "priplugins", "0cmd.so");
    install("command", "priplugins", "z_cmd.so");
    install("hatch", "addplugins", "hatch.so");
    install("input", "inputplugins", "serial.so");
    createLists();

    // Sorted by name the folder reads 0cmd, a, b, z_cmd. The list comes out as if each ordinary
    // library went to the front and each command library to the back: b, a, then 0cmd, z_cmd.
    EXPECT_EQ(fileNames(priPluginLibs), (std::vector<std::string>{"b.so", "a.so", "0cmd.so", "z_cmd.so"}));
    EXPECT_EQ(fileNames(addPluginLibs), std::vector<std::string>{"hatch.so"});
    EXPECT_EQ(postPluginLibs->count(), 0u);
    EXPECT_EQ(fileNames(inputPluginLibs), std::vector<std::string>{"serial.so"});

    // Ids count down in loading order: the folders one after the other,
    // each in sorted name order.
    auto id = [](drvxExternalIOLibs *list, const std::string &file) {
        // The slash in the comparison keeps a.so from matching a longer file name with the same
        // ending; 0 stands for a file that is not in the list.
        for (drvxExternalIOLib *lib : list->libs)
            if (lib->getPath().EndsWith("/" + file)) return lib->getToolId();
        return 0;
    };
    const int first = id(priPluginLibs, "0cmd.so");
    // The first id is only bounded from above. The others are checked relative to it, so the test
    // does not depend on where counting starts.
    EXPECT_LT(first, 4999);
    // Ids follow the loading order and not the list order: a.so stands behind b.so in the list but
    // was numbered before it.
    EXPECT_EQ(id(priPluginLibs, "a.so"), first - 1);
    EXPECT_EQ(id(priPluginLibs, "b.so"), first - 2);
    EXPECT_EQ(id(priPluginLibs, "z_cmd.so"), first - 3);
    EXPECT_EQ(id(addPluginLibs, "hatch.so"), first - 4);
    EXPECT_EQ(id(inputPluginLibs, "serial.so"), first - 5);

    // getLib walks the list in its order.
    std::vector<drvxExternalIOLib *> walked;
    // true starts again at the front and false moves on from there. The position is kept inside
    // the list, so two walks at once would disturb each other.
    for (drvxExternalIOLib *lib = priPluginLibs->getLib(true); lib; lib = priPluginLibs->getLib(false))
        walked.push_back(lib);
    EXPECT_EQ(walked, std::vector<drvxExternalIOLib *>(priPluginLibs->libs.begin(), priPluginLibs->libs.end()));
    // Past the end the walk stays at null and does not start over.
    EXPECT_EQ(priPluginLibs->getLib(false), nullptr);
}

TEST_F(PluginHostTest, OnlySharedLibrariesThatAreNotExcludedOrHiddenAreLoaded) {
    // The ending is compared without regard to case, so this one is loaded.
    install("primary", "priplugins", "Plugin.SO");
    install("primary", "priplugins", "plugin.so.bak");
    install("primary", "priplugins", ".hidden.so");
    install("primary", "priplugins", "tp_skipme.so");
    // A folder may carry the name of a library, so the name alone must not decide.
    fs::create_directories(base / "priplugins" / "folder.so");
    // The entry is only a part of the file name tp_skipme.so and excludes it nevertheless.
    engine.inhibitElements.Add("skipme");
    createLists();
    EXPECT_EQ(fileNames(priPluginLibs), std::vector<std::string>{"Plugin.SO"});
    // Files passed over by these rules are no failures and ask for no message.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PluginHostTest, WithoutAUserInterfaceALibraryHasNoIcons) {
    install("primary", "priplugins", "pictured.so");
    // Named as the small icon of pictured.so would be: the library's base name followed by 1.
    writeFile("priplugins", "pictured1.png", "a picture file that is never read");
    createLists();
    ASSERT_EQ(priPluginLibs->count(), 1u);
    EXPECT_EQ(priPluginLibs->libs.front()->getUiParameters()->smallIcon, nullptr);
}

TEST_F(PluginHostTest, AMissingFolderOrSwitchedOffPluginsGiveEmptyListsAndEveryLookupFails) {
    fs::remove_all(base / "postplugins");
    install("primary", "priplugins");
    engine.noPlugins = 1;
    createLists();
    for (drvxExternalIOLibs *list : {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs}) {
        // The lists exist even when nothing is loaded, so code that walks them needs no special
        // case for switched-off plug-ins.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 0u);
    }
    entityPrimary *e = new entityPrimary(&engine, project, root());
    // The file is in its folder, but with plug-ins switched off it was never loaded, so its name
    // finds nothing.
    EXPECT_EQ(e->attachPlugin(root(), "tp_primary", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);
    delete e;

    engine.noPlugins = 0;
    // Loading again builds the lists anew from the current settings, so the primary appears while
    // the removed folder still gives an empty list.
    createLists();
    EXPECT_EQ(priPluginLibs->count(), 1u);
    EXPECT_EQ(postPluginLibs->count(), 0u);  // the folder is gone
}

TEST_F(PluginHostTest, StoredWindowsNamesBindByBaseName) {
    install("primary", "priplugins", "pexo_pri_line.so");
    // A second library whose name merely begins like the first: a comparison by prefix would mix
    // up the two.
    install("primary", "priplugins", "pexo_pri_linex.so");
    createLists();
    drvxExternalIOLib *line = priPluginLibs->findByName("pexo_pri_line");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->getPath().EndsWith("/pexo_pri_line.so"));
    // What counts is the last part of the path, after either kind of slash, without its ending and
    // without regard to case. So PEXO_PRI_LINE.DLL matches, and the dot in plugins.v2 is not taken
    // for an ending. From pexo_pri_line.old.so only .so is cut, which leaves pexo_pri_line.old and
    // no match. Names that come down to nothing, such as .so or a bare folder, match no library.
    struct {
        const char *name;
        bool matches;
    } cases[] = {
        {"..\\priplugins\\pexo_pri_line.dll", true},
        {"priplugins/pexo_pri_line.so", true},
        {"C:\\Program Files\\x\\priplugins\\PEXO_PRI_LINE.DLL", true},
        {"pexo_pri_line", true},
        {"pexo_pri_lin", false},
        {"..\\priplugins\\pexo_pri_linex.dll", false},
        {"", false},
        {"plugins.v2/pexo_pri_line", true},
        {"pexo_pri_line.", true},
        {"pexo_pri_line.old.so", false},
        {"priplugins/", false},
        {"priplugins\\.dll", false},
        {".so", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(line->matchesName(c.name), c.matches) << c.name;
        EXPECT_EQ(line->matchesNameAscii(c.name), c.matches) << c.name;
        // The lookup may well succeed with the other library, as it does for pexo_pri_linex, so
        // its result is compared with line and not with null.
        EXPECT_EQ(priPluginLibs->findByName(c.name) == line, c.matches) << c.name;
    }
    EXPECT_EQ(priPluginLibs->findByName("..\\priplugins\\pexo_pri_linex.dll")->getPath().EndsWith("linex.so"), true);
    EXPECT_EQ(priPluginLibs->findByName("pexo_pri_circle"), nullptr);
    // What an element stores binds again, here and on the systems the names came from.
    EXPECT_EQ(line->getStoredName(), "priplugins\\pexo_pri_line.dll");
    // The stored form has a backslash and .dll although the file on disk is a .so. It only works
    // because matchesName strips both again, so the two functions have to change together.
    EXPECT_TRUE(line->matchesName(line->getStoredName()));
}

TEST_F(PluginHostTest, ALegacyOnlyPluginIsDrivenThroughTheLegacyEntries) {
    const fs::path path = install("legacy_only", "priplugins", "old.so");
    createLists();
    ASSERT_EQ(priPluginLibs->count(), 1u);
    drvxExternalIOLib *lib = priPluginLibs->libs.front();
    EXPECT_TRUE(lib->isLegacyPlugin());
    EXPECT_EQ(lib->getUiParameters()->name, "Legacy element");
    EXPECT_EQ(lib->getUiParameters()->capabilities1, 0x28u);  // the host adds 0x08 and 0x20
    EXPECT_EQ(lib->getUiParameters()->commandId, 6004u);
    EXPECT_FALSE(lib->hasResetGui());
    EXPECT_EQ(lib->resetGui(), RUVO_ERROR_FUNCTION_MISSING);
    // The code comes back although the element is null: a missing entry is answered without
    // needing one.
    EXPECT_EQ(lib->triggerInput(nullptr, 0), RUVO_ERROR_FUNCTION_MISSING);

    entityPrimary *e = boundSquare("old", 4000, 1000, 2000);
    ASSERT_NE(e, nullptr);
    testPluginCounters *c = countersOf(path);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->created, 1);
    EXPECT_EQ(c->setParameters, 1);
    // The square came back through the record.
    ASSERT_EQ(e->pointCount, 5u);
    // The corner opposite the offset: 1000 + 4000 gives 5.0 and 2000 + 4000 gives 6.0.
    EXPECT_DOUBLE_EQ(e->output[2].x, 5.0);
    EXPECT_DOUBLE_EQ(e->output[2].y, 6.0);
    EXPECT_NE(e->pluginData, nullptr);

    std::vector<uint8_t> saved;
    ASSERT_TRUE(lib->getSaveData(e, &saved));
    EXPECT_EQ(saved, squareData(4000, 1000, 2000));

    EXPECT_EQ(lib->recalculate(e, 1), RUVO_OK);
    // Exactly one after the explicit call, so binding this element did not recalculate it.
    EXPECT_EQ(c->recalculated, 1);
    root()->removeChild(e, true, true);
    EXPECT_EQ(c->deleted, 1);
    // Not one call may go through the current interface for a plug-in that offers only the legacy
    // one.
    EXPECT_EQ(c->currentCalls, 0);
}

TEST_F(PluginHostTest, APluginWithoutDrvxSelectButTheWholeLegacySetUsesOnlyTheLegacyEntries) {
    const fs::path path = install("legacy_fallback", "priplugins");
    createLists();
    ASSERT_EQ(priPluginLibs->count(), 1u);
    // The choice is made for the library as a whole. With one required entry missing, the current
    // entries it does have are left alone too, as the zero in currentCalls confirms at the end.
    EXPECT_TRUE(priPluginLibs->libs.front()->isLegacyPlugin());
    testPluginCounters *c = countersOf(path);
    ASSERT_NE(c, nullptr);
    entityPrimary *e = boundSquare("tp_legacy_fallback", 3000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pointCount, 5u);
    entityBase *copy = e->clone(nullptr, false, false, true);
    ASSERT_NE(copy, nullptr);
    delete copy;
    root()->removeChild(e, true, true);
    // One instance for the original and one for its clone; both elements are gone by now, so the
    // deletions match.
    EXPECT_EQ(c->created, 2);
    EXPECT_EQ(c->deleted, 2);
    EXPECT_GT(c->legacyCalls, 0);
    EXPECT_EQ(c->currentCalls, 0);
}

TEST_F(PluginHostTest, BrokenLibrariesAreDroppedAndLoggedWithoutAForcedBox) {
    install("missing_entry", "priplugins", "lacks_delete.so");
    writeFile("priplugins", "notalib.so", "this is plain text, not a shared library\n");
    install("ui_fails", "priplugins", "no_ui.so");
    install("primary", "priplugins", "good.so");
    createLists();
    EXPECT_EQ(fileNames(priPluginLibs), std::vector<std::string>{"good.so"});

    // Message boxes are off: both failures only reach the log; the library
    // whose UI parameters fail is dropped silently.
    const std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const ruvoMessageBoxCall &call : calls) EXPECT_FALSE(call.shown);
    // The messages come in sorted file order, which puts lacks_delete.so before notalib.so.
    EXPECT_TRUE(calls[0].message.Contains("lacks_delete.so"));
    EXPECT_TRUE(calls[0].message.Contains("Could not load required symbols, plugin seems to be corrupt!"));
    EXPECT_TRUE(calls[1].message.Contains("notalib.so"));
    EXPECT_TRUE(calls[1].message.Contains("Could not load external Plug-In!"));
    const std::string log = logText();
    EXPECT_NE(log.find("lacks_delete.so"), std::string::npos);
    EXPECT_NE(log.find("notalib.so"), std::string::npos);
}

TEST_F(PluginHostTest, WithMessageBoxesOnTheFailuresAreShown) {
    // Set before the load, because failures are reported while the lists are being made.
    engine.showUI = SHOWUI_MESSAGE_BOXES;
    install("missing_entry", "priplugins", "lacks_delete.so");
    // An empty file in a second folder: a failure in one folder does not keep the next from being
    // searched and reported.
    writeFile("addplugins", "notalib.so", "");
    createLists();
    const std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const ruvoMessageBoxCall &call : calls) {
        EXPECT_TRUE(call.shown);
        EXPECT_EQ(call.caption, "Warning");
        EXPECT_EQ(call.style, long(wxOK | wxICON_WARNING));
    }
}

TEST_F(PluginHostTest, ALibraryWithBothSettersOnlyEverGetsSetParameters) {
    const fs::path path = install("both_setters", "priplugins");
    const fs::path loadedOnly = install("loaded_data", "priplugins");
    createLists();
    ASSERT_EQ(priPluginLibs->count(), 2u);
    entityPrimary *both = boundSquare("tp_both_setters", 2000);
    entityPrimary *loaded = boundSquare("tp_loaded_data", 3000);
    ASSERT_TRUE(both && loaded);
    entityBase *copy = both->clone(nullptr, false, false, true);
    ASSERT_NE(copy, nullptr);
    delete copy;
    // One call for the bound element and one for its clone.
    EXPECT_EQ(countersOf(path)->setParameters, 2);
    EXPECT_EQ(countersOf(path)->setLoadedData, 0);
    // The library does have this entry. The host reports it as absent because setParameters takes
    // precedence, so a caller asking here never hands over the same data twice.
    EXPECT_FALSE(priPluginLibs->findByName("tp_both_setters")->hasSetLoadedData());
    // The other way of taking parameters is used when it is the only one.
    EXPECT_EQ(countersOf(loadedOnly)->setLoadedData, 1);
    EXPECT_EQ(loaded->pointCount, 5u);
}

TEST_F(PluginHostTest, OptionalEntriesThatAreMissingAnswer30) {
    install("primary", "priplugins");
    createLists();
    drvxExternalIOLib *lib = priPluginLibs->libs.front();
    entityPrimary *e = boundSquare("tp_primary", 1000);
    ASSERT_NE(e, nullptr);
    // Filled beforehand, so the check after getCharOutput shows that a missing entry leaves the
    // caller's text alone.
    wxString text = "unchanged";
    uint32_t io = 0;
    void *block = nullptr;
    int32_t axis = 0, head = 0;
    EXPECT_EQ(lib->getCharOutput(e, &text), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(lib->mouseEvent(e, 2, 0, 0, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->triggerInput(e, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->getBinValue(e, &io, &block, &axis, &head, false), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->releaseBinData(e, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->setConfigInfo(nullptr), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->doInteraction(e, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->finishInteraction(e, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->getDynData(e, nullptr, nullptr, nullptr), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->checkInputValue(e, nullptr, 0), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->getCustomOperation(e, nullptr), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->setRuvoCharInput(e, 0, "x", false), RUVO_ERROR_FUNCTION_MISSING);
    EXPECT_EQ(lib->continuousStream(e, &axis, &head), RUVO_ERROR_FUNCTION_MISSING);
    // The counterpart to the missing entries: both of these are present in the same library and
    // are reported so.
    EXPECT_TRUE(lib->hasSetCharInput());
    EXPECT_TRUE(lib->hasRecalculate());
}

TEST_F(PluginHostTest, ElementListsArePublishedOnlyDuringCreateAndAFilledSelect) {
    const fs::path path = install("primary", "priplugins");
    createLists();
    entityPrimary *first = boundSquare("tp_primary", 1000);
    first->name = "First";
    testPluginCounters *c = countersOf(path);
    // Creating the first element may already have set this flag, so it is cleared to catch the
    // second creation alone.
    c->sawPublishedList = false;
    entityPrimary *second = boundSquare("tp_primary", 1000);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(c->sawPublishedList);
    // The lists are valid only while the plug-in is being called. Once the call is over both
    // pointers are null again, so nothing can hold on to them through the project.
    EXPECT_EQ(project->publishedElementNames, nullptr);
    EXPECT_EQ(project->publishedElementUids, nullptr);

    c->sawPublishedList = false;
    // The last argument decides whether the lists are filled: false leaves the flag unset, true
    // sets it.
    second->library->select(second, 1, false);
    EXPECT_FALSE(c->sawPublishedList);
    second->library->select(second, 1, true);
    EXPECT_TRUE(c->sawPublishedList);
    EXPECT_EQ(project->publishedElementNames, nullptr);
}

}  // namespace

namespace {

// Plug-ins address the element object by layout alone: the record right
// behind the class pointer, an additional element's own fields right behind
// the record, the legacy records at their fixed sizes.
TEST(PluginLayout, ElementObjectsHaveTheLayoutPluginsRelyOn) {
    // Only addresses within the object matter, so it needs no engine, project or parent and is
    // never bound.
    entityAdditional additional(nullptr, nullptr, nullptr);
    // Offsets are measured from the entityBase address, since the helpers below start from an
    // element pointer of that kind.
    const char *object = reinterpret_cast<const char *>(static_cast<entityBase *>(&additional));
    EXPECT_EQ(size_t(reinterpret_cast<const char *>(static_cast<entityPluginRecord *>(&additional)) - object),
              SKRV_PLUGIN_RECORD_OFFSET);
    // The helper reaches the record by offset, the cast by the compiler's own layout; both have to
    // arrive at the same place.
    EXPECT_EQ(pluginRecordOf(object), static_cast<entityPluginRecord *>(&additional));
    EXPECT_EQ(size_t(reinterpret_cast<const char *>(&additional.generated) - object), SKRV_PLUGIN_ADDITIONAL_OFFSET);
    EXPECT_EQ(&additionalFieldsOf(object)->blockStarts, &additional.blockStarts);
    // A field added to one of these structures would change its size and shift what existing
    // plug-ins read.
    EXPECT_EQ(sizeof(legacyPluginInstance), 192u);
    EXPECT_EQ(sizeof(legacyUiParameters), 136u);
}

}  // namespace
