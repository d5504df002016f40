// Undo and redo through the entry points users and hosts have: the Edit
// menu's Undo and Redo as menu events, a mouse drag on the main canvas, the
// host's named commands and key/value operations, in a wxWidgets host under
// the test display. What the snapshot folder holds, what the menu says, what
// the host hears, and that an undone project saves to the same bytes as
// before the change.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/files/undoSnapshots.h"
#include "model/machineSettings.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "settings/language_settings.h"
#include "settings/tests/languageDialogCloser.h"
#include "shell/interface/namedCommands.h"
#include "canvas/EntityPanel.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

struct heardEvent {
    int code, a, b;
    std::string text;
};
std::vector<heardEvent> heard;

void onResult(int code, int a, int b, int, int, double, void *p, void *) {
    if (code != 31 && code != 32 && code != 20) return;
    heard.push_back({code, a, b, p ? std::string(static_cast<const char *>(p)) : std::string()});
}

typedef std::vector<uint8_t> bytes;

class UndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        home = fs::path(skrvtest::outDir("undo_steps")) / "home" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        heard.clear();
    }
    void TearDown() override {
        clearProject();
        skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
    }

    void start(bool undoOff = false) {
        int count = 0;
        const std::string oem = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255, "InitOEMFilePath", oem.c_str(), "InitResCallback2",
                               &onResult, "InitDisableUndo", undoOff ? 1 : 0, NULL),
                  1);
        ASSERT_NE(switcherPtr, nullptr);
        ASSERT_NE(mainWindowPtr, nullptr);
        skrvtest::drainEvents(200);
        heard.clear();
    }
    // Elements go before the libraries that own their instances.
    static void clearProject() {
        if (!projectDataPtr || !projectDataPtr->rootGroup) return;
        projectDataPtr->selectionGroup->forgetChildren();
        projectDataPtr->rootGroup->removeAllChildren(true);
    }
    // The element plug-ins built beside the engine (stand-ins and the hatch).
    void loadPlugins() {
        createElementPluginLists(projectDataPtr, engineInitPtr, wxString::FromUTF8(STANDIN_LIB_DIR));
    }

    // The Edit menu's command as a click on it sends it.
    int menu(int id) {
        switcherPtr->resetCommandResult();
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(mainWindowPtr);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
        return switcherPtr->getCommandResult();
    }
    static int command(const char *name, const void *value) {
        int count = 0;
        return skrv_exec_cmds(&count, name, value, NULL);
    }
    static int command(const char *name, int value) {
        int count = 0;
        return skrv_exec_cmds(&count, name, value, NULL);
    }
    static int stepCount(const char *name) {
        int n = -1;
        const int rc = command(name, &n);
        return rc == RUVO_OK ? n : -rc;
    }
    static wxString label(int id) {
        wxMenuItem *item = mainWindowPtr->GetMenuBar()->FindItem(id);
        return item ? item->GetItemLabel() : wxString("(none)");
    }
    static bool enabled(int id) { return mainWindowPtr->GetMenuBar()->IsEnabled(id); }

    // The project as a save writes it. The uid counter is left out: it
    // never goes back, so that no later element takes an undone one's uid.
    static bytes saved() {
        bytes out;
        drvxProject writer(nullptr);
        EXPECT_EQ(writer.writeProjectFile(projectDataPtr, PROJECT_SAVE_ALL, &out), RUVO_OK);
        for (size_t at = 12; at + 8 <= out.size();) {
            const uint32_t length = uint32_t(out[at + 4]) << 24 | uint32_t(out[at + 5]) << 16 |
                                    uint32_t(out[at + 6]) << 8 | out[at + 7];
            if (std::memcmp(&out[at], "EUID", 4) == 0) std::fill(out.begin() + at + 8, out.begin() + at + 8 + length, 0);
            at += 8 + length;
        }
        return out;
    }
    static std::set<std::string> snapshotFiles() {
        std::set<std::string> names;
        const fs::path folder(std::string(undoSnapshotFolder().utf8_str()));
        if (!fs::exists(folder)) return names;
        for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    static std::set<std::string> files(std::initializer_list<const char *> suffixes) {
        std::set<std::string> names;
        for (const char *s : suffixes) names.insert(std::string("skcprjdata.tmp") + s);
        return names;
    }
    static entityBase *element(unsigned uid) { return projectDataPtr->rootGroup->findByUid(uid, false); }

    skrvtest::languageDialogCloser closer;
    fs::path home;
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(UndoTest, SnapshotsMenuAndEventsFollowTheSteps) {
    start();
    // Before the first step: nothing to undo, a private folder.
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 0);
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo\tCtrl-Z");
    EXPECT_FALSE(enabled(ID_MAINWIN_UNDO));
    for (const char *name : {"one", "two", "three"}) ASSERT_EQ(command("CmdAddUNDOStep", name), RUVO_OK);
    const fs::path folder(std::string(undoSnapshotFolder().utf8_str()));
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(folder.parent_path(), fs::path(std::string(wxFileName::GetTempDir().utf8_str())));
    EXPECT_EQ(snapshotFiles(), files({"0", "1", "2"}));
    for (const std::string &name : snapshotFiles())
        EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(getLastSnapshotPath(), undoSnapshotBasePath() + "2");
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo three\tCtrl-Z");
    EXPECT_TRUE(enabled(ID_MAINWIN_UNDO));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].code, 31);
    EXPECT_EQ(heard[2].b, 5);
    EXPECT_EQ(heard[2].text, "three");

    // One undo of three: snapshots 0 and 1 stay, the present state is "3R".
    heard.clear();
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    EXPECT_EQ(snapshotFiles(), files({"0", "1", "3R"}));
    EXPECT_EQ(getLastSnapshotPath(), "");
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo two\tCtrl-Z");
    EXPECT_EQ(label(ID_MAINWIN_REDO), "Redo three\tCtrl-Y");
    EXPECT_TRUE(enabled(ID_MAINWIN_REDO));
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 2);
    EXPECT_EQ(stepCount("CmdGetREDOStepNum"), 1);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].code, 32);
    EXPECT_EQ(heard[0].text, "three");
    EXPECT_EQ(heard[1].code, 20);
    EXPECT_EQ(heard[1].a, 1);
    EXPECT_EQ(heard[1].b, 1);
    // A step that a panel records while an undo reloads writes nothing and
    // leaves the redo step alone.
    switcherPtr->undoBusy = true;
    addUndoStep(switcherPtr, "during reload", true, -1, nullptr);
    switcherPtr->undoBusy = false;
    EXPECT_EQ(snapshotFiles(), files({"0", "1", "3R"}));
    EXPECT_EQ(stepCount("CmdGetREDOStepNum"), 1);

    // Redo writes undo snapshot 2 again and loads and deletes "3R".
    EXPECT_EQ(menu(ID_MAINWIN_REDO), RUVO_OK);
    EXPECT_EQ(snapshotFiles(), files({"0", "1", "2"}));
    EXPECT_EQ(label(ID_MAINWIN_REDO), "Redo\tCtrl-Y");
    EXPECT_FALSE(enabled(ID_MAINWIN_REDO));
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo three\tCtrl-Z");

    // A new step after an undo drops the redo snapshots and Redo.
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    ASSERT_TRUE(enabled(ID_MAINWIN_REDO));
    ASSERT_EQ(command("CmdAddUNDOStep", "four"), RUVO_OK);
    EXPECT_EQ(snapshotFiles(), files({"0", "1", "2"}));
    EXPECT_FALSE(enabled(ID_MAINWIN_REDO));
    EXPECT_EQ(stepCount("CmdGetREDOStepNum"), 0);
    EXPECT_EQ(menu(ID_MAINWIN_REDO), RUVO_ERROR_NO_MORE_DATA);

    // Undo until nothing is left: the plain label, the command disabled.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo\tCtrl-Z");
    EXPECT_FALSE(enabled(ID_MAINWIN_UNDO));
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_ERROR_NO_MORE_DATA);

    // "CmdRestartUNDO" forgets both lists and their files.
    EXPECT_EQ(command("CmdRestartUNDO", 0), RUVO_OK);
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 0);
    EXPECT_EQ(stepCount("CmdGetREDOStepNum"), 0);
    EXPECT_TRUE(snapshotFiles().empty());
    EXPECT_EQ(command("CmdAddUNDOStep", static_cast<const char *>(nullptr)), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(command("CmdGetUNDOStepNum", static_cast<const char *>(nullptr)), RUVO_ERROR_INVALID_INPUT);

    // The exit takes the folder with it.
    skrv_exit_if();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(UndoTest, EditsOfOneControlMakeOneStepAndUndoOffRecordsNothing) {
    start();
    int field = 0, other = 0;
    addUndoStep(switcherPtr, "Width", true, 7, &field);
    addUndoStep(switcherPtr, "Width", true, 7, &field);  // the same control again
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 1);
    addUndoStep(switcherPtr, "Width", true, 7, &other);
    addUndoStep(switcherPtr, "Move", true, -1, &field);
    addUndoStep(switcherPtr, "Move", true, -1, &field);
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 4);

    // Switched off: the identity still changes, no file, no menu change.
    const std::set<std::string> before = snapshotFiles();
    setUndoEnabled(false);
    addUndoStep(switcherPtr, "Height", true, 8, &field);
    EXPECT_EQ(snapshotFiles(), before);
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo Move\tCtrl-Z");
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_ERROR_NOT_APPLICABLE);
    setUndoEnabled(true);
    addUndoStep(switcherPtr, "Height", true, 8, &field);  // a repeat of the step made while off
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 4);

    // "InitDisableUndo" switches undo off for the run; the host's step is refused.
    skrv_exit_if();
    start(true);
    EXPECT_FALSE(switcherPtr->isUndoEnabled());
    EXPECT_EQ(command("CmdAddUNDOStep", "x"), RUVO_ERROR_INVALID_INPUT);
    EXPECT_TRUE(snapshotFiles().empty());
}

// Every editing path that exists: after undo the project saves to the bytes
// it had before the change, after redo to those after it; the host's uid and
// its command element still name the element.
TEST_F(UndoTest, EveryEditingPathIsTakenBackAndRedone) {
    start();
    loadPlugins();
    unsigned rect = 0, hatch = 0;
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -30000, "Y", 10000, "X", -10000, "Y", 30000, NULL),
              RUVO_OK);
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(rect), "Distance", 1000, "Angle", 0, NULL), RUVO_OK);
    ASSERT_EQ(command("CmdSelEnt", int(rect)), RUVO_OK);
    // The simulated card reports no depth, so head 0's Z size is 0 until the
    // project reader gives such a head its 100 mm: the comparisons start from
    // a project that went through the reader once.
    ASSERT_EQ(command("CmdAddUNDOStep", "settle"), RUVO_OK);
    ASSERT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    ASSERT_EQ(command("CmdSelEnt", int(rect)), RUVO_OK);

    DrawCanvas *canvas = switcherPtr->getDrawCanvas();
    canvas->transform().zoom = 4.0;
    canvas->transform().offsetX = 300;
    canvas->transform().offsetY = 250;
    canvas->refreshView(true);
    const int H = canvas->GetClientSize().y;
    auto mouse = [&](wxEventType type, int x, int y, bool left) {
        wxMouseEvent ev(type);
        ev.m_x = x;
        ev.m_y = y;
        ev.m_leftDown = left;
        ev.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(ev);
    };

    struct row {
        const char *what;
        std::function<void()> edit;
        bool hostStep;  // host operations record their step themselves
    };
    const row rows[] = {
        {"canvas drag",
         [&] {
             const int x0 = canvas->getTransform().worldToScreenX(-30);
             const int y = H - (canvas->getTransform().worldToScreenY(10) + 10);
             mouse(wxEVT_LEFT_DOWN, canvas->getTransform().worldToScreenX(-20),
                   H - canvas->getTransform().worldToScreenY(10), true);
             mouse(wxEVT_LEFT_UP, canvas->getTransform().worldToScreenX(-20),
                   H - canvas->getTransform().worldToScreenY(10), false);
             mouse(wxEVT_MOTION, x0 - 5, y, false);
             mouse(wxEVT_LEFT_DOWN, x0 - 5, y, true);
             mouse(wxEVT_MOTION, x0 + 15, y, true);
             mouse(wxEVT_MOTION, x0 + 35, y, true);
             mouse(wxEVT_LEFT_UP, x0 + 35, y, false);
         },
         false},
        {"named element command", [&] { ASSERT_EQ(command("CmdSetRotZ", 30000), RUVO_OK); }, true},
        {"hatch by keys",
         [&] {
             unsigned count = 0;
             ASSERT_EQ(skrv_modify_element(int(hatch), &count, "Distance", 2500, NULL), RUVO_OK);
         },
         true},
        {"pen by keys",
         [&] {
             int count = 0;
             ASSERT_EQ(skrv_modify_pen(0, 0, &count, "Power", 42, NULL), RUVO_OK);
         },
         true},
        {"element by keys",
         [&] {
             unsigned circle = 0;
             ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "X", 20000, "Radius", 5000, NULL), RUVO_OK);
         },
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const int stepsBefore = stepCount("CmdGetUNDOStepNum");
        if (r.hostStep) {
            ASSERT_EQ(command("CmdAddUNDOStep", r.what), RUVO_OK);
        }
        const bytes before = saved();
        r.edit();
        const bytes after = saved();
        ASSERT_NE(before, after);
        ASSERT_EQ(stepCount("CmdGetUNDOStepNum"), stepsBefore + 1);
        if (!r.hostStep) {
            EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo Drag\tCtrl-Z");
        }

        ASSERT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
        EXPECT_EQ(saved(), before);
        ASSERT_EQ(menu(ID_MAINWIN_REDO), RUVO_OK);
        EXPECT_EQ(saved(), after);
        // The host's uids and its command element name the elements of the
        // new tree, and what was selected is selected again, in the canvas
        // and in the tree.
        ASSERT_NE(element(rect), nullptr);
        EXPECT_EQ(currentCommandElement(), element(rect));
        ASSERT_EQ(projectDataPtr->selectionGroup->children.size(), 1u);
        EXPECT_EQ(projectDataPtr->selectionGroup->children[0], element(rect));
        ASSERT_TRUE(element(rect)->treeItem.IsOk());
        EXPECT_TRUE(shellLayout.entityPanel->IsSelected(element(rect)->treeItem));
        char name[64] = {};
        EXPECT_EQ(skrv_get_element_name(rect, name, sizeof name), RUVO_OK);
    }
    // Taking every step back leaves the plain label and what was there
    // before the first step: the rectangle with its hatch.
    while (stepCount("CmdGetUNDOStepNum") > 0) ASSERT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo\tCtrl-Z");
    EXPECT_EQ(projectDataPtr->rootGroup->getChildCount(), 1);
    EXPECT_NE(element(rect), nullptr);
}

TEST_F(UndoTest, AFailedSnapshotChangesNothing) {
    start();
    loadPlugins();
    unsigned rect = 0;
    ASSERT_EQ(command("CmdAddUNDOStep", "first"), RUVO_OK);
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", 0, "Y", 0, "X", 5000, "Y", 5000, NULL), RUVO_OK);
    ASSERT_EQ(command("CmdAddUNDOStep", "second"), RUVO_OK);
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(rect), &count, "X", 1000, "Y", 1000, "X", 3000, "Y", 3000, NULL), RUVO_OK);
    const bytes now = saved();

    // A truncated snapshot: the project, the lists and the files stay.
    const fs::path snapshot(std::string(undoSnapshotPath(undoSnapshotBasePath(), 1, false).utf8_str()));
    fs::resize_file(snapshot, fs::file_size(snapshot) / 2);
    const size_t boxesBefore = boxes.count();
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_ERROR_READ_FILE);
    EXPECT_EQ(saved(), now);
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 2);
    EXPECT_EQ(stepCount("CmdGetREDOStepNum"), 0);
    EXPECT_EQ(snapshotFiles(), files({"0", "1"}));
    ASSERT_GT(boxes.count(), boxesBefore);
    EXPECT_EQ(boxes.calls().back().caption, "Error");
    EXPECT_NE(element(rect), nullptr);

    // An unusable temporary folder: the step is not recorded.
    const std::string tmp = (home / "not-a-folder").string();
    std::ofstream(tmp) << "x";
    const char *oldTmp = std::getenv("TMPDIR");
    const std::string keep = oldTmp ? oldTmp : "";
    setenv("TMPDIR", (tmp + "/sub").c_str(), 1);
    fs::remove_all(std::string(undoSnapshotFolder().utf8_str()));
    EXPECT_EQ(command("CmdAddUNDOStep", "third"), RUVO_OK);
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 2);
    EXPECT_EQ(label(ID_MAINWIN_UNDO), "Undo second\tCtrl-Z");
    // And an undo whose snapshot went with the folder changes nothing either.
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_ERROR_CANNOT_OPEN_PROJECT);
    EXPECT_EQ(saved(), now);
    if (oldTmp)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A run that walks the tree (here a silent run held by a halt) keeps undo
// and redo away: they would free the elements under it.
TEST_F(UndoTest, UndoIsRefusedWhileARunWalksTheTree) {
    start();
    loadPlugins();
    unsigned rect = 0;
    ASSERT_EQ(command("CmdAddUNDOStep", "before"), RUVO_OK);
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", 0, "Y", 0, "X", 5000, "Y", 5000, NULL), RUVO_OK);
    const bool own = dataProcessingPtr == nullptr;
    if (own) dataProcessingPtr = new dataProcessing(projectDataPtr, nullptr, engineInitPtr);
    dataProcessing *engine = dataProcessingPtr;
    engine->halt(true, 77, false, nullptr, "held by the test");
    std::thread run([engine] {
        engine->generateControlData(projectDataPtr->rootGroup, projectDataPtr, nullptr, false, -1, false, false, false,
                                    true, -1, false, false);
    });
    ASSERT_TRUE(skrvtest::waitFor([engine] { return engine->isRunning(); }, 30000));
    const bytes during = saved();
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_ERROR_BUSY);
    EXPECT_EQ(saved(), during);
    EXPECT_EQ(stepCount("CmdGetUNDOStepNum"), 1);
    EXPECT_NE(element(rect), nullptr);
    engine->stop(0);
    engine->halt(false, 77, true, nullptr, wxString());
    run.join();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(menu(ID_MAINWIN_UNDO), RUVO_OK);
    EXPECT_EQ(element(rect), nullptr);
    if (own) {
        delete engine;
        dataProcessingPtr = nullptr;
    }
}

}  // namespace
