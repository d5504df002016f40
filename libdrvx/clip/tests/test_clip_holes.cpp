// Holes that run the same way as their outline: both engines fill arrays
// even-odd, so the winding of a hole must not change what it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_clip2.h"
#include "ring_measure.h"

using namespace ringtest;

namespace {

constexpr int kVertices = 1000;
constexpr double kOuter = 10, kInner = 9.90099;

enum Engine { kClip, kClip2 };

struct Winding {
    const char *name;
    bool outerClockwise, holeClockwise;
};

const Winding kWindings[] = {
    {"both counter-clockwise", false, false},
    {"hole clockwise", false, true},
    {"both clockwise", true, true},
    {"outline clockwise", true, false},
};

Pts ring(const Winding &w) {
    Pts outer = circle(0, 0, kOuter, kVertices), hole = circle(0, 0, kInner, kVertices);
    return cat({w.outerClockwise ? reversed(outer) : outer, w.holeClockwise ? reversed(hole) : hole});
}

// Area of a regular polygon of kVertices vertices on a circle of radius r.
double polygonArea(double r) { return kVertices / 2.0 * r * r * std::sin(2 * M_PI / kVertices); }

// The result of one operation on the ring in either engine, as closed polylines.
Pts outline(Engine e, const Pts &pts, int flags, double distance) {
    Owned o;
    if (e == kClip) {
        drvx_clip *h = drvx_clip_create(pts.data(), uint32_t(pts.size()), 0);
        EXPECT_EQ(drvx_clip_outline(h, flags, distance), RUVO_OK);
        o.p = drvx_clip_get_result(h, &o.n);
        drvx_clip_release(h);
    } else {
        drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
        EXPECT_EQ(drvx_clip2_outline(h, flags, distance), RUVO_OK);
        int err = 0;
        o.p = drvx_clip2_get_result(h, &o.n, &err);
        EXPECT_EQ(err, RUVO_OK);
        drvx_clip2_release(h);
    }
    return o.vec();
}

Pts unite(Engine e, const Pts &pts, const Pts &clip) {
    Owned o;
    if (e == kClip) {
        drvx_clip *h = drvx_clip_create(pts.data(), uint32_t(pts.size()), 0);
        EXPECT_EQ(drvx_clip_bool(h, clip.data(), uint32_t(clip.size()), DRVX_CLIP_UNION), RUVO_OK);
        o.p = drvx_clip_get_result(h, &o.n);
        drvx_clip_release(h);
    } else {
        drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
        EXPECT_EQ(drvx_clip2_bool(h, clip.data(), uint32_t(clip.size()), DRVX_CLIP2_UNION), RUVO_OK);
        int err = 0;
        o.p = drvx_clip2_get_result(h, &o.n, &err);
        EXPECT_EQ(err, RUVO_OK);
        drvx_clip2_release(h);
    }
    return o.vec();
}

// Smallest and largest distance of a polyline's points from the origin.
std::pair<double, double> radii(const Pts &r) {
    double lo = INFINITY, hi = 0;
    for (const drvx_point &p : r) {
        double d = std::hypot(p.x, p.y);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {lo, hi};
}

}  // namespace

TEST(ClipHoles, ShrinkingARingKeepsItsHoleWhateverTheWinding) {
    // The outline moves in by d and the hole out by d; a hole offset as a
    // second outline leaves slivers in the hole and the band vanishes. The
    // polygon-set engine's arc corners have round(d * 2.25) + 2 segments per
    // turn, too coarse at this distance to shrink by d exactly, so there
    // only the straight corners are measured against the circle; every case
    // must come out as with a properly oriented ring.
    const double d = 0.02, tol = 0.003;  // truncation to the grid and the polygon's sag
    const Winding &proper = kWindings[1];
    for (Engine e : {kClip, kClip2})
        for (int flags : {DRVX_OUTLINE_MITER, DRVX_OUTLINE_ROUND}) {
            const double referenceArea = regionArea(outline(e, ring(proper), flags, -d));
            for (const Winding &w : kWindings) {
                SCOPED_TRACE(testing::Message()
                             << (e == kClip ? "clip" : "clip2") << ", flags " << flags << ", " << w.name);
                Pts r = outline(e, ring(w), flags, -d);
                Polylines rings = polylines(r);
                ASSERT_EQ(rings.size(), 2u);
                std::sort(rings.begin(), rings.end(),
                          [](const Pts &a, const Pts &b) { return radii(a).first > radii(b).first; });
                // Outline and hole run opposite ways and bound the band.
                EXPECT_LT(signedArea(rings[0]) * signedArea(rings[1]), 0);
                EXPECT_NEAR(regionArea(r), referenceArea, 0.01);  // a micrometre of truncation moves a ring by 0.06
                if (e == kClip2 && flags == DRVX_OUTLINE_ROUND) continue;
                auto outer = radii(rings[0]), hole = radii(rings[1]);
                EXPECT_NEAR(outer.first, kOuter - d, tol);
                EXPECT_NEAR(outer.second, kOuter - d, tol);
                EXPECT_NEAR(hole.first, kInner + d, tol);
                EXPECT_NEAR(hole.second, kInner + d, tol);
                EXPECT_NEAR(regionArea(r), polygonArea(kOuter - d) - polygonArea(kInner + d), 0.02);
            }
        }
}

TEST(ClipHoles, BooleansFillSameWindingHolesEvenOdd) {
    // Uniting the ring with a square far off keeps the hole empty.
    const Pts square = rect(20, 20, 21, 21);
    for (Engine e : {kClip, kClip2})
        for (const Winding &w : kWindings) {
            SCOPED_TRACE(testing::Message() << (e == kClip ? "clip" : "clip2") << ", " << w.name);
            Pts r = unite(e, ring(w), square);
            EXPECT_EQ(polylines(r).size(), 3u);
            EXPECT_NEAR(regionArea(r), polygonArea(kOuter) - polygonArea(kInner) + 1, 0.01);
            EXPECT_FALSE(insideEvenOdd(0, 0, r));
            EXPECT_TRUE(insideEvenOdd(9.95, 0.01, r));
        }
}

TEST(ClipHoles, NestedIslandsAndSeparateOutlinesKeepTheirRoles) {
    // An island inside the hole is an outline again, and a second outline
    // beside the first grows as one, whichever way either runs.
    const Pts outer = rect(0, 0, 10, 10), hole = rect(2, 2, 8, 8), island = rect(4, 4, 6, 6),
              beside = rect(20, 0, 24, 4);
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "alternate paths reversed" : "all counter-clockwise");
        Pts pts = cat({outer, flip ? reversed(hole) : hole, island, flip ? reversed(beside) : beside});
        Pts r = outline(kClip, pts, DRVX_OUTLINE_MITER, 0.5);
        EXPECT_EQ(polylines(r).size(), 4u);
        // 11^2 - 5^2 + 3^2 + 5^2
        EXPECT_NEAR(regionArea(r), 121 - 25 + 9 + 25, 1e-6);
        EXPECT_TRUE(insideEvenOdd(5, 5, r));
        EXPECT_FALSE(insideEvenOdd(3, 5, r));
        EXPECT_TRUE(insideEvenOdd(22, 2, r));
    }
}
