// Building the line lists (hatch_line_lists.h): the segments of each
// block of points listed for the lines they reach. The plain walks are
// here; where the processor has 256-bit lanes, lineReach::bounds() and
// listBlock() hand whole steps of points to hatch_line_lists_lanes.cpp.
#include "hatch_line_lists.h"

#include "hatch_line_reach.h"

namespace hatchScan {

namespace {

// The (line, segment) pairs of one chunk of segments, written without a
// test per pair: a pair is always stored and only kept when it counts.
// Blocks are added as they fill, never copied into larger ones (the copies
// and the fresh pages they touched were a third of building the lists),
// and are not cleared first: every kept pair is written.
class pairSink {
  public:
    explicit pairSink(size_t budget) : budget_(budget) {}
    void put(uint64_t pair, bool keep) {
        if (at_ == cap_) grow();
        cur_[at_] = pair;
        at_ += keep;
    }
    // Where the next n pairs go, one after another (a new block when the
    // current one has less room); wrote() then tells how many to keep. A
    // walk that writes a block of segments this way keeps its place in a
    // register instead of in the sink.
    uint64_t *room(uint32_t n) {
        if (cap_ - at_ < n) grow(n);
        return cur_ + at_;
    }
    void wrote(uint32_t kept) { at_ += kept; }
    // More pairs than the lists are worth.
    bool over() const { return done_ + at_ > budget_; }
    // Calls f(line, id) for every kept pair in the order they were put.
    // Each half read on its own: a read of the pair and a shift took an
    // instruction more per pair, in passes of a few each.
    template <typename F>
    void forEach(F f) const {
        // Eight pairs a round: the lists' two passes over the pairs are a
        // few instructions each, which the loop's own count and branch
        // otherwise nearly double.
        forEachBlock([&f](const uint64_t *p, size_t n) {
#pragma GCC unroll 8
            for (size_t i = 0; i < n; ++i) {
                uint32_t line, id;
                halves(p + i, &line, &id);
                f(line, id);
            }
        });
    }
    // The line and the id of the pair at q, each half read on its own.
    static void halves(const uint64_t *q, uint32_t *line, uint32_t *id) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        constexpr size_t lineHalf = 0;
#else
        constexpr size_t lineHalf = sizeof(uint32_t);
#endif
        const unsigned char *b = reinterpret_cast<const unsigned char *>(q);
        std::memcpy(line, b + lineHalf, sizeof *line);
        std::memcpy(id, b + (sizeof(uint32_t) - lineHalf), sizeof *id);
    }
    // Calls f(pairs, n) for every block of kept pairs in order.
    template <typename F>
    void forEachBlock(F f) const {
        for (size_t b = 0; b < blocks_.size(); ++b) f(blocks_[b].get(), b + 1 < blocks_.size() ? sizes_[b] : at_);
    }
    void release() {
        blocks_.clear();
        sizes_.clear();
        cur_ = nullptr;
        done_ = at_ = cap_ = 0;
    }

  private:
    static constexpr size_t kFirstBlock = 1024, kLargestBlock = 1 << 16;
    void grow(uint32_t least = 1) {
        if (!blocks_.empty()) {
            sizes_.push_back(at_);
            done_ += at_;
        }
        const uint32_t cap = std::max(least, cap_ ? std::min<uint32_t>(2 * cap_, kLargestBlock) : uint32_t(kFirstBlock));
        blocks_.emplace_back(new uint64_t[cap]);
        cur_ = blocks_.back().get();
        cap_ = cap;
        at_ = 0;
    }
    std::vector<std::unique_ptr<uint64_t[]>> blocks_;
    std::vector<size_t> sizes_;  // pairs kept in each full block
    uint64_t *cur_ = nullptr;
    size_t budget_, done_ = 0;
    // Of another type than the pairs, so that writing a pair is not taken
    // to change them.
    uint32_t at_ = 0, cap_ = 0;
};

// Lists segment id for the lines from the lesser first to the greater last
// bound of its ends; false when the lists grow beyond their worth. Most
// segments reach one line or none: they cost no branch that the processor
// cannot foresee.
inline bool listSegment(int64_t lastLine, pairSink &out, int64_t fa, int64_t la, int64_t fb, int64_t lb,
                        uint32_t id) {
    const int64_t jf = std::max<int64_t>(std::min(fa, fb), 0);
    const int64_t jl = std::min(std::max(la, lb), lastLine);
    out.put(uint64_t(jf) << 32 | id, jf <= jl);
    if (__builtin_expect(jl <= jf, 1)) return true;
    // A segment across many lines: the budget is checked at once (single
    // pairs cannot outgrow it, there being fewer segments than it holds).
    for (int64_t j = jf + 1; j <= jl; ++j) out.put(uint64_t(j) << 32 | id, true);
    return !out.over();
}

// How a list walk ended.
enum listEnd { listDone, listUnusable, listNotFinite };

// A point's place across the lines as the careful walks need it.
struct pointReach {
    int64_t first, last;
    int odd;  // 0 finite, 1 not a number, 2 infinite
};

inline pointReach reachOf(const lineReach &r, const drvx_point &q) {
    const double u = r.unit(q);
    if (!(std::fabs(u) < HUGE_VAL)) return {0, -1, u == u ? 2 : 1};
    return {r.first(u), r.last(u), 0};
}

// Segment id in a careful walk: one with an end that is not finite is left
// out where the bucket index leaves it out (not a number); an end at
// infinity would be listed for every line.
inline listEnd listCareful(const lineReach &r, pairSink &out, const pointReach &a, const pointReach &b, uint32_t id) {
    if (a.odd | b.odd) return a.odd == 1 || b.odd == 1 ? listDone : listUnusable;
    return listSegment(r.lastLine(), out, a.first, a.last, b.first, b.last, id) ? listDone : listUnusable;
}

// The m segments from point k0 of a block whose bounds f and l start at
// that point, numbered from base + k0 (a point with DRVX_POINT_LAST starts
// none). An open walk stops at a point with DRVX_POINT_GROUP_END: *stop is
// then its place in the block (else m); flags holds every flag of the
// block's points. A segment's first and last lines
// are worked out where it is listed, four at a time where four plain
// segments follow (most): kept in an array of the block they cost a store
// and a load each and a loop of their own.
template <bool Open>
listEnd listBlock(const drvx_point *pts, uint32_t k0, uint32_t m, const int32_t *f, const int32_t *l, uint32_t base,
                  reachShift sh, uint32_t keyShift, uint32_t flags, pairSink &out, uint32_t *stop) {
    *stop = m;
    uint64_t *w = out.room(m);
    uint32_t kept = 0;
    constexpr uint32_t special = Open ? DRVX_POINT_LAST | DRVX_POINT_GROUP_END : DRVX_POINT_LAST;
    const drvx_point *q = pts + k0;
    const intQuad step = intQuad{0, 1, 2, 3} << int32_t(keyShift);
    // Most blocks hold no special point: no point's flags need a look.
    const bool plain = !(flags & special);
#ifdef HATCH_QUAD_LANES
    const bool wide = m >= 8 && lanes().wideInteger;
    // In a block with special points, the first special point from i on
    // when i <= plainTo: the segments before it are plain.
    uint32_t plainTo = 0;
#endif
    // Four segments at a time where none of them is special or reaches more
    // than one line (most): their pairs made together, each kept or
    // overwritten by the next as one by one below. False (nothing written)
    // where one of them reaches more lines.
    auto quad = [&](uint32_t i) {
        intQuad fa, fb, la, lb;
        std::memcpy(&fa, f + i, sizeof fa);
        std::memcpy(&fb, f + i + 1, sizeof fb);
        std::memcpy(&la, l + i, sizeof la);
        std::memcpy(&lb, l + i + 1, sizeof lb);
        // As listEights(): the lines from jf to jl where the sum shows any.
        const intQuad fmax = fa > fb ? fa : fb, span = fmax + (la > lb ? la : lb);
        const intQuad many = span > sh.from + sh.to;
        uint64_t manyBits[2];
        std::memcpy(manyBits, &many, sizeof manyBits);
        if (manyBits[0] | manyBits[1]) return false;
        const intQuad keep = span >= sh.from + sh.to;
        const intQuad jf = intQuad(uint32_t(sh.from) - uintQuad(fmax));
        const intQuad ids = int32_t((base + k0 + i) << keyShift) + step;
        const intQuad lo = __builtin_shufflevector(ids, jf, 0, 4, 1, 5), hi = __builtin_shufflevector(ids, jf, 2, 6, 3, 7);
        uint64_t pair[4];
        int32_t kept4[4];
        std::memcpy(pair, &lo, sizeof lo);
        std::memcpy(pair + 2, &hi, sizeof hi);
        std::memcpy(kept4, &keep, sizeof kept4);
        for (int k = 0; k < 4; ++k) {
            w[kept] = pair[k];
            kept -= uint32_t(kept4[k]);  // -1 where kept
        }
        return true;
    };
    for (uint32_t i = 0; i < m;) {
        if (plain) {
            // A loop of its own: no flags to look at between the rounds.
#ifdef HATCH_QUAD_LANES
            if (wide) i = listEights(f, l, i, m, base + k0, sh, keyShift, w, &kept);
#endif
            while (i + 4 <= m && quad(i)) i += 4;
            if (i >= m) break;
        } else {
#ifdef HATCH_QUAD_LANES
            if (wide) {
                if (plainTo < i) {
                    // Eight points a look, then four, then one: the
                    // special ones are a few among a block's thousand.
                    // A pointer walk: places counted in 32-bit numbers took
                    // a conversion and a shift per point.
                    auto flagsOf = [](const drvx_point *p, uint32_t count) {
                        uint32_t any = 0;
                        for (uint32_t e = 0; e < count; ++e) any |= p[e].flags;
                        return any;
                    };
                    const drvx_point *p = q + i, *const blockEnd = q + m;
                    while (blockEnd - p >= 8 && !(flagsOf(p, 8) & special)) p += 8;
                    while (blockEnd - p >= 4 && !(flagsOf(p, 4) & special)) p += 4;
                    while (p != blockEnd && !(p->flags & special)) ++p;
                    plainTo = uint32_t(p - q);
                }
                if (plainTo >= i + 8) i = listEights(f, l, i, plainTo, base + k0, sh, keyShift, w, &kept);
                if (i >= m) break;
            }
#endif
            if (i + 4 <= m && !((q[i].flags | q[i + 1].flags | q[i + 2].flags | q[i + 3].flags) & special) && quad(i)) {
                i += 4;
                continue;
            }
        }
        const uint32_t own = q[i].flags;
        if (__builtin_expect(own & special, 0)) {
            if (Open && (own & DRVX_POINT_GROUP_END)) {
                *stop = i;
                break;
            }
            ++i;
            continue;
        }
        // Within the lines where the segment reaches any (64-bit: a bound
        // beyond them may be the least 32-bit number).
        const int64_t jf = int64_t(sh.from) - std::max(f[i], f[i + 1]);
        const int64_t jl = int64_t(std::max(l[i], l[i + 1])) - sh.to;
        const uint32_t id = (base + k0 + i) << keyShift;
        w[kept] = uint64_t(uint32_t(jf)) << 32 | id;
        kept += jf <= jl;
        if (__builtin_expect(jl > jf, 0)) {
            // A segment across many lines: the budget is checked at once
            // (single pairs cannot outgrow it, there being fewer segments
            // than it holds).
            out.wrote(kept);
            for (int64_t j = jf + 1; j <= jl; ++j) out.put(uint64_t(j) << 32 | id, true);
            if (out.over()) return listUnusable;
            w = out.room(m - i);
            kept = 0;
        }
        ++i;
    }
    out.wrote(kept);
    return listDone;
}

// The segments of points lo up to hi of set (numbered from base). The
// paired walk works out the bounds of a block of points at a time and
// gives up at a point that is not finite, for the careful walk (one point
// at a time) to take over.
listEnd listPoints(const contourSet &set, uint32_t base, uint32_t lo, uint32_t hi, const lineReach r, pairSink &out,
                   uint32_t keyShift, bool careful, bool record = false) {
    if (lo >= hi) return listDone;
    const drvx_point *pts = set.pts;
    const uint32_t stop = std::min(hi, set.count - 1);
    if (lo >= stop) return listDone;
    if (careful) {
        pointReach a = reachOf(r, pts[lo]);
        for (uint32_t k = lo; k < stop; ++k) {
            const pointReach b = reachOf(r, pts[k + 1]);
            if (!(pts[k].flags & DRVX_POINT_LAST) && listCareful(r, out, a, b, (base + k) << keyShift) == listUnusable)
                return listUnusable;
            a = b;
        }
        return listDone;
    }
    int32_t f[kReachBlock + 1], l[kReachBlock + 1];
    const reachShift sh = r.shift();
    // A pass after the first takes the flags of the block's segment starts
    // from the first's shared blocks; the first (with record, walking from
    // the set's first point) leaves each block's flags in the shared
    // blocks of its segment starts, which then hold the flags of all their
    // points (and maybe more).
    const uint32_t *const known = set.blocks && set.blocks->complete ? set.blocks->of.data() : nullptr;
    uint32_t *const left = record && set.blocks && !known ? set.blocks->of.data() : nullptr;
    constexpr uint32_t kShared = blockFlags::kBlock;
    for (uint32_t k0 = lo; k0 < stop; k0 += kReachBlock) {
        const uint32_t m = std::min(kReachBlock, stop - k0);
        uint32_t flags = 0;
        if (known)
            for (uint32_t s = k0 / kShared; s <= (k0 + m - 1) / kShared; ++s) flags |= known[s];
        if (!r.bounds<false>(pts + k0, m + 1, f, l, nullptr, nullptr, &flags, known != nullptr)) return listNotFinite;
        if (left)
            for (uint32_t s = k0 / kShared; s <= (k0 + m - 1) / kShared; ++s) left[s] |= flags;
        uint32_t listed;
        if (listBlock<false>(pts, k0, m, f, l, base, sh, keyShift, flags, out, &listed) == listUnusable)
            return listUnusable;
    }
    return listDone;
}

// The box the lines of an open walk were placed for, and the extremes of
// the coordinates of the points walked (a coordinate that is not a number
// leaves them as they are); only a group found outside, which may be a
// point at infinity, is measured point by point.
struct pointBox {
    double left, right, bottom, top;
    doublePair low = {HUGE_VAL, HUGE_VAL}, high = {-HUGE_VAL, -HUGE_VAL};

    void add(const drvx_point &q) {
        doublePair a;
        std::memcpy(&a, &q.x, sizeof a);
        low = a < low ? a : low;
        high = a > high ? a : high;
    }
    // Whether the points (those added, which are pts[0 .. n)) lie inside.
    bool holds(const drvx_point *pts, uint32_t n) const {
        if (low[0] >= left && high[0] <= right && low[1] >= bottom && high[1] <= top) return true;
        pointExtent e;
        for (uint32_t k = 0; k < n; ++k) e.add(pts[k].x, pts[k].y);
        return e.empty() || (e.left >= left && e.right <= right && e.bottom >= bottom && e.top <= top);
    }
};

// The careful walk of an open group over the cap points of pts from point
// from on (the points before it walked already): its segments listed, its
// end (after the first point that ends a group, else cap) in *end, its
// points added to box.
listEnd listOpenCareful(const drvx_point *pts, uint32_t from, uint32_t cap, const lineReach r, pairSink &out,
                        uint32_t keyShift, pointBox &box, uint32_t *end) {
    *end = cap;
    if (from >= cap) return listDone;
    pointReach a = reachOf(r, pts[from]);
    for (uint32_t k = from; k + 1 < cap; ++k) {
        box.add(pts[k]);
        const uint32_t flags = pts[k].flags;
        if (flags & DRVX_POINT_GROUP_END) {
            *end = k + 1;
            return listDone;
        }
        const pointReach b = reachOf(r, pts[k + 1]);
        if (!(flags & DRVX_POINT_LAST) && listCareful(r, out, a, b, k << keyShift) == listUnusable) return listUnusable;
        a = b;
    }
    box.add(pts[cap - 1]);
    return listDone;
}

// The same walk in blocks of points, their bounds and extremes worked out
// two points at a time (those of the block with the group's end taken
// again without the points behind the end). At a point that is not finite
// it gives up, for the careful walk to take over.
listEnd listOpenPaired(const drvx_point *pts, uint32_t cap, const lineReach r, pairSink &out, uint32_t keyShift,
                       pointBox &box, uint32_t *end) {
    if (cap < 2) return listOpenCareful(pts, 0, cap, r, out, keyShift, box, end);
    *end = cap;
    int32_t f[kReachBlock + 1], l[kReachBlock + 1];
    const reachShift sh = r.shift();
    doublePair low = box.low, high = box.high;
    for (uint32_t k0 = 0; k0 + 1 < cap; k0 += kReachBlock) {
        const uint32_t m = std::min(kReachBlock, cap - 1 - k0);
        const doublePair lowBefore = low, highBefore = high;
        uint32_t flags, stop;
        if (!r.bounds<true>(pts + k0, m + 1, f, l, &low, &high, &flags)) return listNotFinite;
        if (listBlock<true>(pts, k0, m, f, l, 0, sh, keyShift, flags, out, &stop) == listUnusable) return listUnusable;
        if (stop < m) {
            // The group ends in this block: its extremes without the
            // points behind the end.
            box.low = lowBefore;
            box.high = highBefore;
            for (uint32_t i = 0; i <= stop; ++i) box.add(pts[k0 + i]);
            *end = k0 + stop + 1;
            return listDone;
        }
    }
    // Every block's extremes took its point behind the last segment too,
    // which is the group's last point here.
    box.low = low;
    box.high = high;
    return listDone;
}

}  // namespace

HATCH_WALK_CLONES bool lineLists::build(const segmentSource &src, double nx, double ny, std::vector<double> &&c,
                                        double mag, unsigned threads, openWalk *open) {
    ready_ = false;
    nx_ = nx;
    ny_ = ny;
    c_ = std::move(c);
    const uint32_t n = src.size();
    const size_t lines = c_.size();
    if (lines == 0 || n == 0 || lines > 4 * size_t(n) + 65536) return false;
    c0_ = c_[0];
    step_ = lines > 1 ? (c_[lines - 1] - c0_) / double(lines - 1) : 1.0;
    if (!(std::fabs(step_) >= 4 * kCandidateMargin) || !std::isfinite(step_)) return false;
    double dev = 0;
    for (size_t j = 0; j < lines; ++j) dev = greater(dev, std::fabs(c_[j] - (c0_ + double(j) * step_)));
    drift_ = lesser(kDrift, std::fabs(step_) / 2);
    // Lines this close to their even places keep their ranges a quarter
    // step apart, which lets again() ask one range.
    evenEnough_ = dev + 1e-7 < std::fabs(step_) / 4;
    // Nudges move a line the way the lines step, so a list reaches that
    // far only on that side. Beyond the margin: rounding of the
    // projections, normals that differ from this one in their last
    // digits and the lines off their even spacing.
    const double slack = dev + 2e-7 + 2e-8 * mag;
    if (!std::isfinite(slack)) return false;
    const double behind = kCandidateMargin + slack, ahead = kCandidateMargin + drift_ + slack;
    // A segment from lo to hi is listed for the lines from lo - above
    // to hi + below (in projection).
    const double above = step_ > 0 ? ahead : behind, below = step_ > 0 ? behind : ahead;

    const size_t chunks = threads > 1 && !open ? size_t(threads) * 2 : 1;
    const uint32_t per = uint32_t((uint64_t(n) + chunks - 1) / chunks);
    const size_t budget = (32 * size_t(n) + 4096) / chunks + 1024;
    std::vector<pairSink> pairs;  // line << 32 | id
    pairs.reserve(chunks);
    for (size_t ch = 0; ch < chunks; ++ch) pairs.emplace_back(budget);
    std::atomic<bool> usable{true};
    const uint32_t keyShift = src.keyShift();
    const double inv = 1.0 / step_;
    // Projections are taken in line units (line j at j): a segment from
    // u1 to u2 is listed for the lines from min - m1 to max + m2. With
    // the lines stepping against the projection, the far end of a
    // segment gives its first line. The normal and the first line's
    // place are scaled to line units once, not every projection: the
    // units then round by a few units of 2^-52 of the coordinates' and
    // the place's size (in line units), far inside the slack's share of
    // mag.
    const double m1 = (inv < 0 ? below : above) * std::fabs(inv), m2 = (inv < 0 ? above : below) * std::fabs(inv);
    const lineReach reach(nx, ny, c0_, inv, m1, m2, int64_t(lines) - 1);
    if (!reach.usable()) {
        c_ = std::vector<double>();
        return false;
    }
    // The first pass over points kept for further passes leaves them
    // its flags (on one thread: its blocks then start where the shared
    // ones do).
    blockFlags *const shared = src.a.blocks;
    const bool recordA = !open && chunks == 1 && shared && !shared->complete;
    if (recordA) shared->of.assign((size_t(src.a.count) + blockFlags::kBlock - 1) / blockFlags::kBlock, 0u);
    bool recorded = false;
    parallelChunks(chunks, threads, [&](size_t ch) {
        const uint32_t from = uint32_t(std::min<uint64_t>(uint64_t(ch) * per, n)),
                       to = uint32_t(std::min<uint64_t>(uint64_t(ch + 1) * per, n));
        pairSink &out = pairs[ch];
        // The paired walk first; at a point that is not finite the
        // chunk is listed again by the careful walk.
        listEnd r = listNotFinite;
        for (int careful = reach.paired() ? 0 : 1; careful < 2 && r == listNotFinite; ++careful) {
            if (careful) out.release();
            if (open) {
                pointBox box{open->left, open->right, open->bottom, open->top};
                uint32_t end = src.a.count;
                r = careful ? listOpenCareful(src.a.pts, 0, src.a.count, reach, out, keyShift, box, &end)
                            : listOpenPaired(src.a.pts, src.a.count, reach, out, keyShift, box, &end);
                open->end = r == listDone ? end : src.a.count;
                open->within = r == listDone && box.holds(src.a.pts, end);
            } else {
                const uint32_t na = src.a.count, aLo = from, aHi = std::min(to, na);
                const uint32_t bLo = from > na ? from - na : 0, bHi = to > na ? to - na : 0;
                r = listPoints(src.a, 0, aLo, aHi, reach, out, keyShift, careful, recordA);
                if (recordA && !careful && r == listDone) recorded = true;
                if (r == listDone) r = listPoints(src.b, na, bLo, bHi, reach, out, keyShift, careful);
            }
        }
        const bool ok = r == listDone && !out.over();
        if (open) open->done = ok;
        if (!ok) usable = false;
    });
    if (recorded) shared->complete = true;
    if (!usable) {
        c_ = std::vector<double>();
        return false;
    }
    // Counted into lines in chunk order: every list keeps its ids
    // ascending whatever the number of threads.
    offsets_.assign(lines + 1, 0);
    for (const auto &v : pairs) v.forEach([&](uint32_t line, uint32_t) { ++offsets_[size_t(line) + 1]; });
    for (size_t j = 0; j < lines; ++j) offsets_[j + 1] += offsets_[j];
    ids_.reset(new uint32_t[offsets_[lines] + kTail]);
    std::fill_n(ids_.get() + offsets_[lines], kTail, 0u);
    std::vector<uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    uint32_t *const at = fill.data(), *const ids = ids_.get();
    for (auto &v : pairs) {
        v.forEachBlock([at, ids](const uint64_t *p, size_t n) {
            // Eight pairs a round, each place from the start of the round:
            // the pragma's unrolling stepped the place once per pair.
            auto put = [at, ids](const uint64_t *q) {
                uint32_t line, id;
                pairSink::halves(q, &line, &id);
                ids[at[line]] = id;
                ++at[line];
            };
            size_t i = 0;
            for (; i + 8 <= n; i += 8) {
                put(p + i);
                put(p + i + 1);
                put(p + i + 2);
                put(p + i + 3);
                put(p + i + 4);
                put(p + i + 5);
                put(p + i + 6);
                put(p + i + 7);
            }
            for (; i < n; ++i) put(p + i);
        });
        v.release();
    }
    ready_ = true;
    return true;
}

}  // namespace hatchScan
