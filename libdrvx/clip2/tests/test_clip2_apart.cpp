// The touch check with rings proven apart first, held to the check that
// bins every ring's edges: the same answers on plates of rings, rings that
// come within a unit, staircases, and rings that are not star-shaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "clip2_apart.h"
#include "clip2_lanes.h"
#include "clip2_miter.h"
#include "clip2_test_polygons.h"

using namespace drvxclip2;
using namespace clip2test;

namespace {

// The hatch benchmark's plate: 101 concentric circles of 10,000 vertices
// from 10 mm down to 0.1 mm at 1e-4 mm units, outlines and holes in turn
// (the small ones staircases).
Shapes benchPlate() {
    Shapes plate;
    for (int h = 0; h <= 100; h += 2) {
        const double r = 100000.0 * (101 - h) / 101, inner = 100000.0 * (100 - h) / 101;
        std::vector<Pts> holes;
        if (h < 100) holes.push_back(snappedCircle(0, 0, inner, 10000, true));
        plate.push_back(polygon(snappedCircle(0, 0, r, 10000, false), holes));
    }
    return plate;
}

Rings ringsOf(const Shapes &shapes) {
    Rings rings;
    for (const Polygon &p : shapes) {
        rings.emplace_back(p.self_.coords_.begin(), p.self_.coords_.end());
        for (const Ring &h : p.holes_) rings.emplace_back(h.coords_.begin(), h.coords_.end());
    }
    return rings;
}

// A star of n points alternating between two radii: star-shaped, not
// convex; with turns > 1 its points are joined every turns-th (a star
// polygon that goes round its centre that many times).
Pts star(int cx, int cy, double outer, double inner, int n, int turns = 1) {
    Pts p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * double(i) * turns / n, r = i % 2 && turns == 1 ? inner : outer;
        p.push_back(Point(cx + int(std::lround(r * std::cos(a))), cy + int(std::lround(r * std::sin(a)))));
    }
    return p;
}

struct Answer {
    bool ok = false;
    std::vector<std::pair<RingEdge, RingEdge>> touches;
    RingTouches byRing;
};

bool operator==(const RingEdge &a, const RingEdge &b) { return a.ring == b.ring && a.index == b.index; }

// The four ways findTouches is asked: listing pairs with and without
// nearness, telling touch or none, and marking rings.
void expectSameAnswers(const Rings &rings, const std::string &name) {
    SCOPED_TRACE(name);
    for (const bool nearToo : {false, true}) {
        Answer want, got;
        want.ok = findTouchesInGrid(rings, &want.touches, nearToo);
        got.ok = findTouches(rings, &got.touches, nearToo);
        ASSERT_EQ(got.ok, want.ok) << "listed, near " << nearToo;
        if (got.ok) {
            ASSERT_EQ(got.touches.size(), want.touches.size()) << "near " << nearToo;
            for (size_t i = 0; i < got.touches.size(); ++i) {
                EXPECT_TRUE(got.touches[i].first == want.touches[i].first) << i;
                EXPECT_TRUE(got.touches[i].second == want.touches[i].second) << i;
            }
        }
        EXPECT_EQ(findTouches(rings, nullptr, nearToo), findTouchesInGrid(rings, nullptr, nearToo))
            << "near " << nearToo;
    }
    Answer want, got;
    want.ok = findTouchesInGrid(rings, nullptr, true, &want.byRing);
    got.ok = findTouches(rings, nullptr, true, &got.byRing);
    ASSERT_EQ(got.ok, want.ok) << "by ring";
    if (!got.ok) return;
    EXPECT_EQ(got.byRing.self, want.byRing.self);
    EXPECT_EQ(got.byRing.nearOthers, want.byRing.nearOthers);
}

}  // namespace

// Every way of asking gives what the grid over all rings gives, on ring
// sets the proof takes whole, in part, or not at all.
TEST(Clip2Apart, FindsWhatTheGridOfAllRingsFinds) {
    struct Case {
        std::string name;
        Rings rings;
    };
    std::vector<Case> cases;
    const Shapes plate = benchPlate();
    cases.push_back({"benchmark plate", ringsOf(plate)});
    // Resized by the compensation distances of the hatch results (0.002 to
    // 1.2 mm, growing and shrinking): rings that loop among rings that do not.
    for (const int d : {-12000, -2500, -200, -20, 20, 200, 3000}) {
        Rings rings;
        std::vector<bool> ccw;
        ASSERT_TRUE(resizeSeparateRings(plate, d, rings, ccw)) << d;
        cases.push_back({"benchmark plate resized by " + std::to_string(d), rings});
    }
    {
        Rings r{box(-60000, -60000, 60000, 60000)};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                r.push_back(reversed(snappedCircle(-40000 + 20000 * i, -40000 + 20000 * j, 3000 + 900 * i, 400, false)));
        cases.push_back({"plate with separate holes", r});
        r.push_back(box(-59000, 59000, -58000, 59999));  // a unit from the plate's top edge
        cases.push_back({"plate with a hole a unit from its edge", r});
    }
    cases.push_back({"concentric boxes a unit apart", {box(0, 0, 100, 100), reversed(box(1, 1, 99, 99))}});
    cases.push_back({"concentric circles a unit apart",
                     {snappedCircle(0, 0, 5001, 3000, false), snappedCircle(0, 0, 5000, 3000, true)}});
    cases.push_back({"concentric circles apart",
                     {snappedCircle(0, 0, 9000, 3000, false), snappedCircle(0, 0, 5000, 3000, true),
                      snappedCircle(0, 0, 1000, 3000, false)}});
    cases.push_back({"boxes meeting at a corner", {box(0, 0, 10, 10), box(10, 10, 20, 20), box(40, 0, 50, 10)}});
    // A slanted edge with its ring on the upper right: the second ring's
    // vertex (49, 50) has the edge pass through its unit square's corner,
    // (48, 49), two units off, does not.
    for (const int x : {49, 48})
        cases.push_back({"vertex " + std::to_string(x) + " beside an edge",
                         {{Point(100, 0), Point(100, 100), Point(0, 100)},
                          {Point(x, 50 + x - 49), Point(-50, 30), Point(30, -50)},
                          box(1000, 0, 1010, 10)}});
    {
        Rings stairs;
        for (int k = 0; k < 6; ++k) stairs.push_back(snappedCircle(10000 * k, 0, 30 + 200 * k, 1200, k % 2));
        cases.push_back({"staircases", stairs});
        const Shapes shapes{polygon(snappedCircle(0, 0, 1500, 1200, false)),
                            polygon(snappedCircle(20000, 0, 2300, 1200, false)),
                            polygon(snappedCircle(40000, 0, 900, 1200, false))};
        for (const int d : {-150, 150}) {
            Rings rings;
            std::vector<bool> ccw;
            ASSERT_TRUE(resizeSeparateRings(shapes, d, rings, ccw));
            cases.push_back({"staircases resized by " + std::to_string(d), rings});
        }
    }
    cases.push_back({"stars, not convex",
                     {star(0, 0, 9000, 3000, 40), star(30000, 0, 9000, 8000, 400), star(60000, 0, 9000, 200, 12)}});
    // Angles that run back about every centre: a hook, and a star polygon
    // that goes round its centre twice (crossing itself).
    cases.push_back({"hook and twice round",
                     {{Point(0, 0), Point(1000, 0), Point(1000, 1000), Point(-1000, 1000), Point(-1000, -2000),
                       Point(500, -2000), Point(500, -1000), Point(-500, -1000), Point(-500, 500), Point(0, 500)},
                      star(10000, 0, 3000, 3000, 5, 2),
                      box(20000, 0, 21000, 1000)}});
    std::mt19937 rng(71);
    {
        // Small simple rings that come within a unit of themselves, far
        // apart: the grid marks them as coming near.
        Rings close;
        while (close.size() < 6) {
            const Pts r = jaggedStar(rng, 1000.0 * double(close.size()), 0, 8 + double(rng() % 30),
                                     3 + int(rng() % 30), rng() % 2, 0.5);
            if (r.size() >= 3 && ringPlainlySimple(r, false) && !findTouchesInGrid({r}, nullptr, true))
                close.push_back(r);
        }
        cases.push_back({"simple rings that come near themselves", close});
    }
    for (int round = 0; round < 12; ++round) {
        Rings jagged;
        for (int k = 0; k < 8; ++k)
            jagged.push_back(jaggedStar(rng, (k % 4) * 9000.0, (k / 4) * 9000.0, 1000 + double(rng() % 4000),
                                        20 + int(rng() % 400), rng() % 2, 0.05 + 0.3 * double(rng() % 3)));
        cases.push_back({"jagged " + std::to_string(round), jagged});
        Rings rings;
        std::vector<bool> ccw;
        if (resizeSeparateRings(randomShapes(rng), round % 2 ? 300 : -300, rings, ccw))
            cases.push_back({"random resized " + std::to_string(round), rings});
    }
    for (const Case &c : cases) expectSameAnswers(c.rings, c.name);

    // The plate's rings are all taken out of the grid: the answers above
    // come from the proof alone there.
    const Rings rings = ringsOf(plate);
    for (const auto &r : rings) EXPECT_TRUE(ringPlainlySimple(r, true));
}

// What the proof tells of one ring: simple rings of several kinds pass,
// rings that cross, run back, come within a unit of themselves or lie
// about a vertex too close to the centre do not.
TEST(Clip2Apart, TellsPlainlySimpleRings) {
    const struct {
        const char *name;
        Pts ring;
        bool simple, nearFree;
    } cases[] = {
        {"box", box(0, 0, 100, 50), true, true},
        {"box clockwise", reversed(box(0, 0, 100, 50)), true, true},
        {"star, not convex", star(0, 0, 9000, 3000, 40), true, true},
        {"staircase", snappedCircle(0, 0, 300, 4000, false), true, true},
        {"twice round", star(0, 0, 3000, 3000, 5, 2), false, false},
        {"hook", {Point(0, 0), Point(1000, 0), Point(1000, 1000), Point(-1000, 1000), Point(-1000, -2000),
                  Point(500, -2000), Point(500, -1000), Point(-500, -1000), Point(-500, 500), Point(0, 500)},
         false, false},
        {"vertex at the centre", {Point(0, 0), Point(10, 0), Point(10, 10), Point(5, 10), Point(5, 5), Point(0, 5)},
         false, false},
        {"small", box(0, 0, 3, 3), true, false},  // its vertices lie within four units of the centre
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ringPlainlySimple(c.ring, false), c.simple) << c.name;
        EXPECT_EQ(ringPlainlySimple(c.ring, true), c.nearFree) << c.name;
    }
}

// A ring the proof passes has no two edges that the grid would report:
// no two that meet but neighbours at their vertex, and (near-free) no
// vertex in the unit square of an edge it does not end, by a test of every
// pair on small random rings of whole units.
TEST(Clip2Apart, PassedRingsHaveNoPairThatTouches) {
    std::mt19937 rng(7);
    int passed = 0, passedNearFree = 0, nearFound = 0, failed = 0;
    for (int round = 0; round < 4000; ++round) {
        const double r = 5 + double(rng() % 60);
        const int n = 3 + int(rng() % 40);
        const Pts ring = jaggedStar(rng, double(rng() % 7), double(rng() % 5), r, n, rng() % 2,
                                    0.1 + 0.2 * double(rng() % 5));
        if (ring.size() < 3) continue;
        const bool simple = ringPlainlySimple(ring, false), nearFree = ringPlainlySimple(ring, true);
        EXPECT_TRUE(simple || !nearFree);
        if (!simple) {
            ++failed;
            continue;
        }
        ++passed;
        passedNearFree += nearFree;
        const Rings one{ring};
        const uint32_t m = uint32_t(ring.size());
        for (uint32_t i = 0; i < m; ++i)
            for (uint32_t j = i + 1; j < m; ++j) ASSERT_FALSE(edgesTouch(one, {0, i}, {0, j})) << round;
        bool near = false;
        for (uint32_t v = 0; v < m; ++v)
            for (uint32_t e = 0; e < m; ++e)
                if (e != v && (e + 1) % m != v) near |= vertexNearEdge(ring[v], ring[e], ring[(e + 1) % m]);
        ASSERT_FALSE(near && nearFree) << round;
        nearFound += near;
    }
    EXPECT_GT(passedNearFree, 300);
    EXPECT_GT(nearFound, 20);  // simple rings that come within a unit of themselves
    EXPECT_GT(failed, 300);
}

// A ring told alone has every grid cell its edges fall into to itself, by
// binning every edge of every ring: rings about one centre at gaps from
// half a cell to three, slightly off that centre, of long and short edges,
// on grids of several cell sizes, with and without the slack.
TEST(Clip2Apart, RingsToldAloneShareNoCell) {
    std::mt19937 rng(5);
    int alone = 0, shared = 0;
    for (int round = 0; round < 80; ++round) {
        const int shift = 3 + round % 4 * 2, slack = round % 2;
        const double cell = double(1 << shift);
        Rings rings;
        double r = 2 * cell;
        for (int k = 0; k < 12; ++k) {
            const int n = 8 + int(rng() % 3000);
            rings.push_back(snappedCircle(double(rng() % 9) - 4, double(rng() % 9) - 4, r, n, k % 2));
            r += cell * (0.8 + 1.2 * double(rng() % 1000) / 1000);
        }
        // A few rings away from the centre, some near each other.
        for (int k = 0; k < 4; ++k)
            rings.push_back(snappedCircle(r + 2 * cell * k, double(rng() % 50), cell * (1 + rng() % 3), 200, false));
        std::vector<RingBox> boxes;
        RingBox all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto &ring : rings) {
            boxes.push_back(ringBox(ring));
            all.x0 = std::min(all.x0, boxes.back().x0), all.y0 = std::min(all.y0, boxes.back().y0);
            all.x1 = std::max(all.x1, boxes.back().x1), all.y1 = std::max(all.y1, boxes.back().y1);
        }
        EdgeGrid grid;
        grid.x0 = all.x0, grid.y0 = all.y0, grid.shift = shift, grid.slack = slack;
        grid.gx = ((int64_t(all.x1) - all.x0) >> shift) + 1, grid.gy = ((int64_t(all.y1) - all.y0) >> shift) + 1;
        std::vector<RingSurvey> surveys;
        for (size_t k = 0; k < rings.size(); ++k)
            surveys.push_back(surveyRing(rings[k], boxes[k], false, (all.x0 + all.x1) / 2.0, (all.y0 + all.y1) / 2.0));
        const std::vector<uint8_t> told = ringsAlone(&rings, boxes, surveys, grid);
        // Without the rings, only those told apart by their cells' places.
        const std::vector<uint8_t> quick = ringsAlone(nullptr, boxes, surveys, grid);

        std::vector<std::vector<uint32_t>> ringsIn(size_t(grid.gx * grid.gy));
        for (uint32_t k = 0; k < rings.size(); ++k)
            for (size_t i = 0; i < rings[k].size(); ++i) {
                int64_t cx0, cx1, cy0, cy1;
                grid.cellsOf(rings[k][i], rings[k][(i + 1) % rings[k].size()], cx0, cx1, cy0, cy1);
                for (int64_t cy = cy0; cy <= cy1; ++cy)
                    for (int64_t cx = cx0; cx <= cx1; ++cx) {
                        auto &in = ringsIn[size_t(cy * grid.gx + cx)];
                        if (in.empty() || in.back() != k) in.push_back(k);
                    }
            }
        std::vector<uint8_t> sharing(rings.size(), 0);
        for (const auto &in : ringsIn)
            if (in.size() > 1)
                for (uint32_t k : in) sharing[k] = 1;
        for (size_t k = 0; k < rings.size(); ++k) {
            EXPECT_FALSE(told[k] && sharing[k]) << round << " ring " << k;
            EXPECT_TRUE(!quick[k] || told[k]) << round << " ring " << k;
            EXPECT_EQ(told[k] != 0, surveys[k].simple && !sharing[k]) << round << " ring " << k;
            alone += told[k] != 0;
            shared += sharing[k];
        }
    }
    EXPECT_GT(alone, 50);
    EXPECT_GT(shared, 50);
}

// Two rings that loop at their foot, side by side, the second's left side
// a diagonal staircase whose every step crosses from one column of cells
// to the next wherever a column's side falls among its offsets: the cells
// the rings share are found from such steps alone, and where the rings
// touch or only come near there the answers stay the grid's.
TEST(Clip2Apart, StepsAcrossCellSidesShareCells) {
    auto footLoop = [](int x0, int x1, int h) {
        const int mid = (x0 + x1) / 2;
        return Pts{Point(x0, 0), Point(mid + 20, -40), Point(mid - 20, -40), Point(x1, 0), Point(x1, h), Point(x0, h)};
    };
    for (int gap = 0; gap <= 2; ++gap)
        for (int x = 0; x < 64; x += 3) {
            Rings rings{footLoop(-600, x, 800)};
            // Looping at its foot, then down its left side in steps of one
            // unit each way, from x + gap.
            const int x0 = x + gap, x1 = x + 600, mid = (x0 + x1) / 2;
            Pts staircase{Point(x0, 0), Point(mid + 20, -40), Point(mid - 20, -40), Point(x1, 0), Point(x1, 800)};
            for (int y = 800; y > 2; y -= 2) {
                staircase.push_back(Point(x0 + 1, y - 1));
                staircase.push_back(Point(x0, y - 2));
            }
            rings.push_back(staircase);
            expectSameAnswers(rings, "gap " + std::to_string(gap) + " at " + std::to_string(x));
        }
}

// A ring is told apart from every other exactly where no other ring's box
// shares a cell with its own while their distances from the centre come
// within a cell and a half of each other: few rings (swept by distance)
// and many (swept along the rows), the distances of some rings the whole
// plane, some bands touching end to end.
TEST(Clip2Apart, RingsApartByCellsAndDistances) {
    std::mt19937 rng(17);
    int told = 0, near = 0;
    for (const size_t n : {size_t(2), size_t(20), size_t(100), size_t(129), size_t(130), size_t(400)})
        for (int round = 0; round < 6; ++round) {
            EdgeGrid grid;
            grid.shift = 10, grid.gx = 64, grid.gy = 64;
            std::vector<RingBox> boxes;
            std::vector<RingSurvey> surveys(n);
            for (size_t k = 0; k < n; ++k) {
                const int x = int(rng() % (1 << 16)), y = int(rng() % (1 << 16)), w = 1 + int(rng() % 4000);
                boxes.push_back({x, y, std::min(x + w, (1 << 16) - 1), std::min(y + int(rng() % 4000), (1 << 16) - 1)});
                RingSurvey &s = surveys[k];
                s.simple = rng() % 4 != 0;
                if (rng() % 10 == 0) {
                    s.reachLo = 0, s.reachHi = HUGE_VAL;
                } else {
                    s.reachLo = double(rng() % 20000);
                    s.reachHi = s.reachLo + double(rng() % 3000);
                }
                if (k > 0 && rng() % 5 == 0 && surveys[k - 1].reachHi < HUGE_VAL) {
                    // A cell and a half on from the last.
                    const double width = s.reachHi - s.reachLo;
                    s.reachLo = surveys[k - 1].reachHi + 1536, s.reachHi = s.reachLo + width;
                }
            }
            const double across = 1.5 * 1024;
            std::vector<uint8_t> want(n, 1);
            for (size_t j = 0; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    int64_t a[4], b[4];
                    grid.cellsOf(boxes[j].x0, boxes[j].y0, boxes[j].x1, boxes[j].y1, a[0], a[1], a[2], a[3]);
                    grid.cellsOf(boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1, b[0], b[1], b[2], b[3]);
                    if (a[1] < b[0] || b[1] < a[0] || a[3] < b[2] || b[3] < a[2]) continue;
                    const RingSurvey &p = surveys[j], &q = surveys[k];
                    if (p.reachHi + across < q.reachLo || q.reachHi + across < p.reachLo) continue;
                    want[j] = want[k] = 0;
                }
            std::vector<uint8_t> apart;
            const std::vector<uint8_t> alone = ringsAlone(nullptr, boxes, surveys, grid, &apart);
            SCOPED_TRACE(std::to_string(n) + " rings, round " + std::to_string(round));
            EXPECT_EQ(apart, want);
            for (size_t k = 0; k < n; ++k) EXPECT_EQ(alone[k] != 0, surveys[k].simple && want[k]) << k;
            for (const uint8_t w : want) (w ? told : near) += 1;
        }
    EXPECT_GT(told, 1000);
    EXPECT_GT(near, 1000);
}

// Rings that loop touch themselves in nearly every cell of the grid; a
// ring that crosses one of them there is still found, whether it comes
// before or after it, and each ring's own touches are marked as testing
// every pair of its edges tells them.
TEST(Clip2Apart, LoopingRingsHideNoRingThatCrossesThem) {
    const Shapes shapes{polygon(snappedCircle(0, 0, 900, 1200, false)),
                        polygon(snappedCircle(20000, 0, 1500, 1200, false))};
    Rings looping;
    std::vector<bool> ccw;
    ASSERT_TRUE(resizeSeparateRings(shapes, 150, looping, ccw));
    auto selfTouches = [](const Rings &rings, uint32_t k) {
        const uint32_t m = uint32_t(rings[k].size());
        for (uint32_t i = 0; i < m; ++i)
            for (uint32_t j = i + 1; j < m; ++j)
                if (edgesTouch(rings, {k, i}, {k, j})) return true;
        return false;
    };
    RingTouches found;
    ASSERT_TRUE(findTouches(looping, nullptr, true, &found));
    int loops = 0;
    for (uint32_t k = 0; k < looping.size(); ++k) {
        const bool touches = selfTouches(looping, k);
        EXPECT_EQ((found.self[k] & RingTouches::TOUCHES) != 0, touches) << k;
        loops += touches;
    }
    ASSERT_EQ(loops, 2);

    // A small box across the band of the first ring's loops, a little
    // right of its centre line.
    const Pts crossing = box(1000, -60, 1100, 40);
    bool meets = false;
    for (size_t i = 0; i < crossing.size(); ++i)
        for (size_t j = 0; j < looping[0].size(); ++j)
            meets |= segmentsTouch(crossing[i], crossing[(i + 1) % crossing.size()], looping[0][j],
                                   looping[0][(j + 1) % looping[0].size()]);
    ASSERT_TRUE(meets);
    for (const bool first : {true, false}) {
        Rings rings = looping;
        rings.insert(first ? rings.begin() : rings.end(), crossing);
        RingTouches byRing;
        EXPECT_FALSE(findTouches(rings, nullptr, true, &byRing)) << (first ? "crossing first" : "crossing last");
        EXPECT_FALSE(findTouchesInGrid(rings, nullptr, true, &byRing)) << (first ? "crossing first" : "crossing last");
    }
}

// A ring that loops is marked as touching itself alone, whether the walk
// meets its near pairs before its first touch or after; one that only
// comes near itself is marked so. Rings of one loop and one slot a unit
// wide, each low or high in rings of several heights (and so in lower or
// higher rows of the grid, which a dense circle beside them makes fine),
// are marked as the grid of all rings marks them.
TEST(Clip2Apart, LoopingRingsApartAreMarkedInTheGridsOrder) {
    // A notch into the right side of a ring 2000 wide at height y, a thin
    // wedge: a vertex on its floor lies half a unit below its slanted roof.
    auto notch = [](Pts &r, int x, int y) {
        for (const Point &p : {Point(x + 2000, y), Point(x + 1050, y), Point(x + 1000, y), Point(x + 2000, y + 10)})
            r.push_back(p);
    };
    // A ring h high with a notch at slotAt (slot) whose top crosses itself
    // (loop) or runs straight.
    auto ring = [&](int x, int h, int slotAt, bool loop, bool slot) {
        const int w = 2000;
        Pts r{Point(x, 0), Point(x + w, 0)};
        if (slot) notch(r, x, slotAt);
        r.push_back(Point(x + w, h));
        if (loop) {
            r.push_back(Point(x + w / 2 - 200, h + 400));
            r.push_back(Point(x + w / 2 + 200, h + 400));
        }
        r.push_back(Point(x, h));
        return r;
    };
    // The same with the loop at its foot: the bottom crosses itself.
    auto footLoop = [&](int x, int h, int slotAt) {
        const int w = 2000;
        Pts r{Point(x, 0), Point(x + w / 2 + 200, -400), Point(x + w / 2 - 200, -400), Point(x + w, 0)};
        notch(r, x, slotAt);
        r.push_back(Point(x + w, h));
        r.push_back(Point(x, h));
        return r;
    };
    for (const int h : {300, 800, 1500, 4000, 20000}) {
        Rings rings{snappedCircle(-60000, 0, 30000, 6000, false)};
        int x = 0;
        for (const bool loop : {true, false})
            for (const int slotAt : {10, h / 2, h - 20}) {
                rings.push_back(ring(x, h, slotAt, loop, true));
                x += 5000;
            }
        rings.push_back(ring(x, h, 0, true, false));
        x += 5000;
        for (const int slotAt : {10, h - 20}) {
            rings.push_back(footLoop(x, h, slotAt));
            x += 5000;
        }
        expectSameAnswers(rings, "rings " + std::to_string(h) + " high");
        // Each loop is marked as a touch.
        RingTouches found;
        ASSERT_TRUE(findTouches(rings, nullptr, true, &found));
        int loops = 0;
        int near = 0;
        for (const uint8_t f : found.self) loops += (f & RingTouches::TOUCHES) != 0, near += f == RingTouches::NEAR;
        EXPECT_EQ(loops, 6) << h;
        EXPECT_EQ(near, 3) << h;  // the notched rings that do not loop
    }
}

// A ring whose foot holds, in the order of its edges, first a vertex
// within a unit of a slanted edge and then a place where it crosses
// itself, three edges on (beyond the edge after next, so that the walk
// of its lowest row of cells finds it): marked as the grid marks it. The
// foot is walked in runs of four edges, with long edges (few in a cell,
// tested in the ring's order) or short ones between the two places.
TEST(Clip2Apart, TheLowestRowOfARingIsWalkedWhole) {
    const int w = 100000, h = 50000;
    for (const int slotAt : {1200, 1600})
        for (const int loopAt : {150, 300})
            for (const int step : {0, 25}) {
                Pts r{Point(slotAt - 100, 0)};
                // An upward slot with a slanted side: its vertex at 475 lies
                // half a unit beside that side.
                for (const Point &p : {Point(slotAt, 0), Point(slotAt, 475), Point(slotAt, 500), Point(slotAt + 10, 0)})
                    r.push_back(p);
                for (const Point &p : {Point(w, 0), Point(w, h), Point(0, h), Point(0, 0)}) r.push_back(p);
                // Two crossing edges, and the way back to the start across them.
                for (const Point &p : {Point(loopAt, 0), Point(loopAt + 200, 300), Point(loopAt + 200, 200),
                                       Point(loopAt + 200, 100), Point(loopAt, 250)})
                    r.push_back(p);
                if (step)
                    for (int x = loopAt + 300; x < slotAt - 100; x += step) r.push_back(Point(x, 0));
                const Rings rings{snappedCircle(-60000, 0, 30000, 6000, false), r};
                expectSameAnswers(rings, "slot at " + std::to_string(slotAt) + ", loop at " + std::to_string(loopAt) +
                                             ", steps of " + std::to_string(step));
            }
}

// The distances a survey gives cover the box of every edge (and the two
// units beyond it to the upper right) from the centre it was given, also
// where a ring turns back only late (a long ring is surveyed in runs) and
// its farthest vertex and longest edges come after that.
TEST(Clip2Apart, SurveyedDistancesCoverEveryEdge) {
    Pts plain = snappedCircle(0, 0, 10000, 2000, false);
    plain[1500] = Point(0, -11000);  // farthest out, with the two longest edges
    Pts turnsBack = plain;
    std::swap(turnsBack[1000], turnsBack[1001]);
    Pts early = plain;
    std::swap(early[3], early[4]);
    const struct {
        const char *name;
        Pts ring;
        int turn;
    } cases[] = {
        {"star-shaped", plain, 1},
        {"turning back late", turnsBack, 0},
        {"turning back early", early, 0},
        {"clockwise, turning back late", reversed(turnsBack), 0},
    };
    for (const auto &c : cases) {
        for (const auto &centre : {Point(0, 0), Point(-30000, 5000)}) {
            const RingSurvey s = surveyRing(c.ring, ringBox(c.ring), true, centre.x(), centre.y());
            EXPECT_EQ(s.turn, c.turn) << c.name;
            const size_t n = c.ring.size();
            double nearest = HUGE_VAL, farthest = 0;
            for (size_t i = 0; i < n; ++i) {
                const Point &a = c.ring[i], &b = c.ring[(i + 1) % n];
                const double x0 = std::min(a.x(), b.x()) - centre.x(), x1 = std::max(a.x(), b.x()) + 2 - centre.x();
                const double y0 = std::min(a.y(), b.y()) - centre.y(), y1 = std::max(a.y(), b.y()) + 2 - centre.y();
                const double nx = x0 > 0 ? x0 : x1 < 0 ? x1 : 0, ny = y0 > 0 ? y0 : y1 < 0 ? y1 : 0;
                nearest = std::min(nearest, std::hypot(nx, ny));
                farthest = std::max(farthest, std::hypot(std::max(-x0, x1), std::max(-y0, y1)));
            }
            EXPECT_LE(s.reachLo, nearest) << c.name;
            EXPECT_GE(s.reachHi, farthest) << c.name;
            // Not merely loose: by no more than the longest edge (1,000
            // units) and twice the way from the box's centre to the one given.
            const RingBox b = ringBox(c.ring);
            const double off = std::hypot((b.x0 + b.x1) / 2.0 - centre.x(), (b.y0 + b.y1) / 2.0 - centre.y());
            EXPECT_GT(s.reachLo, nearest - 1010 - 2 * off) << c.name;
            EXPECT_LT(s.reachHi, farthest + 1010 + 2 * off) << c.name;
        }
    }
}

// The survey's pass in double lanes gives what the pass in 64-bit integers
// gives, field for field: on rings of odd and even counts (the last vertex
// of an odd one goes alone), rings that turn back early or only after many
// vertices, rings about vertices on the centre's level, and rings as wide
// as the lanes take (just under 2^25 units), where products come nearest
// to what doubles hold exactly.
TEST(Clip2Apart, SurveyInLanesIsTheIntegerSurvey) {
    std::mt19937 rng(25);
    std::vector<std::pair<std::string, Pts>> rings;
    for (int n : {3, 4, 5, 6, 7, 255, 256, 257, 513, 2000, 2001}) {
        rings.push_back({"circle " + std::to_string(n), snappedCircle(3, -2, 900 + n, n, n % 2)});
        rings.push_back({"star " + std::to_string(n), star(0, 0, 9000, 3000 + n, n + n % 2)});
    }
    Pts late = snappedCircle(0, 0, 10000, 2001, false);
    std::swap(late[1700], late[1701]);  // turns back in a late run
    rings.push_back({"turning back late", late});
    rings.push_back({"turning back late, clockwise", reversed(late)});
    Pts early = snappedCircle(0, 0, 10000, 2000, true);
    std::swap(early[0], early[1]);
    rings.push_back({"turning back at once", early});
    rings.push_back({"twice round", star(10000, 0, 3000, 3000, 5, 2)});
    // Short edges going round more than once (the lanes count the level's
    // crossings on samples there): every count of points left after the
    // steps of sixteen.
    for (const int turns : {2, 3})
        for (int n = 4000; n < 4016; ++n) {
            Pts r;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * double(i) * turns / n;
                r.push_back(Point(int(std::lround(20000 * std::cos(a))), int(std::lround(20000 * std::sin(a)))));
            }
            rings.push_back({std::to_string(turns) + " times round, " + std::to_string(n), r});
        }
    rings.push_back({"vertices on the centre's level", box(-7, -5, 7, 5)});
    const int wide = (1 << 25) - 1;
    rings.push_back({"as wide as the lanes take", {Point(-wide / 2, -wide / 2), Point(wide - wide / 2, -wide / 2),
                                                   Point(wide - wide / 2, wide - wide / 2), Point(3, 7)}});
    rings.push_back({"wider than the lanes take", box(-(1 << 24), -5, 1 << 24, 5)});
    rings.push_back({"far from the origin", snappedCircle(1 << 29, -(1 << 29), 16000000, 3001, true)});
    // Staircases of unit steps, where neighbours lie within reach of each
    // other and each vertex's walk decides (the lanes find those walks four
    // edges a step): as they are, and with one vertex nudged in every place
    // of a step of four and by the ring's end, out diagonally (mostly into
    // the unit square of an edge it does not end) and in along x (mostly
    // still clear).
    for (const double radius : {150.0, 400.0, 1500.0}) {
        const Pts stairs = snappedCircle(7, 3, radius, 20000, radius > 300);
        rings.push_back({"staircase " + std::to_string(int(radius)), stairs});
        const size_t m = stairs.size();
        for (const size_t at : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(6),
                                size_t(7), m / 2, m / 3 + 1, m - 3, m - 2, m - 1})
            for (const bool out : {true, false}) {
                Pts nudged = stairs;
                Point &q = nudged[at];
                const int inX = q.x() > 7 ? -1 : 1, inY = q.y() > 3 ? -1 : 1;
                q = out ? Point(q.x() - inX, q.y() - inY) : Point(q.x() + inX, q.y());
                rings.push_back({"staircase " + std::to_string(int(radius)) + (out ? " out at " : " in at ") +
                                     std::to_string(at),
                                 nudged});
            }
    }
    for (int k = 0; k < 300; ++k) {
        const double r = 5 + double(rng() % 4000000);
        rings.push_back({"jagged " + std::to_string(k),
                         jaggedStar(rng, double(rng() % 1000), -double(rng() % 1000), r, 3 + int(rng() % 600), rng() % 2,
                                    0.05 + 0.3 * double(rng() % 4))});
    }
    int turning = 0, nearOnly = 0;
    for (const auto &named : rings) {
        const Pts &r = named.second;
        const RingBox b = ringBox(r);
        for (const bool nearFree : {false, true}) {
            const RingSurvey want = surveyRing(r, b, nearFree, 100, -50, 1);
            for (const int lanes : {2, 4}) {
                const RingSurvey got = surveyRing(r, b, nearFree, 100, -50, lanes);
                EXPECT_EQ(got.simple, want.simple) << named.first << ", lanes " << lanes;
                EXPECT_EQ(got.turn, want.turn) << named.first << ", lanes " << lanes;
                EXPECT_EQ(got.reachLo, want.reachLo) << named.first << ", lanes " << lanes;
                EXPECT_EQ(got.reachHi, want.reachHi) << named.first << ", lanes " << lanes;
            }
            // Asked only whether it is simple, the survey may leave a ring
            // that turns both ways early: the answer stays, and its reach
            // still covers it.
            const RingSurvey only = surveyRing(r, b, nearFree, 100, -50, 4, true);
            EXPECT_EQ(only.simple, want.simple) << named.first;
            if (only.simple) {
                EXPECT_EQ(only.turn, want.turn) << named.first;
            }
            // (No distance is below zero.)
            EXPECT_LE(only.reachLo, std::max(0.0, want.reachLo)) << named.first;
            EXPECT_GE(only.reachHi, want.reachHi) << named.first;
            turning += want.turn != 0;
            nearOnly += nearFree && want.turn != 0 && !want.simple;
        }
    }
    EXPECT_GT(turning, 100);
    EXPECT_GT(nearOnly, 5);  // rings the walks found a vertex near an edge of
}

// Where the survey tells the sign of a ring's area, it is ringTurn's: rings
// that turn both ways (whose area the lanes sum) with the turn back in the
// first run of the pass or far after it and by its end, both ways round,
// figure eights whose lobes cancel exactly, and centres on and off whole
// units.
TEST(Clip2Apart, SurveyTellsTheSignOfTheArea) {
    std::vector<std::pair<std::string, Pts>> rings;
    for (const int n : {4000, 4001, 4002, 4003, 4005})
        for (const size_t at : {size_t(0), size_t(9), size_t(1500), size_t(3000), size_t(n - 2)}) {
            // Two neighbours swapped: the ring runs back there.
            Pts r = snappedCircle(3, -2, 30000, n, false);
            std::swap(r[at], r[at + 1]);
            rings.push_back({"swapped at " + std::to_string(at) + " of " + std::to_string(n), r});
            std::reverse(r.begin(), r.end());
            rings.push_back({"reversed, swapped at " + std::to_string(at) + " of " + std::to_string(n), r});
        }
    for (const int n : {2000, 2004, 6002})
        for (const int dx : {0, 1}) {
            // Mirrored lobes: point i + n / 2 is point i mirrored in x.
            Pts r(n);
            for (int i = 0; i < n / 2; ++i) {
                const double t = 2 * M_PI * i / n;
                r[i] = Point(dx + int(std::lround(40000 * std::sin(t))), int(std::lround(9000 * std::sin(2 * t))));
                r[i + n / 2] = Point(2 * dx - r[i].x(), r[i].y());
            }
            rings.push_back({"figure eight of " + std::to_string(n) + " at " + std::to_string(dx), r});
            // One lobe drawn larger: the area takes its turn.
            for (int i = 1; i < n / 2; ++i) r[i] = Point(r[i].x() + (r[i].x() - dx) / 8, r[i].y() + r[i].y() / 8);
            rings.push_back({"uneven figure eight of " + std::to_string(n) + " at " + std::to_string(dx), r});
        }
    int summed = 0, none = 0;
    for (const auto &named : rings) {
        const Pts &r = named.second;
        for (const bool nearFree : {false, true}) {
            const RingSurvey s = surveyRing(r, ringBox(r), nearFree, 0, 0);
            if (!s.areaKnown) continue;
            EXPECT_EQ(s.areaTurn, ringTurn(r)) << named.first;
            summed += s.turn == 0;
            none += s.areaTurn == 0;
        }
    }
    if (!fusedLanes()) GTEST_SKIP() << "the area is summed in 256-bit lanes only";
    EXPECT_GT(summed, 60);
    EXPECT_GT(none, 4);
}

// A ring's box, taken several points a step and the rest one by one: every
// extreme found wherever it stands, at the ends of the int range too.
TEST(Clip2Apart, BoxHoldsEveryPoint) {
    std::mt19937 rng(9);
    // Past two steps of sixteen, a step of eight and the points after them.
    for (size_t n = 1; n <= 45; ++n)
        for (size_t at = 0; at < n; ++at) {
            Pts r;
            for (size_t i = 0; i < n; ++i) r.push_back(Point(int(rng() % 2001) - 1000, int(rng() % 2001) - 1000));
            const int big = (at % 2) ? INT32_MAX : 5000, small = (at % 3) ? INT32_MIN : -5000;
            r[at] = Point(big, small);
            r[n - 1 - at] = Point(small + (n == 1 ? 0 : 1), big - 1);
            RingBox want{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (const Point &p : r) {
                want.x0 = std::min(want.x0, p.x()), want.x1 = std::max(want.x1, p.x());
                want.y0 = std::min(want.y0, p.y()), want.y1 = std::max(want.y1, p.y());
            }
            const RingBox got = ringBox(r);
            EXPECT_EQ(got.x0, want.x0) << n << " " << at;
            EXPECT_EQ(got.x1, want.x1) << n << " " << at;
            EXPECT_EQ(got.y0, want.y0) << n << " " << at;
            EXPECT_EQ(got.y1, want.y1) << n << " " << at;
        }
}
