// SVG drawings and XPS pages: path data and transforms with known geometry,
// colours and paint order, the root's units, packages built here, and
// hostile input that must end with a code and leave nothing behind.
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cmath>

#include "import/svg/svg.h"
#include "import/svg/xps.h"
#include "importTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"

using namespace importtest;

namespace {

// Millimetres in one user unit of 1/96 inch, about 0.2646. It ties the expected values together:
// 96 units are 25.4 mm, and 1000 units are about 264.58 mm.
constexpr double PX = 25.4 / 96.0;

// One connected run of points in the element's own coordinates, with y pointing up. Tests that
// think in file coordinates have to negate the second value.
struct polyline {
    std::vector<std::pair<double, double>> p;
};
// The element's points split at the flagged ends.
std::vector<polyline> polylines(const entityBase *e) {
    // Starts with one empty run so that out.back() is valid for the first point.
    std::vector<polyline> out(1);
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        out.back().p.push_back({e->geometry[i].x, e->geometry[i].y});
        // The flag is tested first, then the position: an end flag on the very last point opens no
        // further run, so a closed drawing does not gain an empty polyline at its end.
        if (e->geometry[i].flags & DRVX_POINT_LAST && i + 1 < e->pointCount) out.emplace_back();
    }
    // An element without points gives an empty list instead of one run with nothing in it.
    if (out.back().p.empty()) out.pop_back();
    return out;
}

// Bounds over all points, whatever their end flags. The extremes start inverted, so an element
// without points comes back with x0 = 1e300 above x1 = -1e300 instead of a box at the origin.
void box(const entityBase *e, double *x0, double *y0, double *x1, double *y1) {
    *x0 = *y0 = 1e300;
    *x1 = *y1 = -1e300;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        *x0 = std::min(*x0, e->geometry[i].x);
        *x1 = std::max(*x1, e->geometry[i].x);
        *y0 = std::min(*y0, e->geometry[i].y);
        *y1 = std::max(*y1, e->geometry[i].y);
    }
}

}  // namespace

// Fixture with two ways in. pathData runs the path parser alone on a bare element, for exact
// points; importText sends a whole file through importSVG, and resultGroup, children and penColour
// take the result apart. Both depend on settings outside the fixture object, the running
// parameters and the dialog hooks, which is why SetUp and TearDown put those back.
class SvgTest : public ImportTest {
  protected:
    void SetUp() override {
        ImportTest::SetUp();
        // Tests change single fields through this reference and the parser picks them up on its
        // next run. Without the reset, a test that limits curves to 50 segments would change the
        // point counts of the one after it.
        svgRunningParams() = {1.0, 100, 0, 0, 0, 0, 1.0};
    }
    void TearDown() override {
        // Some tests install a function here. Clearing it keeps a later test from finding a hook
        // it did not set.
        importDialogs().svgImport = nullptr;
        ImportTest::TearDown();
    }
    // Path data read into a bare element in file units (y mirrored).
    entityBase *pathData(const char *d, int *code = nullptr) {
        // Destroys the element of the previous call, so a pointer from an earlier pathData is
        // dangling after this line. Tests that compare two paths copy the numbers they need before
        // reading the second one.
        holder.reset(new entityBase(nullptr, nullptr, nullptr));
        // Capacity, path state and budget start fresh here, so neither the current point nor the
        // points used up carry over from one path text to the next.
        uint32_t cap = 0;
        svgPathState st;
        importPointBudget budget;
        // The code is kept aside and the element handed back even when parsing fails; a caller
        // that passes no code pointer does not learn of the failure here.
        const int r = parseSVGPathData(holder.get(), d, st, 0, 0, nullptr, &cap, false, budget);
        if (code) *code = r;
        flagLastPoint(holder.get(), DRVX_POINT_LAST);
        return holder.get();
    }
    // Writes the text to a file and imports that file. The null block of length 0 means that no
    // stored parameters are passed, unlike the re-import case further down. The list belongs to
    // the caller and must outlive the elements taken from it.
    int importText(const std::string &svg, importElementList &list, const char *name = "drawing.svg") {
        startList(list);
        return importSVG(ctx, file(name, svg), list, nullptr, 0);
    }
    // Goes from the element's first pen index through pen list 0 to the colour. Colours have red
    // in the low byte: 0x0000FF is red and 0xFF0000 is blue.
    uint32_t penColour(const entityBase *e) const { return (*project->penLists[0])[e->record.pens[0]]->colour; }
    // A wrong list size is reported without stopping the test, and a first element that is not a
    // group gives null, as it does for a flat import.
    entityGroup *resultGroup(importElementList &list) {
        EXPECT_EQ(list.size(), 1u);
        return dynamic_cast<entityGroup *>(list.first());
    }
    // Walks one level only: true starts the walk, false goes on from the same iterator. A nested
    // group appears as one entry and its own children are not listed.
    std::vector<entityBase *> children(entityGroup *g) {
        std::vector<entityBase *> out;
        childIterator it{};
        for (entityBase *c = g->getChild(true, &it); c; c = g->getChild(false, &it)) out.push_back(c);
        return out;
    }
    // Owns the element pathData returns, until the next call or the end of the test.
    std::unique_ptr<entityBase> holder;
    // Warnings are recorded, never shown on a display.
    skrvtest::MessageBoxRecorder warnings;
};

// The rows pin down how numbers and commands are split. In "M1.5.5 10-20" a second dot and a minus
// each begin a new number, giving 1.5, 0.5, 10, -20. Pairs after the first of an m are lines,
// relative for the small letter: 10 + 30 = 40 and 20 + 40 = 60.
TEST_F(SvgTest, PathCommandsNumbersAndPolylines) {
    struct row {
        const char *d;
        // The outer list holds the polylines, the inner one their points. A z repeats the start
        // point, so a closed rectangle has five points, and a line after z begins a new polyline
        // that does not repeat the start: "L2,2" stands there alone.
        std::vector<std::vector<std::pair<double, double>>> want;  // in file coordinates
    } rows[] = {
        {"M10,20 30,40", {{{10, 20}, {30, 40}}}},
        {"m10,20 30,40", {{{10, 20}, {40, 60}}}},
        {"M0 0 L10 0 M20 0 L30 0", {{{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}}},
        {"M1.5.5 10-20", {{{1.5, 0.5}, {10, -20}}}},
        {"M1e-5,-.5", {{{1e-5, -0.5}}}},
        {"M0,0 H10 V5 h-10 z", {{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}}},
        // Line breaks separate numbers like any white space.
        {"M0\n0\r\nL10\n5", {{{0, 0}, {10, 5}}}},
        // Stray characters are stepped over; the reader always advances.
        {" M0,0 L1,1 z 5 L2,2", {{{0, 0}, {1, 1}, {0, 0}}, {{2, 2}}}},
    };
    for (const row &r : rows) {
        int code = 0;
        const auto got = polylines(pathData(r.d, &code));
        ASSERT_EQ(code, RUVO_OK) << r.d;
        // Must stop the row on a mismatch, because the loops below index the wanted lists by the
        // sizes that were parsed.
        ASSERT_EQ(got.size(), r.want.size()) << r.d;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].p.size(), r.want[i].size()) << r.d;
            for (size_t k = 0; k < got[i].p.size(); ++k) {
                EXPECT_NEAR(got[i].p[k].first, r.want[i][k].first, 1e-9) << r.d;
                EXPECT_NEAR(got[i].p[k].second, -r.want[i][k].second, 1e-9) << r.d;
            }
        }
    }
    // A stray digit is stepped over, as the last row shows, but an unknown command letter ends the
    // path with a code.
    int code = 0;
    pathData("M0,0 L1,1 X2", &code);
    EXPECT_EQ(code, RUVO_ERROR_UNSUPPORTED_VARIANT);
    // The number is well formed but exceeds the range of a double, so it counts as bad input and
    // does not become an infinite coordinate.
    pathData("M0,0 L1e999,1", &code);
    EXPECT_EQ(code, RUVO_ERROR_INVALID_INPUT);
    // Any failure will do at this level; the exact code for such a text is checked through the
    // whole importer in HostileDrawingsEndWithACode.
    pathData("M0,0 Lnan,1", &code);
    EXPECT_NE(code, RUVO_OK);
}

TEST_F(SvgTest, ForcedPolygonsCurvesAndTheirSegmentCounts) {
    svgRunningParams().forcePathToPolygon = 1;
    // With the flag on, the count depends on how the pairs are spread over commands, not just on
    // the corners: three pairs behind one L give 3 points, while the same corners reached by two
    // separate L commands give 1.
    EXPECT_EQ(pathData("M0,0 L0,0 10,0 10,10")->pointCount, 3u);
    EXPECT_EQ(pathData("M0,0 L10,0 L10,10")->pointCount, 1u);
    // Back to ordinary paths, since the counts below include the start point and whole curves.
    svgRunningParams().forcePathToPolygon = 0;

    // Control polygon 30 long: trunc(30 x 2 x 2.4) = 144, limited to 50.
    svgRunningParams().curveFactor = 2;
    svgRunningParams().maxSegments = 50;
    entityBase *e = pathData("M 0,0 C 0,10 10,10 10,0");
    EXPECT_EQ(e->pointCount, 50u);
    // Index 49 is the last of the 50 points. Cutting the segments down to the limit must not
    // shorten the curve: it still ends on its end point.
    EXPECT_NEAR(e->geometry[49].x, 10, 1e-9);
    EXPECT_NEAR(e->geometry[49].y, 0, 1e-9);
    // The curve's top at t = 0.5 is y = 7.5 (mirrored: -7.5).
    double lowest = 0;
    // At t = 0.5 the height is (0 + 3 x 10 + 3 x 10 + 0) / 8 = 7.5. The samples need not fall on
    // that t, hence the tolerance of 0.01.
    for (uint32_t i = 0; i < e->pointCount; ++i) lowest = std::min(lowest, e->geometry[i].y);
    EXPECT_NEAR(lowest, -7.5, 0.01);
    svgRunningParams().curveFactor = 0.01;
    // 30 x 0.01 x 2.4 is 0.72, which truncates to 0 segments. The 6 points show that a lower limit
    // takes over, so a coarse setting still leaves a curve.
    EXPECT_EQ(pathData("M 0,0 C 0,10 10,10 10,0")->pointCount, 6u);

    // S without a curve before it reflects nothing: its first control point
    // is the current point; after an L the same holds, after a C it reflects.
    svgRunningParams().curveFactor = 100;
    // The factor of 100 drives these curves to the segment limit: 28.3 x 100 x 2.4 is far above
    // 200. Curves with the same control points therefore have the same count and can be compared
    // index by index.
    svgRunningParams().maxSegments = 200;
    entityBase *c = pathData("M0,0 C0,0 10,10 20,0");
    // Copied now, because the next pathData call destroys the element c points to.
    const uint32_t plain = c->pointCount;
    const double cMid = c->geometry[plain / 2].y;
    entityBase *s = pathData("M0,0 S10,10 20,0");
    EXPECT_EQ(s->pointCount, plain);
    EXPECT_NEAR(s->geometry[plain / 2].y, cMid, 1e-9);
    // A quadratic before S is no cubic: no reflection either.
    e = pathData("M0,0 Q5,5 10,0 S20,10 30,0");
    // Fifty points before the end lies well inside the second curve, which has about 200. Had S
    // mirrored the quadratic's control point (5,5) about (10,0), it would start towards (15,-5)
    // and this height would differ from the plain C below.
    const uint32_t count = e->pointCount;
    const double midQ = e->geometry[count - 50].y;
    e = pathData("M0,0 Q5,5 10,0 C10,0 20,10 30,0");
    ASSERT_EQ(e->pointCount, count);
    EXPECT_NEAR(e->geometry[count - 50].y, midQ, 1e-9);
}

TEST_F(SvgTest, ArcsFollowTheEndpointParameterisation) {
    svgRunningParams().curveFactor = 2;
    svgRunningParams().maxSegments = 100;
    // A half circle from (0,0) to (10,0) through (5,-5) in file coordinates,
    // then the line starts where the arc ended.
    entityBase *e = pathData("M0,0 A5,5 0 0,1 10,0 L20,0");
    ASSERT_GT(e->pointCount, 10u);
    bool top = false;
    // Stops one short of the end: the last point is the end of the line at (20,0), 15 away from
    // the arc's centre (5,0), and would fail the radius check.
    for (uint32_t i = 0; i + 1 < e->pointCount; ++i) {
        const double x = e->geometry[i].x, y = -e->geometry[i].y;
        EXPECT_NEAR(std::hypot(x - 5, y), 5, 1e-6) << i;
        EXPECT_LE(y, 1e-9);
        // The two tolerances fit together: 0.3 beside the top, a circle of radius 5 has dropped by
        // about 0.009, so a sample that near in x is also within 0.01 in y.
        if (std::fabs(x - 5) < 0.3 && std::fabs(y + 5) < 0.01) top = true;
    }
    EXPECT_TRUE(top);
    EXPECT_NEAR(e->geometry[e->pointCount - 2].x, 10, 1e-9);
    EXPECT_NEAR(e->geometry[e->pointCount - 1].x, 20, 1e-9);

    // Flags as single digits; radii too small are scaled up; a zero radius is a line.
    e = pathData("M0,0 a5 5 0 015 5");
    // "015 5" reads as flag 0, flag 1, then the pair 5 5, because a flag is one digit even with no
    // separator behind it. Relative to (0,0) the arc ends at (5,5) in the file, (5,-5) here.
    EXPECT_NEAR(e->geometry[e->pointCount - 1].x, 5, 1e-9);
    EXPECT_NEAR(e->geometry[e->pointCount - 1].y, -5, 1e-9);
    e = pathData("M0,0 A1,1 0 1,0 10,0");
    // The ends are 10 apart, so a radius of 1 cannot span them. It grows to the smallest that can,
    // 5, with the centre half way at (5,0).
    for (uint32_t i = 0; i < e->pointCount; ++i)
        EXPECT_NEAR(std::hypot(e->geometry[i].x - 5, e->geometry[i].y), 5, 1e-6);
    EXPECT_LT(e->geometry[e->pointCount / 2].y, -4.9);  // sweep 0: the other side (y +5 in the file)
    // Two points, start and end: the zero radius must not reach a division.
    EXPECT_EQ(pathData("M0,0 A0,5 0 0,1 10,0")->pointCount, 2u);
}

TEST_F(SvgTest, TransformsComposeInTheMirroredFrame) {
    // Maps one point given in file coordinates. The matrix works in the mirrored frame, so y is
    // negated on the way in and again on the way out; leaving out either one would turn rotations
    // and skews the wrong way round.
    auto apply = [](const char *t, double x, double y) {
        svgAffine a;
        EXPECT_EQ(parseSVGTransform(t, &a), RUVO_OK) << t;
        drvx_matrix m;
        svgAffineToMatrix(a, &m);
        double ox, oy;
        drvx_matrix_multiply_2Dcoord(&m, x, -y, &ox, &oy);
        return std::make_pair(ox, -oy);  // back in file coordinates
    };
    auto expect = [](std::pair<double, double> got, double x, double y, const char *what) {
        EXPECT_NEAR(got.first, x, 1e-9) << what;
        EXPECT_NEAR(got.second, y, 1e-9) << what;
    };
    // rotate acts first (clockwise on screen: (1,0) to (0,1)), then translate.
    expect(apply("translate(10,20) rotate(90)", 1, 0), 10, 21, "translate rotate");
    expect(apply("translate(10)", 1, 1), 11, 1, "translate x only");
    expect(apply("scale(2)", 1, 3), 2, 6, "scale");
    expect(apply("matrix(1,0,0,1,0,20)", 3, 4), 3, 24, "matrix");
    // The centre follows the angle, and blanks separate as well as commas. Half a turn about (5,5)
    // takes (0,0) to (10,10).
    expect(apply("rotate(180 5 5)", 0, 0), 10, 10, "rotate about a centre");
    // The tangent of 45 degrees is 1, so x grows by the full y: 0 + 10.
    expect(apply("skewX(45)", 0, 10), 10, 10, "skewX");
    expect(apply("skewY(45)", 10, 0), 10, 10, "skewY");
    // The unknown function is passed over together with its argument, the call still succeeds and
    // the translation after it takes effect.
    expect(apply("foo(1) translate(1 2)", 0, 0), 1, 2, "unknown skipped");
    svgAffine a;
    EXPECT_EQ(parseSVGTransform("scale(1e999)", &a), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(SvgTest, ColourTexts) {
    // Results have blue in the high byte and red in the low one, the reverse of the written order.
    // Eight-digit texts begin with alpha, which is dropped, so "#80FF0000" is plain red.
    const uint32_t red = 0x0000FF;
    for (const char *t : {"#FF0000", "red", "rgb(255,0,0)", "rgb( 255 , 0 , 0 )", "#f00", " red ", "RED",
                          "rgb(100%, 0%, 0%)", "#FFFF0000", "#80FF0000"})
        EXPECT_EQ(parseSVGColour(t), red) << t;
    // Each short digit is doubled, a to AA, b to BB and c to CC, and the order of the bytes is
    // then reversed.
    EXPECT_EQ(parseSVGColour("#abc"), 0xCCBBAAu);
    EXPECT_EQ(parseSVGColour("cornflowerblue"), 0xED9564u);
    // White and near white become a light grey.
    for (const char *t : {"white", "#FFFFFF", "rgb(250,250,250)"}) EXPECT_EQ(parseSVGColour(t), 0xD0D0D0u) << t;
    // Two channels at 250 are not enough for the grey: with blue at 200 (0xC8) the colour stays as
    // written.
    EXPECT_EQ(parseSVGColour("rgb(250,250,200)"), 0xC8FAFAu);
    // Texts that name no plain colour give 0, the same value as black, so the result alone cannot
    // tell the two apart.
    for (const char *t : {"url(#g1)", "currentColor", "none", ""}) EXPECT_EQ(parseSVGColour(t), 0u) << t;
}

TEST_F(SvgTest, ColoursShareOneElementAndPenAndFollowThePaintOrder) {
    importElementList list;
    // The project has pens before the import, so the test counts the increase.
    const size_t pensBefore = penCount();
    const std::string drawing = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
      <style>.st1{fill:#FF0000;}
        .a, .b { stroke : #00FF00 }
        .c
        {
          fill: blue;
        }</style>
      <line id="l1" x1="0" y1="0" x2="1" y2="0" stroke="#FF0000"/>
      <line x1="0" y1="1" x2="1" y2="1" stroke="red"/>
      <line x1="0" y1="2" x2="1" y2="2" style="stroke:rgb(255,0,0)" stroke="blue"/>
      <line x1="0" y1="3" x2="1" y2="3" class="x st1" stroke="none"/>
      <line x1="0" y1="4" x2="1" y2="4" class="b"/>
      <line x1="0" y1="5" x2="1" y2="5" class="c" fill="red"/>
      <g stroke="#00ff00"><g><line x1="0" y1="6" x2="1" y2="6"/></g></g>
      <line x1="0" y1="7" x2="1" y2="7" style="fill:none;stroke:#00FF00"/>
      <line id="abc" x1="0" y1="8" x2="1" y2="8" fill="#abc"/>
    </svg>)svg";
    ASSERT_EQ(importText(drawing, list), RUVO_OK);
    entityGroup *g = resultGroup(list);
    ASSERT_NE(g, nullptr);
    const auto kids = children(g);
    ASSERT_EQ(kids.size(), 4u);
    // Assignment would hide a second element of the same colour. The four children asserted above
    // and the four colours checked below together show that there is one element for each colour.
    std::map<uint32_t, size_t> lines;  // colour -> polylines
    for (entityBase *k : kids) lines[penColour(k)] = polylines(k).size();
    EXPECT_EQ(lines[0x0000FF], 4u);  // #FF0000, red, rgb() over the attribute, class rule over "none"
    EXPECT_EQ(lines[0x00FF00], 3u);  // grouped selector, inherited from a group, style
    EXPECT_EQ(lines[0xFF0000], 1u);  // a multi-line rule over the attribute
    EXPECT_EQ(lines[0xCCBBAA], 1u);  // #abc
    // Nine lines in four colours make four pens: equal colours share one, however they were
    // written.
    EXPECT_EQ(penCount(), pensBefore + 4);
    // An element is named after the last shape that reached it.
    for (entityBase *k : kids)
        if (penColour(k) == 0xCCBBAA) {
            EXPECT_EQ(readTextField(k->record.name, sizeof k->record.name), "abc");
        } else if (penColour(k) == 0x0000FF) {
            // The first red line has the id "l1", but the fourth, which has none, came last and
            // left the general name.
            EXPECT_EQ(readTextField(k->record.name, sizeof k->record.name), "svg sub");
        }
}

TEST_F(SvgTest, RootUnitsViewBoxAndShapes) {
    struct row {
        const char *root;
        double width;  // of the rectangle 0 0 1000 500 in mm
    } rows[] = {
        {R"(width="100mm" height="50mm" viewBox="0 0 1000 500")", 100},
        {R"(width="10cm" height="5cm" viewBox="0 0 1000 500")", 100},
        {R"(width="1000" height="500")", 1000 * PX},
        {R"(viewBox="0 0 1000 500")", 1000 * PX},
        {R"()", 1000 * PX},
        {R"(width="200mm" height="50mm" viewBox="0 0 1000 500")", 100},  // meet: the height limits
        {R"(width="4in" viewBox="0 0 1000 500")", 101.6},
    };
    // With both a size and a viewBox, the smaller ratio sets the scale: for 200 x 50 mm over 1000
    // x 500 it is min(0.2, 0.1) = 0.1, so the width is 100 mm. Without a physical size a unit is
    // one pixel, PX millimetres.
    for (const row &r : rows) {
        importElementList list;
        ASSERT_EQ(importText(std::string("<svg ") + r.root + R"(><rect width="1000" height="500"/></svg>)", list),
                  RUVO_OK)
            << r.root;
        entityGroup *g = resultGroup(list);
        ASSERT_NE(g, nullptr);
        double x0, y0, x1, y1;
        box(children(g)[0], &x0, &y0, &x1, &y1);
        EXPECT_NEAR(x1 - x0, r.width, 1e-6) << r.root;
        EXPECT_NEAR(y1 - y0, r.width / 2, 1e-6) << r.root;
    }
    // Centred: 200 mm wide, 100 mm of drawing start at 50 mm.
    importElementList list;
    ASSERT_EQ(
        importText(
            R"(<svg width="200mm" height="50mm" viewBox="0 0 1000 500"><rect x="0" width="10" height="10"/></svg>)",
            list),
        RUVO_OK);
    double x0, y0, x1, y1;
    box(children(resultGroup(list))[0], &x0, &y0, &x1, &y1);
    EXPECT_NEAR(x0, 50, 1e-6);

    // Shapes in a millimetre document: rect with rx only is rounded, lengths
    // with units, circle 101 points plus the closing point, odd points.
    importElementList shapes;
    // 100 mm over 100 units makes a user unit one millimetre, so the numbers in the drawing can be
    // compared directly with the points.
    const std::string drawing = R"(<svg width="100mm" height="100mm" viewBox="0 0 100 100">
        <rect x="0" y="0" width="20" height="10" rx="2"/>
        <rect x="0" y="0" width="20" height="10" rx="50"/>
        <circle cx="50" cy="50" r="10"/>
        <circle cx="50" cy="50"/>
        <polyline points="0,0 10,0 10"/>
        <line x1="0" y1="0" x2="10mm" y2="0"/>
        <text>skipped</text><defs><rect width="5" height="5"/></defs>
      </svg>)";
    ASSERT_EQ(importText(drawing, shapes), RUVO_OK);
    const auto parts = polylines(children(resultGroup(shapes))[0]);
    // Five runs from six drawn shapes: the circle without a radius gives nothing, and neither do
    // the text and the rectangle inside defs.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_GT(parts[0].p.size(), 10u);
    EXPECT_NEAR(parts[0].p[0].first, 2, 1e-9);  // starts behind the corner
    double rx0, ry0, rx1, ry1;
    (void)rx0;
    // The large radius is limited to half the sides: the outline is an ellipse 20 x 10.
    double maxX = 0;
    for (auto &p : parts[1].p) maxX = std::max(maxX, p.first);
    EXPECT_NEAR(maxX, 20, 1e-6);
    (void)ry0, (void)rx1, (void)ry1;
    EXPECT_EQ(parts[2].p.size(), 102u);
    // The odd list "0,0 10,0 10" keeps its third point, and the missing y is taken as 0.
    ASSERT_EQ(parts[3].p.size(), 3u);
    EXPECT_NEAR(parts[3].p[2].second, 0, 1e-9);
    // Units on shapes count in user space, where a user unit is a pixel.
    EXPECT_NEAR(parts[4].p[1].first, 10 * 96 / 25.4, 1e-9);
}

TEST_F(SvgTest, FlatImportKeepsItsScaleForReimport) {
    importOptions().svgScale = 2;
    importOptions().svgSeparateByColour = 0;
    // This function returns at once, so an import that is not silent runs without a window and
    // with the options set above.
    importDialogs().svgImport = [](wxWindow *, bool, engineInitData *) {};
    ctx.silent = false;
    importElementList list;
    const std::string svg = R"(<svg width="10mm" height="10mm" viewBox="0 0 10 10"><path d="M0,0 L10,0"/></svg>)";
    ASSERT_EQ(importText(svg, list, "linked.svg"), RUVO_OK);
    ASSERT_EQ(list.size(), 1u);
    auto *e = dynamic_cast<entityPrimary *>(list.first());
    ASSERT_NE(e, nullptr);
    // Length 10 at scale 2.
    EXPECT_NEAR(e->geometry[1].x, 20, 1e-9);
    int32_t kind = 0;
    wxString source;
    svgImportParams stored{};
    // The element carries the kind of its source and the parameters it was made with, which a
    // later re-import needs.
    ASSERT_EQ(e->getImportSource(&kind, &source, &stored, sizeof stored), RUVO_OK);
    EXPECT_EQ(kind, IMPORT_KIND_SVG);
    EXPECT_DOUBLE_EQ(stored.scaleFactor, 2);
    EXPECT_DOUBLE_EQ(stored.curveFactor, 4);

    // The element leaves the list before the root takes it, so that the two do not both hold it.
    list.release(e);
    root()->addChild(e, nullptr, false, false);
    // Overwrites the file under the same name, so the re-import finds a line half as long at the
    // linked path.
    file("linked.svg", R"(<svg width="10mm" height="10mm" viewBox="0 0 10 10"><path d="M0,0 L5,0"/></svg>)");
    // Passed by address, so the call is able to put another element in its place; what follows
    // reads through this pointer and not through e.
    entityPrimary *linked = e;
    ASSERT_EQ(reimportLinkedFile(&linked, project, nullptr), RUVO_OK);
    ASSERT_EQ(linked->pointCount, 2u);
    // The new length 5 times the scale of 2 is 10: the re-import keeps the scale, not the old
    // size.
    EXPECT_NEAR(linked->geometry[1].x, 10, 1e-9);

    // A 16-byte block of an older import re-imports at scale 1.
    importElementList again;
    startList(again);
    // The same block as above, announced as shorter. The scale of 2 that it holds is not used, and
    // neither is the 2 still set in the options, so 5 stays 5.
    ASSERT_EQ(importSVG(ctx, path("linked.svg"), again, &stored, SVG_PARAMS_SHORT_BLOCK), RUVO_OK);
    EXPECT_NEAR(again.first()->geometry[1].x, 5, 1e-9);
}

TEST_F(SvgTest, HierarchyToGroupsAndTheDispatcher) {
    importOptions().svgHierarchy = 1;
    importDialogs().svgImport = [](wxWindow *, bool, engineInitData *) {};
    ctx.silent = false;
    importElementList list;
    // Coordinates left out count as 0, so these lines run from the origin along x.
    ASSERT_EQ(importText(R"(<svg><g id="outer"><line x2="1"/><g id="empty"/></g><line x2="2"/></svg>)", list), RUVO_OK);
    entityGroup *g = resultGroup(list);
    ASSERT_NE(g, nullptr);
    const auto kids = children(g);
    ASSERT_EQ(kids.size(), 2u);
    // The group stands first in the file but second here: the element that collects the level's
    // own shapes comes before the groups.
    auto *outer = dynamic_cast<entityGroup *>(kids[1]);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(readTextField(outer->record.name, sizeof outer->record.name), "outer");
    EXPECT_EQ(outer->getChildCount(), 1);  // the empty group left nothing

    // A shape without paint goes to the level's element, never into a group.
    importElementList unpainted;
    ASSERT_EQ(importText(R"(<svg><g><line x2="1"/></g><line stroke="none" fill="none" x2="2"/></svg>)", unpainted),
              RUVO_OK);
    // Groups hold no points themselves. The 2 points are the line without paint, which went to the
    // element of its level and not into the group read just before it.
    for (entityBase *k : children(resultGroup(unpainted)))
        if (auto *sub = dynamic_cast<entityGroup *>(k))
            EXPECT_EQ(sub->pointCount, 0u);
        else
            EXPECT_EQ(k->pointCount, 2u);

    // Through the dispatcher, by content and suffix.
    int code = 0;
    entityBase *e = importFile("d", file("d.svg", "<svg><line x2=\"96\"/></svg>"), project, false, false, false,
                               nullptr, true, &code, nullptr, nullptr);
    EXPECT_EQ(code, RUVO_OK);
    EXPECT_NE(e, nullptr);
    // Neither the suffix nor the start of the text says SVG: the root is found behind the XML
    // declaration and a comment, and under a namespace prefix.
    e = importFile("d",
                   file("d.txt",
                        "<?xml version=\"1.0\"?><!-- x --><svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:line "
                        "x2=\"96\"/></svg:svg>"),
                   project, false, false, false, nullptr, true, &code, nullptr, nullptr);
    EXPECT_EQ(code, RUVO_OK);
    EXPECT_EQ(sniffSVG(path("d.txt")), RUVO_OK);
    EXPECT_EQ(sniffSVG(file("n.txt", "<html/>")), RUVO_ERROR_UNKNOWN_FORMAT);
}

TEST_F(SvgTest, Utf16AndByteOrderMarks) {
    const std::string plain = "<svg><line x2=\"96\"/></svg>";
    std::string le = "\xFF\xFE";
    // The braces build a string of two characters, the letter and a zero byte, which is how UTF-16
    // little-endian stores ASCII.
    for (char c : plain) le += std::string{c, '\0'};
    std::string bom = "\xEF\xBB\xBF" + plain;
    // A lone 0xE9 byte is not valid UTF-8, so this text can be read only if the declared encoding
    // is respected.
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg><line id=\"\xE9\" x2=\"96\"/></svg>";
    for (const std::string &text : {le, bom, latin1}) {
        importElementList list;
        ASSERT_EQ(importText(text, list), RUVO_OK);
        auto kids = children(resultGroup(list));
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_NEAR(kids[0]->geometry[1].x, 25.4, 1e-9);
    }
}

TEST_F(SvgTest, HostileDrawingsEndWithACode) {
    std::string deep = "<svg>";
    // Nesting this deep could exhaust the stack of a reader that recurses, so it has to end at a
    // depth limit with a code.
    for (int i = 0; i < 10000; ++i) deep += "<g>";
    for (int i = 0; i < 10000; ++i) deep += "</g>";
    deep += "</svg>";
    struct row {
        std::string text;
        int code;
    } rows[] = {
        {"<svg><line x2=\"1\"/>", RUVO_ERROR_READ_FILE},  // cut short
        {"", RUVO_ERROR_UNKNOWN_FORMAT},
        {"<html/>", RUVO_ERROR_UNKNOWN_FORMAT},
        {deep, RUVO_ERROR_OUT_OF_RANGE},
        {"<svg><path d=\"M0,0 L1e999,1\"/></svg>", RUVO_ERROR_INVALID_INPUT},
        {"<svg><path d=\"M0,0 LNaN,1\"/></svg>", RUVO_ERROR_UNSUPPORTED_VARIANT},
        {"<svg><rect width=\"1e999\" height=\"1\"/></svg>", RUVO_ERROR_INVALID_INPUT},
        {"<svg><path d=\"M0,0 L1,1 K\"/></svg>", RUVO_ERROR_UNSUPPORTED_VARIANT},
        {"<!DOCTYPE svg [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><svg>&b;</svg>",
         RUVO_ERROR_UNKNOWN_FORMAT},
        {"<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg><style>&x;</style></svg>",
         RUVO_ERROR_UNKNOWN_FORMAT},
    };
    // After a failure the list still has its one starting element, but without points, and no pens
    // are left over from shapes read before the error. The two DOCTYPE rows are refused as an
    // unknown format, so neither the nested entities nor the external file becomes content.
    for (const row &r : rows) {
        importElementList list;
        const size_t pens = penCount();
        EXPECT_EQ(importText(r.text, list), r.code) << r.text.substr(0, 80);
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list.first()->pointCount, 0u);
        EXPECT_EQ(penCount(), pens);
    }
    int code = 0;
    const int before = root()->getChildCount();
    // The same rule through the dispatcher: null, the parser's code, and no new child under the
    // root, although the path has a stroke colour.
    EXPECT_EQ(importFile("d", file("bad.svg", "<svg><path stroke=\"red\" d=\"M0,0 L1,1e400\"/></svg>"), project, false,
                         false, false, nullptr, true, &code, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(code, RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(root()->getChildCount(), before);
}

// A curve's size sets its segments and a resource may be placed again and
// again, so a short drawing can ask for more points than one import may
// make: every kind of shape counts, and past the end the import gives 27
// with nothing of the drawing kept.
TEST_F(SvgTest, DrawingsBeyondTheImportsPointsGive27) {
    const std::string curve = "C 1000 0 1000 1000 0 1000 ";  // 100 segments at the silent resolution
    const std::string circle = "<circle r=\"50\"/>";           // 101 points
    std::string resource =
        "<FixedPage><FixedPage.Resources><ResourceDictionary><PathGeometry x:Key=\"G\" "
        "Figures=\"M0,0 L1,0 L1,1 L0,1 Z\"/></ResourceDictionary></FixedPage.Resources>";
    // Each use adds at least the four corners of the figure, so 80 uses need 320 points or more,
    // above the 300 allowed below, from a definition written once.
    for (int i = 0; i < 80; ++i) resource += "<Path Data=\"{StaticResource G}\"/>";
    resource += "</FixedPage>";
    struct row {
        std::string text;
        int code;
    } rows[] = {
        {"<svg><path d=\"M0 0 " + curve + curve + "\"/></svg>", RUVO_OK},
        {"<svg><path d=\"M0 0 " + curve + curve + curve + curve + "\"/></svg>", RUVO_ERROR_OUT_OF_RANGE},
        {"<svg>" + circle + circle + "</svg>", RUVO_OK},
        {"<svg>" + circle + circle + circle + "</svg>", RUVO_ERROR_OUT_OF_RANGE},
        {resource, RUVO_ERROR_OUT_OF_RANGE},
    };
    for (const row &r : rows) {
        importElementList list;
        startList(list);
        // A small budget keeps the files short. Two curves of 100 segments or two circles (204
        // points with the closing ones) fit into 300; four curves or three circles (306) do not.
        list.budget = importPointBudget(300);
        const size_t pens = penCount();
        EXPECT_EQ(importSVG(ctx, file("big.svg", r.text), list, nullptr, 0), r.code) << r.text.substr(0, 60);
        // For drawings that fit, the code is the whole check; the rest is about what a refused
        // import leaves behind.
        if (r.code == RUVO_OK) continue;
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list.first()->pointCount, 0u);
        EXPECT_EQ(penCount(), pens);
    }
}

// XPS packages written here with the toolkit's zip stream.
class XpsTest : public SvgTest {
  protected:
    wxString package(const std::string &name, const std::vector<std::pair<std::string, std::string>> &parts) {
        const wxString p = path(name);
        wxFFileOutputStream out(p);
        wxZipOutputStream zip(out);
        for (const auto &part : parts) {
            zip.PutNextEntry(wxString::FromUTF8(part.first.c_str()));
            zip.Write(part.second.data(), part.second.size());
        }
        // Closing the zip stream writes the central directory into the file stream, so it has to
        // come before the file is closed.
        zip.Close();
        out.Close();
        return p;
    }
    // The counterpart of importText for a package already on disk.
    int importPackage(const wxString &p, importElementList &list) {
        startList(list);
        return importXPS(ctx, p, list, nullptr, 0);
    }
};

TEST_F(XpsTest, PagesTransformsAndResources) {
    const std::string page = R"(<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="816" Height="1056">
      <FixedPage.Resources><ResourceDictionary Source="/Resources/d.dict"/></FixedPage.Resources>
      <Path RenderTransform="1,0,0,1,10,20" Data="M0,0 L1,0" Stroke="#FFFF0000"/>
      <Canvas RenderTransform="2,0,0,2,0,0"><Path Data="{StaticResource G1}" Stroke="#80FF0000"/></Canvas>
      <Glyphs UnicodeString="x"/>
    </FixedPage>)";
    const std::string dict =
        R"(<ResourceDictionary xmlns="http://schemas.microsoft.com/xps/2005/06" xmlns:x="http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key">
      <PathGeometry x:Key="G1" Figures="F1 M0,0 L10,0 M0,5 L10,5"/><SolidColorBrush x:Key="b" Color="#000"/>
    </ResourceDictionary>)";
    const wxString p = package("a.xps", {{"Documents/1/Pages/1.fpage", page}, {"Resources/d.dict", dict}});
    importElementList list;
    ASSERT_EQ(importPackage(p, list), RUVO_OK);  // silent: flat, no colour separation
    const auto parts = polylines(list.first());
    // One run from the first path and two from the referenced figures, whose second M starts a new
    // one. The glyphs add none.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NEAR(parts[0].p[0].first, 10 * PX, 1e-9);
    EXPECT_NEAR(parts[0].p[0].second, -20 * PX, 1e-9);
    EXPECT_NEAR(parts[0].p[1].first, 11 * PX, 1e-9);
    // The canvas scale applies to the referenced figures, kept apart.
    EXPECT_NEAR(parts[1].p[1].first, 20 * PX, 1e-9);
    // The second figure lies at y = 5; the canvas doubles it to 10 and the mirroring makes it
    // negative.
    EXPECT_NEAR(parts[2].p[0].second, -10 * PX, 1e-9);
    int32_t kind = 0;
    wxString source;
    svgImportParams stored{};
    ASSERT_EQ(dynamic_cast<entityPrimary *>(list.first())->getImportSource(&kind, &source, &stored, sizeof stored),
              RUVO_OK);
    EXPECT_EQ(kind, IMPORT_KIND_XPS);

    // Colour separation: both paths are red (alpha dropped).
    importOptions().svgSeparateByColour = 1;
    importDialogs().svgImport = [](wxWindow *, bool, engineInitData *) {};
    ctx.silent = false;
    importElementList separated;
    ASSERT_EQ(importPackage(p, separated), RUVO_OK);
    const auto kids = children(resultGroup(separated));
    // The strokes #FFFF0000 and #80FF0000 differ in alpha alone, so both paths share one element.
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(penColour(kids[0]), 0x0000FFu);
    EXPECT_EQ(polylines(kids[0]).size(), 3u);
}

TEST_F(XpsTest, InlineDictionariesUtf16PartsAndBadPackages) {
    const std::string page8 = R"(<FixedPage><FixedPage.Resources><ResourceDictionary>
        <PathGeometry x:Key="G" Figures="M0,0 L96,0"/></ResourceDictionary></FixedPage.Resources>
        <Path Data="{StaticResource G}"/></FixedPage>)";
    std::string page16 = "\xFF\xFE";
    for (char c : page8) page16 += std::string{c, '\0'};
    for (const std::string &page : {page8, page16}) {
        importElementList list;
        ASSERT_EQ(importPackage(package("b.xps", {{"Documents/1/Pages/1.fpage", page}}), list), RUVO_OK);
        ASSERT_EQ(list.first()->pointCount, 2u);
        EXPECT_NEAR(list.first()->geometry[1].x, 25.4, 1e-9);
    }
    // A single page file with an inline dictionary, read as a drawing.
    importElementList single;
    startList(single);
    // Read as a drawing, the page comes back inside a group, unlike the package above, whose first
    // element holds the points itself.
    ASSERT_EQ(importSVG(ctx, file("p.fpage", page8), single, nullptr, 0), RUVO_OK);
    EXPECT_EQ(children(resultGroup(single))[0]->pointCount, 2u);

    importElementList list;
    // A valid zip that has no page in it gives the same code as a file that is no zip at all.
    EXPECT_EQ(importPackage(package("c.xps", {{"other", "x"}}), list), RUVO_ERROR_READ_FILE);
    importElementList none;
    EXPECT_EQ(importPackage(file("d.xps", "not a zip"), none), RUVO_ERROR_READ_FILE);

    // An entry that claims 4 GB: sizes patched in the local and central headers.
    wxString p = package("e.xps", {{"Documents/1/Pages/1.fpage", page8}});
    std::string bytes = readAll(p);
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const bool local = bytes.compare(i, 4, "PK\x03\x04") == 0, central = bytes.compare(i, 4, "PK\x01\x02") == 0;
        if (!local && !central) continue;
        // The uncompressed size is 22 bytes into a local header and 24 into a central one. Both
        // are changed so that the two agree, and the replacement has the same length, so the
        // offsets stored in the package stay right.
        const size_t at = i + (local ? 22 : 24);
        if (at + 4 <= bytes.size()) bytes.replace(at, 4, "\xF0\xFF\xFF\xFF", 4);
    }
    importElementList huge;
    const int code = importPackage(file("e.xps", bytes), huge);
    // Which code comes back depends on whether the size limit or the zip reader stops first.
    // Either is accepted, as long as no points were made.
    EXPECT_TRUE(code == RUVO_ERROR_OUT_OF_RANGE || code == RUVO_ERROR_READ_FILE) << code;
    EXPECT_EQ(huge.first()->pointCount, 0u);
}

// Embedded pictures are not read: one error box per import, however many
// paths fill with one, and the rest of the page still comes in.
TEST_F(XpsTest, ImageBrushesWarnOncePerImport) {
    const std::string page = R"(<FixedPage>
      <Path Data="M0,0 L10,0"><Path.Fill><ImageBrush ImageSource="/Resources/a.png" Viewbox="0,0,1,1"/></Path.Fill></Path>
      <Canvas><Path Data="M0,5 L10,5"><Path.Fill><Path.Fill><ImageBrush ImageSource="/b.png"/></Path.Fill></Path.Fill></Path></Canvas>
      <Path Data="M0,9 L10,9"><ImageBrush ImageSource="/c.png"/></Path>
    </FixedPage>)";
    const std::string noPicture = R"(<FixedPage>
      <Path Data="M0,0 L10,0"><Path.Fill><ImageBrush Viewbox="0,0,1,1"/><SolidColorBrush Color="#f00"/></Path.Fill></Path>
      <Canvas><ImageBrush ImageSource="/a.png"/></Canvas>
    </FixedPage>)";
    const wxString withPictures = package("i.xps", {{"Documents/1/Pages/1.fpage", page}});
    const wxString without = package("n.xps", {{"Documents/1/Pages/1.fpage", noPicture}});
    // Takes the boxes from here to the end of the test, so the counts below start at 0.
    skrvtest::MessageBoxRecorder boxes;
    for (int run = 0; run < 2; ++run) {
        importElementList list;
        ASSERT_EQ(importPackage(withPictures, list), RUVO_OK);
        EXPECT_EQ(polylines(list.first()).size(), 3u);
        // The recorder adds up over both runs: 1 after the first and 2 after the second. Three
        // pictures in a page still make one box, and the next import warns again.
        ASSERT_EQ(boxes.count(), size_t(run + 1));
    }
    const auto calls = boxes.calls();
    EXPECT_EQ(calls[0].message,
              "At least one embedded image could not be loaded successfully, the imported data may be incomplete!");
    EXPECT_EQ(calls[0].caption, "Error");
    EXPECT_EQ(calls[0].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_TRUE(calls[0].shown);

    importElementList plain;
    ASSERT_EQ(importPackage(without, plain), RUVO_OK);
    // Still 2: a brush that names no picture does not warn, and neither does one that stands in a
    // canvas outside a path.
    EXPECT_EQ(boxes.count(), 2u);

    // An engine that allows no boxes only logs it.
    engineInitData quiet;
    // The engine is a local object while ctx belongs to the fixture, so the pointer is taken out
    // again after the import.
    ctx.engine = &quiet;
    importElementList list;
    ASSERT_EQ(importPackage(withPictures, list), RUVO_OK);
    ctx.engine = nullptr;
    ASSERT_EQ(boxes.count(), 3u);
    // The message still reaches the recorder as a third call, marked as not shown.
    EXPECT_FALSE(boxes.calls()[2].shown);
}

// Texts are not made into outlines: the user hears in one warning how many
// stayed out, and a drawing without text says nothing.
TEST_F(SvgTest, TextsLeftOutAreCountedInOneWarning) {
    const std::string drawing = R"(<svg width="100mm" height="50mm" viewBox="0 0 100 50">
        <rect x="10" y="10" width="40" height="20"/>
        <text x="10" y="45">Part <tspan>A-17</tspan></text>
        <g><text x="60" y="45">Rev 2</text><circle cx="70" cy="20" r="5"/></g>
        <text x="60" y="10">Lot</text>
      </svg>)";
    importElementList list;
    ASSERT_EQ(importText(drawing, list), RUVO_OK);
    // The rectangle and the circle, the latter from the same group as one of the texts: leaving
    // out a text does not drop its neighbours.
    EXPECT_EQ(polylines(children(resultGroup(list))[0]).size(), 2u);
    // The tspan counts as part of its text, and the text inside the group counts too, which makes
    // 3 in one box.
    ASSERT_EQ(warnings.count(), 1u);
    EXPECT_EQ(warnings.calls()[0].message, "3 texts of the file were not imported.");
    EXPECT_EQ(warnings.calls()[0].caption, "Warning");
    EXPECT_TRUE(warnings.calls()[0].style & wxICON_WARNING);
    // One text, in a page of an XPS package as glyphs.
    importElementList one;
    ASSERT_EQ(importText(R"(<svg><text>only</text><line x1="0" y1="0" x2="1" y2="1"/></svg>)", one), RUVO_OK);
    ASSERT_EQ(warnings.count(), 2u);
    // One text has its own wording in the singular. The recorder belongs to the fixture, so the
    // counts go on from the drawing before.
    EXPECT_EQ(warnings.calls()[1].message, "1 text of the file was not imported.");
    importElementList page;
    ASSERT_EQ(importText(R"(<FixedPage><Glyphs UnicodeString="x"/><Path Data="M0,0 L1,1"/></FixedPage>)", page,
                         "page.fpage"),
              RUVO_OK);
    ASSERT_EQ(warnings.count(), 3u);
    EXPECT_EQ(warnings.calls()[2].message, "1 text of the file was not imported.");
    importElementList none;
    ASSERT_EQ(importText(R"(<svg><rect width="1" height="1"/></svg>)", none), RUVO_OK);
    // Unchanged from the import before, so a drawing without texts raised no box.
    EXPECT_EQ(warnings.count(), 3u);
}
