// The clean of a set of edges in given bands of y, as the library's clean
// runs it but for the bands: the bands the library's divide and conquer
// cuts for a set of rings (bandsOf), the rings' edges laid out as the
// library's set holds them (addRingEdges), and the clean itself
// (cleanInBands: sort, band scan, pieces, union scan). The clean in windows
// and the clean of looping rings (clip2_window.cpp) take it ring by ring
// and window by window, each in the bands of the whole set over its span.
#ifndef DRVX_CLIP2_BANDS_H
#define DRVX_CLIP2_BANDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clip2_lanes.h"
#include "clip2_pieces.h"
#include "clip2_scan.h"
#include "clip2_sort.h"
#include "clip2_union.h"
#include "clip2_unset.h"

namespace drvxclip2 {
namespace banddetail {

using Property = UnionPiece;  // edge, (set id, count)

// The bands of y in which the clean of the whole set looks for crossings.
struct Bands {
    int first = 0;
    bool firstIsLowest = true;  // the first band looks below its start too
    std::vector<int> cuts;      // rising
};

// Spans of y, lo up to hi (lo <= hi): rising and apart (see spansOf).
struct Span {
    int64_t lo, hi;
};
using Spans = std::vector<Span>;

// The spans made rising and apart (see clip2_bands.cpp).
Spans spansOf(Spans spans);

// The bands of the library's divide and conquer for the rings (see
// clip2_bands.cpp), over the spans of y given.
Bands bandsOf(const Rings &rings, const Spans &spans = {{INT64_MIN, INT64_MAX}},
              const std::vector<RingBox> *boxes = nullptr);

// The bands that the edges between y0 and y1 lie in.
Bands bandsOver(const Bands &all, int64_t y0, int64_t y1);

// What the cleans on one thread keep from ring to ring, so that a clean
// allocates next to nothing once the first has sized them.
struct CleanBuffers {
    // (Edges and pieces are written whole before they are read: their
    // room is not set to zero when it grows.)
    UnbuiltVector<SetElement> edges, edgesScratch;
    std::vector<ScanEdge> input;
    // The input's first numbered elements hold their own index already
    // (the index of element i is always i): kept from clean to clean and
    // written only where the input grew past them.
    size_t numbered = 0;
    std::vector<EdgePoints> points;
    std::vector<int> starts;  // of the bands
    UnbuiltVector<Property> out;
    PieceBuffers pieces;
    PointSortBuffers sortBuffers;
    std::vector<DirectedEdge> cleaned;  // what the clean leaves

    // Room for cleans of up to n edges, so that the room of the sets of
    // points (which are moved when it grows) is made once.
    void reserve(size_t n) {
        edges.reserve(n);
        input.reserve(n);
        points.reserve(n);
    }
};

// Appends the ring's edges as the library's set holds them (see
// clip2_bands.cpp); turn -1 for the ring turned about.
void addRingEdges(UnbuiltVector<SetElement> &edges, size_t &used, const std::vector<Point> &ring, int turn = 1);

// The library's clean of b.edges in the given bands (see clip2_bands.cpp).
void cleanInBands(const Bands &bands, CleanBuffers &b, const PointBox *within = nullptr);

#ifdef DRVX_CLIP2_QUAD_LANES
// The y halves of the points, as movemask_epi8 takes them.
constexpr uint32_t kYBytes = 0xf0f0f0f0u;

// The edges d[i], i < m, moved up three with their ends turned, four a
// step (see clip2_bands.cpp): gives the number left.
__attribute__((target("avx2"))) size_t turnUpWide(DirectedEdge *d, size_t m);
#endif

}  // namespace banddetail
}  // namespace drvxclip2

#endif
