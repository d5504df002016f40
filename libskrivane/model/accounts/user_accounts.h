// User accounts and the privileges that guard commands while user
// management is on. Passwords are kept only as salted hashes.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "model/accounts/login_delay.h"

// The rights word: sixteen 2-bit fields; a privilege is granted when the
// higher bit of its field is set.
enum : uint32_t {
    PRIVILEGE_SUPERVISION = 0x2,
    PRIVILEGE_MANAGE_USERS = 0x8,
    PRIVILEGE_EXIT_APPLICATION = 0x20,
    PRIVILEGE_MODIFY_SETTINGS = 0x80,
    PRIVILEGE_EDIT_GEOMETRY = 0x200,
    PRIVILEGE_LOAD_PROJECT = 0x800,
    PRIVILEGE_SAVE_PROJECT = 0x2000,
    PRIVILEGE_CONTROL_MARKING = 0x8000,
    PRIVILEGE_CONTROL_MOTION = 0x20000,
    PRIVILEGE_EDIT_PEN_SETTINGS = 0x80000,
};
constexpr uint32_t kAvailablePrivileges = 0xAAAA8;

class UserData : public wxObject {
  public:
    UserData() = default;
    // A new account; password is the clear text, hashed here.
    UserData(const wxString &login, const wxString &full, const wxString &password, int32_t rights);
    ~UserData() override = default;

    // Replaces the password by a fresh salted hash of clear; false when no
    // hash could be made (the account then keeps its old password).
    bool setPassword(const wxString &clear);
    // clear is this account's password.
    bool checkPassword(const wxString &clear) const;
    // The password field holds a hash (marker in reserved1, salt in reserved2/3).
    bool hasPasswordHash() const;
    // An account read from an older file holds its password in the clear:
    // hash it now (the mark below stays as it was). True when it was upgraded.
    bool upgradeClearPassword();

    wxString loginName;
    wxString fullName;
    wxString password;  // base64 hash, never the clear text once hashed
    wxString comment;
    int32_t rights = 0;
    int32_t state = 0;  // 0 enabled, 1 disabled
    int32_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    // The account still has the password it was shipped with, which anyone
    // can read: a login with it gets no right until a new one is chosen.
    // Set for the built-in accounts when they are made, kept in the user
    // file, cleared by setPassword; so the answer of a login never depends
    // on which file of initial passwords is present at the time.
    bool mustChangePassword = false;
};

class UserList : public wxObject {
  public:
    // The four built-in accounts (supervisor, admin, service, operator).
    UserList();
    ~UserList() override;

    void clear();
    unsigned getCount() const { return static_cast<unsigned>(users.size()); }
    void appendUser(UserData *user);
    // Unlinks every entry holding user; the caller deletes it.
    void removeUser(UserData *user);
    // first: the first account; else the next one, null after the last (the
    // next call then starts again at the first).
    UserData *getUser(bool first);
    // The first account whose login name equals login exactly.
    UserData *findUser(const wxString &login) const;
    // The failed logins of the engine's lifetime; clear() leaves them.
    loginDelays &delays() { return failedLogins; }

  private:
    std::vector<UserData *> users;
    size_t cursor = 0;
    loginDelays failedLogins;
};

struct userPrivilegeRecord {
    bool userManagementEnabled = false;
    uint32_t availablePrivileges = 0;
    wxString privilegeLabels[15];
};

extern UserList *userList;                     // the one list, null outside start-up..exit
extern userPrivilegeRecord userPrivilegeInfo;  // handed to elements and plug-ins
extern UserData *currentUser;                  // logged-in account or null

// Management off, available privileges 0xAAAA8 and the translated labels.
void initUserPrivileges();
// A command guarded by privilege is allowed: management off, or the current
// user holds its bit.
bool isPrivilegeAllowed(uint32_t privilege);

// The initial password of a built-in account, from the setting
// [InitialPasswords] <login> = <word>: first the file ".skrvaccounts" in the
// user configuration directory, then the shipped defaults "skrvaccounts.ini"
// beside libskrivane.so. Empty when neither names one: the account is then
// locked until a password is set for it.
wxString initialPassword(const wxString &login);
// login names one of the four built-in accounts.
bool isBuiltInLogin(const wxString &login);
// For a user file written before accounts carried the mustChangePassword
// mark: a built-in account whose password is still one of its initial
// words, from ".skrvaccounts" or from the shipped "skrvaccounts.ini"
// (whichever of them are present), must change it.
bool stillHasInitialPassword(const UserData &account);
