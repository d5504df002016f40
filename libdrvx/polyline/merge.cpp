#include <algorithm>
#include <cmath>
#include <cstdint>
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
        : w_(src, src + count), used_(count, 0), tolerance_(tolerance) {
        indexEnds();
    }
    ~Merger() { drvx_geom_release(r_); }

    // Builds the merged array; false when memory runs out.
    bool run() {
        const uint32_t count = uint32_t(w_.size());
        for (uint32_t first = 0;; ++first) {
            while (first < count && used_[first]) ++first;
            if (first >= count) return true;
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
    drvx_point *release() {
        drvx_point *r = r_;
        r_ = nullptr;
        return r;
    }

  private:
    bool near(const drvx_point &a, const drvx_point &b) const {
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < tolerance_;
    }

    bool append(const drvx_point &p) {
        r_ = drvx_geom_realloc_fast(r_, n_ + 1, &capacity_);
        if (!r_) {
            n_ = capacity_ = 0;
            return false;
        }
        r_[n_++] = p;
        return true;
    }

    // Appends w[from] up to its polyline's DRVX_POINT_LAST point; a run that
    // reaches the end of the array without one is ended and finished here.
    bool appendForward(uint32_t from) {
        const uint32_t count = uint32_t(w_.size());
        uint32_t j = from;
        for (;; ++j) {
            used_[j] = 1;
            if (!append(w_[j])) return false;
            if (w_[j].flags & DRVX_POINT_LAST) break;
            if (j + 1 == count) {
                r_[n_ - 1].flags |= kEndFlags;
                finished_ = true;
                break;
            }
        }
        endIndex_ = j;
        return true;
    }

    // The points that can join a chain end (polyline starts and ends) in
    // cells of the tolerance's size: a point nearer than the tolerance lies
    // in the same or a neighbouring cell, so a search looks at 27 cells
    // instead of the whole array. Points whose cell cannot be computed
    // (tolerance or coordinates out of range) are always looked at.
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

    void indexEnds() {
        const uint32_t count = uint32_t(w_.size());
        for (uint32_t j = 1; j < count; ++j) {
            const bool startsPolyline = (w_[j - 1].flags & DRVX_POINT_LAST) != 0;
            if (!startsPolyline && !(w_[j].flags & DRVX_POINT_LAST)) continue;
            int64_t cell[3];
            if (hashed() && cellOf(w_[j], tolerance_, cell))
                cells_[keyOf(cell)].push_back(j);
            else
                always_.push_back(j);
        }
    }

    // The candidates near the chain end, in array order.
    void candidatesNear(const drvx_point &end, std::vector<uint32_t> &out) const {
        out = always_;
        int64_t cell[3];
        if (hashed() && cellOf(end, tolerance_, cell)) {
            int64_t n[3];
            for (int dx = -1; dx <= 1; dx++)
                for (int dy = -1; dy <= 1; dy++)
                    for (int dz = -1; dz <= 1; dz++) {
                        n[0] = cell[0] + dx;
                        n[1] = cell[1] + dy;
                        n[2] = cell[2] + dz;
                        const auto found = cells_.find(keyOf(n));
                        if (found != cells_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
                    }
        } else {
            // An end without a cell: every candidate is looked at.
            for (const auto &c : cells_) out.insert(out.end(), c.second.begin(), c.second.end());
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // One search for a polyline to hang on the chain end, taking the first
    // fitting one in array order: 1 when the chain grew, 0 when nothing
    // fits, -1 when memory ran out.
    int extendChain() {
        const uint32_t count = uint32_t(w_.size());
        candidatesNear(r_[n_ - 1], candidates_);
        for (uint32_t j : candidates_) {
            if (j == endIndex_ || used_[j]) continue;
            const drvx_point &end = r_[n_ - 1];
            const bool startsPolyline = (w_[j - 1].flags & DRVX_POINT_LAST) != 0;
            if (startsPolyline) {
                if (!near(w_[j], end) || j + 1 >= count || used_[j + 1]) continue;
                used_[j] = 1;  // lies on the chain end: dropped
                if (w_[j].flags & DRVX_POINT_LAST) continue;
                r_[n_ - 1].flags &= ~kEndFlags;
                return appendForward(j + 1) ? 1 : -1;
            }
            if (!(w_[j].flags & DRVX_POINT_LAST) || !near(w_[j], end)) continue;
            // The end of a polyline meets the chain: hang it on backwards.
            r_[n_ - 1].flags &= ~kEndFlags;
            used_[j] = 1;
            uint32_t k = j - 1;
            for (;; --k) {
                drvx_point p = w_[k];
                p.flags &= ~kEndFlags;
                used_[k] = 1;
                if (!append(p)) return -1;
                if (k == 0 || (w_[k - 1].flags & DRVX_POINT_LAST)) break;
            }
            r_[n_ - 1].flags |= DRVX_POINT_LAST;
            endIndex_ = k;
            return 1;
        }
        return 0;
    }

    std::vector<drvx_point> w_;
    std::vector<char> used_;
    double tolerance_;
    drvx_point *r_ = nullptr;
    uint32_t n_ = 0, capacity_ = 0;
    uint32_t endIndex_ = 0;  // index in w_ of the chain end
    bool finished_ = false;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<uint32_t> always_;
    std::vector<uint32_t> candidates_;
};

// Looks for two ends nearer than the tolerance by a sweep in order of one
// coordinate, which bounds the distance from below: 1 found, 0 none, -1
// when it took more than budget comparisons (ends that share that
// coordinate, as a hatch's do).
int sweepForNearEnds(std::vector<const drvx_point *> &ends, double drvx_point::*axis, double tolerance, size_t budget) {
    std::sort(ends.begin(), ends.end(),
              [axis](const drvx_point *a, const drvx_point *b) { return a->*axis < b->*axis; });
    for (size_t i = 0; i < ends.size(); ++i) {
        const drvx_point &a = *ends[i];
        for (size_t k = i + 1; k < ends.size() && !(ends[k]->*axis - a.*axis >= tolerance); ++k) {
            const drvx_point &b = *ends[k];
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
    std::vector<const drvx_point *> ends;
    for (uint32_t j = 0; j < count; ++j) {
        const drvx_point &p = src[j];
        const bool end =
            j == 0 || j + 1 == count || (src[j - 1].flags & DRVX_POINT_LAST) || (p.flags & DRVX_POINT_LAST);
        if (end && !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) ends.push_back(&p);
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
