// Reads back the 8-bit RGB PNGs the simulated scanner writes (no other
// kind), for the tests that check what was marked.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace simpng {

inline uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// False for anything but a well-formed 8-bit RGB PNG with filter 0 rows.
inline bool readPng(const std::filesystem::path &path, int &w, int &h, std::vector<uint8_t> &rgb) {
    // A file that cannot be opened leaves the vector empty and fails the size check.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    std::vector<uint8_t> idat;
    w = h = 0;
    // 12 bytes are the least a chunk takes: length, type and CRC around an empty body.
    for (size_t pos = 8; pos + 12 <= file.size();) {
        uint32_t len = be32(&file[pos]);
        std::string type(reinterpret_cast<char *>(&file[pos + 4]), 4);
        if (pos + 12 + len > file.size()) return false;
        const uint8_t *body = &file[pos + 8];
        // The CRC covers the four type bytes as well as the body, but not the length.
        if (crc32(crc32(0, nullptr, 0), &file[pos + 4], len + 4) != be32(body + len)) return false;
        if (type == "IHDR") {
            w = int(be32(body));
            h = int(be32(body + 4));
            if (body[8] != 8 || body[9] != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks, so their bodies are
            // joined before unpacking.
            idat.insert(idat.end(), body, body + len);
        }
        pos += 12 + len;
    }
    // Still 0 when no IHDR was met.
    if (w == 0) return false;
    std::vector<uint8_t> raw(size_t(h) * (size_t(w) * 3 + 1));
    uLongf rawSize = raw.size();
    // rawSize goes in as the room available and comes back as the bytes unpacked, so a picture
    // with too few rows is refused too.
    if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size()) return false;
    rgb.clear();
    // Each row is one filter byte and w * 3 colour bytes; only the colours are copied, so rgb ends
    // up without gaps.
    for (int y = 0; y < h; ++y) {
        if (raw[size_t(y) * (size_t(w) * 3 + 1)] != 0) return false;
        const uint8_t *row = &raw[size_t(y) * (size_t(w) * 3 + 1) + 1];
        rgb.insert(rgb.end(), row, row + size_t(w) * 3);
    }
    return true;
}

}  // namespace simpng
