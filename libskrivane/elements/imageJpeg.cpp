#include "elements/imageJpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "ruvo_error.h"

namespace {

// Rows decoded between two reports to the watch.
constexpr JDIMENSION JPEG_REPORT_ROWS = 64;
// A picture in several scans is taken in whole before its first row comes
// out: that takes most of its decoding, the rows the rest.
constexpr double JPEG_SCANS_SHARE = 0.75;

// The library ends a decoding by calling error_exit, which must not
// return: it jumps back to the decoder's frame.
struct jumpingErrors {
    jpeg_error_mgr pub;
    jmp_buf back;
};

void jumpBack(j_common_ptr cinfo) { longjmp(reinterpret_cast<jumpingErrors *>(cinfo->err)->back, 1); }
// A damaged file's warnings are no business of the user's.
void quiet(j_common_ptr) {}

// The library's progress monitor while it takes in the scans of a picture
// in several scans: tells the watch how far the library has read, and
// jumps back like an error when the watch says stop.
struct scanWatch {
    jpeg_progress_mgr pub;
    jumpingErrors *errors;
    const imageDecodeWatch *watch;
    const uint8_t *data;
    size_t size;
    bool taking = false;  // the scans are being taken in
    size_t next = IMAGE_DECODE_REPORT_BYTES;
    bool stopped = false;
};

void monitorScans(j_common_ptr cinfo) {
    auto *w = reinterpret_cast<scanWatch *>(cinfo->progress);
    const jpeg_source_mgr *src = reinterpret_cast<j_decompress_ptr>(cinfo)->src;
    if (!w->taking || !src) return;
    // A file cut short leaves the library reading an end marker of its own,
    // outside the file: it has read the whole file then.
    const uintptr_t p = reinterpret_cast<uintptr_t>(src->next_input_byte), begin = reinterpret_cast<uintptr_t>(w->data);
    const size_t at = p >= begin && p - begin <= w->size ? size_t(p - begin) : w->size;
    if (at < w->next) return;
    w->next = at + IMAGE_DECODE_REPORT_BYTES;
    if ((*w->watch)(uint64_t(double(at) * JPEG_SCANS_SHARE), w->size)) return;
    w->stopped = true;
    longjmp(w->errors->back, 1);
}

// Four-channel colour as the toolkit turns it into RGB: each channel is
// what is left of white under its ink and the black, with the samples as
// the library gives them (Adobe's inverted ones included, unchanged).
void cmykToRgb(const JSAMPLE *cmyk, unsigned char *rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = 255 - cmyk[3], k2 = cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int v = k + k2 * (255 - cmyk[c]) / 255;
            rgb[c] = static_cast<unsigned char>(v > 255 ? 0 : 255 - v);
        }
    }
}

// Huffman-coded scans give every block of a component at least one bit;
// a header that states more blocks than the bytes behind it could hold is
// refused before the picture is allocated (a few hundred bytes could
// otherwise ask for the largest picture, then be decoded as grey).
bool bytesCanHoldBlocks(const jpeg_decompress_struct *cinfo) {
    if (cinfo->arith_code) return true;
    uint64_t most = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info &c = cinfo->comp_info[i];
        most = std::max<uint64_t>(most, uint64_t(c.width_in_blocks) * c.height_in_blocks);
    }
    return uint64_t(cinfo->src->bytes_in_buffer) * 8 >= most;
}

// The decoding between setjmp and its end: nothing here may need a
// destructor, since an error or a stop jumps over it.
int decodeRows(jpeg_decompress_struct *cinfo, scanWatch *monitor, const uint8_t *data, size_t size, wxImage *out,
               int64_t maxPixels, const imageDecodeWatch *watch) {
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return RUVO_ERROR_CONVERSION;
    const bool fourChannels = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // The library turns YCCK into CMYK; CMYK into RGB is the toolkit's way.
    cinfo->out_color_space = fourChannels ? JCS_CMYK : JCS_RGB;
    if (cinfo->image_width == 0 || cinfo->image_height == 0) return RUVO_ERROR_CONVERSION;
    if (int64_t(cinfo->image_width) > maxPixels / int64_t(cinfo->image_height)) return RUVO_ERROR_OUT_OF_RANGE;
    if (!bytesCanHoldBlocks(cinfo)) return RUVO_ERROR_CONVERSION;
    const bool scans = jpeg_has_multiple_scans(cinfo);
    if (scans && watch && *watch) {
        cinfo->progress = &monitor->pub;
        monitor->taking = true;
    }
    jpeg_start_decompress(cinfo);
    monitor->taking = false;
    if (cinfo->output_components != (fourChannels ? 4 : 3)) return RUVO_ERROR_CONVERSION;
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    if (!out->Create(int(width), int(height), false)) return RUVO_ERROR_NO_MEMORY;
    unsigned char *pixels = out->GetData();
    const size_t stride = size_t(width) * 3;
    JSAMPARRAY cmyk =
        fourChannels ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1)
                     : nullptr;
    // Rows count from where the scans left the report.
    const double rowsFrom = scans ? JPEG_SCANS_SHARE : 0;
    while (cinfo->output_scanline < height) {
        if (watch && *watch && cinfo->output_scanline > 0 && cinfo->output_scanline % JPEG_REPORT_ROWS == 0) {
            const double share = rowsFrom + (1 - rowsFrom) * double(cinfo->output_scanline) / double(height);
            if (!(*watch)(uint64_t(double(size) * share), size)) return RUVO_ERROR_STOPPED;
        }
        JSAMPROW row = pixels + stride * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, cmyk ? cmyk : &row, 1) != 1) return RUVO_ERROR_CONVERSION;
        if (cmyk) cmykToRgb(cmyk[0], row, width);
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
    scanWatch monitor{};
    monitor.pub.progress_monitor = monitorScans;
    monitor.errors = &errors;
    monitor.watch = &watch;
    monitor.data = data;
    monitor.size = size;
    // Made before the jump point: the jump leaves it as it was.
    wxImage *decoded = new wxImage;
    volatile int rc = RUVO_ERROR_CONVERSION;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.back) == 0)
        rc = decodeRows(&cinfo, &monitor, data, size, decoded, maxPixels, &watch);
    else if (monitor.stopped)
        rc = RUVO_ERROR_STOPPED;
    jpeg_destroy_decompress(&cinfo);
    if (rc == RUVO_OK) picture = *decoded;
    delete decoded;
    return rc;
}
