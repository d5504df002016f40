#include "clip2_pieces.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "clip2_columns.h"

namespace drvxclip2 {

namespace {

using Scan = boost::polygon::scanline_base<int>;

// Calls put(a, b, count, adjacent) for each piece of writePieces in its
// order; adjacent (a type: std::true_type or std::false_type) tells
// whether b lies just after a in its edge's points.
// The points of an edge rise (x, then y), so that a piece between two of
// them in turn holds its lesser end first; the library takes a falling
// edge's points by x with each run of one x downwards, and those upright
// pieces, turned twice, keep the edge's count.
// (put taken by value, with the place it writes at: where the caller
// does not take eachPiece inline, that place stays in a register rather
// than going through the caller's memory for every piece.)
template <typename Put>
void eachPiece(const std::vector<EdgePoints> &points, const UnbuiltVector<SetElement> &edges, Put put) {
    const SetElement *edge = edges.data();
    for (const EdgePoints *p = points.data(), *const end = p + edges.size(); p != end; ++p, ++edge) {
        // (Its points by a pointer of their own: the pieces are written as
        // bytes, which might otherwise be the points' place.)
        const Point *const pts = p->data();
        const size_t m = p->size();
        // (Two whole edges a round where they come so: most edges of most
        // rings stay whole.)
        if (m == 2 && end - p >= 4 && p[1].size() == 2 && p[2].size() == 2 && p[3].size() == 2) {
            const Point *const b = p[1].data(), *const c = p[2].data(), *const d = p[3].data();
            put(pts[0], pts[1], edge->second, std::true_type());
            put(b[0], b[1], edge[1].second, std::true_type());
            put(c[0], c[1], edge[2].second, std::true_type());
            put(d[0], d[1], edge[3].second, std::true_type());
            p += 3, edge += 3;
            continue;
        }
        if (m == 2 && p + 1 != end && p[1].size() == 2) {
            const Point *const next = p[1].data();
            put(pts[0], pts[1], edge->second, std::true_type());
            put(next[0], next[1], edge[1].second, std::true_type());
            ++p, ++edge;
            continue;
        }
        if (m < 2) continue;
        const int count = edge->second;
        // An edge with no points but its ends stays whole.
        if (m == 2) {
            put(pts[0], pts[1], count, std::true_type());
            continue;
        }
        const HalfEdge &he = edge->first;
        const bool upright = he.first.x() == he.second.x();
        // The library's test that the edge falls (its slope below that of
        // a step to the right) comes, for an edge with its lesser end
        // first, to its going right and down (an edge at the greatest x is
        // upright).
        const bool falling = he.first.x() < he.second.x() && he.second.y() < he.first.y();
        if (!falling) {
            // (Two pieces a round: an edge with points between its ends has
            // two pieces or more.)
            const int turned = upright ? count : -count;  // an upright piece's
            size_t k = 1;
            for (; k + 1 < m; k += 2) {
                put(pts[k - 1], pts[k], pts[k - 1].x() == pts[k].x() ? turned : count, std::true_type());
                put(pts[k], pts[k + 1], pts[k].x() == pts[k + 1].x() ? turned : count, std::true_type());
            }
            if (k < m) put(pts[k - 1], pts[k], pts[k - 1].x() == pts[k].x() ? turned : count, std::true_type());
            continue;
        }
        // Most falling edges hold no two points of one x: their pieces then
        // join neighbouring points, as a rising edge's do.
        {
            size_t k = 1;
            while (k < m && pts[k - 1].x() != pts[k].x()) ++k;
            if (k == m) {
                for (k = 1; k < m; ++k) put(pts[k - 1], pts[k], count, std::true_type());
                continue;
            }
        }
        const Point *prev = nullptr;
        for (size_t k = 0; k < m;) {
            size_t j = k + 1;
            while (j < m && pts[j].x() == pts[k].x()) ++j;
            if (prev) put(*prev, pts[j - 1], count, std::false_type());
            for (size_t q = j - 1; q > k; --q) put(pts[q - 1], pts[q], count, std::true_type());
            prev = &pts[k];
            // (Runs of one point after a run of one point, the most of a
            // slanted edge's: each piece joins two neighbouring points.)
            if (j == k + 1)
                for (; j + 1 < m && pts[j + 1].x() != pts[j].x(); ++j) {
                    put(pts[j - 1], pts[j], count, std::true_type());
                    prev = &pts[j];
                }
            k = j;
        }
    }
}

// (Each edge's points less one, an edge without points counting none:
// the greater of its points and one, less one.)
// (Four edges a round, with two sums: the sums do not wait on each other.)
size_t piecesOf(const std::vector<EdgePoints> &points, size_t n) {
    size_t all = 0, all2 = 0;
    const EdgePoints *p = points.data(), *const end = p + n;
    for (const EdgePoints *const foursEnd = p + (n & ~size_t(3)); p != foursEnd; p += 4) {
        const size_t m = p[0].size(), m2 = p[1].size(), m3 = p[2].size(), m4 = p[3].size();
        all += m + (m == 0) + m3 + (m3 == 0);
        all2 += m2 + (m2 == 0) + m4 + (m4 == 0);
    }
    for (; p != end; ++p) all += p->size() + (p->size() == 0);
    return all + all2 - n;
}

// The same where every edge holds a point (as the band scan leaves them):
// all their points less one each. (Eight edges a round, with two sums.)
size_t piecesOfHeld(const std::vector<EdgePoints> &points, size_t n) {
    size_t all = 0, all2 = 0;
    const EdgePoints *p = points.data(), *const end = p + n;
    assert(std::none_of(p, end, [](const EdgePoints &e) { return e.empty(); }));
    for (const EdgePoints *const eightsEnd = p + (n & ~size_t(7)); p != eightsEnd; p += 8) {
        all += p[0].size() + p[2].size() + p[4].size() + p[6].size();
        all2 += p[1].size() + p[3].size() + p[5].size() + p[7].size();
    }
    for (; p != end; ++p) all += p->size();
    return all + all2 - n;
}

// Writes the piece a - b with the count at o, moved past it. (Points
// copied as whole words, where their assignment copies each coordinate.)
// Where b lies just after a among its edge's points (kAdjacent), both are
// copied as one block.
template <bool kAdjacent>
inline void putPiece(UnionPiece *&o, const Point &a, const Point &b, int count, std::integral_constant<bool, kAdjacent>) {
    static_assert(sizeof(HalfEdge) == 2 * sizeof(Point), "a half edge is its two points");
    if (kAdjacent) {
        std::memcpy(static_cast<void *>(&o->first), &a, sizeof(HalfEdge));
    } else {
        std::memcpy(static_cast<void *>(&o->first.first), &a, sizeof(Point));
        std::memcpy(static_cast<void *>(&o->first.second), &b, sizeof(Point));
    }
    // (The property, 0, and the count as one word.)
    static_assert(sizeof(o->second) == sizeof(uint64_t) && offsetof(UnionPiece, second) == sizeof(HalfEdge),
                  "a piece's property and count are one word after its ends");
    const uint64_t tail = uint64_t(uint32_t(count)) << 32;
    std::memcpy(static_cast<void *>(&o->second), &tail, sizeof tail);
    ++o;
}

uint64_t word(const Point &p) {
    uint64_t w;
    std::memcpy(&w, &p, sizeof w);
    return w;
}

// The library's less_slope of two pieces from one point. Neither runs to
// the left (each has its lesser end first): where their runs and rises fit
// an int, as the library takes them, an upright one is never less, any
// other is less than an upright one, and two slanted ones compare by their
// turn, exact in 64 bits.
__attribute__((noinline)) bool librarySlope(const HalfEdge &a, const HalfEdge &b) {
    return Scan::less_slope(a.second.x() - a.first.x(), a.second.y() - a.first.y(), b.second.x() - b.first.x(),
                            b.second.y() - b.first.y());
}
// kFit: the caller knows every run and rise to fit (the pieces lie in a
// box no more than INT32_MAX wide and high).
template <bool kFit = false>
inline bool lessSlope(const HalfEdge &a, const HalfEdge &b) {
    const int64_t dx1 = int64_t(a.second.x()) - a.first.x(), dy1 = int64_t(a.second.y()) - a.first.y();
    const int64_t dx2 = int64_t(b.second.x()) - b.first.x(), dy2 = int64_t(b.second.y()) - b.first.y();
    constexpr int64_t kMost = INT32_MAX;
    if (!kFit && (dx1 > kMost || dx2 > kMost || dy1 > kMost || dy2 > kMost || dy1 < -kMost || dy2 < -kMost))
        return librarySlope(a, b);
    if (dx1 == 0) return false;
    if (dx2 == 0) return true;
    return dy1 * dx2 < dy2 * dx1;
}

// The library's order of split edges before its scan: by their lesser
// ends, then by less_half_edge at that x (not just before it). Edges
// from one point lie in one y range and both at that x, where
// less_half_edge tells equal edges (false) and otherwise only compares
// their slopes; that is what is done here.
// (Points told equal as whole words.)
struct LessPiece {
    bool operator()(const UnionPiece &l, const UnionPiece &r) const {
        const HalfEdge &a = l.first, &b = r.first;
        if (word(a.first) != word(b.first)) return Scan::less_point()(a.first, b.first);
        if (word(a.second) == word(b.second)) return false;
        return lessSlope(a, b);
    }
};

// Pieces that the order ties and that the union scan takes alike, in
// whichever order they come: pieces of one edge, whose counts it sums in
// their order (the same sum in any order, and the same state of its count,
// held when not 0, unless a piece brings a count of 0).
struct SamePiece {
    bool operator()(const UnionPiece &l, const UnionPiece &r) const {
        return word(l.first.first) == word(r.first.first) && word(l.first.second) == word(r.first.second) &&
               l.second.first == r.second.first && l.second.second != 0 && r.second.second != 0;
    }
};

// The order of the pieces within the columns of sortedPieces: by y, then
// by slope (and after the column before). kRowsDone: the pieces come in
// the order of their first points but for the pieces of one point, which
// are all that is compared.
template <bool kFit, bool kRowsDone>
struct PieceBefore {
    bool operator()(const UnionPiece &l, const UnionPiece &r) const {
        const Point &a = l.first.first, &c = r.first.first;
        if (kRowsDone) {
            if (word(a) != word(c)) return false;
        } else {
            // (Each way tested apart: the answer is a branch, not a flag.)
            if (a.x() < c.x()) return true;
            if (c.x() < a.x()) return false;
            if (a.y() < c.y()) return true;
            if (c.y() < a.y()) return false;
        }
        return word(l.first.second) != word(r.first.second) && lessSlope<kFit>(l.first, r.first);
    }
};

// Pieces of one point that neither comes before (different ones tie).
// (Their points compared as PieceBefore does, so that what it found of
// them is not asked again; the pieces written here all have one property,
// so that only their other ends and counts tell SamePiece.)
template <bool kFit, bool kRowsDone>
struct PieceTied {
    bool operator()(const UnionPiece &l, const UnionPiece &r) const {
        const Point &a = l.first.first, &c = r.first.first;
        const bool samePoint = kRowsDone ? word(a) == word(c) : a.x() == c.x() && a.y() == c.y();
        return samePoint && !PieceBefore<kFit, kRowsDone>()(l, r) &&
               !(word(l.first.second) == word(r.first.second) && l.second.second != 0 && r.second.second != 0);
    }
};

// Sparse pieces are put in order as written unless that takes more than
// this many moves a piece (the columns' way then costs less).
constexpr size_t kAsWrittenMoves = 2;

}  // namespace

void writePieces(UnbuiltVector<UnionPiece> &out, const std::vector<EdgePoints> &points,
                 const UnbuiltVector<SetElement> &edges) {
    out.clear();  // (so that a larger buffer is not copied)
    out.resize(piecesOf(points, edges.size()));
    eachPiece(points, edges, [o = out.data()](const Point &a, const Point &b, int count, auto adjacent) mutable {
        putPiece(o, a, b, count, adjacent);
    });
}

// The pieces come in the order of their edges, each edge's from its
// lesser end on: most lie in order already, and the order's ties are few
// and between the pieces of one point. Counted into the columns of x of
// their lesser ends as they are written and moved there, they are put in
// order by moving each down its column past the pieces it comes before
// (a piece or two each), and the pieces of each point are told apart on
// the way. Where two different pieces tie, which std::sort orders its
// own way, or where the pieces take too many moves, the pieces are sorted
// by sortLikeStd instead; so they are at once where there is no box or
// the columns do not suit them (see columnsSuit). Pieces that crowd into
// the columns are put in the order of their rows first; sparse ones are
// first put in order as they are written, where they come nearly in it.
// Each two pieces of a point that neighbour in the order the columns leave
// are asked whether they tie: the order passing, each such two either come
// by their slopes (the lesser first) or are one piece; so no two different
// pieces from one point have one slope.
bool sortedPieces(UnbuiltVector<UnionPiece> &out, PieceBuffers &b, const std::vector<EdgePoints> &points,
                  const UnbuiltVector<SetElement> &edges, const PointBox *within, bool everyEdgeHeld) {
    auto bySort = [&] {
        writePieces(out, points, edges);
        sortLikeStd(
            out, b.scratch, b.sort, [](const UnionPiece &p) { return p.first.first; }, LessPiece(), SamePiece(),
            within, true);
        return false;
    };
    const size_t n = everyEdgeHeld ? piecesOfHeld(points, edges.size()) : piecesOf(points, edges.size());
    const uint64_t width = within ? uint64_t(within->x1 - within->x0) + 1 : 0;
    // (The columns count their pieces' bytes, in 32 bits.)
    if (!within || !columnsSuit(n, width) || n > UINT32_MAX / sizeof(UnionPiece)) return bySort();
    const uint64_t height = uint64_t(within->y1 - within->y0) + 1;
    const bool byRows = columnsCrowd(n, width);
    // (Crowded pieces are put in the order of their rows first, which must
    // suit them as the columns do.)
    if (byRows && !columnsSuit(n, height)) return bySort();
    // Pieces within a box of 32-bit width and height have runs and rises
    // that fit (the lesser end first, every run is at most the width).
    const bool fit = width - 1 <= uint64_t(INT32_MAX) && height - 1 <= uint64_t(INT32_MAX);
    // Sparse pieces, most of them whole edges, come nearly in order as
    // they are written (the edges come by their lesser ends, and each of
    // the few other pieces moves a few places): they are put in order
    // there, or else (where they come farther from it) by the columns
    // after all.
    if (!byRows) {
        out.clear();  // (so that a larger buffer is not copied)
        out.resize(n);
        eachPiece(points, edges, [o = out.data()](const Point &a, const Point &q, int count, auto adjacent) mutable {
            putPiece(o, a, q, count, adjacent);
        });
        if (fit ? sortByMoving(out.data(), n, PieceBefore<true, false>(), PieceTied<true, false>(), kAsWrittenMoves)
                : sortByMoving(out.data(), n, PieceBefore<false, false>(), PieceTied<false, false>(), kAsWrittenMoves))
            return true;
    }
    const int64_t left = within->x0, bottom = within->y0;
    // Columns a few units wide where the pieces are sparse, about one to each.
    // (Column x >> shift, the first that of left: any columns that rise
    // with x serve.)
    int shift = 0;
    while (!byRows && (width >> shift) > n) ++shift;
    const int64_t firstColumn = left >> shift;
    const uint64_t columns = uint64_t((within->x1 >> shift) - firstColumn) + 1;
    b.columns.assign(size_t(columns) + 1, 0);
    uint32_t *const at = b.columns.data();  // the bytes of each column's pieces, one place on
    b.written.clear(), out.clear();  // (so that larger buffers are not copied)
    b.written.resize(n);
    UnionPiece *const written = b.written.data();
    if (!byRows) {
        const CountsFrom columnAt(at + 1, firstColumn);
        eachPiece(points, edges, [o = written, columnAt, shift](const Point &a, const Point &q, int count,
                                                                 auto adjacent) mutable {
            columnAt[int64_t(a.x()) >> shift] += uint32_t(sizeof(UnionPiece));
            putPiece(o, a, q, count, adjacent);
        });
    } else {
        b.rows.assign(size_t(height) + 1, 0);
        uint32_t *const row = b.rows.data();
        // (The rows count their entries' bytes in the order, as the columns
        // count their pieces': each entry is written with no product.)
        using Entry = const UnionPiece *;
        const CountsFrom xAt(at + 1, left), yAt(row + 1, bottom);
        eachPiece(points, edges, [o = written, xAt, yAt](const Point &a, const Point &q, int count, auto adjacent) mutable {
            xAt[a.x()] += uint32_t(sizeof(UnionPiece));
            yAt[a.y()] += uint32_t(sizeof(Entry));
            putPiece(o, a, q, count, adjacent);
        });
        // The pieces' order by their rows (moved once, to the columns, the
        // pieces themselves).
        sortdetail::sumRunning(row, size_t(height) + 1);
        b.order.resize(n);
        char *const order = reinterpret_cast<char *>(b.order.data());
        const CountsFrom rowAt(row, bottom);
        auto inRow = [order, rowAt](Entry p) {
            uint32_t &entry = rowAt[p->first.first.y()];
            std::memcpy(order + entry, &p, sizeof p);
            entry += uint32_t(sizeof p);
        };
        // (Four pieces a round: a quarter of the loop's own steps.)
        const UnionPiece *p = written;
        for (const UnionPiece *const fours = written + (n & ~size_t(3)); p != fours; p += 4)
            inRow(p), inRow(p + 1), inRow(p + 2), inRow(p + 3);
        for (; p != written + n; ++p) inRow(p);
    }
    out.resize(n);
    // rowsDone: the pieces come by their rows, each column one x, so that
    // the move to the columns leaves them in the order of their first
    // points: only the pieces of one point are compared.
    auto sortColumns = [&](auto fit, auto rowsDone) {
        const PieceBefore<decltype(fit)::value, decltype(rowsDone)::value> before;
        const PieceTied<decltype(fit)::value, decltype(rowsDone)::value> tied;
        // (Columns of one x where the pieces crowd.)
        auto column = [shift](const UnionPiece &p) {
            const int64_t x = p.first.first.x();
            return decltype(rowsDone)::value ? x : x >> shift;
        };
        if (decltype(rowsDone)::value) {
            const UnionPiece *const *const order = b.order.data();
            return sortCountedColumns([order](size_t k) { return order[k]; }, n, out.data(), at, columns, firstColumn,
                                      column, before, tied);
        }
        return sortCountedColumns([written](size_t k) { return written + k; }, n, out.data(), at, columns, firstColumn, column,
                                  before, tied);
    };
    const bool sorted = byRows ? (fit ? sortColumns(std::true_type(), std::true_type())
                                      : sortColumns(std::false_type(), std::true_type()))
                               : (fit ? sortColumns(std::true_type(), std::false_type())
                                      : sortColumns(std::false_type(), std::false_type()));
    return sorted || bySort();
}

}  // namespace drvxclip2
