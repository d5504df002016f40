// Helpers of the kinds that draw a flat path around a centre (circle,
// spiral): the line-mode fields in arc numbering, and laying the path out
// in space once it is drawn.
#pragma once

#include <cstdint>

#include "drvx/drvx_types.h"
#include "standin_geometry.h"
#include "standin_record.h"

// The line mode at modeOffset (arc numbering) and the line length at
// lengthOffset: 1, or 27 when either is out of range.
int standinCheckArcLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset);

// The plane chosen by a flags word: front when frontBit is set, else right
// when rightBit is set, else top.
standinPlane standinPlaneOf(uint32_t flags, uint32_t frontBit, uint32_t rightBit);

// Finishes a path drawn around the origin in the X/Y plane: z grows evenly
// by depth (mm) from the first point to the last, the points move into
// plane around centre, then the line mode at modeOffset (arc numbering)
// and the line length at lengthOffset apply. 1 (also when the geometry
// already failed: it is left as it is), or 27 or 11 (standinApplyLineMode).
int standinFinishArcPath(standinGeometry &geometry, double depth, standinPlane plane, const drvx_vector3d &centre,
                         const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                         const drvx_dot_shape *shape);
