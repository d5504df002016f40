// The table from an n x n grid of measured and nominal points: each point is
// aimed as far beyond its nominal position as the mark fell short of it, the
// aim points are scaled into galvo units and resampled bilinearly onto the
// 65 x 65 nodes.
#include <cmath>
#include <memory>
#include <new>

#include "corr_internal.h"

using namespace drvx_corr;

namespace {

// Larger grids come from no measurement; the cap keeps the working arrays small.
constexpr int kMaxPoints = 1024;

struct Vec2 {
    double x, y;
};

// Integer part (at most n - 2) and fraction of sampling position t.
void sampleAt(double t, int n, int *b, double *f) {
    int base = int(t);
    if (base > n - 2) base = n - 2;
    *b = base;
    *f = t - base;
}

}  // namespace

int drvx_corr_interpolate(int n, const drvx_point *measured, const drvx_point *nominal, double fieldSize,
                          corrTable65 *table) {
    if (!table || !measured || !nominal) return RUVO_ERROR_INVALID_INPUT;
    if (n < 2 || n > kMaxPoints || !(fieldSize > 0) || !std::isfinite(fieldSize)) return RUVO_ERROR_INVALID_INPUT;
    const size_t count = size_t(n) * size_t(n);
    std::unique_ptr<Vec2[]> aim(new (std::nothrow) Vec2[count]);
    std::unique_ptr<Vec2[]> cols(new (std::nothrow) Vec2[size_t(kDim) * size_t(n)]);
    if (!aim || !cols) return RUVO_ERROR_NO_MEMORY;

    // Aim points: the nominal position plus the error with its sign reversed.
    double m = fieldSize / 2;
    for (size_t k = 0; k < count; ++k) {
        aim[k] = {2 * nominal[k].x - measured[k].x, 2 * nominal[k].y - measured[k].y};
        if (!std::isfinite(aim[k].x) || !std::isfinite(aim[k].y)) return RUVO_ERROR_INVALID_INPUT;
        m = std::fmax(m, std::fmax(std::fabs(aim[k].x), std::fabs(aim[k].y)));
    }
    // The field edge maps to +-32767.75 units; aim points beyond it shrink the
    // whole set so that the farthest lands there.
    const double s = (fieldSize / 2 / m) / fieldSize * 65535.5;
    for (size_t k = 0; k < count; ++k) {
        aim[k].x *= s;
        aim[k].y *= s;
    }

    const double step = (n - 1) / 64.0;
    // Along the first index (the table's columns).
    double t = 0;
    for (int c = 0; c < kDim; ++c, t += step) {
        int b;
        double f;
        sampleAt(t, n, &b, &f);
        for (int j = 0; j < n; ++j) {
            const Vec2 &a = aim[size_t(b) * n + j], &a1 = aim[size_t(b + 1) * n + j];
            cols[size_t(c) * n + j] = {(1 - f) * a.x + f * a1.x, (1 - f) * a.y + f * a1.y};
        }
    }
    // Along the second index (the table's rows).
    for (int c = 0; c < kDim; ++c) {
        t = 0;
        for (int r = 0; r < kDim; ++r, t += step) {
            int b;
            double f;
            sampleAt(t, n, &b, &f);
            const Vec2 &v = cols[size_t(c) * n + b], &v1 = cols[size_t(c) * n + b + 1];
            table->node[r][c] = {(1 - f) * v.x + f * v1.x, (1 - f) * v.y + f * v1.y, 0.0, 0.0};
        }
    }
    return RUVO_OK;
}
