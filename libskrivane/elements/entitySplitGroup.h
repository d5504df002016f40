// Split groups: the children are cut into parts marked one after another
// with axis moves in between. Declared as far as the element tree needs it;
// the split parameters and the rebuild come later.
#pragma once

#include "model/entityGroup.h"

class entitySplitGroup : public entityGroup {
  public:
    entitySplitGroup(engineInitData *engine, projectData *project, entityBase *parent, bool rotary)
        : entityGroup(engine, project, parent, false), rotary(rotary) {
        type = ENTITY_TYPE_SPLIT_GROUP;
    }
    ~entitySplitGroup() override = default;

    bool rotary;
};
