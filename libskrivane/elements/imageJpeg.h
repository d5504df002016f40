// JPEG pictures decoded row by row with the system's JPEG library, so that
// a large picture's decoding reports as it goes and stops between two
// blocks of rows. The pixels are the toolkit's decoder's, byte for byte.
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

// Answer of decodeJpeg for a picture it leaves to the toolkit's decoder
// (four-channel colour).
constexpr int JPEG_LEFT_TO_TOOLKIT = -1;

// Decodes data (size bytes) into picture as 24-bit RGB: 1; 10 damaged; 27
// more than maxPixels; 11 no memory; 26 the watch stopped it (told the
// rows decoded as bytes of the file, between blocks of rows);
// JPEG_LEFT_TO_TOOLKIT. The picture is set only on success.
int decodeJpeg(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch);
