/*
 * Works on packed 24-bit RGB bytes to reduce pictures to few colours or invert them. Pens flagged
 * in the project become a colour table, against which single colours or whole pictures are
 * matched; a separate search serves plain palettes and measures distance differently. Mapping and
 * dithering return a new picture and give an invalid one on failure, so callers must test the
 * result. Dithering also uses its input as working storage and leaves it changed.
 */
#include "elements/imageRoutines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "elements/entityScannerBitmap.h"
#include "model/penData.h"
#include "model/projectData.h"

namespace {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void collectPenColours(const projectData *project, std::vector<penColourEntry> &colours) {
    const penList *pens = project ? project->penLists[0] : nullptr;
    if (!pens) return;
    for (size_t i = 0; i < pens->size(); ++i) {
        const penData *pen = (*pens)[i];
        // Null entries and unflagged pens are skipped, yet the stored index stays the pen's place
        // in the full list.
        if (pen && (pen->flags & PEN_FLAG_SCANNER_BITMAP_COLOUR))
            colours.push_back(
                penColourEntry{uint32_t(i), pen->afterMarkColour[0], pen->afterMarkColour[1], pen->afterMarkColour[2]});
    }
}

void findNearestPenColour(const std::vector<penColourEntry> &colours, uint8_t r, uint8_t g, uint8_t b, uint8_t *outR,
                          uint8_t *outG, uint8_t *outB) {
    const penColourEntry *best = nullptr;
    // Above the largest possible sum, 3 * 255 = 765, so any entry beats it and best stays null
    // only for an empty table.
    int bestDistance = 1000;
    for (const penColourEntry &c : colours) {
        const int d = std::abs(int(r) - c.red) + std::abs(int(g) - c.green) + std::abs(int(b) - c.blue);
        // Order matters here: an entry off by 1 wins over an exact match later in the table.
        if (d <= 1) {
            best = &c;
            break;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = &c;
        }
    }
    *outR = best ? best->red : r;
    *outG = best ? best->green : g;
    *outB = best ? best->blue : b;
}

wxImage mapImageToPenColours(const std::vector<penColourEntry> &colours, const wxImage &picture) {
    if (!picture.IsOk()) return wxImage();
    wxImage mapped(picture.GetWidth(), picture.GetHeight(), false);
    if (!mapped.IsOk()) return wxImage();
    const unsigned char *in = picture.GetData();
    unsigned char *out = mapped.GetData();
    const size_t n = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
    // Searches the table for each pixel, so the time grows with pixels times entries; an empty
    // table yields a plain copy.
    for (size_t i = 0; i < n; ++i, in += 3, out += 3) findNearestPenColour(colours, in[0], in[1], in[2], out, out + 1, out + 2);
    return mapped;
}

int findNearestPaletteIndex(const uint8_t colour[3], const uint8_t *palette, int n) {
    int best = 0;
    // One more than the largest squared distance, 3 * 255 * 255 = 195075.
    int bestDistance = 195076;
    for (int i = 0; i < n; ++i) {
        const uint8_t *e = palette + size_t(i) * 3;
        const int dr = int(colour[0]) - e[0], dg = int(colour[1]) - e[1], db = int(colour[2]) - e[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Visits pixels left to right, top to bottom, and pushes each one's error only to pixels not yet
// visited.
wxImage ditherFloydSteinberg(wxImage &picture, int offset) {
    if (!picture.IsOk()) return wxImage();
    const int w = picture.GetWidth(), h = picture.GetHeight();
    wxImage result(w, h, false);
    if (!result.IsOk()) return wxImage();
    unsigned char *p = picture.GetData();
    unsigned char *d = result.GetData();
    const size_t stride = size_t(w) * 3;
    for (int y = 0; y < h; ++y) {
        unsigned char *row = p + size_t(y) * stride;
        unsigned char *below = y + 1 < h ? row + stride : nullptr;
        unsigned char *out = d + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            unsigned char *px = row + size_t(x) * 3;
            // Applied on reaching the pixel, after its neighbours' errors were added and clamped,
            // so each pixel gets the offset once.
            if (offset != 0)
                for (int c = 0; c < 3; ++c) px[c] = clampByte(int(px[c]) + offset);
            // The nearer of black and white by squared distance; ties go to black.
            int toBlack = 0, toWhite = 0;
            for (int c = 0; c < 3; ++c) {
                toBlack += int(px[c]) * px[c];
                toWhite += (255 - int(px[c])) * (255 - px[c]);
            }
            // Comes down to the channel sum: white from 383 up, so grey 127 turns black and grey
            // 128 white.
            const int level = toWhite < toBlack ? 255 : 0;
            out[size_t(x) * 3] = out[size_t(x) * 3 + 1] = out[size_t(x) * 3 + 2] = static_cast<unsigned char>(level);
            const bool right = x + 1 < w, left = x >= 1;
            // The level is common to the three channels but the error is kept per channel: pure
            // red turns black and passes on 255 in red alone.
            for (int c = 0; c < 3; ++c) {
                // Shifts, not divisions: negative errors round toward minus infinity.
                const int e = int(px[c]) - level;
                if (e == 0) continue;
                // The shares are 7, 3, 5 and 1 sixteenths. An error of 100 passes on 43, 18, 31
                // and 6, while -55 passes on -25, -11, -18 and -4. Shares beyond the picture's
                // edge are dropped, as is whatever clamping cuts off.
                if (right) px[3 + c] = clampByte(int(px[3 + c]) + ((7 * e) >> 4));
                if (below) {
                    unsigned char *under = below + size_t(x) * 3 + size_t(c);
                    if (left) under[-3] = clampByte(int(under[-3]) + ((3 * e) >> 4));
                    under[0] = clampByte(int(under[0]) + ((5 * e) >> 4));
                    if (right) under[3] = clampByte(int(under[3]) + (e >> 4));
                }
            }
        }
    }
    return result;
}

// Applying it twice restores the picture; an invalid one is left alone.
void invertImage(wxImage &picture) {
    if (!picture.IsOk()) return;
    unsigned char *data = picture.GetData();
    const size_t n = size_t(picture.GetWidth()) * size_t(picture.GetHeight()) * 3;
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(255 - data[i]);
}
