// Rings that touch themselves in a few places, cleaned in those places only.
//
// The library's clean finds every crossing of a set's edges, moves the
// crossings to whole units and bends the edges that pass within a unit of
// them or of another vertex; what it does to an edge depends only on what
// comes within a unit of it, and on the bands of y (its divide and conquer)
// in which it looks, which follow from the y ranges of all edges. A ring
// whose round growth loops at a few small inward corners is otherwise left
// as it is. So each place where the ring touches itself is cut out with a
// few edges on either side (a window), closed by a coarse copy of the rest
// of the ring that stays well away from it, and cleaned in the bands the
// whole set would have: the window comes out as the whole clean would
// leave it, and is put back in place of its edges.
#ifndef DRVX_CLIP2_WINDOW_H
#define DRVX_CLIP2_WINDOW_H

#include "clip2_miter.h"

namespace drvxclip2 {

// Replaces the rings (as inserted into one set, each with the count of its
// own direction) by what the library's clean leaves of them, each place
// where they touch themselves cleaned in a window as above, and true, when
// every window stands clear of everything else and the rings come out
// clean (ringsClean; ccw then holds their directions); false (rings and
// ccw untouched) otherwise, or when the windows would cover too much of
// the rings to be quicker than the clean. Throws std::bad_alloc.
// touches: the pairs of edges that touch, as findTouches gives them.
bool cleanInWindows(Rings &rings, std::vector<bool> &ccw, const std::vector<std::pair<RingEdge, RingEdge>> &touches);

// The y values, rising, at which the library's clean of the rings (as one
// set) divides its search for crossings into bands; the windows above are
// cleaned in these bands.
std::vector<int> cleanBandCuts(const Rings &rings);

// Those of the cuts above that the bands over lo..hi are cleaned in: every
// cut in lo..hi and the greatest below lo, and perhaps some more below.
std::vector<int> cleanBandCutsOver(const Rings &rings, int64_t lo, int64_t hi);
// The same over several spans of y at once (lo up to hi, lo <= hi; in any
// order, perhaps overlapping): over each span, the cuts in it and the
// greatest below it, and perhaps some more below.
std::vector<int> cleanBandCutsOver(const Rings &rings, const std::vector<std::pair<int64_t, int64_t>> &spans);

enum LoopingClean {
    LOOPING_NONE,     // no ring comes near itself or another, and they are clean
    LOOPING_CLEANED,  // out holds the clean rings
    LOOPING_MEETING,  // out holds the clean's edges as rings that may meet at vertices
    LOOPING_LEFT,     // left to the library's clean of the whole set
};

// What the library's clean leaves of the rings (as inserted into one set,
// each with the count of its own direction), when no ring comes near
// another: each ring that touches or comes near itself is cleaned on its
// own, in the bands the whole set would have and inside a frame where the
// other rings enclose it. The clean's cost grows with the crossings, and a
// ring whose straight resize loops at thousands of small corners then
// costs no more than its own share; the rings are cleaned on as many
// threads as the process has processors. LOOPING_MEETING: some rings meet at a
// vertex, so they are not clean in the sense of clip2_formed.h (forming
// them into polygons is left to the library). A ring that loops only in
// small swallowtails is cleaned without the library (see clip2_loops.h)
// unless smallLoops is false. Throws std::bad_alloc.
LoopingClean cleanLoopingRings(const Rings &rings, const std::vector<bool> &ccw, Rings &out,
                               std::vector<bool> &outCcw, bool smallLoops = true);

// Marks a ring of cleanLoopingRingsTaking's input that was cleaned.
constexpr uint32_t kNotKept = UINT32_MAX;

// As cleanLoopingRings, but on LOOPING_CLEANED or LOOPING_MEETING the rings
// left as they are are moved (not copied) from rings into out, leaving
// them empty in rings; keptAt[k] is then the place in out of ring k, or
// kNotKept for a ring that was cleaned (and is still in rings). Otherwise
// rings is as it was. (Most rings are left as they are, thousands of
// points each.) boxes (when given): the rings' boxes.
LoopingClean cleanLoopingRingsTaking(Rings &rings, const std::vector<bool> &ccw, Rings &out,
                                     std::vector<bool> &outCcw, std::vector<uint32_t> &keptAt,
                                     const std::vector<RingBox> *boxes = nullptr);

}  // namespace drvxclip2

#endif
