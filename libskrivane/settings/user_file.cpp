/*
 * Reads and writes the account list as a binary file: a FORM header of type APRT, then one USDA
 * chunk holding a count and fixed-size records, with big-endian numbers and UTF-16BE texts.
 * readUserFile fills the global userList, from the backup if there is one, and saves again when a
 * password had to be upgraded. writeUserFile stores that list in the main file and then drops the
 * backup. decodeRecord and encodeRecord must keep to the same offsets.
 */
#include "settings/user_file.h"

#include <wx/filename.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "model/engine_paths.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "settings/user_accounts.h"

namespace {

// A user file holds a handful of accounts; anything far larger is not one.
constexpr long kMaxUserFileSize = 16L * 1024 * 1024;

struct fileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using filePtr = std::unique_ptr<FILE, fileCloser>;

filePtr openUtf8(const wxString &path, const char *mode) {
    return filePtr(std::fopen(static_cast<const char *>(path.utf8_str()), mode));
}

bool readWholeFile(const wxString &path, std::vector<uint8_t> *data) {
    filePtr f = openUtf8(path, "rb");
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || size > kMaxUserFileSize) return false;
    std::rewind(f.get());
    data->resize(static_cast<size_t>(size));
    return size == 0 || std::fread(data->data(), 1, data->size(), f.get()) == data->size();
}

// The fields fill 520 bytes: texts of 25, 25, 100 and 100 two-byte units start at 0, 50, 100 and
// 300, and five 32-bit numbers follow from 500. A 24-character password hash fits its 25 units.
void decodeRecord(const uint8_t *r, UserData *u) {
    u->loginName = ruvo_unicode_charToStringUTF16BE(r, 25);
    u->password = ruvo_unicode_charToStringUTF16BE(r + 50, 25);
    u->fullName = ruvo_unicode_charToStringUTF16BE(r + 100, 100);
    u->comment = ruvo_unicode_charToStringUTF16BE(r + 300, 100);
    u->rights = static_cast<int32_t>(ruvo_util_get_be32(r + 500));
    u->state = static_cast<int32_t>(ruvo_util_get_be32(r + 504));
    u->reserved1 = static_cast<int32_t>(ruvo_util_get_be32(r + 508));
    u->reserved2 = static_cast<int32_t>(ruvo_util_get_be32(r + 512));
    u->reserved3 = static_cast<int32_t>(ruvo_util_get_be32(r + 516));
}

void encodeRecord(const UserData &u, uint8_t *r) {
    std::memset(r, 0, kUserRecordSize);
    ruvo_unicode_stringToCharUTF16BE(u.loginName, r, 25, true);
    ruvo_unicode_stringToCharUTF16BE(u.password, r + 50, 25, true);
    ruvo_unicode_stringToCharUTF16BE(u.fullName, r + 100, 100, true);
    ruvo_unicode_stringToCharUTF16BE(u.comment, r + 300, 100, true);
    ruvo_util_put_be32(r + 500, static_cast<uint32_t>(u.rights));
    ruvo_util_put_be32(r + 504, static_cast<uint32_t>(u.state));
    ruvo_util_put_be32(r + 508, static_cast<uint32_t>(u.reserved1));
    ruvo_util_put_be32(r + 512, static_cast<uint32_t>(u.reserved2));
    ruvo_util_put_be32(r + 516, static_cast<uint32_t>(u.reserved3));
}

}  // namespace

wxString userFilePath(bool preferBackup) {
    const wxString dir = userConfigDir();
    if (preferBackup) {
        const wxString backup = joinPath(dir, "skrvhome.rtbak");
        if (wxFileName::FileExists(backup)) return backup;
    }
    return joinPath(dir, "skrvhome.rtdat");
}

bool readUserFileAt(const wxString &path, UserList &list, bool *upgraded) {
    if (upgraded) *upgraded = false;
    std::vector<uint8_t> data;
    if (!readWholeFile(path, &data)) return false;
    if (data.size() < 12 || std::memcmp(data.data(), "FORM", 4) != 0 || std::memcmp(data.data() + 8, "APRT", 4) != 0)
        return false;
    size_t pos = 12;
    // pos never passes the end: it starts at 12 after the size check and moves on only when that
    // many bytes are left, so the unsigned subtraction cannot wrap.
    while (data.size() - pos >= 8) {
        const uint8_t *head = data.data() + pos;
        const int32_t length = static_cast<int32_t>(ruvo_util_get_be32(head + 4));
        pos += 8;
        // Only the first account chunk counts; other headers are passed over
        // one by one, as older writers expect.
        if (length <= 0 || std::memcmp(head, "USDA", 4) != 0) continue;
        // The list is emptied only once an account chunk is found; if there is none, the caller's
        // accounts stay as they were.
        list.clear();
        if (data.size() - pos < 8) return true;
        uint32_t count = ruvo_util_get_be32(data.data() + pos + 4);
        pos += 8;
        int64_t left = static_cast<int64_t>(length) - 8;
        // Three limits apply: the chunk length, the stored count and the bytes really in the file.
        // A file that claims four accounts but ends within the third gives two.
        while (left >= static_cast<int64_t>(kUserRecordSize) && count > 0 && data.size() - pos >= kUserRecordSize) {
            UserData *user = new UserData;
            decodeRecord(data.data() + pos, user);
            // The upgrade stands first in the condition, so it is done for each account even when
            // the caller passes no flag.
            if (user->upgradeClearPassword() && upgraded) *upgraded = true;
            list.appendUser(user);
            pos += kUserRecordSize;
            left -= kUserRecordSize;
            --count;
        }
        return true;
    }
    return false;
}

int writeUserFileAt(const wxString &path, UserList &list) {
    std::vector<uint8_t> out(20);
    std::memcpy(out.data(), "FORM", 4);
    std::memcpy(out.data() + 8, "APRT", 4);
    const unsigned count = list.getCount();
    if (count > 0) {
        std::memcpy(out.data() + 12, "USDA", 4);
        // For four accounts of 520 bytes the chunk is 8 + 2080 = 2088 bytes, the file 2108 and the
        // FORM length 2100, as neither length counts its own eight-byte header.
        const size_t body = 8 + count * kUserRecordSize;
        ruvo_util_put_be32(out.data() + 16, static_cast<uint32_t>(body));
        out.resize(20 + body);
        ruvo_util_put_be32(out.data() + 20, 1);
        ruvo_util_put_be32(out.data() + 24, count);
        // Taken after the resize, which may move the buffer.
        uint8_t *r = out.data() + 28;
        for (UserData *u = list.getUser(true); u; u = list.getUser(false), r += kUserRecordSize) encodeRecord(*u, r);
    } else {
        out.resize(12);
    }
    ruvo_util_put_be32(out.data() + 4, static_cast<uint32_t>(out.size() - 8));

    // The bytes go to a temporary file beside the target, which is renamed only after the write
    // has succeeded, so a failed write leaves the old file as it was. The inner block closes the
    // file before the rename.
    const wxString temp = path + ".tmp";
    {
        filePtr f = openUtf8(temp, "wb");
        if (!f) return RUVO_ERROR_CREATE_FILE;
        const bool ok = std::fwrite(out.data(), 1, out.size(), f.get()) == out.size() && std::fflush(f.get()) == 0;
        if (!ok) {
            f.reset();
            std::remove(static_cast<const char *>(temp.utf8_str()));
            return RUVO_ERROR_WRITE_FILE;
        }
    }
    if (std::rename(static_cast<const char *>(temp.utf8_str()), static_cast<const char *>(path.utf8_str())) != 0) {
        std::remove(static_cast<const char *>(temp.utf8_str()));
        return RUVO_ERROR_WRITE_FILE;
    }
    return RUVO_OK;
}

int writeUserFile() {
    if (!userList) return RUVO_ERROR_INVALID_INPUT;
    const int rc = writeUserFileAt(userFilePath(false), *userList);
    // A backup left in place would win over the file just written at the next readUserFile, so it
    // goes once the save has succeeded.
    if (rc == RUVO_OK) std::remove(static_cast<const char *>(joinPath(userConfigDir(), "skrvhome.rtbak").utf8_str()));
    return rc;
}

bool readUserFile() {
    if (!userList) userList = new UserList;
    bool upgraded = false;
    if (!readUserFileAt(userFilePath(true), *userList, &upgraded)) return false;
    if (upgraded) writeUserFile();
    return true;
}
