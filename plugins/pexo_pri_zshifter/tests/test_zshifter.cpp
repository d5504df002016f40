// The Z-shifter record and the command block it hands to the marking run.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "ruvo_util.h"
#include "zshifter_test_env.h"

using namespace fakehost;

namespace {

// Builds a saved record in big-endian order: version in bytes 0 and 1, the record size in bytes 2
// and 3, four 32-bit fields from byte 4 on and the head in byte 20. Bytes 21 to 23 stay zero.
// Negative values go through uint32_t, so -12345 is stored as FF FF CF C7.
std::vector<uint8_t> record(uint16_t version, uint32_t flags, int32_t position, int32_t speed, int32_t delay,
                            uint8_t head) {
    std::vector<uint8_t> r(24, 0);
    r[0] = uint8_t(version >> 8);
    r[1] = uint8_t(version);
    // Stays 24 even where a test passes a smaller size to setParameters, so there the size
    // argument alone cuts the record short.
    r[3] = 24;
    auto be32 = [&r](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    be32(4, flags);
    be32(8, uint32_t(position));
    be32(12, uint32_t(speed));
    be32(16, uint32_t(delay));
    r[20] = head;
    return r;
}

// The casts come before the shifts because a plain byte promotes to signed int, and 0x80 or more
// shifted by 24 would not fit in it.
uint32_t be32At(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

TEST(ZShifterRecord, SavedRecordComesBackWhole) {
    zshifterFixture fx;
    const auto r = record(1, ZSHIFTER_FLAG_RELATIVE, -12345, 6789, 250, 3);
    // The last argument tells the two input forms apart: 1 for the big-endian saved record, 0 for
    // a zshifterParameters struct in host order.
    ASSERT_EQ(zshifterPlugin().setParameters(fx.element->object(), 24, r.data(), 1), RUVO_OK);
    EXPECT_EQ(fx.params().scanhead, 3);
    EXPECT_EQ(fx.params().position, -12345);
    uint32_t length = 0;
    const uint8_t *saved = static_cast<const uint8_t *>(zshifterPlugin().getSaveData(fx.element->object(), &length));
    ASSERT_EQ(length, 24u);
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 24), r);
    // Without an element there is no data to return. The length held 24 before the call and must
    // still read 24 after it.
    EXPECT_EQ(zshifterPlugin().getSaveData(nullptr, &length), nullptr);
    EXPECT_EQ(length, 24u);
}

TEST(ZShifterRecord, EveryVersionIsReadWithTheSameLayoutAndReplacesEveryField) {
    zshifterFixture fx;
    // Each field gets a value that differs from the second record's, so one that the second call
    // failed to replace would show. Flags that were merged instead of replaced would hold both
    // bits.
    ASSERT_EQ(
        zshifterPlugin().setParameters(fx.element->object(), 24, record(1, ZSHIFTER_FLAG_HOME, 1, 2, 3, 4).data(), 1),
        RUVO_OK);
    ASSERT_EQ(zshifterPlugin().setParameters(fx.element->object(), 24,
                                             record(7, ZSHIFTER_FLAG_RELATIVE, 10, 20, 30, 8).data(), 1),
              RUVO_OK);
    const zshifterParameters &p = fx.params();
    EXPECT_EQ(p.version, 7);
    EXPECT_EQ(p.flags, ZSHIFTER_FLAG_RELATIVE);
    EXPECT_EQ(p.position, 10);
    EXPECT_EQ(p.speed, 20);
    EXPECT_EQ(p.delay, 30);
    EXPECT_EQ(p.scanhead, 8);
    // Saved again as version 1.
    uint32_t length;
    const uint8_t *saved = static_cast<const uint8_t *>(zshifterPlugin().getSaveData(fx.element->object(), &length));
    // Byte 1 is the low byte of the version. The parameters hold the 7 that was read, yet the
    // saved form carries 1.
    EXPECT_EQ(saved[1], 1);
}

// A record that ends early is completed with defaults, never with what an
// earlier record left.
TEST(ZShifterRecord, ShortRecordIsCompletedWithDefaults) {
    zshifterFixture fx;
    ASSERT_EQ(
        zshifterPlugin().setParameters(fx.element->object(), 24, record(1, ZSHIFTER_FLAG_HOME, 5, 6, 7, 2).data(), 1),
        RUVO_OK);
    // Twelve bytes end right after the position, at bytes 8 to 11. Speed, delay and head lie
    // beyond the cut, so neither this record's 66, 77 and 5 nor the earlier 6, 7 and 2 may appear.
    ASSERT_EQ(zshifterPlugin().setParameters(fx.element->object(), 12,
                                             record(1, ZSHIFTER_FLAG_RELATIVE, 55, 66, 77, 5).data(), 1),
              RUVO_OK);
    const zshifterParameters &p = fx.params();
    EXPECT_EQ(p.flags, ZSHIFTER_FLAG_RELATIVE);
    EXPECT_EQ(p.position, 55);
    EXPECT_EQ(p.speed, 1000);
    EXPECT_EQ(p.delay, 0);
    EXPECT_EQ(p.scanhead, 0);
}

TEST(ZShifterRecord, HostOrderParametersNeedTheWholeRecord) {
    zshifterFixture fx;
    zshifterParameters p = zshifterParameters{0, 0, ZSHIFTER_FLAG_HOME, 42, 43, 0, 6, 0, 0};
    // Twenty bytes stop just before the scanhead at offset 20. Unlike a short big-endian record, a
    // short host-order one is refused as a whole, and the position stays at the 1000 the element
    // started with.
    EXPECT_EQ(zshifterPlugin().setParameters(fx.element->object(), 20, &p, 0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(fx.params().position, 1000);
    EXPECT_EQ(zshifterPlugin().setParameters(fx.element->object(), 24, &p, 0), RUVO_OK);
    EXPECT_EQ(fx.params().position, 42);
    EXPECT_EQ(fx.params().scanhead, 6);
    EXPECT_EQ(zshifterPlugin().setParameters(fx.element->object(), 24, nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    // The big-endian form may be short, but one byte does not even hold the two-byte version.
    EXPECT_EQ(zshifterPlugin().setParameters(fx.element->object(), 1, &p, 1), RUVO_ERROR_INVALID_INPUT);
}

// One set of parameters, with relative and home giving the bytes expected in the block for the two
// flag bits.
struct blockCase {
    const char *name;
    uint32_t flags;
    int32_t position, speed;
    uint8_t relative, home;
};

TEST(ZShifterBlock, BlockBytesFollowTheParameters) {
    const blockCase cases[] = {
        {"absolute", 0, 12500, 3000, 0, 0},
        {"relative", ZSHIFTER_FLAG_RELATIVE, -2000, 500, 1, 0},
        {"home keeps position and speed", ZSHIFTER_FLAG_HOME, 7000, 800, 0, 1},
        {"relative home", ZSHIFTER_FLAG_HOME | ZSHIFTER_FLAG_RELATIVE, 1, 1, 1, 1},
    };
    for (const blockCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new element for each case, so no block or parameter carries over from the case before.
        zshifterFixture fx;
        fx.params().flags = c.flags;
        fx.params().position = c.position;
        fx.params().speed = c.speed;
        fx.params().scanhead = 4;
        uint32_t routing = 0;
        void *block = nullptr;
        int32_t head = 0, scanhead = 0;
        ASSERT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
        ASSERT_NE(block, nullptr);
        const ruvoBinHead *b = static_cast<const ruvoBinHead *>(block);
        EXPECT_EQ(b->type, 7);
        EXPECT_EQ(b->subtype, 5);
        EXPECT_EQ(b->compression, 0);
        EXPECT_EQ(b->dataSize, 136);
        EXPECT_EQ(routing, 0x20000000u);
        EXPECT_EQ(head, -2);
        EXPECT_EQ(scanhead, 4);
        const uint8_t *d = RUVO_BIN_DATA(b);
        // Starting from zeros makes the comparison cover all 136 bytes: whatever is not set below,
        // such as byte 2, must be zero in the block too.
        std::vector<uint8_t> expected(136, 0);
        expected[0] = 1;
        expected[1] = c.relative;
        expected[3] = c.home;
        for (int i = 0; i < 4; ++i) {
            // Position and speed are big-endian in the block: 12500 gives 00 00 30 D4 at bytes 8
            // to 11. The home case expects its 7000 and 800 here as well, so the home flag does
            // not blank them.
            expected[8 + i] = uint8_t(uint32_t(c.position) >> (24 - 8 * i));
            expected[40 + i] = uint8_t(uint32_t(c.speed) >> (24 - 8 * i));
        }
        EXPECT_EQ(std::vector<uint8_t>(d, d + 136), expected);
        // Reads the position back as a signed number: -2000 travels as FF FF F8 30 and must return
        // as -2000.
        EXPECT_EQ(int32_t(be32At(d + 8)), c.position);
        EXPECT_EQ(zshifterPlugin().releaseBinData(fx.element->object(), 0), RUVO_OK);
    }
}

TEST(ZShifterBlock, SecondBlockWithoutReleaseIsRefused) {
    zshifterFixture fx;
    uint32_t routing;
    void *block;
    int32_t head, scanhead;
    ASSERT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
    // An element hands out one block at a time. The request is refused until releaseBinData has
    // taken the first block back, after which the same call succeeds again.
    EXPECT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0),
              RUVO_ERROR_UNDEFINED);
    ASSERT_EQ(zshifterPlugin().releaseBinData(fx.element->object(), 0), RUVO_OK);
    EXPECT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
    // A block still pending when the element goes is released with it.
}

TEST(ZShifterBlock, PreMotionDelayIsWaitedBeforeTheBlock) {
    zshifterFixture fx;
    // The delay is in milliseconds, and getBinValue blocks its caller for that long. Only the
    // lower bound is checked, since a busy machine may take longer.
    fx.params().delay = 1500;
    uint32_t routing;
    void *block;
    int32_t head, scanhead;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    zshifterPlugin().releaseBinData(fx.element->object(), 0);
}

// Atomic because the stopper thread sets it while getBinValue polls it on the test's thread
// through the callback.
std::atomic<int> hostStop{0};
int32_t hostIsStopRequested() { return hostStop.load(); }

TEST(ZShifterBlock, AStopEndsThePreMotionDelayAndNoBlockIsHandedOut) {
    zshifterFixture fx;
    pluginHostServices table{sizeof(pluginHostServices), nullptr, nullptr, &hostIsStopRequested};
    ASSERT_NE(zshifterPlugin().setHostServices, nullptr);
    zshifterPlugin().setHostServices(&table);
    uint32_t routing = 0;
    void *block = nullptr;
    int32_t head, scanhead;

    // Two minutes, stopped 0.3 s in: waiting them out would exceed the 30 s
    // that only a hang takes.
    hostStop = 0;
    fx.params().delay = 120000;
    auto start = std::chrono::steady_clock::now();
    // The stop has to come from a second thread, as getBinValue keeps this one busy until it
    // returns.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hostStop = 1;
    });
    EXPECT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0),
              RUVO_ERROR_STOPPED);
    auto waited = std::chrono::steady_clock::now() - start;
    // Joined before hostStop is cleared below, so the thread cannot set it again afterwards.
    stopper.join();
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(block, nullptr);
    // Nothing was left pending: the next request gets its block.
    hostStop = 0;
    fx.params().delay = 0;
    ASSERT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
    zshifterPlugin().releaseBinData(fx.element->object(), 0);

    // A host built before the stop entry cannot cut the delay short.
    hostStop = 1;
    // The table still holds the stop function, but its size now ends before that entry. With
    // hostStop at 1, a plug-in that used the entry would return RUVO_ERROR_STOPPED; instead the
    // full 200 ms pass and a block comes out.
    table.size = uint32_t(offsetof(pluginHostServices, isStopRequested));
    zshifterPlugin().setHostServices(&table);
    fx.params().delay = 200;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(zshifterPlugin().getBinValue(fx.element->object(), &routing, &block, &head, &scanhead, 0), RUVO_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    zshifterPlugin().releaseBinData(fx.element->object(), 0);
    // The plug-in stays loaded for the whole program while the table is local to this test, so it
    // is withdrawn before it goes out of scope.
    zshifterPlugin().setHostServices(nullptr);
    hostStop = 0;
}

// A plug-in takes over the entries a host's table covers whole, whatever
// size the host was built with; the rest stay null.
TEST(PluginHostServices, OnlyTheEntriesTheHostsSizeCoversAreTaken) {
    // Made-up addresses serve here because the entries are only copied and compared, never called.
    auto child = reinterpret_cast<entityBase *(*)(entityBase *, int32_t)>(0x1000);
    auto pen = reinterpret_cast<const void *(*)(projectData *, int32_t, int32_t)>(0x2000);
    auto stop = &hostIsStopRequested;
    struct sizeCase {
        uint32_t size;
        bool child, pen, stop;
    };
    // With 8-byte pointers the entries start at 8, 16 and 24 and the table is 32 bytes long. A
    // size of 12 therefore cuts getChild in half, and 16 covers it exactly.
    const sizeCase cases[] = {
        {0, false, false, false},
        {4, false, false, false},
        {12, false, false, false},  // half an entry is no entry
        {16, true, false, false},
        {uint32_t(offsetof(pluginHostServices, isStopRequested)), true, true, false},  // the older table
        {uint32_t(sizeof(pluginHostServices)), true, true, true},
        {64, true, true, true},  // a newer host: what the plug-in knows of
    };
    for (const sizeCase &c : cases) {
        SCOPED_TRACE(c.size);
        alignas(pluginHostServices) uint8_t given[64] = {};
        // All entries are filled in whatever the size says, so taking one by its non-null pointer
        // instead of by the size would fail the check.
        pluginHostServices full{c.size, child, pen, stop};
        std::memcpy(given, &full, sizeof full);
        // Stands for entries of a newer host that the plug-in does not know.
        std::memset(given + sizeof full, 0xAB, sizeof given - sizeof full);
        pluginHostServices own;
        // The filler makes an entry that was left unwritten differ from one that was set to null.
        std::memset(&own, 0xCD, sizeof own);
        pluginTakeHostServices(own, reinterpret_cast<const pluginHostServices *>(given));
        // The copy carries the plug-in's own table size, not the size the host gave.
        EXPECT_EQ(own.size, sizeof own);
        EXPECT_EQ(own.getChild, c.child ? child : nullptr);
        EXPECT_EQ(own.getPen, c.pen ? pen : nullptr);
        EXPECT_EQ(own.isStopRequested, c.stop ? stop : nullptr);
    }
    pluginHostServices own;
    std::memset(&own, 0xCD, sizeof own);
    // No table at all clears the entries, just as a table of size 0 does.
    pluginTakeHostServices(own, nullptr);
    EXPECT_EQ(own.getChild, nullptr);
    EXPECT_EQ(own.isStopRequested, nullptr);
}

TEST(ZShifterBlock, IsNoContinuousStream) {
    zshifterFixture fx;
    fx.params().scanhead = 7;
    int32_t head = 0, scanhead = 0;
    // The call also reports head and scanhead, with the same values as getBinValue: -2 and the
    // element's own scanhead.
    EXPECT_EQ(zshifterPlugin().continuousStream(fx.element->object(), &head, &scanhead), 0);
    EXPECT_EQ(head, -2);
    EXPECT_EQ(scanhead, 7);
}
