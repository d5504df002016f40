// GIF pictures, read here rather than by the toolkit, whose decoder ran
// past its buffers on damaged files. Only the first frame is read (an
// animation shows its first picture); every size and code is checked.
#pragma once

#include <wx/image.h>

#include <cstddef>
#include <cstdint>

#include "elements/imageFile.h"

// The logical screen's width and height from a GIF header; false when the
// data is no GIF87a/GIF89a header or is cut short.
bool probeGif(const uint8_t *data, size_t size, int64_t *width, int64_t *height);

// Decodes the first frame onto the logical screen (background colour
// around it) as 24-bit RGB: 1; 25 no GIF header, 27 more than maxPixels
// pixels, 10 the data is cut short, a frame lies outside the screen, has no
// colour table or an LZW code is not yet in the table; 26 the watch
// stopped it (told, while the frame's codes are unpacked, how far into the
// file they have come). The picture is set only on success.
int decodeGif(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels,
              const imageDecodeWatch &watch = nullptr);
