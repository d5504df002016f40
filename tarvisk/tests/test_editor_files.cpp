// The editor's outside files and conversions without a window: the
// ".corrui" image, the measurement table, the grid geometry of a table and
// the galvo conversion of the point corrections.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "corrGrid.h"
#include "corrUiSettings.h"
#include "corr_test_util.h"
#include "pointCorrection.h"
#include "ruvo_error.h"

using namespace tarvisk;
using corrtest::Bytes;

namespace {

wxString wx(const std::string &s) { return wxString::FromUTF8(s.c_str()); }

Bytes image(const corrUiSettings &s) {
    const auto *p = reinterpret_cast<const uint8_t *>(&s);
    return Bytes(p, p + sizeof s);
}

}  // namespace

TEST(CorrUiSettingsFile, InitialValuesAndLayout) {
    const corrUiSettings s;
    const Bytes b = image(s);
    ASSERT_EQ(b.size(), 1624u);
    EXPECT_EQ(s.zDistance, 200000u);
    EXPECT_EQ(s.borderScaleFactor, 1024999u);
    EXPECT_EQ(b[16] | b[17] << 8 | b[18] << 16, 100000);  // reserved, carried along
    EXPECT_EQ(b[28], 20);
    EXPECT_EQ(b[32], 10);
    EXPECT_EQ(b[36] | b[37] << 8, 1000);
    EXPECT_EQ(b[40] | b[41] << 8, 600);
    EXPECT_EQ(b[13], 1);
    EXPECT_EQ(b[14], 1);
}

// Short, long and hostile files: what is there is taken, nothing more, and
// nothing that is not a regular file is waited on.
TEST(CorrUiSettingsFile, ShortLongAndHostileFiles) {
    corrtest::TempDir dir;
    Bytes full(1624);
    for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(i * 7 + 3);

    corrUiSettings s;
    const Bytes initial = image(s);
    corrtest::writeFile(dir.file("short"), Bytes(full.begin(), full.begin() + 44));
    EXPECT_EQ(readCorrUiSettings(s, wx(dir.file("short"))), 44u);
    Bytes expect = initial;
    std::copy(full.begin(), full.begin() + 44, expect.begin());
    EXPECT_EQ(image(s), expect);

    Bytes longer = full;
    longer.resize(5000, 0xEE);
    corrtest::writeFile(dir.file("long"), longer);
    corrUiSettings l;
    EXPECT_EQ(readCorrUiSettings(l, wx(dir.file("long"))), 1624u);
    EXPECT_EQ(image(l), full);

    corrUiSettings h;
    EXPECT_EQ(readCorrUiSettings(h, wx(dir.file("missing"))), 0u);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(readCorrUiSettings(h, wx(dir.file("folder"))), 0u);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(readCorrUiSettings(h, wx(dir.file("fifo"))), 0u);
    corrtest::writeFile(dir.file("empty"), Bytes());
    EXPECT_EQ(readCorrUiSettings(h, wx(dir.file("empty"))), 0u);
    EXPECT_EQ(image(h), initial);
}

// The write goes through a temporary file: an existing file is replaced
// whole, reserved bytes as they were read; a blocked folder reports it.
TEST(CorrUiSettingsFile, WriteReplacesWholeAndReportsFailure) {
    corrtest::TempDir dir;
    Bytes full(1624);
    for (size_t i = 0; i < full.size(); ++i) full[i] = uint8_t(255 - i % 251);
    corrtest::writeFile(dir.file("in"), full);
    corrUiSettings s;
    readCorrUiSettings(s, wx(dir.file("in")));
    corrtest::writeFile(dir.file("out"), Bytes(3000, 1));
    EXPECT_EQ(writeCorrUiSettings(s, wx(dir.file("out"))), RUVO_OK);
    EXPECT_EQ(corrtest::readFile(dir.file("out")), full);
    EXPECT_NE(writeCorrUiSettings(s, wx(dir.file("no/such/folder/.corrui"))), RUVO_OK);
}

TEST(MeasurementTable, LinesToNumbers) {
    struct Case {
        const char *line;
        bool ok;
        double v[4];
    } cases[] = {
        {"1.0;2.0;1.1;2.05\n", true, {1, 2, 1.1, 2.05}},
        {"10,5,10.2,5.1\r\n", true, {10, 5, 10.2, 5.1}},
        {"1,5;2,5;1,6;2,6\n", true, {1, 5, 2, 5}},  // "," always separates
        {"\"+3\"\t\"-4.5\"\t.5\tx7 ; 8\n", true, {3, -4.5, 0.5, 7}},
        {"Nom X;Nom Y;Act X;Act Y\n", false, {}},
        {"1;2;3\n", false, {}},
        {"1 2 3 4\n", false, {}},  // blanks do not separate
        {"", false, {}},
    };
    for (const Case &c : cases) {
        double v[4] = {};
        EXPECT_EQ(parseMeasurementLine(c.line, v), c.ok) << c.line;
        if (!c.ok) continue;
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(v[i], c.v[i]) << c.line << " #" << i;
    }
}

TEST(MeasurementTable, FilesAndTheirErrors) {
    corrtest::TempDir dir;
    corrtest::writeText(dir.file("t.csv"), "Nom X;Nom Y;Act X;Act Y\n1.0;2.0;1.1;2.05\n1;2;3\n10,5,10.2,5.1\n");
    std::vector<drvx_point> pairs;
    ASSERT_EQ(readMeasurementTable(wx(dir.file("t.csv")), pairs), RUVO_OK);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_DOUBLE_EQ(pairs[1].y, 2.05);
    EXPECT_DOUBLE_EQ(pairs[2].x, 10);
    EXPECT_DOUBLE_EQ(pairs[3].x, 10.2);

    corrtest::writeText(dir.file("h.csv"), "Nom X;Nom Y;Act X;Act Y\nA;B;C;D\n");
    pairs.clear();
    EXPECT_EQ(readMeasurementTable(wx(dir.file("h.csv")), pairs), RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(readMeasurementTable(wx(dir.file("none.csv")), pairs), RUVO_ERROR_OPEN_FILE);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(readMeasurementTable(wx(dir.file("fifo")), pairs), RUVO_ERROR_OPEN_FILE);

    // A line longer than 999 characters arrives in pieces, each a line.
    std::string longLine(995, ' ');
    longLine += "1;2;3;4;5;6;7;8\n";
    corrtest::writeText(dir.file("long.csv"), longLine);
    pairs.clear();
    ASSERT_EQ(readMeasurementTable(wx(dir.file("long.csv")), pairs), RUVO_OK);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_DOUBLE_EQ(pairs[0].x, 3);  // "1;2;" ends the first piece, which holds too few
}

TEST(PointCorrection, GalvoConversion) {
    // Working area (-50, 50), 100 mm.
    EXPECT_DOUBLE_EQ(galvoX(0, -50, 100), 0);
    EXPECT_DOUBLE_EQ(galvoY(0, 50, 100), 0);
    EXPECT_DOUBLE_EQ(galvoX(50, -50, 100), 32767.5);
    EXPECT_DOUBLE_EQ(galvoY(50, 50, 100), 32767.5);
    EXPECT_DOUBLE_EQ(galvoY(-50, 50, 100), -32767.5);
    // An area whose top is not half its size away from 0: y follows posY
    // the way x follows posX.
    EXPECT_DOUBLE_EQ(galvoX(10, -40, 100), galvoX(0, -50, 100));
    EXPECT_DOUBLE_EQ(galvoY(10, 60, 100), galvoY(0, 50, 100));
    EXPECT_EQ(influenceMode(0), 1u);
    EXPECT_EQ(influenceMode(1), 2u);
    EXPECT_EQ(influenceMode(2), 3u);
    EXPECT_EQ(influenceMode(-1), 3u);
}

TEST(GridGeometry, TableToPointsAndBack) {
    auto table = corrtest::newTable();
    corrtest::fillNoise(*table);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) table->node[r][c].w = r * 100 + c;
    std::vector<drvx_point> points(GRID_POINT_COUNT);
    tableToPoints(*table, points.data());
    int ends = 0;
    for (const drvx_point &p : points) ends += (p.flags & DRVX_POINT_LAST) ? 1 : 0;
    EXPECT_EQ(ends, 130);
    EXPECT_EQ(points[64].flags, DRVX_POINT_LAST);
    // Column 3, point 5 is node (row 5, column 3); row 3, point 5 node (3, 5).
    EXPECT_DOUBLE_EQ(points[3 * 65 + 5].x, table->node[5][3].x / 1000);
    EXPECT_DOUBLE_EQ(points[4225 + 3 * 65 + 5].y, table->node[3][5].y / 1000);

    auto back = corrtest::newTable();
    for (auto &row : back->node)
        for (corrNode &n : row) n = {0, 0, 0, -1};
    EXPECT_FALSE(pointsToTable(points.data(), 4224, *back));
    ASSERT_TRUE(pointsToTable(points.data(), points.size(), *back));
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            EXPECT_NEAR(back->node[r][c].x, table->node[r][c].x, 1e-9);
            EXPECT_NEAR(back->node[r][c].z, table->node[r][c].z, 1e-9);
            EXPECT_EQ(back->node[r][c].w, -1);  // the fourth value stays
        }
}
