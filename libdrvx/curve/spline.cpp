#include <cstddef>
#include <new>
#include <vector>

#include "drvx/drvx_curve.h"

namespace {

// Second derivatives of the cubic spline through (x, y) by the tridiagonal
// sweep. Both ends are natural (second derivative 0), which is what an end
// slope given as 3e30 or more stands for.
void solveSecondDerivatives(const std::vector<double> &x, const std::vector<double> &y, std::vector<double> &y2,
                            std::vector<double> &u) {
    const size_t n = x.size();
    y2[0] = 0.0;
    u[0] = 0.0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    for (size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

}  // namespace

int drvx_spline_get_curve2d(const drvx_vector2d *knots, int knotCount, drvx_point *pts, int ptCount) {
    if (knotCount < 2 || !knots || (ptCount > 0 && !pts)) return RUVO_ERROR_INVALID_INPUT;
    try {
        const size_t n = size_t(knotCount);
        std::vector<double> x(n), y(n), y2(n), u(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = knots[i].x;
            y[i] = knots[i].y;
        }
        solveSecondDerivatives(x, y, y2, u);

        // The bracket is kept from one point to the next, so increasing x
        // values are found without a new search.
        size_t lo = 0, hi = n - 1;
        for (int i = 0; i < ptCount; ++i) {
            const double px = pts[i].x;
            if (px < x[lo]) lo = 0;
            if (px > x[hi]) hi = n - 1;
            while (hi - lo > 1) {
                const size_t k = (hi + lo) / 2;
                if (x[k] > px)
                    hi = k;
                else
                    lo = k;
            }
            const double h = x[hi] - x[lo];
            if (h == 0.0) {
                pts[i].y = 0.0;
                return DRVX_ERR_SPLINE_KNOTS;
            }
            const double a = (x[hi] - px) / h;
            const double b = (px - x[lo]) / h;
            pts[i].y = a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
        }
        return RUVO_OK;
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}
