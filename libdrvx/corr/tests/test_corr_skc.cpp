// The neutral grid and the ".skc" file: its exact bytes, round trips,
// clamping, the header of the last load and a save that never leaves a
// broken file behind.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

// Builds the header the writer itself would store: version 1, a length of 12 bytes and zero in the
// reserved bytes. Tests choose only the flags and the field size.
corrHead makeHead(uint8_t flags, int32_t fieldSize) {
    corrHead h{};
    h.version = 1;
    h.headerLength = 12;
    h.flags = flags;
    h.fieldSize = fieldSize;
    return h;
}

}  // namespace

TEST(CorrNeutral, GridSpansTheGalvoRangeAndLeavesW) {
    auto t = newTable();
    fillNoise(*t, 42.0);
    ASSERT_EQ(drvx_corr_set_neutral(t.get()), RUVO_OK);
    EXPECT_TRUE(isNeutral(*t));
    EXPECT_EQ(t->node[0][0].x, -32767.5);
    EXPECT_EQ(t->node[0][32].x, 0.0);
    EXPECT_EQ(t->node[64][64].y, 32767.5);
    // The step 65535 / 64 = 1023.984375 has an exact binary form, so these checks can ask for
    // equality: 32 steps from -32767.5 give exactly 0.
    EXPECT_EQ(t->node[0][1].x - t->node[0][0].x, 1023.984375);
    EXPECT_EQ(t->node[17][5].w, 42.0);
    EXPECT_EQ(drvx_corr_set_neutral(nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST(CorrSkc, NeutralFileIsByteExact) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    corrHead head = makeHead(CORR_HEAD_SWAP_XY, 100000);
    std::string path = dir.file("neutral.skc");
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);

    Bytes b = readFile(path);
    // A 12-byte header and three blocks of 4225 * 4 = 16900 bytes, for X, Y and Z in that order.
    ASSERT_EQ(b.size(), 50712u);
    const Bytes header = {0x00, 0x01, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), header);
    for (int c = 0; c < 65; ++c)
        for (int r = 0; r < 65; ++r) {
            // Values are stored column by column, unlike the XML lists, as big-endian 32-bit
            // numbers holding (value + 32767.5) * 30000. One grid step is 1023.984375 * 30000 =
            // 30719531.25. Column 2 gives 61439062.5, and that half has to round up to 61439063.
            size_t k = 12 + size_t(c * 65 + r) * 4;
            ASSERT_EQ(be32(b, k), uint32_t(std::llround(c * 30719531.25))) << "X column " << c;
            ASSERT_EQ(be32(b, k + 16900), uint32_t(std::llround(r * 30719531.25))) << "Y row " << r;
            // z = 0 is stored as 32767.5 * 30000.
            ASSERT_EQ(be32(b, k + 33800), 983025000u);
        }
    EXPECT_EQ(be32(b, 12 + 65 * 4), 30719531u);            // column 1
    EXPECT_EQ(be32(b, 12 + 64 * 65 * 4), 1966050000u);     // column 64
    EXPECT_EQ(be32(b, 12 + 16900 + 64 * 4), 1966050000u);  // row 64 of column 0
}

TEST(CorrSkc, RoundTripKeepsValuesWithinHalfAStep) {
    TempDir dir;
    auto t = newTable();
    fillNoise(*t);
    // This is the neutral x of column 1. It is stored as 30719531 instead of 30719531.25, so it
    // comes back a quarter step lower, as -31743.5156333.
    t->node[3][1].x = -31743.515625;
    corrHead head = makeHead(0, 150000);
    std::string path = dir.file("noise.skc");
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);

    auto back = newTable();
    fillNoise(*back, -3.0);
    ASSERT_EQ(drvx_corr_load_corr65(back.get(), path.c_str(), CORR_FORMAT_SKC), RUVO_OK);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const corrNode &a = t->node[r][c], &b = back->node[r][c];
            // A stored step is 1 / 30000 unit, so rounding moves a value by at most 1 / 60000.
            ASSERT_NEAR(a.x, b.x, 1.0 / 60000 + 1e-9);
            ASSERT_NEAR(a.y, b.y, 1.0 / 60000 + 1e-9);
            ASSERT_NEAR(a.z, b.z, 1.0 / 60000 + 1e-9);
            ASSERT_EQ(b.w, -3.0);  // no file stores w
        }
    EXPECT_NEAR(back->node[3][1].x, -31743.5156333, 1e-7);
    corrHead got;
    ASSERT_EQ(drvx_corr_get_corr_head(&got), RUVO_OK);
    EXPECT_EQ(got.fieldSize, 150000);
    EXPECT_EQ(got.version, 1);
}

TEST(CorrSkc, ValuesBeyondTheStorableRangeAreClamped) {
    // 40000 would need (40000 + 32767.5) * 30000 = 2183025000, more than a signed 32-bit number
    // holds, so the largest one is stored and reads back as 2147483647 / 30000 - 32767.5 =
    // 38815.288233. Infinities are clamped in the same way, whereas the save refuses a value that
    // is not a number.
    struct Case {
        double value;
        uint32_t stored;
        double loaded;
    } cases[] = {
        {40000.0, 2147483647u, 38815.288233},  {-110000.0, 0x80000000u, -104350.288267},
        {INFINITY, 2147483647u, 38815.288233}, {-INFINITY, 0x80000000u, -104350.288267},
        {32767.5, 1966050000u, 32767.5},
    };
    TempDir dir;
    corrHead head = makeHead(0, 100000);
    for (const Case &cs : cases) {
        auto t = newTable();
        drvx_corr_set_neutral(t.get());
        t->node[0][0].x = cs.value;
        std::string path = dir.file("clamp.skc");
        ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);
        // Byte 12 is the first one after the header, where the x of row 0, column 0 stands.
        EXPECT_EQ(be32(readFile(path), 12), cs.stored) << cs.value;
        ASSERT_EQ(drvx_corr_load_corr65(t.get(), path.c_str(), CORR_FORMAT_SKC), RUVO_OK);
        EXPECT_NEAR(t->node[0][0].x, cs.loaded, 1e-5) << cs.value;
    }
}

TEST(CorrSkc, WriterFixesVersionAndLengthButKeepsFlagsAndField) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    // Version, length and reserved bytes are wrong on purpose and have to come out as 1, 12 and 0.
    // The field size keeps its sign: -250 is FF FF FF 06 in big-endian two's complement.
    corrHead head{};
    head.version = 7;
    head.headerLength = 99;
    head.flags = 0x81;
    head.reserved[0] = head.reserved[2] = 0x55;
    head.fieldSize = -250;
    std::string path = dir.file("head.skc");
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);
    Bytes b = readFile(path);
    const Bytes want = {0x00, 0x01, 0x00, 0x0C, 0x81, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x06};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), want);
}

TEST(CorrSkc, LastHeaderFollowsEveryLoad) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    corrHead head = makeHead(1, 123456);
    std::string skc = dir.file("a.skc");
    ASSERT_EQ(drvx_corr_save_skc(t.get(), skc.c_str(), &head), RUVO_OK);
    Bytes file = readFile(skc);

    corrHead got{};
    drvx_corr_get_corr_head(&got);  // whatever an earlier test loaded

    // Version 2 reads like version 1.
    Bytes v2 = file;
    // Byte 1 is the low byte of the big-endian version number.
    v2[1] = 2;
    writeFile(dir.file("v2.skc"), v2);
    fillNoise(*t);
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), dir.file("v2.skc").c_str(), 0), RUVO_OK);
    EXPECT_NEAR(t->node[64][1].x, neutral(1), 1e-4);
    EXPECT_NEAR(t->node[64][1].y, neutral(64), 1e-4);
    drvx_corr_get_corr_head(&got);
    EXPECT_EQ(got.version, 2);
    EXPECT_EQ(got.headerLength, 12);
    EXPECT_EQ(got.flags, 1);
    EXPECT_EQ(got.fieldSize, 123456);

    // A short file still reports the header it had.
    writeFile(dir.file("short.skc"), Bytes(file.begin(), file.begin() + 30000));
    fillNoise(*t);
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), dir.file("short.skc").c_str(), 0), RUVO_ERROR_READ_FILE);
    EXPECT_TRUE(isNeutral(*t));
    drvx_corr_get_corr_head(&got);
    EXPECT_EQ(got.version, 1);
    EXPECT_EQ(got.fieldSize, 123456);

    // Any other format clears it.
    writeFile(dir.file("t.ctb"), Bytes(16900, 0));
    ASSERT_EQ(drvx_corr_load_corr65(t.get(), dir.file("t.ctb").c_str(), 0), RUVO_OK);
    drvx_corr_get_corr_head(&got);
    EXPECT_EQ(got.version, 0);
    EXPECT_EQ(got.headerLength, 0);
    EXPECT_EQ(got.flags, 0);
    EXPECT_EQ(got.fieldSize, 0);

    // 11 bytes are one short of a full header.
    writeFile(dir.file("tiny.skc"), Bytes(file.begin(), file.begin() + 11));
    fillNoise(*t);
    EXPECT_EQ(drvx_corr_load_corr65(t.get(), dir.file("tiny.skc").c_str(), 0), RUVO_ERROR_READ_FILE);
    EXPECT_TRUE(isNeutral(*t));
    EXPECT_EQ(drvx_corr_get_corr_head(nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST(CorrSkcSave, BadArgumentsAndUnstorableValuesWriteNothing) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    corrHead head = makeHead(0, 100000);
    std::string path = dir.file("keep.skc");
    // A good file has to exist first; the refused saves below are then checked against its bytes.
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);
    const Bytes before = readFile(path);

    EXPECT_EQ(drvx_corr_save_skc(nullptr, path.c_str(), &head), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_save_skc(t.get(), nullptr, &head), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_save_skc(t.get(), "", &head), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), nullptr), RUVO_ERROR_INVALID_INPUT);
    t->node[40][2].y = NAN;
    EXPECT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(readFile(path), before);
    // The table still holds the value that is not a number, and the folder does not exist either.
    // Getting the code for bad input shows that values are checked before a file is opened; once
    // the value is mended, the same path fails at opening.
    EXPECT_EQ(drvx_corr_save_skc(t.get(), dir.file("missing/x.skc").c_str(), &head), RUVO_ERROR_INVALID_INPUT);
    t->node[40][2].y = 0;
    EXPECT_EQ(drvx_corr_save_skc(t.get(), dir.file("missing/x.skc").c_str(), &head), RUVO_ERROR_OPEN_FILE);
}

TEST(CorrSkcSave, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    corrHead head = makeHead(0, 100000);
    std::string path = dir.file("old.skc");
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);
    const Bytes before = readFile(path);

    // Let the file system refuse the new file part-way through.
    fillNoise(*t);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // 20000 bytes are less than the 50712 of a full file, so the write fails in the middle. Only
    // the soft limit is lowered, because a process may raise that one again up to the hard limit.
    small.rlim_cur = 20000;
    // By default this signal ends the process when the limit is hit. Ignored, it lets the write
    // call return an error for the save to report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int rc = drvx_corr_save_skc(t.get(), path.c_str(), &head);
    // Limit and handler go back before the checks, so a failed check cannot carry them into later
    // tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rc, RUVO_ERROR_WRITE_FILE);
    EXPECT_EQ(readFile(path), before);
    // One entry means that only old.skc is left and the failed save removed its temporary file.
    size_t entries = 0;
    for (auto &e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(CorrSkcSave, ReplacesFilesKeepingModeAndFollowsLinks) {
    TempDir dir;
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    corrHead head = makeHead(0, 100000);
    std::string path = dir.file("mode.skc");
    writeFile(path, Bytes(10, 'x'));
    // An unusual mode, so that a replacement created with default rights would show.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(drvx_corr_save_skc(t.get(), path.c_str(), &head), RUVO_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_size, 50712);

    std::string link = dir.file("link.skc");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    // Marks the second save, so that the check below can tell its data from the first one's.
    t->node[0][0].x = 5;
    ASSERT_EQ(drvx_corr_save_skc(t.get(), link.c_str(), &head), RUVO_OK);
    struct stat lst;
    // lstat looks at the link itself. It has to be a link still, with the new data in the file it
    // points to: (5 + 32767.5) * 30000 = 983175000.
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(be32(readFile(path), 12), uint32_t(std::llround((5 + 32767.5) * 30000)));

    // A folder in the way is not replaced.
    std::string folder = dir.file("folder.skc");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(drvx_corr_save_skc(t.get(), folder.c_str(), &head), RUVO_ERROR_OPEN_FILE);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}
