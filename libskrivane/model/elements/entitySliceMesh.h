// A 3-D mesh: a primary element whose geometry holds the triangles (three
// corners and the first again with DRVX_POINT_LAST) and whose second point
// array (meshPoints, meshCount) holds one normal per triangle. Ground shapes
// derive from it.
#pragma once

#include "model/elements/entityPrimary.h"

class entitySliceMesh : public entityPrimary {
  public:
    entitySliceMesh(engineInitData *engine, projectData *project, entityBase *parent);
    ~entitySliceMesh() override = default;

    // The element chunk under "SL3D" (or tag), normals as its second array.
    int writeChunk(chunkWriter &out, const char *tag) override;

    // Fills the normal list when it is empty: (p1 - p0) x (p2 - p0) of every
    // triangle, not normalised; 1, or 11 when memory runs out (the normals
    // made so far stay).
    int computeNormals();
    // Appends one normal; false when the list cannot grow (the normals
    // are then gone).
    bool appendNormal(double x, double y, double z);
    // Room for count normals in all, so that appending them grows nothing;
    // false when memory runs out (the normals are then gone).
    bool reserveNormals(uint32_t count);

  private:
    uint32_t normalCapacity = 0;
};
