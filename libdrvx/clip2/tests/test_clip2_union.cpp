// The union scan that ends the clean, held to the library's scanline on
// the same pieces: the same edges and counts in the same order. The pieces
// are those the clean of looping rings builds (taken as it runs) and small
// sets split and sorted as the library's clean splits and sorts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "clip2_formed.h"
#include "clip2_miter.h"
#include "clip2_pieces.h"
#include "clip2_resize.h"
#include "clip2_test_polygons.h"
#include "clip2_union.h"
#include "clip2_window.h"

using namespace drvxclip2;
using namespace clip2test;

namespace {

using Element = std::pair<std::pair<Point, Point>, int>;

std::vector<Element> elementsOf(const PolygonSet &s) { return std::vector<Element>(s.begin(), s.end()); }

// Whether no two different pieces (in order) from one point have one slope.
bool slopesApart(const UnionPiece *begin, const UnionPiece *end) {
    for (const UnionPiece *p = begin; p != end; ++p)
        for (const UnionPiece *q = p + 1; q != end && q->first.first == p->first.first; ++q) {
            const HalfEdge &a = p->first, &c = q->first;
            const int64_t turn = (int64_t(a.second.x()) - a.first.x()) * (int64_t(c.second.y()) - c.first.y()) -
                                 (int64_t(a.second.y()) - a.first.y()) * (int64_t(c.second.x()) - c.first.x());
            if (turn == 0 && a.second != c.second) return false;
        }
    return true;
}

// Both scans of pieces; true when they give the same set element for
// element, and the directed edges of the library's set (failures say
// where).
// closed: the pieces split closed rings, as the clean's (which the scan of
// pieces held by the caller takes only).
testing::AssertionResult scansAgree(const std::vector<UnionPiece> &pieces, bool closed = true) {
    PolygonSet ours, library;
    unionScan(ours, pieces);
    libraryUnionScan(library, pieces);
    const std::vector<Element> a = elementsOf(ours), b = elementsOf(library);
    if (a.size() != b.size())
        return testing::AssertionFailure()
               << a.size() << " elements against the library's " << b.size() << " of " << pieces.size() << " pieces";
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return testing::AssertionFailure()
                   << "element " << i << ": (" << a[i].first.first.x() << "," << a[i].first.first.y() << ")-("
                   << a[i].first.second.x() << "," << a[i].first.second.y() << ") " << a[i].second
                   << " against the library's (" << b[i].first.first.x() << "," << b[i].first.first.y() << ")-("
                   << b[i].first.second.x() << "," << b[i].first.second.y() << ") " << b[i].second;
    // The same edges handed out directed, without the set.
    std::vector<DirectedEdge> directed, expected;
    unionScan(directed, pieces);
    if (!directedEdges(library, expected)) expected.clear();
    if (directed.size() != expected.size())
        return testing::AssertionFailure() << directed.size() << " directed edges against " << expected.size();
    for (size_t i = 0; i < directed.size(); ++i)
        if (directed[i].from != expected[i].from || directed[i].to != expected[i].to)
            return testing::AssertionFailure() << "directed edge " << i << " differs";
    // And told that pieces of one property lie in a narrow box.
    bool one = true;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const UnionPiece &p : pieces) {
        one = one && p.second.first == pieces.front().second.first;
        for (const Point &q : {p.first.first, p.first.second}) {
            x0 = std::min<int64_t>(x0, q.x()), x1 = std::max<int64_t>(x1, q.x());
            y0 = std::min<int64_t>(y0, q.y()), y1 = std::max<int64_t>(y1, q.y());
        }
    }
    if (closed && one && !pieces.empty() && x1 - x0 < (int64_t(1) << 30) && y1 - y0 < (int64_t(1) << 30)) {
        // Also told that no two different pieces from one point have one
        // slope, where that holds.
        const bool apart = slopesApart(pieces.data(), pieces.data() + pieces.size());
        for (const bool toldApart : {false, true}) {
            if (toldApart && !apart) break;
            // (Into room an earlier union left, more than is needed or
            // less: none of it may stay.)
            std::vector<DirectedEdge> narrow(toldApart ? 1 : pieces.size() + 3, DirectedEdge(~uint64_t(0), 0));
            unionScan(narrow, pieces.data(), pieces.data() + pieces.size(), true, toldApart);
            const char *const how = toldApart ? "narrow, slopes apart: " : "narrow: ";
            if (narrow.size() != directed.size()) return testing::AssertionFailure() << how << "another count of edges";
            for (size_t i = 0; i < narrow.size(); ++i)
                if (narrow[i].from != directed[i].from || narrow[i].to != directed[i].to)
                    return testing::AssertionFailure() << how << "directed edge " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

// The library's order of split pieces (kept in its property merge).
struct LibraryOrder : boost::polygon::property_merge<int, int, std::vector<int>> {
    using property_merge::less_vertex_data;
};

// The pieces the library's clean scans for the rings (each inserted with
// the count of its own direction, times the ring's times where given), the
// ring given by property (ids) or all with property 0.
std::vector<UnionPiece> piecesOf(const std::vector<Pts> &rings, const std::vector<int> &ids = {},
                                 const std::vector<int> &times = {}) {
    std::vector<UnionPiece> input, out;
    for (size_t k = 0; k < rings.size(); ++k) {
        PolygonSet s;
        s.insert_vertex_sequence(rings[k].begin(), rings[k].end(), boost::polygon::COUNTERCLOCKWISE, false);
        for (const Element &e : elementsOf(s))
            input.push_back(UnionPiece(e.first, {ids.empty() ? 0 : ids[k], e.second * (times.empty() ? 1 : times[k])}));
    }
    boost::polygon::line_intersection<int>::validate_scan(out, input.begin(), input.end());
    boost::polygon::scanline_base<int>::evalAtXforYPack pack;
    boost::polygon::polygon_sort(out.begin(), out.end(), LibraryOrder::less_vertex_data<UnionPiece>(&pack));
    return out;
}

// The pieces of every union scan run while it lives, up to the next
// release (which stops taking them until resume, so that the scans run on
// them are not taken too).
class PiecesTaken {
  public:
    PiecesTaken() { resume(); }
    ~PiecesTaken() { observeUnionPieces(nullptr); }
    std::vector<std::vector<UnionPiece>> release() {
        observeUnionPieces(nullptr);
        std::lock_guard<std::mutex> lock(mutex());
        return std::move(taken());
    }
    void resume() {
        taken().clear();
        observeUnionPieces(&take);
    }

  private:
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::vector<UnionPiece>> &taken() {
        static std::vector<std::vector<UnionPiece>> t;
        return t;
    }
    static void take(const std::vector<UnionPiece> &pieces) {
        std::lock_guard<std::mutex> lock(mutex());
        taken().push_back(pieces);
    }
};

bool hasEdge(const PolygonSet &s, Point a, Point b) {
    for (const Element &e : elementsOf(s))
        if ((e.first.first == a && e.first.second == b) || (e.first.first == b && e.first.second == a)) return true;
    return false;
}

}  // namespace

// The side of a point against an edge, which orders the line, is the
// library's for the points where the library's steps branch: the edge's
// ends, its line inside and outside its ends, vertical and horizontal
// edges, either end first, and differences of 32 bits and more.
TEST(Clip2Union, SideOfAPointIsTheLibrarys) {
    using Scan = boost::polygon::scanline_base<int>;
    std::mt19937 rng(7);
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const std::vector<int> extremes = {lo, lo + 1, -1, 0, 1, hi - 1, hi};
    auto pick = [&](int range) {
        if (range == 0) return extremes[std::uniform_int_distribution<size_t>(0, extremes.size() - 1)(rng)];
        if (range < 0) return std::uniform_int_distribution<int>(lo, hi)(rng);
        return std::uniform_int_distribution<int>(-range, range)(rng);
    };
    // Small ranges put many points on the edge's line, at its ends and
    // straight above or beside them; the full range and its extremes test
    // the products.
    int on = 0, above = 0, below = 0;
    for (int range : {2, 5, 1000, -1, 0}) {
        for (int i = 0; i < 200000; ++i) {
            const Point a(pick(range), pick(range)), b(pick(range), pick(range));
            Point p(pick(range), pick(range));
            if (i % 4 == 0) p = i % 8 == 0 ? a : Point(a.x(), p.y());  // an end, or above or below it
            const HalfEdge e(a, b);
            const int ours = sideOf(p, e), library = Scan::on_above_or_below(p, e);
            ASSERT_EQ(ours, library) << "(" << p.x() << "," << p.y() << ") against (" << a.x() << "," << a.y() << ")-("
                                     << b.x() << "," << b.y() << ")";
            (ours == 0 ? on : ours == 1 ? above : below)++;
        }
    }
    // Every answer occurs often.
    EXPECT_GT(on, 10000);
    EXPECT_GT(above, 10000);
    EXPECT_GT(below, 10000);
}

// Small sets whose events the scan treats each in its own way: edges
// shared by two rings, crossing edges split at the crossing, vertical
// edges with counts on both sides, four and more edges at a vertex,
// collinear edges that overlap. The scan gives the library's set, and
// that set bounds the filled area.
TEST(Clip2Union, SmallSetsScanAsTheLibraryScansThem) {
    const Pts unit = box(0, 0, 10, 10), right = box(10, 0, 20, 10);
    struct Case {
        const char *name;
        std::vector<Pts> rings;
        double area;                         // of the union
        std::pair<Point, Point> sharedEdge;  // left out of it (when not empty)
    };
    const std::pair<Point, Point> none{Point(0, 0), Point(0, 0)};
    const std::vector<Case> cases = {
        {"two squares sharing an edge", {unit, right}, 200, {Point(10, 0), Point(10, 10)}},
        {"bow-tie", {{Point(0, 0), Point(4, 4), Point(4, 0), Point(0, 4)}}, 4, none},
        {"vertical edge, two on its left and one on its right",
         {unit, unit, right},
         200,
         {Point(10, 0), Point(10, 10)}},
        {"vertical edge, filled on its left and a hole on its right", {unit, reversed(right)}, 100, none},
        {"corners meeting at a vertex", {unit, box(10, 10, 20, 20)}, 200, none},
        {"three squares at a vertex",
         {unit, box(10, 10, 20, 20), box(-10, 10, 0, 20), box(0, 10, 10, 20)},
         400,
         {Point(0, 10), Point(10, 10)}},
        {"collinear edges overlapping", {unit, box(5, 0, 15, 10), box(2, -5, 8, 0)}, 180, none},
        {"slanted edges overlapping",
         {{Point(0, 0), Point(8, 4), Point(0, 8)}, {Point(2, 1), Point(6, 3), Point(12, 12), Point(2, 12)}},
         0,
         none},
        {"a square and its hole", {box(0, 0, 30, 30), reversed(box(10, 10, 20, 20))}, 800, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UnionPiece> pieces = piecesOf(c.rings);
        ASSERT_TRUE(scansAgree(pieces));
        PolygonSet ours;
        unionScan(ours, pieces);
        if (!(c.sharedEdge == none)) {
            EXPECT_FALSE(hasEdge(ours, c.sharedEdge.first, c.sharedEdge.second));
        }
        if (c.area > 0) {
            EXPECT_EQ(boost::polygon::area(ours), c.area);
        }
    }
    // Pieces of two properties are the library's scan too, also where
    // their counts cancel (one count for both would leave the area empty)
    // and where the second property comes in only with the last pieces.
    const std::vector<UnionPiece> two = piecesOf({unit, box(5, 5, 15, 15)}, {0, 1});
    EXPECT_TRUE(scansAgree(two));
    EXPECT_TRUE(scansAgree(piecesOf({unit, unit}, {0, 1}, {1, -1})));
    EXPECT_TRUE(scansAgree(piecesOf({unit, box(20, 0, 30, 10), box(20, 0, 30, 10)}, {0, 0, 1}, {1, 1, -1})));
    EXPECT_TRUE(scansAgree({}));
}

// Rings counted other than once: a ring whose pieces bring 0 and rings
// counted twice or three times over either way, whose sums with the
// others' pass 0 on the way (the counts are summed, not only their signs).
// The rings overlap, so that pieces of several rings meet in one edge's
// sum.
TEST(Clip2Union, RingsCountedOtherThanOnceScanAsTheLibraryScansThem) {
    std::mt19937 rng(41);
    const std::vector<int> factors = {0, 1, -1, 2, -3};
    for (int round = 0; round < 400; ++round) {
        std::vector<Pts> rings(2 + rng() % 3);
        std::vector<int> times;
        for (Pts &r : rings) {
            const size_t n = 3 + rng() % 5;
            for (size_t i = 0; i < n; ++i) r.push_back(Point(int(rng() % 9), int(rng() % 9)));
            times.push_back(factors[rng() % factors.size()]);
        }
        ASSERT_TRUE(scansAgree(piecesOf(rings, {}, times))) << "round " << round;
    }
}

// Edges whose pieces cancel, which the scan of closed rings leaves off its
// line: spikes that go out from a square and back along themselves (over
// it and beside it, upright, flat and slanted), a square laid over a
// larger one and again turned round, and a ring counted 0 times.
TEST(Clip2Union, CancellingEdgesScanAsTheLibraryScansThem) {
    const Pts spikes{Point(0, 0),  Point(10, 0), Point(10, 4), Point(16, 7), Point(10, 4),
                     Point(10, 6), Point(14, 6), Point(10, 6), Point(10, 10), Point(5, 10),
                     Point(5, 14), Point(5, 10), Point(0, 10), Point(4, 6),  Point(0, 10)};
    EXPECT_TRUE(scansAgree(piecesOf({spikes})));
    EXPECT_TRUE(scansAgree(piecesOf({box(0, 0, 30, 30), box(5, 5, 15, 15), reversed(box(5, 5, 15, 15))})));
    EXPECT_TRUE(scansAgree(piecesOf({box(0, 0, 30, 30), box(5, 5, 15, 15)}, {}, {1, 0})));
}

// Pieces the clean would have split, in the library's order, with every
// choice of counts: an edge through the point where others start (which
// the scan of short lines leaves to the others), with edges below and
// above them whose counts the line passes on.
TEST(Clip2Union, PiecesLeftUnsplitScanAsTheLibraryScansThem) {
    using Seg = std::array<int, 4>;
    const std::vector<std::vector<Seg>> shapes = {
        {{0, -2, 12, -2}, {0, 0, 10, 0}, {5, 0, 10, 5}, {5, 0, 5, 5}, {7, 1, 11, 1}, {2, 6, 11, 6}},
    };
    const int counts[] = {-1, 1, 2};
    size_t cases = 0;
    for (const std::vector<Seg> &shape : shapes) {
        size_t choices = 1;
        for (size_t k = 0; k < shape.size(); ++k) choices *= 3;
        for (size_t choice = 0; choice < choices; ++choice) {
            std::vector<UnionPiece> pieces;
            size_t c = choice;
            for (const Seg &s : shape) {
                pieces.push_back(UnionPiece(HalfEdge(Point(s[0], s[1]), Point(s[2], s[3])), {0, counts[c % 3]}));
                c /= 3;
            }
            boost::polygon::scanline_base<int>::evalAtXforYPack pack;
            boost::polygon::polygon_sort(pieces.begin(), pieces.end(),
                                         LibraryOrder::less_vertex_data<UnionPiece>(&pack));
            ASSERT_TRUE(scansAgree(pieces, false)) << "choice " << choice;
            ++cases;
        }
    }
    EXPECT_EQ(cases, 729u);
}

// Rings of a few vertices on a grid of 7 by 7 points: nearly every event
// is a tie of the line's order (edges from one vertex, collinear edges
// that overlap, vertical edges, crossings on grid points and between
// them), which the scan settles as the library's does; the grid also near
// either end of the range.
TEST(Clip2Union, RingsOnASmallGridScanAsTheLibraryScansThem) {
    std::mt19937 rng(23);
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    for (const int bottom : {0, lo, hi - 20})
        for (int round = 0; round < 400; ++round) {
            std::vector<Pts> rings(1 + rng() % 4);
            for (Pts &r : rings) {
                const size_t n = 3 + rng() % 6;
                for (size_t i = 0; i < n; ++i) r.push_back(Point(int(rng() % 7), bottom + int(rng() % 7)));
            }
            ASSERT_TRUE(scansAgree(piecesOf(rings))) << "round " << round << " from " << bottom;
        }
}

// Lines crossed by more edges than the scan goes up (a comb of horizontal
// teeth, each crossed twice by a vertical line) and more than it keeps in
// its vector go the library's way all the same, whichever line the scan
// ends on.
TEST(Clip2Union, LongLinesScanAsTheLibraryScansThem) {
    for (const int teeth : {100, 300, 700}) {
        SCOPED_TRACE(teeth);
        Pts comb{Point(0, 0)};
        for (int t = 0; t < teeth; ++t) {
            const int y = 10 * t;
            for (const Point &p : {Point(1000, y), Point(1000, y + 4), Point(20, y + 4), Point(20, y + 10)})
                comb.push_back(p);
        }
        comb.push_back(Point(0, 10 * teeth));
        const std::vector<UnionPiece> pieces = piecesOf({comb});
        ASSERT_TRUE(scansAgree(pieces));
        PolygonSet ours;
        unionScan(ours, pieces);
        EXPECT_EQ(boost::polygon::area(ours), 20.0 * 10 * teeth + teeth * 980.0 * 4);
    }
}

// The clean of looping rings (each such ring cleaned on its own, in
// windows or whole) scans as the library does: straight resizes of snapped
// circles (staircases at small radii) as outlines and holes, the hatch
// benchmark's plate of 101 rings, rectilinear combs whose teeth fold onto
// each other (vertical and horizontal edges, collinear overlaps, vertices
// where many edges meet), jagged outlines with holes and islands, and
// round growths that loop at a few corners.
TEST(Clip2Union, CleansOfLoopingRingsScanAsTheLibraryDoes) {
    struct Case {
        std::string name;
        Shapes shapes;
    };
    std::vector<Case> cases;
    for (const double r : {700.0, 4000.0, 19000.0})
        for (const int n : {3000, 10000}) {
            const std::string size = std::to_string(int(r)) + "/" + std::to_string(n);
            cases.push_back({"outline " + size, {polygon(snappedCircle(0, 0, r, n, false))}});
            cases.push_back(
                {"hole " + size, {polygon(box(-40000, -40000, 40000, 40000), {snappedCircle(7, 3, r, n, true)})}});
        }
    {
        const Shapes plate = hatchPlate();
        ASSERT_FALSE(plate.empty());
        cases.push_back({"plate", plate});
    }
    {
        // Combs: a base with teeth 3 to 40 units wide and gaps as narrow
        // rising from it, so that shrinking folds the teeth and growing
        // fills the gaps.
        std::mt19937 rng(5);
        for (int k = 0; k < 6; ++k) {
            Pts outline{Point(0, 0)};
            int x = 0;
            for (int t = 0; t < 40; ++t) {
                const int tooth = 3 + int(rng() % 38), gap = 3 + int(rng() % 38), h = 100 + int(rng() % 60);
                outline.push_back(Point(x, h));
                outline.push_back(Point(x + tooth, h));
                outline.push_back(Point(x + tooth, 0));
                x += tooth + gap;
            }
            outline.push_back(Point(x, 0));
            outline.push_back(Point(x, -100));
            outline.push_back(Point(0, -100));
            outline.erase(outline.begin());
            Pts ccwOutline = ringTurn(outline) > 0 ? outline : reversed(outline);
            cases.push_back({"comb " + std::to_string(k), {polygon(ccwOutline)}});
        }
    }
    std::mt19937 rng(71);
    for (int round = 0; round < 30; ++round) cases.push_back({"random " + std::to_string(round), randomShapes(rng)});

    size_t scans = 0, pieces = 0;
    PiecesTaken taken;
    auto check = [&](const std::string &what) {
        for (const std::vector<UnionPiece> &p : taken.release()) {
            ASSERT_TRUE(scansAgree(p)) << what;
            ++scans;
            pieces += p.size();
        }
        taken.resume();
    };
    for (const Case &c : cases)
        for (const int d : {-12000, -3000, -500, -200, -60, -20, 20, 60, 200, 2500, 6000}) {
            Rings rings;
            std::vector<bool> ccw;
            if (!resizeSeparateRings(c.shapes, d, rings, ccw)) continue;
            Rings got;
            std::vector<bool> gotCcw;
            cleanLoopingRings(rings, ccw, got, gotCcw, false);
            check(c.name + " by " + std::to_string(d));
        }
    const size_t straightScans = scans;

    // Round growths of finely divided circles, cleaned in windows around the
    // corners where they loop.
    for (int round = 0; round < 12; ++round) {
        const int n = 360 * (1 + round);
        Shapes shapes{polygon(snappedCircle(0, 0, 50000 + 7000 * round, n, false))};
        for (const int d : {500, 10000, 20000, 45000}) {
            const unsigned segments = unsigned(std::lround(d / 10000.0 * 2.25)) + 2;
            Rings rings;
            std::vector<bool> ccw;
            growSeparateWithArcs(shapes, d, segments, rings, ccw);
            check("growth of " + std::to_string(n) + " by " + std::to_string(d));
        }
    }
    std::printf("%zu scans of %zu pieces, %zu of them of straight resizes\n", scans, pieces, straightScans);
    EXPECT_GT(straightScans, 100u);
    EXPECT_GT(scans, straightScans);
}

// The library's order of split edges before its union scan: by their
// lesser ends, then as less_half_edge puts them at that x.
bool libraryPieceOrder(const UnionPiece &l, const UnionPiece &r) {
    using Scan = boost::polygon::scanline_base<int>;
    const Scan::less_point lp;
    if (lp(l.first.first, r.first.first)) return true;
    if (lp(r.first.first, l.first.first)) return false;
    int x = l.first.first.x(), justBefore = 0;
    Scan::evalAtXforYPack pack;
    return Scan::less_half_edge(&x, &justBefore, &pack)(l.first, r.first);
}

// Sorts edges (each with its points) in the set's order.
void sortAsSet(UnbuiltVector<SetElement> &edges, std::vector<EdgePoints> &points) {
    std::vector<std::pair<SetElement, EdgePoints>> both;
    for (size_t i = 0; i < edges.size(); ++i) both.push_back({edges[i], points[i]});
    std::sort(both.begin(), both.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
    for (size_t i = 0; i < both.size(); ++i) edges[i] = both[i].first, points[i] = both[i].second;
}

// Whether sortedPieces gives the split edges (in the set's order) in the
// library's order before its union scan (as std::sort puts them in it,
// which decides between different pieces it ties), within the box and
// without one; and where it tells that no two different pieces from one
// point have one slope, none have. Counts the sets with different pieces
// that tie and the answers that tell slopes apart.
void expectLibraryPieceOrder(const UnbuiltVector<SetElement> &edges, const std::vector<EdgePoints> &points,
                             const PointBox &box, int &tiedSets, int &apartSets) {
    UnbuiltVector<UnionPiece> want;
    writePieces(want, points, edges);
    std::sort(want.begin(), want.end(), libraryPieceOrder);
    bool tied = false;
    for (size_t i = 1; i < want.size(); ++i)
        tied |= !libraryPieceOrder(want[i - 1], want[i]) && want[i - 1].first != want[i].first;
    tiedSets += tied;
    // Also counted as the band scan's sets are, where every edge holds a point.
    const bool held = std::none_of(points.begin(), points.end(), [](const EdgePoints &p) { return p.empty(); });
    const std::pair<const PointBox *, bool> ways[] = {{&box, false}, {nullptr, false}, {&box, held}};
    bool apartInBox = false;
    for (const auto &way : ways) {
        const PointBox *const within = way.first;
        const bool everyEdgeHeld = way.second;
        SCOPED_TRACE(within ? "in a box" : "without a box");
        SCOPED_TRACE(everyEdgeHeld ? "counted with every edge held" : "counted for any sets");
        PieceBuffers buffers;
        UnbuiltVector<UnionPiece> got;
        const bool apart = sortedPieces(got, buffers, points, edges, within, everyEdgeHeld);
        ASSERT_EQ(got.size(), want.size());
        // (The same answer either way of counting.)
        if (everyEdgeHeld) {
            EXPECT_EQ(apart, apartInBox);
        }
        if (within && !everyEdgeHeld) apartInBox = apart;
        if (apart) {
            apartSets += !everyEdgeHeld;
            EXPECT_FALSE(tied);
            EXPECT_TRUE(slopesApart(got.data(), got.data() + got.size()));
        }
        // Equal pieces tie and may come either way round.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(got[i].first == want[i].first) << "piece " << i << " of " << want.size();
        std::vector<UnionPiece> a(got.begin(), got.end()), b(want.begin(), want.end());
        std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
        ASSERT_TRUE(a == b);
    }
}

// Split edges come out in the library's order before its union scan (as
// std::sort puts them in it, which decides between different pieces it
// ties): edges from a few points in boxes from narrow, with many pieces to
// a column of x, to wide, with each piece in a column of its own; points
// on the edges, beside them and past their ends; pieces laid over each
// other from one point (which tie), equal pieces of opposite and zero
// counts; and no box given. Where the order tells that no two different
// pieces from one point have one slope, none have.
TEST(Clip2Union, SplitEdgesComeInTheLibrarysOrder) {
    std::mt19937 rng(61);
    int tiedSets = 0, apartSets = 0;
    for (int round = 0; round < 400; ++round) {
        const int width = 2 + int(rng() % 3000), height = 2 + int(rng() % 300);
        const size_t n = 2 + rng() % 400;
        // Every third set left of and below the origin (whose columns are
        // counted from negative x).
        const int ox = round % 3 == 0 ? -5000 - int(rng() % 100000) : 0, oy = round % 3 == 0 ? -5000 : 0;
        auto somePoint = [&] { return Point(ox + int(rng() % unsigned(width)), oy + int(rng() % unsigned(height))); };
        UnbuiltVector<SetElement> edges;
        std::vector<EdgePoints> points;
        for (size_t i = 0; i < n; ++i) {
            Point a = somePoint(), b = somePoint();
            // Some upright and level edges, and some along earlier ones.
            if (rng() % 5 == 0) b = Point(a.x(), b.y());
            if (rng() % 5 == 0) b = Point(b.x(), a.y());
            if (!edges.empty() && rng() % 6 == 0) a = edges[rng() % edges.size()].first.first;
            if (a == b) continue;
            if (b < a) std::swap(a, b);
            std::set<Point> on{a, b};
            for (unsigned k = rng() % 4; k > 0; --k) {
                // On the edge's line (where it falls there), beside it, or anywhere.
                const int64_t t = rng() % 9;
                const Point c(int(a.x() + (int64_t(b.x()) - a.x()) * t / 8), int(a.y() + (int64_t(b.y()) - a.y()) * t / 8));
                on.insert(rng() % 3 == 0 ? somePoint() : c);
            }
            const int counts[] = {1, -1, 2, 0};
            edges.push_back({HalfEdge(a, b), counts[rng() % 4]});
            // Every other set with an edge that holds no point (which gives no piece).
            if (round % 2 == 1 && edges.size() == 1) on.clear();
            points.emplace_back(on.begin(), on.end());
        }
        sortAsSet(edges, points);
        SCOPED_TRACE("round " + std::to_string(round));
        expectLibraryPieceOrder(edges, points, PointBox{ox - 1, oy - 1, ox + width, oy + height}, tiedSets, apartSets);
        if (HasFatalFailure()) return;
    }
    // Some sets hold different pieces that tie; some are told apart.
    EXPECT_GT(tiedSets, 10);
    EXPECT_GT(apartSets, 100);
}

// The same for sparse sets whose pieces come nearly in order as they are
// written: rings of many short edges, a few of them split (at points of
// their own, at points they share with a crossing edge, and at their
// ends); and for those that come far from it, where a long edge split at
// many points runs past the short edges that cross it.
TEST(Clip2Union, SparseSplitEdgesComeInTheLibrarysOrder) {
    std::mt19937 rng(67);
    int tiedSets = 0, apartSets = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 50 + int(rng() % 400);
        const double r = n + rng() % unsigned(n);
        const Pts ring = snappedCircle(0, 0, r, n, round % 2 == 0);
        UnbuiltVector<SetElement> edges;
        std::vector<EdgePoints> points;
        auto addEdge = [&](Point a, Point b, int count, std::set<Point> on) {
            if (b < a) std::swap(a, b), count = -count;
            on.insert(a), on.insert(b);
            edges.push_back({HalfEdge(a, b), count});
            points.emplace_back(on.begin(), on.end());
        };
        const bool comb = round % 3 == 2;
        for (int i = 0; i < n; ++i) {
            const Point a = ring[size_t(i)], b = ring[size_t(i + 1) % ring.size()];
            std::set<Point> on;
            // A few split where a point falls on them (or by them).
            if (!comb && rng() % 8 == 0)
                for (unsigned k = 1 + rng() % 3; k > 0; --k) {
                    const int64_t t = 1 + rng() % 7;
                    on.insert(Point(int(a.x() + (int64_t(b.x()) - a.x()) * t / 8), int(a.y() + (int64_t(b.y()) - a.y()) * t / 8)));
                }
            addEdge(a, b, 1, on);
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const Point &p : ring)
            x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y()), x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
        if (comb) {
            // A level edge through the ring's middle, split where the short
            // edges of a row of teeth cross it (each tooth split there too).
            std::set<Point> on;
            const int teeth = 20 + int(rng() % 200), step = (x1 - x0) / (teeth + 1);
            for (int k = 1; k <= teeth; ++k) {
                const Point at(x0 + k * step, 0);
                on.insert(at);
                addEdge(Point(at.x() - 1, -3), Point(at.x() + 1, 3), 1, {at});
            }
            addEdge(Point(x0, 0), Point(x1, 0), -1, on);
        }
        sortAsSet(edges, points);
        SCOPED_TRACE("round " + std::to_string(round));
        expectLibraryPieceOrder(edges, points, PointBox{x0, y0, x1, y1}, tiedSets, apartSets);
        if (HasFatalFailure()) return;
    }
    // (No two different pieces from one point share a slope: each set in
    // a box is told apart, by either way.)
    EXPECT_EQ(apartSets, 60);
}

