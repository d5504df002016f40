// JPEG pictures decoded with the system's JPEG library, so that a large
// picture's decoding reports as it goes and stops where it is told: while
// the library takes in the scans of a progressive picture, and between two
// blocks of rows. The pixels are the toolkit's decoder's, byte for byte,
// four-channel colour (CMYK and YCCK) included.
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

// Decodes data (size bytes) into picture as 24-bit RGB: 1; 10 damaged, or
// far too few bytes for the blocks the header states; 27 more than
// maxPixels; 11 no memory; 26 the watch stopped it (told bytes of the
// file: how far the library has read while it takes in the scans of a
// picture in several scans, then the rows decoded). The picture is set
// only on success.
int decodeJpeg(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch);
