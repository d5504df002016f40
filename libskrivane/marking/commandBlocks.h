// Building and reading the type-7 command blocks (layouts in ruvo_device.h).
// Blocks are platform blocks: allocated zero-filled, released with
// ruvo_util_release_bin_data by whoever allocated them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "ruvo_device.h"

// Millimetres to the micrometres of a block: x 1000, rounded half away from
// zero, limited to the int32 range (NaN gives 0). Inline: every point of a
// vector block takes three.
inline int32_t toMicrometres(double mm) {
    const double um = mm * 1000.0;
    // Well inside the range, rounding half away from zero is a truncation of
    // the magnitude moved by a half: the same values as the floor below,
    // without its call.
    constexpr double kPlain = 2147483647.0;
    if (um >= 0) {
        const double h = um + 0.5;
        if (h < kPlain) return int32_t(h);
    } else if (um < 0) {
        const double h = -um + 0.5;
        if (h < kPlain) return -int32_t(h);
    }
    if (std::isnan(um)) return 0;
    const double r = um < 0 ? -std::floor(-um + 0.5) : std::floor(um + 0.5);
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// A type-7 block of dataSize data bytes with the three parameters stored
// big-endian; null when it cannot be allocated.
ruvoBinHead *allocStructBlock(int subtype, int32_t dataSize, uint32_t param1 = 0, uint32_t param2 = 0,
                              uint32_t param3 = 0);
// Parameter 1..3 of a type 6 or 7 block (big-endian); 0 for another index.
uint32_t getBlockParam(const ruvoBinHead *block, int index);
void setBlockParam(ruvoBinHead *block, int index, uint32_t value);

// A vector block (RUVO_BIN_SUBTYPE_STRUCT_CTRL) for count points with the
// flags word, the laser byte and param1; its data size is
// RUVO_CTRL_DATA_SIZE(count). Null without memory or for more than 65535
// points.
ruvoBinHead *allocVectorBlock(unsigned count, uint32_t flags, bool laserOn, uint32_t param1);
// Stores point i (millimetres) of a vector block; false when i is beyond
// its count.
bool setVectorPoint(ruvoBinHead *block, unsigned i, double x, double y, double z);

// Whether a block that came from a plug-in holds at least needed data bytes
// (a negative size never does).
bool blockHasData(const ruvoBinHead *block, int32_t needed);
