// Offsets of dense outlines: thinned, true to the outline, and the same as
// Clipper's own on ordinary outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <polyclipping/clipper.hpp>
#include <random>

#include "clip_thin.h"
#include "drvx/drvx_clip.h"
#include "ring_measure.h"

using namespace ringtest;

namespace {

struct Release {
    void operator()(drvx_clip *h) const { drvx_clip_release(h); }
};
using Clip = std::unique_ptr<drvx_clip, Release>;

// A star-shaped polygon of n vertices with radii in [r / 2, r].
Pts randomPolygon(std::mt19937 &rng, double cx, double cy, double r, int n) {
    std::uniform_real_distribution<double> radius(r / 2, r);
    Pts out;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n, rr = radius(rng);
        out.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), 0, 0});
    }
    out.back().flags = DRVX_POINT_LAST;
    return out;
}

// Input as the engine takes it: truncated.
ClipperLib::Paths inputPaths(const Pts &pts) {
    ClipperLib::Paths paths;
    for (const Pts &r : polylines(pts)) {
        paths.emplace_back();
        for (const drvx_point &p : r)
            paths.back().emplace_back(ClipperLib::cInt(p.x * 1000), ClipperLib::cInt(p.y * 1000));
    }
    return paths;
}

// A result back in integer units (exact multiples of 1/1000, so rounded),
// without the repeated first point.
ClipperLib::Paths resultPaths(const Pts &pts) {
    ClipperLib::Paths paths;
    for (const Pts &r : polylines(pts)) {
        paths.emplace_back();
        for (size_t i = 0; i + 1 < r.size(); ++i)
            paths.back().emplace_back(std::llround(r[i].x * 1000), std::llround(r[i].y * 1000));
    }
    return paths;
}

double area(const ClipperLib::Paths &paths) {
    double a = 0;
    for (const auto &p : paths) a += ClipperLib::Area(p);
    return std::fabs(a) / 1e6;
}

}  // namespace

// Truncation makes a circle of 9 um edges zigzag; unthinned, every wrong-way
// corner grows a spike as long as the offset and the offsetter's clean-up
// grows with their crossings (0.2 s at 1 mm, 4 s at 10 mm, 27 s for the
// 360,000-vertex circle; BM_DenseCircleRoundOffset_Wrapper and
// BM_DenseCircleOffset_Wrapper in drvx_clip_bench time these cases). The
// offset follows the circle whatever the join, and is made from the thinned
// outline: the result has a few thousand vertices, where the unthinned
// offset of the 36,000 vertices by 1 mm has 18,000.
TEST(ClipDense, DenseCircleOffsetsFollowTheCircleFromTheThinnedOutline) {
    struct Case {
        int vertices;
        double distance;
        int join;
    } cases[] = {
        {36000, 1, DRVX_OUTLINE_ROUND},  {36000, 10, DRVX_OUTLINE_ROUND},  {36000, -10, DRVX_OUTLINE_ROUND},
        {36000, 10, DRVX_OUTLINE_MITER}, {36000, 10, DRVX_OUTLINE_SQUARE}, {360000, 1, DRVX_OUTLINE_ROUND},
    };
    const double r = 36000 * 0.009 / (2 * M_PI);  // edges of 9 um at 36,000 vertices
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, distance " << c.distance << ", join " << c.join);
        Pts circ = circle(0, 0, r, c.vertices);
        Clip h(drvx_clip_create(circ.data(), uint32_t(circ.size()), 0));
        ASSERT_TRUE(h);
        ASSERT_EQ(drvx_clip_outline(h.get(), c.join, c.distance), RUVO_OK);
        Owned out;
        out.p = drvx_clip_get_result(h.get(), &out.n);
        ASSERT_NE(out.p, nullptr);
        EXPECT_LT(out.n, uint32_t(c.vertices / 4));
        Pts pts = out.vec();
        EXPECT_EQ(polylines(pts).size(), 1u);
        // Truncation (up to 1.4 um), thinning (1 um) and rounding of the
        // result (0.7 um) bound how far the outline strays from the circle.
        const double want = r + c.distance;
        for (const drvx_point &p : pts) ASSERT_NEAR(std::hypot(p.x, p.y), want, 4e-3);
        EXPECT_NEAR(regionArea(pts), M_PI * want * want, 2 * M_PI * want * 2e-3);
    }
}

// On ordinary outlines no vertex lies near its neighbours' chord: the offset
// is Clipper's own, point for point, or (random outlines, where a vertex may
// happen to lie within a micrometre of its chord) differs by less than a
// micrometre band along the outline.
TEST(ClipDense, OrdinaryOutlinesOffsetAsClipperDoes) {
    std::mt19937 rng(7);
    std::vector<Pts> shapes = {
        rect(0, 0, 10, 10), circle(3, 4, 10, 72), randomPolygon(rng, 1, 2, 5, 50),
        cat({rect(-20, -20, 20, 20), reversed(circle(0, 0, 8, 36))}),
        // properly oriented nests, outlines either way round: left as they are
        cat({reversed(rect(-20, -20, 20, 20)), circle(0, 0, 8, 36), reversed(rect(-2, -2, 2, 2))}),
        cat({circle(30, 0, 5, 40), rect(0, 0, 10, 10), reversed(rect(2, 2, 8, 8))})};
    for (int i = 0; i < 40; ++i) shapes.push_back(randomPolygon(rng, i, -i, 6, 50));
    const struct {
        int flags;
        ClipperLib::JoinType join;
    } joins[] = {{DRVX_OUTLINE_ROUND, ClipperLib::jtRound},
                 {DRVX_OUTLINE_MITER, ClipperLib::jtMiter},
                 {DRVX_OUTLINE_SQUARE, ClipperLib::jtSquare}};
    for (size_t s = 0; s < shapes.size(); ++s)
        for (const auto &j : joins)
            for (double d : {2.0, 0.3, -0.4}) {
                SCOPED_TRACE(testing::Message() << "shape " << s << " join " << j.flags << " distance " << d);
                Clip h(drvx_clip_create(shapes[s].data(), uint32_t(shapes[s].size()), 0));
                ASSERT_EQ(drvx_clip_outline(h.get(), j.flags, d), RUVO_OK);
                Owned out;
                out.p = drvx_clip_get_result(h.get(), &out.n);
                ClipperLib::Paths ours = resultPaths(out.vec());

                ClipperLib::ClipperOffset direct(2.0, 0.25);
                direct.AddPaths(inputPaths(shapes[s]), j.join, ClipperLib::etClosedPolygon);
                ClipperLib::Paths theirs;
                direct.Execute(theirs, d * 1000);
                if (s < 6) {
                    EXPECT_EQ(ours, theirs);
                    continue;
                }
                ClipperLib::Clipper x;
                x.AddPaths(ours, ClipperLib::ptSubject, true);
                x.AddPaths(theirs, ClipperLib::ptClip, true);
                ClipperLib::Paths diff;
                x.Execute(ClipperLib::ctXor, diff, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
                double perimeter = 2 * M_PI * 6;
                EXPECT_LT(area(diff), perimeter * 1e-3);
                EXPECT_NEAR(area(ours), area(theirs), perimeter * 1e-3);
            }
}

TEST(ClipDense, ThinningStaysWithinTolerance) {
    using ClipperLib::IntPoint;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> jitter(-1, 1);
    std::vector<ClipperLib::Path> paths;
    for (int n : {100, 1000, 20000}) {  // dense noisy circles
        ClipperLib::Path p;
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            p.emplace_back(ClipperLib::cInt(5000 * std::cos(a)) + jitter(rng),
                           ClipperLib::cInt(5000 * std::sin(a)) + jitter(rng));
        }
        paths.push_back(p);
    }
    ClipperLib::Path zigzag;  // a comb of teeth 3 units high: all kept
    for (int i = 0; i < 200; ++i) zigzag.emplace_back(i * 2, (i % 2) * 3);
    zigzag.emplace_back(400, -50);
    zigzag.emplace_back(0, -50);
    paths.push_back(zigzag);

    for (const ClipperLib::Path &in : paths) {
        ClipperLib::Path out;
        drvxclip::thinPath(in, out, drvxclip::kThinTolerance);
        ASSERT_GE(out.size(), 3u);
        // Kept vertices are input vertices in input order, and every input
        // vertex lies within the tolerance of the chord that replaced it.
        std::vector<size_t> at;
        size_t k = 0;
        for (const IntPoint &q : out) {
            while (k < in.size() && !(in[k] == q)) ++k;
            ASSERT_LT(k, in.size());
            at.push_back(k);
        }
        ASSERT_EQ(at[0], 0u);
        auto toPoint = [](const IntPoint &q) { return drvx_point{double(q.X), double(q.Y), 0, 0}; };
        for (size_t s = 0; s < at.size(); ++s) {
            size_t from = at[s], to = s + 1 < at.size() ? at[s + 1] : in.size();
            drvx_point a = toPoint(in[from]), b = toPoint(in[to % in.size()]);
            for (size_t i = from; i < to; ++i)
                ASSERT_LE(distanceToSegment(double(in[i].X), double(in[i].Y), a, b), drvxclip::kThinTolerance + 1e-9);
        }
    }
    ClipperLib::Path comb;
    drvxclip::thinPath(zigzag, comb, drvxclip::kThinTolerance);
    EXPECT_EQ(comb.size(), zigzag.size());

    // Repeated points go, whether consecutive or closing the path.
    ClipperLib::Path square = {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 0}, {0, 0}};
    ClipperLib::Path thin;
    drvxclip::thinPath(square, thin, drvxclip::kThinTolerance);
    EXPECT_EQ(thin, (ClipperLib::Path{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}
