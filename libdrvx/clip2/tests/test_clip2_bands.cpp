// The bands in which the clean of a set of rings looks for crossings, held
// to the polygon library's own histogram and cuts of the set's edges: on
// rings with fewer heights than vertices (snapped circles, the hatch
// plate) and with more (jagged stars, rings far apart in y).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "clip2_scan.h"
#include "clip2_test_polygons.h"
#include "clip2_window.h"

using namespace drvxclip2;
using namespace clip2test;

// Named apart from the other test sources of the program (they may be built
// as one unit).
namespace bandstest {

// The library's cuts for the edges the rings put into a set, one between
// each two neighbouring vertices (taken as they are inserted: the set's
// own iterators would clean it first).
std::vector<int> libraryCuts(const Rings &rings) {
    std::vector<std::pair<HalfEdge, int>> edges;
    for (const auto &r : rings)
        for (size_t i = 0; i < r.size(); ++i) edges.push_back({HalfEdge(r[i], r[(i + 1) % r.size()]), 1});
    std::vector<std::pair<int, std::pair<std::size_t, std::size_t>>> histogram;
    using Lines = boost::polygon::line_intersection<int>;
    Lines::compute_histogram_in_y(edges.begin(), edges.end(), edges.size(), histogram);
    std::vector<int> cuts;
    Lines::compute_y_cuts(cuts, histogram.begin(), histogram.end(), edges.size());
    return cuts;
}

Rings ringsOf(const Shapes &shapes) {
    Rings rings;
    for (const Polygon &p : shapes) {
        rings.push_back(p.self_.coords_);
        for (const Ring &h : p.holes_) rings.push_back(h.coords_);
    }
    // Without repeated vertices (the plate's smaller circles have them)
    // and closed without repeating the first, as the clean's rings are.
    for (auto &r : rings) {
        r.erase(std::unique(r.begin(), r.end()), r.end());
        while (r.size() > 1 && r.back() == r.front()) r.pop_back();
    }
    return rings;
}

}  // namespace bandstest

using namespace bandstest;

TEST(Clip2Bands, CutsAreTheLibrarys) {
    struct Case {
        std::string what;
        Rings rings;
    };
    std::vector<Case> cases;
    cases.push_back({"hatch plate", ringsOf(hatchPlate())});
    cases.push_back({"one snapped circle", {snappedCircle(0, 0, 20000, 10000, false)}});
    cases.push_back({"snapped circles side by side and nested",
                     {snappedCircle(0, 0, 5000, 3000, false), snappedCircle(0, 0, 4000, 2500, true),
                      snappedCircle(12000, 3000, 5000, 3000, false), snappedCircle(0, 20000, 800, 6000, false)}});
    std::mt19937 rng(5);
    for (int k = 0; k < 20; ++k) cases.push_back({"random shapes " + std::to_string(k), ringsOf(randomShapes(rng))});
    // Stars stacked far apart in y: far more heights than vertices, and
    // gaps the cuts fall into.
    Rings tower;
    for (int k = 0; k < 40; ++k) tower.push_back(jaggedStar(rng, (k % 3) * 5000.0, k * 7000.0, 3000, 30 + k * 5, k % 2, 0.3));
    for (auto &r : tower)
        while (r.size() > 1 && r.back() == r.front()) r.pop_back();
    cases.push_back({"tower of stars", tower});
    cases.push_back({"too few edges to cut", {box(0, 0, 10, 10)}});
    // Saw teeth a unit or two high with level runs between, closing level:
    // the edges turn every few vertices and long runs stay level, the last
    // edges of the ring among them.
    for (int k = 0; k < 4; ++k) {
        std::vector<Point> saw;
        int y = 0;
        std::uniform_int_distribution<int> step(-2, 2);
        for (int x = 0; x < 3000; ++x) {
            saw.push_back(Point(x, y));
            if (x % (k + 2) == 0) y = std::max(-40, std::min(40, y + step(rng)));
        }
        // Back at the start level after a rise, along many vertices.
        saw.push_back(Point(3000, y)), saw.push_back(Point(3000, 200 + k)), saw.push_back(Point(-60, 200 + k));
        saw.push_back(Point(-60, -100 - k));
        for (int x = -60; x < 0; ++x) saw.push_back(Point(x, 0));
        saw.erase(std::unique(saw.begin(), saw.end()), saw.end());
        cases.push_back({"saw teeth " + std::to_string(k), {saw}});
    }

    size_t cutting = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> want = libraryCuts(c.rings);
        EXPECT_EQ(cleanBandCuts(c.rings), want);
        cutting += !want.empty();
    }
    // The table is worth something only where the library does cut.
    EXPECT_GE(cutting, cases.size() / 2);

    // The cuts looked for over a span of y only: every cut in it, the
    // greatest below it, and no cut that is not one; over spans about the
    // middle, at either end, beyond the rings, and of one height.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> all = cleanBandCuts(c.rings);
        int64_t y0 = INT64_MAX, y1 = INT64_MIN;
        for (const auto &r : c.rings)
            for (const Point &p : r) y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
        const int64_t h = y1 - y0;
        std::vector<std::pair<int64_t, int64_t>> spans = {
            {y0 + h / 3, y0 + h / 2}, {y0 + h / 2, y0 + h / 2}, {y0 - 5, y0 + h / 4},
            {y0 + 3 * h / 4, y1 + 5}, {y1 + 10, y1 + 20},       {y0 - 20, y0 - 10},
        };
        // And spans from cut to cut, and between two cuts.
        for (size_t i = 0; i + 1 < all.size(); i += std::max<size_t>(3, all.size() / 4)) {
            spans.push_back({all[i], all[i + 1]});
            spans.push_back({all[i] + 1, all[i + 1] - 1});
        }
        for (const auto &s : spans) {
            SCOPED_TRACE(std::to_string(s.first) + ".." + std::to_string(s.second));
            const std::vector<int> got = cleanBandCutsOver(c.rings, s.first, s.second);
            EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
            std::vector<int> want;
            const auto below = std::lower_bound(all.begin(), all.end(), s.first);
            if (below != all.begin()) want.push_back(*(below - 1));
            for (auto it = below; it != all.end() && *it <= s.second; ++it) want.push_back(*it);
            EXPECT_TRUE(std::includes(got.begin(), got.end(), want.begin(), want.end()));
        }
    }
}
