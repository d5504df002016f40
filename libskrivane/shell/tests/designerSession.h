// The designer as a user meets it, for the tests that drive it: the engine
// started with the designer's own start keys in its own GUI thread (the
// default-settings project of the build: the simulated scanner with its
// 100 mm field centred on (0, 0)), a fresh home and simulator folder per
// test, the menu's imports answered by the file dialog's test hook and by
// OK in the import parameter dialogs, and marks by the host's Mark id whose
// results arrive as run-result events.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/image.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "ruvo_filedlg.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/events.h"
#include "skrvtest/paths.h"

namespace designertest {

namespace fs = std::filesystem;

inline skrvtest::ResultEvents events;
inline std::vector<skrvtest::resultEvent> seen;  // what the test took from events so far

inline void onResult(int code, int a, int b, int, int, double) { events.add(code, a, b); }

// The engine's thread walks wxWidgets' list of event filters, which has no
// lock, for every event it handles. A test's filter joins and leaves that
// list in the engine's thread, between two events: taken out from the
// test's thread, it could be destroyed while the engine's thread was about
// to call it. Before the engine starts and after it ended, the test's
// thread does it at once.
inline void addEngineFilter(wxEventFilter *filter) {
    runInEngineThread([filter] { wxEvtHandler::AddFilter(filter); });
}
inline void removeEngineFilter(wxEventFilter *filter) {
    runInEngineThread([filter] { wxEvtHandler::RemoveFilter(filter); });
}

// A filter made elsewhere (a dialog's closer), in the engine's list while
// this lives.
class engineFilterScope {
  public:
    explicit engineFilterScope(wxEventFilter &filter) : m_filter(&filter) { addEngineFilter(m_filter); }
    ~engineFilterScope() { removeEngineFilter(m_filter); }
    engineFilterScope(const engineFilterScope &) = delete;
    engineFilterScope &operator=(const engineFilterScope &) = delete;

  private:
    wxEventFilter *m_filter;
};

// The result of the first run that ended since the last call, or -1.
inline int takeRunResult() {
    for (const skrvtest::resultEvent &e : events.take()) seen.push_back(e);
    for (auto it = seen.begin(); it != seen.end(); ++it)
        if (it->code == SKRV_EVENT_RUN_RESULT) {
            const int result = it->a;
            seen.erase(seen.begin(), it + 1);
            return result;
        }
    return -1;
}

// Presses OK in every import parameter dialog that opens, as a user who
// takes the offered values does.
struct importDialogAnswer : public wxEventFilter {
    importDialogAnswer() { addEngineFilter(this); }
    ~importDialogAnswer() override { removeEngineFilter(this); }
    int FilterEvent(wxEvent &event) override {
        // A dialog may be initialised more than once while it opens: each
        // one counts once while it lives.
        if (event.GetEventType() == wxEVT_DESTROY) {
            open.erase(event.GetEventObject());
            return Event_Skip;
        }
        if (event.GetEventType() != wxEVT_INIT_DIALOG) return Event_Skip;
        auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject());
        if (!dialog || !dialog->GetTitle().Contains("Import Parameters")) return Event_Skip;
        dialog->CallAfter([dialog] {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        if (open.insert(dialog).second) ++answered;
        return Event_Skip;
    }
    std::atomic<int> answered{0};
    std::set<wxObject *> open;  // the dialogs answered that still live (engine thread only)
};

// Rows from top to bottom in which a pixel of screen columns x-1..x+1
// differs between two grabs of one area: how much of a vertical edge at x
// the screen has drawn (or taken away) since the first grab.
inline int changedRows(const wxImage &before, const wxImage &after, int x, int top, int bottom) {
    int changed = 0;
    for (int y = top; y <= bottom; ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (before.GetRed(x + dx, y) != after.GetRed(x + dx, y) ||
                before.GetGreen(x + dx, y) != after.GetGreen(x + dx, y) ||
                before.GetBlue(x + dx, y) != after.GetBlue(x + dx, y)) {
                ++changed;
                break;
            }
    return changed;
}

// Lets the engine's thread paint and lay out what is queued.
inline void settle(int ms = 400) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Paints of the designer's drawing views, counted as the engine's thread
// handles them; read from the test's thread.
struct viewPaints : public wxEventFilter {
    viewPaints() { addEngineFilter(this); }
    ~viewPaints() override { removeEngineFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_PAINT && dynamic_cast<DrawCanvas *>(event.GetEventObject())) ++count;
        return Event_Skip;
    }
    std::atomic<long> count{0};
};

// Returns once the engine's thread has handled what was queued before the
// call, and what that work queued in turn.
inline void drainEngine() {
    runInEngineThread([] {});
    runInEngineThread([] {});
}

// Waits until a drawing view has been painted more than `since` times and
// the main window is on the screen: what a user sees before acting. Only a
// hang waits out the deadline.
inline bool waitForViewPaint(const viewPaints &paints, long since) {
    if (!skrvtest::pollUntil([&] { return paints.count > since; }, 30000)) return false;
    bool shown = false;
    runInEngineThread([&] { shown = mainWindowPtr && mainWindowPtr->IsShownOnScreen(); });
    return shown;
}

class DesignerSession : public ::testing::Test {
  protected:
    // folder: the test program's folder below the test output.
    explicit DesignerSession(const char *folder) : m_folder(folder) {}

    void SetUp() override {
        base = fs::path(skrvtest::outDir(m_folder)) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home = base / "home";
        sim = base / "sim";
        fs::remove_all(base);
        fs::create_directories(home);
        fs::create_directories(sim);
        // A start seen before: no language question.
        std::ofstream(home / ".skrvui").close();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        setenv("SKRV_SIM_DIR", sim.c_str(), 1);
        events.take();
        seen.clear();
    }
    void TearDown() override {
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        skrv_exit_if();
        events.take();
    }

    // Starts the engine with the keys of the designer given this project on
    // its command line (none: empty).
    void startAsTheDesigner(const std::string &project = std::string()) {
        const long paintsBefore = paints.count;
        int count = 0;
        ASSERT_EQ(skrv_init_if(&count, "InitResCallback", &onResult, "InitProjFilePath", project.c_str(),
                               "InitCorrFilePath", "", "InitCustomOperation", 0, "InitPostDefault", 1, NULL),
                  1);
        ASSERT_EQ(skrv_is_active(), 1);
        ASSERT_TRUE(waitForViewPaint(paints, paintsBefore)) << "the designer's view was never painted";
        runInEngineThread([] {
            ASSERT_NE(mainWindowPtr, nullptr);
            mainWindowPtr->Raise();
        });
        drainEngine();
    }
    static DrawCanvas *view() { return switcherPtr ? switcherPtr->getDrawCanvas() : nullptr; }

    // The user picks the import command of the menu (Import, Import raster
    // image ...), chooses path in the file dialog and takes the import
    // parameters as offered; *dialogs (when given) receives how many
    // parameter dialogs were answered.
    static void importByMenu(const fs::path &path, int menuId = ID_MAINWIN_IMPORT, int *dialogs = nullptr) {
        importDialogAnswer answer;
        ruvoFileDialogSetTestHook([path](const ruvoFileDialogCall &) {
            wxArrayString chosen;
            chosen.Add(wxString::FromUTF8(path.string()));
            return chosen;
        });
        runInEngineThread([menuId] {
            wxCommandEvent event(wxEVT_MENU, menuId);
            mainWindowPtr->GetEventHandler()->ProcessEvent(event);
        });
        ruvoFileDialogSetTestHook(ruvoFileDialogHook());
        if (dialogs) *dialogs = answer.answered;
    }

    int exec(const char *name, long value) {
        int count = 0;
        return skrv_exec_cmds(&count, name, value, NULL);
    }
    int exec(const char *name, const fs::path &path) { return exec(name, long(reinterpret_cast<intptr_t>(path.c_str()))); }
    int getInt(const char *name) {
        int v = -12345;
        EXPECT_EQ(exec(name, long(reinterpret_cast<intptr_t>(&v))), 1) << name;
        return v;
    }

    // The capture of the main view by the host's commands, kept as
    // <name>.png in the test's folder.
    wxImage capture(const std::string &name) {
        const fs::path path = base / (name + ".png");
        EXPECT_EQ(exec("CmdCaptureViewWidth", -1L), 1);
        EXPECT_EQ(exec("CmdCaptureViewHeight", -1L), 1);
        EXPECT_EQ(exec("CmdCaptureViewPath", path), 1);
        EXPECT_EQ(exec("CmdCaptureView", 0L), 1);
        wxImage image;
        EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG)) << path;
        return image;
    }

    // Marks the project once by the Mark id; the run's result.
    int markOnce() {
        EXPECT_EQ(skrv_exec_ui_cmd(3016), 1);
        int result = -1;
        EXPECT_TRUE(skrvtest::pollUntil([&] { return (result = takeRunResult()) != -1; }, 60000))
            << "the run never ended";
        return result;
    }

    fs::path base, home, sim;
    viewPaints paints;

  private:
    const char *m_folder;
};

}  // namespace designertest
