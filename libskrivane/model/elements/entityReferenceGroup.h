// A group that only refers to elements owned elsewhere.
#pragma once

#include "model/elements/entityGroup.h"

class entityReferenceGroup : public entityGroup {
  public:
    entityReferenceGroup(engineInitData *engine, projectData *project, entityBase *parent);
    // Forgets the references; the referenced elements stay alive.
    ~entityReferenceGroup() override;

    // Appends a reference: no tree item, no name, no box, no matrix change.
    void addChild(entityBase *element, const pluginUiParameters *ui, bool addToTree, bool select) override;
    // Empties the list; nothing is deleted.
    void removeAllChildren(bool deleteThem) override;
    // Removes the first reference to the element.
    void detachChild(entityBase *element, bool removeFromTree) override;
    // Slot 26: removes the first reference; with clearContent a referenced
    // group loses (and deletes) its children and a primary element or group
    // its sub-elements.
    virtual void removeReference(entityBase *element, bool clearContent);
};
