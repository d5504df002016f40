// Shell pieces that need no display: result callbacks, branding,
// translations beside the engine, the unknown-key box, the links the shell
// registers for the rooms below it.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <typeinfo>
#include <fstream>
#include <string>
#include <vector>

#include "shell/commands/cNumericLocale.h"
#include "shell/commands/processingCommands.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellCommands.h"
#include "model/shellEngineThread.h"
#include "model/shellMainWindow.h"
#include "model/shellMarkingRuns.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"
#include "shell/startup/branding.h"
#include "dialogs/windowPlacement.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::vector<double>> calls1, calls2;
void *lastP1 = reinterpret_cast<void *>(1), *lastP2 = reinterpret_cast<void *>(1);

void first(int event, int a, int b, int c, int d, double e) {
    calls1.push_back({double(event), double(a), double(b), double(c), double(d), e});
}
void second(int event, int a, int b, int c, int d, double e, void *p1, void *p2) {
    calls2.push_back({double(event), double(a), double(b), double(c), double(d), e});
    lastP1 = p1;
    lastP2 = p2;
}

std::string readFile(const fs::path &p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ResultCallback, OneKindAtATimeAndEveryEventLogged) {
    const fs::path dir = skrvtest::outDir("shell_units");
    const fs::path log = dir / "callback_log";
    fs::remove(log);
    openLog(log.string());
    calls1.clear();
    calls2.clear();
    EXPECT_FALSE(hasResultCallback());
    callResultCallback(10, 1, 5, 0, 0, 0.0, nullptr);  // nobody listens: dropped
    EXPECT_EQ(setResultCallback(&first), 1);
    EXPECT_EQ(setResultCallback2(&second), 16);  // the other kind is refused
    callResultCallback(3, 1, 0x2000, 7, 2, 1.5, nullptr);
    ASSERT_EQ(calls1.size(), 1u);
    EXPECT_EQ(calls1[0], (std::vector<double>{3, 1, 0x2000, 7, 2, 1.5}));
    EXPECT_TRUE(calls2.empty());
    EXPECT_EQ(setResultCallback2(nullptr), 16);  // clearing the other kind is refused too
    EXPECT_EQ(setResultCallback(nullptr), 1);
    EXPECT_EQ(setResultCallback2(&second), 1);
    char name[] = "Step";
    callResultCallback(31, 1, 4, 0, 0, 0.0, name);
    ASSERT_EQ(calls2.size(), 1u);
    EXPECT_EQ(lastP1, name);
    EXPECT_EQ(lastP2, nullptr);
    EXPECT_EQ(setResultCallback2(nullptr), 1);
    EXPECT_FALSE(hasResultCallback());
    closeLog();
    const std::string text = readFile(log);
    EXPECT_NE(text.find("\tresultCallback 0x"), std::string::npos);
    EXPECT_NE(text.find("(3, 1, 0x2000, 7, 2, 1.500000)"), std::string::npos) << text;
    EXPECT_NE(text.find("\tresultCallback2 0x"), std::string::npos);
    EXPECT_NE(text.find("(31, 1, 0x4, 0, 0, 0.000000, 0x"), std::string::npos) << text;
    EXPECT_EQ(text.find("(10, 1"), std::string::npos);
}

TEST(Branding, SixLinesAndTheColour) {
    const fs::path dir = skrvtest::outDir("shell_units");
    const fs::path oem = dir / "brand.oem";
    std::ofstream(oem) << "\nexample.test\nabout.png\nwindow.png\nNotice\nFF8000\n";
    engineInitData init;
    init.oemFilePath = wxString::FromUTF8(oem.string());
    oemAppName = "old";
    loadOemBranding(&init);
    EXPECT_EQ(oemAppName, "");
    EXPECT_EQ(oemWebSite, "example.test");
    EXPECT_EQ(oemWindowIcon, "window.png");
    EXPECT_EQ(oemNotice, "Notice");
    ASSERT_TRUE(oemColour.IsOk());
    EXPECT_EQ(oemColour.Red(), 255);
    EXPECT_EQ(oemColour.Green(), 128);
    EXPECT_EQ(oemColour.Blue(), 0);

    std::ofstream(oem) << "Brand\n\n\n\n\norange\n";
    oemColour = wxColour();
    loadOemBranding(&init);
    EXPECT_EQ(oemAppName, "Brand");
    EXPECT_FALSE(oemColour.IsOk());

    // A named file that is missing: nothing is read, not even skrv.oem.
    init.oemFilePath = wxString::FromUTF8((dir / "missing.oem").string());
    loadOemBranding(&init);
    EXPECT_EQ(oemAppName, "Brand");
}

// The catalogues come from "translations" beside the engine's own binary,
// whatever the working directory; "custom" wins over the other two.
TEST(Translations, FoundBesideTheEngine) {
    const fs::path dir = fs::path(engineLibraryDir().utf8_string()) / "translations";
    fs::create_directories(dir);
    std::ofstream(dir / "skrivcore_zz.property") << "Mark = Core mark\nStop = Core stop\n";
    std::ofstream(dir / "custom_zz.property") << "Mark = Custom mark\n";
    const fs::path cwd = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    ruvoResourceBundle bundle;
    resourceBundle = &bundle;
    loadTranslations("zz");
    EXPECT_EQ(translate("Mark"), "Custom mark");
    EXPECT_EQ(translate("Stop"), "Core stop");
    loadTranslations("yy");  // a language change starts from an empty catalogue
    EXPECT_EQ(translate("Stop"), "Stop");
    resourceBundle = nullptr;
    fs::current_path(cwd);
    fs::remove(dir / "skrivcore_zz.property");
    fs::remove(dir / "custom_zz.property");
}

TEST(StartCall, UnknownKeyBoxOnlyWithDebugLog) {
    skrvtest::MessageBoxRecorder boxes;
    int count = 0;
    EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitBogus", 1, NULL), 16);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(skrv_init_if(&count, "InitDebugLog", 1, "InitShowUI", 0x80, "InitBogus", 1, NULL), 16);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Unknown initialisation tag \"InitBogus\" found!");
    EXPECT_TRUE(boxes.calls()[0].shown);
    EXPECT_EQ(skrv_is_active(), 0);
    skrv_exit_if();
    EXPECT_EQ(engineInitPtr, nullptr);
}

}  // namespace

TEST(WindowPlacement, KeepsARestoredWindowOnItsDisplay) {
    struct scenario {
        int x, y, width, height;
        int ex, ey, ewidth, eheight;
    } scenarios[] = {
        {-500, 40, 800, 600, 10, 40, 800, 600},
        {100, 100, 250, 600, 100, 100, 1970, 600},  // too narrow
        {3000, 2000, 800, 150, 1900, 1060, 800, 1130},
        {-100, -101, 5000, 1130, -100, 10, 1970, 1130},
    };
    for (const scenario &s : scenarios) {
        int x = s.x, y = s.y, width = s.width, height = s.height;
        fitRectToDisplay(0, 0, 1920, 1080, &x, &y, &width, &height);
        EXPECT_EQ(x, s.ex);
        EXPECT_EQ(y, s.ey);
        EXPECT_EQ(width, s.ewidth);
        EXPECT_EQ(height, s.eheight);
    }
    // A window on a second display, right of the first, stays on it with a
    // sensible size.
    int x = 2500, y = 300, width = 100, height = 100;
    fitRectToDisplay(1920, 0, 1280, 1024, &x, &y, &width, &height);
    EXPECT_EQ(x, 2500);
    EXPECT_EQ(width, 1330);
    EXPECT_EQ(height, 1074);
    x = 3500;
    fitRectToDisplay(1920, 0, 1280, 1024, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 3180);
}

namespace {

std::string formatted(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

}  // namespace

// A plug-in's configuration description is fetched with "." as the decimal
// point in the calling thread only: another thread formatting numbers
// meanwhile keeps the process's decimal comma.
TEST(NumericLocale, DotsInThisThreadOnly) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale";
    ASSERT_EQ(formatted(1.5), "1,5");
    std::atomic<bool> guarded{false}, done{false};
    std::string otherThread;
    std::thread other([&] {
        while (!guarded) std::this_thread::yield();
        otherThread = formatted(2.5);
        done = true;
    });
    {
        cNumericLocale dots;
        EXPECT_EQ(formatted(1.5), "1.5");
        guarded = true;
        while (!done) std::this_thread::yield();
        EXPECT_EQ(formatted(1.5), "1.5");
    }
    other.join();
    EXPECT_EQ(otherThread, "2,5");
    EXPECT_EQ(formatted(1.5), "1,5");
    std::setlocale(LC_NUMERIC, previous.c_str());
}


// The simulation's estimate switches to minutes only above 300 s and rounds
// half away from zero to three decimals.
TEST(SimulationTime, MinutesOnlyAbove300Seconds) {
    const struct {
        double seconds;
        const char *text;
    } rows[] = {
        {300.0, "Estimated total process time: 300.000 sec"},
        {300.001, "Estimated total process time: 5.000 min"},
        {0.0, "Estimated total process time: 0.000 sec"},
        {1.0006, "Estimated total process time: 1.001 sec"},
        {12.3444, "Estimated total process time: 12.344 sec"},
        {3600.0, "Estimated total process time: 60.000 min"},
        {-1.0006, "Estimated total process time: -1.001 sec"},
    };
    for (const auto &row : rows) EXPECT_EQ(simulationTimeText(row.seconds), row.text) << row.seconds;
}

// A dialog opens over the window it belongs to, or where it was last
// closed, and always whole on the display's usable area (1600 x 1000 with a
// 30-pixel panel at the top here).
TEST(WindowPlacement, DialogsOpenOverTheirParentAndWholeOnTheScreen) {
    const screenRect area{0, 30, 1600, 970};
    const screenRect mainWindow{20, 40, 1010, 600};
    struct scenario {
        const char *what;
        screenRect parent;
        bool remembered;
        int x, y, width, height;
        screenRect expected;
    } scenarios[] = {
        {"nothing remembered: centred over the parent", mainWindow, false, 0, 0, 300, 200, {375, 240, 300, 200}},
        {"no parent: centred on the area", {}, false, 0, 0, 300, 200, {650, 415, 300, 200}},
        {"remembered inside: kept", mainWindow, true, 900, 500, 300, 200, {900, 500, 300, 200}},
        {"remembered at the corner: below the panel", mainWindow, true, -400, 0, 300, 200, {0, 30, 300, 200}},
        {"remembered past the right and bottom: pulled in whole", mainWindow, true, 1580, 980, 300, 200,
         {1300, 800, 300, 200}},
        {"parent near the edge: the dialog still whole", {1400, 900, 600, 400}, false, 0, 0, 300, 200,
         {1300, 800, 300, 200}},
        {"larger than the area: shrunk to it", mainWindow, false, 0, 0, 2000, 1200, {0, 30, 1600, 970}},
    };
    for (const scenario &s : scenarios) {
        const screenRect r = placeRectOverParent(area, s.parent, s.remembered, s.x, s.y, s.width, s.height);
        EXPECT_EQ(r.x, s.expected.x) << s.what;
        EXPECT_EQ(r.y, s.expected.y) << s.what;
        EXPECT_EQ(r.width, s.expected.width) << s.what;
        EXPECT_EQ(r.height, s.expected.height) << s.what;
    }
}

// Loading the engine registers the shell's link for every role: a role left
// out would answer "no main window" to its callers for good (no undo steps,
// no command states, the project never marked as changed).
TEST(ShellLinks, TheShellAnswersEveryRole) {
    const void *shell = dynamic_cast<const void *>(&shellViews());
    EXPECT_NE(typeid(shellViews()), typeid(viewsLink));
    EXPECT_EQ(dynamic_cast<const void *>(&shellCommands()), shell);
    EXPECT_EQ(dynamic_cast<const void *>(&shellEngineThread()), shell);
    EXPECT_EQ(dynamic_cast<const void *>(&shellMarkingRuns()), shell);
    EXPECT_EQ(dynamic_cast<const void *>(&shellUndoSteps()), shell);
    EXPECT_EQ(dynamic_cast<const void *>(&shellProjectFile()), shell);
    EXPECT_EQ(dynamic_cast<const void *>(&shellMainWindow()), shell);
}

// Cleared (as after the unload), each role answers as without a main window,
// so that a canvas made without one, or a dialog opened after the exit, goes
// on safely; a run handed over is not started.
TEST(ShellLinks, ClearedEachRoleAnswersNoMainWindow) {
    viewsLink *views = &shellViews();
    commandsLink *commands = &shellCommands();
    engineThreadLink *thread = &shellEngineThread();
    markingRunsLink *runs = &shellMarkingRuns();
    undoStepsLink *undo = &shellUndoSteps();
    projectFileLink *file = &shellProjectFile();
    mainWindowLink *window = &shellMainWindow();
    setViewsLink(nullptr);
    setCommandsLink(nullptr);
    setEngineThreadLink(nullptr);
    setMarkingRunsLink(nullptr);
    setUndoStepsLink(nullptr);
    setProjectFileLink(nullptr);
    setMainWindowLink(nullptr);

    EXPECT_FALSE(shellViews().hasViewSwitcher());
    EXPECT_EQ(shellViews().drawCanvas(), nullptr);
    EXPECT_EQ(shellViews().viewType(), 1);
    EXPECT_TRUE(shellViews().mayEditGeometry());
    EXPECT_EQ(shellCommands().templateTable(), nullptr);
    EXPECT_EQ(shellCommands().startVideoItem(), nullptr);
    EXPECT_TRUE(shellEngineThread().isEngineEventThread());
    bool ran = false;
    EXPECT_FALSE(shellEngineThread().postToEngineThread([&ran] { ran = true; }));
    EXPECT_FALSE(shellEngineThread().isEngineActive());
    EXPECT_FALSE(shellMarkingRuns().startMarkingRunThread([&ran] { ran = true; }));
    EXPECT_FALSE(shellMarkingRuns().isMarkingRunActive());
    unsigned result = 7;
    EXPECT_EQ(shellMarkingRuns().openDevices(0, wxString(), 0, false, &result), nullptr);
    EXPECT_EQ(result, 7u);
    EXPECT_FALSE(ran);
    EXPECT_EQ(shellUndoSteps().addPendingUndoStep("Move"), 0u);
    EXPECT_FALSE(shellProjectFile().projectHasUnsavedChanges(nullptr));
    EXPECT_TRUE(shellProjectFile().projectFileName().empty());
    EXPECT_EQ(shellMainWindow().mainWindow(), nullptr);
    EXPECT_EQ(shellMainWindow().lastImportFolder(), nullptr);

    setViewsLink(views);
    setCommandsLink(commands);
    setEngineThreadLink(thread);
    setMarkingRunsLink(runs);
    setUndoStepsLink(undo);
    setProjectFileLink(file);
    setMainWindowLink(window);
}
