// Port and bit choices of the scanner card signals: lists from the card's
// offered kinds, entry and kind conversions, bit lists, the card's own
// outputs, and what a choice stores.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/project/portChoices.h"

namespace {

// Checks the path from the port kinds a card offers to what a choice stores. The offered bits
// select the kinds of a signal's list, an entry converts to a kind and back, the kind decides the
// bit list, and storing writes the kind and bit through two pointers. The tests pass literal
// masks, so no card or window is needed. The last test covers the rounding and flag helpers for
// the head values.
std::vector<wxString> texts(portSignal signal, uint32_t offered) {
    std::vector<wxString> out;
    for (uint32_t kind : portListKinds(signal, offered)) out.push_back(portKindText(kind));
    return out;
}

TEST(PortLists, EachSignalShowsItsKindsInTableOrder) {
    // Four bits are set but three ports appear, because 0x800000 and 0x1 both belong to laser port
    // 1. Entry 0 therefore gives 0x800000 without the low bit.
    const uint32_t card = 0x800001 | 0x2000 | 0x20000;
    EXPECT_EQ(texts(PORT_SIGNAL_PILOT, card),
              (std::vector<wxString>{"Laserport 1 (8 Bit)", "Digital 1 (8 Bit)", "Digital (32 Bit)"}));
    // Entry 3 is "Disabled", 4 lies past the end and -1 is no selection; all three give kind 0.
    const struct {
        int entry;
        uint32_t kind;
    } pilot[] = {{0, 0x800000}, {1, 0x2000}, {2, 0x20000}, {3, 0}, {4, 0}, {-1, 0}};
    for (const auto &row : pilot) EXPECT_EQ(portKindAt(PORT_SIGNAL_PILOT, card, row.entry), row.kind) << row.entry;
    EXPECT_TRUE(portListHasDisabled(PORT_SIGNAL_PILOT));
    EXPECT_FALSE(portListHasDisabled(PORT_SIGNAL_IOSELECT));

    // Specials only on the pilot list, analogue ports only on marking active.
    const uint32_t all = 0xFFFFFFFFu;
    // The sums are two laser ports, five digital ports and three specials. The input signals have
    // just the five digital ones.
    EXPECT_EQ(portListKinds(PORT_SIGNAL_PILOT, all).size(), 2u + 5u + 3u);
    EXPECT_EQ(portListKinds(PORT_SIGNAL_READY, all).size(), 7u);
    EXPECT_EQ(portListKinds(PORT_SIGNAL_MARK_DIALOG, all).size(), 7u);
    EXPECT_EQ(portListKinds(PORT_SIGNAL_MARKING_ACTIVE, all).size(), 7u + 6u);
    EXPECT_EQ(portListKinds(PORT_SIGNAL_INTERLOCK, all).size(), 5u);
    EXPECT_EQ(portListKinds(PORT_SIGNAL_IOSELECT, all).size(), 5u);
    EXPECT_EQ(texts(PORT_SIGNAL_MARKING_ACTIVE, 0x2000 | 0x400),
              (std::vector<wxString>{"Digital 1 (8 Bit)", "Analogue 1 (12 Bit)"}));
    // The analogue kind has the lower bit value but stands behind the digital port, so the order
    // comes from the table and not from the bits.
    EXPECT_EQ(portKindAt(PORT_SIGNAL_MARKING_ACTIVE, 0x2000 | 0x400, 1), 0x400u);
    EXPECT_TRUE(portListKinds(PORT_SIGNAL_INTERLOCK, 0).empty());  // a card without inputs
}

TEST(PortLists, LaserPortsTakeTheMaskedKindOnlyWhenOffered) {
    // With just the low bit offered, that bit is the kind. With 0x1000002 offered, the high bit
    // wins, yet a stored 2 still finds the same entry.
    EXPECT_EQ(portKindAt(PORT_SIGNAL_READY, 0x1, 0), 0x1u);
    EXPECT_EQ(portIndexOf(PORT_SIGNAL_READY, 0x1, 0x1), 0);
    EXPECT_EQ(portIndexOf(PORT_SIGNAL_READY, 0x1, 0x800000), 0);
    EXPECT_EQ(portKindAt(PORT_SIGNAL_READY, 0x1000002, 0), 0x1000000u);
    EXPECT_EQ(portIndexOf(PORT_SIGNAL_READY, 0x1000002, 2), 0);
}

TEST(PortLists, AStoredPortTheCardLacksShowsNoSelection) {
    const uint32_t card = 0x800001 | 0x2000 | 0x20000;
    const struct {
        portSignal signal;
        uint32_t kind;
        int entry;
    } table[] = {
        {PORT_SIGNAL_PILOT, 0x20000, 2},
        {PORT_SIGNAL_PILOT, 0x2000, 1},
        {PORT_SIGNAL_PILOT, 0x8000, -1},     // not offered: no neighbour shown
        {PORT_SIGNAL_PILOT, 0, -1},          // disabled
        {PORT_SIGNAL_PILOT, 0x12345, -1},    // no port kind at all
        {PORT_SIGNAL_READY, 0x400, -1},      // analogue is not on this list
        {PORT_SIGNAL_READY, 0x8000000, -1},  // nor a pilot special
        {PORT_SIGNAL_INTERLOCK, 0x2000, 0},
        {PORT_SIGNAL_INTERLOCK, 0x800000, -1},  // inputs have no laser ports
    };
    for (const auto &row : table)
        EXPECT_EQ(portIndexOf(row.signal, card, row.kind), row.entry) << row.signal << " " << std::hex << row.kind;
}

TEST(BitChoices, CountsSingleEntriesAndRefill) {
    // The count follows the width of the port. A kind with a fixed output has one entry with a
    // text of its own, and kind 0 has no entries.
    const struct {
        portSignal signal;
        uint32_t kind;
        int count;
        const char *single;
    } table[] = {
        {PORT_SIGNAL_READY, 0x800000, 8, ""},
        {PORT_SIGNAL_READY, 0x8000, 16, ""},
        {PORT_SIGNAL_PILOT, 0x20000, 32, ""},
        {PORT_SIGNAL_PILOT, 0x8000000, 1, "LaserB / Q7420dock / Q8510dock"},
        {PORT_SIGNAL_PILOT, 0x2000000, 1, "Pilot laser output"},
        {PORT_SIGNAL_MARKING_ACTIVE, 0x400, 1, "Min / Max"},
        {PORT_SIGNAL_MARKING_ACTIVE, 0x100000, 1, "Min / Max"},
        {PORT_SIGNAL_INTERLOCK, 0x4000, 8, ""},
        {PORT_SIGNAL_READY, 0, 0, ""},
    };
    for (const auto &row : table) {
        const bitChoiceEntries e = bitChoiceFor(row.signal, row.kind);
        EXPECT_EQ(e.count, row.count) << std::hex << row.kind;
        EXPECT_EQ(e.singleText, row.single) << std::hex << row.kind;
    }
    // An entry that no longer fits goes back to 0 and is not clamped to the highest bit, 7.
    EXPECT_EQ(refilledBitEntry(12, 8), 0);   // bit 12 on an 8-bit port
    EXPECT_EQ(refilledBitEntry(12, 16), 12);
    EXPECT_EQ(refilledBitEntry(-1, 8), -1);  // none stays none
    EXPECT_EQ(refilledBitEntry(-1, 1), 0);   // a single entry is always chosen
    // A list without entries cannot hold a selection, so even a valid old entry becomes -1.
    EXPECT_EQ(refilledBitEntry(5, 0), -1);
}

TEST(OwnOutputs, BitsTheCardDrivesAreNotFree) {
    uint8_t info[532] = {};
    // Kinds and masks are parallel arrays: the mask at one position belongs to the kind at the
    // same position. They are copied to byte offsets 16 and 64 of the card's block.
    const uint32_t kinds[2] = {0x2000, 0x800000}, masks[2] = {0x0F, 0x80};
    std::memcpy(info + 16, kinds, sizeof kinds);
    std::memcpy(info + 64, masks, sizeof masks);
    // Mask 0x0F covers bits 0 to 3, so bits 4 to 7 of this port are free.
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(isOutputFree(info, 0x2000, 1u << bit), bit >= 4) << bit;
    // A kind that the block does not list has no driven bits; without a block the output counts as
    // free as well.
    EXPECT_TRUE(isOutputFree(info, 0x4000, 0x1));
    EXPECT_FALSE(isOutputFree(info, 0x800000, 0x80));
    EXPECT_TRUE(isOutputFree(nullptr, 0x2000, 1));
}

TEST(PortStore, NoSelectionKeepsDisabledClearsAndEntriesStore) {
    // This card's marking active list is 0x2000 at entry 0, 0x400 at entry 1 and "Disabled" at
    // entry 2. The four stores work on the same port and bit, one after the other.
    const uint32_t card = 0x2000 | 0x400;
    int32_t port = 0x8000, bit = 3;
    storePortChoice(PORT_SIGNAL_MARKING_ACTIVE, card, -1, -1, &port, &bit);
    EXPECT_EQ(port, 0x8000);  // a port the card lacks stays configured
    EXPECT_EQ(bit, 3);
    storePortChoice(PORT_SIGNAL_MARKING_ACTIVE, card, 1, 0, &port, &bit);
    EXPECT_EQ(port, 0x400);
    EXPECT_EQ(bit, 0);
    // A chosen port without a chosen bit stores -1, so the bit 0 of the previous port does not
    // carry over.
    storePortChoice(PORT_SIGNAL_MARKING_ACTIVE, card, 0, -1, &port, &bit);
    EXPECT_EQ(port, 0x2000);
    EXPECT_EQ(bit, -1);
    // Bit entry 4 is ignored here, because a disabled port takes no bit.
    storePortChoice(PORT_SIGNAL_MARKING_ACTIVE, card, 2, 4, &port, &bit);  // "Disabled"
    EXPECT_EQ(port, 0);
    EXPECT_EQ(bit, -1);
}

}  // namespace

#include "settings/project/headValues.h"

namespace {

// The value is limited first and then scaled: 5000 becomes 1000 and is stored as 1000000. Halves
// go away from zero on both sides, so -1.2345 gives -1235, while -0.0004 is -0.4 thousandths and
// gives 0.
TEST(HeadValues, RoundedHalfAwayFromZeroWithinTheLimits) {
    const struct {
        double v;
        int32_t stored;
    } mm[] = {{-0.0004, 0}, {-0.0006, -1}, {0.0005, 1}, {1.2345, 1235}, {-1.2345, -1235}, {5000, 1000000},
              {-5000, -1000000}};
    for (const auto &row : mm) EXPECT_EQ(storedThousandths(row.v, -1000, 1000), row.stored) << row.v;
    EXPECT_EQ(storedMillionths(2.5, 0.001, 100), 2500000);
    // Zero lies below the lower limit 0.001 and is raised to it, which makes 1000 millionths.
    EXPECT_EQ(storedMillionths(0, 0.001, 100), 1000);
    EXPECT_EQ(storedMillionths(1000, 0.001, 100), 100000000);
    uint32_t flags = 0x80;
    // Just the bits of the mask may change: 0x80 stays set while 0x3 is added and 0x1 is taken
    // away again.
    setFlagBits(&flags, 0x3, true);
    EXPECT_EQ(flags, 0x83u);
    setFlagBits(&flags, 0x1, false);
    EXPECT_EQ(flags, 0x82u);
}

}  // namespace
