// The union scan that ends the clean of a set.
//
// The library's clean splits the set's edges at their crossings and then
// sweeps the pieces with its general scanline, which keeps a vector of
// (property, count) pairs for every edge on the line and for every event,
// and a set of properties on either side of every edge it writes out: a
// few small allocations per piece, which for rings of many thousand
// vertices cost more than the sweep itself. The clean only ever has one
// property, so the sweep here follows the library's scanline step for step
// (the same order of edges on the line, the same events, the same edges
// written out in the same order) with one count per edge in place of its
// property maps; the set it gives is the library's, element for element.
// Where the line stays short, a point's place on it is found by going up
// it and the edges that end are taken off by their x, which leaves the
// same line as the library's searches.
#ifndef DRVX_CLIP2_UNION_H
#define DRVX_CLIP2_UNION_H

#include <utility>
#include <vector>

#include "clip2_contours.h"
#include "clip2_formed.h"

namespace drvxclip2 {

// A split edge, its lesser end first, with (property, count).
using UnionPiece = std::pair<HalfEdge, std::pair<int, int>>;

// Inserts into result the edges between filled and empty of the union of
// pieces (sorted in the library's order of split edges), as the library's
// scanline with the union output inserts them. Pieces of more than one
// property go through the library's scanline itself. Throws std::bad_alloc.
void unionScan(PolygonSet &result, const std::vector<UnionPiece> &pieces);

// The edges unionScan inserts (into an empty set), as directedEdges takes
// them from the set, in place of out's (which is left empty for an empty
// union and for edges laid over each other): without the set.
void unionScan(std::vector<DirectedEdge> &out, const std::vector<UnionPiece> &pieces);

// The same for the pieces begin .. end - 1 (held where the caller keeps
// them), which are all of one property and split closed rings (as the
// clean's do: the counts they bound are those of the areas between them).
// narrow: the caller knows them to lie in a box less than 2^30 units wide
// and high. slopesApart: the caller knows no two different pieces from one
// point to have one slope (as sortedPieces tells), which a narrow scan
// then need not ask.
void unionScan(std::vector<DirectedEdge> &out, const UnionPiece *begin, const UnionPiece *end, bool narrow = false,
               bool slopesApart = false);

// The library's scanline_base<int>::on_above_or_below(p, e): 1 where p is
// above the line through e, -1 below, 0 on it; exact for all coordinates.
int sideOf(const Point &p, const HalfEdge &e);

// The library's own scanline on the same pieces (what unionScan must equal).
void libraryUnionScan(PolygonSet &result, const std::vector<UnionPiece> &pieces);

// For tests: while set, called with the pieces of every union scan before
// the scan, from whichever thread runs it.
using UnionPiecesObserver = void (*)(const std::vector<UnionPiece> &pieces);
void observeUnionPieces(UnionPiecesObserver observer);

}  // namespace drvxclip2

#endif
