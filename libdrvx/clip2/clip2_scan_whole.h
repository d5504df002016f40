// What the band scan and the whole scans share: the edges made ready
// once for all their bands, the buffers a thread keeps between scans, the
// table of ends seen, and the steps of the whole scan that live in their
// own files: the edges made ready and the bands checked or cut
// (clip2_scan_whole.cpp), the scan in the library's bands
// (clip2_scan_given.cpp) and the scan in bands of its own
// (clip2_scan_own.cpp). scanBands (clip2_scan.cpp) and scanCutBands
// (clip2_scan_whole.cpp) choose between them.
#ifndef DRVX_CLIP2_SCAN_WHOLE_H
#define DRVX_CLIP2_SCAN_WHOLE_H

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "clip2_lanes.h"
#include "clip2_scan.h"
#include "clip2_scan_pairs.h"
#include "clip2_unset.h"

namespace drvxclip2 {
namespace scandetail {

// The most edges whose buffers a thread keeps after a band.
constexpr size_t kKeptEdges = 4096;

// An edge of a whole scan, made ready once for all its bands.
struct ReadyEdge {
    // Left unset until made ready: the buffer of a scan's edges, grown
    // again and again, need not zero its new ones each time.
    ReadyEdge() {}
    ReadyEdge(const ReadyEdge &o) { *this = o; }
    ReadyEdge &operator=(const ReadyEdge &o) {
        std::memcpy(static_cast<void *>(this), &o, sizeof *this);
        return *this;
    }
    uint64_t lo, hi;  // the keys of its ends
    union {
        HalfEdge he;  // its ends, lo first
    };
    Box box;
    int id;
    // In the scan's own bands, its first and last band; in the bands given,
    // first is the band where its pairs are looked for, or kNoBand, and last
    // its last band.
    uint32_t first, last;
    // Whether it reaches below the lowest start of the bands given (where
    // that is not the lowest y): two such edges are never paired.
    bool below;
    // Whether its lower and its upper end are tested against the boxes of
    // other edges (see scanInOwnBands).
    bool testLo, testHi;
};
// Up to 64 bytes: the scan's innermost loops find an edge by its index,
// which then takes a shift instead of a multiplication.
static_assert(sizeof(ReadyEdge) == 64, "a ready edge is 64 bytes");

constexpr uint32_t kNoBand = UINT32_MAX;

// The buffers of a whole scan, kept between the calls of a thread.
struct WholeScratch {
    UnsetVector<ReadyEdge> edges;
    std::vector<int64_t> starts;            // of the bands, from none to none
    UnsetVector<uint32_t> first;             // the first band of each edge
    UnsetVector<uint32_t> last;              // and its last
    UnsetVector<uint32_t> loBand, hiBand;    // the band of each edge's ends
    std::vector<uint32_t> loAt, hiAt, fill;  // where each band's ends start in ends
    UnsetVector<uint64_t> ends, keys;        // keys: the band's points
    size_t keyCount = 0;                     // of keys, in use
    UnsetVector<uint64_t> crossings;
    // Crossings and their bands (the scan's own bands); in the bands given,
    // each crossing and the one before it in its band's list.
    std::vector<std::pair<uint32_t, uint64_t>> pending;
    std::vector<uint32_t> lastPending;  // the last crossing of each band given
    // In the scan's own bands, each crossing with the edges of the pair that
    // found it, as found (foundCount of found) and then by band.
    struct Found {
        uint64_t key;
        int outer, inner;
    };
    UnsetVector<Found> found, foundByBand;
    size_t foundCount;
    // The scan's own bands: where each starts in index, the edges of each.
    std::vector<uint32_t> at;
    UnsetVector<const ReadyEdge *> index;
    UnsetVector<uint64_t> slots;  // the ends seen, by their hash (see EndsSeen)
    // A band's edges and its fresh ones as its pair loops read them.
    struct Near {
        int x0, y0, y1;
        const ReadyEdge *e;  // (the pair loops then need no base of the edges)
    };
    UnsetVector<Near> near, freshNear;
    // The band's edges and their fields as crossBandEight reads them.
    UnsetVector<const ReadyEdge *> laneEdges;
    UnsetVector<int32_t> lanes;
    // An outer edge's pairs left to settle (see crossBandQuad).
    struct Hit {
        const ReadyEdge *e;
        unsigned code;
    };
    UnsetVector<Hit> hits;
    UnsetVector<uint64_t> through;  // the band's points an edge takes
    EdgeBands cut;                  // the library's bands, where scanCutBands bins the edges
    std::vector<uint32_t> below;    // the starts below steps of y (see binCut)
    std::vector<int> wider;         // the starts of wider bands (see widerStarts)
};

// The most edges whose buffers a thread keeps after a whole scan: those of
// the many small windows, not those of whole rings, which would stay
// beside what the clean goes on to allocate.
constexpr size_t kKeptWhole = kKeptEdges;

// The calling thread's buffers of a whole scan (out of line, as threadScratch).
WholeScratch &wholeScratch();

// Whether a crossing the scan found (inSquares: see crossingOf) is put on its
// edges by the test of the unit squares of its band's points, as both pass
// through its square: where it lies below the largest x and y, whose squares
// the test steps past. The others are put on them where found.
inline bool onBothSquares(const Point &crossing, bool inSquares) {
    return inSquares && crossing.x() < INT_MAX && crossing.y() < INT_MAX;
}

// Whether a crossing (its key) is an end of one of the two edges that found
// it: a fifth of them or more, where a vertex of one edge lies on the other
// (or the ends of both meet in a point). The scans test such a crossing
// against the other edges as that end already: its band lists it among its
// ends (its band is that of its y), and in the scan's own bands every end
// meets every edge whose box holds it, the pair's other edge too, whose
// unit-square test it passes (see onBothSquares).
inline bool atAnEnd(uint64_t key, const ReadyEdge &a, const ReadyEdge &b) {
    return key == a.lo || key == a.hi || key == b.lo || key == b.hi;
}

// A table of ends seen, their keys themselves (read without a turn to the
// edges), the key of no end (kEmpty) marking an empty slot: an end with that
// key is never found, and left out where put in.
class EndsSeen {
public:
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    // Room for n ends, in slots (at least twice as many).
    EndsSeen(UnsetVector<uint64_t> &slots, size_t n)
        : shift_(64 - bitsFor(n)), mask_(~size_t(0) >> shift_), slots_(roomIn(slots, mask_ + 1)) {}

    // Puts in an end not there yet.
    void put(uint64_t key) {
        size_t s = slotOf(key);
        while (slots_[s] != kEmpty) s = (s + 1) & mask_;
        slots_[s] = key;
    }

    // Whether the end is there (true), else puts it in.
    bool seenOrPut(uint64_t key) {
        size_t s = slotOf(key);
        while (slots_[s] != kEmpty && slots_[s] != key) s = (s + 1) & mask_;
        if (slots_[s] != kEmpty) return true;
        slots_[s] = key;
        return false;
    }

private:
    static int bitsFor(size_t n) {
        int bits = 1;
        while ((size_t(1) << bits) < 2 * n) ++bits;
        return bits;
    }
    static uint64_t *roomIn(UnsetVector<uint64_t> &slots, size_t count) {
        slots.resize(count);
        fillLanes(slots.data(), count, kEmpty);
        return slots.data();
    }
    size_t slotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }

    const int shift_;  // 64 less the bits of a slot's index
    const size_t mask_;
    uint64_t *const slots_;
};

// What the pass that makes the edges ready (readyEdges) gathers on the way
// for the scans that take them: besides each edge's flags below and testLo,
// and its lower end put in the table of ends seen where it is not that of
// the edge before.
struct Gathered {
    Box all;          // the box of all edges
    int64_t heights;  // the sum of their heights
    // The scan's own bands where their edges were counted on the way (see
    // OwnGuess) and every edge lies in them: their number (0 where not),
    // the lowest y of the first and their height's power of two; the count
    // of band k's edges then at w.at[k + 1], and each edge's bands set.
    uint32_t bands = 0;
    int64_t lowY = 0;
    int shift = 0;
};

// Bands of the scan's own guessed before the edges are made ready, from
// the library's starts alone, so that the pass that makes them ready counts
// the edges of each: some times as high as the starts lie apart on the
// mean, from a band below the lowest start to one above the highest (where
// an edge lies beyond them, the scan counts its own). (The points do not
// depend on the bands, see scanBands.)
struct OwnGuess {
    int64_t lowY;
    int shift;
    uint32_t bands;
};

// Whether the library's m bands hold few of the n edges each, where bands
// of the scan's own cost less (see scanBands): up to about ten edges a
// band (each in two bands or so), by the counts of the clean's rings.
inline bool fewPerBand(size_t n, size_t m) {
    // (The table of ends seen names an edge in 32 bits.)
    return n < 11 * m && n < (size_t(1) << 30);
}

// Sorts keys that come nearly in order (the upper ends of edges taken in
// the order of their lower ends, each with its few points): by insertion,
// or by the standard sort where insertion would move too much.
inline void sortNearlySorted(uint64_t *const begin, uint64_t *const end) {
    if (end - begin < 2) return;
    size_t moves = 0;
    const size_t budget = 8 * size_t(end - begin);
    for (uint64_t *i = begin + 1; i < end; ++i) {
        const uint64_t v = *i;
        // Most stay where they are: nothing to write or count.
        if (i[-1] <= v) continue;
        uint64_t *j = i;
        // Below the first, all before it move; else the walk down stops at
        // the first at the latest, without a test of the beginning.
        if (v < *begin) {
            for (; j != begin; --j) *j = j[-1];
        } else {
            do {
                *j = j[-1];
                --j;
            } while (j[-1] > v);
        }
        *j = v;
        moves += size_t(i - j);
        if (moves > budget) {
            std::sort(begin, end);
            return;
        }
    }
}

// The keys of two rising lists in one, each once, written at out (with room
// for both): gives the end of what it wrote.
inline uint64_t *mergeUniqueInto(const uint64_t *i, const uint64_t *const iEnd, const uint64_t *j, const uint64_t *const jEnd,
                                 uint64_t *const out) {
    uint64_t *o = out;
    // The least written first, apart: each after it is then only compared
    // with the one before.
    if (i != iEnd && (j == jEnd || *i <= *j))
        *o++ = *i++;
    else if (j != jEnd)
        *o++ = *j++;
    else
        return o;
    auto put = [&](uint64_t v) {
        if (o[-1] != v) *o++ = v;
    };
    while (i != iEnd && j != jEnd) put(*i <= *j ? *i++ : *j++);
    while (i != iEnd) put(*i++);
    while (j != jEnd) put(*j++);
    return o;
}

// Whether the bands are those the library cuts (see clip2_scan_whole.cpp).
bool bandsAsCut(WholeScratch &w, const EdgeBands &bands);

// Makes the edges ready for a whole scan (see clip2_scan_whole.cpp).
bool readyEdges(WholeScratch &w, std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, int lowest,
                EndsSeen &seen, bool &inOrder, Gathered &g, const OwnGuess *guess = nullptr);

// The scan of all bands at once in the bands given (clip2_scan_given.cpp).
void scanInBandsGiven(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands, EndsSeen &table,
                      const Gathered &g);

// The scan of a whole set in bands of its own (clip2_scan_own.cpp).
void scanInOwnBands(WholeScratch &w, std::vector<EdgePoints> &points, EndsSeen &table, const Gathered &g);

}  // namespace scandetail
}  // namespace drvxclip2

#endif
