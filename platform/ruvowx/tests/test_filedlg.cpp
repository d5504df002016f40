// The one file dialog: what the hook sees, Cancel, several files, and
// calls from other threads answered in the GUI thread.
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

// Records every call and answers from a fixed list.
struct FileDialogRecorder {
    // The hook appends under this lock, but the tests read calls without it, so read them only
    // after the dialog call has returned or the worker has been joined.
    std::mutex lock;
    std::vector<ruvoFileDialogCall> calls;
    // The answer is copied into the hook, so the list may go away after construction. The hook
    // also keeps a pointer to this object, so the recorder has to stay in place until its
    // destructor removes the hook. An empty list stands for Cancel.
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
    // The folder has to exist: a missing one would be replaced by the documents folder, and
    // call.folder would not equal jobs.
    const std::string jobs = skrvtest::outDir("filedlg_jobs");
    EXPECT_EQ(ruvoFileDialog(nullptr, "Save project", jobs, "plate.skrvp", "Projects (*.skrvp)|*.skrvp", style),
              "/data/jobs/plate.skrvp");
    ASSERT_EQ(recorder.calls.size(), 1u);
    const ruvoFileDialogCall &call = recorder.calls[0];
    EXPECT_EQ(call.style, style);
    EXPECT_EQ(call.title, "Save project");
    EXPECT_EQ(call.wildcard, "Projects (*.skrvp)|*.skrvp");
    EXPECT_EQ(call.folder, jobs);
    EXPECT_EQ(call.name, "plate.skrvp");
    EXPECT_TRUE(call.inGuiThread);
}

// Without a folder (nothing saved yet), or with one that is gone, the dialog
// opens in the user's documents folder, not in the working directory.
TEST(FileDialog, WithoutAnExistingFolderItOpensTheDocumentsFolder) {
    const fs::path home = skrvtest::outDir("filedlg_home");
    // Leftovers of an earlier run must not decide which folder is found.
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "Papers");
    // $HOME goes into the file unexpanded. It is resolved against the HOME set below, which gives
    // the Papers folder under home.
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    // Both old values are copied because setenv may invalidate what getenv returned. Later
    // oldConfig serves only to tell a variable that was set, even to nothing, from one that was
    // not.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfigValue = oldConfig ? oldConfig : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    FileDialogRecorder recorder({});
    // The hook cancels these calls, but it still records the folder that was chosen before it ran.
    for (const char *folder : {"", "/no/such/folder"}) ruvoFileDialog(nullptr, "Save", folder, "a.skrvp", "", wxFD_SAVE);
    // No documents folder of its own: the home folder.
    fs::remove(home / "config" / "user-dirs.dirs");
    ruvoFileDialog(nullptr, "Save", "", "a.skrvp", "", wxFD_SAVE);
    // The environment is restored before the first ASSERT, which would leave the test on failure
    // and let later tests run with the temporary home.
    setenv("HOME", oldHome.c_str(), 1);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", oldConfigValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(fs::path(recorder.calls[0].folder.utf8_string()), home / "Papers");
    EXPECT_EQ(fs::path(recorder.calls[1].folder.utf8_string()), home / "Papers");
    EXPECT_EQ(fs::path(recorder.calls[2].folder.utf8_string()), home);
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
    // The first call did not pass wxFD_MULTIPLE and the second one did, so the functions
    // themselves add and strip the flag. The single-file call returns just the first of the two
    // answers.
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
    // The worker's request is answered only while this thread processes events, so it has to wait
    // here rather than go straight to join.
    const bool finished = skrvtest::waitFor([&] { return done.load(); }, 30000);
    // Join before the ASSERT: leaving the test with a joinable std::thread would end the whole
    // program. It also makes answer readable here.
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
    // A start value that is not empty, so that the empty result below proves the call returned
    // one.
    wxString answer = "unset";
    // The GUI thread processes no events, as during a shutdown.
    std::thread worker([&] {
        answer = ruvoFileDialog(nullptr, "Open", "", "", "", wxFD_OPEN);
        done = true;
    });
    // Gives the worker time to reach its wait. No events run meanwhile, so done must still be
    // false.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    // The closing state of the message boxes also ends the wait of a file dialog, with the same
    // empty result as Cancel.
    ruvoMessageBoxSetClosing(true);
    worker.join();
    EXPECT_TRUE(answer.empty());
    // The state outlives this test, so it is reset. Draining afterwards shows that the old request
    // stays dead even when the application is no longer closing.
    ruvoMessageBoxSetClosing(false);
    skrvtest::drainEvents(200);  // the abandoned request runs nothing
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
