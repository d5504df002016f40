/*
 * Checks crossings, rectangle cuts, dot spacing and the small vector helpers on segments whose
 * results can be worked out by hand. Several tests run a table of cases through one call, and
 * others set flags and heights to values that would show up if they leaked into the result. Arrays
 * returned by the cut belong to the test, which releases them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"

namespace {

// Plain points default to height 0 and no flags, so a case names only what it is about.
drvx_point P(double x, double y, double z = 0, uint32_t flags = 0) { return drvx_point{x, y, z, flags}; }

const drvx_rect kUnit{-1, 1, 0, 1, -1, 0};  // left, top, z, right, bottom, z

}  // namespace

TEST(LineCrossing, BoundedAndUnbounded) {
    drvx_point a1 = P(0, 0), a2 = P(10, 0), out;
    drvx_point b1 = P(5, -5), b2 = P(5, 5);
    ASSERT_EQ(drvx_line_get_crossing(&a1, &a2, false, &b1, &b2, false, &out), DRVX_CROSSING_INSIDE);
    EXPECT_DOUBLE_EQ(out.x, 5);
    EXPECT_DOUBLE_EQ(out.y, 0);

    // The line x = 15 lies past the end of a at 10, so it is hit only once a is unbounded.
    drvx_point c1 = P(15, -5), c2 = P(15, 5);
    EXPECT_EQ(drvx_line_get_crossing(&a1, &a2, false, &c1, &c2, false, &out), DRVX_CROSSING_OUTSIDE);
    ASSERT_EQ(drvx_line_get_crossing(&a1, &a2, true, &c1, &c2, false, &out), DRVX_CROSSING_INSIDE);
    EXPECT_DOUBLE_EQ(out.x, 15);
    EXPECT_DOUBLE_EQ(out.y, 0);
    // b bounded too: a crossing beyond b's end is outside
    drvx_point d1 = P(5, 1), d2 = P(5, 5);
    // Segment d starts at y = 1 and misses the x axis until it is unbounded as well.
    EXPECT_EQ(drvx_line_get_crossing(&a1, &a2, true, &d1, &d2, false, &out), DRVX_CROSSING_OUTSIDE);
    EXPECT_EQ(drvx_line_get_crossing(&a1, &a2, true, &d1, &d2, true, &out), DRVX_CROSSING_INSIDE);
}

TEST(LineCrossing, ParallelAndCollinear) {
    struct Case {
        drvx_point a1, a2, b1, b2;
        int expected;
    } cases[] = {
        {P(0, 0), P(10, 0), P(0, 0.00004), P(10, 0.00004), DRVX_CROSSING_COLLINEAR},  // same on the grid
        {P(0, 0), P(10, 0), P(0, 1), P(10, 1), DRVX_CROSSING_PARALLEL},
        {P(0, 0), P(10, 10), P(20, 20), P(30, 30), DRVX_CROSSING_COLLINEAR},
        {P(3, 0), P(3, 10), P(3, 20), P(3, 30), DRVX_CROSSING_COLLINEAR},  // both vertical
        {P(3, 0), P(3, 10), P(4, 0), P(4, 10), DRVX_CROSSING_PARALLEL},
    };
    for (const Case &c : cases) {
        // The sevens and the full flag word are markers: x must keep its value, while the flags
        // must be replaced even when there is no crossing.
        drvx_point out = P(7, 7, 7, 0xFFFF);
        EXPECT_EQ(drvx_line_get_crossing(&c.a1, &c.a2, false, &c.b1, &c.b2, false, &out), c.expected);
        EXPECT_EQ(out.x, 7);  // only the flags are written
        EXPECT_EQ(out.flags, 0u);
    }
}

TEST(LineCrossing, ZAlongAOnlyAndPropagateFlag) {
    // The heights of b would give 0 at the middle, while those of a give 5, which shows whose
    // height is taken. The last-point bit on a2 must not reach the result.
    drvx_point a1 = P(0, 0, 0, DRVX_POINT_PROPAGATE), a2 = P(10, 0, 10, DRVX_POINT_PROPAGATE | DRVX_POINT_LAST);
    drvx_point b1 = P(5, -5, 100, DRVX_POINT_PROPAGATE), b2 = P(5, 5, -100, DRVX_POINT_PROPAGATE), out;
    ASSERT_EQ(drvx_line_get_crossing(&a1, &a2, false, &b1, &b2, false, &out), DRVX_CROSSING_INSIDE);
    EXPECT_DOUBLE_EQ(out.z, 5);
    EXPECT_EQ(out.flags, DRVX_POINT_PROPAGATE);
    // One end without the bit is enough to clear it.
    b2.flags = 0;
    drvx_line_get_crossing(&a1, &a2, false, &b1, &b2, false, &out);
    EXPECT_EQ(out.flags, 0u);
    // a vertical, b sloped
    drvx_point v1 = P(2, -10, 1), v2 = P(2, 10, 1), s1 = P(0, 0), s2 = P(4, 4);
    // Here x comes from the upright segment and y from the line y = x; the height is the constant
    // 1 of the first segment.
    ASSERT_EQ(drvx_line_get_crossing(&v1, &v2, false, &s1, &s2, false, &out), DRVX_CROSSING_INSIDE);
    EXPECT_DOUBLE_EQ(out.x, 2);
    EXPECT_DOUBLE_EQ(out.y, 2);
    EXPECT_DOUBLE_EQ(out.z, 1);
}

TEST(LineInnerPart, SegmentsAgainstUnitRectangle) {
    struct Case {
        drvx_point a, b;
        bool expectSome;
        drvx_point first, second;
    } cases[] = {
        {P(-5, 0), P(5, 0), true, P(-1, 0), P(1, 0)},
        {P(5, 0), P(-5, 0), true, P(1, 0), P(-1, 0)},
        {P(0, 0, 0, DRVX_POINT_LAST), P(5, 0), true, P(0, 0), P(1, 0)},
        {P(5, 0), P(0, 0), true, P(1, 0), P(0, 0)},
        {P(0, -5), P(0, 5), true, P(0, -1), P(0, 1)},
        {P(-5, 1), P(5, 1), true, P(-1, 1), P(1, 1)},    // along the top edge
        {P(0, 0), P(3, 3), true, P(0, 0), P(1, 1)},      // leaves through a corner
        {P(-3, -3), P(3, 3), true, P(-1, -1), P(1, 1)},  // diagonal through two corners
        {P(-5, 3), P(5, 3), false, {}, {}},              // wholly above
        {P(-5, -5), P(-2, 5), false, {}, {}},            // passes beside the rectangle
        {P(-3, 0), P(0, 3), false, {}, {}},              // cuts the corner region outside
    };
    // The diagonal through both corners meets all four edges, giving (-1,-1) twice and (1,1)
    // twice, so a wrong choice would collapse the part to a point. The segment from (-3,0) to
    // (0,3) passes the quick rejection and fails only because it touches no edge.
    for (const Case &c : cases) {
        drvx_point *part = drvx_line_get_inner_part(&c.a, &c.b, &kUnit);
        SCOPED_TRACE(::testing::Message() << "(" << c.a.x << "," << c.a.y << ")->(" << c.b.x << "," << c.b.y << ")");
        if (!c.expectSome) {
            EXPECT_EQ(part, nullptr);
            // EXPECT_EQ carries on after a failure, so a part returned by mistake is still
            // released.
            drvx_geom_release(part);
            continue;
        }
        // ASSERT_NE ends the test here on null, before the part is read.
        ASSERT_NE(part, nullptr);
        EXPECT_NEAR(part[0].x, c.first.x, 1e-12);
        EXPECT_NEAR(part[0].y, c.first.y, 1e-12);
        EXPECT_NEAR(part[1].x, c.second.x, 1e-12);
        EXPECT_NEAR(part[1].y, c.second.y, 1e-12);
        EXPECT_EQ(part[0].flags & DRVX_POINT_LAST, 0u);
        EXPECT_EQ(part[1].flags & DRVX_POINT_LAST, DRVX_POINT_LAST);
        // the part lies in the rectangle and runs the same way as a->b
        for (int i = 0; i < 2; ++i) {
            EXPECT_GE(part[i].x, -1 - 1e-12);
            EXPECT_LE(part[i].x, 1 + 1e-12);
            EXPECT_GE(part[i].y, -1 - 1e-12);
            EXPECT_LE(part[i].y, 1 + 1e-12);
        }
        // The dot product of the part and the input is not negative when both run the same way; 0
        // admits a part of no length.
        EXPECT_GE((part[1].x - part[0].x) * (c.b.x - c.a.x) + (part[1].y - part[0].y) * (c.b.y - c.a.y), 0);
        drvx_geom_release(part);
    }
}

// With both ends inside, the points are copied as they are, so the second one does not gain the
// last-point bit that a cut part gets.
TEST(LineInnerPart, BothInsideKeepsFlags) {
    drvx_point a = P(0, 0, 1, DRVX_POINT_PHASE), b = P(0.5, 0.5, 2, DRVX_POINT_GROUP_END);
    drvx_point *part = drvx_line_get_inner_part(&a, &b, &kUnit);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part[0].flags, DRVX_POINT_PHASE);
    EXPECT_EQ(part[1].flags, DRVX_POINT_GROUP_END);
    EXPECT_EQ(part[1].z, 2);
    drvx_geom_release(part);
}

TEST(LineInnerPart, CrossingZInterpolatedAndFlagsCleared) {
    drvx_point a = P(-3, 0, 0, DRVX_POINT_PROPAGATE), b = P(1, 0, 4, DRVX_POINT_PROPAGATE);
    // The right side is at 2, so b at x = 1 is inside and only the left edge cuts.
    drvx_rect r{-1, 1, 0, 2, -1, 0};
    drvx_point *part = drvx_line_get_inner_part(&a, &b, &r);
    ASSERT_NE(part, nullptr);
    EXPECT_DOUBLE_EQ(part[0].x, -1);
    // Height rises from 0 to 4 over 4 mm, and the cut lies 2 mm along, hence 2.
    EXPECT_DOUBLE_EQ(part[0].z, 2);
    EXPECT_EQ(part[0].flags, 0u);  // a crossing point carries no flags
    EXPECT_EQ(part[1].flags, DRVX_POINT_PROPAGATE | DRVX_POINT_LAST);
    drvx_geom_release(part);
}

TEST(LineDots, CountAndPlacement) {
    drvx_point a = P(0, 0), b = P(10, 0), out;
    // 10 / 3 is rounded up to 4. An exact division such as 10 / 2 gives 5, which is not raised to
    // include a dot on the far end.
    EXPECT_EQ(drvx_line_get_dot_num(&a, &b, 3, 0), 4);
    EXPECT_EQ(drvx_line_get_dot_num(&a, &b, 2, 0), 5);
    EXPECT_EQ(drvx_line_get_dot_num(nullptr, &b, 3, 7), 3);  // no segment: length 0
    EXPECT_EQ(drvx_line_get_dot_num(&a, &b, 0, 0), 0);       // no spacing, no dots
    // The quotient is far beyond int32_t and must be capped, not wrapped.
    EXPECT_EQ(drvx_line_get_dot_num(&a, &b, 1e-300, 0), INT32_MAX);

    drvx_point fa = P(1, 2, 3, DRVX_POINT_LAST), fb = P(1, 12, 3);
    EXPECT_TRUE(drvx_line_get_dot(&fa, &fb, 2, 0, &out, 0));
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);
    EXPECT_EQ(out.flags, 0u);
    // The dot lies 2 * 3 + 0.5 = 6.5 mm along, so y is 2 + 6.5 = 8.5.
    EXPECT_TRUE(drvx_line_get_dot(&fa, &fb, 2, 3, &out, 0.5));
    EXPECT_DOUBLE_EQ(out.y, 8.5);
    // Index 6 is 12 mm along a 10 mm segment: the call returns false but still writes the point.
    EXPECT_FALSE(drvx_line_get_dot(&fa, &fb, 2, 6, &out, 0));
    EXPECT_DOUBLE_EQ(out.y, 14);
}

TEST(LineVectors, SnapAndCompaction) {
    // The difference of 5e-8 is below the 1e-7 limit, so the 2-D form gives exactly 0, while the
    // 3-D form below keeps it.
    drvx_vector2d a{1, 1}, b{1 + 5e-8, 3}, v;
    drvx_line_to_vector2d(&a, &b, &v);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 2);
    drvx_vector3d c{1, 1, 1}, d{1 + 5e-8, 3, 0}, w;
    drvx_line_to_vector3d(&c, &d, &w);
    EXPECT_NE(w.x, 0);
    EXPECT_EQ(w.z, -1);
    // Sides 3 and 4 give 5 in the plane; a height difference of 12 then gives 13 in space.
    drvx_point p1 = P(0, 0), p2 = P(3, 4);
    EXPECT_DOUBLE_EQ(drvx_line_get_length(&p1, &p2, true), 5);
    p2.z = 12;
    EXPECT_DOUBLE_EQ(drvx_line_get_length(&p1, &p2, false), 13);

    // The fourth point carries the removed and the last bit together and must still go, which
    // leaves x = 0, 2 and 4 in their old order.
    drvx_point arr[5] = {P(0, 0), P(1, 0, 0, DRVX_POINT_REMOVED), P(2, 0, 0, DRVX_POINT_LAST),
                         P(3, 0, 0, DRVX_POINT_REMOVED | DRVX_POINT_LAST), P(4, 0, 0, DRVX_POINT_LAST)};
    uint32_t n = 5;
    EXPECT_EQ(drvx_line_rem_unused_vertices(arr, &n), arr);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(arr[0].x, 0);
    EXPECT_EQ(arr[1].x, 2);
    EXPECT_EQ(arr[1].flags, DRVX_POINT_LAST);
    EXPECT_EQ(arr[2].x, 4);
    // An empty count returns the same array and leaves the count at 0.
    uint32_t zero = 0;
    EXPECT_EQ(drvx_line_rem_unused_vertices(arr, &zero), arr);
    EXPECT_EQ(zero, 0u);
}
