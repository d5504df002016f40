/*
 * Reads a drawing as alternating group codes and values, from a block in memory or through a
 * window that slides over a FILE. The constructor settles once whether the data is binary or
 * ASCII; after that readGroupCode() and readValue() go in turn, since the code decides how the
 * value is laid out. refill() moves the bytes still needed to the front of the window, so
 * positions are held as offsets that it can adjust. Texts are handed out from the stream's own
 * buffers and are overwritten by later ones.
 */
#include "import/dxf/dxfStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "import/importHelpers.h"

namespace {
// Codes outside these ranges, such as 0 to 9, 100 or 1000, are texts. Being constexpr, it lets the
// table below be filled at compile time.
constexpr dxfValueType typeOfCode(int code) {
    if (code >= 10 && code <= 59) return DXF_VALUE_DOUBLE;
    if (code >= 60 && code <= 79) return DXF_VALUE_INT16;
    if (code >= 90 && code <= 99) return DXF_VALUE_INT32;
    if (code >= 110 && code <= 149) return DXF_VALUE_DOUBLE;
    if (code >= 160 && code <= 169) return DXF_VALUE_INT64;
    if (code >= 170 && code <= 179) return DXF_VALUE_INT16;
    if (code >= 210 && code <= 239) return DXF_VALUE_DOUBLE;
    if (code >= 270 && code <= 289) return DXF_VALUE_INT16;
    if (code >= 290 && code <= 299) return DXF_VALUE_BOOL;
    if (code >= 310 && code <= 319) return DXF_VALUE_BINARY;
    if (code >= 370 && code <= 389) return DXF_VALUE_INT16;
    if (code >= 400 && code <= 409) return DXF_VALUE_INT16;
    if (code >= 420 && code <= 459) return DXF_VALUE_INT32;
    if (code >= 460 && code <= 469) return DXF_VALUE_DOUBLE;
    if (code == 1004) return DXF_VALUE_BINARY;
    if (code >= 1010 && code <= 1059) return DXF_VALUE_DOUBLE;
    if (code >= 1060 && code <= 1070) return DXF_VALUE_INT16;
    if (code == 1071) return DXF_VALUE_INT32;
    return DXF_VALUE_STRING;
}

// Every group of a file asks for its type: looked up, not worked out.
struct codeTypes {
    // One past 1071, the highest code that is not a text; codes beyond the table, and negative
    // ones, are worked out by typeOfCode().
    static constexpr int COUNT = 1072;
    dxfValueType types[COUNT] = {};
    constexpr codeTypes() {
        for (int c = 0; c < COUNT; ++c) types[c] = typeOfCode(c);
    }
};
constexpr codeTypes CODE_TYPES;
}  // namespace

dxfValueType dxfGroupValueType(int code) {
    return code >= 0 && code < codeTypes::COUNT ? CODE_TYPES.types[code] : typeOfCode(code);
}

namespace {
const char SENTINEL[] = "AutoCAD Binary DXF";
constexpr size_t SENTINEL_LENGTH = sizeof SENTINEL - 1;
constexpr size_t BINARY_START = 22;  // sentinel, CR, LF, 0x1A, NUL

// Starts at the last byte, so 34 12 gives 0x1234 whatever the byte order of the machine.
uint64_t littleEndian(const uint8_t *p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

dxfInputStream::dxfInputStream(const uint8_t *d, size_t n) : data(d), size(n) {
    detectBinary();
}

dxfInputStream::dxfInputStream(FILE *f, size_t windowBytes) : data(nullptr), size(0), file(f) {
    // At least one byte, because refill() grows the window by doubling.
    window.resize(std::max<size_t>(windowBytes, 1));
    data = window.data();
    // detectBinary() looks only at bytes already in the window. A file too short to fill this much
    // is taken as ASCII.
    fillFor(BINARY_START + 2);
    detectBinary();
}

void dxfInputStream::detectBinary() {
    if (size >= BINARY_START + 2 && memcmp(data, SENTINEL, SENTINEL_LENGTH) == 0) {
        binary = true;
        pos = BINARY_START;
        // The first group is normally 0 with "SECTION": two-byte codes start 00 00, one-byte codes
        // 00 53, so the second byte tells them apart.
        twoByteCodes = data[BINARY_START + 1] == 0;
    }
}

// *keep is the offset of the first byte the caller still needs; what lies before it is dropped,
// and *keep and pos are shifted to match. False means that no new bytes arrived, and later calls
// then fail at once.
bool dxfInputStream::refill(size_t *keep) {
    if (!file) return false;
    if (watch && !watch(consumed + size, watchUser)) {
        stoppedByWatch = true;
        file = nullptr;
        return false;
    }
    // With 8 bytes held, *keep 5 and pos 7, three bytes move to the front, pos becomes 2 and *keep
    // 0.
    const size_t from = std::min(*keep, pos);
    const size_t kept = size - from;
    if (from > 0) {
        memmove(window.data(), window.data() + from, kept);
        consumed += from;
        pos -= from;
        *keep -= from;
    }
    // A window full of bytes still needed has to grow; otherwise fread would be asked for nothing
    // and its 0 taken for the end of the file.
    if (kept == window.size()) window.resize(window.size() * 2);
    const size_t got = fread(window.data() + kept, 1, window.size() - kept, file);
    data = window.data();
    size = kept + got;
    if (got == 0) {
        // A read error ends the data as the end of the file does: what
        // is missing then makes the document incomplete.
        file = nullptr;
        return false;
    }
    return true;
}

bool dxfInputStream::fillFor(size_t n) {
    size_t keep = pos;
    while (pos + n > size)
        if (!refill(&keep)) return false;
    return true;
}

bool dxfInputStream::asciiLineAtEdge(const char **begin, size_t *length) {
    if (!need(1)) return false;
    // An offset, not a pointer: refill() may move or reallocate the window, and it updates start
    // through its argument.
    size_t start = pos;
    for (;;) {
        while (pos < size && data[pos] != '\r' && data[pos] != '\n' && data[pos] != 0) ++pos;
        // The loop also stops at the end of the data, so a last line without an ending is still
        // returned.
        if (pos < size || !refill(&start)) break;
    }
    *length = pos - start;
    // LF, CR, CR LF and CR CR LF each end one line; the line's own bytes
    // stay in the window while the end is looked for.
    auto more = [&] { return pos < size || refill(&start); };
    if (pos < size && data[pos] == 0) {
        ++pos;
    } else if (pos < size && data[pos] == '\r') {
        while (more() && data[pos] == '\r') ++pos;
        if (more() && data[pos] == '\n') ++pos;
    } else if (pos < size) {
        ++pos;
    }
    *begin = reinterpret_cast<const char *>(data + start);
    ++lines;
    return true;
}

namespace {
// The line without leading and trailing blanks; false when it is empty or
// longer than a number may be.
bool numberText(const char **p, size_t *n) {
    while (*n && (**p == ' ' || **p == '\t')) ++*p, --*n;
    while (*n && ((*p)[*n - 1] == ' ' || (*p)[*n - 1] == '\t')) --*n;
    return *n > 0 && *n <= DXF_MAX_NUMBER_TEXT;
}
}  // namespace

bool dxfInputStream::asciiInteger(int64_t *out) {
    const char *s;
    size_t n;
    return asciiLine(&s, &n) && integerText(s, n, out);
}

// Reading stops at the first character that is no digit, so "12.0" gives 12. "0x1F" gives 31,
// while a lone sign or "0x" has no digit and fails.
bool dxfInputStream::integerText(const char *s, size_t n, int64_t *out) {
    if (!numberText(&s, &n)) return false;
    const char *last = s + n;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int base = 10;
    if (last - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // Leading zeros are decimal: "010" is ten, as every writer means it.
    uint64_t v = 0;
    int digits = 0;
    for (; s < last; ++s, ++digits) {
        int d;
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (base == 16 && *s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
        else if (base == 16 && *s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
        else break;
        if (v > (uint64_t(1) << 62)) return false;
        v = v * base + d;
    }
    if (digits == 0) return false;
    *out = negative ? -int64_t(v) : int64_t(v);
    return true;
}

bool dxfInputStream::asciiDouble(double *out) {
    const char *p;
    size_t n;
    if (!asciiLine(&p, &n) || !numberText(&p, &n)) return false;
    const char *end = nullptr;
    bool finite = true;
    const double v = parseNumberDotIn(p, p + n, &end, &finite);
    if (end == p) return false;
    // notFinite sets this failure apart from a line that holds no number.
    if (!finite || !std::isfinite(v)) {
        notFinite = 16;
        return false;
    }
    *out = v;
    return true;
}

bool dxfInputStream::readGroupCode(int *code) {
    if (hasPushed) {
        hasPushed = false;
        *code = pushedCode;
        return true;
    }
    if (binary) {
        if (twoByteCodes) {
            if (!need(2)) return false;
            *code = int(littleEndian(data + pos, 2));
            pos += 2;
            return true;
        }
        if (!need(1)) return false;
        // One byte holds codes up to 254; 255 announces a two-byte code after it: FF E8 03 is
        // 1000.
        const uint8_t b = data[pos++];
        if (b != 255) {
            *code = b;
            return true;
        }
        if (!need(2)) return false;
        *code = int(int16_t(littleEndian(data + pos, 2)));
        pos += 2;
        return true;
    }
    for (;;) {
        const char *p;
        size_t n;
        if (!asciiLine(&p, &n)) return false;
        // Codes are mostly a few digits after blanks: read here, the rest
        // (signs, hexadecimal, blanks after) by the general reader.
        size_t k = 0;
        while (k < n && p[k] == ' ') ++k;
        int quick = 0;
        const size_t first = k;
        while (k < n && k - first < 5 && unsigned(p[k] - '0') < 10) quick = quick * 10 + (p[k++] - '0');
        // "  10" ends here as 10, "+10" goes on below. So does 999, because the comment's own line
        // has to be skipped as well.
        if (k == n && k > first && quick <= 65535 && quick != 999) {
            *code = quick;
            return true;
        }
        int64_t v;
        if (!integerText(p, n, &v) || v < -32768 || v > 65535) return false;
        if (v != 999) {
            *code = int(v);
            return true;
        }
        if (!asciiLine(&p, &n)) return false;  // the comment itself
    }
}

bool dxfInputStream::readString(const char **out) {
    if (binary) {
        size_t start = pos;
        for (;;) {
            while (pos < size && data[pos] != 0) ++pos;
            if (pos < size || !refill(&start)) break;
        }
        // A text cut off before its NUL is refused, unlike a last ASCII line without an ending.
        if (pos >= size) return false;
        *out = keepText(reinterpret_cast<const char *>(data + start), pos - start);
        ++pos;
    } else {
        const char *p;
        size_t n;
        if (!asciiLine(&p, &n)) return false;
        while (n && (*p == ' ' || *p == '\t')) ++p, --n;
        *out = keepText(p, n);
    }
    return true;
}

// Copies the text out of the window, whose bytes a later read may move. Longer texts are cut to
// DXF_MAX_STRING, and the copy lasts until the next one.
const char *dxfInputStream::keepText(const char *p, size_t n) {
    n = std::min(n, DXF_MAX_STRING);
    memcpy(text, p, n);
    text[n] = 0;
    return text;
}

bool dxfInputStream::readValue(int code, dxfValue *out) {
    const dxfValueType type = dxfGroupValueType(code);
    // Members that the type does not use keep these defaults, so text is not left null.
    out->text = "";
    out->d = 0;
    out->i = 0;
    if (type == DXF_VALUE_STRING) return readString(&out->text);
    if (!binary) {
        if (type == DXF_VALUE_BINARY) return readString(&out->text);
        if (type == DXF_VALUE_DOUBLE) return asciiDouble(&out->d);
        if (!asciiInteger(&out->i)) return false;
        // A 16-bit group out of range is refused, not wrapped: 40000 fails here.
        if (type == DXF_VALUE_INT16 && (out->i < -32768 || out->i > 32767)) return false;
        out->d = double(out->i);
        return true;
    }
    int bytes = 0;
    switch (type) {
        case DXF_VALUE_DOUBLE: bytes = 8; break;
        case DXF_VALUE_INT16: bytes = 2; break;
        case DXF_VALUE_INT32: bytes = 4; break;
        case DXF_VALUE_INT64: bytes = 8; break;
        case DXF_VALUE_BOOL: bytes = 1; break;
        // A count byte, then that many bytes: 02 0A FF becomes "0AFF".
        case DXF_VALUE_BINARY: {
            // Given out as the hexadecimal text an ASCII file holds.
            if (!need(1) || !need(1 + size_t(data[pos]))) return false;
            const size_t n = data[pos];
            static const char digits[] = "0123456789ABCDEF";
            buffer.clear();
            for (size_t k = 0; k < n; ++k) {
                buffer += digits[data[pos + 1 + k] >> 4];
                buffer += digits[data[pos + 1 + k] & 15];
            }
            pos += 1 + n;
            out->text = buffer.c_str();
            return true;
        }
        default: return false;
    }
    if (!need(size_t(bytes))) return false;
    const uint64_t raw = littleEndian(data + pos, bytes);
    pos += size_t(bytes);
    if (type == DXF_VALUE_DOUBLE) {
        // The eight bytes are the number's bit pattern, so they are copied and not converted.
        double v;
        memcpy(&v, &raw, sizeof v);
        if (!std::isfinite(v)) {
            notFinite = 16;
            return false;
        }
        out->d = v;
        return true;
    }
    // The casts carry the sign: FF FF is -1 as two bytes, while a one-byte flag stays within 0 to
    // 255.
    if (bytes == 2) out->i = int16_t(raw);
    else if (bytes == 4) out->i = int32_t(raw);
    else if (bytes == 1) out->i = raw;
    else out->i = int64_t(raw);
    out->d = double(out->i);
    return true;
}
