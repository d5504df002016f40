// Sliced 3-D meshes: the slice group holds meshes, their slices and the
// slice cleaner; a slice process embeds a sub-project. The slicing itself
// comes later: a slice group holds its parameter record so far.
#pragma once

#include <cstdint>

#include "model/elements/entityGroup.h"

// The slice parameters as the group holds them in memory, and whole in
// hosts' hands.
constexpr uint32_t SLICE_GROUP_PARAMS_SIZE = 2256;

class entitySliceGroup : public entityGroup {
  public:
    entitySliceGroup(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE_GROUP;
    }
    ~entitySliceGroup() override = default;

    // Taken into account when the group is next rebuilt.
    uint8_t sliceParams[SLICE_GROUP_PARAMS_SIZE] = {};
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
