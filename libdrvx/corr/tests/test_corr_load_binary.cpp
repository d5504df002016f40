// The loader's dispatcher and the binary foreign formats: the choice by
// extension, the node values of each format, and what truncated, oversized
// and garbage files leave behind.
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <random>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

constexpr size_t kNodes = 4225;

// Two or three column-by-column u16 tables (Y, X, Z) of constant values.
Bytes tables16(std::vector<uint16_t> values) {
    // The number of values sets the layout by size: two give 16,900 bytes and three give 25,350.
    Le le;
    for (uint16_t v : values)
        for (size_t k = 0; k < kNodes; ++k) le.u16(v);
    return le.b;
}

// at is a byte offset, not the index of an entry, and both bytes must already exist.
void setLe16(Bytes &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void setLe32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// COR node data: (a, b) per node, row by row; the first node's pair given.
Bytes corNodes(double a, double b) {
    // A pair of zeros leaves its node at the neutral position, so only node (0, 0) is displaced.
    Le le;
    le.f64(a).f64(b);
    for (size_t k = 1; k < kNodes; ++k) le.f64(0).f64(0);
    return le.b;
}

Bytes corPlain(double a, double b) {
    // Filler in front of the nodes: 519 bytes and 4225 * 16 make 68,119. It must not begin like
    // the text in corMagic, which selects the other layout.
    Bytes out(519, 0x20);
    Bytes nodes = corNodes(a, b);
    out.insert(out.end(), nodes.begin(), nodes.end());
    return out;
}

Bytes corMagic(double fx, double fy, double a, double b) {
    // The text and its padding take 40 bytes, the two factors 16 more, so the nodes start at byte
    // 56 and the file has 67,656 bytes.
    Le le;
    le.text("JCZ_COR_3").zeros(31).f64(fx).f64(fy);
    Bytes nodes = corNodes(a, b);
    le.b.insert(le.b.end(), nodes.begin(), nodes.end());
    return le.b;
}

Bytes ct5(uint32_t y, uint32_t x, bool withZ = false) {
    Le le;
    // After 64 leading bytes each table takes 257 * 257 * 4 = 264,196 bytes, Y first, then X. Two
    // tables give 528,456 bytes; the optional third one repeats the X value.
    le.zeros(64);
    for (int t = 0; t < (withZ ? 3 : 2); ++t)
        for (size_t k = 0; k < 257u * 257u; ++k) le.u32(t == 0 ? y : x);
    return le.b;
}

Bytes crt(float y, float x, float third = 0) {
    Le le;
    // 2048 leading bytes and four floats per node, y before x, make 69,648 bytes. The third float
    // is the one whose nonzero value counts as focus data.
    le.zeros(2048);
    for (size_t k = 0; k < kNodes; ++k) le.f32(y).f32(x).f32(third).f32(0);
    return le.b;
}

// Four points whose measured positions equal the nominal ones. The resulting corner is -50 *
// 655.355 = -32767.75, the border of an interpolated table and not the -32767.5 of the neutral
// grid.
const char *scorText =
    "[LMCorrectData]\nRangeX=100\nRangeY=100\nXSize=2\nYSize=2\n"
    "X-0-0=-50\nY-0-0=50\nX-0-1=-50\nY-0-1=-50\nX-1-0=50\nY-1-0=50\nX-1-1=50\nY-1-1=-50\n"
    "MX-0-0=-50\nMY-0-0=50\nMX-0-1=-50\nMY-0-1=-50\nMX-1-0=50\nMY-1-0=50\nMX-1-1=50\nMY-1-1=-50\n";

}  // namespace

TEST(CorrLoad, ExtensionChoosesTheReader) {
    TempDir dir;
    // The extension is searched as a substring, in all lower or all upper case: ".SCOR" is found,
    // ".Ucf" is not. "table.skc.bak" still goes to the SKC reader, which is why its 10 bytes give
    // a read error and not the answer for an unknown format. Backslashes are ordinary characters
    // in a file name here, so the first case is one single file.
    struct Case {
        const char *name;
        Bytes content;
        int rc;
        double x00;  // x of node (0, 0) after a successful load
    } cases[] = {
        // ".cor" is searched before ".ucf", wherever it stands in the path.
        {"C:\\tables\\old.cor\\grid.ucf", corPlain(10, -5), RUVO_OK, -32777.5},
        {"grid.Ucf", tables16({32768, 32768}), RUVO_ERROR_NO_CORRECTION_TABLE, 0},
        {"field.scor", Bytes(scorText, scorText + std::strlen(scorText)), RUVO_OK, -32767.75},
        {"FIELD.SCOR", Bytes(scorText, scorText + std::strlen(scorText)), RUVO_OK, -32767.75},
        {"plain.CTB", tables16({32768, 32768}), RUVO_OK, 0.5},
        {"table.skc.bak", Bytes(10, 0), RUVO_ERROR_READ_FILE, 0},
        {"noextension", tables16({1, 1}), RUVO_ERROR_NO_CORRECTION_TABLE, 0},
        {"a.GCD", Bytes(kNodes * 6, 0), RUVO_OK, -32767.5},
    };
    for (Case &cs : cases) {
        std::string path = dir.file(cs.name);
        writeFile(path, cs.content);
        auto t = newTable();
        // Noise beforehand makes the neutral grid expected after a failure the work of the loader,
        // not a leftover.
        fillNoise(*t);
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), CORR_FORMAT_AUTO), cs.rc) << cs.name;
        if (cs.rc == RUVO_OK)
            EXPECT_NEAR(t->node[0][0].x, cs.x00, 1e-9) << cs.name;
        else
            EXPECT_TRUE(isNeutral(*t)) << cs.name;
    }
}

TEST(CorrLoad, UnknownCodesAndMissingFiles) {
    TempDir dir;
    std::string path = dir.file("t.ctb");
    writeFile(path, tables16({32768, 32768}));
    auto t = newTable();
    // The file itself is readable and well formed, so the code alone is at fault.
    for (int code : {-1, 12, 1000}) {
        fillNoise(*t);
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), code), RUVO_ERROR_NO_CORRECTION_TABLE) << code;
        EXPECT_TRUE(isNeutral(*t));
    }
    for (int code = 1; code <= 11; ++code) {
        fillNoise(*t);
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), dir.file("absent.bin").c_str(), code), RUVO_ERROR_OPEN_FILE) << code;
        EXPECT_TRUE(isNeutral(*t));
        // A folder is not a correction file.
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), dir.path().c_str(), code), RUVO_ERROR_OPEN_FILE) << code;
    }
    // A FIFO would block the open and a device would never end: only regular
    // files are read.
    std::string fifo = dir.file("pipe.scor");
    // Nobody opens the other end for writing, so an ordinary blocking open for reading would hang
    // the test at this point.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Format 0 lets the name choose, and the name leads to a reader for text files.
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), fifo.c_str(), 0), RUVO_ERROR_OPEN_FILE);
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), "/dev/zero", CORR_FORMAT_TXT), RUVO_ERROR_OPEN_FILE);
    EXPECT_EQ(drvx_corr_load_corr65(nullptr, path.c_str(), 0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), nullptr, 0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_TRUE(isNeutral(*t));
}

TEST(CorrLoad, NodeValuesOfTheBinaryFormats) {
    // UCF with distinct values at node (1, 2) in each table.
    Bytes ucf2 = tables16({32767, 32767});
    // The tables run column by column, so node (1, 2) is entry 2 * 65 + 1 = 131, at byte 262 of
    // each table. The X table starts at 4225 * 2 = 8450.
    size_t k12 = size_t(2 * 65 + 1) * 2;
    setLe16(ucf2, k12, 40000);        // Y
    setLe16(ucf2, 8450 + k12, 1000);  // X
    // Four leading bytes distinguish the form with Z: 4 + 3 * 8450 = 25,354 bytes. Their value has
    // no influence on the nodes.
    Bytes ucf3 = Le().u32(0xDEADBEEF).b;
    Bytes three = tables16({32767, 32767, 32768});
    ucf3.insert(ucf3.end(), three.begin(), three.end());
    setLe16(ucf3, 4 + 16900 + k12, 0);  // Z of node (1, 2)

    Bytes gcd(kNodes * 6, 0);
    // Each node holds three signed words in the order z, x, y. They are offsets from a grid with a
    // spacing of 1024, so x becomes 3 * 1024 - 3 - 32767.5 and y becomes 2 * 1024 + 7 - 32767.5.
    size_t g = size_t(2 * 65 + 3) * 6;  // node (2, 3), row by row
    setLe16(gcd, g, 5);
    setLe16(gcd, g + 2, uint16_t(-3));
    setLe16(gcd, g + 4, 7);

    // Samples are divided by 16 before the centre is subtracted: 524288 / 16 - 32767.5 = 0.5.
    Bytes c5 = ct5(524288, 524288);
    // 64 + 264196 skips the leading bytes and the Y table. Every fourth sample is used in both
    // directions, so sample row 8, column 4 serves node (2, 1), and 1600 / 16 gives 100.
    setLe32(c5, 64 + 264196 + (size_t(4 * 257) + 8) * 4, 16 * 100);  // X at row 8, column 4: node (2, 1)

    // COR values are multiplied by their factor and subtracted from the neutral position: -32767.5
    // - 2 * 10 = -32787.5. FCR scales the finished position by 0.95, so zeros give 0.95 * 32767.5
    // = 31129.125 at the border. CRT floats count 500 units each, without a grid added. GCD's
    // spacing of 1024 puts its last column at 65536 - 32767.5 = 32768.5.
    struct Case {
        const char *name;
        int format;
        Bytes file;
        int r, c;
        double x, y, z;
    } cases[] = {
        {"ucf two tables", CORR_FORMAT_UCF, ucf2, 1, 2, 1000 - 32767.5, 40000 - 32767.5, 0},
        {"ucf two tables, other node", CORR_FORMAT_UCF, ucf2, 64, 64, -0.5, -0.5, 0},
        {"ucf three tables", CORR_FORMAT_UCF, ucf3, 1, 2, -0.5, -0.5, -32767.5},
        {"ucf three tables, z", CORR_FORMAT_UCF, ucf3, 5, 5, -0.5, -0.5, 0.5},
        {"ctb 32768", CORR_FORMAT_CTB, tables16({32768, 32768}), 10, 50, 0.5, 0.5, 0},
        {"gcd zeros, column 64", CORR_FORMAT_GCD, Bytes(kNodes * 6, 0), 0, 64, 32768.5, -32767.5, 0},
        {"gcd zeros, row 64", CORR_FORMAT_GCD, Bytes(kNodes * 6, 0), 64, 1, 1024 - 32767.5, 32768.5, 0},
        {"gcd offsets", CORR_FORMAT_GCD, gcd, 2, 3, 3 * 1024 - 3 - 32767.5, 2 * 1024 + 7 - 32767.5, 5},
        {"ct5 524288", CORR_FORMAT_CT5, ct5(524288, 524288), 64, 0, 0.5, 0.5, 0},
        {"ct5 every fourth sample", CORR_FORMAT_CT5, c5, 2, 1, 100 - 32767.5, 0.5, 0},
        {"cor magic", CORR_FORMAT_COR, corMagic(2, 1, 10, -5), 0, 0, -32787.5, -32762.5, 0},
        {"cor plain", CORR_FORMAT_COR, corPlain(10, -5), 0, 0, -32777.5, -32762.5, 0},
        {"cor plain, other node", CORR_FORMAT_COR, corPlain(10, -5), 20, 40, neutral(40), neutral(20), 0},
        {"fcr zeros", CORR_FORMAT_FCR, Bytes(65536, 0), 32, 64, 31129.125, 0, 0},
        {"fcr zeros, corner", CORR_FORMAT_FCR, Bytes(65536, 0), 0, 0, -31129.125, -31129.125, 0},
        {"crt", CORR_FORMAT_CRT, crt(-2.5f, 10.0f), 7, 9, 5000, -1250, 0},
    };
    TempDir dir;
    for (Case &cs : cases) {
        std::string path = dir.file("node.bin");
        writeFile(path, cs.file);
        auto t = newTable();
        ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), cs.format), RUVO_OK) << cs.name;
        const corrNode &n = t->node[cs.r][cs.c];
        EXPECT_NEAR(n.x, cs.x, 1e-9) << cs.name;
        EXPECT_NEAR(n.y, cs.y, 1e-9) << cs.name;
        EXPECT_NEAR(n.z, cs.z, 1e-9) << cs.name;
    }
}

TEST(CorrLoad, FcrUsesTheLastBlockAndRepeatsTheCentreLines) {
    // Were the block taken from the start of the file, these bytes would reach node (0, 0), which
    // is checked below.
    Bytes file(1000, 0x7F);  // leading bytes that are not part of the block
    Bytes block(65536, 0);
    // Byte offset within a table of 128 * 128 words, which takes 32,768 bytes; the Y table follows
    // at that offset. Only even rows and columns count, leaving 64 samples per axis for 65 nodes.
    // Nodes up to 31 take the sample of their own index and nodes from 32 on the one before, so
    // sample 31 serves twice.
    auto at = [](int row, int col) { return (size_t(row) * 128 + size_t(col)) * 2; };
    setLe16(block, at(62, 64), 100);          // sample (31, 32): nodes (31, 33) and (32, 33)
    setLe16(block, 32768 + at(10, 62), 200);  // Y sample (5, 31): nodes (5, 31) and (5, 32)
    setLe16(block, at(1, 1), 999);            // odd samples are not used
    file.insert(file.end(), block.begin(), block.end());
    TempDir dir;
    std::string path = dir.file("t.fcr");
    writeFile(path, file);
    auto t = newTable();
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), 0), RUVO_OK);
    // The sample is added before the scaling: 0.95 * (1023.984375 + 100) = 1067.78515625.
    EXPECT_DOUBLE_EQ(t->node[31][33].x, 0.95 * (neutral(33) + 100));
    EXPECT_DOUBLE_EQ(t->node[32][33].x, 0.95 * (neutral(33) + 100));
    // Row 33 already takes sample row 32, so the changed sample must not reach it.
    EXPECT_DOUBLE_EQ(t->node[33][33].x, 0.95 * neutral(33));
    EXPECT_DOUBLE_EQ(t->node[5][31].y, 0.95 * (neutral(5) + 200));
    EXPECT_DOUBLE_EQ(t->node[5][32].y, 0.95 * (neutral(5) + 200));
    EXPECT_DOUBLE_EQ(t->node[0][0].x, 0.95 * neutral(0));
    EXPECT_DOUBLE_EQ(t->node[1][1].x, 0.95 * neutral(1));
}

TEST(CorrLoad, ZTablesThatAreNotReadAreReported) {
    // UCF and GCD read their Z values and therefore report nothing. For CRT the size is the same
    // with and without focus, so the nonzero third float decides, not the length.
    struct Case {
        const char *name;
        int format;
        Bytes file;
        unsigned warnings;
    } cases[] = {
        {"ctb two tables", CORR_FORMAT_CTB, tables16({32768, 32768}), 0},
        {"ctb three tables", CORR_FORMAT_CTB, tables16({32768, 32768, 100}), CORR_LOAD_WARN_Z_DROPPED},
        {"ct5 two tables", CORR_FORMAT_CT5, ct5(524288, 524288), 0},
        {"ct5 three tables", CORR_FORMAT_CT5, ct5(524288, 524288, true), CORR_LOAD_WARN_Z_DROPPED},
        {"crt without focus", CORR_FORMAT_CRT, crt(1, 1), 0},
        {"crt with focus", CORR_FORMAT_CRT, crt(1, 1, 0.25f), CORR_LOAD_WARN_Z_DROPPED},
        {"ucf three tables", CORR_FORMAT_UCF, tables16({1, 1, 1, 1}), 0},
        {"gcd", CORR_FORMAT_GCD, Bytes(kNodes * 6, 1), 0},
    };
    TempDir dir;
    for (Case &cs : cases) {
        std::string path = dir.file("z.bin");
        writeFile(path, cs.file);
        auto t = newTable();
        ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), cs.format), RUVO_OK) << cs.name;
        // The preset 99 shows that the getter really writes, also when the answer is 0.
        unsigned w = 99;
        ASSERT_EQ(drvx_corr_get_load_warnings(&w), RUVO_OK);
        EXPECT_EQ(w, cs.warnings) << cs.name;
        if (cs.warnings) {
            // Dropped focus data must leave z at exactly 0, not at a value converted from the
            // file.
            EXPECT_EQ(t->node[3][3].z, 0.0) << cs.name;
        }
    }
    // A later failed load clears the warning.
    writeFile(dir.file("z.bin"), tables16({1, 1, 1}));
    auto t = newTable();
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), dir.file("z.bin").c_str(), CORR_FORMAT_CTB), RUVO_OK);
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), dir.file("none").c_str(), CORR_FORMAT_CTB), RUVO_ERROR_OPEN_FILE);
    unsigned w = 99;
    drvx_corr_get_load_warnings(&w);
    EXPECT_EQ(w, 0u);
    EXPECT_STRNE(drvx_corr_load_warning_text(CORR_LOAD_WARN_Z_DROPPED), "");
    // An unknown bit yields an empty string and not a null pointer, so the result can be printed
    // without a test.
    EXPECT_STREQ(drvx_corr_load_warning_text(0x80), "");
    EXPECT_EQ(drvx_corr_get_load_warnings(nullptr), RUVO_ERROR_INVALID_INPUT);
}

// Every binary reader: the exact size loads, one byte less fails with 21 and
// leaves a neutral table (also for the formats read node by node), larger
// files load, garbage loads or fails but never leaves a half-written table.
TEST(CorrLoad, TruncatedOversizedAndGarbageBinaryFiles) {
    struct Format {
        const char *name;
        int format;
        Bytes good;
    } formats[] = {
        {"ucf2", CORR_FORMAT_UCF, tables16({100, 200})},
        {"ucf3", CORR_FORMAT_UCF, Bytes(25354, 3)},
        {"ctb", CORR_FORMAT_CTB, tables16({100, 200})},
        {"ct5", CORR_FORMAT_CT5, ct5(1, 2)},
        {"gcd", CORR_FORMAT_GCD, Bytes(kNodes * 6, 9)},
        {"skc", CORR_FORMAT_SKC, Bytes(50712, 0x3A)},
        {"crt", CORR_FORMAT_CRT, crt(3, 4)},
        {"cor", CORR_FORMAT_COR, corPlain(1, 2)},
        {"cor magic", CORR_FORMAT_COR, corMagic(1, 1, 1, 2)},
        {"fcr", CORR_FORMAT_FCR, Bytes(65536, 1)},
    };
    TempDir dir;
    // The fixed seed gives the same garbage in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string path = dir.file("cut.bin");
    auto t = newTable();
    // The noise is renewed for every load, so a neutral table after a failure cannot come from the
    // load before.
    auto load = [&](const Bytes &b, int format) {
        writeFile(path, b);
        fillNoise(*t);
        return drvx_corr_load_corr65(t.get(), path.c_str(), format);
    };
    for (Format &f : formats) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(load(f.good, f.format), RUVO_OK);
        EXPECT_FALSE(isNeutral(*t));

        // The 16,900-byte UCF is a different layout, not a cut one.
        if (f.format != CORR_FORMAT_UCF || f.good.size() != 16900) {
            // One byte less catches a reader that checks only the start. Nine bytes keep just the
            // leading text of the "cor magic" file, without its factors, and 0 is an empty file.
            for (size_t cut : {f.good.size() - 1, f.good.size() / 2, size_t(9), size_t(0)}) {
                Bytes shorter(f.good.begin(), f.good.begin() + long(cut));
                EXPECT_EQ(load(shorter, f.format), RUVO_ERROR_READ_FILE) << cut;
                EXPECT_TRUE(isNeutral(*t)) << cut;
            }
        }

        Bytes longer = f.good;
        // The added byte shifts the fields of the readers that start at the front, so floats and
        // doubles may decode to huge values. That is why a refusal for range is accepted beside
        // success, but a read error is not.
        longer.insert(longer.begin(), 0);  // FCR takes the last block, the others the first
        longer.insert(longer.end(), 100000, 0xEE);
        int rc = load(longer, f.format);
        EXPECT_TRUE(rc == RUVO_OK || rc == RUVO_ERROR_OUT_OF_RANGE) << rc;

        for (int round = 0; round < 4; ++round) {
            // The length is never below that of the good file, so the garbage gets past the length
            // checks and into the decoding.
            Bytes junk(f.good.size() + rng() % 300, 0);
            for (auto &b : junk) b = uint8_t(rng());
            rc = load(junk, f.format);
            if (rc == RUVO_OK) {
                // One test covers both coordinates, because a NaN or an infinity in either makes
                // the sum not finite.
                for (int r = 0; r < 65; ++r)
                    for (int c = 0; c < 65; ++c) ASSERT_TRUE(std::isfinite(t->node[r][c].x + t->node[r][c].y));
            } else {
                EXPECT_TRUE(isNeutral(*t)) << rc;
            }
        }
    }
}

// A value that is not finite, or that the table's own file cannot hold, is
// refused whichever reader found it; the extremes of that file still load.
TEST(CorrLoad, ValuesNotFiniteOrOutsideTheTableAreRefused) {
    TempDir dir;
    // Some values turn bad only during conversion: 1e300 * 1e300 overflows to infinity, while
    // 3.4e38 * 500 is still a finite double and is caught by the range alone. 77.7 * 500 = 38,850
    // lies just outside, and 0xFFFFFFFF / 16 is about 268 million.
    struct Case {
        const char *name;
        int format;
        Bytes file;
    } cases[] = {
        {"crt nan", CORR_FORMAT_CRT, crt(NAN, 1)},
        {"crt inf", CORR_FORMAT_CRT, crt(1, INFINITY)},
        {"crt largest float", CORR_FORMAT_CRT, crt(1, 3.4e38f)},
        {"crt just above", CORR_FORMAT_CRT, crt(77.7f, 1)},  // 38,850 units
        {"cor inf factor", CORR_FORMAT_COR, corMagic(INFINITY, 1, 1, 1)},
        {"cor overflowing product", CORR_FORMAT_COR, corMagic(1e300, 1, 1e300, 1)},
        {"cor far below", CORR_FORMAT_COR, corPlain(1e6, 0)},
        {"ct5 far above", CORR_FORMAT_CT5, ct5(1, 0xFFFFFFFFu)},
    };
    for (Case &cs : cases) {
        std::string path = dir.file("bad.bin");
        writeFile(path, cs.file);
        auto t = newTable();
        fillNoise(*t);
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), cs.format), RUVO_ERROR_OUT_OF_RANGE) << cs.name;
        EXPECT_TRUE(isNeutral(*t)) << cs.name;
    }

    const std::string path = dir.file("edge.bin");
    auto t = newTable();
    // y takes the positive and x the negative value, so one file tries both ends of the range,
    // close to the 38,850 units refused above.
    writeFile(path, crt(77.6f, -77.6f));  // 38,800 and -38,800 units
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), CORR_FORMAT_CRT), RUVO_OK);
    // The largest and smallest entries of an ".skc" file.
    for (uint8_t fill : {uint8_t(0x7F), uint8_t(0x80)}) {
        Bytes skc(50712, fill == 0x7F ? 0xFF : 0x00);
        // From byte 12 on, each group of four becomes 7F FF FF FF or 80 00 00 00. Read high byte
        // first, these are the largest and smallest signed 32-bit numbers.
        for (size_t k = 12; k < skc.size(); k += 4) skc[k] = fill;
        writeFile(path, skc);
        EXPECT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), CORR_FORMAT_SKC), RUVO_OK) << int(fill);
        // The limits belong to the allowed range, and the conversion has to meet them exactly; a
        // rounding step beyond them would turn a valid file into a refused one.
        EXPECT_EQ(t->node[10][20].x, fill == 0x7F ? CORR_VALUE_MAX : CORR_VALUE_MIN);
    }
}
