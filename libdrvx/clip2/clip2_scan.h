// The search for crossings in one band of y, the first step of the
// library's clean.
//
// It follows the polygon library's own band scan step for step: the same
// pairs tested in the same order (less pairs whose spans of y do not touch,
// which never meet, and the edges past the outer edge's highest x that the
// library goes on to skip), the points gathered from earlier bands, the
// crossing points computed by the library's own steps (less its second
// test that the two edges meet) and the unit squares of the same points
// tested, so that every edge gets the same set of points. Our own are the
// two tests made most often, whether two edges meet (made for most pairs,
// failed by nearly all) and whether an edge passes through a point's unit
// square: exact integer turns that give the library's answers for all
// 32-bit coordinates, at a fraction of the cost of its slope comparisons;
// and the crossing of short slanted edges, computed in whole numbers where
// the library's long doubles are exact. The band's points are sorted as
// 64-bit keys, and each thread keeps the buffers of its bands: the clean
// scans many small ones. In the library's own bands all bands are scanned
// at once, each pair and each point looked at in one band only (see
// scanBands), and where those bands hold few edges each, in equal bands of
// the scan's own instead.
#ifndef DRVX_CLIP2_SCAN_H
#define DRVX_CLIP2_SCAN_H

#include <cstdint>
#include <utility>
#include <vector>

#include "clip2_contours.h"
#include "clip2_edge_points.h"
#include "clip2_unset.h"

namespace drvxclip2 {

using ScanEdge = std::pair<HalfEdge, int>;  // an edge and its index into the points

// The library's scanline_base<int>::intersects(a, b), for any two edges.
bool edgesMeet(const HalfEdge &a, const HalfEdge &b);

// The library's scanline_base<int>::intersects_grid(p, e): whether the edge
// passes through the unit square whose lowest corner is p (for p below
// the largest coordinate in x and y).
bool passesUnitSquare(const Point &p, const HalfEdge &e);

// What the library's compute_intersection_pack::compute_intersection(
// crossing, a, b) finds for two edges that meet (edgesMeet): whether they
// cross at a point, and the point (where it lies below the largest
// coordinate in x and y, which the library's unit-square test steps past).
bool crossingPoint(Point &crossing, const HalfEdge &a, const HalfEdge &b);

// What line_intersection<int>::validate_scan(points, band.begin(),
// band.end(), minY) does, each set of points an EdgePoints: adds to
// points[id] of each edge of the band the crossings on it and the points of
// the band whose unit square it passes through (points found on an edge in
// earlier bands join the band's points where they lie at or above minY).
void scanBand(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &band, int minY);

// Edges in bands of y: band k holds the edges whose indices into the edges
// index[at[k]] .. index[at[k + 1] - 1] give, and looks at or above minY[k].
struct EdgeBands {
    std::vector<uint32_t> at;     // of each band in index, and the end
    UnsetVector<uint32_t> index;  // rising within each band
    std::vector<int> minY;        // rising
};

// What scanBand(points, band k, minY[k]) does for each band k in turn.
// Where the bands are those the library cuts (each edge in every band from
// the one below the first start at or above its lowest y to the last start
// at or below its highest y), the edges come in the library's order and
// have no points yet, the points do not depend on the bands: each pair is
// looked at once, in the first band both lie in, and each end or crossing
// is tested against the edges of the one band its y lies in. Otherwise an
// edge that was in the band before has been tested against every point of
// that band, which holds every point its edges bring to this one: it is
// tested against the points of the edges new to this band and the
// crossings only.
void scanBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const EdgeBands &bands);

// What scanBands does for the bands the library cuts at the starts minY
// (rising; the first band also holding the edges below its start): each
// edge in every band from the one below the first start at or above its
// lowest y up to the last start at or below its highest y. The edges are
// put in the bands here, the way the scan wants them (the scan of edges in
// the library's order with no points yet needs no list of each band's
// edges where the bands hold few, and takes wider bands where they hold
// many). Starts that do not rise are taken as one band.
void scanCutBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const std::vector<int> &minY);

}  // namespace drvxclip2

#endif
