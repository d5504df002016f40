/*
 * Converts text to and from fixed-size UTF-16BE, UTF-32BE, UTF-8 and 8-bit fields and compares the
 * exact bytes, the returned count and the text read back. Most writer tests share one mixed string
 * and fill the field with a non-zero byte first, so that missing zero padding shows. Text that is
 * too long must end at a whole character, and malformed Unicode input must turn into U+FFFD.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ruvo_unicode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// wxString from code points, so that the tests do not depend on how the
// compiler encodes literals.
wxString text(std::initializer_list<char32_t> cps) {
    wxString s;
    for (char32_t c : cps) s.append(1, wxUniChar(unsigned(c)));
    return s;
}

const char32_t kGrin = 0x1F600;  // outside the BMP: a surrogate pair in UTF-16
// Five characters that take six units in UTF-16, five in UTF-32 and 11 bytes in UTF-8. The
// expected counts below rest on these numbers.
const wxString kMixed = text({'A', 0xE9, 0x20AC, kGrin, 'z'});

bool allZero(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Fields are exact-size heap blocks, so that a write past the end is caught
// by AddressSanitizer.
TEST(Utf16BE, BytesOfAMixedText) {
    Bytes field(2 * 8, 0xEE);
    // Width and result count 16-bit units, not bytes, and the result leaves out the padding: 6 of
    // 8 units here, then four zero bytes.
    EXPECT_EQ(ruvo_unicode_stringToCharUTF16BE(kMixed, field.data(), 8), 6);
    // The pair for 0x1F600: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and
    // whose lower ten bits 0x200 give 0xDE00.
    const Bytes expect = {0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x7A, 0, 0, 0, 0};
    EXPECT_EQ(field, expect);
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(field.data(), 8), kMixed);
}

TEST(Utf16BE, TruncationAtTheFieldWidthKeepsPairsWhole) {
    // Asking for a terminator takes one unit from the width. Width 5 then has room for 4: the
    // first three characters use 3, the pair needs 2 more, so 3 units are written and the last two
    // stay zero.
    struct Case {
        int width;
        bool terminate;
        int units;  // units written
        wxString back;
    } cases[] = {
        {1, false, 1, text({'A'})},
        {3, false, 3, text({'A', 0xE9, 0x20AC})},
        {4, false, 3, text({'A', 0xE9, 0x20AC})},  // the pair does not fit: left out whole
        {5, false, 5, text({'A', 0xE9, 0x20AC, kGrin})},
        {6, false, 6, kMixed},  // exactly full: no terminator
        {6, true, 5, text({'A', 0xE9, 0x20AC, kGrin})},
        {5, true, 3, text({'A', 0xE9, 0x20AC})},
        {1, true, 0, wxString()},
        {9, true, 6, kMixed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " terminate " << c.terminate);
        Bytes field(2 * size_t(c.width), 0xEE);
        EXPECT_EQ(ruvo_unicode_stringToCharUTF16BE(kMixed, field.data(), c.width, c.terminate), c.units);
        EXPECT_TRUE(allZero(field.data() + 2 * c.units, field.size() - 2 * size_t(c.units)));
        // The width has to be passed here, since a field filled to the end holds no zero to stop
        // at.
        EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(field.data(), c.width), c.back);
    }
}

TEST(Utf16BE, ReaderStopsAtTheWidthOrTheZero) {
    // A full field followed by other record bytes: the reader must not run on.
    Bytes record = {0x00, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0x44};
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(record.data(), 2), "AB");
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(record.data(), 0), "");
    Bytes terminated = {0x00, 0x41, 0x00, 0x00, 0x00, 0x43};
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(terminated.data(), 3), "A");
    // Without a width it is the zero unit that ends the text, so such a call needs a terminated
    // buffer.
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(terminated.data()), "A");
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(nullptr, 5), "");
}

TEST(Utf16BE, BrokenPairsBecomeReplacementCharacters) {
    const wxString bad = text({0xFFFD, 'A', 0xFFFD});
    // A low half with nothing before it and a high half with nothing after it each give one
    // replacement; the 'A' between them survives.
    Bytes loneLowThenHigh = {0xDC, 0x00, 0x00, 0x41, 0xD8, 0x3D};
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(loneLowThenHigh.data(), 3), bad);
    // A pair cut by the read width is not half-decoded.
    Bytes pair = {0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00};
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(pair.data(), 2), text({'A', 0xFFFD}));
    EXPECT_EQ(ruvo_unicode_charToStringUTF16BE(pair.data(), 3), text({'A', kGrin}));
}

TEST(Utf16BE, NoWriteWithoutRoom) {
    // Zero width, negative width and a null target all return 0, and the guard bytes must keep
    // their values.
    uint8_t guard[4] = {1, 2, 3, 4};
    EXPECT_EQ(ruvo_unicode_stringToCharUTF16BE(kMixed, guard, 0), 0);
    EXPECT_EQ(ruvo_unicode_stringToCharUTF16BE(kMixed, guard, -3), 0);
    EXPECT_EQ(ruvo_unicode_stringToCharUTF16BE(kMixed, nullptr, 4), 0);
    EXPECT_EQ(guard[0], 1);
    EXPECT_EQ(guard[3], 4);
}

TEST(Utf32BE, RoundTripsTruncatesAndPads) {
    Bytes field(4 * 7, 0xEE);
    EXPECT_EQ(ruvo_unicode_stringToCharUTF32BE(kMixed, field.data(), 7), 5);
    const Bytes head = {0, 0, 0, 0x41, 0, 0, 0, 0xE9, 0, 0, 0x20, 0xAC, 0, 0x01, 0xF6, 0x00, 0, 0, 0, 0x7A};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), field.begin()));
    // Five characters of 4 bytes fill 20 of the 28 bytes; the other 8 are padding.
    EXPECT_TRUE(allZero(field.data() + 20, 8));
    EXPECT_EQ(ruvo_unicode_charToStringUTF32BE(field.data(), 7), kMixed);

    for (int width = 1; width <= 6; ++width) {
        for (bool terminate : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " terminate " << terminate);
            Bytes f(4 * size_t(width), 0xEE);
            const int room = terminate ? width - 1 : width;
            // Each character is one unit here, so there are no pairs to keep whole: width 5 with a
            // terminator gives 4 characters, width 1 gives none.
            const int expect = std::min(room, 5);
            EXPECT_EQ(ruvo_unicode_stringToCharUTF32BE(kMixed, f.data(), width, terminate), expect);
            EXPECT_TRUE(allZero(f.data() + 4 * expect, f.size() - 4 * size_t(expect)));
            EXPECT_EQ(ruvo_unicode_charToStringUTF32BE(f.data(), width), kMixed.substr(0, size_t(expect)));
        }
    }
}

TEST(Utf32BE, ValuesNoCharacterHasBecomeReplacements) {
    // In order: 0x110000, one past the last code point, then the surrogate 0xD800, then
    // 0xFFFFFFFF. Each costs one replacement, and reading goes on to the 'A'.
    Bytes field = {0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x41};
    EXPECT_EQ(ruvo_unicode_charToStringUTF32BE(field.data(), 4), text({0xFFFD, 0xFFFD, 0xFFFD, 'A'}));
}

TEST(Utf8, TruncationNeverCutsASequence) {
    // 'A' 1 byte, e-acute 2, euro 3, grin 4, 'z' 1: 11 bytes.
    const std::string full = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const int ends[] = {0, 1, 3, 6, 10, 11};  // byte counts at character ends
    for (int size = 1; size <= 14; ++size) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        std::vector<char> buffer(size_t(size), '\x55');
        int expect = 0;
        // One byte is kept for the terminator. Size 10 leaves 9, the grin would end at byte 10, so
        // the text stops at 6 and the last four bytes are zero.
        for (int e : ends)
            if (e <= size - 1) expect = e;
        EXPECT_EQ(ruvo_unicode_stringToCharUTF8(kMixed, buffer.data(), size), expect);
        EXPECT_EQ(std::string(buffer.data(), size_t(expect)), full.substr(0, size_t(expect)));
        EXPECT_TRUE(allZero(reinterpret_cast<uint8_t *>(buffer.data()) + expect, size_t(size - expect)));
    }
    char big[32];
    ruvo_unicode_stringToCharUTF8(kMixed, big, sizeof big);
    EXPECT_EQ(ruvo_unicode_charToStringUTF8(big), kMixed);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
    // Each rejected byte gives its own replacement, but a valid start that is cut short, like E2
    // 82, gives one for the whole piece. F4 90 is rejected because F4 allows second bytes only up
    // to 8F.
    struct Case {
        std::string bytes;
        wxString expect;
    } cases[] = {
        {"\xC0\x80x", text({0xFFFD, 0xFFFD, 'x'})},                    // overlong zero
        {"\xED\xA0\x80", text({0xFFFD, 0xFFFD, 0xFFFD})},              // encoded surrogate
        {"\xE2\x82x", text({0xFFFD, 'x'})},                            // cut sequence
        {"\xF5\x80\x80\x80", text({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // beyond U+10FFFF
        {"\xF4\x90\x80\x80", text({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"\x80\xBF", text({0xFFFD, 0xFFFD})},  // stray continuation bytes
        {"\xF0\x9F\x98\x80", text({kGrin})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ruvo_unicode_charToStringUTF8(c.bytes.c_str()), c.expect);
    }
    // A sequence cut by maxBytes is not read past the limit.
    const char euro[] = "\xE2\x82\xAC";
    EXPECT_EQ(ruvo_unicode_charToStringUTF8(euro, 2), text({0xFFFD}));
    EXPECT_EQ(ruvo_unicode_charToStringUTF8(nullptr), "");
}

TEST(Ascii, EightBitTextIsLatin1) {
    char buffer[6];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(ruvo_unicode_stringToCharASCII(kMixed, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "A\xE9??z");  // the euro and the grin have no 8-bit form
    // The size includes the terminator: 3 leaves room for two characters, and 1 leaves just the
    // zero.
    EXPECT_EQ(ruvo_unicode_stringToCharASCII(kMixed, buffer, 3), 2);
    EXPECT_EQ(std::memcmp(buffer, "A\xE9\0", 3), 0);
    EXPECT_EQ(ruvo_unicode_stringToCharASCII(kMixed, buffer, 1), 0);
    EXPECT_EQ(buffer[0], 0);

    EXPECT_EQ(ruvo_unicode_charToStringASCII("A\xE9z"), text({'A', 0xE9, 'z'}));
    EXPECT_EQ(ruvo_unicode_charToStringASCII("ABCDEF", 3), "ABC");
    EXPECT_EQ(ruvo_unicode_charToStringASCII(nullptr), "");
}

TEST(Utf16BEToAscii, ConvertsInPlaceBehindALittleEndianMark) {
    // "<?x>" as UTF-16LE with a byte-order mark, as a plug-in may hand over
    // its XML: started one byte behind the '<', the little-endian pairs read
    // as big-endian ones.
    Bytes text = {0xFF, 0xFE, '<', 0, '?', 0, 'x', 0, '>', 0, 0, 0};
    // From offset 3 the pairs read 0 '?', 0 'x', 0 '>', 0 0. Each two-byte unit shrinks to one
    // byte, so a forward pass never overwrites input it has yet to read. The results land right
    // behind the untouched '<' at offset 2.
    char *start = reinterpret_cast<char *>(text.data()) + 3;
    EXPECT_EQ(ruvo_unicode_utf16BEToASCII(start, -1, start, int(text.size()) - 3), 3);
    EXPECT_STREQ(reinterpret_cast<char *>(text.data()) + 2, "<?x>");
}

TEST(Utf16BEToAscii, BoundsAndNonLatinCharacters) {
    Bytes src = {0x00, 0x41, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0xE9, 0x00, 0x42};
    char dst[8];
    // Six units give five characters, because the surrogate pair becomes a single question mark.
    EXPECT_EQ(ruvo_unicode_utf16BEToASCII(src.data(), 6, dst, sizeof dst), 5);
    // The literal is split because a B straight after \xE9 would be read as another hex digit.
    EXPECT_STREQ(dst,
                 "A??\xE9"
                 "B");
    EXPECT_EQ(ruvo_unicode_utf16BEToASCII(src.data(), 6, dst, 3), 2);
    EXPECT_STREQ(dst, "A?");
    EXPECT_EQ(ruvo_unicode_utf16BEToASCII(src.data(), 1, dst, sizeof dst), 1);
    EXPECT_STREQ(dst, "A");
    // A null source still leaves a terminated, empty target.
    EXPECT_EQ(ruvo_unicode_utf16BEToASCII(nullptr, 4, dst, sizeof dst), 0);
    EXPECT_STREQ(dst, "");
}

}  // namespace
