/*
 * Tests circles, spirals and dots that are built as arrays of drvx_point. The helpers measure a
 * point's distance from a centre, list the indices that carry DRVX_POINT_LAST, pack a dot record
 * and compare two arrays. The circle and spiral tests check the geometry of a newly returned
 * array. The dot tests append single points or whole shapes to a growing array: the count is
 * passed in and updated, and the returned pointer has to replace the old one, since growing may
 * move the array.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"

namespace {

const drvx_vector3d kOrigin{0, 0, 0};

// Measures in the plane only; z is left out, so tests that care about height compare it
// separately.
double radiusOf(const drvx_point &p, const drvx_vector3d &c) { return std::hypot(p.x - c.x, p.y - c.y); }

// Points flagged DRVX_POINT_LAST, by index.
std::vector<uint32_t> lastFlags(const drvx_point *p, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i)
        if (p[i].flags & DRVX_POINT_LAST) out.push_back(i);
    return out;
}

// A custom dot record with its shape fields packed at bytes 258-279.
std::vector<unsigned char> customDot(uint16_t spiral, uint32_t flags, uint32_t segments, uint32_t radius,
                                     uint32_t inner, uint32_t pitch) {
    // Filling with 0xEE makes a field read from the wrong offset show up as a wrong value instead
    // of a plausible zero. The record size has to be at least 280 for the copies below.
    std::vector<unsigned char> rec(DRVX_CUSTOM_DOT_SIZE, 0xEE);
    std::memcpy(&rec[258], &spiral, 2);
    std::memcpy(&rec[260], &flags, 4);
    std::memcpy(&rec[264], &segments, 4);
    std::memcpy(&rec[268], &radius, 4);
    std::memcpy(&rec[272], &inner, 4);
    std::memcpy(&rec[276], &pitch, 4);
    return rec;
}

// Compares without a tolerance, because both arrays are built from the same shape values. The
// caller first makes sure that each holds at least n points.
void expectSamePoints(const drvx_point *a, const drvx_point *b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].z, b[i].z) << i;
        EXPECT_EQ(a[i].flags, b[i].flags) << i;
    }
}

}  // namespace

TEST(Circle, FullCircleOfFourSegments) {
    uint32_t n = 0;
    drvx_point *c = drvx_geom_create_circle(1, &kOrigin, 0, 360, 4, &n);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(n, 5u);
    // Steps of 90 degrees from the top: top, right, bottom, left, and the top again. Four segments
    // therefore need five points.
    const double expected[5][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(c[i].x, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(c[i].y, expected[i][1], 1e-6) << i;
        EXPECT_EQ(c[i].flags, i == 4 ? DRVX_POINT_LAST : 0u) << i;
    }
    EXPECT_EQ(c[4].x, c[0].x);  // closed exactly
    EXPECT_EQ(c[4].y, c[0].y);
    drvx_geom_release(c);
}

// A closed sweep repeats its start, so two turns of 4 segments give 720 / 90 + 1 = 9 points. An
// open arc leaves out its end: 0 to 90 degrees in steps of 45 gives only 2.
TEST(Circle, CasesTable) {
    struct Case {
        double radius, start, end;
        uint32_t segments;
        uint32_t count;  // 0: no array
        double expectRadius;
        bool closed;
    } cases[] = {
        {1, 0, 90, 8, 2, 1, false},  // arc: points at 0 and 45 degrees only
        {1, 0, 360, 0, 4, 1, true},  // fewer than 3 segments count as 3
        {1, 0, 360, 1, 4, 1, true},
        {1, 0, 360, 2, 4, 1, true},
        {-5, 0, 360, 16, 17, 0.0001, true},  // a radius of 0 or less becomes 0.0001
        {2, 90, 450, 12, 13, 2, true},       // start and end meet after normalising
        {2, -30, 330, 6, 7, 2, true},
        {1, 0, 720, 4, 9, 1, true},             // two turns, still closed
        {3, 360, 0, 10, 11, 3, true},           // backwards full circle
        {1, 10.1, 370.1, 10, 11, 1, true},      // decimal angles still make a full turn
        {1, 0, 5, 8, 0, 0, false},              // shorter than one step: no point
        {1, 45, 45, 8, 0, 0, false},            // no sweep
        {1, 0, 360, 0xFFFFFFFFu, 0, 0, false},  // beyond any sensible size: no point
        {1, 0, 1e300, 8, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "r=" << c.radius << " " << c.start << ".." << c.end << " seg=" << c.segments);
        // A value no case expects, so a call that fails to write the count is noticed, also where
        // the count should be 0.
        uint32_t n = 12345;
        drvx_vector3d centre{3, -4, 7};
        drvx_point *pts = drvx_geom_create_circle(c.radius, &centre, c.start, c.end, c.segments, &n);
        EXPECT_EQ(n, c.count);
        if (c.count == 0) {
            EXPECT_EQ(pts, nullptr);
            // EXPECT lets the loop go on when an array comes back unexpectedly, so the pointer is
            // still released.
            drvx_geom_release(pts);
            continue;
        }
        ASSERT_NE(pts, nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(radiusOf(pts[i], centre), c.expectRadius, 1e-9);
            EXPECT_EQ(pts[i].z, 7);
        }
        // Comparing the whole list also catches a flag set too early, not just one missing at the
        // end.
        EXPECT_EQ(lastFlags(pts, n), std::vector<uint32_t>{n - 1});
        // Exact equality, because a tolerance would hide the rounding gap between the sine and
        // cosine of the start and end angles.
        if (c.closed) {
            EXPECT_EQ(pts[n - 1].x, pts[0].x);
            EXPECT_EQ(pts[n - 1].y, pts[0].y);
        }
        drvx_geom_release(pts);
    }
}

TEST(Circle, ClockwiseFromTheTopAndCountOptional) {
    // Half a turn in steps of 90 degrees gives points at 0 and 90; the end at 180 is left out, so
    // index 1 is the last.
    drvx_point *c = drvx_geom_create_circle(1, &kOrigin, 0, 180, 4, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c[0].y, 1, 1e-9);  // angle 0 is above the centre
    EXPECT_NEAR(c[1].x, 1, 1e-6);  // 90 degrees lies to the right: clockwise
    EXPECT_EQ(c[1].flags, DRVX_POINT_LAST);
    drvx_geom_release(c);
}

TEST(Spiral, InwardFromOuterRadius) {
    uint32_t n = 0;
    drvx_point *s = drvx_geom_create_spiral(0.5, 1, &kOrigin, 0, 0.1, 16, false, false, &n);
    ASSERT_NE(s, nullptr);
    // the turns shrink while each step keeps the outer segment's arc length:
    // about pi (1 - 0.25) / 0.1 of arc in steps of 2 pi / 16
    EXPECT_NEAR(n, 0.75 / 0.1 * 8, 4);
    EXPECT_NEAR(radiusOf(s[0], kOrigin), 1, 1e-12);
    // Starting at infinity lets the outermost point pass the strict comparison in the loop.
    double last = INFINITY;
    for (uint32_t i = 0; i < n; ++i) {
        double r = radiusOf(s[i], kOrigin);
        EXPECT_GT(r, 0.5) << i;
        EXPECT_LT(r, last) << i;  // strictly inward
        last = r;
    }
    // the next radius would not exceed 0.5: the spiral stopped at the right step
    EXPECT_LE(last - 0.1 / 16 * 1 / last, 0.5);
    EXPECT_EQ(lastFlags(s, n), std::vector<uint32_t>{n - 1});
    drvx_geom_release(s);
}

TEST(Spiral, OutwardReverseAndArcLengthSteps) {
    uint32_t n = 0;
    drvx_vector3d c{1, 2, 3};
    drvx_point *s = drvx_geom_create_spiral(0.2, 1, &c, 90, 0.2, 20, true, true, &n);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(radiusOf(s[0], c), 0.2, 1e-12);
    EXPECT_NEAR(s[0].x - c.x, 0.2, 1e-6);  // starts at 90 degrees
    for (uint32_t i = 1; i < n; ++i) {
        EXPECT_GT(radiusOf(s[i], c), radiusOf(s[i - 1], c));
        EXPECT_LT(radiusOf(s[i], c), 1);
        double step = std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
        // At radius 0.2 a step of 0.314 turns by about 1.57 radians, a quarter turn, so chord and
        // arc differ visibly. The tolerance of 0.06 leaves room for that and for the radius
        // growing within the step.
        EXPECT_NEAR(step, 2 * M_PI / 20, 0.06) << i;  // about one outer segment each
        EXPECT_EQ(s[i].z, 3);
    }
    // reverse turns counter-clockwise: from 90 degrees (right) up towards the top
    EXPECT_GT(s[1].y, s[0].y);
    drvx_geom_release(s);
}

TEST(Spiral, NothingToDraw) {
    struct Case {
        double inner, outer, pitch;
        uint32_t segments;
        bool outward;
    } cases[] = {{1, 1, 0.1, 16, false},  {2, 1, 0.1, 16, false},  {1, 1, 0.1, 16, true},
                 {0.5, 1, 0, 16, false},  // no pitch would never end
                 {0.5, 1, -1, 16, false}, {0.5, 1, 0.1, 0, false}, {NAN, 1, 0.1, 16, false}};
    for (const Case &c : cases) {
        // A count other than 0 beforehand proves that the call resets it when it returns no array.
        uint32_t n = 99;
        drvx_point *s =
            drvx_geom_create_spiral(c.inner, c.outer, &kOrigin, 0, c.pitch, c.segments, false, c.outward, &n);
        EXPECT_EQ(s, nullptr) << c.inner << " " << c.outer << " " << c.pitch;
        EXPECT_EQ(n, 0u);
        drvx_geom_release(s);
    }
}

TEST(Spiral, InnerRadiusBelowZeroStopsAtTheCentre) {
    uint32_t n = 0;
    drvx_point *s = drvx_geom_create_spiral(-3, 1, &kOrigin, 0, 0.25, 8, false, false, &n);
    ASSERT_NE(s, nullptr);
    // A loose bound that only shows the spiral ends. An arc of about pi / 0.25 in steps of 2 pi /
    // 8 would need roughly 16 points.
    EXPECT_LT(n, 1000u);
    for (uint32_t i = 0; i < n; ++i) EXPECT_LE(radiusOf(s[i], kOrigin), 1 + 1e-12);
    drvx_geom_release(s);
}

TEST(Dot, SingleDotsExactAndByCapacity) {
    drvx_point *arr = nullptr;
    uint32_t n = 0;
    drvx_vector3d p{1, 2, 3};
    arr = drvx_geom_append_dot(arr, &n, &p, false, nullptr);
    ASSERT_NE(arr, nullptr);
    arr = drvx_geom_append_dot(arr, &n, &p, false, nullptr);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(arr[1].x, 1);
    EXPECT_EQ(arr[1].flags, DRVX_POINT_LAST);
    drvx_geom_release(arr);

    uint32_t cap = 0;
    arr = nullptr;
    n = 0;
    arr = drvx_geom_append_dot_fast(arr, &n, &p, false, nullptr, &cap);
    ASSERT_NE(arr, nullptr);
    // The capacity is the one point needed plus 100 spare.
    EXPECT_EQ(cap, 101u);
    drvx_point *first = arr;
    // These 100 calls bring the count to 101, which fills the capacity exactly; the call after
    // them is the first that has to grow.
    for (int i = 0; i < 100; ++i) arr = drvx_geom_append_dot_fast(arr, &n, &p, false, nullptr, &cap);
    EXPECT_EQ(arr, first);  // no reallocation while the capacity suffices
    EXPECT_EQ(n, 101u);
    arr = drvx_geom_append_dot_fast(arr, &n, &p, false, nullptr, &cap);
    EXPECT_EQ(cap, 102u + 100u);
    drvx_geom_release(arr);
}

TEST(Dot, ShapesCircleAndSpiral) {
    drvx_vector3d at{10, 20, 1};
    // The fields are spiral, flags, segments, radius, inner radius and pitch, with lengths in
    // micrometres.
    drvx_dot_shape circle{0, 0, 6, 500, 0, 0};
    drvx_point start{0, 0, 0, DRVX_POINT_LAST};
    // An existing flagged point shows that appending a shape adds behind the old content and
    // leaves its end flag set.
    drvx_point *arr = drvx_geom_append(nullptr, 0, &start, 1, 0, 0, 0);
    uint32_t n = 1;
    arr = drvx_geom_append_dot(arr, &n, &at, true, &circle);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(n, 1u + 7u);
    for (uint32_t i = 1; i < n; ++i) EXPECT_NEAR(radiusOf(arr[i], at), 0.5, 1e-9);  // micrometres to mm
    EXPECT_EQ(lastFlags(arr, n), (std::vector<uint32_t>{0, 7}));

    drvx_dot_shape spiral{1, DRVX_DOT_SHAPE_OUTWARD, 12, 400, 100, 50};
    uint32_t before = n;
    arr = drvx_geom_append_dot(arr, &n, &at, true, &spiral);
    ASSERT_NE(arr, nullptr);
    ASSERT_GT(n, before);
    // Outward spirals begin at the inner radius, here 100 micrometres, and stay below the outer
    // one of 400.
    EXPECT_NEAR(radiusOf(arr[before], at), 0.1, 1e-9);
    for (uint32_t i = before; i < n; ++i) EXPECT_LT(radiusOf(arr[i], at), 0.4);

    // a shape that yields nothing (or would be absurdly large) leaves the array as it is
    drvx_dot_shape huge{0, 0, 0xFFFFFFFFu, 100, 0, 0};
    uint32_t before2 = n;
    // The result is compared and not assigned: the old pointer has to stay valid, as it is used
    // again and released once at the end.
    EXPECT_EQ(drvx_geom_append_dot(arr, &n, &at, true, &huge), arr);
    EXPECT_EQ(n, before2);
    // The inner radius of 200 exceeds the outer one of 100, so an inward spiral has no first
    // point.
    drvx_dot_shape empty{1, 0, 12, 100, 200, 50};
    uint32_t had = n;
    drvx_point *same = drvx_geom_append_dot(arr, &n, &at, true, &empty);
    EXPECT_EQ(same, arr);
    EXPECT_EQ(n, had);
    drvx_geom_release(arr);
}

TEST(Dot, ReverseShapeRunsTheOtherWay) {
    drvx_dot_shape fwd{0, 0, 8, 1000, 0, 0}, rev{0, DRVX_DOT_SHAPE_REVERSE, 8, 1000, 0, 0};
    uint32_t nf = 0, nr = 0, capF = 0;
    drvx_point *f = drvx_geom_append_dot_fast(nullptr, &nf, &kOrigin, true, &fwd, &capF);
    drvx_point *r = drvx_geom_append_dot(nullptr, &nr, &kOrigin, true, &rev);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(nf, 9u);
    ASSERT_EQ(nr, nf);
    // Nine points needed plus 100 spare: the reserve is added to the size of the whole shape, not
    // to a single dot.
    EXPECT_EQ(capF, 109u);
    for (uint32_t i = 0; i < nf; ++i) {
        // Both circles start and end at the top, so reversing the direction gives the same points
        // in opposite order.
        EXPECT_NEAR(r[i].x, f[nf - 1 - i].x, 1e-6) << i;
        EXPECT_NEAR(r[i].y, f[nf - 1 - i].y, 1e-6) << i;
    }
    EXPECT_NEAR(r[1].x, -std::sqrt(0.5), 1e-6);  // first step goes left: counter-clockwise
    drvx_geom_release(f);
    drvx_geom_release(r);
}

TEST(Dot, CustomDotRecordPackedFields) {
    // Each field gets a different value, so two fields swapped while unpacking cannot go
    // unnoticed. Both direction bits together make the 3 expected below.
    auto rec = customDot(1, DRVX_DOT_SHAPE_REVERSE | DRVX_DOT_SHAPE_OUTWARD, 10, 310, 50, 125);
    drvx_dot_shape s;
    drvx_geom_get_custom_dot_shape(rec.data(), &s);
    EXPECT_EQ(s.spiral, 1);
    EXPECT_EQ(s.flags, 3u);
    EXPECT_EQ(s.segments, 10u);
    EXPECT_EQ(s.radius, 310u);
    EXPECT_EQ(s.inner_radius, 50u);
    EXPECT_EQ(s.pitch, 125u);

    // the record-based functions give the same points as the shape itself
    uint32_t n1 = 0, n2 = 0, cap = 0;
    drvx_point *a = drvx_geom_append_dot(nullptr, &n1, &kOrigin, true, &s);
    drvx_point *b = drvx_geom_append_dot2(nullptr, &n2, &kOrigin, true, rec.data());
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(n1, n2);
    expectSamePoints(a, b, n1);
    uint32_t n3 = 0;
    drvx_point *c = drvx_geom_append_dot_fast2(nullptr, &n3, &kOrigin, true, rec.data(), &cap);
    ASSERT_EQ(n3, n1);
    expectSamePoints(a, c, n1);
    // unshaped: one dot, the record not read
    c = drvx_geom_append_dot_fast2(c, &n3, &kOrigin, false, nullptr, &cap);
    // The array and capacity from the shaped call are carried on, so the plain dot lands at index
    // n1, right behind the shape.
    EXPECT_EQ(n3, n1 + 1);
    EXPECT_EQ(c[n1].flags, DRVX_POINT_LAST);
    drvx_geom_release(a);
    drvx_geom_release(b);
    drvx_geom_release(c);
}
