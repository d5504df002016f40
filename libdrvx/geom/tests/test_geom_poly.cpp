#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"

namespace {

drvx_point P(double x, double y, double z = 0, uint32_t flags = 0) { return drvx_point{x, y, z, flags}; }
const uint32_t L = DRVX_POINT_LAST;

const drvx_rect kUnit{-1, 1, 0, 1, -1, 0};  // left, top, z, right, bottom, z

double shoelace(const std::vector<drvx_point> &ring) {
    double a = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return std::fabs(a) / 2;
}

// Sum of the areas of the triangles of a cover, with its shape checked.
double coverArea(const drvx_point *t, uint32_t n) {
    EXPECT_EQ(n % 4, 0u);
    double sum = 0;
    for (uint32_t i = 0; i + 3 < n; i += 4) {
        EXPECT_EQ(t[i].flags, 0u);
        EXPECT_EQ(t[i + 1].flags, 0u);
        EXPECT_EQ(t[i + 2].flags, 0u);
        EXPECT_EQ(t[i + 3].flags, DRVX_POINT_LAST);
        EXPECT_EQ(t[i + 3].x, t[i].x);
        EXPECT_EQ(t[i + 3].y, t[i].y);
        sum += shoelace({t[i], t[i + 1], t[i + 2]});
    }
    return sum;
}

bool isInputPoint(const drvx_point &p, const std::vector<drvx_point> &in) {
    for (const drvx_point &q : in)
        if (p.x == q.x && p.y == q.y && p.z == q.z) return true;
    return false;
}

}  // namespace

TEST(PointInRect, InsideEdgeOutside) {
    struct Case {
        double x, y;
        int expected;
    } cases[] = {
        {5, 0, DRVX_RECT_INSIDE},
        {0, 0.5, DRVX_RECT_ON_EDGE},  // on the left edge
        {10, -1, DRVX_RECT_ON_EDGE},  // a corner
        {3, 1, DRVX_RECT_ON_EDGE},    // on the top edge
        {0, 5, DRVX_RECT_OUTSIDE},    // lines up with the left edge, far above it
        {-20, 1, DRVX_RECT_OUTSIDE},  // lines up with the top edge, far to the left
        {10, -1.0000001, DRVX_RECT_OUTSIDE},
        {11, 0, DRVX_RECT_OUTSIDE},
    };
    for (const Case &c : cases) {
        drvx_vector2d p{c.x, c.y};
        // (p, top, left, bottom, right)
        EXPECT_EQ(drvx_geom_point_in_rect(&p, 1, 0, -1, 10), c.expected) << c.x << "," << c.y;
    }
}

TEST(PointInPolygon, EvenOddWithEdges) {
    const drvx_point square[4] = {P(0, 0), P(1, 0), P(1, 1), P(0, 1, 0, L)};
    struct Case {
        double x, y;
        int n;
        bool expected;
    } cases[] = {
        {0.5, 0.5, 4, true},  {0.5, 0.5, 2, false},  {0, 0.5, 4, true},  // left edge counts as inside
        {1, 0.5, 4, false},                                              // right edge as outside
        {1.5, 0.5, 4, false}, {0.5, -0.1, 4, false}, {0.9, 0.8, 3, true}, {0.1, 0.8, 3, false},
    };
    for (const Case &c : cases) {
        drvx_vector2d p{c.x, c.y};
        EXPECT_EQ(drvx_geom_point_in_polygon(&p, square, c.n), c.expected) << c.x << "," << c.y << " n=" << c.n;
    }
    // a ring with a hole made by a doubled-back bridge still follows even-odd
    const drvx_point withHole[10] = {P(0, 0), P(4, 0), P(4, 4), P(0, 4), P(0, 0),
                                     P(1, 1), P(1, 3), P(3, 3), P(3, 1), P(1, 1)};
    drvx_vector2d inHole{2, 2}, inRing{0.5, 2};
    EXPECT_FALSE(drvx_geom_point_in_polygon(&inHole, withHole, 10));
    EXPECT_TRUE(drvx_geom_point_in_polygon(&inRing, withHole, 10));
}

TEST(PointHeight, PlaneVerticesAndDegenerateTriangles) {
    const drvx_point tri[3] = {P(0, 0, 0), P(10, 0, 10), P(0, 10, 20)};
    struct Case {
        drvx_point p;
        double z;
    } cases[] = {
        {P(5, 0), 5},         {P(0, 5), 10}, {P(2, 3), 2 + 6}, {P(10, 0, 10.00001), 10},  // at a vertex
        {P(20, 20), 20 + 40},                                                             // the plane goes on outside
    };
    for (const Case &c : cases) {
        double z = NAN;
        EXPECT_EQ(drvx_geom_point_height(&c.p, tri, &z), 1);
        EXPECT_NEAR(z, c.z, 1e-9) << c.p.x << "," << c.p.y;
    }
    const drvx_point flat[3] = {P(0, 0, 3), P(5, 5, 3), P(1, 1, 3)};
    double z = 0;
    drvx_point anywhere = P(100, -100);
    drvx_geom_point_height(&anywhere, flat, &z);
    EXPECT_EQ(z, 3);

    // Collinear in x/y with different heights: the nearest corner's height.
    const drvx_point line[3] = {P(0, 0, 1), P(10, 0, 2), P(5, 0, 3)};
    struct Near {
        drvx_point p;
        double z;
    } nearCases[] = {{P(1, 3), 1}, {P(9, -2), 2}, {P(5.5, 0), 3}};
    for (const Near &c : nearCases) {
        z = NAN;
        EXPECT_EQ(drvx_geom_point_height(&c.p, line, &z), 1);
        EXPECT_EQ(z, c.z) << c.p.x;
    }
    const drvx_point point[3] = {P(2, 2, 1), P(2, 2, 5), P(2, 2, 9)};
    drvx_point off = P(7, 7);
    z = NAN;
    drvx_geom_point_height(&off, point, &z);
    EXPECT_EQ(z, 1);
}

TEST(TranslateScale, InPlaceKeepingFlags) {
    drvx_point pts[3] = {P(1, 2, 3, DRVX_POINT_PHASE), P(-1, 0, 5), P(4, 4, 4, L)};
    drvx_geom_translate(pts, 3, 1, -2, 0.5);
    EXPECT_EQ(pts[0].x, 2);
    EXPECT_EQ(pts[0].y, 0);
    EXPECT_EQ(pts[2].z, 4.5);
    drvx_geom_scale(pts, 3, 2, 3, -1);
    EXPECT_EQ(pts[1].x, 0);
    EXPECT_EQ(pts[1].y, -6);
    EXPECT_EQ(pts[1].z, -5.5);
    EXPECT_EQ(pts[0].flags, DRVX_POINT_PHASE);
    EXPECT_EQ(pts[2].flags, L);
    drvx_geom_translate(nullptr, 3, 1, 1, 1);
    drvx_geom_scale(nullptr, 3, 1, 1, 1);
}

TEST(InnerPart, SegmentsAndJoins) {
    // A segment across the rectangle; a segment wholly outside adds nothing.
    const drvx_point across[4] = {P(-5, 0), P(5, 0, 0, L), P(-5, 5), P(5, 5, 0, L)};
    uint32_t n = 0;
    drvx_point *r = drvx_geom_get_inner_part(across, 4, &kUnit, &n, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 2u);
    EXPECT_DOUBLE_EQ(r[0].x, -1);
    EXPECT_DOUBLE_EQ(r[1].x, 1);
    EXPECT_EQ(r[0].flags, 0u);
    EXPECT_EQ(r[1].flags, L);
    drvx_geom_release(r);

    // A polyline going in and out twice gives two polylines; the inside
    // segments join into one run.
    const drvx_point zigzag[5] = {P(-2, 0), P(0, 0.5), P(0.5, -0.5), P(2, 0), P(3, 3, 0, L)};
    r = drvx_geom_get_inner_part(zigzag, 5, &kUnit, &n, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 4u);
    EXPECT_DOUBLE_EQ(r[0].x, -1);
    EXPECT_EQ(r[1].x, 0);
    EXPECT_EQ(r[1].flags, 0u);  // joined: the end flag went
    EXPECT_EQ(r[2].x, 0.5);
    EXPECT_DOUBLE_EQ(r[3].x, 1);
    EXPECT_EQ(r[3].flags, L);
    drvx_geom_release(r);

    // Dots: kept with their flags when inside; offsets apply before the test.
    const drvx_point dots[3] = {P(0, 0, 0, L), P(3, 0, 0, L | DRVX_POINT_PHASE), P(9, 9, 0, L)};
    r = drvx_geom_get_inner_part(dots, 3, &kUnit, &n, -2.5, 0, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].x, 0.5);
    EXPECT_EQ(r[0].z, 1);
    EXPECT_EQ(r[0].flags, L | DRVX_POINT_PHASE);
    drvx_geom_release(r);

    // A final run without an end flag still gives an ended result.
    const drvx_point unended[3] = {P(0, 0, 0, L), P(-0.5, 0), P(0.5, 0.5)};
    r = drvx_geom_get_inner_part(unended, 3, &kUnit, &n, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(r[0].flags, L);
    EXPECT_EQ(r[1].flags, 0u);
    EXPECT_EQ(r[2].flags, L);
    drvx_geom_release(r);

    n = 7;
    EXPECT_EQ(drvx_geom_get_inner_part(dots, 0, &kUnit, &n, 0, 0, 0), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(drvx_geom_get_inner_part(across + 2, 2, &kUnit, &n, 0, 0, 0), nullptr);
}

TEST(InnerPart, ResultLiesInsideForManySegments) {
    std::vector<drvx_point> pts;
    for (int i = 0; i < 200; ++i) {
        double a = i * 0.37, r = 0.5 + (i % 7) * 0.4;
        pts.push_back(P(r * std::cos(a), r * std::sin(a), i, (i % 10 == 9) ? L : 0));
    }
    uint32_t n = 0;
    drvx_point *r = drvx_geom_get_inner_part(pts.data(), uint32_t(pts.size()), &kUnit, &n, 0, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(n, 10u);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_LE(std::fabs(r[i].x), 1 + 1e-9);
        EXPECT_LE(std::fabs(r[i].y), 1 + 1e-9);
    }
    EXPECT_EQ(r[n - 1].flags & L, L);
    drvx_geom_release(r);
}

TEST(CoverPolygon, SquareByTwoTriangles) {
    std::vector<drvx_point> square = {P(0, 0, 1), P(1, 0, 2), P(1, 1, 3), P(0, 1, 4, L)};
    uint32_t n = 0;
    int err = 12345;
    drvx_point *t = drvx_geom_cover_polygon(square.data(), 4, DRVX_PLANE_XY, &n, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(err, 12345);  // written only on failure
    ASSERT_EQ(n, 8u);
    EXPECT_NEAR(coverArea(t, n), 1, 1e-12);
    for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(isInputPoint(t[i], square)) << i;  // copies, z included
    drvx_geom_release(t);
}

TEST(CoverPolygon, HoleIsLeftUncovered) {
    // 10 x 10 outline, 4 x 4 hole, given in the same orientation as the outline.
    std::vector<drvx_point> rings = {P(0, 0), P(10, 0), P(10, 10),     P(0, 10, 0, L), P(3, 3),
                                     P(7, 3), P(7, 7),  P(3, 7, 0, L), P(50, 50)};  // after the last end flag: ignored
    uint32_t n = 0;
    int err = 0;
    drvx_point *t = drvx_geom_cover_polygon(rings.data(), uint32_t(rings.size()), DRVX_PLANE_XY, &n, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(coverArea(t, n), 100 - 16, 1e-9);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(isInputPoint(t[i], rings));
        EXPECT_NE(t[i].x, 50);
    }
    // no triangle's centre lies in the hole
    for (uint32_t i = 0; i < n; i += 4) {
        double cx = (t[i].x + t[i + 1].x + t[i + 2].x) / 3, cy = (t[i].y + t[i + 1].y + t[i + 2].y) / 3;
        EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7) << cx << "," << cy;
    }
    drvx_geom_release(t);
}

TEST(CoverPolygon, ConcaveOutlineAndOtherPlanes) {
    // An L shape of area 3 in each plane.
    const double l[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (int plane : {DRVX_PLANE_XY, DRVX_PLANE_YZ, DRVX_PLANE_XZ}) {
        std::vector<drvx_point> ring;
        for (int i = 0; i < 6; ++i) {
            double u = l[i][0], v = l[i][1];
            drvx_point p = plane == DRVX_PLANE_XY ? P(u, v, 9) : plane == DRVX_PLANE_YZ ? P(9, u, v) : P(u, 9, v);
            ring.push_back(p);
        }
        ring.back().flags = L;
        uint32_t n = 0;
        int err = 0;
        drvx_point *t = drvx_geom_cover_polygon(ring.data(), 6, plane, &n, &err);
        ASSERT_NE(t, nullptr) << plane;
        EXPECT_EQ(n, 16u) << plane;  // four triangles
        double area = 0;
        for (uint32_t i = 0; i < n; i += 4) {
            std::vector<drvx_point> tri;
            for (int k = 0; k < 3; ++k) {
                const drvx_point &q = t[i + k];
                tri.push_back(plane == DRVX_PLANE_XY   ? P(q.x, q.y)
                              : plane == DRVX_PLANE_YZ ? P(q.y, q.z)
                                                       : P(q.x, q.z));
                EXPECT_TRUE(isInputPoint(q, ring));
            }
            area += shoelace(tri);
        }
        EXPECT_NEAR(area, 3, 1e-12) << plane;
        drvx_geom_release(t);
    }
}

TEST(CoverPolygon, NothingToCover) {
    uint32_t n = 5;
    int err = 0;
    const drvx_point open[4] = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)};  // no end flag: no ring
    EXPECT_EQ(drvx_geom_cover_polygon(open, 4, DRVX_PLANE_XY, &n, &err), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(drvx_geom_cover_polygon(nullptr, 0, DRVX_PLANE_XY, &n, &err), nullptr);
    const drvx_point collinear[3] = {P(0, 0), P(1, 0), P(2, 0, 0, L)};
    drvx_point *t = drvx_geom_cover_polygon(collinear, 3, DRVX_PLANE_XY, &n, &err);
    EXPECT_NEAR(coverArea(t, n), 0, 1e-12);
    drvx_geom_release(t);
    const drvx_point bad[3] = {P(0, 0), P(NAN, 0), P(2, 1, 0, L)};
    EXPECT_EQ(drvx_geom_cover_polygon(bad, 3, DRVX_PLANE_XY, &n, &err), nullptr);
    EXPECT_EQ(err, RUVO_ERROR_INVALID_GEOMETRY);
}

TEST(CoverPolygon, SelfCrossingOutlineStillCoversItsArea) {
    // A bow tie: two triangles of area 1 meeting at (1, 1), a point GLU has to make.
    const drvx_point bow[4] = {P(0, 0, 0), P(2, 2, 2), P(2, 0, 2), P(0, 2, 0, L)};
    uint32_t n = 0;
    int err = 0;
    drvx_point *t = drvx_geom_cover_polygon(bow, 4, DRVX_PLANE_XY, &n, &err);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(coverArea(t, n), 2, 1e-9);
    for (uint32_t i = 0; i < n; ++i)
        if (t[i].x == 1 && t[i].y == 1) {
            EXPECT_NEAR(t[i].z, 1, 1e-6);  // interpolated height
        }
    drvx_geom_release(t);
}
