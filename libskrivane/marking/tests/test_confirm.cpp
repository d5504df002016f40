// The confirm input ends the message box the engine shows, in a real
// window: only once the head has reported that input as pressed.
#include <wx/msgdlg.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "markingTestEnv.h"
#include "ruvo_msgbox.h"

namespace {

using markingtest::engineTest;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_confirm"));

std::atomic<int> g_startCommands{0};
void recordCommand(DlgMarkBase *, int id, void *) {
    if (id == MARKDLG_ID_START_MARKING) ++g_startCommands;
}

class ConfirmTest : public engineTest {};

TEST_F(ConfirmTest, TheConfirmInputConfirmsTheEnginesBoxOnceReportedPressed) {
    head(0);
    project->settings.confirmPort = RUVO_PORT_DIGITAL8_1;
    project->settings.confirmBit = 2;
    project->settings.confirmFlags = 0x1;  // "Restart marking"
    ASSERT_TRUE(open());
    boxes.reset();  // a real box this time
    g_startCommands = 0;
    markingHost.markDialogCommand = recordCommand;
    engine->setMarkDialog(reinterpret_cast<DlgMarkBase *>(0x1));

    pluginScannerProcessingData *h = engine->getHead(0);
    std::thread reporter([&] {
        // First a report of other inputs only: nothing says the confirm
        // input is pressed, so the box stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        simCommand(h, "inputs=0x4000,0x04");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        simCommand(h, "inputs=0x2000,0x04");
    });
    auto start = std::chrono::steady_clock::now();
    int answer = ruvoMessageBox(engine, true, wxT("Take the part out"), wxT("Question"),
                                wxOK | wxCANCEL | wxICON_QUESTION, nullptr);
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    reporter.join();
    EXPECT_EQ(answer, wxOK);
    EXPECT_GE(ms, 750);
    EXPECT_EQ(g_startCommands, 1);
}

}  // namespace
