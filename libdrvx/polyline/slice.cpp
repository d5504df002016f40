#include <algorithm>
#include <cmath>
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
    uint32_t start;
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
        if (end > start && lo <= hi) spans.push_back({start, lo, hi});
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

    std::vector<uint32_t> active, merged;
    for (size_t k = 0; k < numeric; ++k) {
        const double z = levels[k];
        active.erase(std::remove_if(active.begin(), active.end(), [&](uint32_t i) { return spans[i].zmax < z; }),
                     active.end());
        merged.clear();
        std::merge(active.begin(), active.end(), bucket.begin() + bucketStart[k], bucket.begin() + bucketStart[k + 1],
                   std::back_inserter(merged));
        active.swap(merged);

        LayerCutter cutter(mesh, count, z);
        for (uint32_t i : active)
            if (!cutter.cut(spans[i].start)) return RUVO_ERROR_NO_MEMORY;
        uint32_t n = 0;
        drvx_point *segments = cutter.finish(flatten, &n);
        const int rc = onLayer(user, order[k], segments, n);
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
