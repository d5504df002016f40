// The clean's sorts held to std::sort on the same input: edges and pieces
// crowded on few points (long runs on one point), points held by two or
// three items (mostly pairs, as where two edges cross), ties of different items
// (left to std::sort), coordinates too far apart for the radix places,
// points crowded into a small part of their box (the leading bits of
// their places alike), and inputs sorted already or the wrong way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "clip2_sort.h"

using namespace drvxclip2;

namespace sorttest {

using Element = std::pair<HalfEdge, int>;

// Points in a box of the given size about (cx, cy), each coordinate from
// `values` distinct values, so that many points repeat.
Point pointIn(std::mt19937 &rng, int cx, int cy, int64_t size, int values) {
    auto coordinate = [&](int c) {
        const int64_t v = int64_t(rng() % unsigned(values)) * (size / values) - size / 2 + c;
        return int(std::max<int64_t>(std::numeric_limits<int>::min(), std::min<int64_t>(std::numeric_limits<int>::max(), v)));
    };
    const int x = coordinate(cx);
    return Point(x, coordinate(cy));
}

struct Case {
    std::string what;
    size_t n;
    int64_t size;  // of the box
    int values;    // per coordinate
    int order;     // 0 random, 1 sorted, -1 the wrong way round
    size_t far = 0;  // every far-th item moved far off (0: none), crowding the rest
};

std::vector<Element> elementsFor(const Case &c, std::mt19937 &rng) {
    std::vector<Element> v;
    for (size_t i = 0; i < c.n; ++i) {
        Point a = pointIn(rng, -300, 700, c.size, c.values), b = pointIn(rng, -300, 700, c.size, c.values);
        if (c.far != 0 && i % c.far == 0) {
            a = Point(a.x() + (1 << 22), a.y() - (1 << 21));
            b = Point(b.x() + (1 << 22), b.y() - (1 << 21));
        }
        v.push_back({HalfEdge(std::min(a, b), std::max(a, b)), int(rng() % 3) - 1});
    }
    if (c.order != 0) std::sort(v.begin(), v.end());
    if (c.order < 0) std::reverse(v.begin(), v.end());
    return v;
}

const std::vector<Case> &cases() {
    static const std::vector<Case> c = {
        {"a few items", 40, 1000, 1000, 0},
        {"many points, seldom repeated", 5000, 200000, 50000, 0},
        {"few points, long runs on each", 3000, 1000, 5, 0},
        {"points held by two or three items", 3000, 4500, 45, 0},
        {"sorted already", 4000, 20000, 300, 1},
        {"the wrong way round", 4000, 20000, 300, -1},
        {"coordinates across the whole range", 3000, int64_t(1) << 33, 1 << 20, 0},
        {"most points crowded in a corner of the box", 6000, 60000, 20000, 0, 50},
        {"a crowded corner, sorted already", 6000, 60000, 20000, 1, 50},
    };
    return c;
}

Point first(const Element &e) { return e.first.first; }
bool byFirst(const Element &a, const Element &b) { return a.first.first < b.first.first; }

}  // namespace sorttest

using namespace sorttest;

// Items ordered by their whole value (ties only of equal items), and by
// their first point alone with every item different (ties of different
// items, which std::sort orders its own way): both as std::sort orders
// them, with the working space kept from sort to sort.
TEST(Clip2Sort, SortsAsStdSortDoes) {
    std::mt19937 rng(17);
    std::vector<Element> scratch;
    PointSortBuffers buffers;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<Element> input = elementsFor(c, rng);

        // Each sort also told to a mirror, which must end up with the
        // sorted items whatever path the sort takes (ties of different
        // items start it over).
        std::vector<Element> mirrored;
        auto mirror = [&mirrored](size_t i, const Element &e) { mirrored.at(i) = e; };
        std::vector<Element> want = input, got = input;
        std::sort(want.begin(), want.end());
        mirrored.assign(input.size(), Element());
        sortLikeStd(got, scratch, buffers, first, std::less<Element>(), std::equal_to<Element>(), nullptr, false,
                    mirror);
        EXPECT_EQ(got, want);
        EXPECT_EQ(mirrored, want);

        want = input, got = input;
        std::sort(want.begin(), want.end(), byFirst);
        mirrored.assign(input.size(), Element());
        sortLikeStd(got, scratch, buffers, first, byFirst, std::equal_to<Element>(), nullptr, false, mirror);
        EXPECT_EQ(got, want);
        EXPECT_EQ(mirrored, want);

        // A box the caller knows, wider than the points: the same order.
        PointBox within{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
        for (const Element &e : input) {
            within.x0 = std::min<int64_t>(within.x0, int64_t(e.first.first.x()) - 7);
            within.y0 = std::min<int64_t>(within.y0, int64_t(e.first.first.y()) - 3);
            within.x1 = std::max<int64_t>(within.x1, int64_t(e.first.first.x()) + 5);
            within.y1 = std::max<int64_t>(within.y1, int64_t(e.first.first.y()) + 11);
        }
        want = input, got = input;
        std::sort(want.begin(), want.end());
        sortLikeStd(got, scratch, buffers, first, std::less<Element>(), std::equal_to<Element>(), &within);
        EXPECT_EQ(got, want);

        // Ties taken as harmless: the points in order, items on one point
        // all there.
        got = input;
        mirrored.assign(input.size(), Element());
        sortLikeStd(got, scratch, buffers, first, byFirst, [](const Element &, const Element &) { return true; },
                    nullptr, false, mirror);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), byFirst));
        EXPECT_EQ(mirrored, got);
        std::vector<Element> a = got, b = input;
        std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

// Items said to come mostly in order, as pieces come in the order of their
// edges: runs in order broken by items from further on, by items from
// further back, by long stretches of both, and inputs in no order at all or
// the wrong way round; the order stays std::sort's, ties of different
// items included.
TEST(Clip2Sort, MostlyInOrderSortsAsStdSortDoes) {
    std::mt19937 rng(29);
    std::vector<Element> scratch;
    PointSortBuffers buffers;
    struct Disorder {
        std::string what;
        size_t every;   // every every-th item moved (0: none)
        long by;        // this many places on (negative: back)
        int order;      // of the rest, as in Case
    };
    const std::vector<Disorder> disorders = {
        {"in order", 0, 0, 1},
        {"now and then an item from further on", 7, 40, 1},
        {"now and then an item from further back", 5, -300, 1},
        {"every other item from far on", 2, 2000, 1},
        {"in no order", 0, 0, 0},
        {"the wrong way round", 0, 0, -1},
    };
    for (const Disorder &d : disorders)
        for (const int values : {300, 7}) {  // few values: long runs on one point, ties
            SCOPED_TRACE(d.what + ", " + std::to_string(values) + " values");
            std::vector<Element> input = elementsFor({"", 5000, 20000, values, d.order}, rng);
            if (d.every != 0)
                for (size_t i = 0; i < input.size(); i += d.every) {
                    const long to = std::max(0L, std::min(long(input.size()) - 1, long(i) + d.by));
                    std::swap(input[i], input[size_t(to)]);
                }
            std::vector<Element> want = input, got = input;
            std::sort(want.begin(), want.end());
            sortLikeStd(got, scratch, buffers, first, std::less<Element>(), std::equal_to<Element>(), nullptr, true);
            EXPECT_EQ(got, want);

            want = input, got = input;
            std::sort(want.begin(), want.end(), byFirst);
            sortLikeStd(got, scratch, buffers, first, byFirst, std::equal_to<Element>(), nullptr, true);
            EXPECT_EQ(got, want);
        }
}

// A ring's edges in the order of the ring, each with its lesser end
// first: a circle at a coarse grid, whose sides run up and down columns
// of x several points at a time and whose top and bottom cross many
// columns an edge, a few small loops where it doubles back, and edges
// repeated, alike or with the other count. Its box
// is narrow for its items, so they are sorted by columns; the order stays
// std::sort's, with the ring's own box given or not and said to come
// mostly in order or not, and the ring turning either way (its columns
// then reached by its top first or by its bottom first, for which they
// are filled from either end of the edges).
TEST(Clip2Sort, RingEdgesSortAsStdSortDoes) {
    std::vector<bool> fromLast;
    for (const bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        std::vector<Point> ring;
        const int n = 6000;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979 * (clockwise ? -i : i) / n;
            const double r = 900 + (i % 500 < 6 ? 40 * (i % 500) : 0);  // a loop now and then
            ring.push_back(Point(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))));
        }
        std::vector<Element> edges;
        PointBox box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
        for (size_t i = 0; i < ring.size(); ++i) {
            const Point p = ring[i], q = ring[(i + 1) % ring.size()];
            if (p == q) continue;
            edges.push_back({HalfEdge(std::min(p, q), std::max(p, q)), q < p ? -1 : 1});
            // Now and then an edge twice (items equal), or again the other
            // way (one point, one other end, the counts apart).
            if (i % 50 == 7) edges.push_back(edges.back());
            if (i % 70 == 3) edges.push_back({edges.back().first, -edges.back().second});
            box.x0 = std::min<int64_t>(box.x0, p.x()), box.x1 = std::max<int64_t>(box.x1, p.x());
            box.y0 = std::min<int64_t>(box.y0, p.y()), box.y1 = std::max<int64_t>(box.y1, p.y());
        }
        const uint64_t width = uint64_t(box.x1 - box.x0) + 1;
        ASSERT_LE(width, sortdetail::kColumnsPerItem * edges.size());
        fromLast.push_back(sortdetail::risesFromLast(edges.data(), edges.size(), first, box.x0, width));
        std::vector<Element> scratch;
        PointSortBuffers buffers;
        for (const bool known : {false, true})
            for (const bool mostly : {false, true}) {
                SCOPED_TRACE(std::string(known ? "box given" : "no box") + (mostly ? ", mostly in order" : ""));
                std::vector<Element> want = edges, got = edges;
                std::sort(want.begin(), want.end());
                // (Told to a mirror too: the columns put out the items once
                // they are all in place.)
                std::vector<Element> mirrored(edges.size());
                sortLikeStd(got, scratch, buffers, first, std::less<Element>(), std::equal_to<Element>(),
                            known ? &box : nullptr, mostly,
                            [&mirrored](size_t i, const Element &e) { mirrored.at(i) = e; });
                EXPECT_EQ(got, want);
                EXPECT_EQ(mirrored, want);
                want = edges, got = edges;
                std::sort(want.begin(), want.end(), byFirst);
                sortLikeStd(got, scratch, buffers, first, byFirst, std::equal_to<Element>(), known ? &box : nullptr,
                            mostly);
                EXPECT_EQ(got, want);
            }
    }
    EXPECT_NE(fromLast[0], fromLast[1]);  // both fills taken
}

// The running sums that place each column's items: every length about the
// four or eight counts a step takes (and none; the wide lanes start at
// sixteen), counts of all sizes, and many columns with no items at all, as
// in a sparse box.
TEST(Clip2Sort, RunningSumsAreTheCountsSoFar) {
    std::mt19937 rng(11);
    for (const size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(8), size_t(9), size_t(15),
                           size_t(16), size_t(17), size_t(20), size_t(23), size_t(28), size_t(1001)})
        for (const unsigned empty : {0u, 3u}) {  // of every four columns, this many on average hold nothing
            std::vector<uint32_t> counts(n);
            for (uint32_t &c : counts) c = rng() % 4 < empty ? 0 : rng() % 100000;
            std::vector<uint32_t> want(n);
            std::partial_sum(counts.begin(), counts.end(), want.begin());
            sortdetail::sumRunning(counts.data(), n);
            EXPECT_EQ(counts, want) << n << " counts";
        }
}

TEST(Clip2Sort, KeysSortRising) {
    std::mt19937_64 rng(3);
    for (const size_t n : {size_t(10), size_t(600), size_t(20000)})
        for (const uint64_t span : {uint64_t(50), uint64_t(1) << 40, ~uint64_t(0)}) {
            std::vector<int64_t> keys(n), scratch;
            for (int64_t &k : keys) k = int64_t(rng() % span - span / 2);  // wraps in unsigned: the whole range
            std::vector<int64_t> want = keys;
            std::sort(want.begin(), want.end());
            sortKeys(keys, scratch);
            EXPECT_EQ(keys, want) << n << " keys over " << span;
        }
    // Keys all above zero, the least of them below their span: sorted over
    // the span from the least, not over a bound taken off it twice.
    for (const size_t n : {size_t(600), size_t(20000)}) {
        std::vector<int64_t> keys(n), scratch;
        for (int64_t &k : keys) k = 300 + int64_t(rng() % 1101);
        keys[0] = 300, keys[1] = 1400;
        std::vector<int64_t> want = keys;
        std::sort(want.begin(), want.end());
        sortKeys(keys, scratch);
        EXPECT_EQ(keys, want) << n << " keys above zero";
    }
    // Nearly all keys crowded into the lowest of the top bits' bins, in no
    // order, and a few far above them.
    for (const size_t n : {size_t(600), size_t(20000)}) {
        std::vector<int64_t> keys(n), scratch;
        for (int64_t &k : keys) k = int64_t(rng() % 5000);
        for (size_t i = 0; i < n; i += 97) keys[i] = int64_t(uint64_t(1) << 40) - int64_t(i);
        std::vector<int64_t> want = keys;
        std::sort(want.begin(), want.end());
        sortKeysBelow(keys, scratch, uint64_t(1) << 40);
        EXPECT_EQ(keys, want) << n << " crowded keys";
    }
}

// Items of one key sorted as std::sort leaves them: each item carries its
// place in the input, so that any other order of tied items shows. Keys
// with many ties, in the order of the chaining's edges (mostly rising,
// neighbours often swapped), sorted, the wrong way round, all one key,
// keys above 2^63 (ordered as unsigned), lengths about the sixteen items
// the partitions stop at, and an input that drives the partitions to
// their depth limit (values fixed as a comparison sort asks for them, so
// that every pivot is nearly the least: McIlroy's adversary).
TEST(Clip2Sort, KeyedItemsSortAsStdSortDoes) {
    struct Item {
        uint64_t key;
        size_t place;
        bool operator==(const Item &o) const { return key == o.key && place == o.place; }
    };
    auto adversary = [](size_t n) {
        std::vector<size_t> value(n, n), order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        size_t solid = 0, candidate = 0;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            if (value[x] == n && value[y] == n) value[x == candidate ? x : y] = solid++;
            if (value[x] == n)
                candidate = x;
            else if (value[y] == n)
                candidate = y;
            return value[x] < value[y];
        });
        return std::vector<uint64_t>(value.begin(), value.end());
    };
    std::mt19937_64 rng(5);
    struct Input {
        std::string what;
        std::vector<uint64_t> keys;
    };
    std::vector<Input> inputs;
    for (const size_t n : {size_t(0), size_t(1), size_t(2), size_t(16), size_t(17), size_t(33), size_t(1000), size_t(20000)}) {
        const std::string size = " of " + std::to_string(n);
        std::vector<uint64_t> k(n);
        for (uint64_t &v : k) v = rng() % (n / 4 + 1);
        inputs.push_back({"few keys" + size, k});
        for (size_t i = 0; i < n; ++i) k[i] = i / 2 + (i % 7 == 0 ? 3 : 0);
        for (size_t i = 1; i < n; i += 3) std::swap(k[i - 1], k[i]);
        inputs.push_back({"mostly rising" + size, k});
        std::sort(k.begin(), k.end());
        inputs.push_back({"sorted" + size, k});
        std::reverse(k.begin(), k.end());
        inputs.push_back({"the wrong way round" + size, k});
        inputs.push_back({"one key" + size, std::vector<uint64_t>(n, 7)});
        for (uint64_t &v : k) v = (rng() % 3) << 62 | (rng() % 5);
        inputs.push_back({"above 2^63" + size, k});
        inputs.push_back({"adversary" + size, adversary(n)});
    }
    for (const Input &in : inputs) {
        std::vector<Item> want;
        for (size_t i = 0; i < in.keys.size(); ++i) want.push_back({in.keys[i], i});
        std::vector<Item> got = want;
        std::sort(want.begin(), want.end(), [](const Item &a, const Item &b) { return a.key < b.key; });
        sortByKeyLikeStd(got.data(), got.data() + got.size(), [](const Item &a) { return a.key; });
        EXPECT_TRUE(got == want) << in.what;
    }
}
