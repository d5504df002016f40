// Drawing-exchange import: the group-code stream in both forms, documents,
// entities, bulges, inserts with their transforms, splines, meshes, layers
// and what hostile files end with.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "childImport.h"
#include "drvx/drvx_geom_array.h"
#include "dxfWriter.h"
#include "import/dxf/dxf.h"
#include "import/dxf/dxfDocument.h"
#include "import/dxf/dxfStream.h"
#include "import/dxf/dxfText.h"
#include "importTestEnv.h"
#include "model/elements/entityPrimary.h"
#include "skrvtest/msgbox.h"

using namespace importtest;
using namespace dxftest;

namespace {

struct box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
};

box bounds(const entityBase *e) {
    box b;
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        b.x0 = std::min(b.x0, e->geometry[i].x);
        b.y0 = std::min(b.y0, e->geometry[i].y);
        b.x1 = std::max(b.x1, e->geometry[i].x);
        b.y1 = std::max(b.y1, e->geometry[i].y);
    }
    return b;
}

// Shoelace area of points [from, to).
double area(const entityBase *e, uint32_t from, uint32_t to) {
    double a = 0;
    for (uint32_t i = from; i + 1 < to; ++i)
        a += e->geometry[i].x * e->geometry[i + 1].y - e->geometry[i + 1].x * e->geometry[i].y;
    return a / 2;
}

// The strokes of an element: index ranges ending at each flagged point.
std::vector<std::pair<uint32_t, uint32_t>> strokes(const entityBase *e) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t start = 0;
    for (uint32_t i = 0; i < e->pointCount; ++i)
        if (e->geometry[i].flags & DRVX_POINT_LAST) {
            out.push_back({start, i + 1});
            start = i + 1;
        }
    return out;
}

}  // namespace

class DxfTest : public ImportTest {
  protected:
    int import(const std::string &bytes, importElementList &list, int segments = 24, bool layers = false) {
        startList(list);
        dxfImportParams p{segments, 0, uint8_t(layers), 0, 0};
        return importDXFData(ctx, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "d.dxf", list, &p);
    }
    int importFresh(const std::string &bytes, importElementList &list) {
        startList(list);
        return importDXFData(ctx, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "d.dxf", list,
                             nullptr);
    }
    // Every form of one drawing must give the same points.
    std::vector<pt> importAllForms(const groups &g, int segments = 24) {
        importElementList a;
        EXPECT_EQ(import(ascii(g), a, segments), RUVO_OK);
        const std::vector<pt> want = points(a.first());
        for (int form = 0; form < 3; ++form) {
            importElementList other;
            const std::string bytes = form == 0 ? ascii(g, "\r\n") : binary(g, form == 2);
            EXPECT_EQ(import(bytes, other, segments), RUVO_OK) << "form " << form;
            expectPoints(other.first(), want, 1e-6);
        }
        return want;
    }
    skrvtest::MessageBoxRecorder boxes;
};

TEST(DxfStream, BinarySentinelAndCodeWidths) {
    for (bool two : {false, true}) {
        const std::string bytes = binary({{0, "SECTION"}, {290, "1"}, {1071, "70000"}, {160, "-5"}, {310, "ab"},
                                          {1004, "xyz"}, {420, "16711680"}, {1010, "2.5"}, {370, "-3"}},
                                         two);
        dxfInputStream s(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        EXPECT_TRUE(s.isBinary());
        int code;
        dxfValue v;
        ASSERT_TRUE(s.readGroupCode(&code));
        EXPECT_EQ(code, 0);
        ASSERT_TRUE(s.readValue(code, &v));
        EXPECT_STREQ(v.text, "SECTION");
        const int64_t want[] = {1, 70000, -5, 0, 0, 16711680, 0, -3};
        const int codes[] = {290, 1071, 160, 310, 1004, 420, 1010, 370};
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(s.readGroupCode(&code)) << i;
            EXPECT_EQ(code, codes[i]);
            ASSERT_TRUE(s.readValue(code, &v)) << code;
            if (code == 1010) EXPECT_EQ(v.d, 2.5);
            else EXPECT_EQ(v.i, want[i]) << code;
        }
        EXPECT_FALSE(s.readGroupCode(&code));
    }
}

TEST(DxfStream, AsciiLinesNumbersAndStrings) {
    const std::string long5000(5000, 'q');
    const std::string text = "  0\r\r\nSECTION\n999\na comment\n70\n010\n1\n   padded\n1\n" + long5000 +
                             "\n70\n40000\n";
    dxfInputStream s(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    int code;
    dxfValue v;
    ASSERT_TRUE(s.readGroupCode(&code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(s.readValue(code, &v));
    EXPECT_STREQ(v.text, "SECTION");
    EXPECT_EQ(s.getLineNumber(), 2);  // CR CR LF ends one line
    ASSERT_TRUE(s.readGroupCode(&code));  // the comment is skipped
    EXPECT_EQ(code, 70);
    ASSERT_TRUE(s.readValue(code, &v));
    EXPECT_EQ(v.i, 10);  // leading zeros are decimal
    ASSERT_TRUE(s.readGroupCode(&code));
    ASSERT_TRUE(s.readValue(code, &v));
    EXPECT_STREQ(v.text, "padded");
    ASSERT_TRUE(s.readGroupCode(&code));
    ASSERT_TRUE(s.readValue(code, &v));
    EXPECT_EQ(strlen(v.text), DXF_MAX_STRING);
    ASSERT_TRUE(s.readGroupCode(&code));
    EXPECT_FALSE(s.readValue(code, &v));  // 16 bits do not hold 40000

    const std::string huge = "40\n" + std::string(600, '1') + "\n";
    dxfInputStream h(reinterpret_cast<const uint8_t *>(huge.data()), huge.size());
    ASSERT_TRUE(h.readGroupCode(&code));
    EXPECT_FALSE(h.readValue(code, &v));
}

// A file read through a small window gives the groups, values and line
// numbers that the same bytes give from memory, wherever the window ends
// (inside a CR CR LF, a long string, a binary code or chunk).
TEST(DxfStream, FileWindowReadsAsMemory) {
    // Tabs and other control bytes inside lines; lines ended by a lone CR
    // and by a zero byte; lines shorter and longer than 16 bytes.
    const std::string asciiText = "  0\r\r\nSECTION\n999\na comment\n70\n010\n1\n   padded\n1\n" +
                                  std::string(5000, 'q') + "\r\n40\n2.5\r\r\n10\n-7\n1\n\ta\ttab\x0b\x0c line\r40\n\t12.5\t\n" +
                                  std::string("1\0", 2) + "01234567890123456789\r 20\n-0.000000000000000000001\r\r";
    const std::string inputs[] = {
        asciiText,
        binary({{0, "SECTION"}, {290, "1"}, {1071, "70000"}, {1, "a text"}, {310, "abcdef"}, {1010, "2.5"}}, false),
        binary({{0, "SECTION"}, {290, "1"}, {1071, "70000"}, {1, "a text"}, {310, "abcdef"}, {1010, "2.5"}}, true),
    };
    struct group {
        int code, line;
        std::string text;
        int64_t i;
        double d;
        bool operator==(const group &o) const {
            return code == o.code && line == o.line && text == o.text && i == o.i && d == o.d;
        }
    };
    auto readAll = [](dxfInputStream &s) {
        std::vector<group> out;
        int code;
        dxfValue v;
        while (s.readGroupCode(&code) && s.readValue(code, &v))
            out.push_back({code, s.getLineNumber(), v.text, v.i, v.d});
        return out;
    };
    for (const std::string &bytes : inputs) {
        dxfInputStream memory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        const std::vector<group> want = readAll(memory);
        ASSERT_GE(want.size(), 6u);
        if (!memory.isBinary()) {
            ASSERT_EQ(want.size(), 10u);
            EXPECT_EQ(want[6].text, "a\ttab\x0b\x0c line");  // leading blanks go, the rest stays
            EXPECT_EQ(want[7].d, 12.5);
            EXPECT_EQ(want[8].text, "01234567890123456789");
            EXPECT_EQ(want[9].d, -1e-21);
            EXPECT_TRUE(std::signbit(want[9].d));
            EXPECT_EQ(want[9].line, 22);  // a lone CR and a zero byte end one line each
        }
        for (size_t window : {1, 2, 3, 5, 7, 64, 4096}) {
            SCOPED_TRACE(window);
            FILE *f = tmpfile();
            ASSERT_NE(f, nullptr);
            fwrite(bytes.data(), 1, bytes.size(), f);
            rewind(f);
            dxfInputStream file(f, window);
            EXPECT_EQ(file.isBinary(), memory.isBinary());
            EXPECT_TRUE(readAll(file) == want);
            fclose(f);
        }
    }
}

TEST_F(DxfTest, DocumentStructure) {
    struct row {
        std::string text;
        int code;
    } rows[] = {
        {"0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", RUVO_OK},
        {"0\nSECTION\n2\nHEADER\n0\nENDSEC\n", RUVO_ERROR_READ_FILE},  // no EOF
        {"0\nsection\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", RUVO_ERROR_READ_FILE},
        {"0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n", RUVO_OK},
        {"0\nSECTION\n2\nBLOCKS\n0\nLINE\n0\nENDSEC\n0\nEOF\n", RUVO_ERROR_READ_FILE},
        {"0\nSECTION\n2\nENTITIES\n8\nX\n0\nENDSEC\n0\nEOF\n", RUVO_ERROR_READ_FILE},
        {"", RUVO_ERROR_READ_FILE},
        // A header ended early: its last variables follow its ENDSEC, up to
        // a second ENDSEC or the next section. Elsewhere such pairs are damage.
        {"0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nEOF\n",
         RUVO_OK},
        {"0\nSECTION\n2\nHEADER\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n",
         RUVO_OK},
        {"0\nSECTION\n2\nHEADER\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n", RUVO_ERROR_READ_FILE},
        {"0\nSECTION\n2\nENTITIES\n0\nENDSEC\n9\n$INSUNITS\n70\n4\n0\nEOF\n", RUVO_ERROR_READ_FILE},
    };
    for (const row &r : rows) {
        importElementList list;
        EXPECT_EQ(import(r.text, list), r.code) << r.text;
        EXPECT_EQ(list.first()->pointCount, 0u);
    }
}

TEST_F(DxfTest, LinesArcsCirclesAndPointsInEveryForm) {
    const groups arc{{0, "ARC"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "10"}, {50, "0"}, {51, "90"}};
    const std::vector<pt> got = importAllForms(drawing(line(0, 0, 5, 0) + line(5, 0, 5, 5) + arc));
    ASSERT_EQ(got.size(), 4u + 13u);  // 48 segments per turn: a quarter is 12 pieces
    EXPECT_TRUE(got[1].flags & DRVX_POINT_LAST);
    EXPECT_TRUE(got[3].flags & DRVX_POINT_LAST);
    for (size_t i = 4; i < got.size(); ++i) EXPECT_NEAR(std::hypot(got[i].x, got[i].y), 10, 1e-6);
    EXPECT_NEAR(got.back().x, 0, 1e-6);
    EXPECT_NEAR(got.back().y, 10, 1e-6);

    const groups circle{{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}};
    importElementList c;
    ASSERT_EQ(import(ascii(drawing(circle)), c), RUVO_OK);
    const auto cp = points(c.first());
    ASSERT_EQ(cp.size(), 25u);
    EXPECT_NEAR(cp.front().x, 1, 1e-6);
    EXPECT_NEAR(cp.front().y, 5, 1e-6);  // from the top
    EXPECT_NEAR(cp[6].x, 4, 1e-5);       // clockwise: a quarter later at the right
    EXPECT_NEAR(cp.back().y, 5, 1e-5);
    // A stored count outside 3..100 is no choice: 24.
    for (int stored : {0, -5, 101}) {
        importElementList z;
        ASSERT_EQ(import(ascii(drawing(circle)), z, stored), RUVO_OK);
        EXPECT_EQ(z.first()->pointCount, 25u) << stored;
    }

    // Small arcs keep at least three pieces; an arc from 270 to 90 runs through 0.
    const groups small{{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "1"}};
    importElementList s;
    ASSERT_EQ(import(ascii(drawing(small)), s), RUVO_OK);
    EXPECT_EQ(s.first()->pointCount, 4u);
    const groups wrap{{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "270"}, {51, "90"}};
    importElementList w;
    ASSERT_EQ(import(ascii(drawing(wrap)), w), RUVO_OK);
    EXPECT_NEAR(bounds(w.first()).x1, 1, 1e-6);
    EXPECT_NEAR(bounds(w.first()).x0, 0, 1e-6);
}

TEST_F(DxfTest, EllipseArcFollowsItsAxesAndParameters) {
    const groups e{{0, "ELLIPSE"}, {10, "10"}, {20, "0"}, {30, "0"}, {11, "0"}, {21, "4"}, {31, "0"},
                   {40, "0.5"}, {41, "0"}, {42, "3.141592653589793"}};
    importElementList list;
    ASSERT_EQ(import(ascii(drawing(e)), list), RUVO_OK);
    const auto p = points(list.first());
    ASSERT_GE(p.size(), 5u);
    for (const pt &q : p) EXPECT_NEAR(std::pow((q.x - 10) / 2, 2) + std::pow(q.y / 4, 2), 1, 1e-9);
    EXPECT_NEAR(p.front().y, 4, 1e-9);
    EXPECT_NEAR(p.back().y, -4, 1e-9);
    EXPECT_NEAR(bounds(list.first()).x0, 8, 1e-3);  // the minor axis turns counter-clockwise from the major
    // Without parameters a whole ellipse, closed.
    const groups whole{{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "3"}, {21, "0"}, {40, "0.5"}};
    importElementList w;
    ASSERT_EQ(import(ascii(drawing(whole)), w), RUVO_OK);
    const box b = bounds(w.first());
    EXPECT_NEAR(b.x0, -3, 1e-9);
    EXPECT_NEAR(b.y1, 1.5, 1e-9);
    EXPECT_NEAR(w.first()->geometry[w.first()->pointCount - 1].x, 3, 1e-9);
}

TEST_F(DxfTest, BulgesMakeArcsAndAClosedOutlineUsesItsLastBulge) {
    for (double b : {1.0, -1.0}) {
        const groups lw{{0, "LWPOLYLINE"}, {90, "2"}, {70, "0"}, {10, "0"}, {20, "0"}, {42, std::to_string(b)},
                        {10, "2"},         {20, "0"}};
        importElementList list;
        ASSERT_EQ(import(ascii(drawing(lw)), list), RUVO_OK);
        const auto p = points(list.first());
        ASSERT_EQ(p.size(), 16u);  // fifteen pieces for a half turn
        EXPECT_NEAR(p.front().x, 0, 1e-6);
        EXPECT_NEAR(p.back().x, 2, 1e-6);
        const box bb = bounds(list.first());
        EXPECT_NEAR(b > 0 ? bb.y0 : bb.y1, -b, 0.006);  // chords of 12 degrees
        for (const pt &q : p) EXPECT_NEAR(std::hypot(q.x - 1, q.y), 1, 1e-6);
    }
    // A rounded slot: two straight sides and two half circles, the second on the closing segment.
    for (bool lightweight : {true, false}) {
        groups g;
        const double v[4][3] = {{0, 0, 0}, {10, 0, 1}, {10, 2, 0}, {0, 2, 1}};
        if (lightweight) {
            g = {{0, "LWPOLYLINE"}, {90, "4"}, {70, "1"}};
            for (auto &x : v)
                g = g + groups{{10, std::to_string(x[0])}, {20, std::to_string(x[1])}, {42, std::to_string(x[2])}};
        } else {
            g = {{0, "POLYLINE"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "1"}};
            for (auto &x : v)
                g = g + groups{{0, "VERTEX"}, {10, std::to_string(x[0])}, {20, std::to_string(x[1])},
                               {30, "0"}, {42, std::to_string(x[2])}};
            g = g + groups{{0, "SEQEND"}};
        }
        importElementList list;
        ASSERT_EQ(import(ascii(drawing(g)), list), RUVO_OK);
        const entityBase *e = list.first();
        const box bb = bounds(e);
        EXPECT_NEAR(bb.x0, -1, 0.006);
        EXPECT_NEAR(bb.x1, 11, 0.006);
        EXPECT_NEAR(area(e, 0, e->pointCount), 20 + M_PI, 0.05);
        EXPECT_EQ(e->geometry[0].x, e->geometry[e->pointCount - 1].x);
        EXPECT_EQ(e->geometry[0].y, e->geometry[e->pointCount - 1].y);
    }
}

TEST_F(DxfTest, InsertsPlaceBlocksThroughTheirTransform) {
    const groups block{{0, "BLOCK"}, {2, "SQ"}, {70, "0"}, {10, "1"}, {20, "1"}, {30, "0"}};
    const groups blocks = block + line(1, 1, 2, 1) + groups{{0, "ENDBLK"}};
    struct row {
        groups insert;
        std::vector<pt> want;  // start and end of every copy's line
    } rows[] = {
        // Base point (1, 1) goes to the insertion point.
        {{{0, "INSERT"}, {2, "SQ"}, {10, "5"}, {20, "5"}, {30, "0"}}, {{5, 5, 0, 0}, {6, 5, 0, DRVX_POINT_LAST}}},
        // Scale 2 then a quarter turn.
        {{{0, "INSERT"}, {2, "SQ"}, {10, "0"}, {20, "0"}, {41, "2"}, {42, "2"}, {50, "90"}},
         {{0, 0, 0, 0}, {0, 2, 0, DRVX_POINT_LAST}}},
        // Extrusion (0, 0, -1) mirrors x.
        {{{0, "INSERT"}, {2, "SQ"}, {10, "3"}, {20, "0"}, {210, "0"}, {220, "0"}, {230, "-1"}},
         {{-3, 0, 0, 0}, {-4, 0, 0, DRVX_POINT_LAST}}},
        // 2 rows x 3 columns, rows outer; offsets turn with the insert and are not scaled.
        {{{0, "INSERT"}, {2, "SQ"}, {10, "0"}, {20, "0"}, {41, "2"}, {42, "2"}, {50, "90"}, {70, "3"}, {71, "2"},
          {44, "20"}, {45, "10"}},
         {{0, 0, 0, 0},     {0, 2, 0, 1},     {0, 20, 0, 0},     {0, 22, 0, 1},     {0, 40, 0, 0},     {0, 42, 0, 1},
          {-10, 0, 0, 0}, {-10, 2, 0, 1}, {-10, 20, 0, 0}, {-10, 22, 0, 1}, {-10, 40, 0, 0}, {-10, 42, 0, 1}}},
        // Row count 0: nothing.
        {{{0, "INSERT"}, {2, "SQ"}, {71, "0"}}, {}},
        // An unknown block draws nothing.
        {{{0, "INSERT"}, {2, "NONE"}}, {}},
    };
    for (const row &r : rows) {
        std::vector<pt> want = r.want;
        for (pt &p : want) p.flags = p.flags ? DRVX_POINT_LAST : 0;
        importElementList list;
        ASSERT_EQ(import(ascii(drawing(r.insert, blocks)), list), RUVO_OK);
        expectPoints(list.first(), want, 1e-9);
        // The same with the blocks after the entities that use them.
        groups late = drawing(r.insert);
        late.pop_back();
        late = late + groups{{0, "SECTION"}, {2, "BLOCKS"}} + blocks + groups{{0, "ENDSEC"}, {0, "EOF"}};
        importElementList after;
        ASSERT_EQ(import(binary(late, true), after), RUVO_OK);
        expectPoints(after.first(), want, 1e-9);
    }
    // Nested: an insert of a block that inserts SQ, each turned a quarter.
    const groups outer = groups{{0, "BLOCK"}, {2, "OUT"}, {10, "0"}, {20, "0"}} +
                         groups{{0, "INSERT"}, {2, "SQ"}, {10, "1"}, {20, "1"}, {50, "90"}} + groups{{0, "ENDBLK"}};
    importElementList nested;
    ASSERT_EQ(import(ascii(drawing({{0, "INSERT"}, {2, "OUT"}, {10, "10"}, {20, "0"}, {50, "90"}}, outer + blocks)),
                     nested),
              RUVO_OK);
    expectPoints(nested.first(), {{9, 1, 0, 0}, {8, 1, 0, DRVX_POINT_LAST}}, 1e-9);
}

// A block's copies are drawn from its entities every time: blocks that
// alternate and a block inserted as an array give, copy after copy, exactly
// the points of the same entities drawn in model space.
TEST_F(DxfTest, BlockCopiesDrawTheirOwnEntitiesEveryTime) {
    const groups arcs =
        groups{{0, "ARC"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}, {50, "10"}, {51, "700"}} +
        groups{{0, "CIRCLE"}, {8, "0"}, {10, "-2"}, {20, "1"}, {30, "0"}, {40, "1.5"}} +
        groups{{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {210, "0"}, {220, "0.6"}, {230, "0.8"}};
    groups shapes = groups{{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "0.5"},
                           {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"}} +
                    line(5, 5, 6, 7);
    // A polyface of two faces: a closed outline each.
    shapes = shapes + groups{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "64"}, {71, "4"}, {72, "2"}};
    const double v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto &x : v)
        shapes = shapes + groups{{0, "VERTEX"}, {10, std::to_string(x[0])}, {20, std::to_string(x[1])}, {30, "0"},
                                 {70, "192"}};
    shapes = shapes +
             groups{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}} +
             groups{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, "1"}, {72, "3"}, {73, "4"}} +
             groups{{0, "SEQEND"}};
    auto block = [](const char *name, const groups &entities) {
        return groups{{0, "BLOCK"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}} + entities +
               groups{{0, "ENDBLK"}};
    };
    // Copies at the insertion point itself: every copy lies where the model
    // space entities lie.
    auto insert = [](const char *name, int columns) {
        return groups{{0, "INSERT"}, {2, name}, {10, "0"}, {20, "0"}, {30, "0"}, {70, std::to_string(columns)},
                      {44, "0"}};
    };
    const groups blocks = block("ARCS", arcs) + block("SHAPES", shapes);
    for (int segments : {24, 7}) {
        SCOPED_TRACE(segments);
        importElementList copies, drawn;
        ASSERT_EQ(import(ascii(drawing(insert("ARCS", 1) + insert("SHAPES", 1) + insert("ARCS", 3) +
                                           insert("SHAPES", 2), blocks)),
                         copies, segments),
                  RUVO_OK);
        ASSERT_EQ(import(ascii(drawing(arcs + shapes + arcs + arcs + arcs + shapes + shapes)), drawn, segments),
                  RUVO_OK);
        const std::vector<pt> want = points(drawn.first());
        ASSERT_GT(want.size(), 100u);
        expectPoints(copies.first(), want, 0);
    }
}

// The element's array is made once, as large as every copy of every
// insert needs (with the growth rule's margin), nested arrays included,
// instead of growing, and being copied, again and again; a block that
// inserts itself is still refused.
TEST_F(DxfTest, NestedCopiesSizeTheArrayOnceForAllTheirPoints) {
    const groups arcs =
        groups{{0, "ARC"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}, {50, "10"}, {51, "700"}} +
        groups{{0, "CIRCLE"}, {8, "0"}, {10, "-2"}, {20, "1"}, {30, "0"}, {40, "1.5"}} +
        groups{{0, "POINT"}, {8, "0"}, {10, "4"}, {20, "4"}, {30, "0"}} +
        groups{{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "0.5"}, {10, "4"},
               {20, "0"}, {10, "4"}, {20, "3"}} +
        groups{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "2"}, {1, "left out"}};
    auto block = [](const char *name, const groups &entities) {
        return groups{{0, "BLOCK"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}} + entities +
               groups{{0, "ENDBLK"}};
    };
    auto insert = [](const char *name, int columns, int rows) {
        return groups{{0, "INSERT"}, {2, name}, {10, "1"}, {20, "2"}, {30, "0"}, {50, "30"},
                      {70, std::to_string(columns)}, {71, std::to_string(rows)}, {44, "9"}, {45, "7"}};
    };
    // ARCS three levels down, arrays at every level, and model-space lines;
    // few enough points that the array stays in the heap (a larger one is
    // given a mapping's room).
    const groups blocks = block("ARCS", arcs) + block("TWICE", insert("ARCS", 2, 1) + line(0, 0, 1, 1)) +
                          block("GRID", insert("TWICE", 3, 4) + insert("ARCS", 1, 1));
    for (int segments : {24, 7}) {
        SCOPED_TRACE(segments);
        importElementList list;
        ASSERT_EQ(import(ascii(drawing(insert("GRID", 1, 1) + line(0, 0, 3, 3) + insert("TWICE", 1, 3), blocks)), list,
                         segments),
                  RUVO_OK);
        entityBase *e = list.first();
        ASSERT_GT(e->pointCount, 1000u);
        EXPECT_EQ(*list.capacityOf(e), drvx_geom_grow_capacity(e->pointCount));
    }
    importElementList looped;
    EXPECT_EQ(import(ascii(drawing(insert("SELF", 2, 2), block("SELF", line(0, 0, 1, 1) + insert("SELF", 1, 1)))),
                     looped),
              RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(looped.first()->pointCount, 0u);
}

// The import's walk drops model space as it goes: it must meet the same
// entities through the same transforms as the walk that keeps them, stop
// where that one stops, and leave only what it did not reach.
// The walk shifts and turns its matrices without the terms that add
// nothing: every entry must still be the full product's to the bit, signed
// zeros, infinities and NaN included, or copies of blocks would move by a
// rounding.
TEST(DxfMatrix, ShiftsAndTurnsAreTheFullProductsToTheBit) {
    const double inf = INFINITY, nan = NAN;
    auto general = [](std::initializer_list<double> v) {
        dxfMatrix m;
        std::copy(v.begin(), v.end(), m.m);
        return m;
    };
    const dxfMatrix matrices[] = {
        dxfMatrix(),
        dxfMatrix::translation(3.25, -0.0, 1e-310),
        dxfMatrix::rotationZ(30),
        dxfMatrix::scaling(-2, 1e308, -0.0),
        dxfMatrix::ocs({0.3, 0.4, 0.866}),
        general({1e308, -1e308, 0, 5, -0.0, 1e-320, 2, -0.0, 0, 0, -0.0, 1, 0, 0, 0, 1}),
        general({inf, 0, 0, 0, 0, -inf, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}),
        general({1, nan, 0, 0, 0, 1, 0, -0.0, 0, 0, 1, nan, 0, 0, 0, 1}),
        general({-0.0, -0.0, -0.0, -0.0, 0, 0, 0, 0, -0.0, 0, -0.0, 0, 0, 0, 0, 1}),
    };
    struct step {
        dxfMatrix factor;
        void (*apply)(dxfMatrix &, const double *);
        double args[3];
    };
    auto shift = [](dxfMatrix &m, const double *a) { m.translate(a[0], a[1], a[2]); };
    auto turn = [](dxfMatrix &m, const double *a) { m.rotateZ(a[0]); };
    auto object = [](dxfMatrix &m, const double *a) { m.toObject({a[0], a[1], a[2]}); };
    const step steps[] = {
        {dxfMatrix::translation(0, 0, 0), shift, {0, 0, 0}},
        {dxfMatrix::translation(-0.0, -0.0, -0.0), shift, {-0.0, -0.0, -0.0}},
        {dxfMatrix::translation(1.5, -7, 1e308), shift, {1.5, -7, 1e308}},
        {dxfMatrix::translation(inf, 0, nan), shift, {inf, 0, nan}},
        {dxfMatrix::rotationZ(0), turn, {0}},
        {dxfMatrix::rotationZ(-0.0), turn, {-0.0}},
        {dxfMatrix::rotationZ(30), turn, {30}},
        {dxfMatrix::rotationZ(-270), turn, {-270}},
        {dxfMatrix::rotationZ(nan), turn, {nan}},
        {dxfMatrix::ocs({0, 0, 1}), object, {0, 0, 1}},
        {dxfMatrix::ocs({0, 0, -1}), object, {0, 0, -1}},
        {dxfMatrix::ocs({0.3, 0.4, 0.866}), object, {0.3, 0.4, 0.866}},
    };
    for (const dxfMatrix &a : matrices)
        for (const step &st : steps) {
            double full[16];
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    double s = 0;
                    for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * st.factor.m[k * 4 + j];
                    full[i * 4 + j] = s;
                }
            dxfMatrix product = a;
            st.apply(product, st.args);
            for (int i = 0; i < 16; ++i) {
                const bool same = std::isnan(full[i]) ? std::isnan(product.m[i])
                                                      : std::memcmp(&full[i], &product.m[i], sizeof(double)) == 0;
                ASSERT_TRUE(same) << "entry " << i << ": " << product.m[i] << " instead of " << full[i]
                                  << " (matrix " << size_t(&a - matrices) << ", step " << size_t(&st - steps) << ")";
            }
        }
}

TEST(DxfDocument, ConsumingWalkMatchesTheWalkThatKeeps) {
    const groups sq = groups{{0, "BLOCK"}, {2, "SQ"}, {10, "1"}, {20, "1"}} + line(1, 1, 2, 1) + groups{{0, "ENDBLK"}};
    const groups out = groups{{0, "BLOCK"}, {2, "OUT"}, {10, "0"}, {20, "0"}} +
                       groups{{0, "INSERT"}, {2, "SQ"}, {10, "1"}, {20, "1"}, {50, "90"}} + groups{{0, "ENDBLK"}};
    const groups entities = line(0, 0, 1, 1) +
                            groups{{0, "INSERT"}, {2, "OUT"}, {10, "10"}, {20, "0"}, {50, "30"}, {70, "2"}, {71, "3"},
                                   {44, "5"}, {45, "7"}} +
                            groups{{0, "LINE"}, {67, "1"}, {10, "0"}, {20, "0"}, {11, "9"}, {21, "9"}} +
                            groups{{0, "CIRCLE"}, {10, "3"}, {20, "4"}, {40, "2"}, {210, "0"}, {220, "0"}, {230, "-1"}} +
                            line(5, 5, 6, 6, "TOP");
    const std::string bytes = ascii(drawing(entities, sq + out));
    auto read = [&] {
        auto doc = std::make_unique<dxfDocument>();
        dxfInputStream stream(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        int code = 0;
        EXPECT_TRUE(doc->read(stream, &code));
        return doc;
    };
    struct visit {
        double m[16];
        int type, layer;
        dxfVec3 p0;
        bool operator==(const visit &o) const {
            return std::equal(m, m + 16, o.m) && type == o.type && layer == o.layer && p0.x == o.p0.x &&
                   p0.y == o.p0.y && p0.z == o.p0.z;
        }
    };
    struct recorder {
        std::vector<visit> seen;
        size_t allow = SIZE_MAX;
        static bool note(const dxfMatrix &m, const dxfEntity &e, void *user) {
            auto &r = *static_cast<recorder *>(user);
            if (r.seen.size() == r.allow) return false;
            visit v{};
            std::copy(m.m, m.m + 16, v.m);
            v.type = e.type;
            v.layer = e.layer;
            v.p0 = e.p0;
            r.seen.push_back(v);
            return true;
        }
    };
    const auto kept = read();
    recorder all;
    ASSERT_EQ(kept->traverseEntities(&recorder::note, &all), 1);
    // A line, 2 x 3 copies of the nested line, the circle and the last line; paper space left out.
    ASSERT_EQ(all.seen.size(), 9u);
    EXPECT_EQ(kept->entityCount(), 5u);

    const auto consumed = read();
    recorder again;
    EXPECT_EQ(consumed->consumeEntities(&recorder::note, &again), 1);
    EXPECT_TRUE(again.seen == all.seen);
    EXPECT_EQ(consumed->entityCount(), 0u);
    EXPECT_EQ(consumed->layerName(again.seen.back().layer), "TOP");

    // Stopped inside the insert's copies: the insert itself is gone, what follows it stays.
    for (size_t allow : {size_t(0), size_t(3)}) {
        const auto stopped = read();
        recorder some;
        some.allow = allow;
        EXPECT_EQ(stopped->consumeEntities(&recorder::note, &some), 21);
        EXPECT_TRUE(std::equal(some.seen.begin(), some.seen.end(), all.seen.begin()));
        EXPECT_EQ(stopped->entityCount(), allow == 0 ? 4u : 3u);
    }
}

// Entities lie in blocks of a few hundred and polyline vertices in blocks
// of their list: reading, dropping entities from either end, moving the
// list and an import that frees blocks as it walks must keep every entity
// and vertex as read.
TEST(DxfDocument, EntitiesAndVerticesSurviveTheirBlockedStore) {
    dxfEntityList list;
    for (int i = 0; i < 1000; ++i) {
        dxfEntity &e = list.emplace_back();
        e.p0.x = i;
        // Grown from the list's own room, now and then past a block's end.
        for (int k = 0; k < i % 40; ++k) e.vertices.emplace_back(list.vertexArena()).position.y = i * 100 + k;
    }
    for (int i = 0; i < 300; ++i) list.pop_front();
    for (int i = 0; i < 10; ++i) list.pop_back();
    dxfEntityList moved = std::move(list);
    EXPECT_TRUE(list.empty());
    dxfEntity made;
    dxfVertex own;
    own.position = {1, 2, 3};
    own.bulge = 0.5;
    made.vertices.push_back(own);  // an entity of its own: heap room
    moved.push_back(std::move(made));
    ASSERT_EQ(moved.size(), 691u);
    int expect = 300;
    for (const dxfEntity &e : moved) {
        if (expect == 990) break;
        ASSERT_EQ(e.p0.x, expect);
        ASSERT_EQ(e.vertices.size(), size_t(expect % 40));
        for (size_t k = 0; k < e.vertices.size(); ++k) ASSERT_EQ(e.vertices[k].position.y, expect * 100 + int(k));
        ++expect;
    }
    EXPECT_EQ(moved.back().vertices[0].position.z, 3);
    while (moved.size() > 1) moved.pop_front();
    EXPECT_EQ(moved.front().vertices[0].bulge, 0.5);

    // A drawing of polylines whose stated counts are missing, right or
    // wrong, walked once kept and once dropping what it has drawn while the
    // walk's own allocations take the freed memory.
    groups g;
    auto add = [&g](const groups &more) { g.insert(g.end(), more.begin(), more.end()); };
    for (int i = 0; i < 3000; ++i) {
        const int n = 1 + i % 97;
        add(groups{{0, "LWPOLYLINE"}, {8, "L" + std::to_string(i % 3)}});
        if (i % 3 == 1) add(groups{{90, std::to_string(n)}});
        if (i % 3 == 2) add(groups{{90, "2"}});
        for (int k = 0; k < n; ++k) add(groups{{10, std::to_string(i)}, {20, std::to_string(k)}});
        if (i % 5 == 0) {  // and an old-style polyline with its vertices
            add(groups{{0, "POLYLINE"}, {66, "1"}, {70, "0"}});
            for (int k = 0; k < 3; ++k) add(groups{{0, "VERTEX"}, {10, std::to_string(-i)}, {20, std::to_string(k)}});
            add(groups{{0, "SEQEND"}});
        }
    }
    const std::string bytes = ascii(drawing(g, {}));
    struct shape {
        std::vector<std::pair<double, double>> seen;
        std::vector<std::vector<char>> clutter;
        static bool note(const dxfMatrix &, const dxfEntity &e, void *user) {
            auto &s = *static_cast<shape *>(user);
            for (const dxfVertex &v : e.vertices) s.seen.push_back({v.position.x, v.position.y});
            s.clutter.emplace_back(size_t(64) << 10, char(0x5a));
            if (s.clutter.size() > 8) s.clutter.erase(s.clutter.begin());
            return true;
        }
    };
    std::vector<shape> walks(2);
    for (int consume = 0; consume < 2; ++consume) {
        dxfDocument doc;
        dxfInputStream stream(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        int code = 0;
        ASSERT_TRUE(doc.read(stream, &code));
        EXPECT_EQ(doc.entityCount(), 3600u);
        EXPECT_EQ(consume ? doc.consumeEntities(&shape::note, &walks[1]) : doc.traverseEntities(&shape::note, &walks[0]),
                  1);
    }
    size_t at = 0;
    for (int i = 0; i < 3000; ++i) {
        for (int k = 0; k < 1 + i % 97; ++k, ++at) ASSERT_EQ(walks[0].seen[at], std::make_pair(double(i), double(k)));
        if (i % 5 == 0) {
            for (int k = 0; k < 3; ++k, ++at) ASSERT_EQ(walks[0].seen[at], std::make_pair(double(-i), double(k)));
        }
    }
    EXPECT_EQ(at, walks[0].seen.size());
    EXPECT_TRUE(walks[1].seen == walks[0].seen);
}

TEST_F(DxfTest, ObjectCoordinateEntitiesFollowTheirExtrusion) {
    const groups circle{{0, "CIRCLE"}, {10, "5"}, {20, "0"}, {30, "0"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}};
    importElementList list;
    ASSERT_EQ(import(ascii(drawing(circle)), list), RUVO_OK);
    const box b = bounds(list.first());
    EXPECT_NEAR((b.x0 + b.x1) / 2, -5, 1e-6);
    // A LINE is in world coordinates whatever its extrusion says.
    importElementList l;
    ASSERT_EQ(import(ascii(drawing(line(1, 0, 2, 0) + groups{{230, "-1"}})), l), RUVO_OK);
    EXPECT_EQ(l.first()->geometry[0].x, 1);
}

TEST_F(DxfTest, MeshesBecomeOneClosedOutlinePerFace) {
    // A polyface: four positions and one face 1, 2, -3 (its third edge invisible).
    groups pf{{0, "POLYLINE"}, {66, "1"}, {70, "64"}, {71, "4"}, {72, "1"}};
    const double v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto &x : v)
        pf = pf + groups{{0, "VERTEX"}, {10, std::to_string(x[0])}, {20, std::to_string(x[1])}, {30, "0"}, {70, "192"}};
    pf = pf + groups{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "-3"},
                     {74, "0"}} +
         groups{{0, "SEQEND"}};
    importElementList list;
    ASSERT_EQ(import(ascii(drawing(pf)), list), RUVO_OK);
    expectPoints(list.first(), {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, DRVX_POINT_LAST}});

    // A 3 x 4 polygon mesh: 6 quads.
    groups mesh{{0, "POLYLINE"}, {66, "1"}, {70, "16"}, {71, "3"}, {72, "4"}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            mesh = mesh + groups{{0, "VERTEX"}, {10, std::to_string(j)}, {20, std::to_string(i)}, {30, "0"}, {70, "64"}};
    mesh = mesh + groups{{0, "SEQEND"}};
    importElementList m;
    ASSERT_EQ(import(ascii(drawing(mesh)), m), RUVO_OK);
    const auto s = strokes(m.first());
    ASSERT_EQ(s.size(), 6u);
    for (const auto &r : s) {
        EXPECT_EQ(r.second - r.first, 5u);
        EXPECT_NEAR(std::fabs(area(m.first(), r.first, r.second)), 1, 1e-9);
    }
}

TEST_F(DxfTest, SplinesFromKnotsWeightsOrFitPoints) {
    // A weighted quadratic: exactly a quarter of the unit circle.
    const groups nurbs{{0, "SPLINE"}, {70, "8"}, {71, "2"}, {72, "6"}, {73, "3"}, {40, "0"}, {40, "0"}, {40, "0"},
                       {40, "1"}, {40, "1"}, {40, "1"}, {10, "1"}, {20, "0"}, {30, "0"}, {41, "1"}, {10, "1"},
                       {20, "1"}, {30, "0"}, {41, "0.7071067811865476"}, {10, "0"}, {20, "1"}, {30, "0"}, {41, "1"}};
    importElementList list;
    ASSERT_EQ(import(ascii(drawing(nurbs)), list), RUVO_OK);
    const auto p = points(list.first());
    ASSERT_GE(p.size(), 8u);
    for (const pt &q : p) EXPECT_NEAR(std::hypot(q.x, q.y), 1, 1e-9);
    EXPECT_NEAR(p.front().x, 1, 1e-9);
    EXPECT_NEAR(p.back().y, 1, 1e-9);
    // Chords stay within a thousandth of a millimetre of the curve.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double mx = (p[i].x + p[i + 1].x) / 2, my = (p[i].y + p[i + 1].y) / 2;
        EXPECT_LT(1 - std::hypot(mx, my), 0.0011);
    }

    // Fit points only: two spans of three pieces, the middle point twice; a repeated point is dropped.
    const groups fit{{0, "SPLINE"}, {74, "4"}, {11, "0"}, {21, "0"}, {31, "0"}, {11, "10"}, {21, "0"}, {31, "0"},
                     {11, "10"}, {21, "0"}, {31, "0"}, {11, "20"}, {21, "0"}, {31, "0"}};
    importElementList f;
    ASSERT_EQ(import(ascii(drawing(fit)), f), RUVO_OK);
    const auto fp = points(f.first());
    ASSERT_EQ(fp.size(), 8u);
    EXPECT_EQ(fp[3].x, 10);
    EXPECT_EQ(fp[4].x, 10);
    EXPECT_EQ(fp.back().x, 20);
}

TEST_F(DxfTest, LayersPaperSpaceAndTheImportSource) {
    const std::string a = "LayerWithALongName_A", b = "LayerWithALongName_B";
    const groups paper = line(50, 50, 60, 60) + groups{{67, "1"}};
    const std::string text =
        ascii(drawing(line(0, 0, 1, 0, a.c_str()) + line(0, 0, 2, 0, b.c_str()) + line(0, 0, 3, 0, a.c_str()) + paper));
    importElementList one;
    ASSERT_EQ(import(text, one), RUVO_OK);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.first()->pointCount, 6u);  // the paper-space line is left out

    importElementList sep;
    ASSERT_EQ(import(text, sep, 24, true), RUVO_OK);
    ASSERT_EQ(sep.size(), 2u);  // one per full name, in order of first use
    EXPECT_EQ(sep.at(0)->name, a);
    EXPECT_EQ(sep.at(1)->name, b);
    EXPECT_EQ(sep.at(0)->pointCount, 4u);
    EXPECT_EQ(sep.at(1)->pointCount, 2u);

    // A fresh silent import stores where it came from and with which parameters.
    importElementList fresh;
    ASSERT_EQ(importFresh(text, fresh), RUVO_OK);
    int32_t kind = 0;
    wxString path;
    dxfImportParams stored{};
    ASSERT_EQ(static_cast<entityPrimary *>(fresh.first())->getImportSource(&kind, &path, &stored, sizeof stored),
              RUVO_OK);
    EXPECT_EQ(kind, IMPORT_KIND_DXF);
    EXPECT_EQ(path, "d.dxf");
    EXPECT_EQ(stored.arcSegments, 24);
}

TEST_F(DxfTest, HostileFilesEndWithTheirCode) {
    const groups self = groups{{0, "BLOCK"}, {2, "ME"}} + line(0, 0, 1, 1) +
                        groups{{0, "INSERT"}, {2, "ME"}, {10, "1"}} + groups{{0, "ENDBLK"}};
    const groups many{{0, "INSERT"}, {2, "ME2"}, {70, "32000"}, {71, "32000"}};
    const groups empty = groups{{0, "BLOCK"}, {2, "ME2"}} + groups{{0, "ENDBLK"}};
    std::string truncated = ascii(drawing(line(0, 0, 1, 1)));
    truncated.resize(truncated.size() / 2);
    std::string nan = ascii(drawing(line(0, 0, 1, 1)));
    nan.replace(nan.find("1.000000"), 8, "1e999");
    std::string binaryNan = binary(drawing(line(0, 0, 1, 1)), false);
    const double inf = INFINITY;
    const size_t at = binaryNan.find(std::string("\x0b", 1));  // group 11
    memcpy(&binaryNan[at + 1], &inf, 8);
    // A read error far down the file loads nothing either.
    groups longFile;
    for (int i = 0; i < 40; ++i) longFile = longFile + line(0, 0, i, 1);
    std::string late = ascii(drawing(longFile + groups{{10, "x"}}));
    struct row {
        std::string bytes;
        int code;
    } rows[] = {
        {ascii(drawing({{0, "INSERT"}, {2, "ME"}}, self)), RUVO_ERROR_OUT_OF_RANGE},
        {ascii(drawing(many, empty)), RUVO_ERROR_OUT_OF_RANGE},
        {ascii(drawing({{0, "INSERT"}, {2, "ME"}, {70, "-2"}}, self)), RUVO_ERROR_READ_FILE},
        {truncated, RUVO_ERROR_READ_FILE},
        {nan, RUVO_ERROR_INVALID_INPUT},
        {binaryNan, RUVO_ERROR_INVALID_INPUT},
        {late, RUVO_ERROR_READ_FILE},
        {ascii(drawing({{0, "LWPOLYLINE"}, {90, "2000000000"}, {10, "1"}, {20, "1"}})), RUVO_OK},
    };
    for (const row &r : rows) {
        importElementList list;
        EXPECT_EQ(import(r.bytes, list), r.code);
        if (r.code != RUVO_OK) {
            EXPECT_EQ(list.first()->pointCount, 0u);
        }
        EXPECT_EQ(list.size(), 1u);
    }
    // A read error names its line.
    const std::vector<ruvoMessageBoxCall> calls = boxes.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.back().message.StartsWith("Unknown specifier or corrupt data found in line "));
    EXPECT_EQ(calls.back().caption, "Error");
}

// Copies of copies multiply: arrays nested in arrays ask for more visits,
// points or depth than an import may take. They are counted before the
// first is made and refused at once with 27, with nothing made and no
// point of the budget taken; what stays within the bounds still imports.
TEST_F(DxfTest, CopiesBeyondTheBoundsAreRefusedBeforeAnyIsMade) {
    auto block = [](const std::string &name, const groups &entities) {
        return groups{{0, "BLOCK"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}} + entities + groups{{0, "ENDBLK"}};
    };
    auto insert = [](const std::string &name, int columns, int rows) {
        return groups{
            {0, "INSERT"}, {2, name}, {10, "0"}, {20, "0"}, {70, std::to_string(columns)}, {71, std::to_string(rows)},
            {44, "1"},     {45, "1"}};
    };
    // Level 0 holds what is drawn, every level above an array of the one below.
    auto tower = [&](const groups &bottom, int levels, int columns, int rows) {
        groups blocks = block("L0", bottom);
        for (int i = 1; i <= levels; ++i)
            blocks = blocks + block("L" + std::to_string(i), insert("L" + std::to_string(i - 1), columns, rows));
        return drawing(insert("L" + std::to_string(levels), 1, 1), blocks);
    };
    const groups mtext{{0, "MTEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, "note"}};
    const groups polyline{{0, "LWPOLYLINE"}, {8, "0"},  {90, "10"}, {10, "0"}, {20, "0"}, {10, "1"},
                          {20, "0"},         {10, "2"}, {20, "0"},  {10, "3"}, {20, "0"}, {10, "4"},
                          {20, "0"},         {10, "5"}, {20, "0"},  {10, "6"}, {20, "0"}, {10, "7"},
                          {20, "0"},         {10, "8"}, {20, "0"},  {10, "9"}, {20, "0"}};
    // Nesting as deep as the walk goes, and one deeper.
    auto chain = [&](int inserts) { return tower(line(0, 0, 1, 1), inserts - 1, 1, 1); };
    struct row {
        const char *what;
        groups file;
        uint64_t budget;
        int code;
    } rows[] = {
        {"10^14 lines", tower(line(0, 0, 1, 1), 7, 100, 100), IMPORT_MAX_POINTS, RUVO_ERROR_OUT_OF_RANGE},
        // Nothing to draw, but far too many visits: points alone would not tell.
        {"10^14 texts", tower(mtext, 7, 100, 100), IMPORT_MAX_POINTS, RUVO_ERROR_OUT_OF_RANGE},
        {"copies within the bounds", tower(line(0, 0, 1, 1), 2, 20, 20), IMPORT_MAX_POINTS, RUVO_OK},
        {"points beyond the budget", tower(polyline, 1, 20, 10), 1000, RUVO_ERROR_OUT_OF_RANGE},
        {"points within the budget", tower(polyline, 1, 10, 10), 1000, RUVO_OK},
        {"32 inserts deep", chain(DXF_MAX_INSERT_DEPTH), IMPORT_MAX_POINTS, RUVO_OK},
        {"33 inserts deep", chain(DXF_MAX_INSERT_DEPTH + 1), IMPORT_MAX_POINTS, RUVO_ERROR_OUT_OF_RANGE},
    };
    struct counter {
        uint64_t calls = 0;
        static bool note(const dxfMatrix &, const dxfEntity &, void *user) {
            ++static_cast<counter *>(user)->calls;
            return true;
        }
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string bytes = ascii(r.file);
        importElementList list;
        list.budget = importPointBudget(r.budget);
        EXPECT_EQ(import(bytes, list), r.code);
        if (r.code == RUVO_OK) {
            EXPECT_GT(list.first()->pointCount, 0u);
            continue;
        }
        EXPECT_EQ(list.budget.taken(), 0u);
        EXPECT_EQ(list.first()->pointCount, 0u);
        if (r.budget != IMPORT_MAX_POINTS) continue;
        // Both walks refuse before their first visit.
        for (bool consume : {false, true}) {
            dxfDocument doc;
            dxfInputStream stream(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            int code = 0;
            ASSERT_TRUE(doc.read(stream, &code));
            counter seen;
            EXPECT_EQ(
                consume ? doc.consumeEntities(&counter::note, &seen) : doc.traverseEntities(&counter::note, &seen),
                RUVO_ERROR_OUT_OF_RANGE);
            EXPECT_EQ(seen.calls, 0u);
            EXPECT_EQ(doc.entityCount(), 1u);
        }
    }
}

// The 863-byte file of seven nested 100 x 100 arrays of one line, through
// the import entry: refused with 27, no element, nothing kept.
TEST_F(DxfTest, TheNestedArrayFileIsRefusedThroughTheImportEntry) {
    const std::string path = std::string(SKRV_REPRO_FIXTURES) + "/dxf_insert_array.dxf";
    ASSERT_TRUE(fs::exists(path)) << path;
    int code = 0;
    entityBase *e = importFile("array", wxString::FromUTF8(path.c_str()), project, false, false, false, nullptr, true,
                               &code, nullptr, nullptr);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(code, RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_EQ(project->rootGroup->getChildCount(), 0);
    // In a process of its own: it lives, and the refusal took no memory to
    // speak of (before, it made 347 MB of points first).
    const childImport r = importInChild(wxString::FromUTF8(path.c_str()), project);
    ASSERT_TRUE(r.lived);
    EXPECT_EQ(r.code, RUVO_ERROR_OUT_OF_RANGE);
    EXPECT_LT(r.extraKb, 64L << 10) << "the refusal held " << r.extraKb << " kB";
}

TEST_F(DxfTest, TheDispatcherTakesDxfByContentAndSuffix) {
    EXPECT_EQ(sniffDXF("  0\nsection\n  2\nheader\n"), RUVO_OK);
    EXPECT_EQ(sniffDXF("0\nsection\n2\nentities\n"), RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(sniffDXF(nullptr), RUVO_ERROR_READ_FILE);
    int code = 0;
    entityBase *e = importFile("drawing", file("plan.dxf", ascii(drawing(line(0, 0, 4, 3)))), project, false, false,
                               false, nullptr, true, &code, nullptr, nullptr);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pointCount, 2u);
}

TEST(DxfText, TextsAreDecodedAsTheFileSays) {
    const wxString gruss = wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(dxfDecodeText("Gr\xfc\xdf", "AC1015", "ANSI_1252"), gruss);  // the drawing's code page
    EXPECT_EQ(dxfDecodeText("Gr\xfc\xdf", "AC1009", ""), gruss);           // none named: Western
    EXPECT_EQ(dxfDecodeText("Gr\xc3\xbc\xc3\x9f", "AC1021", ""), gruss);  // UTF-8 from 2007 on
    EXPECT_EQ(dxfDecodeText("Gr\\U+00FC\\U+00DF", "AC1015", ""), gruss);
    EXPECT_EQ(dxfDecodeText("A\\U+00", "AC1015", ""), "A\\U+00");  // cut short: kept as written
}

// Texts that the import makes no elements of (MTEXT always, TEXT with the
// dialog's defaults) are counted into one warning, inserted copies and all;
// paper space is no part of the drawing, and a linked file read again
// says nothing.
TEST_F(DxfTest, TextsLeftOutAreCountedInOneWarning) {
    const groups mtext{{0, "MTEXT"}, {8, "0"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "2.5"}, {1, "Part\\PA-17"}};
    const groups text{{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "Rev 2"}};
    const groups paperText{{0, "TEXT"}, {8, "0"}, {67, "1"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2"}, {1, "Sheet"}};
    const groups block = groups{{0, "BLOCK"}, {2, "LABEL"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}} + mtext +
                         groups{{0, "ENDBLK"}};
    const groups inserts{{0, "INSERT"}, {2, "LABEL"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "2"}, {44, "10"}};
    const std::string bytes = ascii(drawing(line(0, 0, 10, 0) + text + mtext + inserts + paperText, block));
    importElementList list;
    ASSERT_EQ(importFresh(bytes, list), RUVO_OK);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.first()->pointCount, 2u);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "4 texts of the file were not imported.");
    EXPECT_EQ(boxes.calls()[0].caption, "Warning");
    importElementList again;
    ASSERT_EQ(import(bytes, again), RUVO_OK);
    EXPECT_EQ(boxes.count(), 1u);
    importElementList plain;
    ASSERT_EQ(importFresh(ascii(drawing(line(0, 0, 10, 0))), plain), RUVO_OK);
    EXPECT_EQ(boxes.count(), 1u);
}
