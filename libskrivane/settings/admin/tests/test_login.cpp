// The login dialog as a user meets it: the table of logins with the current
// user afterwards, Enter in the password field, Cancel and logout; a built-in
// account's first login, which asks for a new password; and the wait after
// repeated failures, on a clock the test steps. Each test has a home of its
// own, so that the initial passwords and the user file are the test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "dialogScript.h"
#include "model/accounts/user_accounts.h"
#include "model/accounts/user_rules.h"
#include "model/debug_log.h"
#include "model/files/userFile.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "settings/admin/DlgLoginUser.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"
#include "skrvtest/wx.h"

namespace fs = std::filesystem;

using skrvtest::click;

namespace {

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::path(skrvtest::outDir("login")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        std::ofstream(home / ".skrvaccounts") << "[InitialPasswords]\nadmin=bravo\noperator=delta\n";
        userPrivilegeInfo.userManagementEnabled = false;
        builtIn = new UserList();
        userList = new UserList();
        userList->clear();
        userList->appendUser(new UserData("alice", "", "Alice pw", 0x8));
        auto *disabled = new UserData("carol", "", "carol pw", 0x8);
        disabled->state = 1;
        userList->appendUser(disabled);
        currentUser = nullptr;
    }
    void TearDown() override {
        delete userList;
        userList = nullptr;
        delete builtIn;
        currentUser = nullptr;
        userPrivilegeInfo.userManagementEnabled = false;
    }
    // The list with the built-in accounts as a fresh system has them.
    void useBuiltInAccounts() {
        delete userList;
        userList = builtIn;
        builtIn = nullptr;
    }
    // Shows the dialog and runs the script in it; the modal result.
    int show(std::function<void(DlgLoginUser *)> script) {
        skrvtest::dialogScript<DlgLoginUser> filter([&](DlgLoginUser *dialog) {
            script(dialog);
            if (dialog->IsModal()) click(dialog->FindWindow(wxID_CANCEL));
        });
        DlgLoginUser dialog(nullptr, "User Login");
        return dialog.ShowModal();
    }
    static void type(DlgLoginUser *dialog, const char *name, const char *password) {
        dialog->getNameInput()->ChangeValue(name);
        dialog->getPasswordInput()->ChangeValue(password);
        click(dialog->FindWindow(wxID_OK));
    }
    static void typeNew(DlgLoginUser *dialog, const char *first, const char *second) {
        dialog->getNewPasswordInput()->ChangeValue(first);
        dialog->getRepeatPasswordInput()->ChangeValue(second);
        click(dialog->FindWindow(wxID_OK));
    }
    std::string lastMessage() const { return boxes.count() ? boxes.calls().back().message.ToStdString() : ""; }
    fs::path home;
    UserList *builtIn = nullptr;
    // Shows the dialog, types name and password and finishes with how
    // (a button id, or 0 for Enter in the password field). The modal result.
    int login(const char *name, const char *password, int how) {
        skrvtest::dialogScript<DlgLoginUser> script([&](DlgLoginUser *dialog) {
            dialog->getNameInput()->ChangeValue(name);
            dialog->getPasswordInput()->ChangeValue(password);
            if (how == 0)
                click(dialog->getPasswordInput(), wxEVT_TEXT_ENTER);
            else
                click(dialog->FindWindow(how));
            // A refused login leaves the dialog open: close it as the user would.
            if (dialog->IsModal()) click(dialog->FindWindow(wxID_CANCEL));
        });
        DlgLoginUser dialog(nullptr, "User Login");
        return dialog.ShowModal();
    }
    skrvtest::MessageBoxRecorder boxes;
};

TEST_F(LoginTest, TheTableOfLoginsAndTheCurrentUserAfterwards) {
    const struct {
        const char *name, *password;
        int how;
        const char *before;  // logged in beforehand
        int result;
        const char *after;  // null: nobody
        bool errorBox;
    } cases[] = {
        {"alice", "Alice pw", wxID_OK, nullptr, wxID_OK, "alice", false},
        {"alice", "Alice pw", 0, nullptr, wxID_OK, "alice", false},  // Enter acts as OK
        {"alice", "alice pw", wxID_OK, "alice", wxID_CANCEL, nullptr, true},
        {"nobody", "Alice pw", wxID_OK, "alice", wxID_CANCEL, nullptr, true},
        {"", "", wxID_OK, nullptr, wxID_CANCEL, nullptr, true},
        {"carol", "carol pw", 0, nullptr, wxID_CANCEL, nullptr, true},  // disabled
        {"carol", "carol pw", wxID_CANCEL, "alice", wxID_CANCEL, "alice", false},
        {"", "", DlgLoginUser::ID_LOGOUT, "alice", DlgLoginUser::ID_LOGOUT, nullptr, false},
    };
    for (const auto &c : cases) {
        currentUser = c.before ? userList->findUser(c.before) : nullptr;
        const size_t boxesBefore = boxes.count();
        EXPECT_EQ(login(c.name, c.password, c.how), c.result) << c.name << " " << c.how;
        EXPECT_EQ(currentUser, c.after ? userList->findUser(c.after) : nullptr) << c.name << " " << c.how;
        EXPECT_EQ(boxes.count() - boxesBefore, c.errorBox ? 1u : 0u) << c.name << " " << c.how;
        if (c.errorBox) {
            EXPECT_EQ(boxes.calls().back().caption, "Error");
            EXPECT_EQ(boxes.calls().back().message, "Username and/or password are not correct!");
        }
    }
}

TEST_F(LoginTest, ABuiltInAccountMustReplaceItsInitialPasswordFirst) {
    useBuiltInAccounts();
    userPrivilegeInfo.userManagementEnabled = true;
    UserData *admin = userList->findUser("admin");
    ASSERT_NE(admin, nullptr);
    bool asked = false;
    std::string notice;
    const char *const unchangedText = "The new password must differ from the initial one!";
    const int result = show([&](DlgLoginUser *dialog) {
        EXPECT_FALSE(dialog->getNewPasswordInput()->IsShown());
        type(dialog, "admin", "bravo");
        // The right initial word logs nobody in: the dialog asks instead.
        asked = dialog->isAskingForNewPassword();
        notice = dialog->getNotice().ToStdString();
        EXPECT_TRUE(dialog->getNewPasswordInput()->IsShown());
        EXPECT_FALSE(dialog->getNameInput()->IsEnabled());
        EXPECT_EQ(currentUser, nullptr);
        EXPECT_EQ(boxes.count(), 0u);
        // What the user sees now, for a look by eye.
        EXPECT_TRUE(skrvtest::saveScreenshot(dialog, (home / "new_password.png").string()));
        const struct {
            const char *first, *second, *message;
        } refusals[] = {
            {"", "", "Please enter your new password twice!"},
            {"new word", "", "Please enter your new password twice!"},
            {"new word", "new word ", "The new passwords do not match!"},
            {"bravo", "bravo", unchangedText},
        };
        for (const auto &r : refusals) {
            typeNew(dialog, r.first, r.second);
            EXPECT_EQ(lastMessage(), r.message) << r.first << "/" << r.second;
            EXPECT_EQ(currentUser, nullptr);
            EXPECT_TRUE(dialog->IsModal());
        }
        EXPECT_TRUE(dialog->getRepeatPasswordInput()->GetValue().empty());  // cleared after a mismatch
        // Enter in the repeat field acts as OK.
        dialog->getNewPasswordInput()->ChangeValue("Neues Wort 7");
        dialog->getRepeatPasswordInput()->ChangeValue("Neues Wort 7");
        click(dialog->getRepeatPasswordInput(), wxEVT_TEXT_ENTER);
    });
    EXPECT_TRUE(asked);
    EXPECT_NE(notice.find("initial password"), std::string::npos) << notice;
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(currentUser, admin);
    EXPECT_TRUE(admin->checkPassword("Neues Wort 7"));
    EXPECT_FALSE(admin->checkPassword("bravo"));

    // The new password is on disk at once: the next start knows no "bravo".
    delete userList;
    userList = nullptr;
    currentUser = nullptr;
    ASSERT_TRUE(readUserFile());
    ASSERT_NE(userList->findUser("admin"), nullptr);
    EXPECT_TRUE(userList->findUser("admin")->checkPassword("Neues Wort 7"));
    EXPECT_EQ(loginUser("admin", "bravo"), LOGIN_REFUSED);
    EXPECT_EQ(show([&](DlgLoginUser *dialog) { type(dialog, "admin", "Neues Wort 7"); }), wxID_OK);
    EXPECT_EQ(currentUser, userList->findUser("admin"));
}

// The engine starting again, as at start-up: the built-in accounts, then
// the user file in their place.
void restartAccounts() {
    delete userList;
    currentUser = nullptr;
    userList = new UserList();
    ASSERT_TRUE(readUserFile());
}

// Once user management has written the accounts, whether a built-in
// account must still choose its password is kept with it in the user file:
// the site writing its own words into ".skrvaccounts" afterwards, or an
// update that leaves no file of initial words, does not let the shipped
// word log in with the account's rights. The words of those files only
// give passwords to accounts the user file does not hold yet.
TEST_F(LoginTest, TheFirstPasswordIsAskedForWhicheverFileOfInitialWordsIsPresent) {
    useBuiltInAccounts();
    userPrivilegeInfo.userManagementEnabled = true;
    ASSERT_EQ(writeUserFile(), RUVO_OK);  // management switched on
    const struct {
        const char *what, *words;  // null: no ".skrvaccounts"
    } cases[] = {
        {"the site's own words", "[InitialPasswords]\nadmin=site word\noperator=site word\n"},
        {"no file of initial words", nullptr},
        {"the words that made the accounts", "[InitialPasswords]\nadmin=bravo\noperator=delta\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(home / ".skrvaccounts");
        if (c.words) std::ofstream(home / ".skrvaccounts") << c.words;
        restartAccounts();
        bool asked = false;
        EXPECT_EQ(show([&](DlgLoginUser *dialog) {
                      type(dialog, "admin", "bravo");
                      asked = dialog->isAskingForNewPassword();
                  }),
                  wxID_CANCEL);
        EXPECT_TRUE(asked);
        EXPECT_EQ(currentUser, nullptr);
        EXPECT_EQ(loginUser("operator", "delta"), LOGIN_NEW_PASSWORD_REQUIRED);
        EXPECT_EQ(loginUser("admin", "site word"), LOGIN_REFUSED);
        EXPECT_EQ(currentUser, nullptr);
    }
    // Its own password, once chosen, logs in whatever the files say.
    int fileResult = 0;
    ASSERT_EQ(completeFirstLogin("admin", "bravo", "mine 1", "mine 1", &fileResult), FIRST_LOGIN_OK);
    EXPECT_EQ(fileResult, RUVO_OK);
    fs::remove(home / ".skrvaccounts");
    restartAccounts();
    EXPECT_EQ(loginUser("admin", "mine 1"), LOGIN_OK);
    EXPECT_EQ(currentUser, userList->findUser("admin"));
}

// A user file written before accounts carried the mark: at the first start
// the built-in accounts that still hold an initial word are marked, the
// others not, and the file is written again with the marks, so that the
// answer no longer depends on the file of initial words.
TEST_F(LoginTest, AUserFileWithoutMarksIsDecidedOnceAndKept) {
    useBuiltInAccounts();
    ASSERT_TRUE(userList->findUser("operator")->setPassword("own word"));
    std::vector<userFileAccount> accounts;
    for (UserData *u = userList->getUser(true); u; u = userList->getUser(false))
        accounts.push_back(toUserFileAccount(*u));
    std::vector<uint8_t> older = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'P', 'R', 'T'};
    appendUserChunk(accounts, older);
    ruvo_util_put_be32(older.data() + 4, uint32_t(older.size() - 8));
    std::ofstream(std::string(getUserFilePath().utf8_str()), std::ios::binary)
        .write(reinterpret_cast<const char *>(older.data()), std::streamsize(older.size()));

    restartAccounts();
    EXPECT_TRUE(userList->findUser("admin")->mustChangePassword);
    EXPECT_FALSE(userList->findUser("operator")->mustChangePassword);
    // Stored at once.
    std::ifstream in(std::string(getUserFilePath().utf8_str()), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    bool flagsRead = false;
    ASSERT_EQ(parseUserFile(bytes.data(), bytes.size(), &accounts, &flagsRead), USER_FILE_ACCOUNTS);
    EXPECT_TRUE(flagsRead);

    fs::remove(home / ".skrvaccounts");
    restartAccounts();
    EXPECT_EQ(loginUser("admin", "bravo"), LOGIN_NEW_PASSWORD_REQUIRED);
    EXPECT_EQ(loginUser("operator", "own word"), LOGIN_OK);
}

TEST_F(LoginTest, CancellingTheNewPasswordLeavesNobodyLoggedIn) {
    useBuiltInAccounts();
    userPrivilegeInfo.userManagementEnabled = true;
    currentUser = userList->findUser("operator");
    EXPECT_EQ(show([&](DlgLoginUser *dialog) {
                  type(dialog, "admin", "bravo");
                  EXPECT_TRUE(dialog->isAskingForNewPassword());
              }),
              wxID_CANCEL);
    EXPECT_EQ(currentUser, nullptr);
    EXPECT_TRUE(userList->findUser("admin")->checkPassword("bravo"));
    EXPECT_FALSE(fs::exists(home / "skrvhome.rtdat"));
    // An account that is not built in is not asked, whatever its password.
    userList->appendUser(new UserData("bravo", "", "bravo", 0x8));
    EXPECT_EQ(show([&](DlgLoginUser *dialog) { type(dialog, "bravo", "bravo"); }), wxID_OK);
    EXPECT_EQ(currentUser, userList->findUser("bravo"));
}

TEST_F(LoginTest, RepeatedFailuresMakeTheNameWaitAndTheDialogSaysSo) {
    int64_t nowMs = 5000000;
    userList->delays().setClock([&nowMs] { return nowMs; });
    const std::string logPath = (home / "skrvlog").string();
    openLog(logPath);
    int result = 0;
    const char *const wrongText = "Username and/or password are not correct!";
    result = show([&](DlgLoginUser *dialog) {
        for (int i = 0; i < 5; ++i) {
            type(dialog, "alice", "guess");
            EXPECT_EQ(lastMessage(), wrongText) << i;
        }
        EXPECT_EQ(boxes.count(), 5u);
        // The sixth try, even with the right password, is told to wait.
        type(dialog, "alice", "Alice pw");
        EXPECT_EQ(lastMessage(), "Too many failed logins: please wait 1 s before the next try.");
        EXPECT_EQ(currentUser, nullptr);
        EXPECT_TRUE(dialog->IsModal());
        nowMs += 1000;
        type(dialog, "alice", "guess");
        EXPECT_EQ(lastMessage(), wrongText);
        type(dialog, "alice", "Alice pw");
        EXPECT_EQ(lastMessage(), "Too many failed logins: please wait 2 s before the next try.");
        nowMs += 2000;
        type(dialog, "alice", "Alice pw");
    });
    closeLog();
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(currentUser, userList->findUser("alice"));
    std::ifstream in(logPath);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("Login as \"alice\" refused again: the next try waits 1 s"), std::string::npos) << log;
    EXPECT_NE(log.find("Login as \"alice\" refused again: the next try waits 2 s"), std::string::npos) << log;
    EXPECT_EQ(log.find("guess"), std::string::npos);  // no typed password is logged
}

}  // namespace
