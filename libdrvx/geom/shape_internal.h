// Library-internal generators behind the exported circle, spiral and dot
// functions: they tell an allocation failure apart from a shape that yields
// no point, which the exported forms cannot.
#ifndef DRVX_SHAPE_INTERNAL_H
#define DRVX_SHAPE_INTERNAL_H

#include "drvx/drvx_types.h"

namespace drvx {

// Upper bound on the points of one generated circle or spiral; a request
// beyond it yields no point instead of exhausting memory.
constexpr uint32_t kMaxShapePoints = 1u << 22;

drvx_point *makeCircle(double radius, const drvx_vector3d &centre, double startDeg, double endDeg, uint32_t segments,
                       uint32_t *count, bool *outOfMemory);
drvx_point *makeSpiral(double innerRadius, double outerRadius, const drvx_vector3d &centre, double startDeg,
                       double pitch, uint32_t segments, bool reverse, bool outward, uint32_t *count, bool *outOfMemory);

}  // namespace drvx

#endif
