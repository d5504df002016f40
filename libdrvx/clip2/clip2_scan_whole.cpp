// The entry of the whole scans: the edges made ready once for all their
// bands (in the processor's lanes where it has them), the check that the
// bands given are those the library cuts, the bands cut from the
// library's starts (scanCutBands), and the choice between the scan in the
// library's bands and the scan in bands of its own.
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

namespace scandetail {

__attribute__((noinline)) WholeScratch &wholeScratch() {
    thread_local WholeScratch scratch;
    return scratch;
}

// Whether the bands are those of the library's divide and conquer for
// their lowest y values: rising lowest y values, and every edge in the
// bands from the one below the first start at or above its lowest y (the
// first band where there is none below) up to the last start at or below
// its highest y (the first band where there is none), listed once in each,
// rising. Gives each edge's first and last band.
bool bandsAsCut(WholeScratch &w, const EdgeBands &bands) {
    const size_t n = w.edges.size(), m = bands.minY.size();
    if (m == 0 || bands.at.size() != m + 1 || bands.at[0] != 0 || bands.at[m] != bands.index.size()) return false;
    // The starts, none below the first band and none past the last.
    w.starts.resize(m + 1);
    w.starts[0] = INT64_MIN;
    w.starts[m] = INT64_MAX;
    for (size_t k = 1; k < m; ++k) {
        if (bands.minY[k] <= bands.minY[k - 1]) return false;
        w.starts[k] = bands.minY[k];
    }
    w.first.assign(n, kNoBand);
    w.last.resize(n);
    uint32_t *const first = w.first.data(), *const last = w.last.data();
    const uint32_t *const index = bands.index.data();
    for (uint32_t k = 0; k < m; ++k) {
        if (bands.at[k + 1] < bands.at[k]) return false;
        // Rising: each above the one before, the first above none.
        uint32_t above = 0;
        for (const uint32_t *j = index + bands.at[k], *const end = index + bands.at[k + 1]; j != end; ++j) {
            const uint32_t i = *j;
            if (i >= n || i < above) return false;
            above = i + 1;
            if (first[i] == kNoBand)
                first[i] = k;
            else if (last[i] + 1 != k)
                return false;
            last[i] = k;
        }
    }
    const int64_t *const starts = w.starts.data();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t f = first[i], l = last[i];
        if (f == kNoBand) return false;
        const Box &b = w.edges[i].box;
        // The first band: the one below the first start at or above y0;
        // the last: the last start at or below y1.
        if (!(starts[f] < b.y0 && starts[f + 1] >= b.y0 && starts[l] <= b.y1 && starts[l + 1] > b.y1)) return false;
    }
    return true;
}

}  // namespace scandetail

namespace {

// Whether an edge made ready (its keys lo and hi, its index id) whose lower
// end is not above that of the one made ready before it comes after that
// one in the library's order: a seldom asked order of two edges from one
// lower end.
inline bool readyAfter(const ReadyEdge &before, uint64_t lo, uint64_t hi, int id) {
    return lo == before.lo && (before.hi < hi || (before.hi == hi && before.id < id));
}

// Notes the size of an edge's points in sizes, and where it has none puts
// in its ends (he, its lesser end first; same where they are one point),
// which it takes in every scan: its set is then touched once here, where
// the pass that makes the edges ready reads its size anyway, not again by
// the scan (the sets of a ring's edges, taken in the order of their ends,
// lie all over a buffer larger than the cache). A scan that goes on from
// sets of points puts in an edge's ends where they are not there already.
inline __attribute__((always_inline)) void takeEnds(EdgePoints &set, const HalfEdge &he, bool same, size_t &sizes) {
    const size_t size = set.size();
    sizes |= size;
    if (size == 0) set.setEnds(he, same);
}

#ifdef DRVX_CLIP2_QUAD_LANES
static_assert(offsetof(ReadyEdge, hi) == offsetof(ReadyEdge, lo) + 8 && offsetof(ReadyEdge, box) % 4 == 0 &&
                  offsetof(ReadyEdge, last) == offsetof(ReadyEdge, first) + 4,
              "a ready edge's keys lie side by side, and its bands");
static_assert(sizeof(ScanEdge) == 20 && offsetof(ScanEdge, second) == 16, "a scan edge is its ends, then its index");

// readyEdges' pass over the n edges at e, written at out: an edge's keys,
// its ends and its box each one step in the lanes of one word pair, where
// word by word they held more registers than there are (the sets of points
// were read from memory again for every edge). The box of all edges as the
// least and the most of each lane.
template <bool guessed>
__attribute__((target("avx2"))) bool readyEdgesWide(ReadyEdge *const out, const ScanEdge *e, const size_t n,
                                                    EdgePoints *const sets, int lowest, EndsSeen &table,
                                                    bool &inOrder, Gathered &g, const OwnGuess &guess,
                                                    uint32_t *const count) {
    const __m128i flip = _mm_set1_epi64x(int64_t(0x8000000080000000ull));
    // (The heights summed in the upper word.)
    __m128i least = _mm_set1_epi32(INT_MAX), most = _mm_set1_epi32(INT_MIN), heights = _mm_setzero_si128();
    size_t sizes = 0;
    bool rising = true;
    // (Held here: the edges written could be the table for all the compiler
    // knows.)
    EndsSeen seen = table;
    const __m128i lowYs = _mm_set1_epi32(int(uint32_t(guess.lowY))), beyond = _mm_set1_epi32(int(guess.bands));
    const __m128i shiftBy = _mm_cvtsi32_si128(guess.shift);
    // The lower end of the edge before; the first's is below none, and
    // tested.
    uint64_t lastLo = n != 0 ? ~std::min(wordKey(e->first.first), wordKey(e->first.second)) : 0;
    ReadyEdge *r = out;
    for (const ScanEdge *const eEnd = e + n; e != eEnd; ++e, ++r) {
        // The ends: xa, ya, xb, yb; their keys each end's word turned
        // half about.
        __m128i he = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e));
        __m128i keys = _mm_xor_si128(_mm_shuffle_epi32(he, _MM_SHUFFLE(2, 3, 0, 1)), flip);
        uint64_t lo = uint64_t(_mm_cvtsi128_si64(keys)), hi = uint64_t(_mm_extract_epi64(keys, 1));
        if (hi < lo) {
            std::swap(lo, hi);
            he = _mm_shuffle_epi32(he, _MM_SHUFFLE(1, 0, 3, 2));
            keys = _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2));
        }
        const int id = e->second;
        // The box: xa, xb and the least and the most y, from xa, xb, ya, yb
        // beside xa, xb, yb, ya.
        const __m128i ys = _mm_shuffle_epi32(he, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i sy = _mm_shuffle_epi32(he, _MM_SHUFFLE(1, 3, 2, 0));
        const __m128i box = _mm_blend_epi32(_mm_min_epi32(ys, sy), _mm_max_epi32(ys, sy), 0x8);
        char *const at = static_cast<char *>(static_cast<void *>(r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, lo)), keys);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, he)), he);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, box)), box);
        least = _mm_min_epi32(least, box);
        most = _mm_max_epi32(most, box);
        heights = _mm_add_epi64(heights, _mm_srli_epi64(_mm_sub_epi32(box, _mm_slli_epi64(box, 32)), 32));
        r->id = id;
        r->below = _mm_extract_epi32(box, 2) < lowest;
        if (guessed) {
            // The bands of y0 and y1 in their lanes: below the lowest, the
            // difference wraps to beyond the last, which the one past takes.
            // (In 32 bits, so wrapped from further away as well: the box of
            // all tells after whether any did.)
            const __m128i bands = _mm_min_epu32(_mm_srl_epi32(_mm_sub_epi32(box, lowYs), shiftBy), beyond);
            _mm_storeh_pi(reinterpret_cast<__m64 *>(at + offsetof(ReadyEdge, first)), _mm_castsi128_ps(bands));
            const uint32_t f = uint32_t(_mm_extract_epi32(bands, 2)), l = uint32_t(_mm_extract_epi32(bands, 3));
            ++count[f];
            // (Most lie in one band: no loop set up for them.)
            if (l != f)
                for (uint32_t k = f + 1; k <= l; ++k) ++count[k];
        }
        const bool testLo = lo != lastLo;
        r->testLo = testLo;
        // (Marked likely, as it is: so laid out, the put keeps the table's
        // hash shift in a register.)
        if (__builtin_expect(testLo, 1)) seen.put(lo);
        if (lo <= lastLo && r != out) rising &= readyAfter(r[-1], lo, hi, id);
        lastLo = lo;
        takeEnds(sets[size_t(id)], r->he, lo == hi, sizes);
    }
    g.all = {_mm_cvtsi128_si32(least), _mm_extract_epi32(most, 1), _mm_extract_epi32(least, 2),
             _mm_extract_epi32(most, 3)};
    g.heights = _mm_extract_epi64(heights, 1);
    // (The bands counted where every edge lies within them.)
    if (guessed && g.all.y0 >= guess.lowY &&
        int64_t(g.all.y1) - guess.lowY < int64_t(uint64_t(guess.bands) << guess.shift)) {
        g.bands = guess.bands;
        g.lowY = guess.lowY;
        g.shift = guess.shift;
    }
    inOrder = rising;
    return inOrder && sizes == 0;
}
#endif

}  // namespace

namespace scandetail {

// Makes the edges ready for a whole scan: whether they come in the
// library's order (inOrder) and have no points yet besides. What the scans
// ask of all edges is gathered on the way (g, seen; below: under lowest).
bool readyEdges(WholeScratch &w, std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, int lowest,
                EndsSeen &seen, bool &inOrder, Gathered &g, const OwnGuess *guess) {
    const size_t n = edges.size();
    // (Room for the two edges past the last that scanInOwnBands adds.)
    w.edges.reserve(n + 2);
    w.edges.resize(n);
    ReadyEdge *const out = w.edges.data();
#ifdef DRVX_CLIP2_QUAD_LANES
    if (wideIntegerLanes()) {
        if (guess == nullptr)
            return readyEdgesWide<false>(out, edges.data(), n, points.data(), lowest, seen, inOrder, g, {}, nullptr);
        // The own bands' counts, and one past the last for the edges beyond.
        w.at.assign(size_t(guess->bands) + 2, 0);
        return readyEdgesWide<true>(out, edges.data(), n, points.data(), lowest, seen, inOrder, g, *guess,
                                    w.at.data() + 1);
    }
#else
    (void)guess;
#endif
    Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    int64_t heights = 0;
    // Both tallied in the one pass that makes the edges ready: they nearly
    // always come in order with no points, and the answers count only at
    // the end.
    // (The sizes of the lists gathered in one word: none has a point where
    // it stays 0.)
    size_t sizes = 0;
    bool rising = true;
    // (The lower end of the edge before: the first's is below none.)
    uint64_t lastLo = 0;
    // (Read once: the edges written could be the lists for all the
    // compiler knows.)
    EdgePoints *const sets = points.data();
    // (Walked by pointers: a count besides would hold one more register.)
    ReadyEdge *r = out;
    for (const ScanEdge *ei = edges.data(), *const eEnd = ei + n; ei != eEnd; ++ei, ++r) {
        const ScanEdge &e = *ei;
        // The ends as words (x in the low half), swapped with their keys:
        // the whole step stays in whole-word registers.
        uint64_t u, v;
        std::memcpy(&u, &e.first.first, sizeof u);
        std::memcpy(&v, &e.first.second, sizeof v);
        uint64_t lo = wordKey(e.first.first), hi = wordKey(e.first.second);
        if (hi < lo) {
            std::swap(lo, hi);
            std::swap(u, v);
        }
        const int id = e.second;
        r->lo = lo;
        r->hi = hi;
        // The box as well, x0 and x1 (the lesser end's key is the lesser:
        // its x is not the greater) straight from the ends' low halves, then
        // y0 and y1 as one word.
        const uint64_t ay = u >> 32, by = v >> 32;
        const uint32_t x0 = uint32_t(u), x1 = uint32_t(v);
        const uint64_t ys = int(ay) < int(by) ? ay | by << 32 : by | ay << 32;
        char *const he = static_cast<char *>(static_cast<void *>(&r->he));
        std::memcpy(he, &u, sizeof u);
        std::memcpy(he + sizeof u, &v, sizeof v);
        char *const box = static_cast<char *>(static_cast<void *>(&r->box));
        std::memcpy(box, &x0, sizeof x0);
        std::memcpy(box + sizeof x0, &x1, sizeof x1);
        std::memcpy(box + 2 * sizeof x0, &ys, sizeof ys);
        r->id = id;
        widen(all, r->box);
        heights += int64_t(r->box.y1) - r->box.y0;
        r->below = r->box.y0 < lowest;
        // (The first's lower end is tested too.)
        r->testLo = lo != lastLo || r == out;
        if (r->testLo) seen.put(lo);
        // (Its bands and other flags are set by the scan that takes it.)
        takeEnds(sets[size_t(id)], r->he, lo == hi, sizes);
        // The order of two edges from one lower end, seldom asked, from the
        // one before as written.
        if (lo <= lastLo && r != out) rising &= readyAfter(r[-1], lo, hi, id);
        lastLo = lo;
    }
    g.all = all;
    g.heights = heights;
    inOrder = rising;
    return inOrder && sizes == 0;
}

}  // namespace scandetail

namespace {

// Each edge's first and last band where the library cuts its bands at minY
// (rising, at least two): the one below the first start at or above its
// lowest y (the first where there is none below) and the last whose start
// is at or below its highest y (the first where there is none), into
// w.first and w.last, and the number of edges of each band k into
// w.cut.at[k + 1]. Gives the number of bands of all edges together.
size_t binCut(WholeScratch &w, const std::vector<int> &minY) {
    const size_t n = w.edges.size(), m = minY.size();
    w.first.resize(n);
    w.last.resize(n);
    // The starts but the first (whose band holds what lies below it too):
    // the number of them below a y, from a table of the number below each
    // of a few times as many steps of y as there are starts; from there,
    // seldom a start or two on.
    const int *const starts = minY.data() + 1;
    const uint32_t count = uint32_t(m - 1);
    const int64_t lowS = starts[0], highS = starts[count - 1];
    int step = 0;
    while (((highS - lowS) >> step) >= int64_t(4 * m)) ++step;
    w.below.resize(size_t((highS - lowS) >> step) + 1);
    for (uint32_t t = 0, c = 0; t < w.below.size(); ++t) {
        const int64_t at = lowS + (int64_t(t) << step);
        while (c < count && starts[c] < at) ++c;
        w.below[t] = c;
    }
    const uint32_t *const below = w.below.data();
    w.cut.at.assign(m + 1, 0);
    uint32_t *const at = w.cut.at.data();
    size_t entries = 0;
    // (Read once: the bands written could be the edges for all the compiler
    // knows.)
    const ReadyEdge *const edges = w.edges.data();
    uint32_t *const first = w.first.data(), *const last = w.last.data();
    for (size_t i = 0; i < n; ++i) {
        const Box &b = edges[i].box;
        uint32_t f = 0;
        if (b.y0 > highS) {
            f = count;
        } else if (b.y0 > lowS) {
            f = below[size_t((int64_t(b.y0) - lowS) >> step)];
            while (starts[f] < b.y0) ++f;
        }
        // Edges are short: their last band is seldom more than a start on.
        uint32_t l = f;
        while (l < count && starts[l] <= b.y1) ++l;
        first[i] = f;
        last[i] = l;
        entries += size_t(l - f) + 1;
        ++at[f + 1];
        for (uint32_t k = f + 1; k <= l; ++k) ++at[k + 1];
    }
    return entries;
}

// The lists of the bands binCut gives, into w.cut (with minY).
void listCut(WholeScratch &w, const std::vector<int> &minY, size_t entries) {
    const size_t n = w.edges.size(), m = minY.size();
    EdgeBands &cut = w.cut;
    cut.minY.assign(minY.begin(), minY.end());
    const uint32_t *const first = w.first.data(), *const last = w.last.data();
    for (size_t k = 0; k < m; ++k) cut.at[k + 1] += cut.at[k];
    cut.index.resize(entries);
    w.fill.assign(cut.at.begin(), cut.at.end() - 1);
    uint32_t *const fill = w.fill.data(), *const index = cut.index.data();
    for (uint32_t i = 0; i < uint32_t(n); ++i) {
        const uint32_t f = first[i], l = last[i];
        index[fill[f]++] = i;
        // (Most lie in one band: no loop set up for them.)
        if (l != f)
            for (uint32_t k = f + 1; k <= l; ++k) index[fill[k]++] = i;
    }
}

// The edges a band of the scan in the bands given holds, about, by the
// counts of the clean's looping rings (see widerStarts; the more, as the
// pair loop of a small set passes over pairs apart in y eight a step).
constexpr size_t kEdgesPerBand = 448;

// The starts of wider bands than the library's minY for the scan in the
// bands given, of about kEdgesPerBand of the n edges each: every few of its
// starts, the first kept. The points do not depend on the bands (see
// scanBands); in wider bands an edge lies in fewer, and is set up fewer
// times for its pairs and points, where the few more pairs apart in y and
// points beyond its span of y that it then passes over cost less.
const std::vector<int> &widerStarts(WholeScratch &w, const std::vector<int> &minY) {
    const size_t m = minY.size(), step = kEdgesPerBand * m / std::max<size_t>(w.edges.size(), 1);
    if (step < 2) return minY;
    w.wider.clear();
    for (size_t k = 0; k < m; k += step) w.wider.push_back(minY[k]);
    return w.wider;
}

}  // namespace

void scanCutBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const std::vector<int> &minY) {
    const size_t n = edges.size(), m = minY.size();
    const bool fits = m != 0 && m < UINT32_MAX && n < UINT32_MAX;
    WholeScratch &w = wholeScratch();
    bool inOrder = false;
    // (The table of ends seen sized for the scan that takes them.)
    const bool own = fewPerBand(n, m);
    EndsSeen seen(w.slots, !fits ? 0 : own ? n : 2 * n);
    Gathered g;
    OwnGuess guess{0, -1, 0};
    if (fits && own && m > 1 && minY[m - 1] > minY[0]) {
        // Ten times as high as the starts lie apart: about the height
        // scanInOwnBands would choose from the edges' for the clean's rings
        // (their starts lie some times closer than their edges are high).
        const int64_t low = minY[0], high = minY[m - 1], apart = (high - low) / int64_t(m - 1);
        int shift = 0;
        while ((int64_t(1) << shift) < 10 * apart + 1) ++shift;
        while (((high - low) >> shift) > int64_t(2 * n)) ++shift;
        // (Their y taken in 32 bits from the lowest band's: all of them
        // within 2^32 of it.)
        const int64_t lowY = low - (int64_t(1) << shift), bands = ((high - lowY) >> shift) + 2;
        if (shift < 31 && (bands << shift) < (int64_t(1) << 32)) guess = {lowY, shift, uint32_t(bands)};
    }
    const bool whole =
        fits && readyEdges(w, points, edges, minY[0], seen, inOrder, g, guess.shift >= 0 ? &guess : nullptr);
    // The scan's own bands take the lowest start only: the points are those
    // of one band from there, as of the library's bands (see scanBands), so
    // whether the starts rise is not asked (the clean's rings of few edges
    // a band have thousands of starts).
    bool rising = fits;
    if (!(whole && own))
        for (size_t k = 1; rising && k < m; ++k) rising = minY[k - 1] < minY[k];
    if (!rising) {
        // Not bands the library cuts: the edges in one band.
        EdgeBands one{{0, uint32_t(n)}, {}, {m == 0 ? INT_MIN : minY[0]}};
        for (uint32_t i = 0; i < uint32_t(n); ++i) one.index.push_back(i);
        scanBands(points, edges, one);
        return;
    }
    if (whole && own) {
        // No lists of the bands' edges needed.
        scanInOwnBands(w, points, seen, g);
    } else {
        const std::vector<int> &starts = whole ? widerStarts(w, minY) : minY;
        size_t entries = n;
        if (starts.size() == 1) {
            w.first.assign(n, 0);
            w.last.assign(n, 0);
            w.cut.at.assign({0, uint32_t(n)});
        } else {
            entries = binCut(w, starts);
        }
        listCut(w, starts, entries);
        if (!whole) {
            // The scan band by band, from the library's bands.
            const EdgeBands cut = w.cut;
            scanBands(points, edges, cut);
            return;
        }
        scanInBandsGiven(w, points, w.cut, seen, g);
    }
    if (w.edges.capacity() > kKeptWhole) w = WholeScratch();
}

}  // namespace drvxclip2
