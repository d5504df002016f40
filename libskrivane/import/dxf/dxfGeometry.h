// The outlines of the drawing-exchange entities as point lists, in each
// entity's own coordinates (object coordinates for the kinds that carry an
// extrusion direction, world coordinates for the others).
#pragma once

#include <vector>

#include "import/dxf/dxfDocument.h"

enum dxfPointKind : int {
    DXF_POINTS_NONE = 0,
    DXF_POINTS_SURFACE = 1,  // faces: indices into the points, each face ended by -1
    DXF_POINTS_OUTLINE = 2,
    DXF_POINTS_DOT = 3,
};

// True for the kinds whose coordinates are in the coordinate system of
// their extrusion direction.
bool dxfUsesObjectCoordinates(const dxfEntity &e);

// Points of e with segments straight segments per full circle (3..100 from
// the import). ARC and CIRCLE follow the importer's own rules (top-first
// circles, arc counts by sweep). Emptying both lists first.
int dxfGetPoints(const dxfEntity &e, int segments, std::vector<dxfVec3> &points, std::vector<int> &faces);

// About how many points dxfGetPoints makes of e (0 for inserts, dots and
// texts): enough to size an output array for a drawing at once, never far
// above the points that come.
size_t dxfPointsAhead(const dxfEntity &e, int segments);

// The points of an arc: centre, radius (negative mirrors it), angles in
// degrees, counter-clockwise from start to end with at most segments
// pieces per full turn (at least 3).
void dxfArcPoints(const dxfVec3 &centre, double radius, double start, double end, int segments,
                  std::vector<dxfVec3> &out);

// dxfGetPoints with the entity's extrusion direction and thickness besides:
// (0, 0, 1) and 0 for the kinds that have none.
int getPoints(const dxfEntity &e, int segments, std::vector<dxfVec3> &points, std::vector<int> &indices,
              dxfVec3 *extrusion, double *thickness);
