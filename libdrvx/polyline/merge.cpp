#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"

namespace {

constexpr uint32_t kEndFlags = DRVX_POINT_LAST | DRVX_POINT_GROUP_END;

class Merger {
  public:
    Merger(const drvx_point *src, uint32_t count, double tolerance)
        : w_(src), count_(count), used_(count, 0), tolerance_(tolerance) {
        indexEnds();
    }
    ~Merger() { drvx_geom_release(r_); }

    // Builds the merged array; false when memory runs out.
    bool run() {
        for (uint32_t first = 0;; ++first) {
            while (first < count_ && used_[first]) ++first;
            if (first >= count_) return true;
            if (!appendForward(first)) return false;
            // A chain that ran off the end of the array is finished.
            while (!finished_) {
                const int step = extendChain();
                if (step < 0) return false;
                if (step == 0) break;
            }
            finished_ = false;
        }
    }

    uint32_t size() const { return n_; }
    // Only after a join (size() below the input's count).
    drvx_point *release() {
        drvx_point *r = r_;
        r_ = nullptr;
        return r;
    }

  private:
    bool near(const drvx_point &a, const drvx_point &b) const {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < tolerance_;
    }

    // Until the first join the merged array is the input's first n_ points:
    // they are copied only when a join makes it differ, so an array where
    // nothing joins is never copied.
    bool materialize() {
        if (copied_) return true;
        if (!reserve(n_)) return false;
        std::copy(w_, w_ + n_, r_);
        copied_ = true;
        return true;
    }
    const drvx_point &chainEnd() const { return copied_ ? r_[n_ - 1] : w_[n_ - 1]; }

    bool reserve(uint32_t needed) {
        if (r_ && capacity_ >= needed) return true;
        r_ = drvx_geom_realloc_fast(r_, needed, &capacity_);
        if (!r_) {
            n_ = capacity_ = 0;
            return false;
        }
        return true;
    }

    // Appends w[from] up to its polyline's DRVX_POINT_LAST point; a run that
    // reaches the end of the array without one is ended and finished here.
    bool appendForward(uint32_t from) {
        uint32_t j = from;
        while (!(w_[j].flags & DRVX_POINT_LAST) && j + 1 < count_) ++j;
        const uint32_t run = j - from + 1;
        if (copied_) {
            if (!reserve(n_ + run)) return false;
            std::copy(w_ + from, w_ + j + 1, r_ + n_);
        }
        std::fill(used_.begin() + from, used_.begin() + j + 1, char(1));
        n_ += run;
        if (!(w_[j].flags & DRVX_POINT_LAST)) {
            if (!materialize()) return false;
            r_[n_ - 1].flags |= kEndFlags;
            finished_ = true;
        }
        endIndex_ = j;
        return true;
    }

    // Whether w[j] can join a chain end: a polyline's first or last point.
    bool indexed(uint32_t j) const {
        return j > 0 && ((w_[j - 1].flags & DRVX_POINT_LAST) || (w_[j].flags & DRVX_POINT_LAST));
    }

    // The points that can join a chain end (polyline starts and ends) in
    // cells of the tolerance's size: a point nearer than the tolerance lies
    // in the same or a neighbouring cell, so a search looks at 27 cells
    // instead of the whole array. Points whose cell cannot be computed
    // (tolerance or coordinates out of range) are always looked at. A cell
    // is known by a hash of its numbers; cells whose hashes collide share
    // their candidates, which only costs a distance test.
    static bool cellOf(const drvx_point &p, double tolerance, int64_t cell[3]) {
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; i++) {
            const double c = std::floor(v[i] / tolerance);
            if (!(std::fabs(c) < 1e12)) return false;
            cell[i] = int64_t(c);
        }
        return true;
    }
    static uint64_t keyOf(const int64_t cell[3]) {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < 3; i++) h = (h ^ uint64_t(cell[i])) * 1099511628211ull;
        return h;
    }
    bool hashed() const { return tolerance_ > 0 && std::isfinite(tolerance_); }

    // The search does not probe the 27 cells one by one: a second table of
    // cells kSpan tolerances wide holds every point that has a cell, so the
    // points within two tolerances of an end (all the near ones) lie in one
    // or two of its cells along each axis, mostly in one or two cells in
    // all. A near point found there counts only when it is a candidate of
    // the end's 27 cells (inTheEndsCells), so the result is the same as
    // probing those.
    static constexpr double kSpan = 16;
    struct Slot {
        uint64_t key;
        uint32_t begin;
        uint32_t count;  // 0: the slot is free
    };
    // Shifted by half a cell: drawings put points on round coordinates (and
    // a flat layer at height 0), which then lie amid a cell, not on an edge.
    // Adding after the division keeps the cells in the order of v.
    int64_t wideCellOf(double v) const { return int64_t(std::floor(v / wide_ + 0.5)); }
    static uint64_t wideKey(int64_t x, int64_t y, int64_t z) {
        uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
        h = (h ^ uint64_t(y)) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ uint64_t(z)) * 0x165667B19E3779F9ull;
        return h ^ (h >> 29);
    }
    size_t slotOf(uint64_t key) const {
        size_t s = size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[s].count && slots_[s].key != key) s = (s + 1) & mask_;
        return s;
    }

    void indexEnds() {
        if (!hashed()) return;  // every candidate is looked at
        wide_ = tolerance_ * kSpan;
        reach_ = tolerance_ * 2;
        // Tolerances near the largest double: every end is searched for by a scan.
        if (!std::isfinite(wide_)) return;
        std::vector<std::pair<uint64_t, uint32_t>> keyed;  // wide cell key, index
        for (uint32_t j = 1; j < count_; ++j) {
            if (!indexed(j)) continue;
            int64_t cell[3];
            if (cellOf(w_[j], tolerance_, cell))
                keyed.push_back({wideKey(wideCellOf(w_[j].x), wideCellOf(w_[j].y), wideCellOf(w_[j].z)), j});
            else
                always_.push_back(j);
        }
        size_t size = 16;
        while (size < keyed.size() + keyed.size() / 2) size *= 2;
        slots_.assign(size, Slot{0, 0, 0});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        std::vector<uint32_t> slotOfEnd(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) {
            const size_t s = slotOf(keyed[i].first);
            slots_[s].key = keyed[i].first;
            slots_[s].count++;
            slotOfEnd[i] = uint32_t(s);
        }
        uint32_t next = 0;
        for (Slot &s : slots_) s.begin = next, next += s.count;
        members_.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) members_[slots_[slotOfEnd[i]].begin++] = keyed[i].second;
        for (Slot &s : slots_) s.begin -= s.count;
        searchable_ = true;
    }

    // Whether p is among the candidates of the 27 cells around endCell: in
    // one of them or in a cell whose key equals one of theirs.
    bool inTheEndsCells(const drvx_point &p, const int64_t endCell[3]) const {
        int64_t cell[3];
        if (!cellOf(p, tolerance_, cell)) return true;  // looked at always
        bool neighbour = true;
        for (int i = 0; i < 3; i++) neighbour = neighbour && cell[i] - endCell[i] >= -1 && cell[i] - endCell[i] <= 1;
        if (neighbour) return true;
        const uint64_t key = keyOf(cell);
        int64_t n[3];
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dz = -1; dz <= 1; dz++) {
                    n[0] = endCell[0] + dx;
                    n[1] = endCell[1] + dy;
                    n[2] = endCell[2] + dz;
                    if (keyOf(n) == key) return true;
                }
        return false;
    }

    // What one candidate does to the chain, as the search meets it in array
    // order: 1 when the chain grew, 0 when it goes on to the next one, -1
    // when memory ran out.
    int tryCandidate(uint32_t j) {
        if (j == endIndex_ || used_[j]) return 0;
        const drvx_point &end = chainEnd();
        const bool startsPolyline = (w_[j - 1].flags & DRVX_POINT_LAST) != 0;
        if (startsPolyline) {
            if (!near(w_[j], end) || j + 1 >= count_ || used_[j + 1]) return 0;
            if (!materialize()) return -1;
            used_[j] = 1;  // lies on the chain end: dropped
            if (w_[j].flags & DRVX_POINT_LAST) return 0;
            r_[n_ - 1].flags &= ~kEndFlags;
            return appendForward(j + 1) ? 1 : -1;
        }
        if (!(w_[j].flags & DRVX_POINT_LAST) || !near(w_[j], end)) return 0;
        // The end of a polyline meets the chain: hang it on backwards.
        if (!materialize()) return -1;
        uint32_t k = j - 1;  // down to the polyline's first point
        while (k > 0 && !(w_[k - 1].flags & DRVX_POINT_LAST)) --k;
        const uint32_t run = j - k;
        if (!reserve(n_ + run)) return -1;
        r_[n_ - 1].flags &= ~kEndFlags;
        for (uint32_t i = j; i-- > k;) {
            drvx_point p = w_[i];
            p.flags &= ~kEndFlags;
            r_[n_++] = p;
        }
        std::fill(used_.begin() + k, used_.begin() + j + 1, char(1));
        r_[n_ - 1].flags |= DRVX_POINT_LAST;
        endIndex_ = k;
        return 1;
    }

    // One search for a polyline to hang on the chain end, taking the first
    // fitting one in array order. Only candidates near the end can change
    // anything, so those in the end's cells are picked out first and then
    // met in array order together with the ones that have no cell.
    int extendChain() {
        const drvx_point end = chainEnd();
        // Nothing is near a point with a NaN coordinate.
        if (std::isnan(end.x) || std::isnan(end.y) || std::isnan(end.z)) return 0;
        int64_t cell[3];
        if (!hashed() || !cellOf(end, tolerance_, cell)) {
            // Every candidate is looked at. The used ones at the front stay used.
            while (scanFrom_ < count_ && used_[scanFrom_]) ++scanFrom_;
            for (uint32_t j = std::max(scanFrom_, 1u); j < count_; ++j) {
                if (!indexed(j)) continue;
                const int step = tryCandidate(j);
                if (step != 0) return step;
            }
            return 0;
        }
        near_.clear();
        if (!searchable_) {
            for (uint32_t j = 1; j < count_; ++j)
                if (indexed(j) && !used_[j] && near(w_[j], end) && inTheEndsCells(w_[j], cell)) near_.push_back(j);
            // The ones without a cell are among them.
            for (uint32_t j : near_) {
                const int step = tryCandidate(j);
                if (step != 0) return step;
            }
            return 0;
        }
        // Rounding keeps v - reach at or below every coordinate nearer than
        // the tolerance to v, and the wide cells are in the order of v.
        const int64_t x0 = wideCellOf(end.x - reach_), x1 = wideCellOf(end.x + reach_);
        const int64_t y0 = wideCellOf(end.y - reach_), y1 = wideCellOf(end.y + reach_);
        const int64_t z0 = wideCellOf(end.z - reach_), z1 = wideCellOf(end.z + reach_);
        for (int64_t x = x0; x <= x1; x++)
            for (int64_t y = y0; y <= y1; y++)
                for (int64_t z = z0; z <= z1; z++) {
                    const Slot &s = slots_[slotOf(wideKey(x, y, z))];
                    for (uint32_t i = s.begin, e = s.begin + s.count; i < e; ++i) {
                        const uint32_t j = members_[i];
                        if (!used_[j] && near(w_[j], end) && inTheEndsCells(w_[j], cell)) near_.push_back(j);
                    }
                }
        if (near_.size() > 1) {
            // Wide cells whose keys collide are met twice.
            std::sort(near_.begin(), near_.end());
            near_.erase(std::unique(near_.begin(), near_.end()), near_.end());
        }
        while (alwaysFrom_ < always_.size() && used_[always_[alwaysFrom_]]) ++alwaysFrom_;
        size_t a = alwaysFrom_, c = 0;
        while (c < near_.size() || a < always_.size()) {
            const bool fromAlways = c == near_.size() || (a < always_.size() && always_[a] < near_[c]);
            const int step = tryCandidate(fromAlways ? always_[a++] : near_[c++]);
            if (step != 0) return step;
        }
        return 0;
    }

    const drvx_point *w_;
    uint32_t count_;
    std::vector<char> used_;
    double tolerance_;
    drvx_point *r_ = nullptr;
    uint32_t n_ = 0, capacity_ = 0;
    uint32_t endIndex_ = 0;  // index in w_ of the chain end
    bool finished_ = false;
    bool copied_ = false;  // r_ holds the merged points
    std::vector<Slot> slots_;
    double wide_ = 0, reach_ = 0;
    bool searchable_ = false;  // the wide cells are built
    size_t mask_ = 0;
    unsigned shift_ = 64;
    std::vector<uint32_t> members_;
    std::vector<uint32_t> always_;
    size_t alwaysFrom_ = 0;  // always_ before it are used
    uint32_t scanFrom_ = 0;  // w_ before it is used
    std::vector<uint32_t> near_;
};

// Looks for two ends nearer than the tolerance by a sweep in order of one
// coordinate, which bounds the distance from below: 1 found, 0 none, -1
// when it took more than budget comparisons (ends that share that
// coordinate, as a hatch's do). The ends are sorted as copies of their
// coordinates, which keeps the sort out of the scattered points.
struct End {
    double key;
    const drvx_point *p;
};
// The bits of a double that order as unsigned integers as the values do
// (NaN is not among the ends).
uint64_t orderedBits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return (b >> 63) ? ~b : b | (uint64_t(1) << 63);
}

// Sorts the ends by key: a radix sort on 16-bit digits, skipping the digits
// all keys share, as a layer's coordinates mostly do in their high bits.
void sortByKey(std::vector<End> &ends, std::vector<End> &spare) {
    spare.resize(ends.size());
    std::vector<uint32_t> counts(65536);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (const End &e : ends) counts[(orderedBits(e.key) >> shift) & 0xFFFF]++;
        if (counts[(orderedBits(ends[0].key) >> shift) & 0xFFFF] == ends.size()) continue;
        uint32_t next = 0;
        for (uint32_t &c : counts) {
            const uint32_t n = c;
            c = next;
            next += n;
        }
        for (const End &e : ends) spare[counts[(orderedBits(e.key) >> shift) & 0xFFFF]++] = e;
        ends.swap(spare);
    }
}

int sweepForNearEnds(std::vector<End> &ends, double drvx_point::*axis, double tolerance, size_t budget) {
    if (ends.empty()) return 0;
    for (End &e : ends) e.key = e.p->*axis;
    std::vector<End> spare;
    sortByKey(ends, spare);
    for (size_t i = 0; i < ends.size(); ++i) {
        const drvx_point &a = *ends[i].p;
        for (size_t k = i + 1; k < ends.size() && !(ends[k].key - ends[i].key >= tolerance); ++k) {
            const drvx_point &b = *ends[k].p;
            if (std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < tolerance) return 1;
            if (budget-- == 0) return -1;
        }
    }
    return 0;
}

// Whether two polyline ends (first or last points, at different places in
// the array) may lie nearer than the tolerance. Without such a pair no
// chain can grow, and the merge would hand back every point as it was; most
// drawings (hatches, text) are such, and a sweep over their ends in x or in
// y order tells it far more cheaply than indexing them. When neither sweep
// settles it within a few comparisons per end, the merge itself decides. A
// point with a NaN coordinate is near nothing.
bool endsCanMeet(const drvx_point *src, uint32_t count, double tolerance) {
    if (!(tolerance > 0)) return false;  // no distance is below it
    if (!std::isfinite(tolerance)) return true;
    std::vector<End> ends;
    for (uint32_t j = 0; j < count; ++j) {
        const drvx_point &p = src[j];
        const bool end =
            j == 0 || j + 1 == count || (src[j - 1].flags & DRVX_POINT_LAST) || (p.flags & DRVX_POINT_LAST);
        if (end && !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) ends.push_back({0, &p});
    }
    const size_t budget = 4 * ends.size() + 64;
    for (double drvx_point::*axis : {&drvx_point::x, &drvx_point::y}) {
        const int found = sweepForNearEnds(ends, axis, tolerance, budget);
        if (found >= 0) return found == 1;
    }
    return true;
}

}  // namespace

drvx_point *drvx_geom_merge_lines2(uint32_t *outCount, const drvx_point *src, uint32_t count, double tolerance) {
    if (!outCount) return nullptr;
    *outCount = count;
    if (count == 0 || !src) {
        *outCount = 0;
        return nullptr;
    }
    try {
        if (!endsCanMeet(src, count, tolerance)) return nullptr;
        Merger merger(src, count, tolerance);
        if (!merger.run()) return nullptr;
        // Nothing joined or dropped: the caller keeps its own array.
        if (merger.size() >= count) return nullptr;
        *outCount = merger.size();
        return merger.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

drvx_point *drvx_geom_merge_lines(uint32_t *outCount, const drvx_point *src, uint32_t count) {
    return drvx_geom_merge_lines2(outCount, src, count, 0.0001);
}
