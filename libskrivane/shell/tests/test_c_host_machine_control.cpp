// Silent runs of machine-control elements as a plain host meets them: the
// engine loaded with dlopen and started with the default-settings project,
// the serial-port element made by its tool and set by keys, a delay made by
// keys, runs started by the silent-mark id, and the run's state read through
// the finished query and the result events. A pseudo terminal stands in for
// the serial device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cHostSupport.h"
#include "pseudoTerminal.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using chost::waitFor;

chost::engineLib lib;
int (*modifyElement)(int, unsigned *, ...) = nullptr;

struct event {
    int code, a;
};
std::mutex eventLock;
std::vector<event> events;

void onResult(int code, int a, int, int, int, double, void *, void *) {
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back({code, a});
}

// The results the run-result events carried, in order.
std::vector<int> runResults() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<int> out;
    for (const event &e : events)
        if (e.code == SKRV_EVENT_RUN_RESULT) out.push_back(e.a);
    return out;
}

class CHostMachineControlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
        modifyElement = reinterpret_cast<int (*)(int, unsigned *, ...)>(dlsym(lib.handle, "skrv_modify_element"));
        ASSERT_TRUE(lib.init && lib.exit && lib.exec && lib.create && lib.uiCmd && lib.finished && lib.listUids &&
                    modifyElement);
    }
    static void TearDownTestSuite() {
        if (lib.exit) lib.exit();
    }

    void SetUp() override {
        ASSERT_NE(lib.handle, nullptr);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        base = fs::path(skrvtest::outDir("c_host_machine_control")) / name;
        chost::freshFolders(base, &home, &sim);
        // Machine settings of an earlier start: no safety warning, no smart
        // interface.
        std::vector<uint8_t> image(20672, 0);
        const int32_t machineFlags = 0x10, links = 0x1;
        std::memcpy(&image[0], &machineFlags, 4);
        std::memcpy(&image[712], &links, 4);
        std::ofstream(home / ".skrvui", std::ios::binary)
            .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        std::lock_guard<std::mutex> lock(eventLock);
        events.clear();
    }
    void TearDown() override { lib.exit(); }

    int start() {
        int count = 0;
        return lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitResCallback2", &onResult, NULL);
    }

    // A serial-port element made by its tool (the kind is not made by keys),
    // writing text to the port at 9600 baud and, with an answer, waiting up
    // to 30 s for it.
    unsigned serialPortElement(const std::string &port, const char *text, const char *answer) {
        int before = 0, count = 0;
        EXPECT_EQ(lib.exec(&count, "CmdGetElemNum", &before, NULL), 1);
        EXPECT_EQ(lib.uiCmd(11013), 1);
        int uid = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                int now = 0, n = 0;
                return lib.exec(&n, "CmdGetElemNum", &now, NULL) == 1 && now == before + 1 &&
                       lib.listUids(before, &uid) == 1;
            },
            30s))
            << "the tool made no element";
        uint8_t params[110] = {};
        std::strncpy(reinterpret_cast<char *>(params), port.c_str(), 95);
        const double baud = 9600;
        std::memcpy(params + 96, &baud, sizeof baud);
        unsigned modified = 0;
        EXPECT_EQ(modifyElement(uid, &modified, "SerialParams", params, "Text", text, "Flags", answer ? 1 : 0,
                                "Timeout", 30000, "InputText", answer ? answer : "", NULL),
                  1);
        return unsigned(uid);
    }

    // Marks silently and waits until the host reads the run as finished.
    void markSilently() {
        ASSERT_EQ(lib.uiCmd(3016), 1);
        ASSERT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s)) << "finished: " << int(lib.finished());
    }

    fs::path base, home, sim;
};

// While the serial-port element waits for its answer the run goes on: the
// host reads it as running and has no result yet. A second silent mark asked
// for meanwhile follows the first instead of running beside it: the port gets
// its text once the first run has ended, and the host reads the runs as
// running until the second has ended too.
TEST_F(CHostMachineControlTest, ARunWaitingForTheSerialAnswerReadsAsRunningUntilItEnds) {
    skrvtest::pseudoTerminal far;
    ASSERT_FALSE(far.port().empty());
    ASSERT_EQ(start(), 1);
    serialPortElement(far.port(), "PING\r", "OK");
    auto pings = [&] {
        size_t n = 0;
        const std::string seen = far.received();
        for (size_t at = seen.find("PING\r"); at != std::string::npos; at = seen.find("PING\r", at + 1)) ++n;
        return n;
    };

    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(waitFor([&] { return pings() == 1; }, 30s)) << "the run sent nothing to the port";
    // The element waits up to 30 s and nobody has answered yet.
    EXPECT_EQ(lib.finished(), 0);
    EXPECT_EQ(lib.uiCmd(3016), 1);
    // A command that waits for the GUI thread: the silent mark posted before
    // it has been taken up.
    std::thread([] { EXPECT_EQ(lib.uiCmd(5001), 1); }).join();
    EXPECT_EQ(lib.finished(), 0);
    EXPECT_TRUE(runResults().empty());
    EXPECT_EQ(pings(), 1u) << "the second run did not wait for the first";

    // The first answer ends the first run; the second then sends its text
    // and waits for its own answer, and all that time the host reads a run.
    far.send("OK\r\n");
    ASSERT_TRUE(waitFor([&] { return pings() == 2; }, 30s)) << "the second run did not follow";
    EXPECT_EQ(runResults(), std::vector<int>{1});
    EXPECT_EQ(lib.finished(), 0);
    far.send("OK\r\n");
    ASSERT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s)) << "the runs did not end";
    EXPECT_EQ(runResults(), (std::vector<int>{1, 1}));
    EXPECT_EQ(pings(), 2u);
}

// A project of machine-control elements only: the run does what they say and
// reports success as any run that did its work, with no box saying that
// nothing was marked. The same element switched off leaves a run with
// nothing to do, which still says so.
TEST_F(CHostMachineControlTest, ARunOfMachineControlElementsOnlyEndsWithSuccess) {
    skrvtest::pseudoTerminal far;
    ASSERT_FALSE(far.port().empty());
    skrvtest::MessageBoxRecorder boxes;
    auto nothingBoxes = [&] {
        size_t n = 0;
        for (const ruvoMessageBoxCall &b : boxes.calls()) n += b.message.Contains("Nothing was marked");
        return n;
    };
    ASSERT_EQ(start(), 1);
    int count = 0;

    // Each row adds to the project of the rows before it.
    struct row {
        const char *project;
        std::function<void()> add;
        std::string sent;    // what reaches the port
        std::string answer;  // what the far side answers once it has
    };
    const std::vector<row> rows = {
        {"a delay",
         [] {
             unsigned uid = 0;
             ASSERT_EQ(lib.create(&uid, "PriDelay", 0, "Delay", 10, NULL), 1);
         },
         "", ""},
        {"a delay and a serial-port element", [&] { serialPortElement(far.port(), "FIRST\r", nullptr); }, "FIRST\r",
         ""},
        {"a delay and two serial-port elements, the second waiting for its answer",
         [&] { serialPortElement(far.port(), "SECOND\r", "GO"); }, "FIRST\rSECOND\r", "GO\r\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.project);
        r.add();
        {
            std::lock_guard<std::mutex> lock(eventLock);
            events.clear();
        }
        const size_t before = far.received().size();
        ASSERT_EQ(lib.uiCmd(3016), 1);
        EXPECT_TRUE(waitFor([&] { return far.received().find(r.sent, before) != std::string::npos; }, 30s))
            << "sent: " << far.received().substr(before);
        if (!r.answer.empty()) far.send(r.answer);
        ASSERT_TRUE(waitFor([] { return lib.finished() == 1; }, 30s)) << "finished: " << int(lib.finished());
        EXPECT_EQ(runResults(), std::vector<int>{1});
        EXPECT_EQ(nothingBoxes(), 0u);
    }

    // Every element switched off: nothing to do, and the run says so.
    const std::string sentBefore = far.received();
    for (int i = 0, uid = 0; lib.listUids(i, &uid) == 1; ++i)
        ASSERT_EQ(lib.exec(&count, "CmdSelEnt", uid, "CmdSetElemFlags", 1, NULL), 1);
    {
        std::lock_guard<std::mutex> lock(eventLock);
        events.clear();
    }
    markSilently();
    EXPECT_EQ(runResults(), std::vector<int>{24});
    EXPECT_EQ(nothingBoxes(), 1u);
    EXPECT_EQ(far.received(), sentBefore);
}

}  // namespace
