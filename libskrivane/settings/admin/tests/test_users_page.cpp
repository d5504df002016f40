// The users page and the password dialog, driven like a user does: add an
// account with its own password, tick rights, Apply, delete; the account
// rules refuse empty and duplicate names and keep a manager; the user file
// survives a simulated restart and deleting it switches management off.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/engine_paths.h"
#include "model/files/userFile.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "ruvo_textentry.h"
#include "settings/admin/ChangePwdDlg.h"
#include "settings/admin/adminServices.h"
#include "settings/admin/hmiUserMgmntPanel.h"
#include "model/accounts/user_accounts.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"
#include "dialogScript.h"

namespace fs = std::filesystem;
using skrvtest::click;

namespace {

// Kept outside the fixture so that the hook set in SetUp() can count without a capture; SetUp()
// puts it back to zero for each test.
int projectChanges = 0;

class UsersPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::path(skrvtest::outDir("users_page")) / "home";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        initUserPrivileges();
        // Switched on after initUserPrivileges(), so that the tests start with management on
        // whatever that call leaves behind.
        userPrivilegeInfo.userManagementEnabled = true;
        userList = new UserList();
        userList->clear();
        // These rights contain 0x8, "Manage users", but not 0x2, "Supervision". As the list holds
        // nobody else, admin is the last manager until a test adds another.
        admin = new UserData("admin", "Administrator", "admin pw", 0xAAAA8);
        userList->appendUser(admin);
        currentUser = nullptr;
        projectChanges = 0;
        adminHost = adminServices{};
        adminHost.markProjectChanged = [] { ++projectChanges; };
        frame = new wxFrame(nullptr, wxID_ANY, "Users");
        // The page is built once the list has its account. Tests that change the list or the
        // management switch behind its back build a new page before relying on it.
        page = new hmiUserMgmntPanel(frame, false);
        frame->Show();
    }
    void TearDown() override {
        // The text entry hook and the services are global and would otherwise reach into the next
        // test. The frame takes the page with it, and the events are drained before the user list
        // goes, because the page can still hold a selected account.
        ruvoTextEntrySetTestHook(nullptr);
        adminHost = adminServices{};
        frame->Destroy();
        skrvtest::drainEvents();
        delete userList;
        userList = nullptr;
        userPrivilegeInfo.userManagementEnabled = false;
    }
    void answerTextEntry(const wxString &text) {
        // The hook answers in place of the prompt for the login name and stays until it is
        // replaced or TearDown() clears it. That is why it keeps its own copy of the text.
        // Returning true means the prompt was confirmed, even with an empty text.
        ruvoTextEntrySetTestHook([text](const ruvoTextEntryCall &call, wxString *answer) {
            EXPECT_EQ(call.caption, "Create new user");
            EXPECT_EQ(call.message, "Login name for the new user:");
            *answer = text;
            return true;
        });
    }
    void select(const char *login) {
        // SetSelection() raises no event, so the page learns of the choice only through the click
        // sent after it. The search is case-sensitive, as login names are.
        page->getList()->SetSelection(page->getList()->FindString(login, true));
        click(page->getList(), wxEVT_LISTBOX);
    }
    void tick(int slot, bool on) {
        // This changes the page alone; the account keeps its rights until Apply is pressed.
        page->getCheck(slot)->SetValue(on);
        click(page->getCheck(slot), wxEVT_CHECKBOX);
    }
    void press(int id) { click(page->FindWindow(id)); }
    std::string lastBox() const { return boxes.count() ? boxes.calls().back().message.utf8_string() : std::string(); }

    fs::path home;
    wxFrame *frame = nullptr;
    hmiUserMgmntPanel *page = nullptr;
    UserData *admin = nullptr;
    skrvtest::MessageBoxRecorder boxes;
};

// The password dialog: both fields needed, both equal; OK stores a hash.
TEST_F(UsersPageTest, AddingAUserAsksForItsOwnPasswordAtOnce) {
    answerTextEntry("dave");
    {
    // The script has to exist before the Add button is pressed, since the password dialog opens
    // and is answered within that press. The braces end it before the next script is set up.
    skrvtest::dialogScript<ChangePwdDlg> script([&](ChangePwdDlg *dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Change Password");
        dialog->getNewInput()->ChangeValue("Dave pw");
        click(dialog->FindWindow(wxID_OK));  // the repeat is missing
        EXPECT_EQ(lastBox(), "Please enter your new password twice!");
        // A missing repeat leaves the typed password in place, whereas two different entries empty
        // both fields, so both are filled again below.
        EXPECT_EQ(dialog->getNewInput()->GetValue(), "Dave pw");
        dialog->getRepeatInput()->ChangeValue("Dave pw ");
        click(dialog->FindWindow(wxID_OK));  // a trailing blank differs
        EXPECT_EQ(lastBox(), "The new passwords do not match!");
        EXPECT_EQ(dialog->getNewInput()->GetValue(), "");
        EXPECT_EQ(dialog->getRepeatInput()->GetValue(), "");
        dialog->getNewInput()->ChangeValue("Dave pw");
        dialog->getRepeatInput()->ChangeValue("Dave pw");
        click(dialog->FindWindow(wxID_OK));
    });
    press(hmiUserMgmntPanel::ID_ADD);
    // One run shows that both refusals kept the same dialog open.
    EXPECT_EQ(script.runs, 1);
    }
    UserData *dave = userList->findUser("dave");
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(page->getSelected(), dave);
    EXPECT_EQ(dave->rights, 0);
    EXPECT_TRUE(dave->checkPassword("Dave pw"));
    EXPECT_FALSE(dave->checkPassword("dave"));  // the login name is no password
    // The stored text must not contain the password in readable form.
    EXPECT_EQ(dave->password.Find("Dave"), wxNOT_FOUND);
    EXPECT_EQ(projectChanges, 1);

    // Without a password the new account stays locked.
    answerTextEntry("erin");
    {
        skrvtest::dialogScript<ChangePwdDlg> cancel(
            [](ChangePwdDlg *dialog) { click(dialog->FindWindow(wxID_CANCEL)); });
        press(hmiUserMgmntPanel::ID_ADD);
    }
    ASSERT_NE(userList->findUser("erin"), nullptr);
    // An account left without a password accepts neither an empty one nor its own login name.
    for (const char *guess : {"", "erin"}) EXPECT_FALSE(userList->findUser("erin")->checkPassword(guess));

    // A name that exists is refused; an empty answer does nothing.
    answerTextEntry("dave");
    press(hmiUserMgmntPanel::ID_ADD);
    EXPECT_EQ(lastBox(), "A user with this login name already exists!");
    answerTextEntry("");
    press(hmiUserMgmntPanel::ID_ADD);
    // These are admin, dave and erin: neither the duplicate name nor the empty answer added an
    // account.
    EXPECT_EQ(userList->getCount(), 3u);
}

TEST_F(UsersPageTest, ApplyStoresTheTickedRightsAndRefusesBadNames) {
    userList->appendUser(new UserData("bob", "", "bob pw", 0));
    // Bob was put into the list directly, so a new page is built to show him.
    page->Destroy();
    page = new hmiUserMgmntPanel(frame, false);
    select("bob");
    EXPECT_EQ(page->getSelected(), userList->findUser("bob"));
    tick(1, true);  // Manage users
    tick(6, true);  // Save project
    tick(0, true);  // Supervision greys the others but keeps their ticks
    // The greyed boxes still count when Apply collects the rights, as the value checked below
    // shows.
    EXPECT_FALSE(page->getCheck(1)->IsEnabled());
    EXPECT_TRUE(page->getCheck(0)->IsEnabled());
    page->getFullNameInput()->ChangeValue("Bob Builder");
    page->getStateChoice()->SetSelection(0);
    press(hmiUserMgmntPanel::ID_APPLY);
    UserData *bob = userList->findUser("bob");
    // Slot 0 gives 0x2, slot 1 gives 0x8 and slot 6 gives 0x2000, together 0x200A.
    EXPECT_EQ(bob->rights, 0x2 | 0x8 | 0x2000);
    EXPECT_EQ(bob->fullName, "Bob Builder");

    // Both names are refused, each with its own message, and the account keeps the name it had.
    for (const char *name : {"admin", ""}) {
        page->getLoginInput()->ChangeValue(name);
        press(hmiUserMgmntPanel::ID_APPLY);
        EXPECT_EQ(lastBox(), *name ? "A user with this login name already exists!" : "Please enter a login name!");
        EXPECT_EQ(bob->loginName, "bob");
    }
    page->getLoginInput()->ChangeValue("robert");
    press(hmiUserMgmntPanel::ID_APPLY);
    // Renaming changes the account in place, so the pointer found before still leads to it, and
    // the list shows the new name.
    EXPECT_EQ(bob->loginName, "robert");
    EXPECT_NE(page->getList()->FindString("robert", true), wxNOT_FOUND);
}

TEST_F(UsersPageTest, TheLastManagerStaysAndDeletingTheCurrentUserLogsOut) {
    select("admin");
    tick(1, false);
    press(hmiUserMgmntPanel::ID_APPLY);
    EXPECT_EQ(lastBox(), "At least one enabled user must keep the privilege \"Manage users\"!");
    // The refused Apply leaves all rights of the account as they were, not just the one that was
    // unticked.
    EXPECT_EQ(admin->rights, 0xAAAA8);
    // Even with a Yes at hand the deletion is refused, because no other account could manage
    // users.
    boxes.pushAnswer(wxYES);
    press(hmiUserMgmntPanel::ID_DELETE);
    EXPECT_EQ(lastBox(), "At least one enabled user must keep the privilege \"Manage users\"!");
    EXPECT_EQ(userList->findUser("admin"), admin);

    // With a second manager the first may go; it was logged in, so nobody is now.
    userList->appendUser(new UserData("carol", "", "carol pw", 0x8));
    currentUser = admin;
    select("admin");
    // With carol holding 0x8 the rule no longer stands in the way, so it is the answer that
    // decides: No keeps the account and Yes removes it.
    boxes.pushAnswer(wxNO);
    press(hmiUserMgmntPanel::ID_DELETE);
    EXPECT_EQ(userList->findUser("admin"), admin);
    boxes.pushAnswer(wxYES);
    press(hmiUserMgmntPanel::ID_DELETE);
    EXPECT_EQ(userList->findUser("admin"), nullptr);
    EXPECT_EQ(currentUser, nullptr);
    EXPECT_EQ(page->getList()->FindString("admin", true), wxNOT_FOUND);
    // The page must drop its selection too, or it would go on pointing to an account that has left
    // the list.
    EXPECT_EQ(page->getSelected(), nullptr);
}

TEST_F(UsersPageTest, TheUserFileSurvivesARestartAndDeletingItSwitchesManagementOff) {
    select("admin");
    page->getCommentInput()->ChangeValue("night shift");
    press(hmiUserMgmntPanel::ID_APPLY);
    ASSERT_EQ(hmiUserMgmntPanel::storeUserFile(frame), RUVO_OK);
    // Storing twice makes sure that the check after deleteUserFile() covers the backup as well as
    // the user file.
    ASSERT_EQ(hmiUserMgmntPanel::storeUserFile(frame), RUVO_OK);  // a backup now exists too
    std::ifstream in(getUserFilePath().utf8_string(), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This looks for the password as 16-bit characters, low byte first: eight letters with seven
    // zero bytes between them make 15. The length is given because the text would otherwise end at
    // its first zero byte.
    EXPECT_EQ(raw.find(std::string("a\0d\0m\0i\0n\0 \0p\0w", 15)), std::string::npos);

    // A restart: a fresh list read from the file.
    delete userList;
    userList = new UserList();
    ASSERT_TRUE(readUserFile());
    // Exactly one account shows that the list holds what the file had and nothing besides.
    ASSERT_EQ(userList->getCount(), 1u);
    UserData *back = userList->findUser("admin");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->comment, "night shift");
    EXPECT_EQ(back->rights, 0xAAAA8);
    EXPECT_TRUE(back->checkPassword("admin pw"));

    ASSERT_EQ(deleteUserFile(), RUVO_OK);
    EXPECT_FALSE(fs::exists(getUserFilePath().utf8_string()));
    EXPECT_FALSE(fs::exists(getUserBackupPath().utf8_string()));
    // Another fresh list stands for the next start, at which there is no longer a file to read.
    delete userList;
    userList = new UserList();
    EXPECT_FALSE(readUserFile());  // management stays off at the next start
}

TEST_F(UsersPageTest, WithManagementOffNothingCanBeEditedButAddingWorks) {
    userPrivilegeInfo.userManagementEnabled = false;
    // The page is built again with the switch off, so that it starts in the state under test.
    page->Destroy();
    page = new hmiUserMgmntPanel(frame, false);
    skrvtest::drainEvents();
    select("admin");
    EXPECT_EQ(page->getSelected(), nullptr);
    EXPECT_FALSE(page->getLoginInput()->IsEnabled());
    EXPECT_FALSE(page->getCheck(1)->IsEnabled());
    EXPECT_TRUE(page->FindWindow(hmiUserMgmntPanel::ID_ADD)->IsEnabled());
    answerTextEntry("fred");
    // The password dialog is cancelled, yet the account remains, locked as erin's was in the first
    // test.
    skrvtest::dialogScript<ChangePwdDlg> cancel([](ChangePwdDlg *dialog) { click(dialog->FindWindow(wxID_CANCEL)); });
    press(hmiUserMgmntPanel::ID_ADD);
    EXPECT_NE(userList->findUser("fred"), nullptr);
    // Adding normally selects the new account for editing; with management off the fields have to
    // stay disabled even then.
    EXPECT_FALSE(page->getLoginInput()->IsEnabled());
}

}  // namespace
