#include "slice_cutter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drvx/drvx_geom_array.h"

namespace drvx_slice {

namespace {

constexpr int kBelow = -1, kOn = 0, kAbove = 1, kUnknown = 2;

// Heights that are not numbers compare with nothing and never cross.
inline int sideOf(double pz, double z) {
    if (pz > z) return kAbove;
    if (pz < z) return kBelow;
    return pz == z ? kOn : kUnknown;
}

// The grid of the duplicate test; the offset is a whole unit, not a half.
inline double quantise(double v) { return std::trunc(10000.0 * v + (v >= 0 ? 1.0 : -1.0)) / 10000.0; }

inline bool sameOnGrid(const drvx_point &a, const drvx_point &b) {
    return quantise(a.x) == quantise(b.x) && quantise(a.y) == quantise(b.y) && quantise(a.z) == quantise(b.z);
}

inline uint64_t bitsOf(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

struct Crossing {
    drvx_point p;
    bool atVertex;
};

}  // namespace

LayerCutter::~LayerCutter() { drvx_geom_release(out_); }

bool LayerCutter::append(const drvx_point &p) {
    out_ = drvx_geom_realloc_fast(out_, n_ + 1, &capacity_);
    if (!out_) {
        n_ = capacity_ = 0;
        return false;
    }
    out_[n_++] = p;
    return true;
}

bool LayerCutter::cutPolyline(const drvx_point *first, uint32_t available) {
    Crossing cross[2];
    int found = 0;
    int offSide = kOn;
    for (uint32_t j = 0; j + 1 < available && !(first[j].flags & DRVX_POINT_LAST); ++j) {
        const drvx_point &P = first[j], &Q = first[j + 1];
        const int sp = sideOf(P.z, z_), sq = sideOf(Q.z, z_);
        if (offSide == kOn) offSide = (sp == kAbove || sp == kBelow) ? sp : (sq == kAbove || sq == kBelow) ? sq : kOn;
        if (sp == kUnknown || sq == kUnknown || sp == sq) continue;
        Crossing c;
        if (sp != kOn && sq != kOn) {
            const double t = (z_ - P.z) / (Q.z - P.z);
            c.p = {P.x + t * (Q.x - P.x), P.y + t * (Q.y - P.y), P.z + t * (Q.z - P.z), 0};
            c.atVertex = false;
        } else {
            // A vertex on the plane is the crossing of both its edges; it
            // counts once, so the triangle's other crossing is still found.
            const drvx_point &v = sp == kOn ? P : Q;
            c.p = {v.x, v.y, v.z, 0};
            c.atVertex = true;
            if (found == 1 && cross[0].atVertex && cross[0].p.x == v.x && cross[0].p.y == v.y && cross[0].p.z == v.z)
                continue;
        }
        cross[found++] = c;
        if (found == 2) break;
    }
    // One crossing (a polyline touching the plane, or an open outline) gives
    // no segment.
    if (found == 2) {
        if (!append(cross[0].p)) return false;
        cross[1].p.flags = DRVX_POINT_LAST;
        if (!append(cross[1].p)) return false;
        // Both ends on vertices: an edge of the triangle lies in the plane.
        if (cross[0].atVertex && cross[1].atVertex) noteInPlaneEdge(offSide);
    }
    if (n_) out_[n_ - 1].flags = DRVX_POINT_LAST;
    return true;
}

void LayerCutter::noteInPlaneEdge(int side) {
    const drvx_point &a = out_[n_ - 2], &b = out_[n_ - 1];
    uint64_t ka[2] = {bitsOf(quantise(a.x)), bitsOf(quantise(a.y))};
    uint64_t kb[2] = {bitsOf(quantise(b.x)), bitsOf(quantise(b.y))};
    if (std::lexicographical_compare(kb, kb + 2, ka, ka + 2)) std::swap(ka, kb);
    inPlane_.push_back({n_ - 2, side, {ka[0], ka[1], kb[0], kb[1]}});
}

// An edge lying in the plane is given by each triangle beside it. It belongs
// to the contour once when the triangles lie on different sides (the surface
// passes through) or one of them lies in the plane (it borders a face there);
// two triangles on the same side only touch the plane along it.
void LayerCutter::dropPairedEdges() {
    std::sort(inPlane_.begin(), inPlane_.end(), [](const InPlaneEdge &l, const InPlaneEdge &r) {
        int c = std::memcmp(l.key, r.key, sizeof l.key);
        return c != 0 ? c < 0 : l.first < r.first;
    });
    std::vector<char> drop(n_ / 2, 0);
    for (size_t g = 0; g < inPlane_.size();) {
        size_t e = g;
        int above = 0, below = 0;
        while (e < inPlane_.size() && std::memcmp(inPlane_[e].key, inPlane_[g].key, sizeof inPlane_[g].key) == 0) {
            (inPlane_[e].side == kAbove ? above : below)++;
            ++e;
        }
        const bool keepOne = (above & 1) || (below & 1);
        for (size_t i = keepOne ? g + 1 : g; i < e; ++i) drop[inPlane_[i].first / 2] = 1;
        g = e;
    }
    uint32_t w = 0;
    for (uint32_t s = 0; s < n_ / 2; ++s) {
        if (drop[s]) continue;
        out_[w++] = out_[2 * s];
        out_[w++] = out_[2 * s + 1];
    }
    n_ = w;
    inPlane_.clear();
}

drvx_point *LayerCutter::finish(bool flatten, uint32_t *outCount) {
    if (!inPlane_.empty()) dropPairedEdges();
    for (uint32_t m = 0; m + 1 < n_; ++m)
        if (sameOnGrid(out_[m], out_[m + 1])) out_[m].flags |= DRVX_POINT_REMOVED;
    if (flatten)
        for (uint32_t m = 0; m < n_; ++m) out_[m].z = 0.0;
    *outCount = n_;
    drvx_point *result = n_ ? out_ : nullptr;
    if (!n_) drvx_geom_release(out_);
    out_ = nullptr;
    n_ = capacity_ = 0;
    return result;
}

}  // namespace drvx_slice
