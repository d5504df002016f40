// A 3-D mesh: a primary element whose geometry holds the triangles and whose
// mesh points hold the second vertex list. Ground shapes derive from it.
#pragma once

#include <vector>

#include "model/elements/entityPrimary.h"

class entitySliceMesh : public entityPrimary {
  public:
    entitySliceMesh(engineInitData *engine, projectData *project, entityBase *parent)
        : entityPrimary(engine, project, parent) {
        type = ENTITY_TYPE_SLICE_MESH;
    }
    ~entitySliceMesh() override = default;

    // One unit normal (x, y, z) per triangle of the output, in output
    // order; empty when the mesh has none (the 3-D view then shows it unlit).
    std::vector<float> triangleNormals;
};
