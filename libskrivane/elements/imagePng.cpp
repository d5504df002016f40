#include "elements/imagePng.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

// Rows decoded between two reports to the watch.
constexpr png_uint_32 PNG_REPORT_ROWS = 64;

// The library reads the file's bytes through this; running out is an
// error, which jumps back to the decoder's frame.
struct pngSource {
    const uint8_t *data;
    size_t size;
    size_t at;
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
    auto *s = static_cast<pngSource *>(png_get_io_ptr(png));
    if (n > s->size - s->at) png_error(png, "cut short");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

// A damaged file's warnings and errors are no business of the user's.
void quietWarning(png_structp, png_const_charp) {}
void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The decoding between setjmp and its end: nothing here may need a
// destructor, since an error jumps over it.
int decodeRows(png_structp png, png_infop info, pngSource *source, wxImage *out, int64_t maxPixels,
               const imageDecodeWatch *watch) {
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width == 0 || height == 0) return RUVO_ERROR_CONVERSION;
    if (int64_t(width) > maxPixels / int64_t(height)) return RUVO_ERROR_OUT_OF_RANGE;
    // A transparency chunk can only come before the pixels: met now, it is
    // the toolkit's to decode after all.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) return RUVO_ERROR_UNKNOWN_FORMAT;
    const int colour = png_get_color_type(png, info);
    if (colour & PNG_COLOR_MASK_ALPHA) return RUVO_ERROR_UNKNOWN_FORMAT;
    // What the toolkit does with each kind: samples to 8 bits, the palette
    // and grey to RGB, no gamma.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_packing(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 3) return RUVO_ERROR_CONVERSION;
    if (!out->Create(int(width), int(height), false)) return RUVO_ERROR_NO_MEMORY;
    unsigned char *pixels = out->GetData();
    const size_t stride = size_t(width) * 3;
    const uint64_t rowsInAll = uint64_t(height) * uint64_t(passes);
    uint64_t done = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y, ++done) {
            if (watch && *watch && done > 0 && done % PNG_REPORT_ROWS == 0 &&
                !(*watch)(uint64_t(double(source->size) * double(done) / double(rowsInAll)), source->size))
                return RUVO_ERROR_STOPPED;
            png_read_row(png, pixels + stride * y, nullptr);
        }
    png_read_end(png, nullptr);
    return RUVO_OK;
}

}  // namespace

bool pngDecodesHere(const uint8_t *data, size_t size) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < 33 || std::memcmp(data, sig, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    const uint8_t colour = data[25];
    if (colour & PNG_COLOR_MASK_ALPHA) return false;
    // Chunks up to the first pixels: a transparency chunk among them?
    size_t at = 8;
    while (size - at >= 12) {
        const uint32_t length = ruvo_util_get_be32(data + at);
        if (std::memcmp(data + at + 4, "tRNS", 4) == 0) return false;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return true;
        if (length > size - at - 12) return false;
        at += 12 + size_t(length);
    }
    return false;
}

int decodePng(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch) {
    if (!data || size == 0) return RUVO_ERROR_CONVERSION;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
    if (!png) return RUVO_ERROR_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return RUVO_ERROR_NO_MEMORY;
    }
    // The stated size is checked here, not by the library's own limits.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Checksums are checked, as the toolkit's decoder has them checked.
    pngSource source{data, size, 0};
    png_set_read_fn(png, &source, readBytes);
    wxImage decoded;
    int rc = RUVO_ERROR_CONVERSION;
    if (setjmp(png_jmpbuf(png)) == 0) rc = decodeRows(png, info, &source, &decoded, maxPixels, &watch);
    png_destroy_read_struct(&png, &info, nullptr);
    if (rc == RUVO_OK) picture = decoded;
    return rc;
}
