// Split groups: the children are cut into parts marked one after another
// with axis moves in between. The group holds its split parameters; making
// the parts from them comes later, so a rebuild has no parts to make yet.
#pragma once

#include <cstdint>

#include "model/elements/entityGroup.h"

// The split parameters, held in network order as the group's "SPLT" chunk
// carries them: 32-bit fields at these offsets.
constexpr uint32_t SPLIT_GROUP_PARAMS_SIZE = 60;
constexpr uint32_t SPLIT_PARAM_MODE = 0;
constexpr uint32_t SPLIT_PARAM_DIAMETER = 8;
constexpr uint32_t SPLIT_PARAM_ANGLE = 12;
constexpr uint32_t SPLIT_PARAM_MOTION_SPEED = 24;
constexpr uint32_t SPLIT_PARAM_OVERLAP = 28;

class entitySplitGroup : public entityGroup {
  public:
    entitySplitGroup(engineInitData *engine, projectData *project, entityBase *parent, bool rotary)
        : entityGroup(engine, project, parent, false), rotary(rotary) {
        type = ENTITY_TYPE_SPLIT_GROUP;
    }
    ~entitySplitGroup() override = default;

    // Regenerates the parts and the axis moves between them from the
    // current parameters (no parts are generated yet), then the children's
    // own rebuilds and the box.
    void rebuild(int full, int force) override;

    int32_t getParam(uint32_t offset) const;
    void setParam(uint32_t offset, int32_t value);

    bool rotary;
    uint8_t splitParams[SPLIT_GROUP_PARAMS_SIZE] = {};
};
