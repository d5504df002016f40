#include <cmath>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_line_pattern.h"

namespace {

// More dots than this for one segment cannot be stored anyway.
constexpr double kMostDots = 1e9;

class PatternBuilder {
  public:
    PatternBuilder(double distance, double phase, int mode, const drvx_dot_shape *shape, bool keepFirst)
        : kind_(mode & DRVX_PATTERN_KIND_MASK),
          align_(mode & DRVX_PATTERN_ALIGN_MASK),
          keepEnds_((mode & DRVX_PATTERN_KEEP_ENDS) != 0),
          paired_(kind_ >= DRVX_PATTERN_DOT_PAIRS),
          keepFirst_(keepFirst && kind_ == DRVX_PATTERN_POINTS),
          d_(distance),
          s_(paired_ ? distance / 2 : distance),
          g_(paired_ ? 1.5 * distance : distance),
          phase_(phase),
          shape_(shape) {}
    ~PatternBuilder() { drvx_geom_release(out_); }

    // Adds the pattern of the polyline arr[first .. last]; false when the
    // output cannot grow.
    bool polyline(const drvx_point *arr, uint32_t first, uint32_t last) {
        double length = 0;
        for (uint32_t j = first; j < last; ++j) length += drvx_line_get_length(&arr[j], &arr[j + 1], false);
        double lengthDots = std::ceil(length / s_);
        if (std::isnan(lengthDots)) lengthDots = 0;
        const double estimate = double(n_) + lengthDots + double(last - first + 1) + 2;
        if (!(estimate < double(UINT32_MAX))) return false;
        if (!reserve(uint32_t(estimate))) return false;

        if (keepFirst_ && !append(arr[first])) return false;
        double before = 0;  // polyline length up to the segment
        uint32_t dots = 0;  // dots placed in this polyline
        for (uint32_t j = first; j < last; ++j) {
            const drvx_point &p = arr[j], &q = arr[j + 1];
            const double segment = drvx_line_get_length(&p, &q, false);
            // Aligned dots sit on the raster lines of every segment; the
            // length of the polyline before the segment has no part in that.
            const double offset =
                align_ ? phaseAccumulator_ + rasterCorrection(p, q) - (kind_ >= DRVX_PATTERN_DOTS ? d_ / 2 : 0.0) : 0.0;
            const double candidates = std::ceil((segment + before) / s_) - dots + 2;
            if (candidates > kMostDots) return false;
            // The candidates run on with the polyline, but a dot lies in
            // this segment only while its distance from p stays within the
            // segment: past that (a step to spare) none can follow, and a
            // run of short segments would otherwise cost a step for every
            // dot the polyline had room for so far.
            const double reach = segment + s_ - offset;
            int index = 0;
            for (int c = 0; c < candidates; ++c) {
                index += paired_ && (c % 2 == 0) ? 2 : 1;
                if (s_ * index > reach) break;
                drvx_point dot;
                if (!drvx_line_get_dot(&p, &q, s_, index, &dot, offset)) continue;
                if (!place(dot)) return false;
                ++dots;
            }
            if (q.flags & DRVX_POINT_PHASE) advancePhase();
            // A kept end is not one of the evenly spaced dots, so it does not
            // shorten the run of candidates of the next segment.
            if (keepEnds_ && n_ > 0 && drvx_line_get_length(&q, &out_[n_ - 1], false) > 0.0001 && !place(q))
                return false;
            before += segment;
        }
        if (n_) out_[n_ - 1].flags |= DRVX_POINT_LAST;
        return true;
    }

    drvx_point *release(uint32_t *count) {
        *count = n_;
        drvx_point *r = n_ ? out_ : nullptr;
        if (!n_) drvx_geom_release(out_);
        out_ = nullptr;
        return r;
    }

  private:
    // Distance of p's aligned coordinate past the raster line below it,
    // negated when the segment runs towards larger values.
    double rasterCorrection(const drvx_point &p, const drvx_point &q) const {
        const double v = align_ == DRVX_PATTERN_ALIGN_X ? p.x : align_ == DRVX_PATTERN_ALIGN_Y ? p.y : p.z;
        const double w = align_ == DRVX_PATTERN_ALIGN_X ? q.x : align_ == DRVX_PATTERN_ALIGN_Y ? q.y : q.z;
        const double c = v - std::trunc(v / g_) * g_;
        return w > v ? -c : c;
    }

    void advancePhase() {
        phaseAccumulator_ += phase_;
        if (phaseAccumulator_ >= g_) phaseAccumulator_ -= g_;
        // A large phase is brought into range in one step (exact, and it
        // cannot take forever).
        if (phaseAccumulator_ >= g_) phaseAccumulator_ = std::fmod(phaseAccumulator_, g_);
    }

    bool reserve(uint32_t needed) {
        out_ = drvx_geom_realloc_fast(out_, needed, &capacity_);
        if (!out_) n_ = capacity_ = 0;
        return out_ != nullptr;
    }

    bool append(const drvx_point &p) {
        if (!reserve(n_ + 1)) return false;
        out_[n_++] = p;
        return true;
    }

    bool place(drvx_point dot) {
        switch (kind_) {
            case DRVX_PATTERN_SHAPES:
            case DRVX_PATTERN_SHAPE_PAIRS: {
                if (!shape_) return true;  // no shape can be made: left out
                const drvx_vector3d pos{dot.x, dot.y, dot.z};
                out_ = drvx_geom_append_dot_fast(out_, &n_, &pos, true, shape_, &capacity_);
                if (!out_) n_ = capacity_ = 0;
                return out_ != nullptr;
            }
            case DRVX_PATTERN_DOTS:
            case DRVX_PATTERN_DOT_PAIRS:
                dot.flags |= DRVX_POINT_LAST;
                break;
            case DRVX_PATTERN_DASHES:
                if (++dashDots_ % 2 == 0) dot.flags |= DRVX_POINT_LAST;
                break;
            default:
                break;
        }
        return append(dot);
    }

    const int kind_, align_;
    const bool keepEnds_, paired_, keepFirst_;
    const double d_, s_, g_, phase_;
    const drvx_dot_shape *shape_;
    double phaseAccumulator_ = 0;
    uint64_t dashDots_ = 0;  // the dash alternation runs on over the whole call
    drvx_point *out_ = nullptr;
    uint32_t n_ = 0, capacity_ = 0;
};

drvx_point *toPattern(drvx_point *arr, uint32_t *count, double distance, double phase, int mode,
                      const drvx_dot_shape *shape, bool keepFirst) {
    if (!count || (mode & DRVX_PATTERN_KIND_MASK) == 0) return arr;
    if (!(distance > 0) || std::isinf(distance)) return arr;
    const uint32_t n = arr ? *count : 0;
    try {
        PatternBuilder builder(distance, phase, mode, shape, keepFirst);
        // A final run without DRVX_POINT_LAST produces nothing.
        for (uint32_t first = 0, j = 0; j < n; ++j) {
            if (!(arr[j].flags & DRVX_POINT_LAST)) continue;
            if (!builder.polyline(arr, first, j)) return nullptr;
            first = j + 1;
        }
        drvx_point *out = builder.release(count);
        drvx_geom_release(arr);
        return out;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

drvx_point *drvx_line_to_pattern2(drvx_point *arr, uint32_t *count, double distance, double phase, int mode,
                                  const drvx_dot_shape *shape) {
    return toPattern(arr, count, distance, phase, mode, shape, false);
}

drvx_point *drvx_line_to_pattern(drvx_point *arr, uint32_t *count, double distance, int mode,
                                 const drvx_dot_shape *shape) {
    return toPattern(arr, count, distance, 0.0, mode, shape, false);
}

drvx_point *drvx_line_to_pattern3(drvx_point *arr, uint32_t *count, double distance, double phase, int mode,
                                  const void *dot) {
    drvx_dot_shape shape{};
    const int kind = mode & DRVX_PATTERN_KIND_MASK;
    const bool shaped = (kind == DRVX_PATTERN_SHAPES || kind == DRVX_PATTERN_SHAPE_PAIRS) && dot;
    if (shaped) drvx_geom_get_custom_dot_shape(dot, &shape);
    return toPattern(arr, count, distance, phase, mode, shaped ? &shape : nullptr, true);
}
