#include "settings/admin/adminServices.h"

#include "model/projectNotices.h"

adminServices adminHost = {};

namespace {
// The readers below the settings mark the project through the model, which
// reaches the shell's entry here; registered when the library loads.
const bool changeNoticeRegistered = (projectNotices().changed = [] {
    if (adminHost.markProjectChanged) adminHost.markProjectChanged();
}, true);
}  // namespace
