// The band cuts of the library's clean and the clean in given bands (see
// clip2_bands.h): the histogram of the heights where the rings' vertices
// lie, counted one addition a vertex (eight in the processor's lanes), the
// cuts followed from it, and the clean's steps in those bands.
#include "clip2_bands.h"

#include "clip2_window.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "clip2_apart.h"
#include "clip2_lanes.h"
#include "clip2_loops.h"
#include "clip2_miter.h"
#include "clip2_pieces.h"
#include "clip2_scan.h"
#include "clip2_sort.h"
#include "clip2_union.h"
#include "clip2_unset.h"
#include "drvx/drvx_util.h"

namespace drvxclip2 {

using namespace banddetail;

namespace {

// The histogram of bandsOf: the heights where vertices lie, rising, and at
// each two running sums, up to it, as one number (a run): of the ends'
// counts (high half: the edges open above it, which are never more than the
// vertices, and those stay below 2^32) and of the vertices (low half), from
// which the running sum of the -1 ends follows. The heights are left unset
// when made, as they are written whole before they are read: their room is
// for every height of a ring, of which most hold no vertex.
using Heights = UnsetVector<int>;
std::size_t openOf(uint64_t run) { return std::size_t(run >> 32); }
// Of a vertex's two ends, 2 - plus are -1 ends and its count is 2 * plus -
// 2: up to a height, the -1 ends are the vertices less half the count.
std::size_t minusesOf(uint64_t run) { return std::size_t(run & 0xffffffffu) - std::size_t(run >> 33); }
// A vertex with plus of its two ends +1, as the runs count it (modulo 2^64:
// a vertex whose count is -2 takes 2 off the high half).
constexpr uint64_t heightRun(uint64_t plus) { return ((plus - 1) << 33) + 1; }

}  // namespace

namespace banddetail {

// The spans (lo <= hi each), in any order and perhaps overlapping, made
// rising and apart: those that overlap or touch are joined.
Spans spansOf(Spans spans) {
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
    Spans joined;
    for (const Span &t : spans) {
        if (!joined.empty() && t.lo <= joined.back().hi)
            joined.back().hi = std::max(joined.back().hi, t.hi);
        else
            joined.push_back(t);
    }
    return joined;
}

}  // namespace banddetail

namespace {

// The library's search for y cuts (line_intersection::compute_y_cuts):
// each step cuts its part of the histogram at the first least count of
// edges in the part's middle third, if that count is small enough, and
// goes on below and above the cut. The library scans the middle third at
// every step, so its cost grows with the depth of the cutting times the
// heights; here a tree of the least counts answers each step in a few
// looks. Ties go to the lowest position, as in the library's scan.
// Where only the bands over some spans of y are wanted (see bandsOver),
// only the cuts in them and the greatest below each are looked for: a
// part of the histogram wholly above the spans is left alone, and in a
// part that meets none but lies below one only the greatest cut is
// followed (the greatest below that span, where no cut lies between).
class YCuts {
public:
    // The runs of the heights y are in tree already, at leaves + i for
    // y[i], and past those up to 2 * leaves the greatest number.
    YCuts(const Heights &y, UnsetVector<uint64_t> &&tree, size_t leaves, std::vector<int> &cuts, const Spans &spans)
        : y_(y),
          n_(leaves),
          tree_(std::move(tree)),
          cuts_(cuts),
          span_(spans.data()),
          last_(spans.data() + spans.size()) {
        nodes();
    }

    // compute_y_cuts over the histogram's positions [begin, end), whose
    // cuts lie above begin's y and at or below end - 1's. (The parts are
    // cut from the lowest up, begin never falling: the first span that
    // reaches above begin's y is found from the last part's.)
    void cut(size_t begin, size_t end, size_t size) {
        if (begin == end) return;
        while (span_ != last_ && span_->hi <= y_[begin]) ++span_;
        if (span_ == last_) return;
        if (y_[end - 1] < span_->lo) {
            greatest(begin, end, size);
            return;
        }
        const size_t at = cutIn(begin, end, size);
        if (at == begin) return;
        cut(begin, at, openOf(run(at)) + minusesOf(run(at)));
        cuts_.push_back(y_[at]);
        cut(at, end, size - minusesOf(run(at)));
    }

private:
    uint64_t run(size_t i) const { return tree_[n_ + i]; }

    void nodes() {
        size_t k = n_ - 1;
        auto node = [this](size_t k) { tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]); };
#ifdef DRVX_CLIP2_QUAD_LANES
        if (wideIntegerLanes()) {
            for (; k > 0 && k % 4 != 3; --k) node(k);
            k = nodesWide(tree_.data(), k);
        }
#endif
        for (; k > 0; --k) node(k);
    }

    // Where compute_y_cuts cuts [begin, end) first; begin where it does not.
    size_t cutIn(size_t begin, size_t end, size_t size) const {
        if (begin == end || size < 30) return begin;
        const size_t third = (end - begin) / 3;
        // The library looks from a third in up to a third from the end,
        // that last position included, and takes only counts below size.
        const size_t at = leastIn(begin + third, std::min(end, end - third + 1));
        const std::size_t count = openOf(run(at));
        return count >= size || count > size / 9 ? begin : at;
    }

    // Adds the greatest of the cuts of [begin, end), if any: false if none.
    bool greatest(size_t begin, size_t end, size_t size) {
        const size_t at = cutIn(begin, end, size);
        if (at == begin) return false;
        if (!greatest(at, end, size - minusesOf(run(at)))) cuts_.push_back(y_[at]);
        return true;
    }

    // The first position of the least count in [from, to), from < to: the
    // least run there, whose vertices tell its position (each height
    // holds some, so that they grow from position to position).
    size_t leastIn(size_t from, size_t to) const {
        uint64_t best = tree_[from + n_];
        for (size_t l = from + n_, r = to + n_; l < r; l >>= 1, r >>= 1) {
            if (l & 1) best = std::min(best, tree_[l++]);
            if (r & 1) best = std::min(best, tree_[--r]);
        }
        const uint32_t vertices = uint32_t(best);
        const uint64_t *const leaves = tree_.data() + n_;
        return size_t(std::lower_bound(leaves + from, leaves + to, vertices,
                                       [](uint64_t run, uint32_t v) { return uint32_t(run) < v; }) -
                      leaves);
    }

#ifdef DRVX_CLIP2_QUAD_LANES
    // Sets the nodes from k (one below a multiple of four) down, four a
    // step while their children lie above them, in 256-bit lanes; the
    // node below the last set is returned. (The numbers lie below 2^63, so
    // that their signed order is theirs.)
    __attribute__((target("avx2"))) static size_t nodesWide(uint64_t *tree, size_t k) {
        // The nodes b .. b + 3.
        auto four = [tree](size_t b) __attribute__((target("avx2"), always_inline)) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tree + 2 * b));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tree + 2 * b + 4));
            // (a0, c0, a2, c2) against (a1, c1, a3, c3): the least of each
            // pair, then put in the nodes' order.
            const __m256i l = _mm256_unpacklo_epi64(a, c), r = _mm256_unpackhi_epi64(a, c);
            const __m256i least = _mm256_blendv_epi8(l, r, _mm256_cmpgt_epi64(l, r));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(tree + b), _mm256_permute4x64_epi64(least, 0xd8));
        };
        // Eight a step (the upper four first: their children lie above the
        // lower four), then four.
        for (; k >= 11; k -= 8) four(k - 3), four(k - 7);
        if (k >= 7) four(k - 3), k -= 4;
        return k;
    }
#endif

    const Heights &y_;
    const size_t n_;
    // The leaves at n_ + i, each the run of position i (count high,
    // vertices so far low: the least is the first of the least count, as
    // the vertices grow with the position); each node the least of its
    // two. Counts and vertices stay below the number of vertices, which the
    // cleans keep far below 2^32 (the search for touches gives up on sets
    // of more than 2^26 edges). Left unset when made: the constructor sets
    // every node that is read.
    UnsetVector<uint64_t> tree_;
    std::vector<int> &cuts_;
    const Span *span_, *const last_;
};

// The tallies of bandsOf for one ring, t[y - lowest]. An edge's +1 end lies
// at its lower y and its -1 end at its upper y, and a level edge has both
// at one y: at each height the ends' counts sum to the edges that start
// there going up less those that end there, which is the sum over the
// vertices at that height of half the turn of the edges' signs there (+1
// rising, -1 falling). A level edge may take either sign,
// as long as both its ends see the same: its ends lie at one height, where
// the two halves cancel. Taking the sign of the edge before it, the signs
// turn only at a ring's lowest and highest places: the other vertices are
// only counted, one addition each.
#ifdef DRVX_CLIP2_QUAD_LANES
// The vertices p[0 .. 7] (p[-1] and p[8] read too), sign that of the edge
// before them: where no edge leaving them goes against sign, they are only
// counted; otherwise each level edge among them takes -1, so that every
// vertex's sum is found in the lanes, and the sign of the last is returned.
// at: the tallies by y (see tallyRunsWide).
__attribute__((target("avx2"))) int tallyEightWide(const Point *p, uint64_t *at, int sign) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 5));
    alignas(32) uint64_t add[8];
    // Whether each edge leaving a vertex rises.
    const __m256i rises0 = _mm256_cmpgt_epi32(b, a), rises1 = _mm256_cmpgt_epi32(d, c);
    const __m256i against = sign > 0 ? _mm256_or_si256(_mm256_cmpgt_epi32(a, b), _mm256_cmpgt_epi32(c, d))
                                     : _mm256_or_si256(rises0, rises1);
    if ((uint32_t(_mm256_movemask_epi8(against)) & kYBytes) == 0) {
        for (size_t k = 0; k < 8; ++k) ++at[p[k].y()];
        return sign;
    }
    // Whether the edge before each vertex rose (the first as sign says).
    const __m256i before = sign > 0 ? _mm256_cmpeq_epi32(a, a) : _mm256_setzero_si256();
    const __m256i rose0 = _mm256_blend_epi32(
        _mm256_cmpgt_epi32(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p - 1))), before, 0x03);
    const __m256i rose1 = _mm256_cmpgt_epi32(c, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 3)));
    // 1 + 2^33 (rose - rises), the masks' y halves being 0 or -2^32.
    const __m256i yHalves = _mm256_set1_epi64x(int64_t(0xffffffff00000000ull));
    const __m256i vertex = _mm256_set1_epi64x(1);
    const __m256i half0 = _mm256_sub_epi64(_mm256_and_si256(rose0, yHalves), _mm256_and_si256(rises0, yHalves));
    const __m256i half1 = _mm256_sub_epi64(_mm256_and_si256(rose1, yHalves), _mm256_and_si256(rises1, yHalves));
    _mm256_store_si256(reinterpret_cast<__m256i *>(add), _mm256_add_epi64(vertex, _mm256_slli_epi64(half0, 1)));
    _mm256_store_si256(reinterpret_cast<__m256i *>(add + 4), _mm256_add_epi64(vertex, _mm256_slli_epi64(half1, 1)));
    for (size_t k = 0; k < 8; ++k) at[p[k].y()] += add[k];
    return int32_t(_mm256_movemask_epi8(rises1)) < 0 ? 1 : -1;
}

// The vertices p[0 .. 15] (p[-1] and p[16] read too), sign that of the
// edge before them, where some edge leaving them goes against the edge
// before it: as tallyEightWide's turning path, sixteen at once (the test
// for a turn is known to hold). The sign of the last is returned.
__attribute__((target("avx2"))) int tallyTurningWide(const Point *p, uint64_t *at, int sign) {
    alignas(32) uint64_t add[16];
    const __m256i yHalves = _mm256_set1_epi64x(int64_t(0xffffffff00000000ull));
    const __m256i vertex = _mm256_set1_epi64x(1);
    __m256i rises = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4 * k));
        const __m256i on = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4 * k + 1));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 4 * k - 1));
        rises = _mm256_cmpgt_epi32(on, here);
        __m256i rose = _mm256_cmpgt_epi32(here, before);
        if (k == 0)
            rose = _mm256_blend_epi32(rose, sign > 0 ? _mm256_cmpeq_epi32(here, here) : _mm256_setzero_si256(), 0x03);
        // 1 + 2^33 (rises - rose): the y halves of the masks' difference.
        const __m256i half = _mm256_and_si256(_mm256_sub_epi32(rose, rises), yHalves);
        _mm256_store_si256(reinterpret_cast<__m256i *>(add + 4 * k), _mm256_add_epi64(vertex, _mm256_slli_epi64(half, 1)));
    }
    for (size_t k = 0; k < 16; ++k) at[p[k].y()] += add[k];
    return int32_t(_mm256_movemask_epi8(rises)) < 0 ? 1 : -1;
}

// The vertices p[i], sixteen a step from i while i + 17 <= m, as long as
// no edge leaving them goes against the sign of the edge before them
// (rising or not): they are only counted (at: as in tallyRunsWide). The
// index of the first vertex left is returned. (One loop for each sign, so
// that the lanes are compared with the points where they lie.)
template <bool Rising>
__attribute__((target("avx2"))) inline size_t countRunsWide(const Point *p, size_t i, size_t m, uint64_t *at) {
    // (By a pointer to the first of the sixteen, up to the last place
    // where they have one after them: one addition and one test a step.)
    const Point *q = p + i;
    for (const Point *const last = p + (m - 17); q <= last; q += 16) {
        __m256i against = _mm256_setzero_si256();
        for (int k = 0; k < 4; ++k) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 4 * k));
            // The points one on from each (q[16] the last).
            const __m256i on = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 4 * k + 1));
            against = _mm256_or_si256(against, Rising ? _mm256_cmpgt_epi32(here, on) : _mm256_cmpgt_epi32(on, here));
        }
        if ((uint32_t(_mm256_movemask_epi8(against)) & kYBytes) != 0) break;
        for (size_t k = 0; k < 16; ++k) ++at[q[k].y()];
    }
    return size_t(q - p);
}

// The vertices p[i], i from 1 while i + 9 <= m, sixteen a step where no
// edge leaving them goes against sign (that of the edge before them: then
// they are only counted), sixteen with their turns otherwise (see
// tallyTurningWide), the last eight a step (see tallyEightWide). The index
// of the first vertex left is returned and sign set to that of the edge
// before it.
__attribute__((target("avx2"))) size_t tallyRunsWide(const Point *p, size_t m, uint64_t *t, int64_t lowest,
                                                     int &signAt) {
    // The tally of height y at at[y]: each vertex counted with one load of
    // its y and one addition, where taking its index out of the lanes
    // costs as much again. (The address is formed as a number: for lowest
    // above 0 it lies before t.)
    uint64_t *const at = reinterpret_cast<uint64_t *>(reinterpret_cast<uintptr_t>(t) -
                                                      uintptr_t(uint64_t(lowest)) * sizeof(uint64_t));
    int sign = signAt;
    size_t i = 1;
    while (i + 17 <= m) {
        i = sign > 0 ? countRunsWide<true>(p, i, m, at) : countRunsWide<false>(p, i, m, at);
        if (i + 17 > m) break;
        sign = tallyTurningWide(p + i, at, sign);
        i += 16;
    }
    for (; i + 9 <= m; i += 8) sign = tallyEightWide(p + i, at, sign);
    signAt = sign;
    return i;
}
#endif

void tallyRing(const std::vector<Point> &r, uint64_t *t, int64_t lowest, bool wide) {
    const size_t m = r.size();
    if (m == 0) return;
    const Point *const p = r.data();
    const size_t off = size_t(0) - size_t(lowest);
    // The sign of the last edge not level, going back round the ring (none
    // where all are level: nothing turns).
    int first = 0;
    for (size_t j = m; j-- > 0 && first == 0;) {
        const int y = p[j].y(), yNext = p[j + 1 == m ? 0 : j + 1].y();
        first = yNext > y ? 1 : yNext < y ? -1 : 0;
    }
    int sign = first;
    auto tallyAt = [&](size_t i) {
        const int y = p[i].y(), yNext = p[i + 1 == m ? 0 : i + 1].y();
        const int s = yNext > y ? 1 : yNext < y ? -1 : 0;
        t[size_t(int64_t(y)) + off] += s != 0 && s != sign ? (uint64_t(int64_t(s)) << 33) + 1 : 1;
        if (s != 0) sign = s;
    };
    tallyAt(0);
    size_t i = 1;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (wide && sign != 0) i = tallyRunsWide(p, m, t, lowest, sign);
#else
    (void)wide;
#endif
    for (; i < m; ++i) tallyAt(i);
    // The first vertex took the last edge's sign as first; where the
    // lanes gave that edge the other, its sum is set right.
    if (sign != first) t[size_t(int64_t(p[0].y())) + off] += uint64_t(int64_t(first)) << 33;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// For each set of four tallies, by the bits of those that are 0: the lanes
// that hold vertices first (rising), then those that do not. (One row of
// 64 bytes for each set: its three parts found from one index.)
struct KeptRow {
    int32_t words[8];  // each lane's two 32-bit words, for permutevar8x32
    int32_t lanes[4];
    uint32_t kept;
    uint32_t unused[3];
};
struct KeptLanes {
    KeptRow rows[16];
};
constexpr KeptLanes keptLanes() {
    KeptLanes k{};
    for (int empty = 0; empty < 16; ++empty) {
        int j = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int lane = 0; lane < 4; ++lane) {
                if (((empty >> lane) & 1) != pass) continue;
                KeptRow &row = k.rows[empty];
                row.words[2 * j] = 2 * lane, row.words[2 * j + 1] = 2 * lane + 1;
                row.lanes[j++] = lane;
                if (pass == 0) ++row.kept;
            }
    }
    return k;
}
constexpr KeptLanes kKeptLanes = keptLanes();

// runHeights over the heights h .. end - 1 (a multiple of four from h),
// four a step: those that hold vertices moved to the front of the lanes,
// the others' tallies (0) after them, and the running sums taken within
// the lanes. h and count are moved past them; the run is returned.
__attribute__((target("avx2"))) uint64_t runHeightsWide(uint64_t *runs, size_t end, int *y, int64_t lowest,
                                                        uint64_t run, size_t &h, size_t &count) {
    __m256i sum = _mm256_set1_epi64x(int64_t(run));
    const __m256i zero = _mm256_setzero_si256();
    // (Copies of h and count, which the stores might otherwise be taken to
    // change; the heights of the four at hand in the lanes.)
    size_t c = count, k = h;
    __m128i heights = _mm_set1_epi32(int32_t(lowest + int64_t(k)));
    for (; k < end; k += 4) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(runs + k));
        const int empty = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(t, zero)));
        const __m256i kept = _mm256_permutevar8x32_epi32(
            t, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kKeptLanes.rows[empty].words)));
        // Running sums of the four: each lane plus the one below, then plus
        // the two below that.
        __m256i s = _mm256_add_epi64(kept, _mm256_blend_epi32(_mm256_permute4x64_epi64(kept, 0x90), zero, 0x03));
        s = _mm256_add_epi64(s, _mm256_permute2x128_si256(s, s, 0x08));
        s = _mm256_add_epi64(s, sum);
        // (Past the kept, the last run repeated and heights of no vertex:
        // written over later, or past the end.)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(runs + c), s);
        const __m128i at =
            _mm_add_epi32(heights, _mm_loadu_si128(reinterpret_cast<const __m128i *>(kKeptLanes.rows[empty].lanes)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(y + c), at);
        heights = _mm_add_epi32(heights, _mm_set1_epi32(4));
        sum = _mm256_permute4x64_epi64(s, 0xff);
        c += kKeptLanes.rows[empty].kept;
    }
    h = k;
    count = c;
    return uint64_t(_mm256_extract_epi64(sum, 0));
}
#endif

// The heights that hold vertices, from lowest up, put in y, and their runs
// (the running sums of the tallies in runs) over the tallies, each at or
// before its height's: their number is returned.
size_t runHeights(uint64_t *runs, size_t heights, int *y, int64_t lowest, bool wide) {
    uint64_t run = 0;
    size_t count = 0, h = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (wide) run = runHeightsWide(runs, heights / 4 * 4, y, lowest, run, h, count);
#else
    (void)wide;
#endif
    for (; h < heights; ++h) {
        const uint64_t t = runs[h];
        if (t == 0) continue;
        run += t;
        y[count] = int(lowest + int64_t(h));
        runs[count] = run;
        ++count;
    }
    return count;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// bandsOf's keys of the vertices p[i], from i = 1 while i + 5 <= m (p[i - 1]
// and p[i + 4] read too), four a step, written from out on (out moved past
// them); the index of the first vertex left is returned. y - lowest lies
// below 2^32.
__attribute__((target("avx2"))) size_t vertexKeysWide(const Point *p, size_t m, int64_t lowest, int64_t *&out) {
    const __m256i low = _mm256_set1_epi32(int32_t(lowest)), one = _mm256_set1_epi32(1);
    size_t i = 1;
    int64_t *o = out;
    for (; i + 5 <= m; i += 4, o += 4) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i on = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 1));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1));
        // In the y halves: the +1 ends, 1 for a rising edge leaving, 1 for
        // an edge arriving that did not rise (the masks are -1 or 0).
        const __m256i plus =
            _mm256_sub_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(here, before), one), _mm256_cmpgt_epi32(on, here));
        // 4 (y - lowest) + plus, from the y halves moved down.
        const __m256i height = _mm256_srli_epi64(_mm256_sub_epi32(here, low), 32);
        const __m256i key = _mm256_add_epi64(_mm256_slli_epi64(height, 2), _mm256_srli_epi64(plus, 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), key);
    }
    out = o;
    return i;
}
#endif

}  // namespace

namespace banddetail {

// The histogram of y that the library's divide and conquer cuts by: for
// each y where an edge ends, the running sum of the ends' counts (+1 where
// an edge goes up from, -1 where it arrives, and the reverse for edges going
// down) and of the number of -1 ends. Both sums are the same whatever the
// order of the ends at one y, so the two ends at each vertex (of the edge
// leaving it and of the edge arriving) are taken together. Rings a few
// centimetres high have far fewer distinct heights than vertices: the ends
// are then counted per height in one pass, otherwise the vertices are
// sorted as plain numbers. spans: those of y over which bands are wanted,
// as spansOf gives them (see YCuts). boxes: the rings' boxes, where the
// caller has them.
Bands bandsOf(const Rings &rings, const Spans &spans,
              const std::vector<RingBox> *boxes) {
    size_t n = 0;
    int low = INT_MAX, high = INT_MIN;
    for (size_t k = 0; k < rings.size(); ++k) {
        const auto &r = rings[k];
        n += r.size();
        if (r.empty()) continue;
        const RingBox box = boxes ? (*boxes)[k] : ringBox(r);
        low = std::min(low, box.y0), high = std::max(high, box.y1);
    }
    if (n == 0) return Bands{};
    const int64_t lowest = low, highest = high;
    const uint64_t heights = uint64_t(highest - lowest) + 1;
    if (heights <= uint64_t(n)) {
        // The tree of the cuts is laid out for a leaf per height, and its
        // leaves (the runs) are written with the heights over the tallies
        // (per height: its vertices' sums as the runs take them, see
        // heightRun and tallyRing), each run at or before its height's
        // tally; those of the heights past the last that holds a vertex
        // never come up as the least.
        UnsetVector<uint64_t> tree(2 * size_t(heights));
        uint64_t *const runs = tree.data() + heights;
        bool wide = false;
#ifdef DRVX_CLIP2_QUAD_LANES
        wide = wideIntegerLanes();
#endif
        fillLanes(runs, size_t(heights), uint64_t(0));
        for (const auto &r : rings) tallyRing(r, runs, lowest, wide);
        Heights ys(static_cast<size_t>(heights));  // no more than the vertices
        const size_t count = runHeights(runs, size_t(heights), ys.data(), lowest, wide);
        fillLanes(runs + count, size_t(heights) - count, uint64_t(INT64_MAX));
        ys.resize(count);
        Bands b;
        b.first = ys.front();
        YCuts(ys, std::move(tree), size_t(heights), b.cuts, spans).cut(0, count, n);
        return b;
    }
    // (y - lowest) * 4 plus the number of +1 ends at the vertex, one for
    // each vertex: none negative, none above most (in any order: they are
    // sorted).
    std::vector<int64_t> ends(n), scratch;
    int64_t *end = ends.data();
    bool wide = false;
#ifdef DRVX_CLIP2_QUAD_LANES
    wide = wideIntegerLanes();
#endif
    for (const auto &r : rings) {
        const size_t m = r.size();
        // The key of vertex i, whose two ends are of the edge arriving from
        // yPrev and the edge leaving to yNext.
        auto keyAt = [&r, m, lowest](size_t i) {
            const int yPrev = r[i == 0 ? m - 1 : i - 1].y(), y = r[i].y(), yNext = r[i + 1 == m ? 0 : i + 1].y();
            return 4 * (int64_t(y) - lowest) + (y < yNext ? 1 : 0) + (yPrev < y ? 0 : 1);
        };
        size_t i = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (wide && m >= 8) {
            *end++ = keyAt(0);
            i = vertexKeysWide(r.data(), m, lowest, end);
        }
#endif
        for (; i < m; ++i) *end++ = keyAt(i);
    }
    sortKeysBelow(ends, scratch, 4 * uint64_t(highest - lowest) + 3);
    const size_t room = size_t(std::min<uint64_t>(ends.size(), uint64_t((ends.back() >> 2) - (ends.front() >> 2)) + 1));
    // The heights and their runs written through pointers into room for
    // each (no test of room at each), the runs as the tree's leaves (as
    // above: those past the last height never come up as the least).
    Heights ys(room);
    UnsetVector<uint64_t> tree(2 * room);
    int *y = ys.data();
    uint64_t *r = tree.data() + room;
    // (A height's run is written when the next starts, and the last's at
    // the end.)
    int64_t height = ends.front() >> 2;
    *y++ = int(lowest + height);
    uint64_t run = 0;
    for (const int64_t e : ends) {
        if ((e >> 2) != height) {
            height = e >> 2;
            *r++ = run;
            *y++ = int(lowest + height);
        }
        run += heightRun(uint64_t(e & 3));
    }
    *r++ = run;
    const size_t count = size_t(y - ys.data());
    fillLanes(r, room - count, uint64_t(INT64_MAX));
    ys.resize(count);
    Bands b;
    b.first = ys.front();
    YCuts(ys, std::move(tree), room, b.cuts, spans).cut(0, count, n);
    return b;
}

// The bands that the edges between y0 and y1 lie in: the same for them as
// the whole set's, the others left out (what lies outside them is far from
// these edges and only has to come through unchanged).
Bands bandsOver(const Bands &all, int64_t y0, int64_t y1) {
    Bands b;
    b.first = all.first;
    // An edge starting on a cut lies in the band below it too.
    auto it = std::lower_bound(all.cuts.begin(), all.cuts.end(), y0);
    if (it != all.cuts.begin()) b.first = *(it - 1);
    b.firstIsLowest = b.first == all.first && all.firstIsLowest;
    b.cuts.assign(it, std::upper_bound(it, all.cuts.end(), y1));
    return b;
}

}  // namespace banddetail

namespace {

// std::less<SetElement> (first end, second end, count), each point by its
// key: the same outcome of every comparison, so the same order, for a few
// comparisons of numbers where the pairs' operators compare coordinates
// in turn and twice over.
struct LessElement {
    bool operator()(const SetElement &l, const SetElement &r) const {
        const uint64_t a = pointKey(l.first.first), b = pointKey(r.first.first);
        if (a != b) return a < b;
        const uint64_t c = pointKey(l.first.second), d = pointKey(r.first.second);
        if (c != d) return c < d;
        return l.second < r.second;
    }
};

// LessElement for two elements whose first ends are one point (the edges'
// ties in their sort): only the rest is compared.
struct LessOnPoint {
    bool operator()(const SetElement &l, const SetElement &r) const {
        const uint64_t c = pointKey(l.first.second), d = pointKey(r.first.second);
        if (c != d) return c < d;
        return l.second < r.second;
    }
};

// The edge from p0 to p1 as addRingEdges puts it at e (see there), its
// count times turn (1, or -1 for the ring turned about), e moved past it;
// nothing for an edge whose ends are one point.
inline void putRingEdge(SetElement *&e, const Point &p0, const Point &p1, int turn) {
    // (Points copied as whole words, where their assignment copies each
    // coordinate.)
    auto put = [&e, turn](const Point &a, const Point &b, int count) {
        std::memcpy(static_cast<void *>(&e->first.first), &a, sizeof(Point));
        std::memcpy(static_cast<void *>(&e->first.second), &b, sizeof(Point));
        e->second = count * turn;
        ++e;
    };
    if (p0.x() == p1.x()) {
        // Upright: counted -1 going up.
        if (p0.y() < p1.y())
            put(p0, p1, -1);
        else if (p1.y() < p0.y())
            put(p1, p0, 1);
    } else if (p0.x() < p1.x()) {
        put(p0, p1, 1);
    } else {
        put(p1, p0, -1);
    }
}

#ifdef DRVX_CLIP2_QUAD_LANES
// putRingEdge for the edges from p[i] to p[i + 1], i < count (a multiple
// of four), four a step in 256-bit lanes where the processor has them:
// each end as a number that orders the points as the library does (x
// above y, whose sign is turned so that it counts as unsigned below x),
// the lesser end first, and the count -1 where the edge is upright or
// turned, not both (times turn, as putRingEdge's). Four edges among which
// one has its ends at one point are put one by one. e is moved past what
// is written.
__attribute__((target("avx2"))) void ringEdgesWide(const Point *p, size_t count, SetElement *&e, int turn) {
    // (All ones where the counts are turned: the count's sign is a mask's.)
    const __m256i flip = _mm256_set1_epi64x(turn < 0 ? -1 : 0);
    SetElement *o = e;
    // (By a pointer to the first of the four: one addition a step.)
    for (const Point *q = p, *const end = p + count; q != end; q += 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 1));
        const __m256i ka = pointOrderWide(a), kb = pointOrderWide(b);
        if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(ka, kb))) != 0) {
            for (int k = 0; k < 4; ++k) putRingEdge(o, q[k], q[k + 1], turn);
            continue;
        }
        const __m256i turned = _mm256_cmpgt_epi64(ka, kb);
        // x alike: the low half's mask copied to the high half.
        const __m256i upright = _mm256_shuffle_epi32(_mm256_cmpeq_epi32(a, b), 0xa0);
        // -1 or 1 in the low half of each lane.
        const __m256i counts =
            _mm256_or_si256(_mm256_xor_si256(_mm256_xor_si256(turned, upright), flip), _mm256_set1_epi64x(1));
        const __m128i counts01 = _mm256_castsi256_si128(counts), counts23 = _mm256_extracti128_si256(counts, 1);
        // (Chosen by the sign of each lane's mask: the mask is whole.)
        const __m256d turnedLanes = _mm256_castsi256_pd(turned);
        const __m256i lo = _mm256_castpd_si256(
                          _mm256_blendv_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), turnedLanes)),
                      hi = _mm256_castpd_si256(
                          _mm256_blendv_pd(_mm256_castsi256_pd(b), _mm256_castsi256_pd(a), turnedLanes));
        // (lo, hi) of edges 0 and 2, then of 1 and 3.
        const __m256i even = _mm256_unpacklo_epi64(lo, hi), odd = _mm256_unpackhi_epi64(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&o[0].first), _mm256_castsi256_si128(even));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&o[1].first), _mm256_castsi256_si128(odd));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&o[2].first), _mm256_extracti128_si256(even, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&o[3].first), _mm256_extracti128_si256(odd, 1));
        o[0].second = _mm_extract_epi32(counts01, 0), o[1].second = _mm_extract_epi32(counts01, 2);
        o[2].second = _mm_extract_epi32(counts23, 0), o[3].second = _mm_extract_epi32(counts23, 2);
        o += 4;
    }
    e = o;
}
#endif

}  // namespace

namespace banddetail {

#ifdef DRVX_CLIP2_QUAD_LANES
// Each of the edges d[i], i < m, moved up to d[i + 3] with its ends
// turned, from the last down, four a step while four are left: the number
// of those left (the first ones) is returned. (Each step reads its four
// before it writes over the last of them; later steps read below that.)
__attribute__((target("avx2"))) size_t turnUpWide(DirectedEdge *d, size_t m) {
    static_assert(sizeof(DirectedEdge) == 16, "an edge is two words");
    size_t i = m;
    for (; i >= 4; i -= 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i - 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i - 2));
        // (The two words of each edge swapped.)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i + 1), _mm256_permute4x64_epi64(b, 0xb1));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i - 1), _mm256_permute4x64_epi64(a, 0xb1));
    }
    return i;
}
#endif

// Appends the edges that the polygon set's insert_vertex_sequence(begin,
// end, COUNTERCLOCKWISE, false) puts in it, in its order: each edge with
// its lesser end first, its count -1 for a vertical edge, and turned with
// its ends. The clean takes them so without a set of its own in between.
// They are laid from edges[used] on, used moved past them; the caller
// trims edges to used when done. A buffer kept from ring to ring so only
// grows, and its elements are not set to zero again for every ring before
// being overwritten. turn: -1 for the edges of the ring turned about (each
// count turned), which spares a pass of its own over them.
void addRingEdges(UnbuiltVector<SetElement> &edges, size_t &used, const std::vector<Point> &ring, int turn) {
    const size_t n = ring.size();
    if (n < 2) return;
    // (What lies past used is not kept: a larger buffer is not copied.)
    if (used == 0) edges.clear();
    if (edges.size() < used + n) edges.resize(used + n);
    SetElement *e = edges.data() + used;
    const Point *const p = ring.data();
    size_t q = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n > 8 && wideIntegerLanes()) {
        q = (n - 1) / 4 * 4;
        ringEdgesWide(p, q, e, turn);
    }
#endif
    for (; q + 1 < n; ++q) putRingEdge(e, p[q], p[q + 1], turn);
    putRingEdge(e, p[n - 1], p[0], turn);
    used = size_t(e - edges.data());
}

// The clean of the set of the edges in b.edges (as addRingEdges gives
// them), its crossings looked for in the given bands instead of the set's
// own: the steps of the library's clean otherwise. The clean set's edges
// are left in b.cleaned as directedEdges takes them from it. within: a box
// that holds every edge, where the caller knows one.
void cleanInBands(const Bands &bands, CleanBuffers &b, const PointBox *within) {
    const size_t n = b.edges.size();
    // (Elements past the old size are made anew, their index zero.)
    b.numbered = std::min(b.numbered, std::min(n, b.input.size()));
    b.input.resize(n);
    ScanEdge *const input = b.input.data();
    // Points found on an edge stay in place, so the sets of a ring before
    // are emptied and kept.
    b.points.resize(n);
    EdgePoints *const points = b.points.data();
    // The library sorts the set's edges first (its elements in their own
    // order, which ties only equal ones); the scan's input takes the edges
    // in that order as the sort lays them, and each edge's set of points
    // is emptied there too.
    sortLikeStd(
        b.edges, b.edgesScratch, b.sortBuffers, [](const SetElement &e) { return e.first.first; }, LessElement(),
        [](const SetElement &l, const SetElement &r) {
            return pointKey(l.first.second) == pointKey(r.first.second) && l.second == r.second;
        },
        within, false,
        // (Copied as whole words, where the edges' assignment copies each
        // coordinate.)
        [input, points](size_t i, const SetElement &e) {
            std::memcpy(static_cast<void *>(&input[i].first), &e.first, sizeof(HalfEdge));
            points[i].clear();
        },
        LessOnPoint());
    for (size_t i = b.numbered; i < n; ++i) input[i].second = int(i);
    b.numbered = n;
    b.starts.assign(1, bands.firstIsLowest ? std::numeric_limits<int>::min() : bands.first);
    b.starts.insert(b.starts.end(), bands.cuts.begin(), bands.cuts.end());
    scanCutBands(b.points, b.input, b.starts);
    // The pieces lie in the box of the edges: their ends are the edges'
    // ends and crossings, which the scan (as the library) takes only
    // within the boxes of both edges.
    // Every edge holds its ends at least: the scan, as the library's,
    // puts them on it.
    const bool slopesApart = sortedPieces(b.out, b.pieces, b.points, b.edges, within, true);
    constexpr int64_t kNarrow = int64_t(1) << 30;
    const bool narrow = within && within->x1 - within->x0 < kNarrow && within->y1 - within->y0 < kNarrow;
    unionScan(b.cleaned, b.out.data(), b.out.data() + b.out.size(), narrow, slopesApart);
}

}  // namespace banddetail

std::vector<int> cleanBandCuts(const Rings &rings) { return bandsOf(rings).cuts; }

std::vector<int> cleanBandCutsOver(const Rings &rings, int64_t lo, int64_t hi) {
    return cleanBandCutsOver(rings, {{lo, hi}});
}

std::vector<int> cleanBandCutsOver(const Rings &rings, const std::vector<std::pair<int64_t, int64_t>> &spans) {
    Spans s;
    for (const auto &t : spans) s.push_back({t.first, t.second});
    return bandsOf(rings, spansOf(std::move(s))).cuts;
}

}  // namespace drvxclip2
