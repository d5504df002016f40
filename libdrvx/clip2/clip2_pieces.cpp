#include "clip2_pieces.h"

#include <algorithm>
#include <cstring>

namespace drvxclip2 {

// The points of an edge rise (x, then y), so that a piece between two of
// them in turn holds its lesser end first; the library takes a falling
// edge's points by x with each run of one x downwards, and those upright
// pieces, turned twice, keep the edge's count.
void writePieces(UnbuiltVector<UnionPiece> &out, const std::vector<EdgePoints> &points,
                 const UnbuiltVector<SetElement> &edges) {
    const size_t n = edges.size();
    size_t pieces = 0;
    for (size_t i = 0; i < n; ++i) pieces += std::max<size_t>(points[i].size(), 1) - 1;
    out.clear();  // (so that a larger buffer is not copied)
    out.resize(pieces);
    UnionPiece *o = out.data();
    // (Points copied as whole words, where their assignment copies each
    // coordinate.)
    auto put = [&o](const Point &a, const Point &b, int count) {
        std::memcpy(static_cast<void *>(&o->first.first), &a, sizeof(Point));
        std::memcpy(static_cast<void *>(&o->first.second), &b, sizeof(Point));
        o->second.first = 0, o->second.second = count;
        ++o;
    };
    for (size_t i = 0; i < n; ++i) {
        const EdgePoints &pts = points[i];
        const size_t m = pts.size();
        if (m < 2) continue;
        const int count = edges[i].second;
        // An edge with no points but its ends stays whole.
        if (m == 2) {
            put(pts[0], pts[1], count);
            continue;
        }
        const HalfEdge &he = edges[i].first;
        const bool upright = he.first.x() == he.second.x();
        // The library's test that the edge falls (its slope below that of
        // a step to the right) comes, for an edge with its lesser end
        // first, to its going right and down (an edge at the greatest x is
        // upright).
        const bool falling = he.first.x() < he.second.x() && he.second.y() < he.first.y();
        if (!falling) {
            for (size_t k = 1; k < m; ++k) {
                const Point &a = pts[k - 1], &b = pts[k];
                put(a, b, a.x() == b.x() && !upright ? -count : count);
            }
            continue;
        }
        const Point *prev = nullptr;
        for (size_t k = 0; k < m;) {
            size_t j = k + 1;
            while (j < m && pts[j].x() == pts[k].x()) ++j;
            if (prev) put(*prev, pts[j - 1], count);
            for (size_t q = j - 1; q > k; --q) put(pts[q - 1], pts[q], count);
            prev = &pts[k];
            k = j;
        }
    }
}

}  // namespace drvxclip2
