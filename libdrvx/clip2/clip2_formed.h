// Results handed back without the library's clean and polygon forming.
//
// Cleaning a set finds every crossing of its edges (about a microsecond per
// edge) and forming polygons walks them again; a resize of rings that lie
// apart usually gives rings that still lie apart, and for those both steps
// hand back the rings themselves. Such rings are kept as they are: when no
// two edges touch or cross and every ring bounds the filled area exactly
// once (winding number 1 on its filled side and 0 on the other), the clean
// keeps every edge and its count, and forming only puts them in order.
#ifndef DRVX_CLIP2_FORMED_H
#define DRVX_CLIP2_FORMED_H

#include <cstdint>
#include <functional>
#include <vector>

#include "clip2_contours.h"

namespace drvxclip2 {

// Rings without repeated points and without the closing point; a
// counter-clockwise ring is an outline, a clockwise one a hole.
using Rings = std::vector<std::vector<Point>>;

// Twice the ring's signed area (positive counter-clockwise), exact.
__int128 twiceArea(const std::vector<Point> &ring);

// 1 for a counter-clockwise ring, -1 for a clockwise one, 0 for no area.
int ringTurn(const std::vector<Point> &ring);

// Whether the rings are the clean form of the area of positive winding
// number that they enclose: each has three or more points and an area,
// turns the way ccw[k] says (true: counter-clockwise), touches no other ring
// nor itself, and has winding number 0 on its outer side (outlines) or 1
// (holes). False too when telling would take too long. separate: the
// rings are known to touch neither each other nor themselves.
bool ringsClean(const Rings &rings, const std::vector<bool> &ccw, bool separate = false);

// An edge of a cleaned set in the direction that keeps the filled side on
// its left, by the keys (pointKey) of its ends.
// (Made without setting its ends: room made for edges is written whole
// before it is read.)
struct DirectedEdge {
    DirectedEdge() {}
    DirectedEdge(uint64_t f, uint64_t t) : from(f), to(t) {}
    uint64_t from, to;
};

// The edges of a cleaned set so directed, in the set's order: false for
// edges laid over each other and for an empty set.
bool directedEdges(const PolygonSet &cleaned, std::vector<DirectedEdge> &edges);

// The rings of a cleaned set, each in the direction that keeps the filled
// side on its left: false when an edge is laid twice or the edges do not
// close into rings, and, unless meetingRings is set, when a vertex starts
// two edges (rings that meet there, which are then joined in any way).
bool chainCleanEdges(const PolygonSet &cleaned, Rings &rings, bool meetingRings);
// The same, each ring handed to each as it is found (on false some may
// have been handed over already).
bool chainCleanEdges(const PolygonSet &cleaned, bool meetingRings,
                     const std::function<void(const std::vector<Point> &)> &each);
// The first form for the set's edges as directedEdges gives them (which
// may be reordered).
bool chainCleanEdges(std::vector<DirectedEdge> &edges, Rings &rings, bool meetingRings);

enum ChainedRings { CHAINED_NONE, CHAINED_APART, CHAINED_MEETING };

// ringTurn of a ring as the chaining of a cleaned set's edges gives it:
// it starts at its least point (x, then y), a corner of its hull, and its
// edges cross nowhere (where it meets itself it only touches), so it turns
// the way that corner does; one product where ringTurn sums every edge.
int chainedRingTurn(const std::vector<Point> &ring);

// chainCleanEdges(edges, rings, false), or where that fails
// chainCleanEdges(edges, rings, true), for a cleaned set's edges as
// directedEdges gives them (perhaps reordered here): CHAINED_APART or
// CHAINED_MEETING for the one that chained them, CHAINED_NONE (rings
// empty) when neither did.
ChainedRings chainCleanEdgesApartFirst(std::vector<DirectedEdge> &edges, Rings &rings);

// The polygons the library forms from clean rings, in its order: outlines
// by their greatest point (x, then y), each starting there, holes under the
// outline that encloses them.
void formRings(const Rings &rings, Shapes &out);

}  // namespace drvxclip2

#endif
