#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"

namespace {

// Farther candidates than this are never taken as the nearest; the rest of
// the polylines then follow in array order.
constexpr double kFarthest = 1000000.0;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// The free polyline ends, bucketed in a grid over x/y so that the nearest one
// is found by searching outwards from the chain end instead of over the whole
// array. The answer is the one of a plain scan in array order: the smallest
// distance, the earliest index among equal ones, nothing at 1,000,000 mm or
// more.
class EndGrid {
  public:
    void build(const drvx_point *arr, const std::vector<uint32_t> &ends) {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        std::vector<uint32_t> placed;
        placed.reserve(ends.size());
        for (uint32_t i : ends) {
            // Ends without finite x/y are never nearer than anything.
            if (!std::isfinite(arr[i].x) || !std::isfinite(arr[i].y)) continue;
            placed.push_back(i);
            x0 = std::min(x0, arr[i].x), x1 = std::max(x1, arr[i].x);
            y0 = std::min(y0, arr[i].y), y1 = std::max(y1, arr[i].y);
        }
        if (placed.empty()) return;
        x0_ = x0, y0_ = y0;
        const double w = x1 - x0, h = y1 - y0, n = double(placed.size());
        auto cells = [](double c) { return uint32_t(std::clamp(c, 1.0, 1024.0)); };
        if (w > 0 && h > 0 && std::isfinite(w / h)) {
            nx_ = cells(std::sqrt(n * w / h));
            ny_ = cells(std::sqrt(n * h / w));
        } else {
            nx_ = w > 0 ? cells(n) : 1;
            ny_ = h > 0 ? cells(n) : 1;
        }
        cellX_ = w > 0 ? w / nx_ : 1.0;
        cellY_ = h > 0 ? h / ny_ : 1.0;
        if (!std::isfinite(cellX_) || !std::isfinite(cellY_)) {
            // Spreads too wide for a grid: one cell, searched whole.
            nx_ = ny_ = 1;
            cellX_ = cellY_ = 1.0;
        }
        minCell_ = std::min(w > 0 ? cellX_ : INFINITY, h > 0 ? cellY_ : INFINITY);

        begin_.assign(size_t(nx_) * ny_ + 1, 0);
        live_.assign(size_t(nx_) * ny_, 0);
        for (uint32_t i : placed) ++begin_[cellOf(arr[i]) + 1];
        for (size_t c = 1; c < begin_.size(); ++c) begin_[c] += begin_[c - 1];
        slots_.resize(placed.size());
        for (uint32_t i : placed) {
            const uint32_t c = cellOf(arr[i]);
            const uint32_t s = begin_[c] + live_[c]++;
            slots_[s] = i;
            slot_[i] = s;
            cell_[i] = c;
        }
    }

    void resize(uint32_t count) {
        slot_.assign(count, kNone);
        cell_.assign(count, 0);
    }

    void remove(uint32_t i) {
        if (slot_.empty() || slot_[i] == kNone) return;
        const uint32_t c = cell_[i], s = slot_[i];
        const uint32_t lastSlot = begin_[c] + --live_[c];
        const uint32_t moved = slots_[lastSlot];
        slots_[s] = moved;
        slot_[moved] = s;
        slot_[i] = kNone;
    }

    // Index of the nearest free end to q, or kNone.
    template <typename Distance>
    uint32_t nearest(const drvx_point *arr, const drvx_point &q, Distance distance) const {
        if (slots_.empty() || !std::isfinite(q.x) || !std::isfinite(q.y)) return kNone;
        const long qx = long(cellIndex(q.x, x0_, cellX_, nx_)), qy = long(cellIndex(q.y, y0_, cellY_, ny_));
        const long reach = long(std::max(nx_, ny_));
        const double edge = edgeDistance(q, qx, qy);
        uint32_t best = kNone;
        double bestDistance = kFarthest;
        for (long r = 0; r <= reach; ++r) {
            // Ends outside q's own cell lie at least as far as its nearest
            // side, those in ring r at least (r - 1) cells away: an end that
            // meets q exactly, as the segments of a cut surface do, is found
            // in q's cell alone.
            if (r == 1 && bestDistance < edge) break;
            if (r >= 1 && double(r - 1) * minCell_ > bestDistance) break;
            for (long cy = qy - r; cy <= qy + r; ++cy) {
                if (cy < 0 || cy >= long(ny_)) continue;
                const bool edgeRow = cy == qy - r || cy == qy + r;
                for (long cx = qx - r; cx <= qx + r; cx += edgeRow ? 1 : 2 * r) {
                    if (cx >= 0 && cx < long(nx_)) {
                        const uint32_t c = uint32_t(cy) * nx_ + uint32_t(cx);
                        for (uint32_t s = begin_[c], e = begin_[c] + live_[c]; s < e; ++s) {
                            const uint32_t i = slots_[s];
                            const double d = distance(q, arr[i]);
                            if (d < bestDistance || (d == bestDistance && best != kNone && i < best)) {
                                bestDistance = d;
                                best = i;
                            }
                        }
                    }
                    if (r == 0) break;
                }
            }
        }
        return best;
    }

  private:
    // How near q comes to a side of its cell (qx, qy), less a margin that
    // covers the rounding of the cell computation, so that every end in
    // another cell is farther; 0 when q lies outside the grid.
    double edgeDistance(const drvx_point &q, long qx, long qy) const {
        const double fx = (q.x - x0_) / cellX_, fy = (q.y - y0_) / cellY_;
        if (!(fx >= 0 && fy >= 0 && fx <= double(nx_) && fy <= double(ny_))) return 0;
        const double ex = std::min(fx - double(qx), double(qx + 1) - fx) * cellX_;
        const double ey = std::min(fy - double(qy), double(qy + 1) - fy) * cellY_;
        const double scale = std::fabs(q.x) + std::fabs(q.y) + std::fabs(x0_) + std::fabs(y0_) +
                             double(nx_) * cellX_ + double(ny_) * cellY_;
        const double e = std::min(ex, ey) - 1e-9 * scale;
        return e > 0 ? e : 0;
    }
    static uint32_t cellIndex(double v, double origin, double size, uint32_t cells) {
        return uint32_t(std::clamp(std::floor((v - origin) / size), 0.0, double(cells - 1)));
    }
    uint32_t cellOf(const drvx_point &p) const {
        return cellIndex(p.y, y0_, cellY_, ny_) * nx_ + cellIndex(p.x, x0_, cellX_, nx_);
    }

    double x0_ = 0, y0_ = 0, cellX_ = 1, cellY_ = 1, minCell_ = INFINITY;
    uint32_t nx_ = 1, ny_ = 1;
    std::vector<uint32_t> begin_, live_, slots_;  // cell contents
    std::vector<uint32_t> slot_, cell_;           // per point: where it sits
};

class Orderer {
  public:
    Orderer(const drvx_point *arr, uint32_t count, bool twoD)
        : arr_(arr), count_(count), twoD_(twoD), visited_(count, 0) {
        out_.reserve(size_t(count) + 10);
        std::vector<uint32_t> ends;
        for (uint32_t i = 0; i < count; ++i) {
            visited_[i] = (arr[i].flags & DRVX_POINT_REMOVED) ? 1 : 0;
            if (!visited_[i] && isCandidate(i)) ends.push_back(i);
        }
        grid_.resize(count);
        grid_.build(arr, ends);
    }

    void run(double tolerance) {
        copyForward(0, false);
        auto distance = [this](const drvx_point &a, const drvx_point &b) { return this->distance(a, b); };
        for (;;) {
            while (firstOpen_ < count_ && (visited_[firstOpen_] || !isCandidate(firstOpen_))) ++firstOpen_;
            if (firstOpen_ >= count_) break;
            uint32_t best = grid_.nearest(arr_, out_.back(), distance);
            const bool join = best != kNone && distance(out_.back(), arr_[best]) <= tolerance;
            if (best == kNone) best = firstOpen_;
            if (isStart(best))
                copyForward(best, join);
            else
                copyBackward(best, join);
        }
    }

    std::vector<drvx_point> &result() { return out_; }
    double distance(const drvx_point &a, const drvx_point &b) const {
        const double dx = a.x - b.x, dy = a.y - b.y, dz = twoD_ ? 0.0 : a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

  private:
    bool isStart(uint32_t i) const { return i == 0 || (arr_[i - 1].flags & DRVX_POINT_LAST); }
    bool isCandidate(uint32_t i) const { return isStart(i) || (arr_[i].flags & DRVX_POINT_LAST); }

    void visit(uint32_t i) {
        visited_[i] = 1;
        grid_.remove(i);
    }

    // A joined polyline's first point takes the place of the chain end.
    void put(const drvx_point &p, bool &overwrite) {
        if (overwrite && !out_.empty())
            out_.back() = p;
        else
            out_.push_back(p);
        overwrite = false;
    }

    void copyForward(uint32_t i, bool join) {
        for (;; ++i) {
            visit(i);
            put(arr_[i], join);
            if (arr_[i].flags & DRVX_POINT_LAST) return;
            if (i + 1 == count_) {
                // An outline running off the end of the array still ends here.
                out_.back().flags |= DRVX_POINT_LAST;
                return;
            }
        }
    }

    void copyBackward(uint32_t i, bool join) {
        for (;; --i) {
            visit(i);
            drvx_point p = arr_[i];
            p.flags &= ~DRVX_POINT_LAST;
            put(p, join);
            if (i == 0 || (arr_[i - 1].flags & DRVX_POINT_LAST)) break;
        }
        out_.back().flags |= DRVX_POINT_LAST;
    }

    const drvx_point *arr_;
    uint32_t count_;
    bool twoD_;
    std::vector<char> visited_;
    std::vector<drvx_point> out_;
    EndGrid grid_;
    uint32_t firstOpen_ = 0;  // no free end lies before it
};

drvx_point *closePolygons(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance, int *err, bool close,
                          bool twoD) {
    int localErr;
    if (!err) err = &localErr;
    *err = RUVO_OK;
    if (!arr || count == 0) {
        if (outCount) *outCount = 0;
        return arr;
    }
    try {
        Orderer orderer(arr, count, twoD);
        orderer.run(tolerance);
        std::vector<drvx_point> &out = orderer.result();
        if (close && out.size() > 1) {
            const double d = orderer.distance(out.front(), out.back());
            if (d < tolerance && d > 1e-7) {
                out.back().flags &= ~DRVX_POINT_LAST;
                drvx_point first = out.front();
                first.flags |= DRVX_POINT_LAST;
                out.push_back(first);
            }
        }
        const uint32_t n = uint32_t(out.size());
        drvx_point *dst = arr;
        if (n > count) {
            // Grown into a new block so that arr survives a failure.
            dst = drvx_geom_realloc(nullptr, n);
            if (!dst) {
                *err = RUVO_ERROR_NO_MEMORY;
                return nullptr;
            }
        }
        std::memcpy(dst, out.data(), size_t(n) * sizeof(drvx_point));
        if (dst != arr) drvx_geom_release(arr);
        if (outCount) *outCount = n;
        return dst;
    } catch (const std::bad_alloc &) {
        *err = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
}

}  // namespace

drvx_point *drvx_geom_close_polygons(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance, int *err,
                                     bool close) {
    return closePolygons(arr, count, outCount, tolerance, err, close, false);
}

drvx_point *drvx_geom_close_polygons_2d(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance, int *err,
                                        bool close) {
    return closePolygons(arr, count, outCount, tolerance, err, close, true);
}
