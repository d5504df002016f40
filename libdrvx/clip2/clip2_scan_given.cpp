// The whole scan in the bands the library cuts, for edges that crowd
// (more than about ten to a band): each band's pairs looked at there, by
// plain steps or four and eight pairs a step in the processor's lanes, its
// points (ends and crossings) gathered and sorted as keys, and the unit
// squares of those points tested against its edges.
#include "clip2_scan_whole.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clip2_lanes.h"
#include "clip2_sort.h"
#include "clip2_unset.h"

namespace drvxclip2 {

using namespace scandetail;

namespace {

// The band of the points at y on an edge whose bands are f .. l: the last
// whose start is at or below y (the first where none is).
inline uint32_t bandAt(const int *minY, uint32_t f, uint32_t l, int y) {
    while (f < l && minY[f + 1] <= y) ++f;
    return f;
}

// The crossing of a pair of band edges that meet, looked at in band k, where
// they cross at a point: added to both edges' points (see onBothSquares)
// and, with its band, to pending where it is not an end of either (see
// atAnEnd). In line where the pairs that may meet are settled apart from the
// pair loop (see crossBandQuad).
inline __attribute__((always_inline)) void takeCrossing(WholeScratch &w, std::vector<EdgePoints> &points,
                                                        const EdgeBands &bands, uint32_t k, const ReadyEdge &outer,
                                                        const ReadyEdge &inner) {
    Scan::compute_intersection_pack pack;
    Point crossing;
    bool inSquares;
    if (!crossingOf(pack, crossing, outer.he, inner.he, inSquares)) return;
    if (!onBothSquares(crossing, inSquares)) {
        addPoint(points[size_t(inner.id)], crossing);
        addPoint(points[size_t(outer.id)], crossing);
    }
    const uint64_t key = wordKey(crossing);
    if (atAnEnd(key, outer, inner)) return;
    // (A pair is looked at in the first band both lie in: k, the later of
    // their first bands.)
    uint32_t &last = w.lastPending[bandAt(bands.minY.data(), k, std::min(outer.last, inner.last), crossing.y())];
    w.pending.push_back({last, key});
    last = uint32_t(w.pending.size() - 1);
}

// The same out of line: few pairs meet, and a pair loop that settles each
// pair as it comes stays lean without it.
__attribute__((noinline)) void takeCrossingApart(WholeScratch &w, std::vector<EdgePoints> &points,
                                                 const EdgeBands &bands, uint32_t k, const ReadyEdge &outer,
                                                 const ReadyEdge &inner) {
    takeCrossing(w, points, bands, k, outer, inner);
}

// A buffer of n items, each written anew before it is read: where it
// grows, what it held is not copied.
template <typename T>
void sizedAnew(UnsetVector<T> &items, size_t n) {
    if (items.capacity() < n) items.clear();
    items.resize(n);
}

// The edges of band k side by side, where the pair loops read them: the
// lowest x and the span of y of each, for the many pairs that end there
// (apart in y, or past the outer edge's x). An edge in an earlier band too
// has met the others from there: it pairs with the edges new here only,
// listed apart too (w.freshNear). Each list is followed by one at the
// highest x and just past the last edge, past every outer edge's reach and
// after every edge: the pair loops and the walk of the fresh list stop there
// without a test of the end too (w.near holds it).
void nearOfBand(WholeScratch &w, const EdgeBands &bands, uint32_t k) {
    using Near = WholeScratch::Near;
    const uint32_t *const begin = bands.index.data() + bands.at[k], *const end = bands.index.data() + bands.at[k + 1];
    const ReadyEdge *const edges = w.edges.data();
    const size_t count = size_t(end - begin);
    sizedAnew(w.near, count + 1);
    sizedAnew(w.freshNear, count + 1);
    Near *const all = w.near.data(), *fresh = w.freshNear.data();
    for (size_t j = 0; j < count; ++j) {
        const ReadyEdge &e = edges[begin[j]];
        all[j] = {e.he.first.x(), e.box.y0, e.box.y1, &e};
        *fresh = all[j];
        fresh += e.first == k;
    }
    all[count] = {INT_MAX, 0, 0, edges + w.edges.size()};
    *fresh = all[count];
}

// The crossings of the pairs of band k looked at there (see scanBands),
// added to both edges' points and, with their bands, to pending.
template <bool narrow>
__attribute__((noinline)) void crossBand(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands,
                                         uint32_t k) {
    using Near = WholeScratch::Near;
    nearOfBand(w, bands, k);
    const Near *const all = w.near.data(), *freshAfter = w.freshNear.data();
    // What the pair tests ask of the outer edge first, held apart: the
    // loops' calls out of line could change the edge for all the compiler
    // knows, which would have it read again for every pair.
    struct Outer {
        int y0, y1;
        uint64_t lo, hi;
    };
    auto tryPair = [&](const ReadyEdge &outer, const Outer &o, const Near &near) {
        // Most pairs are apart in y; few share an end.
        if (near.y1 < o.y0 || near.y0 > o.y1) return;
        const ReadyEdge &inner = *near.e;
        if (o.lo == inner.lo || o.hi == inner.hi) return;
        // Inner starts left of outer's highest x: where it reaches right of
        // outer's lowest x and their spans of y overlap, so do their boxes.
        const bool met =
            narrow && outer.box.x0 < inner.box.x1 && outer.box.y0 < inner.box.y1 && outer.box.y1 > inner.box.y0
                ? slantedMeet<int64_t>(outer.he.first, outer.he.second, inner.he.first, inner.he.second)
                : meets(outer.he, outer.box, inner.he, inner.box, narrow);
        if (met) takeCrossingApart(w, points, bands, k, outer, inner);
    };
    for (const Near *o = all, *const allEnd = all + w.near.size() - 1; o != allEnd; ++o) {
        const ReadyEdge &outer = *o->e;
        const int he1MaxX = outer.he.second.x();
        const Outer held{outer.box.y0, outer.box.y1, outer.lo, outer.hi};
        while (freshAfter->e <= o->e) ++freshAfter;
        if (outer.first == k) {
            for (const Near *in = o + 1; in->x0 < he1MaxX; ++in) tryPair(outer, held, *in);
        } else {
            for (const Near *in = freshAfter; in->x0 < he1MaxX; ++in) tryPair(outer, held, *in);
        }
    }
}

#ifdef DRVX_CLIP2_QUAD_LANES
// What slantedMeet<int64_t> answers from the signs of the four turns of a
// pair, of a and b about the line of c - d (a's negated) and of c and d
// about that of a - b, as bits 0 .. 3 of the positive ones and 4 .. 7 of
// the negative ones (code): 0 they miss, 1 they meet, 2 a or b lies on the
// line of c - d (the steps of slantedMeetNear), 3 c or d lies on the line of
// a - b (the steps of crossesLine). The pair loop reads the signs with the
// positive and the negative one of each turn side by side (bits 2i and
// 2i + 1 of turn i, one mask of the lanes' halves): of and code take that
// form, code giving the other.
struct QuadAnswers {
    unsigned char of[256], code[256];
    constexpr QuadAnswers() : of(), code() {
        for (unsigned paired = 0; paired < 256; ++paired) {
            unsigned c = 0;
            for (unsigned i = 0; i < 4; ++i) c |= (paired >> (2 * i) & 1) << i | (paired >> (2 * i + 1) & 1) << (i + 4);
            code[paired] = static_cast<unsigned char>(c);
            // b's turn, bits 1 and 5, negated like a's for the steps below.
            const unsigned pos = (c & 13) | (c >> 4 & 2), neg = (c >> 4 & 13) | (c & 2);
            // (The first two turns come negated: a and b on one side where
            // both have one sign.)
            if ((pos & 3) == 3 || (neg & 3) == 3)
                of[paired] = 0;
            else if (((pos | neg) & 3) != 3)
                of[paired] = 2;
            else if (((pos | neg) & 12) != 12)
                of[paired] = 3;
            else
                of[paired] = ((pos >> 2) ^ (pos >> 3)) & 1;
        }
    }
};
constexpr QuadAnswers kQuadAnswers{};

// The signs of the pairs of one outer edge, its four turns worked out at
// once (see crossBandQuad).
class QuadSigns {
public:
    __attribute__((target("avx2"), always_inline)) explicit QuadSigns(const ReadyEdge &outer) {
        const __m256i pickX = _mm256_setr_epi32(0, 0, 2, 2, 0, 0, 0, 0);
        const __m256i pickY = _mm256_setr_epi32(1, 1, 3, 3, 1, 1, 1, 1);
        // a and b (x and y) in the lanes: a, b, a, a.
        const __m256i ab = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&outer.he)));
        ox_ = _mm256_permutevar8x32_epi32(ab, pickX);
        oy_ = _mm256_permutevar8x32_epi32(ab, pickY);
        odx_ = _mm256_set1_epi32(outer.he.second.x() - outer.he.first.x());
        ody_ = _mm256_set1_epi32(outer.he.second.y() - outer.he.first.y());
    }

    // Those of the pair with inner.
    __attribute__((target("avx2"), always_inline)) unsigned operator()(const ReadyEdge &inner) const {
        // c and d in the lanes: c, d, c, d, their x in the low halves
        // (which the products read), their y shifted there.
        const __m256i cd = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&inner.he)));
        // d - c in the first lane and c - d in the second (which
        // negates b's turn), b - a in the others.
        const __m256i dc = _mm256_sub_epi32(_mm256_shuffle_epi32(cd, _MM_SHUFFLE(1, 0, 3, 2)), cd);
        const __m256i mx = _mm256_blend_epi32(dc, odx_, 0xf0);
        const __m256i my = _mm256_blend_epi32(_mm256_srli_epi64(dc, 32), ody_, 0xf0);
        const __m256i turns = _mm256_sub_epi64(_mm256_mul_epi32(mx, _mm256_sub_epi32(_mm256_srli_epi64(cd, 32), oy_)),
                                               _mm256_mul_epi32(my, _mm256_sub_epi32(cd, ox_)));
        // A positive turn's mask sets both its halves' top bits; a
        // negative one sets its upper half's.
        return unsigned(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_blend_epi32(_mm256_cmpgt_epi64(turns, _mm256_setzero_si256()), turns, 0xaa))));
    }

private:
    __m256i ox_, oy_, odx_, ody_;
};

// Of a pair that may meet, noted as a hit: no signs, the boxes meet
// without an area.
constexpr unsigned kByBoxes = 0xff;

// Settles the pairs of outer noted at hits .. end (see crossBandQuad).
__attribute__((target("avx2"), always_inline)) inline void settleHits(WholeScratch &w, std::vector<EdgePoints> &points,
                                                                     const EdgeBands &bands, uint32_t k,
                                                                     const ReadyEdge &outer,
                                                                     const WholeScratch::Hit *hits,
                                                                     const WholeScratch::Hit *const end) {
    for (const WholeScratch::Hit *h = hits; h != end; ++h) {
        const ReadyEdge &inner = *h->e;
        // Pairs that share an end are few: passed over here rather
        // than by a test of every pair.
        if (outer.lo == inner.lo || outer.hi == inner.hi) continue;
        const unsigned paired = h->code;
        const Point &a = outer.he.first, &b = outer.he.second, &c = inner.he.first, &d = inner.he.second;
        bool met = true;
        if (paired == kByBoxes) {
            met = meets(outer.he, outer.box, inner.he, inner.box, true);
        } else if (kQuadAnswers.of[paired] == 2) {
            const unsigned code = kQuadAnswers.code[paired], pos = code & 15, neg = code >> 4;
            met = slantedMeetNear<int64_t>(a, b, c, d, int(neg & 1) - int(pos & 1),
                                           int((pos >> 1) & 1) - int((neg >> 1) & 1));
        } else if (kQuadAnswers.of[paired] == 3) {
            met = crossesLine<int64_t>(a, b, c, d);
        }
        if (met) takeCrossing(w, points, bands, k, outer, inner);
    }
}

// crossBand<true> with the four turns of a pair worked out at once: of a
// about the line of c - d, negated, of b about it, and of c and d about
// that of a - b, each the product of 32-bit differences (the whole set's
// box is narrow) in 64 bits. (The turn c -> d -> b is also that of b about
// d along d - c, so that the inner edge gives c to the first lane of each
// half and d to the second as they lie in it; b's is taken along c - d,
// which negates it, so that one subtraction gives both steps.)
// The pairs of an outer edge that may meet are noted first and settled
// after: the pair loop then calls nothing, and keeps what it reads of the
// outer edge in registers.
__attribute__((target("avx2"), noinline)) void crossBandQuad(WholeScratch &w, std::vector<EdgePoints> &points,
                                                            const EdgeBands &bands, uint32_t k) {
    using Near = WholeScratch::Near;
    using Hit = WholeScratch::Hit;
    nearOfBand(w, bands, k);
    const Near *const all = w.near.data(), *freshAfter = w.freshNear.data();
    sizedAnew(w.hits, w.near.size() - 1);
    Hit *const hits = w.hits.data();
    for (const Near *o = all, *const allEnd = all + w.near.size() - 1; o != allEnd; ++o) {
        const ReadyEdge &outer = *o->e;
        while (freshAfter->e <= o->e) ++freshAfter;
        const bool own = outer.first == k;
        const Near *in = own ? o + 1 : freshAfter;
        const int he1MaxX = outer.he.second.x();
        if (in->x0 >= he1MaxX) continue;
        const int x0 = outer.box.x0, y0 = outer.box.y0, y1 = outer.box.y1;
        const QuadSigns signs(outer);
        Hit *hit = hits;
        for (; in->x0 < he1MaxX; ++in) {
            if (in->y1 < y0 || in->y0 > y1) continue;
            const ReadyEdge &inner = *in->e;
            if (!(x0 < inner.box.x1 && y0 < inner.box.y1 && y1 > inner.box.y0)) {
                *hit++ = {in->e, kByBoxes};
                continue;
            }
            const unsigned paired = signs(inner);
            // (Written whatever the answer: the pair loop then keeps the
            // signs in a register.)
            *hit = {in->e, paired};
            if (kQuadAnswers.of[paired] != 0) ++hit;
        }
        settleHits(w, points, bands, k, outer, hits, hit);
    }
}

// The fields of a band's edges that crossBandEight reads eight edges a
// step, each a run of the band's edges and kLanesPast more: an edge's
// lowest and highest x, its first end's y and its step in y to its other
// end (its first end's x is its lowest), and whether it is new to the band
// (all bits set). (Runs 0, 1, 2, 4 and 8 from the first: each read at the
// first's place and its stride times a scale, which addresses take.)
enum LaneField : size_t { kLaneX0 = 0, kLaneX1 = 1, kLaneCY = 2, kLaneDY = 4, kLaneFresh = 8, kLaneRuns = 9 };
// A step reads up to seven edges past the last it looks at: the band's last
// is followed by edges at the highest x, past every outer edge's reach.
constexpr size_t kLanesPast = 8;

// crossBandQuad where the set's box spans less than 2^15 units each way, so
// that every turn of its points fits in 32 bits: the turns of eight pairs a
// step, with their spans of y and boxes, from the band's edges laid out
// field by field. Pairs apart in y, or which QuadAnswers says miss by the
// first two turns or by the other two where the first are not zero, end
// there (the most); the others take crossBandQuad's steps. An edge in an
// earlier band too pairs with the edges new here only.
__attribute__((target("avx2"), noinline)) void crossBandEight(WholeScratch &w, std::vector<EdgePoints> &points,
                                                             const EdgeBands &bands, uint32_t k) {
    using Hit = WholeScratch::Hit;
    const uint32_t *const begin = bands.index.data() + bands.at[k], *const end = bands.index.data() + bands.at[k + 1];
    const ReadyEdge *const edges = w.edges.data();
    const size_t count = size_t(end - begin), stride = count + kLanesPast;
    if (count < 2) return;
    sizedAnew(w.laneEdges, count);
    sizedAnew(w.lanes, kLaneRuns * stride);
    const ReadyEdge **const laneEdges = w.laneEdges.data();
    int32_t *const lanes = w.lanes.data();
    for (size_t j = 0; j < count; ++j) {
        const ReadyEdge &e = edges[begin[j]];
        laneEdges[j] = &e;
        lanes[kLaneX0 * stride + j] = e.box.x0;
        lanes[kLaneX1 * stride + j] = e.box.x1;
        lanes[kLaneCY * stride + j] = e.he.first.y();
        lanes[kLaneDY * stride + j] = int32_t(uint32_t(e.he.second.y()) - uint32_t(e.he.first.y()));
        lanes[kLaneFresh * stride + j] = -int32_t(e.first == k);
    }
    for (const size_t f : {kLaneX0, kLaneX1, kLaneCY, kLaneDY, kLaneFresh})
        std::fill(lanes + f * stride + count, lanes + (f + 1) * stride, f == kLaneX0 ? INT_MAX : 0);
    sizedAnew(w.hits, count);
    Hit *const hits = w.hits.data();
    auto mask = [](__m256i v) __attribute__((target("avx2"), always_inline)) {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    };
    const __m256i zero = _mm256_setzero_si256();
    for (size_t o = 0; o + 1 < count; ++o) {
        const ReadyEdge &outer = *laneEdges[o];
        const int he1MaxX = outer.he.second.x();
        if (lanes[kLaneX0 * stride + o + 1] >= he1MaxX) continue;
        const bool own = outer.first == k;
        // Outer from its first end a (its lowest x): its step to b, and its
        // span of y.
        const __m256i ax = _mm256_set1_epi32(outer.he.first.x()), ay = _mm256_set1_epi32(outer.he.first.y());
        const int stepY = outer.he.second.y() - outer.he.first.y();
        const __m256i maxX = _mm256_set1_epi32(he1MaxX);
        const __m256i odx = _mm256_set1_epi32(he1MaxX - outer.he.first.x()), ody = _mm256_set1_epi32(stepY);
        const __m256i lowY = _mm256_set1_epi32(std::min(stepY, 0)), highY = _mm256_set1_epi32(std::max(stepY, 0));
        const QuadSigns signs(outer);
        Hit *hit = hits;
        for (size_t j = o + 1;; j += 8) {
            const int32_t *const at = lanes + j;
            auto field = [at, stride](LaneField f) __attribute__((target("avx2"), always_inline)) {
                return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + f * stride));
            };
            // The edges up to the first past outer's reach (their x rising,
            // the rest lie past it too, the band's last followed by edges at
            // the highest x), of those new to the band where outer is not.
            const __m256i x0 = field(kLaneX0);
            unsigned live = mask(_mm256_cmpgt_epi32(maxX, x0));
            const unsigned past = ~live & 0xffu;
            const bool last = past != 0;
            live &= (past & (0u - past)) - 1u;
            if (!own) live &= mask(field(kLaneFresh));
            if (live != 0) {
                // The inner edges from a: their first ends c.
                const __m256i cx = _mm256_sub_epi32(x0, ax), x1 = _mm256_sub_epi32(field(kLaneX1), ax);
                const __m256i cy = _mm256_sub_epi32(field(kLaneCY), ay), dy = field(kLaneDY);
                const __m256i dx = _mm256_sub_epi32(x1, cx), ey = _mm256_add_epi32(cy, dy);
                const __m256i y0 = _mm256_min_epi32(cy, ey), y1 = _mm256_max_epi32(cy, ey);
                const __m256i apart = _mm256_or_si256(_mm256_cmpgt_epi32(lowY, y1), _mm256_cmpgt_epi32(y0, highY));
                const __m256i area = _mm256_and_si256(_mm256_cmpgt_epi32(x1, zero),
                                                      _mm256_and_si256(_mm256_cmpgt_epi32(y1, lowY),
                                                                       _mm256_cmpgt_epi32(highY, y0)));
                // The turns of a and b about the inner edge's line (d - c
                // crossed with a - c), and of c and d about outer's: each
                // product and each turn below 2^31 in size (on the way
                // modulo 2^32, exact at the end), b's and d's from a's and
                // c's by the cross product of the two edges' steps.
                const __m256i ta = _mm256_sub_epi32(_mm256_mullo_epi32(dy, cx), _mm256_mullo_epi32(dx, cy));
                const __m256i tc = _mm256_sub_epi32(_mm256_mullo_epi32(odx, cy), _mm256_mullo_epi32(ody, cx));
                const __m256i steps = _mm256_sub_epi32(_mm256_mullo_epi32(dx, ody), _mm256_mullo_epi32(dy, odx));
                const __m256i tb = _mm256_add_epi32(ta, steps), td = _mm256_sub_epi32(tc, steps);
                // (Both above zero, or both below.)
                auto oneSide = [&](__m256i u, __m256i v) __attribute__((target("avx2"), always_inline)) {
                    return _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(u, v), zero),
                                           _mm256_cmpgt_epi32(zero, _mm256_max_epi32(u, v)));
                };
                const __m256i abOff = _mm256_or_si256(_mm256_cmpeq_epi32(ta, zero), _mm256_cmpeq_epi32(tb, zero));
                const __m256i miss =
                    _mm256_or_si256(oneSide(ta, tb), _mm256_andnot_si256(abOff, oneSide(tc, td)));
                const unsigned byArea = mask(area);
                for (unsigned look = live & ~mask(_mm256_or_si256(apart, _mm256_and_si256(area, miss))); look != 0;
                     look &= look - 1) {
                    const unsigned lane = unsigned(__builtin_ctz(look));
                    const ReadyEdge *const inner = laneEdges[j + lane];
                    if (!(byArea >> lane & 1)) {
                        *hit++ = {inner, kByBoxes};
                        continue;
                    }
                    const unsigned paired = signs(*inner);
                    *hit = {inner, paired};
                    hit += kQuadAnswers.of[paired] != 0;
                }
            }
            if (last) break;
        }
        settleHits(w, points, bands, k, outer, hits, hit);
    }
}
#endif

// The key after every point's: it ends a band's keys, so that the walks of
// them stop at a key beyond their last one without a test of the end too,
// four times, so that the walks four a step read four keys on from any
// key before it.
constexpr uint64_t kPastKeys = ~uint64_t(0);
constexpr size_t kPastCount = 4;

// The keys of two rising lists of ends and of the rising crossings c
// (at least one, followed by kPastKeys, which no end passes), each once,
// written at out: gives the end of what it wrote. In one pass, where the
// ends merged first were written and read again: the crossings below each
// end go in before it, and while ends are left, the crossings' end needs
// no test.
uint64_t *mergeUniqueWithCrossings(const uint64_t *i, const uint64_t *const iEnd, const uint64_t *j,
                                   const uint64_t *const jEnd, const uint64_t *c, const uint64_t *const cEnd,
                                   uint64_t *const out) {
    uint64_t *o = out;
    // The least of all written first, apart (its list brings it again, and
    // it is passed over there): each after it is then only compared with
    // the one before.
    uint64_t least = *c;
    if (i != iEnd) least = std::min(least, *i);
    if (j != jEnd) least = std::min(least, *j);
    *o++ = least;
    auto put = [&](uint64_t v) {
        if (o[-1] != v) *o++ = v;
    };
    auto withCrossingsBelow = [&](uint64_t v) {
        for (; *c < v; ++c) put(*c);
        put(v);
    };
    while (i != iEnd && j != jEnd) withCrossingsBelow(*i <= *j ? *i++ : *j++);
    for (; i != iEnd; ++i) withCrossingsBelow(*i);
    for (; j != jEnd; ++j) withCrossingsBelow(*j);
    for (; c != cEnd; ++c) put(*c);
    return o;
}

// Room for n words in a buffer whose words are written anew before they
// are read: only growing, and then not copied.
void roomFor(UnsetVector<uint64_t> &words, size_t n) {
    if (words.size() >= n) return;
    words.clear();
    words.resize(n);
}

// The points of band k, each once and in order (keys): the ends of edges
// and the crossings that lie in its span of y, followed by kPastCount of
// kPastKeys.
__attribute__((noinline)) void pointsOfBand(WholeScratch &w, uint32_t k) {
    // The lower ends come in order, the upper ones nearly.
    uint64_t *const lo = w.ends.data() + w.loAt[k], *const hi = w.ends.data() + w.hiAt[k];
    uint64_t *const hiEnd = w.ends.data() + w.loAt[k + 1];
    sortNearlySorted(hi, hiEnd);
    // The band's crossings from its list, with room for all the scan's and
    // the key past them: written by a pointer, where growing them one by one
    // had the list's end stored at each. (The room only grows, band after
    // band: cut to each band's count, it was set up again for the next.)
    roomFor(w.crossings, w.pending.size() + 1);
    uint64_t *const cross = w.crossings.data();
    size_t crossings = 0;
    {
        const std::pair<uint32_t, uint64_t> *const pending = w.pending.data();
        uint64_t *c = cross;
        for (uint32_t i = w.lastPending[k]; i != kNoBand; i = pending[i].first) *c++ = pending[i].second;
        crossings = size_t(c - cross);
    }
    const size_t room = size_t(hiEnd - lo) + crossings;
    roomFor(w.keys, room + kPastCount);
    // (The keys past the last written in the room left for them, their
    // count kept apart: the room only grows.)
    auto endAt = [&](uint64_t *end) {
        std::fill(end, end + kPastCount, kPastKeys);
        w.keyCount = size_t(end + kPastCount - w.keys.data());
    };
    if (crossings == 0) {
        endAt(mergeUniqueInto(lo, hi, hi, hiEnd, w.keys.data()));
        return;
    }
    sortByKeyLikeStd(cross, cross + crossings, [](uint64_t key) { return key; });
    cross[crossings] = kPastKeys;
    endAt(mergeUniqueWithCrossings(lo, hi, hi, hiEnd, cross, cross + crossings, w.keys.data()));
}

// The length in x from which an edge's points in a band are looked for
// where it runs in the band only.
constexpr int64_t kLongInX = 32;

// The least and the most x, rounded down and up, of the slanted edge e
// (its lesser end first, its box narrow) between y0 and y1 within its span
// of y.
void xRunOf(const HalfEdge &e, int64_t y0, int64_t y1, int64_t &x0, int64_t &x1) {
    const int64_t ax = e.first.x(), ay = e.first.y();
    const int64_t dx = int64_t(e.second.x()) - ax, dy = int64_t(e.second.y()) - ay;
    // x = ax + (y - ay) dx / dy, rising with y where the edge rises.
    const int64_t lowY = dy > 0 ? y0 : y1, highY = dy > 0 ? y1 : y0;
    x0 = ax + floorDiv((lowY - ay) * dx, dy);
    x1 = ax - floorDiv(-(highY - ay) * dx, dy);
}

#ifdef DRVX_CLIP2_QUAD_LANES
// For each mask of four word lanes, the order of 32-bit lanes that packs
// the words of its lanes to the front, keeping their order.
struct PackLanes {
    alignas(32) int32_t of[16][8];
    constexpr PackLanes() : of() {
        for (unsigned mask = 0; mask < 16; ++mask) {
            unsigned n = 0;
            for (unsigned lane = 0; lane < 4; ++lane)
                if (mask >> lane & 1) {
                    of[mask][2 * n] = int32_t(2 * lane);
                    of[mask][2 * n + 1] = int32_t(2 * lane + 1);
                    ++n;
                }
        }
    }
};
constexpr PackLanes kPackLanes{};

// The words of k's lanes in mask, packed to the front in their order.
__attribute__((target("avx2"), always_inline)) inline __m256i packedLanes(__m256i k, unsigned mask) {
    return _mm256_permutevar8x32_epi32(k, _mm256_load_si256(reinterpret_cast<const __m256i *>(kPackLanes.of[mask])));
}

// The keys from it on below hi, four a step while four more lie below it
// (the keys end in four past any hi), whose low half (their y) is row:
// written at out, left past them. Gives where the four-step ends (the
// rest, fewer than four keys, left to the caller).
__attribute__((target("avx2"), noinline)) const uint64_t *takeRowWide(const uint64_t *it, uint64_t hi, uint32_t row,
                                                                     uint64_t *&out) {
    const __m256i lowHalf = _mm256_set1_epi64x(0xffffffff), rowV = _mm256_set1_epi64x(row);
    uint64_t *o = out;
    for (; it[3] < hi; it += 4) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(it));
        const unsigned take = unsigned(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(k, lowHalf), rowV))));
        if (take == 0) continue;
        // (Packed in one store: out has room for a whole step.)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), packedLanes(k, take));
        o += __builtin_popcount(take);
    }
    out = o;
    return it;
}
#endif

#ifdef DRVX_CLIP2_QUAD_LANES
// The keys from it on up to last, four a step (the keys end in four past
// any last, which the last step reads and leaves): the points of the box
// of the slanted edge e (y within ylo .. ylo + yspan, as in the keys),
// below its highest y and left of its highest x and past its lower end,
// that it passes through are written at out,
// left past them. For a narrow edge, its lesser end first (so that its step
// in x is not negative), whose x and y differences from its first end fit
// 32 bits, as those of the points of its box do: slantedInBox in the lanes.
__attribute__((target("avx2"))) void takeKeysWide(const ReadyEdge &e, const uint64_t *it, uint64_t last, uint32_t ylo,
                                                  uint32_t yspan, uint64_t *&out) {
    const Point &a = e.he.first, &b = e.he.second;
    const int64_t stepX = int64_t(b.x()) - a.x(), stepY = int64_t(b.y()) - a.y();
    // The range of the turns at a square's corners about its lowest (see
    // SquareTest).
    const int64_t low = std::min<int64_t>(0, -stepY), high = stepX + std::max<int64_t>(0, -stepY);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i yloV = _mm256_set1_epi64x(ylo), spanV = _mm256_set1_epi64x(yspan);
    // (A word's low half by a blend with zero, not a mask: a constant the
    // less held in a register.)
    auto lowHalf = [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
        return _mm256_blend_epi32(v, zero, 0xaa);
    };
    // The turn at a key's point, at = dx (y - ay) - dy (x - ax): the key's
    // low half is y + 2^31, unsigned, times dx (not negative) less the same
    // of ay, and its high half x + 2^31, of which ax's is taken in 32 bits
    // (the difference fits them within the box). Taken modulo 2^64 all
    // through: at itself is exact within the box.
    const __m256i axKey = _mm256_set1_epi64x(int64_t(uint32_t(a.x()) ^ 0x80000000u));
    const __m256i dx = _mm256_set1_epi64x(stepX), dy = _mm256_set1_epi64x(stepY);
    const uint64_t ayTurn = uint64_t(stepX) * (uint64_t(uint32_t(a.y()) ^ 0x80000000u));
    const __m256i ayTurnV = _mm256_set1_epi64x(int64_t(ayTurn));
    // Near the line (slantedInBox) where -high <= at <= -low: at + high,
    // unsigned, at most high - low; compared signed with 2^63 added.
    const __m256i shiftV = _mm256_set1_epi64x(int64_t(uint64_t(high) - ayTurn + (uint64_t(1) << 63)));
    const __m256i rangeV = _mm256_set1_epi64x(int64_t((uint64_t(high) - uint64_t(low)) ^ (uint64_t(1) << 63)));
    // slantedThroughSquare's steps for the points near the line, in every
    // lane: the bounds of its tests along the diagonals, none where the
    // edge's ends have one value (nothing then lies between), those of the
    // second for y + x + 2^32 of the keys' halves.
    const int64_t u1 = int64_t(a.y()) - a.x(), v1 = int64_t(b.y()) - b.x();
    const int64_t u2 = int64_t(a.y()) + a.x(), v2 = int64_t(b.y()) + b.x();
    const int64_t lift = (int64_t(1) << 32) - 1;
    // (The lower bounds less one, so that every compare has its bound
    // second, where it is read from memory when not held in a register.)
    const __m256i below1 = _mm256_set1_epi64x(u1 != v1 ? std::min(u1, v1) - 1 : INT64_MAX);
    const __m256i hi1 = _mm256_set1_epi64x(u1 != v1 ? std::max(u1, v1) : INT64_MIN);
    const __m256i below2 = _mm256_set1_epi64x(u2 != v2 ? std::min(u2, v2) + lift - 1 : INT64_MAX);
    const __m256i hi2 = _mm256_set1_epi64x(u2 != v2 ? std::max(u2, v2) + lift : INT64_MIN);
    // The keys of a step that pass the test, of those given.
    auto through = [&](__m256i k, unsigned given) __attribute__((target("avx2"), always_inline)) {
        const __m256i yRel = lowHalf(_mm256_sub_epi64(k, yloV));
        const __m256i kx = _mm256_srli_epi64(k, 32), px = _mm256_sub_epi32(kx, axKey);
        const __m256i turn = _mm256_sub_epi64(_mm256_mul_epu32(dx, k), _mm256_mul_epi32(dy, px));
        const __m256i far = _mm256_cmpgt_epi64(_mm256_add_epi64(turn, shiftV), rangeV);
        const __m256i skip = _mm256_or_si256(_mm256_cmpgt_epi64(yRel, spanV), far);
        // (The lanes not given only in the last step: the others' mask
        // then costs nothing.)
        unsigned look = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(skip))) ^ 0xfu;
        if (given != 0xfu) look &= given;
        if (look == 0) return 0u;
        // On the edge; else a diagonal of the square crosses the edge (none
        // lies on the box's highest x or y).
        const __m256i at = _mm256_sub_epi64(turn, ayTurnV);
        const __m256i on = _mm256_cmpeq_epi64(at, zero);
        const __m256i ky = lowHalf(k);
        const __m256i t1 = _mm256_sub_epi64(ky, kx), t2 = _mm256_add_epi64(ky, kx);
        const __m256i at01 = _mm256_add_epi64(at, dx), at10 = _mm256_sub_epi64(at, dy);
        // (From at01: a constant the less held in a register.)
        const __m256i at11 = _mm256_sub_epi64(at01, dy);
        const __m256i turns11 = _mm256_castpd_si256(_mm256_blendv_pd(
            _mm256_castsi256_pd(_mm256_cmpgt_epi64(at11, zero)), _mm256_castsi256_pd(_mm256_cmpgt_epi64(zero, at11)),
            _mm256_castsi256_pd(_mm256_cmpgt_epi64(at, zero))));
        const __m256i cross1 =
            _mm256_andnot_si256(_mm256_cmpgt_epi64(t1, hi1), _mm256_and_si256(_mm256_cmpgt_epi64(t1, below1), turns11));
        // (Of opposite signs, neither zero: their bits differ in sign.)
        const __m256i turns2 =
            _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi64(at01, zero), _mm256_cmpeq_epi64(at10, zero)),
                                _mm256_cmpgt_epi64(zero, _mm256_xor_si256(at01, at10)));
        const __m256i cross2 =
            _mm256_andnot_si256(_mm256_cmpgt_epi64(t2, hi2), _mm256_and_si256(_mm256_cmpgt_epi64(t2, below2), turns2));
        const __m256i cross = _mm256_or_si256(cross1, cross2);
        const __m256i in = _mm256_or_si256(on, cross);
        return look & unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(in)));
    };
    uint64_t *o = out;
    // (The keys of a step that pass written four at once, packed to the
    // front: out has room for a whole step past those taken before it, as
    // it has for all the keys walked.)
    for (; it[3] <= last; it += 4) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(it));
        const unsigned take = through(k, 0xfu);
        if (take == 0) continue;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), packedLanes(k, take));
        o += __builtin_popcount(take);
    }
    // The last few: those up to last, the keys rising.
    unsigned upTo = 0;
    while (upTo < 3 && it[upTo] <= last) ++upTo;
    // (None left, a step in four: no test.)
    if (upTo != 0) {
        for (unsigned take = through(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(it)), (1u << upTo) - 1);
             take != 0; take &= take - 1)
            *o++ = it[__builtin_ctz(take)];
    }
    out = o;
}
#endif

// Every edge of band k takes, of the band's points other than its ends,
// those whose unit square it passes through: mostly none or one, put in
// where it belongs; several, found rising, are put in together. (Narrow
// where the set's box is: the steps of each made apart at compile time.)
template <bool narrow>
__attribute__((noinline)) void squaresOfBand(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands,
                                             uint32_t k) {
    // (The walks stop at the key past the last.)
    const uint64_t *finger = w.keys.data(), *const end = finger + w.keyCount - kPastCount;
    roomFor(w.through, w.keyCount);
    uint64_t *const through = w.through.data();
    auto take = [&](EdgePoints &to, const uint64_t *taken) {
        if (taken == through + 1)
            addPoint(to, keyWord(*through));
        else if (taken != through)
            to.mergeKeys(through, size_t(taken - through));
    };
    // The span of y of the band's points.
    const size_t m = bands.minY.size();
    const int bandLow = k == 0 ? INT_MIN : bands.minY[k];
    const int bandHigh = k + 1 < m ? bands.minY[k + 1] - 1 : INT_MAX;
#ifdef DRVX_CLIP2_QUAD_LANES
    const bool wide = wideIntegerLanes();
#endif
    // (Read once: the points written on the way could be the lists for all
    // the compiler knows.)
    const ReadyEdge *const edges = w.edges.data();
    for (const uint32_t *j = bands.index.data() + bands.at[k], *const jEnd = bands.index.data() + bands.at[k + 1];
         j != jEnd; ++j) {
        const ReadyEdge &e = edges[*j];
        const uint64_t from = firstKeyAtX(e.box.x0), to = firstKeyAtX(e.box.x1) | 0xffffffffu;
        const uint32_t ylo = uint32_t(e.box.y0) ^ 0x80000000u, yspan = uint32_t(e.box.y1 - int64_t(e.box.y0));
        while (*finger < from) ++finger;
        if (finger == end) break;
        if (*finger > to) continue;
        if (e.he.first.x() == e.he.second.x() || e.he.first.y() == e.he.second.y()) {
            // The keys of its box but its ends lie strictly between them:
            // all of a vertical edge's, and of a horizontal edge's, those
            // of its y (most of those between lie above or below it). (A
            // single point's walk stops short of kPastKeys too.)
            const uint64_t *it = finger;
            for (const uint64_t lo = std::min(e.lo, kPastKeys - 1); *it <= lo;) ++it;
            uint64_t *taken = through;
#ifdef DRVX_CLIP2_QUAD_LANES
            // A horizontal edge passes over many columns of keys, nearly
            // all above or below it: four a step where it spans some.
            if (wide && e.box.y0 == e.box.y1 && e.hi - *it >= (uint64_t(8) << 32))
                it = takeRowWide(it, e.hi, ylo, taken);
#endif
            for (const uint64_t hi = e.hi; *it < hi; ++it) {
                const uint64_t key = *it;
                *taken = key;
                taken += uint32_t(key) - ylo <= yspan;
            }
            take(points[size_t(e.id)], taken);
        } else {
            const uint64_t *it = finger;
            uint64_t last = to;
            // An edge reaching beyond the band passes through the squares
            // of the band's points only where its part in the band (and a
            // unit above) runs: its x there, a unit to the left included.
            // Worth working out for edges long in x only.
            const bool narrowEdge = narrow || narrowBox(e.box);
            if (int64_t(e.box.x1) - e.box.x0 >= kLongInX && narrowEdge && (e.box.y0 < bandLow || e.box.y1 > bandHigh)) {
                const int64_t y0 = std::max<int64_t>(e.box.y0, bandLow);
                const int64_t y1 = std::min<int64_t>(e.box.y1, int64_t(bandHigh) + 1);
                int64_t x0, x1;
                xRunOf(e.he, y0, y1, x0, x1);
                const uint64_t clipFrom = firstKeyAtX(int(std::max<int64_t>(x0 - 1, e.box.x0)));
                last = firstKeyAtX(int(std::min<int64_t>(x1, e.box.x1))) | 0xffffffffu;
                while (*it < clipFrom) ++it;
            }
            // A slanted edge takes no square of its box's highest x or y
            // but where the point lies on it, which only its ends there
            // do: the walks stop short of that x (and so of its upper end
            // and of kPastKeys) and pass over that y.
            last = std::min(last, firstKeyAtX(e.box.x1) - 1);
            const uint32_t belowTop = yspan - 1;
            // Most edges have no point of their box but their ends here:
            // the test is made ready at the first other. (Those after it
            // lie past the lower end, or it below the keys' span of y.)
            for (; *it <= last; ++it) {
                const uint64_t key = *it;
                if (uint32_t(key) - ylo <= belowTop && key != e.lo) break;
            }
            if (*it > last) continue;
            uint64_t *taken = through;
#ifdef DRVX_CLIP2_QUAD_LANES
            // Four a step pays where the keys left reach over some columns
            // of x; over fewer, the step's setting up costs more than it saves.
            if (wide && narrowEdge && last - *it >= (uint64_t(4) << 32)) {
                takeKeysWide(e, it, last, ylo, belowTop, taken);
                take(points[size_t(e.id)], taken);
                continue;
            }
#endif
            const SquareTest test(e.he, e.box, narrowEdge);
            for (; *it <= last; ++it) {
                const uint64_t key = *it;
                if (uint32_t(key) - ylo > belowTop) continue;
                if (test.slantedInBox(keyPoint(key))) *taken++ = key;
            }
            take(points[size_t(e.id)], taken);
        }
    }
}

}  // namespace

namespace scandetail {

// The scan of all bands at once, for bands as the library cuts them and
// edges in the library's order with no points yet (see scanBands), in the
// bands given.
void scanInBandsGiven(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands, EndsSeen &table,
                      const Gathered &g) {
    const size_t n = w.edges.size(), m = bands.minY.size();
    const int *const minY = bands.minY.data();
    // The ends of the edges by band, the lower ones first.
    w.loBand.resize(n);
    w.hiBand.resize(n);
    w.loAt.assign(m + 1, 0);
    w.hiAt.assign(m + 1, 0);
    // (Read once: the lists written could be one another for all the
    // compiler knows.)
    ReadyEdge *const edges = w.edges.data();
    const uint32_t *const first = w.first.data(), *const last = w.last.data();
    uint32_t *const loBand = w.loBand.data(), *const hiBand = w.hiBand.data();
    uint32_t *const loCount = w.loAt.data() + 1, *const hiCount = w.hiAt.data() + 1;
    // Most upper ends are the lower end of another edge too, in the same
    // band (that of their y), or the upper end of an edge before: only the
    // others are listed, where sorting them all, taken in the order of the
    // lower ends, moved many (hiBand kNoBand for those left out). The
    // lower ends are in the table (readyEdges). (Held here: the lists written
    // could be the table for all the compiler knows.)
    EndsSeen seen = table;
    for (size_t i = 0; i < n; ++i) {
        ReadyEdge &e = edges[i];
        // (Its ends are in its points already: see readyEdges.)
        const uint32_t f = first[i], l = last[i];
        // Its pairs are looked at in the first band where it lies at or
        // above the start.
        e.first = e.box.y0 >= minY[f] ? f : kNoBand;
        e.last = l;
        const uint32_t lo = bandAt(minY, f, l, e.he.first.y());
        loBand[i] = lo;
        ++loCount[lo];
        if (seen.seenOrPut(e.hi)) {
            hiBand[i] = kNoBand;
            continue;
        }
        const uint32_t hi = bandAt(minY, f, l, e.he.second.y());
        hiBand[i] = hi;
        ++hiCount[hi];
    }
    // Band k's lower ends at loAt[k] .. hiAt[k], its upper ones listed at
    // hiAt[k] .. loAt[k + 1], one after the other in ends.
    uint32_t at = 0;
    for (size_t k = 0; k < m; ++k) {
        const uint32_t los = w.loAt[k + 1], his = w.hiAt[k + 1];
        w.loAt[k] = at;
        w.hiAt[k] = at + los;
        at += los + his;
    }
    w.loAt[m] = w.hiAt[m] = at;
    w.ends.resize(at);
    uint64_t *const ends = w.ends.data();
    // (Both ends of each edge in one pass.)
    w.fill.resize(2 * m);
    uint32_t *const fillLo = w.fill.data(), *const fillHi = fillLo + m;
    std::copy(w.loAt.begin(), w.loAt.end() - 1, fillLo);
    std::copy(w.hiAt.begin(), w.hiAt.end() - 1, fillHi);
    for (size_t i = 0; i < n; ++i) {
        ends[fillLo[loBand[i]]++] = edges[i].lo;
        if (hiBand[i] != kNoBand) ends[fillHi[hiBand[i]]++] = edges[i].hi;
    }
    // Turns of points within a unit of all edges fit in 64 bits.
    const bool narrow = n != 0 && narrowBox(g.all);
#ifdef DRVX_CLIP2_QUAD_LANES
    const bool quad = narrow && wideIntegerLanes();
    // (Coordinate differences within the set then lie below 2^15.)
    const bool tiny = n != 0 && int64_t(g.all.x1) - g.all.x0 < (int64_t(1) << 15) &&
                      int64_t(g.all.y1) - g.all.y0 < (int64_t(1) << 15);
#else
    constexpr bool quad = false, tiny = false;
#endif
    w.pending.clear();
    w.lastPending.assign(m, kNoBand);
    // (Room for a crossing in eight edges, at once: a ring's buffers are
    // seldom kept, and grown step by step they are copied a dozen times.)
    w.pending.reserve(n / 8);
    for (uint32_t k = 0; k < m; ++k) {
        if (quad && tiny)
            crossBandEight(w, points, bands, k);
        else if (quad)
            crossBandQuad(w, points, bands, k);
        else if (narrow)
            crossBand<true>(w, points, bands, k);
        else
            crossBand<false>(w, points, bands, k);
        pointsOfBand(w, k);
        if (narrow)
            squaresOfBand<true>(w, points, bands, k);
        else
            squaresOfBand<false>(w, points, bands, k);
    }
}

}  // namespace scandetail

}  // namespace drvxclip2
