/*
 * Passes change and import notices to hooks in one shared, initially empty record; unset hooks are
 * skipped.
 */
#include "model/projectNotices.h"

projectNoticeHooks &projectNotices() {
    static projectNoticeHooks hooks = {};
    return hooks;
}

void markProjectChanged() {
    if (projectNotices().changed) projectNotices().changed();
}

void noteLastImportFile(const wxString &path) {
    if (projectNotices().lastImportFile) projectNotices().lastImportFile(path);
}
