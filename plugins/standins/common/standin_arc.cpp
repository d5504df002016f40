/*
 * Validates the line fields of a flat path and lays the drawn path out in space.
 * standinFinishArcPath needs the complete path, because it spreads the depth over the final number
 * of points.
 */
#include "standin_arc.h"

#include "ruvo_error.h"

int standinCheckArcLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset) {
    standinLineMode mode;
    if (!standinLineModeOf(record.i32(modeOffset), true, &mode) || record.i32(lengthOffset) < 0)
        return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

standinPlane standinPlaneOf(uint32_t flags, uint32_t frontBit, uint32_t rightBit) {
    return (flags & frontBit) ? standinPlane::front : (flags & rightBit) ? standinPlane::right : standinPlane::top;
}

int standinFinishArcPath(standinGeometry &geometry, double depth, standinPlane plane, const drvx_vector3d &centre,
                         const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                         const drvx_dot_shape *shape) {
    if (geometry.failed()) return RUVO_OK;
    const uint32_t count = geometry.count();
    drvx_point *p = geometry.points();
    // Depth follows the point index, not the distance: five points and depth 2 give z = 0, 0.5, 1,
    // 1.5, 2. A lone point keeps its z, which avoids a division by zero.
    for (uint32_t i = 0; i < count && count > 1; ++i) p[i].z = depth * i / (count - 1);
    standinPlaceInPlane(p, count, plane, centre);
    // Stays continuous if the stored mode is out of range.
    standinLineMode mode = standinLineMode::continuous;
    standinLineModeOf(record.i32(modeOffset), true, &mode);
    return standinApplyLineMode(geometry, mode, standinMm(record.i32(lengthOffset)), shape);
}
