// Sliced 3-D meshes: the slice group holds meshes, their slices and the
// slice cleaner; a slice process embeds a sub-project. The slicing itself
// comes later: a slice group holds its parameter record so far.
#pragma once

#include <cstdint>
#include <cstring>

#include "model/elements/entityGroup.h"

// The slice parameters as the group holds them in memory, and whole in
// hosts' hands.
constexpr uint32_t SLICE_GROUP_PARAMS_SIZE = 2256;
// Byte offsets of the fields read so far inside the record (u32, host order).
constexpr uint32_t SLICE_PARAM_VIEW_FLAGS = 8;
constexpr uint32_t SLICE_PARAM_SLICE_COUNT = 52;
constexpr uint32_t SLICE_PARAM_REDUCTION = 764;  // 0.000001 mm
constexpr uint32_t VIEW_FLAG_SHOW_ALL = 0x2;
constexpr uint32_t VIEW_FLAG_HIDE_HATCH = 0x4;

class entitySliceGroup : public entityGroup {
  public:
    entitySliceGroup(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE_GROUP;
    }
    ~entitySliceGroup() override = default;

    // Taken into account when the group is next rebuilt.
    uint8_t sliceParams[SLICE_GROUP_PARAMS_SIZE] = {};

    uint32_t paramWord(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, sliceParams + offset, sizeof v);
        return v;
    }
    void setParamWord(uint32_t offset, uint32_t v) { std::memcpy(sliceParams + offset, &v, sizeof v); }
    // Slices the group holds (one per layer; process steps are not counted).
    uint32_t sliceCount() const { return paramWord(SLICE_PARAM_SLICE_COUNT); }
    void setSliceCount(uint32_t n) { setParamWord(SLICE_PARAM_SLICE_COUNT, n); }
    uint32_t viewFlags() const { return paramWord(SLICE_PARAM_VIEW_FLAGS); }
    void setViewFlags(uint32_t flags) { setParamWord(SLICE_PARAM_VIEW_FLAGS, flags); }
    uint32_t reduction() const { return paramWord(SLICE_PARAM_REDUCTION); }
    void setReduction(uint32_t v) { setParamWord(SLICE_PARAM_REDUCTION, v); }
};

class entitySlice : public entityGroup {
  public:
    entitySlice(engineInitData *engine, projectData *project, entityBase *parent)
        : entityGroup(engine, project, parent, false) {
        type = ENTITY_TYPE_SLICE;
    }
    ~entitySlice() override = default;

    // The slice's 0-based layer number, kept in the record's slice field.
    int32_t sliceIndex() const { return record.sliceNumber; }
    void setSliceIndex(int32_t index) { record.sliceNumber = index; }
    // Hatches and other additional elements of the layer hang in the slice's
    // sub-element group (getSubElements / ensureSubElements).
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
