#include "canvas/pixelRaster.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/rawbmp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drvx/drvx_util.h"
#include "ruvo_thread.h"

namespace {

// Lines reaching further than this outside the target are cut back first,
// so that the fixed-point stepping below never overflows.
constexpr int kGuard = 16384;
// Below this many queued pixels a second thread costs more than it saves.
constexpr uint64_t kParallelPixels = 400000;
constexpr int kMaxThreads = 4;
// One pixel in the 32.32 fixed point of the minor axis.
constexpr int64_t kUnit = int64_t(1) << 32;

// Restricts t in [*tMin, *tMax] to the steps whose fixed-point position
// (base + t * step) >> 32 lies in [lo, hi); false when none does. The
// bounds come from a floating-point division and are then settled exactly.
bool clipSteps(int64_t base, int64_t step, int lo, int hi, int64_t *tMin, int64_t *tMax) {
    const int64_t L = lo * kUnit, H = hi * kUnit - 1;
    const auto inside = [&](int64_t t) {
        const int64_t p = base + t * step;
        return p >= L && p <= H;
    };
    if (step == 0) return inside(0);
    if (inside(*tMin) && inside(*tMax)) return true;  // monotonic: all between are inside
    double a = (static_cast<double>(L) - static_cast<double>(base)) / static_cast<double>(step);
    double b = (static_cast<double>(H) - static_cast<double>(base)) / static_cast<double>(step);
    if (a > b) std::swap(a, b);
    a = std::max(a, static_cast<double>(*tMin) - 1);
    b = std::min(b, static_cast<double>(*tMax) + 1);
    if (a > b + 1) return false;
    int64_t first = std::max(*tMin, static_cast<int64_t>(std::ceil(a)));
    int64_t last = std::min(*tMax, static_cast<int64_t>(std::floor(b)));
    if (first > *tMin && inside(first - 1)) --first;
    while (first <= last && !inside(first)) ++first;
    if (last < *tMax && inside(last + 1)) ++last;
    while (last >= first && !inside(last)) --last;
    *tMin = first;
    *tMax = last;
    return first <= last;
}

// One segment into the picture. The major axis advances one pixel a step;
// the minor one follows in 32.32 fixed point from the first pixel centre,
// so a clipped piece lands on exactly the pixels of the whole line.
inline void rasteriseOne(const pixelRaster::segment &s, uint8_t *picture, const pixelRaster::tiling &layout) {
    const int m0 = s.steep ? s.y0 : s.x0, m1 = s.steep ? s.y1 : s.x1;  // m0 <= m1
    const int n0 = s.steep ? s.x0 : s.y0, n1 = s.steep ? s.x1 : s.y1;
    const int majorSize = s.steep ? layout.height : layout.width, minorSize = s.steep ? layout.width : layout.height;
    const int len = m1 - m0;
    const int64_t step = len ? static_cast<int64_t>(n1 - n0) * kUnit / len : 0;
    const int64_t base = static_cast<int64_t>(n0) * kUnit + kUnit / 2;
    int64_t tMin = std::max(-m0, 0), tMax = std::min(len, majorSize - 1 - m0);
    if (tMin > tMax || !clipSteps(base, step, 0, minorSize, &tMin, &tMax)) return;
    const uint32_t *major = (s.steep ? layout.rowOffset : layout.columnOffset).data() + m0;
    const uint32_t *minor = (s.steep ? layout.columnOffset : layout.rowOffset).data();
    const uint8_t c = s.colour;
    int64_t n = base + tMin * step;
    for (int64_t t = tMin; t <= tMax; ++t, n += step) picture[major[t] + minor[n >> 32]] = c;
}

// Cuts the line to the rectangle [lo, hi] on both axes (Liang-Barsky);
// false when nothing of it is inside.
bool cutToGuard(double &x0, double &y0, double &x1, double &y1, double loX, double loY, double hiX, double hiY) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = std::round(ax);
    y0 = std::round(ay);
    x1 = std::round(bx);
    y1 = std::round(by);
    return true;
}

// A share of the queued segments, in queue order, for one thread and its
// own picture: no two threads write the same memory.
struct shareWork {
    const pixelRaster::segment *first, *last;
    uint8_t *picture;
    const pixelRaster::tiling *layout;
};

int shareWorker(void *arg) {
    const auto *w = static_cast<shareWork *>(arg);
    pixelRaster::rasterise(w->first, w->last, w->picture, *w->layout);
    return 1;
}

std::atomic<bool> sharedInUse{false};

}  // namespace

pixelRaster::scratch &pixelRaster::sharedScratch() {
    static scratch shared;
    return shared;
}

pixelRaster::pixelRaster(wxDC &d, int w, int h)
    : dc(d),
      width(std::max(0, w)),
      height(std::max(0, h)),
      borrowed(!sharedInUse.exchange(true)),
      work(borrowed ? &sharedScratch() : &own),
      segments(work->segments) {
    segments.clear();
    palette.push_back(0);
    dirtyX0 = width;
    dirtyY0 = height;
    dirtyX1 = dirtyY1 = -1;
}

pixelRaster::~pixelRaster() {
    segments.clear();
    if (borrowed) sharedInUse = false;
}

// Every change of colour takes the next index, so that a later line always
// carries a higher index than an earlier one: where the threads' pictures
// disagree, the higher index was drawn last.
uint8_t pixelRaster::colourIndex(uint32_t colour) {
    if (lastIndex && lastColour == colour) return lastIndex;
    // Every index in use: what is queued goes out, and the palette starts over.
    if (palette.size() > 255) flush();
    palette.push_back(colour);
    lastColour = colour;
    lastIndex = static_cast<uint8_t>(palette.size() - 1);
    return lastIndex;
}

bool pixelRaster::toSegment(int x0, int y0, int x1, int y1, uint8_t colour, int width, int height, segment *out) {
    if ((x0 < 0 && x1 < 0) || (y0 < 0 && y1 < 0) || (x0 >= width && x1 >= width) || (y0 >= height && y1 >= height))
        return false;
    if (std::min(x0, x1) < -kGuard || std::max(x0, x1) > width + kGuard || std::min(y0, y1) < -kGuard ||
        std::max(y0, y1) > height + kGuard) {
        double ax = x0, ay = y0, bx = x1, by = y1;
        if (!cutToGuard(ax, ay, bx, by, -kGuard, -kGuard, width + kGuard, height + kGuard)) return false;
        x0 = static_cast<int>(ax);
        y0 = static_cast<int>(ay);
        x1 = static_cast<int>(bx);
        y1 = static_cast<int>(by);
    }
    // Stored from the lower end of the major axis.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep ? y1 < y0 : x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    *out = {x0, y0, x1, y1, colour, steep};
    return true;
}

void pixelRaster::line(int x0, int y0, int x1, int y1, uint32_t colour) {
    segment s;
    if (!toSegment(x0, y0, x1, y1, 1, width, height, &s)) return;
    s.colour = colourIndex(colour);
    segments.push_back(s);
    queuedPixels += static_cast<uint64_t>(std::max(s.x1 - s.x0, std::abs(s.y1 - s.y0))) + 1;
    dirtyX0 = std::max(0, std::min(dirtyX0, std::min(s.x0, s.x1)));
    dirtyY0 = std::max(0, std::min(dirtyY0, std::min(s.y0, s.y1)));
    dirtyX1 = std::min(width - 1, std::max(dirtyX1, std::max(s.x0, s.x1)));
    dirtyY1 = std::min(height - 1, std::max(dirtyY1, std::max(s.y0, s.y1)));
}

void pixelRaster::tiling::resize(int w, int h) {
    if (w == width && h == height && bytes) return;
    width = w;
    height = h;
    const uint32_t tilesPerRow = static_cast<uint32_t>((w + 7) / 8);
    bytes = static_cast<size_t>(tilesPerRow) * ((h + 7) / 8) * 64;
    rowOffset.resize(h);
    columnOffset.resize(w);
    for (int y = 0; y < h; ++y) rowOffset[y] = (y / 8) * tilesPerRow * 64 + (y % 8) * 8;
    for (int x = 0; x < w; ++x) columnOffset[x] = (x / 8) * 64 + x % 8;
}

void pixelRaster::line(double x0, double y0, double x1, double y1, uint32_t colour) {
    constexpr double kReach = 1e9;
    if (std::fabs(x0) < kReach && std::fabs(y0) < kReach && std::fabs(x1) < kReach && std::fabs(y1) < kReach) {
        line(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1), colour);
        return;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (!cutToGuard(x0, y0, x1, y1, -kGuard, -kGuard, width + kGuard, height + kGuard)) return;
    line(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1), colour);
}

void pixelRaster::rasterise(const segment *first, const segment *last, uint8_t *picture, const tiling &layout) {
    if (layout.width <= 0 || layout.height <= 0) return;
    for (const segment *s = first; s != last; ++s) rasteriseOne(*s, picture, layout);
}

void pixelRaster::flush() {
    if (segments.empty()) return;
    if (dirtyX0 > dirtyX1 || dirtyY0 > dirtyY1) {
        segments.clear();
        queuedPixels = 0;
        return;
    }
    const int threads =
        queuedPixels < kParallelPixels
            ? 1
            : static_cast<int>(std::min<size_t>({size_t(kMaxThreads), drvx_util_usable_processors(), segments.size()}));
    // Outside a flush every picture is all nothing, so any one large enough
    // serves; each starts on a cache line, and so does every tile.
    tiling &layout = work->layout;
    layout.resize(width, height);
    if (work->pictures.size() < static_cast<size_t>(threads)) work->pictures.resize(threads);
    uint8_t *picture[kMaxThreads];
    for (int k = 0; k < threads; ++k) {
        std::vector<uint8_t> &v = work->pictures[k];
        if (v.size() < layout.bytes + 64) v.assign(layout.bytes + 64, 0);
        picture[k] = v.data() + ((64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64);
    }

    // Threads take consecutive shares of the queue, each into its own
    // picture; merged below, the highest index wins.
    const size_t n = segments.size();
    shareWork shares[kMaxThreads];
    for (int k = 0; k < threads; ++k)
        shares[k] = {segments.data() + n * k / threads, segments.data() + n * (k + 1) / threads, picture[k], &layout};
    std::vector<ruvoThread *> helpers;
    for (int k = 1; k < threads; ++k) {
        ruvoThread *t = ruvo_thread_create(shareWorker, &shares[k]);
        if (t)
            helpers.push_back(t);
        else
            shareWorker(&shares[k]);  // no thread to be had: this one does the share
    }
    shareWorker(&shares[0]);
    for (ruvoThread *t : helpers) {
        ruvo_thread_join(t, nullptr);
        ruvo_thread_release(t);
    }

    // The touched rectangle goes onto the DC through its alpha: pixels
    // nothing was drawn on keep what lies below.
    const int rows = dirtyY1 - dirtyY0 + 1, cols = dirtyX1 - dirtyX0 + 1;
    wxBitmap layer(cols, rows, 32);
    bool drawn = false;
    {
        wxAlphaPixelData data(layer);
        if (data) {
            wxAlphaPixelData::Iterator rowStart(data);
            for (int y = dirtyY0; y <= dirtyY1; ++y) {
                wxAlphaPixelData::Iterator p = rowStart;
                const uint32_t rowOffset = layout.rowOffset[y];
                const uint32_t *columnOffset = layout.columnOffset.data();
                for (int x = dirtyX0; x <= dirtyX1; ++x, ++p) {
                    const uint32_t at = rowOffset + columnOffset[x];
                    uint8_t k = picture[0][at];
                    for (int t = 1; t < threads; ++t) k = std::max(k, picture[t][at]);
                    if (k) {
                        const uint32_t c = palette[k];
                        p.Red() = c & 0xFF;
                        p.Green() = (c >> 8) & 0xFF;
                        p.Blue() = (c >> 16) & 0xFF;
                        p.Alpha() = 255;
                    } else {
                        p.Red() = p.Green() = p.Blue() = 0;
                        p.Alpha() = 0;
                    }
                }
                rowStart.OffsetY(data, 1);
            }
            drawn = true;
        }
    }
    if (drawn) dc.DrawBitmap(layer, dirtyX0, dirtyY0, true);
    // A row of tiles is one block of memory.
    const size_t tileRowBytes = static_cast<size_t>((width + 7) / 8) * 64;
    const size_t firstTile = static_cast<size_t>(dirtyX0 / 8) * 64, tileBytes = (dirtyX1 / 8 - dirtyX0 / 8 + 1) * 64;
    for (int t = 0; t < threads; ++t)
        for (int ty = dirtyY0 / 8; ty <= dirtyY1 / 8; ++ty)
            std::memset(picture[t] + ty * tileRowBytes + firstTile, 0, tileBytes);
    segments.clear();
    queuedPixels = 0;
    palette.resize(1);
    lastIndex = 0;
    dirtyX0 = width;
    dirtyY0 = height;
    dirtyX1 = dirtyY1 = -1;
}
