// The travel order of optimise: from a start point, again and again the
// polyline start not yet taken with the least score (distance from the
// current point plus 0.05 times the distance from the reference point;
// among equal scores the one that comes first), the current point moving to
// the end of the polyline taken. A grid over the starts finds each next one
// without a scan over all of them; the order is the plain scan's.
#pragma once

#include <cstdint>
#include <vector>

#include "drvx/drvx_types.h"

// Indices of the first points of the polylines in travel order. Points
// flagged DRVX_POINT_REMOVED do not start a polyline.
std::vector<uint32_t> nearestStartOrder(const drvx_point *points, uint32_t count, const drvx_point &start,
                                        const drvx_point &reference, bool use3D);
