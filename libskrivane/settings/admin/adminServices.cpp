#include "settings/admin/adminServices.h"

adminServices adminHost = {};

void markProjectChanged() {
    if (adminHost.markProjectChanged) adminHost.markProjectChanged();
}
