/*
 * Keeps the edit parameters, the installed asker and the group hooks as function-local statics,
 * built on first use and shared by all callers.
 */
#include "canvas/edit/editParameters.h"

namespace {

editParameterAsker &installedAsker() {
    static editParameterAsker asker;
    return asker;
}

}  // namespace

editParameterValues &editParameters() {
    static editParameterValues values;
    return values;
}

void setEditParameterAsker(editParameterAsker asker) { installedAsker() = std::move(asker); }

bool askEditParameters(editParameterRequest &request) {
    const editParameterAsker &asker = installedAsker();
    // Without an installed asker the edit goes ahead with the stored values.
    if (!asker) return true;
    return asker(request);
}

editGroupServices &editGroupHooks() {
    static editGroupServices services;
    return services;
}
