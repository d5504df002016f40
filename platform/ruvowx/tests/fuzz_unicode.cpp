// Hostile bytes through every reader: no read past the given bounds, and
// what was read survives a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ruvo_unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    // Exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> in(data, data + size);
    const char *bytes = reinterpret_cast<const char *>(in.data());
    const int n = int(size);

    const wxString utf8 = ruvo_unicode_charToStringUTF8(bytes, n);
    std::vector<char> out8(4 * size + 1);
    ruvo_unicode_stringToCharUTF8(utf8, out8.data(), int(out8.size()));
    if (ruvo_unicode_charToStringUTF8(out8.data()) != utf8) std::abort();

    // Decoded UTF-16 never needs more units than it was read from.
    const wxString utf16 = ruvo_unicode_charToStringUTF16BE(in.data(), n / 2);
    std::vector<uint8_t> out16(2 * size_t(n / 2) + 2);
    ruvo_unicode_stringToCharUTF16BE(utf16, out16.data(), n / 2 + 1);
    if (ruvo_unicode_charToStringUTF16BE(out16.data(), n / 2 + 1) != utf16) std::abort();

    const wxString utf32 = ruvo_unicode_charToStringUTF32BE(in.data(), n / 4);
    std::vector<uint8_t> out32(4 * size_t(n / 4) + 4);
    ruvo_unicode_stringToCharUTF32BE(utf32, out32.data(), n / 4 + 1);
    if (ruvo_unicode_charToStringUTF32BE(out32.data(), n / 4 + 1) != utf32) std::abort();

    const wxString ascii = ruvo_unicode_charToStringASCII(bytes, n);
    std::vector<char> outA(size + 1);
    ruvo_unicode_stringToCharASCII(ascii, outA.data(), int(outA.size()));
    if (ruvo_unicode_charToStringASCII(outA.data()) != ascii) std::abort();

    if (size > 0) {
        std::vector<uint8_t> place(in);  // in place, as the plug-in XML is converted
        ruvo_unicode_utf16BEToASCII(place.data(), n / 2, reinterpret_cast<char *>(place.data()), n);
    }
    return 0;
}
