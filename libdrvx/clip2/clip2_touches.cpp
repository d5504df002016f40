// The touch check of rings (see clip2_touches.h): the tests of two
// segments and of a vertex near an edge, the cells of each ring's
// vertices, and the grid that tests the edges sharing a cell.
#include "clip2_touches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "clip2_apart.h"
#include "clip2_lanes.h"
#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;

}  // namespace

namespace {

// p, collinear with a and b, lies on the segment a-b (ends included).
bool within(const Point &p, const Point &a, const Point &b) {
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
           p.y() <= std::max(a.y(), b.y());
}

}  // namespace

bool segmentsTouch(const Point &a, const Point &b, const Point &c, const Point &d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && within(c, a, b)) || (o2 == 0 && within(d, a, b)) || (o3 == 0 && within(a, c, d)) ||
           (o4 == 0 && within(b, c, d));
}

namespace {

// Touches beyond this many are not worth listing: their rings are cleaned
// whole.
constexpr size_t kMaxTouches = size_t(1) << 16;

}  // namespace

// p lies in the edge's box and is neither of its ends (see vertexNearEdge).
bool vertexNearEdgeInBox(const Point &p, const Point &a, const Point &b) {
    // The cross product of the edge with the way to a point changes by dx
    // a unit up and by -dy a unit to the right: a square whose four corners
    // all lie on one side of the edge's line, off it, meets no point of the
    // edge. Most vertices near an edge are, and are told so without the
    // library's four segment tests.
    const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y();
    const Wide side = Wide(dx) * (int64_t(p.y()) - a.y()) - Wide(dy) * (int64_t(p.x()) - a.x());
    const int64_t up = dx > 0 ? dx : 0, down = dx < 0 ? dx : 0, right = dy < 0 ? -dy : 0, left = dy > 0 ? -dy : 0;
    if (side + down + left > 0 || side + up + right < 0) return false;
    // Where the line runs through the square's inside off its corners (not
    // along an axis), its part in the square lies on the edge: the edge
    // ends at whole points, and off the box's upper and right sides, where
    // one of them lies, the line only leaves the box, away from a square
    // whose corner p lies in the box. The library's test finds that part
    // crossing one of the square's diagonals. The rest is left to it.
    if (dx != 0 && dy != 0 && side != 0 && side + dx != 0 && side - dy != 0 && side + dx - dy != 0) return true;
    using Scan = boost::polygon::scanline_base<int>;
    return Scan::intersects_grid(p, a < b ? Scan::half_edge(a, b) : Scan::half_edge(b, a));
}

namespace {

// Whether the path a -> b -> c runs back along itself at b.
bool turnsBack(const Point &a, const Point &b, const Point &c) {
    const Wide dot = Wide(int64_t(b.x()) - a.x()) * (int64_t(c.x()) - b.x()) +
                     Wide(int64_t(b.y()) - a.y()) * (int64_t(c.y()) - b.y());
    return orient(a, b, c) == 0 && dot < 0;
}

}  // namespace

bool ringsSeparate(const std::vector<std::vector<Point>> &rings) { return findTouches(rings, nullptr, false); }

namespace {

// Whether p[0] .. p[4], the ends of four edges in a row, all lie at or
// above the height top.
inline bool fourEdgesAtOrAbove(const Point *p, int32_t top) {
#ifdef __SSE2__
    const __m128i t = _mm_set1_epi32(top);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3));
    const __m128i below =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(a, t), _mm_cmplt_epi32(b, t)), _mm_cmplt_epi32(c, t));
    return (_mm_movemask_epi8(below) & 0xf0f0) == 0;  // the y lanes
#else
    return std::min({p[0].y(), p[1].y(), p[2].y(), p[3].y(), p[4].y()}) >= top;
#endif
}

// Whether some edge of the ring touches the edge after next (a pair the
// grid tests as it tests any two edges that are not neighbours). Most
// pairs are told apart by their boxes.
bool crossesEdgeAfterNext(const std::vector<Point> &r) {
    const size_t n = r.size();
    if (n < 4) return false;  // in three the edge after next is the one before
    auto meets = [](const Point &a, const Point &b, const Point &c, const Point &d) {
        if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) || std::max(c.x(), d.x()) < std::min(a.x(), b.x()) ||
            std::max(a.y(), b.y()) < std::min(c.y(), d.y()) || std::max(c.y(), d.y()) < std::min(a.y(), b.y()))
            return false;
        return segmentsTouch(a, b, c, d);
    };
    const Point *p = r.data();
    for (size_t i = 0; i + 3 < n; ++i)
        if (meets(p[i], p[i + 1], p[i + 2], p[i + 3])) return true;
    // The three pairs that wrap round the ring's end.
    for (size_t i = n - 3; i < n; ++i)
        if (meets(p[i], p[(i + 1) % n], p[(i + 2) % n], p[(i + 3) % n])) return true;
    return false;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// The cells of cellsOfOneRing of the points p[0] .. p[n - 1] (n a multiple
// of four) into cells, four a step in 256-bit integer lanes: the same
// numbers, taken in 32 bits where the grid's offsets (below 2^32 with the
// slack, see there) and the rectangle's cell numbers fit them, modulo 2^32
// along the way. spread: the number of a vertex whose cells are several.
// (x0, y0): the grid's origin, (lastX, lastY) its last cell.
__attribute__((target("avx2"))) void cellsWide(const Point *p, size_t n, uint32_t *cells, int32_t x0, int32_t y0,
                                               int32_t lastX, int32_t lastY, int slack, int shift, uint32_t rw,
                                               uint32_t first, uint32_t spread) {
    const __m256i xy0 = _mm256_setr_epi32(x0, x0, x0, x0, y0, y0, y0, y0);
    const __m256i lastXY = _mm256_setr_epi32(lastX, lastX, lastX, lastX, lastY, lastY, lastY, lastY);
    const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i slackXY = _mm256_set1_epi32(slack);
    const __m128i count = _mm_cvtsi32_si128(shift), width = _mm_set1_epi32(int(rw));
    const __m128i firstCell = _mm_set1_epi32(int(first)), spreadCell = _mm_set1_epi32(int(spread));
    for (size_t i = 0; i < n; i += 4) {
        const __m256i q = _mm256_sub_epi32(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), apart), xy0);
        const __m256i c = _mm256_srl_epi32(q, count);
        const __m256i h = _mm256_min_epu32(lastXY, _mm256_srl_epi32(_mm256_add_epi32(q, slackXY), count));
        const __m256i same = _mm256_cmpeq_epi32(c, h);
        const __m128i one = _mm_and_si128(_mm256_castsi256_si128(same), _mm256_extracti128_si256(same, 1));
        const __m128i cell = _mm_sub_epi32(
            _mm_add_epi32(_mm_mullo_epi32(_mm256_extracti128_si256(c, 1), width), _mm256_castsi256_si128(c)),
            firstCell);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + i), _mm_blendv_epi8(spreadCell, cell, one));
    }
}
#endif

// The cells of a grid's rectangle (rw cells across, first: the number of
// its first cell in the grid's rows) that the vertices of rings fall into,
// a vertex's cells being those of its point and of the point moved by the
// grid's slack to the upper right: most vertices have one cell, and an
// edge between two vertices of one cell lies in that cell alone (its box
// reaches no further). kSpread: a vertex whose cells are several.
class VertexCells {
public:
    static constexpr uint32_t kSpread = UINT32_MAX;

    VertexCells(const EdgeGrid &grid, int64_t rx0, int64_t ry0, int64_t rw)
        : gx0_(grid.x0), gy0_(grid.y0), lastX_(grid.gx - 1), lastY_(grid.gy - 1), slack_(grid.slack),
          shift_(grid.shift), rw_(rw), first_(ry0 * rw + rx0) {
#ifdef DRVX_CLIP2_QUAD_LANES
        // In the lanes where every offset moved by the slack stays below 2^32.
        wide_ = wideIntegerLanes() && shift_ < 32 && (uint64_t(lastX_ + 1) << shift_) + uint64_t(slack_) <= UINT32_MAX &&
                (uint64_t(lastY_ + 1) << shift_) + uint64_t(slack_) <= UINT32_MAX;
#endif
    }

    // The ring's vertices' cells into cells (n + 2 of them): the first
    // again at the end, then kSpread, which no cell equals, ending every
    // run.
    void of(const std::vector<Point> &r, std::vector<uint32_t> &cells) const {
        const size_t n = r.size();
        cells.resize(n + 2);
        uint32_t *const c = cells.data();
        size_t done = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (wide_) {
            done = n & ~size_t(3);
            cellsWide(r.data(), done, c, int32_t(gx0_), int32_t(gy0_), int32_t(lastX_), int32_t(lastY_), int(slack_),
                      shift_, uint32_t(rw_), uint32_t(first_), kSpread);
        }
#endif
        for (size_t i = done; i < n; ++i) c[i] = cellOf(r[i]);
        c[n] = n > 0 ? c[0] : kSpread, c[n + 1] = kSpread;
    }

private:
    uint32_t cellOf(const Point &q) const {
        const int64_t x = q.x() - gx0_, y = q.y() - gy0_;  // neither below zero
        // Mostly the slack leaves the vertex's cell whole: told from the
        // bits the slack changes, without the bound.
        if ((((x ^ (x + slack_)) | (y ^ (y + slack_))) >> shift_) == 0)
            return uint32_t((y >> shift_) * rw_ + (x >> shift_) - first_);
        const int64_t cx = x >> shift_, cy = y >> shift_;
        const int64_t hx = std::min(lastX_, (x + slack_) >> shift_), hy = std::min(lastY_, (y + slack_) >> shift_);
        return cx == hx && cy == hy ? uint32_t(cy * rw_ + cx - first_) : kSpread;
    }

    int64_t gx0_, gy0_, lastX_, lastY_, slack_;
    int shift_;
    int64_t rw_, first_;
    bool wide_ = false;
};

// For touchesInGrid where every ring binned (inGrid) is known to touch
// itself: its walk passes a cell that holds one ring's edges alone, and
// only a cell that two rings share could tell more. The edges' cells (of
// the rectangle of rw by rh cells from cell (rx0, ry0)) are counted as the
// grid counts them, for its work budget and to find such a cell: 1 where
// there is none and the budget holds (the grid's walk would pass every
// cell), 0 where the budget fails, -1 where two rings share a cell (the
// grid is needed).
__attribute__((noinline)) int cellsOfOneRing(const std::vector<std::vector<Point>> &rings,
                                             const std::vector<uint8_t> &inGrid, const EdgeGrid &grid, int64_t rx0,
                                             int64_t ry0, int64_t rw, int64_t rh, size_t maxEntries,
                                             uint64_t maxTests) {
    constexpr uint32_t kNobody = UINT32_MAX;
    std::vector<uint32_t> count(size_t(rw * rh), 0), owner(count.size(), kNobody);
    size_t entries = 0;
    // An edge's cells run from the least of its ends' own cells to the
    // greatest of the cells of its ends moved by the slack (shifts and the
    // bound keep the order): see VertexCells.
    constexpr uint32_t kSpread32 = VertexCells::kSpread;
    const int64_t gx0 = grid.x0;
    const int shift = grid.shift;
    uint32_t *const counts = count.data();
    const VertexCells vertexCells(grid, rx0, ry0, rw);
    std::vector<uint32_t> cellsOf;
    for (uint32_t k = 0; k < rings.size(); ++k) {
        if (!inGrid[k]) continue;
        const auto &r = rings[k];
        const size_t n = r.size();
        vertexCells.of(r, cellsOf);
        uint32_t *const cells = cellsOf.data();
        uint32_t from = cells[0], last = kSpread32;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t to = cells[i + 1];
            if (from == to && from != kSpread32) {
                // The run of edges in from's cell alone, counted at once
                // (the budget and the owner told as for its first edge,
                // then the budget for the run).
                if (entries + 1 > maxEntries) return 0;
                if (from != last) {
                    if (owner[from] != kNobody && owner[from] != k) return -1;
                    owner[from] = k, last = from;
                }
                const uint32_t *end = cells + i + 2;
                while (*end == from) ++end;
                const size_t run = size_t(end - (cells + i + 1));
                entries += run;
                if (entries > maxEntries) return 0;
                counts[from] += uint32_t(run);
                i += run - 1;
                continue;
            }
            const uint32_t was = from;
            from = to, last = kSpread32;
            const Point &a = r[i], &b = r[i + 1 == n ? 0 : i + 1];
            if (was != kSpread32 && to != kSpread32) {
                // Ends each in one cell, and those cells side by side (as
                // where a staircase runs along a cell's side): the edge's
                // cells are those two, taken as the loop below takes them.
                // Cells a row apart in number lie one above the other; one
                // apart, side by side where their columns are one apart too
                // (not the ends of two rows, told apart from three columns
                // on).
                const uint32_t lo = std::min(was, to), hi = std::max(was, to);
                bool apart = hi - lo == uint32_t(rw);
                if (!apart && hi - lo == 1 && rw >= 3) {
                    const int64_t ax = (a.x() - gx0) >> shift, bx = (b.x() - gx0) >> shift;
                    apart = ax - bx == 1 || bx - ax == 1;
                }
                if (apart) {
                    entries += 2;
                    if (entries > maxEntries) return 0;
                    ++counts[lo];
                    if (owner[lo] != kNobody && owner[lo] != k) return -1;
                    owner[lo] = k;
                    ++counts[hi];
                    if (owner[hi] != kNobody && owner[hi] != k) return -1;
                    owner[hi] = k;
                    continue;
                }
            }
            int64_t cx0, cx1, cy0, cy1;
            grid.cellsOf(a, b, cx0, cx1, cy0, cy1);
            entries += size_t((cx1 - cx0 + 1) * (cy1 - cy0 + 1));
            if (entries > maxEntries) return 0;
            for (int64_t cy = cy0 - ry0; cy <= cy1 - ry0; ++cy)
                for (int64_t cx = cx0 - rx0; cx <= cx1 - rx0; ++cx) {
                    const size_t c = size_t(cy * rw + cx);
                    ++counts[c];
                    if (owner[c] != kNobody && owner[c] != k) return -1;
                    owner[c] = k;
                }
        }
    }
    uint64_t tests = 0;
    for (const uint32_t n : count) tests += uint64_t(n) * n / 2;
    return tests <= maxTests ? 1 : 0;
}

// The rings' edges binned into the grid and the pairs that share a cell
// tested (findTouches). inGrid: the rings whose edges go in; the others'
// edges share no cell with theirs, so every cell of the binned rings holds
// what it holds with all rings, in the same order, and is walked as then.
// maxEntries and maxTests: the work budget. rowLo, rowHi: only the cells
// of those rows of the grid are kept, each holding what it holds in the
// whole grid, and walked as there. marks: where byRing's marks start from
// (none where not given).
bool touchesInGrid(const std::vector<std::vector<Point>> &rings, const std::vector<RingBox> &boxes,
                   const EdgeGrid &grid, const std::vector<uint8_t> &inGrid, size_t maxEntries, uint64_t maxTests,
                   std::vector<std::pair<RingEdge, RingEdge>> *touches, bool nearToo, RingTouches *byRing,
                   const std::vector<uint8_t> *marks = nullptr, int64_t rowLo = INT64_MIN,
                   int64_t rowHi = INT64_MAX) {
    const int slack = grid.slack;
    auto in = [&](size_t k) { return inGrid[k] != 0; };
    // Only the cells of the binned rings' boxes are kept: a rectangle of
    // the grid, walked in the grid's order (row by row).
    int64_t rx0 = INT64_MAX, rx1 = INT64_MIN, ry0 = INT64_MAX, ry1 = INT64_MIN;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!in(k)) continue;
        int64_t cx0, cx1, cy0, cy1;
        grid.cellsOf(boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1, cx0, cx1, cy0, cy1);
        rx0 = std::min(rx0, cx0), rx1 = std::max(rx1, cx1), ry0 = std::min(ry0, cy0), ry1 = std::max(ry1, cy1);
    }
    if (byRing) {
        if (marks)
            byRing->self = *marks;
        else
            byRing->self.assign(rings.size(), 0);
    }
    const bool windowed = rowLo > ry0 || rowHi < ry1;
    ry0 = std::max(ry0, rowLo), ry1 = std::min(ry1, rowHi);
    if (rx0 > rx1 || ry0 > ry1) return true;  // nothing binned
    const int64_t rw = rx1 - rx0 + 1;
    auto cellsOf = [&](const Point &a, const Point &b, int64_t &cx0, int64_t &cx1, int64_t &cy0, int64_t &cy1) {
        grid.cellsOf(a, b, cx0, cx1, cy0, cy1);
        cx0 -= rx0, cx1 -= rx0, cy0 -= ry0, cy1 -= ry0;
        if (windowed) cy0 = std::max<int64_t>(cy0, 0), cy1 = std::min(cy1, ry1 - ry0);
    };
    // Whether the edge a-b misses the rows kept (its rows as cellsOf tells
    // them; the bound to the grid's rows does not matter, they hold ry0).
    auto outside = [&](const Point &a, const Point &b) {
        const int64_t ly = std::min(a.y(), b.y()), hy = std::max(a.y(), b.y());
        return ((hy + slack - grid.y0) >> grid.shift) < ry0 || ((ly - grid.y0) >> grid.shift) > ry1;
    };
    const int64_t gx = rw;  // cells across the rectangle
    // Where every ring binned is known to touch itself already (marks),
    // the walk below passes each cell that holds one ring's edges alone.
    if (byRing && marks && !windowed) {
        bool allMarked = true;
        for (size_t k = 0; k < rings.size() && allMarked; ++k)
            allMarked = !inGrid[k] || ((*marks)[k] & RingTouches::TOUCHES) != 0;
        const int alone =
            allMarked ? cellsOfOneRing(rings, inGrid, grid, rx0, ry0, rw, ry1 - ry0 + 1, maxEntries, maxTests) : -1;
        if (alone >= 0) return alone != 0;  // byRing->self holds the marks
    }
    // Counting pass, then filling pass (one array instead of a list per
    // cell): each cell's count goes to start[c], the running sums then tell
    // where it ends, and the edges, filled in backwards from the ends, leave
    // start[c] where it begins, in the order of the edges. Cell c is
    // binned[start[c]] up to binned[start[c + 1]].
    std::vector<uint32_t> start(size_t(rw * (ry1 - ry0 + 1)) + 1, 0);
    size_t entries = 0;
    // Most edges fall into one cell: the counting pass keeps it for the
    // filling pass (kSeveral: find the cells again), edge by edge in the
    // order of the rings.
    constexpr uint32_t kSeveral = UINT32_MAX;
    size_t binnedEdges = 0;
    for (size_t k = 0; k < rings.size(); ++k) binnedEdges += in(k) ? rings[k].size() : 0;
    // Where only some rows are kept, the few edges in them are listed
    // instead, each with its cell, so that the filling pass goes over them
    // alone.
    struct Kept {
        RingEdge e;
        uint32_t cell;
    };
    std::vector<Kept> kept;
    std::vector<uint32_t> cellOf(windowed ? 0 : binnedEdges);
    size_t at = 0;
    // An edge reaches the kept rows only where an end lies below top (the
    // foot of the row above them): runs of four edges whose five ends all
    // lie at or above it are passed over at once (a window of a ring's
    // lowest row holds few of its edges).
    const int64_t top = grid.y0 + ((ry1 + 1) << grid.shift);
    const bool skipAbove = windowed && top <= INT32_MAX;
    // With every row kept, the edges between two vertices of one cell (see
    // VertexCells) are told so from their ends' cells, each vertex's
    // found once, four at a time: most edges of a ring of short ones.
    const VertexCells vertexCells(grid, rx0, ry0, rw);
    std::vector<uint32_t> ends;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!in(k)) continue;
        const auto &r = rings[k];
        if (!windowed) vertexCells.of(r, ends);
        for (size_t i = 0; i < r.size(); ++i, ++at) {
            if (!windowed && ends[i] == ends[i + 1] && ends[i] != VertexCells::kSpread) {
                if (++entries > maxEntries) return false;
                ++start[ends[i]];
                cellOf[at] = ends[i];
                continue;
            }
            if (skipAbove && (i & 3) == 0 && i + 5 <= r.size() && fourEdgesAtOrAbove(r.data() + i, int32_t(top))) {
                i += 3, at += 3;
                continue;
            }
            const Point &a = r[i], &b = r[i + 1 == r.size() ? 0 : i + 1];
            if (windowed && outside(a, b)) continue;
            uint32_t &one = windowed ? (kept.push_back({{uint32_t(k), uint32_t(i)}, 0}), kept.back().cell) : cellOf[at];
            int64_t cx0, cx1, cy0, cy1;
            cellsOf(a, b, cx0, cx1, cy0, cy1);
            if (cx0 == cx1 && cy0 == cy1) {
                if (++entries > maxEntries) return false;
                const uint32_t c = uint32_t(cy0 * gx + cx0);
                ++start[c];
                one = c;
                continue;
            }
            one = kSeveral;
            entries += size_t((cx1 - cx0 + 1) * (cy1 - cy0 + 1));
            if (entries > maxEntries) return false;
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx) ++start[size_t(cy * gx + cx)];
        }
    }
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    // Each entry carries its edge's ends: the pairs of a cell are told
    // apart by their boxes without going back to the rings (two dependent
    // loads per edge, which were most of the time of the tests).
    struct Binned {
        RingEdge e;
        Point a, b;
    };
    std::unique_ptr<Binned[]> binned(new Binned[entries]);
    std::vector<uint32_t> sizes(rings.size());
    for (size_t k = 0; k < rings.size(); ++k) sizes[k] = uint32_t(rings[k].size());
    auto place = [&](uint32_t k, uint32_t i, uint32_t one) {
        const auto &r = rings[k];
        const Point &a = r[i], &b = r[i + 1 == r.size() ? 0 : i + 1];
        if (one != kSeveral) {
            binned[--start[one]] = {{k, i}, a, b};
            return;
        }
        int64_t cx0, cx1, cy0, cy1;
        cellsOf(a, b, cx0, cx1, cy0, cy1);
        for (int64_t cy = cy0; cy <= cy1; ++cy)
            for (int64_t cx = cx0; cx <= cx1; ++cx) binned[--start[size_t(cy * gx + cx)]] = {{k, i}, a, b};
    };
    if (windowed) {
        for (size_t j = kept.size(); j-- > 0;) place(kept[j].e.ring, kept[j].e.index, kept[j].cell);
    } else {
        for (uint32_t k = uint32_t(rings.size()); k-- > 0;) {
            if (!in(k)) continue;
            for (uint32_t i = uint32_t(rings[k].size()); i-- > 0;) place(k, i, cellOf[--at]);
        }
    }

    // Keeps a touch (near: the edges only come within a unit); false when
    // the check ends with it.
    // Where a swept cell's touches wait to be put in the order of the
    // plain walk (null: put at once).
    struct Found {
        uint32_t s, t;
        bool near;
    };
    std::vector<Found> *held = nullptr;
    uint32_t heldS = 0, heldT = 0;
    auto touch = [&](const RingEdge &p, const RingEdge &q, bool near) {
        if (held) {
            held->push_back({heldS, heldT, near});
            return true;
        }
        if (byRing && p.ring == q.ring) {
            byRing->self[p.ring] |= near ? RingTouches::NEAR : RingTouches::TOUCHES;
            return true;
        }
        if (byRing && near) {
            byRing->nearOthers = true;
            return true;
        }
        if (!touches || touches->size() >= kMaxTouches) return false;
        touches->push_back({p, q});
        return true;
    };
    // Tests one pair of edges; false when the check ends with it.
    auto testPair = [&](const Binned &bp, const Binned &bq) {
        const RingEdge &p = bp.e, &q = bq.e;
        if (byRing && p.ring == q.ring && (byRing->self[p.ring] & RingTouches::TOUCHES)) return true;
        const Point &a = bp.a, &a2 = bp.b;
        const Point &c2 = bq.a, &d = bq.b;
        // Edges whose boxes lie apart cannot meet.
        if (int64_t(std::max(a.x(), a2.x())) + slack < std::min(c2.x(), d.x()) ||
            int64_t(std::max(c2.x(), d.x())) + slack < std::min(a.x(), a2.x()) ||
            int64_t(std::max(a.y(), a2.y())) + slack < std::min(c2.y(), d.y()) ||
            int64_t(std::max(c2.y(), d.y())) + slack < std::min(a.y(), a2.y()))
            return true;
        if (p.ring == q.ring) {
            if (p.index == q.index) return true;
            const uint32_t np = sizes[p.ring];
            const uint32_t pn = p.index + 1 == np ? 0 : p.index + 1, qn = q.index + 1 == np ? 0 : q.index + 1;
            // Neighbours share a vertex: only a turn back along the
            // same line makes them overlap.
            const bool qNext = pn == q.index, pNext = qn == p.index;
            if (qNext || pNext) {
                const bool met = (qNext && turnsBack(a, a2, d)) || (pNext && turnsBack(c2, d, a2));
                const bool near = !met && nearToo &&
                                  ((qNext && (vertexNearEdge(a, a2, d) || vertexNearEdge(d, a, a2))) ||
                                   (pNext && (vertexNearEdge(c2, a, a2) || vertexNearEdge(a2, c2, d))));
                return !(met || near) || touch(p, q, near);
            }
        }
        if (segmentsTouch(a, a2, c2, d)) return touch(p, q, false);
        if (nearToo && (vertexNearEdge(a, c2, d) || vertexNearEdge(a2, c2, d) || vertexNearEdge(c2, a, a2) || vertexNearEdge(d, a, a2)))
            return touch(p, q, true);
        return true;
    };
    // In a crowded cell (the fine staircase of a small ring) the edges are
    // swept in order of their low ends along the axis they spread over most
    // (a stretch of ring running up the cell has all its x ranges in
    // common), so that only pairs whose ranges overlap are looked at. That
    // changes the order in which pairs are found, so only where no list of
    // them is kept.
    struct Swept {
        int64_t lo, hi;    // along the axis swept
        int64_t olo, ohi;  // across it
        uint32_t entry;
    };
    std::vector<Swept> swept;
    std::vector<Found> found;
    constexpr uint32_t kSweepFrom = 24;
    // Where the touches are listed (and nothing hangs on the order of the
    // tests), a swept cell's touches are sorted into the plain walk's order:
    // the list comes out the same, at a few tests per edge instead of one
    // per pair of the cell's edges.
    constexpr uint32_t kSweepListedFrom = 8;
    const bool sweepListed = touches && !byRing;
    uint64_t tests = 0;
    // Whether the swept pair i, j (j later) may meet across the axis too.
    auto across = [&](const Swept &i, const Swept &j) { return j.olo <= i.ohi + slack && i.olo <= j.ohi + slack; };
    for (size_t c = 0; c + 1 < start.size(); ++c) {
        const uint32_t b = start[c], e = start[c + 1];
        tests += uint64_t(e - b) * (e - b) / 2;
        if (tests > maxTests) return false;
        // A cell's entries go by ring: where the first and the last are of
        // one ring, all are. Once that ring is known to touch itself its
        // pairs tell nothing more (testPair passes them), and a looping
        // ring does so in nearly every cell of its fine staircase.
        if (byRing && e - b >= 2 && binned[b].e.ring == binned[e - 1].e.ring &&
            (byRing->self[binned[b].e.ring] & RingTouches::TOUCHES))
            continue;
        if ((!touches && e - b >= kSweepFrom) || (sweepListed && e - b >= kSweepListedFrom)) {
            int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
            for (uint32_t s = b; s < e; ++s) {
                const Binned &en = binned[s];
                const int64_t ex = std::min(en.a.x(), en.b.x()), ey = std::min(en.a.y(), en.b.y());
                x0 = std::min(x0, ex), x1 = std::max(x1, ex), y0 = std::min(y0, ey), y1 = std::max(y1, ey);
            }
            const bool alongX = x1 - x0 >= y1 - y0;
            swept.clear();
            for (uint32_t s = b; s < e; ++s) {
                const Binned &en = binned[s];
                const int64_t ex0 = std::min(en.a.x(), en.b.x()), ex1 = std::max(en.a.x(), en.b.x());
                const int64_t ey0 = std::min(en.a.y(), en.b.y()), ey1 = std::max(en.a.y(), en.b.y());
                swept.push_back(alongX ? Swept{ex0, ex1, ey0, ey1, s} : Swept{ey0, ey1, ex0, ex1, s});
            }
            std::sort(swept.begin(), swept.end(), [](const Swept &l, const Swept &r) { return l.lo < r.lo; });
            if (!touches) {
                for (size_t i = 0; i < swept.size(); ++i)
                    for (size_t j = i + 1; j < swept.size() && swept[j].lo <= swept[i].hi + slack; ++j)
                        if (across(swept[i], swept[j]) && !testPair(binned[swept[i].entry], binned[swept[j].entry]))
                            return false;
                continue;
            }
            found.clear();
            held = &found;
            for (size_t i = 0; i < swept.size(); ++i)
                for (size_t j = i + 1; j < swept.size() && swept[j].lo <= swept[i].hi + slack; ++j) {
                    if (!across(swept[i], swept[j])) continue;
                    heldS = std::min(swept[i].entry, swept[j].entry);
                    heldT = std::max(swept[i].entry, swept[j].entry);
                    testPair(binned[heldS], binned[heldT]);
                }
            held = nullptr;
            std::sort(found.begin(), found.end(),
                      [](const Found &l, const Found &r) { return l.s != r.s ? l.s < r.s : l.t < r.t; });
            for (const Found &f : found)
                if (!touch(binned[f.s].e, binned[f.t].e, f.near)) return false;
            continue;
        }
        for (uint32_t s = b; s < e; ++s) {
            // Most pairs of a cell lie apart: their boxes tell it here,
            // before the call.
            const Binned &bs = binned[s];
            const int64_t sx0 = std::min(bs.a.x(), bs.b.x()) - slack, sx1 = std::max(bs.a.x(), bs.b.x()) + slack;
            const int64_t sy0 = std::min(bs.a.y(), bs.b.y()) - slack, sy1 = std::max(bs.a.y(), bs.b.y()) + slack;
            for (uint32_t t = s + 1; t < e; ++t) {
                const Binned &bt = binned[t];
                if (std::max(bt.a.x(), bt.b.x()) < sx0 || std::min(bt.a.x(), bt.b.x()) > sx1 ||
                    std::max(bt.a.y(), bt.b.y()) < sy0 || std::min(bt.a.y(), bt.b.y()) > sy1)
                    continue;
                if (!testPair(bs, bt)) return false;
            }
        }
    }
    return true;
}

}  // namespace

// The grid of the touch check over the box from (x0, y0) to (x1, y1) for
// that many edges: about two cells per edge.
EdgeGrid gridFor(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t edges, bool nearToo) {
    const double w = double(x1 - x0) + 1, h = double(y1 - y0) + 1;
    // Cells a power of two wide, so that binning shifts instead of dividing.
    const double wanted = std::ceil(std::sqrt(w * h / (2.0 * double(edges))));
    EdgeGrid grid;
    grid.x0 = x0, grid.y0 = y0, grid.slack = nearToo ? 1 : 0;
    int shift = 0;
    while (shift < 40 && double(int64_t(1) << shift) < wanted) ++shift;
    int64_t gx = ((x1 - x0) >> shift) + 1, gy = ((y1 - y0) >> shift) + 1;
    while (double(gx) * double(gy) > 4.0 * double(edges) + 1024) {
        ++shift;
        gx = ((x1 - x0) >> shift) + 1, gy = ((y1 - y0) >> shift) + 1;
    }
    grid.shift = shift, grid.gx = gx, grid.gy = gy;
    return grid;
}

// findTouches, with the rings proven plainly simple and alone in their
// cells first left out of the grid where prove is set. knownBoxes: the
// rings' boxes when the caller has them. turns (with prove): set per ring
// to the way it turns where its survey tells it (RingSurvey::turn), else
// 0; left empty when the check ends before the surveys. boxesOut: set to
// the boxes when the check returns true. mend (with prove): given each
// ring the survey cannot call plainly simple; true where it changed the
// ring (keeping its box), which is then surveyed again. shortest (with
// prove): set per ring to a length no edge of it is shorter than, where
// its survey tells one, else 0.
bool findRingTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                     bool nearToo, RingTouches *byRing, bool prove, const std::vector<RingBox> *knownBoxes,
                     std::vector<int> *turns, std::vector<RingBox> *boxesOut,
                     const std::function<bool(size_t)> *mend, std::vector<double> *shortest) {
    // Edges are binned into a grid of about two cells per edge and the edges
    // sharing a cell are tested pairwise; crowded data (long edges over many
    // cells, many edges in one cell) is given up on by a work budget.
    size_t edges = 0;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    std::vector<RingBox> ownBoxes(knownBoxes ? 0 : rings.size());
    const std::vector<RingBox> &boxes = knownBoxes ? *knownBoxes : ownBoxes;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        edges += rings[k].size();
        if (!knownBoxes) ownBoxes[k] = ringBox(rings[k]);
        const RingBox &b = boxes[k];
        x0 = std::min<int64_t>(x0, b.x0), x1 = std::max<int64_t>(x1, b.x1);
        y0 = std::min<int64_t>(y0, b.y0), y1 = std::max<int64_t>(y1, b.y1);
    }
    // The surveys come first, so that the grid is laid out for the rings as
    // mend leaves them.
    std::vector<uint8_t> binned(rings.size(), 1);
    std::vector<uint8_t> apart;  // rings that share no cell with another
    std::vector<RingSurvey> surveys(prove ? rings.size() : 0);
    bool any = false;
    if (prove) {
        // Distances from one centre tell apart rings about it (a plate and
        // its round holes, the rings resized from them).
        const double cx = (double(x0) + double(x1)) / 2, cy = (double(y0) + double(y1)) / 2;
        for (size_t k = 0; k < rings.size(); ++k) {
            surveys[k] = surveyRing(rings[k], boxes[k], nearToo, cx, cy);
            if (!surveys[k].simple && mend) {
                const size_t was = rings[k].size();
                if ((*mend)(k)) {
                    if (rings[k].size() < 3) return false;
                    edges -= was - rings[k].size();
                    surveys[k] = surveyRing(rings[k], boxes[k], nearToo, cx, cy);
                }
            }
            any |= surveys[k].simple;
        }
    }
    if (edges == 0 || edges > (size_t(1) << 26)) return false;  // cell offsets stay in 32 bits
    const EdgeGrid grid = gridFor(x0, y0, x1, y1, edges, nearToo);
    const size_t maxEntries = 16 * edges + 4096;
    const uint64_t maxTests = 64 * uint64_t(edges) + 1000000;

    if (prove) {
        if (turns) {
            turns->resize(rings.size());
            for (size_t k = 0; k < rings.size(); ++k) (*turns)[k] = surveys[k].turn;
        }
        if (shortest) {
            shortest->resize(rings.size());
            for (size_t k = 0; k < rings.size(); ++k) (*shortest)[k] = surveys[k].shortest;
        }
        if (any) {
            const std::vector<uint8_t> alone = ringsAlone(&rings, boxes, surveys, grid, byRing ? &apart : nullptr);
            for (size_t k = 0; k < rings.size(); ++k) binned[k] = !alone[k];
        }
    }
    // A ring without an area ends the check (a plainly simple one has one;
    // the survey tells most others).
    for (size_t k = 0; k < rings.size(); ++k)
        if (binned[k] && (prove && surveys[k].areaKnown ? surveys[k].areaTurn : ringTurn(rings[k])) == 0) return false;
    std::vector<RingSurvey>().swap(surveys);  // given back before the grid takes its arrays
    // Marking rings, a ring that touches itself is marked so whatever else
    // its cells hold, and its own pairs tell nothing more. The loops a
    // resize leaves where it turns short edges over mostly cross the edge
    // after next near their start, so that a walk along the ring finds the
    // first of them within a few edges: such a ring needs no cell of its
    // own walked (when no other shares them) or only the pairs with other
    // rings tested.
    std::vector<uint8_t> premarked;
    if (byRing && prove) {
        for (uint32_t k = 0; k < rings.size(); ++k) {
            if (!binned[k] || !crossesEdgeAfterNext(rings[k])) continue;
            if (premarked.empty()) premarked.assign(rings.size(), 0);
            premarked[k] = RingTouches::TOUCHES;
            if (!apart.empty() && apart[k]) binned[k] = 0;
        }
    }
    // Marking rings, a ring no other shares a cell with is marked by its own
    // cells alone, and once it is known to touch itself the rest of them
    // tell nothing more. A ring that loops mostly does so in its lowest row
    // of cells, which the walk reaches first: that row is walked alone,
    // binning only the edges in it, and where the ring touches itself there
    // it is marked so; the others go into the grid with the rest.
    std::vector<std::pair<uint32_t, uint8_t>> marked;
    if (byRing && !apart.empty()) {
        std::vector<uint8_t> one(rings.size(), 0);
        RingTouches own;
        for (uint32_t k = 0; k < rings.size(); ++k) {
            if (!binned[k] || !apart[k]) continue;
            int64_t cx0, cx1, cy0, cy1;
            grid.cellsOf(boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1, cx0, cx1, cy0, cy1);
            one[k] = 1;
            if (touchesInGrid(rings, boxes, grid, one, maxEntries, maxTests, touches, nearToo, &own, nullptr, cy0, cy0) &&
                (own.self[k] & RingTouches::TOUCHES)) {
                marked.push_back({k, own.self[k]});
                binned[k] = 0;
            }
            one[k] = 0;
        }
    }
    if (!touchesInGrid(rings, boxes, grid, binned, maxEntries, maxTests, touches, nearToo, byRing,
                       premarked.empty() ? nullptr : &premarked))
        return false;
    if (boxesOut) *boxesOut = knownBoxes ? *knownBoxes : std::move(ownBoxes);
    if (!byRing) return true;
    for (const auto &m : marked) byRing->self[m.first] = m.second;
    // Whether a ring that touches itself also comes near itself depends on
    // the order its pairs are met in: it is not told.
    for (uint8_t &f : byRing->self)
        if (f & RingTouches::TOUCHES) f = RingTouches::TOUCHES;
    return true;
}


bool findTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                 bool nearToo, RingTouches *byRing, std::vector<RingBox> *boxes,
                 const std::vector<RingBox> *knownBoxes) {
    if (knownBoxes && knownBoxes->size() != rings.size()) knownBoxes = nullptr;
    return findRingTouches(rings, touches, nearToo, byRing, true, knownBoxes, nullptr, boxes);
}

bool findTouchesInGrid(const std::vector<std::vector<Point>> &rings,
                       std::vector<std::pair<RingEdge, RingEdge>> *touches, bool nearToo, RingTouches *byRing) {
    return findRingTouches(rings, touches, nearToo, byRing, false);
}

bool edgesTouch(const std::vector<std::vector<Point>> &rings, const RingEdge &p, const RingEdge &q) {
    const auto &rp = rings[p.ring], &rq = rings[q.ring];
    const uint32_t pn = p.index + 1 == rp.size() ? 0 : p.index + 1, qn = q.index + 1 == rq.size() ? 0 : q.index + 1;
    const Point &a = rp[p.index], &a2 = rp[pn], &c2 = rq[q.index], &d = rq[qn];
    if (p.ring == q.ring) {
        if (p.index == q.index) return false;
        const bool qNext = pn == q.index, pNext = qn == p.index;
        if (qNext || pNext) return (qNext && turnsBack(a, a2, d)) || (pNext && turnsBack(c2, d, a2));
    }
    return segmentsTouch(a, a2, c2, d);
}

}  // namespace drvxclip2
