// Conversions between the platform's image blocks and 8-bit OpenCV pictures.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "ruvo_util.h"

namespace drvx_vision {

constexpr uint8_t kSubtypeRgb = 1;
constexpr uint8_t kSubtypeGrey = 17;

// Largest width or height of a picture the vision functions accept.
constexpr uint32_t kMaxImageSide = 65536;

// A checked view of an image block's pixels.
struct ImageView {
    const uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;  // 3 for RGB, 1 for grey
};

// Fills view from a block of type 2, subtype 1 or 17, whose data size holds
// every pixel its header announces; false for anything else, a zero or an
// oversized side.
bool readImageBlock(const ruvoBinHead *block, ImageView &view);

// A new continuous 8-bit picture of the block (RGB pixels by greyOfRgb);
// empty when the block is not a usable image or memory runs out.
cv::Mat imageBlockToGrey(const ruvoBinHead *block);

// The same with every value inverted (255 - v), so that dark dots become
// non-zero pixels.
cv::Mat imageBlockToInvertedGrey(const ruvoBinHead *block);

// Copies the picture into the pixels of a grey block of exactly its size.
// RUVO_OK, RUVO_ERROR_NO_MEMORY without a block, RUVO_ERROR_INVALID_INPUT
// for a block of another kind or size.
int greyToImageBlock(const cv::Mat &grey, ruvoBinHead *block);

// Writes width, height and bits per pixel into a block header, big-endian.
void putImageHeader(ruvoBinHead *block, uint32_t width, uint32_t height, uint32_t bitsPerPixel);

}  // namespace drvx_vision
