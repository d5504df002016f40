// A ring's turn is the sign of its doubled area, taken exactly: rings over
// the whole coordinate range, where the products of coordinates need more
// than 64 bits, and slivers whose area is half a unit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "clip2_formed.h"
#include "clip2_test_polygons.h"

using namespace drvxclip2;

namespace {

// The doubled area as the sum of each edge's cross product.
int crossTurn(const std::vector<Point> &r) {
    __int128 a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point &p = r[i], &q = r[(i + 1) % r.size()];
        a += __int128(p.x()) * q.y() - __int128(q.x()) * p.y();
    }
    return a > 0 ? 1 : a < 0 ? -1 : 0;
}

// Checks the turn of r and of its image followed back along itself but for
// one vertex, which round moves a unit towards nought in x (round % 3 == 0),
// in y (1) or not at all (2), so that the image's area is near nought or
// nought; seen counts the turns met.
void expectTurnsNearNought(const std::vector<Point> &r, int round, int seen[3]) {
    std::vector<Point> back(r);
    back.insert(back.end(), r.rbegin() + 1, r.rend() - 1);
    Point &v = back[r.size() + size_t(round) % (r.size() - 2)];
    if (round % 3 == 0) v = Point(v.x() > 0 ? v.x() - 1 : v.x() + 1, v.y());
    if (round % 3 == 1) v = Point(v.x(), v.y() > 0 ? v.y() - 1 : v.y() + 1);
    for (const auto &ring : {r, back}) {
        const int want = crossTurn(ring);
        ASSERT_EQ(ringTurn(ring), want) << "round " << round;
        ++seen[want + 1];
    }
}

}  // namespace

TEST(Clip2Turn, ExactOverTheWholeRange) {
    constexpr int lo = INT32_MIN, hi = INT32_MAX;
    struct Case {
        const char *name;
        std::vector<Point> ring;
        int turn;
    };
    const std::vector<Case> cases = {
        {"whole range", {Point(lo, lo), Point(hi, lo), Point(hi, hi), Point(lo, hi)}, 1},
        {"half a unit at the top corner", {Point(hi, hi), Point(hi - 1, hi), Point(hi - 1, hi - 1)}, 1},
        {"half a unit at the bottom corner", {Point(lo, lo), Point(lo + 1, lo), Point(lo, lo + 1)}, 1},
        {"a line across the range", {Point(lo, lo), Point(0, 0), Point(hi, hi)}, 0},
        {"a line folded back", {Point(lo, hi), Point(hi, lo), Point(-1, 0)}, 0},
        // A unit too little on one side of a wide spike.
        {"wide spike", {Point(lo, lo), Point(hi, hi), Point(hi, hi - 1), Point(lo + 1, lo)}, -1},
        {"a point", {Point(hi, lo)}, 0},
        {"empty", {}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(crossTurn(c.ring), c.turn) << c.name;
        EXPECT_EQ(ringTurn(c.ring), c.turn) << c.name;
        EXPECT_EQ(ringTurn(clip2test::reversed(c.ring)), -c.turn) << c.name;
    }
    // Random rings over the range, and their images whose areas are near
    // nought.
    std::mt19937 rng(71);
    std::uniform_int_distribution<int> any(lo, hi);
    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 2000; ++round) {
        std::vector<Point> r(3 + round % 7);
        for (Point &p : r) p = Point(any(rng), any(rng));
        expectTurnsNearNought(r, round, seen);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// Rings of many points within a short reach of one another, anywhere in
// the range (the sums of two coordinates there overflow 32 bits), of every
// length modulo the points taken a step, each with its image of an area
// of nought or near it; and rings just over the reach summed in 64 bits.
TEST(Clip2Turn, ExactForManyNearPoints) {
    std::mt19937 rng(5);
    const int corners[][2] = {{INT32_MAX - (1 << 20), INT32_MAX - (1 << 20)},
                              {INT32_MIN, INT32_MIN},
                              {INT32_MIN, INT32_MAX - (1 << 20)},
                              {0, 0}};
    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 600; ++round) {
        const int *c = corners[round % 4];
        // Within the reach, or a unit over it (from the first point).
        const int reach = round % 5 == 4 ? (1 << 19) + 1 : (1 << 19) - 1;
        std::uniform_int_distribution<int> step(0, reach);
        const size_t n = 5 + size_t(round % 37);
        std::vector<Point> r(n);
        const int x0 = c[0] + (1 << 19) - 1, y0 = c[1] + (1 << 19) - 1;
        r[0] = Point(x0, y0);
        for (size_t i = 1; i < n; ++i) r[i] = Point(x0 + step(rng) - reach / 2, y0 + step(rng) - reach / 2);
        if (round % 5 == 4) r[1 + size_t(round) % (n - 1)] = Point(x0 - reach, y0 + reach);
        expectTurnsNearNought(r, round, seen);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}
