#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"

namespace {

// Farther candidates than this are never taken as the nearest; the rest of
// the polylines then follow in array order.
constexpr double kFarthest = 1000000.0;

class Orderer {
  public:
    Orderer(const drvx_point *arr, uint32_t count, bool twoD)
        : arr_(arr), count_(count), twoD_(twoD), visited_(count, 0) {
        out_.reserve(size_t(count) + 10);
        for (uint32_t i = 0; i < count; ++i) visited_[i] = (arr[i].flags & DRVX_POINT_REMOVED) ? 1 : 0;
    }

    void run(double tolerance) {
        copyForward(0, false);
        for (;;) {
            while (firstOpen_ < count_ && visited_[firstOpen_]) ++firstOpen_;
            uint32_t best = count_;
            double bestDistance = kFarthest;
            uint32_t firstCandidate = count_;
            for (uint32_t i = firstOpen_; i < count_; ++i) {
                if (visited_[i] || !isCandidate(i)) continue;
                if (firstCandidate == count_) firstCandidate = i;
                const double d = distance(out_.back(), arr_[i]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            if (firstCandidate == count_) break;
            const bool join = best != count_ && bestDistance <= tolerance;
            if (best == count_) best = firstCandidate;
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
            visited_[i] = 1;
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
            visited_[i] = 1;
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
    uint32_t firstOpen_ = 0;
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
