#include "elements/imageFile.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "elements/imageGif.h"
#include "elements/imageJpeg.h"
#include "elements/imagePng.h"
#include "elements/imagePnm.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le16(const uint8_t *p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const uint8_t *p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

bool probePng(const uint8_t *d, size_t n, int64_t *w, int64_t *h) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 24 || std::memcmp(d, sig, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    *w = be32(d + 16);
    *h = be32(d + 20);
    return true;
}

bool probeBmp(const uint8_t *d, size_t n, int64_t *w, int64_t *h) {
    if (n < 26 || d[0] != 'B' || d[1] != 'M') return false;
    if (le32(d + 14) == 12) {
        *w = le16(d + 18);
        *h = le16(d + 20);
    } else {
        *w = int32_t(le32(d + 18));
        const int32_t rows = int32_t(le32(d + 22));
        *h = rows < 0 ? -int64_t(rows) : rows;  // negative: rows stored top down
    }
    return true;
}

bool probeJpeg(const uint8_t *d, size_t n, int64_t *w, int64_t *h) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return false;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const size_t length = be16(d + at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > n) return false;
            *h = be16(d + at + 5);
            *w = be16(d + at + 7);
            return true;
        }
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

bool probeTiff(const uint8_t *d, size_t n, int64_t *w, int64_t *h) {
    if (n < 8) return false;
    const bool little = d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0;
    const bool big = d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42;
    if (!little && !big) return false;
    auto u16 = [&](size_t at) { return little ? le16(d + at) : be16(d + at); };
    auto u32 = [&](size_t at) { return little ? le32(d + at) : be32(d + at); };
    const size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return false;
    const size_t count = u16(ifd);
    if ((n - ifd - 2) / 12 < count) return false;
    *w = *h = -1;
    bool seen[2] = {false, false};
    for (size_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), kind = u16(e + 2);
        if (tag != 256 && tag != 257) continue;
        // A size named twice is read one way here and another way by the
        // decoder, which would then allocate for a size never checked.
        if (seen[tag - 256]) return false;
        seen[tag - 256] = true;
        const int64_t v = kind == 3 ? int64_t(u16(e + 8)) : kind == 4 ? int64_t(u32(e + 8)) : -1;
        (tag == 256 ? *w : *h) = v;
    }
    return *w >= 0 && *h >= 0;
}

// Every chunk up to IEND lies inside the file. The toolkit's decoder takes
// a chunk's stated length as it is and checksums that many bytes even past
// the end of the data: a 96-byte file stating a 1 GB chunk kept it busy
// for over a second.
bool pngChunksFit(const uint8_t *d, size_t n) {
    constexpr uint32_t PNG_MAX_CHUNK = 0x7FFFFFFF;  // the format's own limit
    size_t at = 8;
    while (at < n) {
        if (n - at < 12) return false;
        const uint32_t length = be32(d + at);
        if (length > PNG_MAX_CHUNK || length > n - at - 12) return false;
        const bool end = std::memcmp(d + at + 4, "IEND", 4) == 0;
        at += 12 + size_t(length);
        if (end) return true;
    }
    return false;  // no IEND: cut short
}

// The picture's bytes as the toolkit's decoders read them, block by block
// as they decode: how far they have read is how far the decoding has
// come. Once the watch answers false every read finds the end of the
// data, and the decoder gives up there.
class watchedPictureStream : public wxInputStream {
  public:
    watchedPictureStream(const uint8_t *d, size_t n, const imageDecodeWatch &w) : data(d), size(n), watch(w) {}
    bool stopped() const { return stop; }
    wxFileOffset GetLength() const override { return wxFileOffset(size); }
    bool IsSeekable() const override { return true; }

  protected:
    size_t OnSysRead(void *buffer, size_t n) override {
        // A decoder may seek back (to look at a header again, or to a
        // directory): the report follows the furthest byte read.
        if (!stop && reached >= reported + IMAGE_DECODE_REPORT_BYTES) {
            reported = reached;
            stop = !watch(reached, size);
        }
        if (stop || at >= size) {
            m_lasterror = wxSTREAM_EOF;
            return 0;
        }
        const size_t take = std::min(n, size - at);
        std::memcpy(buffer, data + at, take);
        at += take;
        reached = std::max(reached, at);
        return take;
    }
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override {
        wxFileOffset to = offset;
        if (mode == wxFromCurrent) to += wxFileOffset(at);
        else if (mode == wxFromEnd) to += wxFileOffset(size);
        if (to < 0 || to > wxFileOffset(size)) return wxInvalidOffset;
        at = size_t(to);
        return to;
    }
    wxFileOffset OnSysTell() const override { return wxFileOffset(at); }

  private:
    const uint8_t *data;
    size_t size;
    const imageDecodeWatch &watch;
    size_t at = 0, reached = 0, reported = 0;
    bool stop = false;
};

}  // namespace

bool probeImageHeader(const uint8_t *data, size_t size, wxBitmapType *type, int64_t *width, int64_t *height) {
    if (!data || !type || !width || !height) return false;
    struct probe {
        bool (*fn)(const uint8_t *, size_t, int64_t *, int64_t *);
        wxBitmapType type;
    };
    static const probe probes[] = {{probePng, wxBITMAP_TYPE_PNG},
                                   {probeJpeg, wxBITMAP_TYPE_JPEG},
                                   {probeBmp, wxBITMAP_TYPE_BMP},
                                   {probeTiff, wxBITMAP_TYPE_TIFF},
                                   {probePnm, wxBITMAP_TYPE_PNM},
                                   {probeGif, wxBITMAP_TYPE_GIF}};
    for (const probe &p : probes) {
        if (p.fn(data, size, width, height)) {
            *type = p.type;
            return true;
        }
    }
    return false;
}

int loadImageFile(const wxString &path, wxImage &picture, const imageDecodeWatch &watch, int64_t maxPixels) {
    FILE *file = path.empty() ? nullptr : ruvo_util_open_regular_file(path.fn_str());
    if (!file) return RUVO_ERROR_OPEN_FILE;
    std::vector<uint8_t> data;
    bool readError = false;
    uint8_t chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        if (got) {
            if (data.size() + got > IMAGE_FILE_MAX_BYTES) {
                std::fclose(file);
                return RUVO_ERROR_OUT_OF_RANGE;
            }
            data.insert(data.end(), chunk, chunk + got);
        }
        if (got < sizeof(chunk)) {
            readError = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    if (readError) return RUVO_ERROR_READ_FILE;
    return loadImageData(data.data(), data.size(), picture, maxPixels, watch);
}

int loadImageData(const uint8_t *data, size_t size, wxImage &picture, int64_t maxPixels, const imageDecodeWatch &watch) {
    if (!data && size) return RUVO_ERROR_INVALID_INPUT;
    if (size > IMAGE_FILE_MAX_BYTES) return RUVO_ERROR_OUT_OF_RANGE;
    wxBitmapType type = wxBITMAP_TYPE_INVALID;
    int64_t width = 0, height = 0;
    if (!probeImageHeader(data, size, &type, &width, &height)) return RUVO_ERROR_UNKNOWN_FORMAT;
    if (width <= 0 || height <= 0) return RUVO_ERROR_CONVERSION;
    if (width > maxPixels / height) return RUVO_ERROR_OUT_OF_RANGE;
    if (watch && !watch(0, size)) return RUVO_ERROR_STOPPED;
    // The decoders of our own report as they go and stop where they are
    // told; JPEG pictures are among them since the toolkit's decoder goes on
    // to the last row of a file cut short, and would decode the whole
    // picture after a stop.
    if (type == wxBITMAP_TYPE_PNM || type == wxBITMAP_TYPE_GIF || type == wxBITMAP_TYPE_JPEG) {
        wxImage own;
        const int rc = type == wxBITMAP_TYPE_PNM   ? decodePnm(data, size, own, maxPixels, watch)
                       : type == wxBITMAP_TYPE_GIF ? decodeGif(data, size, own, maxPixels, watch)
                                                   : decodeJpeg(data, size, own, maxPixels, watch);
        if (rc != RUVO_OK) return rc;
        if (watch && !watch(size, size)) return RUVO_ERROR_STOPPED;
        picture = own;
        return RUVO_OK;
    }
    if (type == wxBITMAP_TYPE_PNG && !pngChunksFit(data, size)) return RUVO_ERROR_CONVERSION;
    // Straight into the picture's pixels, where no transparency asks for
    // the toolkit's mask colour.
    if (type == wxBITMAP_TYPE_PNG && pngDecodesHere(data, size)) {
        wxImage own;
        const int rc = decodePng(data, size, own, maxPixels, watch);
        if (rc != RUVO_ERROR_UNKNOWN_FORMAT) {
            if (rc != RUVO_OK) return rc;
            if (watch && !watch(size, size)) return RUVO_ERROR_STOPPED;
            picture = own;
            return RUVO_OK;
        }
    }
    if (!wxImage::FindHandler(type)) wxInitAllImageHandlers();

    wxLogNull quiet;  // a broken file is answered with a code, not a log window
    wxImage loaded;
    if (watch) {
        watchedPictureStream in(data, size, watch);
        const bool ok = loaded.LoadFile(in, type) && loaded.IsOk();
        // Whatever the decoder made of the data it was denied is no picture.
        if (in.stopped()) return RUVO_ERROR_STOPPED;
        if (!ok) return RUVO_ERROR_CONVERSION;
        if (!watch(size, size)) return RUVO_ERROR_STOPPED;
    } else {
        wxMemoryInputStream in(data, size);
        if (!loaded.LoadFile(in, type) || !loaded.IsOk()) return RUVO_ERROR_CONVERSION;
    }
    // The decoders may size frames differently from the header: check again.
    if (int64_t(loaded.GetWidth()) * loaded.GetHeight() > maxPixels) return RUVO_ERROR_OUT_OF_RANGE;
    if (loaded.HasAlpha()) loaded.ClearAlpha();
    if (loaded.HasMask()) loaded.SetMask(false);
    picture = loaded;
    return RUVO_OK;
}
