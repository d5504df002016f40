// The engine's own GUI thread, seen from inside the engine.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "marking/deviceSettings.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/files/userFile.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_device.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"
#include "shell/startup/engine_lifecycle.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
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

// Waits for done(); the limit only ends a test that hangs, however slow the
// machine is.
bool waitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The engine's files go to a home of the tests, never the user's.
void useTestHome() {
    const fs::path home = fs::path(skrvtest::outDir("engine_thread")) / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
}

class EngineThreadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { useTestHome(); }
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
    EXPECT_TRUE(waitUntil([] { return skrv_is_active() == 0; }));
    EXPECT_EQ(takeEvents(), std::vector<int>{SKRV_EVENT_ENGINE_ENDED});
    EXPECT_EQ(skrv_exit_if(), 1);
    // A new start after that works.
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    EXPECT_EQ(skrv_is_active(), 1);
}

// The host may end the engine from inside the engine's own thread (from a
// callback); the thread then leaves on its own and a new start waits for it.
// The host here starts again the moment the engine says it is no longer
// active, while the old thread may still be taking wxWidgets down: the new
// start must not take the old application for a live one.
TEST_F(EngineThreadTest, ExitFromInsideTheEngineThread) {
    runInEngineThread([] { skrv_exit_if(); });
    // Asked without a pause and without a limit of its own (how long the
    // end takes is skrivane_engine_restart_bench's figure; a hang ends at
    // the test's timeout).
    while (skrv_is_active() != 0) std::this_thread::yield();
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

// Without a display the engine's GUI thread ends before it has a loop: the
// start answers 7 once that thread has ended (in a child process, which has
// never had a display).
TEST(EngineStartWithoutDisplay, AnswersSevenOnceTheGuiThreadHasEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            useTestHome();
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            int count = 0;
            const int rc = skrv_init_if(&count, "InitShowUI", 0, NULL);
            skrv_exit_if();
            std::_Exit(rc);
        },
        ::testing::ExitedWithCode(RUVO_ERROR_NO_RESOURCES), "");
}

// Hosts poll skrv_is_active from a thread of their own while another starts
// and ends the engine (under ThreadSanitizer this shows any unguarded read).
class EngineActivePolling : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { useTestHome(); }
};

TEST_F(EngineActivePolling, AnswersFromAnyThreadDuringStartAndExit) {
    std::atomic<bool> stop{false};
    std::atomic<int> seenActive{0};
    std::thread poller([&] {
        while (!stop) {
            if (skrv_is_active() == 1) ++seenActive;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
        EXPECT_EQ(skrv_is_active(), 1);
        skrv_exit_if();
        EXPECT_EQ(skrv_is_active(), 0);
    }
    stop = true;
    poller.join();
    EXPECT_GT(seenActive.load(), 0);
}

// What the start-up reads from the user's files: the machine settings (a
// first start asks for the language) and the user file.
class StartUpFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::path(skrvtest::outDir("engine_thread")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override { skrv_exit_if(); }
    fs::path home;
};

TEST_F(StartUpFilesTest, FirstStartAsksForTheLanguageAndUsesIt) {
    skrvtest::MessageBoxRecorder boxes;  // no other box of the start-up may wait for an answer
    const fs::path translations = fs::path(engineLibraryDir().utf8_string()) / "translations";
    fs::create_directories(translations);
    std::ofstream(translations / "skrivcore_qe.property") << "Apply = Qe apply\n";

    // Answers every language dialog in the engine's thread with "qe".
    std::atomic<bool> stop{false};
    std::atomic<int> dialogs{0};
    std::thread answer([&] {
        // One dialog is expected: once it is answered the thread stops asking
        // the engine, so no call of it can meet the engine's exit.
        while (!stop && dialogs == 0) {
            if (skrv_is_active() == 1)
                runInEngineThread([&] {
                    for (wxWindow *window : wxTopLevelWindows) {
                        auto *dialog = dynamic_cast<DlgLanguageSettings *>(window);
                        if (!dialog || !dialog->IsModal()) continue;
                        dialog->getChoice()->SetSelection(dialog->getChoice()->FindString("qe"));
                        wxCommandEvent apply(wxEVT_BUTTON, 5102);
                        dialog->GetEventHandler()->ProcessEvent(apply);
                        ++dialogs;
                    }
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    int count = 0;
    EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0x80, NULL), 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(fs::exists(getMachineSettingsPath().utf8_string()));
    runInEngineThread([] {
        EXPECT_EQ(getLanguageCode(projectDataPtr->machine), "qe");
        EXPECT_EQ(translate("Apply"), "Qe apply");
    });
    skrv_exit_if();

    // The settings are there now: no question, the stored language.
    EXPECT_EQ(skrv_init_if(&count, "InitShowUI", 0x80, NULL), 1);
    EXPECT_EQ(dialogs, 1);
    runInEngineThread([] { EXPECT_EQ(translate("Apply"), "Qe apply"); });
    stop = true;
    answer.join();
    fs::remove(translations / "skrivcore_qe.property");
}

TEST_F(StartUpFilesTest, UserFileSwitchesUserManagementOnAndLosesItsClearPasswords) {
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    runInEngineThread([] {
        EXPECT_FALSE(userPrivilegeInfo.userManagementEnabled);
        ASSERT_NE(userList, nullptr);
        EXPECT_EQ(userList->getCount(), 4u);  // the built-in accounts
    });
    skrv_exit_if();

    // A file of an older version, its password in the clear.
    userFileAccount anna;
    anna.loginName = "anna";
    anna.password = "tulip";
    anna.rights = 0x2A000;
    const std::vector<uint8_t> old = buildUserFile({anna});
    const fs::path file = home / "skrvhome.rtdat";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(old.data()), old.size());

    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    runInEngineThread([] {
        EXPECT_TRUE(userPrivilegeInfo.userManagementEnabled);
        ASSERT_EQ(userList->getCount(), 1u);
        UserData *user = userList->findUser("anna");
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(user->hasPasswordHash());
        EXPECT_TRUE(user->checkPassword("tulip"));
    });
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> now((std::istreambuf_iterator<char>(in)), {});
    std::vector<userFileAccount> accounts;
    ASSERT_EQ(parseUserFile(now.data(), now.size(), &accounts), USER_FILE_ACCOUNTS);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].further[0], kPasswordHashMarker);
    EXPECT_NE(accounts[0].password, "tulip");
}

}  // namespace

// The host asks for the default-settings project (here the user's own copy
// of the one the build installs beside the engine, which selects the
// simulated devices); without it the working area of its start keys is taken
// over when it says so.
TEST_F(StartUpFilesTest, DefaultSettingsOrTheStartKeysWorkingArea) {
    fs::copy_file(fs::path(SKRV_LIB_DIR) / ".skrvdefault", home / ".skrvdefault");
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, "InitPostDefault", 1, NULL), 1);
    runInEngineThread(
        [] { EXPECT_EQ(devset::pluginName(projectDataPtr, RUVO_DEVICE_KIND_SCANNER, 0), "sim_scanner"); });
    skrv_exit_if();
    fs::remove(home / ".skrvdefault");

    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0x80000000u, "InitWAX", -40000, "InitWAWidth", 80000, "InitWAHeight",
                           60000, NULL),
              1);
    runInEngineThread([] {
        EXPECT_EQ(projectDataPtr->settings.fieldOffsetX[0], -40000);
        EXPECT_EQ(projectDataPtr->settings.fieldSizeX[0], 80000);
        EXPECT_EQ(projectDataPtr->settings.fieldSizeY[0], 60000);
        EXPECT_TRUE(devset::pluginName(projectDataPtr, RUVO_DEVICE_KIND_SCANNER, 0).empty());
    });
}
