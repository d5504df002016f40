// Gerber RS-274X: the parser's commands, aperture macros and the outlines
// an import draws, on small files of known geometry, and hostile files.
#include <cmath>
#include <string>

#include "import/gerber/gerber.h"
#include "import/gerber/gerberMacro.h"
#include "import/gerber/gerberParser.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"

using namespace importtest;

namespace {

const char *HEADER = "%FSLAX36Y36*%\n%MOMM*%\n";

int parseText(gerberParser &p, const std::string &text) { return p.parse(text.data(), uint32_t(text.size())); }

std::vector<int> kinds(const gerberPrimitiveList &list) {
    std::vector<int> out;
    for (const gerberPrimitive &p : list) out.push_back(p.kind);
    return out;
}

struct xyf {
    double x, y, z;
    uint32_t flags;
};

// The polylines of an element, each as its points.
std::vector<std::vector<xyf>> polylines(const entityBase *e) {
    std::vector<std::vector<xyf>> out(1);
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const drvx_point &q = e->geometry[i];
        out.back().push_back({q.x, q.y, q.z, q.flags});
        if (q.flags & DRVX_POINT_LAST) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// Signed area by the shoelace formula.
double area(const std::vector<xyf> &p) {
    double a = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) a += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    return a / 2;
}

}  // namespace

class GerberTest : public ImportTest {
  protected:
    int import(const std::string &text, importElementList &list) {
        startList(list);
        bool centre = true;
        const int r = importGerber(file("board.gbr", text), list, &centre);
        EXPECT_EQ(centre, r != RUVO_OK);
        if (r != RUVO_OK) {
            EXPECT_EQ(list.first()->pointCount, 0u) << "a failed import leaves no points";
        }
        return r;
    }
    // The file with the header in front and M02 behind.
    int importBody(const std::string &body, importElementList &list) {
        return import(std::string(HEADER) + body + "M02*\n", list);
    }
};

TEST(GerberSniff, TheFirstCommandOrFormatAndUnitsTellABoardFile) {
    struct row {
        const char *text;
        int code;
    } rows[] = {
        {"%fslax24y24*%\n%moin*%\nd10*\nm02*", RUVO_OK},
        {"%fslax36y36*%%momm*%g75*", RUVO_OK},
        {"x0y0d02*\n%fslax24y24*%\n", RUVO_ERROR_UNKNOWN_FORMAT},  // neither the first command nor both
        {"x0y0d02*\n%fslax24y24*%\n%momm*%", RUVO_OK},
        {"", RUVO_ERROR_UNKNOWN_FORMAT},
        // The first command alone tells a board file.
        {"\n \r\n%tf.filefunction,copper,l1,top*%\n", RUVO_OK},
        {"%add10c,0.010*%\n", RUVO_OK},
        {"g04 any words*\n", RUVO_OK},
        {"g75*\ng70*\n", RUVO_OK},
        {"g54d10*\n", RUVO_OK},
        // Machine programs begin alike but are none.
        {"%\ng90 g21\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"g04 p100\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"g01 x10 y10\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"%fs no star%", RUVO_ERROR_UNKNOWN_FORMAT},
    };
    for (const row &r : rows) EXPECT_EQ(sniffGerber(r.text), r.code) << r.text;
    EXPECT_EQ(sniffGerber(nullptr), RUVO_ERROR_READ_FILE);
}

TEST_F(GerberTest, TheDispatcherRecognisesAFileWithoutArcsByContent) {
    int code = 0;
    bool centre = true;
    const std::string text = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,1*%\nD10*\nX100000Y100000D03*\nM02*\n";
    entityBase *e = importFile("pads", file("pads.txt", text), project, false, false, false, nullptr, true, &code,
                               nullptr, &centre);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(centre);
    EXPECT_EQ(e->pointCount, 51u);
    EXPECT_NEAR(e->geometry[0].x, 10.0, 1e-6);
    // A failing file leaves the project as it was; a board file that
    // fails is not taken for a file of unknown format.
    const size_t before = root()->children.size();
    e = importFile("bad", file("bad.gbr", text.substr(0, text.size() - 12) + "D1000*\nM02*\n"), project, false, false,
                   false, nullptr, true, &code, nullptr, &centre);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(code, RUVO_ERROR_UNSUPPORTED_VARIANT);
    EXPECT_EQ(root()->children.size(), before);
}

TEST(GerberParser, CoordinatesFormatsAndUnits) {
    struct row {
        const char *text;
        double x, y;
    } rows[] = {
        {"X1000000Y0D02*M02*", 25.4, 0},  // default format 6.6, inch
        {"%FSTAX24Y24*%%MOMM*%X15Y0D02*M02*", 15, 0},
        {"%FSLAX24Y24*%%MOMM*%X15Y0D02*M02*", 0.0015, 0},
        {"%FSLAX24Y24*%%MOMM*%X1.5Y-2.25D02*M02*", 1.5, -2.25},
        {"%FSLAX24Y24*%%MOIN*%X10000Y-5000D02*M02*", 25.4, -12.7},
        {"%FSLAX24Y24*%G71*X10000D02*M02*", 1, 0},
    };
    for (const row &r : rows) {
        gerberParser p;
        ASSERT_EQ(parseText(p, r.text), RUVO_OK) << r.text;
        ASSERT_EQ(p.levels().size(), 1u) << r.text;
        EXPECT_NEAR(p.levels()[0]->currentX, r.x, 1e-12) << r.text;
        EXPECT_NEAR(p.levels()[0]->currentY, r.y, 1e-12) << r.text;
    }
}

TEST(GerberParser, CommandsAndLevels) {
    gerberParser p;
    // Two draws to one point append once.
    ASSERT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%%ADD10C,0.1*%D10*X0Y0D02*X10000D01*X10000D01*M02*"), RUVO_OK);
    EXPECT_EQ(kinds(p.levels()[0]->primitives),
              (std::vector<int>{GERBER_SELECT_APERTURE, GERBER_MOVE_TO, GERBER_LINE_TO, GERBER_STROKE_END}));
    // An open region contour is closed with a warning.
    p.reset();
    ASSERT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%G36*X0Y0D02*X10000D01*Y10000D01*G37*M02*"), RUVO_OK);
    EXPECT_EQ(kinds(p.levels()[0]->primitives),
              (std::vector<int>{GERBER_REGION_BEGIN, GERBER_MOVE_TO, GERBER_LINE_TO, GERBER_LINE_TO, GERBER_CLOSE,
                                GERBER_FILLED_END, GERBER_REGION_END}));
    // LP followed by LN opens one level; a D code between two LP opens another.
    p.reset();
    ASSERT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%%LPC*%%LNtop*%X1Y1*%LPD*%D02*%LPC*%M02*"), RUVO_OK);
    ASSERT_EQ(p.levels().size(), 2u);
    EXPECT_EQ(p.levels()[0]->name, "top");
    EXPECT_EQ(p.levels()[0]->polarity, 0);
    EXPECT_EQ(p.levels()[1]->polarity, 1);
    // Nothing after M02 is read.
    p.reset();
    EXPECT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%X0Y0D02*M02*G99*garbage%"), RUVO_OK);
    // A second definition of D10 and D1000 stop the parse.
    p.reset();
    EXPECT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%%ADD10C,1*%%ADD10C,2*%M02*"), RUVO_ERROR_UNKNOWN_FORMAT);
    p.reset();
    EXPECT_EQ(parseText(p, "%FSLAX24Y24*%%MOMM*%D1000*M02*"), RUVO_ERROR_UNKNOWN_FORMAT);
}

TEST(GerberParser, AnArcEndingAtItsStartByQuadrantMode) {
    struct row {
        const char *mode;
        const char *direction;
        double sweep;
    } rows[] = {{"G75", "G02", -360}, {"G75", "G03", 360}, {"G74", "G02", 0}, {"G74", "G03", 0}};
    for (const row &r : rows) {
        gerberParser p;
        const std::string text = std::string("%FSLAX24Y24*%%MOMM*%%ADD10C,0.1*%D10*X10000Y0D02*") + r.mode + "*" +
                                 r.direction + "*X10000Y0I-10000J0D01*M02*";
        ASSERT_EQ(parseText(p, text), RUVO_OK) << text;
        const gerberPrimitive *arc = nullptr;
        for (const gerberPrimitive &q : p.levels()[0]->primitives)
            if (q.kind == GERBER_ARC) arc = &q;
        ASSERT_NE(arc, nullptr) << text;
        EXPECT_NEAR(std::fabs(arc->sweep), std::fabs(r.sweep), 1e-9) << text;
        if (r.sweep != 0) {
            EXPECT_EQ(arc->sweep > 0, r.sweep > 0) << text;
        }
    }
}

TEST(GerberMacro, ExpressionsExposureAndVariables) {
    gerberPrimitiveList out;
    // An inch macro: the circle of diameter $1 = 0.1 is 2.54 mm.
    gerberMacro inch("C");
    const std::string circle = "1,1,$1,0,0*";
    ASSERT_EQ(inch.parse(circle.data(), uint32_t(circle.size()), true), RUVO_OK);
    ASSERT_EQ(inch.evaluate({0.1}, &out), RUVO_OK);
    ASSERT_EQ(kinds(out), (std::vector<int>{GERBER_CIRCLE, GERBER_FILLED_END}));
    EXPECT_NEAR(out[0].width, 2.54, 1e-12);
    // Exposure 2 toggles: off, then on again.
    gerberMacro toggle("T");
    const std::string two = "1,2,1,0,0*1,2,1,0,0*";
    ASSERT_EQ(toggle.parse(two.data(), uint32_t(two.size()), false), RUVO_OK);
    ASSERT_EQ(toggle.evaluate({}, &out), RUVO_OK);
    EXPECT_EQ(kinds(out), (std::vector<int>{GERBER_CIRCLE, GERBER_FILLED_END_OFF, GERBER_CIRCLE, GERBER_FILLED_END}));
    // x and X multiply alike, precedence holds, $3 of two parameters is 0,
    // and defining $5 grows the table with zeros.
    gerberMacro arith("A");
    const std::string body = "$5=$1x2+$2X3-$3*$4=$5/2*1,1,$4+(1-$3)x-1,$5,0*";
    ASSERT_EQ(arith.parse(body.data(), uint32_t(body.size()), false), RUVO_OK);
    ASSERT_EQ(arith.evaluate({1, 2}, &out), RUVO_OK);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, 8.0, 1e-12);            // $5 = 1*2 + 2*3 - 0
    EXPECT_NEAR(out[0].width, 4.0 - 1.0, 1e-12);  // $4 = 4, plus (1 - 0) * -1
    // A body without its final "*" and an empty body are invalid.
    gerberMacro bad("B");
    EXPECT_EQ(bad.parse("1,1,1", 5, false), 0);
    EXPECT_EQ(bad.parse("  ", 2, false), 0);
}

TEST(GerberMacro, OutlinesRunCounterClockwiseAndMoireCrossesTurn) {
    gerberPrimitiveList out;
    gerberMacro clockwise("O");
    const std::string outline = "4,1,4,0,0,0,1,1,1,1,0,0,0,0*";
    ASSERT_EQ(clockwise.parse(outline.data(), uint32_t(outline.size()), false), RUVO_OK);
    ASSERT_EQ(clockwise.evaluate({}, &out), RUVO_OK);
    std::vector<xyf> ring;
    for (const gerberPrimitive &q : out)
        if (q.kind == GERBER_MOVE_TO || q.kind == GERBER_LINE_TO) ring.push_back({q.x, q.y, 0, 0});
    ring.push_back(ring.front());
    EXPECT_NEAR(area(ring), 1.0, 1e-12);

    auto bars = [](double rotation) {
        gerberMacro m("M");
        const std::string body = "6,0,0,5,0.5,0.5,0,0.2,6," + std::to_string(rotation) + "*";
        gerberPrimitiveList list;
        EXPECT_EQ(m.parse(body.data(), uint32_t(body.size()), false), RUVO_OK);
        EXPECT_EQ(m.evaluate({}, &list), RUVO_OK);
        std::vector<std::pair<long, long>> corners;
        for (const gerberPrimitive &q : list)
            if (q.kind == GERBER_MOVE_TO || q.kind == GERBER_LINE_TO)
                corners.push_back({std::lround(q.x * 1e6), std::lround(q.y * 1e6)});
        std::sort(corners.begin(), corners.end());
        return corners;
    };
    EXPECT_EQ(bars(0), bars(90));
}

TEST(GerberMacro, HostileBodiesGiveCodes) {
    struct row {
        std::string body;
        int parse, evaluate;
    } rows[] = {
        {"1,1," + std::string(10000, '(') + "1" + std::string(10000, ')') + ",0,0*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"1,1,$10000,0,0*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"$0=1*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"4,1,-3,0,0*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"4,1,100000,0,0*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"4,1,3,0,0,1,0*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
        {"5,1,2,0,0,1,0*", RUVO_OK, RUVO_ERROR_UNKNOWN_FORMAT},
        {"6,0,0,5,0,0.5,3,0.2,6,0*", RUVO_OK, RUVO_ERROR_UNKNOWN_FORMAT},
        {"6,0,0,5,0.5,0.5,100000,0.2,6,0*", RUVO_OK, RUVO_ERROR_UNKNOWN_FORMAT},
        {"1,1,1/$1,0,0*", RUVO_OK, RUVO_ERROR_INVALID_INPUT},
        {"1,1,1" + std::string(400, '0') + ",0,0*", RUVO_OK, RUVO_ERROR_INVALID_INPUT},
    };
    for (const row &r : rows) {
        gerberMacro m("H");
        ASSERT_EQ(m.parse(r.body.data(), uint32_t(r.body.size()), false), r.parse) << r.body.substr(0, 40);
        gerberPrimitiveList out;
        if (r.parse == RUVO_OK) {
            EXPECT_EQ(m.evaluate({0}, &out), r.evaluate) << r.body.substr(0, 40);
        }
    }
    // A long chain of operators counts as depth as well.
    std::string chain = "1,1";
    for (int i = 0; i < 5000; ++i) chain += i ? "+1" : ",1";
    chain += ",0,0*";
    gerberMacro m("L");
    EXPECT_EQ(m.parse(chain.data(), uint32_t(chain.size()), false), RUVO_ERROR_UNKNOWN_FORMAT);
}

TEST_F(GerberTest, FlashesDrawTheirApertureOutlines) {
    // A 1 mm round flash at (10, 10).
    importElementList round;
    ASSERT_EQ(importBody("%ADD10C,1*%\nD10*\nX10000000Y10000000D03*\n", round), RUVO_OK);
    const auto all = polylines(round.first());
    ASSERT_EQ(all.size(), 1u);
    const auto &p = all[0];
    ASSERT_EQ(p.size(), 51u);
    EXPECT_NEAR(p[0].x, 10.0, 1e-6);
    EXPECT_NEAR(p[0].y, 10.5, 1e-6);
    for (size_t i = 0; i + 1 < p.size(); ++i) EXPECT_FALSE(p[i].flags & DRVX_POINT_LAST);
    EXPECT_TRUE(p.back().flags & DRVX_POINT_LAST);
    EXPECT_NEAR(-area(p), M_PI * 0.25, 0.01);  // clockwise from the top
    // A rectangle: five points, the fifth equal to the first, area w * h.
    importElementList rect;
    ASSERT_EQ(importBody("%ADD11R,2X1*%\nD11*\nX5000000Y0D03*\n", rect), RUVO_OK);
    const auto rects = polylines(rect.first());
    ASSERT_EQ(rects.size(), 1u);
    const auto &r = rects[0];
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0].x, 4.0, 1e-12);
    EXPECT_NEAR(r[0].y, -0.5, 1e-12);
    EXPECT_NEAR(area(r), 2.0, 1e-12);
    // Holes come out as outlines of their own.
    importElementList holed;
    ASSERT_EQ(importBody("%ADD12R,4X4X1X2*%\n%ADD13C,4X1*%\nD12*\nX0Y0D03*\nD13*X10000000Y0D03*\n", holed), RUVO_OK);
    const auto lines = polylines(holed.first());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(std::fabs(area(lines[0])), 16.0, 1e-9);
    EXPECT_NEAR(std::fabs(area(lines[1])), 2.0, 1e-9);
    EXPECT_NEAR(std::fabs(area(lines[3])), M_PI * 0.25, M_PI * 0.01);  // chords within 0.01 mm
    // Obround and polygon apertures.
    importElementList shapes;
    ASSERT_EQ(importBody("%ADD14O,3X1*%\n%ADD15P,2X6X30*%\nD14*\nX0Y0D03*\nD15*\nX5000000Y0D03*\n", shapes), RUVO_OK);
    const auto s = polylines(shapes.first());
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(area(s[0]), 2 * 1 + M_PI * 0.25, M_PI * 0.01);
    EXPECT_NEAR(area(s[1]), 3 * std::sqrt(3.0) / 2, 1e-9);  // hexagon of radius 1
}

TEST_F(GerberTest, TracksRegionsAndArcs) {
    // A wide track gives only its centre line.
    importElementList track;
    ASSERT_EQ(importBody("%ADD10C,2*%\nD10*\nX0Y0D02*\nX10000000Y0D01*\n", track), RUVO_OK);
    expectPoints(track.first(), {{0, 0, 0, 0}, {10, 0, 0, DRVX_POINT_LAST}});
    // A region: a square of 10 mm.
    importElementList region;
    ASSERT_EQ(importBody("G36*\nX0Y0D02*\nX10000000D01*\nY10000000D01*\nX0D01*\nY0D01*\nG37*\n", region), RUVO_OK);
    const auto sq = polylines(region.first());
    ASSERT_EQ(sq.size(), 1u);
    EXPECT_NEAR(area(sq[0]), 100.0, 1e-9);
    // A region of a half disc, its arc in multi- and in single-quadrant mode
    // (the latter as two quarter arcs).
    const char *halfDiscs[] = {
        "G75*\nG36*\nX10000000Y0D02*\nG03*\nX-10000000Y0I-10000000J0D01*\nG01*\nX10000000D01*\nG37*\n",
        "G74*\nG36*\nX10000000Y0D02*\nG03*\nX0Y10000000I10000000J0D01*\nX-10000000Y0I0J10000000D01*\nG01*\n"
        "X10000000D01*\nG37*\n",
    };
    for (const char *body : halfDiscs) {
        importElementList half;
        ASSERT_EQ(importBody(body, half), RUVO_OK) << body;
        const auto h = polylines(half.first());
        ASSERT_EQ(h.size(), 1u) << body;
        EXPECT_NEAR(area(h[0]), M_PI * 50, 0.2 * 10) << body;
        size_t onArc = 0;
        for (size_t i = 0; i + 1 < h[0].size(); ++i) {
            const double r0 = std::hypot(h[0][i].x, h[0][i].y);
            if (h[0][i].y < 1e-9) continue;
            ++onArc;
            EXPECT_NEAR(r0, 10.0, 1e-9) << body;
            // Chords stay within a hundredth of a millimetre of the arc.
            const double mx = (h[0][i].x + h[0][i + 1].x) / 2, my = (h[0][i].y + h[0][i + 1].y) / 2;
            if (h[0][i + 1].y > 1e-9 || std::fabs(h[0][i + 1].x) > 9.999) {
                EXPECT_LE(10.0 - std::hypot(mx, my), 0.01 + 1e-9) << body;
            }
        }
        EXPECT_GE(onArc, 8u) << body;
    }
    // A small arc still gets four chords per quarter turn.
    importElementList small;
    ASSERT_EQ(importBody("G75*\n%ADD10C,0.1*%\nD10*\nX1000Y0D02*\nG03*\nX0Y1000I-1000J0D01*\n", small), RUVO_OK);
    EXPECT_EQ(small.first()->pointCount, 5u);
}

TEST_F(GerberTest, MacroAperturesStepAndRepeatAndLevels) {
    // A macro of a centre-line rectangle sized by expressions, and a thermal.
    importElementList macro;
    ASSERT_EQ(importBody("%AMBOX*\n21,1,$1x2,$2+0.5,0,0,0*%\n%AMTH*7,0,0,4,3,0.5,0*%\n%ADD20BOX,1.5X0.5*%\n"
                         "%ADD21TH*%\nD20*\nX0Y0D03*\nD21*\nX10000000Y0D03*\n",
                         macro),
              RUVO_OK);
    const auto m = polylines(macro.first());
    ASSERT_EQ(m.size(), 5u);
    EXPECT_NEAR(std::fabs(area(m[0])), 3.0 * 1.0, 1e-9);
    double thermal = 0;
    for (size_t i = 1; i < 5; ++i) thermal += area(m[i]);
    EXPECT_NEAR(thermal, M_PI * (4 - 2.25) - 4 * 0.5 * 0.5, 0.05);  // ring minus the gaps

    // A 3 x 2 panel of one pad at steps of 20 and 15 mm.
    importElementList panel;
    ASSERT_EQ(importBody("%ADD10R,2X2*%\n%SRX3Y2I20J15*%\nD10*\nX1000000Y1000000D03*\n%SR*%\n", panel), RUVO_OK);
    const auto pads = polylines(panel.first());
    ASSERT_EQ(pads.size(), 6u);
    std::vector<std::pair<double, double>> centres;
    for (const auto &pad : pads) centres.push_back({(pad[0].x + pad[2].x) / 2, (pad[0].y + pad[2].y) / 2});
    std::sort(centres.begin(), centres.end());
    const std::vector<std::pair<double, double>> want = {{1, 1}, {1, 16}, {21, 1}, {21, 16}, {41, 1}, {41, 16}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(centres[i].first, want[i].first, 1e-9);
        EXPECT_NEAR(centres[i].second, want[i].second, 1e-9);
    }

    // A flash in a second level uses the aperture of the first; a path
    // open at a level change ends there and the next draw starts anew.
    importElementList levels;
    ASSERT_EQ(importBody("%ADD10C,1*%\nD10*\nX0Y0D02*\nX5000000D01*\n%LPC*%\nX5000000Y5000000D01*\n"
                         "X10000000Y10000000D03*\n",
                         levels),
              RUVO_OK);
    const auto l = polylines(levels.first());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].size(), 2u);
    ASSERT_EQ(l[1].size(), 2u);
    EXPECT_NEAR(l[1][0].x, 5.0, 1e-12);
    EXPECT_NEAR(l[1][0].y, 0.0, 1e-12);
    EXPECT_EQ(l[2].size(), 51u);
}

// A command that cannot be read ends the parse: what came before it is
// imported (the pad flashed before the fault), and a file in which nothing
// was drawn before it fails with the fault's code. A fault in the first
// command is no board file at all (25); a later one is a board this reader
// cannot read (4107).
TEST_F(GerberTest, BrokenFilesKeepWhatCameBeforeTheirFault) {
    const std::string pad = "%ADD10C,1*%\nD10*\nX0Y0D03*\n";
    const uint32_t PAD = 51;  // the pad's points
    struct row {
        std::string text;
        int code;
        uint32_t points;
    } rows[] = {
        {std::string(HEADER) + pad, RUVO_OK, PAD},  // only the closing M02 missing
        {std::string(HEADER) + pad + "G04 a last comment*\n", RUVO_OK, PAD},
        {std::string(HEADER) + pad + "G04 a last comment", RUVO_OK, PAD},
        {"", RUVO_ERROR_READ_FILE, 0},
        {std::string(HEADER) + pad + "X100", RUVO_OK, PAD},
        {std::string(HEADER) + "%ADD10C,1", RUVO_ERROR_READ_FILE, 0},
        {std::string(HEADER) + "%AMX*1,1,1,0,0*", RUVO_ERROR_READ_FILE, 0},
        {std::string(HEADER) + pad + "G99*M02*", RUVO_OK, PAD},
        {std::string(HEADER) + "X0Y0D03*M02*", RUVO_ERROR_UNSUPPORTED_VARIANT, 0},  // a flash without aperture
        {std::string(HEADER) + "%ADD10P,1X1000000*%M02*", RUVO_ERROR_UNSUPPORTED_VARIANT, 0},
        {std::string(HEADER) + "%ADD10P,1X2*%M02*", RUVO_ERROR_UNSUPPORTED_VARIANT, 0},
        {std::string(HEADER) + "%LN" + std::string(300, 'n') + "*%M02*", RUVO_ERROR_UNSUPPORTED_VARIANT, 0},
        {std::string(HEADER) + "%AMP*5,1,2,0,0,1,0*%%ADD10P*%M02*", RUVO_ERROR_UNSUPPORTED_VARIANT, 0},
        // A macro beyond the limits is dropped; nothing names it.
        {std::string(HEADER) + "%AMD*" + std::string("1,1,") + std::string(10000, '(') + "1" + std::string(10000, ')') +
             ",0,0*%" + pad + "M02*",
         RUVO_OK, PAD},
        {std::string(HEADER) + "%AMZ*1,1,1/$1,0,0*%%ADD10Z,0*%M02*", RUVO_ERROR_INVALID_INPUT, 0},
        {"%FSLAX29Y29*%%MOMM*%M02*", RUVO_ERROR_INVALID_INPUT, 0},
        {"%FSLAX3Y36*%%MOMM*%M02*", RUVO_ERROR_INVALID_INPUT, 0},
        {std::string(HEADER) + pad + "XNaNY0D03*M02*", RUVO_OK, PAD},
        {std::string(HEADER) + pad + "X1234567890123456789012D03*M02*", RUVO_OK, PAD},
        {std::string(HEADER) + pad + "X1" + std::string(500, '0') + ".0D03*M02*", RUVO_OK, PAD},
        {std::string(HEADER) + "%SRX30000Y30000I1J1*%" + pad + "%SR*%M02*", RUVO_ERROR_OUT_OF_RANGE, 0},
        {std::string(HEADER) +
             "%SRX300Y300I1J1*%%ADD10C,1*%D10*G75*G03*X1000000000Y0D02*X1000000000Y0I-1000000000J0D01*"
             "%SR*%M02*",
         RUVO_ERROR_OUT_OF_RANGE, 0},
        {std::string(HEADER) + "%OFA0B0*%%SFA1B1*%%IR0*%%MIA0B0*%" + pad + "M02*", RUVO_OK, PAD},
        // A path named inside the file is never opened; the rest is imported.
        {std::string(HEADER) + "%IF/etc/passwd*%" + pad + "M02*", RUVO_OK, PAD},
        {std::string(HEADER) + "%IR45*%" + pad + "M02*", RUVO_OK, PAD},
        {std::string(HEADER) + "%SFA0B1*%" + pad + "M02*", RUVO_ERROR_INVALID_INPUT, 0},
        {std::string(HEADER) + "%SFA1B5000*%" + pad + "M02*", RUVO_ERROR_INVALID_INPUT, 0},
        // A curve whose size alone would make millions of points.
        {"%FSLAX23Y23*%%MOIN*%%AMTHERMAL*7,0,01,55555555555,0.8,0.1,45*%%ADD10THERMAL*%D10*X0Y0D03*M02*",
         RUVO_ERROR_OUT_OF_RANGE, 0},
        {std::string(HEADER) + "%ADD10C,0.1*%D10*G75*G03*X0Y0D02*X0Y0I30000000000000J0D01*M02*",
         RUVO_ERROR_OUT_OF_RANGE, 0},
        {std::string(HEADER) + "G91*X30000000000000D02*X30000000000000D02*M02*", RUVO_ERROR_INVALID_INPUT, 0},
        {"\xEF\xBB\xBF" + std::string(HEADER) + pad + "M02*", RUVO_ERROR_UNKNOWN_FORMAT, 0},
    };
    for (const row &r : rows) {
        importElementList list;
        EXPECT_EQ(import(r.text, list), r.code) << r.text.substr(0, 80);
        EXPECT_EQ(list.first()->pointCount, r.points) << r.text.substr(0, 80);
    }
}

TEST_F(GerberTest, TheTwoSquaresExample) {
    importElementList list;
    ASSERT_EQ(import("G04 Two squares, centre lines only*\n%FSLAX26Y26*%\n%MOMM*%\n%TF.Part,Other*%\n%ADD10C,0.010*%\n"
                     "D10*\nX0Y0D02*\nG01*\nX5000000Y0D01*\nY5000000D01*\nX0D01*\nY0D01*\nX6000000D02*\n"
                     "X11000000D01*\nY5000000D01*\nX6000000D01*\nY0D01*\nM02*\n",
                     list),
              RUVO_OK);
    const auto squares = polylines(list.first());
    ASSERT_EQ(squares.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(squares[i].size(), 5u);
        EXPECT_NEAR(area(squares[i]), 25.0, 1e-9);
        EXPECT_NEAR(squares[i][0].x, 6.0 * double(i), 1e-12);
        EXPECT_NEAR(squares[i][0].y, 0.0, 1e-12);
    }
}

// Boards as CAM programs write them, recognised by their content whatever
// their name: the usual first parameters, comments and attributes, blank
// lines in front, and comments whose words other formats' tests look for.
TEST_F(GerberTest, BoardsOfTheUsualCamProgramsAreRecognisedByContent) {
    const std::string pads = "%ADD10C,0.010*%\n%ADD11R,0.060X0.060*%\nG54D10*\nX1000Y1000D02*\nX2000Y1000D01*\n"
                             "G54D11*\nX3000Y3000D03*\nM02*\n";
    struct row {
        const char *name;
        std::string text;
    } rows[] = {
        {"inch23.gbr", "%FSLAX23Y23*%\n%MOIN*%\n" + pads},
        {"comment.gbr", "G04 Gerber output of the CAM station, display units inch*\n%FSLAX23Y23*%\n%MOIN*%\n%LPD*%\n" + pads},
        {"header.gbr", "G04 header section of the board*\n%FSLAX23Y23*%\n%MOIN*%\n" + pads},
        {"oneblock.gbr", "%FSLAX23Y23*MOIN*%\n" + pads},
        {"blank.gbr", "\n\n  \t\r\n%TF.GenerationSoftware,Station,1.0*%\n%TF.FileFunction,Copper,L1,Top*%\n%FSLAX23Y23*%\n"
                      "%MOIN*%\n" + pads},
        {"g70.gbr", "G75*\nG70*\n%OFA0B0*%\n%FSLAX23Y23*%\n%IPPOS*%\n%LPD*%\n" + pads},
        {"apertures.gbr", "%ADD10C,0.010*%\n%FSLAX23Y23*%\n%MOIN*%\n%ADD11R,0.060X0.060*%\nG54D10*\nX1000Y1000D02*\n"
                          "X2000Y1000D01*\nG54D11*\nX3000Y3000D03*\nM02*\n"},
        {"macro.gbr", "%AMOC8*\n5,1,8,0,0,1.08239X$1,22.5*\n%\n%FSLAX23Y23*%\n%MOIN*%\n" + pads},
    };
    for (const row &r : rows) {
        int code = 0;
        bool centre = true;
        entityBase *e = importFile("board", file(r.name, r.text), project, false, false, false, nullptr, true, &code,
                                   nullptr, &centre);
        ASSERT_EQ(code, RUVO_OK) << r.name;
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_FALSE(centre) << r.name;
        // The track (2 points) and the 1.524 mm square pad at (76.2, 76.2).
        const auto lines = polylines(e);
        ASSERT_EQ(lines.size(), 2u) << r.name;
        EXPECT_NEAR(lines[0][1].x, 50.8, 1e-9) << r.name;
        EXPECT_NEAR(area(lines[1]), 1.524 * 1.524, 1e-9) << r.name;
        EXPECT_NEAR(lines[1][0].x, 76.2 - 0.762, 1e-9) << r.name;
    }
}

// The image parameters and incremental coordinates of a small board: a
// track from (0, 0) to (4, 0) and a 2 x 1 mm pad at (10, 5), each row with
// the place the parameters give them.
TEST_F(GerberTest, ImageParametersAndIncrementalCoordinatesPlaceTheBoard) {
    const std::string apertures = "%ADD10C,0.1*%\n%ADD11R,2X1*%\n";
    const std::string absolute = "D10*\nX0Y0D02*\nX4000000Y0D01*\nD11*\nX10000000Y5000000D03*\nM02*\n";
    // The same board as steps from the last position.
    const std::string steps = "D10*\nX0Y0D02*\nX4000000D01*\nD11*\nX6000000Y5000000D03*\nM02*\n";
    struct row {
        const char *what;
        std::string text;
        double trackEnd[2];
        double pad[4];  // left, bottom, right, top
    } rows[] = {
        {"none", HEADER + apertures + absolute, {4, 0}, {9, 4.5, 11, 5.5}},
        {"offset", HEADER + std::string("%OFA1.0B-2.0*%\n") + apertures + absolute, {5, -2}, {10, 2.5, 12, 3.5}},
        {"offset as coordinates", HEADER + std::string("%OFA100000B0*%\n") + apertures + absolute, {5, 0},
         {10, 4.5, 12, 5.5}},  // format 5.5: 1 mm
        {"image offset", HEADER + std::string("%IOA1.0B2.0*%\n") + apertures + absolute, {5, 2}, {10, 6.5, 12, 7.5}},
        {"offset in inch", "%FSLAX36Y36*%%MOIN*%%OFA1.0B0*%%MOMM*%" + apertures + absolute, {29.4, 0},
         {34.4, 4.5, 36.4, 5.5}},
        {"scale", HEADER + std::string("%SFA2B3*%\n") + apertures + absolute, {8, 0}, {18, 13.5, 22, 16.5}},
        {"rotation 90", HEADER + std::string("%IR90*%\n") + apertures + absolute, {0, 4}, {-5.5, 9, -4.5, 11}},
        {"rotation 180", HEADER + std::string("%IR180*%\n") + apertures + absolute, {-4, 0}, {-11, -5.5, -9, -4.5}},
        {"rotation 270", HEADER + std::string("%IR270*%\n") + apertures + absolute, {0, -4}, {4.5, -11, 5.5, -9}},
        {"rotation -90", HEADER + std::string("%IR-90*%\n") + apertures + absolute, {0, -4}, {4.5, -11, 5.5, -9}},
        {"mirror A", HEADER + std::string("%MIA1B0*%\n") + apertures + absolute, {-4, 0}, {-11, 4.5, -9, 5.5}},
        {"mirror B", HEADER + std::string("%MIA0B1*%\n") + apertures + absolute, {4, 0}, {9, -5.5, 11, -4.5}},
        {"G91", HEADER + std::string("G91*\n") + apertures + steps, {4, 0}, {9, 4.5, 11, 5.5}},
        {"FS incremental", "%FSLIX36Y36*%\n%MOMM*%\n" + apertures + steps, {4, 0}, {9, 4.5, 11, 5.5}},
        {"G91 then G90", HEADER + std::string("G91*\nX1000000Y1000000D02*\nG90*\n") + apertures + absolute, {4, 0},
         {9, 4.5, 11, 5.5}},
        // Scaled and mirrored on the axes, then turned, then moved.
        {"all", HEADER + std::string("%SFA2B2*%%MIA0B1*%%IR90*%%OFA1.0B0*%\n") + apertures + absolute, {1, 8},
         {10, 18, 12, 22}},
    };
    for (const row &r : rows) {
        importElementList list;
        ASSERT_EQ(import(r.text, list), RUVO_OK) << r.what;
        const auto lines = polylines(list.first());
        ASSERT_EQ(lines.size(), 2u) << r.what;
        ASSERT_EQ(lines[0].size(), 2u) << r.what;
        EXPECT_NEAR(lines[0][1].x, r.trackEnd[0], 1e-9) << r.what;
        EXPECT_NEAR(lines[0][1].y, r.trackEnd[1], 1e-9) << r.what;
        double box[4] = {1e9, 1e9, -1e9, -1e9};
        for (const xyf &q : lines[1]) {
            box[0] = std::min(box[0], q.x);
            box[1] = std::min(box[1], q.y);
            box[2] = std::max(box[2], q.x);
            box[3] = std::max(box[3], q.y);
        }
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], r.pad[i], 1e-9) << r.what << " side " << i;
        EXPECT_NEAR(std::fabs(area(lines[1])), (r.pad[2] - r.pad[0]) * (r.pad[3] - r.pad[1]), 1e-9) << r.what;
    }
    // A scaled arc keeps its chords within the tolerance where it lands.
    importElementList arc;
    ASSERT_EQ(import(HEADER + std::string("%SFA100B100*%%ADD10C,0.1*%D10*G75*G03*X1000000Y0D02*"
                                          "X-1000000Y0I-1000000J0D01*M02*"),
                     arc),
              RUVO_OK);
    const auto half = polylines(arc.first());
    ASSERT_EQ(half.size(), 1u);
    for (size_t i = 0; i + 1 < half[0].size(); ++i) {
        const double mx = (half[0][i].x + half[0][i + 1].x) / 2, my = (half[0][i].y + half[0][i + 1].y) / 2;
        EXPECT_LE(100.0 - std::hypot(mx, my), GERBER_ARC_TOLERANCE + 1e-9);
    }
}

// A level of a hundred thousand draws holds its primitives in one block
// that grows past a megabyte into a mapping of its own: every draw is
// there, in file order, with its coordinates.
TEST(GerberParser, ALongLevelKeepsEveryDrawInOrder) {
    std::string text = std::string(HEADER) + "%ADD10C,0.1*%D10*X0Y0D02*";
    const int n = 100000;
    for (int i = 1; i <= n; ++i) text += "X" + std::to_string(i * 1000) + "Y" + std::to_string((i % 7) * 1000) + "D01*";
    text += "M02*";
    gerberParser p;
    ASSERT_EQ(parseText(p, text), RUVO_OK);
    ASSERT_EQ(p.levels().size(), 1u);
    const gerberPrimitiveList &list = p.levels()[0]->primitives;
    int draws = 0;
    bool inOrder = true;
    for (const gerberPrimitive &q : list)
        if (q.kind == GERBER_LINE_TO) {
            ++draws;
            inOrder = inOrder && q.x == draws * 1000 / 1e6 && q.y == (draws % 7) * 1000 / 1e6;
        }
    EXPECT_EQ(draws, n);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(list[0].kind, GERBER_SELECT_APERTURE);
}
