/*
 * Checks the built-in accounts, the password hashes and the rights check, each test in a scratch
 * home directory of its own. The fixture points HOME and XDG_CONFIG_HOME there and resets the
 * globals userPrivilegeInfo, currentUser and userList. A test that needs known passwords writes
 * the settings file before it builds a UserList, because the built-in accounts take their first
 * passwords from it. Rights are asked through currentUser, which must point at an account of a
 * list that is still alive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/debug_log.h"
#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own home, so that the user configuration directory
// (and with it ".skrvaccounts") never is the real one.
class AccountsTest : public ::testing::Test {
  protected:
    // The directory is emptied as well as created, since a .skrvaccounts left by an earlier run
    // would unlock accounts that a test expects to be locked.
    void SetUp() override {
        home = fs::path(skrvtest::outDir("accounts")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        userPrivilegeInfo = userPrivilegeRecord();
        currentUser = nullptr;
    }
    void TearDown() override {
        delete userList;
        userList = nullptr;
        currentUser = nullptr;
    }
    void writePasswords() {
        std::ofstream(home / ".skrvaccounts") << "[InitialPasswords]\nsupervisor=alpha\nadmin=bravo\n"
                                                 "service=charlie\noperator=delta\n";
    }
    fs::path home;
};

// The rights use every second bit: 0xAAAAA holds the ten bits from 0x2 to 0x80000, 0xAAAA8 lacks
// 0x2, 0xAAAA0 lacks 0x8 as well, and 0x2A000 holds just 0x2000, 0x8000 and 0x20000.
TEST_F(AccountsTest, BuiltInAccountsAndTheirRights) {
    writePasswords();
    UserList list;
    ASSERT_EQ(list.getCount(), 4u);
    const struct {
        const char *login, *full;
        int32_t rights;
        const char *password;
    } expected[] = {{"supervisor", "", 0xAAAAA, "alpha"},
                    {"admin", "Administrator", 0xAAAA8, "bravo"},
                    {"service", "Service", 0xAAAA0, "charlie"},
                    {"operator", "System Operator", 0x2A000, "delta"}};
    // getUser(true) goes to the first account and getUser(false) to the next; after the last it
    // gives null once, and the call after that begins anew.
    UserData *u = list.getUser(true);
    for (const auto &e : expected) {
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->loginName, e.login);
        EXPECT_EQ(u->fullName, e.full);
        EXPECT_EQ(u->rights, e.rights);
        EXPECT_EQ(u->state, 0);
        EXPECT_TRUE(u->hasPasswordHash());
        EXPECT_TRUE(u->checkPassword(e.password)) << e.login;
        EXPECT_FALSE(u->checkPassword("wrong"));
        // The clear word is nowhere in the account.
        EXPECT_EQ(u->password.Find(e.password), wxNOT_FOUND);
        EXPECT_EQ(u->password.length(), 24u);
        u = list.getUser(false);
    }
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(list.getUser(false)->loginName, "supervisor");  // the walk starts again
}

// No settings file is written here. A locked account refuses even the empty password and its own
// login name until setPassword gives it a password.
TEST_F(AccountsTest, WithoutASettingTheBuiltInAccountsAreLocked) {
    UserList list;
    UserData *admin = list.findUser("admin");
    ASSERT_NE(admin, nullptr);
    EXPECT_FALSE(admin->checkPassword(""));
    EXPECT_FALSE(admin->checkPassword("admin"));
    EXPECT_TRUE(admin->setPassword("new one"));
    EXPECT_TRUE(admin->checkPassword("new one"));
}

TEST_F(AccountsTest, FindIsExactAndTakesTheFirst) {
    UserList list;
    EXPECT_EQ(list.findUser("Admin"), nullptr);
    EXPECT_EQ(list.findUser("admin "), nullptr);
    auto *twin = new UserData("admin", "Second", "x", 0);
    list.appendUser(twin);
    EXPECT_EQ(list.findUser("admin")->fullName, "Administrator");
    // removeUser takes the account out without deleting it, so the test still owns twin and has to
    // free it.
    list.removeUser(twin);
    EXPECT_EQ(list.getCount(), 4u);
    delete twin;
}

TEST_F(AccountsTest, PrivilegeTest) {
    initUserPrivileges();
    EXPECT_EQ(userPrivilegeInfo.availablePrivileges, 0xAAAA8u);
    EXPECT_EQ(userPrivilegeInfo.privilegeLabels[0], "Manage users");
    EXPECT_EQ(userPrivilegeInfo.privilegeLabels[8], "Edit pen settings");
    EXPECT_EQ(userPrivilegeInfo.privilegeLabels[14], "unused");
    // Management off: everything is allowed, nobody needs to log in.
    EXPECT_TRUE(isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS));
    userPrivilegeInfo.userManagementEnabled = true;
    EXPECT_FALSE(isPrivilegeAllowed(PRIVILEGE_CONTROL_MARKING));  // nobody logged in
    UserList list;
    currentUser = list.findUser("operator");
    EXPECT_TRUE(isPrivilegeAllowed(PRIVILEGE_CONTROL_MARKING));
    EXPECT_TRUE(isPrivilegeAllowed(PRIVILEGE_SAVE_PROJECT));
    EXPECT_TRUE(isPrivilegeAllowed(PRIVILEGE_CONTROL_MOTION));
    EXPECT_FALSE(isPrivilegeAllowed(PRIVILEGE_LOAD_PROJECT));
    EXPECT_FALSE(isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS));
    currentUser = list.findUser("service");
    EXPECT_FALSE(isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS));
    EXPECT_TRUE(isPrivilegeAllowed(PRIVILEGE_EDIT_PEN_SETTINGS));
    auto *supervisionOnly = new UserData("boss", "", "x", 0x2);
    list.appendUser(supervisionOnly);
    currentUser = supervisionOnly;
    // The loop visits 0x8, 0x20, 0x80 and so on up to 0x80000, nine bits in all; the account holds
    // only 0x2, which grants none of them.
    for (uint32_t bit = 0x8; bit <= 0x80000; bit <<= 2) EXPECT_FALSE(isPrivilegeAllowed(bit)) << bit;
    // Removing the logged-in account logs it out.
    list.removeUser(supervisionOnly);
    EXPECT_EQ(currentUser, nullptr);
    delete supervisionOnly;
}

TEST_F(AccountsTest, HashesAreSaltedAndComparedByValue) {
    passwordHash a, b;
    ASSERT_TRUE(hashPassword("same", &a));
    ASSERT_TRUE(hashPassword("same", &b));
    EXPECT_EQ(a.marker, kPasswordHashMarker);
    EXPECT_NE(a.encoded, b.encoded);  // fresh salt each time
    EXPECT_TRUE(verifyPassword("same", a));
    EXPECT_TRUE(verifyPassword("same", b));
    EXPECT_FALSE(verifyPassword("Same", a));
    passwordHash tampered = a;
    // The salts take part in the verification, so one flipped bit in them is enough to make the
    // right password fail.
    tampered.salt2 ^= 1;
    EXPECT_FALSE(verifyPassword("same", tampered));
    // A known vector of the scheme: the same salt always gives the same text.
    std::string x, y;
    ASSERT_TRUE(hashPasswordWithSalt("secret", 0x01020304, 0x05060708, &x));
    ASSERT_TRUE(hashPasswordWithSalt("secret", 0x01020304, 0x05060708, &y));
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.size(), 24u);
}

TEST_F(AccountsTest, NoInitialPasswordIsEverLogged) {
    const std::string logPath = (home / "skrvlog").string();
    // The log opens before the list exists, so that lines written while the accounts are built are
    // searched too.
    openLog(logPath);
    writePasswords();
    UserList builtIn;
    builtIn.findUser("admin")->checkPassword("bravo");
    builtIn.findUser("operator")->checkPassword("wrong");
    // Closing the log first makes sure that buffered lines are in the file when it is read back.
    closeLog();
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char *word : {"alpha", "bravo", "charlie", "delta"})
        EXPECT_EQ(text.find(word), std::string::npos) << word;
}

}  // namespace
