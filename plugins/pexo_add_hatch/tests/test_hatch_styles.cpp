// Line styles of the hatch lines and the cut into tiles.
#include <algorithm>
#include <set>

#include "hatch_test_env.h"

using namespace fakehost;

namespace {

// The lower left corner lies at the origin, so horizontal lines run from x = 0 to x = w and the
// expected values can be read directly as lengths.
std::vector<drvx_point> rectangle(double w, double h) { return ring({{0, 0}, {w, 0}, {w, h}, {0, h}}); }

// The x extents of the strokes: {first x, last x} each.
std::vector<std::pair<double, double>> spans(const std::vector<std::vector<drvx_point>> &s) {
    // A one-point stroke gives {x, x}. The pairs keep the stroke's direction, so a stroke drawn
    // backwards would have the larger x first.
    std::vector<std::pair<double, double>> out;
    for (auto &k : s) out.push_back({k.front().x, k.back().x});
    return out;
}

// The strokes of one hatch line (those at height y).
std::vector<std::vector<drvx_point>> strokesAt(const std::vector<drvx_point> &g, double y) {
    // Only the first point of a stroke is compared, which is enough for horizontal lines. The
    // strokes keep the order in which they were generated.
    std::vector<std::vector<drvx_point>> out;
    for (auto &s : strokes(g))
        if (std::fabs(s[0].y - y) < 1e-6) out.push_back(s);
    return out;
}

// Only the way within strokes counts, not the jumps between them; a one-point stroke adds nothing.
double markedLength(const std::vector<drvx_point> &g) {
    double sum = 0;
    for (auto &s : strokes(g))
        for (size_t i = 0; i + 1 < s.size(); ++i) sum += std::hypot(s[i + 1].x - s[i].x, s[i + 1].y - s[i].y);
    return sum;
}

// Parameters are in thousandths: a distance of 1000 is 1 mm and an angle of 90000 is 90 degrees,
// which gives horizontal lines. The outline is in mm.
std::vector<drvx_point> styledLines(const std::vector<drvx_point> &outline, int32_t lineStyle, int32_t L,
                                    int32_t offset = 0) {
    hatchFixture fx(outline);
    fx.params() = baseParams(1000, 90000);
    fx.params().lineStyle = lineStyle;
    fx.params().lineDistance = L;
    fx.params().lineOffset = offset;
    EXPECT_EQ(fx.recalc(), RUVO_OK);
    return fx.lines();
}

// The expected spans are in drawing order and include one-point strokes, written as two equal
// values.
struct dashCase {
    const char *name;
    int32_t style;
    double width;  // of the rectangle: the length of its lines
    double height;
    double y;  // the line looked at
    std::vector<std::pair<double, double>> expected;
};

}  // namespace

// With dashes and gaps of 1 mm, a 3.5 mm line has dashes at 0-1 and 2-3; the gap from 3 is cut
// short and the line closes with a single point at 3.5. At 4.5 mm the line ends inside a dash,
// which is shortened to 4-4.5.
TEST(HatchLineStyles, DashesFollowTheirRhythm) {
    const std::vector<dashCase> cases = {
        {"simple 3.5", LINE_STYLE_DASHED_SIMPLE, 3.5, 1.5, 0.5, {{0, 1}, {2, 3}, {3.5, 3.5}}},
        {"simple 4.5", LINE_STYLE_DASHED_SIMPLE, 4.5, 1.5, 0.5, {{0, 1}, {2, 3}, {4, 4.5}}},
        // The second line of the interleaved style begins with a one-point
        // stroke and a gap.
        {"interleaved line 1", LINE_STYLE_DASHED_INTERLEAVED, 3.5, 3, 2, {{0, 1}, {2, 3}, {3.5, 3.5}}},
        {"interleaved line 2", LINE_STYLE_DASHED_INTERLEAVED, 3.5, 3, 1, {{0, 0}, {1, 2}, {3, 3.5}}},
        // The continuous rhythm carries on from the first line's last dash.
        {"continuous line 1", LINE_STYLE_DASHED_CONTINUOUS, 2.5, 3, 2, {{0, 1}, {2, 2.5}}},
        {"continuous line 2", LINE_STYLE_DASHED_CONTINUOUS, 2.5, 3, 1, {{0, 0}, {1, 2}, {2.5, 2.5}}},
    };
    for (const dashCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = spans(strokesAt(styledLines(rectangle(c.width, c.height), c.style, 1000), c.y));
        // A wrong count has to stop the test here, since the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(s.size(), c.expected.size());
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_NEAR(s[i].first, c.expected[i].first, 1e-6) << i;
            EXPECT_NEAR(s[i].second, c.expected[i].second, 1e-6) << i;
        }
    }
}

// Line k starts its first dash at k times 0.3 mm, wrapped at the 1 mm dash length: the fifth line
// would start at 1.2 and so starts at 0.2.
TEST(HatchLineStyles, OffsetShiftsEveryFurtherLine) {
    auto g = styledLines(rectangle(10, 5.5), LINE_STYLE_DASHED_SIMPLE, 1000, 300);
    const double expected[] = {0, 0.3, 0.6, 0.9, 0.2};
    for (int k = 0; k < 5; ++k) {
        // The 5.5 mm height holds lines at 4.5, 3.5, 2.5, 1.5 and 0.5, counted from the top.
        auto s = strokesAt(g, 4.5 - k);
        ASSERT_FALSE(s.empty()) << k;
        EXPECT_NEAR(s[0][0].x, expected[k], 1e-6) << "line " << k;
    }
}

// A height of 1.5 mm leaves a single hatch line. Its 10 mm are split every 1 mm into 10 segments,
// hence 11 points in one stroke.
TEST(HatchLineStyles, ConnectedStyleSubdividesEachLine) {
    auto lines = strokes(styledLines(rectangle(10, 1.5), LINE_STYLE_CONNECTED, 1000));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(lines[0][size_t(i)].x, i, 1e-9);
}

TEST(HatchLineStyles, DottedStyleMakesSingleDotsAlongTheLines) {
    auto g = styledLines(rectangle(10, 3), LINE_STYLE_DOTTED, 500);
    auto dots = strokes(g);
    // Two lines with dots every 0.5 mm have 19 positions each strictly inside the 10 mm (0.5 to
    // 9.5). Dots on the two ends are allowed but not required.
    ASSERT_GE(dots.size(), 2u * 19);
    for (auto &d : dots) {
        ASSERT_EQ(d.size(), 1u);
        EXPECT_TRUE(std::fabs(d[0].y - 2) < 1e-6 || std::fabs(d[0].y - 1) < 1e-6) << d[0].y;
        EXPECT_GE(d[0].x, -1e-6);
        EXPECT_LE(d[0].x, 10 + 1e-6);
        // std::remainder measures to the nearest multiple, so a dot slightly below a multiple
        // passes as well as one slightly above; fmod would give almost 0.5 for the former.
        EXPECT_NEAR(std::remainder(d[0].x, 0.5), 0, 1e-6);
    }
}

TEST(HatchLineStyles, AlignDotsAtFortyFiveDegreesChangesNothing) {
    auto dotted = [](uint32_t options) {
        hatchFixture fx(rectangle(10, 10));
        fx.params() = baseParams(1000, 45000);
        fx.params().lineStyle = LINE_STYLE_DOTTED;
        fx.params().options = options;
        EXPECT_EQ(fx.recalc(), RUVO_OK);
        return fx.lines();
    };
    auto a = dotted(0), b = dotted(HATCH_OPTION_ALIGN_DOTS);
    ASSERT_EQ(a.size(), b.size());
    // The coordinates are compared exactly, without a tolerance.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y);
}

TEST(HatchLineStyles, EmptyHatchStaysEmptyUnderEveryStyle) {
    // The loop runs through the numeric values between the two constants, so a style added after
    // the last one is covered only if the bound moves with it.
    for (int32_t style = LINE_STYLE_CONTINUOUS; style <= LINE_STYLE_DOTTED_PAIRS_CUSTOM; ++style) {
        hatchFixture fx(rectangle(0.5, 0.5));  // no 1 mm line falls into it
        fx.params() = baseParams(1000, 90000);
        fx.params().lineStyle = style;
        EXPECT_EQ(fx.recalc(), RUVO_OK) << style;
        // An empty result counts as success here, whereas with tiles switched on the same outline
        // gives an error (see NothingToCutIsReported).
        EXPECT_EQ(fx.hatch->pointCount, 0u) << style;
    }
}

// Each pass orders and styles its own lines: a crossing pass neither drops
// nor restyles the lines of the first pass.
TEST(HatchLineStyles, CrossingPassLeavesTheFirstPassAsItWas) {
    // A cross of -1 means no crossing pass, while 0 is a real angle. The combined hatch can
    // therefore be compared with its two passes generated alone.
    auto hatchAt = [](int32_t angle, int32_t cross) {
        hatchFixture fx(rectangle(10, 10));
        fx.params() = baseParams(1000, angle);
        fx.params().crossAngle = cross;
        fx.params().interleave = 2;
        fx.params().lineStyle = LINE_STYLE_DASHED_SIMPLE;
        EXPECT_EQ(fx.recalc(), RUVO_OK);
        return fx.lines();
    };
    auto both = hatchAt(90000, 0), first = hatchAt(90000, -1), second = hatchAt(0, -1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(both.size(), first.size() + second.size());
    for (size_t i = 0; i < both.size(); ++i) {
        // The first pass comes first and complete; point first.size() of the combined hatch is
        // point 0 of the second.
        const drvx_point &e = i < first.size() ? first[i] : second[i - first.size()];
        EXPECT_TRUE(both[i].x == e.x && both[i].y == e.y && both[i].flags == e.flags) << i;
    }
}

namespace {

class HatchTiles : public ::testing::Test {
  protected:
    // A 100 x 100 mm working area from (-50, 50) and a hatch covering it.
    std::vector<drvx_point> tiled(int32_t size, uint8_t skip, uint8_t drop, int32_t overlap) {
        hatchFixture fx(ring({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}));
        // Given in thousandths of a mm as left, top, width and height. Tiles of 20000 divide the
        // area into 5 columns and 5 rows, 25 tiles.
        fx.project.setWorkingArea(-50000, 50000, 100000, 100000);
        fx.params() = baseParams(1000, 90000);
        fx.params().extras = HATCH_EXTRA_TILES;
        fx.params().tileSize = size;
        fx.params().tileSkip = skip;
        fx.params().tileDrop = drop;
        fx.params().tileOverlap = overlap;
        EXPECT_EQ(fx.recalc(), RUVO_OK);
        EXPECT_TRUE(fx.hatch->record.flags & ENTITY_FLAG_TILED);
        return fx.lines();
    }
    // The tiles (row by row, from 0) that the pieces come from, in order.
    static std::vector<int> tileOrder(const std::vector<drvx_point> &g) {
        // Neighbouring pieces of the same tile are merged into one entry, but a tile that is
        // visited again later appears twice, so a wrong order shows up.
        std::vector<int> order;
        for (auto &s : strokes(g)) {
            // The middle of the piece is used because its ends may lie on a tile border, where the
            // column would be ambiguous.
            double mx = (s.front().x + s.back().x) / 2, my = s.front().y;
            // Fits only 20 mm tiles in the 100 mm area, counted from the top left. A piece with
            // its middle at (0, 29) is in row int(21 / 20) = 1 and column int(50 / 20) = 2, so
            // tile 7.
            int t = int((50 - my) / 20) * 5 + int((mx + 50) / 20);
            if (order.empty() || order.back() != t) order.push_back(t);
        }
        return order;
    }
};

}  // namespace

// With a skip of 2 the odd tiles 1 to 23 come first, then the even ones 0 to 24. A drop of 1
// leaves just the odd group, a drop of 2 just the even group.
TEST_F(HatchTiles, SkipAndDropOrderTheTiles) {
    std::vector<int> odd, even, all;
    for (int t = 1; t < 25; t += 2) odd.push_back(t);
    for (int t = 0; t < 25; t += 2) even.push_back(t);
    all = odd;
    all.insert(all.end(), even.begin(), even.end());
    struct {
        uint8_t skip, drop;
        std::vector<int> expected;
    } cases[] = {{2, 0, all}, {2, 1, odd}, {2, 2, even}};
    for (auto &c : cases) {
        SCOPED_TRACE("skip " + std::to_string(c.skip) + " drop " + std::to_string(c.drop));
        EXPECT_EQ(tileOrder(tiled(20000, c.skip, c.drop, 0)), c.expected);
    }
}

TEST_F(HatchTiles, OverlapWritesSharedStripsTwiceAndGapsLeaveThemOut) {
    const double plain = markedLength(tiled(20000, 2, 0, 0));
    // The lines lie 1 mm apart inside the 100 mm square, which gives 99 lines of 100 mm, 9900 mm
    // in total.
    EXPECT_NEAR(plain, 99 * 100, 1e-3);  // every line once
    // 99 lines cross 4 inner column borders; the strips there are written twice.
    EXPECT_GE(markedLength(tiled(20000, 2, 0, 1000)), plain + 99 * 4 - 1e-3);
    // A negative overlap leaves a gap of at least 1 mm per line at each of the 4 borders, so at
    // most 9900 - 396 = 9504 mm remain. Both limits are one-sided because strips along the row
    // borders can change the length further.
    EXPECT_LE(markedLength(tiled(20000, 2, 0, -1000)), plain - 99 * 4 + 1e-3);
}

TEST_F(HatchTiles, UnusableTileSizesAreHeldInRange) {
    // A loaded record may hold a size of 0: it is taken as the smallest size.
    EXPECT_FALSE(tiled(0, 2, 0, 0).empty());
    EXPECT_TRUE(tiled(20000, 0, 0, 0).empty());  // skip size 0 keeps nothing
}

TEST_F(HatchTiles, NothingToCutIsReported) {
    hatchFixture fx(rectangle(0.5, 0.5));
    fx.project.setWorkingArea(-50000, 50000, 100000, 100000);
    fx.params() = baseParams(1000, 90000);
    fx.params().extras = HATCH_EXTRA_TILES;
    // The 0.5 mm square catches no line, so the tile cut has no input and recalculation returns an
    // error instead of an empty success.
    EXPECT_EQ(fx.recalc(), RUVO_ERROR_UNDEFINED);
}
