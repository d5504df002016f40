// The crossing of contour segments with one unbounded scan line, as
// drvx_line_get_crossing gives it (same result code, same point to the
// last bit), with the line's slope taken once per line and the segment
// bounds compared in grid units: a scan line meets hundreds of segments, and
// the library's per-call slope and divisions were most of each test.
#pragma once

#include <cmath>
#include <cstdint>

#include "drvx/drvx_line.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

class lineCut {
  public:
    // The line through b1 and b2 (copied; set again after every move).
    void set(const drvx_point &b1, const drvx_point &b2) {
        b1_ = b1;
        b2_ = b2;
        bVertical_ = b2.x == b1.x;
        if (!bVertical_) {
            kb_ = (b2.y - b1.y) / (b2.x - b1.x);
            ib_ = b1.y - kb_ * b1.x;
            gkb_ = gridUnits(kb_);
            kaBelow_ = std::fabs(kb_) < kSmall ? kSmall : 0;
        }
        lineFlags_ = b1.flags & b2.flags & DRVX_POINT_PROPAGATE;
    }

    // Whether the crossing test of a1-a2 can never find the segment along
    // the line (collinear, which moves the line, or parallel): slopes 2e-4
    // apart never round to the same grid slope, and a vertical segment lies
    // along a vertical line only. A segment that is not a number may.
    bool settled(const drvx_point *a1, const drvx_point *a2) const {
        const double sdx = a2->x - a1->x;
        if (bVertical_) return std::fabs(sdx) > 0;
        if (a2->x == a1->x) return true;
        return std::fabs((a2->y - a1->y) - kb_ * sdx) >= 2e-4 * std::fabs(sdx);
    }

    // Whether settled() answers for this line as it does for o: the same
    // direction and slope (only the place differs).
    bool settlesAs(const lineCut &o) const { return bVertical_ == o.bVertical_ && (bVertical_ || kb_ == o.kb_); }
    // What settled() asks of the line, for a walk that answers it for
    // several segments at once: whether it is vertical, else its slope.
    bool vertical() const { return bVertical_; }
    double slope() const { return kb_; }
    // What cross() takes of the line, for a walk that works out the
    // crossings of several segments at once the way cross() does where
    // both are plain: a vertical line's x, a line's intercept (y at x 0),
    // the flags every crossing keeps, and the bounds of the plain case
    // (slopes and coordinates below kPlain, slopes farther apart than
    // kPlainApart).
    double lineX() const { return b1_.x; }
    double intercept() const { return ib_; }
    uint32_t keptFlags() const { return lineFlags_; }
    static constexpr double kPlain = 1e8, kPlainApart = 3e-4;

    // drvx_line_get_crossing(a1, a2, false, b1, b2, true, out). In line
    // wherever it is called: as a call of its own it cost its callers a
    // frame and their values in registers.
    // Level: the caller knows the line is not vertical and its slope is 0
    // (of either sign): the slope bound is then kSmall, and a slope less
    // the line's is the slope itself wherever it is not 0 (where it is 0,
    // the library decides).
    template <bool Level = false>
    inline __attribute__((always_inline)) int cross(const drvx_point *a1, const drvx_point *a2, drvx_point *out) const {
        const bool aVertical = a2->x == a1->x;
        double x, y;
        if (!aVertical && (Level || !bVertical_)) {
            const double ka = (a2->y - a1->y) / (a2->x - a1->x), ia = a1->y - ka * a1->x;
            const double apart = Level ? ka : ka - kb_;
            // Parallel or collinear segments are rare: the library decides
            // them, as it does for units too large to compare as here.
            // Slopes more than 3e-4 apart (each below kSmall) always round
            // to different comparable grid slopes: no rounding needed.
            if (!(std::fabs(ka) < (Level ? kSmall : kaBelow_) && std::fabs(apart) > kPlainApart)) {
                const double gka = gridUnits(ka);
                if (!comparable(gka) || !comparable(gkb_) || gka == gkb_) return library(a1, a2, out);
            }
            x = (ib_ - ia) / apart;
            y = ka * x + ia;
            // The ends differ in x: a tail of its own, which need not ask.
            if (Level) return crossAt<true>(a1, a2, x, y, out);
        } else if (!aVertical) {
            const double ka = (a2->y - a1->y) / (a2->x - a1->x), ia = a1->y - ka * a1->x;
            x = b1_.x;
            y = ka * x + ia;
        } else if (!bVertical_) {
            x = a1->x;
            y = kb_ * x + ib_;
        } else {
            return library(a1, a2, out);
        }
        return crossAt<false>(a1, a2, x, y, out);
    }

  private:
    // The rest of cross() for the crossing (x, y) of the segment from a1 to
    // a2 (EndsApart: they are known to differ in x).
    template <bool EndsApart>
    inline __attribute__((always_inline)) int crossAt(const drvx_point *a1, const drvx_point *a2, double x, double y,
                                                      drvx_point *out) const {
        const uint32_t flags = a1->flags & a2->flags & lineFlags_;
        // The rounding to the grid keeps the order of values, so a crossing
        // within the segment's own coordinates lies within them rounded as
        // well, and coordinates below kSmall always compare as grid units:
        // most crossings need no rounding at all, and one outside needs only
        // its own units and those of the nearer bound in each direction.
        // Coordinates below kSmall are finite, which leaves only the height
        // to check for the flat segment.
        const int placed = place(a1, a2, x, y);
        if (placed == 0) return crossOnGrid(a1, a2, x, y, flags, out);
        if (placed == kSmallOnly && (outsideRounded(x, a1->x, a2->x) || outsideRounded(y, a1->y, a2->y))) {
            out->flags = flags;
            return DRVX_CROSSING_OUTSIDE;
        }
        // drvx_line_flat_height for finite x and y.
        if (a2->z == a1->z && std::isfinite(a1->z)) {
            drvx_point r{x, y, a1->z, flags};
            r.z = (EndsApart || a1->x != a2->x || a1->y != a2->y) ? a1->z + 0.0 : a1->z;
            *out = r;
            return DRVX_CROSSING_INSIDE;
        }
        return library(a1, a2, out);
    }

    // The rest of cross() for a crossing (x, y) or segment with coordinates
    // of kSmall or more (or not numbers): compared in grid units. Out of
    // line, being rare.
    __attribute__((noinline)) int crossOnGrid(const drvx_point *a1, const drvx_point *a2, double x, double y,
                                              uint32_t flags, drvx_point *out) const {
        const double ux = gridUnits(x), ux1 = gridUnits(a1->x), ux2 = gridUnits(a2->x);
        const double uy = gridUnits(y), uy1 = gridUnits(a1->y), uy2 = gridUnits(a2->y);
        if (!comparable(ux) || !comparable(ux1) || !comparable(ux2) || !comparable(uy) || !comparable(uy1) ||
            !comparable(uy2))
            return library(a1, a2, out);
        if (outside(ux, ux1, ux2) || outside(uy, uy1, uy2)) {
            out->flags = flags;
            return DRVX_CROSSING_OUTSIDE;
        }
        drvx_point r{x, y, a1->z, flags};
        if (drvx_line_flat_height(a1, a2, &r.z)) {
            *out = r;
            return DRVX_CROSSING_INSIDE;
        }
        return library(a1, a2, out);
    }

    // The library rounds to the 1/10000 mm grid as trunc(v * 10000 +- 0.5)
    // / 10000. Dividing whole numbers below 2^40 by 10000 keeps their order
    // and their differences, so comparing the whole numbers decides as
    // comparing the rounded values does; infinities and NaN compare alike
    // in both forms.
    // Below 2^62 the truncation is the processor's conversion to a whole
    // number and back (std::trunc is a long call sequence on the baseline
    // instruction set, and this runs seven times per crossing); it only
    // differs in the sign of a zero, which no comparison sees.
    static double gridUnits(double v) {
        const double w = v * 10000.0 + (v >= 0 ? 0.5 : -0.5);
        if (__builtin_expect(std::fabs(w) < 4.0e18, 1)) return double(int64_t(w));
        return std::trunc(w);
    }
    static bool comparable(double u) { return !(std::fabs(u) > 1099511627776.0) || std::isinf(u); }
    // Values below this round to at most 1e12 grid units, well below the
    // 2^40 that comparable() allows, even with the rounding of the scaling.
    static constexpr double kSmall = kPlain;
    // Whether r lies between r1 and r2 (false for a value that is not a
    // number).
    static bool within(double r, double r1, double r2) {
        const double lo = r1 < r2 ? r1 : r2, hi = r1 < r2 ? r2 : r1;
        return r >= lo && r <= hi;
    }
    // Where the crossing (x, y) lies: kWithinSmall where within() holds for
    // both and every coordinate of a1 and a2 lies below kSmall (then x and
    // y do too), kSmallOnly where only the six coordinates lie below it,
    // else 0. x and y as a pair where the processor has paired
    // instructions: the same comparisons on the same numbers (the paired
    // least is the first where it is less, else the second, as in within()).
    static constexpr int kWithinSmall = 2, kSmallOnly = 1;
    static int place(const drvx_point *a1, const drvx_point *a2, double x, double y) {
#ifdef __SSE2__
        const __m128d p1 = _mm_loadu_pd(&a1->x), p2 = _mm_loadu_pd(&a2->x), r = _mm_set_pd(y, x);
        const __m128d lo = _mm_min_pd(p1, p2), hi = _mm_max_pd(p2, p1);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)), small = _mm_set1_pd(kSmall);
        const __m128d between = _mm_and_pd(_mm_cmpge_pd(r, lo), _mm_cmple_pd(r, hi));
        const __m128d ends =
            _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(p1, magnitude), small), _mm_cmplt_pd(_mm_and_pd(p2, magnitude), small));
        if (_mm_movemask_pd(_mm_and_pd(between, ends)) == 3) return kWithinSmall;
        return _mm_movemask_pd(_mm_and_pd(ends, _mm_cmplt_pd(_mm_and_pd(r, magnitude), small))) == 3 ? kSmallOnly : 0;
#else
        const bool ends = std::fabs(a1->x) < kSmall && std::fabs(a2->x) < kSmall && std::fabs(a1->y) < kSmall &&
                          std::fabs(a2->y) < kSmall;
        if (ends && within(x, a1->x, a2->x) && within(y, a1->y, a2->y)) return kWithinSmall;
        return ends && std::fabs(x) < kSmall && std::fabs(y) < kSmall ? kSmallOnly : 0;
#endif
    }
    static bool outside(double r, double r1, double r2) {
        const double lo = r1 < r2 ? r1 : r2, hi = r1 < r2 ? r2 : r1;
        return r < lo || r > hi;
    }
    // outside() of the grid units of values below kSmall: a value below the
    // lesser bound rounds below its units or to them, one above the greater
    // bound likewise, one between them between their units.
    static bool outsideRounded(double r, double r1, double r2) {
        const double lo = r1 < r2 ? r1 : r2, hi = r1 < r2 ? r2 : r1;
        if (r < lo) return gridUnits(r) < gridUnits(lo);
        if (r > hi) return gridUnits(r) > gridUnits(hi);
        return false;
    }
    int library(const drvx_point *a1, const drvx_point *a2, drvx_point *out) const {
        return drvx_line_get_crossing(a1, a2, false, &b1_, &b2_, true, out);
    }

    drvx_point b1_{}, b2_{};
    bool bVertical_ = true;
    double kb_ = 0, ib_ = 0, gkb_ = 0;
    // kSmall where the line's slope lies below it, else 0: the slopes of
    // segments below it then mark where the quick slope test applies, one
    // comparison for both.
    double kaBelow_ = 0;
    uint32_t lineFlags_ = 0;
};
