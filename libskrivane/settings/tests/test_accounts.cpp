#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/debug_log.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "settings/password_hash.h"
#include "settings/user_accounts.h"
#include "settings/user_file.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own home, so that the user configuration directory
// (and with it ".skrvaccounts" and the user file) never is the real one.
class AccountsTest : public ::testing::Test {
  protected:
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
    std::vector<uint8_t> readBytes(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    fs::path home;
};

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
    tampered.salt2 ^= 1;
    EXPECT_FALSE(verifyPassword("same", tampered));
    // A known vector of the scheme: the same salt always gives the same text.
    std::string x, y;
    ASSERT_TRUE(hashPasswordWithSalt("secret", 0x01020304, 0x05060708, &x));
    ASSERT_TRUE(hashPasswordWithSalt("secret", 0x01020304, 0x05060708, &y));
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.size(), 24u);
}

// One account record in the file layout with a clear password, as older
// files hold it.
std::vector<uint8_t> oldUserFile(const std::vector<std::pair<const char *, const char *>> &accounts, int countField,
                                 size_t lengthRecords) {
    std::vector<uint8_t> body(8 + 520 * accounts.size());
    ruvo_util_put_be32(body.data(), 1);
    ruvo_util_put_be32(body.data() + 4, static_cast<uint32_t>(countField));
    for (size_t i = 0; i < accounts.size(); ++i) {
        uint8_t *r = body.data() + 8 + 520 * i;
        ruvo_unicode_stringToCharUTF16BE(accounts[i].first, r, 25, true);
        ruvo_unicode_stringToCharUTF16BE(accounts[i].second, r + 50, 25, true);
        ruvo_unicode_stringToCharUTF16BE("Full", r + 100, 100, true);
        ruvo_util_put_be32(r + 500, 0x2A000);
        ruvo_util_put_be32(r + 516, 0x77);  // a further word the file carries unchanged
    }
    std::vector<uint8_t> file(20);
    std::memcpy(file.data(), "FORM", 4);
    std::memcpy(file.data() + 8, "APRT", 4);
    std::memcpy(file.data() + 12, "USDA", 4);
    ruvo_util_put_be32(file.data() + 16, static_cast<uint32_t>(8 + 520 * lengthRecords));
    file.insert(file.end(), body.begin(), body.end());
    ruvo_util_put_be32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

void writeBytes(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

TEST_F(AccountsTest, ClearPasswordsOfAnOlderFileAreUpgradedOnFirstRead) {
    writeBytes(home / "skrvhome.rtdat", oldUserFile({{"anna", "tulip"}, {"ben", "rose"}}, 2, 2));
    ASSERT_TRUE(readUserFile());
    ASSERT_EQ(userList->getCount(), 2u);
    UserData *anna = userList->findUser("anna");
    ASSERT_NE(anna, nullptr);
    EXPECT_TRUE(anna->hasPasswordHash());
    EXPECT_TRUE(anna->checkPassword("tulip"));
    EXPECT_FALSE(anna->checkPassword("rose"));
    EXPECT_NE(anna->reserved3, 0x77);  // the salt now lives in the further words
    // The file was written again: no clear password left in it.
    const std::vector<uint8_t> bytes = readBytes(home / "skrvhome.rtdat");
    ASSERT_EQ(bytes.size(), 20u + 8 + 2 * 520);
    for (const char *word : {"tulip", "rose"}) {
        std::vector<uint8_t> utf16(2 * std::strlen(word));
        ruvo_unicode_stringToCharUTF16BE(word, utf16.data(), static_cast<int>(std::strlen(word)));
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), utf16.begin(), utf16.end()), bytes.end()) << word;
    }
    EXPECT_EQ(ruvo_util_get_be32(bytes.data() + 20 + 8 + 508), static_cast<uint32_t>(kPasswordHashMarker));
    // Reading the upgraded file keeps the hashes and needs no rewrite.
    delete userList;
    userList = nullptr;
    ASSERT_TRUE(readUserFile());
    EXPECT_TRUE(userList->findUser("ben")->checkPassword("rose"));
    EXPECT_EQ(readBytes(home / "skrvhome.rtdat"), bytes);
}

TEST_F(AccountsTest, NoPasswordIsEverLogged) {
    const std::string logPath = (home / "skrvlog").string();
    openLog(logPath);
    writePasswords();
    writeBytes(home / "skrvhome.rtdat", oldUserFile({{"anna", "tulip"}}, 1, 1));
    ASSERT_TRUE(readUserFile());
    userList->findUser("anna")->checkPassword("tulip");
    UserList builtIn;
    closeLog();
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const char *word : {"tulip", "alpha", "bravo", "charlie", "delta"})
        EXPECT_EQ(text.find(word), std::string::npos) << word;
}

// Backup first, short chunks, foreign files.
TEST_F(AccountsTest, UserFileReaderCases) {
    UserList list;
    EXPECT_FALSE(readUserFileAt(wxString::FromUTF8((home / "absent").string()), list, nullptr));
    EXPECT_EQ(list.getCount(), 4u);

    // Count 3, room for two: two accounts.
    writeBytes(home / "short", oldUserFile({{"a", "1"}, {"b", "2"}}, 3, 2));
    EXPECT_TRUE(readUserFileAt(wxString::FromUTF8((home / "short").string()), list, nullptr));
    EXPECT_EQ(list.getCount(), 2u);

    // Length claims more records than the file holds: only complete ones.
    std::vector<uint8_t> cut = oldUserFile({{"a", "1"}, {"b", "2"}}, 2, 2);
    cut.resize(cut.size() - 100);
    writeBytes(home / "cut", cut);
    EXPECT_TRUE(readUserFileAt(wxString::FromUTF8((home / "cut").string()), list, nullptr));
    EXPECT_EQ(list.getCount(), 1u);

    // A container without an account chunk keeps the list.
    std::vector<uint8_t> empty(12);
    std::memcpy(empty.data(), "FORM", 4);
    std::memcpy(empty.data() + 8, "APRT", 4);
    writeBytes(home / "empty", empty);
    EXPECT_FALSE(readUserFileAt(wxString::FromUTF8((home / "empty").string()), list, nullptr));
    EXPECT_EQ(list.getCount(), 1u);

    // Another form type is no user file.
    std::vector<uint8_t> foreign = oldUserFile({{"z", "9"}}, 1, 1);
    std::memcpy(foreign.data() + 8, "SKRV", 4);
    writeBytes(home / "foreign", foreign);
    EXPECT_FALSE(readUserFileAt(wxString::FromUTF8((home / "foreign").string()), list, nullptr));

    // Hostile numbers: huge count and length, a negative length first.
    std::vector<uint8_t> hostile = oldUserFile({{"h", "1"}}, 0x7FFFFFFF, 1);
    ruvo_util_put_be32(hostile.data() + 16, 0x7FFFFFF0);
    writeBytes(home / "hostile", hostile);
    EXPECT_TRUE(readUserFileAt(wxString::FromUTF8((home / "hostile").string()), list, nullptr));
    EXPECT_EQ(list.getCount(), 1u);
}

TEST_F(AccountsTest, BackupIsPreferredAndRemovedAfterAWrite) {
    writeBytes(home / "skrvhome.rtdat", oldUserFile({{"data", "1"}}, 1, 1));
    writeBytes(home / "skrvhome.rtbak", oldUserFile({{"backup", "2"}}, 1, 1));
    ASSERT_TRUE(readUserFile());
    EXPECT_NE(userList->findUser("backup"), nullptr);
    EXPECT_EQ(userList->findUser("data"), nullptr);
    // The upgrade wrote the accounts and dropped the backup.
    EXPECT_FALSE(fs::exists(home / "skrvhome.rtbak"));
    delete userList;
    userList = nullptr;
    ASSERT_TRUE(readUserFile());
    EXPECT_NE(userList->findUser("backup"), nullptr);
}

TEST_F(AccountsTest, RoundTripKeepsEveryField) {
    writePasswords();
    UserList list;
    UserData *op = list.findUser("operator");
    op->comment = wxString::FromUTF8(
        "Schicht \xC3\xBC"
        "ber Nacht");
    op->state = 1;
    const wxString path = wxString::FromUTF8((home / "round").string());
    ASSERT_EQ(writeUserFileAt(path, list), 1);
    UserList back;
    bool upgraded = true;
    ASSERT_TRUE(readUserFileAt(path, back, &upgraded));
    EXPECT_FALSE(upgraded);
    ASSERT_EQ(back.getCount(), 4u);
    UserData *b = back.findUser("operator");
    EXPECT_EQ(b->comment, op->comment);
    EXPECT_EQ(b->fullName, "System Operator");
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(b->rights, 0x2A000);
    EXPECT_TRUE(b->checkPassword("delta"));
    // An empty list writes no account chunk; reading it gives false.
    UserList none;
    none.clear();
    ASSERT_EQ(writeUserFileAt(path, none), 1);
    EXPECT_FALSE(readUserFileAt(path, back, nullptr));
}

}  // namespace
