// The login dialog as a user meets it: the table of logins with the current
// user afterwards, Enter in the password field, Cancel and logout.
#include <gtest/gtest.h>

#include <string>

#include "ruvo_controls.h"
#include "settings/admin/DlgLoginUser.h"
#include "settings/user_accounts.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/wx.h"
#include "dialogScript.h"

using skrvtest::click;

namespace {

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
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
    }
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

}  // namespace
