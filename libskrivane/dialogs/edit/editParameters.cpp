/*
 * Holds the process-wide state behind the edit commands: the parameter values, the installed asker
 * and the table of group services. Each is a function-local static, built on first use, so it can
 * be reached whatever the order of static initialization. A question goes to the installed asker
 * or, without one, is accepted at once.
 */
#include "dialogs/edit/editParameters.h"

#include <algorithm>

#include "elements/entityMoveGroup.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityGroup.h"
#include "ruvo_error.h"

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
    if (!asker) return true;
    return asker(request);
}

namespace {

// An element with copies in other slices goes with all of them; one
// without copies (copy-set id 0) leaves only the group that holds it.
int removeFromSliceGroup(entityGroup *sliceGroup, entityBase *element, bool inPrimaries) {
    auto *slices = dynamic_cast<entitySliceGroup *>(sliceGroup);
    // Needs a slice group and an element that still has a parent; otherwise nothing is changed.
    if (!slices || !element || !element->parent) return RUVO_ERROR_NOT_APPLICABLE;
    if (element->record.copySetId != 0) {
        slices->removeElementFromSlices(element, inPrimaries);
        return RUVO_OK;
    }
    // The element may be listed in its parent itself or in the parent's sub-element group. Either
    // can be null, and the removal goes to the first one whose list really contains the element.
    for (entityGroup *holder : {asGroup(element->parent), element->parent->getSubElements()})
        if (holder && std::find(holder->children.begin(), holder->children.end(), element) != holder->children.end()) {
            holder->removeChild(element, true, true);
            return RUVO_OK;
        }
    return RUVO_ERROR_NOT_APPLICABLE;
}

void computeMeshNormals(entityBase *mesh) {
    // Elements of another type are passed over without an error.
    if (auto *m = dynamic_cast<entitySliceMesh *>(mesh)) m->computeNormals();
}

// Parts and movements go before the content leaves the group.
void removeGeneratedChildren(entityGroup *group) {
    if (auto *split = dynamic_cast<entitySplitGroup *>(group))
        split->removeGeneratedChildren();
    else if (auto *move = dynamic_cast<entityMoveGroup *>(group))
        move->removeGeneratedChildren();
}

}  // namespace

editGroupServices &editGroupHooks() {
    // The initializer runs once, on the first call; services replaced later through the returned
    // reference stay replaced.
    static editGroupServices services = [] {
        editGroupServices s;
        s.removeFromSlices = removeFromSliceGroup;
        s.computeNormals = computeMeshNormals;
        s.removeGeneratedChildren = removeGeneratedChildren;
        return s;
    }();
    return services;
}
