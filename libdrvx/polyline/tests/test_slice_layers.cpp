/*
 * Checks the many-height slicer mainly against drvx_geom_slice, which serves as the reference:
 * each layer must hold the same segments, bit for bit, as a separate cut at that height. The
 * slicer hands its layers to a callback in ascending height, whatever the order of the heights
 * array, and names each by its index there. The collect callback copies a layer into a vector for
 * the tests to inspect afterwards. Other tests cover empty meshes, rejected arguments and stopping
 * early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_slice.h"
#include "mesh_fixtures.h"

namespace {

// The index refers to the caller's heights array, not to the order of delivery. The null field
// keeps apart a null pointer and an empty array, which pts alone would show alike.
struct Layer {
    uint32_t index;
    std::vector<drvx_point> pts;
    bool null;
};

// The callback owns the segments it receives, so it copies them before the release. Returning
// RUVO_OK lets the sweep go on.
int collect(void *user, uint32_t layer, drvx_point *segments, uint32_t count) {
    auto *layers = static_cast<std::vector<Layer> *>(user);
    layers->push_back({layer, std::vector<drvx_point>(segments, segments + count), segments == nullptr});
    drvx_geom_release(segments);
    return RUVO_OK;
}

void expectSameAsSingleSlices(const std::vector<drvx_point> &mesh, const std::vector<double> &heights, bool flatten) {
    std::vector<Layer> layers;
    ASSERT_EQ(drvx_geom_slice_layers(mesh.data(), uint32_t(mesh.size()), heights.data(), uint32_t(heights.size()),
                                     flatten, collect, &layers),
              RUVO_OK);
    ASSERT_EQ(layers.size(), heights.size());
    // Together with the equal sizes checked above, no repeated index means that every height was
    // delivered exactly once.
    std::vector<bool> seen(heights.size(), false);
    for (size_t k = 0; k < layers.size(); ++k) {
        const Layer &l = layers[k];
        ASSERT_LT(l.index, heights.size());
        EXPECT_FALSE(seen[l.index]);
        seen[l.index] = true;
        // Equal heights must arrive in index order. A NaN layer skips this check itself, but a
        // numbered layer right after one would fail, since no comparison with NaN holds; NaN
        // heights therefore have to come last.
        if (k > 0 && !std::isnan(heights[l.index])) {
            const double prev = heights[layers[k - 1].index];
            EXPECT_LE(prev, heights[l.index]);
            if (prev == heights[l.index]) {
                EXPECT_LT(layers[k - 1].index, l.index);
            }
        }
        uint32_t n = 0;
        drvx_point *single = drvx_geom_slice(mesh.data(), uint32_t(mesh.size()), heights[l.index], flatten, &n);
        // This has to be an assertion that leaves the function, because the loop below indexes
        // both arrays up to n.
        ASSERT_EQ(l.pts.size(), n) << "height " << heights[l.index];
        EXPECT_EQ(l.null, single == nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            // Bit for bit, and the flags as well.
            const drvx_point &a = l.pts[i], &b = single[i];
            // Comparing bytes tells 0.0 from -0.0, which == would not. Flags are compared on their
            // own so that any padding in the struct stays out of it.
            EXPECT_TRUE(std::memcmp(&a.x, &b.x, 3 * sizeof(double)) == 0 && a.flags == b.flags)
                << "height " << heights[l.index] << " point " << i;
        }
        drvx_geom_release(single);
    }
}

// A soup of triangles with vertices on a coarse grid, so that many of them
// lie exactly on the cutting heights.
std::vector<drvx_point> gridSoup(unsigned seed, int triangles) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, 6);
    std::vector<drvx_point> mesh;
    for (int i = 0; i < triangles; ++i) {
        fixtures::V v[3];
        // Braces evaluate the draws from left to right, so x, y and z take their numbers in a
        // fixed order. Vertices may coincide, which puts degenerate triangles into the soup too.
        for (auto &p : v) p = {double(coord(rng)), double(coord(rng)), double(coord(rng))};
        fixtures::addTriangle(mesh, v[0], v[1], v[2]);
    }
    return mesh;
}

}  // namespace

TEST(SliceLayers, SameSegmentsAsOneSlicePerLayer) {
    std::vector<double> heights;
    // Runs from -1 to 7 in steps of 0.5, so the box from 0 to 6 is also missed below and above,
    // and whole heights hit the grid vertices of the soups.
    for (int i = -2; i <= 14; ++i) heights.push_back(i * 0.5);
    heights.push_back(3.0);  // twice
    heights.push_back(NAN);
    std::mt19937 rng(7);
    // Shuffling makes the slicer do the ordering itself, with the NaN and the two 3.0 entries at
    // arbitrary indices.
    std::shuffle(heights.begin(), heights.end(), rng);
    for (bool flatten : {false, true}) {
        expectSameAsSingleSlices(fixtures::box(0, 0, 0, 6, 6, 6), heights, flatten);
        expectSameAsSingleSlices(fixtures::octahedron(3), heights, flatten);
        expectSameAsSingleSlices(fixtures::sphere(5, 9, 16), heights, flatten);
        for (unsigned seed = 1; seed <= 5; ++seed) expectSameAsSingleSlices(gridSoup(seed, 300), heights, flatten);
    }
    // Every ring height of a sphere, where the sweep sees many vertices on
    // the plane.
    const auto ball = fixtures::sphere(5, 20, 30);
    std::vector<double> rings;
    for (const auto &p : ball) rings.push_back(p.z);
    // Sorting comes first because unique drops only adjacent repeats.
    std::sort(rings.begin(), rings.end());
    rings.erase(std::unique(rings.begin(), rings.end()), rings.end());
    expectSameAsSingleSlices(ball, rings, false);
}

TEST(SliceLayers, MeshesWithoutTrianglesGiveEmptyLayers) {
    const double heights[3] = {1, 0, 2};
    std::vector<Layer> layers;
    const drvx_point two[2] = {{0, 0, 0, 0}, {0, 0, 2, DRVX_POINT_LAST}};
    ASSERT_EQ(drvx_geom_slice_layers(two, 2, heights, 3, false, collect, &layers), RUVO_OK);
    ASSERT_EQ(layers.size(), 3u);
    // Two points make no triangle, yet the callback still runs once per height, with null
    // segments.
    for (auto &l : layers) EXPECT_TRUE(l.null && l.pts.empty());
    // Height 0 is the lowest and sits at index 1, so it is delivered first.
    EXPECT_EQ(layers[0].index, 1u);

    EXPECT_EQ(drvx_geom_slice_layers(two, 2, nullptr, 3, false, collect, &layers), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_geom_slice_layers(two, 2, heights, 3, false, nullptr, nullptr), RUVO_ERROR_INVALID_INPUT);
    // Null heights are refused with a count of 3 but accepted with a count of 0, where there is
    // nothing to read.
    EXPECT_EQ(drvx_geom_slice_layers(two, 2, nullptr, 0, false, collect, &layers), RUVO_OK);
}

TEST(SliceLayers, CallbackCodeStopsTheSweep) {
    const auto cube = fixtures::box(0, 0, 0, 10, 10, 10);
    const double heights[4] = {1, 2, 3, 4};
    int calls = 0;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the counter
    // travels through user. It releases its segments even on the call that stops the sweep.
    auto stopAtSecond = [](void *user, uint32_t, drvx_point *segments, uint32_t) {
        drvx_geom_release(segments);
        return ++*static_cast<int *>(user) == 2 ? int(RUVO_ERROR_STOPPED) : int(RUVO_OK);
    };
    EXPECT_EQ(drvx_geom_slice_layers(cube.data(), uint32_t(cube.size()), heights, 4, false, stopAtSecond, &calls),
              RUVO_ERROR_STOPPED);
    // The callback's code comes back as the result, and heights 3 and 4 are never delivered.
    EXPECT_EQ(calls, 2);
}

TEST(SliceLayers, CubeLayersAreClosedSquares) {
    const auto cube = fixtures::box(0, 0, 0, 10, 10, 10);
    std::vector<double> heights;
    // The last height, 10, lies in the top face and must still give one closed square of area 100.
    for (int i = 1; i <= 10; ++i) heights.push_back(i);
    std::vector<Layer> layers;
    ASSERT_EQ(drvx_geom_slice_layers(cube.data(), uint32_t(cube.size()), heights.data(), 10, true, collect, &layers),
              RUVO_OK);
    ASSERT_EQ(layers.size(), 10u);
    for (auto &l : layers) {
        auto c = fixtures::traceContours(l.pts.data(), uint32_t(l.pts.size()));
        EXPECT_TRUE(c.closed && !c.duplicate);
        ASSERT_EQ(c.areas.size(), 1u);
        EXPECT_NEAR(c.areas[0], 100.0, 1e-9);
    }
}
