// Small arithmetic rules of the vision functions, kept apart from OpenCV so
// that the library and its tests share one definition of each.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace drvx_vision {

// Grey of an RGB pixel: the mean of the three unsigned channel bytes,
// truncated. Every RGB-to-grey conversion of the vision functions uses it.
inline uint8_t greyOfRgb(uint8_t c1, uint8_t c2, uint8_t c3) {
    return uint8_t((unsigned(c1) + unsigned(c2) + unsigned(c3)) / 3u);
}

// Nearest integer with halves away from zero, held inside the i32 range (a
// NaN gives 0), so that hostile values never overflow a conversion.
inline int32_t roundHalfAway(double v) {
    if (std::isnan(v)) return 0;
    double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// A keypoint value as stored in a record: times 1000, rounded half away from zero.
inline int32_t scaleKeypointValue(double v) { return roundHalfAway(v * 1000.0); }

// A stored keypoint value back in detector units (single precision).
inline float unscaleKeypointValue(int32_t v) { return float(v) / 1000.0f; }

// Whether a keypoint's neighbourhood lies wholly inside the rectangle (edges count as inside).
inline bool keypointInside(double x, double y, double size, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    double h = size / 2.0;
    return x - h >= xMin && x + h <= xMax && y - h >= yMin && y + h <= yMax;
}

enum DetectorBit : int32_t { kSift = 0x100, kHessian = 0x200, kOrb = 0x400 };

// Which detectors a generation runs for the detector bits D of its flags.
inline bool siftAllowed(int32_t d) { return d == 0 || d == kSift; }
inline bool hessianAllowed(int32_t d) { return (d & 0xD00) == 0; }
inline bool orbAllowed(int32_t d) { return (d & 0xB00) == 0; }

// The detector kept from the inside-counts of SIFT, the Hessian detector and
// ORB: equal counts prefer SIFT, then the Hessian detector; all zero gives
// the Hessian detector.
inline DetectorBit chooseDetector(int64_t sift, int64_t hessian, int64_t orb) {
    if (sift != 0 && sift >= hessian) return orb > sift ? kOrb : kSift;
    return hessian >= orb ? kHessian : kOrb;
}

// The detector a recogniser uses for the detector bits of its flags.
inline DetectorBit recogniserDetector(int32_t flags) {
    switch (flags & 0xF00) {
        case kSift:
            return kSift;
        case kHessian:
            return kHessian;
        default:
            return kOrb;
    }
}

enum class Matcher { kdTree, bruteForceL2, bruteForceHamming };

// The matcher of a recognition: the k-d tree only for mode "Fast" with float descriptors.
inline Matcher chooseMatcher(int32_t flags, bool orbDescriptors) {
    if ((flags & 0xF) == 0x1 && !orbDescriptors) return Matcher::kdTree;
    return orbDescriptors ? Matcher::bruteForceHamming : Matcher::bruteForceL2;
}

// Ratio test of a nearest and a second neighbour distance.
inline bool passesRatioTest(float nearest, float second) { return 0.75f * second > nearest; }

// One edge angle of a dot grid in degrees: atan(num / div), 0 when div is exactly 0.
inline double edgeAngle(double num, double div) {
    if (div == 0.0) return 0.0;
    return std::atan(num / div) * 0.5 / M_PI * 360.0;
}

// The four edge angles of a grid agree when their spread stays below 0.125
// degrees (a NaN never agrees).
inline bool edgeAnglesAgree(double top, double right, double bottom, double left) {
    if (std::isnan(top) || std::isnan(right) || std::isnan(bottom) || std::isnan(left)) return false;
    double hi = std::fmax(std::fmax(top, right), std::fmax(bottom, left));
    double lo = std::fmin(std::fmin(top, right), std::fmin(bottom, left));
    return hi - lo < 0.125;
}

// A calibrator's output side: the calibration side clamped to lo..hi.
inline int32_t clampSide(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace drvx_vision
