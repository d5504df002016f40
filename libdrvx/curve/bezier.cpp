#include <cmath>

#include "drvx/drvx_curve.h"

namespace {

struct FactorialTable {
    double value[DRVX_BEZIER_MAX_CONTROL + 1];
    FactorialTable() {
        value[0] = 1.0;
        for (int i = 1; i <= DRVX_BEZIER_MAX_CONTROL; ++i) value[i] = value[i - 1] * i;
    }
};

const FactorialTable factorials;

// std::pow, with the powers 0 and 1 (half of those a cubic curve takes)
// answered without the call: pow gives exactly 1 and x for them.
inline double power(double x, int k) { return k == 0 ? 1.0 : k == 1 ? x : std::pow(x, k); }

}  // namespace

int drvx_bezier_get_curve3d(const drvx_vector3d *ctrl, int ctrlCount, drvx_point *out, uint32_t outCount) {
    if (ctrlCount < 0 || ctrlCount > DRVX_BEZIER_MAX_CONTROL) return RUVO_ERROR_INVALID_INPUT;
    if (outCount == 0) return RUVO_OK;
    if (!out || (ctrlCount > 0 && !ctrl)) return RUVO_ERROR_INVALID_INPUT;

    const int n = ctrlCount - 1;
    // One output point has no step; it lies at t = 0.
    const double step = outCount > 1 ? 1.0 / double(outCount - 1) : 0.0;
    double t = 0.0;
    double binomial[DRVX_BEZIER_MAX_CONTROL + 1];
    for (int j = 0; j <= n; ++j) binomial[j] = factorials.value[n] / (factorials.value[j] * factorials.value[n - j]);
    for (uint32_t i = 0; i < outCount; ++i) {
        // The summed steps fall a little short of 1; snap so the curve ends on
        // its last control point.
        if (1.0 - t < 0.000005) t = 1.0;
        drvx_point p = {0.0, 0.0, 0.0, 0};
        for (int j = 0; j <= n; ++j) {
            const double b = binomial[j] * power(t, j) * power(1.0 - t, n - j);
            p.x += b * ctrl[j].x;
            p.y += b * ctrl[j].y;
            p.z += b * ctrl[j].z;
        }
        out[i] = p;
        t += step;
    }
    return RUVO_OK;
}
