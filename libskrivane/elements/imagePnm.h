// Portable any-map pictures (P1 to P6), read here rather than by the
// toolkit: its reader trusts the header and divides by a sample maximum it
// can read as 0. Every size is checked before pixels are allocated.
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

// Width and height from a PNM header; false when the data is no PNM header,
// a number is missing or out of range, or the sample maximum is not 1-65535.
bool probePnm(const uint8_t *data, size_t size, int64_t *width, int64_t *height);

// Decodes a PNM picture as 24-bit RGB: 1; 25 no PNM header, 27 more than
// maxPixels pixels, 10 the samples are cut short or are no numbers; 26 the
// watch stopped it (told, between blocks of samples, how far into the file
// they have been read). The picture is set only on success.
int decodePnm(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels,
              const imageDecodeWatch &watch = nullptr);
