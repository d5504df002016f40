// The band scan of the clean held to the polygon library's own: its test
// of two edges on millions of pairs, and the points it finds on every edge
// of rings that cross themselves, band by band.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "clip2_miter.h"
#include "clip2_pieces.h"
#include "clip2_scan.h"
#include "clip2_test_polygons.h"

using namespace drvxclip2;
using namespace clip2test;

// Named apart from the other test sources of the program (they may be built
// as one unit).
namespace scantest {

using Scan = boost::polygon::scanline_base<int>;
using Lines = boost::polygon::line_intersection<int>;
using EdgePair = std::pair<HalfEdge, HalfEdge>;

std::string show(const HalfEdge &e) {
    std::ostringstream s;
    s << "(" << e.first.x() << "," << e.first.y() << ")-(" << e.second.x() << "," << e.second.y() << ")";
    return s.str();
}

// A star polygon: every edge crosses many others.
Pts star(int n, double r) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double a = double(i) * (n / 3 + 1) * 2 * M_PI / n;
        out.push_back(Point(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))));
    }
    return out;
}

// The edges of the rings as the clean takes them from the set.
std::vector<ScanEdge> edgesOf(const Rings &rings) {
    PolygonSet set;
    for (const auto &r : rings) set.insert_vertex_sequence(r.begin(), r.end(), boost::polygon::COUNTERCLOCKWISE, false);
    set.sort();
    std::vector<ScanEdge> edges;
    for (auto it = set.begin(); it != set.end(); ++it)
        edges.push_back({HalfEdge(it->first.first, it->first.second), int(edges.size())});
    return edges;
}

using Band = std::pair<int, std::vector<ScanEdge>>;  // lowest y, edges

// The edges in bands starting at the given heights, as the library bins
// them: each in the bands from the one below the first start at or above
// its lowest y up to the last start at or below its highest y. An edge
// wholly below the first start lies in the first band, as in a window's
// clean, which takes the bands over the window only.
std::vector<Band> bandsFrom(const std::vector<ScanEdge> &edges, const std::vector<int> &starts) {
    std::map<int, std::vector<ScanEdge>> bins;
    for (int s : starts) bins[s];
    for (const ScanEdge &e : edges) {
        auto lb = bins.lower_bound(std::min(e.first.first.y(), e.first.second.y()));
        if (lb != bins.begin()) --lb;
        auto ub = bins.upper_bound(std::max(e.first.first.y(), e.first.second.y()));
        if (ub == bins.begin()) ++ub;
        for (; lb != ub; ++lb) lb->second.push_back(e);
    }
    return {bins.begin(), bins.end()};
}

// The bands of the library's divide and conquer.
std::vector<Band> libraryBands(const std::vector<ScanEdge> &edges) {
    std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> histogram;
    Lines::compute_histogram_in_y(edges.begin(), edges.end(), edges.size(), histogram);
    std::vector<int> cuts;
    Lines::compute_y_cuts(cuts, histogram.begin(), histogram.end(), edges.size());
    cuts.insert(cuts.begin(), histogram.front().first);
    return bandsFrom(edges, cuts);
}

// The bands as scanBands takes them, the first looking below its start
// where firstIsLowest.
EdgeBands jointBands(const std::vector<Band> &bands, bool firstIsLowest) {
    EdgeBands joint{{0}, {}, {}};
    for (size_t b = 0; b < bands.size(); ++b) {
        for (const ScanEdge &e : bands[b].second) joint.index.push_back(uint32_t(e.second));
        joint.at.push_back(uint32_t(joint.index.size()));
        joint.minY.push_back(b == 0 && firstIsLowest ? INT_MIN : bands[b].first);
    }
    return joint;
}

bool samePoints(const std::set<Point> &want, const EdgePoints &got) {
    return std::equal(want.begin(), want.end(), got.begin(), got.end());
}

// The first of the edges whose points differ, described; empty when they
// all agree.
std::string firstDifference(const std::vector<ScanEdge> &edges, const std::vector<ScanEdge> &among,
                            const std::vector<std::set<Point>> &want, const std::vector<EdgePoints> &got) {
    for (const ScanEdge &e : among) {
        const size_t i = size_t(e.second);
        if (samePoints(want[i], got[i])) continue;
        std::ostringstream s;
        s << "edge " << show(edges[i].first) << ": library " << want[i].size() << " points, ours " << got[i].size();
        for (const Point &p : want[i])
            if (std::find(got[i].begin(), got[i].end(), p) == got[i].end())
                s << ", missing (" << p.x() << "," << p.y() << ")";
        for (const Point &p : got[i])
            if (!want[i].count(p)) s << ", extra (" << p.x() << "," << p.y() << ")";
        return s.str();
    }
    return "";
}

// The scan of the library's bands from the second up, as a window's clean
// takes them (the first of them holding every edge below it as well, where
// pairs of edges that both reach below its start are not looked at),
// against the library's: the first difference, empty where none.
std::string windowDifference(const std::vector<ScanEdge> &edges, const std::vector<Band> &bands) {
    std::vector<int> starts;
    for (size_t b = 1; b < bands.size(); ++b) starts.push_back(bands[b].first);
    const std::vector<Band> upper = bandsFrom(edges, starts);
    std::vector<std::set<Point>> want(edges.size());
    for (const Band &band : upper) Lines::validate_scan(want, band.second.begin(), band.second.end(), band.first);
    std::vector<EdgePoints> got(edges.size());
    scanBands(got, edges, jointBands(upper, false));
    const std::string listed = firstDifference(edges, edges, want, got);
    if (!listed.empty()) return listed;
    // The same bands binned by the scan.
    std::vector<EdgePoints> cut(edges.size());
    scanCutBands(cut, edges, starts);
    const std::string binned = firstDifference(edges, edges, want, cut);
    return binned.empty() ? "" : "binned by the scan: " + binned;
}

// The points the library's scan of its bands finds on each edge, the
// first band looking below its start.
std::vector<std::set<Point>> libraryPoints(const std::vector<ScanEdge> &edges, const std::vector<Band> &bands) {
    std::vector<std::set<Point>> want(edges.size());
    for (size_t b = 0; b < bands.size(); ++b) {
        if (b == 0)
            Lines::validate_scan(want, bands[b].second.begin(), bands[b].second.end());
        else
            Lines::validate_scan(want, bands[b].second.begin(), bands[b].second.end(), bands[b].first);
    }
    return want;
}

// The library's bands binned by the scan, the first looking below its
// start: the first difference from want, empty where none.
std::string cutDifference(const std::vector<ScanEdge> &edges, const std::vector<Band> &bands,
                          const std::vector<std::set<Point>> &want) {
    std::vector<int> starts{INT_MIN};
    for (size_t b = 1; b < bands.size(); ++b) starts.push_back(bands[b].first);
    std::vector<EdgePoints> got(edges.size());
    scanCutBands(got, edges, starts);
    return firstDifference(edges, edges, want, got);
}

}  // namespace scantest

using namespace scantest;

// The pair test, the crossing of edges that meet and the unit-square test
// give the library's answers on every pair (the square tested at the other
// edge's first point and at a point within a unit of the edge): all pairs
// of edges on a 4 x 4 grid (collinear, overlapping, shared, reversed,
// vertical, horizontal and single-point edges), random small and middling
// ones, collinear runs, short ones anywhere, and coordinates at the ends of
// the 32-bit range where products of differences need more than 64 bits.
TEST(Clip2Scan, PairAndUnitSquareTestsGiveTheLibrarysAnswers) {
    std::mt19937 rng(2026);
    auto uniform = [&](int64_t lo, int64_t hi) { return int(std::uniform_int_distribution<int64_t>(lo, hi)(rng)); };
    auto pt = [&](int64_t lo, int64_t hi) { return Point(uniform(lo, hi), uniform(lo, hi)); };
    // Points P + t v on one line, one of them sometimes a unit off it.
    auto collinear = [&](int64_t base, int64_t step) {
        const Point p = pt(-base, base), v = pt(-step, step);
        Point q[4];
        for (Point &r : q) {
            const int t = uniform(-3, 3);
            r = Point(int(p.x() + int64_t(t) * v.x()), int(p.y() + int64_t(t) * v.y()));
        }
        if (uniform(0, 3) == 0) {
            Point &r = q[uniform(0, 3)];
            r.x(r.x() < INT_MAX ? r.x() + 1 : r.x() - 1);
        }
        return EdgePair{{q[0], q[1]}, {q[2], q[3]}};
    };
    // Coordinates a few units from the ends of the range: near one corner
    // (small differences of large values) or near either end or zero.
    auto nearLimits = [&](bool spread) {
        const int64_t ends[] = {INT_MIN, 0, INT_MAX};
        const int64_t cx = ends[2 * uniform(0, 1)], cy = ends[2 * uniform(0, 1)];
        auto c = [&](int64_t corner) {
            const int64_t a = spread ? ends[uniform(0, 2)] : corner;
            return int(std::min<int64_t>(INT_MAX, std::max<int64_t>(INT_MIN, a + uniform(-4, 4))));
        };
        auto p = [&] { return Point(c(cx), c(cy)); };
        return EdgePair{{p(), p()}, {p(), p()}};
    };
    struct Row {
        const char *name;
        int pairs;
        std::function<EdgePair()> make;
    };
    int grid = 0;
    const Row rows[] = {
        {"every pair on a 4 x 4 grid", 1 << 16,
         [&] {
             const int g = grid++;
             auto p = [g](int k) { return Point((g >> (4 * k)) & 3, (g >> (4 * k + 2)) & 3); };
             return EdgePair{{p(0), p(1)}, {p(2), p(3)}};
         }},
        {"random in -8..8", 1000000, [&] { return EdgePair{{pt(-8, 8), pt(-8, 8)}, {pt(-8, 8), pt(-8, 8)}}; }},
        {"random in +-100000", 500000,
         [&] {
             return EdgePair{{pt(-100000, 100000), pt(-100000, 100000)}, {pt(-100000, 100000), pt(-100000, 100000)}};
         }},
        {"collinear, short steps", 500000, [&] { return collinear(1000000, 5); }},
        {"collinear, steps of 2^29 (beyond 64-bit products)", 500000, [&] { return collinear(1000, 1 << 29); }},
        {"a few units from a corner of the range", 500000, [&] { return nearLimits(false); }},
        {"a few units from either end or zero", 500000, [&] { return nearLimits(true); }},
        {"within 2^14 units of one point anywhere in 32 bits", 500000,
         [&] {
             const Point c = pt(INT_MIN + (1 << 14), INT_MAX - (1 << 14));
             auto near = [&] { return Point(c.x() + uniform(-16383, 16383), c.y() + uniform(-16383, 16383)); };
             return EdgePair{{near(), near()}, {near(), near()}};
         }},
        {"an upright edge of any length and a short edge across it", 500000,
         [&] {
             const Point c = pt(INT_MIN + (1 << 14), INT_MAX - (1 << 14));
             auto near = [&] { return Point(c.x() + uniform(-16383, 16383), c.y() + uniform(-16383, 16383)); };
             const int x = c.x() + uniform(-16383, 16383);
             return EdgePair{{Point(x, uniform(INT_MIN, c.y())), Point(x, uniform(c.y(), INT_MAX))}, {near(), near()}};
         }},
        {"anywhere in 32 bits", 500000,
         [&] {
             auto any = [&] { return pt(INT_MIN, INT_MAX); };
             return EdgePair{{any(), any()}, {any(), any()}};
         }},
    };
    // Unit squares at the other edge's first point and at one within a unit
    // of a point of the edge (below the largest coordinate, as squares are).
    auto below = [](const Point &p) { return Point(std::min(p.x(), INT_MAX - 1), std::min(p.y(), INT_MAX - 1)); };
    auto nearEdge = [&](const HalfEdge &e) {
        const double t = std::uniform_real_distribution<double>(0, 1)(rng);
        auto c = [&](int a, int b) {
            const double v = std::floor(a + t * (double(b) - a)) + uniform(-1, 1);
            return int(std::min<double>(INT_MAX - 1, std::max<double>(INT_MIN, v)));
        };
        return Point(c(e.first.x(), e.second.x()), c(e.first.y(), e.second.y()));
    };
    for (const Row &row : rows) {
        int failures = 0, met = 0, crossed = 0, inSquare = 0;
        for (int i = 0; i < row.pairs && failures < 10; ++i) {
            const EdgePair e = row.make();
            for (const EdgePair &q : {e, EdgePair{e.second, e.first}}) {
                const bool want = Scan::intersects(q.first, q.second);
                met += want;
                if (edgesMeet(q.first, q.second) != want) {
                    ++failures;
                    ADD_FAILURE() << row.name << ": " << show(q.first) << " and " << show(q.second)
                                  << ": library says " << want;
                }
                if (want) {
                    Scan::compute_intersection_pack pack;
                    Point wantAt, gotAt;
                    const bool wantCrossing = pack.compute_intersection(wantAt, q.first, q.second);
                    const bool gotCrossing = crossingPoint(gotAt, q.first, q.second);
                    crossed += wantCrossing;
                    // The library's unit-square test steps past the largest
                    // coordinate, and so does its crossing there.
                    auto atLargest = [](bool found, const Point &p) {
                        return found && (p.x() == INT_MAX || p.y() == INT_MAX);
                    };
                    const bool comparable = !atLargest(wantCrossing, wantAt) && !atLargest(gotCrossing, gotAt);
                    // The crossing of two short edges lies in the unit
                    // squares both pass through: the scan leaves it to the
                    // squares' test to put it on them.
                    auto shortEdge = [](const HalfEdge &e) {
                        return std::abs(int64_t(e.second.x()) - e.first.x()) < (1 << 14) &&
                               std::abs(int64_t(e.second.y()) - e.first.y()) < (1 << 14);
                    };
                    if (comparable && gotCrossing && shortEdge(q.first) && shortEdge(q.second) &&
                        !(passesUnitSquare(gotAt, q.first) && passesUnitSquare(gotAt, q.second))) {
                        ++failures;
                        ADD_FAILURE() << row.name << ": " << show(q.first) << " crossing " << show(q.second) << " at ("
                                      << gotAt.x() << "," << gotAt.y() << "), outside a square an edge passes through";
                    }
                    if (comparable && (gotCrossing != wantCrossing || (wantCrossing && !(gotAt == wantAt)))) {
                        ++failures;
                        ADD_FAILURE() << row.name << ": " << show(q.first) << " crossing " << show(q.second)
                                      << ": library says " << wantCrossing << " at (" << wantAt.x() << ","
                                      << wantAt.y() << "), ours " << gotCrossing << " at (" << gotAt.x() << ","
                                      << gotAt.y() << ")";
                    }
                }
                for (const Point &p : {below(q.second.first), nearEdge(q.first)}) {
                    const bool through = Scan::intersects_grid(p, q.first);
                    inSquare += through;
                    if (passesUnitSquare(p, q.first) == through) continue;
                    ++failures;
                    ADD_FAILURE() << row.name << ": " << show(q.first) << " through the square at (" << p.x() << ","
                                  << p.y() << "): library says " << through;
                }
            }
        }
        // Every row holds pairs that meet and pairs that do not, and edges
        // that pass through the squares and edges that do not.
        EXPECT_GT(met, 0) << row.name;
        EXPECT_LT(met, 2 * row.pairs) << row.name;
        EXPECT_GT(crossed, 0) << row.name;
        EXPECT_GT(inSquare, 0) << row.name;
        EXPECT_LT(inSquare, 4 * row.pairs) << row.name;
    }
}

// The union's pieces the library makes of the edges (as a set holds them)
// split at its points (want): its split, each piece with its edge's count,
// turned where the piece's ends come the other way round from the edge's
// and where the piece stands upright on an edge that does not, then held
// lesser end first (line_intersection::validate_scan with properties);
// against writePieces on the scan's points (got): the first difference,
// empty where none.
std::string piecesDifference(const std::vector<SetElement> &elements, std::vector<std::set<Point>> &want,
                             const std::vector<EdgePoints> &got) {
    std::vector<ScanEdge> edges, split;
    for (const SetElement &e : elements) edges.push_back({e.first, int(edges.size())});
    Lines::segment_intersections(split, want, edges.begin(), edges.end());
    const Scan::less_point less;
    std::vector<UnionPiece> wantPieces;
    for (const ScanEdge &s : split) {
        const HalfEdge &edge = edges[size_t(s.second)].first;
        UnionPiece p{s.first, {0, elements[size_t(s.second)].second}};
        if (less(p.first.first, p.first.second) != less(edge.first, edge.second)) p.second.second *= -1;
        if (!Scan::is_vertical(edge) && Scan::is_vertical(p.first)) p.second.second *= -1;
        if (less(p.first.second, p.first.first)) std::swap(p.first.first, p.first.second);
        wantPieces.push_back(p);
    }
    UnbuiltVector<UnionPiece> gotPieces;
    writePieces(gotPieces, got, UnbuiltVector<SetElement>(elements.begin(), elements.end()));
    if (gotPieces.size() != wantPieces.size())
        return "library " + std::to_string(wantPieces.size()) + " pieces, ours " + std::to_string(gotPieces.size());
    for (size_t i = 0; i < wantPieces.size(); ++i)
        if (!(gotPieces[i] == wantPieces[i]))
            return "piece " + std::to_string(i) + ": " + show(gotPieces[i].first) + " count " +
                   std::to_string(gotPieces[i].second.second) + ", library " + show(wantPieces[i].first) + " count " +
                   std::to_string(wantPieces[i].second.second);
    return "";
}

// Band by band, the scan finds on every edge the points the library's scan
// finds, on rings that cross themselves: snapped circles as outlines and
// holes resized until they loop, the hatch benchmark's plate resized by the
// hatch's distances, jagged rings with holes, small staircases, star
// polygons, a star near the largest coordinates, and boxes and triangles
// with many edges along one line. The bands are scanned one by one and all
// in one go. Each set is also
// scanned as one band above a middle height, where only pairs with an edge
// wholly above it are looked at. The union's pieces made of the edges split
// at those points are the same too, so the clean built on them is.
TEST(Clip2Scan, FindsThePointsTheLibrarysScanFinds) {
    struct Case {
        std::string name;
        Rings rings;
    };
    std::vector<Case> cases;
    auto resized = [&](const std::string &name, const Shapes &shapes, std::initializer_list<int> distances) {
        for (int d : distances) {
            Rings rings;
            std::vector<bool> ccw;
            if (resizeSeparateRings(shapes, d, rings, ccw)) cases.push_back({name + " by " + std::to_string(d), rings});
        }
    };
    resized("outline", {polygon(snappedCircle(0, 0, 700, 3000, false))}, {-200, -60, 60, 200});
    resized("hole", {polygon(box(-4000, -4000, 4000, 4000), {snappedCircle(7, 3, 1500, 10000, true)})}, {-200, 200});
    resized("staircases",
            {polygon(snappedCircle(0, 0, 300, 3000, false)), polygon(snappedCircle(900, 50, 120, 800, false))},
            {-150, -20, 20, 150});
    {
        // Resized by the hatch's compensation and line distance.
        const Shapes plate = hatchPlate();
        ASSERT_FALSE(plate.empty());
        resized("plate", plate, {-200, 100});
    }
    std::mt19937 rng(8);
    for (int k = 0; k < 12; ++k) {
        const Shapes shapes{polygon(jaggedStar(rng, 0, 0, 9000, 200 + 100 * k, false, 0.2),
                                    {jaggedStar(rng, 2000, 0, 1800, 40 + 10 * k, true, 0.3)})};
        resized("jagged " + std::to_string(k), shapes, {-300, 120});
        const Pts deep = jaggedStar(rng, 0, 0, 200, 50 + 20 * k, false, 0.9);
        cases.push_back({"jagged unresized " + std::to_string(k), {deep}});
    }
    cases.push_back({"stars", {star(31, 20000), star(61, 200)}});
    {
        // Edges on one line: boxes standing on y = 0 and overlapping along
        // it, boxes stacked on them (spans of y that only touch), boxes
        // side by side sharing parts of vertical edges, and slanted rings
        // reaching to one unit below and onto those edges.
        Rings lined;
        for (int i = 0; i < 10; ++i) {
            lined.push_back(box(7 * i, 0, 7 * i + 10, 10 + i));
            lined.push_back(box(7 * i, 10 + i, 7 * i + 3, 30));
            lined.push_back(box(70, 5 * i, 80 + i, 5 * i + 8));
        }
        lined.push_back({Point(-5, -20), Point(25, -20), Point(12, -1)});
        lined.push_back({Point(30, -20), Point(45, -20), Point(37, 0)});
        lined.push_back({Point(60, 40), Point(75, 31), Point(90, 40)});
        cases.push_back({"edges on one line", lined});
    }
    cases.push_back({"star near the largest coordinates", {star(45, 1073741000)}});
    {
        // Thin triangles whose long edges all pass through the origin: a
        // crossing found there by many pairs, lying on the lines of edges
        // of other pairs, with the short sides crossing near it.
        Rings fan;
        for (const auto &s : std::vector<std::pair<int, int>>{{7, 3}, {5, 5}, {2, 9}, {-4, 7}, {9, -2}, {-6, -6}, {1, -8}})
            fan.push_back({Point(-40 * s.first, -40 * s.second), Point(40 * s.first, 40 * s.second),
                           Point(40 * s.first + 1, 40 * s.second + 2)});
        cases.push_back({"edges through one point", fan});
    }

    int withCrossings = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ScanEdge> edges = edgesOf(c.rings);
        ASSERT_FALSE(edges.empty());
        std::vector<std::set<Point>> want(edges.size());
        std::vector<EdgePoints> got(edges.size());
        const auto bands = libraryBands(edges);
        for (size_t b = 0; b < bands.size(); ++b) {
            const auto &band = bands[b].second;
            if (b == 0) {
                Lines::validate_scan(want, band.begin(), band.end());
                scanBand(got, band, INT_MIN);
            } else {
                Lines::validate_scan(want, band.begin(), band.end(), bands[b].first);
                scanBand(got, band, bands[b].first);
            }
            // A band changes the points of its own edges only.
            ASSERT_EQ(firstDifference(edges, band, want, got), "") << "band " << b << " of " << bands.size();
        }
        size_t extra = 0;
        for (size_t i = 0; i < edges.size(); ++i) extra += want[i].size() > 2;
        withCrossings += extra > 0;
        ASSERT_EQ(firstDifference(edges, edges, want, got), "");
        // All bands in one go, edges in more than one band tested against
        // the points new to each band only, come to the same points.
        {
            std::vector<EdgePoints> together(edges.size());
            scanBands(together, edges, jointBands(bands, true));
            ASSERT_EQ(firstDifference(edges, edges, want, together), "") << "bands scanned together";
            ASSERT_EQ(cutDifference(edges, bands, want), "") << "bands binned by the scan";
        }
        // As a window's clean takes them.
        if (bands.size() > 2) {
            ASSERT_EQ(windowDifference(edges, bands), "") << "bands from the second up";
        }
        // Any counts: the pieces only carry them.
        std::vector<SetElement> elements;
        for (const ScanEdge &e : edges) elements.push_back({e.first, (e.second % 2 ? -1 : 1) * (1 + e.second % 3)});
        EXPECT_EQ(piecesDifference(elements, want, got), "");

        // One band above a middle height.
        if (edges.size() > 200000) continue;
        int lo = INT_MAX, hi = INT_MIN;
        for (const ScanEdge &e : edges) lo = std::min(lo, e.first.first.y()), hi = std::max(hi, e.first.first.y());
        const int middle = int((int64_t(lo) + hi) / 2);
        std::vector<std::set<Point>> wantAbove(edges.size());
        std::vector<EdgePoints> gotAbove(edges.size());
        Lines::validate_scan(wantAbove, edges.begin(), edges.end(), middle);
        scanBand(gotAbove, edges, middle);
        ASSERT_EQ(firstDifference(edges, edges, wantAbove, gotAbove), "") << "above " << middle;
    }
    // Most cases cross themselves somewhere.
    EXPECT_GT(withCrossings, int(cases.size()) / 2) << withCrossings << " of " << cases.size();
}

// The rings of the hatch benchmark's plate resized by its compensation,
// each alone, as the clean scans the rings that loop, get the library's
// points in its bands all in one go and from the second band up (as a
// window's clean takes them): the larger holes' edges seldom come near
// other edges (a few loops over the snapped steps), the smallest holes'
// loop over each other hundreds of times.
TEST(Clip2Scan, LoopingRingsAloneGetTheLibrarysPoints) {
    const Shapes plate = hatchPlate();
    ASSERT_FALSE(plate.empty());
    Rings rings;
    std::vector<bool> ccw;
    ASSERT_TRUE(resizeSeparateRings(plate, -200, rings, ccw));
    int tested = 0;
    size_t fewest = SIZE_MAX, most = 0;  // edges with more points than their ends
    for (const Pts &ring : rings) {
        int reach = 0;
        for (const Point &p : ring) reach = std::max(reach, std::abs(p.x()));
        // The holes under about 2 mm loop.
        if (reach > 21000) continue;
        SCOPED_TRACE("ring reaching to " + std::to_string(reach));
        ++tested;
        const std::vector<ScanEdge> edges = edgesOf({ring});
        const auto bands = libraryBands(edges);
        const std::vector<std::set<Point>> want = libraryPoints(edges, bands);
        size_t more = 0;
        for (const auto &w : want) more += w.size() > 2;
        fewest = std::min(fewest, more);
        most = std::max(most, more);
        std::vector<EdgePoints> got(edges.size());
        scanBands(got, edges, jointBands(bands, true));
        ASSERT_EQ(firstDifference(edges, edges, want, got), "") << "in " << bands.size() << " bands";
        ASSERT_EQ(cutDifference(edges, bands, want), "") << "in " << bands.size() << " bands binned by the scan";
        ASSERT_EQ(windowDifference(edges, bands), "") << "bands from the second up";
    }
    EXPECT_GE(tested, 19);
    // From a few edges split to thousands.
    EXPECT_LT(fewest, 100u);
    EXPECT_GT(most, 3000u);
}

// Staircases looping over each other (crowded bands) moved to the largest
// x and y, with a box and a falling edge reaching the corner there, whose
// point has the highest key of all, and to the lowest x and y (where the
// crowded bands' pair loop takes its turns from an end of the outer edge):
// scanned in all bands at once, they get the points the scan of one band
// at a time finds. (The library's unit squares at the largest coordinates
// are not ours to hold to.)
TEST(Clip2Scan, CrowdedBandsAtTheLargestCoordinatesGetEachBandsPoints) {
    const Shapes stairs{polygon(snappedCircle(0, 0, 300, 3000, false)), polygon(snappedCircle(500, 50, 120, 800, false))};
    for (const int d : {-20, 20, -21, 21}) {
        // (The odd ones at the lowest corner.)
        const bool largest = d % 2 == 0;
        SCOPED_TRACE("resized by " + std::to_string(d));
        Rings rings;
        std::vector<bool> ccw;
        ASSERT_TRUE(resizeSeparateRings(stairs, d, rings, ccw));
        int64_t right = INT64_MIN, top = INT64_MIN, left = INT64_MAX, bottom = INT64_MAX;
        for (const Pts &r : rings)
            for (const Point &p : r) {
                right = std::max<int64_t>(right, p.x()), top = std::max<int64_t>(top, p.y());
                left = std::min<int64_t>(left, p.x()), bottom = std::min<int64_t>(bottom, p.y());
            }
        const int64_t byX = largest ? INT_MAX - right : INT_MIN - left, byY = largest ? INT_MAX - top : INT_MIN - bottom;
        for (Pts &r : rings)
            for (Point &p : r) p = Point(int(p.x() + byX), int(p.y() + byY));
        if (largest) {
            rings.push_back(box(INT_MAX - 40, INT_MAX - 30, INT_MAX, INT_MAX));
            rings.push_back(
                {Point(INT_MAX - 60, INT_MAX), Point(INT_MAX - 90, INT_MAX - 70), Point(INT_MAX, INT_MAX - 25)});
        }
        std::vector<ScanEdge> edges = edgesOf(rings);
        // And an edge of no length at the corner, the last in order.
        if (largest) edges.push_back({HalfEdge(Point(INT_MAX, INT_MAX), Point(INT_MAX, INT_MAX)), int(edges.size())});
        const auto bands = libraryBands(edges);
        // Crowded: more than ten edges to a band, which the scan takes in
        // the bands given.
        ASSERT_GT(edges.size(), 11 * bands.size());
        std::vector<EdgePoints> byBand(edges.size());
        for (size_t b = 0; b < bands.size(); ++b) scanBand(byBand, bands[b].second, b == 0 ? INT_MIN : bands[b].first);
        std::vector<std::set<Point>> want(edges.size());
        for (size_t i = 0; i < edges.size(); ++i) want[i].insert(byBand[i].begin(), byBand[i].end());
        ASSERT_EQ(cutDifference(edges, bands, want), "");
    }
}

// A ring zigzagging between the lowest and the highest y of its box, its
// long edges crossing each other hundreds of times in a few crowded bands,
// gets the library's points where the box's sides are one unit short of
// 2^15 (the pairs' turns, up to the square of a side, taken eight a step
// in 32-bit lanes) at the lowest coordinates and about zero, and where
// they are 2^15 and more (turns beyond 2^31, taken in 64-bit lanes).
TEST(Clip2Scan, CrowdedBandsAsWideAsTheirLanesTakeGetTheLibrarysPoints) {
    struct Row {
        int side, left;
    };
    for (const Row &row : {Row{32767, INT_MIN}, Row{32767, -16000}, Row{32768, -16000}, Row{60000, -30000}}) {
        SCOPED_TRACE("side " + std::to_string(row.side) + " from " + std::to_string(row.left));
        std::mt19937 rng(25);
        auto anyX = [&] { return int(std::uniform_int_distribution<int64_t>(row.left, int64_t(row.left) + row.side)(rng)); };
        Pts ring;
        for (int i = 0; i < 120; ++i) {
            ring.push_back(Point(anyX(), row.left));
            ring.push_back(Point(anyX(), row.left + row.side));
        }
        // The box's corners reached.
        ring.front() = Point(row.left, row.left);
        ring.back() = Point(row.left + row.side, row.left + row.side);
        const std::vector<ScanEdge> edges = edgesOf({ring});
        const auto bands = libraryBands(edges);
        ASSERT_GT(edges.size(), 11 * bands.size());
        const std::vector<std::set<Point>> want = libraryPoints(edges, bands);
        size_t crossed = 0;
        for (const auto &w : want) crossed += w.size() > 2;
        EXPECT_GT(crossed, edges.size() / 2);
        ASSERT_EQ(cutDifference(edges, bands, want), "");
    }
}

// Bands scanned on several threads at once get the points one thread gets:
// each thread keeps its own buffers between bands and between scans of all
// bands, and a band larger than the buffers kept (all edges of the hole
// above its middle) comes between small ones.
TEST(Clip2Scan, ThreadsScanningAtOnceGetTheSamePoints) {
    std::vector<std::vector<ScanEdge>> sets;
    for (const Shapes &shapes :
         {Shapes{polygon(box(-4000, -4000, 4000, 4000), {snappedCircle(7, 3, 1500, 10000, true)})},
          Shapes{polygon(snappedCircle(0, 0, 300, 3000, false)), polygon(snappedCircle(900, 50, 120, 800, false))}}) {
        Rings rings;
        std::vector<bool> ccw;
        ASSERT_TRUE(resizeSeparateRings(shapes, 200, rings, ccw));
        sets.push_back(edgesOf(rings));
    }
    ASSERT_GT(sets[0].size(), 5000u);
    // The points of every band in turn, then of one band of all edges
    // above the middle height, then of all bands in one go.
    auto scanAll = [](const std::vector<ScanEdge> &edges) {
        std::vector<EdgePoints> got(edges.size()), above(edges.size()), together(edges.size());
        const auto bands = libraryBands(edges);
        for (size_t b = 0; b < bands.size(); ++b) scanBand(got, bands[b].second, b == 0 ? INT_MIN : bands[b].first);
        int lo = INT_MAX, hi = INT_MIN;
        for (const ScanEdge &e : edges) lo = std::min(lo, e.first.first.y()), hi = std::max(hi, e.first.first.y());
        scanBand(above, edges, int((int64_t(lo) + hi) / 2));
        scanBands(together, edges, jointBands(bands, true));
        got.insert(got.end(), above.begin(), above.end());
        got.insert(got.end(), together.begin(), together.end());
        return got;
    };
    std::vector<std::vector<EdgePoints>> want;
    for (const auto &edges : sets) want.push_back(scanAll(edges));
    std::atomic<int> differ{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const size_t s = size_t(t + round) % sets.size();
                if (scanAll(sets[s]) != want[s]) ++differ;
            }
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(differ.load(), 0);
}

// The clean hands the scan its bands in the set's order, but any order of
// the edges, either way round, gets the library's points: the star near
// the largest coordinates (a band too wide for 64-bit turns), a ring
// resized until it loops, and both scanned whole, above a middle height and
// in the library's bands all in one go.
TEST(Clip2Scan, EdgesInAnyOrderGetTheLibrarysPoints) {
    std::vector<Rings> sets{{star(45, 1073741000)}, {star(31, 20000), star(61, 200)}};
    {
        Rings rings;
        std::vector<bool> ccw;
        ASSERT_TRUE(resizeSeparateRings({polygon(snappedCircle(0, 0, 300, 3000, false))}, -150, rings, ccw));
        sets.push_back(rings);
    }
    std::mt19937 rng(5);
    for (const Rings &rings : sets) {
        const std::vector<ScanEdge> original = edgesOf(rings);
        {
            // In the library's order, some given upper end first: still
            // scanned whole, each edge turned round to its lesser end.
            std::vector<ScanEdge> turned = original;
            for (size_t i = 0; i < turned.size(); i += 3) std::swap(turned[i].first.first, turned[i].first.second);
            const auto bands = libraryBands(turned);
            std::vector<int> starts{INT_MIN};
            for (size_t b = 1; b < bands.size(); ++b) starts.push_back(bands[b].first);
            std::vector<std::set<Point>> want(turned.size());
            for (size_t b = 0; b < bands.size(); ++b)
                Lines::validate_scan(want, bands[b].second.begin(), bands[b].second.end(),
                                     b == 0 ? INT_MIN : bands[b].first);
            std::vector<EdgePoints> got(turned.size());
            scanCutBands(got, turned, starts);
            EXPECT_EQ(firstDifference(original, turned, want, got), "") << turned.size() << " edges, some turned";
        }
        std::vector<ScanEdge> edges = original;
        std::shuffle(edges.begin(), edges.end(), rng);
        for (size_t i = 0; i < edges.size(); i += 2) std::swap(edges[i].first.first, edges[i].first.second);
        int lo = INT_MAX, hi = INT_MIN;
        for (const ScanEdge &e : edges) lo = std::min(lo, e.first.first.y()), hi = std::max(hi, e.first.first.y());
        for (int minY : {INT_MIN, int((int64_t(lo) + hi) / 2)}) {
            std::vector<std::set<Point>> want(edges.size());
            std::vector<EdgePoints> got(edges.size());
            Lines::validate_scan(want, edges.begin(), edges.end(), minY);
            scanBand(got, edges, minY);
            EXPECT_EQ(firstDifference(original, edges, want, got), "") << edges.size() << " edges above " << minY;
        }
        // In the library's bands, each band's edges listed backwards.
        const auto bands = libraryBands(edges);
        std::vector<uint32_t> at(edges.size());
        for (size_t j = 0; j < edges.size(); ++j) at[size_t(edges[j].second)] = uint32_t(j);
        std::vector<std::set<Point>> want(edges.size());
        EdgeBands joint{{0}, {}, {}};
        for (size_t b = 0; b < bands.size(); ++b) {
            Lines::validate_scan(want, bands[b].second.begin(), bands[b].second.end(), b == 0 ? INT_MIN : bands[b].first);
            for (auto e = bands[b].second.rbegin(); e != bands[b].second.rend(); ++e)
                joint.index.push_back(at[size_t(e->second)]);
            joint.at.push_back(uint32_t(joint.index.size()));
            joint.minY.push_back(b == 0 ? INT_MIN : bands[b].first);
        }
        std::vector<EdgePoints> got(edges.size());
        scanBands(got, edges, joint);
        EXPECT_EQ(firstDifference(original, edges, want, got), "") << edges.size() << " edges in " << bands.size() << " bands";
        // Binned by the scan, out of the library's order.
        std::vector<int> starts{INT_MIN};
        for (size_t b = 1; b < bands.size(); ++b) starts.push_back(bands[b].first);
        std::vector<EdgePoints> cut(edges.size());
        scanCutBands(cut, edges, starts);
        EXPECT_EQ(firstDifference(original, edges, want, cut), "") << edges.size() << " edges binned by the scan";
        // Starts that do not rise make one band.
        std::vector<std::set<Point>> wantOne(edges.size());
        Lines::validate_scan(wantOne, edges.begin(), edges.end(), lo);
        std::vector<EdgePoints> one(edges.size());
        scanCutBands(one, edges, {lo, hi, hi});
        EXPECT_EQ(firstDifference(original, edges, wantOne, one), "") << edges.size() << " edges, starts not rising";
    }
}

// The sets of points on an edge hold what a plain vector holds after the
// same insertions, in place and past the room kept in place, and keep it
// through copies, moves (of the sets and of a vector of them, which moves
// them as it grows) and reuse after clearing.
TEST(Clip2Scan, EdgePointSetsHoldWhatAVectorHolds) {
    std::mt19937 rng(71);
    std::vector<EdgePoints> sets;
    std::vector<std::vector<Point>> want;
    auto same = [](const EdgePoints &got, const std::vector<Point> &w) {
        return got.size() == w.size() && std::equal(w.begin(), w.end(), got.begin());
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t s = 0; s < 40; ++s) {
            if (round == 0) {
                sets.emplace_back();
                want.emplace_back();
            }
            // Cleared sets are filled again, to other sizes (the heap room
            // of a large one is kept).
            sets[s].clear();
            want[s].clear();
            const size_t n = (s * 7 + size_t(round) * 5) % 20;
            for (size_t i = 0; i < n; ++i) {
                const Point p(int(rng() % 1000) - 500, int(rng()));
                const size_t at = i == 0 ? 0 : rng() % (i + 1);
                if (rng() % 2 == 0 && at == i) {
                    sets[s].push_back(p);
                } else {
                    sets[s].insertAt(at, p);
                }
                want[s].insert(want[s].begin() + long(at), p);
            }
            ASSERT_TRUE(same(sets[s], want[s])) << "set " << s << " of " << n << " points, round " << round;
        }
        // Copies and moves of sets held in place and on the heap.
        for (size_t s = 0; s < sets.size(); ++s) {
            EdgePoints copy(sets[s]);
            EXPECT_TRUE(copy == sets[s]);
            EdgePoints moved(std::move(copy));
            EXPECT_TRUE(moved == sets[s]);
            EXPECT_TRUE(copy.empty());
            copy.push_back(Point(1, 2));  // a moved-from set is usable
            EXPECT_EQ(copy.size(), 1u);
            EdgePoints assigned;
            assigned.push_back(Point(3, 4));
            assigned = moved;
            EXPECT_TRUE(assigned == sets[s]);
            assigned = std::move(moved);
            EXPECT_TRUE(same(assigned, want[s]));
            if (!want[s].empty()) {
                EdgePoints other(assigned);
                other[other.size() - 1] = Point(INT_MAX, INT_MAX);
                EXPECT_TRUE(other != assigned);
            }
        }
        // A vector of sets that grows moves them.
        sets.reserve(sets.capacity() + 1);
        sets.shrink_to_fit();
        for (size_t s = 0; s < sets.size(); ++s) ASSERT_TRUE(same(sets[s], want[s])) << "set " << s << " moved";
    }
}

// Points put in together, as keys, some there already, come out in order
// and each once, in sets held in place and on the heap.
TEST(Clip2Scan, EdgePointSetsTakeKeysInOnePass) {
    std::mt19937 rng(29);
    for (int round = 0; round < 200; ++round) {
        std::set<Point> have, add;
        const size_t n = size_t(round % 12), m = size_t(round / 12 % 9) + 1;
        auto somePoint = [&] { return Point(int(rng() % 9) - 4, int(rng() % 7) - 3); };
        while (have.size() < n) have.insert(somePoint());
        while (add.size() < m) add.insert(somePoint());
        EdgePoints got(have.begin(), have.end());
        std::vector<uint64_t> keys;
        for (const Point &p : add) keys.push_back(pointKey(p));
        got.mergeKeys(keys.data(), keys.size());
        std::set<Point> want = have;
        want.insert(add.begin(), add.end());
        ASSERT_TRUE(samePoints(want, got)) << n << " points and " << m << " keys, round " << round;
    }
}

// An edge's set started from its ends (one where they are the same point)
// takes points one by one, some there already, in order and each once,
// past the room held in place; the keys made from a point's word are its
// keys, for coordinates at the ends of the range too.
TEST(Clip2Scan, EdgePointSetsTakePointsOneByOne) {
    std::mt19937 rng(43);
    const int ends[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    auto somePoint = [&] {
        auto c = [&] { return rng() % 4 == 0 ? ends[rng() % 7] : int(rng() % 9) - 4; };
        return Point(c(), c());
    };
    for (int round = 0; round < 300; ++round) {
        const Point a = somePoint(), b = round % 5 == 0 ? a : somePoint();
        std::set<Point> want{a, b};
        EdgePoints got;
        got.setEnds(HalfEdge(std::min(a, b), std::max(a, b)), a == b);
        const size_t n = size_t(round % 40);
        for (size_t i = 0; i < n; ++i) {
            const Point p = somePoint();
            ASSERT_EQ(wordKey(p), pointKey(p)) << p.x() << "," << p.y();
            ASSERT_TRUE(keyWord(pointKey(p)) == p) << p.x() << "," << p.y();
            got.addSorted(p);
            want.insert(p);
        }
        ASSERT_TRUE(samePoints(want, got)) << n << " points, round " << round;
    }
}

// Edges cut at their points come out as the union's pieces the library
// makes of them: rising, falling (points sharing an x taken downwards),
// vertical and horizontal edges, either way round in their ring (the set
// holding them lesser end first, the count turned), with several points
// on one x and an edge that ends at the largest x.
TEST(Clip2Scan, SplitsEdgesIntoTheLibrarysUnionPieces) {
    struct Row {
        HalfEdge edge;
        std::vector<Point> points;  // besides its ends
    };
    const Row rows[] = {
        {{Point(0, 10), Point(10, 0)}, {Point(5, 4), Point(5, 6), Point(5, 5), Point(2, 8)}},
        {{Point(10, 0), Point(0, 10)}, {Point(5, 4), Point(5, 6), Point(9, 1), Point(9, 2)}},
        {{Point(0, 0), Point(10, 10)}, {Point(5, 4), Point(5, 6), Point(6, 6)}},
        {{Point(10, 10), Point(0, 0)}, {Point(3, 3), Point(3, 2)}},
        {{Point(3, 0), Point(3, 10)}, {Point(3, 4), Point(3, 7)}},
        {{Point(0, 3), Point(10, 3)}, {Point(4, 3), Point(7, 3)}},
        {{Point(0, 3), Point(1, 3)}, {}},
        {{Point(INT_MAX, 5), Point(INT_MAX - 4, 9)}, {Point(INT_MAX - 2, 7), Point(INT_MAX - 2, 6)}},
        {{Point(INT_MAX - 4, 9), Point(INT_MAX, 5)}, {Point(INT_MAX - 2, 7), Point(INT_MAX - 2, 8)}},
    };
    std::vector<SetElement> elements;
    std::vector<std::set<Point>> want;
    std::vector<EdgePoints> got;
    for (const Row &r : rows) {
        const bool turned = r.edge.second < r.edge.first;
        elements.push_back({turned ? HalfEdge(r.edge.second, r.edge.first) : r.edge, turned ? -1 : 1});
        std::set<Point> pts(r.points.begin(), r.points.end());
        pts.insert(r.edge.first);
        pts.insert(r.edge.second);
        got.emplace_back(pts.begin(), pts.end());
        want.push_back(std::move(pts));
    }
    EXPECT_EQ(piecesDifference(elements, want, got), "");
}
