// The order of a scan line's crossings along it, found from the runs they
// come in where that is cheaper than sorting them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drvx/drvx_types.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HATCH_ORDER_WIDE 1
#define HATCH_ORDER_INLINE __attribute__((always_inline))
#else
#define HATCH_ORDER_INLINE
#endif

class crossingOrder {
  public:
    // Lists below this many are left to std::sort.
    static constexpr size_t kFewest = 16;

    // The n points at c by x (byX, else y), ascending or descending: written
    // to out (room for n) as std::sort orders them by < or > on that
    // coordinate, and true; false (nothing written) where std::sort has to
    // do it: keys that tie (std::sort may put them either way) or are not
    // numbers, too few points, or too many runs.
    //
    // A run grows while each point, from the last one back, lies beyond
    // either end of the run so far. The contour's rings come one after
    // another, each crossing the line a few times, and rings that nest come
    // outermost first, so read backwards most lines' crossings make a run or
    // two, which are merged. With every key apart there is only one order.
    bool byRuns(const drvx_point *c, size_t n, bool byX, bool ascending, drvx_point *out) {
        if (n < kFewest || n > UINT32_MAX) return false;
        if (keyed_.size() < 4 * n) keyed_.resize(4 * n > 1024 ? 4 * n : 1024);
        // The runs go to a, one after another, each grown in the middle of
        // grow first; b is the merges' other half.
        keyed *a = keyed_.data(), *b = a + n, *grow = b + n;
        auto key = [&](size_t i) { return byX ? c[i].x : c[i].y; };
        runs_.clear();
        const keyed *sorted = nullptr;
        size_t w = 0;
        for (size_t i = n; i > 0;) {
            --i;
            keyed *lo = grow + n, *hi = lo;
            *hi++ = {key(i), uint32_t(i)};
            if (!(lo->key == lo->key)) return false;
            for (; i > 0; --i) {
                const double k = key(i - 1);
                if (k > hi[-1].key)
                    *hi++ = {k, uint32_t(i - 1)};
                else if (k < lo->key)
                    *--lo = {k, uint32_t(i - 1)};
                else
                    break;  // a key inside the run, a tie or not a number
            }
            if (w == 0 && i == 0) {
                sorted = lo;
                break;
            }
            w = size_t(std::copy(lo, hi, a + w) - a);
            runs_.push_back(uint32_t(w));
            if (runs_.size() > n / 8 + 2) return false;
        }
        if (!sorted) {
            // Pairs of neighbouring runs merged until one is left. The keys
            // of a run lie apart and are numbers, so only the merges can
            // meet a tie.
            bool tie = false;
            while (runs_.size() > 1) {
                uint32_t from = 0;
                size_t r = 0, kept = 0;
                for (; r + 1 < runs_.size(); r += 2) {
                    tie |= merge(a + from, a + runs_[r], a + runs_[r + 1], b + from);
                    from = runs_[r + 1];
                    runs_[kept++] = from;
                }
                if (r < runs_.size()) {
                    std::copy(a + from, a + runs_[r], b + from);
                    runs_[kept++] = runs_[r];
                }
                runs_.resize(kept);
                std::swap(a, b);
            }
            if (tie) return false;
            sorted = a;
        }
        if (ascending)
            for (size_t i = 0; i < n; ++i) out[i] = c[sorted[i].at];
        else
            for (size_t i = 0; i < n; ++i) out[n - 1 - i] = c[sorted[i].at];
        return true;
    }

    // The same order where the points, read backwards, make one run (most
    // lines), as the run grows: the points themselves put at either end, so
    // that they need no copying into order afterwards. out has room for
    // 2 n points; the n ordered ones start at out + *first. False (out
    // left as it may be) where byRuns() may still find the order. wide: the
    // processor has 256-bit lanes, which copy a point in one step.
    bool oneRun(const drvx_point *c, size_t n, bool byX, bool ascending, drvx_point *out, size_t *first,
                bool wide = false) const {
        if (n < kFewest) return false;
#ifdef HATCH_ORDER_WIDE
        if (wide) {
            if (byX)
                return ascending ? growWide<true, true>(c, n, out, first) : growWide<true, false>(c, n, out, first);
            return ascending ? growWide<false, true>(c, n, out, first) : growWide<false, false>(c, n, out, first);
        }
#else
        (void)wide;
#endif
        if (byX) return ascending ? grow<true, true>(c, n, out, first) : grow<true, false>(c, n, out, first);
        return ascending ? grow<false, true>(c, n, out, first) : grow<false, false>(c, n, out, first);
    }

  private:
    template <bool ByX, bool Ascending>
    static bool grow(const drvx_point *c, size_t n, drvx_point *out, size_t *first) {
        return growIn<ByX, Ascending>(c, n, out, first);
    }
#ifdef HATCH_ORDER_WIDE
    // The same walk where a point's copy is one load and one store, not two
    // of each: the copies were a third of each point's instructions.
    template <bool ByX, bool Ascending>
    __attribute__((target("avx"))) static bool growWide(const drvx_point *c, size_t n, drvx_point *out, size_t *first) {
        return growIn<ByX, Ascending>(c, n, out, first);
    }
#endif
    // A point as one block of 32 bytes: one load and one store where the
    // code is built for 256-bit lanes, its key read from the lanes loaded.
    typedef double pointLanes __attribute__((vector_size(sizeof(drvx_point))));
    static inline HATCH_ORDER_INLINE void load(pointLanes &v, const drvx_point &q) { std::memcpy(&v, &q, sizeof v); }
    static inline HATCH_ORDER_INLINE void store(drvx_point *to, const pointLanes &v) { std::memcpy(to, &v, sizeof v); }
    template <bool ByX, bool Ascending>
    static inline HATCH_ORDER_INLINE bool growIn(const drvx_point *c, size_t n, drvx_point *out, size_t *first) {
        // The run lies from lo up to hi (a first key that is not a number
        // takes no second one). Its least and greatest keys are read from
        // its ends as they are compared: kept in registers, they took a
        // copy per point.
        drvx_point *lo = out + n - 1, *hi = lo;
        pointLanes q;
        load(q, c[n - 1]);
        store(hi++, q);
        auto key = [](const drvx_point *p) { return ByX ? p->x : p->y; };
        // Two points a round: the loop's count and branch were a good part
        // of each point's few instructions.
        // A pointer walk, without a count beside it.
#pragma GCC unroll 2
        for (const drvx_point *p = c + n - 1; p != c;) {
            // The point loaded once, its key taken from its lanes: a read of
            // the key of its own took an instruction more per point.
            load(q, *--p);
            const double k = ByX ? q[0] : q[1];
            if (k > key(Ascending ? hi - 1 : lo)) {
                store(Ascending ? hi++ : --lo, q);
            } else if (k < key(Ascending ? lo : hi - 1)) {
                store(Ascending ? --lo : hi++, q);
            } else {
                return false;  // a key inside the run, a tie or not a number
            }
        }
        *first = size_t(lo - out);
        return true;
    }

    struct keyed {
        double key;
        uint32_t at;
    };
    // The runs from p to m and from m to e (each ascending throughout)
    // merged into out; whether a key of one equals one of the other (two
    // such keys always meet as the heads of their runs).
    static bool merge(const keyed *p, const keyed *m, const keyed *e, keyed *out) {
        const keyed *q = m;
        if (p == m || q == e || (m - 1)->key < q->key) {
            std::copy(p, e, out);
            return false;
        }
        bool tie = false;
        while (p != m && q != e) {
            tie |= q->key == p->key;
            *out++ = q->key < p->key ? *q++ : *p++;
        }
        out = std::copy(p, m, out);
        std::copy(q, e, out);
        return tie;
    }

    std::vector<keyed> keyed_;    // the keys and their places, four times room
    std::vector<uint32_t> runs_;  // the ends of the runs in a
};
