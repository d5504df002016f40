// Angle conversions of the library. Angles are turned into radians with the
// single-precision values of pi, so that stored geometry and angles read back
// stay the same as the figures files and callers were made with.
#ifndef DRVX_ANGLE_UNITS_H
#define DRVX_ANGLE_UNITS_H

#include <cmath>

namespace drvx {

constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;

inline double degToRad(double deg) { return deg / 360.0 * kTwoPiF; }
inline double radToDeg(double rad) { return rad * 0.5 / kPiF * 360.0; }

// acos limited to its domain, so that a cosine pushed past +-1 by rounding
// gives the end angle instead of NaN; -1 gives the single-precision pi.
inline double acosClamped(double c) {
    if (std::isnan(c)) return c;
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return kPiF;
    return std::acos(c);
}

}  // namespace drvx

#endif
