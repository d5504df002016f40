// The engine with real windows: the confirm input ends the message box the
// engine shows, and Cancel on the progress window ends the opening.
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "markingTestEnv.h"
#include "ruvo_msgbox.h"
#include "skrvtest/wx.h"

namespace {

using markingtest::engineTest;

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_window"));

std::atomic<int> g_startCommands{0};
void recordCommand(DlgMarkBase *, int id, void *) {
    if (id == MARKDLG_ID_START_MARKING) ++g_startCommands;
}

class WindowTest : public engineTest {};

TEST_F(WindowTest, TheConfirmInputConfirmsTheEnginesBoxOnceReportedPressed) {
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
        // The reports must find the box open, however long a loaded machine
        // takes to show it.
        EXPECT_TRUE(markingtest::waitFor([&] { return engine->isMessageDialogOpen(); }));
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
    // The box ends before the report that pressed it has restarted marking;
    // a marker behind that report shows when its handling is over.
    simCommand(h, "jobdone=7");
    ASSERT_TRUE(markingtest::waitFor([&] { return engine->m_finishedJobCount == 7; }));
    EXPECT_EQ(g_startCommands, 1);
}

// A progress window whose user presses Cancel at a given pulse; the pulses
// are counted outside, since the engine deletes the window.
class cancellingProgress : public wxProgressDialog {
  public:
    cancellingProgress(int cancelAt, int *pulses)
        : wxProgressDialog(wxT("Opening"), wxT("Opening devices"), 100, nullptr, wxPD_CAN_ABORT),
          m_cancelAt(cancelAt),
          m_pulses(pulses) {}
    bool Pulse(const wxString &message = wxEmptyString, bool *skip = nullptr) override {
        if (++*m_pulses >= m_cancelAt) return false;
        return wxProgressDialog::Pulse(message, skip);
    }

  private:
    int m_cancelAt;
    int *m_pulses;
};

TEST_F(WindowTest, CancelWhileTheZShiftersOpenClosesWhatWasOpened) {
    head(0);
    head(1);
    laser(0);
    zShifter(0);
    zShifter(1);
    // Pulses: heads 0, 1 and the end of the heads at head 2; nine laser
    // slots; the Z-shifters of heads 0 and 1.
    int pulses = 0;
    wxWindow *window = new cancellingProgress(3 + 9 + 2, &pulses);
    engine = new dataProcessing(project, nullptr, &init);
    EXPECT_FALSE(engine->openDevices(&window, 0, wxT("Opening devices"), wxString(), wxString(), 0xFFFFFFFFu, &init));
    EXPECT_EQ(pulses, 14);
    EXPECT_EQ(window, nullptr);  // closed and deleted, the caller's pointer cleared
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_EQ(text(boxes->calls()[0].message), "Operation cancelled!");
    EXPECT_EQ(dataProcessingPtr, nullptr);
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(engine->getHead(n), nullptr);
        EXPECT_EQ(engine->getLaser(n), nullptr);
        EXPECT_EQ(engine->getZShifter(n), nullptr);
    }
    // Heads 0 and 1, laser 0 and Z-shifter 0 were opened and closed again.
    EXPECT_EQ(logOf("", "init").size(), 4u);
    EXPECT_EQ(logOf("", "create").size(), logOf("", "delete").size());
    skrvtest::drainEvents();
}

}  // namespace
