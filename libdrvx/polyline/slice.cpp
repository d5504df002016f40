#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_slice.h"
#include "slice_cutter.h"

using drvx_slice::LayerCutter;
using drvx_slice::polylineEnd;

drvx_point *drvx_geom_slice(const drvx_point *mesh, uint32_t count, double z, bool flatten, uint32_t *outCount) {
    if (count < 3 || !outCount) return nullptr;
    *outCount = 0;
    if (!mesh) return nullptr;
    try {
        LayerCutter cutter(mesh, count, z);
        for (uint32_t start = 0; start < count - 2; start = polylineEnd(mesh, count, start) + 1)
            if (!cutter.cut(start)) return nullptr;
        return cutter.finish(flatten, outCount);
    } catch (...) {
        *outCount = 0;
        return nullptr;
    }
}

namespace {

// A polyline of the mesh with the height range of its points (heights that
// are not numbers left out, as they never cross).
struct Span {
    uint32_t start, end;
    double zmin, zmax;
};

std::vector<Span> collectSpans(const drvx_point *mesh, uint32_t count) {
    std::vector<Span> spans;
    spans.reserve(count / 4 + 1);
    for (uint32_t start = 0; start < count - 2;) {
        const uint32_t end = polylineEnd(mesh, count, start);
        double lo = INFINITY, hi = -INFINITY;
        for (uint32_t j = start; j <= end; ++j) {
            const double z = mesh[j].z;
            if (z < lo) lo = z;
            if (z > hi) hi = z;
        }
        if (end > start && lo <= hi) spans.push_back({start, end, lo, hi});
        start = end + 1;
    }
    return spans;
}

// The sweep: layers in ascending height; a polyline joins the active list at
// the first layer at or above its lowest point and leaves it after its
// highest. The active list is kept in mesh order, which is the order in which
// a single slice visits the polylines, so that the segments come out the
// same.
int sweepLayers(const drvx_point *mesh, uint32_t count, const double *heights, const std::vector<uint32_t> &order,
                size_t numeric, bool flatten, drvx_slice_layer_fn onLayer, void *user) {
    if (numeric == 0) return RUVO_OK;
    std::vector<double> levels(numeric);
    for (size_t k = 0; k < numeric; ++k) levels[k] = heights[order[k]];

    const std::vector<Span> spans = collectSpans(mesh, count);

    // Bucket each polyline under its first layer; filling the buckets in
    // mesh order keeps every bucket in mesh order.
    std::vector<uint32_t> firstLayer(spans.size());
    std::vector<uint32_t> bucketStart(numeric + 1, 0);
    for (size_t i = 0; i < spans.size(); ++i) {
        const size_t k = size_t(std::lower_bound(levels.begin(), levels.end(), spans[i].zmin) - levels.begin());
        const bool reached = k < numeric && levels[k] <= spans[i].zmax;
        firstLayer[i] = reached ? uint32_t(k) : uint32_t(numeric);
        if (reached) ++bucketStart[k + 1];
    }
    std::partial_sum(bucketStart.begin(), bucketStart.end(), bucketStart.begin());
    std::vector<uint32_t> bucket(bucketStart[numeric]);
    {
        std::vector<uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (size_t i = 0; i < spans.size(); ++i)
            if (firstLayer[i] < numeric) bucket[fill[firstLayer[i]]++] = uint32_t(i);
    }
    std::vector<uint32_t>().swap(firstLayer);

    // The polylines that join at a layer are copied together, each ending
    // in its last point: the sweep then cuts from a few compact blocks
    // instead of reading all over the mesh, which costs the same for
    // triangles in any order (a copy cuts as its original does). A block
    // goes when the last of its polylines has left the active list.
    struct Block {
        std::vector<drvx_point> points;
        uint32_t live = 0;
    };
    std::vector<Block> blocks(numeric);
    struct Active {
        uint32_t span;  // the mesh order, which the segments keep
        uint32_t block, offset, size;
        double zmax;
    };
    std::vector<Active> active, merged, joining;
    for (size_t k = 0; k < numeric; ++k) {
        const double z = levels[k];
        size_t kept = 0;
        for (const Active &a : active) {
            if (a.zmax < z) {
                if (--blocks[a.block].live == 0) std::vector<drvx_point>().swap(blocks[a.block].points);
            } else {
                active[kept++] = a;
            }
        }
        active.resize(kept);

        joining.clear();
        size_t points = 0;
        for (uint32_t b = bucketStart[k]; b < bucketStart[k + 1]; ++b) {
            const Span &sp = spans[bucket[b]];
            const uint32_t size = sp.end - sp.start + 1;
            joining.push_back({bucket[b], uint32_t(k), uint32_t(points), size, sp.zmax});
            points += size;
        }
        if (!joining.empty()) {
            Block &block = blocks[k];
            block.points.resize(points);
            constexpr size_t kAhead = 8;
            for (size_t j = 0; j < joining.size(); ++j) {
                if (j + kAhead < joining.size()) __builtin_prefetch(mesh + spans[joining[j + kAhead].span].start);
                const Active &a = joining[j];
                std::memcpy(&block.points[a.offset], mesh + spans[a.span].start, a.size * sizeof(drvx_point));
                block.points[a.offset + a.size - 1].flags |= DRVX_POINT_LAST;
            }
            block.live = uint32_t(joining.size());
        }
        merged.clear();
        merged.reserve(active.size() + joining.size());
        std::merge(active.begin(), active.end(), joining.begin(), joining.end(), std::back_inserter(merged),
                   [](const Active &l, const Active &r) { return l.span < r.span; });
        active.swap(merged);

        LayerCutter cutter(mesh, count, z);
        for (const Active &a : active)
            if (!cutter.cutPolyline(&blocks[a.block].points[a.offset], a.size)) return RUVO_ERROR_NO_MEMORY;
        uint32_t segmentCount = 0;
        drvx_point *segments = cutter.finish(flatten, &segmentCount);
        const int rc = onLayer(user, order[k], segments, segmentCount);
        if (rc != RUVO_OK) return rc;
    }
    return RUVO_OK;
}

}  // namespace

int drvx_geom_slice_layers(const drvx_point *mesh, uint32_t count, const double *heights, uint32_t layerCount,
                           bool flatten, drvx_slice_layer_fn onLayer, void *user) {
    if (!onLayer || (layerCount && !heights)) return RUVO_ERROR_INVALID_INPUT;
    try {
        // Ascending heights, ties in given order, heights that are not
        // numbers at the end (they cut nothing).
        std::vector<uint32_t> order(layerCount);
        std::iota(order.begin(), order.end(), 0u);
        const auto nanStart =
            std::stable_partition(order.begin(), order.end(), [&](uint32_t i) { return !std::isnan(heights[i]); });
        std::stable_sort(order.begin(), nanStart, [&](uint32_t a, uint32_t b) { return heights[a] < heights[b]; });
        size_t numeric = size_t(nanStart - order.begin());
        if (count < 3 || !mesh) numeric = 0;

        int rc = sweepLayers(mesh, count, heights, order, numeric, flatten, onLayer, user);
        for (size_t k = numeric; k < order.size() && rc == RUVO_OK; ++k) rc = onLayer(user, order[k], nullptr, 0);
        return rc;
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}
