// Fixtures for the correction-table tests: a temporary folder, file
// builders for the little-endian foreign formats, tables on the heap.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drvx/drvx_corr.h"
#include "skrvtest/paths.h"

namespace corrtest {

using Bytes = std::vector<uint8_t>;

// A fresh folder for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name into its argument, so it gets a mutable copy of the
        // template with a closing NUL; the six X at the end are the part it replaces.
        std::string tmpl = skrvtest::outDir("drvx_corr") + "/t-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // An empty path_ records that no folder was made, and the destructor then removes nothing.
        path_ = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempDir() {
        // The overload with an error code does not report a failed removal by throwing, which
        // inside a destructor would end the whole test run.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

inline void writeFile(const std::string &path, const Bytes &data) {
    // Truncation matters because tests write one name several times: a shorter file must not keep
    // the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

inline void writeText(const std::string &path, const std::string &text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends little-endian fields.
struct Le {
    Bytes b;
    Le &u16(uint16_t v) {
        // Shifts fix the byte order whatever the host's is: 0x1234 is appended as 34 12.
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    // The cast keeps the two's complement bits, so -3 is appended as FD FF.
    Le &i16(int16_t v) { return u16(uint16_t(v)); }
    Le &u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Le &f32(float v) {
        uint32_t bits;
        // The bit pattern is copied, not the value converted: 1.0f becomes 0x3F800000 and is
        // appended as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Le &f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) b.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    Le &text(const std::string &s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Le &zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// Reads four bytes, high byte first. Each byte is widened before its shift, since a plain uint8_t
// would become a signed int and << 24 could reach its sign bit. The caller must see to it that at
// + 3 lies inside b.
inline uint32_t be32(const Bytes &b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

inline std::unique_ptr<corrTable65> newTable() { return std::make_unique<corrTable65>(); }

// Gives -32767.5 for 0, 0 for 32 and 32767.5 for 64, in steps of 1023.984375.
inline double neutral(int i) { return (i - 32) / 64.0 * 65535.0; }

// True when x, y and z of every node are those of the neutral grid.
inline ::testing::AssertionResult isNeutral(const corrTable65 &t) {
    // The comparison is exact and leaves w out; the first node that differs ends the search and is
    // named in the message.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const corrNode &n = t.node[r][c];
            if (n.x != neutral(c) || n.y != neutral(r) || n.z != 0)
                return ::testing::AssertionFailure()
                       << "node (" << r << ", " << c << ") = (" << n.x << ", " << n.y << ", " << n.z << ")";
        }
    return ::testing::AssertionSuccess();
}

// A table whose every value differs from neutral, with w set to mark it.
inline void fillNoise(corrTable65 &t, double w = 7.0) {
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) t.node[r][c] = {r * 100.0 + c + 0.25, -r - c * 3.0 - 0.5, 11.0 * r - c, w};
}

}  // namespace corrtest
