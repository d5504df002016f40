/*
 * Moves pixels between block payloads and single-channel matrices. Code that touches pixels first
 * goes through readImageBlock, which checks the header's big-endian sides against the payload
 * size, so the loops after it index without further checks. Both grey conversions share one
 * routine and differ only in an XOR mask. Rows lie packed in a block, so row r starts at r * width
 * * bytesPerPixel.
 */
#include "image_block.h"

#include <cstring>

#include "vision_rules.h"

namespace drvx_vision {

bool readImageBlock(const ruvoBinHead *block, ImageView &view) {
    if (!block || block->type != RUVO_BIN_TYPE_IMAGE) return false;
    int bpp;
    if (block->subtype == kSubtypeRgb)
        bpp = 3;
    else if (block->subtype == kSubtypeGrey)
        bpp = 1;
    else
        return false;
    uint32_t w = ruvo_util_get_be32(&block->param1);
    uint32_t h = ruvo_util_get_be32(&block->param2);
    if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    // A negative size is refused before the cast, which would make it huge. The product needs 64
    // bits: 65536 x 65536 x 3 is about 1.3e10.
    if (block->dataSize < 0 || uint64_t(w) * h * uint64_t(bpp) > uint64_t(block->dataSize)) return false;
    view.pixels = RUVO_BIN_DATA(block);
    view.width = int(w);
    view.height = int(h);
    view.bytesPerPixel = bpp;
    return true;
}

namespace {

cv::Mat convert(const ruvoBinHead *block, bool invert) {
    ImageView v;
    if (!readImageBlock(block, v)) return cv::Mat();
    cv::Mat grey;
    try {
        grey.create(v.height, v.width, CV_8UC1);
    } catch (...) {
        return cv::Mat();
    }
    // For a byte, XOR with 0xFF equals 255 - v, so 200 becomes 55; a zero mask changes nothing.
    const uint8_t mask = invert ? 0xFF : 0x00;
    for (int r = 0; r < v.height; ++r) {
        const uint8_t *src = v.pixels + size_t(r) * size_t(v.width) * size_t(v.bytesPerPixel);
        uint8_t *dst = grey.ptr<uint8_t>(r);
        if (v.bytesPerPixel == 1) {
            for (int c = 0; c < v.width; ++c) dst[c] = uint8_t(src[c] ^ mask);
        } else {
            for (int c = 0; c < v.width; ++c, src += 3) dst[c] = uint8_t(greyOfRgb(src[0], src[1], src[2]) ^ mask);
        }
    }
    return grey;
}

}  // namespace

cv::Mat imageBlockToGrey(const ruvoBinHead *block) { return convert(block, false); }

cv::Mat imageBlockToInvertedGrey(const ruvoBinHead *block) { return convert(block, true); }

int greyToImageBlock(const cv::Mat &grey, ruvoBinHead *block) {
    if (!block) return RUVO_ERROR_NO_MEMORY;
    ImageView v;
    // The target's header must already be filled in, as it supplies the size to compare with.
    if (!readImageBlock(block, v) || block->subtype != kSubtypeGrey) return RUVO_ERROR_INVALID_INPUT;
    if (grey.type() != CV_8UC1 || grey.rows != v.height || grey.cols != v.width) return RUVO_ERROR_INVALID_INPUT;
    uint8_t *dst = RUVO_BIN_DATA(block);
    // Copied row by row because a matrix may have gaps between its rows.
    for (int r = 0; r < v.height; ++r)
        std::memcpy(dst + size_t(r) * size_t(v.width), grey.ptr<uint8_t>(r), size_t(v.width));
    return RUVO_OK;
}

void putImageHeader(ruvoBinHead *block, uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    ruvo_util_put_be32(&block->param1, width);
    ruvo_util_put_be32(&block->param2, height);
    ruvo_util_put_be32(&block->param3, bitsPerPixel);
}

}  // namespace drvx_vision
