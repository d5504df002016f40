/*
 * Pins down byte layouts, a checksum and number parsing with fixed expected values. The block and
 * double tests look at single bytes, because the order in memory is part of what is promised. The
 * parsing test changes the process-wide locale and has to put it back for later tests.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <cstring>

#include "ruvo_util.h"

TEST(RuvoBinBlock, HeaderOffsetsAndZeroFill) {
    ruvoBinHead *b = ruvo_util_alloc_bin_data(7, 13, 0, 100);
    ASSERT_NE(b, nullptr);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(b);
    EXPECT_EQ(raw[8], 7);
    EXPECT_EQ(raw[9], 13);
    int32_t size;
    // The size is in the machine's own byte order, while param1 is written big-endian: 0x01020304
    // puts 1 at offset 16 and 4 at offset 19.
    std::memcpy(&size, raw + 28, 4);
    EXPECT_EQ(size, 100);
    ruvo_util_put_be32(&b->param1, 0x01020304);
    EXPECT_EQ(raw[16], 1);
    EXPECT_EQ(raw[19], 4);
    EXPECT_EQ(ruvo_util_get_be32(raw + 16), 0x01020304u);
    EXPECT_EQ(RUVO_BIN_DATA(b), raw + 32);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(RUVO_BIN_DATA(b)[i], 0);
    ruvo_util_release_bin_data(b);
    ruvo_util_release_bin_data(nullptr);
    EXPECT_EQ(ruvo_util_alloc_bin_data(7, 0, 0, -1), nullptr);
}

TEST(RuvoUtil, Crc32cCheckValue) {
    // This is the well-known check value of CRC-32C (Castagnoli), not of the CRC-32 used by zlib.
    EXPECT_EQ(ruvo_util_crc32b("123456789", 9), 0xE3069283u);
    EXPECT_EQ(ruvo_util_crc32b("", 0), 0u);
}

TEST(RuvoUtil, AtofDotIgnoresTheLocale) {
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    std::string saved = old ? old : "C";
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    if (german) {
        EXPECT_NE(std::atof("1.5"), 1.5);  // proves the locale bites
    }
    struct Case { const char *text; double value; } cases[] = {
        {"1.5", 1.5}, {"  -0.25mm", -0.25}, {"1e3", 1000.0}, {"abc", 0.0}, {"", 0.0}, {"3,7", 3.0}};
    for (auto c : cases) EXPECT_DOUBLE_EQ(ruvo_util_atof_dot(c.text), c.value) << c.text;
    EXPECT_EQ(ruvo_util_atof_dot(nullptr), 0.0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_SKIP() << "no German locale on this machine";
}

TEST(RuvoUtil, DoubleBlockIsBigEndianBinary64) {
    uint8_t b[8];
    ruvo_util_dbl_to_block(1.0, b);
    // 1.0 has sign 0, exponent 1023 (0x3FF) and a zero fraction, hence 3F F0 first.
    const uint8_t one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b, one, 8), 0);
    for (double v : {0.0, -2.5, 1e-300, 123456.789}) {
        ruvo_util_dbl_to_block(v, b);
        EXPECT_EQ(ruvo_util_block_to_dbl(b), v);
    }
}
