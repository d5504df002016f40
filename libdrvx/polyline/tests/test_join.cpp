#include <gtest/gtest.h>

#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_slice.h"
#include "mesh_fixtures.h"
#include "point_helpers.h"

using helpers::expectPoints;
using helpers::L;
using helpers::P;

namespace {

constexpr uint32_t G = DRVX_POINT_GROUP_END;

}  // namespace

TEST(MergeLines, Table) {
    struct Case {
        const char *name;
        std::vector<P> in;
        std::vector<P> out;  // empty: nothing merged, NULL expected
    } cases[] = {
        {"end meets start",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"end meets end: appended reversed",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, G}, {1, 0, 0, L | G}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"one-point polyline on the joint is dropped",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, L}, {5, 5, 0, 0}, {6, 6, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, L}, {5, 5, 0, 0}, {6, 6, 0, L}}},
        {"open final run is ended",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, 0}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L | G}}},
        {"apart", {{0, 0, 0, 0}, {1, 0, 0, L}, {3, 0, 0, 0}, {4, 0, 0, L}}, {}},
        {"near in x and y but not in z", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 1, 0}, {2, 0, 0, L}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = helpers::plain(c.in);
        const auto before = src;
        uint32_t n = 12345;
        drvx_point *r = drvx_geom_merge_lines(&n, src.data(), uint32_t(src.size()));
        if (c.out.empty()) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(n, src.size());
        } else {
            ASSERT_NE(r, nullptr);
            expectPoints(r, n, c.out);
        }
        drvx_geom_release(r);
        for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(src[i].flags, before[i].flags);  // src untouched
    }
    uint32_t n = 9;
    EXPECT_EQ(drvx_geom_merge_lines(&n, nullptr, 0), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(MergeLines, ScatteredSidesOfASquareBecomeOneClosedOutline) {
    // The four sides in mixed order and direction, with a tolerance that
    // bridges the small gaps.
    const auto src = helpers::plain({{0, 0, 0, 0},
                                     {10, 0, 0, L},
                                     {0, 10.01, 0, 0},
                                     {10, 10, 0, L},
                                     {0, 0.01, 0, 0},
                                     {0, 10, 0, L},
                                     {10, 10, 0, 0},
                                     {10, 0.02, 0, L}});
    uint32_t n = 0;
    drvx_point *r = drvx_geom_merge_lines2(&n, src.data(), 8, 0.05);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 5u);
    for (uint32_t i = 0; i + 1 < n; ++i) EXPECT_EQ(r[i].flags, 0u);
    EXPECT_EQ(r[4].flags, L);
    EXPECT_NEAR(std::fabs(helpers::ringArea(r, n)), 100.0, 0.5);
    drvx_geom_release(r);
}

TEST(ClosePolygons, JoinsNearestEndsAndCloses) {
    const std::vector<P> in = {{0, 0, 0, 0}, {10, 0, 0, L}, {10, 0.01, 0, 0}, {0, 0.01, 0, L}};
    {
        drvx_point *a = helpers::own(in);
        uint32_t n = 0;
        int err = 0;
        a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(err, RUVO_OK);
        expectPoints(a, n, {{0, 0, 0, 0}, {10, 0.01, 0, 0}, {0, 0.01, 0, L}});
        drvx_geom_release(a);
    }
    {
        drvx_point *a = helpers::own(in);
        uint32_t n = 0;
        int err = 0;
        a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, true);
        ASSERT_NE(a, nullptr);
        expectPoints(a, n, {{0, 0, 0, 0}, {10, 0.01, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0, L}});
        drvx_geom_release(a);
    }
}

TEST(ClosePolygons, OrdersByNearestEndWithoutJoiningFarOnes) {
    const std::vector<P> in = {{0, 0, 0, 0}, {1, 0, 0, L}, {100, 0, 0, 0}, {101, 0, 0, L}, {3, 0, 0, 0}, {2, 0, 0, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    a = drvx_geom_close_polygons(a, 6, &n, 0.1, nullptr, false);
    expectPoints(a, n, {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, 0}, {3, 0, 0, L}, {100, 0, 0, 0}, {101, 0, 0, L}});
    drvx_geom_release(a);
}

TEST(ClosePolygons, TwoDimensionalVariantIgnoresHeight) {
    const std::vector<P> in = {{0, 0, 0, 0}, {10, 0, 0, L}, {10, 0, 5, 0}, {0, 1, 5, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    a = drvx_geom_close_polygons_2d(a, 4, &n, 0.1, nullptr, false);
    expectPoints(a, n, {{0, 0, 0, 0}, {10, 0, 5, 0}, {0, 1, 5, L}});
    drvx_geom_release(a);

    a = helpers::own(in);
    a = drvx_geom_close_polygons(a, 4, &n, 0.1, nullptr, false);
    EXPECT_EQ(n, 4u);  // 5 mm apart in z
    drvx_geom_release(a);
}

TEST(ClosePolygons, ClosingPointThatDoesNotFitGrowsTheArray) {
    const std::vector<P> in = {{0, 0, 0, 0}, {5, 0, 0, L}, {5, 5, 0, 0}, {0, 0.05, 0, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    int err = 0;
    a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(err, RUVO_OK);
    expectPoints(a, n, {{0, 0, 0, 0}, {5, 0, 0, L}, {5, 5, 0, 0}, {0, 0.05, 0, 0}, {0, 0, 0, L}});
    drvx_geom_release(a);

    uint32_t none = 7;
    EXPECT_EQ(drvx_geom_close_polygons(nullptr, 0, &none, 0.1, &err, true), nullptr);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(err, RUVO_OK);
}

// The layer pipeline of the mesh slicer: slice, reduce, close. Every layer of
// a cube, including the one along its top face, must become one closed
// square of the cube's size.
TEST(ClosePolygons, CubeLayersBecomeClosedSquares) {
    const auto cube = fixtures::box(0, 0, 0, 10, 10, 10);
    for (int h = 1; h <= 10; ++h) {
        SCOPED_TRACE(h);
        uint32_t n = 0;
        drvx_point *layer = drvx_geom_slice(cube.data(), uint32_t(cube.size()), h, true, &n);
        ASSERT_NE(layer, nullptr);
        layer = drvx_geom_reduce_2d(layer, &n, 0.0001);
        int err = 0;
        layer = drvx_geom_close_polygons_2d(layer, n, &n, 0.001, &err, true);
        ASSERT_NE(layer, nullptr);
        layer = drvx_geom_reduce_by_angle_2d(layer, &n, 0.01);
        ASSERT_GE(n, 5u);
        for (uint32_t i = 0; i + 1 < n; ++i) EXPECT_FALSE(layer[i].flags & L) << i;  // one polyline
        EXPECT_EQ(layer[n - 1].flags & L, L);
        EXPECT_EQ(layer[0].x, layer[n - 1].x);
        EXPECT_EQ(layer[0].y, layer[n - 1].y);
        EXPECT_NEAR(std::fabs(helpers::ringArea(layer, n)), 100.0, 1e-9);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(layer[i].x == 0 || layer[i].x == 10 || layer[i].y == 0 || layer[i].y == 10);
            EXPECT_EQ(layer[i].z, 0.0);
        }
        drvx_geom_release(layer);
    }
}
