/*
 * Clamps a number to the caller's limits before scaling it, so those limits times the scale must
 * fit 32 bits.
 */
#include "settings/project/headValues.h"

#include <cmath>

namespace {

int32_t scaled(double value, double min, double max, double scale) {
    if (!(value >= min)) value = min;  // also NaN
    if (value > max) value = max;
    const double v = value * scale;
    // The cast cuts toward zero, hence the half: -1.2346 at scale 1000 gives -1234.6 - 0.5 =
    // -1235.1, stored as -1235.
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);
}

}  // namespace

int32_t storedThousandths(double value, double min, double max) { return scaled(value, min, max, 1000.0); }
int32_t storedMillionths(double value, double min, double max) { return scaled(value, min, max, 1000000.0); }
