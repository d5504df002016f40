// The dialog sweep of the windows the menu sweep leaves out: the commands
// that leave or replace the project (new, open, recent, insert, the loads of
// settings and payload, the default configuration, quit) with the questions
// they ask, answered as a user answers them in the real message boxes; the
// devices chosen in the project settings, so that their Configure buttons
// are on and open the devices' own dialogs; the serial-port element made by
// its tool; and the CLI import. Every step fails on any GTK complaint.
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/drvxMessageFrame.h"
#include "dialogs/CustomDialog.h"
#include "dialogs/DlgSaveProject.h"
#include "model/elements/entityBase.h"
#include "model/elements/entityGroup.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/machineSettings.h"
#include "model/shellIds.h"
#include "ruvo_error.h"
#include "settings/admin/DlgMaintenanceInfo.h"
#include "settings/project/DlgProjectSettings.h"
#include "shell/tests/dialogSweep.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"

namespace {

using namespace dialogsweep;
namespace fs = std::filesystem;

class ProjectDialogSweep : public DialogSweep {
  protected:
    void SetUp() override {
        DialogSweep::SetUp();
        sweeper.start();
        acceptSaveParts();
    }

    // A shape more: the project has changes not saved.
    void change() {
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, "PriCircle", 0, "X", 1000 * int(++shapes), "Y", 0, "Radius", 500, nullptr),
                  1);
        skrvtest::drainEvents(50);
        ASSERT_TRUE(projectHasUnsavedChanges(project));
    }
    size_t elements() const { return project->rootGroup->children.size(); }
    // The command, answered by these replies to its questions and this file
    // in its file dialog; the question it asked (empty: none).
    std::string ask(int id, const std::string &name, std::deque<int> answers, const std::string &file = {}) {
        replies = std::move(answers);
        fileAnswers.clear();
        if (!file.empty()) fileAnswers.push_back(file);
        const size_t before = asked.size();
        command(id, name);
        EXPECT_TRUE(replies.empty()) << name << ": fewer questions than answers";
        EXPECT_LE(asked.size(), before + 1) << name;
        return asked.size() > before ? asked.back() : std::string();
    }

    int shapes = 0;
};

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// New, open, recent, insert, the loads of settings, payload and pens, the
// default configuration and quit, with every question they ask answered
// both ways; the files they read were saved by the menu's own commands.
TEST_F(ProjectDialogSweep, CommandsThatLeaveOrReplaceTheProject) {
    const std::string projectFile = (base / "first.skrvp").string();
    const std::string hardwareFile = (base / "first.skrvh").string();
    const std::string payloadFile = (base / "first.skrvv").string();
    change();
    EXPECT_EQ(ask(ID_MAINWIN_SAVEAS, "Save project as", {}, projectFile), "");
    ASSERT_TRUE(fs::exists(projectFile)) << "Save as wrote nothing";
    EXPECT_FALSE(projectHasUnsavedChanges(project));
    ask(ID_MAINWIN_SAVEHWCONFIG, "Save hardware settings", {}, hardwareFile);
    ask(ID_MAINWIN_SAVEVECDATA, "Save payload data", {}, payloadFile);
    ASSERT_TRUE(fs::exists(hardwareFile) && fs::exists(payloadFile));
    const size_t saved = elements();

    // New: No keeps the project, Yes empties it.
    change();
    EXPECT_TRUE(contains(ask(ID_MAINWIN_NEW, "New project, No", {wxID_NO}), "Really create a new project?"));
    EXPECT_EQ(elements(), saved + 1);
    EXPECT_TRUE(contains(ask(ID_MAINWIN_NEW, "New project, Yes", {wxID_YES}), "Really create a new project?"));
    EXPECT_EQ(elements(), 0u);

    // Open: No keeps the changes, Yes loads the file chosen.
    change();
    EXPECT_TRUE(contains(ask(ID_MAINWIN_OPEN, "Open project, No", {wxID_NO}, projectFile), "Really load a new project"));
    EXPECT_EQ(elements(), 1u);
    EXPECT_TRUE(contains(ask(ID_MAINWIN_OPEN, "Open project, Yes", {wxID_YES}, projectFile), "Really load a new project"));
    EXPECT_EQ(elements(), saved);

    // The file opened last heads the recent projects.
    MainWin *win = mainWindowPtr;
    ASSERT_NE(win->recentItems[0], nullptr);
    EXPECT_EQ(fs::path(utf8(win->recentNames[0])).filename(), "first.skrvp");
    EXPECT_EQ(ask(ID_MAINWIN_RECENT_FIRST, "Recent project 1", {}), "") << "asked with nothing to lose";
    EXPECT_EQ(elements(), saved);
    // With changes it asks as Open does: No keeps them.
    change();
    EXPECT_TRUE(contains(ask(ID_MAINWIN_RECENT_FIRST, "Recent project 1, No", {wxID_NO}), "Really load a new project"));
    EXPECT_EQ(elements(), saved + 1) << "the changes were thrown away";
    EXPECT_TRUE(contains(ask(ID_MAINWIN_RECENT_FIRST, "Recent project 1, Yes", {wxID_YES}), "Really load a new project"));
    EXPECT_EQ(elements(), saved);

    // Payload data replaces the elements: asked first while there are changes.
    change();
    EXPECT_TRUE(contains(ask(ID_MAINWIN_LOADVECDATA, "Load payload data, No", {wxID_NO}, payloadFile), "Really load new data?"));
    EXPECT_EQ(elements(), saved + 1);
    EXPECT_TRUE(contains(ask(ID_MAINWIN_LOADVECDATA, "Load payload data, Yes", {wxID_YES}, payloadFile), "Really load new data?"));
    EXPECT_EQ(elements(), saved);
    // Insert, hardware settings and pens add to the project or replace
    // settings only: no question.
    EXPECT_EQ(ask(ID_MAINWIN_INSERT, "Insert project", {}, projectFile), "");
    EXPECT_GT(elements(), saved);
    EXPECT_EQ(ask(ID_MAINWIN_LOADHWCONFIG, "Load hardware settings", {}, hardwareFile), "");
    EXPECT_EQ(ask(ID_MAINWIN_LOADPENS, "Load pens only", {}, projectFile), "");
    // The default configuration overwrites the settings: No leaves them.
    EXPECT_TRUE(contains(ask(ID_MAINWIN_LOAD_DEFAULT_CONFIG, "Load default configuration, No", {wxID_NO}),
                         "overwrites the current settings"));

    // Quit with changes: Cancel stays, Yes saves (the parts asked) and quits.
    change();
    EXPECT_TRUE(contains(ask(ID_MAINWIN_EXIT, "Quit, Cancel", {wxID_CANCEL}), "Save project before exiting?"));
    ASSERT_NE(mainWindowPtr, nullptr) << "Cancel quit";
    const auto before = fs::last_write_time(projectFile);
    // The frame that goes ends the main loop of the application hosting
    // the engine: the quit runs in a loop of its own, which the test's
    // loop outlives.
    wxGUIEventLoop loop;
    std::string quitAsked;
    bool quit = false;
    wxTheApp->CallAfter([&] {
        quitAsked = ask(ID_MAINWIN_EXIT, "Quit, Yes", {wxID_YES});
        quit = skrvtest::waitFor([] { return mainWindowPtr == nullptr; }, 30000);
        loop.Exit();
    });
    loop.Run();
    EXPECT_TRUE(contains(quitAsked, "Save project before exiting?"));
    EXPECT_TRUE(quit) << "Yes did not quit";
    EXPECT_GE(fs::last_write_time(projectFile), before);

    std::set<std::string> dialogs;
    for (const std::string &s : sweeper.seen)
        if (s.find(" / ") == std::string::npos) dialogs.insert(s.substr(0, s.find(' ')));
    for (const char *expected : {"ruvoMessageDialog", "DlgSaveProject"})
        EXPECT_TRUE(dialogs.count(expected)) << expected << " was not swept";
    std::ofstream list(base / "swept.txt");
    for (const std::string &s : sweeper.seen) list << s << "\n";
    for (size_t i = 0; i < asked.size(); ++i) list << "asked in " << askedIn[i] << ": " << asked[i] << "\n";
}

// Chooses the first device plug-in a device list offers, as a user picks it
// there, while the list's Configure button is off (nothing chosen yet); the
// button.
wxWindow *chooseDevice(wxComboBox *choice, wxButton *configure) {
    if (!choice || !configure) return configure;
    reveal(choice);
    if (!configure->IsEnabled() && choice->GetCount() > 1) {
        choice->SetSelection(0);
        wxCommandEvent chosen(wxEVT_COMBOBOX, choice->GetId());
        chosen.SetEventObject(choice);
        chosen.SetInt(0);
        choice->ProcessWindowEvent(chosen);
        skrvtest::drainEvents(50);
    }
    return configure;
}

// Ticks or unticks the box as a click does, when it is on.
void tick(wxCheckBox *box, bool on) {
    if (!box || !box->IsEnabled()) return;
    reveal(box);
    box->SetValue(on);
    wxCommandEvent ticked(wxEVT_CHECKBOX, box->GetId());
    ticked.SetEventObject(box);
    ticked.SetInt(on);
    box->ProcessWindowEvent(ticked);
    skrvtest::drainEvents(50);
}

// The devices of the project settings, each chosen in its list so that its
// Configure button comes on, and the device's dialog opened from it (and
// cancelled, so the settings stay as they were); then the serial-port
// element from its tool with its pages, and the CLI import's parameters.
TEST_F(ProjectDialogSweep, DevicesChosenInTheSettingsAndElementsOfTheTools) {
    using settingsButton = std::function<wxWindow *(DlgProjectSettings *)>;
    std::vector<settingsButton> buttons = {
        [](DlgProjectSettings *d) { return chooseDevice(d->scannerController, d->scannerConfigure); },
        [](DlgProjectSettings *d) { return chooseDevice(d->laserChoice, d->laserConfigure); },
        [](DlgProjectSettings *d) { return chooseDevice(d->zShifterChoice, d->zShifterConfigure); },
        [](DlgProjectSettings *d) { return chooseDevice(d->videoChoice, d->videoConfigure); }};
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j)
        buttons.push_back(
            [j](DlgProjectSettings *d) { return chooseDevice(d->motion[j].choice, d->motion[j].configure); });
    for (int k = 0; k < 4; ++k)
        buttons.push_back([k](DlgProjectSettings *d) { return chooseDevice(d->processChoice[k], d->processConfigure[k]); });
    // IOSelect mode on (and off again at the end): auto-start marking warns
    // when it is ticked (and is unticked again), and the folder of the
    // numbered projects is chosen in the toolkit's own folder dialog.
    buttons.push_back([](DlgProjectSettings *d) -> wxWindow * {
        tick(d->ioSelectMode, true);
        tick(d->autoStartMarking, true);
        tick(d->autoStartMarking, false);
        return nullptr;
    });
    buttons.push_back([](DlgProjectSettings *d) -> wxWindow * { return d->numberedProjectsBrowse; });
    buttons.push_back([](DlgProjectSettings *d) -> wxWindow * {
        tick(d->ioSelectMode, false);
        return nullptr;
    });
    for (const settingsButton &b : buttons)
        sweeper.subDialogs.push_back(
            subDialog{"DlgProjectSettings", [b](wxDialog *d) { return b(static_cast<DlgProjectSettings *>(d)); }});
    // OK keeps the devices for the windows they bring below.
    sweeper.answers["DlgProjectSettings"] = [](wxDialog *d) {
        if (auto *ok = dynamic_cast<wxButton *>(d->FindWindow(wxID_OK))) click(ok);
    };
    command(ID_MAINWIN_PROJECT_SETTINGS, "Project settings, every device chosen");
    sweeper.answers.erase("DlgProjectSettings");
    size_t deviceDialogs = 0;
    for (const std::string &s : sweeper.seen)
        if (s.rfind("DlgVodododevaExternalIOLib", 0) == 0) ++deviceDialogs;
    EXPECT_GE(deviceDialogs, buttons.size() - 3) << "a device's Configure button stayed off or opened nothing";
    for (const std::string &s : sweeper.skipped) ADD_FAILURE() << "not opened: " << s;
    sweeper.subDialogs.clear();

    // The serial-port element from its tool, chosen in the element tree
    // with every page of its notebook shown.
    int portTool = 0;
    ASSERT_NE(priPluginLibs, nullptr);
    for (drvxExternalIOLib *lib : priPluginLibs->libs)
        if (lib && lib->getPath().Contains("pexo_pri_serialport")) portTool = lib->getToolId();
    ASSERT_GT(portTool, 0) << "no serial-port plug-in";
    const size_t before = project->rootGroup->children.size();
    tool(portTool, "tool > Serial Port");
    ASSERT_EQ(project->rootGroup->children.size(), before + 1) << "the tool made no element";
    entityBase *port = project->rootGroup->children.back();
    EntityPanel *tree = shellLayout.entityPanel;
    step("element Serial Port", [&] {
        tree->unselectAll();
        tree->selectItem(port->treeItem, true);
        skrvtest::drainEvents(100);
        std::vector<std::string> pages;
        showEveryPage(shellLayout.notebook->GetParent(), "element Serial Port", pages);
        EXPECT_FALSE(pages.empty()) << "no page shows the serial-port element";
        for (const std::string &p : pages) sweeper.seen.push_back(p);
    });
    tree->unselectAll();

    // The windows of the devices chosen: the process controllers' values
    // once the devices are open, the scanner's state, the compact mark
    // window of the mark loop (ended by its Cancel).
    command(ID_MAINWIN_PROC_OPEN_DEVS, "Process > Open devices");
    command(ID_MAINWIN_PROC_SCANNER_STATE, "Process > Show state, every device chosen");
    // The windows whose pages follow the devices: the pens, the laser and
    // the mark window.
    command(ID_MAINWIN_PEN_SETTINGS, "Pen settings, every device chosen");
    command(ID_MAINWIN_PROC_TOGGLE_LASER, "Process > Toggle laser, every device chosen");
    command(ID_MAINWIN_PROC_MARKSTART, "Process > Mark, every device chosen");
    // The compact mark window has no Cancel button: the user ends it with
    // its close box, which stops the loop and closes once it has ended.
    sweeper.answers["DlgMarkSimple"] = [](wxDialog *d) {
        d->Close();
        EXPECT_TRUE(skrvtest::waitFor([d] { return !d->IsModal(); }, 30000)) << "the mark loop did not end";
    };
    // The mark loop has no menu item: a host's command or a key sends it to
    // the view switcher.
    step("Mark loop (compact mark window)", [&] {
        const std::set<wxWindow *> before = topLevels();
        wxCommandEvent loop(wxEVT_MENU, ID_MAINWIN_PROC_MARKLOOP_SIMPLE);
        loop.SetEventObject(switcherPtr);
        switcherPtr->GetEventHandler()->ProcessEvent(loop);
        skrvtest::drainEvents(150);
        sweepNewWindows(before, "Mark loop");
    });
    command(ID_MAINWIN_PROC_CLOSE_DEVS, "Process > Close devices");

    // The information window an element asks for through the message frame
    // during a run, and its end, which the run's end sends the same way.
    ASSERT_NE(shellLayout.messageFrame, nullptr);
    sweeper.answers["CustomDialog"] = [](wxDialog *) {
        shellLayout.messageFrame->AddPendingEvent(wxCommandEvent(wxEVT_MENU, CANVAS_MENU_INFORMATION_CLOSED));
        skrvtest::drainEvents(100);
    };
    step("information window through the message frame", [&] {
        // Posted from a thread of its own, as an element does while a run
        // goes on in the marking thread.
        std::thread element([] {
            wxCommandEvent info(wxEVT_MENU, CANVAS_MENU_INFORMATION);
            info.SetClientData(new wxString("Next part"));
            shellLayout.messageFrame->AddPendingEvent(info);
        });
        element.join();
        skrvtest::drainEvents(150);
    });
    EXPECT_TRUE(std::any_of(sweeper.seen.begin(), sweeper.seen.end(),
                            [](const std::string &s) { return s.rfind("CustomDialog", 0) == 0; }))
        << "the information window did not come";
    for (wxWindow *w : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<CustomDialog *>(w) && !w->IsBeingDeleted()) << "the information window stayed";

    // The bug report: the privacy question answered Yes, the archive
    // written under its progress window.
    replies = {wxID_YES};
    const std::string archive = (base / "report.zip").string();
    fileAnswers = {archive};
    command(ID_MAINWIN_BUGREPORT, "Help > Generate bugreport, Yes");
    EXPECT_TRUE(replies.empty()) << "no privacy question";
    EXPECT_TRUE(fs::exists(archive)) << "no bug report written";
    fileAnswers.clear();

    // The CLI import's parameters, taken as offered.
    sweeper.acceptImports = true;
    for (const char *file : {"text.cli", "binary.cli"}) {
        fileAnswers = {std::string(SKRV_CLI_FIXTURES) + "/" + file};
        command(ID_MAINWIN_IMPORT, std::string("import ") + file);
    }
    sweeper.acceptImports = false;

    std::set<std::string> dialogs;
    for (const std::string &s : sweeper.seen)
        if (s.find(" / ") == std::string::npos) dialogs.insert(s.substr(0, s.find(' ')));
    for (const char *expected : {"DlgProjectSettings", "DlgVodododevaExternalIOLib", "wxDirDialog", "ruvoMessageDialog",
                                 "DlgImportCLI", "DlgProcessInfo", "DlgPenSettings", "DlgLaser", "DlgMark",
                                 "DlgScannerInfo", "DlgMarkSimple", "CustomDialog"})
        EXPECT_TRUE(dialogs.count(expected)) << expected << " was not swept";
    std::ofstream list(base / "swept.txt");
    for (const std::string &s : sweeper.seen) list << s << "\n";
    for (size_t i = 0; i < asked.size(); ++i) list << "asked in " << askedIn[i] << ": " << asked[i] << "\n";
}

// The first start: no machine settings yet, so the language question comes
// before the main window; the sweep meets it, shows it and cancels it, as
// the start goes on with the defaults.
class FirstStartSweep : public ProjectDialogSweep {
  protected:
    void beforeStart() override {
        closeLanguageQuestion = false;
        sweeper.start();
        startCapture = std::make_unique<skrvtest::StderrCapture>((base / "stderr_start.txt").string());
    }
    std::unique_ptr<skrvtest::StderrCapture> startCapture;
};

TEST_F(FirstStartSweep, LanguageQuestionOfTheFirstStart) {
    ASSERT_NE(startCapture, nullptr);
    for (const std::string &line : gtkComplaints(startCapture->text()))
        ADD_FAILURE() << "first start: toolkit complaint " << line;
    startCapture.reset();
    bool asked = false;
    for (const std::string &s : sweeper.seen) asked |= s.rfind("DlgLanguageSettings", 0) == 0;
    EXPECT_TRUE(asked) << "the first start asked no language";
    EXPECT_NE(mainWindowPtr, nullptr) << "Cancel ended the start";
}

// A machine whose first scanner head is past its service hours: the
// maintenance window comes with the start, and the operator confirms the
// service with its done button (No first, then Yes), after which it goes.
class MaintenanceDueSweep : public ProjectDialogSweep {
  protected:
    void beforeStart() override {
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;  // as on a first start
        maintenanceRecord &head = m.maintenance[2];
        head.flags = 0x1;  // the hours of the first counter
        head.hourWarning1 = 1;
        head.hourStop1 = 2;
        head.hourCounter1 = 3 * 3600;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
    }
    static DlgMaintenanceInfo *maintenanceWindow() {
        for (wxWindow *w : wxTopLevelWindows)
            if (auto *d = dynamic_cast<DlgMaintenanceInfo *>(w); d && d->IsShown() && !d->IsBeingDeleted()) return d;
        return nullptr;
    }
};

TEST_F(MaintenanceDueSweep, MaintenanceWindowWhileServiceIsDue) {
    ASSERT_TRUE(skrvtest::waitFor([] { return maintenanceWindow() != nullptr; }, 30000))
        << "no maintenance window at the start";
    DlgMaintenanceInfo *window = maintenanceWindow();
    step("maintenance at the start", [&] {
        std::vector<std::string> pages;
        showEveryPage(window, "DlgMaintenanceInfo", pages);
        sweeper.seen.push_back("DlgMaintenanceInfo \"" + utf8(window->GetTitle()) + "\"");
    });
    constexpr int head = 1;
    ASSERT_NE(window->getDoneButton(head, 0), nullptr) << "the first head is not listed";
    auto done = [&](int answer, const std::string &name) {
        replies = {answer};
        step(name, [&] {
            wxBitmapButton *button = window->getDoneButton(head, 0);
            wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
            pressed.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(pressed);
            skrvtest::drainEvents(150);
        });
        EXPECT_TRUE(replies.empty()) << name << ": no question";
    };
    done(wxID_NO, "maintenance done, No");
    EXPECT_EQ(maintenanceWindow(), window) << "No took the device off";
    done(wxID_YES, "maintenance done, Yes");
    EXPECT_TRUE(skrvtest::waitFor([] { return maintenanceWindow() == nullptr; }, 30000))
        << "the window stayed after the service";
    EXPECT_EQ(project->machine.maintenance[2].hourCounter1, 0);
}

}  // namespace
