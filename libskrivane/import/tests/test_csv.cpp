// CSV and XYZ: rows to points and pens, and the design written back.
#include <set>
#include <sstream>

#include "import/text/csv.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"

using namespace importtest;

class CsvTest : public ImportTest {
  protected:
    void SetUp() override {
        ImportTest::SetUp();
        // Pen 0: 50 % and the values of the exporter's example.
        penData &pen = *(*project->penLists[0])[0];
        pen.power = 50000;
        pen.frequency = 20000;
        pen.jumpSpeed = 1000;
        pen.markSpeed = 500;
        pen.laserOffDelay = 100;
        pen.laserOnDelay = 50;
        pen.jumpDelay = 100;
        pen.markDelay = 100;
        pen.polygonDelay = 50;
        ctx.centreResult = &centre;
    }
    bool centre = true;
    int import(const std::string &text, importElementList &list, bool xyz = false, const char *name = "rows.csv") {
        startList(list);
        return importCSV(ctx, file(name, text), list, xyz);
    }
    entityPrimary *polyline(const std::vector<drvx_point> &pts, int pen) {
        auto *e = new entityPrimary(nullptr, project, root());
        setGeometry(e, pts);
        e->record.pens[0] = uint16_t(pen);
        root()->addChild(e, nullptr, false, false);
        return e;
    }
};

TEST_F(CsvTest, ExportRowsAreByteExact) {
    polyline({{0, 0, 0, 0}, {1, 0, 0, DRVX_POINT_LAST}}, 0);
    importOptions().csvSeparator = ';';
    importOptions().csvFormat = 0;
    ASSERT_EQ(exportCSV(path("out.csv"), project), RUVO_OK);
    EXPECT_EQ(readAll(path("out.csv")),
              "\"X [um]\";\"Y [um]\";\"ON\";\"Power [%]\";\"Frequency [Hz]\";\"JumpSpeed [um/s]\";"
              "\"MarkSpeed [um/s]\";\"LaserOffDelay [usec]\";\"LaserOnDelay [usec]\";\"JumpDelay [usec]\";"
              "\"MarkDelay [usec]\";\"PolyDelay [usec]\"\n;;;;;;\n"
              "0;0;0;50.000000;20000;1000;500;100;50;100;100;50\n"
              "1000;0;1;;;;;;;;;\n");
    // Swapped, with Z and the extended header.
    importOptions().csvSwapXY = 1;
    importOptions().csvFormat = 1;
    importOptions().csvExtendedHeader = 1;
    ASSERT_EQ(exportCSV(path("swap.csv"), project), RUVO_OK);
    const std::string text = readAll(path("swap.csv"));
    EXPECT_EQ(text.rfind("Coordinates: 2\n", 0), 0u);
    EXPECT_NE(text.find("\n0;1000;0;1;;;;;;;;;\n"), std::string::npos);
    EXPECT_EQ(exportCSV(path("none/x.csv"), project), RUVO_ERROR_CREATE_FILE);
}

// Copies far apart on every axis: from the third copy on, index times copy
// distance passes the range of an int; every row still lies where its copy is.
TEST_F(CsvTest, ExportedCopiesFarApartLieWhereTheyAre) {
    entityPrimary *dot = polyline({{1, 2, 3, DRVX_POINT_LAST}}, 0);
    dot->record.copiesX = dot->record.copiesY = dot->record.copiesZ = 3;
    dot->record.copyDistanceX = 1500000000;   // 150 m
    dot->record.copyDistanceY = -1200000000;  // 120 m down
    dot->record.copyDistanceZ = 1100000000;   // 110 m
    importOptions().csvSeparator = ';';
    importOptions().csvFormat = 1;
    ASSERT_EQ(exportCSV(path("far.csv"), project), RUVO_OK);
    std::istringstream rows(readAll(path("far.csv")));
    std::string row;
    std::getline(rows, row);  // column names
    std::getline(rows, row);  // empty pen row
    std::set<std::vector<long>> seen, expected;
    while (std::getline(rows, row)) {
        std::istringstream cells(row);
        std::vector<long> xyz(3);
        char sep;
        cells >> xyz[0] >> sep >> xyz[1] >> sep >> xyz[2];
        seen.insert(xyz);
    }
    for (long h = 0; h < 3; ++h)
        for (long j = 0; j < 3; ++j)
            for (long k = 0; k < 3; ++k)
                expected.insert({1000 + 150000000 * j, 2000 - 120000000 * k, 3000 + 110000000 * h});
    EXPECT_EQ(seen, expected);
}

TEST_F(CsvTest, ExportThenImportGivesTheSamePointsAndPens) {
    // A second pen with other values.
    wxString name;
    ASSERT_TRUE(addPen(&name, project));
    penData &other = *(*project->penLists[0])[2];
    other.power = 12345;
    other.frequency = 7000;
    polyline({{0, 0, 0, 0}, {1.5, 0, 0, 0}, {1.5, 2.25, 0, DRVX_POINT_LAST}, {5, 5, 0, 0}, {6, 5, 0, DRVX_POINT_LAST}},
             0);
    polyline({{10, 10, 0, 0}, {11, 10, 0, DRVX_POINT_LAST}}, 2);
    importOptions().csvSeparator = ',';
    ASSERT_EQ(exportCSV(path("round.csv"), project), RUVO_OK);

    // Into a fresh project: the pens are found or made from the columns.
    const size_t pensBefore = penCount();
    importElementList list;
    startList(list);
    ASSERT_EQ(importCSV(ctx, path("round.csv"), list, false), RUVO_OK);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(penCount(), pensBefore);  // both pens exist already
    expectPoints(list.at(0), {{0, 0, 0, 0},
                              {1.5, 0, 0, 0},
                              {1.5, 2.25, 0, DRVX_POINT_LAST},
                              {5, 5, 0, 0},
                              {6, 5, 0, DRVX_POINT_LAST | DRVX_POINT_GROUP_END}});
    EXPECT_EQ(list.at(1)->record.pens[0], 2);
    expectPoints(list.at(1), {{10, 10, 0, 0}, {11, 10, 0, 0}});
    EXPECT_FALSE(*ctx.centreResult);
}

TEST_F(CsvTest, HeaderRowsAreSkippedAndBothDecimalPointsRead) {
    importOptions().csvFormat = 5;
    importOptions().csvSeparator = ' ';
    importElementList list;
    ASSERT_EQ(import("X Y Z\nInfo about the cloud\n1.5 2,5 0\n\n  3 4 1.25\nbad row\n7 8\n", list, true, "cloud.xyz"),
              RUVO_OK);
    expectPoints(list.first(), {{1.5, 2.5, 0, 0}, {3, 4, 1.25, 0}});

    // A new pen from parameters no pen has; ON 0 splits, ON 2 is a dot.
    importOptions().csvFormat = 0;
    importOptions().csvSeparator = ';';
    importElementList rows;
    ASSERT_EQ(import("\"X\";\"Y\";\"ON\"\n0;0;0;77;1000\n1000;0;1\n2000;0;0\n3000;0;1\n4000;0;2\n5000;0\n", rows),
              RUVO_OK);
    EXPECT_EQ(penCount(), 3u);
    EXPECT_EQ((*project->penLists[0])[2]->power, 77000);
    ASSERT_EQ(rows.size(), 2u);
    expectPoints(rows.at(1),
                 {{0, 0, 0, 0}, {1, 0, 0, DRVX_POINT_LAST}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, DRVX_POINT_LAST}});
}

TEST_F(CsvTest, HostileRowsEndTheImportWithTheirCode) {
    importOptions().csvFormat = 4;
    importOptions().csvSeparator = ';';
    importElementList a;
    EXPECT_EQ(import("1;2\nnan;3\n", a), RUVO_ERROR_INVALID_INPUT);
    importOptions().csvFormat = 0;
    importElementList b;
    EXPECT_EQ(import("1;2;1;1e300\n", b), RUVO_ERROR_OUT_OF_RANGE);
    importElementList c;
    startList(c);
    EXPECT_EQ(importCSV(ctx, path("missing.csv"), c, false), RUVO_ERROR_UNDEFINED);
    // A line longer than a row is cut, not overrun.
    importOptions().csvFormat = 4;
    importElementList d;
    ASSERT_EQ(import("1;2" + std::string(100000, '0') + "\n", d), RUVO_OK);
}

// Every row makes a point or a dot: past the points one import may make the
// import stops with 27, whatever the format.
TEST_F(CsvTest, RowsBeyondTheImportsPointsGive27) {
    importOptions().csvSeparator = ';';
    struct row {
        int format;
        const char *rows;
    } rows[] = {
        {CSV_XY_PARAMS, "0;0;1\n1;0;1\n2;0;1\n3;0;1\n"},
        {CSV_XY_CLOUD, "0;0\n1;0\n2;0\n3;0\n"},
        {CSV_XY_GEOMETRY, "0;0\n1;0\n2;0\n3;0\n"},
    };
    for (const row &r : rows)
        for (uint64_t budget : {4u, 3u}) {
            importOptions().csvFormat = r.format;
            importElementList list;
            startList(list);
            list.budget = importPointBudget(budget);
            EXPECT_EQ(importCSV(ctx, file("rows.csv", r.rows), list, false),
                      budget == 4 ? RUVO_OK : RUVO_ERROR_OUT_OF_RANGE)
                << r.format << " " << budget;
        }
}
