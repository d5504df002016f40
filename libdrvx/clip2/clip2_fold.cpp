#include "clip2_fold.h"

#include <algorithm>
#include <cstdint>

#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;
using Scan = boost::polygon::scanline_base<int>;

// Folds beyond this many are left to the clean: each is checked against
// every edge.
constexpr size_t kMaxFolds = 256;

// One folded stretch: the line it runs on (through from, along dir), the
// extreme points the walk reached, the vertices it dropped, and the edges
// of the folded ring that are what is left of it.
struct Fold {
    size_t ring;
    Point a, b;    // where the ring comes onto the line and leaves it
    Point lo, hi;  // the ends of the stretch the walk covered
    std::vector<Point> dropped;
    size_t firstEdge, edges;  // edges firstEdge .. firstEdge + edges - 1 of the folded ring
};

Wide along(const Point &from, int64_t dx, int64_t dy, const Point &p) {
    return Wide(int64_t(p.x()) - from.x()) * dx + Wide(int64_t(p.y()) - from.y()) * dy;
}

Scan::half_edge edgeOf(const Point &a, const Point &b) { return a < b ? Scan::half_edge(a, b) : Scan::half_edge(b, a); }

// Folds one ring; false when it has no corner or no stretch runs back.
bool foldRing(const std::vector<Point> &in, size_t ringIndex, std::vector<Point> &out, std::vector<Fold> &folds) {
    const size_t n = in.size();
    if (n < 4) return false;
    // Stretches are taken from a corner, so that none runs over the ring's
    // start.
    size_t s = n;
    for (size_t i = 0; i < n; ++i)
        if (orient(in[(i + n - 1) % n], in[i], in[(i + 1) % n]) != 0) {
            s = i;
            break;
        }
    if (s == n) return false;
    std::vector<Point> r(n + 1);
    for (size_t k = 0; k <= n; ++k) r[k] = in[(s + k) % n];

    const size_t foldsBefore = folds.size();
    out.clear();
    out.reserve(n);
    std::vector<std::pair<Wide, Point>> between;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && orient(r[i], r[i + 1], r[j + 1]) == 0) ++j;
        const int64_t dx = int64_t(r[i + 1].x()) - r[i].x(), dy = int64_t(r[i + 1].y()) - r[i].y();
        bool forward = true;
        for (size_t k = i + 1; k < j && forward; ++k) forward = along(r[i], dx, dy, r[k + 1]) > along(r[i], dx, dy, r[k]);
        if (forward) {
            out.insert(out.end(), r.begin() + long(i), r.begin() + long(j));
            i = j;
            continue;
        }
        if (folds.size() >= kMaxFolds) return false;
        // What is left runs from a to b through the vertices between them.
        const Point &a = r[i], &b = r[j];
        const Wide tb = along(a, dx, dy, b);
        Fold f{ringIndex, a, b, a, a, {}, out.size(), 0};
        between.clear();
        for (size_t k = i; k <= j; ++k) {
            const Point &p = r[k];
            f.lo = std::min(f.lo, p), f.hi = std::max(f.hi, p);
            const Wide t = along(a, dx, dy, p);
            if (tb != 0 && (tb > 0 ? t > 0 && t < tb : t < 0 && t > tb))
                between.push_back({tb > 0 ? t : -t, p});
            else if (k > i && k < j && !(p == a) && !(p == b))
                f.dropped.push_back(p);
        }
        if (tb == 0) {
            // Nothing is left on the line: the ring passes a (= b) only.
            for (size_t k = i + 1; k < j; ++k)
                if (!(r[k] == a)) f.dropped.push_back(r[k]);
        } else {
            std::sort(between.begin(), between.end(),
                      [](const std::pair<Wide, Point> &u, const std::pair<Wide, Point> &v) { return u.first < v.first; });
            out.push_back(a);
            for (size_t k = 0; k < between.size(); ++k)
                if (k == 0 || between[k].first != between[k - 1].first) out.push_back(between[k].second);
            f.edges = out.size() - f.firstEdge;
        }
        folds.push_back(std::move(f));
        i = j;
    }
    return folds.size() > foldsBefore;
}

// Whether the edge p-q leaves the fold as the clean would: an edge on the
// fold's line is one of its remains or lies off the stretch the walk
// covered; any other edge meets the stretch only where the ring comes in or
// goes out (a or b, an end of this very edge), has no vertex within a unit
// of the stretch and passes no dropped vertex within a unit.
bool clearOf(const Fold &f, const Point &p, const Point &q, size_t edgeIndex) {
    const int sx0 = std::min(f.lo.x(), f.hi.x()), sx1 = std::max(f.lo.x(), f.hi.x());
    const int sy0 = std::min(f.lo.y(), f.hi.y()), sy1 = std::max(f.lo.y(), f.hi.y());
    if (int64_t(std::max(p.x(), q.x())) + 1 < sx0 || int64_t(std::min(p.x(), q.x())) - 1 > sx1 ||
        int64_t(std::max(p.y(), q.y())) + 1 < sy0 || int64_t(std::min(p.y(), q.y())) - 1 > sy1)
        return true;
    const bool pOn = orient(f.a, f.lo == f.a ? f.hi : f.lo, p) == 0;
    const bool qOn = orient(f.a, f.lo == f.a ? f.hi : f.lo, q) == 0;
    if (pOn && qOn) return (edgeIndex >= f.firstEdge && edgeIndex < f.firstEdge + f.edges) || !segmentsTouch(p, q, f.lo, f.hi);
    if (segmentsTouch(p, q, f.lo, f.hi) && !(p == f.a || p == f.b || q == f.a || q == f.b)) return false;
    const Scan::half_edge stretch = edgeOf(f.lo, f.hi), e = edgeOf(p, q);
    if ((!pOn && Scan::intersects_grid(p, stretch)) || (!qOn && Scan::intersects_grid(q, stretch))) return false;
    for (const Point &d : f.dropped)
        if (!(d == p) && !(d == q) && Scan::intersects_grid(d, e)) return false;
    return true;
}

}  // namespace

bool foldBacktracks(Rings &rings) {
    Rings folded(rings.size());
    std::vector<Fold> folds;
    bool any = false;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (foldRing(rings[k], k, folded[k], folds))
            any = true;
        else if (folds.size() >= kMaxFolds)
            return false;
        else
            folded[k] = rings[k];
    }
    if (!any) return false;
    for (const Fold &f : folds)
        for (size_t k = 0; k < folded.size(); ++k) {
            const auto &r = folded[k];
            for (size_t i = 0; i < r.size(); ++i)
                if (!clearOf(f, r[i], r[(i + 1) % r.size()], k == f.ring ? i : SIZE_MAX)) return false;
        }
    rings.swap(folded);
    return true;
}

}  // namespace drvxclip2
