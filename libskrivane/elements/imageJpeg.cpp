#include "elements/imageJpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "ruvo_error.h"

namespace {

// Rows decoded between two reports to the watch.
constexpr JDIMENSION JPEG_REPORT_ROWS = 64;

// The library ends a decoding by calling error_exit, which must not
// return: it jumps back to the decoder's frame.
struct jumpingErrors {
    jpeg_error_mgr pub;
    jmp_buf back;
};

void jumpBack(j_common_ptr cinfo) { longjmp(reinterpret_cast<jumpingErrors *>(cinfo->err)->back, 1); }
// A damaged file's warnings are no business of the user's.
void quiet(j_common_ptr) {}

// The decoding between setjmp and its end: nothing here may need a
// destructor, since an error jumps over it.
int decodeRows(jpeg_decompress_struct *cinfo, const uint8_t *data, size_t size, wxImage *out, int64_t maxPixels,
               const imageDecodeWatch *watch) {
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return RUVO_ERROR_CONVERSION;
    // Four-channel colour the toolkit converts in its own way.
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) return JPEG_LEFT_TO_TOOLKIT;
    cinfo->out_color_space = JCS_RGB;
    if (cinfo->image_width == 0 || cinfo->image_height == 0) return RUVO_ERROR_CONVERSION;
    if (int64_t(cinfo->image_width) > maxPixels / int64_t(cinfo->image_height)) return RUVO_ERROR_OUT_OF_RANGE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3) return RUVO_ERROR_CONVERSION;
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    if (!out->Create(int(width), int(height), false)) return RUVO_ERROR_NO_MEMORY;
    unsigned char *pixels = out->GetData();
    const size_t stride = size_t(width) * 3;
    while (cinfo->output_scanline < height) {
        if (watch && *watch && cinfo->output_scanline > 0 && cinfo->output_scanline % JPEG_REPORT_ROWS == 0 &&
            !(*watch)(uint64_t(size) * cinfo->output_scanline / height, size))
            return RUVO_ERROR_STOPPED;
        JSAMPROW row = pixels + stride * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return RUVO_ERROR_CONVERSION;
    }
    jpeg_finish_decompress(cinfo);
    return RUVO_OK;
}

}  // namespace

int decodeJpeg(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch) {
    if (!data || size == 0) return RUVO_ERROR_CONVERSION;
    jpeg_decompress_struct cinfo;
    jumpingErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpBack;
    errors.pub.output_message = quiet;
    // Made before the jump point: the jump leaves it as it was.
    wxImage *decoded = new wxImage;
    volatile int rc = RUVO_ERROR_CONVERSION;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.back) == 0) rc = decodeRows(&cinfo, data, size, decoded, maxPixels, &watch);
    jpeg_destroy_decompress(&cinfo);
    if (rc == RUVO_OK) picture = *decoded;
    delete decoded;
    return rc;
}
