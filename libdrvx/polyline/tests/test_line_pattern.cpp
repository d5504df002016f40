#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line_pattern.h"
#include "point_helpers.h"

using helpers::expectPoints;
using helpers::L;
using helpers::P;

namespace {

struct Result {
    drvx_point *pts;
    uint32_t count;
    ~Result() { drvx_geom_release(pts); }
};

Result pattern2(const std::vector<P> &in, double d, double phase, int mode, const drvx_dot_shape *shape = nullptr) {
    drvx_point *a = helpers::own(in);
    uint32_t n = uint32_t(in.size());
    drvx_point *r = drvx_line_to_pattern2(a, &n, d, phase, mode, shape);
    return {r, n};
}

Result pattern3(const std::vector<P> &in, double d, int mode, const void *dot = nullptr) {
    drvx_point *a = helpers::own(in);
    uint32_t n = uint32_t(in.size());
    drvx_point *r = drvx_line_to_pattern3(a, &n, d, 0, mode, dot);
    return {r, n};
}

const std::vector<P> kThree = {{0, 0, 0, 0}, {3, 0, 0, L}};

}  // namespace

TEST(LinePattern, KindsOnOneSegment) {
    struct Case {
        const char *name;
        int mode;
        std::vector<P> out;
    } cases[] = {
        {"dots", DRVX_PATTERN_DOTS, {{1, 0, 0, L}, {2, 0, 0, L}, {3, 0, 0, L}}},
        {"dashes", DRVX_PATTERN_DASHES, {{1, 0, 0, 0}, {2, 0, 0, L}, {3, 0, 0, L}}},
        {"points", DRVX_PATTERN_POINTS, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, L}}},
        {"points keeping ends",
         DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS,
         {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, L}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Result r = pattern2(kThree, 1, 0, c.mode);
        expectPoints(r.pts, r.count, c.out);
    }
}

TEST(LinePattern, DashAlternationRunsOnAcrossPolylines) {
    Result r = pattern2({{0, 0, 0, 0}, {3, 0, 0, L}, {0, 5, 0, 0}, {2, 5, 0, L}}, 1, 0, DRVX_PATTERN_DASHES);
    // The first dot of the second polyline is the fourth of the call: it
    // ends a dash of its own.
    expectPoints(r.pts, r.count, {{1, 0, 0, 0}, {2, 0, 0, L}, {3, 0, 0, L}, {1, 5, 0, L}, {2, 5, 0, L}});
}

TEST(LinePattern, ResamplingKeepsFirstPointAndSegmentEnds) {
    Result r = pattern3({{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 1, 0, L}}, 2, DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS);
    expectPoints(r.pts, r.count, {{0, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {5, 1, 0, L}});
}

TEST(LinePattern, ResamplingALongPolylineSplitsEverySegment) {
    // A zig-zag of 40 segments of 5 mm: every piece of the result must be at
    // most 2 mm long, also on the last segments.
    std::vector<P> zig;
    for (int i = 0; i <= 40; ++i) zig.push_back({i * 3.0, (i % 2) * 4.0, 0, i == 40 ? L : 0u});
    Result r = pattern3(zig, 2, DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS);
    ASSERT_GT(r.count, 100u);
    for (uint32_t i = 0; i + 1 < r.count; ++i) {
        const double dx = r.pts[i + 1].x - r.pts[i].x, dy = r.pts[i + 1].y - r.pts[i].y;
        EXPECT_LE(std::hypot(dx, dy), 2.0 + 1e-9) << i;
    }
    EXPECT_EQ(r.pts[r.count - 1].x, 120.0);
}

TEST(LinePattern, PairedKinds) {
    Result r = pattern2({{0, 0, 0, 0}, {10, 0, 0, L}}, 2, 0, DRVX_PATTERN_DOT_PAIRS);
    expectPoints(r.pts, r.count, {{2, 0, 0, L}, {3, 0, 0, L}, {5, 0, 0, L}, {6, 0, 0, L}, {8, 0, 0, L}, {9, 0, 0, L}});
}

TEST(LinePattern, ShapesAtEveryDot) {
    // A circle of radius 0.5 mm with 4 segments: 5 points a dot.
    drvx_dot_shape shape{};
    shape.radius = 500;
    shape.segments = 4;
    Result r = pattern2(kThree, 1, 0, DRVX_PATTERN_SHAPES, &shape);
    ASSERT_EQ(r.count, 15u);
    for (int dot = 0; dot < 3; ++dot) {
        const drvx_point *c = r.pts + 5 * dot;
        EXPECT_NEAR(c[0].x, dot + 1.0, 1e-6);
        EXPECT_NEAR(c[0].y, 0.5, 1e-6);
        EXPECT_EQ(c[4].flags, L);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::hypot(c[i].x - (dot + 1), c[i].y), 0.5, 1e-6);
    }

    // The same shape read from a custom dot record.
    unsigned char record[DRVX_CUSTOM_DOT_SIZE] = {};
    const uint16_t spiral = 0;
    const uint32_t fields[5] = {0, 4, 500, 0, 0};
    std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET, &spiral, 2);
    std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 2, fields, sizeof fields);
    Result viaRecord = pattern3(kThree, 1, DRVX_PATTERN_SHAPES, record);
    ASSERT_EQ(viaRecord.count, r.count);
    for (uint32_t i = 0; i < r.count; ++i) EXPECT_EQ(viaRecord.pts[i].y, r.pts[i].y);

    // Without a shape no dot can be made.
    Result none = pattern2(kThree, 1, 0, DRVX_PATTERN_SHAPES, nullptr);
    EXPECT_EQ(none.pts, nullptr);
    EXPECT_EQ(none.count, 0u);
}

TEST(LinePattern, RasterAlignment) {
    // g = 0.3 and a start at y = 1.0 running upwards: c = -0.1, so the dots
    // sit on multiples of 0.3.
    Result r = pattern2({{0, 1.0, 0, 0}, {0, 2.0, 0, L}}, 0.3, 0, DRVX_PATTERN_POINTS | DRVX_PATTERN_ALIGN_Y);
    ASSERT_EQ(r.count, 3u);
    const double ys[3] = {1.2, 1.5, 1.8};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.pts[i].y, ys[i], 1e-9);

    // Every segment of an aligned polyline has its dots on the raster, the
    // later ones as well as the first.
    Result two = pattern2({{0.25, 0, 0, 0}, {4.25, 0, 0, 0}, {4.25, 0, 3.5, L}}, 1, 0,
                          DRVX_PATTERN_POINTS | DRVX_PATTERN_ALIGN_X);
    int onFirst = 0, onSecond = 0;
    for (uint32_t i = 0; i < two.count; ++i) {
        if (two.pts[i].z == 0) {
            ++onFirst;
            EXPECT_NEAR(two.pts[i].x, std::round(two.pts[i].x), 1e-9);
        } else {
            ++onSecond;
        }
    }
    EXPECT_EQ(onFirst, 4);  // 1, 2, 3, 4
    EXPECT_GE(onSecond, 3);

    // A phase step at a flagged point shifts the raster of what follows.
    Result shifted = pattern2({{10, 0, 0, 0}, {10, 0, 1, DRVX_POINT_PHASE | L}, {0, 5, 0, 0}, {4, 5, 0, L}}, 1, 0.25,
                              DRVX_PATTERN_POINTS | DRVX_PATTERN_ALIGN_X);
    std::vector<double> xs;
    for (uint32_t i = 0; i < shifted.count; ++i)
        if (shifted.pts[i].y == 5) xs.push_back(shifted.pts[i].x);
    ASSERT_EQ(xs.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xs[i], 1.25 + i, 1e-9);
}

TEST(LinePattern, ModeZeroAndArraysWithoutEnds) {
    drvx_point *a = helpers::own(kThree);
    uint32_t n = 2;
    EXPECT_EQ(drvx_line_to_pattern(a, &n, 1, 0, nullptr), a);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(drvx_line_to_pattern(a, &n, 0, DRVX_PATTERN_DOTS, nullptr), a);  // no distance
    EXPECT_EQ(n, 2u);
    drvx_geom_release(a);

    // Without DRVX_POINT_LAST nothing is produced and the input is released.
    Result open = pattern2({{0, 0, 0, 0}, {3, 0, 0, 0}}, 1, 0, DRVX_PATTERN_DOTS);
    EXPECT_EQ(open.pts, nullptr);
    EXPECT_EQ(open.count, 0u);
}

// A circle of many segments, each shorter than the dot distance, places no
// dot on them; a long segment behind them gets its dots as ever. (What the
// short segments cost: BM_DotsAfterManyShortSegments in drvx_slice_bench.)
TEST(LinePattern, ManyShortSegmentsPlaceNoDot) {
    const int segments = 100000;
    const double radius = 1000;
    std::vector<P> circle;
    for (int i = 0; i <= segments; ++i) {
        const double a = 2 * M_PI * i / segments;
        circle.push_back({radius * std::cos(a), radius * std::sin(a), 0, 0});
    }
    circle.push_back({radius + 3, 0, 0, L});
    Result r = pattern2(circle, 1, 0, DRVX_PATTERN_DOTS);
    expectPoints(r.pts, r.count, {{radius + 1, 0, 0, L}, {radius + 2, 0, 0, L}, {radius + 3, 0, 0, L}});
}
