/*
 * Keeps an RGB raster in memory, draws lines into it and packs it into a PNG file with zlib. A
 * line is clipped in floating point, rounded to whole pixels and stepped with integer error terms;
 * its pixels go through plot, which checks the bounds. writePng puts a filter byte before each
 * row, compresses all rows as one stream and wraps it in chunks. The result goes to a temporary
 * file that is renamed at the end, so the final path does not show a half-written picture.
 */
#include "sim_png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

void putBe32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts the body alone, while the CRC covers type and body, so start is taken after
// the length is written.
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body) {
    putBe32(out, uint32_t(body.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
    putBe32(out, uint32_t(crc));
}

// Liang-Barsky: clips the segment to [0, w-1] x [0, h-1]; false when it
// misses the canvas.
bool clip(double &x0, double &y0, double &x1, double &y1, double w, double h) {
    // Each edge demands p * t <= q. With x from -50 to 150 and w = 101, the left edge gives t0 =
    // -50 / -200 = 0.25 and the right one t1 = 150 / 200 = 0.75, so x runs from 0 to 100.
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - 1 - x0, y0, h - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: dividing would fail, and the segment lies wholly on one side.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    // Held back in locals because x1 and y1 are still computed from the old start.
    double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

}  // namespace

// Sizes below 1 become 1, so the buffer is never empty; 0xFF bytes make it white.
Canvas::Canvas(int width, int height)
    : m_width(std::max(1, width)), m_height(std::max(1, height)), m_rgb(size_t(m_width) * m_height * 3, 0xFF) {}

void Canvas::plot(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t *p = &m_rgb[(size_t(y) * m_width + x) * 3];
    p[0] = uint8_t(rgb >> 16);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb);
}

uint32_t Canvas::pixel(int x, int y) const {
    // No stored pixel can equal this value, since their top byte is 0.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0xFFFFFFFF;
    const uint8_t *p = &m_rgb[(size_t(y) * m_width + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

void Canvas::line(long x0, long y0, long x1, long y1, uint32_t rgb, bool dotted) {
    double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
    // Clipping also bounds the loop below by the canvas size, however far away the end points are.
    if (!clip(fx0, fy0, fx1, fy1, m_width, m_height)) return;
    int ax = int(std::lround(fx0)), ay = int(std::lround(fy0));
    int bx = int(std::lround(fx1)), by = int(std::lround(fy1));
    int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
    int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
    int err = dx + dy;
    for (int step = 0;; ++step) {
        if (!dotted || (step & 3) < 2) plot(ax, ay, rgb);
        if (ax == bx && ay == by) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

bool Canvas::writePng(const std::string &path) const {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(m_height) * (size_t(m_width) * 3 + 1));
    for (int y = 0; y < m_height; ++y) {
        raw.push_back(0);  // filter: none
        const uint8_t *row = &m_rgb[size_t(y) * m_width * 3];
        raw.insert(raw.end(), row, row + size_t(m_width) * 3);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    putBe32(ihdr, uint32_t(m_width));
    putBe32(ihdr, uint32_t(m_height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});

    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // can also report a failed flush.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
