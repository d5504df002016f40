// The device plug-in loader: a folder of libraries filed into the six lists
// by kind, the names the projects bind by, and libraries that must not be
// used.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "marking/ExternalIOLib.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Goes through UTF-8, so paths and messages compare with plain string literals whatever the locale
// is.
std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// Gives each test an empty plug-in folder of its own. The device lists are global and outlive a
// test, so they are released before and after each one. A test first fills the folder, then loads
// it, then looks at the lists.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The parent of this folder carries the test's name, so wiping it removes what an earlier
        // run left without touching other tests. Leftovers would matter, because copy_file throws
        // when its target exists.
        folder = fs::path(skrvtest::outDir("marking_loader")) /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() / "dadaroruvud";
        fs::remove_all(folder.parent_path());
        fs::create_directories(folder);
        releaseDevicePlugins();
    }
    void TearDown() override { releaseDevicePlugins(); }

    // The second name lets one simulator stand in for several libraries, since projects and lists
    // tell libraries apart by file name.
    void copySim(const std::string &file, const std::string &as = std::string()) {
        fs::copy_file(fs::path(SIM_PLUGIN_DIR) / file, folder / (as.empty() ? file : as));
    }
    void copyVariant(const std::string &file) { fs::copy_file(fs::path(SIM_VARIANT_DIR) / file, folder / file); }

    // Moves the list's own cursor: true starts at the first entry, false steps on until null. It
    // must not be called in the middle of another walk of the same list.
    static std::vector<std::string> names(ExternalIOLibs *list) {
        std::vector<std::string> out;
        for (ExternalIOLib *lib = list->getLib(true); lib; lib = list->getLib(false))
            out.push_back(text(deviceLibBaseName(lib->getPath())));
        return out;
    }

    fs::path folder;
};

TEST_F(LoaderTest, FilesEveryLibraryByItsKindAndSkipsWhatCannotBeUsed) {
    for (const char *f :
         {"sim_scanner.so", "sim_laser.so", "sim_motion.so", "sim_video.so", "sim_zshifter.so", "sim_process.so"})
        copySim(f);
    copySim("sim_scanner.so", "SCANNER2.SO");  // the extension test ignores case
    // The extension here is .bak, so this copy must be passed over without a warning.
    copySim("sim_laser.so", "sim_laser.so.bak");
    copyVariant("sim_scanner_unusable.so");
    copyVariant("sim_laser_nocallback.so");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load. With its .so name this file is tried and warned about, while notes.txt is ignored
    // silently.
    std::ofstream(folder / "garbage.so") << "not a library";
    std::ofstream(folder / "notes.txt") << "not a library either";

    // Has to exist before the load, which is when the warnings are raised.
    skrvtest::MessageBoxRecorder boxes;
    loadDevicePluginsFrom(wxString::FromUTF8(folder.string()), nullptr);

    // Sorted by display name: the two scanner cards share theirs and keep
    // the order of their files; the unusable one sorts after them.
    EXPECT_EQ(names(scannerControllerLibs),
              (std::vector<std::string>{"SCANNER2", "sim_scanner", "sim_scanner_unusable"}));
    // The laser without the callback entry is missing here: it is dropped with a warning, unlike
    // the unusable scanner card, which stays listed.
    EXPECT_EQ(names(laserControllerLibs), std::vector<std::string>{"sim_laser"});
    EXPECT_EQ(names(motionControllerLibs), std::vector<std::string>{"sim_motion"});
    EXPECT_EQ(names(videoLibs), std::vector<std::string>{"sim_video"});
    EXPECT_EQ(names(zShifterLibs), std::vector<std::string>{"sim_zshifter"});
    EXPECT_EQ(names(processControllerLibs), std::vector<std::string>{"sim_process"});

    ExternalIOLib *scanner = scannerControllerLibs->at(1);
    EXPECT_EQ(text(scanner->getName()), "Simulated scanner card");
    EXPECT_EQ(scanner->getDeviceKind(), RUVO_DEVICE_KIND_SCANNER);
    EXPECT_EQ(scanner->getCapabilities(), int(RUVO_CAPABILITY_CONFIG_VALUES | RUVO_CAPABILITY_IO_CALLBACK));
    EXPECT_NE(scanner->ruvo_set_io_callback, nullptr);
    EXPECT_NE(scanner->ruvo_set_bin_value, nullptr);
    EXPECT_EQ(scanner->hmiEntries[0], nullptr);

    // The unusable card is filed but never matched.
    ExternalIOLib *unusable = scannerControllerLibs->at(2);
    // Negative capabilities mark a library as unusable. hasLib still finds it by name, but
    // findUsable returns null, so a caller can tell an unusable library from an absent one.
    EXPECT_LT(unusable->getCapabilities(), 0);
    EXPECT_TRUE(scannerControllerLibs->hasLib(wxT("sim_scanner_unusable")));
    EXPECT_EQ(scannerControllerLibs->findUsable(wxT("sim_scanner_unusable")), nullptr);
    // Folder and extension are ignored, which leaves sim_scanner. That picks entry 1 and not
    // SCANNER2, though both show the same display name.
    EXPECT_EQ(scannerControllerLibs->findUsable(wxT("dadaroruvud\\sim_scanner.dll")), scanner);

    // Two warnings: the file that is no library, the laser that announces
    // callbacks without the entry to register one.
    std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> messages = {text(calls[0].message), text(calls[1].message)};
    // Sorting frees the checks from the order in which the files were met: garbage comes before
    // sim_laser_nocallback.
    std::sort(messages.begin(), messages.end());
    EXPECT_NE(messages[0].find("garbage.so:\nCould not load external Plug-In!"), std::string::npos) << messages[0];
    EXPECT_NE(
        messages[1].find("sim_laser_nocallback.so:\nCould not load required symbols, plugin seems to be corrupt!"),
        std::string::npos)
        << messages[1];
    for (const auto &c : calls) EXPECT_EQ(text(c.caption), "Warning");
}

TEST_F(LoaderTest, AMissingFolderLeavesTheListsEmptyAndSilent) {
    skrvtest::MessageBoxRecorder boxes;
    loadDevicePluginsFrom(wxString::FromUTF8((folder / "nowhere").string()), nullptr);
    // The kinds are single bits, and 32 is not among them. Each list must exist even when nothing
    // was loaded, so that callers can walk it without a null check first.
    for (uint32_t kind : {1u, 2u, 4u, 8u, 16u, 64u}) {
        ASSERT_NE(deviceLibsForKind(kind), nullptr);
        EXPECT_EQ(deviceLibsForKind(kind)->size(), 0u);
        EXPECT_EQ(deviceLibsForKind(kind)->getLib(true), nullptr);
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(LoaderTest, ListsWalkWithCursorsOfTheirOwn) {
    copySim("sim_scanner.so", "a.so");
    copySim("sim_scanner.so", "b.so");
    copySim("sim_laser.so", "c.so");
    copySim("sim_laser.so", "d.so");
    loadDevicePluginsFrom(wxString::FromUTF8(folder.string()), nullptr);
    // Interleaved walks of two lists each see their own entries in order.
    std::vector<std::string> seen;
    ExternalIOLib *s = scannerControllerLibs->getLib(true);
    ExternalIOLib *l = laserControllerLibs->getLib(true);
    // Runs until both walks are done; a walk that has ended is not asked again. The rounds give a
    // and c, then b and d. A cursor shared by the lists would mix up or cut short this sequence.
    while (s || l) {
        if (s) seen.push_back(text(deviceLibBaseName(s->getPath())));
        if (l) seen.push_back(text(deviceLibBaseName(l->getPath())));
        s = s ? scannerControllerLibs->getLib(false) : nullptr;
        l = l ? laserControllerLibs->getLib(false) : nullptr;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_EQ(scannerControllerLibs->getLib(false), nullptr);  // stays at the end
}

TEST_F(LoaderTest, ProjectsNameALibraryByItsFileNameWithoutExtension) {
    copySim("sim_scanner.so");
    loadDevicePluginsFrom(wxString::FromUTF8(folder.string()), nullptr);
    ASSERT_EQ(scannerControllerLibs->size(), 1u);
    ExternalIOLib *lib = scannerControllerLibs->at(0);
    // The whole base name has to match, so neither a longer name, a mere beginning nor an empty
    // name will do. Both kinds of slash count as folder separators.
    const struct {
        const char *name;
        bool matches;
    } cases[] = {
        {"sim_scanner", true},
        {"sim_scanner.so", true},
        {"sim_scanner.dll", true},
        {"dadaroruvud\\sim_scanner.dll", true},
        {"dadaroruvud/sim_scanner.so", true},
        {"..\\x\\sim_scanner.dll", true},
        {"C:\\Program Files\\Ruvo\\dadaroruvud\\sim_scanner.dll", true},
        {"Sim_Scanner.dll", false},  // case matters
        {"sim_scanner2.dll", false},
        {"sim", false},
        {"", false},
    };
    for (const auto &c : cases) EXPECT_EQ(lib->isLibName(wxString::FromUTF8(c.name)), c.matches) << c.name;
    // The maker's own platform folder is dropped from stored paths.
    ExternalIOLib viaRuvobase(wxString::FromUTF8((folder / "..\\Ruvobase\\sim_scanner.so").string()), 0, nullptr);
    // The folder named in that path was never created, so loading succeeds only if the path is
    // rewritten before the library is opened.
    EXPECT_TRUE(viaRuvobase.isLoaded());
    EXPECT_EQ(text(viaRuvobase.getPath()), (folder / "sim_scanner.so").string());
}

TEST_F(LoaderTest, ReadsAndWritesNamedConfigurationValues) {
    copySim("sim_laser.so");
    loadDevicePluginsFrom(wxString::FromUTF8(folder.string()), nullptr);
    ExternalIOLib *lib = laserControllerLibs->at(0);
    ASSERT_NE(lib, nullptr);
    void *instance = lib->ruvo_create_instance2(0);
    ASSERT_NE(instance, nullptr);
    // A negative number shows that the sign survives the round trip, both as an integer and as the
    // text "-250".
    lib->setConfigValueInt(instance, "ruvo_cycletime", -250);
    int value = 0;
    EXPECT_TRUE(lib->getConfigValueInt(instance, "ruvo_cycletime", &value));
    EXPECT_EQ(value, -250);
    wxString s;
    EXPECT_TRUE(lib->getConfigValueString(instance, "ruvo_cycletime", &s));
    EXPECT_EQ(text(s), "-250");
    // An unknown name is reported by the return value, so callers must check it before they use
    // the output.
    EXPECT_FALSE(lib->getConfigValueInt(instance, "unknown", &value));
    // The instance goes back to the library that made it, and before TearDown releases the
    // plug-ins.
    lib->ruvo_delete_instance(instance);
}

}  // namespace
