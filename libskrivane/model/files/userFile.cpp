/*
 * Converts the accounts of the global userList to and from a chunked big-endian image and keeps
 * that image on disk as a user file with a backup. Reading runs from a size-limited byte buffer
 * through parseUserFile to plain userFileAccount values, and only then to UserData objects in the
 * list; writing takes the same path backwards through buildUserFile. The list has to hold hashed
 * passwords before an image is built from it, so writeUserFile upgrades clear ones first.
 * readUserFile itself ends in a write when what it read was in an older form. Both walk userList
 * through the position that the list keeps for getUser.
 */
#include "model/files/userFile.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"
#include "model/engine_paths.h"
#include "model/files/safeFile.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

// Both numbers go out as the first word of their chunk's body. parseUserFile steps over that word
// without comparing it, so raising a number does not by itself make this reader refuse a file.
constexpr uint32_t USER_CHUNK_VERSION = 1;
constexpr uint32_t USER_FLAGS_VERSION = 1;

// Fields of one account record: offset and size in bytes.
constexpr size_t LOGIN_AT = 0, LOGIN_SIZE = 50;
constexpr size_t PASSWORD_AT = 50, PASSWORD_SIZE = 50;
constexpr size_t FULL_NAME_AT = 100, FULL_NAME_SIZE = 200;
constexpr size_t COMMENT_AT = 300, COMMENT_SIZE = 200;
constexpr size_t RIGHTS_AT = 500, STATE_AT = 504, FURTHER_AT = 508;
// Each text field starts where the one before it ends (0 + 50, 50 + 50, 100 + 200, 300 + 200), and
// five words follow from 500 on. The last three end at 508 + 3 * 4 = 520. Moving a field changes
// the layout of existing files.
static_assert(FURTHER_AT + 12 == USER_RECORD_SIZE, "account record is 520 bytes");

// Reads four bytes without a length check: the caller must know that they are there. parseUserFile
// makes sure of it with its tests for 12 and 8 bytes.
bool tagIs(const uint8_t *at, const char *tag) { return std::memcmp(at, tag, 4) == 0; }

// Copies exactly four characters and leaves out the terminating zero of the literal.
void appendTag(std::vector<uint8_t> &out, const char *tag) { out.insert(out.end(), tag, tag + 4); }

void appendBe32(std::vector<uint8_t> &out, uint32_t value) {
    uint8_t word[4];
    ruvo_util_put_be32(word, value);
    out.insert(out.end(), word, word + 4);
}

// Expects USER_RECORD_SIZE readable bytes. flags stays 0 here because it is not part of the
// record; parseUserFile fills it in from the chunk "USFL".
userFileAccount readRecord(const uint8_t *record) {
    userFileAccount account;
    account.loginName = readTextField(record + LOGIN_AT, LOGIN_SIZE);
    account.password = readTextField(record + PASSWORD_AT, PASSWORD_SIZE);
    account.fullName = readTextField(record + FULL_NAME_AT, FULL_NAME_SIZE);
    account.comment = readTextField(record + COMMENT_AT, COMMENT_SIZE);
    account.rights = static_cast<int32_t>(ruvo_util_get_be32(record + RIGHTS_AT));
    account.state = static_cast<int32_t>(ruvo_util_get_be32(record + STATE_AT));
    for (int i = 0; i < 3; ++i)
        account.further[i] = static_cast<int32_t>(ruvo_util_get_be32(record + FURTHER_AT + 4 * i));
    return account;
}

void writeRecord(const userFileAccount &account, uint8_t *record) {
    // appendUserChunk passes an uninitialised stack array. Clearing it first keeps bytes that a
    // short text may leave untouched from carrying stack contents into the file.
    std::memset(record, 0, USER_RECORD_SIZE);
    writeTextField(record + LOGIN_AT, LOGIN_SIZE, account.loginName);
    writeTextField(record + PASSWORD_AT, PASSWORD_SIZE, account.password);
    writeTextField(record + FULL_NAME_AT, FULL_NAME_SIZE, account.fullName);
    writeTextField(record + COMMENT_AT, COMMENT_SIZE, account.comment);
    ruvo_util_put_be32(record + RIGHTS_AT, static_cast<uint32_t>(account.rights));
    ruvo_util_put_be32(record + STATE_AT, static_cast<uint32_t>(account.state));
    for (int i = 0; i < 3; ++i)
        ruvo_util_put_be32(record + FURTHER_AT + 4 * i, static_cast<uint32_t>(account.further[i]));
}

// The whole file, or false when it is missing, unreadable or beyond the
// size limit.
bool readWholeFile(const wxString &path, std::vector<uint8_t> &bytes) {
    FILE *file = ruvo_util_open_regular_file(path.utf8_str().data());
    if (!file) return false;
    bytes.clear();
    uint8_t block[65536];
    size_t got;
    bool ok = true;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
        // The size is counted while reading, not asked for beforehand, so a file that grows
        // meanwhile is caught too. 128 full blocks of 65536 bytes make exactly 8 MiB and pass; one
        // byte more fails.
        if (bytes.size() + got > USER_FILE_SIZE_LIMIT) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread returns 0 at the end of the file and on an error alike. Without this test a read that
    // broke off would pass for the whole file.
    if (std::ferror(file)) ok = false;
    std::fclose(file);
    return ok;
}

// A missing or unreadable file also gives USER_FILE_DAMAGED, which is what sends readUserFile on
// to the backup; *missing tells the first case apart. accounts is not touched on that path, so it
// means something only after USER_FILE_ACCOUNTS.
userFileState readUserFileImage(const wxString &path, std::vector<userFileAccount> *accounts, bool *missing,
                                bool *flagsRead = nullptr) {
    std::vector<uint8_t> bytes;
    *missing = !wxFileExists(path);
    if (flagsRead) *flagsRead = false;
    if (*missing || !readWholeFile(path, bytes)) return USER_FILE_DAMAGED;
    return parseUserFile(bytes.data(), bytes.size(), accounts, flagsRead);
}

// Decides from the raw record: further[0] is where UserData::reserved1 is stored, and the marker
// there says that password holds a hash. An account with an empty password does not count as
// clear.
bool holdsClearPassword(const std::vector<userFileAccount> &accounts) {
    for (const userFileAccount &account : accounts)
        if (account.further[0] != kPasswordHashMarker && !account.password.empty()) return true;
    return false;
}

// Copies the accounts in list order; a null list gives an empty result. The walk moves the list's
// own position, so do not call this from inside another getUser loop.
std::vector<userFileAccount> collectAccounts(UserList *list) {
    std::vector<userFileAccount> accounts;
    if (!list) return accounts;
    for (UserData *user = list->getUser(true); user; user = list->getUser(false))
        accounts.push_back(toUserFileAccount(*user));
    return accounts;
}

}  // namespace

// Walks the chunks one after the other. An image of two accounts has 1092 bytes: at starts at 12,
// the "USDA" header announces 8 + 2 * 520 = 1048 bytes, the "USFL" header follows at 1068 and its
// 16 bytes of body end at 1092. Both outputs are reset first, so a failure leaves no accounts
// behind.
userFileState parseUserFile(const uint8_t *data, size_t size, std::vector<userFileAccount> *accounts, bool *flagsRead) {
    if (accounts) accounts->clear();
    if (flagsRead) *flagsRead = false;
    if (!data || size < 12 || !tagIs(data, "FORM") || !tagIs(data + 8, "APRT")) return USER_FILE_DAMAGED;
    // The form length is not checked: every chunk is checked against what
    // was read instead.
    size_t at = 12;
    size_t complete = 0;  // accounts of the first "USDA" chunk, once read
    std::vector<userFileAccount> found;
    // The subtraction cannot wrap: at starts at 12 with size at least 12, and it moves on only
    // over a header or a body that was found to fit.
    while (size - at >= 8) {
        const uint8_t *header = data + at;
        const int32_t length = static_cast<int32_t>(ruvo_util_get_be32(header + 4));
        at += 8;
        if (length <= 0) continue;  // an empty header: the next one follows directly
        const size_t bodySize = static_cast<size_t>(length);
        // Cut short; behind the accounts only their flags are lost.
        if (bodySize > size - at) break;
        const uint8_t *body = data + at;
        // Moving on before the tag is looked at is what skips unknown chunks and any second
        // "USDA". The next header is expected directly behind the body, without a padding byte
        // after an odd length.
        at += bodySize;
        if (complete == 0 && tagIs(header, "USDA")) {
            if (bodySize < 8) return USER_FILE_DAMAGED;
            const uint32_t count = ruvo_util_get_be32(body + 4);
            // The smaller of what fits and what is announced wins, so the count cannot lead the
            // loop past the body. With 1048 bytes, (1048 - 8) / 520 = 2: a count of 3 still gives
            // 2 accounts, a count of 1 gives 1.
            complete = std::min<size_t>((bodySize - 8) / USER_RECORD_SIZE, count);
            // A chunk that holds no complete account would leave the machine
            // without any; it counts as damaged, so that the backup is tried.
            if (complete == 0) return USER_FILE_DAMAGED;
            for (size_t i = 0; i < complete; ++i) found.push_back(readRecord(body + 8 + i * USER_RECORD_SIZE));
        } else if (complete != 0 && tagIs(header, "USFL")) {
            // Flags that do not name every account are no flags.
            if (bodySize >= 8 && ruvo_util_get_be32(body + 4) == complete && (bodySize - 8) / 4 >= complete) {
                // Flags belong to accounts by position alone, so both chunks must be written from
                // the same list in the same order.
                for (size_t i = 0; i < complete; ++i) found[i].flags = ruvo_util_get_be32(body + 8 + 4 * i);
                if (flagsRead) *flagsRead = true;
            }
            // The first flags chunk behind the accounts ends the walk, even when its flags were
            // refused.
            break;
        }
    }
    if (complete != 0) {
        if (accounts) *accounts = std::move(found);
        return USER_FILE_ACCOUNTS;
    }
    // Bytes left over that cannot hold a chunk header: the file was cut.
    return at == size ? USER_FILE_EMPTY : USER_FILE_DAMAGED;
}

// The length word covers the version, the count and the records, but not the tag and itself: 1048
// for two accounts. An empty list gets no chunk at all because parseUserFile takes a "USDA"
// without a complete record for damage.
void appendUserChunk(const std::vector<userFileAccount> &accounts, std::vector<uint8_t> &out) {
    if (accounts.empty()) return;
    appendTag(out, "USDA");
    appendBe32(out, static_cast<uint32_t>(8 + accounts.size() * USER_RECORD_SIZE));
    appendBe32(out, USER_CHUNK_VERSION);
    appendBe32(out, static_cast<uint32_t>(accounts.size()));
    for (const userFileAccount &account : accounts) {
        uint8_t record[USER_RECORD_SIZE];
        writeRecord(account, record);
        out.insert(out.end(), record, record + USER_RECORD_SIZE);
    }
}

void appendUserFlagsChunk(const std::vector<userFileAccount> &accounts, std::vector<uint8_t> &out) {
    if (accounts.empty()) return;
    appendTag(out, "USFL");
    appendBe32(out, static_cast<uint32_t>(8 + accounts.size() * 4));
    appendBe32(out, USER_FLAGS_VERSION);
    appendBe32(out, static_cast<uint32_t>(accounts.size()));
    for (const userFileAccount &account : accounts) appendBe32(out, account.flags);
}

// Appends the accounts without their flags, so the marks for a password change do not travel with
// this chunk.
void writeUserChunk(std::vector<uint8_t> &out) { appendUserChunk(collectAccounts(userList), out); }

std::vector<uint8_t> buildUserFile(const std::vector<userFileAccount> &accounts) {
    std::vector<uint8_t> out;
    appendTag(out, "FORM");
    // Holds the place of the form length at offset 4 until the size is known.
    appendBe32(out, 0);
    appendTag(out, "APRT");
    appendUserChunk(accounts, out);
    appendUserFlagsChunk(accounts, out);
    // The form length leaves out its own tag and word: 1092 - 8 = 1084 for two accounts. Without
    // accounts the image is 12 bytes with length 4, which parseUserFile reports as
    // USER_FILE_EMPTY.
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// Only the one known flag bit is carried over, here and in fromUserFileAccount. Any other bit read
// from a file is gone after the next write, so a new mark needs a line in both functions.
userFileAccount toUserFileAccount(const UserData &user) {
    userFileAccount account;
    account.loginName = user.loginName;
    account.password = user.password;
    account.fullName = user.fullName;
    account.comment = user.comment;
    account.rights = user.rights;
    account.state = user.state;
    account.further[0] = user.reserved1;
    account.further[1] = user.reserved2;
    account.further[2] = user.reserved3;
    account.flags = user.mustChangePassword ? USER_FLAG_MUST_CHANGE_PASSWORD : 0;
    return account;
}

// Returns null when memory is short. The new object is the caller's; readUserFile hands it on to
// the list.
UserData *fromUserFileAccount(const userFileAccount &account) {
    UserData *user = new (std::nothrow) UserData();
    if (!user) return nullptr;
    user->loginName = account.loginName;
    user->password = account.password;
    user->fullName = account.fullName;
    user->comment = account.comment;
    user->rights = account.rights;
    user->state = account.state;
    user->reserved1 = account.further[0];
    user->reserved2 = account.further[1];
    user->reserved3 = account.further[2];
    user->mustChangePassword = (account.flags & USER_FLAG_MUST_CHANGE_PASSWORD) != 0;
    return user;
}

wxString getUserFilePath() { return joinPath(userConfigDir(), "skrvhome.rtdat"); }

wxString getUserBackupPath() { return joinPath(userConfigDir(), "skrvhome.rtbak"); }

int writeUserFile() {
    if (!userList) return RUVO_ERROR_NO_RESOURCES;
    // No password reaches the disk in the clear.
    for (UserData *user = userList->getUser(true); user; user = userList->getUser(false)) {
        // An account that already has a hash must be left alone: hashing it again would turn the
        // stored hash into the password.
        if (user->hasPasswordHash() || user->password.empty()) continue;
        // Leaves before any file is touched. Accounts hashed earlier in this loop keep their
        // hashes in memory.
        if (!user->upgradeClearPassword() || !user->hasPasswordHash()) return RUVO_ERROR_UNDEFINED;
    }
    const std::vector<uint8_t> image = buildUserFile(collectAccounts(userList));
    const wxString path = getUserFilePath();
    std::string temp;
    // The new image is written in full before the backup or the user file changes, so a full disk
    // shows up while both still stand.
    int rc = writeTemporaryFile(path, image.data(), image.size(), 0600, &temp);
    if (rc != RUVO_OK) return rc;
    // The previous file becomes the backup, unless it is damaged (the backup
    // already there is then the better one) or it is an older file with clear
    // passwords (the backup then gets the new file).
    std::vector<uint8_t> previous;
    std::vector<userFileAccount> previousAccounts;
    if (wxFileExists(path) && readWholeFile(path, previous) &&
        parseUserFile(previous.data(), previous.size(), &previousAccounts) != USER_FILE_DAMAGED) {
        const std::vector<uint8_t> &backup = holdsClearPassword(previousAccounts) ? image : previous;
        // The backup comes first: while it is being replaced, the sound file at path is still
        // there, and the new image takes that place only after this has worked.
        rc = replaceFileContents(getUserBackupPath(), backup.data(), backup.size(), 0600);
        if (rc != RUVO_OK) {
            discardTemporaryFile(temp);
            return rc;
        }
        return commitTemporaryFile(temp, path);
    }
    // Reached when path held no sound file. The backup is then not replaced by the old contents,
    // and the new image just goes to path.
    rc = commitTemporaryFile(temp, path);
    // A backup kept from an older version may still hold clear passwords.
    std::vector<userFileAccount> backupAccounts;
    bool missing = false;
    // The user file is already in place here, so the outcome of replacing the backup does not
    // enter rc.
    if (rc == RUVO_OK && readUserFileImage(getUserBackupPath(), &backupAccounts, &missing) == USER_FILE_ACCOUNTS &&
        holdsClearPassword(backupAccounts))
        replaceFileContents(getUserBackupPath(), image.data(), image.size(), 0600);
    return rc;
}

int deleteUserFile() {
    int rc = RUVO_OK;
    for (const wxString &path : {getUserFilePath(), getUserBackupPath()}) {
        // A file that is not there counts as deleted. The loop goes on after a failure, so the
        // backup is tried even when the user file could not be removed.
        if (!wxFileExists(path)) continue;
        // wxRemoveFile logs its failures itself; the caller learns of them through rc instead.
        wxLogNull quiet;
        if (!wxRemoveFile(path)) rc = RUVO_ERROR_WRITE_FILE;
    }
    return rc;
}

bool readUserFile() {
    std::vector<userFileAccount> accounts;
    bool missing = false, flagsRead = false;
    userFileState state = readUserFileImage(getUserFilePath(), &accounts, &missing, &flagsRead);
    // Only damage, which includes a missing file, leads to the backup. A sound user file without
    // accounts ends the read with false, even if the backup holds some. The second call sets
    // flagsRead anew, so it describes the file that was really used.
    if (state == USER_FILE_DAMAGED) state = readUserFileImage(getUserBackupPath(), &accounts, &missing, &flagsRead);
    if (state != USER_FILE_ACCOUNTS) return false;

    if (!userList) {
        userList = new (std::nothrow) UserList();
        if (!userList) return false;
    }
    userList->clear();
    bool upgraded = false;
    for (const userFileAccount &account : accounts) {
        UserData *user = fromUserFileAccount(account);
        if (!user) break;
        userList->appendUser(user);
        // The object is upgraded in memory only; upgraded remembers that the file now lags behind.
        // Empty passwords are passed over, as in writeUserFile.
        if (!user->hasPasswordHash() && !user->password.empty() && user->upgradeClearPassword()) upgraded = true;
        // A file from before the marks: whether a built-in account must
        // still choose its password is decided now, once, and stored.
        if (!flagsRead) user->mustChangePassword = stillHasInitialPassword(*user);
    }
    // An older file held clear passwords or no marks: replace it at once.
    if (upgraded || !flagsRead) writeUserFile();
    // The result speaks of the reading alone. If the rewrite failed and the old file is still
    // there, the next read takes the same steps again.
    return true;
}
