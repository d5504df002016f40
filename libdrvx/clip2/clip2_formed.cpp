#include "clip2_formed.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "clip2_lanes.h"
#include "clip2_miter.h"
#include "clip2_sort.h"
#include "clip2_unset.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;

#ifdef DRVX_CLIP2_QUAD_LANES
// Reach from the first point within which the lanes' products and sums
// stay exact: differences and sums of two coordinates then lie within 2^20,
// products within 2^40, and 2^22 of them in a lane within 2^62.
constexpr int64_t kLaneReach = int64_t(1) << 19;
constexpr size_t kLaneSteps = size_t(1) << 22;

// The trapezoids of the edges from p[i] to p[i + 1], i < end (end, a
// multiple of four, set here), each as twiceArea takes it but with y
// measured from the first point's (the edges' x run round the ring, so the
// ring's sum does not change). Four edges a step in 64-bit lanes, the
// coordinates' box kept on the way; false where a point lies beyond the
// lanes' reach, the sum then being unusable.
__attribute__((target("avx2"))) bool trapezoidsWide(const Point *p, size_t n, Wide &sum, size_t &end) {
    end = 0;
    if (n < 5 || (n - 1) / 4 > kLaneSteps) return false;
    const __m256i origin = _mm256_set1_epi64x(int64_t(uint64_t(2u * uint32_t(p[0].y())) << 32));
    __m256i acc = _mm256_setzero_si256();
    __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
    auto four = [&](size_t i) __attribute__((target("avx2"), always_inline)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 1));
        lo = _mm256_min_epi32(lo, a), hi = _mm256_max_epi32(hi, a);
        // x: p.x - q.x in the even halves; y: p.y + q.y - 2 * y0 moved there.
        const __m256i dx = _mm256_sub_epi32(a, b);
        const __m256i sy = _mm256_srli_epi64(_mm256_sub_epi32(_mm256_add_epi32(a, b), origin), 32);
        acc = _mm256_add_epi64(acc, _mm256_mul_epi32(dx, sy));
    };
    // Eight a step (one count and branch for two fours), then four.
    size_t i = 0;
    for (; i + 9 <= n; i += 8) four(i), four(i + 4);
    if (i + 5 <= n) four(i), i += 4;
    end = i;
    // The last point taken is p[end], the end of the last edge.
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + end));
    __m128i l = _mm_min_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    l = _mm_min_epi32(_mm_min_epi32(l, _mm_shuffle_epi32(l, 0x4e)), last);
    h = _mm_max_epi32(_mm_max_epi32(h, _mm_shuffle_epi32(h, 0x4e)), last);
    const int64_t x0 = _mm_cvtsi128_si32(l), y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(l, 1));
    const int64_t x1 = _mm_cvtsi128_si32(h), y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(h, 1));
    const int64_t ox = p[0].x(), oy = p[0].y();
    if (ox - x0 >= kLaneReach || x1 - ox >= kLaneReach || oy - y0 >= kLaneReach || y1 - oy >= kLaneReach)
        return false;
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), acc);
    sum = Wide(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    return true;
}
#endif

bool greaterPoint(const Point &a, const Point &b) { return a.x() != b.x() ? a.x() > b.x() : a.y() > b.y(); }

#ifdef DRVX_CLIP2_QUAD_LANES
// greatestIndex over p[0 .. end - 1] (end a multiple of four, at least
// four), four points a step: each point as a number that orders them as
// greaterPoint does (x above y, whose sign is turned so that it counts as
// unsigned below x), each lane keeping the first of its greatest; then the
// greatest of the lanes, the first place among equals.
__attribute__((target("avx2"))) size_t greatestIndexWide(const Point *p, size_t end) {
    auto keys = [p](size_t i) __attribute__((target("avx2"), always_inline)) {
        return pointOrderWide(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
    };
    __m256i best = keys(0), at = _mm256_setr_epi64x(0, 1, 2, 3);
    __m256i index = at;
    const __m256i four = _mm256_set1_epi64x(4);
    for (size_t i = 4; i < end; i += 4) {
        index = _mm256_add_epi64(index, four);
        const __m256i k = keys(i);
        const __m256i greater = _mm256_cmpgt_epi64(k, best);
        best = _mm256_blendv_epi8(best, k, greater);
        at = _mm256_blendv_epi8(at, index, greater);
    }
    alignas(32) int64_t bestLanes[4], atLanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(bestLanes), best);
    _mm256_store_si256(reinterpret_cast<__m256i *>(atLanes), at);
    size_t lane = 0;
    for (size_t l = 1; l < 4; ++l)
        if (bestLanes[l] > bestLanes[lane] || (bestLanes[l] == bestLanes[lane] && atLanes[l] < atLanes[lane]))
            lane = l;
    return size_t(atLanes[lane]);
}
#endif

size_t greatestIndex(const std::vector<Point> &r) {
    size_t best = 0, i = 1;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (r.size() >= 8 && wideIntegerLanes()) {
        i = r.size() / 4 * 4;
        best = greatestIndexWide(r.data(), i);
    }
#endif
    for (; i < r.size(); ++i)
        if (greaterPoint(r[i], r[best])) best = i;
    return best;
}

// Side of p to the edge a -> b: > 0 left.
Wide side(const Point &a, const Point &b, const Point &p) {
    return Wide(int64_t(b.x()) - a.x()) * (int64_t(p.y()) - a.y()) -
           Wide(int64_t(p.x()) - a.x()) * (int64_t(b.y()) - a.y());
}

}  // namespace

// The sum of the trapezoids between each edge and the x axis: one product
// per edge, and the same whole number as the cross products' sum.
Wide twiceArea(const std::vector<Point> &r) {
    if (r.empty()) return 0;
    Wide a = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (r.size() >= 5 && wideIntegerLanes()) {
        size_t end = 0;
        // The rest of the edges are summed below from the same origin.
        if (trapezoidsWide(r.data(), r.size(), a, end)) {
            const int64_t twiceY0 = 2 * int64_t(r[0].y());
            Point p = r[end];
            for (size_t i = end + 1; i <= r.size(); ++i) {
                const Point &q = r[i == r.size() ? 0 : i];
                a += Wide(int64_t(p.x()) - q.x()) * (int64_t(p.y()) + q.y() - twiceY0);
                p = q;
            }
            return a;
        }
        a = 0;
    }
#endif
    Point p = r.back();
    for (const Point &q : r) {
        a += Wide(int64_t(p.x()) - q.x()) * (int64_t(p.y()) + q.y());
        p = q;
    }
    return a;
}

int ringTurn(const std::vector<Point> &ring) {
    const Wide a = twiceArea(ring);
    return a > 0 ? 1 : a < 0 ? -1 : 0;
}

int chainedRingTurn(const std::vector<Point> &ring) {
    if (ring.size() < 3) return ringTurn(ring);
    // (Where the corner is flat, as it cannot be at a least point of a
    // ring of area, the sum tells.)
    const Wide c = side(ring.back(), ring[0], ring[1]);
    return c > 0 ? 1 : c < 0 ? -1 : ringTurn(ring);
}

bool ringsClean(const Rings &rings, const std::vector<bool> &ccw, bool separate) {
    if (rings.empty() || ccw.size() != rings.size()) return false;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        const Wide a = twiceArea(rings[k]);
        if (a == 0 || (a > 0) != ccw[k]) return false;
    }
    if (!separate && !ringsSeparate(rings)) return false;
    // A ring alone has winding number 0 outside it.
    if (rings.size() == 1) return ccw[0];

    // Winding number beside each ring's greatest point, on its outer side,
    // from the other rings: a ray to +x from each of these points, the
    // points sorted by y so that an edge meets only the rays across its span.
    struct Ray {
        int y, x;
        uint32_t ring;
    };
    std::vector<Ray> rays(rings.size());
    for (uint32_t k = 0; k < rings.size(); ++k) {
        const Point &p = rings[k][greatestIndex(rings[k])];
        rays[k] = {p.y(), p.x(), k};
    }
    std::sort(rays.begin(), rays.end(), [](const Ray &a, const Ray &b) { return a.y < b.y; });
    std::vector<int64_t> winding(rings.size(), 0);
    // (Most edges' spans miss that of all rays, and are passed without a
    // search; the edges are taken from the one closing the ring on, the
    // order of the sums not mattering.)
    const int rayLo = rays.front().y, rayHi = rays.back().y;
    for (uint32_t k = 0; k < rings.size(); ++k) {
        const auto &r = rings[k];
        for (size_t i = 0; i < r.size(); ++i) {
            const Point &a = r[i == 0 ? r.size() - 1 : i - 1], &b = r[i];
            if (a.y() == b.y()) continue;
            const bool up = a.y() < b.y();
            const int lo = up ? a.y() : b.y(), hi = up ? b.y() : a.y();
            if (hi <= rayLo || lo > rayHi) continue;
            // Rays with lo <= y < hi cross the edge's span.
            auto it = std::lower_bound(rays.begin(), rays.end(), lo, [](const Ray &q, int y) { return q.y < y; });
            for (; it != rays.end() && it->y < hi; ++it) {
                if (it->ring == k) continue;
                const Wide s = side(a, b, Point(it->x, it->y));
                if (up && s > 0) ++winding[it->ring];
                if (!up && s < 0) --winding[it->ring];
            }
        }
    }
    for (size_t k = 0; k < rings.size(); ++k)
        if (winding[k] != (ccw[k] ? 0 : 1)) return false;
    return true;
}

void formRings(const Rings &rings, Shapes &out) {
    out.clear();
    bool holes = false;
    for (const auto &r : rings)
        if (twiceArea(r) < 0) holes = true;
    if (!holes) {
        // Forming closes each outline at its greatest point, and the
        // outlines in the order the sweep reaches those points.
        // (Each ring's greatest point by its place in the ring, found once.)
        struct Greatest {
            Point p;
            size_t ring, at;
        };
        std::vector<Greatest> order;
        order.reserve(rings.size());
        for (size_t k = 0; k < rings.size(); ++k) {
            const size_t at = greatestIndex(rings[k]);
            order.push_back({rings[k][at], k, at});
        }
        std::sort(order.begin(), order.end(),
                  [](const Greatest &a, const Greatest &b) { return greaterPoint(b.p, a.p); });
        out.reserve(order.size());
        std::vector<Point> ring;
        for (const auto &o : order) {
            const auto &r = rings[o.ring];
            const size_t s = o.at;
            ring.assign(r.begin() + long(s), r.end());
            ring.insert(ring.end(), r.begin(), r.begin() + long(s) + 1);
            out.emplace_back();
            out.back().self_.coords_.swap(ring);
            ring.clear();
        }
        return;
    }
    // With holes the library's forming nests them; only its clean is left out,
    // which would hand back the same edges and counts.
    using Formation = boost::polygon::polygon_arbitrary_formation<int>;
    using VertexEdge = Formation::vertex_half_edge;
    std::vector<VertexEdge> data;
    size_t edges = 0;
    for (const auto &r : rings) edges += r.size();
    data.reserve(2 * edges);
    for (const auto &r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            Point p0 = r[i], p1 = r[(i + 1) % r.size()];
            // The count of an edge as the library's insertion gives it for a
            // ring taken in its own direction.
            int count = p0.x() == p1.x() ? -1 : 1;
            if (p1 < p0) {
                std::swap(p0, p1);
                count = -count;
            }
            data.push_back(VertexEdge(p0, p1, count));
            data.push_back(VertexEdge(p1, p0, -count));
        }
    boost::polygon::polygon_sort(data.begin(), data.end());
    Formation pf(false);
    pf.scan(out, data.begin(), data.end());
}

}  // namespace drvxclip2

namespace drvxclip2 {

namespace {

using Directed = DirectedEdge;

// The chaining tables' slots (made anew for each set, a few times as many
// as its edges: their filling is a good part of a small set's chaining).
using Slots = UnsetVector<uint32_t>;

// slots made n long, each v.
void fillSlots(Slots &slots, size_t n, uint32_t v) {
    slots.resize(n);
    fillLanes(slots.data(), n, v);
}

// The chaining's marks of the edges used, a byte per word of the edges.
using Marks = UnsetVector<uint8_t>;

// n marks, none set (the sets are hundreds of kilobytes).
Marks unsetMarks(size_t n) {
    Marks marks(n);
    fillLanes(marks.data(), n, uint8_t(0));
    return marks;
}

// Items by 64-bit keys (of their first points), in an open-addressing
// table: at most one item for each key, the first put in for it.
// keyOf(i): item i's key (the items, n of them, may be numbered with
// gaps). spare: the empty slots of a table of as many items, where there
// is one (see giveBack): taken over, not made again. none: what find gives
// for a key not there.
template <typename KeyOf>
class KeyTable {
  public:
    KeyTable(size_t n, KeyOf keyOf, Slots *spare, size_t none) : keyOf_(keyOf), n_(none) {
        while ((size_t(1) << bits_) < 2 * n) ++bits_;
        mask_ = (size_t(1) << bits_) - 1;
        if (spare && spare->size() == mask_ + 1)
            slots_.swap(*spare);
        else
            fillSlots(slots_, mask_ + 1, kEmpty);
    }
    // Empties the slots of items 0, step, 2 * step ... below count, which
    // were put in and no other, and hands them over to spare: far less
    // than making another.
    void giveBack(size_t count, size_t step, Slots &spare) {
        for (size_t i = 0; i < count; i += step) {
            size_t slot = slotOf(keyOf_(i));
            while (slots_[slot] != uint32_t(i)) slot = (slot + 1) & mask_;
            slots_[slot] = kEmpty;
        }
        spare.swap(slots_);
    }
    // Puts item i in (key: its key); false when an item of its key is
    // there already.
    bool put(size_t i, uint64_t key) {
        size_t slot = slotOf(key);
        for (; slots_[slot] != kEmpty; slot = (slot + 1) & mask_)
            if (keyOf_(slots_[slot]) == key) return false;
        slots_[slot] = uint32_t(i);
        return true;
    }
    // Puts item i in, known to be the first of its key (key: its key).
    void putFirst(size_t i, uint64_t key) {
        size_t slot = slotOf(key);
        while (slots_[slot] != kEmpty) slot = (slot + 1) & mask_;
        slots_[slot] = uint32_t(i);
    }
    // The item put in for the key; none when there is none.
    size_t find(uint64_t key) const {
        for (size_t slot = slotOf(key); slots_[slot] != kEmpty; slot = (slot + 1) & mask_)
            if (keyOf_(slots_[slot]) == key) return slots_[slot];
        return n_;
    }

  private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    size_t slotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_)); }

    KeyOf keyOf_;
    size_t n_;
    int bits_ = 1;
    size_t mask_ = 0;
    Slots slots_;
};

template <typename KeyOf>
KeyTable<KeyOf> keyTable(size_t n, KeyOf keyOf, Slots *spare, size_t none) {
    return KeyTable<KeyOf>(n, keyOf, spare, none);
}

// Writes key k at p, as one word (made its point by swapKeyWords once the
// ring is walked: several a step, where they cost far less than at every
// step).
void putKey(Point *p, uint64_t k) { std::memcpy(static_cast<void *>(p), &k, sizeof k); }

bool wideLanes() {
#ifdef DRVX_CLIP2_QUAD_LANES
    return wideIntegerLanes();
#else
    return false;
#endif
}

// The first s' >= s below n whose mark (0 or 1) is 0, n when there is
// none, the marks two bytes apart (s's at marks[2 * s], the bytes between
// them 0). Once a ring is walked, most marks up to the next ring's start
// are set: they are passed eight a step (two words, all set where the
// one of both is).
size_t nextUnmarked(const uint8_t *marks, size_t s, size_t n) {
    constexpr uint64_t kAllSet = 0x0001000100010001ull;
    for (uint64_t a, b; s + 8 <= n; s += 8) {
        std::memcpy(&a, marks + 2 * s, sizeof a);
        std::memcpy(&b, marks + 2 * s + sizeof a, sizeof b);
        if ((a & b) != kAllSet) break;
    }
    while (s < n && marks[2 * s]) ++s;
    return s;
}

// The rings of edges no two of which start at one vertex, as the walk of
// the edges in the order of their first points gives them: each ring from
// its least point, the rings in the order of those points. Every edge has
// at most one successor, found through a table of the edges by their
// first points: no sort. Whether the edges close into rings does not
// depend on where the walks start; the rings are handed over only when
// they all do. False when a vertex starts two edges or a chain stays open.
// put(p, n, q, m): a ring, its points p[0 .. n - 1] then q[0 .. m - 1].
// spare: where given, the table's empty slots are left there when a vertex
// starts two edges (for chainMeeting's table).
template <typename Put>
bool chainApart(const std::vector<Directed> &edges, Put &&put, Slots *spare = nullptr) {
    const size_t n = edges.size();
    // The edges as words and their marks two bytes apart, both reached by
    // the number of an edge's first word (see chainMeeting).
    static_assert(sizeof(Directed) == 2 * sizeof(uint64_t), "an edge is two words");
    const uint64_t *const word = reinterpret_cast<const uint64_t *>(edges.data());
    const size_t words = 2 * n;
    auto table = keyTable(n, [word](size_t i) { return word[i]; }, nullptr, words);
    for (size_t i = 0; i < words; i += 2)
        if (!table.put(i, word[i])) {
            if (spare) table.giveBack(i, 2, *spare);
            return false;  // a vertex that starts two edges
        }
    struct Found {
        uint64_t least;
        size_t begin, size, leastAt;
    };
    std::vector<Found> found;
    // The rings' points one after another, written through a pointer as
    // keys and made points once all are walked (every edge gives one; they
    // are written, as words, before they are read: not set to zero first).
    UnbuiltVector<Point> points(n);
    Point *w = points.data();
    // (One mark past the edges, set: where the table has no edge.)
    Marks marks = unsetMarks(words + 2);
    marks[words] = 1;
    uint8_t *const used = marks.data();
    // The step from an edge to the next in the last look-up (in words,
    // modulo 2^64). The clean hands its edges over in the order of their
    // lesser ends, where a ring's two sides take turns: the next edge
    // mostly lies that step on again, and only where it does not is the
    // table asked.
    size_t step = 4;
    for (size_t s = 0; (s = nextUnmarked(used, s, n)) < n; ++s) {
        const uint64_t start = word[2 * s];
        Found f{start, size_t(w - points.data()), 0, 0};
        // (The point edge e is from, the one the edge before went to.)
        uint64_t from = start;
        for (size_t e = 2 * s;;) {
            used[e] = 1;
            if (from < f.least) f.least = from, f.leastAt = size_t(w - points.data()) - f.begin;
            putKey(w++, from);
            from = word[e + 1];
            if (from == start) break;
            // (No other edge starts where this one ends.)
            const size_t on = e + step;
            if (on < words && word[on] == from) {
                e = on;
            } else {
                const size_t next = table.find(from);
                step = next - e;
                e = next;
            }
            if (used[e]) return false;  // an open chain
        }
        f.size = size_t(w - points.data()) - f.begin;
        found.push_back(f);
    }
    swapKeyWords(points.data(), n, wideLanes());
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.least < b.least; });
    for (const Found &f : found) {
        const Point *const first = points.data() + f.begin;
        put(first + f.leastAt, f.size - f.leastAt, first, f.leastAt);
    }
    return true;
}

// Where rings meet at a vertex, which edge follows which is the library's
// forming's to decide; as any joining will do, the order std::sort gives
// the edges from the vertex decides. The edges are sorted (in place) by
// the 64-bit keys of their first points (those of their last beside them),
// as the library's points would be: std::sort makes the same moves
// for the same outcomes of its comparisons, each of them here one
// comparison of two numbers (and sortByKeyLikeStd makes std::sort's
// moves). put as chainApart's; spare: its table's slots, where it left
// them.
template <typename Put>
bool chainMeeting(std::vector<Directed> &edges, Put &&put, Slots *spare = nullptr) {
    const size_t n = edges.size();
    sortByKeyLikeStd(edges.data(), edges.data() + n, [](const Directed &e) { return e.from; });
    // The edges as words (from, to) and the marks two bytes apart, both
    // reached by the number of an edge's first word, 2 * e: the walk's table gives it,
    // which takes one address to each, not a product per look. (The edges
    // and the marks by pointers of their own: the marks are bytes, whose
    // writes might otherwise be taken to move the edges.)
    static_assert(sizeof(Directed) == 2 * sizeof(uint64_t), "an edge is two words");
    const uint64_t *const word = reinterpret_cast<const uint64_t *>(edges.data());
    const size_t words = 2 * n;
    // The first of the edges from each point, in the table.
    auto table = keyTable(n, [word](size_t i) { return word[i]; }, spare, words);
    for (size_t i = 0; i < words; i += 2)
        if (i == 0 || word[i] != word[i - 2]) table.putFirst(i, word[i]);
    // (One mark past the edges, set: where the table has no edge.)
    Marks marks = unsetMarks(words + 2);
    marks[words] = 1;
    uint8_t *const used = marks.data();
    // The ring being walked, then handed over. (No ring is longer than all
    // the edges; the points are written, as keys, before they are read:
    // not set to zero first.)
    UnbuiltVector<Point> walked(n);
    const bool wide = wideLanes();
    for (size_t s = 0; (s = nextUnmarked(used, s, n)) < n; ++s) {
        Point *w = walked.data();
        const uint64_t start = word[2 * s];
        size_t e = 2 * s;
        // (The point edge e is from, the one the edge before went to.)
        for (uint64_t from = start;;) {
            used[e] = 1;
            putKey(w++, from);
            const uint64_t to = word[e + 1];
            if (to == start) break;
            from = to;
            // The first unused edge from there: the table's first from the
            // point, or one after it.
            e = table.find(to);
            while (used[e])
                if ((e += 2) >= words || word[e] != to) return false;  // an open chain
        }
        swapKeyWords(walked.data(), size_t(w - walked.data()), wide);
        put(walked.data(), size_t(w - walked.data()), walked.data(), size_t(0));
    }
    return true;
}

// A chained ring's copy put at the end of rings (in the wide lanes where
// the processor has them: the chaining's buffer is kept for the next).
auto putInto(Rings &rings) {
    return [&rings](const Point *p, size_t n, const Point *q, size_t m) {
        rings.emplace_back();
        assignPoints(rings.back(), p, n, n + m);
        rings.back().insert(rings.back().end(), q, q + m);
    };
}

// A chained ring handed to each in a vector (kept from ring to ring).
auto putEach(const std::function<void(const std::vector<Point> &)> &each) {
    return [&each, ring = std::vector<Point>()](const Point *p, size_t n, const Point *q, size_t m) mutable {
        ring.assign(p, p + n);
        ring.insert(ring.end(), q, q + m);
        each(ring);
    };
}

}  // namespace

// Each edge of the cleaned set in the direction its count gives (the
// filled side on its left), as the library's insertion counts a ring
// taken in its own direction; false for edges laid over each other and
// for an empty set.
bool directedEdges(const PolygonSet &set, std::vector<DirectedEdge> &edges) {
    edges.resize(set.size());  // (size() cleans the set)
    DirectedEdge *d = edges.data();
    for (auto it = set.begin(); it != set.end(); ++it, ++d) {
        const Point lo = it->first.first, hi = it->first.second;
        const int along = lo.x() == hi.x() ? -1 : 1;
        if (it->second == along)
            *d = {pointKey(lo), pointKey(hi)};
        else if (it->second == -along)
            *d = {pointKey(hi), pointKey(lo)};
        else
            return false;  // edges laid over each other
    }
    return !edges.empty();
}

bool chainCleanEdges(const PolygonSet &set, bool meetingRings, const std::function<void(const std::vector<Point> &)> &each) {
    std::vector<Directed> edges;
    if (!directedEdges(set, edges)) return false;
    return meetingRings ? chainMeeting(edges, putEach(each)) : chainApart(edges, putEach(each));
}

bool chainCleanEdges(const PolygonSet &set, Rings &rings, bool meetingRings) {
    rings.clear();
    std::vector<Directed> edges;
    if (!directedEdges(set, edges)) return false;
    const auto put = putInto(rings);
    return meetingRings ? chainMeeting(edges, put) : chainApart(edges, put);
}

bool chainCleanEdges(std::vector<DirectedEdge> &edges, Rings &rings, bool meetingRings) {
    rings.clear();
    if (edges.empty()) return false;
    const auto put = putInto(rings);
    return meetingRings ? chainMeeting(edges, put) : chainApart(edges, put);
}

ChainedRings chainCleanEdgesApartFirst(std::vector<DirectedEdge> &edges, Rings &rings) {
    rings.clear();
    if (edges.empty()) return CHAINED_NONE;
    const auto put = putInto(rings);
    Slots slots;
    if (chainApart(edges, put, &slots)) return CHAINED_APART;
    // chainApart hands nothing over when it fails.
    return chainMeeting(edges, put, &slots) ? CHAINED_MEETING : CHAINED_NONE;
}

}  // namespace drvxclip2
