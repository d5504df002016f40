// Resized rings handed back without the library's clean and polygon
// forming, checked against what the library makes of the same rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "clip2_apart.h"
#include "clip2_formed.h"
#include "clip2_loops.h"
#include "clip2_miter.h"
#include "clip2_resize.h"
#include "clip2_test_polygons.h"
#include "clip2_window.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"

using namespace drvxclip2;
using namespace clip2test;

namespace {

Shapes libraryFormed(const Rings &rings, const std::vector<bool> &ccw) {
    PolygonSet set;
    insertRings(rings, ccw, set);
    Shapes out;
    set.get(out);
    return out;
}

}  // namespace

// Straight resizes of separate rings that stay apart give the library's
// polygons point for point, in its order, without its clean.
TEST(Clip2Formed, StraightResizesComeOutAsTheLibraryFormsThem) {
    std::mt19937 rng(11);
    int quick = 0, cases = 0;
    for (int round = 0; round < 60; ++round) {
        const Shapes shapes = randomShapes(rng);
        for (int d : {-1500, -300, -40, 40, 300, 2500}) {
            Rings rings;
            std::vector<bool> ccw;
            if (!resizeSeparateRings(shapes, d, rings, ccw)) continue;
            ++cases;
            if (!ringsClean(rings, ccw)) continue;
            ++quick;
            Shapes got;
            formRings(rings, got);
            ASSERT_TRUE(same(got, libraryFormed(rings, ccw))) << "round " << round << " by " << d;
        }
    }
    // Many cases take the quick way.
    EXPECT_GT(quick, cases / 3) << quick << " of " << cases;
}

// Outlines and holes start at their greatest point (x, then y) wherever
// it lies in the ring, far from the origin too, as the library forms them:
// the greatest shares its x with the point before it, so that y decides.
TEST(Clip2Formed, RingsStartAtTheirGreatestPointWhereverItLies) {
    const double pi = std::acos(-1.0);
    for (const Point &at : {Point(0, 0), Point(-400000000, 300000000), Point(500000000, -600000000)})
        for (int n = 8; n <= 13; ++n)
            for (int shift = 0; shift < n; ++shift) {
                // (Angles either side of 0 alike: their x are one.)
                Pts ring(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k) {
                    const double t = 2 * pi * (k + 0.5) / n - 2 * pi / n;
                    ring[size_t((k + shift) % n)] = Point(at.x() + int(std::lround(1000 * std::cos(t))),
                                                          at.y() + int(std::lround(1000 * std::sin(t))));
                }
                const Pts hole = reversed(box(at.x() - 100, at.y() - 100, at.x() + 100, at.y() + 100));
                for (const bool holed : {false, true}) {
                    const Rings rings = holed ? Rings{ring, hole} : Rings{ring};
                    const std::vector<bool> ccw = holed ? std::vector<bool>{true, false} : std::vector<bool>{true};
                    ASSERT_TRUE(ringsClean(rings, ccw)) << n << " turned " << shift;
                    Shapes got;
                    formRings(rings, got);
                    ASSERT_TRUE(same(got, libraryFormed(rings, ccw))) << n << " turned " << shift << " holed " << holed;
                }
            }
}

// Round growths of convex outlines (which do not loop) take the quick way
// too and give what the resize through the library's clean gives; the
// others are left to the library.
TEST(Clip2Formed, RoundGrowthsComeOutAsTheLibraryFormsThem) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> phase(0, 1);
    int quick = 0, cases = 0;
    for (int round = 0; round < 40; ++round) {
        Shapes shapes;
        const int polys = 1 + int(rng() % 3);
        for (int k = 0; k < polys; ++k) {
            Pts outer;
            const int n = 3 + int(rng() % 60);
            const double r = 5000 + double(rng() % 8000), p = phase(rng);
            for (int i = 0; i < n; ++i) {
                const double t = (i + p) * 2 * M_PI / n;
                outer.emplace_back(int(std::lround(k * 40000 + r * std::cos(t))), int(std::lround(r * std::sin(t))));
            }
            shapes.push_back(round % 4 == 3
                                 ? polygon(outer, {reversed(box(k * 40000 - 900, -900, k * 40000 + 900, 900))})
                                 : polygon(outer));
        }
        for (int d : {300, 6000, 20000}) {
            const unsigned segments = unsigned(std::lround(d / 10000.0 * 2.25)) + 2;
            ++cases;
            PolygonSet set;
            set.insert(shapes.begin(), shapes.end());
            resizeWithArcs(set, d, segments);
            Shapes expected;
            set.get(expected);
            Rings rings;
            std::vector<bool> ccw;
            const ArcGrowth g = growSeparateWithArcs(shapes, d, segments, rings, ccw);
            Shapes got;
            if (g == ARC_GROWTH_CYCLES) {
                // The cycles alone make the same sum.
                PolygonSet sum;
                for (const auto &c : rings)
                    sum.insert_vertex_sequence(c.begin(), c.end(), boost::polygon::COUNTERCLOCKWISE, false);
                sum.get(got);
                ASSERT_TRUE(same(got, expected)) << "cycles, round " << round << " by " << d;
            }
            if (g != ARC_GROWTH_CLEAN) continue;
            ++quick;
            formRings(rings, got);
            ASSERT_TRUE(same(got, expected)) << "round " << round << " by " << d;
        }
    }
    EXPECT_GT(quick, cases / 2) << quick << " of " << cases;
}

// Round growths of finely divided circles on the grid walk back along
// themselves at small inward corners, or loop there. Such cycles are
// cleaned in windows around those corners instead of cleaned whole, and
// give the rings the library's clean of the cycles gives, point for point:
// single outlines, outlines with holes (the window then stands inside what
// encloses it) and several polygons.
TEST(Clip2Formed, RoundGrowthsThatLoopAtAFewCornersAreTheLibrarysCleanOfTheCycles) {
    std::mt19937 rng(14);
    auto fineRing = [](int n, double r, double cx, double wobble, bool clockwise) {
        Pts out;
        for (int i = 0; i < n; ++i) {
            const double t = (clockwise ? -2 : 2) * M_PI * i / n, rr = r * (1 + wobble * std::sin(7 * t));
            const Point p(int(std::lround(cx + rr * std::cos(t))), int(std::lround(rr * std::sin(t))));
            if (out.empty() || !(out.back() == p)) out.push_back(p);
        }
        while (out.size() > 1 && out.back() == out.front()) out.pop_back();
        return out;
    };
    int quick = 0, cycles = 0, withHoles = 0, startedInWindows = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = round < 10 ? 360 * (1 + round) : 50 + int(rng() % 4000);
        const double r = 50000 + double(rng() % 100000);
        Shapes shapes;
        if (round % 2 == 1) {
            const int m = 200 + int(rng() % 3000), m2 = 100 + int(rng() % 2000);
            shapes.push_back(polygon(fineRing(n, r, 0, 0, false), {fineRing(m, r * 0.5, r * 0.1, 0, true)}));
            shapes.push_back(polygon(fineRing(m2, r * 0.3, 3 * r, 0, false)));
        } else {
            shapes.push_back(polygon(fineRing(n, r, 0, round % 3 == 2 ? 0.01 : 0, false)));
        }
        for (int d : {500, 10000, 20000, 45000, 70000, 150000}) {
            const unsigned segments = unsigned(std::lround(d / 10000.0 * 2.25)) + 2;
            Rings rings;
            std::vector<bool> ccw;
            if (growSeparateWithArcs(shapes, d, segments, rings, ccw, false) != ARC_GROWTH_CYCLES) continue;
            ++cycles;
            // What the engine makes of the cycles.
            PolygonSet set;
            for (const auto &c : rings)
                set.insert_vertex_sequence(c.begin(), c.end(), boost::polygon::COUNTERCLOCKWISE, false);
            set.clean();
            Shapes expected;
            Rings chained;
            std::vector<bool> chainedCcw;
            if (chainCleanEdges(set, chained, false)) {
                for (const auto &c : chained) chainedCcw.push_back(ringTurn(c) > 0);
                if (ringsClean(chained, chainedCcw)) formRings(chained, expected);
            }
            if (expected.empty()) set.get(expected);
            // The same cycles, each started two edges past its first touch
            // (the window there passes the end of its points) or four
            // before it (a window starts at its first point).
            std::vector<std::pair<RingEdge, RingEdge>> touches;
            if (findTouches(rings, &touches, true) &&
                std::any_of(touches.begin(), touches.end(),
                            [&rings](const auto &t) { return edgesTouch(rings, t.first, t.second); })) {
                Rings turned = rings;
                std::vector<bool> turnedCcw = ccw, started(rings.size(), false);
                std::vector<size_t> shift(rings.size(), 0);
                for (const auto &t : touches)
                    if (!started[t.first.ring]) {
                        started[t.first.ring] = true;
                        const size_t n = rings[t.first.ring].size();
                        shift[t.first.ring] = (t.first.index + (d % 20000 == 0 ? 2 : n - 4)) % n;
                    }
                for (size_t k = 0; k < turned.size(); ++k)
                    std::rotate(turned[k].begin(), turned[k].begin() + long(shift[k]), turned[k].end());
                for (auto &t : touches)
                    for (RingEdge *e : {&t.first, &t.second}) {
                        const size_t n = rings[e->ring].size();
                        e->index = uint32_t((e->index + n - shift[e->ring]) % n);
                    }
                if (cleanInWindows(turned, turnedCcw, touches)) {
                    ++startedInWindows;
                    Shapes got;
                    formRings(turned, got);
                    ASSERT_TRUE(same(got, expected)) << "round " << round << " by " << d << ", started in a window";
                }
            }
            if (growSeparateWithArcs(shapes, d, segments, rings, ccw) != ARC_GROWTH_CLEAN) continue;
            ++quick;
            if (round % 2 == 1) ++withHoles;
            Shapes got;
            formRings(rings, got);
            ASSERT_TRUE(same(got, expected)) << "round " << round << " by " << d;
        }
    }
    EXPECT_GT(quick, cycles / 3) << quick << " of " << cycles;
    EXPECT_GT(withHoles, 10);
    EXPECT_GT(startedInWindows, 10);
}

// A window that another ring passes within a few units of is left to the
// whole clean, even where their boxes lie apart; a little further off the
// window is cleaned and comes out as the library's clean of both rings.
TEST(Clip2Formed, WindowsStandClearOfOtherRings) {
    // A square of short edges whose right side folds out into a small
    // swallowtail (its crossing at 103.2, 48), which reaches x = 104.
    Pts folded;
    for (int x = 0; x < 100; x += 5) folded.push_back(Point(x, 0));
    for (int y = 0; y <= 40; y += 5) folded.push_back(Point(100, y));
    folded.push_back(Point(104, 50)), folded.push_back(Point(104, 46)), folded.push_back(Point(100, 56));
    for (int y = 60; y < 100; y += 5) folded.push_back(Point(100, y));
    for (int x = 100; x > 0; x -= 5) folded.push_back(Point(x, 100));
    for (int y = 100; y > 0; y -= 5) folded.push_back(Point(0, y));
    for (const int left : {106, 107, 110}) {
        SCOPED_TRACE(left);
        Rings rings = {folded, box(left, 30, left + 40, 70)};
        std::vector<bool> ccw = {true, true};
        std::vector<std::pair<RingEdge, RingEdge>> touches;
        ASSERT_TRUE(findTouches(rings, &touches, true));
        ASSERT_FALSE(touches.empty());
        for (const auto &t : touches) ASSERT_TRUE(t.first.ring == 0 && t.second.ring == 0);
        const Shapes expected = libraryFormed(rings, ccw);
        const Rings before = rings;
        // Closer than kClear (3 units) to the swallowtail's edge at x = 104.
        if (left < 107) {
            EXPECT_FALSE(cleanInWindows(rings, ccw, touches));
            EXPECT_EQ(rings, before);
            continue;
        }
        ASSERT_TRUE(cleanInWindows(rings, ccw, touches));
        Shapes got;
        formRings(rings, got);
        EXPECT_TRUE(same(got, expected));
    }
}

// The band cuts looked for over several spans of y at once (the windows
// of round growths, scattered up and down the rings) hold, over each span,
// every cut of the whole set in it and the greatest below it, and no cut
// that is not one: spans apart, overlapping, touching, nested, of one
// height, from cut to cut, beyond the rings, in any order.
TEST(Clip2Formed, BandCutsOverSeveralSpansHoldEachSpansCuts) {
    std::mt19937 rng(23);
    std::vector<Rings> cases = {
        {snappedCircle(0, 0, 20000, 10000, false)},
        {snappedCircle(0, 0, 5000, 3000, false), snappedCircle(0, 0, 4000, 2500, true),
         snappedCircle(12000, 3000, 5000, 3000, false), snappedCircle(0, 20000, 800, 6000, false)},
    };
    // Stars stacked far apart in y: far more heights than vertices.
    Rings tower;
    for (int k = 0; k < 30; ++k) {
        Pts r = jaggedStar(rng, (k % 3) * 5000.0, k * 7000.0, 3000, 30 + k * 5, k % 2, 0.3);
        while (r.size() > 1 && r.back() == r.front()) r.pop_back();
        tower.push_back(r);
    }
    cases.push_back(tower);
    for (size_t c = 0; c < cases.size(); ++c) {
        const Rings &rings = cases[c];
        const std::vector<int> all = cleanBandCuts(rings);
        ASSERT_GT(all.size(), 10u) << "case " << c;
        int64_t y0 = INT64_MAX, y1 = INT64_MIN;
        for (const auto &r : rings)
            for (const Point &p : r) y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
        const int64_t h = y1 - y0;
        auto anyIn = [&rng](int64_t lo, int64_t hi) { return lo + int64_t(rng() % uint64_t(hi - lo + 1)); };
        auto anyCut = [&]() { return int64_t(all[rng() % all.size()]); };
        for (int round = 0; round < 300; ++round) {
            std::vector<std::pair<int64_t, int64_t>> spans;
            const int count = 1 + int(rng() % 8);
            for (int k = 0; k < count; ++k) {
                int64_t lo, hi;
                switch (rng() % 6) {
                    case 0:  // short, anywhere about the rings
                        lo = anyIn(y0 - 50, y1 + 50), hi = lo + anyIn(0, h / 20);
                        break;
                    case 1:  // from cut to cut
                        lo = anyCut(), hi = anyCut();
                        if (hi < lo) std::swap(lo, hi);
                        break;
                    case 2:  // one height, on a cut or beside it
                        lo = hi = anyCut() + anyIn(-1, 1);
                        break;
                    case 3:  // beyond the rings
                        lo = rng() % 2 ? y1 + anyIn(1, 100) : y0 - anyIn(100, 200), hi = lo + anyIn(0, 50);
                        break;
                    default:  // touching, overlapping or within the one before
                        if (spans.empty()) {
                            lo = anyIn(y0, y1), hi = lo + anyIn(0, h / 10);
                        } else {
                            const auto &b = spans.back();
                            lo = rng() % 2 ? b.second + anyIn(0, 1) : anyIn(b.first, b.second),
                            hi = lo + anyIn(0, h / 10);
                        }
                }
                spans.push_back({lo, hi});
            }
            const std::vector<int> got = cleanBandCutsOver(rings, spans);
            ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << "case " << c << " round " << round;
            ASSERT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()))
                << "case " << c << " round " << round;
            for (const auto &t : spans) {
                std::vector<int> want;
                const auto below = std::lower_bound(all.begin(), all.end(), t.first);
                if (below != all.begin()) want.push_back(*(below - 1));
                for (auto it = below; it != all.end() && *it <= t.second; ++it) want.push_back(*it);
                ASSERT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()))
                    << "case " << c << " round " << round << " span " << t.first << ".." << t.second;
            }
        }
    }
}

// Straight resizes of finely divided circles on whole units (a staircase
// at small radii) loop at thousands of corners; each looping ring cleaned
// on its own gives the edges of the library's clean of all rings, inside
// outlines and holes alike, and the polygons the library forms from them.
TEST(Clip2Formed, StraightResizesThatLoopAreTheLibrarysCleanRingByRing) {
    auto edgesOf = [](const Rings &rings) {
        std::vector<std::pair<Point, Point>> e;
        for (const auto &r : rings)
            for (size_t i = 0; i < r.size(); ++i) e.push_back({r[i], r[(i + 1) % r.size()]});
        std::sort(e.begin(), e.end());
        return e;
    };
    struct Case {
        const char *name;
        Shapes shapes;
    };
    std::vector<Case> cases = {
        {"small outline", {polygon(snappedCircle(0, 0, 600, 4000, false))}},
        {"outline with small holes and an island",
         {polygon(snappedCircle(0, 0, 20000, 3000, false),
                  {snappedCircle(0, 0, 900, 5000, true), snappedCircle(9000, 0, 500, 3000, true)}),
          polygon(snappedCircle(0, 0, 300, 3000, false))}},
        {"two small outlines",
         {polygon(snappedCircle(0, 0, 700, 6000, false)), polygon(snappedCircle(5000, 0, 400, 2500, true))}},
    };
    // Jagged outlines with holes and islands.
    std::mt19937 rng(15);
    for (int round = 0; round < 400; ++round) cases.push_back({"random", randomShapes(rng)});
    int quick = 0, meetings = 0;
    for (const Case &c : cases)
        for (int d : {-200, -60, 60, 200}) {
            Rings rings;
            std::vector<bool> ccw;
            std::vector<RingBox> boxes;
            if (!resizeSeparateRings(c.shapes, d, rings, ccw, nullptr, &boxes)) {
                ASSERT_STREQ(c.name, "random") << "by " << d;
                continue;
            }
            ASSERT_EQ(boxes.size(), rings.size());
            for (size_t k = 0; k < rings.size(); ++k) {
                const RingBox want = ringBox(rings[k]);
                EXPECT_TRUE(boxes[k].x0 == want.x0 && boxes[k].y0 == want.y0 && boxes[k].x1 == want.x1 &&
                            boxes[k].y1 == want.y1)
                    << c.name << " by " << d << " ring " << k;
            }
            PolygonSet library;
            insertRings(rings, ccw, library);
            library.clean();
            Rings expected;
            ASSERT_TRUE(chainCleanEdges(library, expected, true));
            Shapes expectedShapes;
            library.get(expectedShapes);

            Rings got;
            std::vector<bool> gotCcw;
            const LoopingClean lc = cleanLoopingRings(rings, ccw, got, gotCcw);
            if (lc == LOOPING_NONE) {
                EXPECT_TRUE(ringsClean(rings, ccw));
            }
            {
                // Moving the rings left as they are gives the same, and
                // tells where they went; rings not cleaned stay in place.
                Rings taken = rings, out;
                std::vector<bool> outCcw;
                std::vector<uint32_t> keptAt;
                ASSERT_EQ(cleanLoopingRingsTaking(taken, ccw, out, outCcw, keptAt, &boxes), lc) << c.name << " by " << d;
                if (lc == LOOPING_CLEANED || lc == LOOPING_MEETING) {
                    ASSERT_EQ(out, got);
                    ASSERT_EQ(outCcw, gotCcw);
                    ASSERT_EQ(keptAt.size(), rings.size());
                    for (size_t k = 0; k < rings.size(); ++k) {
                        if (keptAt[k] == kNotKept) {
                            EXPECT_EQ(taken[k], rings[k]);
                        } else {
                            EXPECT_TRUE(taken[k].empty());
                            EXPECT_EQ(out[keptAt[k]], rings[k]);
                        }
                    }
                } else {
                    ASSERT_EQ(taken, rings);
                }
            }
            if (lc != LOOPING_CLEANED && lc != LOOPING_MEETING) continue;
            ++quick;
            meetings += lc == LOOPING_MEETING;
            ASSERT_EQ(edgesOf(got), edgesOf(expected)) << c.name << " by " << d;
            ASSERT_EQ(gotCcw.size(), got.size());
            for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(gotCcw[k], ringTurn(got[k]) > 0) << c.name << " ring " << k;
            if (lc == LOOPING_CLEANED) {
                Shapes formed;
                formRings(got, formed);
                EXPECT_TRUE(same(formed, expectedShapes)) << c.name << " by " << d;
            }
        }
    EXPECT_GE(quick, 8);
    EXPECT_GT(meetings, 0);

    // A ring that comes to another ring is left to the whole clean.
    Rings rings;
    std::vector<bool> ccw;
    ASSERT_TRUE(resizeSeparateRings(cases[0].shapes, -200, rings, ccw));
    const Point east = *std::max_element(rings[0].begin(), rings[0].end(),
                                         [](const Point &a, const Point &b) { return a.x() < b.x(); });
    rings.push_back(box(east.x(), east.y() - 5, east.x() + 50, east.y() + 5));
    ccw.push_back(true);
    Rings got;
    std::vector<bool> gotCcw;
    EXPECT_EQ(cleanLoopingRings(rings, ccw, got, gotCcw), LOOPING_LEFT);
}

// Straight resizes of snapped circles fold at thousands of corners into
// small swallowtails. Rings that loop only so are cleaned without the
// library, and the result is, ring by ring, what the library's clean of
// the same rings in the same bands gives: the same rings, points, order
// and directions. Outlines alone and holes in an outline, staircases
// coarse and fine, the hatch benchmark's concentric rings, and jagged
// outlines with holes and islands whose loops are not all small, by the
// distances of the contour and compensation rings to both sides.
TEST(Clip2Formed, SmallLoopsCleanedWithoutTheLibraryAreTheLibrarysClean) {
    struct Case {
        std::string name;
        Shapes shapes;
    };
    std::vector<Case> cases;
    for (const double r : {700.0, 1500.0, 4000.0, 9000.0, 19000.0, 30000.0})
        for (const int n : {3000, 10000}) {
            const std::string size = std::to_string(int(r)) + "/" + std::to_string(n);
            cases.push_back({"outline " + size, {polygon(snappedCircle(0, 0, r, n, false))}});
            cases.push_back(
                {"hole " + size, {polygon(box(-40000, -40000, 40000, 40000), {snappedCircle(7, 3, r, n, true)})}});
        }
    {
        // The benchmark's nested rings: outlines and holes in turn.
        Shapes nested;
        for (int h = 0; h < 8; h += 2) {
            const double r = 22000.0 * (8 - h) / 8, inner = 22000.0 * (7 - h) / 8;
            nested.push_back(polygon(snappedCircle(0, 0, r, 10000, false), {snappedCircle(0, 0, inner, 10000, true)}));
        }
        cases.push_back({"nested", nested});
    }
    {
        const Shapes plate = hatchPlate();
        ASSERT_FALSE(plate.empty());
        cases.push_back({"plate", plate});
    }
    std::mt19937 rng(71);
    for (int round = 0; round < 40; ++round) cases.push_back({"random " + std::to_string(round), randomShapes(rng)});

    int compared = 0, quick = 0, slow = 0;
    for (const Case &c : cases)
        for (const int d : {-3000, -500, -200, -60, -20, 20, 60, 200, 500}) {
            SCOPED_TRACE(testing::Message() << c.name << " by " << d);
            Rings rings;
            std::vector<bool> ccw;
            if (!resizeSeparateRings(c.shapes, d, rings, ccw)) continue;
            Rings want, got;
            std::vector<bool> wantCcw, gotCcw;
            const LoopingClean lw = cleanLoopingRings(rings, ccw, want, wantCcw, false);
            const LoopingClean lg = cleanLoopingRings(rings, ccw, got, gotCcw, true);
            ASSERT_EQ(lg, lw);
            ASSERT_EQ(gotCcw, wantCcw);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], want[k]) << "ring " << k;
            ++compared;
            if (lw != LOOPING_CLEANED && lw != LOOPING_MEETING) continue;
            // Which looping rings took the quick way (each hole here lies in
            // one outline).
            RingTouches touches;
            ASSERT_TRUE(findTouches(rings, nullptr, true, &touches));
            for (size_t k = 0; k < rings.size(); ++k) {
                if (!(touches.self[k] & RingTouches::TOUCHES)) continue;
                Pts out;
                if (cleanSmallLoops(rings[k], !ccw[k], out)) {
                    ++quick;
                    EXPECT_EQ(ringTurn(out) > 0, bool(ccw[k]));
                } else {
                    ++slow;
                }
            }
        }
    std::printf("compared %d, looping rings cleaned quickly %d, by the library %d\n", compared, quick, slow);
    EXPECT_GT(compared, 200);
    EXPECT_GT(quick, 20);
}

// The clean snaps a vertex onto an edge that passes through its unit
// square: such places count as touching when asked for, and only then.
TEST(Clip2Formed, FindsVerticesTheCleanWouldSnap) {
    // An edge of the second ring passes the first ring's corner (10, 10)
    // at 0.2 units from its unit square's centre, touching nothing.
    const Rings rings = {{Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)},
                         {Point(5, 13), Point(15, 9), Point(30, 9), Point(30, 30), Point(5, 30)}};
    std::vector<std::pair<RingEdge, RingEdge>> plain, withNear;
    ASSERT_TRUE(findTouches(rings, &plain, false));
    EXPECT_TRUE(plain.empty());
    ASSERT_TRUE(findTouches(rings, &withNear, true));
    ASSERT_FALSE(withNear.empty());
    for (const auto &t : withNear) EXPECT_FALSE(edgesTouch(rings, t.first, t.second));
    EXPECT_TRUE(ringsSeparate(rings));

    // A real crossing is found either way and tells as touching.
    const Rings crossing = {{Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)},
                            {Point(5, 5), Point(20, 5), Point(20, 20)}};
    std::vector<std::pair<RingEdge, RingEdge>> t;
    ASSERT_TRUE(findTouches(crossing, &t, false));
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(edgesTouch(crossing, t[0].first, t[0].second));
}

// Crowded cells are swept along one axis with their touches put in the
// order of a walk over every pair: the list holds every pair of edges that
// touch, as a test of all pairs finds them, on rings that cross themselves
// at many places (star polygons and jagged stars whose round growth loops).
TEST(Clip2Formed, ListsEveryTouchOfCrowdedRings) {
    std::mt19937 rng(71);
    std::vector<Rings> cases;
    for (int n : {31, 45, 61}) {
        Pts star;
        for (int i = 0; i < n; ++i) {
            const double a = double(i) * (n / 3 + 1) * 2 * M_PI / n;
            star.push_back(Point(int(std::lround(20000 * std::cos(a))), int(std::lround(20000 * std::sin(a)))));
        }
        cases.push_back({star});
    }
    for (int k = 0; k < 4; ++k) {
        const Shapes shapes{polygon(jaggedStar(rng, 0, 0, 9000, 300 + 200 * k, false, 0.05))};
        Rings grown;
        std::vector<bool> ccw;
        if (growSeparateWithArcs(shapes, 400, 12, grown, ccw, false) != ARC_GROWTH_NONE) cases.push_back(grown);
    }
    ASSERT_GE(cases.size(), 5u);
    using Pair = std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>>;
    for (size_t c = 0; c < cases.size(); ++c) {
        const Rings &rings = cases[c];
        std::vector<std::pair<RingEdge, RingEdge>> listed;
        ASSERT_TRUE(findTouches(rings, &listed, false)) << c;  // not too crowded to list
        std::vector<Pair> got, want;
        for (const auto &t : listed) {
            const std::pair<uint32_t, uint32_t> a{t.first.ring, t.first.index}, b{t.second.ring, t.second.index};
            got.push_back(a < b ? Pair{a, b} : Pair{b, a});
        }
        std::sort(got.begin(), got.end());
        got.erase(std::unique(got.begin(), got.end()), got.end());
        for (uint32_t r = 0; r < rings.size(); ++r)
            for (uint32_t i = 0; i < rings[r].size(); ++i)
                for (uint32_t q = r; q < rings.size(); ++q)
                    for (uint32_t j = q == r ? i + 1 : 0; j < rings[q].size(); ++j)
                        if (edgesTouch(rings, {r, i}, {q, j})) want.push_back({{r, i}, {q, j}});
        EXPECT_FALSE(want.empty()) << c;
        EXPECT_EQ(got, want) << c;
    }
}

// Without a list, crowded cells are swept along the axis their edges
// spread over most: staircases of small circles shrunk until they loop (their
// crowded cells run up and across), rings that meet, rings that do not. Each
// ring is marked as looping exactly when a test of every pair of its edges
// finds two that touch, and the check fails exactly when two rings touch.
TEST(Clip2Formed, MarksTheRingsThatTouchThemselvesAsATestOfEveryPairDoes) {
    auto staircase = [](int cx, int r, int n) {
        Pts p;
        for (int i = 0; i < n; ++i) {
            const double a = i * 2 * M_PI / n;
            const Point q(cx + int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a))));
            if (p.empty() || !(p.back() == q)) p.push_back(q);
        }
        if (p.back() == p.front()) p.pop_back();
        return p;
    };
    struct Case {
        const char *name;
        Rings rings;
    };
    std::vector<Case> cases;
    for (int resize : {-150, 150}) {
        const Shapes shapes{polygon(staircase(0, 1500, 1200)), polygon(staircase(20000, 2300, 1200)),
                            polygon(staircase(40000, 900, 1200))};
        Rings rings;
        std::vector<bool> ccw;
        ASSERT_TRUE(resizeSeparateRings(shapes, resize, rings, ccw));
        cases.push_back({resize < 0 ? "shrunk staircases" : "grown staircases", rings});
    }
    cases.push_back({"apart", {staircase(0, 1500, 1200), staircase(5000, 1500, 1200)}});
    cases.push_back({"meeting", {staircase(0, 1500, 1200), box(1400, -3000, 9000, 3000)}});
    int loopingRings = 0;
    for (const Case &c : cases) {
        const Rings &rings = c.rings;
        std::vector<uint8_t> loops(rings.size(), 0);
        bool others = false;
        for (uint32_t r = 0; r < rings.size(); ++r)
            for (uint32_t i = 0; i < rings[r].size(); ++i)
                for (uint32_t q = r; q < rings.size(); ++q)
                    for (uint32_t j = q == r ? i + 1 : 0; j < rings[q].size(); ++j)
                        if (edgesTouch(rings, {r, i}, {q, j})) {
                            if (q == r)
                                loops[r] = 1;
                            else
                                others = true;
                        }
        loopingRings += int(std::count(loops.begin(), loops.end(), 1));
        EXPECT_EQ(ringsSeparate(rings), !others && std::count(loops.begin(), loops.end(), 1) == 0) << c.name;
        RingTouches found;
        const bool ok = findTouches(rings, nullptr, true, &found);
        EXPECT_EQ(ok, !others) << c.name;
        if (!ok) continue;
        for (size_t k = 0; k < rings.size(); ++k)
            EXPECT_EQ((found.self[k] & RingTouches::TOUCHES) != 0, loops[k] != 0) << c.name << " ring " << k;
    }
    EXPECT_GT(loopingRings, 0);
}

// Rings that do not bound the area once, or lie too close, are left to the
// library.
TEST(Clip2Formed, TellsRingsThatBoundTheAreaOnce) {
    struct Case {
        const char *name;
        Rings rings;
        std::vector<bool> ccw;
        bool clean;
    } cases[] = {
        {"outline", {box(0, 0, 10, 10)}, {true}, true},
        {"outline with a hole", {box(0, 0, 10, 10), reversed(box(2, 2, 8, 8))}, {true, false}, true},
        {"island in a hole",
         {box(0, 0, 10, 10), reversed(box(2, 2, 8, 8)), box(4, 4, 6, 6)},
         {true, false, true},
         true},
        {"hole outside its outline", {box(0, 0, 10, 10), reversed(box(20, 2, 28, 8))}, {true, false}, false},
        {"outline inside an outline", {box(0, 0, 10, 10), box(2, 2, 8, 8)}, {true, true}, false},
        {"hole in a hole",
         {box(0, 0, 10, 10), reversed(box(2, 2, 8, 8)), reversed(box(4, 4, 6, 6))},
         {true, false, false},
         false},
        {"turning the other way", {reversed(box(0, 0, 10, 10))}, {true}, false},
        {"touching", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, {true, true}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(ringsClean(c.rings, c.ccw), c.clean) << c.name;

    // A ring that loops is not clean, nor is one too short.
    const Pts loop = {Point(0, 0),   Point(100, 0), Point(100, 100), Point(60, 100), Point(50, 120),
                      Point(40, 90), Point(60, 90), Point(50, 120),  Point(40, 100), Point(0, 100)};
    EXPECT_FALSE(ringsClean({loop}, {true}));
    EXPECT_FALSE(ringsClean({{Point(0, 0), Point(5, 5)}}, {true}));
}

// Through the engine: the rings in any order are the rings of the result.
TEST(Clip2Formed, RingsInAnyOrderAreTheResultsRings) {
    std::mt19937 rng(13);
    for (int round = 0; round < 10; ++round) {
        std::vector<drvx_point> pts;
        for (const Polygon &p : randomShapes(rng)) {
            std::vector<const Ring *> rings = {&p.self_};
            for (auto h = p.begin_holes(); h != p.end_holes(); ++h) rings.push_back(&*h);
            for (const Ring *r : rings) {
                for (const Point &q : *r) pts.push_back({q.x() / 1e4, q.y() / 1e4, 1.5, 0});
                pts.push_back(pts[pts.size() - r->size()]);
                pts.back().flags = DRVX_POINT_LAST;
            }
            break;  // one polygon with its holes per array
        }
        for (double d : {-0.03, 0.05}) {
            drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(drvx_clip2_outline(h, DRVX_OUTLINE_MITER, d), RUVO_OK);
            uint32_t n1 = 0, n2 = 0;
            int e1 = 0, e2 = 0;
            drvx_point *a = drvx_clip2_get_result(h, &n1, &e1), *b = drvx_clip2_get_rings(h, &n2, &e2);
            EXPECT_EQ(e1, e2);
            ASSERT_EQ(n1, n2);
            // The same rings: each ring's points as a set, the rings as a
            // multiset.
            auto ringsOf = [](const drvx_point *p, uint32_t n) {
                std::vector<std::vector<std::pair<double, double>>> out(1);
                for (uint32_t i = 0; i < n; ++i) {
                    EXPECT_EQ(p[i].z, 1.5);
                    out.back().push_back({p[i].x, p[i].y});
                    if (p[i].flags & DRVX_POINT_LAST) out.emplace_back();
                }
                out.pop_back();
                for (auto &r : out) {
                    r.pop_back();  // the closing point
                    std::sort(r.begin(), r.end());
                }
                std::sort(out.begin(), out.end());
                return out;
            };
            ASSERT_TRUE(a && b);
            EXPECT_EQ(ringsOf(a, n1), ringsOf(b, n2));
            drvx_geom_release(a);
            drvx_geom_release(b);
            drvx_clip2_release(h);
        }
    }
}

namespace {

// Chaining as plainly as it can be put: the edges (each in the direction
// its count gives) sorted by std::sort on their first points, a vertex
// that starts two of them refused unless rings may meet, and each ring
// walked from the first unused edge, through the first unused edge from
// each vertex. What chainCleanEdges must give, ring for ring.
bool plainChain(const PolygonSet &set, bool meetingRings, Rings &rings) {
    struct Edge {
        Point from, to;
    };
    std::vector<Edge> edges;
    for (auto it = set.begin(); it != set.end(); ++it) {
        const Point lo = it->first.first, hi = it->first.second;
        const int along = lo.x() == hi.x() ? -1 : 1;
        if (it->second != along && it->second != -along) return false;
        edges.push_back(it->second == along ? Edge{lo, hi} : Edge{hi, lo});
    }
    if (edges.empty()) return false;
    auto before = [](const Point &a, const Point &b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); };
    std::sort(edges.begin(), edges.end(), [&](const Edge &a, const Edge &b) { return before(a.from, b.from); });
    if (!meetingRings)
        for (size_t i = 1; i < edges.size(); ++i)
            if (edges[i].from == edges[i - 1].from) return false;
    std::vector<bool> used(edges.size());
    for (size_t s = 0; s < edges.size(); ++s) {
        if (used[s]) continue;
        rings.emplace_back();
        for (size_t e = s;;) {
            used[e] = true;
            rings.back().push_back(edges[e].from);
            if (edges[e].to == edges[s].from) break;
            size_t i = 0;
            while (i < edges.size() && !(edges[i].from == edges[e].to && !used[i])) ++i;
            if (i == edges.size()) return false;
            e = i;
        }
    }
    return true;
}

}  // namespace

// Chaining gives the plain walk's rings, in its order and from its first
// points, and fails where it fails: rings apart, rings meeting at vertices
// (a checkerboard, whose squares meet at every inner corner; a hole that
// touches its outline, so that one ring may walk both), an open
// chain, sets of a few edges and of thousands; and the same when chaining
// apart is tried first.
TEST(Clip2Formed, ChainsCleanEdgesAsAPlainWalkDoes) {
    auto cleanSetOf = [](const std::vector<Pts> &rings) {
        PolygonSet s;
        for (const Pts &r : rings) s.insert_vertex_sequence(r.begin(), r.end(), boost::polygon::COUNTERCLOCKWISE, false);
        s.clean();
        return s;
    };
    std::vector<Pts> board;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            if ((i + j) % 2 == 0) board.push_back(box(10 * i, 10 * j, 10 * i + 10, 10 * j + 10));
    PolygonSet open = cleanSetOf({snappedCircle(0, 0, 3000, 500, false)});
    {
        std::vector<std::pair<std::pair<Point, Point>, int>> cut(open.begin(), open.end());
        cut.pop_back();
        open = PolygonSet();
        for (const auto &e : cut) open.insert(e);
    }
    struct Case {
        const char *name;
        PolygonSet set;
        bool apart, meeting;  // whether it chains, without and with rings that meet
    };
    const std::vector<Case> cases = {
        {"a square", cleanSetOf({box(0, 0, 10, 10)}), true, true},
        {"two corners meeting", cleanSetOf({box(0, 0, 10, 10), box(10, 10, 20, 20)}), false, true},
        {"checkerboard", cleanSetOf(board), false, true},
        {"a hole touching its outline", cleanSetOf({box(0, 0, 20, 20), {Point(0, 10), Point(10, 15), Point(10, 5)}}),
         false, true},
        {"circles apart",
         cleanSetOf({snappedCircle(0, 0, 50000, 10000, false), snappedCircle(0, 0, 20000, 3000, true),
                     snappedCircle(120000, 0, 900, 200, false)}),
         true, true},
        {"a circle open", open, false, false},
    };
    for (const Case &c : cases)
        for (const bool meeting : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (meeting ? ", rings may meet" : ""));
            Rings got, expected;
            const bool ok = chainCleanEdges(c.set, got, meeting);
            EXPECT_EQ(ok, meeting ? c.meeting : c.apart);
            ASSERT_EQ(ok, plainChain(c.set, meeting, expected));
            if (ok) {
                EXPECT_EQ(got, expected);
            }
            // The same from the set's directed edges.
            std::vector<DirectedEdge> edges;
            ASSERT_TRUE(directedEdges(c.set, edges));
            Rings fromEdges;
            EXPECT_EQ(chainCleanEdges(edges, fromEdges, meeting), ok);
            if (ok) {
                EXPECT_EQ(fromEdges, got);
            }
        }
    // Apart first, meeting where that fails: the same rings as the two
    // calls in turn, and which of them chained.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", apart first");
        Rings got, expected;
        std::vector<DirectedEdge> edges;
        ASSERT_TRUE(directedEdges(c.set, edges));
        const ChainedRings how = chainCleanEdgesApartFirst(edges, got);
        EXPECT_EQ(how, c.apart ? CHAINED_APART : c.meeting ? CHAINED_MEETING : CHAINED_NONE);
        if (how != CHAINED_NONE) {
            ASSERT_TRUE(plainChain(c.set, how == CHAINED_MEETING, expected));
            EXPECT_EQ(got, expected);
            // Each ring turns as the corner at its start does.
            for (const auto &r : got) EXPECT_EQ(chainedRingTurn(r), ringTurn(r));
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
}
