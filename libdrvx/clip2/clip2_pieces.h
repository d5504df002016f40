// The split of a set's edges at the points the band scan found on them,
// as the pieces that the union scan takes, in its order.
#ifndef DRVX_CLIP2_PIECES_H
#define DRVX_CLIP2_PIECES_H

#include <utility>
#include <vector>

#include "clip2_edge_points.h"
#include "clip2_sort.h"
#include "clip2_union.h"
#include "clip2_unset.h"

namespace drvxclip2 {

using SetElement = std::pair<HalfEdge, int>;  // an edge of a set, its lesser end first, with its count

// What line_intersection<int>::validate_scan(out, edges.begin(),
// edges.end()) leaves in out (property 0) once the points of each edge
// (points[i] those of edges[i]) are found: the library's split of each
// edge at its points (segment_intersections, in the order of the edges)
// with the union's pieces made of it at once. Each piece takes its edge's
// count, turned where its ends come the other way round from its edge's,
// and where it stands upright on an edge that does not; held with its
// lesser end first. Overwrites out (a buffer kept from clean to clean).
void writePieces(UnbuiltVector<UnionPiece> &out, const std::vector<EdgePoints> &points,
                 const UnbuiltVector<SetElement> &edges);

// Buffers of sortedPieces, kept from clean to clean.
struct PieceBuffers {
    UnbuiltVector<UnionPiece> written, scratch;
    UnsetVector<uint32_t> columns, rows;
    UnsetVector<const UnionPiece *> order;
    PointSortBuffers sort;
};

// The pieces of writePieces in the library's order of split edges before
// its union scan (its polygon_sort: by their lesser ends, then by their
// slopes), as sortLikeStd puts them, for the edges in the set's order (by
// their lesser ends). within: a box that holds every edge, where the
// caller knows one. True where no two different pieces from one point
// have one slope (which is known only for some sets: false where not).
// everyEdgeHeld: the caller knows every edge to hold a point (as the band
// scan leaves each edge holding its ends), which spares telling the
// edges without points apart when the pieces are counted.
bool sortedPieces(UnbuiltVector<UnionPiece> &out, PieceBuffers &b, const std::vector<EdgePoints> &points,
                  const UnbuiltVector<SetElement> &edges, const PointBox *within, bool everyEdgeHeld = false);

}  // namespace drvxclip2

#endif
