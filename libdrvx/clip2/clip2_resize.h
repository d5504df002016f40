// Resizing with arc corners by the convolution of the outline with the arc
// polygon.
//
// The library's own round resize sums the polygons with a regular polygon of
// the arc segments by uniting one quadrilateral per pair of an outline edge
// and an arc edge: a circle of 360 vertices grown by 7 mm becomes 6,480
// overlapping quadrilaterals whose union takes half a second, and the time
// grows with vertices x segments x overlap. The outline of the same sum lies
// on the convolution of each ring with the arc polygon: every edge shifted to the
// arc vertex that supports it, joined by the arc edges that lie between two
// edges' directions (walked backwards at concave corners). Its points with a
// positive winding number form the sum, except where the arc polygon, placed
// at such a point, holds a whole hole of the outline (the hole's loop then
// cancels the outline's). No place of the arc polygon holds a hole that is
// wider and higher than the polygon, and a hole that is not (no wider or no
// higher) is covered by the sum whole and left out: so the exception never
// arises. The vertices are the same integer sums as in the quadrilaterals,
// so the outline comes out as before.
#ifndef DRVX_CLIP2_RESIZE_H
#define DRVX_CLIP2_RESIZE_H

#include <vector>

#include "clip2_contours.h"

namespace drvxclip2 {

// set := set grown (resize > 0) or shrunk (resize < 0) by |resize| units
// with corners filled by arcs of segments per turn (fewer than 3 count as 4).
// Throws std::bad_alloc, or std::range_error when a coordinate moved by the
// resize would leave 32 bits (the caller checks that first).
void resizeWithArcs(PolygonSet &set, int resize, unsigned segments);

enum ArcGrowth {
    ARC_GROWTH_NONE,    // the rings are not clean: resize the usual way
    ARC_GROWTH_CLEAN,   // rings holds the result, clean (see clip2_formed.h)
    ARC_GROWTH_CYCLES,  // rings holds the convolution cycles the sum is made of
};

// The same growth (resize > 0) of polygons whose rings are clean, without
// forming them first: the result as clean rings, or the cycles whose
// points of positive winding number make it. Cycles that loop at a few
// places only are cleaned there (see clip2_window.h) unless inWindows is
// false. Throws as above.
ArcGrowth growSeparateWithArcs(const Shapes &polys, int resize, unsigned segments,
                               std::vector<std::vector<Point>> &rings, std::vector<bool> &ccw, bool inWindows = true);

// What the growth needs of the polygons whatever the distance (their rings,
// whether they are clean, the directions of their edges): prepared once
// when they are grown by several distances.
struct RingTurns {
    double a0 = 0;             // direction of edge 0
    std::vector<double> turn;  // at the corner after edge i: from edge i to edge i + 1
    std::vector<double> next;  // direction of edge i + 1
};
struct ArcInput {
    bool ready = false;
    bool clean = false;
    std::vector<std::vector<Point>> rings;
    std::vector<bool> ccw;
    std::vector<RingTurns> turns;  // per ring, when clean
};
void prepareArcInput(const Shapes &polys, ArcInput &input);

// The same growth from prepared polygons (ARC_GROWTH_NONE when they are not
// clean).
ArcGrowth growSeparateWithArcs(const ArcInput &input, int resize, unsigned segments,
                               std::vector<std::vector<Point>> &rings, std::vector<bool> &ccw, bool inWindows = true);

}  // namespace drvxclip2

#endif
