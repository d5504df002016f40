// Building blocks of the generation checked against slower reference forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drvx/drvx_util.h"
#include "hatch_bench_shapes.h"
#include "hatch_crossing_order.h"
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

// The crossings of a line at height h with rings around the origin, in ring
// order (outermost first), each ring giving its two crossings in the order
// its turn meets them: counterclockwise rings meet the right one first,
// clockwise ones the left one (alternate: every other ring clockwise, as
// the holes of a shrunk outline run).
std::vector<drvx_point> nestedRingCrossings(int rings, double h, bool alternate) {
    std::vector<drvx_point> c;
    for (int r = 0; r < rings; ++r) {
        const double radius = 10.0 - 0.09 * r, x = std::sqrt(radius * radius - h * h);
        const bool right = !alternate || r % 2 == 0;
        c.push_back({right ? x : -x, h, 0, uint32_t(2 * r)});
        c.push_back({right ? -x : x, h, 0, uint32_t(2 * r + 1)});
    }
    return c;
}

// The same points with x and y swapped (a line across y).
std::vector<drvx_point> swapped(std::vector<drvx_point> c) {
    for (drvx_point &p : c) std::swap(p.x, p.y);
    return c;
}

// What std::sort gives for the order asked.
std::vector<drvx_point> stdSorted(std::vector<drvx_point> c, bool byX, bool ascending) {
    std::sort(c.begin(), c.end(), [&](const drvx_point &p, const drvx_point &q) {
        const double a = byX ? p.x : p.y, b = byX ? q.x : q.y;
        return ascending ? a < b : a > b;
    });
    return c;
}

// How the runs gave the order (every bit of every point as std::sort
// leaves it), for both directions of sorting: by one run, by several (a
// merge) or not at all.
enum runsTaken { notTaken, oneTaken, mergeTaken };
runsTaken orderedByRuns(crossingOrder &order, const std::vector<drvx_point> &c, bool byX) {
    runsTaken taken[2] = {notTaken, notTaken};
    const size_t n = c.size();
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        const std::vector<drvx_point> expected = stdSorted(c, byX, ascending);
        // The walk with 256-bit copies too, where the processor has them.
        const bool wideToo = (drvx_util_processor_lanes() & DRVX_LANES_AVX) != 0;
        bool oneRun = false;
        for (bool wide : {false, true}) {
            if (wide && !wideToo) continue;
            SCOPED_TRACE(wide ? "wide" : "plain");
            std::vector<drvx_point> one(2 * n, drvx_point{-1, -1, -1, 0xdead});
            size_t first = 2 * n;
            const bool taken = order.oneRun(c.data(), n, byX, ascending, one.data(), &first, wide);
            if (taken) {
                EXPECT_LE(first, n);
                if (first <= n) {
                    EXPECT_EQ(std::memcmp(one.data() + first, expected.data(), n * sizeof(drvx_point)), 0);
                }
            }
            if (wide) {
                EXPECT_EQ(taken, oneRun);
            }
            oneRun = taken;
        }
        std::vector<drvx_point> out(n, drvx_point{-1, -1, -1, 0xdead});
        if (order.byRuns(c.data(), n, byX, ascending, out.data())) {
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), n * sizeof(drvx_point)), 0);
            taken[ascending] = oneRun ? oneTaken : mergeTaken;
        } else {
            EXPECT_FALSE(oneRun);
        }
    }
    EXPECT_EQ(taken[0], taken[1]);
    return taken[1];
}

}  // namespace

// Crossings ordered from the runs they come in are those std::sort orders;
// the runs are taken for nested rings of either turn (one run) and for
// lists of a few runs (merged), and left to std::sort where keys tie, are
// not numbers, come in too many runs or are too few.
TEST(HatchCore, CrossingOrderFromRunsIsTheSortedOrder) {
    crossingOrder order;
    std::vector<drvx_point> nested = nestedRingCrossings(50, 3.3, false);
    std::vector<drvx_point> turning = nestedRingCrossings(50, -2.1, true);
    // Two nests side by side, listed one after the other, then interleaved
    // runs that only a merge of several sorts out.
    std::vector<drvx_point> twoNests = nested;
    for (drvx_point p : turning) twoNests.push_back({p.x + 25, p.y, 0, p.flags + 1000});
    std::vector<drvx_point> interleaved;
    for (int run = 0; run < 4; ++run)
        for (int i = 0; i < 12; ++i) interleaved.push_back({i * 4.0 + run, 0, 0, uint32_t(run * 100 + i)});
    // Equal keys in different runs and next to each other, and a key that
    // is not a number, at the end (read first) or inside.
    std::vector<drvx_point> tieAcrossRuns = interleaved;
    tieAcrossRuns[3].x = tieAcrossRuns[30].x;
    std::vector<drvx_point> tieInRun = nested;
    tieInRun[40].x = tieInRun[42].x;
    std::vector<drvx_point> nanLast = nested, nanInside = nested;
    nanLast.back().x = NAN;
    nanInside[20].x = NAN;
    std::mt19937 rng(11);
    std::vector<drvx_point> shuffled = nested;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const std::vector<drvx_point> few(nested.end() - 15, nested.end());

    const struct {
        const char *name;
        const std::vector<drvx_point> &c;
        runsTaken taken;
    } cases[] = {{"nested", nested, oneTaken},
                 {"turning", turning, oneTaken},
                 {"two nests", twoNests, mergeTaken},
                 {"interleaved", interleaved, mergeTaken},
                 {"tie across runs", tieAcrossRuns, notTaken},
                 {"tie in a run", tieInRun, notTaken},
                 {"not a number last", nanLast, notTaken},
                 {"not a number inside", nanInside, notTaken},
                 {"shuffled", shuffled, notTaken},
                 {"few", few, notTaken}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(orderedByRuns(order, k.c, true), k.taken);
        EXPECT_EQ(orderedByRuns(order, swapped(k.c), false), k.taken);
    }
    // Random lists of a few runs each: whatever is taken is in order.
    for (int round = 0; round < 300; ++round) {
        std::vector<drvx_point> c;
        const int runs = 1 + int(rng() % 5);
        for (int r = 0; r < runs; ++r) {
            const int n = 4 + int(rng() % 30);
            const double from = double(rng() % 1000), step = (rng() % 2 ? 1 : -1) * (0.5 + double(rng() % 100));
            for (int i = 0; i < n; ++i) c.push_back({from + i * step, 0, 0, uint32_t(c.size())});
        }
        SCOPED_TRACE(round);
        orderedByRuns(order, c, true);
    }
}

namespace {

struct element {
    void *classPointer = nullptr;
    entityPluginRecord rec{};
};

}  // namespace

// Neighbours exactly the minimum step apart along x, along y or both are
// removed; those apart by less in each direction but more in all are kept.
// The pair comes first in a short list and at every place of a long one
// (where the walk looks at four points a step).
TEST(HatchCore, CloseCrossingRemovalAtTheMinimumStep) {
    const double m = 0.25;  // a binary fraction: the distances are exact
    struct gapCase {
        double dx, dy;
        bool removed;
    } cases[] = {{m, 0, true}, {0, m, true}, {-m, 0, true}, {0.1, 0.2, true}, {0.2, 0.2, false},
                 {m + 1e-12, 0, false}, {0, -m - 1e-12, false}, {0, 0, true}};
    for (const gapCase &g : cases) {
        for (uint32_t before = 1; before <= 9; ++before) {
            std::vector<drvx_point> c;
            for (uint32_t i = 0; i < before; ++i) c.push_back({double(i), double(i), 0, 1});
            const double at = before;
            c.push_back({5 + at, 5 + at, 0, 2});
            c.push_back({5 + at + g.dx, 5 + at + g.dy, 0, 3});
            c.push_back({20 + at, 20 + at, 0, 4});
            const uint32_t all = uint32_t(c.size()), n = removeCloseCrossings(c.data(), all, m);
            EXPECT_EQ(n, g.removed ? all - 2 : all) << g.dx << ", " << g.dy << " after " << before;
            EXPECT_EQ(c[n - 1].flags, 4u);
        }
    }
}

// Large hatches run on several threads; the lines are the same as on one.
// Also over many rings, whose lines one thread puts into the hatch as it
// flags them, two of the rings closer than the minimum step (their
// crossings near the sides then go).
TEST(HatchCore, ThreadsGiveTheSameLinesAsOneThread) {
    auto rings = [](std::vector<double> radii, int n) {
        std::vector<drvx_point> outline;
        for (double r : radii)
            for (int i = 0; i <= n; ++i) {
                double a = 2 * M_PI * i / n;
                outline.push_back({r * std::cos(a), r * std::sin(a) * 0.7, 0, i == n ? DRVX_POINT_LAST : 0u});
            }
        return outline;
    };
    std::vector<double> many;
    for (int ring = 0; ring < 10; ++ring) many.push_back(10 - 0.9 * ring);
    many[5] = many[4] - 5e-5;
    for (const std::vector<drvx_point> &outline : {rings({10, 7, 4}, 100000), rings(many, 20000)})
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
                ASSERT_EQ(hatchScanlinesStepY(ctx, p, out, {outline.data(), uint32_t(outline.size())}, 60000, nullptr,
                                              0, {}, false),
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

// Lines over many rings put their points straight into the hatch where no
// two neighbours lie within the minimum step: two rings closer than it
// still lose their close crossings where the lines cross them steeply,
// wherever the close pair falls in the line.
TEST(HatchCore, LinesOverManyRingsLoseTheirCloseCrossings) {
    for (int close = 0; close < 9; ++close) {
        std::vector<drvx_point> outline;
        for (int ring = 0; ring < 10; ++ring) {
            double r = 10 - 0.9 * ring;
            if (ring == close + 1) r = 10 - 0.9 * close - 5e-5;
            const int n = 4000;
            for (int i = 0; i <= n; ++i) {
                const double a = 2 * M_PI * i / n;
                outline.push_back({r * std::cos(a), r * std::sin(a) * 0.7, 0, i == n ? DRVX_POINT_LAST : 0u});
            }
        }
        hatchParameters p = hatchDefaults(10, 96);
        p.hatchDistance = 20;
        element hatch;
        hatchContext ctx;
        ctx.maxThreads = 1;  // the lines then go straight into the hatch
        hatchGeometry out(&hatch.rec);
        ASSERT_EQ(
            hatchScanlinesStepY(ctx, p, out, {outline.data(), uint32_t(outline.size())}, 60000, nullptr, 0, {}, false),
            RUVO_OK);
        const drvx_point *g = hatch.rec.geometry;
        const uint32_t count = hatch.rec.pointCount;
        ASSERT_GT(count, 1000u);
        uint32_t longest = 0, inLine = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            inLine = (g[i].flags & DRVX_POINT_SCANLINE_START) ? 1 : inLine + 1;
            longest = std::max(longest, inLine);
            EXPECT_GT(std::hypot(g[i + 1].x - g[i].x, g[i + 1].y - g[i].y), ctx.minStep)
                << "close rings " << close << ", point " << i;
        }
        EXPECT_GE(longest, 16u);
        out.clear();
    }
}

// The extent of many points taken at once is the one added point by point,
// signed zeros included (the first of equal extremes stays): with finite
// points only, with a point whose x or y is not a number or infinite
// (left out whole), and for counts that do not fill the walk's steps.
TEST(HatchCore, ExtentOfManyPointsIsTheOneAddedPointByPoint) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    const double inf = HUGE_VAL, nan = std::nan("");
    for (int round = 0; round < 400; ++round) {
        const uint32_t n = uint32_t(rng() % 23);
        std::vector<drvx_point> pts(n);
        for (drvx_point &q : pts) q = {u(rng), u(rng), 0, 0};
        if (n > 0 && round % 4 == 1) pts[rng() % n].x = (round & 8) ? nan : -inf;
        if (n > 0 && round % 4 == 2) pts[rng() % n].y = (round & 8) ? inf : nan;
        if (n > 1 && round % 4 == 3) {
            // Zeros of both signs as the least values.
            for (drvx_point &q : pts) q.x = std::fabs(q.x), q.y = std::fabs(q.y);
            pts[rng() % n] = {0.0, -0.0, 0, 0};
            pts[rng() % n] = {-0.0, 0.0, 0, 0};
        }
        pointExtent want, got;
        if (round & 16) want.add(-0.0, 0.0), got.add(-0.0, 0.0);  // extremes there already
        for (const drvx_point &q : pts) want.add(q.x, q.y);
        got.addAll(pts.data(), n);
        const double w[4] = {want.left, want.right, want.bottom, want.top},
                     g[4] = {got.left, got.right, got.bottom, got.top};
        ASSERT_EQ(std::memcmp(w, g, sizeof w), 0) << round;
    }
}

// The scan line's crossing test gives what the library's gives, to the last
// bit: on the grid and off it, through vertices, along the line, for
// vertical, flat and steep lines and segments, sloped segments, far and
// non-finite coordinates; also where its shortcuts end: slopes close to the
// line's, coordinates about 1e8 and ends a hair off the line, whose
// crossing lies just beyond the segment before rounding. On flat lines
// (either way, slope 0 of either sign) the test for a line known to be
// level gives the same.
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
        {{20, 0, 0, 0}, {-20, 0, 0, 0}},                                              // flat, backwards
    };
    for (int round = 0; round < 60000; ++round) {
        const auto &ln = lines[size_t(round) % lines.size()];
        drvx_point a{u(rng), u(rng), 0.25, DRVX_POINT_PROPAGATE}, b{u(rng), u(rng), 0.25, 0};
        const double ldx = ln.second.x - ln.first.x, ldy = ln.second.y - ln.first.y;
        switch (round % 17) {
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
            case 12:
                a.x = 6e14, b.x = -7e14, b.y = -a.y;
                break;  // beyond a whole number of grid units in 64 bits
            case 13:
                if (ldx != 0) b.y = a.y + (b.x - a.x) * (ldy / ldx + u(rng) * 4e-5);
                break;  // slope a few 1e-4 off the line's
            case 14:
                a.x = 1e8 + (u(rng) + 12) * 1e6, b.x = a.x - u(rng) * 1e-3;
                break;  // about the largest coordinates compared directly
            case 15: {
                const double t = (u(rng) + 12) / 24;
                a.x = ln.first.x + t * ldx, a.y = ln.first.y + t * ldy + u(rng) * ((round & 32) ? 1e-9 : 1e-6);
                break;  // an end a hair off the line
            }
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
        if (ln.first.y == ln.second.y) {
            drvx_point level{};
            ASSERT_EQ(cut.cross<true>(&a, &b, &level), w) << round;
            ASSERT_EQ(level.flags, want.flags) << round;
            if (w == DRVX_CROSSING_INSIDE) {
                ASSERT_EQ(std::memcmp(&level.x, &want.x, 3 * sizeof(double)), 0) << round;
            }
        }
    }
}

// A segment that the quick collection takes as settled never lies along
// the line: the crossing test finds it neither collinear nor parallel.
// Segments end near the line, at slopes close to the line's, and steep ones;
// segments along each line, vertical ones and ones that are not numbers
// are not settled where they may lie along it.
TEST(HatchCore, SettledSegmentsNeverLieAlongTheLine) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::pair<drvx_point, drvx_point> lines[] = {
        {{-20, 1.25, 0, 0}, {20, 1.25, 0, 0}},
        {{0.5, 20, 0, 0}, {0.5, -20, 0, 0}},
        {{-20, -11.5, 0, 0}, {20, 11.5, 0, 0}},
        {{-3, 20, 0, 0}, {3.001, -20, 0, 0}},
    };
    int settledClose = 0, unsettled = 0;
    for (int round = 0; round < 200000; ++round) {
        const auto &ln = lines[size_t(round) % 4];
        lineCut cut;
        cut.set(ln.first, ln.second);
        const double dx = ln.second.x - ln.first.x, dy = ln.second.y - ln.first.y, len = std::hypot(dx, dy);
        const double nx = -dy / len, ny = dx / len;
        // A point on the line, then ends placed off it by a few vertex
        // distances, along directions near the line's and across it.
        const double t = u(rng) * 10;
        const double px = ln.first.x + dx / len * (20 + t), py = ln.first.y + dy / len * (20 + t);
        const bool close = (round & 3) == 0;
        const double off = u(rng) * 6e-4, turn = u(rng) * (close ? 1e-3 : 1.5);
        const double ex = dx / len * std::cos(turn) - dy / len * std::sin(turn),
                     ey = dy / len * std::cos(turn) + dx / len * std::sin(turn);
        const double l1 = u(rng) * 0.01, l2 = u(rng) * 0.01;
        const drvx_point a{px + nx * off + ex * l1, py + ny * off + ey * l1, 0, 0},
            b{px + nx * off + ex * l2 + nx * u(rng) * 5e-4, py + ny * off + ey * l2 + ny * u(rng) * 5e-4, 0, 0};
        if (!cut.settled(&a, &b)) {
            ++unsettled;
            continue;
        }
        settledClose += close;
        drvx_point x;
        const int r = drvx_line_get_crossing(&a, &b, false, &ln.first, &ln.second, true, &x);
        ASSERT_NE(r, DRVX_CROSSING_COLLINEAR) << round;
        ASSERT_NE(r, DRVX_CROSSING_PARALLEL) << round;
    }
    EXPECT_GT(settledClose, 1000);
    EXPECT_GT(unsettled, 100);

    const double nan = std::nan("");
    const drvx_point flatA{-20, 1.25, 0, 0}, flatB{20, 1.25, 0, 0}, upA{0.5, 20, 0, 0}, upB{0.5, -20, 0, 0};
    struct {
        drvx_point a, b;
        bool onFlat, onUpright;  // settled on the horizontal line, on the vertical one
    } const segments[] = {
        {{3, 1, 0, 0}, {5, 1, 0, 0}, false, true},
        {{3, 1, 0, 0}, {3, 2, 0, 0}, true, false},
        {{3, 1, 0, 0}, {5, 1.01, 0, 0}, true, true},
        {{nan, 1, 0, 0}, {5, 2, 0, 0}, false, false},
    };
    lineCut flat, upright;
    flat.set(flatA, flatB);
    upright.set(upA, upB);
    for (const auto &sg : segments) {
        EXPECT_EQ(flat.settled(&sg.a, &sg.b), sg.onFlat) << sg.a.x << " " << sg.b.y;
        EXPECT_EQ(upright.settled(&sg.a, &sg.b), sg.onUpright) << sg.a.x << " " << sg.b.y;
    }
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

// A group whose element box misses a single one of its points is measured
// first too, whichever place of the walk's steps of four the point takes
// and whichever corner it leaves the box by: on one thread the lines are
// those of several.
TEST(HatchCore, AGroupWithOnePointOutsideItsBoxIsMeasuredFirst) {
    std::vector<drvx_point> outline = fakehost::benchOutline(8);
    outline.back().flags |= DRVX_POINT_GROUP_END;
    for (const drvx_point &q : fakehost::circle(25, 0, 3, 200)) outline.push_back(q);
    double left = HUGE_VAL, right = -HUGE_VAL, bottom = HUGE_VAL, top = -HUGE_VAL;
    for (const drvx_point &q : outline) {
        left = std::min(left, q.x), right = std::max(right, q.x);
        bottom = std::min(bottom, q.y), top = std::max(top, q.y);
    }
    for (size_t k = 5000; k < 5004; ++k)
        for (bool upRight : {true, false})
            for (int32_t angle : {90000, 0}) {
                std::vector<drvx_point> pts = outline;
                pts[k].x = upRight ? right + 0.5123 : left - 0.5123;
                pts[k].y = upRight ? top + 0.5123 : bottom - 0.5123;
                hatchParameters p = fakehost::benchLines(false);
                p.hatchDistance = 50;
                p.hatchAngle = angle;
                std::vector<drvx_point> got[2];
                for (unsigned threads : {1u, 0u}) {
                    fakehost::hatchJob job(pts, p);
                    job.ctx.maxThreads = threads;
                    job.parent.cornerTopLeft = {left, top, 0, 0};
                    job.parent.cornerBottomRight = {right, bottom, 0, 0};
                    ASSERT_EQ(job.run(), RUVO_OK);
                    got[threads] = job.hatch.points();
                }
                const std::string what = "point " + std::to_string(k) + (upRight ? " up right" : " down left") +
                                         ", angle " + std::to_string(angle);
                ASSERT_GT(got[0].size(), 100u) << what;
                ASSERT_EQ(got[1].size(), got[0].size()) << what;
                for (size_t i = 0; i < got[0].size(); ++i) {
                    const drvx_point &a = got[0][i], &b = got[1][i];
                    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.flags == b.flags) << what << " point " << i;
                }
            }
}

// A point that is not a number takes its two segments out of the hatch
// and nothing else: the lines are those of the outline cut open where the
// point was, for a group found while hatched (on one thread), one hatched
// in chunks (on several) and a small one measured first, with the point
// in the middle of a block of points and on the first of a block.
TEST(HatchCore, APointThatIsNotANumberLeavesOutOnlyItsSegments) {
    for (int holes : {8, 0})
        for (size_t k : {size_t(5003), size_t(4097)}) {
            const std::vector<drvx_point> full = fakehost::benchOutline(holes);
            std::vector<drvx_point> withNaN = full, cut = full;
            withNaN[k].x = std::nan("");
            cut.erase(cut.begin() + long(k));
            cut[k - 1].flags |= DRVX_POINT_LAST;
            for (int32_t angle : {90000, 30000})
                for (unsigned threads : {1u, 0u}) {
                    hatchParameters p = fakehost::benchLines(false);
                    p.hatchDistance = 40;
                    p.hatchAngle = angle;
                    std::vector<drvx_point> got, want;
                    for (int run = 0; run < 2; ++run) {
                        fakehost::hatchJob job(run ? cut : withNaN, p);
                        job.ctx.maxThreads = threads;
                        ASSERT_EQ(job.run(), RUVO_OK);
                        (run ? want : got) = job.hatch.points();
                    }
                    const std::string what = std::to_string(holes) + " holes, point " + std::to_string(k) +
                                             ", angle " + std::to_string(angle) + ", threads " +
                                             std::to_string(threads);
                    ASSERT_GT(want.size(), 100u) << what;
                    ASSERT_EQ(got.size(), want.size()) << what;
                    for (size_t i = 0; i < got.size(); ++i) {
                        const drvx_point &g = got[i], &w = want[i];
                        ASSERT_TRUE(g.x == w.x && g.y == w.y && g.z == w.z && g.flags == w.flags)
                            << what << " point " << i;
                    }
                }
        }
}

namespace {

// Outlines whose scan lines meet vertices and edges in every way the
// crossing search can get wrong.
struct outlineCase {
    const char *name;
    std::vector<drvx_point> pts;
    int32_t distance;  // um
};

std::vector<drvx_point> joined(std::initializer_list<std::vector<drvx_point>> rings) {
    std::vector<drvx_point> out;
    for (const auto &r : rings) out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::vector<drvx_point> snapped(std::vector<drvx_point> pts) {
    fakehost::snapToGrid(pts);
    return pts;
}

// A star-shaped ring of n corners with radii from a fixed generator,
// snapped to 1/10000 mm.
std::vector<drvx_point> star(uint64_t seed, double cx, double cy, double rMin, double rMax, int n) {
    std::vector<std::pair<double, double>> c;
    for (int i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double r = rMin + (rMax - rMin) * double(seed >> 11) / 9007199254740992.0;
        c.push_back({cx + r * std::cos(2 * M_PI * i / n), cy + r * std::sin(2 * M_PI * i / n)});
    }
    return snapped(fakehost::ring(c));
}

// A ring of n points alternating between y = 0 and y = 10, 0.01 mm apart.
std::vector<drvx_point> zigzag(int n) {
    std::vector<std::pair<double, double>> c;
    for (int i = 0; i < n; ++i) c.push_back({i * 0.01, i % 2 ? 10.0 : 0.0});
    return fakehost::ring(c);
}

std::vector<outlineCase> crossingOutlines() {
    using fakehost::ring;
    using fakehost::square;
    return {
        // Lines on the raster meet the corners: local minimum and maximum,
        // and corners the outline passes through.
        {"diamond", ring({{0, -5}, {5, 0}, {0, 5}, {-5, 0}}), 1000},
        // A horizontal (and a vertical) edge lies on a raster line.
        {"step", ring({{0, 0}, {10, 0}, {10, 3}, {5, 3}, {5, 6}, {0, 6}}), 1000},
        // Rings whose corners share their y (and x).
        {"rings_sharing_y", joined({square(0, 0, 4), square(6, 0, 4), square(2, 5, 4)}), 1000},
        // Rings touching at a corner; a hole along the outline's edge.
        {"touching_rings", joined({square(0, 0, 5), square(5, 5, 5)}), 1000},
        {"hole_on_the_edge", joined({square(0, 0, 10), ring({{0, 3}, {3, 3}, {3, 6}, {0, 6}})}), 1000},
        // A hole and an island smaller than the distance between two lines.
        {"tiny_rings", joined({square(0, 0, 10), square(4.3, 4.4, 0.05), square(12, 4.4, 0.05)}), 1000},
        // Segments shorter than the vertex distance: every line meets a
        // vertex wherever it is moved.
        {"dense_circle", snapped(fakehost::circle(0, 0, 0.5, 4000)), 50},
        // Nested snapped circles with lines 0.01 mm apart: lines meet
        // vertices at some of the places they are moved to and not at
        // others, and some are left to the half-open rule.
        {"snapped_nested_circles",
         snapped(joined({fakehost::circle(0, 0, 0.5, 800), fakehost::circle(0, 0, 0.35, 800),
                         fakehost::circle(0.02, 0, 0.2, 800)})),
         10},
        {"stars_with_holes",
         joined({star(1, 0, 0, 6, 10, 37), star(2, -2, 0, 0.5, 1.5, 9), star(3, 2.5, 1, 0.5, 1.2, 13)}), 350},
        // The same far from the origin: the lines' places are large numbers
        // there, whose rounding the segment lists must allow for.
        {"stars_far_from_the_origin",
         joined({star(1, 40000, -70000, 6, 10, 37), star(2, 39998, -70000, 0.5, 1.5, 9),
                 star(3, 40002.5, -69999, 0.5, 1.2, 13)}),
         350},
        // Every segment across every line: more pairs of segments and lines
        // than lists are worth, so that the lines ask the bucket index.
        {"zigzag_across_all_lines", zigzag(600), 100},
    };
}

// The hatch of outline at angle with the parameters of variant v.
std::vector<drvx_point> hatchOf(const outlineCase &oc, int32_t angle, int v, bool everySegment,
                                bool fullCollection = false) {
    hatchParameters p = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
    p.hatchDistance = oc.distance;
    p.hatchAngle = angle;
    p.hatchStyle = HATCH_STYLE_LINES_FORWARD_BACKWARD;
    if (v == 1) p.options = HATCH_OPTION_ALIGN_HATCH;
    if (v == 2) p.hatchStyle = HATCH_STYLE_ZIGZAG;
    if (v == 3) {
        p.hatchStyle = HATCH_STYLE_CONNECTED;
        p.options = HATCH_OPTION_INVERT;
    }
    fakehost::hatchJob job(oc.pts, p);
    job.ctx.everySegment = everySegment;
    job.ctx.fullCollection = fullCollection;
    EXPECT_EQ(job.run(), RUVO_OK) << oc.name << " " << angle;
    return job.hatch.points();
}

// A square 1 mm wide whose right side climbs in steps of 3e-4 mm, each
// leaning right by one unit in the last place, and whose top runs back in
// steps rising by one unit each: slopes of about 1e12 and 1e-12, whose
// crossings come out far off the exact ones (near an end or outside) or
// lie along the lines.
std::vector<drvx_point> leaningSteps() {
    std::vector<std::pair<double, double>> c{{0, 0}, {1, 0}};
    double x = 1, y = 0;
    for (int i = 1; i <= 2000; ++i) {
        x = std::nextafter(x, 2.0);
        y = i * 3e-4;
        c.push_back({x, y});
    }
    for (int i = 1; i <= 2000; ++i) {
        y = std::nextafter(y, 2.0);
        c.push_back({x - i * 3e-4, y});
    }
    c.push_back({0, y});
    return fakehost::ring(c);
}

// A plate whose bottom dips in spikes towards its last line (lines 0.01 mm
// apart across it at 90 degrees lie 0.01 (k + 1) below its top: the last
// at 0.020025, a quarter grid unit above the grid, so that the five places
// it moves to off vertices, 5e-5 apart, fall two to a grid unit). Each
// place has a spike whose tip lies on it, moving the line on from there
// and from nowhere else. The fifth place's spike comes first in the ring,
// then a spike whose flat tip lies along the third and fourth places (the
// crossing test finds it collinear there), then the spikes of the first
// four places and a deep one that every place crosses. The line moves off
// the first two tips, meets the flat tip before the third, moves on twice
// and goes on behind it at the fifth place, whose tip it has passed: it
// stays there. The tips alone would take it to the half-open rule. The
// plate's right side, cut finer than the vertex distance, leaves the lines
// above it to that rule, after which a line's places are looked at all at
// once.
std::vector<drvx_point> flatTipAmongSpikes() {
    const double top = 0.080025, last = 0.020025, base = last + 1e-3, width = 0.3;
    double place[5] = {last};
    for (int i = 1; i < 5; ++i) place[i] = place[i - 1] - 5e-5;
    std::vector<std::pair<double, double>> c{{0, top}, {0, base}};
    // Arms falling 1 in 10: a crossing 5e-5 above or below a tip lies
    // about 5e-4 from it, beyond the vertex distance.
    auto spike = [&](double tip, double flat) {
        const double x = c.back().first + 0.005, run = 10 * (base - tip);
        c.push_back({x, base});
        c.push_back({x + run, tip});
        if (flat > 0) c.push_back({x + run + flat, tip});
        c.push_back({x + 2 * run + flat, base});
    };
    spike(place[4], 0);
    // The middle of the grid unit of the third and fourth places.
    spike(std::round((place[2] + place[3]) / 2 * 1e4) / 1e4, 0.005);
    for (int i = 0; i < 4; ++i) spike(place[i], 0);
    spike(last - 2e-3, 0);
    c.push_back({width, base});
    for (double y = base + 1e-4; y < top - 1e-3; y += 1e-4) c.push_back({width, y});
    c.push_back({width, top});
    return fakehost::ring(c);
}

// Even-odd containment over all rings.
bool insideOutline(const std::vector<drvx_point> &o, double x, double y) {
    bool in = false;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i].flags & DRVX_POINT_LAST) continue;
        const drvx_point &a = o[i], &b = o[i + 1];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

double distanceToOutline(const std::vector<drvx_point> &o, double x, double y) {
    double d = HUGE_VAL;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i].flags & DRVX_POINT_LAST) continue;
        const drvx_point &a = o[i], &b = o[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::fmin(1, std::fmax(0, ((x - a.x) * dx + (y - a.y) * dy) / len2)) : 0;
        d = std::fmin(d, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
    }
    return d;
}

// How much of the unbounded line through p and q lies inside the outline:
// its crossings by the half-open rule, paired in order along the line.
double insideLength(const std::vector<drvx_point> &o, const drvx_point &p, const drvx_point &q) {
    const double len = std::hypot(q.x - p.x, q.y - p.y), ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
    std::vector<double> t;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i].flags & DRVX_POINT_LAST) continue;
        const drvx_point &a = o[i], &b = o[i + 1];
        const double sa = (a.x - p.x) * uy - (a.y - p.y) * ux, sb = (b.x - p.x) * uy - (b.y - p.y) * ux;
        if ((sa >= 0) == (sb >= 0)) continue;
        const double f = sa / (sa - sb), x = a.x + f * (b.x - a.x), y = a.y + f * (b.y - a.y);
        t.push_back((x - p.x) * ux + (y - p.y) * uy);
    }
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (size_t i = 0; i + 1 < t.size(); i += 2) sum += t[i + 1] - t[i];
    return sum;
}

}  // namespace

// The crossings each scan line finds through its segment lists (and the
// indexes behind them) are those a walk over every contour segment finds,
// to the last bit: lines through corners, along edges, past rings sharing
// their y, touching rings and rings too small to meet a line, at every 15
// degrees and just below 360, for plain, aligned, zig-zag and connected
// inverted hatches.
TEST(HatchCore, IndexedScanLinesFindWhatAWalkOverEverySegmentFinds) {
    for (const outlineCase &oc : crossingOutlines())
        for (int32_t angle = 0; angle <= 360000; angle += 15000)
            for (int v = 0; v < 4; ++v) {
                const int32_t a = angle == 360000 ? 359999 : angle;
                const std::vector<drvx_point> got = hatchOf(oc, a, v, false), want = hatchOf(oc, a, v, true);
                ASSERT_EQ(got.size(), want.size()) << oc.name << " angle " << a << " variant " << v;
                for (size_t i = 0; i < got.size(); ++i) {
                    const drvx_point &g = got[i], &w = want[i];
                    ASSERT_TRUE(g.x == w.x && g.y == w.y && g.z == w.z && g.flags == w.flags)
                        << oc.name << " angle " << a << " variant " << v << " point " << i;
                }
            }
}

// Many nested rings of short segments, every other one snapped to
// 1/10000 mm, each a little off the others' middle: lines over them wait
// for dozens of crossings, some of segments that end near the line on one
// side of it (their crossings off the segment), some nearly along a level
// line, some through vertices.
std::vector<drvx_point> manyFineRings() {
    std::vector<drvx_point> out;
    for (int k = 0; k < 24; ++k) {
        std::vector<drvx_point> r = fakehost::circle(0.013 * k, -0.007 * k, 1 + 0.37 * k, 3000);
        if (k % 2) fakehost::snapToGrid(r);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// The quick collection, which tests most crossings only once the line is
// known to stay, gives the lines of the full collection, which tests each
// where it is met, to the last bit: on the outlines above, on steps so
// steep or so flat that their crossings come out far off the exact ones,
// on a line that meets a segment along it before the vertices it would
// move off, and on lines over many rings.
TEST(HatchCore, QuickCollectionFindsWhatTheFullCollectionFinds) {
    std::vector<outlineCase> cases = crossingOutlines();
    cases.push_back({"leaning_steps", leaningSteps(), 10});
    cases.push_back({"flat_tip_among_spikes", flatTipAmongSpikes(), 10});
    cases.push_back({"many_fine_rings", manyFineRings(), 50});
    for (const outlineCase &oc : cases)
        for (int32_t angle = 0; angle <= 360000; angle += 15000)
            for (int v = 0; v < 4; ++v) {
                const int32_t a = angle == 360000 ? 359999 : angle;
                const std::vector<drvx_point> got = hatchOf(oc, a, v, false), want = hatchOf(oc, a, v, false, true);
                ASSERT_EQ(got.size(), want.size()) << oc.name << " angle " << a << " variant " << v;
                for (size_t i = 0; i < got.size(); ++i) {
                    const drvx_point &g = got[i], &w = want[i];
                    ASSERT_TRUE(g.x == w.x && g.y == w.y && g.z == w.z && g.flags == w.flags)
                        << oc.name << " angle " << a << " variant " << v << " point " << i;
                }
            }
}

// An outline given as two sets of points (as a compensated hatch at the
// border gives it), whose line lists name segments by number, gives the
// lines it gives as one set, whose lists name them by the places of their
// points: on the outlines above (cut behind their first ring, or wholly in
// the second set), at every 15 degrees, lines stepped both ways, quick and
// full collection alike.
TEST(HatchCore, TwoSetsOfAnOutlineGiveTheLinesOfOneSet) {
    std::vector<outlineCase> cases = crossingOutlines();
    cases.push_back({"leaning_steps", leaningSteps(), 10});
    cases.push_back({"flat_tip_among_spikes", flatTipAmongSpikes(), 10});
    for (const outlineCase &oc : cases) {
        const drvx_point *pts = oc.pts.data();
        const uint32_t count = uint32_t(oc.pts.size());
        uint32_t cut = 0;
        while (cut < count && !(pts[cut].flags & DRVX_POINT_LAST)) ++cut;
        cut = cut + 1 < count ? cut + 1 : 0;
        for (int32_t angle = 0; angle < 360000; angle += 15000)
            for (bool full : {false, true}) {
                hatchParameters p = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
                p.hatchDistance = oc.distance;
                p.hatchAngle = angle;
                auto lines = [&](contourSet a, contourSet b) {
                    element hatch;
                    hatchContext ctx;
                    ctx.maxThreads = 1;
                    ctx.fullCollection = full;
                    hatchGeometry out(&hatch.rec);
                    const int r = stepsInY(angle) ? hatchScanlinesStepY(ctx, p, out, a, angle, nullptr, 0, b, false)
                                                  : hatchScanlinesStepX(ctx, p, out, a, angle, nullptr, 0, b, false);
                    EXPECT_EQ(r, RUVO_OK);
                    std::vector<drvx_point> got(hatch.rec.geometry, hatch.rec.geometry + out.count());
                    out.clear();
                    return got;
                };
                const std::vector<drvx_point> one = lines({pts, count}, {});
                const std::vector<drvx_point> two = lines({pts, cut}, {pts + cut, count - cut});
                ASSERT_FALSE(one.empty()) << oc.name << " angle " << angle;
                ASSERT_EQ(one.size(), two.size()) << oc.name << " angle " << angle << " full " << full;
                for (size_t i = 0; i < one.size(); ++i) {
                    const drvx_point &g = two[i], &w = one[i];
                    ASSERT_TRUE(g.x == w.x && g.y == w.y && g.z == w.z && g.flags == w.flags)
                        << oc.name << " angle " << angle << " full " << full << " point " << i;
                }
            }
    }
}

// The same hatches measured apart from the generation: every line starts
// and ends on the outline and runs inside it, the points alternate between
// line starts and line ends, and each scan line covers as much as the
// outline holds along it.
TEST(HatchCore, ScanLinesLieInsideAndCoverTheOutline) {
    const double minStep = hatchContext().minStep;
    for (const outlineCase &oc : crossingOutlines()) {
        // Its spikes end closer together than the minimum step, where
        // lines are joined across them on purpose.
        if (std::string(oc.name) == "zigzag_across_all_lines") continue;
        for (int32_t angle = 0; angle < 360000; angle += 15000)
            for (int v = 0; v < 2; ++v) {
                const std::vector<drvx_point> g = hatchOf(oc, angle, v, false);
                ASSERT_FALSE(g.empty()) << oc.name << " angle " << angle;
                size_t lines = 0;
                for (size_t s = 0; s < g.size();) {
                    ASSERT_TRUE(g[s].flags & DRVX_POINT_SCANLINE_START) << oc.name << " " << angle << " point " << s;
                    size_t e = s + 1;
                    while (e < g.size() && !(g[e].flags & DRVX_POINT_SCANLINE_START)) ++e;
                    ASSERT_EQ((e - s) % 2, 0u) << oc.name << " " << angle << " point " << s;
                    double length = 0;
                    for (size_t i = s; i < e; i += 2) {
                        const drvx_point &p = g[i], &q = g[i + 1];
                        ASSERT_TRUE((p.flags & DRVX_POINT_LINE_START) && !(p.flags & DRVX_POINT_LINE_END));
                        ASSERT_TRUE((q.flags & DRVX_POINT_LINE_END) && (q.flags & DRVX_POINT_LAST));
                        EXPECT_LT(distanceToOutline(oc.pts, p.x, p.y), 1e-6) << oc.name << " " << angle << " " << i;
                        EXPECT_LT(distanceToOutline(oc.pts, q.x, q.y), 1e-6) << oc.name << " " << angle << " " << i;
                        EXPECT_TRUE(insideOutline(oc.pts, (p.x + q.x) / 2, (p.y + q.y) / 2))
                            << oc.name << " " << angle << " " << i;
                        length += std::hypot(q.x - p.x, q.y - p.y);
                    }
                    // Crossings closer than the minimum step are dropped in
                    // pairs: each changes the length by less than that. A
                    // line along an edge (within a nanometre) may take that
                    // edge's ring as lying on either side of it.
                    const drvx_point &p = g[s], &q = g[e - 1];
                    const double len = std::hypot(q.x - p.x, q.y - p.y), nx = -(q.y - p.y) / len,
                                 ny = (q.x - p.x) / len;
                    double off = HUGE_VAL, expected = 0;
                    for (double shift : {0.0, 1e-6, -1e-6}) {
                        const drvx_point ps{p.x + shift * nx, p.y + shift * ny, 0, 0},
                            qs{q.x + shift * nx, q.y + shift * ny, 0, 0};
                        const double l = insideLength(oc.pts, ps, qs);
                        if (std::fabs(l - length) < off) {
                            off = std::fabs(l - length);
                            expected = l;
                        }
                    }
                    EXPECT_NEAR(length, expected, 1e-9 + minStep * double(e - s))
                        << oc.name << " angle " << angle << " line at " << p.x << ", " << p.y;
                    ++lines;
                    s = e;
                }
                EXPECT_GT(lines, 2u) << oc.name << " angle " << angle;
            }
    }
}

// The opening comments of the generation's sources name files and tests
// that exist: a file or a test renamed without them would send a reader
// after what is not there (the README beside them is held by the check of
// the READMEs' names). Names of this program's tests (HatchCore.*) must be registered
// here, names of test programs must be in tests/CMakeLists.txt.
TEST(HatchCore, TheSourceMapNamesFilesAndTestsThatExist) {
    const std::string dir = HATCH_SOURCE_DIR;
    auto read = [](const std::string &path, std::string *text) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::ostringstream s;
        s << in.rdbuf();
        *text = s.str();
        return true;
    };
    std::string programs;
    ASSERT_TRUE(read(dir + "/tests/CMakeLists.txt", &programs));
    std::set<std::string> tests;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            tests.insert(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
    }
    std::vector<std::string> sources;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hatch_", 0) == 0) sources.push_back(name);
    }
    const std::regex fileName(R"(\bhatch_\w+\.(?:cpp|h)\b)"), testName(R"(\bHatchCore\.\w+)"),
        programName(R"(\bpexo_add_hatch\w*_tests\b)");
    size_t named = 0;
    for (const std::string &source : sources) {
        std::string text;
        ASSERT_TRUE(read(dir + "/" + source, &text)) << source;
        for (std::sregex_iterator m(text.begin(), text.end(), fileName), e; m != e; ++m, ++named)
            EXPECT_TRUE(std::ifstream(dir + "/" + m->str()).good()) << source << " names " << m->str();
        for (std::sregex_iterator m(text.begin(), text.end(), testName), e; m != e; ++m, ++named)
            EXPECT_EQ(tests.count(m->str()), 1u) << source << " names " << m->str();
        for (std::sregex_iterator m(text.begin(), text.end(), programName), e; m != e; ++m, ++named)
            EXPECT_NE(programs.find("(" + m->str() + " "), std::string::npos) << source << " names " << m->str();
    }
    EXPECT_GT(named, 20u);  // the map was read
}
