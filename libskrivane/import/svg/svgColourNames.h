// Colour keywords to their 0xRRGGBB values.
#pragma once

#include <cstddef>
#include <cstdint>

// true when name (length characters, any case) is a keyword.
bool lookupSVGColourName(const char *name, size_t length, uint32_t *rgb);
