// Building and reading the type-7 command blocks (layouts in ruvo_device.h).
// Blocks are platform blocks: allocated zero-filled, released with
// ruvo_util_release_bin_data by whoever allocated them.
#pragma once

#include <cstdint>

#include "ruvo_device.h"

// Millimetres to the micrometres of a block: x 1000, rounded half away from
// zero, limited to the int32 range (NaN gives 0).
int32_t toMicrometres(double mm);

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
