// A wxWidgets host: the engine starts inside the host's application and runs
// its start-up in the host's GUI thread.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> events;
std::thread::id callbackThread;

void onResult(int code, int a, int, int, int, double, void *, void *) {
    // The new project's elements (28) and its reset (19) are not watched here.
    if (code == 28 || code == 19) return;
    events.push_back(code * 1000 + a);
    callbackThread = std::this_thread::get_id();
}

class WxHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path home = fs::path(skrvtest::outDir("wx_host")) / "home";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        events.clear();
    }
    void TearDown() override { skrv_exit_if(); }
};

TEST_F(WxHostTest, StartsInTheHostsThreadAndEndsRepeatedly) {
    ASSERT_NE(wxTheApp, nullptr);
    wxAppConsole *hostApp = wxTheApp;
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "wxApp", wxTheApp, "InitResCallback2", &onResult, NULL), 1);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(skrv_is_active(), 1);
        EXPECT_EQ(events, std::vector<int>{SKRV_EVENT_ENGINE_STARTED * 1000 + 1});
        EXPECT_EQ(callbackThread, std::this_thread::get_id());
        events.clear();
        skrv_exit_if();
        EXPECT_EQ(skrv_is_active(), 0);
        EXPECT_EQ(wxTheApp, hostApp);  // the host's application is untouched
        EXPECT_TRUE(wxTheApp->IsMainLoopRunning());
    }
}

// A wxWidgets host gets the start-up's own result.
TEST_F(WxHostTest, FailedProjectLoadAbortsWithNine) {
    int count = 0;
    EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitCustomOperation", 1, "InitProjFilePath",
                           "/nonexistent/p.skrvp", NULL),
              RUVO_ERROR_UNDEFINED);
}

}  // namespace
