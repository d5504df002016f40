// Conversion between point arrays and the integer paths of the clipping
// engine. Debian's Clipper carries no z, so the handle keeps the z of the
// first subject path beside the paths and puts it back on every result.
#ifndef DRVX_CLIP_PATHS_H
#define DRVX_CLIP_PATHS_H

#include <polyclipping/clipper.hpp>
#include <vector>

#include "drvx/drvx_types.h"

namespace drvxclip {

using ZList = std::vector<ClipperLib::cInt>;

// Largest coordinate magnitude in integer units that the engine accepts:
// far beyond any machine, small enough that offsets and the engine's own
// arithmetic stay exact and in range.
constexpr double kMaxUnits = 1e12;

// Millimetres to integer units by truncation; false for values that are not
// finite or out of range.
bool toUnits(double mm, ClipperLib::cInt &out);

// Splits pts into closed paths at DRVX_POINT_LAST (a final run without it is
// a path of its own). With zFirst, the truncated z of the first path's points
// is stored there (0 when flat). False on a bad coordinate.
bool buildPaths(const drvx_point *pts, uint32_t count, bool flat, ClipperLib::Paths &paths, ZList *zFirst);

// z of point k of any path read back: point k of the first subject path when
// it has one, otherwise that path's first point.
inline ClipperLib::cInt zAt(const ZList &zFirst, size_t k) {
    if (k < zFirst.size()) return zFirst[k];
    return zFirst.empty() ? 0 : zFirst[0];
}

// New point array of paths, each closed by its repeated first point with
// DRVX_POINT_LAST; NULL with *count 0 when empty or on failure.
drvx_point *readPaths(const ClipperLib::Paths &paths, const ZList &zFirst, uint32_t *count);

}  // namespace drvxclip

#endif
