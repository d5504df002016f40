/*
 * Exercises the polygon clipping handle through its C interface, comparing results with areas
 * worked out by hand. A handle holds a subject and a solution: boolean and outline steps read the
 * subject and leave their result in the solution, and drvx_clip_set_solution moves that result
 * into the subject so that the next step builds on it. The tests create a handle from a point
 * array, run steps, then fetch arrays into Owned objects and measure them with the ringtest
 * helpers. Coordinates are in millimetres and are held to a thousandth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drvx/drvx_clip.h"
#include "ring_measure.h"

using namespace ringtest;

namespace {

// Lets unique_ptr free the handle on each way out of a test, including the early return of a
// failed ASSERT. The arrays fetched from a handle are freed separately, by Owned.
struct Release {
    void operator()(drvx_clip *h) const { drvx_clip_release(h); }
};
using Clip = std::unique_ptr<drvx_clip, Release>;

// A rejected input gives an empty Clip, so tests check it before use. With flags left at 0 the z
// values are kept.
Clip create(const Pts &p, int flags = 0) { return Clip(drvx_clip_create(p.data(), uint32_t(p.size()), flags)); }

int boolOp(const Clip &h, const Pts &p, int flags) {
    return drvx_clip_bool(h.get(), p.data(), uint32_t(p.size()), flags);
}

// Fills a caller's Owned because that type cannot be copied. Pass a fresh one each time: a second
// fetch into the same object would overwrite the pointer and leak the first array.
void getResult(const Clip &h, Owned &o) { o.p = drvx_clip_get_result(h.get(), &o.n); }
void getSubject(const Clip &h, Owned &o) { o.p = drvx_clip_get_subject(h.get(), &o.n); }

// Every polyline of a result is closed by its repeated first point, the
// only point that carries a flag.
void expectClosedPaths(const Pts &pts) {
    for (const Pts &r : polylines(pts)) {
        // Three corners and the repeated first point are the least a closed polygon can have. A
        // failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r.back().x, r.front().x);
        EXPECT_EQ(r.back().y, r.front().y);
        EXPECT_EQ(r.back().flags, DRVX_POINT_LAST);
        for (size_t i = 0; i + 1 < r.size(); ++i) EXPECT_EQ(r[i].flags, 0u);
    }
}

// Four points with the flag on the fourth, so the closing edge is implied and not stored.
const Pts kSquare = rect(0, 0, 10, 10);

}  // namespace

TEST(Clip, SubjectComesBackExplicitlyClosed) {
    Clip h = create(kSquare);
    ASSERT_TRUE(h);
    Owned s;
    getSubject(h, s);
    // Four points go in and five come out: the first is repeated at the end, and the last-point
    // flag moves from the fourth point to that copy.
    ASSERT_EQ(s.n, 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(s.p[i].x, kSquare[i].x);
        EXPECT_DOUBLE_EQ(s.p[i].y, kSquare[i].y);
        EXPECT_EQ(s.p[i].flags, 0u);
    }
    EXPECT_DOUBLE_EQ(s.p[4].x, 0);
    EXPECT_DOUBLE_EQ(s.p[4].y, 0);
    EXPECT_EQ(s.p[4].flags, DRVX_POINT_LAST);
}

// Truncation goes towards zero on both sides: -0.0019 mm is -1.9 micrometres and becomes -0.001,
// where rounding down would give -0.002.
TEST(Clip, CoordinatesAreTruncatedToMicrometres) {
    struct Case {
        double in, out;
    } cases[] = {{0.0019, 0.001}, {-0.0019, -0.001}, {0.0009, 0}, {-0.0009, 0}, {12.3456789, 12.345}, {-7.5, -7.5}};
    for (const Case &c : cases) {
        Pts p = {{c.in, c.in, c.in, DRVX_POINT_LAST}};
        Clip h = create(p);
        ASSERT_TRUE(h);
        Owned s;
        getSubject(h, s);
        // A path of one point is closed like any other, so it comes back twice.
        ASSERT_EQ(s.n, 2u);
        EXPECT_DOUBLE_EQ(s.p[0].x, c.out) << c.in;
        EXPECT_DOUBLE_EQ(s.p[0].y, c.out) << c.in;
        EXPECT_DOUBLE_EQ(s.p[0].z, c.out) << c.in;
    }
}

TEST(Clip, ArraysSplitIntoPathsAtLastFlag) {
    struct Case {
        std::vector<uint32_t> flags;
        uint32_t paths;
    } cases[] = {
        {{0, 0, 0, 1}, 1},  // one closed square
        {{0, 0, 0, 1, 0, 0, 0, 1}, 2},
        {{0, 0, 1, 0, 0, 0}, 2},  // a final run without the flag is a path too
        {{0, 0, 0}, 1},
        {{1}, 1},
        {{1, 1, 1}, 3},  // single points
    };
    for (const Case &c : cases) {
        Pts p;
        // Placing the points on a parabola keeps them all distinct, so none can be mistaken for a
        // repeat.
        for (size_t i = 0; i < c.flags.size(); ++i) p.push_back({double(i), double(i * i), 0, c.flags[i]});
        Clip h = create(p);
        ASSERT_TRUE(h);
        Owned s;
        getSubject(h, s);
        // Each path gains one closing point: the flags 0,0,1,0,0,0 make two paths, so six points
        // become eight.
        EXPECT_EQ(s.n, c.flags.size() + c.paths);
        EXPECT_EQ(polylines(s.vec()).size(), c.paths);
    }
}

// The squares overlap in a 5 by 5 corner, which gives 100 + 100 - 25 = 175 for the union and 100 -
// 25 = 75 for the difference. In the even-odd case the overlap drops out of both squares, leaving
// 150, and the separate unit square used as clip adds 1.
TEST(Clip, BooleanAreasMatchIndependentFigures) {
    const Pts a = rect(0, 0, 10, 10), b = rect(5, 5, 15, 15), inner = rect(3, 3, 7, 7);
    struct Case {
        const char *what;
        Pts subject, clip;
        int flags;
        double area;
        size_t paths;  // 0: not checked
    } cases[] = {
        {"union of overlapping squares", a, b, DRVX_CLIP_UNION, 175, 1},
        {"difference of overlapping squares", a, b, DRVX_CLIP_DIFFERENCE, 75, 1},
        {"union wins over difference", a, b, DRVX_CLIP_UNION | DRVX_CLIP_DIFFERENCE, 175, 1},
        {"square minus an inner square", a, inner, DRVX_CLIP_DIFFERENCE, 84, 2},
        {"disjoint union", a, rect(20, 0, 25, 5), DRVX_CLIP_UNION, 125, 2},
        // both squares in the subject fill even-odd: their symmetric difference
        {"xor by even-odd filling", cat({a, b}), rect(20, 12, 21, 13), DRVX_CLIP_UNION, 150 + 1, 0},
        {"clip reversed still fills even-odd", a, reversed(b), DRVX_CLIP_UNION, 175, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Clip h = create(c.subject);
        ASSERT_TRUE(h);
        ASSERT_EQ(boolOp(h, c.clip, c.flags), RUVO_OK);
        Owned r;
        getResult(h, r);
        ASSERT_NE(r.p, nullptr);
        Pts pts = r.vec();
        expectClosedPaths(pts);
        if (c.paths) {
            EXPECT_EQ(polylines(pts).size(), c.paths);
        }
        // Signed areas are summed, so this also checks that a hole runs against its outline: 100 -
        // 16 = 84, whereas equal directions would give 116.
        EXPECT_NEAR(regionArea(pts), c.area, 1e-9);
        // Sampling ignores direction and so checks the shape independently. The box must enclose
        // every case's result; the furthest reaches x = 25 and y = 15.
        EXPECT_NEAR(sampledArea(pts, -1, -1, 26, 16, 0.05), c.area, 0.5);
    }
}

TEST(Clip, BoolWithoutOperationGivesEmptySolution) {
    Clip h = create(kSquare);
    // Fills the solution first, so that the empty result below shows the second call cleared it.
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_UNION), RUVO_OK);
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_2D), RUVO_OK);
    Owned r;
    getResult(h, r);
    EXPECT_EQ(r.p, nullptr);
    EXPECT_EQ(r.n, 0u);
}

TEST(Clip, ResultsKeepTheSubjectsZ) {
    Clip h = create(rect(0, 0, 10, 10, 5));
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15, 9), DRVX_CLIP_UNION), RUVO_OK);
    Owned r;
    getResult(h, r);
    // The new crossings lie at (10, 5) and (5, 10); they too must take z from the subject and not
    // the clip's 9.
    ASSERT_EQ(r.n, 9u);  // eight corners, two of them new crossings, and the closing point
    for (uint32_t i = 0; i < r.n; ++i) EXPECT_DOUBLE_EQ(r.p[i].z, 5);

    // The z stays with the outline through further steps.
    ASSERT_EQ(drvx_clip_set_solution(h.get()), RUVO_OK);
    ASSERT_EQ(drvx_clip_outline(h.get(), DRVX_OUTLINE_ROUND, 0.5), RUVO_OK);
    Owned o;
    getResult(h, o);
    // Round joins add vertices, so the loop below also covers points that exist in neither input.
    ASSERT_GT(o.n, 9u);
    for (uint32_t i = 0; i < o.n; ++i) EXPECT_DOUBLE_EQ(o.p[i].z, 5);

    Clip flat = create(rect(0, 0, 10, 10, 5), DRVX_CLIP_2D);
    ASSERT_EQ(boolOp(flat, rect(5, 5, 15, 15, 9), DRVX_CLIP_UNION), RUVO_OK);
    Owned f;
    getResult(flat, f);
    ASSERT_EQ(f.n, 9u);
    for (uint32_t i = 0; i < f.n; ++i) EXPECT_EQ(f.p[i].z, 0);
}

TEST(Clip, OutlineJoinsOfASquare) {
    // A 10 mm square offset by 1 mm: mitred corners stay sharp, square joins
    // cut each corner at 1 mm from the vertex, round joins follow a 1 mm arc.
    const double cut = (std::sqrt(2.0) - 1) * (std::sqrt(2.0) - 1);
    // A mitred tip lies sqrt(2) mm from the vertex. Cutting at 1 mm removes a right-angled
    // triangle of height sqrt(2) - 1, whose area is that height squared, about 0.172. Round joins
    // give 100 + 4 * 10 + pi. Combined flags show that mitre wins over round and round over
    // square. Moving inwards leaves an 8 by 8 square for any join, and 6 mm exceeds half the
    // width, so nothing remains.
    struct Case {
        int flags;
        double distance, area;
    } cases[] = {
        {DRVX_OUTLINE_MITER, 1, 144},
        {DRVX_OUTLINE_SQUARE, 1, 144 - 4 * cut},
        {DRVX_OUTLINE_ROUND, 1, 140 + M_PI},
        {DRVX_OUTLINE_MITER | DRVX_OUTLINE_ROUND, 1, 144},
        {DRVX_OUTLINE_ROUND | DRVX_OUTLINE_SQUARE, 1, 140 + M_PI},
        {DRVX_OUTLINE_MITER, -1, 64},
        {DRVX_OUTLINE_ROUND, -1, 64},
        {DRVX_OUTLINE_SQUARE, -1, 64},
        {DRVX_OUTLINE_ROUND, -6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " distance " << c.distance);
        Clip h = create(kSquare);
        ASSERT_EQ(drvx_clip_outline(h.get(), c.flags, c.distance), RUVO_OK);
        Owned r;
        getResult(h, r);
        Pts pts = r.vec();
        EXPECT_NEAR(regionArea(pts), c.area, 2e-3);
        // An empty result has no points, and the bounds below would stay infinite.
        if (c.area == 0) continue;
        expectClosedPaths(pts);
        double lo = INFINITY, hi = -INFINITY;
        for (const drvx_point &p : pts) {
            lo = std::fmin(lo, std::fmin(p.x, p.y));
            hi = std::fmax(hi, std::fmax(p.x, p.y));
        }
        // Holds for both signs: a distance of 1 gives bounds -1 and 11, a distance of -1 gives 1
        // and 9.
        EXPECT_NEAR(lo, -c.distance, 1e-3);
        EXPECT_NEAR(hi, 10 + c.distance, 1e-3);
        if (c.flags == DRVX_OUTLINE_ROUND && c.distance > 0) {  // a 12 mm square with rounded corners
            for (const drvx_point &p : pts) EXPECT_NEAR(distanceToOutline(p.x, p.y, kSquare), 1, 1.5e-3);
        }
    }
}

// Neither 0 nor DRVX_CLIP_2D names a join, so the call is refused and the earlier union survives.
// A failed boolean step differs: it empties the solution.
TEST(Clip, OutlineWithoutJoinKeepsSolution) {
    Clip h = create(kSquare);
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_UNION), RUVO_OK);
    EXPECT_EQ(drvx_clip_outline(h.get(), 0, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_outline(h.get(), DRVX_CLIP_2D, 1), RUVO_ERROR_INVALID_INPUT);
    Owned r;
    getResult(h, r);
    EXPECT_NEAR(regionArea(r.vec()), 175, 1e-9);
}

TEST(Clip, SolutionAndSubjectMoves) {
    Clip h = create(kSquare);
    // Nothing to move yet: the subject stays.
    EXPECT_EQ(drvx_clip_set_solution(h.get()), RUVO_ERROR_INVALID_INPUT);
    // Without a solution there is nothing to copy, and no new handle is made.
    EXPECT_EQ(drvx_clip_copy_solution(h.get()), nullptr);
    Owned s;
    getSubject(h, s);
    EXPECT_EQ(s.n, 5u);

    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_UNION), RUVO_OK);
    // The copy takes the subject, not the union.
    Clip copy(drvx_clip_copy_solution(h.get()));
    ASSERT_TRUE(copy);
    Owned cs, cr;
    getSubject(copy, cs);
    EXPECT_EQ(cs.vec().size(), 5u);
    // 100 is the area of the original square; the union would measure 175.
    EXPECT_NEAR(regionArea(cs.vec()), 100, 1e-9);
    getResult(copy, cr);
    EXPECT_EQ(cr.p, nullptr);

    ASSERT_EQ(drvx_clip_set_solution(h.get()), RUVO_OK);
    Owned moved, none;
    getSubject(h, moved);
    EXPECT_NEAR(regionArea(moved.vec()), 175, 1e-9);
    // The solution was moved, not copied, so it is now empty.
    getResult(h, none);
    EXPECT_EQ(none.p, nullptr);

    // Puts the subject, by now the union, back into the solution.
    ASSERT_EQ(drvx_clip_copy_subject(h.get()), RUVO_OK);
    Owned again;
    getResult(h, again);
    EXPECT_EQ(again.vec().size(), moved.vec().size());
    EXPECT_NEAR(regionArea(again.vec()), 175, 1e-9);
}

TEST(Clip, StepsChainOnOneHandle) {
    Clip h = create(kSquare);
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_UNION), RUVO_OK);
    ASSERT_EQ(drvx_clip_set_solution(h.get()), RUVO_OK);
    ASSERT_EQ(drvx_clip_outline(h.get(), DRVX_OUTLINE_ROUND, 1), RUVO_OK);
    ASSERT_EQ(drvx_clip_set_solution(h.get()), RUVO_OK);
    // The clip is wider than the grown shape, which spans -1 to 16, so everything below y = 7.5
    // goes.
    ASSERT_EQ(boolOp(h, rect(-5, -5, 20, 7.5), DRVX_CLIP_DIFFERENCE), RUVO_OK);
    Owned r;
    getResult(h, r);
    Pts pts = r.vec();
    expectClosedPaths(pts);
    for (const drvx_point &p : pts) EXPECT_GE(p.y, 7.5 - 1e-9);
    // The second square's top edge is at 15 and grew to 16, so these two probes sit 0.1 mm either
    // side of the new edge.
    EXPECT_TRUE(insideEvenOdd(10, 15.9, pts));   // within 1 mm above the second square
    EXPECT_FALSE(insideEvenOdd(10, 16.1, pts));  // beyond it
    EXPECT_TRUE(insideEvenOdd(-0.9, 9, pts));    // left of the first square
    EXPECT_FALSE(insideEvenOdd(12, 7, pts));     // cut away
    EXPECT_NEAR(regionArea(pts), sampledArea(pts, -2, 7, 17, 17, 0.02), 0.1);
}

TEST(Clip, RejectsBadInput) {
    const Pts sq = kSquare;
    EXPECT_EQ(drvx_clip_create(nullptr, 4, 0), nullptr);
    EXPECT_EQ(drvx_clip_create(sq.data(), 0, 0), nullptr);
    // The last two values are finite but too large, so a check for NaN and infinity alone would
    // not pass.
    for (double bad : std::vector<double>{NAN, INFINITY, -INFINITY, 1e300, -1e10}) {
        Pts p = sq;
        p[2].y = bad;
        EXPECT_EQ(drvx_clip_create(p.data(), 4, 0), nullptr) << bad;
        Pts pz = sq;
        pz[1].z = bad;
        EXPECT_EQ(drvx_clip_create(pz.data(), 4, 0), nullptr) << bad;
        Clip flat = create(pz, DRVX_CLIP_2D);  // z is not read
        EXPECT_TRUE(flat) << bad;

        // Starts each round with a filled solution, so that the failing call can be seen to clear
        // it.
        Clip h = create(sq);
        ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15), DRVX_CLIP_UNION), RUVO_OK);
        EXPECT_EQ(boolOp(h, p, DRVX_CLIP_UNION), RUVO_ERROR_INVALID_INPUT) << bad;
        Owned r;
        getResult(h, r);
        EXPECT_EQ(r.p, nullptr);  // a failed bool leaves the solution empty
        EXPECT_EQ(drvx_clip_outline(h.get(), DRVX_OUTLINE_ROUND, bad), RUVO_ERROR_INVALID_INPUT) << bad;
    }
    Clip h = create(sq);
    EXPECT_EQ(drvx_clip_bool(h.get(), sq.data(), 0, DRVX_CLIP_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_bool(h.get(), nullptr, 4, DRVX_CLIP_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_bool(nullptr, sq.data(), 4, DRVX_CLIP_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_outline(nullptr, DRVX_OUTLINE_ROUND, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_set_solution(nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_copy_subject(nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip_copy_solution(nullptr), nullptr);
    // Preset to a non-zero value to prove that the failing call itself writes the 0.
    uint32_t n = 7;
    EXPECT_EQ(drvx_clip_get_result(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    n = 7;
    EXPECT_EQ(drvx_clip_get_subject(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(drvx_clip_get_subject(h.get(), nullptr), nullptr);
    // Releasing a null handle must simply return.
    drvx_clip_release(nullptr);
}
