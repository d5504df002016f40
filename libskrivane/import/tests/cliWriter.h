// A small writer of CLI files for the tests: text headers and binary
// records as layer programs write them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace clitest {

// Calls append to bytes in the order they are made, without padding and in the machine's own byte
// order.
struct binaryWriter {
    std::string bytes;
    void u16(uint16_t v) { bytes.append(reinterpret_cast<const char *>(&v), 2); }
    void i32(int32_t v) { bytes.append(reinterpret_cast<const char *>(&v), 4); }
    void f32(float v) { bytes.append(reinterpret_cast<const char *>(&v), 4); }
    void layer(float z) {
        u16(127);
        f32(z);
    }
    // Three points take 38 bytes: 2 for the code, 12 for the three integers and 24 for the
    // coordinates.
    void polyline(const std::vector<std::pair<float, float>> &pts) {
        u16(130);
        i32(1);
        i32(0);
        i32(int32_t(pts.size()));
        for (auto &p : pts) {
            f32(p.first);
            f32(p.second);
        }
    }
    // Two consecutive points make one hatch, so pts needs an even count: four points are written
    // as a count of 2 and eight floats.
    void hatches(const std::vector<std::pair<float, float>> &pts) {
        u16(132);
        i32(1);
        i32(int32_t(pts.size() / 2));
        for (auto &p : pts) {
            f32(p.first);
            f32(p.second);
        }
    }
    void shortPolyline(const std::vector<std::pair<int16_t, int16_t>> &pts) {
        u16(129);
        u16(1);
        u16(0);
        u16(uint16_t(pts.size()));
        for (auto &p : pts) {
            // The cast keeps the bit pattern, so -1 is written as ff ff.
            u16(uint16_t(p.first));
            u16(uint16_t(p.second));
        }
    }
};

// No line end follows the last keyword, as the binary records start at the very next byte.
inline std::string binaryHeader(const char *units, int layers) {
    return std::string("$$HEADERSTART\n$$BINARY\n$$UNITS/") + units + "\n$$LAYERS/" + std::to_string(layers) +
           "\n$$HEADEREND";
}

}  // namespace clitest
