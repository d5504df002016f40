// Building blocks of the generation checked against slower reference forms.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "hatch_internal.h"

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

TEST(HatchCore, LargeCrossingListsAreRemovedInLinearTime) {
    // Nested pairs that the restarting walk needs quadratic time for.
    const int n = 200000;
    std::vector<drvx_point> c;
    for (int i = 0; i < n; ++i)
        c.push_back({double(i < n / 2 ? i : n - 1 - i) * 1e-9 + (i < n / 2 ? 0 : 1e-9), 0, 0, 0});
    auto start = std::chrono::steady_clock::now();
    uint32_t left = removeCloseCrossings(c.data(), uint32_t(c.size()), 1e-3);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(left, 0u);
    EXPECT_LT(ms, 500.0);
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
