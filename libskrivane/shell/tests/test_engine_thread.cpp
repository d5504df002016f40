// The engine's own GUI thread, seen from inside the engine.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "model/debug_log.h"
#include "settings/engine_init_data.h"
#include "shell/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

std::mutex eventLock;
std::vector<int> events;

void onResult(int code, int, int, int, int, double) {
    // The new project's elements (28) and its reset (19) are not watched here.
    if (code == 28 || code == 19) return;
    std::lock_guard<std::mutex> lock(eventLock);
    events.push_back(code);
}

std::vector<int> takeEvents() {
    std::lock_guard<std::mutex> lock(eventLock);
    std::vector<int> out;
    out.swap(events);
    return out;
}

bool waitUntil(const std::function<bool()> &done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class EngineThreadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path home = fs::path(skrvtest::outDir("engine_thread")) / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void SetUp() override {
        takeEvents();
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitResCallback", &onResult, NULL), 1);
        ASSERT_EQ(skrv_is_active(), 1);
        ASSERT_EQ(takeEvents(), std::vector<int>{SKRV_EVENT_ENGINE_STARTED});
    }
    void TearDown() override { skrv_exit_if(); }
};

TEST_F(EngineThreadTest, WindowsLiveInTheEngineThread) {
    std::thread::id first, second;
    bool isMain = false;
    runInEngineThread([&] {
        first = std::this_thread::get_id();
        isMain = wxThread::IsMain();
    });
    runInEngineThread([&] { second = std::this_thread::get_id(); });
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(isMain);  // wxWidgets counts the engine's thread as its GUI thread
}

// Closing the engine's frame ends the engine's own loop and tells the host;
// the process goes on, and the host ends the engine as usual.
TEST_F(EngineThreadTest, FrameCloseEndsTheLoopNotTheProcess) {
    runInEngineThread(endEngineFromFrame);
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 3000));
    EXPECT_EQ(takeEvents(), std::vector<int>{SKRV_EVENT_ENGINE_ENDED});
    EXPECT_EQ(skrv_exit_if(), 1);
    // A new start after that works.
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    EXPECT_EQ(skrv_is_active(), 1);
}

// The host may end the engine from inside the engine's own thread (from a
// callback); the thread then leaves on its own and a new start waits for it.
TEST_F(EngineThreadTest, ExitFromInsideTheEngineThread) {
    runInEngineThread([] { skrv_exit_if(); });
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }, 3000));
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    EXPECT_EQ(skrv_is_active(), 1);
}

// Exit races with writers in other threads: the log's lock survives.
TEST_F(EngineThreadTest, LogWritersDuringExit) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&stop, t] {
            while (!stop) writeLog(1, "writer %d", t);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    skrv_exit_if();
    int count = 0;
    EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    stop = true;
    for (auto &w : writers) w.join();
}

}  // namespace
