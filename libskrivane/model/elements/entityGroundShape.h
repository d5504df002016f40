// The 3-D mesh that stands for the ground under a 3-D job: drawn, counted in
// group boxes, but neither marked nor counted in points.
#pragma once

#include "model/elements/entitySliceMesh.h"

class entityGroundShape : public entitySliceMesh {
  public:
    entityGroundShape(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityGroundShape() override = default;

    // The element chunk under tag "GNDS" (record, geometry and mesh points).
    int writeChunk(chunkWriter &out, const char *tag) override;

    // The UI parameters all ground shapes share (not owned by any of them).
    static pluginUiParameters *sharedUiParameters();
};

// Element flags of a new ground shape: not marked, invisible, ground.
constexpr uint32_t GROUND_SHAPE_FLAGS = ENTITY_FLAG_NOT_MARKED | ENTITY_FLAG_INVISIBLE | ENTITY_FLAG_GROUND;
