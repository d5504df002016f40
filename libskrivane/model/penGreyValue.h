// The grey-value curve of a pen: what a grey value of a raster image becomes.
#pragma once

#include <cstdint>

struct penData;

// Interpolates the pen's seven curve points (grey 0, 42.5 ... 255, tenths of
// the output unit); grey values outside 0..255 take the nearest end.
int32_t mapGreyValue(const penData &pen, double grey);
