// The rules behind the login dialog and the users page: who may log in,
// which login names an account may carry, and that user management always
// keeps an account able to switch it off again.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "settings/user_accounts.h"
#include "settings/user_rules.h"

namespace {

class UserRulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        userList = new UserList();
        userList->clear();
        userPrivilegeInfo.userManagementEnabled = true;
        currentUser = nullptr;
        alice = add("alice", "Secret 1", PRIVILEGE_MANAGE_USERS | PRIVILEGE_SAVE_PROJECT, 0);
        bob = add("bob", "bob pw", PRIVILEGE_SAVE_PROJECT, 0);
        carol = add("carol", "carol pw", PRIVILEGE_MANAGE_USERS, 1);  // disabled
    }
    void TearDown() override {
        delete userList;
        userList = nullptr;
        userPrivilegeInfo.userManagementEnabled = false;
    }
    UserData *add(const char *login, const char *password, uint32_t rights, int32_t state) {
        auto *user = new UserData(login, "", password, static_cast<int32_t>(rights));
        user->state = state;
        userList->appendUser(user);
        return user;
    }
    UserData *alice = nullptr, *bob = nullptr, *carol = nullptr;
};

TEST_F(UserRulesTest, OnlyAnEnabledAccountWithItsExactPasswordLogsIn) {
    const struct {
        const char *login, *password;
        loginResult result;
    } cases[] = {
        {"alice", "Secret 1", LOGIN_OK},   {"alice", "secret 1", LOGIN_REFUSED}, {"alice", "Secret 1 ", LOGIN_REFUSED},
        {"Alice", "Secret 1", LOGIN_REFUSED}, {"nobody", "Secret 1", LOGIN_REFUSED}, {"", "", LOGIN_REFUSED},
        {"carol", "carol pw", LOGIN_REFUSED},  // disabled
        {"bob", "bob pw", LOGIN_OK},
    };
    for (const auto &c : cases) {
        currentUser = alice;  // a refusal logs out whoever was logged in
        EXPECT_EQ(loginUser(c.login, c.password), c.result) << c.login << " / " << c.password;
        if (c.result == LOGIN_OK)
            EXPECT_EQ(currentUser, userList->findUser(c.login)) << c.login;
        else
            EXPECT_EQ(currentUser, nullptr) << c.login;
    }
    logoutUser();
    EXPECT_EQ(currentUser, nullptr);
}

TEST_F(UserRulesTest, LoginNamesMustBeGivenAndUnique) {
    EXPECT_EQ(checkLoginName("dave", nullptr), LOGIN_NAME_OK);
    EXPECT_EQ(checkLoginName("", nullptr), LOGIN_NAME_EMPTY);
    EXPECT_EQ(checkLoginName("  ", nullptr), LOGIN_NAME_EMPTY);
    EXPECT_EQ(checkLoginName("bob", nullptr), LOGIN_NAME_DUPLICATE);
    EXPECT_EQ(checkLoginName("Bob", nullptr), LOGIN_NAME_OK);  // names are case-sensitive
    EXPECT_EQ(checkLoginName("bob", bob), LOGIN_NAME_OK);      // an account keeps its own name
    EXPECT_EQ(checkLoginName("alice", bob), LOGIN_NAME_DUPLICATE);
}

TEST_F(UserRulesTest, TheLastEnabledManagerCanNeitherGoNorLoseTheRight) {
    // alice is the only enabled account holding "Manage users".
    EXPECT_TRUE(wouldLockOutManagers(alice, 0, 0, true));
    EXPECT_TRUE(wouldLockOutManagers(alice, PRIVILEGE_SAVE_PROJECT, 0, false));
    EXPECT_TRUE(wouldLockOutManagers(alice, alice->rights, 1, false));  // disabling her
    EXPECT_FALSE(wouldLockOutManagers(alice, alice->rights | PRIVILEGE_EDIT_GEOMETRY, 0, false));
    EXPECT_FALSE(wouldLockOutManagers(bob, 0, 0, true));
    EXPECT_FALSE(wouldLockOutManagers(carol, 0, 0, true));

    // A second manager makes either one dispensable.
    EXPECT_FALSE(wouldLockOutManagers(carol, carol->rights, 0, false));
    carol->state = 0;
    EXPECT_FALSE(wouldLockOutManagers(alice, 0, 0, true));

    // With management off nothing is at stake.
    carol->state = 1;
    userPrivilegeInfo.userManagementEnabled = false;
    EXPECT_FALSE(wouldLockOutManagers(alice, 0, 0, true));
}

TEST_F(UserRulesTest, DeletingTheCurrentUsersAccountLogsOut) {
    currentUser = bob;
    deleteUserAccount(alice);
    EXPECT_EQ(currentUser, bob);
    deleteUserAccount(bob);
    EXPECT_EQ(currentUser, nullptr);
    EXPECT_EQ(userList->findUser("bob"), nullptr);
    EXPECT_EQ(userList->getCount(), 1u);
}

}  // namespace
