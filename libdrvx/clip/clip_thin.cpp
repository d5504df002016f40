#include "clip_thin.h"

#include <algorithm>
#include <cmath>

namespace drvxclip {

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;

// Longest run of vertices one chord may replace; bounds the work per kept
// vertex, so thinning stays linear in the path length.
constexpr size_t kMaxRun = 128;

double distanceToSegment(const IntPoint &p, const IntPoint &a, const IntPoint &b) {
    double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
    double px = double(p.X - a.X), py = double(p.Y - a.Y);
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - t * dx, py - t * dy);
}

}  // namespace

void thinPath(const Path &in, Path &out, double tolerance) {
    Path p;
    p.reserve(in.size());
    for (const IntPoint &q : in)
        if (p.empty() || !(p.back() == q)) p.push_back(q);
    while (p.size() > 1 && p.back() == p.front()) p.pop_back();

    const size_t n = p.size();
    if (n < 4) {
        out.swap(p);
        return;
    }
    // Every vertex strictly between a and c lies within tolerance of the
    // chord a..c (index n stands for vertex 0, closing the path).
    auto chordHolds = [&](size_t a, size_t c) {
        const IntPoint &from = p[a], &to = p[c % n];
        for (size_t k = a + 1; k < c; ++k)
            if (distanceToSegment(p[k], from, to) > tolerance) return false;
        return true;
    };
    Path kept;
    kept.push_back(p[0]);
    for (size_t a = 0; a < n;) {
        size_t last = std::min(n, a + kMaxRun);
        size_t b = a + 1;
        while (b < last && chordHolds(a, b + 1)) ++b;
        if (b < n) kept.push_back(p[b]);
        a = b;
    }
    if (kept.size() < 3)
        out.swap(p);
    else
        out.swap(kept);
}

}  // namespace drvxclip
