/*
 * Converts between wxString and byte buffers holding single-byte text, UTF-8, or big-endian UTF-16
 * and UTF-32. The readers first let unitCount find the length, then decode that many units, so a
 * zero unit ends the text early. The writers pass each character through codePoint, stop when the
 * next one does not fit, and zero the rest of the buffer. They return the units written, without
 * those zeros. What cannot be represented becomes U+FFFD, or '?' in single-byte output.
 */
#include <cstdint>
#include <cstring>

#include "ruvo_unicode.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A wxString holds code points; one that no encoding can carry (a stray
// surrogate or a value beyond U+10FFFF) is written as U+FFFD.
char32_t codePoint(const wxUniChar &ch) {
    char32_t c = static_cast<char32_t>(ch.GetValue());
    return (isSurrogate(c) || c > 0x10FFFF) ? kReplacement : c;
}

void append(wxString &out, char32_t c) { out.append(1, wxUniChar(static_cast<unsigned>(c))); }

// Put together from single bytes, so neither the byte order of the machine nor the alignment of p
// matters.
uint16_t get16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

void put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Bytes of c in UTF-8 into b (4 bytes room); returns the count.
int encodeUtf8(char32_t c, uint8_t *b) {
    // There is no check for surrogates or too large values here: c must come from codePoint.
    // U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
    if (c < 0x80) {
        b[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        b[0] = uint8_t(0xC0 | (c >> 6));
        b[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        b[0] = uint8_t(0xE0 | (c >> 12));
        b[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        b[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    b[0] = uint8_t(0xF0 | (c >> 18));
    b[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    b[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    b[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}

// Decodes one UTF-8 character from s[0 .. n). A malformed sequence yields
// U+FFFD and consumes its longest valid prefix (at least one byte), so that
// the bytes after it are read again as a fresh start.
char32_t decodeUtf8(const uint8_t *s, size_t n, size_t *used) {
    // Read without a look at n, so callers must pass at least one byte.
    uint8_t b0 = s[0];
    *used = 1;
    if (b0 < 0x80) return b0;
    int len;
    char32_t c;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of characters below
    // 0x80; like a stray continuation byte they end in the last branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 1; i < len; ++i) {
        if (size_t(i) >= n) return kReplacement;
        uint8_t b = s[i];
        // The narrowed range applies to the second byte only. For E2 82 41 the third byte fails
        // while used is 2: one U+FFFD comes out and 41 is read next as 'A'.
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (b & 0x3F);
        *used = size_t(i) + 1;
    }
    return c;
}

// Number of units of unitSize bytes before the first zero unit, at most max
// (max < 0: no limit).
size_t unitCount(const uint8_t *p, int unitSize, int max) {
    size_t n = 0;
    // The limit is tested before the unit is read, so a max of 0 reads nothing. With a negative
    // max only a zero unit ends the loop, and the caller must be sure there is one.
    while (max < 0 || n < size_t(max)) {
        const uint8_t *u = p + n * size_t(unitSize);
        bool zero = true;
        for (int k = 0; k < unitSize; ++k) zero = zero && u[k] == 0;
        if (zero) break;
        ++n;
    }
    return n;
}

}  // namespace

wxString ruvo_unicode_charToStringASCII(const char *text, int maxBytes) {
    wxString out;
    if (!text) return out;
    size_t n = unitCount(reinterpret_cast<const uint8_t *>(text), 1, maxBytes);
    out.reserve(n);
    // Each byte becomes the code point of the same value, so E9 is U+00E9; the cast keeps bytes
    // from 0x80 up from turning negative where char is signed.
    for (size_t i = 0; i < n; ++i) append(out, static_cast<uint8_t>(text[i]));
    return out;
}

int ruvo_unicode_stringToCharASCII(const wxString &text, char *buffer, int size) {
    if (!buffer || size < 1) return 0;
    int n = 0;
    // One byte is held back for the terminator, so the memset below has at least one byte to
    // clear.
    for (auto it = text.begin(); it != text.end() && n < size - 1; ++it) {
        char32_t c = codePoint(*it);
        buffer[n++] = c <= 0xFF ? char(uint8_t(c)) : '?';
    }
    std::memset(buffer + n, 0, size_t(size - n));
    return n;
}

wxString ruvo_unicode_charToStringUTF8(const char *text, int maxBytes) {
    wxString out;
    if (!text) return out;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(text);
    size_t n = unitCount(s, 1, maxBytes);
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        size_t used;
        // The decoder gets only the bytes that are left, so a sequence cut off by maxBytes gives
        // U+FFFD instead of a read beyond it. It uses at least one byte, which keeps the loop
        // moving.
        append(out, decodeUtf8(s + i, n - i, &used));
        i += used;
    }
    return out;
}

int ruvo_unicode_stringToCharUTF8(const wxString &text, char *buffer, int size) {
    if (!buffer || size < 1) return 0;
    int n = 0;
    for (auto it = text.begin(); it != text.end(); ++it) {
        uint8_t b[4];
        int len = encodeUtf8(codePoint(*it), b);
        // Stopping, rather than skipping to a shorter character, keeps the output an unbroken
        // beginning of the text.
        if (n + len > size - 1) break;  // whole sequences only
        std::memcpy(buffer + n, b, size_t(len));
        n += len;
    }
    std::memset(buffer + n, 0, size_t(size - n));
    return n;
}

wxString ruvo_unicode_charToStringUTF16BE(const void *field, int maxChars) {
    wxString out;
    if (!field) return out;
    const uint8_t *p = static_cast<const uint8_t *>(field);
    size_t n = unitCount(p, 2, maxChars);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t u = get16(p + 2 * i);
        // A high surrogate in the last unit has no partner to read. If the next unit is no low
        // surrogate, this one becomes U+FFFD and the next is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            char32_t v = get16(p + 2 * i + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
                append(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        append(out, isSurrogate(u) ? kReplacement : u);
    }
    return out;
}

int ruvo_unicode_stringToCharUTF16BE(const wxString &text, void *field, int fieldChars, bool terminate) {
    if (!field || fieldChars < 1) return 0;
    uint8_t *p = static_cast<uint8_t *>(field);
    // Without terminate the text may fill the whole field and leave no zero unit, so a reader then
    // has to be given the field's length.
    const int room = terminate ? fieldChars - 1 : fieldChars;
    int n = 0;
    for (auto it = text.begin(); it != text.end(); ++it) {
        char32_t c = codePoint(*it);
        if (c >= 0x10000) {
            if (n + 2 > room) break;  // a pair is written whole or not at all
            // The reverse of the reader's sum: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and lower ten bits 0x200 give DE00.
            c -= 0x10000;
            put16(p + 2 * n, uint16_t(0xD800 + (c >> 10)));
            put16(p + 2 * n + 2, uint16_t(0xDC00 + (c & 0x3FF)));
            n += 2;
        } else {
            if (n + 1 > room) break;
            put16(p + 2 * n, uint16_t(c));
            n += 1;
        }
    }
    std::memset(p + 2 * n, 0, size_t(2 * (fieldChars - n)));
    return n;
}

wxString ruvo_unicode_charToStringUTF32BE(const void *field, int maxChars) {
    wxString out;
    if (!field) return out;
    const uint8_t *p = static_cast<const uint8_t *>(field);
    size_t n = unitCount(p, 4, maxChars);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *u = p + 4 * i;
        // Widened before the shift: a plain uint8_t would be shifted as a signed int, which a top
        // byte of 0x80 or more overflows.
        char32_t c = (char32_t(u[0]) << 24) | (char32_t(u[1]) << 16) | (char32_t(u[2]) << 8) | u[3];
        append(out, (isSurrogate(c) || c > 0x10FFFF) ? kReplacement : c);
    }
    return out;
}

int ruvo_unicode_stringToCharUTF32BE(const wxString &text, void *field, int fieldChars, bool terminate) {
    if (!field || fieldChars < 1) return 0;
    uint8_t *p = static_cast<uint8_t *>(field);
    const int room = terminate ? fieldChars - 1 : fieldChars;
    int n = 0;
    for (auto it = text.begin(); it != text.end() && n < room; ++it, ++n) {
        char32_t c = codePoint(*it);
        // Upper half first, so U+1F600 is stored as 00 01 F6 00.
        put16(p + 4 * n, uint16_t(c >> 16));
        put16(p + 4 * n + 2, uint16_t(c));
    }
    std::memset(p + 4 * n, 0, size_t(4 * (fieldChars - n)));
    return n;
}

int ruvo_unicode_utf16BEToASCII(const void *src, int srcChars, char *dst, int dstSize) {
    if (!dst || dstSize < 1) return 0;
    int n = 0;
    if (src) {
        // Byte k of dst is written only after unit k of src (bytes 2k and
        // 2k + 1) has been read, so dst may be src itself.
        const uint8_t *p = static_cast<const uint8_t *>(src);
        // A negative srcChars sets no limit; then only a zero unit or a full dst ends the loop.
        auto inRange = [srcChars](size_t i) { return srcChars < 0 || i < size_t(srcChars); };
        for (size_t i = 0; inRange(i) && n < dstSize - 1; ++i) {
            char32_t u = get16(p + 2 * i);
            if (u == 0) break;
            if (u >= 0xD800 && u <= 0xDBFF && inRange(i + 1)) {
                char32_t v = get16(p + 2 * i + 2);
                // Only the index moves on; u is still the high surrogate, so the line below writes
                // '?' for the pair.
                if (v >= 0xDC00 && v <= 0xDFFF) ++i;  // one character, one '?'
            }
            dst[n++] = u <= 0xFF ? char(uint8_t(u)) : '?';
        }
    }
    // When dst is src, this also wipes what is left of the source within dstSize. As n stays below
    // dstSize, the result is terminated, also for a null src.
    std::memset(dst + n, 0, size_t(dstSize - n));
    return n;
}
