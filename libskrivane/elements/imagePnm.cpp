#include "elements/imagePnm.h"

#include <cstring>

#include "ruvo_error.h"

namespace {

// Numbers above this cannot be a side of an accepted picture.
constexpr int64_t PNM_LARGEST_NUMBER = int64_t(1) << 30;

struct pnmHeader {
    char kind = 0;  // '1' to '6'
    int64_t width = 0, height = 0;
    uint32_t maxValue = 1;
    size_t dataAt = 0;  // first byte of the samples
};

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class pnmReader {
  public:
    pnmReader(const uint8_t *data, size_t size, size_t at) : d(data), n(size), at(at) {}

    // Blanks, and in the header comments from '#' to the line end.
    void skipBlanks(bool comments) {
        while (at < n) {
            if (isBlank(d[at])) {
                ++at;
            } else if (comments && d[at] == '#') {
                while (at < n && d[at] != '\n' && d[at] != '\r') ++at;
            } else {
                break;
            }
        }
    }
    // A decimal number up to limit; false when none starts here or it is
    // larger.
    bool number(int64_t limit, int64_t *value) {
        if (at >= n || d[at] < '0' || d[at] > '9') return false;
        int64_t v = 0;
        while (at < n && d[at] >= '0' && d[at] <= '9') {
            v = v * 10 + (d[at++] - '0');
            if (v > limit) return false;
        }
        *value = v;
        return true;
    }
    // One bit of a plain bitmap: a single digit, no blank needed between.
    bool bit(int64_t *value) {
        skipBlanks(false);
        if (at >= n || (d[at] != '0' && d[at] != '1')) return false;
        *value = d[at++] - '0';
        return true;
    }
    size_t position() const { return at; }
    bool atEnd() const { return at >= n; }
    bool takeBlank() {
        if (at >= n || !isBlank(d[at])) return false;
        ++at;
        return true;
    }

  private:
    const uint8_t *d;
    size_t n, at;
};

bool readHeader(const uint8_t *data, size_t size, pnmHeader *h) {
    if (!data || size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return false;
    h->kind = char(data[1]);
    // The magic stands alone: "P61" is no PNM.
    if (!isBlank(data[2]) && data[2] != '#') return false;
    pnmReader in(data, size, 2);
    const bool bitmap = h->kind == '1' || h->kind == '4';
    int64_t values[3] = {0, 0, 1};
    for (int k = 0; k < (bitmap ? 2 : 3); ++k) {
        in.skipBlanks(true);
        if (!in.number(k < 2 ? PNM_LARGEST_NUMBER : 65535, &values[k])) return false;
    }
    if (values[0] < 1 || values[1] < 1 || values[2] < 1) return false;
    // Exactly one blank ends the header; the samples of the binary kinds
    // start right behind it, whatever their values. A file that ends here
    // is a picture cut short, found out by the decoder.
    if (!in.atEnd() && !in.takeBlank()) return false;
    h->width = values[0];
    h->height = values[1];
    h->maxValue = uint32_t(values[2]);
    h->dataAt = in.position();
    return true;
}

uint8_t scaled(int64_t value, uint32_t maxValue) {
    if (value > int64_t(maxValue)) value = maxValue;
    return uint8_t((value * 255 + maxValue / 2) / maxValue);
}

// Tells the watch how far into the file the samples have been read, once
// a block of the file has passed since it was last told.
class pnmReport {
  public:
    pnmReport(const imageDecodeWatch &w, size_t size) : watch(w), total(size) {}
    // false when the watch said stop.
    bool at(size_t position) {
        if (!watch || position < next) return true;
        next = position + IMAGE_DECODE_REPORT_BYTES;
        return watch(position, total);
    }

  private:
    const imageDecodeWatch &watch;
    size_t total, next = IMAGE_DECODE_REPORT_BYTES;
};

// Samples decoded between two looks at the position.
constexpr int64_t PNM_SAMPLES_PER_LOOK = 4096;

}  // namespace

bool probePnm(const uint8_t *data, size_t size, int64_t *width, int64_t *height) {
    pnmHeader h;
    if (!readHeader(data, size, &h)) return false;
    *width = h.width;
    *height = h.height;
    return true;
}

int decodePnm(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch) {
    pnmHeader h;
    if (!readHeader(data, size, &h)) return RUVO_ERROR_UNKNOWN_FORMAT;
    if (h.width > maxPixels / h.height) return RUVO_ERROR_OUT_OF_RANGE;
    const int64_t pixels = h.width * h.height;
    const int channels = (h.kind == '3' || h.kind == '6') ? 3 : 1;
    const size_t left = size - h.dataAt;
    const uint8_t *in = data + h.dataAt;

    // Enough bytes for every sample before a pixel is allocated: a binary
    // raster has a fixed size, a plain one at least a byte per sample.
    const int64_t sampleBytes = h.maxValue > 255 ? 2 : 1;
    int64_t needed = pixels * channels;
    if (h.kind == '4')
        needed = (h.width + 7) / 8 * h.height;
    else if (h.kind == '5' || h.kind == '6')
        needed = pixels * channels * sampleBytes;
    if (needed > int64_t(left)) return RUVO_ERROR_CONVERSION;

    wxImage out(int(h.width), int(h.height), false);
    if (!out.IsOk()) return RUVO_ERROR_NO_MEMORY;
    uint8_t *rgb = out.GetData();
    const int64_t samples = pixels * channels;
    pnmReport report(watch, size);
    switch (h.kind) {
        case '1': {  // 1 is black
            pnmReader r(data, size, h.dataAt);
            for (int64_t i = 0; i < pixels; ++i) {
                if (i % PNM_SAMPLES_PER_LOOK == 0 && !report.at(r.position())) return RUVO_ERROR_STOPPED;
                int64_t v = 0;
                if (!r.bit(&v)) return RUVO_ERROR_CONVERSION;
                std::memset(rgb + 3 * i, v ? 0 : 255, 3);
            }
            break;
        }
        case '4': {
            const int64_t rowBytes = (h.width + 7) / 8;
            for (int64_t y = 0; y < h.height; ++y) {
                if (!report.at(h.dataAt + size_t(y * rowBytes))) return RUVO_ERROR_STOPPED;
                for (int64_t x = 0; x < h.width; ++x) {
                    const bool black = (in[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                    std::memset(rgb + 3 * (y * h.width + x), black ? 0 : 255, 3);
                }
            }
            break;
        }
        case '2':
        case '3': {
            pnmReader r(data, size, h.dataAt);
            for (int64_t i = 0; i < samples; ++i) {
                if (i % PNM_SAMPLES_PER_LOOK == 0 && !report.at(r.position())) return RUVO_ERROR_STOPPED;
                int64_t v = 0;
                r.skipBlanks(false);
                if (!r.number(PNM_LARGEST_NUMBER, &v)) return RUVO_ERROR_CONVERSION;
                const uint8_t s = scaled(v, h.maxValue);
                if (channels == 3)
                    rgb[i] = s;
                else
                    std::memset(rgb + 3 * i, s, 3);
            }
            break;
        }
        default: {  // '5', '6': big-endian samples of one or two bytes
            for (int64_t i = 0; i < samples; ++i) {
                if (i % PNM_SAMPLES_PER_LOOK == 0 && !report.at(h.dataAt + size_t(i * sampleBytes)))
                    return RUVO_ERROR_STOPPED;
                const int64_t v = sampleBytes == 2 ? (int64_t(in[2 * i]) << 8 | in[2 * i + 1]) : in[i];
                const uint8_t s = scaled(v, h.maxValue);
                if (channels == 3)
                    rgb[i] = s;
                else
                    std::memset(rgb + 3 * i, s, 3);
            }
            break;
        }
    }
    picture = out;
    return RUVO_OK;
}
