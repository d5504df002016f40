// A plain host: no wxWidgets of its own, the engine loaded with dlopen from
// the build's lib folder, exactly as a C program would use it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cHostSupport.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

using chost::readFile;

chost::engineLib lib;
fs::path home;

struct event {
    int code, a, b;
};
std::mutex eventLock;
std::vector<event> events;

void onResult(int code, int a, int b, int, int, double, void *, void *) {
    // The new project's elements (28), its reset (19) and project loads (20)
    // are not watched here.
    if (code == 28 || code == 19 || code == 20) return;
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a, b});
}

std::vector<event> takeEvents() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<event> out;
    out.swap(events);
    return out;
}

class CHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The engine writes into the user configuration directory: a fresh
        // home keeps it away from the real one.
        home = fs::path(skrvtest::outDir("c_host")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::string why;
        ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
        ASSERT_TRUE(lib.init && lib.exit && lib.active && lib.exec && lib.listNames && lib.listUids);
        // Every exported function of the interface is there by its name.
        for (const char *name : {"skrv_exec_cmds_list", "skrv_get_element_name", "skrv_get_element_name_utf8",
                                 "skrv_set_element_name", "skrv_set_element_name_utf8", "skrv_list_element_names_utf8",
                                 "skrv_get_element_uid", "skrv_get_element_uid_utf8", "skrv_list_element_subuids"})
            EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
        // The engine's wxWidgets stays loaded; the engine itself may go.
        if (lib.handle) dlclose(lib.handle);
    }
    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        takeEvents();
    }
    void TearDown() override { lib.exit(); }
};

TEST_F(CHostTest, StartsReportsAndEndsRepeatedly) {
    for (int round = 0; round < 2; ++round) {
        int count = -1;
        const int rc = lib.init(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL);
        ASSERT_EQ(rc, 1) << "round " << round;
        EXPECT_EQ(count, 3);
        EXPECT_EQ(lib.active(), 1);
        const std::vector<event> seen = takeEvents();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].code, SKRV_EVENT_ENGINE_STARTED);
        EXPECT_EQ(seen[0].a, 1);
        EXPECT_EQ(seen[0].b, 1);  // the engine's own (hidden) frame
        EXPECT_EQ(lib.exit(), 1);
        EXPECT_EQ(lib.active(), 0);
        EXPECT_TRUE(takeEvents().empty());  // the callback is gone after exit
    }
    // The start opened the debug log beside the machine settings, and the
    // frame's end closed it.
    const std::string log = readFile(home / "skrvlog");
    EXPECT_NE(log.find("*****"), std::string::npos);
    EXPECT_NE(log.find("MainWin destroy"), std::string::npos);
}

TEST_F(CHostTest, UnknownKeyEndsTheCallWithItsPosition) {
    int count = 0;
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitAppName", "host", "InitNoSuchKey", 1, "InitDebugLog", 1, NULL),
              16);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lib.active(), 0);
    // The thread switch is a key only when it comes first.
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomWXThread", 1, NULL), 16);
    EXPECT_EQ(count, 2);
    count = 77;
    EXPECT_EQ(lib.init(&count, "InitCustomWXThread", 1, NULL), 1);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(lib.active(), 0);  // nothing was started
}

TEST_F(CHostTest, FiftyPairsAreReadAndTheRestIgnored) {
    int count = 0;
    const int rc =
        lib.init(&count, "InitShowUI", 0, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth",
                 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1, "InitGridWidth", 1,
                 "NotRead", 1, NULL);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(lib.active(), 1);
}

// The own-thread start hands back the start-up's own failure (not 1), its
// GUI thread ends, and a new start works afterwards.
TEST_F(CHostTest, FailedStartUpReturnsItsCodeAndAllowsANewStart) {
    int count = 0;
    const std::string missing = (home / "no-such-project.skrvp").string();
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomOperation", 1, "InitProjFilePath", missing.c_str(),
                       "InitResCallback2", &onResult, NULL),
              RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(lib.active(), 0);
    const std::vector<event> seen = takeEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, SKRV_EVENT_ENGINE_STARTED);
    EXPECT_EQ(seen[0].a, RUVO_ERROR_UNDEFINED);
    lib.exit();
    // Custom operation 3 posts Mark but does not abort on a failed load.
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitCustomOperation", 3, "InitProjFilePath", missing.c_str(), NULL),
              1);
    EXPECT_EQ(lib.active(), 1);
}

TEST_F(CHostTest, CallbacksOfBothKindsAreRefused) {
    int count = 0;
    EXPECT_EQ(lib.init(&count, "InitShowUI", 0, "InitResCallback2", &onResult, "InitResCallback", &onResult, NULL), 16);
    EXPECT_EQ(lib.active(), 0);
}

// A start call while the engine runs runs the start-up again in the
// engine's own thread, from another host thread too.
TEST_F(CHostTest, SecondStartWhileRunning) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    int rc2 = 0;
    std::thread other([&] {
        int c = 0;
        rc2 = lib.init(&c, "InitShowUI", 0, "InitResCallback2", &onResult, NULL);
    });
    other.join();
    EXPECT_EQ(rc2, 1);
    EXPECT_EQ(lib.active(), 1);
    const std::vector<event> seen = takeEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, SKRV_EVENT_ENGINE_STARTED);
}

// Named commands from a plain host thread into the engine's own GUI thread,
// on the empty project a start leaves.
TEST_F(CHostTest, NamedCommandsFromAHostThread) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    std::thread host([] {
        int count = -1, x = 0, version = 0;
        EXPECT_EQ(lib.exec(&count, NULL), 1);
        EXPECT_EQ(count, 0);
        // The whole project is selectable; an empty one has no position.
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", -1, "CmdGetPosX", &x, NULL), RUVO_ERROR_NOT_APPLICABLE);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", 424242, "CmdGetPosX", &x, NULL), RUVO_ERROR_INVALID_INPUT);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(lib.exec(&count, "CmdGetAPIVers", &version, "CmdSelPrj", 0, "CmdSetPosX", 1000, NULL), 1);
        EXPECT_EQ(version, 800022);
        // View and editing-area commands from a host thread run in the GUI thread.
        int area = 0;
        EXPECT_EQ(lib.exec(&count, "CmdSelHead", 1, "CmdZoomIn", 0, "CmdSetEAX", 5, "CmdGetEAX", &area, NULL), 1);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(area, 5);
        char name[8];
        int uid = 0;
        EXPECT_EQ(lib.listNames(0, name, sizeof name), RUVO_ERROR_NO_RESOURCES);
        EXPECT_EQ(lib.listUids(0, &uid), RUVO_ERROR_NO_RESOURCES);
    });
    host.join();
}

TEST_F(CHostTest, ExitWithoutStartIsHarmless) {
    EXPECT_EQ(lib.exit(), 1);
    EXPECT_EQ(lib.exit(), 1);
    EXPECT_EQ(lib.active(), 0);
}

// Files of other programs imported silently by a plain host: a board whose
// first comment holds words other formats look for, its image turned a
// quarter and moved; a plotter file of a drawing program with its device
// control; a drawing whose texts are left out, which the log tells.
TEST_F(CHostTest, SilentImportsOfBoardPlotterAndDrawingFiles) {
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, NULL), 1);
    const fs::path dir = home / "imports";
    fs::create_directories(dir);
    auto write = [&](const char *name, const std::string &text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // The size of the imported element, in mm.
    auto importedSize = [&](const std::string &path, double *w, double *h) {
        int n = 0;
        EXPECT_EQ(lib.exec(&count, "CmdClrElems", 0, "CmdImportSilent", path.c_str(), "CmdGetElemNum", &n, NULL), 1)
            << path;
        ASSERT_GE(n, 1) << path;  // a drawing of colours comes as a group
        int uid = 0, x = 0, y = 0;
        ASSERT_EQ(lib.listUids(0, &uid), 1);
        ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdGetSizeX", &x, "CmdGetSizeY", &y, NULL), 1);
        *w = x / 10000.0;
        *h = y / 10000.0;
    };
    double w = 0, h = 0;
    // Track (0, 0)-(2, 0) inch and a 0.06 inch pad at (3, 1) inch; turned,
    // the track stands upright and the pad lies above it.
    importedSize(write("board.gbr", "G04 Gerber output of the CAM station, header section*\n%FSLAX23Y23*%\n%MOIN*%\n"
                                    "%LPD*%\n%IR90*%\n%OFA1.0B0*%\n%ADD10C,0.010*%\n%ADD11R,0.060X0.060*%\n"
                                    "G54D10*\nX0Y0D02*\nX2000Y0D01*\nG54D11*\nX3000Y1000D03*\nM02*\n"),
                 &w, &h);
    EXPECT_NEAR(w, 25.4 + 0.762, 1e-3);
    EXPECT_NEAR(h, 76.2 + 0.762, 1e-3);
    // Plotter units of 0.01 mm when silent: x 400..3440, y -40..3400.
    importedSize(write("plot.plt", "\x1b.(;\x1b.I81;;17:\x1b.N;19:IN;SC;PU;PU;SP1;LT;VS36;\r\n"
                                   "PA400,400;PD;PA800,400;PA800,800;PU;\r\n"
                                   "PA1000,400;PD;PA1040 400;PU;PA1200,400;PD;PA1240-40;PU;\r\n"
                                   "PA2000,2000;PD;PU2040,2000;PD;PA2080,2000;PU;\r\n"
                                   "PA3000,3000;PR;PD40,0,0,40;PU;PA;PA3400,3400;PD;PA3440,3400;PU;SP;EC;PG1;EC1;"),
                 &w, &h);
    EXPECT_NEAR(w, 30.4, 1e-3);
    EXPECT_NEAR(h, 34.4, 1e-3);
    importedSize(write("label.svg", R"(<svg width="100mm" height="50mm" viewBox="0 0 100 50">
        <rect x="10" y="10" width="40" height="20"/><text x="10" y="45">Part A-17</text>
        <g><text x="60" y="45">Rev 2</text></g></svg>)"),
                 &w, &h);
    EXPECT_NEAR(w, 40, 1e-3);
    EXPECT_NE(readFile(home / "skrvlog").find("2 texts of the file were not imported."), std::string::npos);
}

}  // namespace
