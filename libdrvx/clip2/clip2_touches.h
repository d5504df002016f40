// The touch check of rings: whether any two edges of a set of rings touch
// or cross (or, with nearToo, come within the unit square the library's
// clean snaps to), by a grid of cells over the rings' box, the rings
// proven plainly simple and alone in their cells first left out of it. It
// tells the resizes (clip2_miter.cpp, clip2_resize.cpp) and the cleans of
// looping rings and of windows (clip2_window.cpp) where the library's clean
// would change nothing, and where rings touch.
#ifndef DRVX_CLIP2_TOUCHES_H
#define DRVX_CLIP2_TOUCHES_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "clip2_apart.h"
#include "clip2_formed.h"

namespace drvxclip2 {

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

// The grid of the touch check over the box from (x0, y0) to (x1, y1) for
// that many edges (see clip2_touches.cpp).
EdgeGrid gridFor(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t edges, bool nearToo);

// findTouches, with the rings proven plainly simple and alone in their
// cells first left out of the grid where prove is set (see
// clip2_touches.cpp).
bool findRingTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                     bool nearToo, RingTouches *byRing, bool prove, const std::vector<RingBox> *knownBoxes = nullptr,
                     std::vector<int> *turns = nullptr, std::vector<RingBox> *boxesOut = nullptr,
                     const std::function<bool(size_t)> *mend = nullptr, std::vector<double> *shortest = nullptr);

}  // namespace drvxclip2

#endif
