// Sliced 3-D meshes: the slice group holds meshes, their slices and the
// slice cleaner; a slice process embeds a sub-project. Type ids only for now.
#pragma once

#include "model/entityGroup.h"

class entitySliceGroup : public entityGroup {
  public:
    entitySliceGroup(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE_GROUP;
    }
    ~entitySliceGroup() override = default;
};

class entitySlice : public entityGroup {
  public:
    entitySlice(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE;
    }
    ~entitySlice() override = default;
};

class entitySliceCleaner : public entityGroup {
  public:
    entitySliceCleaner(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE_CLEANER;
    }
    ~entitySliceCleaner() override = default;
};

class entitySliceProcess : public entityBase {
  public:
    entitySliceProcess(engineInitData *engine, projectData *project, entityBase *parent)
        : entityBase(engine, project, parent) {
        type = ENTITY_TYPE_SLICE_PROCESS;
    }
    ~entitySliceProcess() override = default;
};
