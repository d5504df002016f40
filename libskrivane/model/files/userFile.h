// The user file "skrvhome.rtdat" and its backup "skrvhome.rtbak" in the user
// configuration folder: the machine's user accounts in a chunk container of
// form type "APRT" with the chunk "USDA", followed by the chunk "USFL" of
// the accounts' flags (one word each, in the same order), which readers that
// stop at the accounts never see. Passwords are stored only as salted
// hashes; both files are the owner's alone.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class UserData;

constexpr size_t USER_RECORD_SIZE = 520;
constexpr size_t USER_FILE_SIZE_LIMIT = 8u << 20;  // far more than any machine's accounts

// One account as a record of the file holds it.
struct userFileAccount {
    wxString loginName;  // at most 24 characters are stored
    wxString password;   // the stored hash
    wxString fullName;   // at most 99 characters
    wxString comment;    // at most 99 characters
    int32_t rights = 0;
    int32_t state = 0;
    int32_t further[3] = {0, 0, 0};  // the hash marker and the salt
    uint32_t flags = 0;              // USER_FLAG_*, from the chunk "USFL"
};

// The account must choose a new password at its next login (UserData::mustChangePassword).
constexpr uint32_t USER_FLAG_MUST_CHANGE_PASSWORD = 0x1;

// What a file image holds.
enum userFileState {
    USER_FILE_ACCOUNTS,  // a "USDA" chunk with at least one complete record
    USER_FILE_EMPTY,     // a sound file without accounts
    USER_FILE_DAMAGED    // not a user file, or cut short
};

// Reads a whole file image; accounts receives the complete records of the
// first "USDA" chunk (at most its count), with their flags from the first
// "USFL" chunk behind it when that holds one word for each of them;
// flagsRead (may be null) tells whether it did. A file written before
// accounts had flags holds no such chunk.
userFileState parseUserFile(const uint8_t *data, size_t size, std::vector<userFileAccount> *accounts,
                            bool *flagsRead = nullptr);
// Appends the chunk "USDA" with these accounts; nothing for an empty list.
void appendUserChunk(const std::vector<userFileAccount> &accounts, std::vector<uint8_t> &out);
// Appends the chunk "USFL" with the accounts' flags; nothing for an empty list.
void appendUserFlagsChunk(const std::vector<userFileAccount> &accounts, std::vector<uint8_t> &out);
// The chunk "USDA" of the global user list (nothing without a list or
// accounts), appended to out.
void writeUserChunk(std::vector<uint8_t> &out);
// The whole file image: "FORM", its length, "APRT" and the two chunks.
std::vector<uint8_t> buildUserFile(const std::vector<userFileAccount> &accounts);

// The account's fields, and an account made of them.
userFileAccount toUserFileAccount(const UserData &user);
UserData *fromUserFileAccount(const userFileAccount &account);

wxString getUserFilePath();
wxString getUserBackupPath();

// Writes the global user list: clear passwords are hashed first, the new
// file goes to a temporary file, the previous sound file becomes the backup
// and the new one replaces it. 1; 7 without a list; 9 when a password could
// not be hashed; 18 or 20 when writing failed, which leaves both files as
// they were.
int writeUserFile();
// Switches user management off on disk: deletes the user file and its
// backup, because the reader falls back to the backup when the file is
// missing. 1, or 20 when a file stays behind.
int deleteUserFile();
// Reads the accounts into the global user list (created when missing),
// replacing the accounts it held. ".rtdat" first, ".rtbak" only when
// ".rtdat" is missing or damaged. true when accounts were read; otherwise the
// list stays as it was. Accounts with a clear password are hashed, and a
// file without flags gets its built-in accounts' marks decided once
// (stillHasInitialPassword); the file is then written again.
bool readUserFile();
