// The worker that cuts scan lines into hatch points, one per thread. Its
// members are defined by role, each beside its lane form:
//   hatch_crossings.cpp, hatch_crossings_lanes.cpp: the candidates of a
//     line, the full collection of its crossings, the half-open rule and
//     the certifying walk that moves a line to it;
//   hatch_quick_collection.cpp, hatch_quick_collection_lanes.cpp: the
//     quick collection, which tests most crossings only once the line is
//     known to stay;
//   hatch_spans.cpp, hatch_spans_lanes.cpp: one line's crossings put in
//     order, close ones removed and the rest flagged as its hatch points.
// Helpers that the hot walks of several of these files take in line are
// defined here.
#pragma once

#include "hatch_crossing_order.h"
#include "hatch_line_cut.h"
#include "hatch_scanline.h"

namespace hatchScan {

// The crossings of one line. The crossing test writes each straight into
// its place, which push() then keeps: copying it from where it was just
// written stalled on the partly written point.
class crossingList {
  public:
    void clear() {
        n_ = 0;
        p_ = buf_.get();
        cap_ = full_;
    }
    size_t size() const { return n_; }
    drvx_point *data() { return p_; }
    drvx_point *begin() { return p_; }
    drvx_point *end() { return p_ + n_; }
    // Where the next crossing goes.
    drvx_point *next() {
        if (n_ == cap_) grow();
        return p_ + n_;
    }
    // Keeps the point written at next().
    void push() { ++n_; }
    // Room for n more points, whose places nextReserved() then gives
    // without a check for room each.
    void reserve(size_t n) {
        if (cap_ - n_ < n) grow(n_ + n);
    }
    // Where the next crossing goes, after reserve().
    drvx_point *nextReserved() { return p_ + n_; }
    void truncate(size_t n) { n_ = n < n_ ? n : n_; }
    // Keeps the first n points, written into the room reserve() made.
    void setSize(size_t n) { n_ = n; }
    void push_back(const drvx_point &p) {
        *next() = p;
        ++n_;
    }
    // Room for room points, where the size() points are put in a new order
    // that takeSpare() then makes the list's (from the point at first on).
    drvx_point *spare(size_t room) {
        if (spareCap_ < room) {
            spareCap_ = room > full_ ? room : full_;
            spare_.reset(new drvx_point[spareCap_]);
        }
        return spare_.get();
    }
    void takeSpare(size_t first) {
        std::swap(buf_, spare_);
        std::swap(full_, spareCap_);
        p_ = buf_.get() + first;
        cap_ = full_ - first;
    }

  private:
    void grow(size_t least = 0) {
        size_t cap = full_ ? 2 * full_ : 256;
        if (cap < least) cap = least;
        std::unique_ptr<drvx_point[]> b(new drvx_point[cap]);
        std::copy(p_, p_ + n_, b.get());
        buf_ = std::move(b);
        p_ = buf_.get();
        cap_ = full_ = cap;
    }
    std::unique_ptr<drvx_point[]> buf_, spare_;
    drvx_point *p_ = nullptr;  // the first point, in buf_
    size_t n_ = 0;
    size_t cap_ = 0;  // room from p_ on
    size_t full_ = 0, spareCap_ = 0;
};

#ifdef HATCH_QUAD_LANES
// The certifying walk in lanes holds a bit per entry of its four in the
// order the lanes of two entries' pairs interleaved take (entries 0, 2, 1,
// 3): the entry of each bit.
constexpr int kInterleavedEntry[4] = {0, 2, 1, 3};
// The settledness bytes of four entries of a certifying walk (-1 far
// off, else 1 settled) by the far ones (interleaved bits), and the bits of
// the entries of interleaved bits at bit 2 e of entry e.
struct settledBytes {
    uint32_t of[16];
    uint8_t spread[16];
    constexpr settledBytes() : of(), spread() {
        for (int far = 0; far < 16; ++far)
            for (int b = 0; b < 4; ++b) {
                const int e = kInterleavedEntry[b];
                of[far] |= uint32_t(far & (1 << b) ? 0xff : 0x01) << (8 * e);
                if (far & (1 << b)) spread[far] = uint8_t(spread[far] | 1 << (2 * e));
            }
    }
};
constexpr settledBytes kSettledBytes;
// The bytes of four entries (byte e of entry e) that a known walk needs
// settled, by the far ones (interleaved bits): those of the others; and
// those others' entries in list order (byte i the i-th of them) and the
// bytes of their places (a drvx_point each).
struct waitingBytes {
    uint32_t of[16];
    uint32_t order[16];
    size_t keptBytes[16];
    constexpr waitingBytes() : of(), order(), keptBytes() {
        for (int far = 0; far < 16; ++far) {
            for (int b = 0; b < 4; ++b)
                if (!(far & (1 << b))) of[far] |= uint32_t(0xff) << (8 * kInterleavedEntry[b]);
            for (uint32_t e = 0; e < 4; ++e)
                if (of[far] >> (8 * e) & 1) {
                    order[far] |= e << (8 * (keptBytes[far] / sizeof(drvx_point)));
                    keptBytes[far] += sizeof(drvx_point);
                }
        }
    }
};
constexpr waitingBytes kWaitingBytes;
static_assert(kWaitingBytes.keptBytes[0] == 4 * sizeof(drvx_point) && kWaitingBytes.order[0] == 0x03020100u,
              "none far: all four in order");
static_assert(kWaitingBytes.keptBytes[2] == 3 * sizeof(drvx_point) && kWaitingBytes.order[2] == 0x030100u,
              "bit 1 is entry 2");

// From point i on (at least 1), four points a step: the first step with a
// point whose x and y both lie within minStep of the point before it (the
// same differences and comparisons as removeCloseCrossings()' walk), else
// where whole steps end (hatch_spans_lanes.cpp).
__attribute__((target("avx"), noinline)) uint32_t nearStep(const drvx_point *c, uint32_t i, uint32_t n, double minStep);
#endif

// Cuts lines into hatch segments; one per thread, writing its own points.
class scanWorker {
  public:
    explicit scanWorker(const scanShared &shared)
        : sh_(shared),
          single_(shared.src.keyed ? shared.src.a.pts : nullptr),
          minStep_(shared.ctx.minStep),
          boxOption_((shared.p.options & HATCH_OPTION_BOUNDING_BOX) != 0),
          level_(shared.su.stepY && shared.su.axisAligned && !shared.su.zigzag &&
                 std::isfinite(shared.su.end.x - shared.su.start.x) && shared.su.end.x != shared.su.start.x),
          quad_(lanes().quad) {}

    // The hatch points of one line (*count of them), valid until the next
    // call; see appendTo() for those of a line over many rings.
    const drvx_point *processLine(const lineState &line, uint32_t *count);

    // The points of the lines over many rings go to out instead (their
    // count then 0), flagged on their way there where flagInPlace() would
    // keep every one: a pass over them fewer (the few points of other lines
    // are flagged in place at less cost).
    void appendTo(hatchGeometry *out) { into_ = out; }
    // Whether memory ran out for those.
    bool full() const { return full_; }

  private:
#ifdef HATCH_QUAD_LANES
    static constexpr uint32_t kFlagIntoFewest = 16;
    // The n crossings (an even count, none removed yet) appended to out
    // as finishLine() flags them where removeCloseCrossings() removes none
    // and flagInPlace() keeps every one: 1; else 0 (nothing appended), or
    // -1 where memory ran out.
    __attribute__((noinline)) int flagOut(uint32_t n, hatchGeometry &out);
#endif
    void nudge(double d) {
        moved(lineStart_, lineEnd_, d);
        cut_.set(lineStart_, lineEnd_);
    }
    // The line from st to en moved by d the way the lines step.
    void moved(drvx_point &st, drvx_point &en, double d) const {
        if (sh_.su.stepY) {
            st.y -= d;
            en.y -= d;
        } else {
            st.x += d;
            en.x += d;
        }
    }
    void normal(double &nx, double &ny, double &c) const { sh_.normal(lineStart_, lineEnd_, nx, ny, c); }

    // The candidates' points lie all over the contour: asking for them a
    // few candidates early hides most of the wait for memory.
    static constexpr size_t kPrefetchAhead = 16;

    // The line list that holds the line across (nx, ny) at c, or null.
    // The first direction's list found last is asked first: a line and its
    // moves ask for the same list again and again.
    const uint32_t *listed(double nx, double ny, double c, size_t *n);
    bool lastListed_ = false;
    double lastNx_ = 0, lastNy_ = 0;
    size_t lastAt_ = 0;

    // The ids of the segments that may come within the candidate margin
    // of the line across (nx, ny) at c, ascending: the line's own list
    // where it has not drifted off it, else those a bucket index lists
    // near c.
    const uint32_t *candidates(double nx, double ny, double c, size_t *n);

    void collectBoxEdges();

    // The crossings of the current line by the half-open rule: a segment
    // crosses when its ends lie on different sides, an end on the line
    // counting as above it, so a vertex on the line is counted once.
    void collectHalfOpen();

    // The line's crossings by the half-open rule where movesToHalfOpen()
    // certifies them, and whether it does (the line then at the rule's
    // place); for a line after one that took the rule or that a look-ahead
    // moved (lines near such lines mostly move off vertices). Out of the
    // collection's loop, which it would cost registers. Where it does not,
    // *moves tells how many places the line was certified to move off (it
    // is then at the place they lead to).
    __attribute__((noinline)) bool halfOpenAhead(int *moves);

    // Whether the line moves off a vertex at its place (c0 across (nx,
    // ny), its candidates cand) and at each of the places it moves to
    // until it takes the half-open rule; the line is then at the place of
    // that rule (else left where it was). Either way the entries read are
    // known, as after a quick walk. A line moves where a crossing lies near
    // an end and no segment met before it (nor any near the places) may lie
    // along the line: whichever crossing comes first, the move is the same.
    // The places are certified together, in one walk over the list, where
    // the quick walks walked it once per place (elsewhere than after the
    // lines halfOpenAhead() names, the walk is mostly wasted). A walk that
    // got through the list with some place left that the line does not
    // move off still certifies the places before the first such: the line
    // is then left at that place, *moves the places it moved off (where the
    // quick walks would have walked the list again for each), and stays
    // there.
    HATCH_WALK_CLONES bool movesToHalfOpen(double nx, double ny, double c0, const uint32_t *cand, size_t n,
                                           int *moves);

    // How near a place an end of a segment that may move the line off a
    // vertex there lies (in projection): the vertex distance and a little.
    static constexpr double kReach = 1.01 * kVertexDistance;
    // The rest of the certifying walk's look at the segment from a (ends
    // pa and pb in projection, settled, an end near the places from lo to
    // hi, at[i] the place of line cuts[i]): the places of open it moves the
    // line off are taken out; false where it leaves the walk unsure.
    static inline __attribute__((always_inline)) bool certifyNear(const drvx_point *a, double pa, double pb, double lo,
                                                                  double hi, const double *at,
                                                                  const lineCut *const *cuts, uint32_t &open) {
        // A crossing s off the line from an end lies s * length / rise
        // from that end along the segment: only those that may come
        // within the vertex distance are tested.
        const double dx = a[1].x - a[0].x, dy = a[1].y - a[0].y;
        const double r = kReach * std::fabs(pb - pa) / std::sqrt(dx * dx + dy * dy);
        if (!((pa > lo - r && pa < hi + r) || (pb > lo - r && pb < hi + r))) return true;
        uint32_t near = 0;
        for (uint32_t left = open; left; left &= left - 1) {
            const int i = __builtin_ctz(left);
            if (std::fabs(pa - at[i]) < r || std::fabs(pb - at[i]) < r) near |= 1u << i;
        }
        return cutPlaces(a, near, cuts, open);
    }
    // The crossing tests of certifyNear() at the places of near (those of
    // open where an end lies within its reach), in order.
    // Level: every place's line is level and not vertical.
    template <bool Level = false>
    static inline __attribute__((always_inline)) bool cutPlaces(const drvx_point *a, uint32_t near,
                                                                const lineCut *const *cuts, uint32_t &open) {
        drvx_point x;
        for (; near; near &= near - 1) {
            const int i = __builtin_ctz(near);
            const cutResult c = cutBy<waitingAny, Level>(*cuts[i], a, &x);
            if (c == cutMoves) open &= ~(1u << i);
            if (c == cutUnsure) return false;
        }
        return true;
    }

    enum quickResult { quickDone, quickMoved, quickUnsure };
    struct walkInput;
    // Inlined where called, each kind: as a call its state went through
    // memory.
    template <bool Known, bool Keep>
    inline __attribute__((always_inline)) quickResult walkFrom(const walkInput &in, size_t end, size_t &kAt,
                                                               size_t &countAt);
    enum cutResult { cutMissed, cutKept, cutMoves, cutUnsure };
    // The crossing test of the quick collection, for a segment the walk
    // cannot defer and for the deferred ones once the line stays: its
    // crossing written to x, and whether it is kept, misses the segment,
    // moves the line (near an end) or leaves the walk unsure (along the
    // line). Out of the walk's loop, which then keeps its values in
    // registers.
    // Built twice (HATCH_WALK_CLONES at its definition, not here: a
    // caller in another file that saw the attribute would make a chooser
    // of its own, naming forms that only the defining file has).
    __attribute__((noinline)) cutResult cutNow(const drvx_point *a, drvx_point *x) const;
    // The same test in line, for the loops over the waiting crossings and
    // over the watched entries, which have few values of their own to keep.
    inline __attribute__((always_inline)) cutResult cutHere(const drvx_point *a, drvx_point *x) const {
        return cutBy(cut_, a, x);
    }
    // How the line of a segment that waited in the quick walk lies (both
    // its ends at least kNearVertex from the line by their projections, or
    // an end whose projection is not a number, which lies at no finite
    // distance and never tests near).
    // OnVertical: its crossing lies at the line's own x, so its x difference
    // from either end is the end's projection from the line to the bit: the
    // crossing can never lie within the vertex distance of an end.
    // OnLevel: the line's normal is (0, +-1) and lineY its y, so an end's
    // projection from the line is its y difference from lineY to the bit
    // (with the same rounding: the products are 0 and +-y exactly); a
    // crossing less than kLevelSlack off lineY in y then lies more than
    // 1.1 vertex distances from either end in y alone, which the distance
    // test's rounding cannot bring below the vertex distance.
    enum waitingLine { waitingAny, waitingOnVertical, waitingOnLevel };
    static constexpr double kLevelSlack = 0.1 * kVertexDistance;
    // Level: the line is level and not vertical (see lineCut::cross()).
    template <waitingLine Line = waitingAny, bool Level = Line == waitingOnLevel>
    static inline __attribute__((always_inline)) cutResult cutBy(const lineCut &cut, const drvx_point *a,
                                                                 drvx_point *x, double lineY = 0) {
        const drvx_point *b = a + 1;
        const int r = cut.template cross<Level>(a, b, x);
        if (r == DRVX_CROSSING_COLLINEAR) return cutUnsure;
        if (r != DRVX_CROSSING_INSIDE) return cutMissed;
        if (Line == waitingOnVertical) return cutKept;
        if (Line == waitingOnLevel && std::fabs(x->y - lineY) < kLevelSlack) return cutKept;
        // closer() to either end, x and y as pairs.
        doublePair c, pa, pb;
        std::memcpy(&c, &x->x, sizeof c);
        std::memcpy(&pa, &a->x, sizeof pa);
        std::memcpy(&pb, &b->x, sizeof pb);
        const doublePair da = pa - c, db = pb - c, qa = da * da, qb = db * db;
        constexpr double d2 = kVertexDistance * kVertexDistance;
#ifdef HATCH_QUAD_LANES
        // Both sums in one pair and one comparison: each the same sum of
        // the same squares.
        const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(qa, qb), _mm_unpackhi_pd(qa, qb));
        if (_mm_movemask_pd(_mm_cmplt_pd(sums, _mm_set1_pd(d2)))) return cutMoves;
#else
        if (qa[0] + qa[1] < d2 || qb[0] + qb[1] < d2) return cutMoves;
#endif
        return cutKept;
    }
    // The vertex distance, the crossing's error and a wide margin for the
    // rounding of the projections.
    static constexpr double kNearEnd = 1.5 * kVertexDistance;
    // A crossing lies no nearer an end than the end's distance from the
    // line: with both ends this far (room left for the rounding of the
    // projections and the crossing's own error) it rarely comes within the
    // vertex distance of either.
    static constexpr double kNearVertex = 1.2 * kVertexDistance;
    // The collection below without most of its wasted work: a line
    // usually moves off a vertex found somewhere in the contour, after
    // testing every segment before it. When no segment near the line may
    // lie along it (settled), nothing before the first crossing near an end
    // changes the line, whichever segment that crossing is on: the line
    // moves there, as the full collection moves it there. The segments
    // with an end within kNearEnd of the line (where such crossings are)
    // are tested in turn, as the full collection tests them (those with
    // both ends beyond kNearVertex wait where settled); the others wait
    // until the walk gets through, and their crossings are tested then, in
    // list order, into the places kept for them (one that turns out to lie
    // near an end moves the line all the same). quickMoved: the line has to
    // move as the full collection would have moved it; quickUnsure: nothing
    // decided (the crossings list may hold anything).
    // Wide: the waiting crossings of lines over many rings are taken in
    // lanes (a walk of its own, chosen by the list's length, so that the
    // walk of short lists stays as it is).
    // Built twice (HATCH_WALK_CLONES at its definition, not here: a
    // caller in another file that saw the attribute would make a chooser
    // of its own, naming forms that only the defining file has).
    template <bool Wide>
    quickResult quickCollect(double nx, double ny, double c0, const uint32_t *cand, size_t n);

    // The crossing tests of the waiting places from `from` up to e, the
    // places kept closed up from w (at most from; a walk of its own for each
    // kind of line). Walked by pointers: places counted took a shift each
    // to become them, twice per crossing.
    template <waitingLine Line>
    inline __attribute__((always_inline)) quickResult takeWaiting(const uint32_t *cand, const drvx_point *from,
                                                                  const drvx_point *e, drvx_point *&w,
                                                                  double lineY) const {
        for (const drvx_point *i = from; i != e; ++i) {
            if (i->flags & kWaiting) {
                uint32_t at;
                std::memcpy(&at, &i->x, sizeof at);
                const cutResult r = cutBy<Line>(cut_, segment(cand[at]), w, lineY);
                if (r == cutMissed) continue;
                if (r != cutKept) return r == cutMoves ? quickMoved : quickUnsure;
            } else if (w != i) {
                *w = *i;
            }
            ++w;
        }
        return quickDone;
    }

#ifdef HATCH_QUAD_LANES
    // takeWaiting() on a vertical or a level line (Line), the crossings of
    // four waiting places worked out at a time in lanes where all is plain
    // (as cross() finds them there: a slanted segment, slopes, coordinates
    // and the crossing below the plain bounds; a crossing on the segment
    // with its ends at one finite height, and on a level line within
    // cutBy()'s slack of the line's y, is kept, one off the segment that
    // rounds outside it is missed), each lane with the same operations as
    // cross() and cutBy(), none of them fused, so the same numbers; any
    // other waiting place takes cutBy() itself. The places are then closed
    // up in order as takeWaiting() closes them: the crossing that moves the
    // line is the first in the list that does. The crossings of lines over
    // many rings were most of the quick walk.
    static constexpr size_t kWaitingQuadsFewest = 32;
    // lineCut's outsideRounded() in lanes, of values below its plain bound:
    // their grid units truncated in lanes, as the processor's conversion
    // there truncates them (only the sign of a zero may differ, which no
    // comparison sees); lo and hi are the segment's least and greatest, and
    // between tells where r lies from lo to hi. Rounding keeps the order, so
    // a value off the segment rounds outside it where its units differ from
    // those of the nearer bound: one rounding of the bound, not two.
    static __attribute__((target("avx"), always_inline)) __m256d outsideRounded(__m256d r, __m256d lo, __m256d hi,
                                                                                __m256d between);
    template <waitingLine Line>
    __attribute__((target("avx"), noinline)) quickResult takeWaitingQuads(const uint32_t *cand, const drvx_point *e,
                                                                          drvx_point *&w, double lineY) const;
#endif

    // The crossings of the current line with the box edges and the contour
    // segments. A crossing near a segment end moves the line and starts the
    // collection again; a collinear segment moves it and is tried again.
    void collect();

    // sortCrossings() from the runs, where they give the order. Out of
    // line: in the line's walk its calls took registers that every line
    // then saved.
    __attribute__((noinline)) bool sortedByRuns(size_t n, bool ascending);

    // The crossings in order along the line: from the runs they come in
    // where those give std::sort's order (put into order as the run grows
    // where there is one, as on most lines), else by std::sort with one
    // comparison per order, chosen once per line instead of inside every
    // comparison (the same comparisons, so the same order, ties included,
    // as one comparison that asks each time).
    void sortCrossings(bool ascending);

    // Whether a line of n crossings keeps only its first two and last two.
    bool boxEnds(uint32_t n) const { return boxOption_ && n > 4; }
    // Flags the n crossings as the line's hatch points, in place: the
    // points kept (a point where the one before it lies is left out, and a
    // line start without its end), their number returned.
    uint32_t finishLine(uint32_t n);

    // The flags of the n crossings as the loop above sets them where it
    // keeps every point, and whether it does: close crossings are gone, and
    // removing them compared every pair of neighbours left, so with a step
    // of at least 0 two neighbours never lie on one finite place. Points
    // that are not finite (the sum of every x and of every y then is not
    // finite either) leave the answer to the loop, which reads only the
    // flags kept here; so do finite ones whose sum overflows.
    // Every crossing is made with no flag beyond DRVX_POINT_PROPAGATE (its
    // segments' and the line's, all masked so): the flags are set by one
    // addition each, where masking them first took a load and a store more.
    bool flagInPlace(drvx_point *c, uint32_t n) const;

    // The line's end: a start without its end dropped, the last point
    // flagged; the points kept.
    uint32_t endLine(drvx_point *c, uint32_t w) const {
        if (w > 0 && (c[w - 1].flags & DRVX_POINT_LINE_START)) --w;
        if (w > 0) {
            c[w - 1].flags |= DRVX_POINT_PHASE;
            if (sh_.p.hatchStyle == HATCH_STYLE_CONNECTED) c[w - 1].flags &= ~DRVX_POINT_LAST;
        }
        return w;
    }

    // The first point of the segment of list entry e: one addition where
    // the entries are places (the hatch of one outline), as they nearly
    // always are.
    const drvx_point *segment(uint32_t e) const { return single_ ? atPlace(single_, e) : sh_.src.start(e); }
    // The same from a copy in a walk's locals: read through the worker and
    // the shared state, the outline's pointers and count were fetched again
    // at every candidate (the walk's stores could have changed them, for
    // all the compiler knew).
    struct places {
        const drvx_point *one, *a, *b;
        uint32_t countA;
        const drvx_point *at(uint32_t e) const { return one ? atPlace(one, e) : segmentStart(a, countA, b, e); }
        // Asks for the points of list entry e's segment ahead of their use,
        // with at()'s test of one: the walks then share it, where the choice
        // between the two sets took a compare and a branch of its own per
        // fetch.
        void fetch(uint32_t e) const {
            const drvx_point *base = one ? one : segmentStart(a, countA, b, e);
            fetchSegment(base, one ? e : 0);
        }
    };
    places placesNow() const { return {single_, sh_.src.a.pts, sh_.src.b.pts, sh_.src.a.count}; }

    const scanShared &sh_;
    const drvx_point *single_;  // set a's points where list entries are places in them
    // What every line's end asks of the parameters, at hand: read through
    // the shared state they took two reads each.
    const double minStep_;
    const bool boxOption_;
    // Every line lies level, its normal (0, +-1), and is not vertical: lines
    // and moves step both ends' y alike and leave their finite x, which
    // differ, as they are.
    const bool level_;
    const bool quad_;  // the processor has 256-bit lanes of doubles
    hatchGeometry *into_ = nullptr;  // see appendTo()
    bool full_ = false;
    crossingList cross_;
    segmentIndex own_;            // for a direction the shared ones lack
    std::vector<uint32_t> near_;  // candidates taken from a bucket index
    crossingOrder order_;
    // The mark of a place whose segment's crossing waits for the line to
    // stay (the place holds the segment's list entry): a crossing's flags
    // hold DRVX_POINT_PROPAGATE at most.
    static constexpr uint32_t kWaiting = DRVX_POINT_REMOVED;
    drvx_point lineStart_{}, lineEnd_{};  // the current line with its nudges
    lineCut cut_;                         // the same, ready for crossing tests
    bool listedCand_ = false;             // the last candidates came from a line list
    // Whether the next collection tries the look-ahead first: the last line
    // took the half-open rule or a look-ahead moved it off a vertex.
    bool tryAhead_ = false;

    // What the walks over one line list know of its segments, by their
    // place in the list: the projections of their ends on the line's
    // normal (before the line's own place is taken off) and whether they
    // are settled (-1: not asked yet). A line moved off a vertex keeps its
    // list, normal and slope, so its next walk reads these for the part of
    // the list walked already instead of the segments, which lie all over
    // the contour, and asks no segment twice whether it is settled.
    struct projection {
        double pa, pb;
    };
    std::vector<projection> known_;
    std::vector<int8_t> knownSettled_;
    size_t knownCount_ = 0;  // list entries known
    const uint32_t *knownList_ = nullptr;
    size_t knownSize_ = 0;
    double knownNx_ = 0, knownNy_ = 0;
    lineCut knownCut_;

    static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    // Whether the projections known are those of list cand (n entries)
    // across (nx, ny).
    bool projectionsKnown(const uint32_t *cand, size_t n, double nx, double ny) const {
        return cand == knownList_ && n == knownSize_ && sameBits(nx, knownNx_) && sameBits(ny, knownNy_);
    }
    // Keeps what is known when it holds for this list, normal and the
    // current line's settledness rule (its slope); else forgets it and
    // makes room for this list.
    void knownFor(const uint32_t *cand, size_t n, double nx, double ny);

    // The entries known before a line moved off a vertex that may stop its
    // next walks: those that may come within the candidate margin of a
    // place at most kWatchBand off watchAt_ and then may have an end within
    // kNearEnd of it or are not known to be settled. Every other known
    // entry is passed over or waits in such a walk, so the first of these
    // to stop it is where the whole walk stops; a walk that moves off a
    // vertex found before the end of the known entries (most) need not
    // walk them all again. Listed (by their place in the list) for the
    // entries below watchEnd_ when a walk within the band first looks for
    // them: a line that never moves lists none.
    static constexpr double kWatchBand = 4 * kNudge;
    std::vector<uint32_t> watch_;
    size_t watchCount_ = 0, watchEnd_ = 0;
    double watchAt_ = 0;

    // Extends the watched entries over the known ones from watchEnd_ on:
    // those that may come within the candidate margin of a place in the
    // band and may then have an end within kNearEnd of it or are not known
    // to be settled (a little more: the rounding of the projections'
    // differences from either place).
    void watchKnown();

    // Whether the quick walk at c0 stops within the entries watched; *r
    // then its result. False when the whole walk has to tell. The crossing
    // tests are those of the walk, in its order, on the same line.
    HATCH_WALK_CLONES bool stopsEarly(const uint32_t *cand, double c0, quickResult *r);

    // What one line's quick walk reads (copied into the walk's locals: its
    // byte stores could otherwise change any of it, for all the compiler
    // knows, which would then be read again at every candidate).
    struct walkInput {
        const uint32_t *cand;
        size_t n, have;
        double nx, ny, c0;
        places pl;
        projection *known;
        int8_t *knownSettled;
        drvx_point *xs;
    };

    // walkFrom() over the known entries from kAt on, four at a time in lanes
    // where each of them is passed over or waits (see knownQuads()), one by
    // one for two steps where one may not (entries near the line come in
    // runs); the last few known entries, which ask for the first unknown
    // ones ahead, one by one too.
    inline __attribute__((always_inline)) quickResult walkKnown(const walkInput &in, size_t &kAt, size_t &countAt);
    // walkFrom() over the entries not known from kAt on (a line list's),
    // four at a time in lanes where each of a step is passed over or waits
    // (see unknownQuads()), one by one for two steps where one may not; the
    // last few entries, whose segments lie behind those asked for ahead,
    // one by one too.
    inline __attribute__((always_inline)) quickResult walkUnknown(const walkInput &in, size_t &kAt, size_t &countAt);
#ifdef HATCH_QUAD_LANES
    // The waiting places of a lane step's four entries from k in list
    // order, each written and kept where its entry is not passed over (far:
    // the interleaved bits of those that are; none, mostly); where the next
    // place goes is returned.
    static inline __attribute__((target("avx"), always_inline)) drvx_point *putWaiting(drvx_point *out, size_t k,
                                                                                       unsigned far);
    // What unknownQuads() reads: the list, the outline's points (one set),
    // the normal, the line's place and slope, and where the walk keeps what
    // it learns and its places.
    struct unknownInput {
        const uint32_t *cand;
        const drvx_point *one;
        double nx, ny, c0, slope;
        projection *known;
        int8_t *settled;
        drvx_point *xs;
    };
    // walkFrom() over the entries not known from k up to end four at a
    // time while each of a step is passed over (both ends beyond the
    // candidate margin on one side), waits (no end within kNearVertex,
    // settled) or has its crossing tested at once (an end within
    // kNearVertex): the projections worked out and settledness asked in
    // lanes as the certifying walk does (the same products summed in the
    // same order, the same comparisons), and kept as walkFrom() keeps them.
    // Waiting places and crossings kept are written from xs + count on
    // (count then past them); the step with a segment that is not settled
    // and has no end that near is left to walkFrom(), whose place is
    // returned. A crossing that moves the line or leaves the walk unsure
    // ends it there as walkFrom() ends (*result and the place of its
    // entry). At least one step (k + 4 <= end, and end at most
    // kPrefetchAhead short of the list's end). Vertical: the line's;
    // Level: the line is level and not vertical.
    template <bool Vertical, bool Level = false>
    __attribute__((target("avx"), noinline)) size_t unknownQuads(const unknownInput &in, size_t k, size_t end,
                                                                size_t &count, quickResult &result) const;
#endif
#ifdef HATCH_QUAD_LANES
    // The known entries from k up to end four at a time while each of a
    // step is passed over by walkFrom() (both ends beyond the candidate
    // margin on one side) or waits there (no end within kNearEnd, known
    // settled): the same comparisons of the same differences, in lanes.
    // Waiting places are written from xs + count on (count then past
    // them); the step where an entry may not do either is left to
    // walkFrom(), whose place is returned. At least one step (k + 4 <= end).
    static __attribute__((target("avx"), noinline)) size_t knownQuads(const projection *known, const int8_t *settled,
                                                                     size_t k, size_t end, double c0, drvx_point *xs,
                                                                     size_t &count);
#endif

#ifdef HATCH_QUAD_LANES
    // What the certifying walk in lanes reads: the list, the outline's
    // points (one set), the normal, the bounds of the walk and the places.
    struct certifyInput {
        const uint32_t *cand;
        size_t n;
        const drvx_point *one;
        double nx, ny, above, below, nearLo, nearHi, lo, hi;
        const double *at;
        const lineCut *const *cuts;
        projection *known;
        int8_t *settled;
    };
    // The certifying walk over the entries from *kAt on, four a step, each
    // as walk() in movesToHalfOpen() takes it: the projections in lanes
    // (each the same products summed in the same order), and settledness
    // and the bounds compared in lanes, each comparison the scalar one.
    // Only the entries with an end near the places are looked at one by one.
    // It stops at the step with a segment that is not settled (for the walk
    // one by one to tell where it makes the walk unsure), where fewer than
    // four entries are left or where no place is left open; false where an
    // entry left the walk unsure (*kAt then past it). Vertical: the line's
    // (a walk of its own for each kind, without a test at every step);
    // Level: every place's line is level and not vertical.
    template <bool Vertical, bool Level = false>
    static __attribute__((target("avx"), noinline)) bool certifyQuads(const certifyInput &in, size_t &kAt,
                                                                      uint32_t &openAt);
#endif

#ifdef HATCH_QUAD_LANES
    // The walk of collectHalfOpen() over the have known entries and the rest
    // of the n candidates with 256-bit lanes, the crossings written from xs
    // + count on (the new count returned): the known entries' sides four at
    // a time, the others' too, and x, y and z of a crossing
    // together. The same operations in every lane as in the walk there, none
    // of them fused, so the same numbers (the lane of the flags computes
    // nothing that is kept).
    // One: the outline is one set (most), its segments found without a
    // test per crossing.
    template <bool One>
    static __attribute__((target("avx"), noinline)) size_t halfOpenQuads(const projection *known, size_t have,
                                                                         const uint32_t *cand, size_t n, places pl,
                                                                         double nx, double ny, double c0,
                                                                         uint32_t propagate, drvx_point *xs,
                                                                         size_t count);
#endif
};

}  // namespace hatchScan
