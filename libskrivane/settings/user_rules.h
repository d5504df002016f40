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
};

// Looks the name up exactly and checks the password. An unknown name, a
// wrong password and a disabled account give the same answer, so the answer
// tells nobody which names exist. On refusal the current user is none.
loginResult loginUser(const wxString &loginName, const wxString &password);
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
