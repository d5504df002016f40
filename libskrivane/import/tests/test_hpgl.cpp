// HPGL: the plotter subset read into elements, and the design written back.
#include <cmath>

#include "elements/entitySliceGroup.h"
#include "import/text/hpgl.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"

using namespace importtest;

class HpglTest : public ImportTest {
  protected:
    int import(const std::string &text, importElementList &list, const hpglImportParams *blob = nullptr) {
        startList(list);
        std::string lower = text;
        for (char &c : lower) c = char(tolower(c));
        return importHPGL(ctx, path("drawing.plt"), lower.c_str(), list, blob);
    }
};

TEST_F(HpglTest, APenDownRunIsOnePolylineInMillimetres) {
    importElementList list;
    ASSERT_EQ(import("IN;SP1;PU0,0;PD100,0,100,100;PU;", list), RUVO_OK);
    ASSERT_EQ(list.size(), 1u);
    expectPoints(list.first(), {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, DRVX_POINT_LAST}});
    // The single element keeps its source for re-import, unit 0.01.
    auto *e = dynamic_cast<entityPrimary *>(list.first());
    int32_t kind = 0;
    wxString source;
    hpglImportParams stored{};
    ASSERT_EQ(e->getImportSource(&kind, &source, &stored, sizeof stored), RUVO_OK);
    EXPECT_EQ(kind, IMPORT_KIND_HPGL);
    EXPECT_EQ(source, path("drawing.plt"));
    EXPECT_DOUBLE_EQ(stored.unit, 0.01);
}

TEST_F(HpglTest, RelativeMovesRectanglesAndDots) {
    importElementList list;
    ASSERT_EQ(import("PU100,100;PD;PR100,0,0,100;PU;PA0,0;EA200,300;", list), RUVO_OK);
    const auto p = points(list.first());
    ASSERT_GE(p.size(), 3u);
    EXPECT_NEAR(p[1].x, 2, 1e-9);
    EXPECT_NEAR(p[2].y, 2, 1e-9);
    // The rectangle from (0,0) to (2,3) mm.
    expectPoints(list.first(), {{1, 1, 0, 0},
                                {2, 1, 0, 0},
                                {2, 2, 0, DRVX_POINT_LAST},
                                {0, 3, 0, 0},
                                {2, 3, 0, 0},
                                {2, 0, 0, 0},
                                {0, 0, 0, 0}});

    // A dot, then a polyline; a lone point behind the closed polyline is dropped.
    importElementList dots;
    ASSERT_EQ(import("PU300,300;PD;PU;PU0,0;PD100,0;PU;PA500,500;PD;PU;", dots), RUVO_OK);
    expectPoints(dots.first(), {{3, 3, 0, DRVX_POINT_LAST}, {0, 0, 0, 0}, {1, 0, 0, DRVX_POINT_LAST}});
}

TEST_F(HpglTest, CirclesKeepTheirSegmentCountWithinBounds) {
    struct row {
        const char *text;
        size_t points;
    } rows[] = {
        {"PU0,0;CI100;", 74},                                   // 72 segments: 73 on the circle and the closing point
        {"PU0,0;CI100,10;", 37},                                // 36 segments
        {"PU0,0;CI100,0;", 3602},                               // a zero chord angle no longer loops forever
        {"PU0,0;CI100,-5;", 3602},                              // nor does a negative one
        {"PU0,0;CI100,1e-30;", 3602}, {"PU0,0;CI100,180;", 5},  // at least four segments
    };
    for (const row &r : rows) {
        importElementList list;
        ASSERT_EQ(import(r.text, list), RUVO_OK) << r.text;
        EXPECT_EQ(list.first()->pointCount, r.points) << r.text;
        EXPECT_NEAR(list.first()->geometry[0].x, 1.0, 1e-9);
        EXPECT_TRUE(list.first()->geometry[list.first()->pointCount - 1].flags & DRVX_POINT_LAST);
    }
}

TEST_F(HpglTest, TheEndOfTheTextEndsTheLastCommandButNotANumberItStillNeeds) {
    importElementList a;
    ASSERT_EQ(import("SP1;PU0,0;PD10,10", a), RUVO_OK);
    expectPoints(a.first(), {{0, 0, 0, 0}, {0.1, 0.1, 0, 0}});
    importElementList b;
    EXPECT_EQ(import("SP1;PU0,0;PD10,", b), RUVO_ERROR_READ_FILE);
    importElementList c;
    EXPECT_EQ(import("SP1;PU0,0;PD10,nan;", c), RUVO_ERROR_INVALID_INPUT);
    importElementList d;
    EXPECT_EQ(import("SP1;PU0,0;CI", d), RUVO_ERROR_READ_FILE);
    hpglImportParams bad{0.0, 0, 0, 1, {}};
    importElementList e;
    EXPECT_EQ(import("SP1;PU0,0;PD1,1;", e, &bad), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(HpglTest, PensMakeElementsOfTheirOwnWhenSeparatedByColour) {
    importElementList list;
    ASSERT_EQ(import("IN;SP1;PU0,0;PD100,0;PU;SP3;PU0,0;PD0,100;PU;SP0;SP101;", list), RUVO_OK);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(penCount(), 3u);
    EXPECT_EQ(list.at(1)->record.pens[0], 2);
    EXPECT_EQ(list.at(1)->pointCount, 2u);
    // Two elements: no import source is stored.
    EXPECT_FALSE(dynamic_cast<entityPrimary *>(list.first())->hasImportSource);
}

// Written by hand from the plotter unit 0.025 mm: a 10 mm square at (5, 5),
// a triangle and a circle of radius 2 mm about (32, 10), as a drawing program
// writes them (pen select, PU/PD with absolute pairs, polylines split over
// several commands).
TEST_F(HpglTest, ADrawingProgramsFileReadsBackToItsGeometryWithinOnePlotterUnit) {
    const std::string text = file("drawing.hpgl",
                                  "IN;SP1;\nPU200,200;\nPD600,200;\nPD600,600,200,600;\nPD200,200;\nPU1000,0;"
                                  "PD1400,0,1200,400,1000,0;\nPU1200,400;\nPU1280,400;PD1280,400;CI80;PU;\n")
                                 .ToStdString();
    hpglImportParams unit{0.025, 0, 0, 1, {}};
    importElementList list;
    startList(list);
    std::string lower = readAll(path("drawing.hpgl"));
    for (char &c : lower) c = char(tolower(c));
    ASSERT_EQ(importHPGL(ctx, path("drawing.hpgl"), lower.c_str(), list, &unit), RUVO_OK);
    const auto p = points(list.first());
    const double square[][2] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(p[size_t(i)].x, square[i][0], 0.025);
        EXPECT_NEAR(p[size_t(i)].y, square[i][1], 0.025);
    }
    const double triangle[][2] = {{25, 0}, {35, 0}, {30, 10}, {25, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[size_t(5 + i)].x, triangle[i][0], 0.025);
        EXPECT_NEAR(p[size_t(5 + i)].y, triangle[i][1], 0.025);
    }
    // Every circle point lies 2 mm from (32, 10).
    size_t onCircle = 0;
    for (size_t i = 10; i < p.size(); ++i)
        if (std::fabs(std::hypot(p[i].x - 32, p[i].y - 10) - 2) < 0.025) ++onCircle;
    EXPECT_GE(onCircle, 73u);
}

TEST_F(HpglTest, ExportWritesIntegerPlotterUnitsByteForByte) {
    entityPrimary *e = new entityPrimary(nullptr, project, root());
    setGeometry(e, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, DRVX_POINT_LAST}});
    e->record.pens[0] = 0;
    root()->addChild(e, nullptr, false, false);
    ASSERT_EQ(exportHPGL(path("out.plt"), 0.025f, project), RUVO_OK);
    EXPECT_EQ(readAll(path("out.plt")), "IN;PU;SP1;PA0,0;PD;PA400,0,400,400;PU;");

    // A lone flagged point is a dot.
    setGeometry(e, {{1, 2, 0, DRVX_POINT_LAST}});
    ASSERT_EQ(exportHPGL(path("dot.plt"), 0.01f, project), RUVO_OK);
    EXPECT_EQ(readAll(path("dot.plt")), "IN;PU;SP1;PA100,200;PD;PU;");

    // Export then import gives the points back.
    setGeometry(
        e, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, DRVX_POINT_LAST}, {20, 20, 0, 0}, {25, 20, 0, DRVX_POINT_LAST}});
    ASSERT_EQ(exportHPGL(path("back.plt"), 0.01f, project), RUVO_OK);
    std::string text = readAll(path("back.plt"));
    for (char &c : text) c = char(tolower(c));
    importElementList list;
    startList(list);
    ASSERT_EQ(importHPGL(ctx, path("back.plt"), text.c_str(), list, nullptr), RUVO_OK);
    expectPoints(
        list.first(),
        {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, DRVX_POINT_LAST}, {20, 20, 0, 0}, {25, 20, 0, DRVX_POINT_LAST}});

    EXPECT_EQ(exportHPGL(path("bad.plt"), 0.0f, project), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(exportHPGL(path("nowhere/x.plt"), 0.01f, project), RUVO_ERROR_CREATE_FILE);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(HpglTest, SlicesIntoSeparateFilesAreNumberedFromZero) {
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    for (int i = 0; i < 3; ++i) {
        auto *slice = new entitySlice(nullptr, project, group);
        setGeometry(slice, {{0, 0, double(i), 0}, {double(i + 1), 0, double(i), DRVX_POINT_LAST}});
        group->addChild(slice, nullptr, false, false);
    }
    importOptions().hpglSlicesToFiles = 1;
    ASSERT_EQ(exportHPGL(path("layers.plt"), 0.01f, project), RUVO_OK);
    for (int i = 0; i < 3; ++i) {
        const wxString name = path("layers.plt") + wxString::Format("_%06d.plt", i);
        ASSERT_TRUE(fs::exists(std::string(name.utf8_str()))) << name;
        EXPECT_EQ(readAll(name), "IN;PU;SP1;PA0,0;PD;PA" + std::to_string((i + 1) * 100) + ",0;PU;");
    }
    EXPECT_FALSE(fs::exists(dir / "layers.plt_000003.plt"));
}

TEST_F(HpglTest, ADrawingTemplateIsOneFreeElement) {
    entityPrimary *e =
        importHPGLToElement(project, file("template.plt", "IN;SP1;PU0,0;PD100,0;PU;SP2;PD0,100;PU;"), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(root()->getChildCount(), 0);
    EXPECT_EQ(e->pointCount, 2u);
    delete e;
    EXPECT_EQ(importHPGLToElement(project, path("missing.plt"), nullptr), nullptr);
    EXPECT_EQ(importHPGLToElement(project, file("cut.plt", "IN;SP1;PU0,0;PD1,"), nullptr), nullptr);
}

// A plotter file as a drawing program writes it: device-control sequences
// in front, the set-up instructions, strokes written the ways plotters
// accept (pairs split by blanks or line breaks, by a sign, instructions
// without their ";", a dot whose pen-up move carries the next position,
// PD pairs after PR), and the closing page instructions. Every point lies
// where a plotter puts it (plotter unit 0.025 mm).
TEST_F(HpglTest, APlotterFileOfADrawingProgramLandsWhereThePlotterDraws) {
    const std::string text =
        "\x1b.(;\x1b.I81;;17:\x1b.N;19:\x1b.M500:IN;SC;PU;PU;SP1;LT;VS36;\r\n"
        "PA400,400;PD;PA800,400;PA800,800;PU;\r\n"           // (10,10) (20,10) (20,20)
        "PA1000,400;PD;PA1040 400;PA1040,\r\n440;PU;\r\n"  // blank and line break between x and y
        "PA1200,400;PD;PA1240-40;PU;\r\n"                   // a sign starts the next number
        "PA1400,400PD;PA1440,400PU;\r\n"                     // instructions end at the next one
        "PA2000,2000;PD;PU2040,2000;PD;PA2080,2000;PU;\r\n"  // a dot, then a move on PU
        "PA3000,3000;PR;PD40,0,0,40;PU;PA;\r\n"              // PD pairs after PR are relative
        "PA3400,3400,3500;PD;PA3440,3400;PU;\r\n"            // a lone number is no position
        "SP;EC;PG1;EC1;";
    hpglImportParams unit{0.025, 0, 0, 1, {}};
    importElementList list;
    ASSERT_EQ(import(text, list, &unit), RUVO_OK);
    ASSERT_EQ(list.size(), 1u);
    expectPoints(list.first(), {{10, 10, 0, 0},
                                {20, 10, 0, 0},
                                {20, 20, 0, DRVX_POINT_LAST},
                                {25, 10, 0, 0},
                                {26, 10, 0, 0},
                                {26, 11, 0, DRVX_POINT_LAST},
                                {30, 10, 0, 0},
                                {31, -1, 0, DRVX_POINT_LAST},
                                {35, 10, 0, 0},
                                {36, 10, 0, DRVX_POINT_LAST},
                                {50, 50, 0, DRVX_POINT_LAST},
                                {51, 50, 0, 0},
                                {52, 50, 0, DRVX_POINT_LAST},
                                {75, 75, 0, 0},
                                {76, 75, 0, 0},
                                {76, 76, 0, DRVX_POINT_LAST},
                                {85, 85, 0, 0},
                                {86, 85, 0, DRVX_POINT_LAST}},
                 1e-9);
}

// Every point counts against the import's budget; past it nothing is kept.
TEST_F(HpglTest, MorePointsThanTheBudgetAreRefused) {
    hpglPointBudgetOverride = 100;
    std::string circles = "IN;SP1;PU0,0;";
    for (int i = 0; i < 2; ++i) circles += "CI100,10;";  // 37 points each
    importElementList fits;
    EXPECT_EQ(import(circles, fits), RUVO_OK);
    importElementList circle;
    EXPECT_EQ(import(circles + "CI100,10;", circle), RUVO_ERROR_OUT_OF_RANGE);
    std::string strokes = "IN;SP1;PU0,0;PD";
    for (int i = 0; i < 100; ++i) strokes += std::to_string(i) + ",0,";
    importElementList lines;
    EXPECT_EQ(import(strokes + "0,0;", lines), RUVO_ERROR_OUT_OF_RANGE);
    hpglPointBudgetOverride = 0;
    // The dispatcher keeps nothing of a refused file.
    int code = 0;
    const int before = root()->getChildCount();
    hpglPointBudgetOverride = 50;
    EXPECT_EQ(importFile("x", file("many.plt", circles), project, false, false, false, nullptr, true, &code, nullptr,
                         nullptr),
              nullptr);
    hpglPointBudgetOverride = 0;
    EXPECT_EQ(code, RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(root()->getChildCount(), before);
}
