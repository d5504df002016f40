/*
 * Cuts a rendered image into one rectangle per head and packs position, grey values and mask into
 * blocks. planScannerBitmap clips each head's area to the image and keeps a coverage map, so a
 * pixel shared by several heads goes to the lowest index. The resulting part gives the grey and
 * mask builders their sizes, so they need the same image the plan was made from.
 */
#include "marking/scannerBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "marking/commandBlocks.h"
#include "model/penData.h"
#include "model/penGreyValue.h"
#include "ruvo_device.h"

namespace {

constexpr uint8_t kSubtypeGrey = 17;
constexpr uint8_t kSubtypeMask = 18;
constexpr uint32_t kPenGreyCurve = 0x100;
// Rendered images beyond this many pixels are not sent (a corrupt size
// would otherwise ask for gigabytes).
constexpr int64_t kMaxPixels = int64_t(1) << 28;

int roundAway(double v) {
    // NaN and infinity become 0, and the clamp keeps the result within int. Halves go away from
    // zero: 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(v)) return 0;
    v = std::max(-2.0e9, std::min(2.0e9, v));
    return int(std::lround(v));
}

}  // namespace

scannerBitmapServices scannerBitmapCalls = {};

std::vector<scannerBitmapPart> planScannerBitmap(const scannerBitmapImage &image, const bool *served,
                                                 const scannerBitmapArea *areas, int headCount) {
    std::vector<scannerBitmapPart> parts;
    // The product is taken in 64 bits, so a huge width and height cannot wrap round and slip under
    // the limit.
    if (!image.rgb || image.width <= 0 || image.height <= 0 || int64_t(image.width) * image.height > kMaxPixels)
        return parts;
    int servedCount = 0;
    for (int i = 0; i < headCount; ++i) servedCount += served[i] ? 1 : 0;
    // With a single served head there is nothing to share out, so its area is not consulted and no
    // mask is made.
    if (servedCount == 1) {
        for (int i = 0; i < headCount; ++i)
            if (served[i]) {
                scannerBitmapPart p;
                p.head = i;
                p.width = image.width;
                p.height = image.height;
                parts.push_back(p);
            }
        return parts;
    }
    // 1 = not yet marked by an earlier head.
    std::vector<uint8_t> coverage(size_t(image.width) * size_t(image.height), 1);
    bool first = true;
    for (int i = 0; i < headCount; ++i) {
        if (!served[i]) continue;
        const scannerBitmapArea &a = areas[i];
        const double res = image.resolution;
        // The head's part starts where its area starts inside the image.
        int left = roundAway((a.x / 1000.0 - image.left) * res);
        // Millimetres grow upwards but rows count downwards, hence the swapped subtraction
        // compared with left.
        int top = roundAway((image.top - a.y / 1000.0) * res);
        int width = roundAway(a.width / 1000.0 * res), height = roundAway(a.height / 1000.0 * res);
        // A negative start is taken off the size. At 10 pixels per mm, image.left 10 and a.x 5000
        // give left -50, so a width of 200 shrinks to 150 starting at column 0.
        if (left < 0) {
            width += left;
            left = 0;
        }
        if (top < 0) {
            height += top;
            top = 0;
        }
        width = std::min(width, image.width - left);
        height = std::min(height, image.height - top);
        if (width <= 0 || height <= 0) continue;
        scannerBitmapPart p;
        p.head = i;
        p.left = left;
        p.top = top;
        p.width = width;
        p.height = height;
        bool any = true;
        if (!first) {
            p.hasMask = true;
            const size_t stride = size_t(width + 7) / 8;
            p.mask.assign(stride * size_t(height), 0);
            any = false;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (coverage[size_t(top + y) * size_t(image.width) + size_t(left + x)]) {
                        // Column 10 lands in byte 1 of its row as 0x80 >> 2, that is 0x20.
                        p.mask[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                        any = true;
                    }
        }
        // Claims the whole rectangle for this head, so later heads find 0 here and leave these
        // pixels out of their masks.
        for (int y = 0; y < height; ++y)
            std::fill_n(coverage.begin() + ptrdiff_t(size_t(top + y) * size_t(image.width) + size_t(left)), width, 0);
        // Cleared only after a head with a non-empty rectangle; heads skipped above do not force a
        // mask on the next one.
        first = false;
        if (any) parts.push_back(std::move(p));
    }
    return parts;
}

uint8_t scannerBitmapGrey(uint8_t red, uint32_t elementFlags, const penData *pen) {
    // Inversion comes before the curve: red 200 with flag 0x80 enters mapGreyValue as 55.
    const uint8_t value = (elementFlags & 0x80) ? uint8_t(255 - red) : red;
    if (pen && (pen->flags & kPenGreyCurve) && (elementFlags & 0x2)) {
        const int32_t v = mapGreyValue(*pen, value);
        return uint8_t(std::max(0, std::min(255, int(v))));
    }
    return value;
}

ruvoBinHead *createBitmapPosBlock(const scannerBitmapImage &image, const scannerBitmapArea &area, int32_t spotSize) {
    ruvoBinHead *b = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS, RUVO_BITMAPPOS_DATA_SIZE);
    if (!b) return nullptr;
    uint8_t *d = RUVO_BIN_DATA(b);
    // The larger x and the smaller y give the top left corner of the overlap between area and
    // image.
    ruvo_util_put_be32(d + 0, uint32_t(std::max(area.x, toMicrometres(image.left))));
    ruvo_util_put_be32(d + 4, uint32_t(std::min(area.y, toMicrometres(image.top))));
    ruvo_util_put_be32(d + 12, uint32_t(spotSize));
    ruvo_util_put_be32(d + 16, uint32_t(spotSize));
    ruvo_util_put_be32(d + 24, image.flags);
    return b;
}

ruvoBinHead *createBitmapGreyBlock(const scannerBitmapImage &image, const scannerBitmapPart &part, const penData *pen) {
    const size_t size = size_t(part.width) * size_t(part.height);
    // Parts from planScannerBitmap stay within kMaxPixels, so the size fits an int32_t.
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, kSubtypeGrey, 0, int32_t(size));
    if (!b) return nullptr;
    b->param1 = uint32_t(part.width);
    b->param2 = uint32_t(part.height);
    b->param3 = 8;
    uint8_t *d = RUVO_BIN_DATA(b);
    for (int y = 0; y < part.height; ++y) {
        const uint8_t *row = image.rgb + (size_t(part.top + y) * size_t(image.width) + size_t(part.left)) * 3;
        for (int x = 0; x < part.width; ++x) *d++ = scannerBitmapGrey(row[size_t(x) * 3], image.flags, pen);
    }
    return b;
}

ruvoBinHead *createBitmapMaskBlock(const scannerBitmapPart &part) {
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, kSubtypeMask, 0, int32_t(part.mask.size()));
    if (!b) return nullptr;
    b->param1 = uint32_t(part.width);
    b->param2 = uint32_t(part.height);
    b->param3 = 1;
    if (!part.mask.empty()) std::memcpy(RUVO_BIN_DATA(b), part.mask.data(), part.mask.size());
    return b;
}
