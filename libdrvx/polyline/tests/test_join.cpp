/*
 * Tests the two ways of linking polylines held in flat point arrays, where DRVX_POINT_LAST marks
 * where a polyline stops. Merging reads a const array and returns a new one, or NULL when nothing
 * was joined; closing takes over a library-owned array and returns the one to go on with, so its
 * result replaces the caller's pointer. Fixed cases pin down joints, flags, counts and empty
 * input. Seeded random cases then go through plainOrdering and plainMerge, slow whole-array scans
 * that define the expected order, and the library's answer must match them bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_slice.h"
#include "mesh_fixtures.h"
#include "point_helpers.h"

using helpers::expectPoints;
using helpers::L;
using helpers::P;

namespace {

// Merging clears this flag at a joint, while an open final run that gets ended gains it together
// with L.
constexpr uint32_t G = DRVX_POINT_GROUP_END;

}  // namespace

// This call takes no tolerance, so the near cases pin the built-in one: offsets of 0.00005 +
// 0.00004 = 0.00009 join, 0.00006 + 0.00006 = 0.00012 do not.
TEST(MergeLines, Table) {
    struct Case {
        const char *name;
        std::vector<P> in;
        std::vector<P> out;  // empty: nothing merged, NULL expected
    } cases[] = {
        {"end meets start",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"end meets end: appended reversed",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, G}, {1, 0, 0, L | G}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"one-point polyline on the joint is dropped",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, L}, {5, 5, 0, 0}, {6, 6, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, L}, {5, 5, 0, 0}, {6, 6, 0, L}}},
        {"open final run is ended",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, 0}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L | G}}},
        {"apart", {{0, 0, 0, 0}, {1, 0, 0, L}, {3, 0, 0, 0}, {4, 0, 0, L}}, {}},
        {"near in x and y but not in z", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 1, 0}, {2, 0, 0, L}}, {}},
        // The distance is the sum over the axes: each one below the
        // tolerance is not enough.
        {"near in x and in y, not in their sum",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1.00006, 0.00006, 0, 0}, {2, 0, 0, L}},
         {}},
        {"near in their sum",
         {{0, 0, 0, 0}, {1, 0, 0, L}, {1.00005, 0.00004, 0, 0}, {2, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = helpers::plain(c.in);
        const auto before = src;
        // A value that no case can produce, so the count checks fail if the function leaves n
        // unwritten.
        uint32_t n = 12345;
        drvx_point *r = drvx_geom_merge_lines(&n, src.data(), uint32_t(src.size()));
        if (c.out.empty()) {
            EXPECT_EQ(r, nullptr);
            // Even with a NULL result the count is set, to the input's size, so a caller can keep
            // using its own array with it.
            EXPECT_EQ(n, src.size());
        } else {
            ASSERT_NE(r, nullptr);
            expectPoints(r, n, c.out);
        }
        drvx_geom_release(r);
        for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(src[i].flags, before[i].flags);  // src untouched
    }
    // Empty input also returns NULL, but with a count of 0.
    uint32_t n = 9;
    EXPECT_EQ(drvx_geom_merge_lines(&n, nullptr, 0), nullptr);
    EXPECT_EQ(n, 0u);
}

// A hatch: thousands of lines whose ends share their x coordinates. Only
// the one pair of ends that meet joins, wherever it lies in the column.
TEST(MergeLines, AHatchJoinsOnlyWhereTwoEndsMeet) {
    // Neighbouring lines lie 0.01 apart in y, far more than the merge distance, so the hatch has
    // no joints of its own. The added line's start misses the middle line's end by 0.00005 in one
    // pass and by 0.0002 in the other.
    for (const bool meet : {false, true}) {
        SCOPED_TRACE(meet ? "two ends meet" : "no ends meet");
        std::vector<drvx_point> hatch;
        for (int i = 0; i < 5000; ++i) {
            hatch.push_back({0, i * 0.01, 0, 0});
            hatch.push_back({1, i * 0.01, 0, L});
        }
        // One more line, starting where the middle line ends (or just too far).
        hatch.push_back({1 + (meet ? 0.00005 : 0.0002), 25.0, 0, 0});
        hatch.push_back({2, 25.0, 0, L});
        uint32_t n = 0;
        drvx_point *r = drvx_geom_merge_lines(&n, hatch.data(), uint32_t(hatch.size()));
        if (!meet) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(n, hatch.size());
            continue;
        }
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(n, hatch.size() - 1);  // the joined start is dropped
        // Line 2500 runs on into the added one.
        EXPECT_EQ(r[5000].x, 0);
        // The middle line has y = 2500 * 0.01 = 25 and fills indices 5000 and 5001. Its end stays
        // in place but loses L, and the added line's far end follows at 5002.
        EXPECT_EQ(r[5001].x, 1);
        EXPECT_EQ(r[5001].flags & L, 0u);
        EXPECT_EQ(r[5002].x, 2);
        EXPECT_EQ(r[5002].flags & L, L);
        EXPECT_EQ(r[5003].y, hatch[5002].y);
        drvx_geom_release(r);
    }
}

TEST(MergeLines, ScatteredSidesOfASquareBecomeOneClosedOutline) {
    // The four sides in mixed order and direction, with a tolerance that
    // bridges the small gaps.
    const auto src = helpers::plain({{0, 0, 0, 0},
                                     {10, 0, 0, L},
                                     {0, 10.01, 0, 0},
                                     {10, 10, 0, L},
                                     {0, 0.01, 0, 0},
                                     {0, 10, 0, L},
                                     {10, 10, 0, 0},
                                     {10, 0.02, 0, L}});
    // From (10, 0) the chain takes the fourth side backwards, then the second and the third
    // backwards too. Each of the three joints drops one point, 8 - 3 = 5. A chain is not joined to
    // its own start, so it stops at (0, 0.01), just short of (0, 0).
    uint32_t n = 0;
    drvx_point *r = drvx_geom_merge_lines2(&n, src.data(), 8, 0.05);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(n, 5u);
    for (uint32_t i = 0; i + 1 < n; ++i) EXPECT_EQ(r[i].flags, 0u);
    EXPECT_EQ(r[4].flags, L);
    // The sign depends on the direction of travel, hence fabs. The gap left at the start adds
    // nothing to the sum, and the slightly skewed corners give 100.05.
    EXPECT_NEAR(std::fabs(helpers::ringArea(r, n)), 100.0, 0.5);
    drvx_geom_release(r);
}

// When ends are joined here, the incoming point replaces the chain's last one: (10, 0.01) survives
// and (10, 0) goes. Merging does the opposite and keeps the chain's own point.
TEST(ClosePolygons, JoinsNearestEndsAndCloses) {
    const std::vector<P> in = {{0, 0, 0, 0}, {10, 0, 0, L}, {10, 0.01, 0, 0}, {0, 0.01, 0, L}};
    {
        drvx_point *a = helpers::own(in);
        uint32_t n = 0;
        int err = 0;
        a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(err, RUVO_OK);
        expectPoints(a, n, {{0, 0, 0, 0}, {10, 0.01, 0, 0}, {0, 0.01, 0, L}});
        drvx_geom_release(a);
    }
    {
        drvx_point *a = helpers::own(in);
        uint32_t n = 0;
        int err = 0;
        // With closing on, the gap of 0.01 between the last and first points is within 0.1, so a
        // copy of the first point is added and takes over the L flag.
        a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, true);
        ASSERT_NE(a, nullptr);
        expectPoints(a, n, {{0, 0, 0, 0}, {10, 0.01, 0, 0}, {0, 0.01, 0, 0}, {0, 0, 0, L}});
        drvx_geom_release(a);
    }
}

TEST(ClosePolygons, OrdersByNearestEndWithoutJoiningFarOnes) {
    const std::vector<P> in = {{0, 0, 0, 0}, {1, 0, 0, L}, {100, 0, 0, 0}, {101, 0, 0, L}, {3, 0, 0, 0}, {2, 0, 0, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    // From (1, 0) the nearest free end is (2, 0), the last point of the third polyline, so that
    // one comes next and is reversed. The distance of 1 exceeds the tolerance, so it stays a
    // polyline of its own.
    a = drvx_geom_close_polygons(a, 6, &n, 0.1, nullptr, false);
    expectPoints(a, n, {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, 0}, {3, 0, 0, L}, {100, 0, 0, 0}, {101, 0, 0, L}});
    drvx_geom_release(a);
}

TEST(ClosePolygons, TwoDimensionalVariantIgnoresHeight) {
    const std::vector<P> in = {{0, 0, 0, 0}, {10, 0, 0, L}, {10, 0, 5, 0}, {0, 1, 5, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    // The ends differ by 5 in z only, which this variant leaves out of the distance. The joint
    // keeps the incoming point with its own z of 5.
    a = drvx_geom_close_polygons_2d(a, 4, &n, 0.1, nullptr, false);
    expectPoints(a, n, {{0, 0, 0, 0}, {10, 0, 5, 0}, {0, 1, 5, L}});
    drvx_geom_release(a);

    a = helpers::own(in);
    a = drvx_geom_close_polygons(a, 4, &n, 0.1, nullptr, false);
    EXPECT_EQ(n, 4u);  // 5 mm apart in z
    drvx_geom_release(a);
}

TEST(ClosePolygons, ClosingPointThatDoesNotFitGrowsTheArray) {
    const std::vector<P> in = {{0, 0, 0, 0}, {5, 0, 0, L}, {5, 5, 0, 0}, {0, 0.05, 0, L}};
    drvx_point *a = helpers::own(in);
    uint32_t n = 0;
    int err = 0;
    // Nothing joins, as the polylines are 5 apart, so all four points stay and the closing point
    // is a fifth. Closing compares the first and last points of the whole result, here 0.05 apart,
    // even though they belong to different polylines.
    a = drvx_geom_close_polygons(a, 4, &n, 0.1, &err, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(err, RUVO_OK);
    expectPoints(a, n, {{0, 0, 0, 0}, {5, 0, 0, L}, {5, 5, 0, 0}, {0, 0.05, 0, 0}, {0, 0, 0, L}});
    drvx_geom_release(a);

    // An empty array is no error: NULL comes back with a count of 0 and RUVO_OK.
    uint32_t none = 7;
    EXPECT_EQ(drvx_geom_close_polygons(nullptr, 0, &none, 0.1, &err, true), nullptr);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(err, RUVO_OK);
}

// The layer pipeline of the mesh slicer: slice, reduce, close. Every layer of
// a cube, including the one along its top face, must become one closed
// square of the cube's size.
TEST(ClosePolygons, CubeLayersBecomeClosedSquares) {
    const auto cube = fixtures::box(0, 0, 0, 10, 10, 10);
    for (int h = 1; h <= 10; ++h) {
        SCOPED_TRACE(h);
        uint32_t n = 0;
        // The layer array passes from call to call, and each step's return value replaces the
        // pointer. Only the final one is released.
        drvx_point *layer = drvx_geom_slice(cube.data(), uint32_t(cube.size()), h, true, &n);
        ASSERT_NE(layer, nullptr);
        layer = drvx_geom_reduce_2d(layer, &n, 0.0001);
        int err = 0;
        layer = drvx_geom_close_polygons_2d(layer, n, &n, 0.001, &err, true);
        ASSERT_NE(layer, nullptr);
        layer = drvx_geom_reduce_by_angle_2d(layer, &n, 0.01);
        // A closed square needs at least its four corners and the repeated first point. Extra
        // points along the sides are allowed, since the area and the side checks below still hold
        // with them.
        ASSERT_GE(n, 5u);
        for (uint32_t i = 0; i + 1 < n; ++i) EXPECT_FALSE(layer[i].flags & L) << i;  // one polyline
        EXPECT_EQ(layer[n - 1].flags & L, L);
        EXPECT_EQ(layer[0].x, layer[n - 1].x);
        EXPECT_EQ(layer[0].y, layer[n - 1].y);
        EXPECT_NEAR(std::fabs(helpers::ringArea(layer, n)), 100.0, 1e-9);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(layer[i].x == 0 || layer[i].x == 10 || layer[i].y == 0 || layer[i].y == 10);
            EXPECT_EQ(layer[i].z, 0.0);
        }
        drvx_geom_release(layer);
    }
}

namespace {

// The ordering as plainly defined: a scan of the whole array for the nearest
// free end after every polyline.
std::vector<drvx_point> plainOrdering(std::vector<drvx_point> a, double tolerance, bool close, bool twoD) {
    // The array must not be empty, because the first polyline is emitted without looking at the
    // count.
    const uint32_t n = uint32_t(a.size());
    // Straight-line distance, unlike the sum over the axes used for merging. A NaN coordinate
    // makes the result NaN, which fails every comparison below.
    auto dist = [&](const drvx_point &p, const drvx_point &q) {
        const double dx = p.x - q.x, dy = p.y - q.y, dz = twoD ? 0 : p.z - q.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    auto isStart = [&](uint32_t i) { return i == 0 || (a[i - 1].flags & L); };
    std::vector<drvx_point> out;
    std::vector<bool> seen(n, false);
    // Emits a polyline from its start. On a join its first point overwrites the last one in out,
    // which also removes the L flag that ended the previous polyline.
    auto forward = [&](uint32_t i, bool join) {
        for (;; ++i) {
            seen[i] = true;
            if (join)
                out.back() = a[i];
            else
                out.push_back(a[i]);
            join = false;
            if (a[i].flags & L) return;
            // A final run without L stops at the array's end and is given the flag there.
            if (i + 1 == n) {
                out.back().flags |= L;
                return;
            }
        }
    };
    // Emits a polyline from its end back to its start. L is stripped from each point and set again
    // on the last one written, since the old end is now the beginning.
    auto backward = [&](uint32_t i, bool join) {
        for (;; --i) {
            seen[i] = true;
            drvx_point p = a[i];
            p.flags &= ~L;
            if (join)
                out.back() = p;
            else
                out.push_back(p);
            join = false;
            // Testing for index 0 first keeps a[i - 1] in bounds and stops the unsigned index from
            // wrapping.
            if (i == 0 || (a[i - 1].flags & L)) break;
        }
        out.back().flags |= L;
    };
    forward(0, false);
    for (;;) {
        // best is the nearest free end and first the earliest one. first is the fallback when no
        // distance is below 1000000, because the ends are too far away or have NaN coordinates, so
        // every polyline is still emitted.
        uint32_t best = n, first = n;
        double bestD = 1000000.0;
        for (uint32_t i = 0; i < n; ++i) {
            // Interior points are no candidates. The last point of an open final run lacks L, so a
            // longer run of that kind can only be entered at its start.
            if (seen[i] || !(isStart(i) || (a[i].flags & L))) continue;
            if (first == n) first = i;
            const double d = dist(out.back(), a[i]);
            // The strict comparison lets the earliest index win among equal distances.
            if (d < bestD) bestD = d, best = i;
        }
        if (first == n) break;
        // The limit is inclusive, so a tolerance of 0 still joins ends that coincide exactly. The
        // fallback polyline is never joined.
        const bool join = best != n && bestD <= tolerance;
        if (best == n) best = first;
        if (isStart(best))
            forward(best, join);
        else
            backward(best, join);
    }
    if (close && out.size() > 1) {
        const double d = dist(out.front(), out.back());
        // An outline whose ends already lie within 1e-7 counts as closed and gets no second
        // closing point. The upper limit is strict, so a tolerance of 0 never closes anything.
        if (d < tolerance && d > 1e-7) {
            out.back().flags &= ~L;
            out.push_back(out.front());
            out.back().flags |= L;
        }
    }
    return out;
}

}  // namespace

TEST(ClosePolygons, SameOrderAsAPlainScan) {
    // The fixed seed repeats the same inputs on each run, so a round number in a failure message
    // can be looked up again.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // Coarse coordinates give many equal distances, where the earliest
        // end must win; wide ones give far jumps between clusters.
        const double spread = round % 3 == 0 ? 4 : round % 3 == 1 ? 50 : 3e6;
        std::uniform_int_distribution<int> len(1, 4), pick(0, 7);
        std::uniform_real_distribution<double> coord(0, spread);
        std::vector<drvx_point> a;
        const int polylines = 1 + int(rng() % 60);
        // Every fourth round: fractional points, and polylines that start
        // exactly where an earlier one has a point, as the cut segments of a
        // surface meet.
        const bool meeting = round % 4 == 3;
        for (int p = 0; p < polylines; ++p) {
            const int k = len(rng);
            for (int j = 0; j < k; ++j) {
                // z is 0 or 1, which gives the 2D and 3D variants different distances to rank.
                double x = coord(rng), y = coord(rng), z = double(pick(rng) % 2);
                if (!meeting) x = std::floor(x), y = std::floor(y);
                if (meeting && j == 0 && !a.empty()) {
                    // The coordinates are copied out before push_back below, which may reallocate
                    // and leave this reference dangling.
                    const drvx_point &at = a[rng() % a.size()];
                    x = at.x, y = at.y, z = at.z;
                }
                // About one point in eight gets a NaN x, which makes it unreachable by distance
                // and exercises the fallback to the earliest free end.
                if (pick(rng) == 0) x = NAN;
                a.push_back({x, y, z, j + 1 == k ? L : 0u});
            }
        }
        if (round % 7 == 0) a.back().flags = 0;  // open final run
        const double tolerance = round % 2 ? 1.5 : 0.0;
        for (bool twoD : {false, true}) {
            for (bool close : {false, true}) {
                const auto want = plainOrdering(a, tolerance, close, twoD);
                // Each of the four variants needs a fresh copy, because the call takes the array
                // over and reorders it.
                drvx_point *arr = drvx_geom_realloc(nullptr, uint32_t(a.size()));
                std::copy(a.begin(), a.end(), arr);
                uint32_t n = 0;
                int err = 0;
                arr = twoD ? drvx_geom_close_polygons_2d(arr, uint32_t(a.size()), &n, tolerance, &err, close)
                           : drvx_geom_close_polygons(arr, uint32_t(a.size()), &n, tolerance, &err, close);
                ASSERT_NE(arr, nullptr);
                ASSERT_EQ(n, want.size()) << "round " << round;
                for (uint32_t i = 0; i < n; ++i) {
                    // Bytes are compared because NaN never equals itself under ==. This relies on
                    // x, y and z lying next to each other in drvx_point.
                    const bool same =
                        std::memcmp(&arr[i].x, &want[i].x, 3 * sizeof(double)) == 0 && arr[i].flags == want[i].flags;
                    ASSERT_TRUE(same) << "round " << round << " point " << i;
                }
                drvx_geom_release(arr);
            }
        }
    }
}

namespace {

// The merge as a scan over the whole array for every chain end: the order
// the indexed search must keep.
std::vector<drvx_point> plainMerge(const std::vector<drvx_point> &w, double tolerance) {
    const uint32_t count = uint32_t(w.size());
    const uint32_t ends = L | G;
    std::vector<char> used(count, 0);
    std::vector<drvx_point> r;
    // Strictly below the tolerance, so with a tolerance of 0 nothing is near, not even equal
    // points. A NaN coordinate also makes this false.
    auto near = [&](const drvx_point &a, const drvx_point &b) {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < tolerance;
    };
    uint32_t endIndex = 0;
    // Set when a chain ran off the end of the array. Such a chain is not extended any further.
    bool finished = false;
    // Appends from j up to the polyline's L point. An open final run gets both L and G instead, as
    // in the table case that ends with (2, 0, 0, L | G).
    auto forward = [&](uint32_t j) {
        for (;; ++j) {
            used[j] = 1;
            r.push_back(w[j]);
            if (w[j].flags & L) break;
            if (j + 1 == count) {
                r.back().flags |= ends;
                finished = true;
                break;
            }
        }
        endIndex = j;
    };
    // Each polyline not yet used starts a chain of its own, in array order. Polylines are used up
    // whole, so first lands on a start.
    for (uint32_t first = 0;; ++first) {
        while (first < count && used[first]) ++first;
        if (first >= count) break;
        forward(first);
        while (!finished) {
            bool grew = false;
            // Index 0 is left out because w[j - 1] is read; it always belongs to the first chain
            // anyway. After each growth the search begins again from the front, as the chain has a
            // new end.
            for (uint32_t j = 1; j < count && !grew; ++j) {
                if (j == endIndex || used[j]) continue;
                if (w[j - 1].flags & L) {
                    // The point after the start must exist and be unused. A one-point polyline at
                    // the array's end, or in front of a polyline already taken, therefore is not
                    // dropped and later forms a chain of its own.
                    if (!near(w[j], r.back()) || j + 1 >= count || used[j + 1]) continue;
                    used[j] = 1;
                    // A one-point polyline on the joint is marked used without being appended, so
                    // it vanishes. The chain end has not moved, so the search simply goes on.
                    if (w[j].flags & L) continue;
                    r.back().flags &= ~ends;
                    // Starts one point later, since the chain's own end already stands for the
                    // joint.
                    forward(j + 1);
                    grew = true;
                } else if ((w[j].flags & L) && near(w[j], r.back())) {
                    r.back().flags &= ~ends;
                    used[j] = 1;
                    // The matching end is dropped and the rest is appended in reverse. j is not a
                    // start here, so j - 1 belongs to the same polyline.
                    uint32_t k = j - 1;
                    for (;; --k) {
                        drvx_point p = w[k];
                        p.flags &= ~ends;
                        used[k] = 1;
                        r.push_back(p);
                        if (k == 0 || (w[k - 1].flags & L)) break;
                    }
                    // Only L is set at the new end, so a G flag on the reversed polyline is lost:
                    // (2, G), (1, L | G) hung onto a chain ending at 1 adds just (2, L).
                    r.back().flags |= L;
                    endIndex = k;
                    grew = true;
                }
            }
            if (!grew) break;
        }
        // Earlier polylines may still be unused after a chain ran off the end, so the next chain
        // starts with the mark cleared.
        finished = false;
    }
    return r;
}

}  // namespace

TEST(MergeLines, SameResultAsAPlainScan) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        // A coarse raster gives many ends that meet (and ties in array
        // order); fine and huge coordinates exercise the cells' edges.
        const double spread = round % 3 == 0 ? 6 : round % 3 == 1 ? 0.01 : 1e13;
        std::uniform_int_distribution<int> len(1, 4), pick(0, 9);
        std::uniform_real_distribution<double> coord(0, spread);
        std::vector<drvx_point> a;
        const int polylines = 1 + int(rng() % 80);
        for (int p = 0; p < polylines; ++p) {
            const int k = len(rng);
            for (int j = 0; j < k; ++j) {
                double x = coord(rng), y = coord(rng), z = double(pick(rng) % 2);
                if (round % 3 == 0) x = std::floor(x), y = std::floor(y);
                if (pick(rng) == 0) x = NAN;
                a.push_back({x, y, z, j + 1 == k ? L : 0u});
            }
        }
        if (round % 7 == 0) a.back().flags = 0;  // open final run
        const double tolerances[] = {1.5, 0.0001, 0.0, 0.003};
        // Spreads repeat every three rounds and tolerances every four, so each pairing of the two
        // comes up once in twelve rounds.
        const double tolerance = tolerances[round % 4];
        const auto want = plainMerge(a, tolerance);
        uint32_t n = 0;
        drvx_point *r = drvx_geom_merge_lines2(&n, a.data(), uint32_t(a.size()), tolerance);
        // Each join or drop removes at least one point, so an equal size means nothing merged and
        // NULL is expected. This holds even where the scan has added end flags to an open final
        // run.
        if (want.size() >= a.size()) {
            EXPECT_EQ(r, nullptr) << "round " << round;
            continue;
        }
        ASSERT_NE(r, nullptr) << "round " << round;
        ASSERT_EQ(n, want.size()) << "round " << round;
        for (uint32_t i = 0; i < n; ++i) {
            const bool same = std::memcmp(&r[i].x, &want[i].x, 3 * sizeof(double)) == 0 && r[i].flags == want[i].flags;
            ASSERT_TRUE(same) << "round " << round << " point " << i;
        }
        drvx_geom_release(r);
    }
}
