// The library's pair tests as this engine answers them (edgesMeet,
// passesUnitSquare, crossingPoint), the scan of one band (scanBand) and
// scanBands, which hands the clean's bands to a whole scan where it can
// (clip2_scan_whole.cpp) and scans them band by band here otherwise.
#include "clip2_scan.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clip2_lanes.h"
#include "clip2_sort.h"
#include "clip2_unset.h"
#include "clip2_scan_whole.h"

namespace drvxclip2 {

using namespace scandetail;

bool edgesMeet(const HalfEdge &e1, const HalfEdge &e2) {
    return meets(e1, boxOf(e1), e2, boxOf(e2));
}

bool passesUnitSquare(const Point &p, const HalfEdge &e) {
    return SquareTest(e)(p);
}

bool crossingPoint(Point &crossing, const HalfEdge &a, const HalfEdge &b) {
    Scan::compute_intersection_pack pack;
    bool inSquares;
    return crossingOf(pack, crossing, a, b, inSquares);
}

namespace {

// An edge of the band, its ends in the order of x, then y, with what the
// scan asks of it again and again.
struct BandEdge {
    uint64_t lo, hi;  // the keys of its ends
    HalfEdge he;      // its ends, lo first
    Box box;
    int id;
    bool above;  // it lies wholly at or above the band's lowest y
    bool fresh;  // it was not in the band scanned just before (see scanBands)

    // The library's order of the scan's edges: by ends, then by index.
    bool operator<(const BandEdge &o) const {
        return lo != o.lo ? lo < o.lo : hi != o.hi ? hi < o.hi : id < o.id;
    }
};

inline BandEdge bandEdgeOf(const ScanEdge &e) {
    // Its ends' keys tell which comes first.
    uint64_t lo = wordKey(e.first.first), hi = wordKey(e.first.second);
    HalfEdge he = e.first;
    if (hi < lo) {
        std::swap(lo, hi);
        std::swap(he.first, he.second);
    }
    return {lo, hi, he, boxOf(he), e.second, false, true};
}

// The buffers of a band, kept between the calls of a thread: the clean
// scans many small bands, one after another.
struct BandScratch {
    std::vector<BandEdge> edges;
    // The band's points: the lower ends of its edges (rising, as the edges
    // are), the rest, and the points of its fresh edges; then all of them
    // with the crossings (keys) and the fresh ones with the crossings.
    std::vector<uint64_t> los, rest, fresh, crossings, keys, freshKeys, merged, through;
};

// The calling thread's buffers. Kept out of line: in a shared library every
// use of a thread's variable looks its address up again, and the band scan
// uses its buffers in its innermost loops.
__attribute__((noinline)) BandScratch &threadScratch() {
    thread_local BandScratch scratch;
    return scratch;
}

// (Beside the form for a range of keys, which the whole scans share.)
using scandetail::sortNearlySorted;

void sortNearlySorted(std::vector<uint64_t> &keys) { sortNearlySorted(keys.data(), keys.data() + keys.size()); }

// The same into out, sized to them.
void mergeUnique(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b, std::vector<uint64_t> &out) {
    out.resize(a.size() + b.size());
    out.resize(size_t(mergeUniqueInto(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), out.data()) -
                      out.data()));
}

// Adds the points of the keys, in order and each once, to points where
// they are not already.
void addInOrder(EdgePoints &points, const std::vector<uint64_t> &keys) {
    if (points.empty()) {
        for (uint64_t k : keys) points.push_back(keyWord(k));
        return;
    }
    size_t at = 0, n = points.size();
    for (uint64_t k : keys) {
        uint64_t here = 0;
        while (at < n && (here = wordKey(points[at])) < k) ++at;
        if (at == n || here != k) {
            points.insertAt(at, keyWord(k));
            ++n;
        }
        ++at;
    }
}

// The band's points: the ends of its edges and the points found on them in
// earlier bands (the library takes the latter as it comes to each edge: the
// crossings it has found on it by then are among the band's points anyway).
// Those of fresh edges are kept apart too where some edges are not fresh.
void gatherPoints(BandScratch &s, const std::vector<EdgePoints> &points, int minY, bool someOld) {
    s.los.clear();
    s.rest.clear();
    s.fresh.clear();
    for (const BandEdge &e : s.edges) {
        s.los.push_back(e.lo);
        const size_t from = s.rest.size();
        for (const Point &p : points[size_t(e.id)])
            if (p.y() >= minY) {
                const uint64_t k = wordKey(p);
                if (k != e.lo && k != e.hi) s.rest.push_back(k);
            }
        s.rest.push_back(e.hi);
        if (someOld && e.fresh) {
            s.fresh.push_back(e.lo);
            s.fresh.insert(s.fresh.end(), s.rest.begin() + long(from), s.rest.end());
        }
    }
}

// Every crossing, each pair looked at from its edge earlier in the order,
// added to the points of both edges and to the band's crossings. The
// library goes on past edges starting at or beyond the outer edge's highest
// x where it skips them before it looks at x (copies of the edge, or both
// edges reaching below the band); every edge after one of them starts
// there too, so none of them is ever tested.
void findCrossings(BandScratch &s, std::vector<EdgePoints> &points, bool narrow) {
    const std::vector<BandEdge> &data = s.edges;
    s.crossings.clear();
    Scan::compute_intersection_pack pack;
    for (auto outer = data.begin(); outer != data.end(); ++outer) {
        const HalfEdge &he1 = outer->he;
        const int he1MaxX = he1.second.x();
        for (auto inner = outer + 1; inner != data.end() && inner->he.first.x() < he1MaxX; ++inner) {
            // At least one of the two lies wholly in the band.
            if (!outer->above && !inner->above) continue;
            // Not the same edge, nor one from the same end or to the same end.
            if (outer->lo == inner->lo || outer->hi == inner->hi) continue;
            const HalfEdge &he2 = inner->he;
            // Edges whose spans of y do not even touch never meet: about a
            // third of the pairs end here, before the costlier test.
            if (inner->box.y1 < outer->box.y0 || inner->box.y0 > outer->box.y1) continue;
            // The library's crossing point, for the few pairs that meet.
            Point crossing;
            bool inSquares;
            if (meets(he1, outer->box, he2, inner->box, narrow) && crossingOf(pack, crossing, he1, he2, inSquares)) {
                s.crossings.push_back(wordKey(crossing));
                addPoint(points[size_t(inner->id)], crossing);
                addPoint(points[size_t(outer->id)], crossing);
            }
        }
    }
}

// The band's points with its crossings, in order and each once (keys), and
// where some edges are not fresh, the fresh edges' points with the
// crossings (freshKeys).
void sortPoints(BandScratch &s, bool someOld) {
    // The lower ends come in order, the rest nearly: sorted apart and merged.
    sortNearlySorted(s.rest);
    if (!s.crossings.empty()) std::sort(s.crossings.begin(), s.crossings.end());
    mergeUnique(s.los, s.rest, s.crossings.empty() ? s.keys : s.merged);
    if (!s.crossings.empty()) mergeUnique(s.merged, s.crossings, s.keys);
    if (!someOld) return;
    sortNearlySorted(s.fresh);
    mergeUnique(s.fresh, s.crossings, s.freshKeys);
}

// Every edge takes, of the band's points, those whose unit square it passes
// through: its ends, and points of its box that pass the test. An edge that
// is not fresh has been tested against every point of the band before, but
// those of fresh edges and the crossings (see scanBands).
void takeSquares(BandScratch &s, std::vector<EdgePoints> &points, bool narrow, bool someOld) {
    const uint64_t *allFinger = s.keys.data(), *const allEnd = allFinger + s.keys.size();
    const uint64_t *freshFinger = someOld ? s.freshKeys.data() : allFinger;
    const uint64_t *const freshEnd = someOld ? freshFinger + s.freshKeys.size() : allEnd;
    std::vector<uint64_t> &through = s.through;
    for (const BandEdge &e : s.edges) {
        const uint64_t from = firstKeyAtX(e.box.x0), to = firstKeyAtX(e.box.x1) | 0xffffffffu;
        // The keys' y in the edge's span, as one unsigned comparison.
        const uint32_t ylo = uint32_t(e.box.y0) ^ 0x80000000u, yspan = uint32_t(e.box.y1 - int64_t(e.box.y0));
        const uint64_t *&lfinger = e.fresh ? allFinger : freshFinger;
        const uint64_t *const end = e.fresh ? allEnd : freshEnd;
        while (lfinger != end && *lfinger < from) ++lfinger;
        if (lfinger == end || *lfinger > to) continue;
        const SquareTest test(e.he, e.box, narrow || narrowBox(e.box));
        through.clear();
        if (!test.slanted()) {
            for (const uint64_t *it = lfinger; it != end && *it <= to; ++it)
                if (uint32_t(*it) - ylo <= yspan) through.push_back(*it);
        } else {
            for (const uint64_t *it = lfinger; it != end && *it <= to; ++it) {
                const uint64_t k = *it;
                if (uint32_t(k) - ylo > yspan) continue;
                if (k == e.lo || k == e.hi || test.slantedInBox(keyPoint(k))) through.push_back(k);
            }
        }
        if (!through.empty()) addInOrder(points[size_t(e.id)], through);
    }
}

// The steps of a band whose edges are gathered (in the library's order),
// narrow where the band's box is.
void scanGathered(BandScratch &s, std::vector<EdgePoints> &points, int minY, bool narrow, bool someOld) {
    gatherPoints(s, points, minY, someOld);
    findCrossings(s, points, narrow);
    sortPoints(s, someOld);
    takeSquares(s, points, narrow, someOld);
    // A thread keeps the buffers of small bands only, not those of the
    // rare large one.
    if (s.edges.capacity() > kKeptEdges) s = BandScratch();
}

}  // namespace

void scanBand(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &band, int minY) {
    BandScratch &s = threadScratch();
    s.edges.clear();
    Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    for (const ScanEdge &e : band) {
        s.edges.push_back(bandEdgeOf(e));
        s.edges.back().above = s.edges.back().box.y0 >= minY;
        widen(all, s.edges.back().box);
    }
    // The clean's bands come in this order already (the set's order, its
    // edges' ends in order): checking costs less than sorting.
    if (!std::is_sorted(s.edges.begin(), s.edges.end())) std::sort(s.edges.begin(), s.edges.end());
    scanGathered(s, points, minY, !band.empty() && narrowBox(all), false);
}

void scanBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const EdgeBands &bands) {
    WholeScratch &w = wholeScratch();
    bool inOrder;
    // (The table of ends seen sized for the scan that takes them.)
    const bool own = fewPerBand(edges.size(), bands.minY.size());
    EndsSeen seen(w.slots, own ? edges.size() : 2 * edges.size());
    Gathered g;
    const bool whole =
        readyEdges(w, points, edges, bands.minY.empty() ? INT_MIN : bands.minY[0], seen, inOrder, g);
    // The split points do not depend on the bands: an edge splits at its
    // ends, at the crossings of the pairs the scan looks at, and at every
    // end or crossing whose unit square it passes through. Of the pairs a
    // band's scan would look at (by their ends and their reach in x), those
    // are looked at that share a band with one of them at or above its
    // start; with the library's bands that is every such pair whose spans
    // of y touch but those that both reach below the first start (where
    // that is not the lowest y), and each end or crossing comes in a band
    // together with every edge whose box holds it. So in the library's
    // bands, in its order, each pair is looked at once, in the first band
    // they share, and each point is tested against the edges of the one
    // band its y lies in. Nor do they depend on which bands: where the
    // library's bands hold few edges each (the edges seldom near others),
    // bands of the scan's own are cheaper, every pair of touching boxes
    // taking the other's ends there, than the library's bands with their
    // points gathered and sorted band by band; where the edges crowd, the
    // library's bands and their points cost less than testing ends pair by
    // pair.
    if (whole && bandsAsCut(w, bands)) {
        if (own)
            scanInOwnBands(w, points, seen, g);
        else
            scanInBandsGiven(w, points, bands, seen, g);
    } else {
        std::vector<BandEdge> ready;
        ready.reserve(edges.size());
        for (const ScanEdge &e : edges) ready.push_back(bandEdgeOf(e));
        // The band each edge was last in, plus one.
        std::vector<uint32_t> last(edges.size(), 0);
        BandScratch &s = threadScratch();
        for (size_t k = 0; k + 1 < bands.at.size(); ++k) {
            s.edges.clear();
            Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
            bool someOld = false, rising = true;
            for (uint32_t j = bands.at[k]; j < bands.at[k + 1]; ++j) {
                const uint32_t i = bands.index[j];
                rising = rising && (j == bands.at[k] || bands.index[j - 1] < i);
                s.edges.push_back(ready[i]);
                BandEdge &e = s.edges.back();
                e.above = e.box.y0 >= bands.minY[k];
                e.fresh = last[i] != k || k == 0;
                last[i] = uint32_t(k + 1);
                someOld = someOld || !e.fresh;
                widen(all, e.box);
            }
            if (!(inOrder && rising)) std::sort(s.edges.begin(), s.edges.end());
            scanGathered(s, points, bands.minY[k], !s.edges.empty() && narrowBox(all), someOld);
        }
    }
    if (w.edges.capacity() > kKeptWhole) w = WholeScratch();
}

}  // namespace drvxclip2
