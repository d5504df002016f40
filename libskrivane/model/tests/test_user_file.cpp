// The user file: accounts round trip, the backup, clear passwords, file
// permissions, failed writes and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/debug_log.h"
#include "model/files/userFile.h"
#include "modelTestEnv.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"

namespace {

// Registered during static initialisation, so before the tests run. GoogleTest takes ownership of
// the environment, so env must not be deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new modeltest::homeEnvironment("user_file"));

std::string text(const wxString &s) { return std::string(s.utf8_str()); }

// Gives the names in list order, or nothing when there is no list. getUser keeps its position
// between calls: true starts at the first account, false goes on, and null ends the walk, so
// getUser must not be called for anything else inside the loop.
std::vector<std::string> logins() {
    std::vector<std::string> names;
    if (!userList) return names;
    for (UserData *user = userList->getUser(true); user; user = userList->getUser(false))
        names.push_back(text(user->loginName));
    return names;
}

UserData *makeUser(const char *login, const char *password, int32_t rights) {
    UserData *user = new UserData();
    user->loginName = login;
    user->fullName = wxString::FromUTF8("Full \xc3\xa9 name of ") + login;
    user->comment = "comment";
    user->rights = rights;
    user->state = 1;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(user->setPassword(password));
    return user;
}

// A file image with raw account records, for files this writer never makes.
std::vector<uint8_t> rawFile(uint32_t count, size_t records, const std::vector<std::string> &names,
                             const char *password = "") {
    // The names go through buildUserFile first; then the count and the number of record bytes are
    // set independently of each other, so that they can disagree. The size field of FORM keeps its
    // old value.
    std::vector<userFileAccount> accounts;
    for (const std::string &n : names) {
        userFileAccount a;
        a.loginName = n;
        a.password = password;
        accounts.push_back(a);
    }
    std::vector<uint8_t> image = buildUserFile(accounts);
    // Without names the image is only the 12-byte FORM header and has no count or length to patch.
    if (image.size() > 12) {
        ruvo_util_put_be32(image.data() + 24, count);
        // Records start at 28: 12 bytes of FORM header, 8 of chunk header, 4 of version and 4 of
        // count. The resize also drops the flags chunk behind the records. With two records the
        // image is 28 + 1040 = 1068 bytes long and the body length is 1048.
        image.resize(28 + records * USER_RECORD_SIZE);
        ruvo_util_put_be32(image.data() + 16, static_cast<uint32_t>(8 + records * USER_RECORD_SIZE));
    }
    return image;
}

// For tests that go through the global userList and the two files in the test home. Each starts
// without files and with an empty list. TearDown deletes whatever userList points to, so a test
// that deletes the list itself must set the pointer to null or to a new list.
class UserFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::remove(dat().c_str());
        std::remove(bak().c_str());
        delete userList;
        userList = new UserList();
        userList->clear();
    }
    void TearDown() override {
        delete userList;
        userList = nullptr;
    }
    static std::string dat() { return modeltest::homePath("skrvhome.rtdat"); }
    static std::string bak() { return modeltest::homePath("skrvhome.rtbak"); }

    // Replaces the accounts in memory without saving them. Each password is the name plus -pw, so
    // alice gets alice-pw.
    void setAccounts(std::initializer_list<const char *> names) {
        userList->clear();
        for (const char *n : names) userList->appendUser(makeUser(n, (std::string(n) + "-pw").c_str(), 0x2A));
    }
};

TEST_F(UserFileTest, AccountsRoundTripWithHashedPasswords) {
    setAccounts({"alice", "bob"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    EXPECT_EQ(modeltest::permissions(dat()), 0600u);

    // Layout: FORM, size - 8, APRT, USDA, body length, version 1, count 2,
    // the records; then USFL, body length, version 1, count 2, the flags.
    const auto image = modeltest::readBytes(dat());
    // Two accounts give 28 + 1040 + 16 + 8 = 1092 bytes, with the flags chunk starting at 1068.
    ASSERT_EQ(image.size(), 20u + 8 + 2 * 520 + 8 + 8 + 2 * 4);
    const uint8_t *flags = image.data() + 28 + 2 * 520;
    EXPECT_EQ(std::memcmp(flags, "USFL", 4), 0);
    EXPECT_EQ(ruvo_util_get_be32(flags + 4), 8u + 2 * 4);
    EXPECT_EQ(ruvo_util_get_be32(flags + 8), 1u);
    EXPECT_EQ(ruvo_util_get_be32(flags + 12), 2u);
    EXPECT_EQ(ruvo_util_get_be32(flags + 16), 0u);  // neither must choose a new password
    EXPECT_EQ(std::memcmp(image.data(), "FORM", 4), 0);
    EXPECT_EQ(ruvo_util_get_be32(image.data() + 4), image.size() - 8);
    EXPECT_EQ(std::memcmp(image.data() + 8, "APRTUSDA", 8), 0);
    EXPECT_EQ(ruvo_util_get_be32(image.data() + 16), 8u + 2 * 520);
    EXPECT_EQ(ruvo_util_get_be32(image.data() + 20), 1u);
    EXPECT_EQ(ruvo_util_get_be32(image.data() + 24), 2u);
    const uint8_t *first = image.data() + 28;
    EXPECT_EQ(text(ruvo_unicode_charToStringUTF16BE(first, 25)), "alice");
    EXPECT_EQ(static_cast<int32_t>(ruvo_util_get_be32(first + 500)), 0x2A);
    // This marker tells a record with a hashed password from one with a clear password.
    EXPECT_EQ(static_cast<int32_t>(ruvo_util_get_be32(first + 508)), kPasswordHashMarker);
    // The clear password appears nowhere in the file.
    const std::string raw(image.begin(), image.end());
    EXPECT_EQ(raw.find("alice-pw"), std::string::npos);
    // Texts are stored as UTF-16BE, so the search above would miss a clear password in its field;
    // this one looks for the stored form. The length 16 is needed because the literal begins with
    // a zero byte, which would otherwise end the string at once.
    EXPECT_EQ(raw.find(std::string("\0a\0l\0i\0c\0e\0-\0p\0w", 16)), std::string::npos);

    userList->clear();
    // A different account in memory shows that reading replaces the list instead of adding to it.
    userList->appendUser(makeUser("someone", "else", 1));
    ASSERT_TRUE(readUserFile());
    EXPECT_EQ(logins(), (std::vector<std::string>{"alice", "bob"}));
    UserData *alice = userList->findUser("alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_TRUE(alice->checkPassword("alice-pw"));
    EXPECT_FALSE(alice->checkPassword("bob-pw"));
    EXPECT_EQ(text(alice->fullName), "Full \xc3\xa9 name of alice");
    EXPECT_EQ(text(alice->comment), "comment");
    EXPECT_EQ(alice->rights, 0x2A);
    EXPECT_EQ(alice->state, 1);
}

TEST_F(UserFileTest, ReadingCreatesTheListWhenThereIsNone) {
    setAccounts({"carol"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    delete userList;
    userList = nullptr;
    ASSERT_TRUE(readUserFile());
    ASSERT_NE(userList, nullptr);
    EXPECT_EQ(logins(), std::vector<std::string>{"carol"});
}

TEST_F(UserFileTest, TheDataFileComesFirstTheBackupOnlyWhenItIsMissingOrDamaged) {
    setAccounts({"old"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    setAccounts({"new"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    // The previous file became the backup, owner-only too.
    EXPECT_EQ(modeltest::permissions(bak()), 0600u);

    ASSERT_TRUE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"new"});

    const auto good = modeltest::readBytes(dat());
    auto cut = good;
    // With one account the file has 568 bytes, the last 20 being the flags chunk, so cutting 100
    // reaches 80 bytes into the record. Cutting just 20 would not do: the parser accepts files
    // without flags, as the images from rawFile show.
    cut.resize(cut.size() - 100);  // a chunk cut short
    modeltest::writeBytes(dat(), cut);
    ASSERT_TRUE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"old"});

    std::remove(dat().c_str());
    // Emptied so that the account can only come from this read, not from the one before.
    userList->clear();
    ASSERT_TRUE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"old"});

    // Neither file usable, or neither there: false and the list is kept.
    modeltest::writeBytes(dat(), {'F', 'O', 'R', 'M'});
    modeltest::writeBytes(bak(), {});
    setAccounts({"kept"});
    EXPECT_FALSE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"kept"});
    std::remove(dat().c_str());
    std::remove(bak().c_str());
    EXPECT_FALSE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"kept"});
}

TEST_F(UserFileTest, WritingOverADamagedFileKeepsTheGoodBackup) {
    setAccounts({"good"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    // The second write turns the first file into the backup, which the junk put into the data file
    // below must not replace.
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    const auto backup = modeltest::readBytes(bak());
    modeltest::writeBytes(dat(), {'j', 'u', 'n', 'k'});
    setAccounts({"next"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    EXPECT_EQ(modeltest::readBytes(bak()), backup);
}

TEST_F(UserFileTest, FailedWriteLeavesBothFilesAsTheyWere) {
    setAccounts({"one"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    setAccounts({"two"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    const auto dataBefore = modeltest::readBytes(dat());
    const auto backupBefore = modeltest::readBytes(bak());

    setAccounts({"three", "four", "five"});
    {
        // Three accounts need 1616 bytes, while the files already there have 568 each, so it is
        // the new file that hits the limit. The object lives to the end of this block, so the
        // limit covers this write alone.
        modeltest::fileSizeLimit limit(1000);  // the disk fills up
        EXPECT_EQ(writeUserFile(), RUVO_ERROR_WRITE_FILE);
    }
    EXPECT_EQ(modeltest::readBytes(dat()), dataBefore);
    EXPECT_EQ(modeltest::readBytes(bak()), backupBefore);
    // A failed save must also take its temporary file away, whatever that file's full name is.
    for (const auto &entry : std::filesystem::directory_iterator(modeltest::homeDir()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(UserFileTest, OlderFilesWithClearPasswordsAreHashedAndRewritten) {
    // buildUserFile stores the password as it is given, and nothing here sets the hash marker in
    // further, so the image looks like an older file.
    userFileAccount legacy;
    legacy.loginName = "legacy";
    legacy.password = "secret42";
    legacy.rights = 0x8;
    modeltest::writeBytes(dat(), buildUserFile({legacy}));
    // The backup starts with the clear password too, since the upgrade has to rewrite both files:
    // one left alone would go on holding it.
    modeltest::writeBytes(bak(), buildUserFile({legacy}));

    const std::string logPath = modeltest::homePath("skrvlog");
    openLog(logPath);
    ASSERT_TRUE(readUserFile());
    UserData *user = userList->findUser("legacy");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->hasPasswordHash());
    EXPECT_TRUE(user->checkPassword("secret42"));
    closeLog();
    // Neither the upgrade nor the check logs the password.
    const auto log = modeltest::readBytes(logPath);
    EXPECT_EQ(std::string(log.begin(), log.end()).find("secret42"), std::string::npos);

    // Neither file holds the clear text any more.
    for (const std::string &file : {dat(), bak()}) {
        std::vector<userFileAccount> accounts;
        const auto bytes = modeltest::readBytes(file);
        // Parsing the bytes directly shows what is on disk; the list in memory could be hashed
        // while a file still is not.
        ASSERT_EQ(parseUserFile(bytes.data(), bytes.size(), &accounts), USER_FILE_ACCOUNTS) << file;
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0].further[0], kPasswordHashMarker) << file;
        EXPECT_NE(text(accounts[0].password), "secret42") << file;
    }
    // The upgraded file is read as it is: no further rewrite (which would
    // put a new file in its place).
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(stat(dat().c_str(), &before), 0);
    ASSERT_TRUE(readUserFile());
    EXPECT_TRUE(userList->findUser("legacy")->checkPassword("secret42"));
    ASSERT_EQ(stat(dat().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A clear password handed to the writer is hashed before it is stored;
    // an account without a password stays without one (locked).
    UserData *plain = new UserData();
    plain->loginName = "plain";
    plain->password = "typed-in";
    // The test keeps its own pointer to the account, and the checks after the write use it to see
    // that the hash is set on the object in memory as well as in the file.
    userList->appendUser(plain);
    UserData *locked = new UserData();
    locked->loginName = "locked";
    userList->appendUser(locked);
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    EXPECT_TRUE(plain->hasPasswordHash());
    EXPECT_FALSE(locked->hasPasswordHash());
    const auto bytes = modeltest::readBytes(dat());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(std::string("\0t\0y\0p\0e\0d", 10)), std::string::npos);
}

TEST_F(UserFileTest, AnEmptyListWritesNoChunkAndReadsAsNoAccounts) {
    // SetUp leaves an empty list and no files, so this writes only FORM, its size and APRT, and
    // there is no backup for the read below to fall back to.
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    EXPECT_EQ(modeltest::readBytes(dat()).size(), 12u);
    setAccounts({"kept"});
    // A file without accounts counts as nothing to load, so the list in memory stays.
    EXPECT_FALSE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"kept"});

    delete userList;
    userList = nullptr;
    EXPECT_EQ(writeUserFile(), RUVO_ERROR_NO_RESOURCES);
    std::vector<uint8_t> chunk;
    writeUserChunk(chunk);
    EXPECT_TRUE(chunk.empty());
}

// The records read are the smaller of the count and the whole records the body length holds: count
// 3 with a length of 8 + 1040 gives 2, and count 1 with the same length gives 1. A chunk that
// yields no record makes the file damaged, whereas a file without the chunk is empty.
TEST(UserFileParser, CountAndLengthDecideWhichRecordsAreRead) {
    struct scenario {
        const char *what;
        std::vector<uint8_t> image;
        userFileState state;
        size_t accounts;
    } scenarios[] = {
        {"count 3, length holds two", rawFile(3, 2, {"a", "b", "c"}), USER_FILE_ACCOUNTS, 2},
        {"count 1, length holds two", rawFile(1, 2, {"a", "b"}), USER_FILE_ACCOUNTS, 1},
        {"count 0", rawFile(0, 1, {"a"}), USER_FILE_DAMAGED, 0},
        {"count 2, half a record", rawFile(2, 0, {"a", "b"}), USER_FILE_DAMAGED, 0},
        {"no chunk", buildUserFile({}), USER_FILE_EMPTY, 0},
    };
    for (scenario &s : scenarios) {
        std::vector<userFileAccount> accounts;
        EXPECT_EQ(parseUserFile(s.image.data(), s.image.size(), &accounts), s.state) << s.what;
        EXPECT_EQ(accounts.size(), s.accounts) << s.what;
    }
}

TEST(UserFileParser, ForeignAndEmptyChunksArePassedOver) {
    // The size field of FORM is zero here and the file must still be read: what counts is the size
    // passed to the parser.
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'P', 'R', 'T'};
    const uint8_t empty[] = {'N', 'O', 'N', 'E', 0, 0, 0, 0};
    // The body begins with the tag USDA, so a reader that searched for the tag instead of stepping
    // over whole chunks would stop here. Its length of 5 is odd and no padding byte follows: the
    // next chunk starts at 12 + 8 + 13 = 33.
    const uint8_t foreign[] = {'A', 'N', 'N', 'O', 0, 0, 0, 5, 'U', 'S', 'D', 'A', '!'};
    image.insert(image.end(), empty, empty + sizeof(empty));
    image.insert(image.end(), foreign, foreign + sizeof(foreign));
    const auto accounts = rawFile(1, 1, {"zed"});
    // The first 12 bytes are left out because image already has its FORM header.
    image.insert(image.end(), accounts.begin() + 12, accounts.end());
    std::vector<userFileAccount> read;
    ASSERT_EQ(parseUserFile(image.data(), image.size(), &read), USER_FILE_ACCOUNTS);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(text(read[0].loginName), "zed");
}

// Each image must give USER_FILE_DAMAGED and no accounts at all, not even the whole record that
// stands before a cut one. The lambdas are called at once, and each changes its own copy of good.
TEST(UserFileParser, HostileFilesAreRejectedWithoutHarm) {
    const std::vector<uint8_t> good = rawFile(2, 2, {"a", "b"});
    struct scenario {
        const char *what;
        std::vector<uint8_t> image;
    } scenarios[] = {
        {"empty", {}},
        {"only FORM", {'F', 'O', 'R', 'M'}},
        {"wrong form type",
         [&] {
             auto i = good;
             i[8] = 'X';
             return i;
         }()},
        {"not FORM",
         [&] {
             auto i = good;
             i[0] = 'f';
             return i;
         }()},
        {"chunk longer than the file",
         [&] {
             auto i = good;
             // The body starts at offset 20, and 20 + 0x7FFFFFF0 is beyond the signed 32-bit
             // range, so the bounds check has to hold for sums of that size too.
             ruvo_util_put_be32(i.data() + 16, 0x7FFFFFF0);
             return i;
         }()},
        {"chunk cut in its header", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
        {"chunk cut in a record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"body shorter than its header",
         [&] {
             auto i = good;
             // Version and count need 8 bytes. With a body of 4 the file ends at 24, right after
             // the version, and reading the count would run past the end.
             ruvo_util_put_be32(i.data() + 16, 4);
             i.resize(24);
             return i;
         }()},
        {"huge count",
         [&] {
             auto i = good;
             ruvo_util_put_be32(i.data() + 24, 0xFFFFFFFF);
             // 519 bytes are one short of a record, so none fits, whatever the count says.
             i.resize(28 + 519);
             ruvo_util_put_be32(i.data() + 16, 8 + 519);
             return i;
         }()},
        {"foreign chunk longer than the file",
         {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'P', 'R', 'T', 'X', 'X', 'X', 'X', 0x10, 0, 0, 0, 1, 2, 3}},
    };
    for (scenario &s : scenarios) {
        std::vector<userFileAccount> accounts;
        EXPECT_EQ(parseUserFile(s.image.data(), s.image.size(), &accounts), USER_FILE_DAMAGED) << s.what;
        EXPECT_TRUE(accounts.empty()) << s.what;
    }
    // Without data the size of 100 must not lead to a read, and the null account list must not be
    // written to.
    EXPECT_EQ(parseUserFile(nullptr, 100, nullptr), USER_FILE_DAMAGED);
}

TEST(UserFileParser, TextsWithoutTerminatorStayInsideTheirFields) {
    std::vector<uint8_t> image = rawFile(1, 1, {"x"});
    uint8_t *record = image.data() + 28;
    // Fills the four text fields with units that are not zero, changing the letter after every 50
    // bytes: A for the login at 0 to 49, B for the password at 50 to 99, C to F for the full name
    // and G to J for the comment. A text that ran on into the next field would be too long and
    // show foreign letters.
    for (size_t i = 0; i < 500; i += 2) ruvo_util_put_be16(record + i, 'A' + (i / 50));
    std::vector<userFileAccount> accounts;
    ASSERT_EQ(parseUserFile(image.data(), image.size(), &accounts), USER_FILE_ACCOUNTS);
    EXPECT_EQ(accounts[0].loginName, wxString(25, 'A'));
    EXPECT_EQ(accounts[0].password, wxString(25, 'B'));
    EXPECT_EQ(accounts[0].fullName.length(), 100u);
    EXPECT_EQ(accounts[0].comment.length(), 100u);
}

TEST(UserFileParser, LongTextsAreCutToFitWithTheirTerminator) {
    userFileAccount a;
    a.loginName = wxString(40, 'L');
    a.fullName = wxString(300, 'F');
    // The writer keeps one unit of each field for the closing zero: 25 units hold 24 letters of
    // the login, 100 units hold 99 of the full name. The reader does without the zero, as the test
    // before this one shows.
    const auto image = buildUserFile({a});
    std::vector<userFileAccount> read;
    ASSERT_EQ(parseUserFile(image.data(), image.size(), &read), USER_FILE_ACCOUNTS);
    EXPECT_EQ(read[0].loginName, wxString(24, 'L'));
    EXPECT_EQ(read[0].fullName, wxString(99, 'F'));
    EXPECT_EQ(ruvo_util_get_be16(image.data() + 28 + 48), 0);  // the login field ends with a zero
}

}  // namespace

namespace {

// Switching user management off must survive a restart: the reader falls
// back to the backup when the file is missing, so both have to go.
TEST_F(UserFileTest, DeletingTakesTheBackupAlongSoNoAccountComesBack) {
    // Two writes are needed for a backup to exist, because the first file becomes the backup when
    // the second is written.
    setAccounts({"old"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    setAccounts({"new"});
    ASSERT_EQ(writeUserFile(), RUVO_OK);
    ASSERT_TRUE(std::filesystem::exists(bak()));

    EXPECT_EQ(deleteUserFile(), RUVO_OK);
    EXPECT_FALSE(std::filesystem::exists(dat()));
    EXPECT_FALSE(std::filesystem::exists(bak()));
    // Set in memory only, so a read that still found either file would replace this account with
    // new or old.
    setAccounts({"kept"});
    EXPECT_FALSE(readUserFile());
    EXPECT_EQ(logins(), std::vector<std::string>{"kept"});
    // Nothing there to delete is no failure.
    EXPECT_EQ(deleteUserFile(), RUVO_OK);
}

}  // namespace
