// The run's thread with a real GUI thread: the tool-change box it asks for
// is shown by the GUI thread while the run waits for the answer.
#include <atomic>
#include <thread>

#include "markingTestEnv.h"
#include "ruvo_msgbox.h"
#include "skrvtest/wx.h"

namespace {

using markingtest::engineTest;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_run_window"));

class RunWindowTest : public engineTest {};

TEST_F(RunWindowTest, AToolChangeBoxFromTheRunThreadIsShownByTheGuiThread) {
    resetProjectData(project, false, &init);
    head(0);
    project->settings.multiheadFlags[0] |= 0x10;  // wait for the tool to be changed
    ASSERT_TRUE(open());
    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    std::thread run([&] {
        result = engine->changeTool(0, 1);
        done = true;
    });
    // The GUI thread keeps turning its loop; the box arrives through it.
    EXPECT_TRUE(skrvtest::waitFor([&] { return done.load(); }, 30000));
    run.join();
    EXPECT_EQ(result, RUVO_OK);
    std::vector<ruvoMessageBoxCall> calls = boxes->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].inGuiThread);
    EXPECT_TRUE(calls[0].shown);
    EXPECT_EQ(std::string(calls[0].message.utf8_str()),
              "Please change the tool at your machine and press OK when ready!");
    EXPECT_EQ(calls[0].style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);
}

}  // namespace
