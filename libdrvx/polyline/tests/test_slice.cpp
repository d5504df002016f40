#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_slice.h"
#include "mesh_fixtures.h"

using fixtures::addTriangle;
using fixtures::traceContours;

namespace {

struct Slice {
    drvx_point *pts = nullptr;
    uint32_t count = 0;
    Slice(const std::vector<drvx_point> &mesh, double z, bool flatten = false) {
        pts = drvx_geom_slice(mesh.data(), uint32_t(mesh.size()), z, flatten, &count);
    }
    ~Slice() { drvx_geom_release(pts); }
    fixtures::Contours contours() const { return traceContours(pts, count); }
};

void expectPoint(const drvx_point &p, double x, double y, double z, uint32_t flags) {
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, z);
    EXPECT_EQ(p.flags, flags);
}

std::vector<drvx_point> standingTriangle() {
    std::vector<drvx_point> mesh;
    addTriangle(mesh, {0, 0, 0}, {10, 0, 0}, {0, 0, 10});
    return mesh;
}

}  // namespace

TEST(Slice, TriangleTable) {
    const auto mesh = standingTriangle();
    {
        Slice s(mesh, 5);
        ASSERT_EQ(s.count, 2u);
        expectPoint(s.pts[0], 5, 0, 5, 0);
        expectPoint(s.pts[1], 0, 0, 5, DRVX_POINT_LAST);
    }
    {
        Slice s(mesh, 20);
        EXPECT_EQ(s.pts, nullptr);
        EXPECT_EQ(s.count, 0u);
    }
    {
        // The bottom edge lies in the plane: the two other edges meet it at
        // their ends.
        Slice s(mesh, 0);
        ASSERT_EQ(s.count, 2u);
        expectPoint(s.pts[0], 10, 0, 0, 0);
        expectPoint(s.pts[1], 0, 0, 0, DRVX_POINT_LAST);
    }
}

TEST(Slice, TouchingSegmentsAreFlaggedForJoining) {
    std::vector<drvx_point> mesh;
    addTriangle(mesh, {0, 0, 0}, {0, 0, 10}, {10, 0, 0});    // gives (0,0,5) -> (5,0,5)
    addTriangle(mesh, {0, 0, 10}, {10, 0, 0}, {10, 0, 10});  // gives (5,0,5) -> (10,0,5)
    for (bool flatten : {false, true}) {
        Slice s(mesh, 5, flatten);
        ASSERT_EQ(s.count, 4u);
        const double z = flatten ? 0 : 5;
        expectPoint(s.pts[0], 0, 0, z, 0);
        expectPoint(s.pts[1], 5, 0, z, DRVX_POINT_LAST | DRVX_POINT_REMOVED);
        expectPoint(s.pts[2], 5, 0, z, 0);
        expectPoint(s.pts[3], 10, 0, z, DRVX_POINT_LAST);
        std::vector<drvx_point> kept;
        for (uint32_t i = 0; i < s.count; ++i)
            if (!(s.pts[i].flags & DRVX_POINT_REMOVED)) kept.push_back(s.pts[i]);
        ASSERT_EQ(kept.size(), 3u);  // one polyline of three points
        EXPECT_EQ(kept[0].flags | kept[1].flags, 0u);
        EXPECT_EQ(kept[2].flags, DRVX_POINT_LAST);
    }
}

TEST(Slice, DegenerateInput) {
    const auto mesh = standingTriangle();
    uint32_t n = 77;
    EXPECT_EQ(drvx_geom_slice(mesh.data(), 2, 5, false, &n), nullptr);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(drvx_geom_slice(nullptr, 8, 5, false, &n), nullptr);
    EXPECT_EQ(n, 0u);

    // Without its repeated first vertex the triangle has two edges; the plane
    // crosses one of them only, and a single crossing gives nothing.
    std::vector<drvx_point> open = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 10, DRVX_POINT_LAST}};
    Slice s(open, 5);
    EXPECT_EQ(s.pts, nullptr);
    EXPECT_EQ(s.count, 0u);

    // Heights that are not numbers, and outlines without an end flag, are cut
    // without reading past the array.
    std::vector<drvx_point> odd = {{0, 0, NAN, 0}, {1, 0, 10, 0}, {2, 0, 0, 0}, {3, 0, 10, 0}, {4, 0, NAN, 0}};
    Slice t(odd, 5);
    ASSERT_EQ(t.count, 2u);
    EXPECT_DOUBLE_EQ(t.pts[0].x, 1.5);
    EXPECT_DOUBLE_EQ(t.pts[1].x, 2.5);
    Slice u(odd, NAN);
    EXPECT_EQ(u.count, 0u);
}

TEST(Slice, CubeGivesOneClosedSquareAtEveryHeight) {
    const auto cube = fixtures::box(0, 0, 0, 10, 10, 10);
    // 1 .. 10: the last runs along the top face; 0 along the bottom face.
    for (int h = 0; h <= 10; ++h) {
        Slice s(cube, h);
        auto c = s.contours();
        EXPECT_TRUE(c.closed) << "z = " << h;
        EXPECT_FALSE(c.duplicate) << "z = " << h;
        EXPECT_FALSE(c.zeroLength) << "z = " << h;
        ASSERT_EQ(c.areas.size(), 1u) << "z = " << h;
        EXPECT_NEAR(c.areas[0], 100.0, 1e-9);
        EXPECT_DOUBLE_EQ(c.minX, 0.0);
        EXPECT_DOUBLE_EQ(c.maxX, 10.0);
        EXPECT_DOUBLE_EQ(c.minY, 0.0);
        EXPECT_DOUBLE_EQ(c.maxY, 10.0);
        for (uint32_t i = 0; i < s.count; ++i) EXPECT_DOUBLE_EQ(s.pts[i].z, h);
    }
}

// A triangle whose vertex lies on the plane between a vertex below and one
// above is crossed at that vertex and on its opposite edge; the vertex must
// not use up both crossings, whichever edge the outline starts with.
TEST(Slice, VertexOnPlaneCountsOnce) {
    const fixtures::V below{0, 0, 0}, on{10, 0, 5}, above{0, 0, 10};
    const fixtures::V rotations[3][3] = {{below, on, above}, {on, above, below}, {above, below, on}};
    for (auto &r : rotations) {
        std::vector<drvx_point> mesh;
        addTriangle(mesh, r[0], r[1], r[2]);
        Slice s(mesh, 5);
        ASSERT_EQ(s.count, 2u);
        const double xs[2] = {s.pts[0].x, s.pts[1].x};
        EXPECT_DOUBLE_EQ(std::min(xs[0], xs[1]), 0.0);
        EXPECT_DOUBLE_EQ(std::max(xs[0], xs[1]), 10.0);
        EXPECT_EQ(s.pts[1].flags, DRVX_POINT_LAST);
    }
    // Touching the plane with one vertex only gives no segment (not a dot).
    std::vector<drvx_point> touching;
    addTriangle(touching, {0, 0, 5}, {10, 0, 8}, {0, 10, 9});
    Slice t(touching, 5);
    EXPECT_EQ(t.count, 0u);
}

TEST(Slice, PlaneThroughVerticesGivesClosedContoursWithoutDoubledEdges) {
    // The equator of an octahedron: every edge lies in the plane and belongs
    // to a triangle above and one below.
    {
        Slice s(fixtures::octahedron(5), 0);
        auto c = s.contours();
        EXPECT_EQ(s.count, 8u);
        EXPECT_TRUE(c.closed);
        EXPECT_FALSE(c.duplicate);
        ASSERT_EQ(c.areas.size(), 1u);
        EXPECT_NEAR(c.areas[0], 50.0, 1e-9);
    }
    // Through its apex: a point, no contour.
    {
        Slice s(fixtures::octahedron(5), 5);
        EXPECT_EQ(s.count, 0u);
    }
    // A sphere cut exactly at the height of a ring of its vertices.
    {
        const auto ball = fixtures::sphere(10, 12, 24);
        const double ringZ = ball[1].z;  // second vertex of the first triangle: ring 1
        for (double z : {ringZ, ball[4 * 24 * 3 + 1].z}) {
            Slice s(ball, z);
            auto c = s.contours();
            EXPECT_TRUE(c.closed) << z;
            EXPECT_FALSE(c.duplicate) << z;
            EXPECT_FALSE(c.zeroLength) << z;
            ASSERT_EQ(c.areas.size(), 1u) << z;
            const double r = std::sqrt(100 - z * z);
            // A regular 24-gon inscribed in the circle of the cut.
            EXPECT_NEAR(c.areas[0], 12 * r * r * std::sin(2 * 3.14159265358979 / 24), 1e-6) << z;
        }
    }
    // A box standing on a larger box, cut at the step: the larger box's top
    // rim and the smaller box's foot are both whole squares.
    {
        auto mesh = fixtures::box(0, 0, 0, 10, 10, 5);
        auto upper = fixtures::box(2, 2, 5, 8, 8, 9);
        mesh.insert(mesh.end(), upper.begin(), upper.end());
        Slice s(mesh, 5);
        auto c = s.contours();
        EXPECT_TRUE(c.closed);
        EXPECT_FALSE(c.duplicate);
        ASSERT_EQ(c.areas.size(), 2u);
        EXPECT_NEAR(c.areas[0] + c.areas[1], 136.0, 1e-9);
    }
    // A prism lying on its side, cut along its ridge: the surface only
    // touches the plane there, so there is no contour; just below it a thin
    // closed rectangle.
    {
        std::vector<drvx_point> prism;
        const fixtures::V a0{0, 0, 0}, b0{4, 0, 0}, r0{2, 0, 3}, a1{0, 10, 0}, b1{4, 10, 0}, r1{2, 10, 3};
        addTriangle(prism, a0, r0, b0);
        addTriangle(prism, a1, b1, r1);
        addTriangle(prism, a0, b0, b1);
        addTriangle(prism, a0, b1, a1);
        addTriangle(prism, a0, a1, r1);
        addTriangle(prism, a0, r1, r0);
        addTriangle(prism, b0, r0, r1);
        addTriangle(prism, b0, r1, b1);
        Slice ridge(prism, 3);
        EXPECT_EQ(ridge.count, 0u);
        Slice under(prism, 2.999);
        auto c = under.contours();
        EXPECT_TRUE(c.closed);
        ASSERT_EQ(c.areas.size(), 1u);
        EXPECT_NEAR(c.areas[0], 10 * 4 * 0.001 / 3, 1e-9);
    }
}
