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
#include "clip2_touches.h"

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

}  // namespace drvxclip2

#endif
