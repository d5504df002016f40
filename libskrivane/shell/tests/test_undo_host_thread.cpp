// A host thread records, counts and forgets undo steps while the engine runs
// its own GUI thread: the steps are written in the GUI thread, the host
// waits for them, and undo's menu command from the host's side restores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "model/elements/entityGroup.h"
#include "model/files/undoSnapshots.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

int steps(const char *name) {
    int count = 0, n = -1;
    const int rc = skrv_exec_cmds(&count, name, &n, NULL);
    return rc == RUVO_OK ? n : -rc;
}

TEST(UndoHostThread, StepsFromAHostThreadAreWrittenInTheGuiThread) {
    const fs::path home = fs::path(skrvtest::outDir("undo_host_thread")) / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // No step list before the engine built its user interface.
    EXPECT_EQ(steps("CmdGetUNDOStepNum"), -RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(steps("CmdGetREDOStepNum"), -RUVO_ERROR_NO_MORE_DATA);
    int count = 0;
    ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 0, NULL), 1);
    ASSERT_NE(switcherPtr, nullptr);
    EXPECT_EQ(steps("CmdGetUNDOStepNum"), 0);
    for (const char *name : {"first", "second"}) {
        count = 0;
        ASSERT_EQ(skrv_exec_cmds(&count, "CmdAddUNDOStep", name, NULL), RUVO_OK);
    }
    EXPECT_EQ(steps("CmdGetUNDOStepNum"), 2);
    EXPECT_TRUE(fs::exists(std::string(undoSnapshotPath(undoSnapshotBasePath(), 1, false).utf8_str())));
    // Undo as the menu sends it, queued to the switcher from this thread.
    postMenuCommand(switcherPtr, ID_MAINWIN_UNDO);
    for (int i = 0; i < 100 && steps("CmdGetREDOStepNum") != 1; ++i) runInEngineThread([] {});
    EXPECT_EQ(steps("CmdGetREDOStepNum"), 1);
    EXPECT_EQ(steps("CmdGetUNDOStepNum"), 1);
    count = 0;
    EXPECT_EQ(skrv_exec_cmds(&count, "CmdRestartUNDO", 0, NULL), RUVO_OK);
    EXPECT_EQ(steps("CmdGetUNDOStepNum"), 0);
    const fs::path folder(std::string(undoSnapshotFolder().utf8_str()));
    skrv_exit_if();
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
