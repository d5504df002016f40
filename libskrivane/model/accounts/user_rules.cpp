/*
 * Decides who is logged in and which account changes may go ahead, working on the global userList
 * and currentUser. A login that passes every check sets currentUser at once, unless the account
 * must first change its password; completeFirstLogin then repeats the checks and finishes it. The
 * remaining functions test a planned name, change of rights or removal against the list, and
 * delete an account. Only the first login writes the user file here.
 */
#include "model/accounts/user_rules.h"

#include "model/accounts/password_hash.h"
#include "model/accounts/user_accounts.h"
#include "model/debug_log.h"
#include "model/files/userFile.h"
#include "ruvo_error.h"

namespace {

// Tests the higher bit of the field alone: rights 0x8 with state 0 gives true, rights 0x4 or state
// 1 gives false.
bool canManageUsers(int32_t rights, int32_t state) {
    return state == 0 && (static_cast<uint32_t>(rights) & PRIVILEGE_MANAGE_USERS) != 0;
}

}  // namespace

loginResult loginUser(const wxString &loginName, const wxString &password, int *waitSeconds) {
    int ignored = 0;
    int &wait = waitSeconds ? *waitSeconds : ignored;
    wait = 0;
    // Cleared before the first check, so that each early return leaves nobody logged in.
    currentUser = nullptr;
    if (!userList) return LOGIN_REFUSED;
    loginDelays &delays = userList->delays();
    // Asked before the password is looked at, so a try made during the wait costs no hash and is
    // not recorded as a further failure.
    wait = delays.secondsToWait(loginName);
    if (wait > 0) return LOGIN_DELAYED;

    UserData *account = userList->findUser(loginName);
    // The password is checked even for a disabled account, and a name no
    // account carries costs the same hash, so that no refusal takes a time
    // of its own that would tell which names exist.
    bool passwordOk = false;
    if (account) {
        passwordOk = account->checkPassword(password);
    } else {
        const wxScopedCharBuffer typed = password.utf8_str();
        spendPasswordCheck(std::string(typed.data(), typed.length()));
    }
    if (!account || !passwordOk || account->state != 0) {
        wait = delays.recordFailure(loginName);
        if (wait > 0)
            writeLog(1, "Login as \"%.50s\" refused again: the next try waits %d s",
                     static_cast<const char *>(loginName.utf8_str()), wait);
        return LOGIN_REFUSED;
    }
    delays.recordSuccess(loginName);
    if (account->mustChangePassword) {
        writeLog(1, "Login as \"%.50s\" waits for a new password", static_cast<const char *>(loginName.utf8_str()));
        return LOGIN_NEW_PASSWORD_REQUIRED;
    }
    currentUser = account;
    return LOGIN_OK;
}

bool isInitialPassword(const wxString &loginName, const wxString &password) {
    if (!isBuiltInLogin(loginName)) return false;
    const wxString initial = initialPassword(loginName);
    // Without the test for empty, an empty password would match an account that has no initial
    // word.
    return !initial.empty() && initial == password;
}

firstLoginResult completeFirstLogin(const wxString &loginName, const wxString &initial, const wxString &newPassword,
                                    const wxString &repeatPassword, int *fileResult) {
    if (fileResult) *fileResult = RUVO_OK;
    currentUser = nullptr;
    UserData *account = userList ? userList->findUser(loginName) : nullptr;
    if (!account || account->state != 0 || !account->mustChangePassword || !account->checkPassword(initial))
        return FIRST_LOGIN_REFUSED;
    if (newPassword.empty() || repeatPassword.empty()) return FIRST_LOGIN_EMPTY;
    if (newPassword != repeatPassword) return FIRST_LOGIN_MISMATCH;
    // Neither the word it has now nor one anyone can read in a file.
    if (newPassword == initial || isInitialPassword(loginName, newPassword)) return FIRST_LOGIN_UNCHANGED;
    // Must succeed before currentUser is set; it also clears mustChangePassword, so the next
    // loginUser can answer LOGIN_OK.
    if (!account->setPassword(newPassword)) return FIRST_LOGIN_NOT_STORED;
    currentUser = account;
    writeLog(1, "Login as \"%.50s\" with a new password", static_cast<const char *>(loginName.utf8_str()));
    // A failed write is only reported through fileResult: the login stands and the new password
    // stays in memory.
    if (userPrivilegeInfo.userManagementEnabled) {
        const int rc = writeUserFile();
        if (fileResult) *fileResult = rc;
    }
    return FIRST_LOGIN_OK;
}

void logoutUser() { currentUser = nullptr; }

loginNameCheck checkLoginName(const wxString &name, const UserData *account) {
    if (name.empty() || name.find_first_not_of(" \t") == wxString::npos) return LOGIN_NAME_EMPTY;
    if (!userList) return LOGIN_NAME_OK;
    // The walk moves the list's one shared cursor, so nothing inside the loop may start another
    // walk.
    for (UserData *user = userList->getUser(true); user; user = userList->getUser(false))
        if (user != account && user->loginName == name) return LOGIN_NAME_DUPLICATE;
    return LOGIN_NAME_OK;
}

// Compares the list before and after the planned change without making it. With two managers,
// removing one leaves managerAfter true and gives false; with a single manager, rights 0 gives
// true.
bool wouldLockOutManagers(const UserData *account, int32_t rights, int32_t state, bool remove) {
    if (!userPrivilegeInfo.userManagementEnabled || !userList) return false;
    bool managerBefore = false, managerAfter = false;
    for (UserData *user = userList->getUser(true); user; user = userList->getUser(false)) {
        const bool now = canManageUsers(user->rights, user->state);
        managerBefore |= now;
        if (user == account)
            managerAfter |= !remove && canManageUsers(rights, state);
        else
            managerAfter |= now;
    }
    // A list that had no manager to begin with is not made worse by this
    // change; refusing it would leave the page unusable.
    return managerBefore && !managerAfter;
}

// Unlinks the account and clears currentUser before the delete, so neither global is left pointing
// at freed memory.
void deleteUserAccount(UserData *account) {
    if (!account) return;
    if (userList) userList->removeUser(account);
    if (currentUser == account) currentUser = nullptr;
    delete account;
}
