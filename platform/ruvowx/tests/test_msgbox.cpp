// Message boxes with a running wxWidgets application: marshalling to the GUI
// thread, the test hook, real dialogs ended by the engine, shutdown.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "ruvo_dataproc.h"
#include "ruvo_msgbox.h"
#include "ruvo_msgdlg.h"
#include "skrvtest/events.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace {

using namespace std::chrono_literals;

struct TestEngine : ruvoDataProcessingBase {};

void quietLog(int, const char *) {}

// A box asked for from a worker thread; the test thread keeps draining
// events while the worker waits.
struct WorkerBox {
    std::atomic<bool> done{false};
    std::atomic<int> answer{0};
    std::thread thread;

    WorkerBox(ruvoDataProcessingBase *engine, bool show, const char *message, long style) {
        thread = std::thread([=] {
            answer = ruvoMessageBox(engine, show, message, "Question", style, nullptr);
            done = true;
        });
    }
    ~WorkerBox() {
        if (thread.joinable()) thread.join();
    }
    bool finish(int timeoutMs = 30000) {
        bool ok = skrvtest::waitFor([this] { return done.load(); }, timeoutMs);
        if (ok) thread.join();
        return ok;
    }
};

TEST(MessageBoxThreads, WorkerCallRunsInTheGuiThreadAndGetsTheScriptedAnswer) {
    skrvtest::MessageBoxRecorder recorder;
    recorder.pushAnswer(wxNO);
    WorkerBox box(nullptr, true, "Overwrite the settings?", 0x41A);
    ASSERT_TRUE(box.finish());
    EXPECT_EQ(box.answer, wxNO);
    ASSERT_EQ(recorder.count(), 1u);
    const ruvoMessageBoxCall call = recorder.calls()[0];
    EXPECT_TRUE(call.inGuiThread);
    EXPECT_TRUE(call.shown);
    EXPECT_EQ(call.message, "Overwrite the settings?");
    EXPECT_EQ(call.caption, "Question");
    EXPECT_EQ(call.style, 0x41A);
}

TEST(MessageBoxThreads, ManyWorkersAreAnsweredOneByOne) {
    skrvtest::MessageBoxRecorder recorder;
    const int answers[] = {wxYES, wxNO, wxCANCEL, wxYES, wxNO, wxCANCEL};
    for (int a : answers) recorder.pushAnswer(a);
    std::vector<std::unique_ptr<WorkerBox>> boxes;
    for (int i = 0; i < 6; ++i) boxes.push_back(std::make_unique<WorkerBox>(nullptr, true, "?", 0x41A));
    int counts[3] = {0, 0, 0};
    for (auto &b : boxes) {
        ASSERT_TRUE(b->finish());
        counts[b->answer == wxYES ? 0 : b->answer == wxNO ? 1 : 2]++;
    }
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    for (const auto &call : recorder.calls()) EXPECT_TRUE(call.inGuiThread);
}

TEST(MessageBoxThreads, HiddenBoxFromAWorkerOnlyLogs) {
    skrvtest::MessageBoxRecorder recorder;
    static std::atomic<int> logged{0};
    logged = 0;
    ruvoMessageBoxSetLogSink([](int level, const char *) { logged += level; });
    WorkerBox box(nullptr, false, "Could not load external Plug-In!", 0x104);
    box.thread.join();  // no event processing needed: nothing goes to the GUI thread
    box.done = true;
    ruvoMessageBoxSetLogSink(nullptr);
    EXPECT_EQ(box.answer, wxOK);
    EXPECT_EQ(logged, 3);
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_FALSE(recorder.calls()[0].shown);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
}

TEST(MessageBoxThreads, WaitingWorkerGivesUpWhenTheApplicationCloses) {
    skrvtest::MessageBoxRecorder recorder;
    ruvoMessageBoxSetLogSink(quietLog);
    // The GUI thread does not process events, as during a shutdown.
    WorkerBox box(nullptr, true, "Still there?", 0x41A);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(box.done);
    ruvoMessageBoxSetClosing(true);
    // Events stay unprocessed: only the closing can end the wait; the
    // deadline only catches a worker that never gives up.
    ASSERT_TRUE(skrvtest::pollUntil([&box] { return box.done.load(); }, 30000));
    box.thread.join();
    EXPECT_EQ(box.answer, wxCANCEL);
    // New calls from other threads do not wait at all while closing.
    WorkerBox late(nullptr, true, "Late?", 0x104);
    late.thread.join();
    EXPECT_EQ(late.answer, wxCANCEL);
    ruvoMessageBoxSetClosing(false);
    // The abandoned request, run now, shows nothing.
    skrvtest::drainEvents(200);
    EXPECT_EQ(recorder.count(), 0u);
    ruvoMessageBoxSetLogSink(nullptr);
}

// Confirms the engine's box as soon as it is open, from another thread (the
// test thread sits in the box's modal loop meanwhile).
std::thread confirmWhenOpen(ruvoDataProcessingBase *engine, std::atomic<bool> *wasOpen) {
    return std::thread([engine, wasOpen] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!engine->isMessageDialogOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        *wasOpen = engine->confirmMessageDialog();
    });
}

TEST(MessageBoxDialog, EngineConfirmsTheOpenBoxWithItsAffirmativeButton) {
    struct Case {
        long style;
        int answer;
    } cases[] = {
        {0x104, wxOK},  {0x10A, wxYES}, {0x41A, wxYES},
        {0x8204, wxOK}, {0x800, wxOK},  {wxOK | wxNO | wxICON_ERROR, wxOK},
    };
    TestEngine engine;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        std::atomic<bool> wasOpen{false};
        std::thread helper = confirmWhenOpen(&engine, &wasOpen);
        const int answer = ruvoMessageBox(&engine, true, "Restart marking?", "Question", c.style, nullptr);
        helper.join();
        EXPECT_TRUE(wasOpen);
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(engine.isMessageDialogOpen());
    }
    EXPECT_FALSE(engine.confirmMessageDialog());
    skrvtest::drainEvents(100);
}

TEST(MessageBoxDialog, RealBoxIsOnTheScreenWithItsCaption) {
    TestEngine engine;
    std::string shot = skrvtest::outDir("ruvowx") + "/question_box.png";
    bool seen = false, saved = false;
    wxString title;
    // Runs inside the box's modal loop, in the GUI thread.
    wxTheApp->CallAfter([&] {
        ruvoMessageDialog *dialog = nullptr;
        seen = skrvtest::waitFor(
            [&] {
                for (wxWindow *w : wxTopLevelWindows)
                    if (auto *d = dynamic_cast<ruvoMessageDialog *>(w)) dialog = d;
                return dialog && dialog->IsShownOnScreen();
            },
            30000);
        if (dialog) {
            title = dialog->GetTitle();
            saved = skrvtest::saveScreenshot(dialog, shot);
        }
        engine.confirmMessageDialog();
    });
    EXPECT_EQ(ruvoMessageBox(&engine, true, "Really delete all keypoints?", "Question", 0x40A, nullptr), wxYES);
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "Question");
    ASSERT_TRUE(saved);
    // A real dialog with text and buttons, not a blank area.
    wxImage image(shot, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    std::set<unsigned long> colours;
    for (int y = 0; y < image.GetHeight(); y += 2)
        for (int x = 0; x < image.GetWidth(); x += 2)
            colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
    EXPECT_GT(colours.size(), 4u);
    skrvtest::drainEvents(100);
}

TEST(MessageBoxDialog, BoxFromAWorkerIsShownByTheGuiThread) {
    TestEngine engine;
    std::atomic<bool> wasOpen{false};
    std::thread helper = confirmWhenOpen(&engine, &wasOpen);
    WorkerBox box(&engine, true, "Continue?", wxYES_NO | wxICON_QUESTION);
    ASSERT_TRUE(box.finish());
    helper.join();
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(box.answer, wxYES);
    skrvtest::drainEvents(100);
}

TEST(MessageBoxDialog, DeletingTheEngineCancelsItsBox) {
    auto *engine = new TestEngine;
    std::thread helper([engine] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!engine->isMessageDialogOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        delete engine;
    });
    const int answer = ruvoMessageBox(engine, true, "Keep going?", "Question", wxYES_NO, nullptr);
    helper.join();
    EXPECT_EQ(answer, wxCANCEL);
    skrvtest::drainEvents(100);
}

}  // namespace
