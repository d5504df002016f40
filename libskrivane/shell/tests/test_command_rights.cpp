// The rights of the commands as the machine's user and a host meet them,
// with user management on in the engine's own main window: every command
// the rights table names is greyed in the menus and tool bars and refused by
// the dispatcher (menu item, key, tool) and by its user-interface id while
// nobody is logged in, and works again for a user who
// holds its right. A built-in account that logs in with its initial password
// through the login tool gets nothing until it has chosen a new password.
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "settings/admin/DlgLoginUser.h"
#include "model/engine_init_data.h"
#include "settings/tests/languageDialogCloser.h"
#include "model/accounts/user_accounts.h"
#include "shell/commands/commandRights.h"
#include "shell/interface/namedCommands.h"
#include "shell/interface/uiCommandTables.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"
#include "settings/admin/tests/dialogScript.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t LOAD = PRIVILEGE_LOAD_PROJECT;
constexpr uint32_t SAVE = PRIVILEGE_SAVE_PROJECT;
constexpr uint32_t EDIT = PRIVILEGE_EDIT_GEOMETRY;
constexpr uint32_t SETTINGS = PRIVILEGE_MODIFY_SETTINGS;
constexpr uint32_t ALL_RIGHTS = 0xAAAAA;

// Counts the file dialogs; every one answers Cancel.
class FileDialogCounter {
  public:
    FileDialogCounter() {
        ruvoFileDialogSetTestHook([this](const ruvoFileDialogCall &) {
            ++shown;
            return wxArrayString();
        });
    }
    ~FileDialogCounter() { ruvoFileDialogSetTestHook(ruvoFileDialogHook()); }
    int shown = 0;
};

class CommandRightsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxEvtHandler::AddFilter(&languageCloser);
        home = fs::path(skrvtest::outDir("command_rights")) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::ofstream(home / ".skrvaccounts") << "[InitialPasswords]\nadmin=bravo\n";
        delete wxConfigBase::Set(new wxFileConfig("skrvtest", wxEmptyString, (home / "keys.ini").string()));
        machineSettings m;
        resetMachineSettings(&m);
        m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
        ASSERT_EQ(writeMachineSettingsFile(nullptr, &m, getMachineSettingsPath()), RUVO_OK);
        int count = 0;
        const std::string noBranding = (home / "no-skrv.oem").string();
        ASSERT_EQ(skrv_init_if(&count, "InitShowUI", 255 & ~0x80u, "InitOEMFilePath", noBranding.c_str(), NULL), 1);
        ASSERT_NE(mainWindowPtr, nullptr);
        bar = mainWindowPtr->GetMenuBar();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        currentUser = nullptr;
        userPrivilegeInfo.userManagementEnabled = false;
        skrv_exit_if();
        skrvtest::drainEvents(200);
        wxEvtHandler::RemoveFilter(&languageCloser);
        delete wxConfigBase::Set(nullptr);
    }
    // User management on, with this user (null: nobody) logged in.
    static void logIn(UserData *user) {
        userPrivilegeInfo.userManagementEnabled = true;
        currentUser = user;
        switcherPtr->refreshPermissions();
    }
    // The command as its menu item, its key and its tool deliver it to the
    // frame, or, without an item, as a host's id reaches the view switcher;
    // the result a waiting host would get.
    int dispatch(int id) const {
        switcherPtr->resetCommandResult();
        wxCommandEvent event(wxEVT_MENU, id);
        wxWindow *target = bar->FindItem(id) ? static_cast<wxWindow *>(mainWindowPtr) : switcherPtr;
        target->GetEventHandler()->ProcessEvent(event);
        return switcherPtr->getCommandResult();
    }
    bool itemEnabled(int id) const {
        wxMenuItem *item = bar->FindItem(id);
        return item && item->IsEnabled();
    }
    // The entry of the menu bar that opens the submenu holding id.
    wxMenuItem *submenuItemHolding(int id) const {
        wxMenu *sub = nullptr;
        if (!bar->FindItem(id, &sub) || !sub || !sub->GetParent()) return nullptr;
        for (wxMenuItem *item : sub->GetParent()->GetMenuItems())
            if (item->GetSubMenu() == sub) return item;
        return nullptr;
    }
    static size_t elementCount() { return projectDataPtr->rootGroup->children.size(); }
    std::string rectangleProject(const char *name) {
        unsigned uid = 0;
        EXPECT_EQ(skrv_create_element(&uid, "PriRectangle", 0, "X", -5000, "Y", -5000, "X", 5000, "Y", 5000, NULL), 1);
        const fs::path path = home / name;
        drvxProject writer(engineInitPtr);
        EXPECT_EQ(writer.saveProject(wxString::FromUTF8(path.string()), projectDataPtr, PROJECT_SAVE_ALL), RUVO_OK);
        return path.string();
    }

    skrvtest::languageDialogCloser languageCloser;
    skrvtest::MessageBoxRecorder boxes;
    fs::path home;
    wxMenuBar *bar = nullptr;
};

// What the table must hold: every command that loads into or writes from
// the project needs what Open or Save needs, whichever menu way it arrives
// (item, key, tool or a host's user-interface id).
TEST_F(CommandRightsTest, EveryLoadAndSaveCommandNeedsTheRightOfOpenOrSave) {
    const struct {
        int id;
        uint32_t rights;
    } menus[] = {
        {ID_MAINWIN_NEW, LOAD},         {ID_MAINWIN_OPEN, LOAD},          {ID_MAINWIN_RECENT_FIRST, LOAD},
        {ID_MAINWIN_RECENT_LAST, LOAD}, {ID_MAINWIN_LOADHWCONFIG, LOAD},  {ID_MAINWIN_LOADVECDATA, LOAD},
        {ID_MAINWIN_LOADPENS, LOAD},    {ID_MAINWIN_LOAD_DEFAULT_CONFIG, LOAD},
        {ID_MAINWIN_PRESET_FIRST, LOAD}, {ID_MAINWIN_PRESET_MORE + 7, LOAD}, {ID_MAINWIN_IMPORT_3D, LOAD},
        {ID_MAINWIN_IMPORT_3D_SLICE, LOAD}, {ID_MAINWIN_IMPORT_RASTER, LOAD}, {ID_MAINWIN_IMPORT_2D, LOAD},
        {ID_MAINWIN_IMPORT, LOAD | EDIT}, {ID_MAINWIN_IMPORT_SLICE, LOAD | EDIT}, {ID_MAINWIN_INSERT, LOAD | EDIT},
        {ID_MAINWIN_SAVE, SAVE},        {ID_MAINWIN_SAVEAS, SAVE},        {ID_MAINWIN_SAVEASEXT, SAVE},
        {ID_MAINWIN_SAVEHWCONFIG, SAVE}, {ID_MAINWIN_SAVEVECDATA, SAVE},  {ID_MAINWIN_EXPORT_CSV, SAVE},
        {ID_MAINWIN_EXPORT_HPGL, SAVE}, {ID_MAINWIN_EXPORT_CLI, SAVE},    {ID_MAINWIN_EXPORT_RWX, SAVE},
        {ID_MAINWIN_SAVE_PROTOCOL, SAVE}, {ID_MAINWIN_DEFAULT_CONFIG, SETTINGS | SAVE},
        {ID_MAINWIN_PROJECT_SETTINGS, SETTINGS}, {ID_MAINWIN_MACHINE_SETTINGS, SETTINGS},
        // Commands that need nothing.
        {ID_MAINWIN_ABOUT, 0}, {ID_MAINWIN_VIEW_TOP, 0}, {TOOL_USER_LOGIN, 0}, {ID_MAINWIN_BUGREPORT, 0},
    };
    for (const auto &m : menus) EXPECT_EQ(menuCommandRights(m.id), m.rights) << m.id;
}

// Entry by entry: with nobody logged in each command of the table is grey
// wherever it shows, and refused with 8 by the dispatcher and by its
// user-interface id; nothing it would do happens.
TEST_F(CommandRightsTest, WithNobodyLoggedInEveryEntryIsGreyAndRefused) {
    const std::string recent = rectangleProject("recent.skrvp");
    addRecentProject(wxString::FromUTF8(recent));
    ASSERT_NE(bar->FindItem(ID_MAINWIN_RECENT_FIRST), nullptr);
    ASSERT_EQ(skrv_exec_cmds(nullptr, "CmdNewPrj", int64_t(0), NULL), 1);
    ASSERT_EQ(elementCount(), 0u);
    logIn(nullptr);

    FileDialogCounter files;
    const size_t boxesBefore = boxes.count();
    size_t count = 0;
    const commandRight *table = commandRightTable(&count);
    ASSERT_GT(count, 0u);
    int menuRows = 0;
    for (size_t i = 0; i < count; ++i) {
        const commandRight &row = table[i];
        ASSERT_NE(row.rights, 0u) << row.first;
        ++menuRows;
        // A range is checked at its first id (the recent projects' first
        // entry exists; presets have none here).
        const int id = row.first;
        if (bar->FindItem(id)) {
            EXPECT_FALSE(itemEnabled(id)) << id;
        }
        for (wxToolBar *tools : {shellLayout.mainToolbar, shellLayout.editToolbar})
            if (tools && tools->FindById(id)) {
                EXPECT_FALSE(tools->GetToolEnabled(id)) << "tool " << id;
            }
        if (id >= ID_MAINWIN_PRESET_FIRST && id < ID_MAINWIN_PROJECT_SETTINGS) continue;  // no preset here
        if (id >= ID_MAINWIN_PRESET_MORE && id < ID_MAINWIN_RECENT_FIRST) continue;
        EXPECT_EQ(dispatch(id), RUVO_ERROR_AUTHENTICATION) << id;
        if (const int external = findExternalId(id)) {
            EXPECT_EQ(skrv_exec_ui_cmd(external), RUVO_ERROR_AUTHENTICATION) << external;
        }
    }
    EXPECT_GT(menuRows, 40);
    skrvtest::drainEvents(200);
    // Nothing asked for a file, nothing was loaded, no dialog was shown.
    EXPECT_EQ(files.shown, 0);
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(boxes.count(), boxesBefore);

    // The entries a user met still enabled: the keys belong to grey items,
    // and the two submenus are grey as a whole.
    for (const auto &key : {std::make_pair(ID_MAINWIN_LOADHWCONFIG, int('H')), std::make_pair(ID_MAINWIN_LOADVECDATA, int('P'))}) {
        wxMenuItem *item = bar->FindItem(key.first);
        ASSERT_NE(item, nullptr);
        wxAcceleratorEntry *accel = item->GetAccel();
        ASSERT_NE(accel, nullptr) << key.first;
        EXPECT_EQ(accel->GetKeyCode(), key.second);
        EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
        delete accel;
        EXPECT_FALSE(item->IsEnabled()) << key.first;
    }
    EXPECT_FALSE(itemEnabled(ID_MAINWIN_LOADPENS));
    wxMenuItem *exportAs = submenuItemHolding(ID_MAINWIN_EXPORT_CSV);
    ASSERT_NE(exportAs, nullptr);
    EXPECT_FALSE(exportAs->IsEnabled());
    wxMenuItem *recentMenu = submenuItemHolding(ID_MAINWIN_RECENT_FIRST);
    ASSERT_NE(recentMenu, nullptr);
    EXPECT_FALSE(recentMenu->IsEnabled());
    // A project saved meanwhile rebuilds the recent list: still grey.
    addRecentProject(wxString::FromUTF8((home / "other.skrvp").string()));
    EXPECT_FALSE(itemEnabled(ID_MAINWIN_RECENT_FIRST));
    EXPECT_FALSE(itemEnabled(ID_MAINWIN_RECENT_FIRST + 1));
    // The login tool and the views stay usable.
    ASSERT_NE(shellLayout.mainToolbar, nullptr);
    EXPECT_TRUE(shellLayout.mainToolbar->GetToolEnabled(TOOL_USER_LOGIN));
    EXPECT_EQ(skrv_exec_ui_cmd(5001), RUVO_OK);
}

// With the rights held, the same entries are enabled and reach their work.
TEST_F(CommandRightsTest, AUserHoldingTheRightsGetsTheCommandsBack) {
    const std::string recent = rectangleProject("recent.skrvp");
    addRecentProject(wxString::FromUTF8(recent));
    ASSERT_EQ(skrv_exec_cmds(nullptr, "CmdNewPrj", int64_t(0), NULL), 1);
    UserData user("op", "", "", 0);
    // The commands whose state is their own besides the right.
    const std::set<int> ownState = {ID_MAINWIN_ADJUST_PROJECTOR, ID_MAINWIN_FIRMWARE_TOOL, ID_MAINWIN_UNDO,
                                    ID_MAINWIN_REDO, ID_MAINWIN_PROC_MARK_WRITE_DATA, ID_MAINWIN_PROC_SEND_WRITE_DATA,
                                    ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA,
                                    ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA,
                                    ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA};
    size_t count = 0;
    const commandRight *table = commandRightTable(&count);
    for (size_t i = 0; i < count; ++i) {
        const commandRight &row = table[i];
        if (!row.followsRights || ownState.count(row.first)) continue;
        const int id = row.first;
        // Each right alone is not enough for a command that needs two.
        user.rights = int32_t(ALL_RIGHTS & ~row.rights);
        logIn(&user);
        if (bar->FindItem(id)) {
            EXPECT_FALSE(itemEnabled(id)) << id;
        }
        user.rights = int32_t(row.rights);
        logIn(&user);
        if (bar->FindItem(id)) {
            EXPECT_TRUE(itemEnabled(id)) << id;
        }
        if (shellLayout.mainToolbar && shellLayout.mainToolbar->FindById(id)) {
            EXPECT_TRUE(shellLayout.mainToolbar->GetToolEnabled(id)) << "tool " << id;
        }
    }
    user.rights = int32_t(LOAD | SAVE);
    logIn(&user);
    EXPECT_TRUE(submenuItemHolding(ID_MAINWIN_EXPORT_CSV)->IsEnabled());
    EXPECT_TRUE(submenuItemHolding(ID_MAINWIN_RECENT_FIRST)->IsEnabled());
    {
        FileDialogCounter files;
        // Loading hardware settings asks for its file; the recent project loads.
        dispatch(ID_MAINWIN_LOADHWCONFIG);
        EXPECT_EQ(files.shown, 1);
        EXPECT_EQ(skrv_exec_ui_cmd(1017), RUVO_OK);  // payload data, posted
        skrvtest::waitFor([&] { return files.shown == 2; }, 30000);
        EXPECT_EQ(files.shown, 2);
    }
    dispatch(ID_MAINWIN_RECENT_FIRST);
    EXPECT_EQ(elementCount(), 1u);
    const std::string saved = (home / "saved.skrvp").string();
    EXPECT_EQ(skrv_exec_cmds(nullptr, "CmdSavePrj", saved.c_str(), NULL), 1);
    EXPECT_TRUE(fs::exists(saved));
    // Load without save: saving is refused again, by the menu and by its
    // user-interface id; a host's named command acts with its own authority.
    user.rights = int32_t(LOAD);
    logIn(&user);
    EXPECT_EQ(dispatch(ID_MAINWIN_SAVE), RUVO_ERROR_AUTHENTICATION);
    EXPECT_EQ(skrv_exec_ui_cmd(findExternalId(ID_MAINWIN_SAVE)), RUVO_ERROR_AUTHENTICATION);
    EXPECT_FALSE(submenuItemHolding(ID_MAINWIN_EXPORT_CSV)->IsEnabled());
    fs::remove(saved);
    EXPECT_EQ(skrv_exec_cmds(nullptr, "CmdSavePrj", saved.c_str(), NULL), 1);
    EXPECT_TRUE(fs::exists(saved));
}

// The login tool as a host sends it: "admin" with the initial password gets
// no right until the dialog has its new password; then Save is enabled.
TEST_F(CommandRightsTest, FirstLoginGivesNoRightUntilTheNewPasswordIsSet) {
    userPrivilegeInfo.userManagementEnabled = true;
    switcherPtr->refreshPermissions();
    const std::string saved = (home / "saved.skrvp").string();
    ASSERT_EQ(dispatch(ID_MAINWIN_SAVE), RUVO_ERROR_AUTHENTICATION);
    int whileAsked = 0;
    bool asked = false;
    skrvtest::dialogScript<DlgLoginUser> login([&](DlgLoginUser *dialog) {
        dialog->getNameInput()->ChangeValue("admin");
        dialog->getPasswordInput()->ChangeValue("bravo");
        skrvtest::click(dialog->FindWindow(wxID_OK));
        asked = dialog->isAskingForNewPassword();
        // Meanwhile Save is refused as if nobody had logged in.
        whileAsked = dispatch(ID_MAINWIN_SAVE);
        dialog->getNewPasswordInput()->ChangeValue("mine now");
        dialog->getRepeatPasswordInput()->ChangeValue("mine now");
        skrvtest::click(dialog->FindWindow(wxID_OK));
        if (dialog->IsModal()) skrvtest::click(dialog->FindWindow(wxID_CANCEL));
    });
    ASSERT_EQ(skrv_exec_ui_cmd(10006), RUVO_OK);
    ASSERT_TRUE(skrvtest::waitFor([&] { return login.runs == 1 && currentUser != nullptr; }, 30000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(whileAsked, RUVO_ERROR_AUTHENTICATION);
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_EQ(currentUser, userList->findUser("admin"));
    EXPECT_TRUE(itemEnabled(ID_MAINWIN_SAVE));
    EXPECT_EQ(skrv_exec_cmds(nullptr, "CmdSavePrj", saved.c_str(), NULL), 1);
    EXPECT_TRUE(fs::exists(saved));
}

}  // namespace
