// Whole-file reading, numbers and pen elements shared by every reader.
#include "importTestEnv.h"
#include "model/penData.h"
#include "ruvo_util.h"

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace importtest;

class HelperTest : public ImportTest {};

TEST_F(HelperTest, WholeFilesEndInTenZeroBytesAndAreLowerCasedUpToTheFirstZero) {
    uint64_t size = 99;
    char *text = readFileLowerCase(file("empty.txt", ""), &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(text[i], 0);
    free(text);

    text = readFileLowerCase(file("mixed.bin", std::string("AbC\0DeF", 7)), &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(std::string(text, 7), std::string("abc\0DeF", 7));
    free(text);

    // Missing files, folders and a name longer than any fixed buffer.
    int code = 0;
    EXPECT_EQ(readFileLowerCase(path("missing.txt"), &size, &code), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    EXPECT_EQ(readFileLowerCase(wxString::FromUTF8(dir.c_str()), &size), nullptr);
    const std::string longName = std::string(240, 'a') + "\xc3\xa4" + ".plt";
    fs::create_directories(dir / std::string(200, 'd'));
    const wxString deep = file(std::string(200, 'd') + "/" + longName, "SP1;PU;PD;");
    EXPECT_GT(deep.utf8_str().length(), 300u);
    text = readFileLowerCase(deep, &size);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "sp1;pu;pd;");
    free(text);
}

TEST_F(HelperTest, NumbersUseADotWhateverTheLocaleAndReportNonFiniteValues) {
    const char *end;
    bool finite;
    EXPECT_DOUBLE_EQ(parseNumberDot(" 1.5;", &end, &finite), 1.5);
    EXPECT_EQ(*end, ';');
    EXPECT_TRUE(finite);
    parseNumberDot("nan", &end, &finite);
    EXPECT_FALSE(finite);
    parseNumberDot("-inf", &end, &finite);
    EXPECT_FALSE(finite);
    parseNumberDot("1e400", &end, &finite);
    EXPECT_FALSE(finite);
    // Hexadecimal is no decimal number: only the zero is read.
    EXPECT_DOUBLE_EQ(parseNumberDot("0x10", &end, &finite), 0.0);
    EXPECT_EQ(*end, 'x');
    const char *text = "abc";
    parseNumberDot(text, &end, &finite);
    EXPECT_EQ(end, text);
    EXPECT_DOUBLE_EQ(stringToDouble("2.25"), 2.25);
}

// The fast number reader must give what the C library gives (in the C
// locale): the same value to the last bit and the same end.
TEST_F(HelperTest, NumbersReadAsTheCLibraryReadsThem) {
    std::vector<std::string> texts = {"+1.5", "-.5", "5.", ".", "+-3", "-+3", "--3", "1e", "1e+", "1E5x", " \n\t 7",
                                      "1e-400", "-1e-400", "4.9e-324", "2.2250738585072011e-308",
                                      "1.7976931348623157e308", "1.8e308", "-1e999", "0.1", "-0",
                                      "123456789012345678901234567890", "0.30000000000000004441", "infinity", "INF",
                                      "nanx", "nan(12)", "1.5e3.2", "9007199254740993", "", "  "};
    // Around the length where the C library takes over.
    for (size_t digits : {126, 127, 128, 129, 1000}) texts.push_back("1" + std::string(digits, '0') + "e-100");
    texts.push_back("0." + std::string(400, '0') + "1");
    // Plain decimals, read by one division where both parts are exact: at
    // the edges of that (2^53, 19 digits, 22 places) and just beyond them.
    for (const char *t : {"9007199254740992", "9007199254740993", "-9007199254740993.0", "900719925474099.3",
                          "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
                          "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000001",
                          "-0.0", "0.0", "007.250", "5.e3", "5.x", "5..5", "12.5E-1", "3.25abc", "0.000", "-12.375;"})
        texts.push_back(t);
    std::mt19937_64 random(7);
    char buffer[64];
    for (int i = 0; i < 4000; ++i) {
        const double v = std::ldexp(double(random() >> 11) / double(1ull << 53), int(random() % 70) - 20);
        snprintf(buffer, sizeof buffer, "%.*f", int(random() % 24), i % 2 ? v : -v);
        texts.push_back(buffer);
    }
    for (int i = 0; i < 2000; ++i) {
        const double v = std::ldexp(double(random() >> 11) / double(1ull << 53), int(random() % 120) - 60);
        snprintf(buffer, sizeof buffer, i % 2 ? "%.17g" : "%.6f", i % 3 ? v : -v);
        texts.push_back(buffer);
    }
    for (const std::string &t : texts) {
        const char *expectedEnd;
        const double expected = ruvo_util_strtod_dot(t.c_str(), &expectedEnd);
        const char *end;
        bool finite;
        const double v = parseNumberDot(t.c_str(), &end, &finite);
        EXPECT_EQ(end - t.c_str(), expectedEnd - t.c_str()) << t;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(v)) << t;
        } else {
            EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << t << " " << v << " " << expected;
        }
        EXPECT_EQ(finite, bool(std::isfinite(expected))) << t;
    }
    // A range ends the number where it ends, zero byte or not.
    const char digits[] = "12345;";
    const char *end;
    EXPECT_DOUBLE_EQ(parseNumberDotIn(digits, digits + 3, &end, nullptr), 123.0);
    EXPECT_EQ(end, digits + 3);
    EXPECT_DOUBLE_EQ(parseNumberDotIn(digits, digits, &end, nullptr), 0.0);
    EXPECT_EQ(end, digits);
}

TEST_F(HelperTest, OnlyAsciiLettersAreLowerCasedUpToTheFirstZeroByte) {
    // Every byte value, at every place of an eight-byte step and in the tail.
    std::string all;
    for (int round = 0; round < 9; ++round)
        for (int b = 1; b < 256; ++b) all.push_back(char((b + round) % 255 + 1));
    all += std::string("\0ABC", 4);
    for (size_t start = 0; start < 9; ++start) {
        std::string text = all.substr(start);
        lowerAscii(&text[0]);
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char before = static_cast<unsigned char>(all[start + i]);
            const bool lowered = i < text.size() - 4 && before >= 'A' && before <= 'Z';
            ASSERT_EQ(static_cast<unsigned char>(text[i]), lowered ? before + 32 : before) << start << " " << i;
        }
    }
}

TEST_F(HelperTest, APenBeyondTheListAddsThePensUpToItAndOneElementPerPen) {
    ASSERT_EQ(penCount(), 2u);
    importElementList list;
    startList(list);
    entityBase *five = getPenElement(nullptr, list, 5, project);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(penCount(), 6u);
    EXPECT_EQ(five->record.pens[0], 5);
    EXPECT_EQ(getPenName(*(*project->penLists[0])[5]), "Pen 5");
    EXPECT_EQ(list.size(), 2u);
    // The same pen again is the same element; -1 is the default pen's element.
    EXPECT_EQ(getPenElement(nullptr, list, 5, project), five);
    EXPECT_EQ(getPenElement(nullptr, list, -1, project), list.first());
    EXPECT_EQ(list.size(), 2u);

    entityBase *e = list.first();
    uint32_t *cap = list.capacityOf(e);
    EXPECT_TRUE(appendPoint(e, 1, 2, 3, false, cap));
    EXPECT_EQ(e->pointCount, 0u);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(appendPoint(e, i, 0, 0, true, cap));
    EXPECT_EQ(e->pointCount, 1000u);
    EXPECT_GE(*cap, 1000u);
    EXPECT_TRUE(appendDot(e, 5, 6, 7, false, project, cap));
    EXPECT_EQ(e->geometry[1000].flags, DRVX_POINT_LAST);
}

// Arrays that grow past a megabyte move into a mapping of their own: every
// point written before and after the move stays where it was, several
// arrays growing in turn keep their own points, and a count beyond what an
// array can hold fails and leaves the element without geometry.
TEST_F(HelperTest, LargeArraysKeepEveryPointAcrossTheirGrowth) {
    importElementList list;
    startList(list);
    entityBase *a = list.first();
    entityBase *b = getPenElement(nullptr, list, 1, project);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // 300,000 points each, about 9.6 MB: across the move and a few growths after it.
    const uint32_t n = 300000;
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(appendPoint(a, i, -double(i), 1, true, list.capacityOf(a)));
        ASSERT_TRUE(appendPoint(b, 2.0 * i, 0.5, 2, true, list.capacityOf(b)));
    }
    ASSERT_EQ(a->pointCount, n);
    ASSERT_EQ(b->pointCount, n);
    EXPECT_GE(*list.capacityOf(a), n);
    bool same = true;
    for (uint32_t i = 0; i < n && same; ++i)
        same = a->geometry[i].x == i && a->geometry[i].y == -double(i) && a->geometry[i].z == 1 &&
               b->geometry[i].x == 2.0 * i && b->geometry[i].y == 0.5 && b->geometry[i].z == 2 &&
               a->geometry[i].flags == 0 && b->geometry[i].flags == 0;
    EXPECT_TRUE(same);
    // Room made ahead is room: the points stay, appending goes on behind them.
    ASSERT_TRUE(reserveImportPoints(a, uint64_t(n) * 3, list.capacityOf(a)));
    EXPECT_GE(*list.capacityOf(a), n * 3);
    EXPECT_EQ(a->pointCount, n);
    EXPECT_EQ(a->geometry[n - 1].x, double(n - 1));
    EXPECT_FALSE(reserveImportPoints(b, uint64_t(UINT32_MAX) + 1, list.capacityOf(b)));
    EXPECT_EQ(b->geometry, nullptr);
    EXPECT_EQ(b->pointCount, 0u);
    EXPECT_EQ(*list.capacityOf(b), 0u);
}

// A mapped array that must grow again takes the room of a whole import at
// once, so it is not moved (and its huge pages split) at every growth up
// to the budget; leaving the import gives the spare room back, keeping
// every point.
TEST_F(HelperTest, AMappedArrayGrowsOnceToTheWholeImportAndGivesTheRestBack) {
    importElementList list;
    startList(list);
    entityBase *e = list.first();
    uint32_t *cap = list.capacityOf(e);
    // Past a megabyte: a mapping of its own, at least 32 MiB (1 M points).
    ASSERT_TRUE(reserveImportPoints(e, 40000, cap));
    const uint32_t mapped = *cap;
    ASSERT_GE(uint64_t(mapped) * sizeof(drvx_point), uint64_t(32) << 20);
    ASSERT_LT(mapped, IMPORT_MAX_POINTS);
    const uint32_t n = 1000;
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(appendPoint(e, i, 0.25 * i, -1, true, cap));
    ASSERT_TRUE(reserveImportPoints(e, uint64_t(mapped) + 1, cap));
    const uint64_t room = importRoomPoints(uint64_t(mapped) + 1);
    EXPECT_EQ(*cap, room);
    // Up to that room no growth moves it again.
    const drvx_point *held = e->geometry;
    ASSERT_TRUE(reserveImportPoints(e, room, cap));
    EXPECT_EQ(e->geometry, held);
    e->geometry[room - 1] = drvx_point{7, 8, 9, DRVX_POINT_LAST};
    if (room < IMPORT_MAX_POINTS) GTEST_SKIP() << "room of " << room << " points: no whole-import room to give back";

    // Leaving the list trims the array to its points, which stay.
    list.release(e);
    EXPECT_GE(malloc_usable_size(e->geometry), n * sizeof(drvx_point));
    EXPECT_LT(malloc_usable_size(e->geometry), size_t(2) << 20);
    bool same = true;
    for (uint32_t i = 0; i < n && same; ++i)
        same = e->geometry[i].x == i && e->geometry[i].y == 0.25 * i && e->geometry[i].z == -1 &&
               e->geometry[i].flags == 0;
    EXPECT_TRUE(same);
    delete e;
}

// A budget's worth is the most one import makes: a larger request, or one
// for an array still in the heap, grows by the growth rule as before, and
// an array the growth rule sized leaves the import as it is.
TEST_F(HelperTest, OnlyMappedArraysWithinTheBudgetTakeTheWholeImportsRoom) {
    importElementList list;
    startList(list);
    entityBase *small = list.first();
    entityBase *large = getPenElement(nullptr, list, 1, project);
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(reserveImportPoints(small, 1000, list.capacityOf(small)));
    EXPECT_EQ(*list.capacityOf(small), drvx_geom_grow_capacity(1000));
    ASSERT_TRUE(reserveImportPoints(small, 1001, list.capacityOf(small)));
    EXPECT_EQ(*list.capacityOf(small), drvx_geom_grow_capacity(1000));
    ASSERT_TRUE(reserveImportPoints(large, 40000, list.capacityOf(large)));
    ASSERT_TRUE(reserveImportPoints(large, uint64_t(IMPORT_MAX_POINTS) + 5, list.capacityOf(large)));
    EXPECT_EQ(*list.capacityOf(large), drvx_geom_grow_capacity(IMPORT_MAX_POINTS + 5));
    small->pointCount = 10;
    const size_t held = malloc_usable_size(small->geometry);
    list.release(small);
    EXPECT_EQ(malloc_usable_size(small->geometry), held);
    small->pointCount = 0;
    delete small;
}
