#include "elements/imageGif.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ruvo_error.h"

namespace {

uint32_t le16(const uint8_t *p) { return uint32_t(p[1]) << 8 | p[0]; }

// Reads the sub-blocks from at on into out; false when they are cut short.
bool readSubBlocks(const uint8_t *d, size_t n, size_t &at, std::vector<uint8_t> *out) {
    for (;;) {
        if (at >= n) return false;
        const size_t length = d[at++];
        if (length == 0) return true;
        if (n - at < length) return false;
        if (out) out->insert(out->end(), d + at, d + at + length);
        at += length;
    }
}

// How far the unpacking of a frame's codes has come, told to the watch as
// the file's bytes they were gathered from: the codes lie in the file from
// `from` to `to`, sub-block lengths between them.
struct lzwReport {
    const imageDecodeWatch &watch;
    size_t fileSize, from, to, codeBytes;
    size_t nextBit = IMAGE_DECODE_REPORT_BYTES * 8;
    bool stopped = false;
    // false when the watch said stop.
    bool at(size_t bitPos) {
        nextBit = bitPos + IMAGE_DECODE_REPORT_BYTES * 8;
        const uint64_t done = from + uint64_t(to - from) * (bitPos / 8) / (codeBytes ? codeBytes : 1);
        stopped = !watch(done, fileSize);
        return !stopped;
    }
};

// The indices a frame's codes can stand for at most: no code stands for
// more than the 4,096 entries of the table. Room is made for no more, so
// that a few bytes claiming a large frame do not take its size at once.
size_t lzwMostIndices(size_t codeBytes, int minSize) { return codeBytes * 8 / size_t(minSize + 1) * 4096; }

// LZW codes, least significant bit first, into exactly count indices.
// false when they are damaged or cut short, or the report was told stop.
bool decodeLzw(const std::vector<uint8_t> &in, int minSize, std::vector<uint8_t> &indices, size_t count,
               lzwReport *report) {
    const int clear = 1 << minSize, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> suffix(4096), stack(4097);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
    int codeSize = minSize + 1, next = clear + 2, prev = -1;
    uint8_t first = 0;
    size_t bitPos = 0;
    const size_t bits = in.size() * 8;
    indices.clear();
    indices.reserve(std::min(count, lzwMostIndices(in.size(), minSize)));
    while (indices.size() < count) {
        if (bitPos + size_t(codeSize) > bits) return false;  // cut short
        if (report && bitPos >= report->nextBit && !report->at(bitPos)) return false;
        int code = 0;
        for (int b = 0; b < codeSize; ++b, ++bitPos)
            code |= ((in[bitPos >> 3] >> (bitPos & 7)) & 1) << b;
        if (code == clear) {
            codeSize = minSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) return false;  // ended before the frame was whole
        if (prev < 0) {
            if (code >= clear) return false;
            indices.push_back(uint8_t(code));
            first = uint8_t(code);
            prev = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) return false;  // not in the table
        size_t top = 0;
        int c = code;
        if (code == next) {
            stack[top++] = first;
            c = prev;
        }
        while (c >= clear) {
            stack[top++] = suffix[size_t(c)];
            c = prefix[size_t(c)];
        }
        stack[top++] = uint8_t(c);
        first = uint8_t(c);
        while (top > 0 && indices.size() < count) indices.push_back(stack[--top]);
        if (next < 4096) {
            prefix[size_t(next)] = uint16_t(prev);
            suffix[size_t(next)] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        prev = code;
    }
    return true;
}

// Row of the frame that the i-th stored row fills.
int frameRow(int i, int height, bool interlaced) {
    if (!interlaced) return i;
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (i < rows) return starts[pass] + i * steps[pass];
        i -= rows;
    }
    return -1;
}

}  // namespace

bool probeGif(const uint8_t *d, size_t n, int64_t *width, int64_t *height) {
    if (!d || n < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return false;
    *width = le16(d + 6);
    *height = le16(d + 8);
    return true;
}

int decodeGif(const uint8_t *d, size_t n, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch) {
    int64_t screenW = 0, screenH = 0;
    if (!probeGif(d, n, &screenW, &screenH)) return RUVO_ERROR_UNKNOWN_FORMAT;
    if (screenW <= 0 || screenH <= 0) return RUVO_ERROR_CONVERSION;
    if (screenW > maxPixels / screenH) return RUVO_ERROR_OUT_OF_RANGE;
    const uint8_t packed = d[10];
    size_t at = 13;
    const uint8_t *globalTable = nullptr;
    size_t globalColours = 0;
    if (packed & 0x80) {
        globalColours = size_t(2) << (packed & 7);
        if (n - at < globalColours * 3) return RUVO_ERROR_CONVERSION;
        globalTable = d + at;
        at += globalColours * 3;
    }
    for (;;) {
        if (at >= n) return RUVO_ERROR_CONVERSION;
        const uint8_t kind = d[at++];
        if (kind == 0x3B) return RUVO_ERROR_CONVERSION;  // no frame at all
        if (kind == 0x21) {
            if (at >= n) return RUVO_ERROR_CONVERSION;
            ++at;  // the label
            if (!readSubBlocks(d, n, at, nullptr)) return RUVO_ERROR_CONVERSION;
            continue;
        }
        if (kind != 0x2C) return RUVO_ERROR_CONVERSION;
        if (n - at < 9) return RUVO_ERROR_CONVERSION;
        const int64_t left = le16(d + at), top = le16(d + at + 2), w = le16(d + at + 4), h = le16(d + at + 6);
        const uint8_t flags = d[at + 8];
        at += 9;
        if (w <= 0 || h <= 0 || left + w > screenW || top + h > screenH) return RUVO_ERROR_CONVERSION;
        const uint8_t *table = globalTable;
        size_t colours = globalColours;
        if (flags & 0x80) {
            colours = size_t(2) << (flags & 7);
            if (n - at < colours * 3) return RUVO_ERROR_CONVERSION;
            table = d + at;
            at += colours * 3;
        }
        if (!table) return RUVO_ERROR_CONVERSION;
        if (at >= n) return RUVO_ERROR_CONVERSION;
        const int minSize = d[at++];
        if (minSize < 1 || minSize > 8) return RUVO_ERROR_CONVERSION;
        std::vector<uint8_t> codes, indices;
        const size_t codesFrom = at;
        if (!readSubBlocks(d, n, at, &codes)) return RUVO_ERROR_CONVERSION;
        lzwReport report{watch, n, codesFrom, at, codes.size()};
        if (!decodeLzw(codes, minSize, indices, size_t(w) * size_t(h), watch ? &report : nullptr))
            return report.stopped ? RUVO_ERROR_STOPPED : RUVO_ERROR_CONVERSION;

        wxImage out(int(screenW), int(screenH), false);
        if (!out.IsOk()) return RUVO_ERROR_NO_MEMORY;
        uint8_t *px = out.GetData();
        // Around the frame: the background colour of the global table.
        uint8_t background[3] = {0, 0, 0};
        if (globalTable && d[11] < globalColours) std::memcpy(background, globalTable + d[11] * 3, 3);
        const size_t screenPixels = size_t(screenW) * size_t(screenH);
        for (size_t i = 0; i < screenPixels; ++i) std::memcpy(px + i * 3, background, 3);
        for (int i = 0; i < int(h); ++i) {
            const int row = frameRow(i, int(h), (flags & 0x40) != 0);
            if (row < 0) return RUVO_ERROR_CONVERSION;
            for (int x = 0; x < int(w); ++x) {
                const uint8_t index = indices[size_t(i) * size_t(w) + size_t(x)];
                const uint8_t *c = index < colours ? table + index * 3 : background;
                std::memcpy(px + ((size_t(top) + size_t(row)) * size_t(screenW) + size_t(left) + size_t(x)) * 3, c, 3);
            }
        }
        picture = out;
        return RUVO_OK;
    }
}
