// The one file dialog: what the hook sees, Cancel, several files, and
// calls from other threads answered in the GUI thread.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/thread.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "skrvtest/wx.h"

namespace {

// Records every call and answers from a fixed list.
struct FileDialogRecorder {
    std::mutex lock;
    std::vector<ruvoFileDialogCall> calls;
    explicit FileDialogRecorder(std::initializer_list<const char *> paths) {
        wxArrayString answer;
        for (const char *path : paths) answer.Add(path);
        ruvoFileDialogSetTestHook([this, answer](const ruvoFileDialogCall &call) {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back(call);
            return answer;
        });
    }
    ~FileDialogRecorder() { ruvoFileDialogSetTestHook(nullptr); }
};

TEST(FileDialog, HookSeesTheCallAndItsAnswerIsThePath) {
    FileDialogRecorder recorder({"/data/jobs/plate.skrvp", "/ignored"});
    const long style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    EXPECT_EQ(ruvoFileDialog(nullptr, "Save project", "/data/jobs", "plate.skrvp", "Projects (*.skrvp)|*.skrvp",
                             style),
              "/data/jobs/plate.skrvp");
    ASSERT_EQ(recorder.calls.size(), 1u);
    const ruvoFileDialogCall &call = recorder.calls[0];
    EXPECT_EQ(call.style, style);
    EXPECT_EQ(call.title, "Save project");
    EXPECT_EQ(call.wildcard, "Projects (*.skrvp)|*.skrvp");
    EXPECT_EQ(call.folder, "/data/jobs");
    EXPECT_EQ(call.name, "plate.skrvp");
    EXPECT_TRUE(call.inGuiThread);
}

TEST(FileDialog, CancelGivesNothing) {
    FileDialogRecorder recorder({});
    EXPECT_TRUE(ruvoFileDialog(nullptr, "Open", "", "", "", wxFD_OPEN).empty());
    EXPECT_TRUE(ruvoFileDialogMultiple(nullptr, "Import", "", "", "", wxFD_OPEN).empty());
}

TEST(FileDialog, SeveralFilesOnlyWhenAskedFor) {
    FileDialogRecorder recorder({"/a.dxf", "/b.dxf"});
    const wxArrayString paths = ruvoFileDialogMultiple(nullptr, "Import", "/", "", "*.dxf", wxFD_OPEN);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1], "/b.dxf");
    EXPECT_EQ(ruvoFileDialog(nullptr, "Import", "/", "", "*.dxf", wxFD_OPEN | wxFD_MULTIPLE), "/a.dxf");
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_TRUE(recorder.calls[0].style & wxFD_MULTIPLE);
    EXPECT_FALSE(recorder.calls[1].style & wxFD_MULTIPLE);
}

TEST(FileDialog, CallFromAnotherThreadIsAnsweredInTheGuiThread) {
    FileDialogRecorder recorder({"/tmp/out.csv"});
    std::atomic<bool> done{false};
    wxString answer;
    std::thread worker([&] {
        answer = ruvoFileDialog(nullptr, "Export", "/tmp", "out.csv", "CSV (*.csv)|*.csv", wxFD_SAVE);
        done = true;
    });
    const bool finished = skrvtest::waitFor([&] { return done.load(); }, 30000);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(answer, "/tmp/out.csv");
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(recorder.calls[0].inGuiThread);
    EXPECT_EQ(recorder.calls[0].title, "Export");
}

TEST(FileDialog, WaitingThreadGivesUpWhenTheApplicationCloses) {
    FileDialogRecorder recorder({"/never"});
    std::atomic<bool> done{false};
    wxString answer = "unset";
    // The GUI thread processes no events, as during a shutdown.
    std::thread worker([&] {
        answer = ruvoFileDialog(nullptr, "Open", "", "", "", wxFD_OPEN);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    ruvoMessageBoxSetClosing(true);
    worker.join();
    EXPECT_TRUE(answer.empty());
    ruvoMessageBoxSetClosing(false);
    skrvtest::drainEvents(200);  // the abandoned request runs nothing
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
