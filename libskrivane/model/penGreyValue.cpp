/*
 * Interpolates linearly between neighbouring curve points and rounds the tenths to whole units.
 */
#include "model/penGreyValue.h"

#include <cmath>

#include "model/penData.h"

namespace {
int32_t roundHalfAway(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }
// The unsigned field is read as signed: 0xFFFF counts as -1.
double curvePoint(const penData &pen, int i) { return static_cast<int16_t>(pen.greyCurve[i]); }
}  // namespace

int32_t mapGreyValue(const penData &pen, double grey) {
    if (grey >= 255.0) return roundHalfAway(curvePoint(pen, 6) / 10.0);
    if (!(grey > 0.0)) grey = 0.0;  // below the curve, and NaN
    const double q = grey / 42.5;
    int i = static_cast<int>(q);
    if (i > 6) i = 6;
    const double f = q - i;
    const double next = i < 6 ? curvePoint(pen, i + 1) : curvePoint(pen, 6);
    // Grey 63.75 gives i = 1, f = 0.5; points 100 and 200 then yield 15.
    return roundHalfAway((curvePoint(pen, i) * (1.0 - f) + next * f) / 10.0);
}
