// Resizing with straight corners without cleaning the input first.
//
// The library's straight resize first cleans the set (finding every
// crossing of its edges) and forms polygons from it, then moves each ring's
// vertices, and the result is cleaned again when it is read: two full
// cleans, at about a microsecond per edge. The contour splitter already
// delivers rings nested into polygons with holes; when no two edges of them
// touch or cross, the first clean would hand back the same rings (outer
// rings counter-clockwise, holes clockwise, the same vertices), so the
// vertices can be moved straight away with the library's own vertex rule
// and the result is the same.
#ifndef DRVX_CLIP2_MITER_H
#define DRVX_CLIP2_MITER_H

#include <algorithm>
#include <cstdint>
#include <utility>

#include "clip2_formed.h"

namespace drvxclip2 {

// out := the polygons resized by resize units with straight corners, as the
// library's resize of a set made from them would give. Returns false (out
// untouched) when the rings are not plainly separate simple rings, or are
// too crowded to tell quickly: the caller then resizes the usual way.
// Throws std::bad_alloc.
bool resizeSeparateRings(const Shapes &polys, int resize, PolygonSet &out);

// The same resize as rings: the outlines (ccw true) and the holes that
// remain, each without its closing point, in the order the library's resize
// inserts them; they are not cleaned. False as above. boxes (when given):
// the box of every ring of polys as splitContours tells them.
// resizedBoxes (when given): set to the box of every ring of rings.
bool resizeSeparateRings(const Shapes &polys, int resize, Rings &rings, std::vector<bool> &ccw,
                         const std::vector<RingBox> *boxes = nullptr, std::vector<RingBox> *resizedBoxes = nullptr);

// The library's straight-resize rule on one closed ring (its first point
// repeated at the end): every vertex moved to where its two edges, moved by
// distance to the side multiplier picks, meet, rounded to whole units.
// Vertices are placed in double arithmetic where that provably gives the
// library's long double result, else by the library's own evaluation;
// exact: by the library's own evaluation everywhere (the slow reference).
// lanes: up to that many vertices at a time (four only where the processor
// has 256-bit integer lanes, else two). shortest (above 0): no edge of the
// ring is shorter, which lets the four-vertex pass test every vertex with
// the margin of the one whose edges reach furthest.
void moveRingVertices(std::vector<Point> &ring, int distance, int multiplier, bool exact = false, int lanes = 4,
                      double shortest = 0);

// Inserts rings as the library's resize does: outlines (ccw true) and holes.
void insertRings(const Rings &rings, const std::vector<bool> &ccw, PolygonSet &set);

// Whether the closed segments a-b and c-d have a point in common.
bool segmentsTouch(const Point &a, const Point &b, const Point &c, const Point &d);

// Whether no two edges of the rings touch or cross (edges next to each other
// in a ring meet only at their shared vertex) and every ring has three or
// more vertices and an area; false too when the check would take too long.
bool ringsSeparate(const std::vector<std::vector<Point>> &rings);

// Edge index of a ring: from rings[ring][index] to the next point.
struct RingEdge {
    uint32_t ring, index;
};

// The same check, but every pair of edges that touch is put into touches
// (when given) instead of ending it; a pair may be put more than once.
// False when the check gives up (or, without touches, finds a touch; with
// them, finds very many). nearToo: pairs where one edge passes a vertex of
// the other within the unit square that the library's clean snaps to count
// as touching too.
//
// byRing (when given, with nearToo): pairs of edges of one ring do not
// count as touches but mark their ring, and pairs of two rings that only
// come near are noted there instead of counting; only two rings that
// touch end the check. A ring that touches itself is marked TOUCHES alone
// (whether it also comes near itself is not told), one that only comes
// near itself NEAR.
struct RingTouches {
    enum : uint8_t { TOUCHES = 1, NEAR = 2 };
    std::vector<uint8_t> self;  // per ring
    bool nearOthers = false;
};
//
// Rings that are plainly simple and alone in every cell of the grid their
// edges fall in are proven first and left out of the grid; the grid then
// sees every cell of the others as it would with all rings, so the answers
// (return value, touches in their order, flags) are those of the grid
// alone, except that the work budget counts only the rings left in it.
// boxes (when given): set to the rings' boxes, which the check works out
// on the way, when it returns true. knownBoxes (when given, one a ring):
// the rings' boxes, not worked out again.
bool findTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                 bool nearToo, RingTouches *byRing = nullptr, std::vector<RingBox> *boxes = nullptr,
                 const std::vector<RingBox> *knownBoxes = nullptr);

// findTouches with every ring in the edge grid (the reference of the
// proof that leaves rings out).
bool findTouchesInGrid(const std::vector<std::vector<Point>> &rings,
                       std::vector<std::pair<RingEdge, RingEdge>> *touches, bool nearToo,
                       RingTouches *byRing = nullptr);

// Whether the library's clean would split the edge a-b at p, a vertex
// that is not one of its ends: p's unit square (to the upper right) meets
// the edge. The test of nearToo.
bool vertexNearEdgeInBox(const Point &p, const Point &a, const Point &b);
// The library's test ends at once for a vertex outside the edge's box
// (ends included) or on one of its ends: so do most of the vertices asked
// about, here without a call.
inline bool vertexNearEdge(const Point &p, const Point &a, const Point &b) {
    if (p == a || p == b) return false;
    if (p.x() < std::min(a.x(), b.x()) || p.x() > std::max(a.x(), b.x()) || p.y() < std::min(a.y(), b.y()) ||
        p.y() > std::max(a.y(), b.y()))
        return false;
    return vertexNearEdgeInBox(p, a, b);
}

// Whether the two edges touch as findTouches tells it without nearToo.
bool edgesTouch(const std::vector<std::vector<Point>> &rings, const RingEdge &p, const RingEdge &q);

}  // namespace drvxclip2

#endif
