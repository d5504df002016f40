/*
 * Exercises the drvx_util helpers: the entity type predicates, the processor lane query, the MD5
 * digest and the runtime-data files. The plain tests compare results with fixed expectations,
 * while the RuntimeData tests go through the real file system. Their fixture empties a folder and
 * points XDG_DATA_HOME at it before each test, so saves and loads meet only that test's own files.
 * The environment belongs to the whole process, so these tests must not run side by side in
 * threads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drvx/drvx_util.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;

namespace {

// Each step prints two digits and a terminator that the next pair overwrites, so 16 bytes fill 32
// characters and hex[32] ends the string. The digits are lower case, unlike those in the
// runtime-data file names.
std::string md5Hex(const std::string &s) {
    uint8_t d[16];
    drvx_util_md5(s.data(), s.size(), d);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// Points the data home at a fresh folder of this test program.
class RuntimeData : public ::testing::Test {
  protected:
    // What an earlier test or run left is removed first, since the tests count directory entries
    // and expect some files to be missing. A test may change XDG_DATA_HOME without putting it
    // back, because the next SetUp sets it again.
    void SetUp() override {
        home = fs::path(skrvtest::outDir("drvx_util_tests")) / "xdg";
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    // Made by the first successful save, not by SetUp, so the tests cover its creation too.
    fs::path folder() const { return home / ".drvx_rtdata"; }
    fs::path home;
};

}  // namespace

TEST(EntityTypes, GroupAndImageKinds) {
    // The range runs past the listed types at both ends and over the gaps between them: 0, 5, 14
    // and 18, for example, must be refused by both predicates.
    for (int t = -3; t <= 20; ++t) {
        bool group = t == 4 || t == 8 || t == 9 || t == 10 || t == 11 || t == 16 || t == 17;
        bool image = t == 6 || t == 7 || t == 12 || t == 13;
        EXPECT_EQ(drvx_util_entity_is_group_type(t), group) << t;
        EXPECT_EQ(drvx_util_entity_is_image_type(t), image) << t;
    }
    // The smallest int is written as a difference because 2147483648 does not fit in an int
    // literal.
    EXPECT_FALSE(drvx_util_entity_is_group_type(-2147483647 - 1));
    EXPECT_FALSE(drvx_util_entity_is_image_type(1 << 30));
}

// The passes that take several points a step use integer lanes only where
// the double lanes are there too, and choose the same way at every call.
TEST(ProcessorLanes, IntegerLanesComeWithDoubleLanesAndStay) {
    const unsigned has = drvx_util_processor_lanes();
    EXPECT_EQ(has & ~(DRVX_LANES_AVX | DRVX_LANES_AVX2), 0u);
    if (has & DRVX_LANES_AVX2) {
        EXPECT_TRUE(has & DRVX_LANES_AVX);
    }
    EXPECT_EQ(drvx_util_processor_lanes(), has);
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        std::string in, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) EXPECT_EQ(md5Hex(c.in), c.digest) << '"' << c.in << '"';
    // Lengths around the padding boundary: 55, 56 and 64 bytes take one or two final blocks.
    EXPECT_EQ(md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    // 56 bytes, the 0x80 byte and the 8-byte length make 65, one more than a block holds, so a
    // second block follows; 55 bytes make exactly 64.
    EXPECT_EQ(md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST_F(RuntimeData, FileNamedByNameAndUpperCaseDigest) {
    // Line feed, carriage return, 0x1A and zero are among the bytes because text-mode or string
    // handling could change them or stop at them.
    const unsigned char bytes[] = {1, 2, 0x0A, 0x1A, 0x0D, 0};
    ASSERT_EQ(drvx_util_save_runtime_data("cal", "abc", 3, bytes, sizeof bytes), RUVO_OK);
    fs::path file = folder() / "cal.900150983CD24FB0D6963F7D28E17F72";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), sizeof bytes);  // binary: no header, no line-end changes
    size_t entries = 0;
    for (auto &e : fs::directory_iterator(folder())) (void)e, ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left behind

    unsigned char back[sizeof bytes] = {};
    ASSERT_EQ(drvx_util_load_runtime_data("cal", "abc", 3, back, sizeof back), RUVO_OK);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
}

TEST_F(RuntimeData, LoadErrors) {
    const char data[] = "0123456789";
    ASSERT_EQ(drvx_util_save_runtime_data("cal", "abc", 3, data, 10), RUVO_OK);
    char buf[32];
    EXPECT_EQ(drvx_util_load_runtime_data("cal", "abd", 3, buf, 10), RUVO_ERROR_CREATE_FILE);  // other key
    EXPECT_EQ(drvx_util_load_runtime_data("cal", "abc", 3, buf, 11), RUVO_ERROR_READ_FILE);    // too short
    EXPECT_EQ(drvx_util_load_runtime_data("cal", "abc", 3, buf, 4), RUVO_OK);                  // a prefix is fine
    EXPECT_EQ(std::memcmp(buf, "0123", 4), 0);
}

TEST_F(RuntimeData, OverwriteAndEmptyKey) {
    // A null key is accepted when its length is 0, and must lead to the same file as the non-null
    // pointer of length 0 that the loads below pass.
    ASSERT_EQ(drvx_util_save_runtime_data("x", nullptr, 0, "first", 5), RUVO_OK);
    ASSERT_EQ(drvx_util_save_runtime_data("x", nullptr, 0, "2nd", 3), RUVO_OK);
    EXPECT_TRUE(fs::exists(folder() / "x.D41D8CD98F00B204E9800998ECF8427E"));
    char buf[8] = {};
    EXPECT_EQ(drvx_util_load_runtime_data("x", "", 0, buf, 3), RUVO_OK);
    EXPECT_EQ(std::string(buf, 3), "2nd");
    // Four bytes could be read if the second save had only written its 3 over the start of the old
    // 5.
    EXPECT_EQ(drvx_util_load_runtime_data("x", "", 0, buf, 4), RUVO_ERROR_READ_FILE);  // the old longer data is gone
}

TEST_F(RuntimeData, RejectsArgumentsThatLeaveTheFolder) {
    char buf[4] = {};
    EXPECT_EQ(drvx_util_save_runtime_data("../evil", "k", 1, "x", 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_util_save_runtime_data(nullptr, "k", 1, "x", 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_util_save_runtime_data("n", nullptr, 3, "x", 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_util_save_runtime_data("n", "k", -1, "x", 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_util_load_runtime_data("a/b", "k", 1, buf, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_util_load_runtime_data("n", "k", 1, nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_FALSE(fs::exists(home.parent_path() / "evil.8CE4B16B22B58894AA86C421E8759DF3"));
}

TEST_F(RuntimeData, FolderThatCannotBeMadeGivesCreateError) {
    // The stream is a temporary, closed at the end of this statement, so the file exists before
    // the save. mkdir on it gives EEXIST, which is tolerated; making .drvx_rtdata beneath it then
    // fails.
    std::ofstream(home / "blocker") << "a file where a folder should be";
    setenv("XDG_DATA_HOME", (home / "blocker").c_str(), 1);
    EXPECT_EQ(drvx_util_save_runtime_data("n", "k", 1, "x", 1), RUVO_ERROR_CREATE_FILE);
    char buf[1];
    EXPECT_EQ(drvx_util_load_runtime_data("n", "k", 1, buf, 1), RUVO_ERROR_CREATE_FILE);
}

TEST_F(RuntimeData, FallsBackToHomeLocalShare) {
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // EXPECT rather than ASSERT, so that a failure still reaches the line that puts HOME back;
    // SetUp does not set HOME.
    EXPECT_EQ(drvx_util_save_runtime_data("h", "k", 1, "x", 1), RUVO_OK);
    EXPECT_TRUE(fs::exists(home / ".local/share/.drvx_rtdata/h.8CE4B16B22B58894AA86C421E8759DF3"));
    setenv("HOME", oldHome.c_str(), 1);
}
