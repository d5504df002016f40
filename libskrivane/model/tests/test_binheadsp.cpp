// Freed exactly once and never used after the free: the AddressSanitizer
// build turns any slip here into a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "model/ruvoBinHeadSp.h"

namespace {

ruvoBinHeadHolder *imageHolder(int32_t size) {
    auto *holder = new ruvoBinHeadHolder(RUVO_BIN_TYPE_IMAGE, 1, 0, uint32_t(size));
    EXPECT_NE(holder->block, nullptr);
    return holder;
}

TEST(RuvoBinHeadHolder, NewBlockIsZeroedAndUncounted) {
    ruvoBinHeadHolder holder(RUVO_BIN_TYPE_STRUCT, 6, 0, 472);
    ASSERT_NE(holder.block, nullptr);
    EXPECT_EQ(holder.block->type, RUVO_BIN_TYPE_STRUCT);
    EXPECT_EQ(holder.block->subtype, 6);
    EXPECT_EQ(holder.block->dataSize, 472);
    EXPECT_EQ(holder.useCount, 0);
    for (int i = 0; i < 472; ++i) ASSERT_EQ(RUVO_BIN_DATA(holder.block)[i], 0);
}

TEST(RuvoBinHeadHolder, SizeBeyondTheBlockFormatGivesNoBlock) {
    ruvoBinHeadHolder holder(RUVO_BIN_TYPE_IMAGE, 0, 0, 0x80000000u);
    EXPECT_EQ(holder.block, nullptr);
    ruvoBinHeadSp handle(new ruvoBinHeadHolder(nullptr));
    ASSERT_TRUE(handle.isSet());
    EXPECT_EQ(handle.get()->block, nullptr);
}

TEST(RuvoBinHeadHolder, CopiedBlockIsIndependentOfItsSource) {
    ruvoBinHead *source = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 3, 1, 12);
    ASSERT_NE(source, nullptr);
    source->param1 = 4;
    source->param2 = 1;
    source->param3 = 24;
    std::memcpy(RUVO_BIN_DATA(source), "abcdefghijkl", 12);
    ruvoBinHeadSp copy(new ruvoBinHeadHolder(source));
    ASSERT_NE(copy.get()->block, nullptr);
    ASSERT_NE(copy.get()->block, source);
    EXPECT_EQ(std::memcmp(copy.get()->block, source, RUVO_BIN_HEAD_SIZE + 12), 0);  // header and data
    RUVO_BIN_DATA(source)[0] = 'X';
    ruvo_util_release_bin_data(source);
    const ruvoBinHead *block = copy.get()->block;
    EXPECT_EQ(block->subtype, 3);
    EXPECT_EQ(block->compression, 1);
    EXPECT_EQ(block->param3, 24u);
    EXPECT_EQ(std::memcmp(RUVO_BIN_DATA(block), "abcdefghijkl", 12), 0);
}

TEST(RuvoBinHeadSp, LastOfTwoHandlesFreesTheBlock) {
    ruvoBinHeadHolder *holder = imageHolder(64);
    ruvoBinHeadSp first(holder);
    ruvoBinHeadSp second(first);
    EXPECT_EQ(holder->useCount, 2);
    EXPECT_EQ(second.get(), holder);
    first.release();
    EXPECT_FALSE(first.isSet());
    EXPECT_EQ(holder->useCount, 1);
    RUVO_BIN_DATA(second.get()->block)[63] = 7;  // still alive
    first.release();                             // an empty handle: nothing
    second.release();                            // frees holder and block
    EXPECT_FALSE(second.isSet());
}

TEST(RuvoBinHeadSp, AssignmentMovesBetweenHoldersAndIgnoresItself) {
    ruvoBinHeadHolder *a = imageHolder(8), *b = imageHolder(8);
    ruvoBinHeadSp ha(a), hb(b), keepB(hb);
    ha = ha;
    EXPECT_EQ(a->useCount, 1);
    hb = ha;  // b keeps one owner, a gets a second
    EXPECT_EQ(a->useCount, 2);
    EXPECT_EQ(b->useCount, 1);
    keepB = ha;  // b's last owner lets go: b is freed here
    EXPECT_EQ(a->useCount, 3);
    ruvoBinHeadSp empty;
    ha = empty;
    EXPECT_FALSE(ha.isSet());
    EXPECT_EQ(a->useCount, 2);
    hb = keepB;  // same holder already
    EXPECT_EQ(a->useCount, 2);
}

TEST(RuvoBinHeadSp, HandlesCopiedAndReleasedInManyThreadsFreeOnce) {
    ruvoBinHeadHolder *holder = imageHolder(1024);
    ruvoBinHeadSp shared(holder);
    const int threads = 8, rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&shared, t] {
            std::vector<ruvoBinHeadSp> kept(4);
            for (int i = 0; i < rounds; ++i) {
                ruvoBinHeadSp copy(shared);
                kept[size_t(i) % kept.size()] = copy;  // drops the handle kept before
                RUVO_BIN_DATA(copy.get()->block)[t] = uint8_t(i);
            }
        });
    for (auto &w : workers) w.join();
    // With an unsynchronised count, lost updates leave it off here (and the
    // block freed too early or never).
    EXPECT_EQ(holder->useCount, 1);
    shared.release();
}

}  // namespace
