// Where each contour point reaches across the lines of one direction, in
// line numbers, for the walks that build the line lists
// (hatch_line_lists.cpp): the plain rule, and the lane forms it hands its
// work to (hatch_line_lists_lanes.cpp).
#pragma once

#include "hatch_scan.h"

namespace hatchScan {

// Where a point reaches across the lines of one direction, in line
// numbers: the lines from first to last lie within the margins m1
// (behind) and m2 (ahead) of its place in line units, so a segment is
// listed for the lines from the lesser first of its ends to the greater
// last. Worked out once per point (a point ends one segment and starts
// the next) with one conversion to a whole number per bound: the units
// are clamped to a little more than the lines' range and shifted so that
// truncation is the floor. The shifts round by a few units of 2^-52 of
// the line count, far inside the lists' slack. The first line's place is
// folded into the clamp and the shifts, not taken off every point's unit
// (a subtraction per point less); that rounds by a few units of 2^-52 of
// the place, which the lists' slack for the coordinates' size covers.
// The paired walk's bounds of a point are kept shifted: first as from -
// first, last as last + to (the shifts of their conversions, which are then
// left out per point; the walk that lists the segments undoes them once
// per segment, where two points' bounds are taken together). Each is
// under 1e9; one of a point beyond the lines' range may be any lesser
// 32-bit number (past the clamp the lanes leave out). Such a point reaches
// no line, and a segment's bounds are those of its other end where that
// one reaches farther: its lines are the same, and the sum of its two
// greatest shifted bounds (which tells whether it reaches any line and
// more than one) never wraps, one end at most lying beyond each side.
struct reachShift {
    int32_t from, to;
};

class lineReach {
  public:
    lineReach(double nx, double ny, double c0, double inv, double m1, double m2, int64_t lastLine)
        : nx_(nx * inv), ny_(ny * inv), lastLine_(lastLine) {
        const double place = c0 * inv;
        usable_ = m1 >= 0 && m2 >= 0 && m1 < 1e12 && m2 < 1e12 && lastLine >= 0 && lastLine < (int64_t(1) << 40) &&
                  std::fabs(place) < 1e300;
        if (!usable_) return;
        const double edge = std::ceil(greater(m1, m2)) + 2;
        lo_ = place - edge;
        hi_ = place + (double(lastLine) + edge);
        shiftA_ = int64_t(edge);
        addA_ = (m2 + edge) - place;
        shiftB_ = lastLine + int64_t(edge) + 1;
        addB_ = (m1 + double(shiftB_)) + place;
        paired_ = hi_ + addA_ < 1e9 && addB_ - lo_ < 1e9;
        // The units where the first line reaches 0 and the last lastLine:
        // the paired bounds clamp to them before they become line numbers,
        // once per point instead of once per segment end afterwards. Both
        // bounds grow with the unit, so the clamped units give the clamped
        // numbers exactly; without such units the careful walk serves.
        if (paired_) {
            firstZero_ = lowestWhere([&](double u) { return first(u) >= 0; });
            lastTop_ = lowestWhere([&](double u) { return last(u) > lastLine; });
            lastTop_ = std::nextafter(lastTop_, -HUGE_VAL);
            paired_ = first(firstZero_) == 0 && last(lastTop_) == lastLine && firstZero_ >= lo_ && lastTop_ <= hi_;
        }
    }
    bool usable() const { return usable_; }
    // Whether the bounds fit the paired conversion to 32-bit numbers.
    bool paired() const { return paired_; }
    int64_t lastLine() const { return lastLine_; }
    // The paired walk's bounds as bounds() writes them: fromFirst() - f and
    // l + toLast() (both under 1e9).
    reachShift shift() const { return {int32_t(shiftB_), int32_t(shiftA_)}; }
    // A point's place across the lines, in line units from the origin.
    double unit(const drvx_point &q) const { return nx_ * q.x + ny_ * q.y; }
    // ceil(u - m1) and floor(u + m2) of a finite unit, clamped.
    int64_t first(double u) const { return shiftB_ - int64_t(addB_ - clamp(u)); }
    int64_t last(double u) const { return int64_t(clamp(u) + addA_) - shiftA_; }

    // The bounds of the n points from p into f and l (shifted, see
    // reachShift), two points at a time (the same operations as first()
    // and last(), so the same numbers);
    // false when one of them is not finite. With Extent the extremes of
    // their coordinates go into low and high (x and y), a coordinate that
    // is not a number leaving them as they are. *flags gets every flag of
    // the points: read here beside their coordinates, they spare the walk
    // that lists the segments a look at each point's flags. With known
    // flags (*flags holds them, or more) the lanes leave them out.
    template <bool Extent>
    bool bounds(const drvx_point *p, uint32_t n, int32_t *f, int32_t *l, doublePair *low, doublePair *high,
                uint32_t *flags, bool known = false) const {
        const doublePair nx = {nx_, nx_}, ny = {ny_, ny_};
        const doublePair lo = {lo_, lo_}, hi = {hi_, hi_}, addA = {addA_, addA_}, addB = {addB_, addB_};
        const doublePair zeroAt = {firstZero_, firstZero_}, topAt = {lastTop_, lastTop_};
        const doublePair zero = {0, 0};
        // The sum of every u: finite while the units are, not finite after
        // any that is not (one add where a compare and a mask took two). A
        // sum of finite units that overflows leaves them to the careful
        // walk, as one that is not finite does.
        doublePair odd = zero;
        doublePair lw = Extent ? *low : zero, hg = Extent ? *high : zero;
        uint32_t any = known ? *flags : 0;
        uint32_t k = 0;
#ifdef HATCH_QUAD_LANES
        if (n >= 4 && lanes().quad)
            k = known ? quads<Extent, false>(p, n, f, l, lw, hg, odd, any)
                      : quads<Extent, true>(p, n, f, l, lw, hg, odd, any);
#endif
        for (; k + 2 <= n; k += 2) {
            any |= p[k].flags | p[k + 1].flags;
            doublePair a, b;
            std::memcpy(&a, &p[k].x, sizeof a);
            std::memcpy(&b, &p[k + 1].x, sizeof b);
            if (Extent) {
                lw = a < lw ? a : lw;
                lw = b < lw ? b : lw;
                hg = a > hg ? a : hg;
                hg = b > hg ? b : hg;
            }
            const doublePair x = {a[0], b[0]}, y = {a[1], b[1]};
            const doublePair u = nx * x + ny * y;
            odd += u;
            doublePair uc = u > lo ? u : lo;
            uc = uc < hi ? uc : hi;
            const doublePair uf = uc > zeroAt ? uc : zeroAt, ul = uc < topAt ? uc : topAt;
            const intPair fk = __builtin_convertvector(addB - uf, intPair);
            const intPair lk = __builtin_convertvector(ul + addA, intPair);
            std::memcpy(f + k, &fk, sizeof fk);
            std::memcpy(l + k, &lk, sizeof lk);
        }
        if (Extent) {
            *low = lw;
            *high = hg;
        }
        odd -= odd;
        if (!(odd[0] == 0 && odd[1] == 0)) return false;
        if (k < n) {
            any |= p[k].flags;
            if (Extent) {
                doublePair a;
                std::memcpy(&a, &p[k].x, sizeof a);
                *low = a < *low ? a : *low;
                *high = a > *high ? a : *high;
            }
            const double u = unit(p[k]);
            if (!(std::fabs(u) < HUGE_VAL)) return false;
            f[k] = int32_t(shiftB_ - std::max<int64_t>(first(u), 0));
            l[k] = int32_t(std::min(last(u), lastLine_) + shiftA_);
        }
        *flags = any;
        return true;
    }

  private:
#ifdef HATCH_QUAD_LANES
    // The loop of bounds() four points a step, for as many points as fill
    // whole steps (their count is returned); the same operations in every
    // lane, none of them fused, so the same numbers.
    template <bool Extent, bool Flags>
    __attribute__((target("avx"), noinline)) uint32_t quads(const drvx_point *p, uint32_t n, int32_t *f, int32_t *l,
                                                           doublePair &low, doublePair &high, doublePair &odd,
                                                           uint32_t &any) const;
#endif
    double clamp(double u) const { return lesser(greater(u, lo_), hi_); }
    // The normal, in line units.
    double nx_, ny_;
    int64_t lastLine_;
    bool usable_ = false, paired_ = false;
    double lo_ = 0, hi_ = 0, addA_ = 0, addB_ = 0;
    double firstZero_ = 0, lastTop_ = 0;  // see the constructor
    // The lowest unit from lo_ to hi_ where holds(u), which turns true once
    // for good as u grows (hi_ when it never does).
    template <typename P>
    double lowestWhere(P holds) const {
        double a = lo_, b = hi_;
        if (holds(a)) return a;
        // holds(b) or b is hi_; a never holds. Halved until neighbours.
        for (int k = 0; k < 200 && std::nextafter(a, b) < b; ++k) {
            const double m = a + (b - a) / 2;
            if (!(m > a && m < b)) break;
            (holds(m) ? b : a) = m;
        }
        return b;
    }
    int64_t shiftA_ = 0, shiftB_ = 0;
};

// Points per block of the paired walks: their bounds stay in the nearest
// cache until the block's segments are listed.
constexpr uint32_t kReachBlock = 1024;

typedef int32_t intQuad __attribute__((vector_size(16)));
typedef uint32_t uintQuad __attribute__((vector_size(16)));

#ifdef HATCH_QUAD_LANES
// The plain segments of a block from i on, eight a step, while none of
// them reaches more than one line: their kept pairs packed to the front
// and written from w + *kept on (every write may also fill up to seven
// places behind the kept ones, which the next overwrites; they lie within
// the room of the segments walked). Returns where it stopped.
__attribute__((target("avx2,popcnt"), noinline)) uint32_t listEights(const int32_t *f, const int32_t *l, uint32_t i,
                                                                      uint32_t m, uint32_t firstId, reachShift sh,
                                                                      uint32_t keyShift, uint64_t *w, uint32_t *kept);
#endif

}  // namespace hatchScan
