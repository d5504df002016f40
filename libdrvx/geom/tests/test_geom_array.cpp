#include <gtest/gtest.h>

#include "drvx/drvx_geom_array.h"

TEST(GeomArray, GrowthRuleFigures) {
    struct Case {
        uint32_t needed, capacity;
    } cases[] = {{50, 150}, {151, 251}, {199, 299}, {200, 300}, {20000, 30000}, {1000000, 1500000}, {0, 100},
                 {3000000000u, UINT32_MAX}, {UINT32_MAX, UINT32_MAX}};
    for (auto c : cases) EXPECT_EQ(drvx_geom_grow_capacity(c.needed), c.capacity) << c.needed;
}

// An array built one point at a time is moved a logarithmic number of times:
// ten million points, grown by the rule from nothing, take a few dozen
// growths (a hundredth at a time took over a thousand, each copying the
// whole array, which made point-by-point readers quadratic).
TEST(GeomArray, BuildingPointByPointGrowsGeometrically) {
    uint32_t capacity = 0, growths = 0;
    for (uint32_t needed = 1; needed <= 10000000; needed = capacity + 1) {
        capacity = drvx_geom_grow_capacity(needed);
        ++growths;
    }
    EXPECT_LE(growths, 40u);
}

TEST(GeomArray, ReallocFastKeepsPointerWhileCapacitySuffices) {
    uint32_t cap = 0;
    drvx_point *a = drvx_geom_realloc_fast(nullptr, 50, &cap);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cap, 150u);
    EXPECT_EQ(drvx_geom_realloc_fast(a, 150, &cap), a);
    a = drvx_geom_realloc_fast(a, 151, &cap);
    EXPECT_EQ(cap, 251u);
    drvx_geom_release(a);
}

// Arrays past a megabyte move to a mapping of their own with room to
// spare; several growing in turn (as the elements of a drawing's colours
// do) must each keep every point through their moves.
TEST(GeomArray, ArraysGrowingInTurnPastTheMappingKeepTheirPoints) {
    constexpr int arrays = 3;
    constexpr uint32_t points = 600000;  // about 19 MB each
    drvx_point *a[arrays] = {};
    uint32_t cap[arrays] = {}, count[arrays] = {};
    for (uint32_t i = 0; i < points; ++i)
        for (int k = 0; k < arrays; ++k) {
            a[k] = drvx_geom_realloc_fast(a[k], count[k] + 1, &cap[k]);
            ASSERT_NE(a[k], nullptr);
            ASSERT_GE(cap[k], count[k] + 1);
            a[k][count[k]++] = drvx_point{double(i), double(k), -double(i), i};
        }
    for (int k = 0; k < arrays; ++k) {
        for (uint32_t i = 0; i < points; ++i)
            if (a[k][i].x != double(i) || a[k][i].y != double(k) || a[k][i].z != -double(i) || a[k][i].flags != i)
                FAIL() << "array " << k << " point " << i;
        drvx_geom_release(a[k]);
    }
}

TEST(GeomArray, AppendNothingToNothingLeavesDestination) {
    drvx_point *dst = drvx_geom_realloc(nullptr, 3);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(drvx_geom_append(dst, 0, nullptr, 0, 0, 0, 0), nullptr);
    drvx_geom_release(dst);  // still ours
}

TEST(GeomArray, AppendWithOffsetChangesOnlyCoordinates) {
    drvx_point src[2] = {{1, 2, 3, DRVX_POINT_PHASE}, {4, 5, 6, DRVX_POINT_LAST | DRVX_POINT_GROUP_END}};
    drvx_point *a = drvx_geom_append(nullptr, 0, src, 2, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    a = drvx_geom_append(a, 2, src, 2, 0, 0, 1);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a[i].flags, src[i].flags);
        EXPECT_EQ(a[i + 2].flags, src[i].flags);
        EXPECT_DOUBLE_EQ(a[i + 2].x, src[i].x);
        EXPECT_DOUBLE_EQ(a[i + 2].y, src[i].y);
        EXPECT_DOUBLE_EQ(a[i + 2].z, src[i].z + 1);
    }
    drvx_geom_release(a);
}

TEST(GeomArray, PairReallocAndNullRelease) {
    drvx_point_pair *p = drvx_geom_pair_realloc(nullptr, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(drvx_geom_pair_realloc(p, 0), nullptr);
    drvx_geom_pair_release(p);
    drvx_geom_pair_release(nullptr);
    drvx_geom_release(nullptr);
}
