// The cleans that take the whole set's bands ring by ring and window by
// window (see clip2_window.h): the clean in windows about the places where
// a ring touches itself, each window cleaned in a frame and put back where
// its path stays clear of everything else, and the clean of looping rings,
// each ring cleaned alone (on several threads) where it comes near no
// other.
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

#include "clip2_bands.h"

namespace drvxclip2 {

using namespace banddetail;

namespace {

using Wide = __int128;

constexpr size_t kMargin = 4;          // edges kept on either side of a touch
constexpr double kClear = 3.0;         // units everything else keeps from a window
constexpr size_t kClosureEdges = 16;   // of the coarse copy of the rest of the ring
constexpr int kFrameRoom = 16;         // units between a window and its frame
constexpr int kNearRoom = 4;           // units about a window in which edges are looked at
constexpr size_t kMaxWindows = 4096;

// Points relative to a local origin, so that distances are exact enough in
// doubles.
struct Local {
    int64_t ox, oy;
    double x(const Point &p) const { return double(int64_t(p.x()) - ox); }
    double y(const Point &p) const { return double(int64_t(p.y()) - oy); }
};

double pointSegment2(const Local &o, const Point &p, const Point &a, const Point &b) {
    const double px = o.x(p), py = o.y(p), ax = o.x(a), ay = o.y(a), bx = o.x(b), by = o.y(b);
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

// Whether the segments keep kClear apart; segments that share an end only
// need their other ends that far from each other's segment.
bool apart(const Local &o, const Point &a, const Point &b, const Point &c, const Point &d) {
    // Boxes a whole unit further apart than that, in x or in y, keep every
    // point of one segment that far from the other (the coordinates are
    // whole: a gap of more than kClear is one of kClear + 1 at least).
    constexpr int64_t kGap = int64_t(kClear);
    if (int64_t(std::max(a.x(), b.x())) + kGap < std::min(c.x(), d.x()) ||
        int64_t(std::max(c.x(), d.x())) + kGap < std::min(a.x(), b.x()) ||
        int64_t(std::max(a.y(), b.y())) + kGap < std::min(c.y(), d.y()) ||
        int64_t(std::max(c.y(), d.y())) + kGap < std::min(a.y(), b.y()))
        return true;
    const double c2 = kClear * kClear;
    const bool shared = a == c || a == d || b == c || b == d;
    if (!shared && segmentsTouch(a, b, c, d)) return false;
    for (const Point &p : {a, b})
        if (!(p == c) && !(p == d) && pointSegment2(o, p, c, d) < c2) return false;
    for (const Point &p : {c, d})
        if (!(p == a) && !(p == b) && pointSegment2(o, p, a, b) < c2) return false;
    return true;
}

// Twice the coordinates, so that edge midpoints are whole.
struct Doubled {
    int64_t x, y;
};
Doubled twice(const Point &p) { return {2 * int64_t(p.x()), 2 * int64_t(p.y())}; }

// Winding number of the edge a -> b about q (a ray to +x, half-open in y).
int windingOf(const Point &a, const Point &b, const Doubled &q) {
    const Doubled A = twice(a), B = twice(b);
    const bool up = A.y <= q.y && q.y < B.y, down = B.y <= q.y && q.y < A.y;
    if (!up && !down) return 0;
    const Wide side = Wide(B.x - A.x) * (q.y - A.y) - Wide(q.x - A.x) * (B.y - A.y);
    if (up && side > 0) return 1;
    if (down && side < 0) return -1;
    return 0;
}

struct Box {
    int64_t x0, y0, x1, y1;
    bool meets(const Point &a, const Point &b) const {
        return std::max<int64_t>(a.x(), b.x()) >= x0 && std::min<int64_t>(a.x(), b.x()) <= x1 &&
               std::max<int64_t>(a.y(), b.y()) >= y0 && std::min<int64_t>(a.y(), b.y()) <= y1;
    }
};

// The edges of the rings by bands of y, so that a window looks only at the
// edges beside it.
struct EdgeIndex {
    int64_t y0 = 0;
    int shift = 0;
    std::vector<uint32_t> start;  // of each band in edges, and the end
    std::vector<RingEdge> edges;
    std::vector<uint32_t> askedBefore;  // bands asked about before each band

    int64_t band(int64_t y) const {
        const int64_t b = (y - y0) >> shift;
        return std::max<int64_t>(0, std::min<int64_t>(b, int64_t(start.size()) - 2));
    }

    // asked: the spans of y that each will be asked about; only the edges
    // that share a band with one of them are held (most lie far from every
    // window).
    EdgeIndex(const Rings &rings, const Spans &asked) {
        size_t n = 0;
        int64_t y1 = INT64_MIN;
        y0 = INT64_MAX;
        for (const auto &r : rings) {
            n += r.size();
            if (r.empty()) continue;
            const RingBox box = ringBox(r);
            y0 = std::min<int64_t>(y0, box.y0), y1 = std::max<int64_t>(y1, box.y1);
        }
        while (((y1 - y0) >> shift) > int64_t(n / 4 + 1)) ++shift;
        start.assign(size_t((y1 - y0) >> shift) + 3, 0);
        // The bands asked about before each band: an edge is held where
        // some band of its own is asked about.
        askedBefore.assign(start.size() + 1, 0);
        for (const Span &t : asked) ++askedBefore[size_t(band(t.lo)) + 1], --askedBefore[size_t(band(t.hi)) + 2];
        uint32_t within = 0;
        for (size_t b = 1; b < askedBefore.size(); ++b) {
            within += askedBefore[b];
            askedBefore[b] = askedBefore[b - 1] + (within != 0 ? 1 : 0);
        }
        struct Held {
            RingEdge e;
            uint32_t b0, b1;
        };
        std::vector<Held> held;
        for (uint32_t k = 0; k < rings.size(); ++k) {
            const auto &r = rings[k];
            if (r.empty()) continue;
            // (Each point's band found once: the band of the lower end is
            // the lesser of the ends' bands, as band rises with y.)
            size_t bandAt = size_t(band(r[0].y()));
            for (uint32_t i = 0; i < r.size(); ++i) {
                // (The edge from r[i] to r[i + 1], or to r[0] from the last.)
                const size_t bandOn = size_t(band(r[i + 1 == r.size() ? 0 : i + 1].y()));
                const size_t b0 = std::min(bandAt, bandOn), b1 = std::max(bandAt, bandOn);
                bandAt = bandOn;
                if (askedBefore[b1 + 1] == askedBefore[b0]) continue;
                held.push_back({{k, i}, uint32_t(b0), uint32_t(b1)});
                for (size_t c = b0; c <= b1; ++c) ++start[c + 1];
            }
        }
        for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        edges.resize(start.back());
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const Held &h : held)
            for (uint32_t b = h.b0; b <= h.b1; ++b) edges[fill[b]++] = h.e;
    }

    // Calls each once for every edge whose y range meets ylo .. yhi; false
    // (each called for some or none) where each returns false or some of
    // those edges are not held (the span was not asked about).
    template <typename F>
    bool each(const Rings &rings, int64_t ylo, int64_t yhi, F &&f) const {
        const int64_t vb0 = band(ylo), vb1 = band(yhi);
        if (askedBefore[size_t(vb1) + 1] - askedBefore[size_t(vb0)] != uint32_t(vb1 - vb0 + 1)) return false;
        for (int64_t b = vb0; b <= vb1; ++b)
            for (uint32_t j = start[size_t(b)]; j < start[size_t(b) + 1]; ++j) {
                const RingEdge &e = edges[j];
                const auto &r = rings[e.ring];
                const Point &p = r[e.index], &q = r[e.index + 1 == r.size() ? 0 : e.index + 1];
                if (std::max<int64_t>(vb0, band(std::min(p.y(), q.y()))) != b) continue;  // met in an earlier band
                if (std::max(p.y(), q.y()) < ylo || std::min(p.y(), q.y()) > yhi) continue;
                if (!f(e, p, q)) return false;
            }
        return true;
    }
};

// One place of a ring cleaned on its own: edges start .. start + length - 1
// (indices modulo the ring's size) are replaced by path (from the window's
// first point up to, not including, its last), and rings are added.
struct Window {
    size_t start, length;
    std::vector<Point> path;
    Rings extra;
};

// Cleans the window of ring k; false when it does not stand clear.
bool cleanWindow(const Rings &rings, size_t k, Window &w, const Bands &bands, const EdgeIndex &index,
                 CleanBuffers &buffers) {
    const auto &r = rings[k];
    const size_t n = r.size();
    auto at = [&](size_t i) -> const Point & { return r[i % n]; };
    const size_t a = w.start, L = w.length;
    // The window's points, its edges' ends (each edge of everything near
    // is tested against all of its edges).
    std::vector<Point> window;
    window.reserve(L + 1);
    for (size_t i = 0, j = a; i <= L; ++i, j = j + 1 == n ? 0 : j + 1) window.push_back(r[j]);
    const Point S = window[0], E = window[L];
    // The coarse copy of the rest: from E around to S.
    const size_t rest = n - L, step = (rest + kClosureEdges - 1) / kClosureEdges;
    std::vector<Point> closure;  // E, ..., S
    closure.reserve(rest / step + 2);
    for (size_t i = 0; i < rest; i += step) closure.push_back(at(a + L + i));
    closure.push_back(S);

    Box box{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const Point &p : window) {
        box.x0 = std::min<int64_t>(box.x0, p.x()), box.x1 = std::max<int64_t>(box.x1, p.x());
        box.y0 = std::min<int64_t>(box.y0, p.y()), box.y1 = std::max<int64_t>(box.y1, p.y());
    }
    const Local o{box.x0, box.y0};
    const Box near{box.x0 - kNearRoom, box.y0 - kNearRoom, box.x1 + kNearRoom, box.y1 + kNearRoom};
    auto clearOfWindow = [&](const Point &p, const Point &q) {
        if (!near.meets(p, q)) return true;
        for (size_t i = 0; i < L; ++i)
            if (!apart(o, p, q, window[i], window[i + 1])) return false;
        return true;
    };
    // A point in the middle of the window and the middles of its end edges:
    // what lies outside the window winds about them as about the whole
    // window.
    const Point &mid = window[L / 2];
    const Doubled samples[3] = {twice(mid),
                                {int64_t(S.x()) + window[1].x(), int64_t(S.y()) + window[1].y()},
                                {int64_t(window[L - 1].x()) + E.x(), int64_t(window[L - 1].y()) + E.y()}};
    int restWinding[3] = {0, 0, 0}, others = 0;
    const bool clear = index.each(rings, near.y0, near.y1, [&](const RingEdge &e, const Point &p0, const Point &p1) {
        if (e.ring == k && (e.index + n - a) % n < L) return true;  // the window's own edges
        if (!clearOfWindow(p0, p1)) return false;
        if (e.ring == k)
            for (int s = 0; s < 3; ++s) restWinding[s] += windingOf(p0, p1, samples[s]);
        else
            others += windingOf(p0, p1, samples[0]);
        return true;
    });
    if (!clear) return false;
    // The closure stands for the rest: it keeps clear of the window and winds
    // about it as the rest does.
    for (size_t i = 0; i + 1 < closure.size(); ++i) {
        if (!clearOfWindow(closure[i], closure[i + 1])) return false;
        for (int s = 0; s < 3; ++s) restWinding[s] -= windingOf(closure[i], closure[i + 1], samples[s]);
    }
    for (int s = 0; s < 3; ++s)
        if (restWinding[s] != 0) return false;
    if (others != 0 && others != 1) return false;

    std::vector<Point> ring;
    ring.reserve(window.size() + closure.size());
    ring.assign(window.begin(), window.end());
    ring.insert(ring.end(), closure.begin() + 1, closure.end() - 1);
    size_t used = 0;
    addRingEdges(buffers.edges, used, ring);
    std::vector<Point> frame;
    if (others == 1) {
        // What encloses the ring: a frame around the window and its closure.
        int64_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
        for (const Point &p : closure) {
            x0 = std::min<int64_t>(x0, p.x()), x1 = std::max<int64_t>(x1, p.x());
            y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
        }
        x0 -= kFrameRoom, y0 -= kFrameRoom, x1 += kFrameRoom, y1 += kFrameRoom;
        if (x0 < INT32_MIN || y0 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX) return false;
        frame = {Point(int(x0), int(y0)), Point(int(x1), int(y0)), Point(int(x1), int(y1)), Point(int(x0), int(y1))};
        addRingEdges(buffers.edges, used, frame);
    }
    buffers.edges.resize(used);
    cleanInBands(bandsOver(bands, box.y0, box.y1), buffers);
    Rings out;
    if (!chainCleanEdges(buffers.cleaned, out, false)) return false;

    // The closure and the frame come back as they went in; the rest is the
    // window's.
    w.path.clear();
    w.extra.clear();
    bool found = false, frameFound = frame.empty();
    for (const auto &c : out) {
        const size_t m = c.size();
        auto e = std::find(c.begin(), c.end(), E);
        if (e != c.end()) {
            if (found) return false;
            found = true;
            size_t i = size_t(e - c.begin());
            for (size_t j = 0; j < closure.size(); ++j)
                if (!(c[(i + j) % m] == closure[j])) return false;
            for (size_t j = closure.size() - 1; j < m; ++j) w.path.push_back(c[(i + j) % m]);
            continue;
        }
        if (!frame.empty() && m == 4 && std::find(c.begin(), c.end(), frame[0]) != c.end()) {
            auto f = std::find(c.begin(), c.end(), frame[0]);
            const size_t i = size_t(f - c.begin());
            for (size_t j = 0; j < 4; ++j)
                if (!(c[(i + j) % 4] == frame[j])) return false;
            frameFound = true;
            continue;
        }
        w.extra.push_back(c);
    }
    // What the window leaves lies within a unit or two of its edges, which
    // everything else keeps clear of: it meets nothing but itself.
    return found && frameFound && !w.path.empty() && ringsSeparate(out);
}

}  // namespace

bool cleanInWindows(Rings &rings, std::vector<bool> &ccw, const std::vector<std::pair<RingEdge, RingEdge>> &touches) {
    if (rings.empty() || touches.empty()) return false;
    // (A byte for each edge: the runs of them are counted and searched for
    // many at a time.)
    std::vector<std::vector<uint8_t>> covered(rings.size());
    for (size_t k = 0; k < rings.size(); ++k) covered[k].assign(rings[k].size(), 0);
    for (const auto &t : touches)
        for (const RingEdge &e : {t.first, t.second}) {
            uint8_t *const cover = covered[e.ring].data();
            const size_t n = covered[e.ring].size();
            // (Where the edges covered do not pass the end of the ring's, as
            // nearly all do not, in one fill.)
            if (e.index >= kMargin && e.index + kMargin < n) {
                std::memset(cover + (e.index - kMargin), 1, 2 * kMargin + 1);
                continue;
            }
            for (size_t d = 0, i = (e.index + n - kMargin % n) % n; d <= 2 * kMargin; ++d, i = i + 1 == n ? 0 : i + 1)
                cover[i] = 1;
        }
    // Each ring's windows, and the edges taken from first[k] on (one that
    // no window covers): the windows are found before any is cleaned, so
    // that only the bands over them are looked for.
    std::vector<std::vector<Window>> ringWindows(rings.size());
    std::vector<size_t> first(rings.size(), 0);
    Spans spans, near;  // the windows', and what is near them
    size_t windows = 0;
    for (size_t k = 0; k < rings.size(); ++k) {
        const auto &r = rings[k];
        const size_t n = r.size();
        const uint8_t *const cover = covered[k].data();
        const size_t count = size_t(std::count(cover, cover + n, uint8_t(1)));
        if (count == 0) continue;
        // Windows are worth it only where they leave most of the ring alone.
        if (2 * count > n) return false;
        // Step i on from s is edge s + i, modulo n.
        size_t s = 0;
        while (cover[s]) ++s;
        first[k] = s;
        auto wrap = [n, s](size_t i) { return s + i < n ? s + i : s + i - n; };
        // The first step from i on (up to n) whose edge is covered as
        // cover says: searched for as bytes, in the part up to the end of
        // the edges and in the part from their start.
        auto nextCovered = [cover, n, s, &wrap](size_t i, bool marked) {
            const int mark = marked ? 1 : 0;
            if (s + i < n) {
                if (const void *f = std::memchr(cover + s + i, mark, n - s - i))
                    return size_t(static_cast<const uint8_t *>(f) - cover) - s;
                i = n - s;
            }
            const size_t from = wrap(i);
            if (const void *f = std::memchr(cover + from, mark, s - from))
                return size_t(static_cast<const uint8_t *>(f) - cover) + n - s;
            return n;
        };
        for (size_t i = nextCovered(0, true); i < n; i = nextCovered(i, true)) {
            const size_t end = nextCovered(i, false);
            if (++windows > kMaxWindows) return false;
            // The span of the window's points.
            int lo = INT_MAX, hi = INT_MIN;
            for (size_t j = i; j <= end; ++j) lo = std::min(lo, r[wrap(j)].y()), hi = std::max(hi, r[wrap(j)].y());
            spans.push_back({lo, hi});
            near.push_back({int64_t(lo) - kNearRoom, int64_t(hi) + kNearRoom});
            ringWindows[k].push_back(Window{wrap(i), end - i, {}, {}});
            i = end;
        }
    }
    const Bands bands = bandsOf(rings, spansOf(std::move(spans)));
    const EdgeIndex index(rings, near);
    CleanBuffers buffers;
    Rings result;
    std::vector<bool> resultCcw;
    for (size_t k = 0; k < rings.size(); ++k) {
        const auto &r = rings[k];
        std::vector<Window> &ws = ringWindows[k];
        if (ws.empty()) {
            result.push_back(r);
            resultCcw.push_back(ccw[k]);
            continue;
        }
        for (Window &w : ws)
            if (!cleanWindow(rings, k, w, bands, index, buffers)) return false;
        // The ring's points between the windows, a run at a time, and the
        // windows' paths in place of theirs. (Where s is not 0, the edges
        // before it are covered: only a window passes the end of the
        // points.)
        const size_t n = r.size(), s = first[k];
        auto wrap = [n, s](size_t i) { return s + i < n ? s + i : s + i - n; };
        std::vector<Point> spliced;
        spliced.reserve(n);
        auto copySteps = [&spliced, &r, &wrap](size_t from, size_t to) {
            const auto first = r.begin() + long(wrap(from));
            spliced.insert(spliced.end(), first, first + long(to - from));
        };
        size_t done = 0;
        for (const Window &w : ws) {
            const size_t at = w.start >= s ? w.start - s : w.start + n - s;
            copySteps(done, at);
            spliced.insert(spliced.end(), w.path.begin(), w.path.end());
            done = at + w.length;
        }
        copySteps(done, n);
        result.push_back(std::move(spliced));
        resultCcw.push_back(ccw[k]);
        for (Window &w : ws)
            for (auto &c : w.extra) {
                resultCcw.push_back(ringTurn(c) > 0);
                result.push_back(std::move(c));
            }
    }
    // Touches were all in windows, and each window came out separate.
    if (!ringsClean(result, resultCcw, true)) return false;
    rings.swap(result);
    ccw.swap(resultCcw);
    return true;
}

namespace {

enum RingClean { RING_CLEAN_FAILED, RING_CLEAN_APART, RING_CLEAN_MEETING };

// The library's clean of one ring (inside a frame when enclosed) in the
// given bands; pieces: what it leaves of the ring, the frame taken out,
// and piecesCcw the way each turns (true: counter-clockwise).
// RING_CLEAN_MEETING: pieces meet at a vertex, where loops pinch. box: the
// ring's.
RingClean cleanRingAlone(const std::vector<Point> &r, const RingBox &box, bool enclosed, const Bands &bands,
                         Rings &pieces, std::vector<bool> &piecesCcw, bool smallLoops, CleanBuffers &buffers) {
    std::vector<Point> quick;
    if (smallLoops && cleanSmallLoops(r, enclosed, quick)) {
        piecesCcw.push_back(ringTurn(quick) > 0);
        pieces.push_back(std::move(quick));
        return RING_CLEAN_APART;
    }
    const int64_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    size_t used = 0;
    buffers.edges.reserve(r.size());
    addRingEdges(buffers.edges, used, r, enclosed ? -1 : 1);
    std::vector<Point> frame;
    // What holds the ring's edges.
    const PointBox within{x0, y0, x1, y1};
    if (enclosed) {
        const int64_t fx0 = x0 - kFrameRoom, fy0 = y0 - kFrameRoom, fx1 = x1 + kFrameRoom, fy1 = y1 + kFrameRoom;
        if (fx0 < INT32_MIN || fy0 < INT32_MIN || fx1 > INT32_MAX || fy1 > INT32_MAX) return RING_CLEAN_FAILED;
        frame = {Point(int(fx0), int(fy0)), Point(int(fx1), int(fy0)), Point(int(fx1), int(fy1)),
                 Point(int(fx0), int(fy1))};
        // Inside the frame the count is one plus the ring's winding, so the
        // clean keeps where the ring winds zero or more: where the ring
        // turned about winds zero or less, the rest of what the turned
        // ring's own clean keeps, between the same edges the other way
        // round. The frame lies far off and crosses nothing, and the bands
        // are given (its two long sides would be in every band). So the
        // ring is cleaned turned about and alone, and its edges turned back,
        // with the frame's put where the clean's order of edges (by their
        // lesser ends) has them: three before all of the ring's, the one on
        // the right after them. (The counts were turned as the edges were
        // laid.)
    }
    buffers.edges.resize(used);
    cleanInBands(bandsOver(bands, y0, y1), buffers, &within);
    if (enclosed) {
        // (An empty clean, or edges laid over each other, are left to the
        // library.)
        if (buffers.cleaned.empty()) return RING_CLEAN_FAILED;
        std::vector<DirectedEdge> &c = buffers.cleaned;
        const uint64_t k0 = pointKey(frame[0]), k1 = pointKey(frame[1]), k2 = pointKey(frame[2]),
                       k3 = pointKey(frame[3]);
        // Each edge turned back as it is moved up past the frame's three
        // (one pass over them, from the last down).
        const size_t m = c.size();
        c.resize(m + 4);
        DirectedEdge *const d = c.data();
        size_t left = m;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (wideIntegerLanes()) left = turnUpWide(d, m);
#endif
        for (size_t i = left; i-- > 0;) d[i + 3] = DirectedEdge(d[i].to, d[i].from);
        d[0] = DirectedEdge(k3, k0), d[1] = DirectedEdge(k0, k1), d[2] = DirectedEdge(k2, k3);
        d[m + 3] = DirectedEdge(k1, k2);
    }
    Rings chained;
    const ChainedRings how = chainCleanEdgesApartFirst(buffers.cleaned, chained);
    if (how == CHAINED_NONE) return RING_CLEAN_FAILED;
    const RingClean result = how == CHAINED_MEETING ? RING_CLEAN_MEETING : RING_CLEAN_APART;
    bool frameFound = frame.empty();
    for (auto &c : chained) {
        if (!frameFound && c.size() == 4) {
            auto f = std::find(c.begin(), c.end(), frame[0]);
            bool same = f != c.end();
            for (size_t j = 0; same && j < 4; ++j) same = c[(size_t(f - c.begin()) + j) % 4] == frame[j];
            if (same) {
                frameFound = true;
                continue;
            }
        }
        piecesCcw.push_back(chainedRingTurn(c) > 0);
        pieces.push_back(std::move(c));
    }
    return frameFound ? result : RING_CLEAN_FAILED;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// The first i' from i on, in steps of run (a multiple of eight), where the
// y of p[i' - 1 .. i' + run - 1] do not all lie at or below lo or all
// above hi, or where fewer than run points are left before n: the runs
// passed hold no edge that spans anything from lo up to hi. yPrev: the y
// of the point before p[i]. Four points a load, x and y side by side.
__attribute__((target("avx2"))) size_t nearRunWide(const Point *p, size_t i, size_t n, size_t run, int yPrev,
                                                   int lo, int hi) {
    const __m256i low = _mm256_set1_epi32(lo), high = _mm256_set1_epi32(hi);
    for (; i + run <= n; i += run) {
        __m256i l = _mm256_set1_epi32(yPrev), h = l;
        for (size_t k = i; k < i + run; k += 8) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k + 4));
            l = _mm256_min_epi32(l, _mm256_min_epi32(a, c)), h = _mm256_max_epi32(h, _mm256_max_epi32(a, c));
        }
        // (Lane by lane: no y above lo, or every y above hi.)
        const uint32_t aboveLo = uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi32(h, low))) & kYBytes;
        const uint32_t aboveHi = uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi32(l, high))) & kYBytes;
        if (aboveLo != 0 && aboveHi != kYBytes) break;
        yPrev = p[i + run - 1].y();
    }
    return i;
}
#endif

// Runs work(0 .. count - 1, state) on up to as many threads as the process
// has processors (at most 8), each thread with its own State; the first
// exception is passed on after all have ended.
template <typename State, typename F>
void eachOnThreads(size_t count, F &&work) {
    const size_t threads = std::min<size_t>({count, size_t(drvx_util_usable_processors()), 8});
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto loop = [&] {
        std::unique_ptr<State> state;
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                if (!state) state.reset(new State());
                work(i, *state);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(loop);
    } catch (...) {
        // Fewer threads than hoped: the ones there are do the work.
    }
    loop();
    for (std::thread &t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

namespace {

// cleanLoopingRings, the rings left as they are moved from *take (the same
// rings) into out where take is given, copied otherwise; keptAt as in
// cleanLoopingRingsTaking.
LoopingClean cleanLooping(const Rings &rings, const std::vector<bool> &ccw, Rings &out, std::vector<bool> &outCcw,
                          bool smallLoops, Rings *take, std::vector<uint32_t> *keptAt,
                          const std::vector<RingBox> *knownBoxes) {
    if (rings.empty() || ccw.size() != rings.size()) return LOOPING_LEFT;
    // Where rings come near each other what the clean does to one depends
    // on the other.
    RingTouches found;
    std::vector<RingBox> boxes;
    if (!findTouches(rings, nullptr, true, &found, &boxes, knownBoxes)) return LOOPING_LEFT;
    // Rings that touch nothing are kept as they are, even where a vertex
    // comes within a unit of an edge.
    const bool any = std::any_of(found.self.begin(), found.self.end(),
                                 [](uint8_t t) { return (t & RingTouches::TOUCHES) != 0; });
    if (!any) return ringsClean(rings, ccw, true) ? LOOPING_NONE : LOOPING_LEFT;
    // Otherwise the whole clean would move such vertices too.
    if (found.nearOthers) return LOOPING_LEFT;
    std::vector<bool> loops(rings.size());
    for (size_t k = 0; k < rings.size(); ++k) loops[k] = found.self[k] != 0;

    // No other ring comes near a looping one, so the others wind about
    // every place beside its edges alike: about its first point, say.
    std::vector<int> others(rings.size(), 0);
    {
        struct Ray {
            Doubled q;
            uint32_t ring;
        };
        std::vector<Ray> rays;
        for (uint32_t k = 0; k < rings.size(); ++k)
            if (loops[k]) rays.push_back({twice(rings[k][0]), k});
        std::sort(rays.begin(), rays.end(), [](const Ray &a, const Ray &b) { return a.q.y < b.q.y; });
        // An edge meets the rays with lo <= y < hi. Most edges miss the
        // span of all rays; of the rest, neighbours along a ring have near
        // spans, so the first ray at or above lo is found by stepping from
        // the last edge's, and searched for only after a few steps.
        // The rays' span in whole coordinates (the rays start at vertices).
        // Runs of edges along a ring mostly lie on one side of it together:
        // the span of a run's vertices leaves them out at once. The edges
        // are taken from the one closing the ring on (the order of the sums
        // does not matter).
        const int rayLo = int(rays.front().q.y / 2), rayHi = int(rays.back().q.y / 2);
        auto below = [](const Ray &q, int64_t y) { return q.q.y < y; };
        constexpr int kSteps = 4;
        constexpr size_t kRun = 64;
#ifdef DRVX_CLIP2_QUAD_LANES
        const bool wide = wideIntegerLanes();
#endif
        for (uint32_t k = 0; k < rings.size(); ++k) {
            const auto &r = rings[k];
            const size_t n = r.size();
            if (n == 0) continue;
            // A ring whose box no ray of another ring starts left of
            // (within its span of y, half open as the edges take them)
            // winds about none of them.
            {
                const RingBox &box = boxes[k];
                const int64_t y0 = 2 * int64_t(box.y0), y1 = 2 * int64_t(box.y1), x1 = 2 * int64_t(box.x1);
                bool meets = false;
                auto j = std::lower_bound(rays.begin(), rays.end(), y0, below);
                for (; !meets && j != rays.end() && j->q.y < y1; ++j) meets = j->ring != k && j->q.x < x1;
                if (!meets) continue;
            }
            size_t at = 0;
            int yPrev = r[n - 1].y();
            for (size_t i = 0; i < n; ++i) {
                if (i % kRun == 0) {
#ifdef DRVX_CLIP2_QUAD_LANES
                    if (wide) {
                        // Whole runs that lie apart from the rays passed at once.
                        const size_t near = nearRunWide(r.data(), i, n, kRun, yPrev, rayLo, rayHi);
                        if (near != i) {
                            i = near;
                            if (i == n) break;
                            yPrev = r[i - 1].y();
                        }
                    }
                    if (!wide || i + kRun > n)
#endif
                    {
                        // The edges ending at i .. end - 1, from yPrev on.
                        const size_t end = std::min(n, i + kRun);
                        int runLo = yPrev, runHi = yPrev;
                        for (size_t j = i; j < end; ++j)
                            runLo = std::min(runLo, r[j].y()), runHi = std::max(runHi, r[j].y());
                        if (runHi <= rayLo || runLo > rayHi) {
                            yPrev = r[end - 1].y();
                            i = end - 1;
                            continue;
                        }
                    }
                }
                const int y = r[i].y(), yLo = std::min(y, yPrev), yHi = std::max(y, yPrev);
                yPrev = y;
                if (yHi <= rayLo || yLo > rayHi) continue;
                const Point &a = r[i == 0 ? n - 1 : i - 1], &b = r[i];
                const int64_t lo = 2 * int64_t(yLo), hi = 2 * int64_t(yHi);
                int steps = 0;
                if (at < rays.size() && rays[at].q.y < lo) {
                    while (at < rays.size() && rays[at].q.y < lo && steps++ < kSteps) ++at;
                    if (at < rays.size() && rays[at].q.y < lo)
                        at = size_t(std::lower_bound(rays.begin() + long(at), rays.end(), lo, below) - rays.begin());
                } else {
                    while (at > 0 && rays[at - 1].q.y >= lo && steps++ < kSteps) --at;
                    if (at > 0 && rays[at - 1].q.y >= lo)
                        at = size_t(std::lower_bound(rays.begin(), rays.begin() + long(at), lo, below) - rays.begin());
                }
                for (size_t j = at; j < rays.size() && rays[j].q.y < hi; ++j)
                    if (rays[j].ring != k) others[rays[j].ring] += windingOf(a, b, rays[j].q);
            }
        }
    }

    std::vector<size_t> todo;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!loops[k]) continue;
        if (others[k] != 0 && others[k] != 1) return LOOPING_LEFT;
        todo.push_back(k);
    }
    // Only the bands over the rings cleaned are needed.
    Spans spans;
    for (const size_t k : todo) spans.push_back({boxes[k].y0, boxes[k].y1});
    const Bands bands = bandsOf(rings, spansOf(std::move(spans)), &boxes);
    std::vector<Rings> pieces(todo.size());
    std::vector<std::vector<bool>> piecesCcw(todo.size());
    std::vector<RingClean> cleaned(todo.size(), RING_CLEAN_FAILED);
    size_t most = 0;  // edges of a clean, the frame's among them
    for (const size_t k : todo) most = std::max(most, rings[k].size() + 4);
    eachOnThreads<CleanBuffers>(todo.size(), [&](size_t i, CleanBuffers &buffers) {
        buffers.reserve(most);
        cleaned[i] = cleanRingAlone(rings[todo[i]], boxes[todo[i]], others[todo[i]] == 1, bands, pieces[i],
                                    piecesCcw[i], smallLoops, buffers);
    });
    bool meeting = false;
    for (const RingClean c : cleaned) {
        if (c == RING_CLEAN_FAILED) return LOOPING_LEFT;
        meeting |= c == RING_CLEAN_MEETING;
    }
    Rings result;
    std::vector<bool> resultCcw;
    std::vector<uint32_t> at(take ? rings.size() : 0, kNotKept);
    for (size_t k = 0, i = 0; k < rings.size(); ++k) {
        if (i < todo.size() && todo[i] == k) {
            resultCcw.insert(resultCcw.end(), piecesCcw[i].begin(), piecesCcw[i].end());
            for (auto &c : pieces[i]) result.push_back(std::move(c));
            ++i;
            continue;
        }
        if (take) {
            at[k] = uint32_t(result.size());
            result.push_back(std::move((*take)[k]));
        } else {
            // (Copied in the wide lanes where the processor has them: most
            // rings are left as they are, thousands of points each.)
            result.emplace_back();
            assignPoints(result.back(), rings[k].data(), rings[k].size(), rings[k].size());
        }
        resultCcw.push_back(ccw[k]);
    }
    if (!meeting && !ringsClean(result, resultCcw)) {
        if (take)
            for (size_t k = 0; k < at.size(); ++k)
                if (at[k] != kNotKept) (*take)[k] = std::move(result[at[k]]);
        return LOOPING_LEFT;
    }
    out.swap(result);
    outCcw.swap(resultCcw);
    if (keptAt) keptAt->swap(at);
    return meeting ? LOOPING_MEETING : LOOPING_CLEANED;
}

}  // namespace

LoopingClean cleanLoopingRings(const Rings &rings, const std::vector<bool> &ccw, Rings &out,
                               std::vector<bool> &outCcw, bool smallLoops) {
    return cleanLooping(rings, ccw, out, outCcw, smallLoops, nullptr, nullptr, nullptr);
}

LoopingClean cleanLoopingRingsTaking(Rings &rings, const std::vector<bool> &ccw, Rings &out,
                                     std::vector<bool> &outCcw, std::vector<uint32_t> &keptAt,
                                     const std::vector<RingBox> *boxes) {
    return cleanLooping(rings, ccw, out, outCcw, true, &rings, &keptAt, boxes);
}

}  // namespace drvxclip2
