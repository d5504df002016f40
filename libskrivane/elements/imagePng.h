// PNG pictures without transparency decoded with the system's PNG library
// straight into the picture's own RGB pixels, row by row: the toolkit's
// decoder holds the whole picture twice (its rows, then the picture) and
// copies it across, which for the largest picture accepted is hundreds of
// megabytes and seconds more. The pixels are the toolkit's decoder's, byte
// for byte (palette, grey and 16-bit samples as it expands them).
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

// The picture is one this decoder takes: a PNG whose colour type has no
// alpha channel and that has no transparency chunk before its pixels.
// Pictures with transparency stay with the toolkit's decoder, which turns
// their transparent pixels into a mask colour.
bool pngDecodesHere(const uint8_t *data, size_t size);

// Decodes data (size bytes) into picture as 24-bit RGB: 1; 10 damaged or
// cut short; 27 more than maxPixels; 11 no memory; 26 the watch stopped it
// (told bytes of the file in proportion to the rows decoded). The picture
// is set only on success.
int decodePng(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch);
