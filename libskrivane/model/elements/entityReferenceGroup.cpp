/*
 * Keeps a plain list of pointers to elements owned elsewhere. The overrides change only that list,
 * so dropping a reference leaves its element alive; removeReference can also empty the element it
 * is given.
 */
#include "model/elements/entityReferenceGroup.h"

#include <algorithm>

entityReferenceGroup::entityReferenceGroup(engineInitData *engineData, projectData *projectPtr,
                                           entityBase *parentElement)
    : entityGroup(engineData, projectPtr, parentElement, true) {
    type = ENTITY_TYPE_REFERENCE_GROUP;
}

// The list is emptied before the base class destructor runs, so that one finds no borrowed
// elements among the children.
entityReferenceGroup::~entityReferenceGroup() { children.clear(); }

void entityReferenceGroup::addChild(entityBase *element, const pluginUiParameters *, bool, bool) {
    if (element) children.push_back(element);
}

// The flag is ignored on purpose of ownership: even a request to delete only forgets the
// references.
void entityReferenceGroup::removeAllChildren(bool) { children.clear(); }

void entityReferenceGroup::detachChild(entityBase *element, bool) {
    auto at = std::find(children.begin(), children.end(), element);
    if (at != children.end()) children.erase(at);
}

void entityReferenceGroup::removeReference(entityBase *element, bool clearContent) {
    if (!element) return;
    auto at = std::find(children.begin(), children.end(), element);
    if (at != children.end()) children.erase(at);
    // From here on the element itself is changed, whether or not it was in the list. It survives,
    // but its children and sub-elements are deleted for every other user of it too.
    if (!clearContent) return;
    if (entityGroup *group = asGroup(element)) group->removeAllChildren(true);
    if (element->type == ENTITY_TYPE_PRIMARY || element->isGroupKind()) {
        if (entityGroup *sub = element->getSubElements()) sub->removeAllChildren(true);
    }
}
