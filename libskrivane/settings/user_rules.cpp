#include "settings/user_rules.h"

#include "settings/user_accounts.h"

namespace {

bool canManageUsers(int32_t rights, int32_t state) {
    return state == 0 && (static_cast<uint32_t>(rights) & PRIVILEGE_MANAGE_USERS) != 0;
}

}  // namespace

loginResult loginUser(const wxString &loginName, const wxString &password) {
    UserData *account = userList ? userList->findUser(loginName) : nullptr;
    // The password is checked even for a disabled account, so that both
    // refusals take the same time.
    const bool passwordOk = account && account->checkPassword(password);
    if (!account || !passwordOk || account->state != 0) {
        currentUser = nullptr;
        return LOGIN_REFUSED;
    }
    currentUser = account;
    return LOGIN_OK;
}

void logoutUser() { currentUser = nullptr; }

loginNameCheck checkLoginName(const wxString &name, const UserData *account) {
    if (name.empty() || name.find_first_not_of(" \t") == wxString::npos) return LOGIN_NAME_EMPTY;
    if (!userList) return LOGIN_NAME_OK;
    for (UserData *user = userList->getUser(true); user; user = userList->getUser(false))
        if (user != account && user->loginName == name) return LOGIN_NAME_DUPLICATE;
    return LOGIN_NAME_OK;
}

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

void deleteUserAccount(UserData *account) {
    if (!account) return;
    if (userList) userList->removeUser(account);
    if (currentUser == account) currentUser = nullptr;
    delete account;
}
