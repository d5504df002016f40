// Building blocks of the generation checked against slower reference forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "hatch_bench_shapes.h"
#include "hatch_internal.h"
#include "hatch_line_cut.h"

namespace {

// The removal as first described: after every removed pair the walk starts
// again from the first pair.
std::vector<drvx_point> removeCloseRestarting(std::vector<drvx_point> c, double minStep) {
    size_t k = 0;
    while (k + 1 < c.size()) {
        if (std::hypot(c[k + 1].x - c[k].x, c[k + 1].y - c[k].y) <= minStep) {
            c.erase(c.begin() + long(k), c.begin() + long(k) + 2);
            k = 0;
        } else {
            ++k;
        }
    }
    return c;
}

}  // namespace

// Removing close crossings in one pass gives what the restarting walk gives.
TEST(HatchCore, CloseCrossingRemovalMatchesTheRestartingWalk) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> gap(0.0, 1.0);
    for (int round = 0; round < 2000; ++round) {
        std::vector<drvx_point> c;
        double x = 0;
        const int n = 1 + int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // Many gaps below the minimum step, so that removals cascade.
            x += gap(rng) < 0.5 ? gap(rng) * 0.2 : gap(rng) * 2;
            c.push_back({x, 0.5 * x, 0, uint32_t(i)});
        }
        const double minStep = 0.15;
        std::vector<drvx_point> expected = removeCloseRestarting(c, minStep);
        std::vector<drvx_point> got = c;
        got.resize(removeCloseCrossings(got.data(), uint32_t(got.size()), minStep));
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].flags, expected[i].flags) << "round " << round;
    }
}

TEST(HatchCore, CloseCrossingRemovalCascades) {
    // 0 and 3 are far apart; 1-2 are close, then 0 and 3 become neighbours.
    std::vector<drvx_point> c = {{0, 0, 0, 0}, {1, 0, 0, 1}, {1.05, 0, 0, 2}, {1.1, 0, 0, 3}, {5, 0, 0, 4}};
    uint32_t n = removeCloseCrossings(c.data(), uint32_t(c.size()), 0.1);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(c[0].flags, 0u);
    EXPECT_EQ(c[1].flags, 3u);
    EXPECT_EQ(c[2].flags, 4u);
}

// Nested pairs, each close pair bringing the next together: all go. (That
// this takes linear time, where a walk restarting from the first pair takes
// quadratic: removeCloseCrossings_nestedPairs in bench_hatch.)
TEST(HatchCore, LargeNestedCrossingListsAreRemovedWhole) {
    std::vector<drvx_point> c = fakehost::nestedCloseCrossings(200000);
    uint32_t left = removeCloseCrossings(c.data(), uint32_t(c.size()), 1e-3);
    EXPECT_EQ(left, 0u);
}

namespace {

struct element {
    void *classPointer = nullptr;
    entityPluginRecord rec{};
};

}  // namespace

// Large hatches run on several threads; the lines are the same as on one.
TEST(HatchCore, ThreadsGiveTheSameLinesAsOneThread) {
    std::vector<drvx_point> outline;
    for (int ring = 0; ring < 3; ++ring) {
        const int n = 100000;
        const double r = 10 - 3 * ring;
        for (int i = 0; i <= n; ++i) {
            double a = 2 * M_PI * i / n;
            outline.push_back({r * std::cos(a), r * std::sin(a) * 0.7, 0, i == n ? DRVX_POINT_LAST : 0u});
        }
    }
    for (int32_t style : {HATCH_STYLE_LINES_FORWARD_BACKWARD, HATCH_STYLE_ZIGZAG}) {
        hatchParameters p = hatchDefaults(10, 96);
        p.hatchDistance = 20;
        p.hatchStyle = style;
        std::vector<std::vector<drvx_point>> results;
        for (unsigned threads : {1u, 0u}) {
            element hatch;
            hatchContext ctx;
            ctx.maxThreads = threads;
            hatchGeometry out(&hatch.rec);
            ASSERT_EQ(hatchScanlinesStepY(ctx, p, out, {outline.data(), uint32_t(outline.size())}, 60000, nullptr, 0,
                                          {}, false),
                      RUVO_OK);
            results.emplace_back(hatch.rec.geometry, hatch.rec.geometry + hatch.rec.pointCount);
            out.clear();
        }
        ASSERT_GT(results[0].size(), 1000u);
        ASSERT_EQ(results[0].size(), results[1].size());
        for (size_t i = 0; i < results[0].size(); ++i) {
            const drvx_point &a = results[0][i], &b = results[1][i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.flags == b.flags) << i;
        }
    }
}

// The scan line's crossing test gives what the library's gives, to the last
// bit: on the grid and off it, through vertices, along the line, for
// vertical, flat and steep lines and segments, sloped segments, far and
// non-finite coordinates.
TEST(HatchCore, LineCutMatchesTheLibraryCrossing) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-12.0, 12.0);
    const double inf = HUGE_VAL, nan = std::nan("");
    auto grid = [](double v) { return std::round(v * 1e4) / 1e4; };
    std::vector<std::pair<drvx_point, drvx_point>> lines = {
        {{-20, 1.25, 0, DRVX_POINT_PROPAGATE}, {20, 1.25, 0, DRVX_POINT_PROPAGATE}},  // flat
        {{0.5, 20, 0, DRVX_POINT_PROPAGATE}, {0.5, -20, 0, DRVX_POINT_PROPAGATE}},    // vertical
        {{-20, -11.5, 0, 0}, {20, 11.5, 0, 0}},                                       // sloped
        {{-3, 20, 0, 0}, {3.00001, -20, 0, 0}},                                       // steep
        {{-2e9, 3, 0, 0}, {2e9, 3.5, 0, 0}},                                          // far
    };
    for (int round = 0; round < 60000; ++round) {
        const auto &ln = lines[size_t(round) % lines.size()];
        drvx_point a{u(rng), u(rng), 0.25, DRVX_POINT_PROPAGATE}, b{u(rng), u(rng), 0.25, 0};
        switch (round % 13) {
            case 0:
                a.x = grid(a.x), a.y = grid(a.y), b.x = grid(b.x), b.y = grid(b.y);
                break;
            case 1:
                b.x = a.x;
                break;  // vertical segment
            case 2:
                b.y = a.y;
                break;  // flat segment
            case 3:
                a = ln.first, b = ln.second, b.x *= 0.5;
                break;  // along the line
            case 4:
                b.y = a.y + (b.x - a.x) * 1e-5;
                break;  // nearly flat
            case 5:
                b.z = 3;
                break;  // rising
            case 6:
                a.x = (round & 64) ? inf : nan;
                break;
            case 7:
                b.y = -inf;
                break;
            case 8:
                a.x = 3e9, b.x = -3e9;
                break;  // beyond the grid compare
            case 9:
                b = a;
                break;  // no length
            case 10:
                b.x = a.x + 1e-12;
                break;  // nearly vertical
            case 11:
                a.y = ln.first.y, b.y = ln.first.y + 1e-4;
                break;  // end on the line
            default:
                break;
        }
        lineCut cut;
        cut.set(ln.first, ln.second);
        drvx_point want{}, got{};
        const int w = drvx_line_get_crossing(&a, &b, false, &ln.first, &ln.second, true, &want);
        const int g = cut.cross(&a, &b, &got);
        ASSERT_EQ(g, w) << round;
        ASSERT_EQ(got.flags, want.flags) << round;
        if (w == DRVX_CROSSING_INSIDE) {
            ASSERT_EQ(std::memcmp(&got.x, &want.x, 3 * sizeof(double)), 0) << round;
        }
    }
}

// A segment that the quick collection takes as settled never lies along
// the line, and when both its ends lie 2e-4 mm or more off the line its
// crossing is never near an end: a line cannot move on its account, so its
// test may wait. Segments end near the line, at slopes close to the
// line's, and steep ones.
TEST(HatchCore, SettledSegmentsNeitherLieAlongTheLineNorCrossNearAnEnd) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::pair<drvx_point, drvx_point> lines[] = {
        {{-20, 1.25, 0, 0}, {20, 1.25, 0, 0}},
        {{0.5, 20, 0, 0}, {0.5, -20, 0, 0}},
        {{-20, -11.5, 0, 0}, {20, 11.5, 0, 0}},
        {{-3, 20, 0, 0}, {3.001, -20, 0, 0}},
    };
    const double mag = 25;
    int settledFar = 0;
    for (int round = 0; round < 200000; ++round) {
        const auto &ln = lines[size_t(round) % 4];
        lineCut cut;
        cut.set(ln.first, ln.second);
        const double dx = ln.second.x - ln.first.x, dy = ln.second.y - ln.first.y, len = std::hypot(dx, dy);
        const double nx = -dy / len, ny = dx / len, c = nx * ln.first.x + ny * ln.first.y;
        // A point on the line, then ends placed off it by a few vertex
        // distances, along directions near the line's and across it.
        const double t = u(rng) * 10;
        const double px = ln.first.x + dx / len * (20 + t), py = ln.first.y + dy / len * (20 + t);
        const double off = u(rng) * 6e-4, turn = u(rng) * ((round & 3) == 0 ? 1e-3 : 1.5);
        const double ex = dx / len * std::cos(turn) - dy / len * std::sin(turn),
                     ey = dy / len * std::cos(turn) + dx / len * std::sin(turn);
        const double l1 = u(rng) * 0.01, l2 = u(rng) * 0.01;
        const drvx_point a{px + nx * off + ex * l1, py + ny * off + ey * l1, 0, 0},
            b{px + nx * off + ex * l2 + nx * u(rng) * 5e-4, py + ny * off + ey * l2 + ny * u(rng) * 5e-4, 0, 0};
        if (!cut.settled(&a, &b, mag)) continue;
        drvx_point x;
        const int r = drvx_line_get_crossing(&a, &b, false, &ln.first, &ln.second, true, &x);
        ASSERT_NE(r, DRVX_CROSSING_COLLINEAR) << round;
        const double sa = nx * a.x + ny * a.y - c, sb = nx * b.x + ny * b.y - c;
        if (std::fabs(sa) < 2e-4 || std::fabs(sb) < 2e-4 || r != DRVX_CROSSING_INSIDE) continue;
        ++settledFar;
        ASSERT_GE(std::hypot(x.x - a.x, x.y - a.y), 1e-4) << round;
        ASSERT_GE(std::hypot(x.x - b.x, x.y - b.y), 1e-4) << round;
    }
    EXPECT_GT(settledFar, 1000);
}

// A large group is hatched in one walk that also finds its end and extent,
// its lines placed for the element's box; a stale box (smaller than the
// outline) makes the walk give way to measuring first. On one thread and
// on several the lines are the same, with the right box and with the stale
// one (which places the lines of the small group behind differently).
TEST(HatchCore, GroupFoundWhileHatchedGivesTheLinesOfTheMeasuredGroup) {
    std::vector<drvx_point> outline = fakehost::benchOutline(8);
    outline.back().flags |= DRVX_POINT_GROUP_END;
    for (const drvx_point &q : fakehost::circle(25, 0, 3, 200)) outline.push_back(q);
    ASSERT_GT(outline.size(), size_t(1) << 16);
    for (int32_t angle : {90000, 30000, 0, 100000}) {
        hatchParameters p = fakehost::benchLines(false);
        p.hatchDistance = 50;
        p.hatchAngle = angle;
        std::vector<std::vector<drvx_point>> results;
        for (int run = 0; run < 4; ++run) {
            fakehost::hatchJob job(outline, p);
            job.ctx.maxThreads = run % 2 ? 1 : 0;
            if (run >= 2) {
                job.parent.cornerTopLeft = {-1, 1, 0, 0};
                job.parent.cornerBottomRight = {1, -1, 0, 0};
            }
            ASSERT_EQ(job.run(), RUVO_OK) << angle;
            results.push_back(job.hatch.points());
        }
        ASSERT_GT(results[0].size(), 100u) << angle;
        for (size_t r = 1; r < results.size(); r += 2) {
            ASSERT_EQ(results[r].size(), results[r - 1].size()) << angle << " run " << r;
            for (size_t i = 0; i < results[r].size(); ++i) {
                const drvx_point &a = results[r - 1][i], &b = results[r][i];
                ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.flags == b.flags)
                    << angle << " run " << r << " point " << i;
            }
        }
    }
}
