// Move groups: children marked with axis moves (type id only for now).
#pragma once

#include "model/elements/entityGroup.h"

class entityMoveGroup : public entityGroup {
  public:
    entityMoveGroup(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_MOVE_GROUP;
    }
    ~entityMoveGroup() override = default;
};
