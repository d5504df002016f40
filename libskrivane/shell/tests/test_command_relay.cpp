// Named commands from host threads into a running engine with its own GUI
// thread: the commands that need the GUI thread cross into it through the
// canvas command relay, and every caller gets its own result.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/namedCommands.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::thread::id guiThread;

struct seenEvent {
    int code, b;
    std::thread::id thread;
};
std::mutex eventLock;
std::vector<seenEvent> events;
// What a host callback does on selection events, and what it got back.
std::atomic<bool> reenterOnSelection{false};
std::atomic<int> reentryResult{0}, reentryType{0};

void onResult(int code, int, int b, int, int, double, void *, void *) {
    if (code == SKRV_EVENT_ELEMENT_NEW) return;
    {
        std::lock_guard<std::mutex> lock(eventLock);
        events.push_back({code, b, std::this_thread::get_id()});
    }
    if (code == SKRV_EVENT_SELECTION && reenterOnSelection) {
        // A host asking the engine again from inside its callback.
        int count = 0, type = 0;
        reentryResult = skrv_exec_cmds(&count, "CmdGetType", &type, NULL);
        reentryType = type;
    }
}

std::vector<seenEvent> takeEvents() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<seenEvent> out;
    out.swap(events);
    return out;
}

// Runs fn in a host thread of its own and gives up (failing the test) when
// it does not end in time: a deadlock must not hang the test program.
template <typename F>
void inHostThread(F fn, std::chrono::seconds limit = 60s) {
    auto task = std::make_shared<std::packaged_task<void()>>(fn);
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "host thread did not finish: deadlock";
        std::fflush(nullptr);
        _exit(3);
    }
    done.get();
}

entityPrimary *square(entityGroup *parent, double x, double y, double side, const wxString &name) {
    projectData *project = projectDataPtr;
    auto *e = new entityPrimary(engineInitPtr, project, parent);
    const drvx_point points[] = {
        {x, y, 0, 0}, {x + side, y, 0, 0}, {x + side, y + side, 0, 0}, {x, y + side, 0, 0}, {x, y, 0, DRVX_POINT_LAST}};
    e->geometry = drvx_geom_realloc(nullptr, 5);
    std::memcpy(e->geometry, points, sizeof points);
    e->pointCount = 5;
    e->name = name;
    parent->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    parent->updateBoundingBox(nullptr);
    return e;
}

class RelayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path home = fs::path(skrvtest::outDir("command_relay")) / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitResCallback2", &onResult, NULL), 1);
        runInEngineThread([] { guiThread = std::this_thread::get_id(); });
        ASSERT_NE(guiThread, std::this_thread::get_id());
    }
    static void TearDownTestSuite() { skrv_exit_if(); }

    void SetUp() override {
        ASSERT_EQ(skrv_is_active(), 1);
        // A fresh project for every test (the test hook works in the GUI thread).
        runInEngineThread([] {
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            projectDataPtr->selectionGroup->forgetChildren();
            projectDataPtr->rootGroup->removeAllChildren(true);
        });
        commandState() = namedCommandState{};
        reenterOnSelection = false;
        takeEvents();
    }

    // Builds elements through the model in the GUI thread.
    void build(const std::function<void(entityGroup *root)> &fn) {
        runInEngineThread([&] {
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            fn(projectDataPtr->rootGroup);
        });
    }
};

TEST_F(RelayTest, HostThreadDrivesTheEngine) {
    int squareUid = 0, pairUid = 0, leftUid = 0, rightUid = 0;
    build([&](entityGroup *root) {
        squareUid = static_cast<int>(square(root, 0, 0, 10, "Square")->uid);
        auto *pair = new entityGroup(engineInitPtr, projectDataPtr, root, false);
        pair->name = "Pair";
        root->addChild(pair, nullptr, false, false);
        leftUid = static_cast<int>(square(pair, 20, -10, 5, "Left")->uid);
        rightUid = static_cast<int>(square(pair, 40, 0, 5, "Right")->uid);
        pairUid = static_cast<int>(pair->uid);
    });
    inHostThread([&] {
        int count = 0, x = 1, y = 1, w = 0, size = 0, selected = 0;
        // Select all and read where it is.
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", -1, "CmdGetPosX", &x, "CmdGetPosY", &y, "CmdGetSizeX", &w, NULL),
                  RUVO_OK);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 10000);
        EXPECT_EQ(w, 450000);
        // Scale the 10 mm square by 2.5 to 25 mm, and select it (that goes through the GUI thread).
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", squareUid, "CmdSetScaleX", 2500000, "CmdGetSizeX", &size,
                                 "CmdSetSelEnt", 1, "CmdIsSelEnt", &selected, NULL),
                  RUVO_OK);
        EXPECT_EQ(size, 250000);
        EXPECT_EQ(selected, 1);

        // Names and uids, in both encodings, and a new name.
        std::vector<std::string> names;
        std::vector<int> uids;
        char name[64];
        for (int i = 0; skrv_list_element_names(i, name, sizeof name) == RUVO_OK; ++i) {
            names.push_back(name);
            int uid = 0;
            EXPECT_EQ(skrv_list_element_uids(i, &uid), RUVO_OK);
            uids.push_back(uid);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Square", "Pair", "Left", "Right"}));
        EXPECT_EQ(uids, (std::vector<int>{squareUid, pairUid, leftUid, rightUid}));
        const char *renamed = "Quadrat \xC3\xA4\xE2\x82\xAC";  // "Quadrat ä€"
        ASSERT_EQ(skrv_set_element_name_utf8(squareUid, renamed, static_cast<int>(std::strlen(renamed))), RUVO_OK);
        ASSERT_EQ(skrv_get_element_name_utf8(squareUid, name, sizeof name), RUVO_OK);
        EXPECT_STREQ(name, renamed);
        ASSERT_EQ(skrv_get_element_name(squareUid, name, sizeof name), RUVO_OK);
        EXPECT_STREQ(name, "Quadrat \xE4?");
        int uid = 0;
        ASSERT_EQ(skrv_get_element_uid_utf8(renamed, &uid), RUVO_OK);
        EXPECT_EQ(uid, squareUid);
        ASSERT_EQ(skrv_set_element_name(rightUid, "Rechts", 6), RUVO_OK);
        ASSERT_EQ(skrv_get_element_uid("Rechts", &uid), RUVO_OK);
        EXPECT_EQ(uid, rightUid);
        ASSERT_EQ(skrv_list_element_subuids(1, pairUid, &uid), RUVO_OK);
        EXPECT_EQ(uid, rightUid);

        // 51 commands: fifty run, the count says where the call stopped.
        int xs[48] = {};
        const int rc = skrv_exec_cmds(
            &count, "CmdSelEnt", leftUid, "CmdSetPosX", 1000, "CmdGetPosX", &xs[0], "CmdGetPosX", &xs[1], "CmdGetPosX",
            &xs[2], "CmdGetPosX", &xs[3], "CmdGetPosX", &xs[4], "CmdGetPosX", &xs[5], "CmdGetPosX", &xs[6],
            "CmdGetPosX", &xs[7], "CmdGetPosX", &xs[8], "CmdGetPosX", &xs[9], "CmdGetPosX", &xs[10], "CmdGetPosX",
            &xs[11], "CmdGetPosX", &xs[12], "CmdGetPosX", &xs[13], "CmdGetPosX", &xs[14], "CmdGetPosX", &xs[15],
            "CmdGetPosX", &xs[16], "CmdGetPosX", &xs[17], "CmdGetPosX", &xs[18], "CmdGetPosX", &xs[19], "CmdGetPosX",
            &xs[20], "CmdGetPosX", &xs[21], "CmdGetPosX", &xs[22], "CmdGetPosX", &xs[23], "CmdGetPosX", &xs[24],
            "CmdGetPosX", &xs[25], "CmdGetPosX", &xs[26], "CmdGetPosX", &xs[27], "CmdGetPosX", &xs[28], "CmdGetPosX",
            &xs[29], "CmdGetPosX", &xs[30], "CmdGetPosX", &xs[31], "CmdGetPosX", &xs[32], "CmdGetPosX", &xs[33],
            "CmdGetPosX", &xs[34], "CmdGetPosX", &xs[35], "CmdGetPosX", &xs[36], "CmdGetPosX", &xs[37], "CmdGetPosX",
            &xs[38], "CmdGetPosX", &xs[39], "CmdGetPosX", &xs[40], "CmdGetPosX", &xs[41], "CmdGetPosX", &xs[42],
            "CmdGetPosX", &xs[43], "CmdGetPosX", &xs[44], "CmdGetPosX", &xs[45], "CmdGetPosX", &xs[46], "CmdGetPosX",
            &xs[47], "CmdSetPosX", 99000, NULL);
        EXPECT_EQ(rc, RUVO_OK);
        EXPECT_EQ(count, 50);
        for (int v : xs) EXPECT_EQ(v, 1000);
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", &x, NULL), RUVO_OK);
        EXPECT_EQ(x, 1000);  // the 51st never ran
        // A failure stops the list at its position.
        EXPECT_EQ(skrv_exec_cmds(&count, "CmdGetPosX", &x, "CmdSelEnt", 999999, "CmdGetPosX", &x, NULL),
                  RUVO_ERROR_INVALID_INPUT);
        EXPECT_EQ(count, 2);
    });
    // The selection changed in the GUI thread, which told the host.
    bool selectionSeen = false;
    for (const seenEvent &e : takeEvents())
        if (e.code == SKRV_EVENT_SELECTION) {
            selectionSeen = true;
            EXPECT_EQ(e.b, squareUid);
            EXPECT_EQ(e.thread, guiThread);
        }
    EXPECT_TRUE(selectionSeen);
}

TEST_F(RelayTest, WorkerWaitsForTheGuiThreadAndUnknownIdsAnswer) {
    commandRelay &relay = canvasCommandRelay();
    std::thread::id ranIn;
    relay.setHandler(TOOLBAR_CMD_SAVE_PAYLOAD, [&](commandRelay::command &c) {
        ranIn = std::this_thread::get_id();
        EXPECT_EQ(c.text, "/tmp/payload.skrvp");
        return 0;  // 0 is a result like any other
    });
    relay.setHandler(TOOLBAR_CMD_GET_EST_MARK_TIME, [](commandRelay::command &c) {
        c.value = 4321;
        return 1;
    });
    inHostThread([&] {
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PAYLOAD, wxString("/tmp/payload.skrvp")), 0);
        EXPECT_EQ(ranIn, guiThread);
        int estimate = 0;
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_GET_EST_MARK_TIME, &estimate), 1);
        EXPECT_EQ(estimate, 4321);
        // An id that nothing handles answers instead of blocking its caller
        // (only a hang takes 30 s).
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(relay.execute(2006, wxString("x")), RUVO_ERROR_INVALID_INPUT);
        EXPECT_EQ(relay.execute(1099, static_cast<void *>(nullptr)), RUVO_ERROR_INVALID_INPUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        // Element-tree work runs in the GUI thread too.
        std::thread::id workIn;
        EXPECT_EQ(relay.run([&] {
            workIn = std::this_thread::get_id();
            return 1;
        }),
                  1);
        EXPECT_EQ(workIn, guiThread);
    });
    // In the GUI thread the command runs within the call.
    runInEngineThread([&] {
        ranIn = std::thread::id();
        EXPECT_EQ(relay.execute(TOOLBAR_CMD_SAVE_PAYLOAD, wxString("/tmp/payload.skrvp")), 0);
        EXPECT_EQ(ranIn, guiThread);
    });

    // The asynchronous form returns before its command ran.
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    std::promise<int> ran;
    relay.setHandler(TOOLBAR_CMD_MARK_SLICE, [&](commandRelay::command &c) {
        release.wait();
        ran.set_value(c.value);
        return 1;
    });
    inHostThread([&] { relay.executeAsync(TOOLBAR_CMD_MARK_SLICE, nullptr, 17); });
    released.set_value();
    std::future<int> value = ran.get_future();
    ASSERT_EQ(value.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(value.get(), 17);
    for (int id : {int(TOOLBAR_CMD_SAVE_PAYLOAD), int(TOOLBAR_CMD_GET_EST_MARK_TIME), int(TOOLBAR_CMD_MARK_SLICE)})
        relay.setHandler(id, nullptr);
}

// Several host threads and the GUI thread send commands at once; each gets
// the results of its own commands and nothing deadlocks.
TEST_F(RelayTest, ManyHostThreadsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 60;
    std::vector<int> uids(kThreads);
    build([&](entityGroup *root) {
        for (int i = 0; i < kThreads; ++i)
            uids[i] = static_cast<int>(square(root, 20.0 * i, 0, 10, wxString::Format("E%d", i))->uid);
    });
    std::atomic<int> failures{0};
    std::atomic<bool> stopGui{false};
    std::atomic<int> guiLists{0};
    std::promise<void> guiStopped;
    // The GUI thread sends lists of its own between the relayed commands,
    // holding the tree's lock; each round queues the next until it is told
    // to stop.
    std::function<void()> guiRound = [&] {
        if (stopGui) {
            guiStopped.set_value();
            return;
        }
        // As a host callback inside a change of the tree would: with the tree's lock held.
        ruvoMutexLocker lock(projectDataPtr->entityMutex);
        int count = 0, x = 0;
        if (skrv_exec_cmds(&count, "CmdSelEnt", uids[0], "CmdGetPosX", &x, NULL) != RUVO_OK || x != 0) ++failures;
        ++guiLists;
        if (!postToEngineThread(guiRound)) guiStopped.set_value();
    };
    ASSERT_TRUE(postToEngineThread(guiRound));
    inHostThread([&] {
        std::vector<std::thread> hosts;
        for (int t = 0; t < kThreads; ++t)
            hosts.emplace_back([&, t] {
                commandRelay &relay = canvasCommandRelay();
                for (int round = 0; round < kRounds; ++round) {
                    int count = 0, x = -1, w = -1, selected = -1, uid = 0;
                    const int rc =
                        skrv_exec_cmds(&count, "CmdSelEnt", uids[t], "CmdSetSelEnt", 0, "CmdSetSelEnt", 1,
                                       "CmdIsSelEnt", &selected, "CmdSetPosX", 20000 * t + 1000 * (round % 3),
                                       "CmdGetPosX", &x, "CmdGetSizeX", &w, "CmdSetPosX", 20000 * t, NULL);
                    if (rc != RUVO_OK || count != 8 || x != 20000 * t + 1000 * (round % 3) || w != 100000 ||
                        selected != 1)
                        ++failures;
                    if (relay.execute(2006, static_cast<void *>(nullptr)) != RUVO_ERROR_INVALID_INPUT) ++failures;
                    char name[16];
                    if (skrv_get_element_name(uids[t], name, sizeof name) != RUVO_OK ||
                        std::string(name) != "E" + std::to_string(t))
                        ++failures;
                    if (skrv_get_element_uid(name, &uid) != RUVO_OK || uid != uids[t]) ++failures;
                }
            });
        for (std::thread &h : hosts) h.join();
    });
    stopGui = true;
    ASSERT_EQ(guiStopped.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(guiLists.load(), 0);
}

// A host callback that the GUI thread calls while it runs a host thread's
// command may call the engine again.
TEST_F(RelayTest, CallbackReentersWhileItsCommandRuns) {
    int uid = 0;
    build([&](entityGroup *root) { uid = static_cast<int>(square(root, 0, 0, 10, "A")->uid); });
    reenterOnSelection = true;
    inHostThread([&] {
        int count = 0;
        EXPECT_EQ(skrv_exec_cmds(&count, "CmdSelEnt", uid, "CmdSetSelEnt", 1, NULL), RUVO_OK);
    });
    EXPECT_EQ(reentryResult.load(), RUVO_OK);
    EXPECT_EQ(reentryType.load(), ENTITY_TYPE_PRIMARY);
}

// Last: the engine's loop ends while a caller waits for a queued command.
// The caller comes back with a code instead of waiting for ever.
TEST_F(RelayTest, LoopEndingReleasesWaitingCallers) {
    commandRelay &relay = canvasCommandRelay();
    std::promise<void> entered;
    relay.setHandler(TOOLBAR_CMD_SEND_DATA, [&](commandRelay::command &) {
        entered.set_value();
        // Give the second caller time to queue its command, then end the loop.
        std::this_thread::sleep_for(300ms);
        wxTheApp->ExitMainLoop();
        return 1;
    });
    relay.setHandler(TOOLBAR_CMD_WRITE_DATA, [](commandRelay::command &) { return 5; });
    std::atomic<int> second{-1};
    std::thread first([&] { relay.execute(TOOLBAR_CMD_SEND_DATA, static_cast<void *>(nullptr)); });
    entered.get_future().wait();
    inHostThread([&] { second = relay.execute(TOOLBAR_CMD_WRITE_DATA, wxString()); }, 30s);
    first.join();
    // Either the loop still ran it on its way out, or the caller took it back.
    EXPECT_TRUE(second == RUVO_ERROR_NO_RESOURCES || second == 5) << second;
    relay.setHandler(TOOLBAR_CMD_SEND_DATA, nullptr);
    relay.setHandler(TOOLBAR_CMD_WRITE_DATA, nullptr);
}

}  // namespace
