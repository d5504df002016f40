// Pictures from files for the image elements. A picture file comes from
// outside: its size is read from its header and checked before any pixel is
// decoded, so that a hostile header cannot ask for gigabytes.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// The largest picture accepted, in pixels, and the largest file read.
constexpr int64_t IMAGE_FILE_MAX_PIXELS = int64_t(1) << 26;
constexpr size_t IMAGE_FILE_MAX_BYTES = size_t(256) << 20;

// The format and size a picture file's header states; false when the
// header is not one of PNG, JPEG, BMP, TIFF, PNM and GIF or is cut short, or is
// laid out in a way the decoders misread.
bool probeImageHeader(const uint8_t *data, size_t size, wxBitmapType *type, int64_t *width, int64_t *height);

// Told how far into the file the decoding has come (bytes of the file's
// size: before the decoding, now and then while the decoder reads, and
// when the pixels are there); false stops the decoding.
typedef std::function<bool(uint64_t done, uint64_t total)> imageDecodeWatch;
// Bytes of the file a decoder reads between two reports to its watch.
constexpr uint64_t IMAGE_DECODE_REPORT_BYTES = uint64_t(64) << 10;

// Loads a picture as 24-bit RGB: 1; 19 the file cannot be opened or is no
// regular file, 21 it cannot be read or is damaged (a PNG chunk that runs past the end),
// 25 not a known picture format, 27 too large, 10 the pixels cannot be decoded,
// 26 the watch stopped the decoding (the picture is then left as it was).
int loadImageFile(const wxString &path, wxImage &picture, const imageDecodeWatch &watch = nullptr,
                  int64_t maxPixels = IMAGE_FILE_MAX_PIXELS);
// The same for a picture file already in memory (16 for null data), with
// its own pixel limit.
int loadImageData(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels = IMAGE_FILE_MAX_PIXELS,
                  const imageDecodeWatch &watch = nullptr);
