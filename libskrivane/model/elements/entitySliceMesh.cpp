// A 3-D mesh element and the normals of its triangles.
#include "model/elements/entitySliceMesh.h"

#include <algorithm>

#include "drvx/drvx_geom_array.h"
#include "model/elements/entityServices.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

// The base constructor runs first, so the type set here replaces the one it gave. The panel is
// made only when the host supplies a page function.
entitySliceMesh::entitySliceMesh(engineInitData *engine, projectData *project, entityBase *parent)
    : entityPrimary(engine, project, parent) {
    type = ENTITY_TYPE_SLICE_MESH;
    if (entityHost.sliceMeshPage) panel = entityHost.sliceMeshPage(engine, project, ::translate("3D Mesh"));
}

int entitySliceMesh::writeChunk(chunkWriter &out, const char *tag) {
    return entityBase::writeChunk(out, tag ? tag : "SL3D");
}

bool entitySliceMesh::reserveNormals(uint32_t count) {
    if (meshPoints && normalCapacity >= count) return true;
    // Zero is raised to one point, so the request is never for an empty array.
    drvx_point *grown = drvx_geom_realloc(meshPoints, std::max<uint32_t>(count, 1));
    if (!grown) {
        // The array was freed on failure: nothing may point at it.
        meshPoints = nullptr;
        meshCount = 0;
        normalCapacity = 0;
        return false;
    }
    meshPoints = grown;
    normalCapacity = std::max<uint32_t>(count, 1);
    return true;
}

bool entitySliceMesh::appendNormal(double x, double y, double z) {
    // The first growth asks for pointCount entries, four per triangle, so the appends of one
    // computeNormals pass need no further growth: 8 points reserve 8 slots for 2 normals. Beyond
    // that the list grows one slot at a time.
    if ((!meshPoints || meshCount >= normalCapacity) && !reserveNormals(std::max(pointCount, meshCount + 1)))
        return false;
    meshPoints[meshCount++] = drvx_point{x, y, z, 0};
    return true;
}

int entitySliceMesh::computeNormals() {
    // An existing list is kept even if the corners have changed since; meshCount must be 0 for new
    // normals to be made.
    if (meshPoints && meshCount) return RUVO_OK;
    if (!geometry) return RUVO_OK;
    // Only three of each four points are read, so a last triangle without its closing point still
    // counts: 7 points give i = 0 and 4.
    for (uint32_t i = 0; i + 3 <= pointCount; i += 4) {
        const drvx_point &p0 = geometry[i], &p1 = geometry[i + 1], &p2 = geometry[i + 2];
        const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); swapping the last two turns it to
        // (0,0,-1).
        if (!appendNormal(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx)) return RUVO_ERROR_NO_MEMORY;
    }
    return RUVO_OK;
}
