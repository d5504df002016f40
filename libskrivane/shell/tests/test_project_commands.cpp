// The Project menu's file commands, presets, the default configuration and
// the project protocol as a user reaches them: menu events in the engine's
// own main window, file dialogs and message boxes answered through their
// test hooks, the save-project dialog as a real dialog. Also the selection,
// the privileges, the maintenance check and the device plug-in
// configuration of the view switcher. The program lives in a folder of its
// own: the "presets" folder beside it belongs to these tests alone.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/DlgSaveProject.h"
#include "elements/entityImage.h"
#include "import/raster/rasterImport.h"
#include "import/raster/ui/DlgImportIMG.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "marking/ui/configDialog/XMLDecoder.h"
#include "marking/markingServices.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_filedlg.h"
#include "settings/admin/DlgMaintenanceInfo.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/project/DlgProjectSettings.h"
#include "model/engine_init_data.h"
#include "settings/tests/languageDialogCloser.h"
#include "model/accounts/user_accounts.h"
#include "shell/commands/devicePluginConfig.h"
#include "shell/commands/maintenanceCheck.h"
#include "shell/commands/rasterImport.h"
#include "model/elements/entityPrimary.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> events;
std::vector<int> eventValues;
void onResult(int code, int a, int b, int, int, double, void *, void *) {
    events.push_back(code);
    eventValues.push_back(code == 10 ? b : a);
}

std::string readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool hasChunk(const std::string &file, const char *id) { return file.find(id) != std::string::npos; }

// Answers the file dialogs from a script (a path, or "" for Cancel) and
// records what they were asked with.
class FileDialogScript {
  public:
    FileDialogScript() {
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &call) {
            calls.push_back(call);
            wxArrayString answer;
            if (!answers.empty()) {
                if (!answers.front().empty()) answer.Add(wxString::FromUTF8(answers.front().c_str()));
                answers.pop_front();
            }
            return answer;
        });
    }
    ~FileDialogScript() { ruvoFileDialogSetTestHook(ruvoFileDialogHook()); }
    void push(const std::string &path) { answers.push_back(path); }
    std::deque<std::string> answers;
    std::vector<ruvoFileDialogCall> calls;
};

// Acts in every save-project dialog that comes up, then presses OK.
class SaveDialogScript : public wxEventFilter {
  public:
    std::function<void(wxDialog *)> act;
    int shown = 0;
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<DlgSaveProject *>(event.GetEventObject())) {
                ++shown;
                dialog->CallAfter([this, dialog] {
                    if (!dialog->IsModal()) return;
                    if (act) act(dialog);
                    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                    ok.SetEventObject(dialog->FindWindow(wxID_OK));
                    dialog->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
                });
            }
        return Event_Skip;
    }
};

class ProjectCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&languageCloser);
        wxEvtHandler::AddFilter(&saveDialog);
        out = fs::path(skrvtest::outDir("project_commands"));
        home = out / "home" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        DlgSaveProject::saveChoices = saveProjectChoices();
        events.clear();
        eventValues.clear();
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    }
    void TearDown() override {
        skrv_exit_if();
        skrvtest::drainEvents(200);
        fs::remove_all(presets());
        wxEvtHandler::RemoveFilter(&saveDialog);
        wxEvtHandler::RemoveFilter(&languageCloser);
        delete wxConfigBase::Set(nullptr);
    }

    int start(uint32_t showUI = 255 & ~0x80u, uint32_t showUI2 = 0) {
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        return skrv_init_if(&count, "InitShowUI", showUI, "InitShowUI2", showUI2, "InitOEMFilePath",
                            noBranding.c_str(), "InitResCallback2", &onResult, NULL);
    }
    // A menu command as the frame's menu items send it.
    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        mainWindowPtr->GetEventHandler()->ProcessEvent(event);
    }
    // A command as a host's user-interface command reaches the switcher
    // (also ids without a menu item).
    static void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
    }
    static void addUndoStepByCommand() {
        int count = 0;
        EXPECT_EQ(skrv_exec_cmds(&count, "CmdAddUNDOStep", "step", NULL), 1);
    }
    static fs::path presets() { return fs::path(engineLibraryDir().ToStdString()) / "presets"; }
    static size_t elementCount() { return projectDataPtr->rootGroup->children.size(); }
    static size_t undoSteps() { return projectDataPtr->undoStepNames->size(); }
    static size_t penCount() { return projectDataPtr->penLists[0]->size(); }
    // A project of its own in the test's folder: a rectangle from the host's
    // keys, saved whole.
    std::string rectangleProject(const char *name) {
        unsigned uid = 0;
        EXPECT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
        const fs::path path = home / name;
        drvxProject writer(engineInitPtr);
        EXPECT_EQ(writer.saveProject(wxString::FromUTF8(path.string()), projectDataPtr, PROJECT_SAVE_ALL), RUVO_OK);
        return path.string();
    }

    skrvtest::languageDialogCloser languageCloser;
    SaveDialogScript saveDialog;
    skrvtest::MessageBoxRecorder boxes;
    FileDialogScript files;
    fs::path out, home;
};

// Open, insert, a new project's question and every Cancel, through the
// Project menu.
TEST_F(ProjectCommandTest, OpenInsertAndNewProjectThroughTheMenu) {
    ASSERT_EQ(start(), 1);
    const std::string job = rectangleProject("job.skrvp");
    boxes.pushAnswer(wxYES);  // the rectangle was never saved: the new project asks
    menu(ID_MAINWIN_NEW);
    EXPECT_EQ(boxes.calls().back().caption, "Question");

    // Cancel in the open dialog: nothing changes.
    files.push("");
    const size_t before = elementCount();
    menu(ID_MAINWIN_OPEN);
    EXPECT_EQ(elementCount(), before);
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].title, "Load new project");
    EXPECT_EQ(files.calls[0].style, 1);
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane ");

    // Open: the project, its name in the title, first of the recent list,
    // no undo step left.
    addUndoStepByCommand();
    ASSERT_EQ(undoSteps(), 1u);
    files.push(job);
    menu(ID_MAINWIN_OPEN);
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane job.skrvp");
    EXPECT_EQ(mainWindowPtr->recentNames[0], wxString::FromUTF8(job.c_str()));
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_EQ(getProjectFileName(), "job.skrvp");

    // Insert keeps the undo list and adds the file's elements.
    addUndoStepByCommand();
    files.push(job);
    menu(ID_MAINWIN_INSERT);
    EXPECT_EQ(files.calls.back().title, "Insert Project");
    EXPECT_EQ(elementCount(), 2u);
    EXPECT_EQ(undoSteps(), 1u);

    // A new project over unsaved elements asks; any answer but Yes keeps all.
    projectSavedFlag = false;
    for (int answer : {wxNO, wxCANCEL}) {
        const size_t before = boxes.count();
        boxes.pushAnswer(answer);
        menu(ID_MAINWIN_NEW);
        ASSERT_EQ(boxes.count(), before + 1);
        EXPECT_EQ(boxes.calls().back().message,
                  "Really create a new project?\nThis will delete all the existing data!");
        EXPECT_EQ(elementCount(), 2u);
        EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane job.skrvp");
    }
    boxes.pushAnswer(wxYES);
    menu(ID_MAINWIN_NEW);
    EXPECT_EQ(getProjectFileName(), "");
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane ");

    // A recent project loads by its item.
    menu(ID_MAINWIN_RECENT_FIRST);
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane job.skrvp");
    projectSavedFlag = true;
}

// Save asks for a name when there is none, save-as writes ".skrvp", save
// with options always asks which parts, the hardware and payload files hold
// their parts; Cancel writes nothing.
TEST_F(ProjectCommandTest, SavesThroughTheMenu) {
    ASSERT_EQ(start(), 1);
    rectangleProject("unused.skrvp");
    const size_t callsBefore = files.calls.size();

    files.push("");
    switcherPtr->resetCommandResult();
    menu(ID_MAINWIN_SAVE);
    ASSERT_EQ(files.calls.size(), callsBefore + 1);
    EXPECT_EQ(files.calls.back().title, "Save project as...");
    EXPECT_EQ(files.calls.back().style, 6);
    EXPECT_EQ(files.calls.back().wildcard, "Project files|*.skrvp;*.SKRVP|All files|*");
    EXPECT_EQ(switcherPtr->getCommandResult(), RUVO_ERROR_UNDEFINED);

    files.push((home / "saved").string());
    menu(ID_MAINWIN_SAVEAS);
    const std::string saved = readFile(home / "saved.skrvp");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.substr(0, 4), "FORM");
    EXPECT_TRUE(hasChunk(saved, "LPEN"));
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane saved.skrvp");
    EXPECT_EQ(saveDialog.shown, 1);  // asked, all parts kept

    // "Don't show this dialogue again" was chosen before; with options the
    // dialog still comes, and without "Pens" the file has no pen chunk.
    DlgSaveProject::saveChoices.dontShowAgain = true;
    saveDialog.act = [](wxDialog *dialog) {
        auto *pens = wxDynamicCast(wxWindow::FindWindowByLabel("Pens (Laser and Scanner Parameters)", dialog),
                                   wxCheckBox);
        ASSERT_NE(pens, nullptr);
        pens->SetValue(false);
    };
    files.push((home / "nopens.skrvp").string());
    menu(ID_MAINWIN_SAVEASEXT);
    EXPECT_EQ(saveDialog.shown, 2);
    const std::string nopens = readFile(home / "nopens.skrvp");
    ASSERT_FALSE(nopens.empty());
    EXPECT_FALSE(hasChunk(nopens, "LPEN"));
    EXPECT_TRUE(hasChunk(nopens, "PROJ"));

    // Save under the name now known: no file dialog; the save with options
    // cleared "Don't show", so the parts are asked again.
    const size_t dialogs = files.calls.size();
    saveDialog.act = nullptr;
    menu(ID_MAINWIN_SAVE);
    EXPECT_EQ(files.calls.size(), dialogs);
    EXPECT_EQ(saveDialog.shown, 3);
    EXPECT_FALSE(hasChunk(readFile(home / "nopens.skrvp"), "LPEN"));  // the choice held

    files.push((home / "hw").string());
    menu(ID_MAINWIN_SAVEHWCONFIG);
    EXPECT_EQ(files.calls.back().title, "Save hardware settings...");
    EXPECT_EQ(files.calls.back().wildcard, "Hardware settings files|*.skrvh;*.SKRVH|All files|*");
    const std::string hw = readFile(home / "hw.skrvh");
    EXPECT_TRUE(hasChunk(hw, "PROJ"));
    EXPECT_FALSE(hasChunk(hw, "LPEN"));
    EXPECT_FALSE(hasChunk(hw, "ENTY"));

    files.push((home / "payload").string());
    menu(ID_MAINWIN_SAVEVECDATA);
    EXPECT_EQ(files.calls.back().title, "Save payload data...");
    const std::string payload = readFile(home / "payload.skrvv");
    EXPECT_TRUE(hasChunk(payload, "LPEN"));
    EXPECT_FALSE(hasChunk(payload, "PROJ"));

    // Cancel in each: no file.
    for (int id : {int(ID_MAINWIN_SAVEHWCONFIG), int(ID_MAINWIN_SAVEVECDATA), int(ID_MAINWIN_SAVEAS)}) {
        files.push("");
        menu(id);
    }
    EXPECT_EQ(mainWindowPtr->GetTitle(), "Skrivane nopens.skrvp");
    EXPECT_EQ(fs::directory_iterator(home) != fs::directory_iterator(), true);
    for (const auto &entry : fs::directory_iterator(home))
        EXPECT_NE(entry.path().stem(), "") << entry.path();
}

// 1031 stores the settings and pens; 1032 answered No changes nothing, Yes
// takes one undo step, puts the settings back and appends the file's pens.
TEST_F(ProjectCommandTest, DefaultConfigurationSavedAndLoaded) {
    ASSERT_EQ(start(), 1);
    projectDataPtr->settings.gridSizeX = 4321;
    const size_t pens = penCount();
    menu(ID_MAINWIN_DEFAULT_CONFIG);
    ASSERT_TRUE(fs::exists(fs::path(userConfigDir().ToStdString()) / defaultSettingsFileName.ToStdString()));

    projectDataPtr->settings.gridSizeX = 99;
    const size_t steps = undoSteps();
    boxes.pushAnswer(wxNO);
    menu(ID_MAINWIN_LOAD_DEFAULT_CONFIG);
    EXPECT_EQ(boxes.calls().back().caption, "Warning");
    EXPECT_EQ(boxes.calls().back().style, wxYES_NO | wxICON_WARNING);
    EXPECT_EQ(projectDataPtr->settings.gridSizeX, 99);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(penCount(), pens);

    boxes.pushAnswer(wxYES);
    menu(ID_MAINWIN_LOAD_DEFAULT_CONFIG);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(projectDataPtr->settings.gridSizeX, 4321);
    EXPECT_EQ(penCount(), 2 * pens);
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) EXPECT_EQ(projectDataPtr->penLists[h]->size(), 2 * pens) << h;

    // A default configuration without pens appends none.
    drvxProject writer(engineInitPtr);
    const wxString path = joinPath(userConfigDir(), defaultSettingsFileName);
    ASSERT_EQ(writer.saveProject(path, projectDataPtr, PROJECT_SAVE_SETTINGS), RUVO_OK);
    boxes.pushAnswer(wxYES);
    menu(ID_MAINWIN_LOAD_DEFAULT_CONFIG);
    EXPECT_EQ(penCount(), 2 * pens);
}

// Nine preset files (one of them "old.skrvh.bak") make nine radio items;
// each loads its file and is remembered; the next start loads the
// remembered one again; a name that matches no file selects nothing.
TEST_F(ProjectCommandTest, PresetsLoadAndAreRestoredAtTheNextStart) {
    fs::create_directories(presets());
    const char *names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "old.skrvh.bak"};
    {
        ASSERT_EQ(start(), 1);
        for (int k = 0; k < 9; ++k) {
            projectDataPtr->settings.gridSizeX = 1000 + k;
            drvxProject writer(engineInitPtr);
            const std::string file = std::string(names[k]) + (k == 8 ? "" : ".skrvh");
            ASSERT_EQ(writer.saveProject(wxString::FromUTF8((presets() / file).string()), projectDataPtr,
                                         PROJECT_SAVE_SETTINGS),
                      RUVO_OK);
        }
        skrv_exit_if();
        skrvtest::drainEvents(200);
    }
    ASSERT_EQ(start(), 1);
    MainWin *win = mainWindowPtr;
    ASSERT_EQ(win->presets.size(), 9u);
    std::vector<int> ids;
    for (const presetEntry &p : win->presets) {
        ASSERT_NE(p.item, nullptr);
        EXPECT_TRUE(p.item->IsRadio());
        ids.push_back(p.item->GetId());
    }
    // No preset has the id of a command (5022 is project settings).
    for (int id : ids) EXPECT_NE(id, ID_MAINWIN_PROJECT_SETTINGS);
    for (size_t k = 0; k < win->presets.size(); ++k) {
        const wxString name = win->presets[k].name;
        const int expected = name == "old.skr" ? 1008 : 1000 + (name[0] - 'a');
        menu(ids[k]);
        EXPECT_EQ(projectDataPtr->settings.gridSizeX, expected) << name;
        EXPECT_TRUE(win->presets[k].item->IsChecked()) << name;
        EXPECT_EQ(readTextField(projectDataPtr->machine.lastPreset, 256), name);
    }
    // The eighth and ninth entries have ids of their own and load.
    const wxString stored = win->presets[7].name;
    menu(ids[7]);
    skrv_exit_if();
    skrvtest::drainEvents(200);

    ASSERT_EQ(start(), 1);
    projectDataPtr->settings.gridSizeX = 5;
    // The start posted the stored preset's command.
    skrvtest::drainEvents(300);
    const int expected = stored == "old.skr" ? 1008 : 1000 + (stored[0] - 'a');
    EXPECT_EQ(projectDataPtr->settings.gridSizeX, expected);
    skrv_exit_if();
    skrvtest::drainEvents(200);

    machineSettings m;
    ASSERT_TRUE(loadMachineSettings(&m, false));
    writeTextField(m.lastPreset, sizeof m.lastPreset, "nothing like it");
    ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    ASSERT_EQ(start(), 1);
    projectDataPtr->settings.gridSizeX = 5;
    skrvtest::drainEvents(300);
    EXPECT_EQ(projectDataPtr->settings.gridSizeX, 5);
    for (const presetEntry &p : mainWindowPtr->presets) EXPECT_FALSE(p.item->IsChecked() && p.name == "nothing like it");
}

// The protocol: one cell per head column; the first closed head ends them.
TEST_F(ProjectCommandTest, ProjectProtocolColumns) {
    ASSERT_EQ(start(), 1);
    projectData *p = projectDataPtr;
    p->settings.editingAreaZ = 25000;
    (*p->penLists[0])[0]->power = 75000;
    struct caseRow {
        std::vector<int> open;
        int columns;
    } cases[] = {{{0, 1, 3, 4, 5, 6, 7, 8}, 2}, {{}, 0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 9}};
    for (const caseRow &c : cases) {
        for (int h = 0; h < SKRV_HEAD_COUNT; ++h) p->cardState[h] = 0;
        for (int h : c.open) p->cardState[h] = 1;
        const fs::path csv = home / wxString::Format("protocol%d.csv", c.columns).ToStdString();
        files.push(csv.string());
        menu(ID_MAINWIN_SAVE_PROTOCOL);
        EXPECT_EQ(files.calls.back().title, "Save project protocol");
        EXPECT_EQ(files.calls.back().wildcard, "CSV|*.csv;*.CSV|All files|*");
        const std::string text = readFile(csv);
        ASSERT_FALSE(text.empty()) << c.columns;
        EXPECT_EQ(text.find('\n'), std::string::npos);
        size_t lines = 0, start = 0;
        for (size_t end = text.find('\r'); end != std::string::npos; start = end + 1, end = text.find('\r', start)) {
            const std::string line = text.substr(start, end - start);
            ++lines;
            // The label cell, then one cell per head column.
            size_t quotes = 0, cells = 0;
            for (char ch : line) {
                if (ch == '"') ++quotes;
                if (ch == ';' && quotes % 2 == 0) ++cells;
            }
            EXPECT_EQ(cells, size_t(c.columns) + 1) << line;
        }
        EXPECT_EQ(lines, 6 + 15 * penCount()) << c.columns;
        EXPECT_NE(text.find("\"Edit area position [mm]: "), std::string::npos);
        EXPECT_NE(text.find(" 25.000000\";"), std::string::npos);
        if (c.columns > 0) {
            EXPECT_NE(text.find("\"Power [%]\";75.000;"), std::string::npos);
        } else {
            EXPECT_NE(text.find("\"Power [%]\";\r"), std::string::npos);
        }
    }
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) p->cardState[h] = 0;
}

// Selection through the switcher: event 10 once per change with the uid; a
// hatch alone shows its plug-in's panel as page 0, two elements the "None"
// page; without the editing right nothing is selected unless the host only
// views.
TEST_F(ProjectCommandTest, SelectionPagesEventsAndTheEditingRight) {
    ASSERT_EQ(start(255 & ~0x80u), 1);
    unsigned rect = 0, hatch = 0;
    ASSERT_EQ(skrv_create_element(&rect, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
    ASSERT_EQ(skrv_create_element(&hatch, "AddHatch", int(rect), "Distance", 1000, NULL), 1);
    entityBase *r = projectDataPtr->rootGroup->findByUid(rect, false);
    entityBase *h = projectDataPtr->rootGroup->findByUid(hatch, false);
    ASSERT_TRUE(r && h && h->panel);
    wxNotebook *book = shellLayout.notebook;
    ASSERT_NE(book, nullptr);
    switcherPtr->selectElement(nullptr, false, false);
    events.clear();
    eventValues.clear();

    switcherPtr->selectElement(h, true, false);
    switcherPtr->selectElement(h, true, false);  // no change, no event
    ASSERT_EQ(events, std::vector<int>{10});
    EXPECT_EQ(eventValues[0], int(hatch));
    EXPECT_EQ(book->GetPage(0), h->panel);
    EXPECT_EQ(book->FindPage(shellLayout.nonePage), wxNOT_FOUND);
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);

    switcherPtr->selectElement(r, true, false);
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 2);
    EXPECT_EQ(book->GetPage(0), static_cast<wxWindow *>(shellLayout.nonePage));
    EXPECT_EQ(book->GetPageText(0), "None");
    EXPECT_EQ(book->FindPage(h->panel), wxNOT_FOUND);

    switcherPtr->selectElement(nullptr, true, false);
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 0);
    EXPECT_EQ(events, (std::vector<int>{10, 10, 10}));
    EXPECT_EQ(eventValues.back(), 0);
    EXPECT_EQ(projectDataPtr->rootGroup->findByUid(rect, false), r);  // the selection never owned it

    // A user without the editing right selects nothing.
    switcherPtr->mayEditGeometry = false;
    switcherPtr->selectElement(r, true, false);
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 0);
    // A viewing host ("InitShowUI" 0x40000) selects although editing is off.
    engineInitPtr->showUI |= 0x40000;
    switcherPtr->selectElement(r, true, false);
    EXPECT_EQ(projectDataPtr->selectionGroup->getChildCount(), 1);
    engineInitPtr->showUI &= ~0x40000u;
    switcherPtr->mayEditGeometry = true;
}

// Each right switches its commands and tools, and nothing else.
TEST_F(ProjectCommandTest, EachRightEnablesItsCommands) {
    ASSERT_EQ(start(255 & ~0x80u), 1);
    wxMenuBar *bar = mainWindowPtr->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    struct right {
        uint32_t bit;
        std::vector<int> ids;
        std::vector<int> tools;
    } rights[] = {
        {PRIVILEGE_EXIT_APPLICATION, {5006}, {}},
        {PRIVILEGE_MODIFY_SETTINGS, {5022, 1079}, {}},
        {PRIVILEGE_MODIFY_SETTINGS | PRIVILEGE_SAVE_PROJECT, {1031}, {}},
        {PRIVILEGE_EDIT_GEOMETRY | PRIVILEGE_LOAD_PROJECT, {1003, 1080, 1004}, {}},
        {PRIVILEGE_EDIT_PEN_SETTINGS, {1001}, {}},
        {PRIVILEGE_LOAD_PROJECT, {5002, 5000, 1032, 1052, 1081, 1082, 1085}, {5002, 5000}},
        {PRIVILEGE_SAVE_PROJECT, {5003, 5004, 1002, 1068, 1069, 1005, 1006}, {5003}},
        {PRIVILEGE_CONTROL_MARKING, {1030, 1024, 1098, 1026, 1027, 1014, 1015, 1016}, {}},
    };
    auto enabled = [&](int id) {
        wxMenuItem *item = bar->FindItem(id);
        return item && item->IsEnabled();
    };
    auto toolEnabled = [](int id) {
        wxToolBar *tools = shellLayout.mainToolbar;
        return tools && tools->FindById(id) && tools->GetToolEnabled(id);
    };
    UserData user("op", "Operator", "", 0);
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = &user;
    for (const right &r : rights) {
        user.rights = int32_t(~r.bit);
        switcherPtr->applyUserPrivileges(projectDataPtr);
        for (int id : r.ids) {
            if (bar->FindItem(id)) {
                EXPECT_FALSE(enabled(id)) << std::hex << r.bit << " " << std::dec << id;
            }
        }
        for (int id : r.tools) EXPECT_FALSE(toolEnabled(id)) << id;
        user.rights = int32_t(r.bit);
        switcherPtr->applyUserPrivileges(projectDataPtr);
        for (int id : r.ids) {
            if (bar->FindItem(id)) {
                EXPECT_TRUE(enabled(id)) << std::hex << r.bit << " " << std::dec << id;
            }
        }
        for (int id : r.tools) EXPECT_TRUE(toolEnabled(id)) << id;
    }
    user.rights = int32_t(~uint32_t(PRIVILEGE_EDIT_GEOMETRY));
    switcherPtr->applyUserPrivileges(projectDataPtr);
    EXPECT_FALSE(switcherPtr->mayEditGeometry);
    EXPECT_TRUE(switcherPtr->mayQuit);
    // No user logged in: the laser switch answers 8 (so does Mark, which
    // a waiting host must not take for a run); neither opens a device.
    currentUser = nullptr;
    for (int id : {ID_MAINWIN_PROC_TOGGLE_LASER, ID_MAINWIN_PROC_MARKSTART}) {
        switcherPtr->resetCommandResult();
        wxCommandEvent event(wxEVT_MENU, id);
        switcherPtr->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(switcherPtr->getCommandResult(), RUVO_ERROR_AUTHENTICATION) << id;
        EXPECT_EQ(dataProcessingPtr, nullptr) << id;
    }
    userPrivilegeInfo.userManagementEnabled = false;
    switcherPtr->applyUserPrivileges(projectDataPtr);
}

// The maintenance table, also as the marking engine asks it.
TEST_F(ProjectCommandTest, MaintenanceLimits) {
    ASSERT_EQ(start(), 1);
    struct row {
        uint32_t flags;
        int32_t warn2, stop2;
        int64_t counter2;
        int expected;
        uint32_t warning, stop;
    } rows[] = {
        {0x2, 0, 10, 36000, 33, 0, 0x2},
        {0x2, 9, 10, 35999, 1, 0x2, 0},
        {0x2, 9, 10, 32399, 1, 0, 0},
        {0x2, 500000, 600000, 36000, 1, 0, 0},  // 600,000 h does not wrap
        {0x2, 500000, 600000, int64_t(600000) * 3600, 33, 0, 0x2},
        {0, 0, 0, 0, 1, 0, 0},  // nothing enabled
    };
    maintenanceMasks seen;
    for (const row &r : rows) {
        machineSettings m{};
        m.maintenance[3].flags = r.flags;  // head 1
        m.maintenance[3].hourWarning2 = r.warn2;
        m.maintenance[3].hourStop2 = r.stop2;
        m.maintenance[3].hourCounter2 = r.counter2;
        EXPECT_EQ(switcherPtr->checkMaintenance(&m, false), r.expected) << r.counter2;
        EXPECT_EQ(evaluateMaintenance(m, seen), r.expected);
        EXPECT_EQ(seen.headWarning[1], r.warning) << r.counter2;
        EXPECT_EQ(seen.headStop[1], r.stop) << r.counter2;
    }
    // Distances in metres against millimetres, marking hours on heads only.
    machineSettings m{};
    m.maintenance[0].flags = 0x4 | 0x100;
    m.maintenance[0].distanceStop = 5000000;  // 5,000 km: 5e9 mm does not fit 32 bits
    m.maintenance[0].distanceCounter = 4000000000u;
    m.maintenance[0].markHourStop = 1;
    m.maintenance[0].markHourCounter = 7200;
    EXPECT_EQ(switcherPtr->checkMaintenance(&m, true), RUVO_OK);
    evaluateMaintenance(m, seen);
    EXPECT_EQ(seen.motionWarning[0], 0x4u);
    EXPECT_EQ(seen.motionStop[0], 0u);

    // The marking engine's readiness asks the same check on the project.
    ASSERT_NE(markingHost.checkMaintenance, nullptr);
    projectDataPtr->machine.maintenance[2].flags = 0x2;
    projectDataPtr->machine.maintenance[2].hourStop2 = 10;
    projectDataPtr->machine.maintenance[2].hourCounter2 = 36000;
    EXPECT_EQ(markingHost.checkMaintenance(projectDataPtr), RUVO_ERROR_MAINTENANCE_DUE);
    // The maintenance dialog lists the overdue head.
    DlgMaintenanceInfo *dialog = switcherPtr->getMaintenanceDialog();
    ASSERT_NE(dialog, nullptr);
    skrvtest::waitFor([dialog] { return dialog->getPanel(1, 0) != nullptr; }, 30000);
    EXPECT_NE(dialog->getPanel(1, 0), nullptr);
    EXPECT_TRUE(dialog->IsShown());
    projectDataPtr->machine.maintenance[2].flags = 0;
    EXPECT_EQ(markingHost.checkMaintenance(projectDataPtr), RUVO_OK);
    skrv_exit_if();
    skrvtest::drainEvents(200);

    // "InitShowUI2" 0x20: every counter past its limit and still 1.
    ASSERT_EQ(start(255 & ~0x80u, 0x20), 1);
    machineSettings due{};
    for (maintenanceRecord &rec : due.maintenance) {
        rec.flags = 0x307;
        rec.hourCounter1 = rec.hourCounter2 = 1;
        rec.distanceCounter = rec.markHourCounter = rec.laserDistanceCounter = 1;
    }
    EXPECT_EQ(switcherPtr->checkMaintenance(&due, true), RUVO_OK);
    maintenanceMasks none;
    EXPECT_EQ(evaluateMaintenance(due, none), RUVO_ERROR_MAINTENANCE_DUE);
}

// Presses a button of the first dialog of a kind that comes up modally.
template <class Dialog>
class ModalDialogScript : public wxEventFilter {
  public:
    explicit ModalDialogScript(int button) : button(button) { wxEvtHandler::AddFilter(this); }
    ~ModalDialogScript() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<Dialog *>(event.GetEventObject())) {
                ++shown;
                dialog->CallAfter([this, dialog] {
                    if (!dialog->IsModal()) return;
                    wxWindow *target = dialog->FindWindow(button);
                    wxCommandEvent press(wxEVT_BUTTON, button);
                    press.SetEventObject(target ? target : dialog);
                    (target ? target : dialog)->GetEventHandler()->ProcessEvent(press);
                    if (dialog->IsModal()) dialog->EndModal(button);
                });
            }
        return Event_Skip;
    }
    const int button;
    int shown = 0;
};

// The simulated scanner configured without a dialog for head 1: its save
// data becomes head 1's "SCCX" block and its name the head's card name.
TEST_F(ProjectCommandTest, DevicePluginConfigurationWithoutDialog) {
    ASSERT_EQ(start(), 1);
    ASSERT_NE(scannerControllerLibs, nullptr);
    ExternalIOLib *sim = scannerControllerLibs->findUsable("sim_scanner");
    ASSERT_NE(sim, nullptr);
    projectData *p = projectDataPtr;
    const char config[] = "field=80";
    std::free(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1]);
    p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1] = std::malloc(sizeof config);
    std::memcpy(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1], config, sizeof config);
    p->deviceBlockSizes[DEVICE_BLOCK_SCANNER + 1] = sizeof config;

    switcherPtr->configureDevicePlugin(mainWindowPtr, sim, 11, true, p, "tcp:127.0.0.1", 1);
    EXPECT_EQ(readTextField(p->settings.scannerControllerName[1], SKRV_NAME_FIELD_BYTES), "sim_scanner");
    ASSERT_NE(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1], nullptr);
    const std::string block(static_cast<const char *>(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1]),
                            p->deviceBlockSizes[DEVICE_BLOCK_SCANNER + 1]);
    EXPECT_NE(block.find("field=80"), std::string::npos) << block;
    EXPECT_EQ(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 0], nullptr);  // head 0 untouched
    EXPECT_EQ(readTextField(p->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES), "");

    // Re-configuring a head's card: a plug-in no longer installed gives 9
    // without any dialog; the simulated card is configured and opened again.
    writeTextField(p->settings.scannerControllerName[3], SKRV_NAME_FIELD_BYTES, "gone_card");
    EXPECT_EQ(switcherPtr->configureHeadCard(3), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(readTextField(p->settings.scannerControllerName[3], SKRV_NAME_FIELD_BYTES), "gone_card");
    {
        // The card's settings dialog comes up; OK keeps its values.
        ModalDialogScript<DlgVodododevaExternalIOLib> ok(wxID_OK);
        EXPECT_EQ(switcherPtr->configureHeadCard(1), RUVO_OK);
        EXPECT_EQ(ok.shown, 1);
    }
    EXPECT_NE(p->cardState[1], 0);
    EXPECT_NE(std::string(static_cast<const char *>(p->deviceBlocks[DEVICE_BLOCK_SCANNER + 1]),
                          p->deviceBlockSizes[DEVICE_BLOCK_SCANNER + 1])
                  .find("field=80"),
              std::string::npos);
    p->cardState[1] = 0;

    // Scanner-card kinds by name, the first open head that has one.
    wxString name;
    int head = -1;
    EXPECT_EQ(getScannerCardKind(switcherPtr, p, &name, &head), 0);
    writeTextField(p->settings.scannerControllerName[2], SKRV_NAME_FIELD_BYTES, "dadaroruvud\\pexo_q7430.dll");
    EXPECT_EQ(getScannerCardKind(switcherPtr, p, &name, &head), 0);  // head 2's card is closed
    p->cardState[2] = 1;
    EXPECT_EQ(getScannerCardKind(switcherPtr, p, &name, &head), 2);
    EXPECT_EQ(head, 2);
    EXPECT_EQ(name, "dadaroruvud\\pexo_q7430.dll");
    p->cardState[2] = 0;
}

// The raster import asks for the file, takes an undo step and reports the
// new element; without the importer it is not available yet.
TEST_F(ProjectCommandTest, RasterImportThroughTheImporter) {
    ASSERT_EQ(start(), 1);
    const importFileFn dispatcher = importFileService;
    ASSERT_NE(dispatcher, nullptr);
    importFileService = nullptr;
    switcherPtr->resetCommandResult();
    command(ID_MAINWIN_IMPORT_RASTER);
    EXPECT_EQ(switcherPtr->getCommandResult(), RUVO_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(files.calls.empty());

    static wxString importedPath;
    importFileService = [](const wxString &, const wxString &path, projectData *project, bool, bool exclude3D,
                           bool rasterOnly, entityGroup *, bool, int *code, engineInitData *init,
                           bool *place) -> entityBase * {
        importedPath = path;
        *code = exclude3D && rasterOnly ? RUVO_OK : RUVO_ERROR_INVALID_INPUT;
        *place = false;
        auto *element = new entityPrimary(init, project, project->rootGroup);
        project->rootGroup->addChild(element, nullptr, false, false);
        return element;
    };
    files.push("");
    command(ID_MAINWIN_IMPORT_RASTER);
    EXPECT_EQ(files.calls.back().title, "Import raster image");
    EXPECT_EQ(elementCount(), 0u);
    const size_t steps = undoSteps();
    events.clear();
    files.push((home / "picture.png").string());
    command(ID_MAINWIN_IMPORT_RASTER);
    importFileService = dispatcher;
    EXPECT_EQ(importedPath, wxString::FromUTF8((home / "picture.png").string()));
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), 12), 1);
}

// Presses OK in the picture dialog once it shows, looking again until it does.
void pressOkInImageDialog(int triesLeft) {
    for (wxWindow *w : wxTopLevelWindows) {
        if (auto *dialog = dynamic_cast<DlgImportIMG *>(w); dialog && dialog->IsModal()) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(ok);
            return;
        }
    }
    if (triesLeft > 0) wxTheApp->CallAfter([triesLeft] { pressOkInImageDialog(triesLeft - 1); });
}

// The menu's raster import goes through the dispatcher and the picture
// dialog and leaves the picture as a light-table image in the project.
TEST_F(ProjectCommandTest, RasterImportMakesAnImageElementThroughTheDialog) {
    ASSERT_EQ(start(), 1);
    wxImage picture(60, 30);
    picture.SetRGB(wxRect(0, 0, 60, 30), 200, 40, 40);
    const fs::path file = home / "bars.png";
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    imageImportSettings &s = currentImageImportSettings();
    const imageImportSettings saved = s;
    s.flags = IMAGE_IMPORT_AS_LIGHT_TABLE;
    s.resolutionDpi = 254;
    const size_t before = elementCount();
    files.push(file.string());
    wxTheApp->CallAfter([] { pressOkInImageDialog(200); });
    command(ID_MAINWIN_IMPORT_RASTER);
    s = saved;
    ASSERT_EQ(elementCount(), before + 1);
    entityBase *e = projectDataPtr->rootGroup->children.back();
    ASSERT_EQ(e->type, ENTITY_TYPE_IMAGE);
    auto *image = static_cast<entityImage *>(e);
    EXPECT_EQ(image->getPictureSize(), wxSize(60, 30));
    EXPECT_NEAR(e->cornerBottomRight.x - e->cornerTopLeft.x, 6.0, 1e-6);
    EXPECT_NEAR(e->cornerTopLeft.y - e->cornerBottomRight.y, 3.0, 1e-6);
    EXPECT_EQ(e->name, "bars.png");
}

}  // namespace


// The Settings menu opens the real dialogs: project settings with one undo
// step before it, machine settings with its Apply reaching the file and the
// host.
TEST_F(ProjectCommandTest, SettingsMenuOpensTheSettingsDialogs) {
    ASSERT_EQ(start(), 1);
    {
        ModalDialogScript<DlgProjectSettings> script(wxID_CANCEL);
        const size_t steps = undoSteps();
        const size_t before = boxes.count();
        menu(ID_MAINWIN_PROJECT_SETTINGS);
        EXPECT_EQ(script.shown, 1);
        ASSERT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(projectDataPtr->undoStepNames->back(), "Project Settings");
        const auto calls = boxes.calls();
        for (size_t i = before; i < calls.size(); ++i) ADD_FAILURE() << calls[i].caption << ": " << calls[i].message;
    }
    {
        ModalDialogScript<DlgMachineSettings> script(wxID_OK);
        const fs::path file(getMachineSettingsPath().ToStdString());
        fs::remove(file);
        events.clear();
        menu(ID_MAINWIN_MACHINE_SETTINGS);
        EXPECT_EQ(script.shown, 1);
        EXPECT_TRUE(fs::exists(file)) << "Apply writes the machine settings";
        bool applied = false;
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == 18 && eventValues[i] == 1) applied = true;
        EXPECT_TRUE(applied) << "the host hears of the new machine settings";
    }
}

// The scanner slot's settings dialog, built from the simulator's own
// description: OK stores what the plug-in then hands back as its block,
// Cancel keeps the old block.
TEST_F(ProjectCommandTest, DevicePluginConfigurationThroughItsDialog) {
    ASSERT_EQ(start(), 1);
    ExternalIOLib *sim = scannerControllerLibs ? scannerControllerLibs->findUsable("sim_scanner") : nullptr;
    ASSERT_NE(sim, nullptr);
    projectData *p = projectDataPtr;
    const int block = DEVICE_BLOCK_SCANNER + 2;
    auto blockText = [&] {
        return p->deviceBlocks[block] ? std::string(static_cast<const char *>(p->deviceBlocks[block]),
                                                    p->deviceBlockSizes[block])
                                      : std::string();
    };
    // Types text into the settings field and presses button.
    struct script : wxEventFilter {
        script(int button, const char *typed) : button(button), typed(typed) { wxEvtHandler::AddFilter(this); }
        ~script() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent &event) override {
            if (event.GetEventType() == wxEVT_INIT_DIALOG)
                if (auto *dialog = dynamic_cast<DlgVodododevaExternalIOLib *>(event.GetEventObject())) {
                    title = dialog->GetTitle();
                    dialog->CallAfter([this, dialog] {
                        // The first page holds the settings text field.
                        auto *book = dynamic_cast<wxNotebook *>(dialog->GetSizer()->GetItem(size_t(0))->GetWindow());
                        pages = book ? int(book->GetPageCount()) : 0;
                        if (book)
                            for (wxWindow *w : book->GetPage(0)->GetChildren())
                                if (auto *field = dynamic_cast<wxTextCtrl *>(w)) field->ChangeValue(typed);
                        wxWindow *target = dialog->FindWindow(button);
                        wxCommandEvent press(wxEVT_BUTTON, button);
                        press.SetEventObject(target);
                        target->GetEventHandler()->ProcessEvent(press);
                    });
                }
            return Event_Skip;
        }
        int button;
        const char *typed;
        wxString title;
        int pages = 0;
    };
    {
        script ok(wxID_OK, "field=70");
        switcherPtr->configureDevicePlugin(mainWindowPtr, sim, 12, false, p, nullptr, 2);
        EXPECT_EQ(ok.pages, 3);  // settings, field, parameters
        EXPECT_TRUE(ok.title.EndsWith(" Definition")) << ok.title;
    }
    EXPECT_EQ(blockText(), "field=70");
    {
        script cancel(wxID_CANCEL, "field=20");
        switcherPtr->configureDevicePlugin(mainWindowPtr, sim, 12, false, p, nullptr, 2);
    }
    EXPECT_EQ(blockText(), "field=70");
}
