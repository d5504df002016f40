/*
 * Holds the user accounts, their password state and the privilege check. A new UserList creates
 * the built-in accounts with initial passwords read from settings files, and each UserData keeps
 * its password as a hash spread over three reserved words and the password text. The list owns its
 * users, and currentUser points into it, so clear and removeUser reset that pointer when its
 * account goes.
 */
#include "model/accounts/user_accounts.h"

#include <openssl/crypto.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <algorithm>

#include "model/engine_paths.h"
#include "model/resource_bundle.h"
#include "model/accounts/password_hash.h"

UserList *userList = nullptr;
userPrivilegeRecord userPrivilegeInfo;
UserData *currentUser = nullptr;

namespace {

std::string utf8(const wxString &s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

bool readSetting(const wxString &path, const wxString &login, wxString *value) {
    if (!wxFileName::FileExists(path)) return false;
    // Silences wxWidgets' log messages while the file is read; an unreadable file simply counts as
    // having no setting.
    wxLogNull quiet;
    wxFileInputStream in(path);
    if (!in.IsOk()) return false;
    wxFileConfig config(in);
    return config.Read("InitialPasswords/" + login, value);
}

}  // namespace

wxString initialPassword(const wxString &login) {
    wxString value;
    // The user's own file wins over the one in the library directory, even with an empty value:
    // the key was found, so the second file is not asked and the account starts locked.
    if (readSetting(joinPath(userConfigDir(), ".skrvaccounts"), login, &value)) return value;
    if (readSetting(joinPath(engineLibraryDir(), "skrvaccounts.ini"), login, &value)) return value;
    return wxString();
}

bool stillHasInitialPassword(const UserData &account) {
    if (!isBuiltInLogin(account.loginName)) return false;
    // Tries the word from each file, not just the one initialPassword would pick. Empty words are
    // skipped, and each check that is made costs a full hash.
    for (const wxString &path :
         {joinPath(userConfigDir(), ".skrvaccounts"), joinPath(engineLibraryDir(), "skrvaccounts.ini")}) {
        wxString word;
        if (readSetting(path, account.loginName, &word) && !word.empty() && account.checkPassword(word)) return true;
    }
    return false;
}

UserData::UserData(const wxString &login, const wxString &full, const wxString &clear, int32_t rightsWord)
    : loginName(login), fullName(full), rights(rightsWord) {
    // The marker sends checkPassword to the hash comparison, where a text that is not 24
    // characters long fails. Without it, an empty password text would be compared as clear text
    // and an empty input would match.
    if (clear.empty() || !setPassword(clear)) reserved1 = kPasswordHashMarker;  // locked: matches nothing
}

// Changes no field when hashing fails. On success it also clears mustChangePassword, so a caller
// that wants the flag set must set it afterwards, as the UserList constructor does.
bool UserData::setPassword(const wxString &clear) {
    passwordHash h;
    if (!hashPassword(utf8(clear), &h)) return false;
    reserved1 = h.marker;
    reserved2 = h.salt1;
    reserved3 = h.salt2;
    password = wxString::FromAscii(h.encoded.c_str());
    mustChangePassword = false;
    return true;
}

bool UserData::hasPasswordHash() const { return reserved1 == kPasswordHashMarker; }

bool UserData::checkPassword(const wxString &clear) const {
    if (hasPasswordHash()) {
        passwordHash h;
        h.marker = reserved1;
        h.salt1 = reserved2;
        h.salt2 = reserved3;
        h.encoded = utf8(password);
        return verifyPassword(utf8(clear), h);
    }
    // Only an account whose upgrade failed still holds a clear password.
    // The check costs a hash all the same, like every other answer.
    const std::string a = utf8(clear), b = utf8(password);
    spendPasswordCheck(a);
    // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
    // both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Replaces a clear password with its hash. False means either that it was hashed already or that
// hashing failed; in the second case the clear text stays and checkPassword still accepts it.
bool UserData::upgradeClearPassword() {
    if (hasPasswordHash()) return false;
    const wxString clear = password;
    const bool mark = mustChangePassword;
    if (!setPassword(clear)) return false;
    // setPassword cleared the flag, but the password itself has not changed, so a pending demand
    // to change it must survive.
    mustChangePassword = mark;
    return true;
}

namespace {

const struct {
    const char *login, *full;
    int32_t rights;
} builtIn[] = {{"supervisor", "", 0xAAAAA},
               {"admin", "Administrator", 0xAAAA8},
               {"service", "Service", 0xAAAA0},
               {"operator", "System Operator", 0x2A000}};

}  // namespace

bool isBuiltInLogin(const wxString &login) {
    // The match is exact, including upper and lower case.
    for (const auto &b : builtIn)
        if (login == b.login) return true;
    return false;
}

UserList::UserList() {
    for (const auto &b : builtIn) {
        wxString full = b.full[0] ? translate(b.full) : wxString();
        auto *user = new UserData(b.login, full, initialPassword(b.login), b.rights);
        // Set after construction, because the constructor's setPassword call clears the flag.
        user->mustChangePassword = true;
        appendUser(user);
    }
}

UserList::~UserList() { clear(); }

void UserList::clear() {
    for (UserData *u : users) {
        // Reset before the delete, so that currentUser never points at a freed account.
        if (u == currentUser) currentUser = nullptr;
        delete u;
    }
    users.clear();
    cursor = 0;
}

// Takes ownership of user, which clear() later deletes. Null is ignored, and login names are not
// checked for duplicates.
void UserList::appendUser(UserData *user) {
    if (user) users.push_back(user);
}

// Takes the user out of the list without deleting it, unlike clear(). The pointer is only
// compared, so null or an unlisted user leaves the list unchanged.
void UserList::removeUser(UserData *user) {
    users.erase(std::remove(users.begin(), users.end(), user), users.end());
    if (user && user == currentUser) currentUser = nullptr;
    cursor = std::min(cursor, users.size());
}

// Walks the list: pass true for the first user, then false until null comes back. Reaching the end
// rewinds the cursor. There is one cursor per list, so two walks at the same time disturb each
// other.
UserData *UserList::getUser(bool first) {
    if (first) cursor = 0;
    if (cursor >= users.size()) {
        cursor = 0;
        return nullptr;
    }
    return users[cursor++];
}

// With duplicate names the one added first is found.
UserData *UserList::findUser(const wxString &login) const {
    for (UserData *u : users)
        if (u->loginName == login) return u;
    return nullptr;
}

void initUserPrivileges() {
    static const char *const labels[15] = {"Manage users",    "Exit application", "Modify settings",
                                           "Edit geometry",   "Load project",     "Save project",
                                           "Control marking", "Control motion",   "Edit pen settings",
                                           "unused",          "unused",           "unused",
                                           "unused",          "unused",           "unused"};
    // While this is off, isPrivilegeAllowed grants everything; calling this function again
    // switches management off again.
    userPrivilegeInfo.userManagementEnabled = false;
    userPrivilegeInfo.availablePrivileges = kAvailablePrivileges;
    for (int i = 0; i < 15; ++i) userPrivilegeInfo.privilegeLabels[i] = translate(labels[i]);
}

bool isPrivilegeAllowed(uint32_t privilege) {
    if (!userPrivilegeInfo.userManagementEnabled) return true;
    // With management on, nobody logged in means no privilege. One common bit is enough when
    // several are asked for: rights 0xAAAA8 against 0xC leave 0x8 and pass, against 0x3 they leave
    // 0 and fail.
    return currentUser && (static_cast<uint32_t>(currentUser->rights) & privilege) != 0;
}
