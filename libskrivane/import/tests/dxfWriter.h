// Small drawing-exchange files written by the tests: group lists written as
// ASCII or binary (one- or two-byte group codes).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "import/dxf/dxfStream.h"

namespace dxftest {

// The value is text for every code; binary() converts it by the code's type, so a numeric code
// needs text that parses as a number.
struct group {
    int code;
    std::string value;
};
using groups = std::vector<group>;

inline std::string ascii(const groups &g, const char *lineEnd = "\n") {
    std::string out;
    for (const group &x : g) out += std::to_string(x.code) + lineEnd + x.value + lineEnd;
    return out;
}

// Shifting puts the low byte first on any machine: 0x1234 in two bytes becomes 34 12.
inline void little(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

inline std::string binary(const groups &g, bool twoByteCodes) {
    // The length 21 covers the text, CR, LF and 0x1a; the closing zero byte is added separately,
    // which makes 22.
    std::string out("AutoCAD Binary DXF\r\n\x1a", 21);
    out += '\0';
    for (const group &x : g) {
        if (twoByteCodes) little(out, uint64_t(x.code), 2);
        else if (x.code < 255) out += char(x.code);
        else {
            // In the one-byte form 255 announces a two-byte code, so 1000 is written as ff e8 03,
            // and 255 itself takes this way too.
            out += char(255);
            little(out, uint64_t(x.code), 2);
        }
        // The file does not store a value's type, so it is derived from the code with the import's
        // own function, which keeps writer and reader in step.
        switch (dxfGroupValueType(x.code)) {
            case DXF_VALUE_DOUBLE: {
                const double d = std::stod(x.value);
                uint64_t raw;
                memcpy(&raw, &d, 8);
                little(out, raw, 8);
                break;
            }
            // Negative numbers survive the unsigned cast because the low bytes keep their two's
            // complement form: -2 becomes fe ff.
            case DXF_VALUE_INT16: little(out, uint64_t(std::stoll(x.value)), 2); break;
            case DXF_VALUE_INT32: little(out, uint64_t(std::stoll(x.value)), 4); break;
            case DXF_VALUE_INT64: little(out, uint64_t(std::stoll(x.value)), 8); break;
            case DXF_VALUE_BOOL: out += char(std::stoi(x.value)); break;
            case DXF_VALUE_BINARY:
                // The length has one byte, so a chunk holds at most 255 bytes.
                out += char(x.value.size());
                out += x.value;
                break;
            default:
                out += x.value;
                // The zero ends the string, so the value must not contain one.
                out += '\0';
        }
    }
    return out;
}

// A whole file: header, optional blocks, entities, EOF.
inline groups drawing(const groups &entities, const groups &blocks = {}, const char *version = "AC1009") {
    groups g{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}, {0, "ENDSEC"}};
    // Without blocks the whole section is left out, not written empty.
    if (!blocks.empty()) {
        g.insert(g.end(), {{0, "SECTION"}, {2, "BLOCKS"}});
        g.insert(g.end(), blocks.begin(), blocks.end());
        g.push_back({0, "ENDSEC"});
    }
    g.insert(g.end(), {{0, "SECTION"}, {2, "ENTITIES"}});
    g.insert(g.end(), entities.begin(), entities.end());
    g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return g;
}

// std::to_string gives six decimals, so finer differences between coordinates are lost.
inline groups line(double x0, double y0, double x1, double y1, const char *layer = "0") {
    return {{0, "LINE"},
            {8, layer},
            {10, std::to_string(x0)},
            {20, std::to_string(y0)},
            {30, "0"},
            {11, std::to_string(x1)},
            {21, std::to_string(y1)},
            {31, "0"}};
}

// Taking a by value leaves the caller's list unchanged and lets several entities be chained into
// one list.
inline groups operator+(groups a, const groups &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace dxftest
