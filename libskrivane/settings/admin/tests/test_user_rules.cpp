// The rules behind the login dialog and the users page: who may log in,
// which login names an account may carry, and that user management always
// keeps an account able to switch it off again; the delay that follows
// failed logins, on a clock the tests step by hand.
#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdint>

#include "model/accounts/login_delay.h"
#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"
#include "model/accounts/user_rules.h"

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
        userList->delays().setClock([this] { return nowMs; });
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
    int64_t nowMs = 1000000;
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

TEST_F(UserRulesTest, FailedLoginsDelayTheNextTryOfThatName) {
    // Five wrong passwords are answered alike; from then on the name waits
    // 1 s, 2 s, 4 s ... 60 s after each failure, and a try during the wait
    // is refused even with the right password, without counting.
    int wait = -1;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED) << i;
        EXPECT_EQ(wait, 0) << i;
    }
    EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED);
    EXPECT_EQ(wait, 1);
    const int expected[] = {2, 4, 8, 16, 32, 60, 60, 60};
    for (int delay : expected) {
        currentUser = bob;
        EXPECT_EQ(loginUser("alice", "Secret 1", &wait), LOGIN_DELAYED) << delay;
        EXPECT_GT(wait, 0);
        EXPECT_EQ(currentUser, nullptr);
        nowMs += int64_t(wait) * 1000;  // sitting out the wait
        EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED) << delay;
        EXPECT_EQ(wait, delay);
    }
    // Part of the wait is over: the rest is told, rounded up.
    nowMs += 59500;
    EXPECT_EQ(loginUser("alice", "Secret 1", &wait), LOGIN_DELAYED);
    EXPECT_EQ(wait, 1);
    nowMs += 500;
    EXPECT_EQ(loginUser("alice", "Secret 1", &wait), LOGIN_OK);
    EXPECT_EQ(currentUser, alice);
    // The success starts the name afresh; other names never waited.
    EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED);
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(loginUser("bob", "bob pw", &wait), LOGIN_OK);
}

TEST_F(UserRulesTest, UnknownNamesWaitLikeKnownOnes) {
    // Otherwise the delay would tell which names exist.
    int wait = 0;
    for (const char *name : {"alice", "nobody"}) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(loginUser(name, "wrong", &wait), LOGIN_REFUSED) << name;
        EXPECT_EQ(wait, 1) << name;
        EXPECT_EQ(loginUser(name, "wrong", &wait), LOGIN_DELAYED) << name;
        EXPECT_EQ(wait, 1) << name;
    }
    // Disabled accounts too.
    for (int i = 0; i < 5; ++i) loginUser("carol", "carol pw", &wait);
    EXPECT_EQ(loginUser("carol", "carol pw", &wait), LOGIN_DELAYED);
}

// Every answer of a login with a password costs the same hash: an unknown
// name, a wrong password, a disabled account and a locked one (no
// password at all) alike, so that no answer is quicker than another.
// Counted, not timed.
TEST_F(UserRulesTest, EveryRefusalCostsOneHashLikeAWrongPassword) {
    auto *locked = new UserData("dave", "", "", PRIVILEGE_SAVE_PROJECT);  // no password: matches nothing
    userList->appendUser(locked);
    const struct {
        const char *login, *password;
        loginResult result;
    } cases[] = {
        {"alice", "Secret 1", LOGIN_OK}, {"alice", "wrong", LOGIN_REFUSED},    {"nobody", "wrong", LOGIN_REFUSED},
        {"", "", LOGIN_REFUSED},         {"carol", "carol pw", LOGIN_REFUSED},  // disabled
        {"dave", "", LOGIN_REFUSED},     {"dave", "anything", LOGIN_REFUSED},
    };
    for (const auto &c : cases) {
        const uint64_t before = passwordHashCount();
        EXPECT_EQ(loginUser(c.login, c.password), c.result) << c.login;
        EXPECT_EQ(passwordHashCount() - before, 1u) << c.login << " / " << c.password;
    }
}

// Made-up names cannot push a real name out of the table and so start it
// afresh: after failures that make "service" wait, 1,075 failed logins
// with made-up names leave it waiting; once its wait is over its count
// still stands, so its next failure doubles the wait.
TEST_F(UserRulesTest, MadeUpNamesCannotResetARealOne) {
    int wait = 0;
    for (int i = 0; i < 8; ++i) {
        nowMs += int64_t(wait) * 1000;  // each try after the wait before it
        EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED) << i;
    }
    ASSERT_EQ(wait, 8);
    auto flood = [&](const char *prefix) {
        for (int i = 0; i < 1075; ++i) userList->delays().recordFailure(wxString::Format("%s%d", prefix, i));
    };
    flood("made-up ");
    EXPECT_EQ(loginUser("alice", "Secret 1", &wait), LOGIN_DELAYED);
    EXPECT_EQ(wait, 8);
    nowMs += 8000;  // the wait is over: alice no longer waits, but her count stays
    flood("another ");
    EXPECT_EQ(loginUser("alice", "wrong", &wait), LOGIN_REFUSED);
    EXPECT_EQ(wait, 16);
    EXPECT_EQ(loginUser("alice", "Secret 1", &wait), LOGIN_DELAYED);
}

// With every remembered name waiting, names that find no room share one
// count: guessing with fresh names still meets the delay.
TEST_F(UserRulesTest, WhenEveryRememberedNameWaitsTheRestShareOneCount) {
    loginDelays &delays = userList->delays();
    for (size_t i = 0; i < loginDelays::kMaxNames; ++i)
        for (int k = 0; k < 5; ++k) delays.recordFailure(wxString::Format("waiting %zu", i));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(delays.recordFailure(wxString::Format("fresh %d", k)), 0) << k;
    EXPECT_EQ(delays.recordFailure("fresh 4"), 1);
    int wait = 0;
    EXPECT_EQ(loginUser("bob", "bob pw", &wait), LOGIN_DELAYED);
    EXPECT_EQ(wait, 1);
    EXPECT_EQ(delays.secondsToWait("waiting 0"), 1);  // nobody was pushed out
    nowMs += 1000;
    EXPECT_EQ(loginUser("bob", "bob pw", &wait), LOGIN_OK);
}

TEST_F(UserRulesTest, TheDelayTable) {
    const struct {
        int failures, seconds;
    } rows[] = {{0, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 4}, {10, 32}, {11, 60}, {12, 60}, {1000, 60}};
    for (const auto &r : rows) EXPECT_EQ(loginDelays::delayAfter(r.failures), r.seconds) << r.failures;
    // The remembered names stay bounded; the oldest failure goes first.
    loginDelays delays;
    int64_t t = 0;
    delays.setClock([&t] { return t; });
    for (size_t i = 0; i <= loginDelays::kMaxNames; ++i) {
        ++t;
        for (int k = 0; k < 5; ++k) delays.recordFailure(wxString::Format("name%zu", i));
    }
    EXPECT_EQ(delays.secondsToWait("name0"), 0);
    EXPECT_EQ(delays.secondsToWait(wxString::Format("name%zu", loginDelays::kMaxNames)), 1);
}

}  // namespace
