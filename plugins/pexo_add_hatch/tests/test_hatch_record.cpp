// The saved parameter record: reading every version, writing version 10,
// and records that are shorter or longer than they should be.
#include <functional>

#include "hatch_test_env.h"

using namespace fakehost;

namespace {

// The value goes in high byte first. The bytes must already exist in r, because nothing here grows
// the vector.
void be16(std::vector<uint8_t> &r, size_t at, uint16_t v) {
    r[at] = uint8_t(v >> 8);
    r[at + 1] = uint8_t(v);
}
// The shift falls from 24 to 0, so 2222 (0x8AE) is stored as 00 00 08 AE.
void be32(std::vector<uint8_t> &r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Each of the three high bytes is widened to uint32_t before its shift; as a plain int, a byte of
// 0x80 or more shifted by 24 would run into the sign bit.
uint32_t getBe32(const uint8_t *r, size_t at) {
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 | r[at + 3];
}

// A record with a distinct value in every field.
std::vector<uint8_t> distinctRecord(uint16_t version, uint8_t extras = 0x2) {
    std::vector<uint8_t> r(96, 0);
    be16(r, 0, version);
    // The size inside the record stays 96 even where a test passes a different length to load().
    be16(r, 2, 96);
    be32(r, 4, 3);       // lineStyle
    be32(r, 8, 1);       // hatchStyle
    be32(r, 12, 0x40);   // options
    be32(r, 16, 2222);   // lineDistance
    be32(r, 20, 333);    // hatchDistance
    be32(r, 24, 45000);  // hatchAngle
    // hatchOffset, stored as two's complement: -44 becomes 0xFFFFFFD4 and has to come back
    // negative.
    be32(r, 28, uint32_t(-44));
    be32(r, 32, 555);   // compensation
    be32(r, 36, 6666);  // angleOffset
    be32(r, 40, 77);    // lineCount
    be32(r, 44, 8);     // interleave
    be32(r, 48, 999);   // borderDistance
    r[52] = 11;         // repeat
    // extras has no row in fields(), because its value after an older record depends on what the
    // instance held before and not on a fixed default.
    r[53] = extras;
    be32(r, 56, 1212);   // lineOffset
    be32(r, 60, 13131);  // tileSize
    r[64] = 14;          // tileSkip
    r[65] = 5;           // tileDrop
    be32(r, 68, 1616);   // tileOverlap
    be32(r, 76, 17000);  // crossAngle
    return r;
}

// One row per parameter. inRecord has to equal what distinctRecord() writes and has to differ from
// byDefault, or a test could not tell a value that was read from one that was filled in.
struct fieldCase {
    const char *name;
    // Widening to int64_t lets signed, unsigned and one-byte fields share one comparison.
    std::function<int64_t(const hatchParameters &)> get;
    int64_t inRecord;
    int64_t byDefault;
    int fromVersion;  // the first version that holds the field
};

// The table is built on the first call and shared by the tests. A new record field needs a line in
// distinctRecord() and a row here with the same value.
const std::vector<fieldCase> &fields() {
    static const std::vector<fieldCase> f = {
        {"lineStyle", [](const hatchParameters &p) { return p.lineStyle; }, 3, 0, 1},
        {"hatchStyle", [](const hatchParameters &p) { return p.hatchStyle; }, 1, 0, 1},
        {"options", [](const hatchParameters &p) { return p.options; }, 0x40, 0, 1},
        {"lineDistance", [](const hatchParameters &p) { return p.lineDistance; }, 2222, 1000, 1},
        {"hatchDistance", [](const hatchParameters &p) { return p.hatchDistance; }, 333, 0, 1},
        {"hatchAngle", [](const hatchParameters &p) { return p.hatchAngle; }, 45000, 90000, 1},
        {"hatchOffset", [](const hatchParameters &p) { return p.hatchOffset; }, -44, 0, 1},
        {"compensation", [](const hatchParameters &p) { return p.compensation; }, 555, 1500, 1},
        {"angleOffset", [](const hatchParameters &p) { return p.angleOffset; }, 6666, 0, 2},
        {"lineCount", [](const hatchParameters &p) { return p.lineCount; }, 77, 100, 3},
        {"interleave", [](const hatchParameters &p) { return p.interleave; }, 8, 1, 4},
        {"borderDistance", [](const hatchParameters &p) { return p.borderDistance; }, 999, 1500, 5},
        {"repeat", [](const hatchParameters &p) { return p.repeat; }, 11, 0, 6},
        {"lineOffset", [](const hatchParameters &p) { return p.lineOffset; }, 1212, 0, 7},
        {"tileSize", [](const hatchParameters &p) { return p.tileSize; }, 13131, 20000, 8},
        {"tileSkip", [](const hatchParameters &p) { return p.tileSkip; }, 14, 2, 8},
        {"tileDrop", [](const hatchParameters &p) { return p.tileDrop; }, 5, 0, 8},
        {"tileOverlap", [](const hatchParameters &p) { return p.tileOverlap; }, 1616, 0, 9},
        {"crossAngle", [](const hatchParameters &p) { return p.crossAngle; }, 17000, -1, 9},
    };
    return f;
}

class HatchRecord : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so a loaded record carries over only between
    // loads within one test.
    hatchFixture fx{square(0, 0, 10)};
    // The length is passed apart from r.size(), so a test can announce 40 bytes of a 96-byte
    // buffer. It must not exceed r.size(), or the plugin could read past the vector.
    int load(const std::vector<uint8_t> &r, uint32_t length) {
        return hatchPlugin().setLoadedData(fx.hatch->object(), length, r.data());
    }
};

}  // namespace

TEST_F(HatchRecord, EveryVersionTakesItsFieldsAndDefaultsTheRest) {
    for (uint16_t version = 1; version <= 10; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        // The instance holds extras 0x8 from an earlier record.
        ASSERT_EQ(load(distinctRecord(10, 0x8), 96), RUVO_OK);
        ASSERT_EQ(load(distinctRecord(version), 96), RUVO_OK);
        const hatchParameters &p = fx.params();
        // For version 5, for example, everything up to borderDistance comes from the record, and
        // repeat and the later fields take their defaults, although the bytes of the record hold
        // other values.
        for (const fieldCase &f : fields())
            EXPECT_EQ(f.get(p), version >= f.fromVersion ? f.inRecord : f.byDefault) << f.name;
        // extras arrive with version 6; older records keep the instance's.
        EXPECT_EQ(p.extras, version >= 6 ? 0x2 : 0x8);
        // Loading keeps the version number of the record; only saving raises it to 10.
        EXPECT_EQ(p.version, version);
    }
}

TEST_F(HatchRecord, VersionOneGetsTheDocumentedDefaults) {
    // All 96 bytes are present and filled, so it is the version and not the length that makes the
    // later fields fall back.
    ASSERT_EQ(load(distinctRecord(1), 96), RUVO_OK);
    const hatchParameters &p = fx.params();
    EXPECT_EQ(p.angleOffset, 0);
    EXPECT_EQ(p.lineCount, 100);
    EXPECT_EQ(p.interleave, 1);
    EXPECT_EQ(p.borderDistance, 1500);
    EXPECT_EQ(p.tileSize, 20000);
    EXPECT_EQ(p.tileSkip, 2);
    EXPECT_EQ(p.tileDrop, 0);
    EXPECT_EQ(p.tileOverlap, 0);
    EXPECT_EQ(p.crossAngle, -1);
}

// A record shorter than its version announces is completed with defaults,
// never with what an earlier, longer record left behind.
TEST_F(HatchRecord, ShortRecordIsCompletedWithDefaults) {
    // This first load moves every field in the table off its default, so a value left behind by it
    // would show after the short load.
    ASSERT_EQ(load(distinctRecord(10), 96), RUVO_OK);
    std::vector<uint8_t> shortRecord = distinctRecord(10);
    be32(shortRecord, 4, 7);  // lineStyle of the short record
    // 40 bytes end right after angleOffset (36-39); lineCount at offset 40 is the first field
    // outside.
    ASSERT_EQ(load(shortRecord, 40), RUVO_OK);
    const hatchParameters &p = fx.params();
    EXPECT_EQ(p.lineStyle, 7);
    EXPECT_EQ(p.compensation, 555);  // bytes 32-35 are in the record
    EXPECT_EQ(p.angleOffset, 6666);  // bytes 36-39
    for (const fieldCase &f : fields()) {
        // Fields of version 3 and later start at offset 40 or beyond, so this condition picks
        // exactly the ones that were cut off.
        if (f.fromVersion > 2) {
            EXPECT_EQ(f.get(p), f.byDefault) << f.name;
        }
    }
    // The instance held 0x2. A version 10 record that ends before byte 53 resets extras to 0,
    // unlike a record older than version 6, which leaves them alone.
    EXPECT_EQ(p.extras, 0);
}

TEST_F(HatchRecord, UnreadableRecordIsRefusedAndChangesNothing) {
    ASSERT_EQ(load(distinctRecord(10), 96), RUVO_OK);
    // This has to be a copy: a reference would follow the instance and compare equal to itself.
    const hatchParameters before = fx.params();
    // One byte cannot even hold the two-byte version number.
    EXPECT_EQ(load(distinctRecord(10), 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(hatchPlugin().setLoadedData(fx.hatch->object(), 96, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(std::memcmp(&before, &fx.params(), sizeof before), 0);
}

TEST_F(HatchRecord, LongerRecordIsReadUpToItsSize) {
    std::vector<uint8_t> r = distinctRecord(10);
    // The filler would give wildly wrong values if it were read into a field; the size inside the
    // record still says 96.
    r.resize(300, 0xEE);
    ASSERT_EQ(load(r, 300), RUVO_OK);
    for (const fieldCase &f : fields()) EXPECT_EQ(f.get(fx.params()), f.inRecord) << f.name;
}

TEST_F(HatchRecord, SaveWritesVersionTenWithEveryFieldAndZeroReserves) {
    std::vector<uint8_t> r = distinctRecord(10);
    ASSERT_EQ(load(r, 96), RUVO_OK);
    uint32_t length = 0;
    const uint8_t *saved = static_cast<const uint8_t *>(hatchPlugin().getSaveData(fx.hatch->object(), &length));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(length, 96u);
    // The whole record can be compared because r is already version 10 and its unused bytes are
    // zero.
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 96), r);

    // An old record is saved as version 10.
    ASSERT_EQ(load(distinctRecord(3), 96), RUVO_OK);
    saved = static_cast<const uint8_t *>(hatchPlugin().getSaveData(fx.hatch->object(), &length));
    EXPECT_EQ(length, 96u);
    EXPECT_EQ(saved[0] << 8 | saved[1], 10);
    EXPECT_EQ(saved[2] << 8 | saved[3], 96);
    // The crossing angle of an old record is the default -1, saved as 0xFFFFFFFF; the cast
    // restores the sign.
    EXPECT_EQ(int32_t(getBe32(saved, 76)), -1);
    // The loaded bytes said 13131, but tileSize only counts from version 8, so the default is what
    // gets saved.
    EXPECT_EQ(getBe32(saved, 60), 20000u);
    // These are the gaps between the fields: 54-55, 66-67 and 72-75 in full, and samples of the
    // tail from 80 to 95.
    for (size_t reserved : {54, 55, 66, 67, 72, 73, 74, 75, 80, 90, 95}) EXPECT_EQ(saved[reserved], 0) << reserved;
}

TEST_F(HatchRecord, SaveWithoutElementGivesNullAndTheLength) {
    uint32_t length = 0;
    EXPECT_EQ(hatchPlugin().getSaveData(nullptr, &length), nullptr);
    EXPECT_EQ(length, 96u);
}

TEST(HatchInterface, RecalculateRefusesOtherElementKinds) {
    hatchFixture fx(square(0, 0, 10));
    // The type is changed on the finished fixture and then set back, which also shows that a
    // refusal does not stick.
    fx.hatch->type = ENTITY_TYPE_PRIMARY;
    EXPECT_EQ(fx.recalc(), RUVO_ERROR_NOT_APPLICABLE);
    fx.hatch->type = ENTITY_TYPE_ADDITIONAL;
    EXPECT_EQ(fx.recalc(), RUVO_OK);
}

TEST(HatchInterface, ElementLayoutMatchesTheInterface) {
    fakeElement parent(ENTITY_TYPE_PRIMARY);
    fakeAdditional hatch(&parent);
    const char *base = static_cast<const char *>(hatch.object());
    // The static_cast moves the pointer to the base class part, so the difference from object() is
    // the real offset of that part in the element.
    EXPECT_EQ(reinterpret_cast<const char *>(static_cast<entityPluginRecord *>(&hatch)) - base,
              ptrdiff_t(SKRV_PLUGIN_RECORD_OFFSET));
    EXPECT_EQ(reinterpret_cast<const char *>(static_cast<entityAdditionalPluginFields *>(&hatch)) - base,
              ptrdiff_t(SKRV_PLUGIN_ADDITIONAL_OFFSET));
}
