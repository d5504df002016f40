// The rules every way of changing accounts or logging in goes through: the
// login check, the login names an account may carry, and the guard that keeps
// at least one account able to manage users while user management is on.
// No windows: the login dialog and the users page call these.
#pragma once

#include <wx/string.h>

#include <cstdint>

class UserData;

enum loginResult {
    LOGIN_OK,       // the account is now the current user
    LOGIN_REFUSED,  // unknown name, wrong password or disabled account: nobody is logged in
    LOGIN_DELAYED,  // too many failed tries for this name: not looked at, nobody is logged in
    // The password was right but is still the built-in account's initial
    // one (its mustChangePassword mark): nobody is logged in until
    // completeFirstLogin sets a new one.
    LOGIN_NEW_PASSWORD_REQUIRED,
};

// Looks the name up exactly and checks the password. An unknown name, a
// wrong password and a disabled account give the same answer, so the answer
// tells nobody which names exist. After five failures in a row a name waits
// before its next try (login_delay.h); waitSeconds (may be null) receives
// the time still to wait for LOGIN_DELAYED, and after a refusal the delay
// that now applies (0 while there is none). Whoever was logged in is logged
// out by any answer but LOGIN_OK.
loginResult loginUser(const wxString &loginName, const wxString &password, int *waitSeconds = nullptr);

// password is the initial password that the built-in account loginName
// ships with (skrvaccounts.ini): such an account must choose its own first.
bool isInitialPassword(const wxString &loginName, const wxString &password);

enum firstLoginResult {
    FIRST_LOGIN_OK,           // password replaced, the account is the current user
    FIRST_LOGIN_EMPTY,        // a new password field is empty
    FIRST_LOGIN_MISMATCH,     // the two new passwords differ
    FIRST_LOGIN_UNCHANGED,    // the new password is the initial one again
    FIRST_LOGIN_REFUSED,      // the account or its initial password no longer match
    FIRST_LOGIN_NOT_STORED,   // no hash could be made; nothing changed
};
// Finishes a login that answered LOGIN_NEW_PASSWORD_REQUIRED: checks the
// account's mark and its password (initialPassword, the word that logged
// in) again, then gives it newPassword (typed
// twice) and logs it in. While user management is on the user file is
// written at once, so that the initial password is gone at the next start
// as well; fileResult (may be null) receives that write's code (1 when
// nothing was written).
firstLoginResult completeFirstLogin(const wxString &loginName, const wxString &initialPassword,
                                    const wxString &newPassword, const wxString &repeatPassword, int *fileResult);
// Nobody is logged in afterwards.
void logoutUser();

enum loginNameCheck {
    LOGIN_NAME_OK,
    LOGIN_NAME_EMPTY,      // empty or only blanks
    LOGIN_NAME_DUPLICATE,  // another account carries it already
};
// Whether account (null for a new one) may carry name in the global list.
loginNameCheck checkLoginName(const wxString &name, const UserData *account);

// While user management is on, the list must keep at least one enabled
// account holding "Manage users", or nobody could log in to switch it off
// again. True when giving account these rights and state (deleting it when
// remove is set) would leave none.
bool wouldLockOutManagers(const UserData *account, int32_t rights, int32_t state, bool remove);

// Deletes an account from the global list; the current user is logged out
// when it was this account.
void deleteUserAccount(UserData *account);
