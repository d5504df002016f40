// The text formats: XML lists, 25-point ".txt" tables and ".scor" point
// files, with their node values and the ways they fail.
#include <array>
#include <clocale>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

// In the XML tests item k belongs to row k / 65 and column k % 65, so k = 65 * 3 + 2 is row 3,
// column 2.
std::string list(int count, const std::function<int(int)> &value) {
    std::ostringstream s;
    for (int k = 0; k < count; ++k) s << (k ? "," : "") << value(k);
    return s.str();
}

// XML with the given lists; an empty text leaves that axis out.
std::string xml(const std::string &x, const std::string &y, const std::string &z) {
    std::string s = "<?xml version=\"1.0\"?>\n<Correction>\n<Data head=\"1\">\n";
    if (!x.empty()) s += "<x-axis>" + x + "</x-axis>\n";
    if (!y.empty()) s += "<y-axis>" + y + "</y-axis>\n";
    if (!z.empty()) s += "<z-axis>" + z + "</z-axis>\n";
    return s + "</Data>\n</Correction>\n";
}

// Zero for all 65 * 65 = 4225 nodes. This is not the neutral table: the XML step is 1024, the
// neutral one 1023.984375.
std::string zeros() {
    return list(4225, [](int) { return 0; });
}

// Noise goes in first, so a table found neutral afterwards was made so by the loader and is not
// left over from an earlier case. Format 0 leaves it to the loader to find the format.
int load(const std::string &path, int format, corrTable65 &t) {
    fillNoise(t);
    return drvx_corr_load_corr65(&t, path.c_str(), format);
}

// A 25-point text file; records are (pY, pX, vY, vX).
std::string txt(const std::string &first, const std::vector<std::array<double, 4>> &records) {
    std::ostringstream s;
    s << first << "\n";
    int number = 1;
    for (auto &r : records) s << number++ << "\n" << r[0] << "\n" << r[1] << "\n" << r[2] << "\n" << r[3] << "\n";
    return s.str();
}

// A ".scor" grid of n x n points over +-range/2; measured = nominal + shift.
std::string scor(int n, double range, double shiftX = 0) {
    std::ostringstream s;
    s << "[LMCorrectData]\nRangeX=" << range << "\nRangeY=" << range << "\nZBasePos=3\nXSize=" << n << "\nYSize=" << n
      << "\n";
    // Grid steps such as 100 / 6 mm need 17 digits to be written without loss.
    s.precision(17);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double x = -range / 2 + i * range / (n - 1), y = range / 2 - j * range / (n - 1);  // top row first
            s << "X-" << i << "-" << j << "=" << x << "\nY-" << i << "-" << j << "=" << y << "\n";
            s << "MX-" << i << "-" << j << "=" << x + shiftX << "\nMY-" << i << "-" << j << "=" << y << "\n";
        }
    return s.str();
}

}  // namespace

// A listed value is an offset from a grid with a step of 1024: x adds column * 1024 - 32767.5, y
// adds row * 1024 - 32767.5, and z is taken as it stands.
TEST(CorrXml, ListsGiveTheNodeValues) {
    TempDir dir;
    std::string path = dir.file("t.xml");
    auto t = newTable();
    // The odd values are the two ends of the 16-bit range, placed where the sum can still be
    // stored: row 0, column 5 gives y = 32767 - 32767.5 = -0.5.
    writeText(path, xml(list(4225, [](int k) { return k == 65 * 3 + 2 ? -32768 : 5; }),
                        list(4225, [](int k) { return k == 5 ? 32767 : -7; }), list(4225, [](int k) { return k; })));
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_DOUBLE_EQ(t->node[0][0].x, 5 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[0][64].x, 5 + 64 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[3][2].x, -32768 + 2 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[64][0].y, -7 + 64 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[64][64].y, -7 + 64 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[0][5].y, 32767 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[2][7].z, 2 * 65 + 7);

    // The same value in the last row lies beyond what the table's file can
    // hold (65,535.5 units): the load is refused.
    writeText(path, xml(zeros(), list(4225, [](int k) { return k == 4224 ? 32767 : 0; }), ""));
    EXPECT_EQ(load(path, 0, *t), RUVO_ERROR_OUT_OF_RANGE);

    // Without a Z list, z stays 0.
    writeText(path, xml(zeros(), zeros(), ""));
    ASSERT_EQ(load(path, CORR_FORMAT_XML, *t), RUVO_OK);
    EXPECT_EQ(t->node[10][10].z, 0.0);
    EXPECT_DOUBLE_EQ(t->node[10][10].x, 10 * 1024 - 32767.5);
}

TEST(CorrXml, ShortListStopsAtItsClosingTag) {
    TempDir dir;
    std::string path = dir.file("short.xml");
    auto t = newTable();
    // Three X values: the rest reads as 0 and does not run on into the Y list.
    writeText(path, xml("1, 2 ,3", list(4225, [](int) { return 9; }), ""));
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_DOUBLE_EQ(t->node[0][2].x, 3 + 2 * 1024 - 32767.5);
    // Only the grid place is left here: 3072 - 32767.5 = -29695.5. Running on into the Y list
    // would have added 9.
    EXPECT_DOUBLE_EQ(t->node[0][3].x, 3 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[0][4].x, 4 * 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[0][3].y, 9 - 32767.5);

    // A list whose closing tag is missing ends with the text.
    writeText(path, "<Data x><x-axis>4,4<y-axis>6");
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_DOUBLE_EQ(t->node[0][1].x, 4 + 1024 - 32767.5);
    EXPECT_DOUBLE_EQ(t->node[0][0].y, 6 - 32767.5);
}

TEST(CorrXml, FailuresLeaveTheTableNeutral) {
    TempDir dir;
    std::string path = dir.file("bad.xml");
    // The 16-bit cases are one step outside the range. The case with a zero byte passes its
    // length, because the string would otherwise end at that byte; the lists behind it must not be
    // found.
    struct Case {
        const char *name;
        std::string text;
        int rc;
    } cases[] = {
        {"no Data", "<x-axis>1</x-axis><y-axis>1</y-axis>", RUVO_ERROR_NO_RESOURCES},
        {"no x list", "<Data><y-axis>1</y-axis>", RUVO_ERROR_NO_RESOURCES},
        {"no y list", xml(zeros(), "", ""), RUVO_ERROR_NO_RESOURCES},
        {"Data at the very end", "<Data", RUVO_ERROR_NO_RESOURCES},
        {"lists before Data", "<x-axis>1</x-axis><y-axis>1</y-axis><Data>", RUVO_ERROR_NO_RESOURCES},
        {"x beyond i16", xml("0,32768", zeros(), ""), RUVO_ERROR_OUT_OF_RANGE},
        {"y beyond i16", xml(zeros(), "-32769", ""), RUVO_ERROR_OUT_OF_RANGE},
        {"z far beyond i16", xml(zeros(), zeros(), "99999999999999999999999"), RUVO_ERROR_OUT_OF_RANGE},
        {"tags after a zero byte", std::string("<Data \0<x-axis>1</x-axis><y-axis>1</y-axis>", 44),
         RUVO_ERROR_NO_RESOURCES},
        {"empty file", "", RUVO_ERROR_NO_RESOURCES},
    };
    auto t = newTable();
    for (Case &cs : cases) {
        writeText(path, cs.text);
        EXPECT_EQ(load(path, CORR_FORMAT_XML, *t), cs.rc) << cs.name;
        EXPECT_TRUE(isNeutral(*t)) << cs.name;
    }
}

TEST(CorrXml, OversizedFileIsRefusedWithoutReadingIt) {
    TempDir dir;
    std::string path = dir.file("huge.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<Data><x-axis>";
        // One byte at offset 33 * 2^20 - 1 makes the file exactly 33 MiB long without writing the
        // gap, which reads as zeros. The inner block closes the stream, so the full length is
        // there before the load.
        out.seekp((33 << 20) - 1);
        out.put('>');
    }
    auto t = newTable();
    // The code shows where the load stopped: this text has no Y list, which a reader that got that
    // far would answer with RUVO_ERROR_NO_RESOURCES.
    EXPECT_EQ(load(path, 0, *t), RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_TRUE(isNeutral(*t));
}

// In a field of S mm, position p belongs to node (p + S/2) * 64 / S, and value v becomes v * 65535
// / S units.
TEST(CorrTxt, RecordsSetTheirNodesAndTheRestIsFilled) {
    TempDir dir;
    std::string path = dir.file("p.txt");
    auto t = newTable();

    // pY = 50 is row 64 and pX = -50 is column 0. At 655.35 units per mm, vY = 25 gives 16383.75
    // and vX = -50 gives -32767.5.
    writeText(path, txt("SIZE: 100", {{50, -50, 25, -50}}));
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_DOUBLE_EQ(t->node[64][0].x, -32767.5);
    EXPECT_DOUBLE_EQ(t->node[64][0].y, 16383.75);

    // The regular 5 x 5 grid with values equal to their positions rebuilds
    // the neutral grid; one moved point bends only its neighbourhood.
    std::vector<std::array<double, 4>> grid;
    // Points 25 mm apart are 16 nodes apart; the nodes between them are interpolated.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            double py = -50 + 25 * i, px = -50 + 25 * j;
            grid.push_back({py, px, py, px});
        }
    writeText(path, txt("SIZE:100.0", grid));
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            ASSERT_NEAR(t->node[r][c].x, neutral(c), 1e-9);
            ASSERT_NEAR(t->node[r][c].y, neutral(r), 1e-9);
        }
    grid[12] = {0, 0, 0, 1};  // centre point: X value 1 mm
    writeText(path, txt("SIZE: 100", grid));
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_NEAR(t->node[32][32].x, 655.35, 1e-9);
    // Column 40 is halfway between the points at columns 32 and 48: (655.35 + 16383.75) / 2 =
    // 8519.55.
    EXPECT_NEAR(t->node[32][40].x, (655.35 + neutral(48)) / 2, 1e-9);
    // The middle of a cell is the mean of its four corners. Row 48 still has 0 at column 32, so
    // the left side averages 327.675 and the result is 8355.7125.
    EXPECT_NEAR(t->node[40][40].x, (655.35 / 2 + neutral(48)) / 2, 1e-9);
    EXPECT_NEAR(t->node[16][16].x, neutral(16), 1e-9);
    EXPECT_EQ(t->node[32][32].z, 0.0);
}

TEST(CorrTxt, HeaderOnlyOrCutRecordsKeepWhatWasRead) {
    TempDir dir;
    std::string path = dir.file("p.txt");
    auto t = newTable();
    writeText(path, "SIZE: 100\n");
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_TRUE(isNeutral(*t));
    // A record cut after three lines is not used.
    writeText(path, "SIZE: 100\n1\n0\n0\n");
    ASSERT_EQ(load(path, 0, *t), RUVO_OK);
    EXPECT_TRUE(isNeutral(*t));
}

TEST(CorrTxt, BadHeadersAndPositionsOffTheTableAreRefused) {
    TempDir dir;
    std::string path = dir.file("bad.txt");
    // Two cases put a valid record before the bad one, so a refusal has to undo what was already
    // read. Column -52 is 2 mm, or 1.28 node steps, left of column 0. In the overflow case the
    // position 0 fits even the tiny field, but 1e300 * 65535 / 1e-300 is too large for a double.
    struct Case {
        const char *name;
        std::string text;
        int rc;
    } cases[] = {
        {"no SIZE", "FIELD: 100\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"empty", "", RUVO_ERROR_UNKNOWN_FORMAT},
        {"size 0", txt("SIZE: 0", {{0, 0, 0, 0}}), RUVO_ERROR_UNKNOWN_FORMAT},
        {"size negative", txt("SIZE: -100", {{0, 0, 0, 0}}), RUVO_ERROR_UNKNOWN_FORMAT},
        {"size not a number", "SIZE: nan\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"row beyond +S/2", txt("SIZE: 100", {{80, 0, 1, 1}}), RUVO_ERROR_OUT_OF_RANGE},
        {"column beyond -S/2", txt("SIZE: 100", {{0, 0, 1, 1}, {0, -52, 1, 1}}), RUVO_ERROR_OUT_OF_RANGE},
        {"position not finite", txt("SIZE: 100", {{0, 0, 1, 1}}) + "2\ninf\n0\n1\n1\n", RUVO_ERROR_OUT_OF_RANGE},
        {"value overflows", txt("SIZE: 1e-300", {{0, 0, 1e300, 1}}), RUVO_ERROR_OUT_OF_RANGE},
    };
    auto t = newTable();
    for (Case &cs : cases) {
        writeText(path, cs.text);
        EXPECT_EQ(load(path, CORR_FORMAT_TXT, *t), cs.rc) << cs.name;
        EXPECT_TRUE(isNeutral(*t)) << cs.name;
    }
}

TEST(CorrScor, RegularGridGivesTheFullRangeTable) {
    TempDir dir;
    std::string path = dir.file("g.scor");
    auto t = newTable();
    // w starts at 5 and has to end at 0: this reader writes w too, while a .skc load leaves it
    // alone.
    fillNoise(*t, 5.0);
    writeText(path, scor(7, 100));
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), 0), RUVO_OK);
    // The outer nodes lie at 50 mm * 655.355 = 32767.75, a quarter unit beyond the neutral edge,
    // so the step is 65535.5 / 64.
    for (int r = 0; r < 65; r += 8)
        for (int c = 0; c < 65; c += 4) {
            // The file's numbers are read in single precision.
            ASSERT_NEAR(t->node[r][c].x, -32767.75 + c * 1023.9921875, 1e-3);
            ASSERT_NEAR(t->node[r][c].y, -32767.75 + r * 1023.9921875, 1e-3);
            ASSERT_EQ(t->node[r][c].z, 0.0);
            ASSERT_EQ(t->node[r][c].w, 0.0);
        }

    // RangeX sets the field: a +-40 mm grid in an 80 mm field spans it too.
    writeText(path, scor(5, 80));
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), 0), RUVO_OK);
    EXPECT_NEAR(t->node[0][0].x, -32767.75, 1e-3);
    EXPECT_NEAR(t->node[64][64].y, 32767.75, 1e-3);

    // Marks 0.5 mm to the right move every x 0.5 mm to the left.
    writeText(path, scor(5, 100, 0.5));
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), 0), RUVO_OK);
    // The target is 2 * nominal - measured, here nominal - 0.5 mm. Column 0 would aim at -50.5 mm,
    // and the factor 50 / 50.5 brings it back to the edge. Column 30 aims at -3.125 - 0.5 = -3.625
    // mm, which gives about -2352.14.
    EXPECT_NEAR(t->node[20][30].x, (-50 + 30 * 100.0 / 64 - 0.5) * 655.355 * 50 / 50.5, 1e-3);
}

TEST(CorrScor, SecondIndexCountsBackwards) {
    TempDir dir;
    std::string path = dir.file("one.scor");
    auto t = newTable();
    // With no RangeX line the field counts as 100 mm. The measured point is not listed and counts
    // as 0, so the target is 2 * 1.5 - 0 = 3 mm, or 1966.065 units.
    writeText(path, "[LMCorrectData]\nXSize=7\nYSize=7\nX-0-0=1.5\n");
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), 0), RUVO_OK);
    // Nominal element 6 (first index 0, second index 6) is the only one set:
    // column 0, row 64, aimed at 2 x 1.5 mm.
    EXPECT_NEAR(t->node[64][0].x, 3 * 655.355, 1e-9);
    EXPECT_NEAR(t->node[0][0].x, 0, 1e-9);
    EXPECT_NEAR(t->node[64][64].x, 0, 1e-9);
}

TEST(CorrScor, BadFilesAreRefusedAndLeaveTheTableNeutral) {
    TempDir dir;
    std::string path = dir.file("bad.scor");
    const std::string head = "[LMCorrectData]\nXSize=3\nYSize=3\n";
    // A size or range of 0 gives the same code as a header without its YSize line, not the one for
    // a bad grid size. Indexes end at size - 1, so 3 is one too many for the grid in head. 1e300
    // exceeds single precision, which ends near 3.4e38.
    struct Case {
        const char *name;
        std::string text;
        int rc;
    } cases[] = {
        {"wrong first line", "[Other]\nXSize=3\nYSize=3\n", RUVO_ERROR_READ_FILE},
        {"empty", "", RUVO_ERROR_READ_FILE},
        {"grid of 16", "[LMCorrectData]\nXSize=16\nYSize=16\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"unequal sizes", "[LMCorrectData]\nXSize=7\nYSize=5\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"grid of 1", "[LMCorrectData]\nXSize=1\nYSize=1\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"negative grid", "[LMCorrectData]\nXSize=-4\nYSize=-4\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"header runs into the end", "[LMCorrectData]\nXSize=3\n", RUVO_ERROR_READ_FILE},
        {"sizes of 0", "[LMCorrectData]\nXSize=0\nYSize=0\nX-0-0=1\n", RUVO_ERROR_READ_FILE},
        {"first index too big", head + "X-3-0=1\n", RUVO_ERROR_OUT_OF_RANGE},
        {"second index negative", head + "MY-0--1=1\n", RUVO_ERROR_OUT_OF_RANGE},
        {"huge index", head + "Y-99999999999-0=1\n", RUVO_ERROR_OUT_OF_RANGE},
        {"value missing", head + "X-0-0=abc\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"second index missing", head + "X-0=1\n", RUVO_ERROR_UNKNOWN_FORMAT},
        {"range of 0", "[LMCorrectData]\nRangeX=0\nXSize=3\nYSize=3\n", RUVO_ERROR_READ_FILE},
        {"negative range", "[LMCorrectData]\nRangeX=-10\nXSize=3\nYSize=3\n", RUVO_ERROR_INVALID_INPUT},
        {"value overflows", head + "X-0-0=1e300\n", RUVO_ERROR_INVALID_INPUT},
    };
    auto t = newTable();
    for (Case &cs : cases) {
        writeText(path, cs.text);
        EXPECT_EQ(load(path, CORR_FORMAT_SCOR, *t), cs.rc) << cs.name;
        EXPECT_TRUE(isNeutral(*t)) << cs.name;
    }
}

// Random and cut text files: any code, but a finite table when it loads and a
// neutral one when it does not.
TEST(CorrText, GarbageAndCutFilesNeverHurt) {
    TempDir dir;
    std::string path = dir.file("junk");
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(11);
    const std::string samples[] = {xml(zeros(), zeros(), zeros()), txt("SIZE: 100", {{0, 0, 1, 1}, {25, 25, 2, 2}}),
                                   scor(4, 100, 0.2)};
    const int formats[] = {CORR_FORMAT_XML, CORR_FORMAT_TXT, CORR_FORMAT_SCOR};
    auto t = newTable();
    for (int f = 0; f < 3; ++f) {
        const std::string &s = samples[f];
        for (int round = 0; round < 60; ++round) {
            // The cut can fall anywhere from an empty text to the whole sample. Up to three bytes
            // are then overwritten; the check for an empty text avoids a remainder by zero.
            std::string text = s.substr(0, rng() % (s.size() + 1));
            for (int k = int(rng() % 4); k > 0 && !text.empty(); --k) text[rng() % text.size()] = char(rng());
            writeText(path, text);
            int rc = load(path, formats[f], *t);
            if (rc != RUVO_OK) {
                ASSERT_TRUE(isNeutral(*t)) << rc;
                continue;
            }
            for (int r = 0; r < 65; ++r)
                for (int c = 0; c < 65; ++c)
                    ASSERT_TRUE(std::isfinite(t->node[r][c].x + t->node[r][c].y + t->node[r][c].z));
        }
    }
}

// Numbers keep their dot whatever the program's locale says.
TEST(CorrText, DecimalPointDoesNotFollowTheLocale) {
    // The answer is copied because a later setlocale call may overwrite the text behind the
    // pointer.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // The name is spelled differently between systems. If both calls fail the locale is unchanged,
    // so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    TempDir dir;
    std::string path = dir.file("p.txt");
    writeText(path, "SIZE: 200.0\n1\n0\n0\n0.5\n-0.25\n");
    auto t = newTable();
    int rc = load(path, 0, *t);
    // Restored before the first ASSERT, which would leave the test on failure and pass the German
    // locale on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(rc, RUVO_OK);
    // With a decimal comma, 0.5 would end at its dot and read as 0. Read in full it gives 0.5 *
    // 327.675 = 163.8375.
    EXPECT_DOUBLE_EQ(t->node[32][32].y, 0.5 * 65535 / 200);
    EXPECT_DOUBLE_EQ(t->node[32][32].x, -0.25 * 65535 / 200);
}
