// Recalculating elements through a group. Elements bound to plug-ins are
// recalculated by their plug-ins through the plug-in host; elements without
// plug-in have nothing to recalculate, groups pass the call to their children.
#include "model/entityGroup.h"

int entityGroup::recalculateElement(entityBase *element, wxProgressDialog *progress, int) {
    if (entityGroup *group = asGroup(element)) group->recalculateChildren(progress);
    return RUVO_OK;
}
