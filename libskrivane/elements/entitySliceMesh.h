// A 3-D mesh: a primary element whose geometry holds the triangles and whose
// mesh points hold the second vertex list. Ground shapes derive from it.
#pragma once

#include "model/entityPrimary.h"

class entitySliceMesh : public entityPrimary {
  public:
    entitySliceMesh(engineInitData *engine, projectData *project, entityBase *parent)
        : entityPrimary(engine, project, parent) {
        type = ENTITY_TYPE_SLICE_MESH;
    }
    ~entitySliceMesh() override = default;
};
