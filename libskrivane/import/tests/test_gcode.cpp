// G-code: straight moves, planes, distance modes, inches and arcs.
#include <cmath>

#include "import/text/gcode.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"

using namespace importtest;

class GcodeTest : public ImportTest {
  protected:
    int import(const std::string &text, importElementList &list) {
        startList(list);
        bool centre = true;
        const int r = importGCode(file("part.gcode", text), list, &centre, &fresh);
        if (r == RUVO_OK) {
            EXPECT_FALSE(centre);
        }
        return r;
    }
    gcodeImportParams fresh{0, 0, {}, 1.0};
};

TEST_F(GcodeTest, RapidMovesOnlySetWhereTheNextCutStarts) {
    importElementList list;
    ASSERT_EQ(import("%\nG0 X0 Y0\nG1 X10\nG1 Y10\nG0 X20\nG1 X30\n", list), RUVO_OK);
    expectPoints(list.first(),
                 {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, DRVX_POINT_LAST}, {20, 10, 0, 0}, {30, 10, 0, 0}});
    // A run of rapid moves draws nothing between its targets.
    importElementList run;
    ASSERT_EQ(import("G1 X1\nG0 X5 Y5\nG0 X7 Y7\nG0 X9\nG1 Y0\n", run), RUVO_OK);
    expectPoints(run.first(), {{1, 0, 0, DRVX_POINT_LAST}, {9, 7, 0, 0}, {9, 0, 0, 0}});
}

TEST_F(GcodeTest, TheExamplesOfModesPlanesAndWordOrder) {
    struct row {
        const char *text;
        std::vector<ImportTest::pt> points;
    } rows[] = {
        {"G91\nG1 X5\nG1 X5\n", {{5, 0, 0, 0}, {10, 0, 0, 0}}},
        {"G18\nG1 X1 Y2 Z3\n", {{2, 3, 1, 0}}},
        {"G1 X1\nX5 Y5\n", {{1, 0, 0, 0}, {5, 5, 0, 0}}},
        {"G1 F500 X10\n", {{0, 0, 0, 0}, {10, 0, 0, 0}}},
        {"G1 Y5 X3\n", {{0, 5, 0, 0}, {3, 5, 0, 0}}},
        {"G17\nX10\n", {}},
        {"(comment G1 X9)\n; G1 X8\nN10 G1 X1 ; rest\nM2\nG1 X99\n", {{1, 0, 0, 0}}},
        // Inches until G21.
        {"G20\nG1 X1 Y2\nG21\nG1 X1\n", {{25.4, 50.8, 0, 0}, {1, 2, 0, 0}}},
    };
    for (const row &r : rows) {
        importElementList list;
        ASSERT_EQ(import(r.text, list), RUVO_OK) << r.text;
        expectPoints(list.first(), r.points, 1e-5);
    }
}

TEST_F(GcodeTest, ArcsBecomeChordsWithinAHundredthOfAMillimetre) {
    struct row {
        const char *text;
        double cx, cy, r;
        double endX, endY;
    } rows[] = {
        {"G0 X0 Y0\nG2 X10 Y10 I5 J5\n", 5, 5, std::sqrt(50.0), 10, 10},
        {"G0 X10 Y0\nG3 X-10 Y0 I-10 J0\n", 0, 0, 10, -10, 0},
        {"G0 X10 Y0\nG3 X-10 Y0 R10\n", 0, 0, 10, -10, 0},
        {"G0 X10 Y0\nG2 X10 Y0 I-10 J0\n", 0, 0, 10, 10, 0},  // a full circle
    };
    for (const row &r : rows) {
        importElementList list;
        ASSERT_EQ(import(r.text, list), RUVO_OK) << r.text;
        const auto p = points(list.first());
        ASSERT_GT(p.size(), 10u) << r.text;
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(std::hypot(p[i].x - r.cx, p[i].y - r.cy), r.r, 1e-6) << r.text << " point " << i;
        for (size_t i = 1; i < p.size(); ++i) {
            // The middle of every chord stays within 0.01 mm of the circle.
            const double mx = (p[i].x + p[i - 1].x) / 2, my = (p[i].y + p[i - 1].y) / 2;
            EXPECT_LE(r.r - std::hypot(mx - r.cx, my - r.cy), 0.01 + 1e-9);
        }
        EXPECT_NEAR(p.back().x, r.endX, 1e-9);
        EXPECT_NEAR(p.back().y, r.endY, 1e-9);
    }
    // Clockwise from (10,0) to (-10,0) about the origin passes below it.
    importElementList list;
    ASSERT_EQ(import("G0 X10 Y0\nG2 X-10 Y0 I-10 J0\n", list), RUVO_OK);
    const auto p = points(list.first());
    EXPECT_NEAR(p[p.size() / 2].y, -10, 0.05);
}

TEST_F(GcodeTest, TheSourceIsStoredAndHostileProgramsGiveTheirCode) {
    importElementList empty;
    ASSERT_EQ(import("%\nM3\nM5\n", empty), RUVO_OK);
    EXPECT_EQ(empty.first()->pointCount, 0u);
    auto *e = dynamic_cast<entityPrimary *>(empty.first());
    int32_t kind = 0;
    gcodeImportParams stored{};
    ASSERT_EQ(e->getImportSource(&kind, nullptr, &stored, sizeof stored), RUVO_OK);
    EXPECT_EQ(kind, IMPORT_KIND_GCODE);
    EXPECT_DOUBLE_EQ(stored.scale, 1.0);

    importElementList nan;
    EXPECT_EQ(import("G1 Xnan\n", nan), RUVO_ERROR_INVALID_INPUT);
    importElementList huge;
    EXPECT_EQ(import("G0 X0 Y0\nG2 X0 Y0 I1e12 J0\n", huge), RUVO_ERROR_OUT_OF_RANGE);
    importElementList cut;
    EXPECT_EQ(import("G1 X", cut), RUVO_OK);
    importElementList missing;
    startList(missing);
    EXPECT_EQ(importGCode(path("missing.gcode"), missing, nullptr, nullptr), RUVO_ERROR_READ_FILE);

    EXPECT_EQ(sniffGCode("%\ng1 x1"), RUVO_OK);
    EXPECT_EQ(sniffGCode("%fslax24y24*%\n%momm*%"), RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(sniffGCode(" %\ng1"), RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(sniffGCode(nullptr), RUVO_ERROR_READ_FILE);
}

// The size of an arc sets its chords, so a line of program can ask for
// hundreds of thousands of points; moves add theirs one by one. Past the
// points one import may make the import stops with 27 (an arc before any of
// its chords is made), and within them it goes on as before.
TEST_F(GcodeTest, ProgramsBeyondTheImportsPointsGive27) {
    // Full circles of radius 500 km: about half a million chords each.
    const std::string circles = "G0 X0 Y0\nG2 X0 Y0 I0 J500500211\nG2 X0 Y0 I0 J500500211\n";
    const std::string moves = "G1 X1\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n";
    struct row {
        std::string program;
        uint64_t budget;
        int code;
    } rows[] = {
        {circles, 1200000, RUVO_OK}, {circles, 700000, RUVO_ERROR_OUT_OF_RANGE},
        {moves, 5, RUVO_OK},         {moves, 4, RUVO_ERROR_OUT_OF_RANGE},
    };
    for (const row &r : rows) {
        importElementList list;
        startList(list);
        list.budget = importPointBudget(r.budget);
        EXPECT_EQ(importGCode(file("part.gcode", r.program), list, nullptr, &fresh), r.code) << r.budget;
        EXPECT_LE(list.first()->pointCount, r.budget);
        EXPECT_EQ(list.budget.taken(), list.first()->pointCount) << "every point is counted";
    }
}
