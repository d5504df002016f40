// Building command blocks and merging reported input states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "ruvo_util.h"

namespace {

// Checks the arithmetic and the byte layout behind command blocks: millimetres become saturated
// 32-bit micrometres, vector blocks hold them big-endian at fixed offsets, and a reported input
// state is merged into a held one. The block test writes through the setters and reads the raw
// bytes back, so a changed layout shows even if setter and getter still agree. The merge test
// carries one state through two updates, so its later checks build on the earlier ones.
TEST(CommandBlocks, MillimetresBecomeMicrometresRoundedHalfAwayFromZero) {
    const struct {
        double mm;
        int32_t um;
    } cases[] = {{0.0, 0},
                 {1.5, 1500},
                 {0.0005, 1},
                 {-0.0005, -1},
                 {0.00049, 0},
                 {-0.0015, -2},
                 {2.0004999, 2000},
                 {-123.4566, -123457},
                 {1e9, INT32_MAX},
                 {-1e9, INT32_MIN},
                 {std::nan(""), 0},
                 {std::numeric_limits<double>::infinity(), INT32_MAX},
                 // At the edges of the range, where the rounding changes hands.
                 {2147483.6464, 2147483646},
                 {2147483.6466, INT32_MAX},
                 {-2147483.6464, -2147483646},
                 {-2147483.6474, -2147483647},
                 {-2147483.6486, INT32_MIN},
                 {-std::numeric_limits<double>::infinity(), INT32_MIN}};
    // Values past the range saturate instead of wrapping. At the lower edge -2147483.6486 mm is
    // -2147483648.6 um, which would round to one below INT32_MIN and is held there.
    for (const auto &c : cases) EXPECT_EQ(toMicrometres(c.mm), c.um) << c.mm;
}

TEST(CommandBlocks, AVectorBlockHasRoomForOnePointMore) {
    ruvoBinHead *b = allocVectorBlock(3, RUVO_CTRL_FLAG_MARKING, true, 0x4711);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, RUVO_BIN_TYPE_STRUCT);
    EXPECT_EQ(b->subtype, RUVO_BIN_SUBTYPE_STRUCT_CTRL);
    // Points start at byte 56 and take three 32-bit coordinates, 12 bytes each. Three points and
    // the spare one give 56 + 4 * 12 = 104.
    EXPECT_EQ(b->dataSize, 104);
    EXPECT_EQ(getBlockParam(b, 1), 0x4711u);
    const uint8_t *head = reinterpret_cast<const uint8_t *>(b);
    EXPECT_EQ(head[16], 0x00);  // parameters are big-endian
    EXPECT_EQ(head[18], 0x47);
    EXPECT_EQ(head[19], 0x11);
    EXPECT_TRUE(setVectorPoint(b, 0, 1.5, -0.25, 0));
    EXPECT_TRUE(setVectorPoint(b, 2, -1, 2, 3));
    // The index is checked against the count of 3, not against the allocated room: the spare slot
    // exists but cannot be written.
    EXPECT_FALSE(setVectorPoint(b, 3, 0, 0, 0));
    const uint8_t *d = RUVO_BIN_DATA(b);
    EXPECT_EQ(ruvo_util_get_be32(d), RUVO_CTRL_FLAG_MARKING);
    EXPECT_EQ(d[RUVO_CTRL_OFS_LASER], 1);
    EXPECT_EQ(ruvo_util_get_be16(d + RUVO_CTRL_OFS_COUNT), 3);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 56)), 1500);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 60)), -250);
    // Point 2 starts at 56 + 2 * 12 = 80, so its z lies at 88.
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 80)), -1000);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 88)), 3000);
    for (int i = 92; i < 104; ++i) EXPECT_EQ(d[i], 0) << i;  // the spare point stays zero
    ruvo_util_release_bin_data(b);

    // Counts 0 and 1 share one size, 56 + 12 = 68, so even an empty block has the bytes of one
    // point.
    for (unsigned n : {0u, 1u}) {
        ruvoBinHead *small = allocVectorBlock(n, 0, false, 0);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->dataSize, 68) << n;
        ruvo_util_release_bin_data(small);
    }
    // The count is stored in 16 bits, so 65536 cannot be represented and the call returns null.
    EXPECT_EQ(allocVectorBlock(65536, 0, false, 0), nullptr);
}

ioControlData record(uint32_t flags) {
    ioControlData io;
    // Zeroing everything lets the tests expect 0 in each field that no merge has touched.
    std::memset(&io, 0, sizeof io);
    ruvo_util_put_be32(io.flags, flags);
    return io;
}

TEST(InputStates, MergeCopiesOnlyTheFlaggedFields) {
    ioControlData state = record(RUVO_PORT_DIGITAL8_1);
    state.digital1 = 0x0F;
    state.digital2 = 0x33;
    state.laserPort1 = 0xF0;

    // Masked laser port: only the bits under the mask change.
    ioControlData update = record(RUVO_PORT_LASER1_MASKED);
    update.laserPort1 = 0x05;
    update.laserPort1Mask = 0x0C;
    update.digital2 = 0xFF;  // not flagged: ignored
    mergeIOControl(&state, &update);
    // The old bits outside the mask stay, 0xF0 & ~0x0C = 0xF0, and the new ones under it come in,
    // 0x05 & 0x0C = 0x04. Bit 0 of the update is outside the mask and is lost.
    EXPECT_EQ(state.laserPort1, 0xF4);
    EXPECT_EQ(state.digital2, 0x33);
    EXPECT_EQ(state.laserPort1Mask, 0);  // masks are never merged
    EXPECT_EQ(ruvo_util_get_be32(state.flags), RUVO_PORT_DIGITAL8_1 | RUVO_PORT_LASER1_MASKED);

    // Words and the extension blocks by their flags.
    update = record(RUVO_PORT_DIGITAL16_2 | RUVO_PORT_DIGITAL32 | 0x20 | RUVO_PORT_EXTENSION2);
    ruvo_util_put_be16(update.digital16_2, 0xBEEF);
    ruvo_util_put_be32(update.digital32, 0xCAFEF00D);
    ruvo_util_put_be16(update.words22[1], 1023);  // 0x20: "Analogue 2 (10 Bit)" at 24
    ruvo_util_put_be16(update.words22[0], 77);    // 0x10 not flagged
    update.extension2[199] = 9;
    update.extension2Byte = 8;
    update.extension1[0] = 1;  // not flagged
    mergeIOControl(&state, &update);
    EXPECT_EQ(ruvo_util_get_be16(state.digital16_2), 0xBEEF);
    EXPECT_EQ(ruvo_util_get_be32(state.digital32), 0xCAFEF00Du);
    EXPECT_EQ(ruvo_util_get_be16(state.words22[1]), 1023);
    EXPECT_EQ(ruvo_util_get_be16(state.words22[0]), 0);
    EXPECT_EQ(state.extension2[199], 9);
    EXPECT_EQ(state.extension2Byte, 8);
    EXPECT_EQ(state.extension1[0], 0);
    EXPECT_EQ(state.digital1, 0x0F);  // flags accumulate, values stay
    EXPECT_EQ(ruvo_util_get_be32(state.flags), RUVO_PORT_DIGITAL8_1 | RUVO_PORT_LASER1_MASKED | RUVO_PORT_DIGITAL16_2 |
                                                   RUVO_PORT_DIGITAL32 | 0x20 | RUVO_PORT_EXTENSION2);
}

}  // namespace
