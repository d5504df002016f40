// The machine settings dialog in a started engine, driven as a user drives
// it: boxes ticked, texts typed and left, tools moved between the lists,
// colours and files chosen through the platform hooks, Apply and Cancel.
// What Apply stores is read back from the machine-settings file at its byte
// offsets; the MQTT values go through a real broker on loopback.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "marking/links/factoryLinks.h"
#include "model/files/userFile.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "ruvo_colourdlg.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "settings/admin/hmiUserMgmntPanel.h"
#include "model/engine_init_data.h"
#include "settings/machine/DlgMachineSettings.h"
#include "settings/machine/machineServices.h"
#include "settings/tests/languageDialogCloser.h"
#include "model/accounts/user_accounts.h"
#include "model/result_callback.h"
#include "shell/startup/startupLinks.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/keyProfile.h"
#include "skrivane.h"
#include "skrvtest/mosquitto.h"
#include "skrvtest/mqtt_subscriber.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"
#include "../../admin/tests/dialogScript.h"

namespace fs = std::filesystem;

namespace {

// Runs the settings dialog inside a started engine and compares what it shows, changes at once and
// saves. Each test calls start and open, works the controls through helpers that send the events a
// user would cause, and then reads the settings file by byte offset or looks at project->machine.
// A fresh home folder per test keeps the files apart. The global hooks, the result list and the
// configuration object outlive a single test, so SetUp and TearDown have to reset them. The tests
// that expect a result look for the triples kept here.
std::vector<std::vector<int>> results;

// Keeps the event number and its first two arguments. A dialog closed with Apply gives {18, 1, 1},
// one closed with Cancel gives {18, 1, 0}.
void recordResult(int event, int a, int b, int, int, double) { results.push_back({event, a, b}); }

// The start values a test can vary; the defaults make every optional row of the dialog appear
// except the toolbar colour button.
struct hostFlags {
    uint32_t showUI = 255, showUI2 = 0, intFlags = 0;
    const char *locale = "";
};

// Fixture that owns the dialog and the test's home folder. project points at the engine's own data
// and is valid only between start and TearDown.
class MachineSettingsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&closer);
        home = fs::path(skrvtest::outDir("machine_settings")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would otherwise be loaded as settings.
        fs::remove_all(home);
        fs::create_directories(home);
        // The environment must point to the test folder before getMachineSettingsPath is asked
        // below and before the engine starts.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Set returns the previous configuration object, which the caller has to delete. The new
        // one belongs to the global slot until TearDown takes it out the same way.
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        // The settings file is written before the engine starts, so the start finds known values
        // with the factory link flag already set.
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), 1);
        boxes.reset(new skrvtest::MessageBoxRecorder());
        results.clear();
    }
    void start(const hostFlags &flags = hostFlags()) {
        int count = 0;
        // The folder was just emptied and this file is never created, so the path names nothing.
        const std::string oem = (home / "no-skrv.oem").string();
        // The arguments are name and value pairs, and the closing NULL ends the list.
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", int(flags.showUI), "InitShowUI2", int(flags.showUI2),
                               "InitIntFlags", int(flags.intFlags), "InitMachineLocale", flags.locale,
                               "InitOEMFilePath", oem.c_str(), NULL),
                  1);
        skrvtest::drainEvents(200);
        project = projectDataPtr;
        ASSERT_NE(project, nullptr);
        setResultCallback(recordResult);
    }
    // The dialog goes first because it works on the engine's project, and the callback is removed
    // before the engine shuts down so that late events are not recorded.
    void TearDown() override {
        closeDialog();
        setResultCallback(nullptr);
        // The file hooks capture locals of the test body by reference; those are gone by now, so
        // the hooks must not stay installed.
        ruvoColourDialogSetTestHook(nullptr);
        ruvoFileDialogSetTestHook(nullptr);
        skrv_exit_if();
        skrvtest::drainEvents(200);
        boxes.reset();
        // The filter is a member of the fixture and must leave the global chain before it is
        // destroyed.
        wxEvtHandler::RemoveFilter(&closer);
        delete wxConfigBase::Set(nullptr);
        userPrivilegeInfo.userManagementEnabled = false;
    }

    void open() {
        // Opening again replaces the old dialog, so the new controls are filled from the project
        // as it now stands.
        closeDialog();
        dialog = new DlgMachineSettings(project, nullptr, "Machine settings", engineInitPtr);
        dialog->Show();
        skrvtest::drainEvents(100);
    }
    // Deletes the dialog directly, so its destructor has run when this returns. A second call does
    // nothing, which lets TearDown call it in any case.
    void closeDialog() {
        if (!dialog) return;
        dialog->Hide();
        delete dialog;
        dialog = nullptr;
    }
    // Setting a wx control's value from code does not raise the user's event, so it is sent by
    // hand. ProcessEvent runs the handlers before it returns, and the test can check the result on
    // the next line.
    void send(wxWindow *control, wxEventType type, int value = 0) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(value);
        control->GetEventHandler()->ProcessEvent(event);
    }
    void tick(wxCheckBox *box, bool on) {
        box->SetValue(on);
        send(box, wxEVT_CHECKBOX, on);
    }
    void pick(wxChoice *choice, int entry) {
        choice->SetSelection(entry);
        send(choice, wxEVT_CHOICE, entry);
    }
    // Stands for the user leaving the field, for dialog code that acts on the loss of focus and
    // not on each key.
    void leave(wxWindow *field) {
        wxFocusEvent event(wxEVT_KILL_FOCUS, field->GetId());
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
    }
    void type(wxTextCtrl *field, const char *text) {
        // ChangeValue raises no text event, so the focus event sent next is the one the dialog
        // reacts to.
        field->ChangeValue(wxString::FromUTF8(text));
        leave(field);
    }
    void spin(ruvoSpinCtrl *field, int value) {
        field->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, field->GetId());
        event.SetEventObject(field);
        event.SetInt(value);
        field->GetEventHandler()->ProcessEvent(event);
    }
    void button(int id) {
        // The event goes to the dialog with the button's id, not to the button, so it arrives even
        // if that button is disabled.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    void selectRow(wxListCtrl *list, long row) {
        // The state makes the row selected on screen; the event sent afterwards carries the row in
        // m_itemIndex, which the handler reads through GetIndex.
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent event(wxEVT_LIST_ITEM_SELECTED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = row;
        event.m_item.SetId(row);
        list->GetEventHandler()->ProcessEvent(event);
    }
    // Lists the tool ids in row order, taken from the item data the dialog attached to each row.
    std::vector<int> rows(wxListCtrl *list) {
        std::vector<int> ids;
        for (long r = 0; r < list->GetItemCount(); ++r) ids.push_back(int(list->GetItemData(r)));
        return ids;
    }
    // The machine-settings file as Apply left it.
    std::vector<uint8_t> file() {
        // A missing file yields an empty vector, which the helpers below answer with zero or an
        // empty text.
        std::ifstream in(getMachineSettingsPath().utf8_string(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    template <class T>
    static T at(const std::vector<uint8_t> &bytes, size_t offset) {
        T value{};
        // memcpy lets the value start at any byte offset. A range past the end leaves it at zero
        // instead of reading outside the vector.
        if (offset + sizeof value <= bytes.size()) std::memcpy(&value, &bytes[offset], sizeof value);
        return value;
    }
    static wxString textAt(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
        return offset + size <= bytes.size() ? readTextField(&bytes[offset], size) : wxString();
    }
    maintenanceRecord &record(int r) { return project->machine.maintenance[r]; }

    skrvtest::languageDialogCloser closer;
    std::unique_ptr<skrvtest::MessageBoxRecorder> boxes;
    fs::path home;
    projectData *project = nullptr;
    DlgMachineSettings *dialog = nullptr;
};

TEST_F(MachineSettingsDialog, ApplyStoresEveryPageSavesTheFileAndReports) {
    start();
    project->machine.flags = 0x4;  // a bit the page does not own stays
    // Set to true so that the later check can see Apply mark the project as changed.
    projectSavedFlag = true;
    open();
    EXPECT_EQ(dialog->book->GetPageCount(), 6u);
    EXPECT_EQ(dialog->book->GetPageText(5), "Users");
    tick(dialog->generalChecks[0], true);
    tick(dialog->generalChecks[2], true);
    tick(dialog->previewProjector, true);
    type(dialog->menuText[1], "Editor with a name longer than forty characters, cut");
    type(dialog->menuExec[1], "/usr/bin/editor --wait");
    tick(dialog->menuWait[1], true);
    type(dialog->machineName, "line-7");
    tick(dialog->smartInterface, false);
    // 5 mm is below the smallest distance, so 10 mm is expected in the file as 10000 micrometres.
    type(dialog->transportDistance, "5");
    button(wxID_APPLY);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(results, (std::vector<std::vector<int>>{{18, 1, 1}}));
    EXPECT_FALSE(projectSavedFlag);
    // User management is off: the login tool goes off with it.
    ASSERT_NE(shellLayout.mainToolbar, nullptr);
    // The toolbar may have been built without this tool, in which case there is no state to check.
    if (shellLayout.mainToolbar->FindById(1087)) {
        EXPECT_FALSE(shellLayout.mainToolbar->GetToolEnabled(1087));
    }

    const std::vector<uint8_t> bytes = file();
    ASSERT_EQ(bytes.size(), size_t(MACHINE_SETTINGS_SIZE));
    // 0x1 and 0x1000 come from the two ticked boxes, and 0x4 was there before.
    EXPECT_EQ(at<int32_t>(bytes, 0), 0x1 | 0x4 | 0x1000);
    EXPECT_EQ(at<int32_t>(bytes, 1840) & 0x1, 0x1);
    EXPECT_EQ(textAt(bytes, 456, 256), "line-7");
    // The box was unticked, yet the bit is set: it marks the interface as switched off.
    EXPECT_EQ(at<int32_t>(bytes, 712) & 0x1, 0x1);
    EXPECT_EQ(at<uint32_t>(bytes, 1244), 10000u);
    // The second program's text lies one field of 160 bytes further on. The typed text ends after
    // 40 characters, in the middle of "characters".
    EXPECT_EQ(textAt(bytes, 19848 + 160, 160), "Editor with a name longer than forty cha");
    EXPECT_EQ(textAt(bytes, 12848 + 1400, 1400), "/usr/bin/editor --wait");
    // The flags are 4-byte numbers, so + 4 reaches the second program's wait bit.
    EXPECT_EQ(at<int32_t>(bytes, 20648 + 4), 1);
    EXPECT_EQ(at<uint32_t>(bytes, 12844), MACHINE_SETTINGS_MARKER);

    // The conveyor distance is limited before it is converted.
    for (auto c : {std::make_pair("12.345", 12345u), std::make_pair("20000", 10000000u)}) {
        // Apply ended the previous dialog, so each round needs a new one.
        open();
        type(dialog->transportDistance, c.first);
        button(wxID_APPLY);
        EXPECT_EQ(at<uint32_t>(file(), 1244), c.second) << c.first;
    }
}

TEST_F(MachineSettingsDialog, AFailedSaveIsShownAndTheValuesStayInMemory) {
    start();
    // A folder where the file should be: nothing can replace it.
    const std::string path = getMachineSettingsPath().utf8_string();
    fs::remove(path);
    // The folder has something in it, so it cannot be swapped for a file as an empty one might be.
    fs::create_directories(fs::path(path) / "blocked");
    open();
    type(dialog->machineName, "kept");
    // Message boxes may have come up during the start; only one added by Apply counts.
    const size_t before = boxes->count();
    button(wxID_APPLY);
    ASSERT_GT(boxes->count(), before);
    EXPECT_EQ(boxes->calls().back().caption, "Error");
    EXPECT_TRUE(boxes->calls().back().shown);
    EXPECT_EQ(readTextField(project->machine.machineName, 256), "kept");
    // The failed save does not keep the dialog open: it ends with OK and reports 1, just as after
    // a successful save.
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(results, (std::vector<std::vector<int>>{{18, 1, 1}}));
    closeDialog();
    // The blocking folder is removed together with its content.
    fs::remove_all(path);
}

TEST_F(MachineSettingsDialog, CancelRestoresTheToolbarColourAndKeepsWhatTookEffect) {
    // Bit 0x1 of the internal flags is what brings up the toolbar colour button.
    start({255, 0, 0x1, ""});
    project->machine.toolbarColour = 0x00102030;
    // With all limits at zero, opening the dialog has to fill in the defaults.
    std::memset(project->machine.maintenance, 0, sizeof project->machine.maintenance);
    // The hook answers in place of the colour dialog, so no window waits for a user.
    ruvoColourDialogSetTestHook([](const ruvoColourDialogCall &call) {
        EXPECT_EQ(call.title, "Choose the toolbar colour");
        return wxColour(200, 10, 20);
    });
    open();
    ASSERT_NE(dialog->toolbarColour, nullptr);
    // The Part's defaults appear and are written into the empty records.
    EXPECT_EQ(dialog->headRows[1].warning->GetValue(), 1000);
    EXPECT_EQ(dialog->motionRows[0][0].halt->GetValue(), 2200);
    // 700 lies below the default halt of 1100, so it is taken over unchanged.
    spin(dialog->motionRows[0][1].warning, 700);
    button(DlgMachineSettings::ID_TOOLBAR_COLOUR);
    ASSERT_NE(shellLayout.mainToolbar, nullptr);
    EXPECT_EQ(shellLayout.mainToolbar->GetBackgroundColour(), wxColour(200, 10, 20));
    if (shellLayout.editToolbar) {
        EXPECT_EQ(shellLayout.editToolbar->GetBackgroundColour(), wxColour(200, 10, 20));
    }
    button(wxID_CANCEL);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(results, (std::vector<std::vector<int>>{{18, 1, 0}}));
    // The project's word 0x00102030 read from the low byte up gives red 0x30, green 0x20 and blue
    // 0x10.
    EXPECT_EQ(shellLayout.mainToolbar->GetBackgroundColour(), wxColour(0x30, 0x20, 0x10));
    if (shellLayout.editToolbar) {
        EXPECT_EQ(shellLayout.editToolbar->GetBackgroundColour(), wxColour(0x30, 0x20, 0x10));
    }
    EXPECT_EQ(project->machine.toolbarColour, 0x00102030u);
    // Cancel takes back the colour only. The defaults filled in on opening and the warning of 700
    // are already in the records and stay there.
    EXPECT_EQ(record(2).hourWarning1, 1000);
    EXPECT_EQ(record(2).distanceStop, 60000u);
    EXPECT_EQ(record(0).hourWarning1, 700);
    EXPECT_EQ(record(0).distanceWarning, 0u);

    // Apply stores the chosen colour.
    open();
    button(DlgMachineSettings::ID_TOOLBAR_COLOUR);
    button(wxID_APPLY);
    // 200, 10 and 20 are 0xC8, 0x0A and 0x14, with red in the low byte.
    EXPECT_EQ(at<uint32_t>(file(), 9044), 0x00140AC8u);
}

TEST_F(MachineSettingsDialog, HostFlagsDecideThePagesAndRows) {
    // No maintenance page, no Smart Factory tab, no support and 3-D rows, a
    // colour button, no language row: Apply still saves.
    start({255 | 0x400, 0x20, 0x1 | 0x8, "de"});
    // Both bits belong to rows the host flags leave out, so no box can show them.
    project->machine.flags = 0x200 | 0x800;
    // Three bytes take the closing zero along.
    std::memcpy(project->machine.language, "fr", 3);
    open();
    EXPECT_EQ(dialog->maintenancePage, nullptr);
    // The default start gives six pages; the maintenance page and the Smart Factory page are
    // missing here.
    EXPECT_EQ(dialog->book->GetPageCount(), 4u);
    for (size_t i = 0; i < dialog->book->GetPageCount(); ++i) EXPECT_NE(dialog->book->GetPageText(i), "Smart Factory");
    EXPECT_EQ(dialog->generalChecks[3], nullptr);
    EXPECT_EQ(dialog->generalChecks[5], nullptr);
    EXPECT_NE(dialog->toolbarColour, nullptr);
    EXPECT_EQ(dialog->language, nullptr);
    type(dialog->machineName, "hidden-page");
    button(wxID_APPLY);
    const std::vector<uint8_t> bytes = file();
    EXPECT_EQ(at<uint32_t>(bytes, 12844), MACHINE_SETTINGS_MARKER);
    EXPECT_EQ(at<int32_t>(bytes, 0) & (0x200 | 0x800), 0);  // rows not built clear their bits
    // The host's locale "de" removes the language row, and the stored code is left as it was.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[1252])), "fr");
    EXPECT_EQ(textAt(bytes, 456, 256), "hidden-page");  // the hidden page's values are still taken
}

TEST_F(MachineSettingsDialog, DefaultHostShowsEveryRowAndNoColourButton) {
    start();
    open();
    EXPECT_NE(dialog->generalChecks[3], nullptr);
    EXPECT_NE(dialog->generalChecks[5], nullptr);
    EXPECT_EQ(dialog->toolbarColour, nullptr);
    ASSERT_NE(dialog->language, nullptr);
    EXPECT_EQ(dialog->language->GetSelection(), 0);
    // A code is put in after opening, so that Apply has something to clear.
    std::memcpy(project->machine.language, "xxxx", 5);
    // "Automatic" loads the system's language, not one named "Automatic".
    static std::vector<wxString> loaded;
    loaded.clear();
    // The hook is a plain function pointer, which is why the replacement captures nothing and
    // writes to a static list. The original is put back right after Apply.
    auto *shellLoader = machineHost.loadTranslations;
    machineHost.loadTranslations = [](const wxString &code) { loaded.push_back(code); };
    button(wxID_APPLY);  // "Automatic" clears the code
    machineHost.loadTranslations = shellLoader;
    // Exactly one call with an empty code is expected.
    EXPECT_EQ(loaded, (std::vector<wxString>{wxString()}));
    const std::vector<uint8_t> bytes = file();
    // Every one of the 24 bytes is checked, so a leftover "x" behind a new end mark would be
    // noticed.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[1252 + i], 0) << i;
}

TEST_F(MachineSettingsDialog, ToolListsMoveStoreAndDropUnknownIds) {
    start();
    int32_t *edit = project->machine.hiddenMenuIds2;
    edit[0] = 2202;
    // Ids foreign to the edit toolbar must disappear from the list, while the one in front of them
    // stays.
    edit[1] = 4711;  // no tool of this toolbar
    edit[2] = 5002;  // a project-toolbar tool
    edit[3] = 0;
    open();
    // Choosing the other toolbar is what fills the lists with its tools.
    pick(dialog->toolbarChoice, 1);
    EXPECT_EQ(rows(dialog->hiddenList), (std::vector<int>{2202}));
    // The edit toolbar has 17 tools and one of them is hidden.
    ASSERT_EQ(dialog->usedList->GetItemCount(), 16);
    EXPECT_FALSE(dialog->moveToHidden->IsEnabled());
    // Hide every used tool, last row first: the hidden list takes them in
    // the order they arrive.
    std::vector<int> expected = {2202};
    // The loop runs until the used list is empty. Each move clears the selection, so a row is
    // selected anew every time.
    while (dialog->usedList->GetItemCount() > 0) {
        const long last = dialog->usedList->GetItemCount() - 1;
        expected.push_back(int(dialog->usedList->GetItemData(last)));
        selectRow(dialog->usedList, last);
        EXPECT_TRUE(dialog->moveToHidden->IsEnabled());
        button(DlgMachineSettings::ID_MOVE_TO_HIDDEN);
    }
    EXPECT_EQ(rows(dialog->hiddenList), expected);
    // A move on the project toolbar survives switching back and forth.
    pick(dialog->toolbarChoice, 0);
    ASSERT_GT(dialog->usedList->GetItemCount(), 0);
    const int first = int(dialog->usedList->GetItemData(0));
    selectRow(dialog->usedList, 0);
    button(DlgMachineSettings::ID_MOVE_TO_HIDDEN);
    pick(dialog->toolbarChoice, 1);
    EXPECT_EQ(rows(dialog->hiddenList), expected);
    pick(dialog->toolbarChoice, 0);
    EXPECT_EQ(rows(dialog->hiddenList), (std::vector<int>{first}));
    // Back to the used list with the forward arrow, and again to hidden.
    selectRow(dialog->hiddenList, 0);
    button(DlgMachineSettings::ID_MOVE_TO_USED);
    EXPECT_TRUE(rows(dialog->hiddenList).empty());
    // A tool that comes back is added at the end of the used list and not at its old place.
    EXPECT_EQ(rows(dialog->usedList).back(), first);
    selectRow(dialog->usedList, dialog->usedList->GetItemCount() - 1);
    button(DlgMachineSettings::ID_MOVE_TO_HIDDEN);
    // Switching away stores the project toolbar's rows, so Apply has to save both toolbars,
    // whichever is on view.
    pick(dialog->toolbarChoice, 1);
    button(wxID_APPLY);

    const std::vector<uint8_t> bytes = file();
    ASSERT_EQ(expected.size(), 17u);
    // All 100 entries are compared: the 17 moved ids in order, then zeros.
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(at<int32_t>(bytes, 8644 + 4 * i), i < 17 ? expected[i] : 0) << i;
    // The project toolbar's list stands before the edit toolbar's: 100 entries of 4 bytes lead
    // from 8244 to 8644.
    EXPECT_EQ(at<int32_t>(bytes, 8244), first);
    EXPECT_EQ(at<int32_t>(bytes, 8248), 0);
}

TEST_F(MachineSettingsDialog, KeyFilesExportAndImportThroughTheConfiguration) {
    start();
    open();
    auto *panel = dynamic_cast<KeyProfilePanel *>(dialog->keyPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), "wxKeyConfigPanel");
    ASSERT_TRUE(dialog->keyExport->IsEnabled());
    // Any bound command will do; the first one is followed through export, change and import.
    const int command = panel->profile().bindings().front().id;
    const wxString before = panel->profile().shortcutOf(command);
    // The name has no ending on purpose, since the export has to add ".ini" itself.
    const std::string exported = (home / "keys-out").string();
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        EXPECT_EQ(call.wildcard, "INI files (*.ini)|*.ini");
        // One hook serves both dialogs and tells them apart by the save flag. Saving returns the
        // bare name, opening the name of the file actually written.
        if (call.style & wxFD_SAVE) {
            EXPECT_EQ(call.title, "Save key configuration file");
            EXPECT_TRUE(call.style & wxFD_OVERWRITE_PROMPT);
        }
        wxArrayString out;
        out.Add(call.style & wxFD_SAVE ? wxString::FromUTF8(exported) : wxString::FromUTF8(exported + ".ini"));
        return out;
    });
    button(DlgMachineSettings::ID_KEY_EXPORT);
    ASSERT_TRUE(fs::exists(exported + ".ini"));
    EXPECT_FALSE(fs::exists(exported));
    {
        wxFileConfig read(wxEmptyString, wxEmptyString, wxString::FromUTF8(exported + ".ini"), wxEmptyString,
                          wxCONFIG_USE_LOCAL_FILE);
        EXPECT_TRUE(read.HasGroup("MainMenu"));
        // The entry's name contains the command id, so it shows that this command's binding was
        // written under the "MainMenu" group.
        EXPECT_TRUE(read.HasEntry(wxString::Format("MainMenu/bind%d-type4660", command)));
    }
    // A changed binding, then the file: Apply stores the file's bindings.
    ASSERT_TRUE(panel->selectCommand(command));
    // The new shortcut differs from the saved one, so the import has something to undo.
    panel->setKeyText("Ctrl+Shift+F12");
    ASSERT_TRUE(panel->assignToSelection());
    EXPECT_EQ(panel->profile().shortcutOf(command), "Ctrl+Shift+F12");
    button(DlgMachineSettings::ID_KEY_IMPORT);
    EXPECT_EQ(panel->profile().shortcutOf(command), before);
    button(wxID_APPLY);
    // The bindings are read back from the global configuration into a separate profile, so the
    // check does not depend on the panel.
    KeyProfile stored;
    ASSERT_TRUE(stored.load(wxConfigBase::Get(), "MainMenu"));
    EXPECT_EQ(stored.shortcutOf(command), before);
}

TEST_F(MachineSettingsDialog, SmartFactoryValuesReachTheBrokerUnderTheMachineName) {
    skrvtest::MosquittoBroker broker;
    // Without the broker program the test is skipped and not failed.
    if (!skrvtest::MosquittoBroker::available()) GTEST_SKIP() << "mosquitto is not installed";
    std::string why;
    ASSERT_TRUE(broker.start(&why)) << why;
    start();
    open();
    EXPECT_TRUE(dialog->mqttPassword->HasFlag(wxTE_PASSWORD));
    // The MQTT fields can be used only while their box is ticked; ticking it leaves the Hermes
    // field disabled.
    EXPECT_FALSE(dialog->mqttBroker->IsEnabled());
    tick(dialog->mqtt, true);
    EXPECT_TRUE(dialog->mqttBroker->IsEnabled());
    EXPECT_FALSE(dialog->hermesPrevIp->IsEnabled());
    type(dialog->machineName, "line-7");
    // The topic label follows the typed name at once, although the name itself is stored only on
    // Apply.
    EXPECT_EQ(dialog->topicLabel->GetLabel(), "line-7/");
    EXPECT_EQ(readTextField(project->machine.machineName, 256), "");  // nothing stored before Apply
    type(dialog->mqttBroker, "127.0.0.1");
    // The port is known only once the broker runs. No event is sent here, so Apply must read the
    // control itself.
    dialog->mqttPort->SetValue(broker.port());
    type(dialog->topicBase, "plant/");
    pick(dialog->conveyorOutput, 1);
    pick(dialog->conveyorAxis, 3);
    pick(dialog->conveyorDirection, 1);
    button(wxID_APPLY);
    const std::vector<uint8_t> bytes = file();
    EXPECT_EQ(at<int32_t>(bytes, 712) & 0x8, 0x8);
    EXPECT_EQ(at<int32_t>(bytes, 1532), broker.port());
    // The conveyor's output, axis and direction are single bytes that hold the chosen entry
    // numbers.
    EXPECT_EQ(bytes[1240], 1);
    EXPECT_EQ(bytes[1241], 3);
    EXPECT_EQ(bytes[1242], 1);
    EXPECT_EQ(textAt(bytes, 1536, 256), "plant/");

    // The shell opens the links again after the dialog.
    MqttSubscriber subscriber("127.0.0.1", broker.port());
    // The subscriber must be listening before the connection is opened, or the published state
    // could pass unseen.
    ASSERT_TRUE(subscriber.waitSubscribed());
    startExternalConnections();
    ASSERT_NE(mqttSocket, nullptr);
    // The connection opens in the background, so the test waits for it for up to 30 seconds.
    ASSERT_TRUE(skrvtest::waitFor([] { return mqttSocket->isOpen(); }, 30000));
    mqttSocket->publishState("idle");
    EXPECT_TRUE(skrvtest::waitFor(
        [&] {
            for (const auto &message : subscriber.waitFor(0, 0))
                if (message.first == "plant/line-7/state/") return true;
            return false;
        },
        30000));
    // Closed here because the broker is a local object and ends with the test body.
    mqttSocket->close();
}

TEST_F(MachineSettingsDialog, MaintenanceLimitsCountersHeadsAndTheAxisCheck) {
    start();
    std::memset(project->machine.maintenance, 0, sizeof project->machine.maintenance);
    record(2).distanceCounter = 150000000;  // 150 km
    // Preset limits are not replaced by the defaults, so the steps below start from 1000 and 2200.
    record(0).hourWarning1 = 1000;
    record(0).hourStop1 = 2200;
    open();
    ASSERT_NE(dialog->maintenancePage, nullptr);
    // Motion limits keep their order at once; head limits are stored as typed.
    spin(dialog->motionRows[0][1].warning, 3000);
    // The typed 3000 is above the halt and is cut to 2200, in the record and in the field.
    EXPECT_EQ(record(0).hourWarning1, 2200);
    EXPECT_EQ(dialog->motionRows[0][1].warning->GetValue(), 2200);
    // The warning is put back below the halt, so that the next step can push the halt against it.
    record(0).hourWarning1 = 1000;
    spin(dialog->motionRows[0][1].halt, 500);
    EXPECT_EQ(record(0).hourStop1, 1000);
    // These values are set without an event. They must reach the record when another head is
    // chosen, even though the warning is above the halt.
    dialog->headRows[1].warning->SetValue(3000);
    dialog->headRows[1].halt->SetValue(2200);
    // OUT3's working hours typed as 1.5 h.
    const int64_t out2Before = record(0).hourCounter1;
    type(dialog->motionRows[1][1].actual, "1.5");
    // 1.5 hours are 5400 seconds, and they belong to the second output's record only.
    EXPECT_EQ(record(1).hourCounter1, 5400);
    EXPECT_EQ(record(0).hourCounter1, out2Before);
    // Head 4: head 0 stored into record 2, record 6 shown.
    record(6).hourWarning2 = 1234;
    pick(dialog->headChoice, 4);
    EXPECT_EQ(record(2).hourWarning1, 3000);
    EXPECT_EQ(record(2).hourStop1, 2200);
    // Head h uses record 2 + h, so choosing head 4 shows the 1234 placed in record 6.
    EXPECT_EQ(dialog->headRows[0].warning->GetValue(), 1234);
    EXPECT_EQ(record(2).distanceCounter, 150000000u);  // not edited: not cut to 100 km
    // Working hours on OUT2 without an axis: error, page in front, dialog open.
    tick(dialog->motionRows[0][1].check, true);
    // The tick is in the record at once, before Apply.
    EXPECT_EQ(record(0).flags & 0x1, 0x1u);
    // Another page is brought to the front, so that the jump back to the maintenance page can be
    // seen.
    dialog->book->SetSelection(0);
    const size_t shown = boxes->count();
    button(wxID_APPLY);
    ASSERT_EQ(boxes->count(), shown + 1);
    EXPECT_EQ(boxes->calls().back().message, "Motion maintenance has been activated but no axes have been configured.");
    EXPECT_EQ(dialog->book->GetCurrentPage(), dialog->maintenancePage);
    // The return code is still 0 and no result was reported: the refused Apply did not end the
    // dialog.
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    EXPECT_TRUE(results.empty());
    // Total hours alone needs no axis.
    tick(dialog->motionRows[0][1].check, false);
    tick(dialog->motionRows[0][0].check, true);
    button(wxID_APPLY);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    const std::vector<uint8_t> bytes = file();
    // A record takes 88 bytes. Record 2 holds the first head's distance at byte 48, and record 1
    // the second output's working seconds at byte 24.
    EXPECT_EQ(at<uint32_t>(bytes, 10448 + 2 * 88 + 48), 150000000u);
    EXPECT_EQ(at<int64_t>(bytes, 10448 + 88 + 24), 5400);
}

TEST_F(MachineSettingsDialog, UsersPageNeedsTheRightToManageUsers) {
    start();
    userPrivilegeInfo.userManagementEnabled = true;
    UserData editor("editor", "Editor", "pw", 0x1);  // may edit geometry, not manage users
    // currentUser is global and would point at a dead local object after the test, so the old
    // value is kept and put back once the dialog is closed.
    UserData *previous = currentUser;
    currentUser = &editor;
    open();
    EXPECT_FALSE(dialog->userManagement->IsEnabled());
    EXPECT_FALSE(dialog->userPanel->IsEnabled());
    closeDialog();
    currentUser = previous;
}

TEST_F(MachineSettingsDialog, ManagementBoxWritesOrDeletesTheUserFileAndSwitchesTheLoginTool) {
    start();
    ASSERT_NE(userList, nullptr);
    // The list may be empty in a new home folder; the test needs one user in it.
    if (userList->getCount() == 0) userList->appendUser(new UserData("admin", "Administrator", "admin pw", 0xAAAA8));
    open();
    ASSERT_TRUE(dialog->userManagement->IsEnabled());
    EXPECT_FALSE(dialog->userPanel->IsEnabled());
    tick(dialog->userManagement, true);
    EXPECT_TRUE(userPrivilegeInfo.userManagementEnabled);  // at once, before Apply
    EXPECT_TRUE(dialog->userPanel->IsEnabled());
    button(wxID_APPLY);
    EXPECT_TRUE(wxFileExists(getUserFilePath()));
    wxToolBar *bar = shellLayout.mainToolbar;
    if (bar && bar->FindById(1087)) {
        EXPECT_TRUE(bar->GetToolEnabled(1087));
    }
    open();
    // Unticking the box and applying removes both the user file and its backup.
    tick(dialog->userManagement, false);
    button(wxID_APPLY);
    EXPECT_FALSE(wxFileExists(getUserFilePath()));
    EXPECT_FALSE(wxFileExists(getUserBackupPath()));
    if (bar && bar->FindById(1087)) {
        EXPECT_FALSE(bar->GetToolEnabled(1087));
    }
}

TEST_F(MachineSettingsDialog, ExecutableChooserTakesOnlyRunnableFiles) {
    start();
    open();
    const std::string plain = (home / "notes.txt").string(), program = (home / "tool.sh").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before its permissions are changed.
    std::ofstream(plain) << "text";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    // The hook captures this variable by reference, so a new value changes the next answer without
    // a new hook.
    std::string answer = plain;
    ruvoFileDialogSetTestHook([&](const ruvoFileDialogCall &call) {
        EXPECT_EQ(call.title, "Select an executable");
        wxArrayString out;
        out.Add(wxString::FromUTF8(answer));
        return out;
    });
    // The offset 2 addresses the third program's browse button.
    button(DlgMachineSettings::ID_MENU_BROWSE + 2);
    // The refused file leaves the field empty, and an error box tells why.
    EXPECT_EQ(dialog->menuExec[2]->GetValue(), "");
    EXPECT_EQ(boxes->calls().back().caption, "Error");
    answer = program;
    button(DlgMachineSettings::ID_MENU_BROWSE + 2);
    EXPECT_EQ(dialog->menuExec[2]->GetValue(), wxString::FromUTF8(program));
}

TEST_F(MachineSettingsDialog, OpenerRunsTheDialogModally) {
    start();
    // The opener blocks until the dialog ends, so the script has to be in place beforehand to
    // press Cancel from inside the modal loop.
    skrvtest::dialogScript<DlgMachineSettings> script([](DlgMachineSettings *d) {
        wxCommandEvent event(wxEVT_BUTTON, wxID_CANCEL);
        event.SetEventObject(d);
        d->GetEventHandler()->ProcessEvent(event);
    });
    EXPECT_EQ(showMachineSettingsDialog(project, nullptr, engineInitPtr), wxID_CANCEL);
    // One run shows that the dialog really came up and was ended by the script.
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(results, (std::vector<std::vector<int>>{{18, 1, 0}}));
}

}  // namespace
