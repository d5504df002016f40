// Key/value element kinds that carry text (text, barcode) and that control
// the machine (delay, external trigger, laser output and input, motion,
// Z-shifter), created and changed by keys with the element plug-ins loaded
// from the build tree; the records are read back from the plug-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "entityTestEnv.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/plugins/pluginHostBinding.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/keyValueElements.h"
#include "skrivane.h"
#include "skrvtest/msgbox.h"

namespace {

using bytes = std::vector<uint8_t>;

// Creates and changes elements through the key/value calls and checks the bytes their plug-ins
// save. Most tests take a record with savedOf and read it at fixed offsets, where numbers are
// big-endian; raw structs from the getter are read with host16 and host32 instead. Some tests go
// further and look at the drawn outline or at the block meant for the marking run. The fixture
// points the global project and engine pointers at the test's own objects before each test and
// clears them afterwards, while the plug-ins stay loaded throughout.
int32_t be32(const bytes &r, uint32_t at) { return int32_t(ruvo_util_get_be32(&r[at])); }
uint16_t be16(const bytes &r, uint32_t at) { return ruvo_util_get_be16(&r[at]); }
// Reads a number in the host's own byte order, as "RawStruct" delivers it. The copy avoids an
// unaligned access through a cast pointer.
int32_t host32(const uint8_t *p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t host16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Reads big-endian 32-bit characters up to the first zero, but at most chars of them. A field
// filled without a terminator would therefore give all 200 characters, which lets a result of 199
// show that the terminator is there.
std::u32string text32(const bytes &r, uint32_t at, uint32_t chars) {
    std::u32string s;
    for (uint32_t i = 0; i < chars; ++i) {
        const char32_t c = char32_t(ruvo_util_get_be32(&r[at + 4 * i]));
        if (!c) break;
        s.push_back(c);
    }
    return s;
}
// The length is bounded by the field's width, so a text without a terminator does not run into the
// next field.
std::string text8(const bytes &r, uint32_t at, uint32_t width) {
    return std::string(reinterpret_cast<const char *>(&r[at]), strnlen(reinterpret_cast<const char *>(&r[at]), width));
}

// Each test gets a new element tree from TreeTest, while the engine data and the plug-ins are
// static and outlast the single test.
class KeyValueKindTest : public entitytest::TreeTest {
  protected:
    // The plug-ins are loaded once for the program and stay loaded: the
    // Z-shifter plug-in keeps the event handler of its panel for as long as
    // it is loaded, which a reload per test would report as a leak.
    static void SetUpTestSuite() {
        // The flag matters when the suite is set up again in the same process, as with repeated
        // runs. No project exists yet at this point, so none is passed.
        if (!loaded) createElementPluginLists(nullptr, &engine, wxString::FromUTF8(STANDIN_LIB_DIR));
        loaded = true;
    }
    // The base class comes first, since its reset would undo connectPluginHost and project is read
    // only after it.
    void SetUp() override {
        TreeTest::SetUp();
        connectPluginHost();  // the element tree's services were reset for the test
        engine.showUI = 0;
        // The engine data is shared by all tests, and the font style test switches this on, so it
        // is put back here.
        engine.debugLog = 0;
        engineInitPtr = &engine;
        projectDataPtr = project;
    }
    // The global pointers are cleared before the base class takes its tree down, so they do not
    // point at a project that is going away.
    void TearDown() override {
        projectDataPtr = nullptr;
        engineInitPtr = nullptr;
        TreeTest::TearDown();
    }

    entityBase *element(unsigned uid) { return root()->findByUid(uid, false); }
    // Returns a copy of the record, so a test can keep one from before a change and compare it
    // later. An unknown uid gives an empty vector, which the size checks catch.
    bytes savedOf(unsigned uid) {
        bytes data;
        entityBase *e = element(uid);
        if (e && e->library) e->library->getSaveData(e, &data);
        return data;
    }
    // The element's output box (mm).
    struct box {
        // Starts inside out, so the first point sets all four limits. An element without points
        // leaves minX above maxX and gives a negative width.
        double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
        double width() const { return maxX - minX; }
        double height() const { return maxY - minY; }
    };
    // Recalculates the output first, so the box reflects the latest keys. The uid must belong to
    // an existing element.
    box outputBox(unsigned uid) {
        entityBase *e = element(uid);
        box b;
        EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            b.minX = std::min(b.minX, e->output[i].x);
            b.maxX = std::max(b.maxX, e->output[i].x);
            b.minY = std::min(b.minY, e->output[i].y);
            b.maxY = std::max(b.maxY, e->output[i].y);
        }
        return b;
    }
    // The block a command element hands to the marking run (its data bytes).
    bytes binBlock(unsigned uid, int *rc) {
        entityBase *e = element(uid);
        uint32_t io = 0;
        void *block = nullptr;
        int32_t axis = 0, scanhead = 0;
        *rc = e->library->getBinValue(e, &io, &block, &axis, &scanhead, false);
        bytes data;
        if (*rc == RUVO_OK && block) {
            auto *head = static_cast<ruvoBinHead *>(block);
            const uint8_t *d = RUVO_BIN_DATA(head);
            // The data behind the block's head is copied before releaseBinData hands the block
            // back to the plug-in. On failure the result is empty and rc carries the code.
            data.assign(d, d + head->dataSize);
            e->library->releaseBinData(e, 0);
        }
        return data;
    }

    // Static because the plug-ins were loaded with its address and stay loaded after a test ends.
    static engineInitData engine;
    static bool loaded;
};

engineInitData KeyValueKindTest::engine;
bool KeyValueKindTest::loaded = false;

// ---- text ----

TEST_F(KeyValueKindTest, TextCreatedWithoutKeysHasItsDefaults) {
    unsigned uid = 0;
    // The terminating null directly after the parent means no keys at all, so the record shows the
    // defaults alone.
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, nullptr), RUVO_OK);
    const bytes r = savedOf(uid);
    ASSERT_EQ(r.size(), 1376u);
    // Records open with a 16-bit version and a 16-bit length that equals the record's size.
    EXPECT_EQ(be16(r, 0), 7);
    EXPECT_EQ(be16(r, 2), 1376);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[5], 0);
    EXPECT_EQ(be32(r, 12), 1000);
    EXPECT_EQ(be32(r, 32), 100000);
    EXPECT_EQ(be32(r, 36), 100000);
    EXPECT_EQ(be32(r, 40), 500);
    EXPECT_EQ(be32(r, 532), 1000);
    EXPECT_EQ(be32(r, 536), 16000000);
    EXPECT_EQ(be32(r, 540), 100000);
    for (uint32_t at : {544u, 548u, 552u}) EXPECT_EQ(be32(r, at), -1) << at;
    EXPECT_TRUE(text32(r, 560, 200).empty());
}

TEST_F(KeyValueKindTest, TextKeysFillTheirFieldsAndTheTextIsDrawn) {
    unsigned uid = 0;
    // The kind's own name may stand among the keys and takes a value there, here 0. "Height" and
    // "Text" come after it to show that reading goes on behind it.
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, "Align", "right", "Orient", "b to t", "LineMode", "dotted",
                                  "LineLength", 2000, "X", 5000, "Y", -3000, "Z", 7, "Spacing", 120000, "Kerning",
                                  90000, "Resolution", 300, "PreScale", 1500, "FontName", "DejaVuSans.ttf",
                                  "FontFamily", "DejaVu", "PriText", 0, "Height", 15500000, "Text", "HE", nullptr),
              RUVO_OK);
    bytes r = savedOf(uid);
    // "right" is stored as 2 and "b to t" as 3; the modify below turns the alignment into 1 for
    // "centre".
    EXPECT_EQ(r[4], 2);
    EXPECT_EQ(r[5], 3);
    struct field {
        uint32_t at;
        int32_t value;
    };
    // Pairs of byte offset and expected value. Most keys are stored as given, while the line mode
    // becomes a number: "dotted" is 3.
    for (const field &f : {field{8, 3}, field{12, 2000}, field{16, 5000}, field{20, -3000}, field{24, 7},
                           field{32, 120000}, field{36, 90000}, field{40, 300}, field{532, 1500}, field{536, 15500000}})
        EXPECT_EQ(be32(r, f.at), f.value) << f.at;
    EXPECT_EQ(text8(r, 460, 32), "DejaVuSans.ttf");
    EXPECT_EQ(text8(r, 496, 32), "DejaVu");
    EXPECT_EQ(text32(r, 560, 200), U"HE");

    // Orientation and alignment of the horizontal kind: draw "HE" from the
    // left at 10 mm capitals.
    unsigned plain = 0;
    ASSERT_EQ(
        skrv_create_element(&plain, "PriText", 0, "X", 5000, "Y", -3000, "Height", 15500000, "Text", "HE", nullptr),
        RUVO_OK);
    const box b = outputBox(plain);
    EXPECT_NEAR(b.height(), 10.0, 0.05);
    EXPECT_NEAR(b.minY, -3.0, 0.05);
    // Left-aligned text starts at X 5, and the H begins slightly to the right of that point.
    EXPECT_GT(b.minX, 5.0);

    // A modify changes only what it names.
    unsigned count = 9;
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "Align", "centre", "Kerning", 80000, nullptr), RUVO_OK);
    // count began at 9, so this shows that the modify writes 0 and does not leave the variable
    // alone.
    EXPECT_EQ(count, 0u);
    const bytes after = savedOf(uid);
    EXPECT_EQ(after[4], 1);
    EXPECT_EQ(be32(after, 36), 80000);
    // The same two changes are made by hand in the old record. Comparing whole records then covers
    // every byte the modify should not touch.
    r[4] = 1;
    ruvo_util_put_be32(&r[36], 80000);
    EXPECT_EQ(after, r);
}

TEST_F(KeyValueKindTest, FontStyleNumberReplacesAndTheFixedWidthBitStays) {
    // Has to exist before the call that warns, so that the message is recorded.
    skrvtest::MessageBoxRecorder boxes;
    unsigned uid = 0;
    // The second style replaces the first, leaving 0x09 in the top byte, and "fixedChar" then sets
    // bit 0 without disturbing it.
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, "FontStyle", "romanDouble", "FontStyle", "timesBold", "FontStyle",
                                  "fixedChar", nullptr),
              RUVO_OK);
    EXPECT_EQ(uint32_t(be32(savedOf(uid), 44)), 0x09000001u);
    // Another text clears the number, keeps the bit, warns (with debug
    // messages) and the call still succeeds.
    engine.debugLog = 1;
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "FontStyle", "gothic", nullptr), RUVO_OK);
    // Only bit 0 is left: the unknown style has cleared the top byte that held 0x09.
    EXPECT_EQ(uint32_t(be32(savedOf(uid), 44)), 0x00000001u);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Unknown value \"gothic\" found for tag \"FontStyle\"");

    // The plug-in reads the bit: every character of a fixed-width text
    // takes the same advance, so narrow letters of the same proportional
    // font spread out.
    unsigned normal = 0, fixed = 0;
    ASSERT_EQ(skrv_create_element(&normal, "PriText", 0, "FontName", "DejaVuSans.ttf", "Text", "iiiiW", nullptr),
              RUVO_OK);
    ASSERT_EQ(skrv_create_element(&fixed, "PriText", 0, "FontName", "DejaVuSans.ttf", "Text", "iiiiW", "FontStyle",
                                  "fixedChar", nullptr),
              RUVO_OK);
    // Both texts are the same four narrow letters and one wide one, so the factor of 1.2 leaves
    // room for other fonts' proportions while still telling the two spacings apart.
    EXPECT_GT(outputBox(fixed).width(), outputBox(normal).width() * 1.2);
}

// Texts that fill their field keep a terminating zero.
TEST_F(KeyValueKindTest, LongTextsAreCutAndKeepTheirTerminator) {
    const std::string long300(300, 'A');
    const std::string font40(40, 'f');
    std::u16string wide(250, u'\x00e9');
    // "WText" is passed as big-endian UTF-16, high byte first, and two zero bytes end it.
    std::vector<uint8_t> wideBe;
    for (char16_t c : wide) {
        wideBe.push_back(uint8_t(c >> 8));
        wideBe.push_back(uint8_t(c));
    }
    wideBe.push_back(0);
    wideBe.push_back(0);
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, "Text", long300.c_str(), "FontName", font40.c_str(), "FontFamily",
                                  font40.c_str(), nullptr),
              RUVO_OK);
    bytes r = savedOf(uid);
    // The field has 200 characters of four bytes. 300 are cut to 199, and the last one, at 560 + 4
    // * 199 = 1356, stays zero.
    EXPECT_EQ(text32(r, 560, 200), std::u32string(199, U'A'));
    EXPECT_EQ(be32(r, 560 + 4 * 199), 0);
    EXPECT_EQ(text8(r, 460, 32), std::string(31, 'f'));
    // The last byte of a 32-byte name field: 460 + 31 = 491, and for the family name 496 + 31 =
    // 527.
    EXPECT_EQ(r[491], 0);
    EXPECT_EQ(r[527], 0);

    unsigned count = 0;
    // 250 UTF-16 units meet the same limit as the 8-bit text and are cut to 199 characters.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "WText", wideBe.data(), nullptr), RUVO_OK);
    r = savedOf(uid);
    EXPECT_EQ(text32(r, 560, 200), std::u32string(199, U'\x00e9'));
    // UTF-8 text: two-, three- and four-byte characters.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "UTF8Text", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", nullptr),
              RUVO_OK);
    // Each character takes one 32-bit place, including the last, which would need two units in
    // UTF-16.
    EXPECT_EQ(text32(savedOf(uid), 560, 200), U"a\u00e4\u20ac\U0001F600");

    // The serial-port element's texts of 1000 bytes.
    entityPrimary *port = new entityPrimary(&engine, project, root());
    // This element is made directly and attached to its plug-in; only the texts go through the key
    // call.
    ASSERT_EQ(port->attachPlugin(root(), "pexo_pri_serialport.so", 0, nullptr, false, false, false), RUVO_OK);
    const std::string long1000(1000, 'S');
    ASSERT_EQ(
        skrv_modify_element(int(port->uid), &count, "Text", long1000.c_str(), "InputText", long1000.c_str(), nullptr),
        RUVO_OK);
    r = savedOf(port->uid);
    // Both fields are 1000 bytes wide, so 999 characters remain. The terminators lie at 114 + 999
    // = 1113 and 1136 + 999 = 2135.
    EXPECT_EQ(text8(r, 114, 1000), std::string(999, 'S'));
    EXPECT_EQ(r[1113], 0);
    EXPECT_EQ(text8(r, 1136, 1000), std::string(999, 'S'));
    EXPECT_EQ(r[2135], 0);
}

TEST_F(KeyValueKindTest, TextGetterReadsTheRecordBack) {
    unsigned uid = 0;
    // Contains two letters that have an 8-bit code and the euro sign, which has none, so the two
    // text getters must differ.
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, "UTF8Text", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", "Height", 12345678,
                                  nullptr),
              RUVO_OK);
    char ascii[200], utf8[200];
    // count starts at 5 so that the check for 0 shows it was written.
    int height = 0, length = 0, count = 5;
    // A tag key of the text getter occupies one slot.
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "Text", ascii, "PriText", "UTF8Text", utf8, "Height", &height,
                                     "RawStructLen", &length, nullptr),
              RUVO_OK);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(ascii, "Gr\xFC\xDF ?");  // 8-bit: the euro sign has no code
    EXPECT_STREQ(utf8, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");
    EXPECT_EQ(height, 12345678);
    EXPECT_EQ(length, 1376);

    // An unknown key ends the call; what came before was written.
    height = 0;
    EXPECT_EQ(skrv_get_element_value(int(uid), &count, "Height", &height, "Bogus", &length, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(height, 12345678);
    // A uid that no element has gives the same error as an unknown key.
    EXPECT_EQ(skrv_get_element_value(int(uid) + 999, &count, "Height", &height, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(KeyValueKindTest, RawTextRecordRoundTripsInTheHostsByteOrder) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, "Text", "RAW", "X", -4000, "FontStyle", "times", "FontStyle",
                                  "fixedChar", nullptr),
              RUVO_OK);
    const bytes before = savedOf(uid);
    // The getter is told no size, so the buffer must have the full 1376 bytes of the record.
    uint8_t raw[1376];
    int count = 0;
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "RawStruct", raw, nullptr), RUVO_OK);
    EXPECT_EQ(host16(raw), 7);
    EXPECT_EQ(host16(raw + 2), 1376);
    EXPECT_EQ(host32(raw + 16), -4000);
    // Style number 0x08 for "times" in the top byte and bit 0 for the fixed width, now read as one
    // host-order word.
    EXPECT_EQ(uint32_t(host32(raw + 44)), 0x08000001u);
    EXPECT_EQ(host32(raw + 536), 16000000);
    EXPECT_EQ(host32(raw + 548), -1);
    EXPECT_EQ(0, std::memcmp(raw + 560, &before[560], 800));  // the text stays big-endian

    unsigned mcount = 0;
    // Handing the same bytes back has to restore the big-endian record exactly, so the conversion
    // must be its own inverse for every field.
    ASSERT_EQ(skrv_modify_element(int(uid), &mcount, "RawStructLen", 1376, "RawStruct", raw, nullptr), RUVO_OK);
    EXPECT_EQ(savedOf(uid), before);

    // The length must come first and be the record's.
    EXPECT_EQ(skrv_modify_element(int(uid), &mcount, "RawStruct", raw, nullptr), RUVO_ERROR_INVALID_INPUT);
    // One byte short of the record's 1376 is already refused.
    EXPECT_EQ(skrv_modify_element(int(uid), &mcount, "RawStructLen", 1375, "RawStruct", raw, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    // Keys after it change the record further.
    ASSERT_EQ(skrv_modify_element(int(uid), &mcount, "RawStructLen", 1376, "RawStruct", raw, "X", 1000, nullptr),
              RUVO_OK);
    EXPECT_EQ(be32(savedOf(uid), 16), 1000);
}

// The UTF-16 text is read by the getter only; a stored field without a
// terminator ends at the field's end.
TEST_F(KeyValueKindTest, WideTextGetterStopsAtTheFieldsEnd) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriText", 0, nullptr), RUVO_OK);
    uint8_t raw[1376];
    int count = 0;
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "RawStruct", raw, nullptr), RUVO_OK);
    // Fills all 200 units of the field, bytes 52 to 451, with the letters a to z in turn, so no
    // zero ends the text. The units are big-endian even in the raw struct.
    for (int i = 0; i < 200; ++i) ruvo_util_put_be16(raw + 52 + 2 * i, uint16_t(u'a' + i % 26));
    // The 8 bytes after the field hold no zero unit either.
    std::memset(raw + 452, 0x41, 8);
    unsigned mcount = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &mcount, "RawStructLen", 1376, "RawStruct", raw, nullptr), RUVO_OK);

    // Longer than the field and filled with 0xFFFF, so a write past the 200 units would show.
    std::vector<uint16_t> wide(260, 0xFFFF);
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "WText", wide.data(), nullptr), RUVO_OK);
    // The units come out in the host's order although they are stored big-endian. The 200th letter
    // gives way to the terminator.
    for (int i = 0; i < 199; ++i) ASSERT_EQ(wide[size_t(i)], uint16_t(u'a' + i % 26)) << i;
    EXPECT_EQ(wide[199], 0);
    EXPECT_EQ(wide[200], 0xFFFF);  // nothing written beyond the 200 units

    // A short text is copied up to and including its zero.
    ruvo_util_put_be16(raw + 52 + 2 * 3, 0);
    ASSERT_EQ(skrv_modify_element(int(uid), &mcount, "RawStructLen", 1376, "RawStruct", raw, nullptr), RUVO_OK);
    // Restores the marker, so that the unit after the new terminator shows whether copying stopped
    // there.
    std::fill(wide.begin(), wide.end(), 0xFFFF);
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "WText", wide.data(), nullptr), RUVO_OK);
    EXPECT_EQ((std::vector<uint16_t>(wide.begin(), wide.begin() + 5)),
              (std::vector<uint16_t>{u'a', u'b', u'c', 0, 0xFFFF}));
}

// ---- barcode ----

TEST_F(KeyValueKindTest, BarcodeKeysPlaceAndSizeTheCode) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriBarcode", 0, nullptr), RUVO_OK);
    bytes r = savedOf(uid);
    ASSERT_EQ(r.size(), 13388u);
    // Version 4 and the record's own length, laid out as in the text record.
    EXPECT_EQ(be16(r, 0), 4);
    EXPECT_EQ(be16(r, 2), 13388);
    EXPECT_EQ(be32(r, 32), 1);
    EXPECT_EQ(be32(r, 40), 1);
    EXPECT_EQ(be32(r, 44), 100000);

    unsigned code = 0;
    // The first X and Y are the position, the second ones the opposite corner, and a third is
    // accepted. "Z" may be repeated, and the last value wins.
    ASSERT_EQ(skrv_create_element(&code, "PriBarcode", 0, "X", 10000, "Y", 2000, "X", 4000, "Y", 5000, "X", 99, "Z", 1,
                                  "Z", 3, "Symbology", 0x10000 + 58, "Size", 5, "ErrorCorr", 2, "TokenSize", 300000,
                                  "FadeInSize", 11, "Segments", 12, "PriBarcode", 0, "Text", "HELLO", nullptr),
              RUVO_OK);
    r = savedOf(code);
    EXPECT_EQ(be16(r, 4), 58);  // the low 16 bits
    struct field {
        uint32_t at;
        int32_t value;
    };
    // X 10000 and 4000 give a width of 6000, Y 2000 and 5000 a height of 3000. The size is the
    // distance between the corners, so the second X may be the smaller one.
    for (const field &f : {field{8, 10000}, field{12, 2000}, field{16, 3}, field{20, 6000}, field{24, 3000},
                           field{32, 5}, field{40, 2}, field{44, 300000}, field{48, 11}, field{52, 12}})
        EXPECT_EQ(be32(r, f.at), f.value) << f.at;
    EXPECT_EQ(text8(r, 584, 12800), "HELLO");
    // The QR code is drawn as a square of 6 mm from (10, 2) downwards.
    const box b = outputBox(code);
    EXPECT_NEAR(b.minX, 10.0, 1e-6);
    EXPECT_NEAR(b.width(), 6.0, 1e-6);
    // The code reaches downwards from its position: 3 mm high with its top at Y 2, so its lower
    // edge is at -1.
    EXPECT_NEAR(b.maxY, 2.0, 1e-6);
    EXPECT_NEAR(b.height(), 3.0, 1e-6);

    // A fourth "X" or "Y" is an unknown key: nothing is created.
    const size_t children = root()->children.size();
    EXPECT_EQ(skrv_create_element(&uid, "PriBarcode", 0, "Y", 1, "Y", 2, "Y", 3, "Y", 4, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    // The failed call must leave no half-made element in the tree.
    EXPECT_EQ(root()->children.size(), children);
    // The raw record is for the getter only.
    EXPECT_EQ(skrv_create_element(&uid, "PriBarcode", 0, "RawStructLen", 13388, nullptr), RUVO_ERROR_INVALID_INPUT);
    unsigned count = 0;
    EXPECT_EQ(skrv_modify_element(int(code), &count, "RawStruct", r.data(), nullptr), RUVO_ERROR_INVALID_INPUT);

    // A modify counts its "X" keys afresh and keeps what it does not name.
    ASSERT_EQ(skrv_modify_element(int(code), &count, "X", 20000, "X", 21000, nullptr), RUVO_OK);
    const bytes after = savedOf(code);
    // The new position is 20000, and the width becomes 21000 - 20000 = 1000. The height of 3000
    // and the token size keep their values.
    EXPECT_EQ(be32(after, 8), 20000);
    EXPECT_EQ(be32(after, 20), 1000);
    EXPECT_EQ(be32(after, 24), 3000);
    EXPECT_EQ(be32(after, 44), 300000);
}

TEST_F(KeyValueKindTest, BarcodeFlagsReachThePlugin) {
    unsigned plain = 0, inverted = 0;
    ASSERT_EQ(skrv_create_element(&plain, "PriBarcode", 0, "Symbology", 58, "Text", "FLAGS", nullptr), RUVO_OK);
    // Flag keys work in the order given: "merge" is set first and taken away again by the later
    // "ResetFlags".
    ASSERT_EQ(
        skrv_create_element(&inverted, "PriBarcode", 0, "Symbology", 58, "Text", "FLAGS", "Flags", "merge", "Flags",
                            "invert", "Flags", "square", "ResetFlags", "merge", "Flags", "round", nullptr),
        RUVO_OK);
    EXPECT_EQ(ruvo_util_get_be32(&savedOf(inverted)[36]), 0x11u);
    // Inverted, the light modules become outlines: another count of squares.
    entityBase *a = element(plain), *b = element(inverted);
    // The point counts are valid only after the output has been calculated.
    ASSERT_EQ(a->updateOutput(true, false, false), RUVO_OK);
    ASSERT_EQ(b->updateOutput(true, false, false), RUVO_OK);
    ASSERT_GT(a->pointCount, 0u);
    ASSERT_GT(b->pointCount, 0u);
    EXPECT_NE(a->pointCount, b->pointCount);
    // A closed square repeats its first corner, hence five points instead of four.
    EXPECT_EQ((a->pointCount + b->pointCount) % 5, 0u);  // closed squares of five points
}

TEST_F(KeyValueKindTest, BarcodeTextsAndGetter) {
    unsigned uid = 0;
    // The input is 8-bit text: one byte for each of the two special letters, which become two
    // bytes each in the record.
    ASSERT_EQ(skrv_create_element(&uid, "PriBarcode", 0, "Text", "Gr\xFC\xDF", nullptr), RUVO_OK);
    EXPECT_EQ(text8(savedOf(uid), 584, 12800), "Gr\xC3\xBC\xC3\x9F");  // 8-bit text stored as UTF-8

    // 13000 bytes of UTF-8 (more than any symbol holds, so the record is
    // caught on its way to the plug-in): cut before the field's last byte,
    // whole characters only.
    std::string big;
    while (big.size() < 13000) big += "\xE2\x82\xAC";
    bytes sent;
    // This handler takes the place of the one that makes elements. It copies the record out of the
    // request and reports success, so the call ends well without a plug-in having to encode the
    // text.
    canvasCommandRelay().setHandler(TOOLBAR_CMD_CREATE_ELEMENT, [&](commandRelay::command &cmd) {
        const auto *request = static_cast<const elementCommandRequest *>(cmd.request);
        const uint8_t *data = static_cast<const uint8_t *>(request->data);
        sent.assign(data, data + request->size);
        return RUVO_OK;
    });
    unsigned ignored = 0;
    const int rc = skrv_create_element(&ignored, "PriBarcode", 0, "UTF8Text", big.c_str(), nullptr);
    // Removed before the first ASSERT, because the handler refers to the local vector and must not
    // outlive this test.
    canvasCommandRelay().setHandler(TOOLBAR_CMD_CREATE_ELEMENT, nullptr);
    ASSERT_EQ(rc, RUVO_OK);
    ASSERT_EQ(sent.size(), 13388u);
    const std::string stored = text8(sent, 584, 12800);
    // One byte of the 12800 is kept for the terminator. 12799 bytes hold 4266 whole characters of
    // three bytes, which is 12798.
    EXPECT_EQ(stored.size(), 12798u);  // 4266 euro signs
    EXPECT_EQ(stored, big.substr(0, 12798));
    EXPECT_EQ(sent[584 + 12799], 0);

    // The getter's copies: up to the terminator, nothing beyond.
    unsigned count = 0;
    // 300 characters, or 900 bytes, a length the symbol can hold, so this text can go through the
    // real plug-in.
    const std::string euros = big.substr(0, 300 * 3);
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "Symbology", 58, "UTF8Text", euros.c_str(), nullptr), RUVO_OK);
    std::vector<char> utf8(13000, 'x');
    char ascii[200];
    int length = 0, getCount = 0;
    ASSERT_EQ(skrv_get_element_value(int(uid), &getCount, "UTF8Text", utf8.data(), "Text", ascii, "RawStructLen",
                                     &length, nullptr),
              RUVO_OK);
    EXPECT_EQ(std::string(utf8.data()), euros);
    // The text takes bytes 0 to 899 and its zero byte 900, so byte 901 must still hold the filler.
    EXPECT_EQ(utf8[euros.size() + 1], 'x');
    // The 8-bit getter writes at most 199 characters and a zero, so 300 characters are cut to fit
    // the caller's 200 bytes.
    EXPECT_EQ(std::string(ascii), std::string(199, '?'));  // the euro sign has no 8-bit code
    EXPECT_EQ(length, 13388);

    // The raw record in the host's order; the caller's bytes 56 to 571 stay.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "X", -7000, "Symbology", 71, "Flags", "dotted", "UTF8Text", "DM",
                                  nullptr),
              RUVO_OK);
    // The filler is a value that shows which bytes the getter leaves untouched.
    std::vector<uint8_t> raw(13388, 0xAB);
    ASSERT_EQ(skrv_get_element_value(int(uid), &getCount, "RawStruct", raw.data(), nullptr), RUVO_OK);
    EXPECT_EQ(host16(&raw[0]), 4);
    EXPECT_EQ(host16(&raw[2]), 13388);
    EXPECT_EQ(host16(&raw[4]), 71);
    EXPECT_EQ(host32(&raw[8]), -7000);
    EXPECT_EQ(host32(&raw[36]), 0x4);
    EXPECT_EQ(host32(&raw[44]), 100000);
    for (size_t i = 56; i < 572; ++i) ASSERT_EQ(raw[i], 0xAB) << i;
    // Text bytes have no byte order, so they are the same in the raw struct as in the record.
    EXPECT_STREQ(reinterpret_cast<const char *>(&raw[584]), "DM");
    EXPECT_EQ(skrv_get_element_value(int(uid), &getCount, "Bogus", ascii, nullptr), RUVO_ERROR_INVALID_INPUT);
}

// The flag words of the circle and the spiral travel in network order too.
TEST_F(KeyValueKindTest, ArcFlagsSetByKeysReachThePlugins) {
    unsigned circle = 0, spiral = 0;
    ASSERT_EQ(skrv_create_element(&circle, "PriCircle", 0, "Y", 2000, "Radius", 4000, "Flags", "flatfront", nullptr),
              RUVO_OK);
    entityBase *e = element(circle);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    ASSERT_GT(e->pointCount, 10u);
    // The centre's Y is 2000, or 2.0 in the output. A circle standing upright in the X/Z plane
    // keeps that Y at every point.
    for (uint32_t i = 0; i < e->pointCount; ++i) ASSERT_NEAR(e->output[i].y, 2.0, 1e-9) << i;  // the X/Z plane

    ASSERT_EQ(skrv_create_element(&spiral, "PriSpiral", 0, "RadiusInner", 1000, "Radius", 5000, "Slope", 1000, "Flags",
                                  "inToOut", nullptr),
              RUVO_OK);
    e = element(spiral);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    ASSERT_GT(e->pointCount, 10u);
    // Without X and Y keys the spiral is centred on the origin, so the distance from (0, 0) is its
    // radius at the first and the last point.
    const drvx_point &first = e->output[0], &last = e->output[e->pointCount - 1];
    EXPECT_LT(std::hypot(first.x, first.y), std::hypot(last.x, last.y));  // from the inside out
}

// ---- machine control ----

TEST_F(KeyValueKindTest, MachineKindsAreCreatedWithVersionAndLength) {
    struct row {
        const char *kind;
        uint16_t version, length;
    };
    // The expected version and record length of each kind. Both must appear in the first four
    // bytes, and the length must also be the size of what the plug-in saves.
    for (const row &k : {row{"PriDelay", 2, 16}, row{"PriExtTrig", 1, 12}, row{"PriLaserOut", 7, 484},
                         row{"PriLaserIn", 4, 956}, row{"PriMotion", 2, 48}, row{"PriZShifter", 1, 24}}) {
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, k.kind, 0, nullptr), RUVO_OK) << k.kind;
        const bytes r = savedOf(uid);
        ASSERT_EQ(r.size(), k.length) << k.kind;
        EXPECT_EQ(be16(r, 0), k.version) << k.kind;
        EXPECT_EQ(be16(r, 2), k.length) << k.kind;
        // Apart from version and length, a new record of these kinds is all zero, so later tests
        // can put any other value down to their keys.
        for (size_t i = 4; i < r.size(); ++i) ASSERT_EQ(r[i], 0) << k.kind << " byte " << i;
        // Unknown keys end the call with 16 and create nothing.
        EXPECT_EQ(skrv_create_element(&uid, k.kind, 0, "Radius", 1, nullptr), RUVO_ERROR_INVALID_INPUT) << k.kind;
        // uid still held the element made above, so the failed call has set it back to 0.
        EXPECT_EQ(uid, 0u);
    }
    // Six successful creates and six refused ones leave six elements.
    EXPECT_EQ(root()->children.size(), 6u);
}

TEST_F(KeyValueKindTest, LaserOutputKeysWriteTheirFieldAndEnableTheirOutput) {
    struct row {
        const char *key;
        int value;
        // Byte offset in the record and number of bytes stored there, 1, 2 or 4.
        uint32_t at, width;
        uint32_t enable;  // the enable word of a new element after the key
    };
    // A plain port key and its "_Bits" or "_Mask" form write to the same port but enable it
    // differently: "LP8_1" sets bit 0, "LP8_1_Bits" and "LP8_1_Mask" set bit 23. Pulse duration
    // and card number enable nothing.
    const row rows[] = {
        {"LP8_1", 0x1A5, 8, 1, 0x1},
        {"LP8_1_Bits", 0xA5, 8, 1, 1u << 23},
        {"LP8_2", 7, 9, 1, 0x2},
        {"LP8_2_Bits", 7, 9, 1, 1u << 24},
        {"LP8_1_Mask", 0x0F, 269, 1, 1u << 23},
        {"LP8_2_Mask", 0xF0, 270, 1, 1u << 24},
        {"Ana8_1", 200, 10, 1, 1u << 2},
        {"Ana8_2", 201, 11, 1, 1u << 3},
        {"Ana10_1", 1, 12, 2, 1u << 4},
        {"Ana10_3", 1023, 16, 2, 1u << 6},
        {"Ana10_6", 6, 22, 2, 1u << 9},
        {"Ana12_1", 4095, 24, 2, 1u << 10},
        {"Ana12_3", 3, 28, 2, 1u << 12},
        {"Digi8_1", 0x81, 30, 1, 1u << 13},
        {"Digi8_2_Mask", 0x82, 33, 1, 1u << 14},
        {"Digi16_1", 0x1234, 34, 2, 1u << 15},
        {"Digi16_2_Mask", 0xFF00, 40, 2, 1u << 16},
        {"Digi32_1", 0x01020304, 52, 4, 1u << 17},
        {"Digi32_1_Mask", -1, 56, 4, 1u << 17},
        {"PulseDuration", 500, 48, 4, 0},
        {"CardNum", 2, 60, 1, 0},
    };
    for (const row &k : rows) {
        // A new element for each row, so the enable word holds only what this one key has set.
        unsigned uid = 0;
        ASSERT_EQ(skrv_create_element(&uid, "PriLaserOut", 0, k.key, k.value, nullptr), RUVO_OK) << k.key;
        const bytes r = savedOf(uid);
        const uint32_t stored = k.width == 1 ? r[k.at] : k.width == 2 ? be16(r, k.at) : uint32_t(be32(r, k.at));
        // Values too large for the field lose their upper bits: 0x1A5 in one byte is stored as
        // 0xA5. Four-byte fields are treated apart, because shifting a 32-bit one by 32 is
        // undefined.
        const uint32_t expected = k.width == 4 ? uint32_t(k.value) : uint32_t(k.value) & ((1u << (8 * k.width)) - 1);
        EXPECT_EQ(stored, expected) << k.key;
        EXPECT_EQ(ruvo_util_get_be32(&r[4]), k.enable) << k.key;
    }

    // "Ana10_3" 1023 reaches the head's output record.
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriLaserOut", 0, "Ana10_3", 1023, "CardNum", 1, nullptr), RUVO_OK);
    EXPECT_EQ(be16(savedOf(uid), 16), 0x03FF);
    int rc = 0;
    const bytes io = binBlock(uid, &rc);
    ASSERT_EQ(rc, RUVO_OK);
    ASSERT_EQ(io.size(), 472u);
    // 0x40 is bit 6, the enable bit of "Ana10_3". The card number adds no bit of its own.
    EXPECT_EQ(ruvo_util_get_be32(&io[0]), 0x40u);
    // The same value sits at byte 16 of the saved record but at byte 26 of the block for the head.
    EXPECT_EQ(be16(io, 26), 0x03FF);
}

TEST_F(KeyValueKindTest, LaserOutputModifyKeepsTheEnableBitsAndPortKeysDecide) {
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "PriLaserOut", 0, "Ana10_3", 1023, "Digi16_1", 5, nullptr), RUVO_OK);
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "LP8_1", 0x33, nullptr), RUVO_OK);
    // Bits 6 and 15 come from the create call; the modify adds bit 0 for "LP8_1".
    EXPECT_EQ(ruvo_util_get_be32(&savedOf(uid)[4]), (1u << 6) | (1u << 15) | 0x1u);
    // The mask after the byte turns the port into masked bits.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "LP8_1_Mask", 0x0F, nullptr), RUVO_OK);
    bytes r = savedOf(uid);
    // The mask key has cleared bit 0 and set bit 23, while the bits of the other outputs stay. The
    // port's value 0x33 is kept beside its mask.
    EXPECT_EQ(ruvo_util_get_be32(&r[4]), (1u << 6) | (1u << 15) | (1u << 23));
    EXPECT_EQ(r[8], 0x33);
    EXPECT_EQ(r[269], 0x0F);
    int rc = 0;
    bytes io = binBlock(uid, &rc);
    ASSERT_EQ(rc, RUVO_OK);
    EXPECT_EQ(io[4], 0x33);
    EXPECT_EQ(io[258], 0x0F);

    // Flags, serial texts (cut to keep their terminator).
    const std::string serial(250, 's');
    // Flag keys may stand between other keys and are applied one after the other.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "Flags", "pulse", "Serial1", serial.c_str(), "Serial2", "two",
                                  "ResetFlags", "pulse", "Flags", "pulse", "Flags", "burst", nullptr),
              RUVO_OK);
    r = savedOf(uid);
    EXPECT_EQ(ruvo_util_get_be32(&r[44]), 0x1u);
    // The field covers bytes 68 to 267, so 250 characters are cut to 199 and byte 267 keeps the
    // zero.
    EXPECT_EQ(text8(r, 68, 200), std::string(199, 's'));
    EXPECT_EQ(r[267], 0);
    EXPECT_EQ(r[269], 0x0F);  // the neighbouring mask is untouched
    EXPECT_EQ(text8(r, 271, 200), "two");
}

TEST_F(KeyValueKindTest, LaserInputIsCreatedOnlyAndLeavesItsEnableWordToTheCaller) {
    unsigned uid = 0;
    // "Flags" takes a number here and not a name. 0x105 is too large for its one-byte field, which
    // keeps 0x05.
    ASSERT_EQ(skrv_create_element(&uid, "PriLaserIn", 0, "Digi8_1", 0x105, "Digi8_1_Mask", 0x0F, "Digi16_2", 0x4321,
                                  "Digi16_2_Mask", 0xFFFF, "Flags", 3, "Digi32_1", -2, "Digi32_1_Mask", 7, "CardNum", 4,
                                  "Serial1", "one", "Text", std::string(300, 't').c_str(), "Serial2", "two", nullptr),
              RUVO_OK);
    bytes r = savedOf(uid);
    EXPECT_EQ(be32(r, 4), 0);  // no input enabled by the input keys
    EXPECT_EQ(r[30], 0x05);
    EXPECT_EQ(r[32], 0x0F);
    EXPECT_EQ(be16(r, 36), 0x4321);
    EXPECT_EQ(be16(r, 40), 0xFFFF);
    EXPECT_EQ(be32(r, 44), 3);
    EXPECT_EQ(be32(r, 52), -2);
    EXPECT_EQ(be32(r, 56), 7);
    EXPECT_EQ(r[60], 4);
    EXPECT_EQ(text8(r, 61, 200), "one");
    // The field is 240 bytes wide from 262, so 239 of the 300 characters fit and the terminator is
    // byte 501.
    EXPECT_EQ(text8(r, 262, 240), std::string(239, 't'));
    EXPECT_EQ(r[501], 0);
    EXPECT_EQ(text8(r, 742, 200), "two");

    ASSERT_EQ(skrv_create_element(&uid, "PriLaserIn", 0, "EnableFlags", 0x2000, "Digi8_1", 5, "CardNum", 2, nullptr),
              RUVO_OK);
    // Bit 13 is there because "EnableFlags" named it; the "Digi8_1" key beside it would not have
    // set it.
    EXPECT_EQ(be32(savedOf(uid), 4), 0x2000);
    // The plug-in waits for input 1 of head 2 to read 5.
    entityBase *e = element(uid);
    // A made-up input state: the enable word at its start and the value of the first digital input
    // in byte 6. Matching 5 succeeds, and 4 must not.
    std::vector<uint8_t> state(472, 0);
    ruvo_util_put_be32(&state[0], 0x2000);
    state[6] = 5;
    EXPECT_EQ(e->library->checkInputValue(e, state.data(), 2), RUVO_OK);
    state[6] = 4;
    EXPECT_NE(e->library->checkInputValue(e, state.data(), 2), RUVO_OK);

    unsigned count = 0;
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "CardNum", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    // The refused modify has left the card number at 2.
    EXPECT_EQ(savedOf(uid)[60], 2);
}

TEST_F(KeyValueKindTest, DelayAndExternalTriggerKeys) {
    unsigned delay = 0, trigger = 0;
    ASSERT_EQ(skrv_create_element(&delay, "PriDelay", 0, "Delay", 250, "HeadNum", 0x103, nullptr), RUVO_OK);
    bytes r = savedOf(delay);
    EXPECT_EQ(be32(r, 4), 250);
    // Only the low byte of 0x103 fits the one-byte head number.
    EXPECT_EQ(r[12], 3);

    ASSERT_EQ(skrv_create_element(&trigger, "PriExtTrig", 0, "CardNum", 2, "Distance", 4500, nullptr), RUVO_OK);
    r = savedOf(trigger);
    EXPECT_EQ(r[4], 2);
    // Set by the non-zero "Distance" key. The modify with distance 0 below clears it again and
    // keeps the card number in byte 4.
    EXPECT_EQ(r[5], 1);
    EXPECT_EQ(host32(&r[8]), 4500);  // the plug-in keeps the distance in the host's order
    int rc = 0;
    // Only the return code matters here; the block's bytes are not looked at.
    binBlock(trigger, &rc);
    EXPECT_EQ(rc, RUVO_OK);
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(trigger), &count, "Distance", 0, nullptr), RUVO_OK);
    r = savedOf(trigger);
    EXPECT_EQ(r[5], 0);
    EXPECT_EQ(r[4], 2);
    EXPECT_EQ(skrv_modify_element(int(trigger), &count, "Delay", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(KeyValueKindTest, MotionKeysAndFlagsReachThePlugin) {
    unsigned uid = 0;
    ASSERT_EQ(
        skrv_create_element(&uid, "PriMotion", 0, "UseOUT3", 0, "MoveX", 1000, "MoveY", -2000, "MoveZ", 3, "SpeedX", 4,
                            "SpeedY", 5, "SpeedZ", 6, "MoveU", 7, "SpeedU", 8, "Flags", "YEnable", "Flags", "YRel",
                            "Flags", "UHome", "Flags", "XStop", "ResetFlags", "XStop", "Flags", "sideways", nullptr),
        RUVO_OK);
    bytes r = savedOf(uid);
    // Three flags are left, one bit each. "XStop" was set and then reset, and "sideways" adds no
    // bit, yet the call succeeds.
    EXPECT_EQ(ruvo_util_get_be32(&r[4]), 0x10u | 0x2u | 0x200000u);
    // "UseOUT3" stores 2 even though its value was 0: the key alone makes the choice.
    EXPECT_EQ(be32(r, 8), 2);
    struct field {
        uint32_t at;
        int32_t value;
    };
    for (const field &f : {field{12, 1000}, field{16, -2000}, field{20, 3}, field{24, 4}, field{28, 5}, field{32, 6},
                           field{40, 7}, field{44, 8}})
        EXPECT_EQ(be32(r, f.at), f.value) << f.at;

    // The plug-in's move: axes Y and U, Y relative, U home, on OUT3.
    int rc = 0;
    const bytes move = binBlock(uid, &rc);
    ASSERT_EQ(rc, RUVO_OK);
    // Guards the four bytes read below.
    ASSERT_GE(move.size(), 4u);
    // One bit for each axis in every byte, 0x2 for Y and 0x8 for U: byte 0 holds the axes that
    // move, byte 1 the relative ones, byte 3 those going home.
    EXPECT_EQ(move[0], 0x2 | 0x8);
    EXPECT_EQ(move[1], 0x2);
    EXPECT_EQ(move[3], 0x8);

    // "UseOUT2" writes 1 whatever its value; a modify keeps the flags.
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "UseOUT2", 77, "Delay", 0, nullptr), RUVO_OK);
    r = savedOf(uid);
    EXPECT_EQ(be32(r, 8), 1);
    EXPECT_EQ(ruvo_util_get_be32(&r[4]), 0x10u | 0x2u | 0x200000u);
}

TEST_F(KeyValueKindTest, ZShifterRecordIsThePluginsOwn) {
    unsigned uid = 0;
    ASSERT_EQ(
        skrv_create_element(&uid, "PriZShifter", 0, "HeadNum", 3, "MoveX", -1500, "SpeedX", 20000, "Delay", 0, "Flags",
                            "XRel", "Flags", "XEnable", "Flags", "XHome", "ResetFlags", "XEnable", nullptr),
        RUVO_OK);
    bytes r = savedOf(uid);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(be16(r, 0), 1);
    EXPECT_EQ(be16(r, 2), 24);
    // "XRel" and "XHome" remain, since "XEnable" was reset after it had been set.
    EXPECT_EQ(ruvo_util_get_be32(&r[4]), 0x201u);
    EXPECT_EQ(be32(r, 8), -1500);
    EXPECT_EQ(be32(r, 12), 20000);
    EXPECT_EQ(r[20], 3);

    unsigned count = 0;
    // The kind's own name is accepted among the keys of a modify too, as it is for create.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "ResetFlags", "XHome", "Delay", 40, "PriZShifter", 1, nullptr),
              RUVO_OK);
    r = savedOf(uid);
    // Resetting "XHome" takes away 0x200 and leaves the 0x1 of "XRel", so a modify works on the
    // stored flags and does not start from zero.
    EXPECT_EQ(ruvo_util_get_be32(&r[4]), 0x1u);
    EXPECT_EQ(be32(r, 16), 40);
    EXPECT_EQ(r[20], 3);
    // A key that the motion kind knows is still unknown here, since each kind has its own set.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "MoveY", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
