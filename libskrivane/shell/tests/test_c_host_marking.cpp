// Marking as a plain host does it: the engine loaded with dlopen, started
// with the default-settings project the build writes, elements made by keys,
// runs started by user-interface ids, and what the simulated devices
// received read back from their log and their pictures.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cHostSupport.h"
#include "ruvo_error.h"
#include "simPngReader.h"
#include "skrivane.h"
#include "skrvtest/mosquitto.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using chost::readFile;
using chost::waitFor;

chost::engineLib lib;

struct event {
    int code, a, b;
    int finished;  // what the host read as the run's state when the event came
};
std::mutex eventLock;
std::vector<event> events;

// With keepLogAtResult, the simulator log as it stood when a run's result
// reached the host.
std::atomic<bool> keepLogAtResult{false};
fs::path simLogPath;
std::string logAtResult;

void onResult(int code, int a, int b, int, int, double, void *, void *) {
    const int finished = code == SKRV_EVENT_RUN_RESULT && lib.finished ? lib.finished() : -1;
    const std::string log = code == SKRV_EVENT_RUN_RESULT && keepLogAtResult ? readFile(simLogPath) : std::string();
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a, b, finished});
    if (!log.empty()) logAtResult = log;
}

void clearEvents() {
    std::lock_guard<std::mutex> lock(eventLock);
    events.clear();
    logAtResult.clear();
}

// The a of the first event of that code; -1 when none came.
int eventResult(int code) {
    std::lock_guard<std::mutex> lock(eventLock);
    for (const event &e : events)
        if (e.code == code) return e.a;
    return -1;
}

// The state a host read when the run's result reached it.
int finishedAtRunResult() {
    std::lock_guard<std::mutex> lock(eventLock);
    for (const event &e : events)
        if (e.code == SKRV_EVENT_RUN_RESULT) return e.finished;
    return -2;
}

bool sawEvent(int code, int a) {
    std::lock_guard<std::mutex> lock(eventLock);
    for (const event &e : events)
        if (e.code == code && e.a == a) return true;
    return false;
}

// A text field of the machine settings: UTF-16BE, 128 characters.
void putText(std::vector<uint8_t> &image, size_t at, const std::string &text) {
    for (size_t i = 0; i < text.size() && i < 127; ++i) {
        image[at + 2 * i] = 0;
        image[at + 2 * i + 1] = uint8_t(text[i]);
    }
}

// One vector block the simulated scanner took: its laser byte and points (µm).
struct vectorBlock {
    int laser = 0;
    std::vector<std::array<long, 3>> points;
};

class CHostMarkingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
        ASSERT_TRUE(lib.init && lib.exit && lib.active && lib.exec && lib.create && lib.uiCmd && lib.menuFct &&
                    lib.finished && lib.listUids);
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
    }

    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("c_host_marking")) / name;
        chost::freshFolders(base, &home, &sim);
        writeMachineSettings(std::string(), 0);
        simLogPath = sim / "sim_log.jsonl";
        keepLogAtResult = false;
        clearEvents();
    }
    void TearDown() override {
        keepLogAtResult = false;
        lib.exit();
        unsetenv("SKRV_SIM_CONFIG_SCANNER");
    }

    // Machine settings of an earlier start: a machine name and, with a
    // port, an MQTT link to the broker on that loopback port.
    void writeMachineSettings(const std::string &machineName, int mqttPort) {
        std::vector<uint8_t> image(20672, 0);
        putText(image, 456, machineName);
        int32_t flags = 0x1;  // no smart interface
        if (mqttPort) {
            flags |= 0x8;
            putText(image, 1276, "127.0.0.1");
            std::memcpy(&image[1532], &mqttPort, 4);
            putText(image, 1536, "/production/line/");
        }
        std::memcpy(&image[712], &flags, 4);
        std::ofstream(home / ".skrvui", std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    }

    int start() {
        int count = 0;
        return lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitResCallback2", &onResult, NULL);
    }

    bool waitFinished(std::chrono::milliseconds limit = 30s) {
        return waitFor([] { return lib.finished() == 1; }, limit);
    }

    std::vector<std::string> logLines(const std::string &dev, const std::string &ev) const {
        return chost::simLogLines(sim, dev, ev);
    }

    std::vector<vectorBlock> scannerVectors() const {
        std::vector<vectorBlock> out;
        for (const std::string &line : logLines("scanner", "block")) {
            const std::string pts = chost::logField(line, "points");
            if (pts.empty()) continue;
            vectorBlock b;
            b.laser = std::atoi(chost::logField(line, "laser").c_str());
            long x, y, z;
            const char *p = pts.c_str() + 1;  // inside the outer list
            while ((p = std::strchr(p, '[')) && std::sscanf(p, "[%ld,%ld,%ld]", &x, &y, &z) == 3) {
                b.points.push_back({x, y, z});
                p = std::strchr(p, ']');
                if (!p) break;
            }
            out.push_back(b);
        }
        return out;
    }

    // The lines the scanner drew: each point is reached with the laser state
    // the block before left; a block's own state holds from its first point.
    struct segment {
        std::array<long, 3> from, to;
    };
    std::vector<segment> markedSegments() const {
        std::vector<segment> out;
        std::array<long, 3> at{0, 0, 0};
        int state = 0;
        for (const vectorBlock &b : scannerVectors()) {
            for (size_t i = 0; i < b.points.size(); ++i) {
                if (i == 0 ? state : b.laser) out.push_back({at, b.points[i]});
                at = b.points[i];
            }
            state = b.laser;
        }
        return out;
    }

    // The scanner's picture of the last pass: field 100 mm on 512 pixels,
    // centred on (0, 0) with y upwards.
    bool readPicture(int &w, std::vector<uint8_t> &rgb) const {
        fs::path newest;
        for (const auto &entry : fs::directory_iterator(sim)) {
            const std::string n = entry.path().filename().string();
            if (n.rfind("scanner_10_job", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".png") newest = entry;
        }
        int h = 0;
        return !newest.empty() && simpng::readPng(newest, w, h, rgb) && w == h;
    }
    static bool blackNear(int w, const std::vector<uint8_t> &rgb, double xMm, double yMm) {
        const int px = int(std::lround((xMm + 50.0) / 100.0 * w)), py = int(std::lround((50.0 - yMm) / 100.0 * w));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = px + dx, y = py + dy;
                if (x < 0 || y < 0 || x >= w || y >= w) continue;
                const uint8_t *c = &rgb[(size_t(y) * w + x) * 3];
                if (c[0] == 0 && c[1] == 0 && c[2] == 0) return true;
            }
        return false;
    }

    std::string kindOf(unsigned uid) {
        char kind[100] = "";
        int count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdSelEnt", int(uid), "CmdGetKind", kind, NULL), 1);
        return kind;
    }

    fs::path base, home, sim;
};

TEST_F(CHostMarkingTest, ARectangleMadeByKeysIsMarkedIntoTheSimulatedScanner) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(lib.finished(), 255);  // no marking engine yet
    unsigned rect = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL), 1);
    EXPECT_EQ(kindOf(rect), "PriRectangle");

    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFinished()) << "finished: " << int(lib.finished());
    // A host that sees the run finished has its result already.
    EXPECT_TRUE(sawEvent(SKRV_EVENT_RUN_RESULT, 1));
    EXPECT_EQ(finishedAtRunResult(), 0);

    // The four corners, with the laser on between them.
    std::set<std::pair<long, long>> marked;
    for (const vectorBlock &b : scannerVectors())
        for (const auto &p : b.points) marked.insert({p[0], p[1]});
    for (auto corner : {std::make_pair(-10000L, -5000L), std::make_pair(10000L, -5000L), std::make_pair(10000L, 5000L),
                        std::make_pair(-10000L, 5000L)})
        EXPECT_TRUE(marked.count(corner)) << corner.first << "," << corner.second;

    int w = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPicture(w, rgb));
    for (double t : {-9.0, 0.0, 9.0}) {
        EXPECT_TRUE(blackNear(w, rgb, t, -5.0)) << t;
        EXPECT_TRUE(blackNear(w, rgb, t, 5.0)) << t;
    }
    EXPECT_TRUE(blackNear(w, rgb, -10.0, 0.0));
    EXPECT_TRUE(blackNear(w, rgb, 10.0, 0.0));
    EXPECT_FALSE(blackNear(w, rgb, 0.0, 0.0));  // nothing inside
}

TEST_F(CHostMarkingTest, AHatchAttachedByKeysFillsItsCircleTheDistanceApart) {
    ASSERT_EQ(start(), 1);
    unsigned circle = 0, hatch = 0;
    ASSERT_EQ(lib.create(&circle, "PriCircle", 0, "Radius", 5000, NULL), 1);
    ASSERT_EQ(lib.create(&hatch, "AddHatch", int(circle), "Distance", 500, NULL), 1);
    EXPECT_EQ(kindOf(circle), "PriCircle");
    EXPECT_EQ(kindOf(hatch), "AddHatch");

    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFinished());

    // Every marked line lies on or inside the circle; the hatch lines are
    // straight and parallel, 0.5 mm apart.
    std::set<long> lineOffsets;
    const std::vector<segment> lines = markedSegments();
    for (const segment &l : lines) {
        for (const auto &p : {l.from, l.to}) EXPECT_LE(std::hypot(double(p[0]), double(p[1])), 5000.0 + 2.0);
        if (l.from[0] == l.to[0] && l.from[1] != l.to[1]) lineOffsets.insert(l.from[0]);
        if (l.from[1] == l.to[1] && l.from[0] != l.to[0]) lineOffsets.insert(l.from[1]);
    }
    ASSERT_GE(lineOffsets.size(), 15u);
    std::vector<long> offsets(lineOffsets.begin(), lineOffsets.end());
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_NEAR(double(offsets[i] - offsets[i - 1]), 500.0, 2.0);

    int w = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPicture(w, rgb));
    EXPECT_TRUE(blackNear(w, rgb, 0.0, 5.0));  // the outline
    EXPECT_TRUE(blackNear(w, rgb, -5.0, 0.0));
    EXPECT_TRUE(blackNear(w, rgb, double(offsets[offsets.size() / 2]) / 1000.0, 1.7) ||
                blackNear(w, rgb, 1.7, double(offsets[offsets.size() / 2]) / 1000.0));  // a hatch line
    EXPECT_FALSE(blackNear(w, rgb, 8.0, 0.0));                                          // outside
}

TEST_F(CHostMarkingTest, UserInterfaceIdsAnswerAsTheirTablesSay) {
    EXPECT_EQ(lib.uiCmd(3016), 24);  // no engine yet
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(lib.uiCmd(999), 16);
    for (int id : {3009, 3010, 3027, 1018, 9999, 10999, 15000}) EXPECT_EQ(lib.uiCmd(id), 16) << id;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.uiCmd(1001), 1);                          // posted, not waited for
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // only a hang takes this long
    // Views store no result of their own: a host thread gets 1.
    std::thread host([] {
        for (int id : {5002, 5003, 5005, 5001}) EXPECT_EQ(lib.uiCmd(id), 1) << id;
    });
    host.join();
    EXPECT_EQ(lib.uiCmd(10001), 1);
    EXPECT_EQ(lib.uiCmd(11015), 16);  // no star plug-in is loaded
    EXPECT_EQ(lib.uiCmd(11012), 1);   // the rectangle plug-in's tool
    EXPECT_EQ(lib.uiCmd(12001), 1);   // the hatch plug-in's tool
    EXPECT_EQ(lib.menuFct(4242), 16);
    EXPECT_EQ(lib.menuFct(1056), 1);

    // Mark by its menu id: opens the devices, and the host hears the result;
    // the mark dialog then waits for its start, which counts as finished.
    unsigned rect = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -1000, "Y", -1000, "X", 1000, "Y", 1000, NULL), 1);
    int undoSteps = -1, count = 0;
    ASSERT_EQ(lib.exec(&count, "CmdGetUNDOStepNum", &undoSteps, NULL), 1);
    EXPECT_EQ(lib.menuFct(1024), 1);
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(logLines("scanner", "init").empty());
    // A run is a step the user can take back.
    int afterRun = -1;
    ASSERT_EQ(lib.exec(&count, "CmdGetUNDOStepNum", &afterRun, NULL), 1);
    EXPECT_EQ(afterRun, undoSteps + 1);

    // Close the devices (waiting form) while the dialog is open: the engine
    // is gone; the exit then ends the dialog too.
    EXPECT_EQ(lib.uiCmd(3012), 1);
    EXPECT_EQ(lib.finished(), 255);
}

TEST_F(CHostMarkingTest, ShowStateOpensTheScannerWindowAndAsksTheHeadOnceEachTime) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "galvotemp=255;optime=3661;stateword=0x0FFFFF", 1);
    ASSERT_EQ(start(), 1);
    auto stateRequests = [&] {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "block")) n += chost::logField(line, "sub") == "18";
        return n;
    };
    auto fullReplies = [&] {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "report"))
            n += chost::logField(line, "sub") == "18" && chost::logField(line, "size") == "464";
        return n;
    };
    // Opens the devices, shows the window and asks every head for its state.
    EXPECT_EQ(lib.uiCmd(3013), 1);
    ASSERT_TRUE(waitFor([&] { return fullReplies() == 1; }, 30s));
    EXPECT_EQ(stateRequests(), 1u);
    const auto savedBefore = fs::last_write_time(home / ".skrvui");
    // Again: the window closes and its position is saved; nothing is asked.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lib.uiCmd(3013), 1);
    EXPECT_GT(fs::last_write_time(home / ".skrvui"), savedBefore);
    EXPECT_EQ(stateRequests(), 1u);
    // A third time opens a new window with a new request.
    EXPECT_EQ(lib.uiCmd(3013), 1);
    ASSERT_TRUE(waitFor([&] { return fullReplies() == 2; }, 30s));
    EXPECT_EQ(stateRequests(), 2u);
    // Closing the devices closes the window with them.
    EXPECT_EQ(lib.uiCmd(3012), 1);
    EXPECT_EQ(lib.finished(), 255);
}

TEST_F(CHostMarkingTest, MarkOnceOpensTheDevicesAndIsNotFinishedBeforeItsRunEnds) {
    // Each pass keeps the scanner busy for a while.
    setenv("SKRV_SIM_CONFIG_SCANNER", "busyms=400", 1);
    ASSERT_EQ(start(), 1);
    unsigned rect = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -1000, "Y", -1000, "X", 1000, "Y", 1000, NULL), 1);
    EXPECT_EQ(lib.finished(), 255);
    ASSERT_EQ(lib.uiCmd(3003), 1);
    EXPECT_EQ(lib.finished(), 0);
    // A mark command while this one runs is refused.
    std::thread host([] { EXPECT_EQ(lib.uiCmd(3002), 12); });
    host.join();
    ASSERT_TRUE(waitFinished());
    size_t opened = 0;  // instances made to drive the card, not to ask it
    for (const std::string &line : logLines("scanner", "create")) opened += chost::logField(line, "flags") == "0";
    EXPECT_EQ(opened, 1u);
}

TEST_F(CHostMarkingTest, DevicesThatFailToOpenAnswerThreeAndNoRunStarts) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    ASSERT_EQ(start(), 1);
    // Mark the selection: the run form reports the failed opening.
    EXPECT_EQ(lib.uiCmd(3015), 3);
    EXPECT_TRUE(sawEvent(SKRV_EVENT_RUN_ENDED, 3));
    EXPECT_EQ(lib.finished(), 255);
    // Mark opens first and hands back the opening's result.
    EXPECT_EQ(lib.uiCmd(3002), 3);
    EXPECT_EQ(lib.uiCmd(3022), 3);  // silent pilot
    EXPECT_EQ(lib.finished(), 255);
    EXPECT_TRUE(logLines("scanner", "block").empty());
}

// A silent run has no dialog to tell why it did not start: the host hears it
// as the run-ended event (3, no devices), and the finished query answers
// 255, so that a host waiting for either is not left waiting.
TEST_F(CHostMarkingTest, ASilentMarkWhoseDevicesFailToOpenTellsTheHost) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(lib.uiCmd(3016), 1);  // handed over, not waited for
    EXPECT_TRUE(waitFor([] { return sawEvent(SKRV_EVENT_RUN_ENDED, 3); }, 30s));
    EXPECT_EQ(lib.finished(), 255);
    // The silent pilot the same way.
    {
        std::lock_guard<std::mutex> lock(eventLock);
        events.clear();
    }
    EXPECT_EQ(lib.uiCmd(3022), 3);
    EXPECT_TRUE(sawEvent(SKRV_EVENT_RUN_ENDED, 3));
    EXPECT_TRUE(logLines("scanner", "block").empty());
}

// A silent run that the interlock keeps from starting ends with its result
// sent to the host, and no longer reads as running.
TEST_F(CHostMarkingTest, ASilentMarkHeldByTheInterlockReportsItsResult) {
    int count = 0;
    ASSERT_EQ(
        lib.init(&count, "InitShowUI", 0, "InitProjFilePath", INTERLOCK_PROJECT, "InitResCallback2", &onResult, NULL),
        1);
    ASSERT_EQ(lib.uiCmd(3016), 1);
    EXPECT_TRUE(waitFor([] { return sawEvent(SKRV_EVENT_RUN_RESULT, 29); }, 30s));
    EXPECT_TRUE(waitFor([] { return lib.finished() != 0; }, 30s));
}

// Each block keeps the scanner busy for a minute: a run that was not ended
// would outlast the 30 s that only a hang takes.
TEST_F(CHostMarkingTest, StopHaltAndClosingEndARunFromAHostThread) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "busyms=60000", 1);
    ASSERT_EQ(start(), 1);
    unsigned rect = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -1000, "Y", -1000, "X", 1000, "Y", 1000, NULL), 1);
    // The run reads as not finished, and its job start has reached the
    // head: the run walks its elements, and a stop now ends it.
    auto jobStarts = [&] {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "block"))
            n += chost::logField(line, "sub") == "13";  // job start
        return n;
    };
    size_t startsBefore = 0;
    auto markSilently = [&] {
        startsBefore = jobStarts();
        return lib.uiCmd(3016);
    };
    auto runUnderWay = [&] { return waitFor([&] { return lib.finished() == 0 && jobStarts() > startsBefore; }, 30s); };

    // Stop.
    ASSERT_EQ(markSilently(), 1);
    ASSERT_TRUE(runUnderWay());
    std::thread([] {
        int count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdStopMark", 0, NULL), 1);
    }).join();
    EXPECT_TRUE(waitFinished());

    // Halt, then stop the halted run.
    ASSERT_EQ(markSilently(), 1);
    ASSERT_TRUE(runUnderWay());
    std::thread([] {
        int count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdHaltMark", 1, NULL), 1);
        EXPECT_EQ(lib.exec(&count, "CmdStopMark", 0, NULL), 1);
    }).join();
    EXPECT_TRUE(waitFinished());
    int count = 0;
    EXPECT_EQ(lib.exec(&count, "CmdHaltMark", 0, NULL), 1);

    // Closing the devices while a silent run goes on ends the run first.
    ASSERT_EQ(markSilently(), 1);
    ASSERT_TRUE(runUnderWay());
    std::thread([] { EXPECT_EQ(lib.uiCmd(3012), 1); }).join();
    EXPECT_EQ(lib.finished(), 255);
    EXPECT_FALSE(logLines("scanner", "exit").empty());

    // A second silent pilot while one runs is refused.
    setenv("SKRV_SIM_CONFIG_SCANNER", "busyms=3000", 1);
    ASSERT_EQ(lib.exec(&count, "CmdSetPilotMode", "PrjOutline", "CmdSetPilotLoop", 1, NULL), 1);
    EXPECT_EQ(lib.uiCmd(3022), 1);
    EXPECT_EQ(lib.uiCmd(3022), 12);
    EXPECT_TRUE(waitFor(
        [&] { return readFile(home / "skrvlog").find("Cancelled due pilotLoopDCSrunning") != std::string::npos; },
        30s));
}

// The host's exit ends a silent pilot run whether it comes while the outline
// of a big project is still being built or while the pass goes on: a run the
// exit forgot would send all its vectors and wait out the head's minute.
TEST_F(CHostMarkingTest, TheExitEndsASilentPilotRun) {
    ASSERT_EQ(start(), 1);
    for (int i = 0; i < 200; ++i) {
        unsigned uid = 0;
        const int x = (i % 20) * 400 - 4000, y = (i / 20) * 400 - 4000;
        ASSERT_EQ(lib.create(&uid, "PriRectangle", 0, "X", x, "Y", y, "X", x + 300, "Y", y + 300, NULL), 1);
    }
    int count = 0;
    ASSERT_EQ(lib.exec(&count, "CmdSetPilotMode", "ElemShape", "CmdSetPilotLoop", 1, NULL), 1);
    auto vectors = [&] {
        size_t n = 0;
        for (const std::string &line : logLines("scanner", "block")) n += chost::logField(line, "sub") == "2";
        return n;
    };
    // One whole run first, to count the vectors a run sends.
    ASSERT_EQ(lib.uiCmd(3022), 1);
    ASSERT_TRUE(waitFinished());
    const size_t whole = vectors();
    ASSERT_GT(whole, 100u);
    ASSERT_EQ(lib.uiCmd(3012), 1);  // closed, so that the next opening reads the slow head
    setenv("SKRV_SIM_CONFIG_SCANNER", "busyms=60000", 1);
    ASSERT_EQ(lib.uiCmd(3022), 1);
    lib.exit();
    // Either the run ended before it sent anything, or the exit stopped it
    // while the head was still busy with its pass (the stop ended the head's
    // busy wait, or the head went before it reported not busy).
    const std::vector<std::string> busy = logLines("scanner", "report");
    std::string lastBusy;
    for (const std::string &line : busy)
        if (chost::logField(line, "digital") == "6") lastBusy = chost::logField(line, "value");
    const bool stoppedWhileBusy = !logLines("scanner", "abort").empty();
    EXPECT_TRUE(vectors() == whole || lastBusy == "1" || stoppedWhileBusy)
        << vectors() - whole << " vectors, busy " << lastBusy;
}

// A project whose hardware settings wire an interlock input that the card
// never reports closed: the run ends with 29, the devices are closed and the
// user sees why.
TEST_F(CHostMarkingTest, AnInterlockAfterARunClosesTheDevices) {
    skrvtest::MessageBoxRecorder boxes;
    int count = 0;
    ASSERT_EQ(
        lib.init(&count, "InitShowUI", 128, "InitProjFilePath", INTERLOCK_PROJECT, "InitResCallback2", &onResult, NULL),
        1);
    EXPECT_TRUE(sawEvent(SKRV_EVENT_PROJECT_LOADED, 1));
    std::thread host([] { EXPECT_EQ(lib.uiCmd(3015), 29); });  // mark the selection once
    host.join();
    EXPECT_EQ(lib.finished(), 255);  // no marking engine any more
    EXPECT_FALSE(logLines("scanner", "init").empty());
    EXPECT_FALSE(logLines("scanner", "exit").empty());
    bool told = false;
    for (const ruvoMessageBoxCall &call : boxes.calls()) told = told || (call.shown && (call.style & wxICON_ERROR));
    EXPECT_TRUE(told);
}

// Projects chosen by inputs: one that cannot be loaded is shown, nothing is
// marked and the project stays; one that loads replaces the project's
// elements and is marked.
TEST_F(CHostMarkingTest, AnInputSelectedProjectIsLoadedWholeOrNotAtAll) {
    const fs::path folder = IOSELECT_FOLDER;
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("SKRV_SIM_CONFIG_SCANNER", "inputs=8192,7,0,0,0,0", 1);  // project 7 on the 8-bit input 1
    skrvtest::MessageBoxRecorder boxes;
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 128, "InitProjFilePath", IOSELECT_PROJECT, NULL), 1);
    int before = 0;
    ASSERT_EQ(lib.listUids(0, &before), 1);
    ASSERT_EQ(lib.uiCmd(3011), 1);  // the card reports its inputs once open
    // The engine takes the report in the card's call that the log line
    // announces.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const std::string &line : logLines("scanner", "report"))
                if (chost::logField(line, "sub") == "7") return true;  // inputs
            return false;
        },
        30s));

    EXPECT_EQ(lib.uiCmd(3015), 1003);
    int after = 0;
    EXPECT_EQ(lib.listUids(0, &after), 1);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(scannerVectors().empty());
    bool told = false;
    for (const ruvoMessageBoxCall &call : boxes.calls())
        told = told || (call.shown && call.message.Find("7.skrvp") != wxNOT_FOUND);
    EXPECT_TRUE(told);

    // A project that loads replaces the elements; in the IO-selection mode
    // the mark dialog then waits for the machine's start (an input), so the
    // host's stop closes it unmarked.
    fs::copy_file(SQUARE_PROJECT, folder / "7.skrvp");
    std::thread mark([] { EXPECT_EQ(lib.uiCmd(3015), 1); });
    ASSERT_TRUE(waitFor(
        [&] {
            int uid = 0;
            return lib.listUids(0, &uid) == 1 && uid != before;
        },
        30s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(scannerVectors().empty());
    EXPECT_EQ(lib.exec(&count, "CmdStopMark", 0, NULL), 1);
    mark.join();
}

// The project named at start is loaded and announced on MQTT under the
// machine name of the machine settings; marked by the menu's silent mark, the
// run reports its states.
TEST_F(CHostMarkingTest, StartUpProjectAndRunAreAnnouncedUnderTheMachineName) {
    skrvtest::MosquittoBroker broker;
    if (!skrvtest::MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    if (!fs::exists("/usr/bin/mosquitto_sub")) GTEST_SKIP() << "mosquitto_sub is not installed";
    std::string why;
    ASSERT_TRUE(broker.start(&why)) << why;
    writeMachineSettings("line-7", broker.port());

    // The subscriber: every message with its topic, one a line, and its
    // debug lines, which tell when the broker has taken the subscription
    // (line-buffered, so that they reach the file at once).
    const fs::path received = base / "mqtt.txt";
    const std::string command = "timeout 90 stdbuf -oL /usr/bin/mosquitto_sub -d -h 127.0.0.1 -p " +
                                std::to_string(broker.port()) + " -t '/production/line/#' -v > " + received.string() +
                                " 2>&1 & echo $!";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int pid = 0;
    ASSERT_EQ(std::fscanf(pipe, "%d", &pid), 1);
    pclose(pipe);
    ASSERT_TRUE(waitFor([&] { return readFile(received).find("SUBACK") != std::string::npos; }, 30s))
        << readFile(received);

    // A project with a square, saved by the engine itself.
    const fs::path project = base / "square.skrvp";
    fs::copy_file(SQUARE_PROJECT, project);
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitProjFilePath", project.c_str(),
                       "InitResCallback2", &onResult, NULL),
              1);
    EXPECT_TRUE(sawEvent(SKRV_EVENT_PROJECT_LOADED, 1));
    // The menu's silent mark, by its menu id.
    ASSERT_EQ(lib.menuFct(1026), 1);
    ASSERT_TRUE(waitFinished());
    // The state was READY before the run too: wait for the READY that
    // follows the run's MARKING, which the broker relays after its cycle time.
    const bool seen = waitFor(
        [&] {
            const std::string text = readFile(received);
            const size_t run = text.find("/production/line/line-7/state/ MARKING");
            return run != std::string::npos &&
                   text.find("/production/line/line-7/state/ READY", run) != std::string::npos;
        },
        30s);
    kill(pid, SIGTERM);
    const std::string text = readFile(received);
    EXPECT_TRUE(seen) << text;
    EXPECT_NE(text.find("/production/line/line-7/project/ square"), std::string::npos) << text;
    const size_t marking = text.find("/production/line/line-7/state/ MARKING");
    const size_t cycle = text.find("/production/line/line-7/ctime/ ");
    const size_t ready = text.find("/production/line/line-7/state/ READY", marking);
    EXPECT_NE(marking, std::string::npos) << text;
    EXPECT_NE(cycle, std::string::npos) << text;
    EXPECT_NE(ready, std::string::npos) << text;
    EXPECT_LT(marking, cycle);
    // The product stays the project the start loaded.
    EXPECT_LT(text.rfind("/project/ .skrvdefault"), text.rfind("/project/ square")) << text;
    EXPECT_EQ(text.find(std::string("/production/line/") + "localhost"), std::string::npos);

    // The square of the project was marked.
    std::set<std::pair<long, long>> marked;
    for (const vectorBlock &b : scannerVectors())
        for (const auto &p : b.points) marked.insert({p[0], p[1]});
    EXPECT_TRUE(marked.count({-5000L, -5000L}) && marked.count({5000L, 5000L}));
}

// A project that cannot be loaded is shown to the user as start-up errors
// are, and the start goes on with an empty project.
TEST_F(CHostMarkingTest, AMissingStartUpProjectIsShownInAnErrorBox) {
    skrvtest::MessageBoxRecorder boxes;
    const fs::path missing = base / "no-such.skrvp";
    int count = 0;
    ASSERT_EQ(
        lib.init(&count, "InitShowUI", 128, "InitProjFilePath", missing.c_str(), "InitResCallback2", &onResult, NULL),
        1);
    EXPECT_TRUE(sawEvent(SKRV_EVENT_PROJECT_LOADED, 1003));
    bool shown = false;
    for (const ruvoMessageBoxCall &call : boxes.calls()) {
        if (call.caption != "Error") continue;
        EXPECT_TRUE(call.shown);
        EXPECT_NE(call.message.Find(wxString::FromUTF8(missing.c_str())), wxNOT_FOUND);
        EXPECT_NE(call.message.Find("Could not open file!"), wxNOT_FOUND);
        shown = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(lib.active(), 1);
}

// Lines of the simulator log text that hold every one of the given pieces.
size_t linesWith(const std::string &text, std::initializer_list<const char *> pieces) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        bool all = true;
        for (const char *piece : pieces) all = all && line.find(piece) != std::string::npos;
        n += all;
    }
    return n;
}

// The scanner's vector blocks: counted from the raw log, which grows to
// tens of megabytes here, so the poll is slower than waitFor's.
size_t vectorBlocksIn(const fs::path &log) {
    const std::string text = readFile(log);
    const std::string needle = "\"ev\":\"block\",\"input\":7,\"type\":7,\"sub\":2,";
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

bool pollFor(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

void stopFromHostThread() {
    std::thread([] {
        int count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdStopMark", 0, NULL), 1);
    }).join();
}

// An 80 x 80 mm square hatched 0.01 mm apart: 8,000 lines, minutes of work
// for a head that hand-shakes every block.
void createBigHatchedSquare() {
    unsigned rect = 0, hatch = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -40000, "Y", -40000, "X", 40000, "Y", 40000, NULL), 1);
    ASSERT_EQ(lib.create(&hatch, "AddHatch", int(rect), "Distance", 10, NULL), 1);
}

// A head that hand-shakes every block over a slow link (each report comes
// 5 ms late, a stop does not shorten that): stopped after 2,000 blocks, it
// still works through what it had queued for seconds before it answers the
// stopped run's stream end.
void stopARunMidway(const fs::path &log) {
    clearEvents();
    const size_t before = vectorBlocksIn(log);
    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(pollFor([&] { return vectorBlocksIn(log) >= before + 2000; }, 60s));
    stopFromHostThread();
    ASSERT_TRUE(waitFor([] { return eventResult(SKRV_EVENT_RUN_RESULT) >= 0; }, 30s));
}

// Silent marks of a head that hand-shakes every block: a stopped run ends as
// stopped (26, in its result and its stopped event) wherever the stop finds
// it, and reads as running until it has told that; one stop does not change
// how a later run is waited for: left alone, it is told done only after the
// head has answered its stream end.
TEST_F(CHostMarkingTest, StoppedRunsEndAsStoppedAndALaterRunWaitsForTheHeadsAnswer) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "handshake=all;busyms=20;lagms=5", 1);
    ASSERT_EQ(start(), 1);
    ASSERT_NO_FATAL_FAILURE(createBigHatchedSquare());
    const fs::path log = sim / "sim_log.jsonl";

    // Stopped while its vectors go out.
    ASSERT_NO_FATAL_FAILURE(stopARunMidway(log));
    EXPECT_EQ(eventResult(SKRV_EVENT_RUN_RESULT), RUVO_ERROR_STOPPED);
    EXPECT_EQ(eventResult(SKRV_EVENT_RUN_STOPPED), RUVO_ERROR_STOPPED);
    EXPECT_EQ(finishedAtRunResult(), 0);
    EXPECT_TRUE(waitFinished());

    // Stopped as soon as it has begun, while it waits for the head to answer
    // the stream end of the run before: the stop ends that wait too.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        clearEvents();
        ASSERT_EQ(lib.uiCmd(3016), 1);
        ASSERT_TRUE(waitFor([] { return sawEvent(SKRV_EVENT_RUN_STARTED, 1); }, 30s));
        stopFromHostThread();
        ASSERT_TRUE(waitFor([] { return eventResult(SKRV_EVENT_RUN_RESULT) >= 0; }, 30s));
        EXPECT_EQ(eventResult(SKRV_EVENT_RUN_RESULT), RUVO_ERROR_STOPPED);
        EXPECT_EQ(eventResult(SKRV_EVENT_RUN_STOPPED), RUVO_ERROR_STOPPED);
        EXPECT_EQ(finishedAtRunResult(), 0);
        EXPECT_TRUE(waitFinished());
    }

    // A small run left alone, while the head still works through the first
    // run's blocks: it is told done only once the head has answered its own
    // stream end.
    int count = 0;
    ASSERT_EQ(lib.exec(&count, "CmdDeleteAllEnt", 1, NULL), 1);
    unsigned rect = 0, hatch = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -10000, "Y", -10000, "X", 10000, "Y", 10000, NULL), 1);
    ASSERT_EQ(lib.create(&hatch, "AddHatch", int(rect), "Distance", 1000, NULL), 1);
    clearEvents();
    keepLogAtResult = true;
    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFor([] { return eventResult(SKRV_EVENT_RUN_RESULT) >= 0; }, 180s));
    EXPECT_EQ(eventResult(SKRV_EVENT_RUN_RESULT), 1);
    std::string atResult;
    {
        std::lock_guard<std::mutex> lock(eventLock);
        atResult = logAtResult;
    }
    // The run's stream end names its job; the head's idle report names it back.
    std::string job;
    std::istringstream in(atResult);
    for (std::string line; std::getline(in, line);)
        if (chost::logField(line, "dev") == "scanner" && chost::logField(line, "ev") == "block" &&
            chost::logField(line, "sub") == "3" && chost::logField(line, "p1") != "0")
            job = chost::logField(line, "p1");
    ASSERT_FALSE(job.empty());
    const std::string answer = "\"p1\":" + job + ",";
    EXPECT_EQ(linesWith(atResult, {"\"dev\":\"scanner\"", "\"ev\":\"report\"", "\"sub\":3,", answer.c_str()}), 1u)
        << "the host heard \"done\" before the head answered the stream end of job " << job;
    EXPECT_TRUE(waitFinished());
}

// The host's exit from another thread while a run waits for the head: the
// run ends at the exit's stop, and a call that comes while the exit goes on
// answers as it does after the exit, never 1 into an engine that is ending.
TEST_F(CHostMarkingTest, CallsDuringAnExitAnswerAsAfterIt) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "handshake=all;busyms=20;lagms=5", 1);
    ASSERT_EQ(start(), 1);
    ASSERT_NO_FATAL_FAILURE(createBigHatchedSquare());
    const fs::path log = sim / "sim_log.jsonl";
    ASSERT_NO_FATAL_FAILURE(stopARunMidway(log));
    // The next run waits for the head's answer when the exit comes.
    clearEvents();
    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFor([] { return sawEvent(SKRV_EVENT_RUN_STARTED, 1); }, 30s));
    auto headStops = [&] {
        return linesWith(readFile(log), {"\"dev\":\"scanner\"", "\"ev\":\"num\"", "\"input\":6,\"value\":0}"});
    };
    const size_t stopsBefore = headStops();
    std::thread exiting([] { lib.exit(); });
    // The exit has begun once it stopped the head.
    const bool begun = pollFor([&] { return headStops() > stopsBefore; }, 30s);
    unsigned during = 0;
    const int rcDuring = lib.create(&during, "PriRectangle", 0, "X", 0, "Y", 0, "X", 1000, "Y", 1000, NULL);
    const unsigned char finishedDuring = lib.finished();
    exiting.join();
    ASSERT_TRUE(begun);
    unsigned after = 0;
    const int rcAfter = lib.create(&after, "PriRectangle", 0, "X", 0, "Y", 0, "X", 1000, "Y", 1000, NULL);
    EXPECT_NE(rcDuring, 1);
    EXPECT_EQ(rcDuring, rcAfter);
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(finishedDuring, lib.finished());
}

// A silent mark whose devices cannot be opened (the card refuses its
// start). While the engine tries, in the user-interface command and again
// in the mark command, the run has not ended: the finished query never
// reads 1 before the run-ended event, and a host's open command that comes
// during the failing opening answers what that opening comes to, never 1.
TEST_F(CHostMarkingTest, AFailingOpeningNeverReadsAsFinishedOrOpen) {
    setenv("SKRV_SIM_CONFIG_SCANNER", "init=3", 1);
    std::mutex lock;
    std::vector<int> readings;  // the finished query while an opening fails
    std::atomic<bool> armed{false};
    std::atomic<int> openRc{-1};
    std::thread opener;
    ruvoMessageBoxSetTestHook([&](const ruvoMessageBoxCall &call) {
        if (!armed || !call.shown) return ruvoMessageBoxDefaultAnswer(call.style);
        const int finished = lib.finished();
        size_t n;
        {
            std::lock_guard<std::mutex> guard(lock);
            readings.push_back(finished);
            n = readings.size();
        }
        // The opening of the mark command: a host asks for the devices now.
        if (n == 2) {
            opener = std::thread([&] {
                int count = 0;
                openRc = lib.exec(&count, "CmdOpenDevs", 0, NULL);
            });
            // A command that waits for this opening cannot answer before it ends.
            waitFor([&] { return openRc >= 0; }, 2s);
        }
        return ruvoMessageBoxDefaultAnswer(call.style);
    });
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 128, "InitPostDefault", 1, "InitResCallback2", &onResult, NULL), 1);
    armed = true;
    EXPECT_EQ(lib.uiCmd(3016), 1);  // handed over, not waited for
    // The host polls until the run tells its end.
    bool readOne = false;
    while (!sawEvent(SKRV_EVENT_RUN_ENDED, 3) && lib.finished() != 255) {
        readOne = readOne || lib.finished() == 1;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(readOne);
    EXPECT_TRUE(waitFor([] { return sawEvent(SKRV_EVENT_RUN_ENDED, 3); }, 30s));
    EXPECT_TRUE(waitFor([&] { return openRc >= 0; }, 30s));
    if (opener.joinable()) opener.join();
    armed = false;
    ruvoMessageBoxSetTestHook(nullptr);
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_GE(readings.size(), 2u);
        for (int r : readings) EXPECT_NE(r, 1);
    }
    EXPECT_EQ(openRc, RUVO_ERROR_NO_DEVICE);
    EXPECT_EQ(lib.finished(), 255);
}

}  // namespace
