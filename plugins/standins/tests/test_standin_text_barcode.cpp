// Text outlines from a real font and barcode symbols from zint.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

// Stores one big-endian 32-bit code point per character and no terminator, so the caller clears
// the field first and makes sure the text fits.
void putText32(std::vector<uint8_t> &r, uint32_t offset, const std::u32string &text) {
    for (size_t i = 0; i < text.size(); ++i) ruvo_util_put_be32(&r[offset + 4 * i], uint32_t(text[i]));
}

// The saved record of a new element serves as the template: only the two text fields and the
// height are replaced. The 32-bit field takes 800 bytes, that is 200 code points, and the cleared
// rest ends a shorter text. The height is in millionths of a millimetre: 15500000 is 15.5 mm.
std::vector<uint8_t> textRecord(standinPlugin &p, const std::u32string &text, int32_t height) {
    boundElement fresh(p);
    std::vector<uint8_t> r = fresh.saved();
    // A new element writes a text of its own into both fields.
    std::fill(r.begin() + 52, r.begin() + 452, 0);
    std::fill(r.begin() + 560, r.begin() + 1360, 0);
    putText32(r, 560, text);
    putBe32(r, 536, height);
    return r;
}

// Compares exactly: the last point must repeat the x and y of the first, and a near miss counts as
// open.
bool closed(const std::vector<drvx_point> &line) {
    return line.size() > 2 && line.front().x == line.back().x && line.front().y == line.back().y;
}

TEST(StandinText, CapitalsAreTheHeightOverOnePointFiveFiveAndGrowWithIt) {
    standinPlugin p("pexo_pri_text");
    ASSERT_TRUE(p.loaded());
    boundElement small(p), large(p);
    std::vector<uint8_t> r = textRecord(p, U"HE", 15500000);  // capitals 10 mm high
    // The start point is in micrometres: 5000 and -3000 put it at x = 5 mm and y = -3 mm, which
    // the checks on minX and minY build on.
    putBe32(r, 16, 5000);
    putBe32(r, 20, -3000);
    ASSERT_EQ(small.load(r), RUVO_OK);
    ASSERT_GT(small.count(), 10u);
    const box3 a = boundsOf(small.points(), small.count());
    EXPECT_NEAR(a.height(), 10.0, 0.01);
    EXPECT_NEAR(a.minY, -3.0, 0.01);  // on the baseline
    EXPECT_GT(a.minX, 5.0);           // behind the start, by the side bearing
    EXPECT_LT(a.minX, 7.0);
    for (const auto &line : small.polylines()) EXPECT_TRUE(closed(line));

    putBe32(r, 536, 31000000);
    ASSERT_EQ(large.load(r), RUVO_OK);
    const box3 b = boundsOf(large.points(), large.count());
    EXPECT_NEAR(b.height(), 2 * a.height(), 0.02);
    EXPECT_NEAR(b.width(), 2 * a.width(), 0.02);
}

TEST(StandinText, GlyphHolesAreSeparateContoursOfOppositeTurn) {
    standinPlugin p("pexo_pri_text");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    ASSERT_EQ(e.load(textRecord(p, U"O", 15500000)), RUVO_OK);
    const auto lines = e.polylines();
    // Has to stop the test on failure, because both contours are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    const double a = signedArea(lines[0]), b = signedArea(lines[1]);
    // The sign of an area gives the direction of turn, so a negative product means that one
    // contour runs clockwise and the other counter-clockwise.
    EXPECT_LT(a * b, 0);
    // The hole lies inside the outline.
    const box3 first = boundsOf(lines[0].data(), uint32_t(lines[0].size()));
    const box3 second = boundsOf(lines[1].data(), uint32_t(lines[1].size()));
    // The order of the contours is left open: the one with the larger absolute area is taken as
    // the outline.
    const box3 &outer = std::fabs(a) > std::fabs(b) ? first : second;
    const box3 &inner = std::fabs(a) > std::fabs(b) ? second : first;
    EXPECT_LT(outer.minX, inner.minX);
    EXPECT_GT(outer.maxX, inner.maxX);
    EXPECT_LT(outer.minY, inner.minY);
    EXPECT_GT(outer.maxY, inner.maxY);
}

TEST(StandinText, AlignmentSpacingAndLines) {
    standinPlugin p("pexo_pri_text");
    ASSERT_TRUE(p.loaded());
    boundElement left(p), centre(p), right(p), wide(p), twoLines(p);
    // "MIDDLE" is a word of six capitals, 10 mm high.
    std::vector<uint8_t> r = textRecord(p, U"MIDDLE", 15500000);
    ASSERT_EQ(left.load(r), RUVO_OK);
    // Byte 4 is the alignment: 0 left, 1 centre, 2 right. One record is changed step by step, so
    // each load also carries the settings made before it.
    r[4] = 1;
    ASSERT_EQ(centre.load(r), RUVO_OK);
    r[4] = 2;
    ASSERT_EQ(right.load(r), RUVO_OK);
    const box3 l = boundsOf(left.points(), left.count()), c = boundsOf(centre.points(), centre.count()),
               g = boundsOf(right.points(), right.count());
    EXPECT_NEAR(c.width(), l.width(), 1e-9);
    // Side bearings count for the advance but not for the ink, so the centre and the right edge
    // are only checked within a margin.
    EXPECT_NEAR((c.minX + c.maxX) / 2, 0.0, 1.0);
    EXPECT_LT(g.maxX, 0.0);
    EXPECT_GT(g.maxX, -1.5);

    r[4] = 0;
    putBe32(r, 32, 200000);  // twice the advance
    ASSERT_EQ(wide.load(r), RUVO_OK);
    // The factor stays below 2 because five advances double while the ink of the last letter does
    // not: with letters as wide as their advance, 6 units grow to 11, a factor of 1.83.
    EXPECT_GT(boundsOf(wide.points(), wide.count()).width(), 1.8 * l.width());

    boundElement down(p);
    r[5] = 2;  // top to bottom: the characters stack
    // Back to the normal advance, since the record still holds the doubled one.
    putBe32(r, 32, 100000);
    ASSERT_EQ(down.load(r), RUVO_OK);
    const box3 d = boundsOf(down.points(), down.count());
    EXPECT_GT(d.height(), 5 * d.width());
    EXPECT_LT(d.maxY, 0.0);

    // Built anew, because r still carries the top-to-bottom direction.
    std::vector<uint8_t> lines = textRecord(p, U"AB\nCD", 15500000);
    ASSERT_EQ(twoLines.load(lines), RUVO_OK);
    const box3 t = boundsOf(twoLines.points(), twoLines.count());
    EXPECT_LT(t.minY, -10.0);  // the second line lies a line below the first
}

TEST(StandinText, TextCanComeAsUtf16OrFromADataInput) {
    standinPlugin p("pexo_pri_text");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.setCharInput);
    boundElement e(p);
    std::vector<uint8_t> r = textRecord(p, U"", 15500000);
    EXPECT_EQ(e.load(r), RUVO_OK);
    EXPECT_EQ(e.count(), 0u);
    // The 32-bit field stays zero, so outlines can only come from the 16-bit field at 52.
    putBe16(r, 52, 'T');  // only the UTF-16 text
    ASSERT_EQ(e.load(r), RUVO_OK);
    EXPECT_GT(e.count(), 4u);

    ASSERT_EQ(p.charInput(e.handle(), wxString::FromUTF8("W\xC3\x96")), RUVO_OK);  // "WÖ"
    // Incoming text is written back to both fields. U+00D6 is the second character, so it stands
    // at 560 + 4 in the 32-bit field and at 52 + 2 in the 16-bit one; the zero at 568 ends the
    // text.
    const std::vector<uint8_t> saved = e.saved();
    EXPECT_EQ(getBe32(saved, 560), 'W');
    EXPECT_EQ(getBe32(saved, 564), 0xD6);
    EXPECT_EQ(getBe32(saved, 568), 0);
    EXPECT_EQ(ruvo_util_get_be16(&saved[54]), 0xD6);
    const box3 b = boundsOf(e.points(), e.count());
    EXPECT_GT(b.height(), 11.0);  // the umlaut rises above the capitals
    EXPECT_EQ(p.setCharInput(e.handle(), nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST(StandinText, FontNamesCannotLeaveTheFontFolder) {
    standinPlugin p("pexo_pri_text");
    ASSERT_TRUE(p.loaded());
    boundElement plain(p), named(p), mono(p);
    std::vector<uint8_t> r = textRecord(p, U"iiii", 15500000);
    ASSERT_EQ(plain.load(r), RUVO_OK);
    const char escape[] = "../../../../etc/passwd";
    std::memcpy(&r[460], escape, sizeof escape);
    ASSERT_EQ(named.load(r), RUVO_OK);  // falls back to the default font
    EXPECT_EQ(named.count(), plain.count());
    const char monoName[] = "DejaVuSansMono";
    // The earlier name takes 23 bytes with its terminator and the new one 15, so the field is
    // cleared to leave no remains behind the shorter name.
    std::memset(&r[460], 0, 32);
    std::memcpy(&r[460], monoName, sizeof monoName);
    ASSERT_EQ(mono.load(r), RUVO_OK);
    // A fixed-width font gives the narrow i the width of every character.
    EXPECT_GT(boundsOf(mono.points(), mono.count()).width(), 1.5 * boundsOf(plain.points(), plain.count()).width());
}

// --- Barcode ---

constexpr uint32_t kBarcodeText = 584;

// Puts a symbology number and its data into the record of a new element; everything else keeps its
// default. The text field holds 12800 bytes, and the data must be shorter than that so that a zero
// byte still ends it.
std::vector<uint8_t> barcodeRecord(standinPlugin &p, int symbology, const std::string &data) {
    boundElement fresh(p);
    std::vector<uint8_t> r = fresh.saved();
    putBe16(r, 4, uint16_t(symbology));
    std::fill(r.begin() + kBarcodeText, r.begin() + kBarcodeText + 12800, 0);
    std::memcpy(&r[kBarcodeText], data.data(), data.size());
    return r;
}

// Size of a symbol in modules and the number of its dark modules, the reference for the drawn
// areas and counts.
struct zintCount {
    int rows, width, dark;
};

// The symbol as zint encodes it with the record's default error
// correction level (1) where the symbology has levels.
zintCount encodeWithZint(int symbology, const std::string &data, int option3 = 0) {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = symbology;
    s->input_mode = UNICODE_MODE;
    if (symbology == BARCODE_QRCODE) s->option_1 = 1;
    if (option3) s->option_3 = option3;
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable with them.
    EXPECT_LT(ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()), int(data.size())),
              ZINT_ERROR);
    zintCount c{s->rows, s->width, 0};
    // Modules are packed eight to a byte, lowest bit first: module 10 of a row is bit 2 of byte 1.
    for (int r = 0; r < s->rows; ++r)
        for (int x = 0; x < s->width; ++x) c.dark += (s->encoded_data[r][x >> 3] >> (x & 7)) & 1;
    return c;
}

TEST(StandinBarcode, QrCodeHasTheModulesZintGives) {
    standinPlugin p("pexo_pri_barcode");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = barcodeRecord(p, BARCODE_QRCODE, "HELLO WORLD");
    putBe32(r, 8, 2000);  // top-left corner
    putBe32(r, 12, 7000);
    putBe32(r, 44, 250000);  // 0.25 mm modules
    ASSERT_EQ(e.load(r), RUVO_OK);
    const zintCount z = encodeWithZint(BARCODE_QRCODE, "HELLO WORLD");
    ASSERT_EQ(z.width, 21);  // version 1
    const auto squares = e.polylines();
    // Without the merge flag each dark module is a square of its own.
    EXPECT_EQ(int(squares.size()), z.dark);
    for (const auto &s : squares) {
        // Four corners and the first one repeated to close the square; its area is 0.25 x 0.25 =
        // 0.0625.
        ASSERT_EQ(s.size(), 5u);
        EXPECT_NEAR(std::fabs(signedArea(s)), 0.0625, 1e-9);
    }
    const box3 b = boundsOf(e.points(), e.count());
    // Finder patterns fill three corners: the symbol spans all 21 modules.
    EXPECT_NEAR(b.width(), 21 * 0.25, 1e-9);
    EXPECT_NEAR(b.height(), 21 * 0.25, 1e-9);
    EXPECT_NEAR(b.minX, 2.0, 1e-9);
    EXPECT_NEAR(b.maxY, 7.0, 1e-9);
}

TEST(StandinBarcode, MergedRectanglesCoverTheSameAreaAsTheModules) {
    standinPlugin p("pexo_pri_barcode");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = barcodeRecord(p, BARCODE_QRCODE, "https://example.org/standin");
    putBe32(r, 20, 30000);  // 30 x 30 mm whatever the version
    putBe32(r, 24, 30000);
    // Flag 0x2 merges neighbouring modules into larger rectangles.
    putBe32(r, 36, 0x2);
    ASSERT_EQ(e.load(r), RUVO_OK);
    const zintCount z = encodeWithZint(BARCODE_QRCODE, "https://example.org/standin");
    // The total size is given here, so the module size follows from the number of modules that
    // zint chose.
    const double module = 30.0 / z.width;
    double area = 0;
    const auto rects = e.polylines();
    // Together with the count below, the sum shows that merging saves rectangles and neither loses
    // nor doubles any area.
    for (const auto &s : rects) area += std::fabs(signedArea(s));
    EXPECT_NEAR(area, z.dark * module * module, 1e-6);
    EXPECT_LT(int(rects.size()), z.dark);
    const box3 b = boundsOf(e.points(), e.count());
    EXPECT_NEAR(b.width(), 30.0, 1e-9);
    EXPECT_NEAR(b.height(), 30.0, 1e-9);

    // Inverted, the light modules are drawn.
    putBe32(r, 36, 0x2 | 0x10);
    ASSERT_EQ(e.load(r), RUVO_OK);
    area = 0;
    for (const auto &s : e.polylines()) area += std::fabs(signedArea(s));
    EXPECT_NEAR(area, (z.width * z.rows - z.dark) * module * module, 1e-6);
}

TEST(StandinBarcode, DataMatrixSquareFlagAndDots) {
    standinPlugin p("pexo_pri_barcode");
    ASSERT_TRUE(p.loaded());
    boundElement rect(p), square(p), dots(p);
    std::vector<uint8_t> r = barcodeRecord(p, BARCODE_DATAMATRIX, "HELLO WORLD");
    ASSERT_EQ(rect.load(r), RUVO_OK);
    putBe32(r, 36, 0x1);
    ASSERT_EQ(square.load(r), RUVO_OK);
    // The reference has to ask for a square as well, since zint may otherwise pick a rectangular
    // symbol.
    const zintCount z = encodeWithZint(BARCODE_DATAMATRIX, "HELLO WORLD", DM_SQUARE);
    ASSERT_EQ(z.rows, z.width);
    const box3 s = boundsOf(square.points(), square.count());
    EXPECT_NEAR(s.width(), z.width * 0.1, 1e-9);
    EXPECT_NEAR(s.height(), s.width(), 1e-9);
    EXPECT_EQ(int(square.polylines().size()), z.dark);

    putBe32(r, 36, 0x1 | 0x4);
    ASSERT_EQ(dots.load(r), RUVO_OK);
    EXPECT_EQ(int(dots.count()), z.dark);
    // Every dot ends its own polyline, so no line joins two of them.
    for (uint32_t i = 0; i < dots.count(); ++i) EXPECT_NE(dots.points()[i].flags & DRVX_POINT_LAST, 0u);
}

TEST(StandinBarcode, Code128BarsSpanTheSymbolHeight) {
    standinPlugin p("pexo_pri_barcode");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = barcodeRecord(p, 0, "STANDIN-128");  // 0: Code 128
    putBe32(r, 24, 8000);
    putBe32(r, 36, 0x2);
    ASSERT_EQ(e.load(r), RUVO_OK);
    const zintCount z = encodeWithZint(BARCODE_CODE128, "STANDIN-128");
    const box3 b = boundsOf(e.points(), e.count());
    // Only the height was set, so the width still follows from the default module of 0.1 mm.
    EXPECT_NEAR(b.width(), z.width * 0.1, 1e-9);
    EXPECT_NEAR(b.height(), 8.0, 1e-9);
    double area = 0;
    for (const auto &bar : e.polylines()) {
        const box3 bb = boundsOf(bar.data(), uint32_t(bar.size()));
        EXPECT_NEAR(bb.height(), 8.0, 1e-9);
        area += bb.width() * bb.height();
    }
    // The dark modules were counted in a single row, and each contributes 0.1 x 8 = 0.8 square
    // millimetres.
    EXPECT_NEAR(area, z.dark * 0.1 * 8.0, 1e-9);
}

TEST(StandinBarcode, DataTheSymbologyCannotHoldKeepsTheRecordButDrawsNothing) {
    standinPlugin p("pexo_pri_barcode");
    ASSERT_TRUE(p.loaded());
    ASSERT_TRUE(p.setCharInput);
    boundElement e(p);
    std::vector<uint8_t> r = barcodeRecord(p, BARCODE_EANX, "NOT DIGITS");
    // An error here does not mean that the record was dropped: it is stored and saved unchanged,
    // and only the drawing stays empty. Later input can therefore still use its settings.
    EXPECT_EQ(e.load(r), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(e.count(), 0u);
    EXPECT_EQ(e.saved(), r);
    // Twelve digits are an EAN-13 without its check digit, which zint adds when encoding; the
    // saved text keeps the twelve.
    ASSERT_EQ(p.charInput(e.handle(), "400638133393"), RUVO_OK);
    EXPECT_GT(e.count(), 0u);
    // The string is copied up to the zero byte while the temporary vector from saved() still
    // exists.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&e.saved()[kBarcodeText])), "400638133393");
}

}  // namespace
