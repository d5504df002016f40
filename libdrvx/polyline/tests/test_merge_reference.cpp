// The merge against the straightforward implementation it replaced (kept
// here as referenceMerge): the same points, flags and count for every input,
// since marking and the editor rely on each detail of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_slice.h"
#include "drvx/drvx_line.h"
#include "mesh_fixtures.h"

namespace {
namespace reference {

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

drvx_point *referenceMerge(uint32_t *outCount, const drvx_point *src, uint32_t count, double tolerance) {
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


}  // namespace reference

using reference::referenceMerge;

constexpr uint32_t L = DRVX_POINT_LAST;
constexpr uint32_t G = DRVX_POINT_GROUP_END;

// Runs both merges on a and expects the same answer bit for bit.
void expectSameMerge(const std::vector<drvx_point> &a, double tolerance, const std::string &what) {
    SCOPED_TRACE(what);
    uint32_t wantCount = 12345, gotCount = 54321;
    drvx_point *want = referenceMerge(&wantCount, a.data(), uint32_t(a.size()), tolerance);
    drvx_point *got = drvx_geom_merge_lines2(&gotCount, a.data(), uint32_t(a.size()), tolerance);
    EXPECT_EQ(gotCount, wantCount);
    EXPECT_EQ(got == nullptr, want == nullptr);
    if (got && want && gotCount == wantCount) {
        for (uint32_t i = 0; i < gotCount; ++i) {
            const bool same = std::memcmp(&got[i].x, &want[i].x, 3 * sizeof(double)) == 0 && got[i].flags == want[i].flags;
            if (!same) {
                ADD_FAILURE() << "point " << i << " got " << got[i].x << "," << got[i].y << "," << got[i].z << " flags "
                              << got[i].flags << ", want " << want[i].x << "," << want[i].y << "," << want[i].z
                              << " flags " << want[i].flags;
                break;
            }
        }
    }
    drvx_geom_release(got);
    drvx_geom_release(want);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(MergeLinesSameAsReference, Table) {
    struct Case {
        const char *name;
        std::vector<drvx_point> in;
    } cases[] = {
        {"end meets start", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"end meets end", {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, G}, {1, 0, 0, L | G}}},
        {"one-point polylines on the joint", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, L}, {1, 0, 0, L}, {1, 0, 0, 0}, {3, 0, 0, L}}},
        {"one-point polyline at the array end", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, L}}},
        {"chain runs off the array end", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, 0}}},
        {"array without any LAST", {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}},
        {"backward hang reaching index 0", {{5, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, L}, {0, 0, 0, 0}, {1, 0, 0, L}}},
        {"first fitting in array order", {{0, 0, 0, 0}, {1, 0, 0, L}, {3, 0, 0, 0}, {1, 0, 0, L}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"NaN chain end", {{0, 0, 0, 0}, {kNaN, 0, 0, L}, {kNaN, 0, 0, 0}, {2, 0, 0, L}}},
        {"NaN candidate", {{0, 0, 0, 0}, {1, 0, 0, L}, {1, kNaN, 0, 0}, {2, 0, 0, L}, {1, 0, 0, 0}, {4, 0, 0, L}}},
        {"infinite coordinates", {{0, 0, 0, 0}, {kInf, 0, 0, L}, {kInf, 0, 0, 0}, {2, 0, 0, L}}},
        {"coordinates without a cell", {{0, 0, 0, 0}, {1e15, 0, 0, L}, {1e15, 0, 0, 0}, {2, 0, 0, L}, {2, 0, 0, 0}, {1e15, 0, 0, L}}},
        {"nothing meets", {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0, 0, 0}, {3, 0, 0, L}}},
    };
    const double tolerances[] = {0.0, 1e-300, 0.0001, 0.5, 1e6, kInf, kNaN, -1.0};
    for (const Case &c : cases)
        for (double t : tolerances) expectSameMerge(c.in, t, std::string(c.name) + " tolerance " + std::to_string(t));
}

// Soups of short polylines whose ends lie on a coarse raster (many ends
// meet, with ties in array order), moved by about the tolerance (ends on
// either side of it and of the cells' edges), with NaN and one-point
// polylines among them.
TEST(MergeLinesSameAsReference, RandomSoups) {
    std::mt19937 rng(11);
    const double tolerances[] = {0.0001, 0.25, 1e-9, 3.0, 1e6, kInf, 0.0, kNaN};
    for (int round = 0; round < 1600; ++round) {
        const double t = tolerances[round % 8];
        const double base = std::isfinite(t) && t > 0 ? t : 0.0001;
        const double scale = (round / 8) % 4 == 3 ? 1e7 : 1.0;  // some far from the origin
        std::uniform_int_distribution<int> len(1, 4), grid(0, 5), pick(0, 19);
        std::uniform_real_distribution<double> jitter(-1.2, 1.2);
        std::vector<drvx_point> a;
        const int polylines = 1 + int(rng() % 120);
        for (int p = 0; p < polylines; ++p) {
            const int k = len(rng);
            for (int j = 0; j < k; ++j) {
                double v[3];
                for (double &x : v) {
                    x = grid(rng) * base * 3 * scale;
                    if (pick(rng) < 6) x += jitter(rng) * base;
                    if (pick(rng) == 0) x += base;  // exactly one tolerance off
                }
                if (pick(rng) == 0) v[pick(rng) % 3] = kNaN;
                a.push_back({v[0], v[1], round % 5 == 0 ? 0.0 : v[2], j + 1 == k ? L : 0u});
                if (pick(rng) == 0) a.back().flags |= G;
            }
        }
        if (round % 7 == 0) a.back().flags = 0;  // the last chain runs off the end
        expectSameMerge(a, t, "round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

// Layers cut from meshes, as the slice group merges them: closed loops
// (sphere, box), open ones (a terrain with steps of a quarter), heights on
// vertices; also with the segments reversed and shuffled.
TEST(MergeLinesSameAsReference, SlicedLayers) {
    std::vector<std::pair<const char *, std::vector<drvx_point>>> meshes;
    meshes.push_back({"sphere", fixtures::sphere(10, 24, 48)});
    meshes.push_back({"box", fixtures::box(0, 0, 0, 10, 10, 10)});
    std::vector<drvx_point> terrain;
    const int n = 24;
    auto h = [](int i, int j) { return 0.25 * ((i * 7 + j * 3) % 9); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const fixtures::V a{double(i), double(j), h(i, j)}, b{i + 1.0, double(j), h(i + 1, j)},
                c{i + 1.0, j + 1.0, h(i + 1, j + 1)}, d{double(i), j + 1.0, h(i, j + 1)};
            fixtures::addTriangle(terrain, a, b, c);
            fixtures::addTriangle(terrain, a, c, d);
        }
    meshes.push_back({"terrain", terrain});
    std::mt19937 rng(3);
    for (auto &m : meshes) {
        for (double z = -10.0; z <= 10.0; z += 0.125) {
            uint32_t count = 0;
            drvx_point *layer = drvx_geom_slice(m.second.data(), uint32_t(m.second.size()), z, true, &count);
            if (!layer || !count) {
                drvx_geom_release(layer);
                continue;
            }
            const std::string what = std::string(m.first) + " z " + std::to_string(z);
            std::vector<drvx_point> raw(layer, layer + count);
            expectSameMerge(raw, 0.0001, what);
            expectSameMerge(raw, 0.3, what + " coarse");
            // Segments reversed and in random order.
            std::vector<std::vector<drvx_point>> segs;
            for (uint32_t i = 0, s = 0; i < count; ++i)
                if (layer[i].flags & L) segs.emplace_back(layer + s, layer + i + 1), s = i + 1;
            std::shuffle(segs.begin(), segs.end(), rng);
            std::vector<drvx_point> mixed;
            for (auto &s : segs) {
                if (rng() % 2) {
                    std::reverse(s.begin(), s.end());
                    for (auto &p : s) p.flags = 0;
                    s.back().flags = L;
                }
                mixed.insert(mixed.end(), s.begin(), s.end());
            }
            expectSameMerge(mixed, 0.0001, what + " shuffled");
            layer = drvx_line_rem_unused_vertices(layer, &count);
            expectSameMerge(std::vector<drvx_point>(layer, layer + count), 0.0001, what + " cleaned");
            drvx_geom_release(layer);
            if (HasFailure()) return;
        }
    }
}
