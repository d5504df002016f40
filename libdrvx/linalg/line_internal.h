// Library-internal entry to the segment cut, so that whole-array cuts need
// no allocation per segment.
#ifndef DRVX_LINE_INTERNAL_H
#define DRVX_LINE_INTERNAL_H

#include "drvx/drvx_types.h"

namespace drvx {

// The part of a-b inside r in part[0..1], as drvx_line_get_inner_part gives
// it; false when nothing lies inside.
bool lineInnerPart(const drvx_point &a, const drvx_point &b, const drvx_rect &r, drvx_point part[2]);

}  // namespace drvx

#endif
