/*
 * Converts point arrays to Clipper's integer paths and back. buildPaths sends the coordinates it
 * uses through toUnits, so one bad value rejects the whole array, and it cuts a path at each
 * DRVX_POINT_LAST. readPaths divides by the same scale and looks heights up by point index, since
 * the paths hold x and y alone.
 */
#include "clip_paths.h"

#include <cmath>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"

namespace drvxclip {

using ClipperLib::cInt;
using ClipperLib::IntPoint;

bool toUnits(double mm, cInt &out) {
    double v = mm * DRVX_CLIP_SCALE;
    // Has to precede the cast, because converting an out-of-range double to an integer is
    // undefined.
    if (!std::isfinite(v) || std::fabs(v) > kMaxUnits) return false;
    out = static_cast<cInt>(v);  // truncates towards zero
    return true;
}

bool buildPaths(const drvx_point *pts, uint32_t count, bool flat, ClipperLib::Paths &paths, ZList *zFirst) {
    paths.clear();
    if (zFirst) zFirst->clear();
    ClipperLib::Path current;
    for (uint32_t i = 0; i < count; ++i) {
        cInt x, y, z = 0;
        if (!toUnits(pts[i].x, x) || !toUnits(pts[i].y, y)) return false;
        if (!flat && !toUnits(pts[i].z, z)) return false;
        current.emplace_back(x, y);
        // paths stays empty until the first path closes, so later paths add no z.
        if (zFirst && paths.empty()) zFirst->push_back(z);
        if (pts[i].flags & DRVX_POINT_LAST) {
            paths.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) paths.push_back(std::move(current));
    return true;
}

drvx_point *readPaths(const ClipperLib::Paths &paths, const ZList &zFirst, uint32_t *count) {
    *count = 0;
    // 64 bits keep the sum from wrapping before the limit test. Paths of 4 and 3 points need 5 + 4
    // = 9 entries.
    uint64_t total = 0;
    for (const auto &p : paths)
        if (!p.empty()) total += p.size() + 1;
    if (total == 0 || total > UINT32_MAX) return nullptr;

    const double scale = DRVX_CLIP_SCALE;
    drvx_point *out = nullptr;
    uint32_t capacity = 0, n = 0;
    for (const auto &path : paths) {
        if (path.empty()) continue;
        out = drvx_geom_realloc_fast(out, n + uint32_t(path.size()) + 1, &capacity);
        if (!out) return nullptr;
        for (size_t k = 0; k < path.size(); ++k)
            out[n++] = {path[k].X / scale, path[k].Y / scale, zAt(zFirst, k) / scale, 0};
        out[n++] = {path[0].X / scale, path[0].Y / scale, zAt(zFirst, 0) / scale, DRVX_POINT_LAST};
    }
    *count = n;
    return out;
}

}  // namespace drvxclip
