// The head-state reply as the scanner information window reads it, and the
// process controllers' value tables, without a display.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "markui/info/headStateView.h"
#include "markui/info/processInfoTable.h"

namespace {

// UTF-8 bytes, so that results compare directly with literals such as "\xc3\xa4".
std::string s(const wxString &text) { return std::string(text.utf8_str()); }

// A reply as a card sends it: numbers big-endian, the state word in host order.
struct reply {
    // Starts all zero, so a field the test does not set gives no row.
    uint8_t data[RUVO_HEAD_STATE_SIZE] = {};
    void be16(int offset, uint16_t v) { ruvo_util_put_be16(data + offset, v); }
    void be32(int offset, uint32_t v) { ruvo_util_put_be32(data + offset, v); }
    // Copies exactly n bytes and no terminator; a shorter text is ended by the zeros already in
    // data.
    void text(int offset, const char *t, size_t n) { std::memcpy(data + offset, t, n); }
    void word(uint32_t w) { std::memcpy(data + RUVO_HEAD_STATE_OFS_STATE_WORD, &w, 4); }
    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    headStateData decoded() const {
        headStateData d;
        EXPECT_TRUE(decodeHeadState(data, RUVO_HEAD_STATE_SIZE, &d));
        return d;
    }
};

// Joins each row to one string. A value row's label already carries its colon, so only a space is
// added; an error row has no value and stays the bare label.
std::vector<std::string> rowTexts(const headStateData &d) {
    std::vector<std::string> out;
    for (const headStateRow &r : headStateRows(d)) out.push_back(s(r.label) + (r.value.empty() ? "" : " " + s(r.value)));
    return out;
}

TEST(HeadState, FieldsAreConvertedAndShownWithTheirUnits) {
    reply r;
    // Bits 0 and 3 are set, which gives the two error rows that open the expected list.
    r.be32(RUVO_HEAD_STATE_OFS_ERROR, 0x09);
    r.be16(RUVO_HEAD_STATE_OFS_GALVO_TEMP, 255);
    // Temperatures are 16 bits wide, so +4 is the third one, Z; 401 tenths show as 40.1.
    r.be16(RUVO_HEAD_STATE_OFS_BOARD_TEMP + 4, 401);
    r.be32(RUVO_HEAD_STATE_OFS_OPERATING_TIME, 3661);
    // 360000 s are exactly 100 hours: the hours are not wrapped into days. The 32-bit fields step
    // by 4, so +4 is Y here and +8 is Z for the serial number below.
    r.be32(RUVO_HEAD_STATE_OFS_OPERATING_TIME + 4, 360000);
    r.be32(RUVO_HEAD_STATE_OFS_SERIAL + 8, 12345);
    r.be32(RUVO_HEAD_STATE_OFS_APERTURE, 12500);
    r.be32(RUVO_HEAD_STATE_OFS_WAVELENGTH, 355000);
    // Eight bytes but seven characters: the last two bytes are one UTF-8 character, which must
    // come back unchanged.
    r.text(RUVO_HEAD_STATE_OFS_CARD_TYPE, "Karte \xc3\xa4", 8);
    r.text(RUVO_HEAD_STATE_OFS_HEAD_TYPE, "H20", 3);
    // The whole list is compared, so the order of the rows counts too: head type comes before card
    // type although the card type is set first.
    const std::vector<std::string> expected = {"Board X Voltage",
                                               "Temperature Galvo X",
                                               "Temperature Galvo X: 25.5 C",
                                               "Board Temperature Z: 40.1 C",
                                               "Operating Hours X: 1:01:01",
                                               "Operating Hours Y: 100:00:00",
                                               "Serial Number Z: 12345",
                                               "Aperture: 12.50 mm",
                                               "Wavelength: 355.00 nm",
                                               "Head Type: H20",
                                               "Card Type: Karte \xc3\xa4"};
    EXPECT_EQ(rowTexts(r.decoded()), expected);
    EXPECT_EQ(s(formatOperatingTime(59)), "0:00:59");
}

TEST(HeadState, ZeroFieldsGiveNoRowsAndAnUnknownErrorBitStillShowsTheHeading) {
    reply r;
    EXPECT_TRUE(rowTexts(r.decoded()).empty());
    // Bit 6 has no error text, yet the nonzero word must still give one error row, with an empty
    // label.
    r.be32(RUVO_HEAD_STATE_OFS_ERROR, 0x40);
    auto rows = headStateRows(r.decoded());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].error);
    EXPECT_TRUE(rows[0].label.empty());
}

TEST(HeadState, TextsFillingTheirWholeFieldAreNotReadPast) {
    reply r;
    // In headStateData the card version directly follows the head type, so reading on past the As
    // would pick up Bs. The state word after the card version is zero here.
    std::memset(r.data + RUVO_HEAD_STATE_OFS_HEAD_TYPE, 'A', RUVO_HEAD_STATE_TEXT_SIZE);
    std::memset(r.data + RUVO_HEAD_STATE_OFS_CARD_VERSION, 'B', RUVO_HEAD_STATE_TEXT_SIZE);
    auto rows = headStateRows(r.decoded());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value, wxString(RUVO_HEAD_STATE_TEXT_SIZE, 'A'));
    EXPECT_EQ(rows[1].value, wxString(RUVO_HEAD_STATE_TEXT_SIZE, 'B'));
}

TEST(HeadState, ShortRepliesAreRefused) {
    uint8_t data[RUVO_HEAD_STATE_SIZE] = {};
    headStateData d;
    EXPECT_FALSE(decodeHeadState(data, 16, &d));
    // One byte short is the boundary case: a partial reply is refused, not decoded as far as it
    // goes.
    EXPECT_FALSE(decodeHeadState(data, RUVO_HEAD_STATE_SIZE - 1, &d));
    EXPECT_TRUE(decodeHeadState(data, RUVO_HEAD_STATE_SIZE, &d));
}

TEST(HeadState, TheStateWordChoosesItsDescriptions) {
    // The low bits matter for some sets only: format 2 is chosen here with all sixteen set, while
    // format 1 and "Head OK" are lost when bit 0 is clear. The last case shows that bits 24-31 are
    // ignored.
    const struct {
        uint32_t word;
        int set;
    } cases[] = {{0x060000, HEAD_LABELS_FORMAT6}, {0x02FFFF, HEAD_LABELS_FORMAT2},
                 {0x010101, HEAD_LABELS_FORMAT1}, {0x040101, HEAD_LABELS_FORMAT1},
                 {0x010301, HEAD_LABELS_NONE},   // bit 9 set: not format 1
                 {0x010100, HEAD_LABELS_NONE},   // bit 0 clear
                 {0x0FFFFF, HEAD_LABELS_HEAD_OK}, {0x0FFFFE, HEAD_LABELS_NONE},
                 {0xAB0FFFFF, HEAD_LABELS_HEAD_OK}};
    for (const auto &c : cases) EXPECT_EQ(headStateLabelSetOf(c.word), c.set) << std::hex << c.word;
    auto format1 = headStateDescriptions(HEAD_LABELS_FORMAT1);
    ASSERT_EQ(format1.size(), 16u);
    // The index is 15 minus the bit number, so bit 9 is entry 6.
    EXPECT_EQ(s(format1[0]), "Axis OK");  // bit 15
    EXPECT_EQ(s(format1[6]), "0");        // bit 9
    EXPECT_EQ(s(format1[15]), "1");       // bit 0
    auto ok = headStateDescriptions(HEAD_LABELS_HEAD_OK);
    EXPECT_EQ(s(ok[0]), "Head OK");
    // An entry may be empty in a set that has descriptions; only HEAD_LABELS_NONE gives an empty
    // vector.
    EXPECT_EQ(s(ok[1]), "");
    EXPECT_EQ(s(headStateDescriptions(HEAD_LABELS_FORMAT2)[15]), "CLK channel error");
    EXPECT_TRUE(headStateDescriptions(HEAD_LABELS_NONE).empty());
    // Axes 0 to 2 have letters, so 3 is the first that falls back to its number.
    EXPECT_EQ(s(axisSuffix(3)), " ??? 3");
}

TEST(HeadState, SerialTextsShowLineBreaksAndStopAtTheirField) {
    // The x after the zero byte lies within the given size, so it would show if reading went on.
    const uint8_t text[] = {'o', 'k', '\r', '\n', 0, 'x'};
    EXPECT_EQ(s(visibleSerialText(text, sizeof text)), "ok[CR][LF]");
    const uint8_t plain[] = {'a', 'b', 'c'};
    // There is no zero byte here, so the size alone must stop the reading before c.
    EXPECT_EQ(s(visibleSerialText(plain, 2)), "ab");
}

TEST(ProcessTable, NamesAndUnitsStopAtTheirFieldsAndFormatsAreRead) {
    uint8_t table[RUVO_PROCESS_INFO_SIZE] = {};
    // Low byte 2 is the decimal format, the next byte 8 the icon code. It is stored at +4, the
    // second descriptor, which belongs to column 1.
    uint32_t descriptor = 0x0802;
    std::memcpy(table + RUVO_PROCESS_INFO_OFS_DESCRIPTORS + 4, &descriptor, 4);
    // Value 1's name and unit fill their fields without a terminator; the
    // next field's text must not run into them.
    std::memset(table + RUVO_PROCESS_INFO_OFS_NAMES + 40, 'N', 40);
    std::memset(table + RUVO_PROCESS_INFO_OFS_NAMES + 80, 'X', 40);
    std::memset(table + RUVO_PROCESS_INFO_OFS_UNITS + 20, 'U', 20);
    std::memset(table + RUVO_PROCESS_INFO_OFS_UNITS + 40, 'Y', 20);
    processInfoValue v = processInfoValueOf(table, 1);
    EXPECT_EQ(v.format, PROCESS_VALUE_DECIMAL);
    EXPECT_EQ(v.icon, 8);
    EXPECT_EQ(processIconIndex(v.icon), 3);
    EXPECT_EQ(processIconIndex(3), -1);
    EXPECT_EQ(v.name, wxString(40, 'N'));
    EXPECT_EQ(v.unit, wxString(20, 'U'));
    // The last unit ends at the table's end.
    std::memset(table + RUVO_PROCESS_INFO_OFS_UNITS + 80, 'Z', 20);
    EXPECT_EQ(processInfoValueOf(table, 4).unit, wxString(20, 'Z'));
    // Column 0's descriptor was left zero, so column 1's must not show up in it.
    EXPECT_EQ(processInfoValueOf(table, 0).format, PROCESS_VALUE_NONE);
}

TEST(ProcessTable, ValuesAreFormattedByTheirFormat) {
    // -0.4 rounds to negative zero and must lose its sign. -1.005 gives -1.00 because the nearest
    // double is slightly closer to zero than -1.005. For format 4, exactly 0 counts as LOW.
    const struct {
        int format;
        double value;
        const char *text;
    } cases[] = {{1, 2.5, "3"},    {1, -2.5, "-3"},   {1, -0.4, "0"},     {1, 2.49, "2"},
                 {2, 7.5, "7.50"}, {2, -1.005, "-1.00"}, {4, 1.0, "HIGH"}, {4, 0.0, "LOW"}, {4, -1.0, "LOW"}};
    for (const auto &c : cases) {
        wxString text;
        ASSERT_TRUE(formatProcessValue(c.format, c.value, &text));
        EXPECT_EQ(s(text), c.text) << c.format << " " << c.value;
    }
    // Formats 3 and 0 must return false and leave the caller's text alone, since the cell goes on
    // showing it.
    wxString unchanged = "keep";
    EXPECT_FALSE(formatProcessValue(3, 1.0, &unchanged));
    EXPECT_FALSE(formatProcessValue(0, 1.0, &unchanged));
    EXPECT_EQ(s(unchanged), "keep");
}

}  // namespace
