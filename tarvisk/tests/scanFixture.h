// Scans of a marked dot grid drawn in code: n x n dark dots on a light,
// noisy ground, the grid turned and distorted by known amounts.
#pragma once

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "drvx/drvx_corr.h"

namespace scanfixture {

struct Scan {
    int n = 17;
    int size = 900;
    double turnDegrees = 0;
    double ax = 0, ay = 0;  // distortion at the middle, mm of a 100 mm field
    double noise = 12;
    int extraDots = 0;    // dots added between the first two columns
    int missingDots = 0;  // dots left out of the last column
};

// The distortion: largest in the middle, none along the grid's border, so
// the outer dots still frame a 100 mm square.
inline void distort(const Scan &s, double x, double y, double &dx, double &dy) {
    const double w = std::sin(M_PI * (x + 50) / 100) * std::sin(M_PI * (y + 50) / 100);
    dx = s.ax * w;
    dy = s.ay * w;
}

inline wxImage draw(const Scan &s) {
    wxImage image(s.size, s.size, false);
    unsigned char *data = image.GetData();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-s.noise, s.noise);
    const size_t pixels = size_t(s.size) * size_t(s.size);
    for (size_t i = 0; i < pixels; ++i) {
        const auto g = (unsigned char)std::clamp(232 + jitter(random), 0.0, 255.0);
        data[3 * i] = data[3 * i + 1] = data[3 * i + 2] = g;
    }
    // 60 px of margin at 900 px: the grid spans the rest.
    const double margin = s.size / 15.0, scale = (s.size - 2 * margin) / 100.0;
    const double radius = std::max(3.0, 0.15 * scale * 100.0 / (s.n - 1));
    const double c = std::cos(s.turnDegrees * M_PI / 180), sn = std::sin(s.turnDegrees * M_PI / 180);
    auto dot = [&](double x, double y) {
        // The dot search reads its pictures turned half round, so the field
        // is drawn that way: +x to the left, +y downwards.
        const double u = -x * scale, v = y * scale;
        const double px = s.size / 2.0 + u * c - v * sn, py = s.size / 2.0 + u * sn + v * c;
        for (int yy = int(py - radius - 2); yy <= int(py + radius + 2); ++yy)
            for (int xx = int(px - radius - 2); xx <= int(px + radius + 2); ++xx) {
                if (xx < 0 || yy < 0 || xx >= s.size || yy >= s.size) continue;
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        inside += std::hypot(xx + (sx + 0.5) / 4 - px, yy + (sy + 0.5) / 4 - py) <= radius;
                if (!inside) continue;
                unsigned char *p = data + 3 * (size_t(yy) * s.size + xx);
                const auto g = (unsigned char)std::min<double>(p[0], std::max(0.0, 232 - 212 * inside / 16.0));
                p[0] = p[1] = p[2] = g;
            }
    };
    const double u = 100.0 / (s.n - 1);
    for (int j = 0; j < s.n; ++j)
        for (int i = 0; i < s.n; ++i) {
            if (j == s.n - 1 && i >= 1 && i <= s.missingDots) continue;
            const double x = -50 + j * u, y = 50 - i * u;
            double dx, dy;
            distort(s, x, y, dx, dy);
            dot(x + dx, y + dy);
        }
    for (int k = 0; k < s.extraDots; ++k) dot(-50 + u / 2, 50 - u / 2 - k * u);
    return image;
}

// The table the distortion implies: the exact dot positions interpolated
// against the nominal grid and laid over the given table.
inline std::unique_ptr<corrTable65> implied(const Scan &s, const corrTable65 &table, bool swapped) {
    const int n = s.n;
    std::vector<drvx_point> nominal(n * n), measured(n * n);
    const double u = 100.0 / (n - 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            drvx_point &p = nominal[j * n + i];
            p = drvx_point{-50 + j * u, 50 - i * u, 0, 0};
            double dx, dy;
            distort(s, p.x, p.y, dx, dy);
            measured[j * n + i] = drvx_point{p.x + dx, p.y + dy, 0, 0};
        }
    auto t = std::make_unique<corrTable65>(), neutral = std::make_unique<corrTable65>(),
         out = std::make_unique<corrTable65>();
    if (drvx_corr_interpolate(n, measured.data(), nominal.data(), 100, t.get()) != RUVO_OK) return nullptr;
    drvx_corr_set_neutral(neutral.get());
    *out = table;
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const double sx = t->node[r][64 - c].x + neutral->node[r][c].x;
            const double sy = t->node[r][64 - c].y + neutral->node[r][c].y;
            out->node[r][c].x -= swapped ? sy : sx;
            out->node[r][c].y -= swapped ? sx : sy;
        }
    return out;
}

}  // namespace scanfixture
