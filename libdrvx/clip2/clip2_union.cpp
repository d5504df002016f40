// The library's scanline (scan_arbitrary.hpp) for a single property, step
// for step, with a count in place of its property maps; see clip2_union.h.
// The names of the steps are the library's, so that the two can be read
// side by side.
#include "clip2_union.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <type_traits>

#include "clip2_lanes.h"

namespace drvxclip2 {

namespace {

using Scan = boost::polygon::scanline_base<int>;
using boost::polygon::HORIZONTAL;
using boost::polygon::VERTICAL;

std::atomic<UnionPiecesObserver> observer{nullptr};

// The library's property map of one property: empty, or the property with
// a count. A sum of counts that comes to 0 empties it; a piece that brings
// a count of 0 into an empty map makes it hold 0, as the library's does.
// Held as one number, the count, or kEmpty for the empty map (which no sum
// of int counts reaches).
struct Tally {
    static constexpr int64_t kEmpty = std::numeric_limits<int64_t>::min();
    int64_t count = kEmpty;

    bool empty() const { return count == kEmpty; }
    // The property set the library makes of the map: not empty.
    bool filled() const { return count > 0; }
    void clear() { count = kEmpty; }
};

// merge_property_maps(mp, mp2).
void mergeTally(Tally &mp, const Tally &mp2) {
    if (mp2.empty()) return;
    if (mp.empty()) {
        mp = mp2;
        return;
    }
    mp.count += mp2.count;
    if (mp.count == 0) mp.clear();
}

// update_property_map(mp, (property, count)).
void updateTally(Tally &mp, int count) {
    if (mp.empty()) {
        mp.count = count;
        return;
    }
    mp.count += count;
    if (mp.count == 0) mp.clear();
}

// The half edge that starts at p and goes up one unit (down where p is
// at the top of the range): the key that finds the edges through p.
HalfEdge upFrom(const Point &p) {
    Point e2(p);
    if (e2.get(VERTICAL) != std::numeric_limits<int>::max())
        e2.set(VERTICAL, e2.get(VERTICAL) + 1);
    else
        e2.set(VERTICAL, e2.get(VERTICAL) - 1);
    return HalfEdge(p, e2);
}

// The order of the line at x: the library's less_half_edge, with sideOf in
// place of its on_above_or_below (the same answers, at a fraction of the
// cost: the order and the events ask it for nearly every comparison).
// Where every edge it meets has its lesser end first (kLesserFirst), the
// side is the plain turn from the edge's first end through its second.
template <bool kLesserFirst>
class LineOrder {
  public:
    static int side(const Point &p, const HalfEdge &e) { return kLesserFirst ? orient(e.first, e.second, p) : sideOf(p, e); }

    // The least and greatest y of an edge, which settle most comparisons.
    struct Span {
        int lo, hi;
    };
    static Span spanOf(const HalfEdge &e) {
        return {std::min(e.first.y(), e.second.y()), std::max(e.first.y(), e.second.y())};
    }

    LineOrder(const int *x, const int *justBefore) : x_(x), justBefore_(justBefore) {}
    bool operator()(const HalfEdge &elm1, const HalfEdge &elm2) const {
        return less(elm1, spanOf(elm1), elm2, spanOf(elm2));
    }
    // The same with the edges' spans known.
    bool less(const HalfEdge &elm1, Span span1, const HalfEdge &elm2, Span span2) const {
        if (span1.hi < span2.lo) return true;
        if (span1.lo > span2.hi) return false;
        const int localx = *x_;
        int elm1y = 0, elm2y = 0;
        const bool elm1AtX = endAt(elm1, localx, elm1y), elm2AtX = endAt(elm2, localx, elm2y);
        if (!(elm1AtX && elm2AtX)) {
            // -1 below, 1 above
            const int pt1 = side(elm1.first, elm2);
            const int pt2 = side(elm1.second, elm2);
            if (pt1 == pt2) return pt1 == -1;
            // they cannot cross: elm2 is on the side of elm1 one of its ends is on
            return side(elm2.first, elm1) == 1;
        }
        if (elm1y < elm2y) return true;
        if (elm1y != elm2y || elm1 == elm2) return false;
        const bool less = Scan::less_slope(elm1.second.get(HORIZONTAL) - elm1.first.get(HORIZONTAL),
                                           elm1.second.get(VERTICAL) - elm1.first.get(VERTICAL),
                                           elm2.second.get(HORIZONTAL) - elm2.first.get(HORIZONTAL),
                                           elm2.second.get(VERTICAL) - elm2.first.get(VERTICAL));
        return (*justBefore_ != 0) ^ less;
    }

    // (*this)(elm1, upFrom(p)) for a point p at the line's x, with what
    // the key's steps come to worked out: the side of a point to the
    // key's line is the side of its x to p's, and the key's ends span
    // p.y and the y above it (below it at the top of the range).
    bool belowUpFrom(const HalfEdge &elm1, const Point &p) const { return belowUpFrom(elm1, spanOf(elm1), p); }
    bool belowUpFrom(const HalfEdge &elm1, Span span1, const Point &p) const {
        const int py = p.y();
        const bool top = py == std::numeric_limits<int>::max();
        if (span1.hi < (top ? py - 1 : py)) return true;
        if (span1.lo > (top ? py : py + 1)) return false;
        const int localx = *x_;
        int elm1y = 0;
        if (!endAt(elm1, localx, elm1y)) {
            // -1 below, 1 above; neither end lies at x
            const int pt1 = elm1.first.x() < localx ? 1 : -1;
            const int pt2 = elm1.second.x() < localx ? 1 : -1;
            if (pt1 == pt2) return pt1 == -1;
            return side(p, elm1) == 1;
        }
        if (elm1y < py) return true;
        if (elm1y != py) return false;
        const HalfEdge key = upFrom(p);
        if (elm1 == key) return false;
        const bool less = Scan::less_slope(elm1.second.get(HORIZONTAL) - elm1.first.get(HORIZONTAL),
                                           elm1.second.get(VERTICAL) - elm1.first.get(VERTICAL),
                                           key.second.get(HORIZONTAL) - key.first.get(HORIZONTAL),
                                           key.second.get(VERTICAL) - key.first.get(VERTICAL));
        return (*justBefore_ != 0) ^ less;
    }

  private:
    // Whether an end of e (its first end taken first) lies at x, and its y.
    static bool endAt(const HalfEdge &e, int x, int &y) {
        if (x == e.first.get(HORIZONTAL)) {
            y = e.first.get(VERTICAL);
            return true;
        }
        if (x == e.second.get(HORIZONTAL)) {
            y = e.second.get(VERTICAL);
            return true;
        }
        return false;
    }

    const int *x_;
    const int *justBefore_;
};

// The library's union output: the edge between filled and empty, with the
// count of the side that is filled.
// Inline in the scans, which write out about one edge in two. The scans of
// pieces know the lesser end to come first (kLesserFirst).
template <bool kLesserFirst = false>
__attribute__((always_inline)) inline void unionOutput(PolygonSet &result, const HalfEdge &edge, bool left,
                                                       bool right) {
    std::pair<HalfEdge, int> elem(edge, 1);
    if (!kLesserFirst && edge.second < edge.first) elem.second *= -1;
    if (Scan::is_vertical(edge)) elem.second *= -1;
    if (left && !right) {
        result.insert_clean(elem);
    } else if (right && !left) {
        elem.second *= -1;
        result.insert_clean(elem);
    }
}

// The library's write_out with the union output, for a piece, by whether
// the counts on its two sides are filled.
inline void writeOut(PolygonSet &result, const HalfEdge &he, bool left, bool right) {
    if (left != right) unionOutput<true>(result, he, left, right);
}

// The same edge as directedEdges takes it from the set: the filled side on
// its left (the count the output gives it is its run's sign exactly where
// the count below, on its left, is the filled one).
inline void writeOut(std::vector<DirectedEdge> &out, const HalfEdge &he, bool left, bool right) {
    if (left == right) return;
    const uint64_t a = pointKey(he.first), b = pointKey(he.second);
    out.push_back(DirectedEdge{left ? a : b, left ? b : a});
}

// The same into room made for them: the short scan writes out an edge
// at most once for each piece or run of upright pieces, so that room for
// every piece never runs out (and is not asked after each edge).
// The ends are written as the points' own words, which keysOfWords turns
// into their keys once the scan is done: several a step there, where the
// scan would turn each on its own.
struct EdgeRoom {
    DirectedEdge *at;
};
inline void writeOut(EdgeRoom &out, const HalfEdge &he, bool left, bool right) {
    if (left == right) return;
    uint64_t a, b;
    std::memcpy(&a, &he.first, sizeof a);
    std::memcpy(&b, &he.second, sizeof b);
    *out.at++ = DirectedEdge{left ? a : b, left ? b : a};
}

// The ends of the edges, written by the short scan as their points'
// words, turned into the points' keys (pointKey).
void keysOfWords(DirectedEdge *e, size_t n) {
    static_assert(sizeof(DirectedEdge) == 2 * sizeof(uint64_t), "an edge is its two ends' words");
    swapKeyWords(e, 2 * n, n >= 4 && wideIntegerLanes());
}

template <typename Result>
inline void writeOut(Result &result, const HalfEdge &he, const Tally &left, const Tally &right) {
    writeOut(result, he, left.filled(), right.filled());
}

// The same output with the library's property sets, for its scanline.
struct LibraryUnionOutput {
    void operator()(PolygonSet &result, const HalfEdge &edge, const std::vector<int> &left,
                    const std::vector<int> &right) const {
        unionOutput(result, edge, !left.empty(), !right.empty());
    }
};

// The nodes of one tree (all of one size), taken from blocks that are
// freed with it and reused once erased: the line takes and gives back a
// node for nearly every piece.
class NodeArena {
  public:
    NodeArena() = default;
    NodeArena(const NodeArena &) = delete;
    NodeArena &operator=(const NodeArena &) = delete;
    ~NodeArena() {
        for (void *b : blocks_) ::operator delete(b);
    }
    void *take(size_t size) {
        if (free_) {
            void *p = free_;
            free_ = *static_cast<void **>(p);
            return p;
        }
        if (left_ < size) {
            const size_t bytes = size * kNodesPerBlock;
            blocks_.push_back(::operator new(bytes));
            next_ = static_cast<char *>(blocks_.back());
            left_ = bytes;
        }
        void *p = next_;
        next_ += size;
        left_ -= size;
        return p;
    }
    void give(void *p) {
        *static_cast<void **>(p) = free_;
        free_ = p;
    }

  private:
    static constexpr size_t kNodesPerBlock = 256;
    std::vector<void *> blocks_;
    void *free_ = nullptr;
    char *next_ = nullptr;
    size_t left_ = 0;
};

template <typename T>
struct ArenaAllocator {
    using value_type = T;
    NodeArena *arena;
    explicit ArenaAllocator(NodeArena *a) : arena(a) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U> &o) : arena(o.arena) {}
    T *allocate(size_t n) {
        static_assert(sizeof(T) >= sizeof(void *) && alignof(T) <= alignof(std::max_align_t), "a node holds a link");
        return n == 1 ? static_cast<T *>(arena->take(sizeof(T))) : static_cast<T *>(::operator new(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n) {
        if (n == 1)
            arena->give(p);
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const ArenaAllocator<U> &o) const {
        return arena == o.arena;
    }
    template <typename U>
    bool operator!=(const ArenaAllocator<U> &o) const {
        return arena != o.arena;
    }
};

using Element = std::pair<HalfEdge, Tally>;

// The line of a ring's clean holds a handful of edges (a vertical line
// crosses a ring a few times): in a sorted vector a search is as many
// comparisons as down the tree, without its nodes and links. A line that
// grows past kMaxEdges would move too much on every insertion; then
// insert fails, and the scan is run again on the tree.
class VectorLine {
  public:
    // Its edges are pieces, which come with their lesser end first.
    using Order = LineOrder<true>;
    // An edge on the line with its span, worked out once; in plain
    // integers, so that the line's insertions and removals move its edges
    // as bytes (pairs are copied member by member).
    struct Placed {
        int ax, ay, bx, by;
        Tally second;
        Order::Span span;
        explicit Placed(const Element &e)
            : ax(e.first.first.x()), ay(e.first.first.y()), bx(e.first.second.x()), by(e.first.second.y()),
              second(e.second), span(Order::spanOf(e.first)) {}
        HalfEdge edge() const { return HalfEdge(Point(ax, ay), Point(bx, by)); }
        bool endsAt(const Point &p) const { return bx == p.x() && by == p.y(); }
    };
    static_assert(std::is_trivially_copyable<Placed>::value, "moved as bytes");
    using Iterator = std::vector<Placed>::iterator;
    static constexpr size_t kMaxEdges = 1024;
    // Up to this many edges a look along the line for an end point costs
    // less than the search's comparisons of the line's order.
    static constexpr size_t kLookAlong = 64;
    static constexpr bool kShort = true;

    explicit VectorLine(const Order &order) : order_(order) {}
    Iterator begin() { return edges_.begin(); }
    Iterator end() { return edges_.end(); }
    size_t size() const { return edges_.size(); }
    // The map's lower_bound of upFrom(p), p at the line's x: the first
    // edge not below p.
    Iterator lowerBoundUpFrom(const Point &p) {
        return std::lower_bound(edges_.begin(), edges_.end(), p,
                                [this](const Placed &e, const Point &q) { return order_.belowUpFrom(e.edge(), e.span, q); });
    }
    static HalfEdge edgeOf(const Iterator &it) { return it->edge(); }
    static bool endsAt(const Iterator &it, const Point &p) { return it->endsAt(p); }
    // lowerBoundUpFrom(p) (the line ordered just before x, as the events
    // and the removal order it) found by the edges' ends: the first edge
    // that ends at p, where the line's order puts p's key between it and
    // the edge before it (the search would stop there); end() where no edge
    // ends at p (the removal then takes none, wherever the search stops).
    // False where the line is too long to look along or the order does not
    // place the key there. The look starts at from, which the caller knows
    // to hold no edge that ends at p before it (edges that end at x keep
    // the order of their ends' y).
    bool firstEndingAt(const Point &p, Iterator &found, Iterator from) {
        if (edges_.size() > kLookAlong) return false;
        Iterator it = from;
        while (it != edges_.end() && !it->endsAt(p)) ++it;
        // An edge that ends at p is never below p's key (it is not upright,
        // and the order is the one just before x): only the edge before it
        // needs asking.
        if (it != edges_.end() && it != edges_.begin() && !order_.belowUpFrom((it - 1)->edge(), (it - 1)->span, p))
            return false;
        found = it;
        return true;
    }
    // The map's insert: after the edges not above e, unless the last of
    // them is not below e either (an equal edge, which stays). False when
    // the line is full.
    // The edges of one stop come in the line's order: each is looked for
    // above the place of the one before (from, which it moves on).
    // Most often it goes straight above the one before: that place is
    // asked first.
    bool insert(const Element &e, size_t &from) {
        const Placed placed(e);
        const Iterator start = edges_.begin() + long(from);
        auto below = [this](const Placed &k, const Placed &x) { return order_.less(k.edge(), k.span, x.edge(), x.span); };
        const Iterator after = start == edges_.end() || below(placed, *start)
                                   ? start
                                   : std::upper_bound(start + 1, edges_.end(), placed, below);
        from = size_t(after - edges_.begin());
        if (after != edges_.begin() && !below(*(after - 1), placed)) return true;
        if (edges_.size() >= kMaxEdges) return false;
        // The few edges above it move up one by one.
        edges_.push_back(placed);
        for (size_t i = edges_.size() - 1; i > from; --i) edges_[i] = edges_[i - 1];
        edges_[from] = placed;
        ++from;
        return true;
    }
    // Erases the edges at the given places (all different), which it
    // leaves in any order: the edges after the first of them move down
    // once, past all of them.
    void erase(std::vector<Iterator> &places) {
        if (places.empty()) return;
        if (places.size() > 1 && !std::is_sorted(places.begin(), places.end()))
            std::sort(places.begin(), places.end());
        Iterator to = places.front();
        size_t next = 0;
        for (Iterator from = to; from != edges_.end(); ++from) {
            if (next < places.size() && from == places[next]) {
                ++next;
                continue;
            }
            *to++ = *from;
        }
        edges_.erase(to, edges_.end());
    }

  protected:
    Order order_;
    std::vector<Placed> edges_;
};

// The line in the library's own container, for lines too long for the vector.
class MapLine {
  public:
    // The tree also compares edges with the keys upFrom makes.
    using Order = LineOrder<false>;

  private:
    using Map = std::map<HalfEdge, Tally, Order, ArenaAllocator<std::pair<const HalfEdge, Tally>>>;

  public:
    using Iterator = Map::iterator;
    static constexpr bool kShort = false;

    explicit MapLine(const Order &order) : edges_(order, Map::allocator_type(&nodes_)) {}
    Iterator begin() { return edges_.begin(); }
    Iterator end() { return edges_.end(); }
    Iterator lowerBoundUpFrom(const Point &p) { return edges_.lower_bound(upFrom(p)); }
    bool insert(const Element &e, size_t &) {
        edges_.insert(e);
        return true;
    }
    bool firstEndingAt(const Point &, Iterator &, Iterator) { return false; }
    static const HalfEdge &edgeOf(const Iterator &it) { return it->first; }
    static bool endsAt(const Iterator &it, const Point &p) { return it->first.second == p; }
    void erase(std::vector<Iterator> &places) {
        for (const Iterator &it : places) edges_.erase(it);
    }

  private:
    NodeArena nodes_;  // before the tree that uses it
    Map edges_;
};

template <typename Line>
class Scanline {
  public:
    Scanline() : scanData_(Order(&x_, &justBefore_)) {}
    Scanline(const Scanline &) = delete;  // the order holds pointers to members
    Scanline &operator=(const Scanline &) = delete;

    // False when the line could not hold the edges (result then holds
    // part of the edges).
    bool scan(PolygonSet &result, const UnionPiece *begin, const UnionPiece *end) {
        while (begin != end) {
            x_ = begin->first.first.get(HORIZONTAL);  // the next stop
            // Each removal changes nothing the next step reads unless an
            // edge ends by its x: most stops have none before them.
            if (endsBy(x_ - int64_t(1))) {
                --x_;
                removeRetiredEdgesFromScanline();
                ++x_;
            }
            begin = handleInputEvents(result, begin, end);
            if (endsBy(x_))
                removeRetiredEdgesFromScanline();
            else
                foundAt_.clear();  // iterators the insertion would leave behind
            if (!insertNewEdgesIntoScanline()) return false;
        }
        x_ = std::numeric_limits<int>::max();
        removeRetiredEdgesFromScanline();
        return true;
    }

  private:
    using Iterator = typename Line::Iterator;
    using Order = typename Line::Order;

    // What the order of the line reads: declared before it.
    int x_ = std::numeric_limits<int>::max();
    int justBefore_ = 0;

    Line scanData_;
    std::vector<Iterator> removalSet_;   // edges that end at the current stop
    std::vector<Element> insertionSet_;  // edges that start there
    // The ends of the edges on the line: the library keeps them in an
    // ordered set, of which the removal only ever takes the least, each
    // point once however many edges it ends. They are about as many as
    // the line's edges: beside a short line a few, kept sorted with the
    // greatest first (the least is the last); else a heap with the least
    // first. Each end is held as its pointKey, whose order is the points'.
    static constexpr bool kSortedEnds = Line::kShort;
    std::vector<uint64_t> endPointQueue_;
    std::vector<Element> insertionElements_;  // of one point, kept for its storage
    // The edges the events of this stop found through each point (the
    // line's lower_bound of upFrom(point)): the removal that follows them
    // asks the unchanged line the same question for the same points.
    std::vector<std::pair<Point, Iterator>> foundAt_;
    size_t foundNext_ = 0;

    const UnionPiece *handleInputEvents(PolygonSet &result, const UnionPiece *begin, const UnionPiece *end) {
        Tally verticalAbove, verticalBelow;
        HalfEdge verticalEdgeAbove, verticalEdgeBelow;
        std::vector<Element> &insertionElements = insertionElements_;
        insertionElements.clear();
        foundAt_.clear();
        foundNext_ = 0;
        // Moves up the line as the events of this stop go up.
        Iterator currentIter = scanData_.begin();
        justBefore_ = true;
        int y = std::numeric_limits<int>::min();
        bool firstIteration = true;
        while (true) {
            if (begin == end || (!firstIteration &&
                                 (begin->first.first.get(VERTICAL) != y || begin->first.first.get(HORIZONTAL) != x_))) {
                // The edges coming in from the left that end at this y.
                const Point pt(x_, y);
                Tally below;  // what comes from below
                // The side of pt to the element at currentIter once it has
                // been placed, where worked out on the way (2: not known).
                int placedSide = 2;
                if (currentIter != scanData_.end()) {
                    // Onto the element just below y (the side of pt each
                    // element is on worked out once: the library asks
                    // again for the same element).
                    int side = Order::side(pt, Line::edgeOf(currentIter));
                    if (side != 0) {
                        // (found by its end where an edge ends at pt)
                        if (!scanData_.firstEndingAt(pt, currentIter, scanData_.begin()) ||
                            currentIter == scanData_.end())
                            currentIter = scanData_.lowerBoundUpFrom(pt);
                        foundAt_.emplace_back(pt, currentIter);
                        if (currentIter != scanData_.end()) side = Order::side(pt, Line::edgeOf(currentIter));
                    }
                    if (currentIter != scanData_.end()) {
                        int aboveSide = 2;
                        while (side != 1 && currentIter != scanData_.begin()) {
                            aboveSide = side;
                            --currentIter;
                            side = Order::side(pt, Line::edgeOf(currentIter));
                        }
                        if (side != 1) {
                            below.clear();
                            placedSide = side;
                        } else {
                            below = currentIter->second;
                            ++currentIter;  // back up to y or one past it
                            placedSide = aboveSide;
                        }
                    }
                }
                while (currentIter != scanData_.end() &&
                       (placedSide != 2 ? placedSide : Order::side(pt, Line::edgeOf(currentIter))) == 0) {
                    ++currentIter;
                    placedSide = 2;
                }
                // The vertical edge's count on top of the count from below.
                if (!verticalBelow.empty()) {
                    mergeTally(verticalBelow, below);
                    writeOut(result, verticalEdgeBelow, below, verticalBelow);
                } else {
                    mergeTally(verticalBelow, below);
                }
                // Each new edge's count on top of the one below it.
                for (size_t i = 0; i < insertionElements.size(); ++i) {
                    if (i == 0) {
                        mergeTally(insertionElements[i].second, verticalBelow);
                        writeOut(result, insertionElements[i].first, insertionElements[i].second, verticalBelow);
                    } else {
                        mergeTally(insertionElements[i].second, insertionElements[i - 1].second);
                        writeOut(result, insertionElements[i].first, insertionElements[i].second,
                                 insertionElements[i - 1].second);
                    }
                    insertionSet_.push_back(insertionElements[i]);
                }
                if (begin == end || begin->first.first.get(HORIZONTAL) != x_) {
                    if (verticalAbove.empty()) return begin;
                    y = verticalEdgeAbove.second.get(VERTICAL);
                    verticalBelow = verticalAbove;
                    verticalAbove.clear();
                    verticalEdgeBelow = verticalEdgeAbove;
                    insertionElements.clear();
                    continue;
                }
                verticalBelow = verticalAbove;
                verticalAbove.clear();
                verticalEdgeBelow = verticalEdgeAbove;
                insertionElements.clear();
            }
            if (begin != end) {
                const HalfEdge &he = begin->first;
                y = he.first.get(VERTICAL);
                firstIteration = false;
                if (!verticalBelow.empty() && verticalEdgeBelow.second.get(VERTICAL) < y) {
                    y = verticalEdgeBelow.second.get(VERTICAL);
                    continue;
                }
                if (Scan::is_vertical(he)) {
                    updateTally(verticalAbove, begin->second.second);
                    verticalEdgeAbove = he;
                } else {
                    if (insertionElements.empty() || insertionElements.back().first != he)
                        insertionElements.push_back(Element(he, Tally{}));
                    updateTally(insertionElements.back().second, begin->second.second);
                }
                ++begin;
            }
        }
    }

    // The heap's order: the least on top.
    using Later = std::greater<uint64_t>;

    // Whether an edge on the line ends at x or before it.
    bool endsBy(int64_t x) const { return !endPointQueue_.empty() && xOfKey(leastEnd()) <= x; }

    uint64_t leastEnd() const { return kSortedEnds ? endPointQueue_.back() : endPointQueue_.front(); }
    static int xOfKey(uint64_t key) { return keyPoint(key).get(HORIZONTAL); }

    // Takes the least end off the queue, with the copies of it.
    Point popEndPoint() {
        const uint64_t p = leastEnd();
        do {
            if (!kSortedEnds) std::pop_heap(endPointQueue_.begin(), endPointQueue_.end(), Later());
            endPointQueue_.pop_back();
        } while (!endPointQueue_.empty() && leastEnd() == p);
        return keyPoint(p);
    }

    void pushEndPoint(const Point &p) {
        const uint64_t key = pointKey(p);
        if (kSortedEnds) {
            // below the ends not less than it
            const auto at = std::partition_point(endPointQueue_.begin(), endPointQueue_.end(),
                                                 [key](uint64_t end) { return end >= key; });
            endPointQueue_.insert(at, key);
        } else {
            endPointQueue_.push_back(key);
            std::push_heap(endPointQueue_.begin(), endPointQueue_.end(), Later());
        }
    }

    void eraseEndEvents() {
        if (!removalSet_.empty()) foundAt_.clear();  // the line has changed
        scanData_.erase(removalSet_);
        removalSet_.clear();
    }

    void removeRetiredEdgesFromScanline() {
        justBefore_ = true;
        const int currentX = x_;
        int previousX = x_;
        Iterator after = scanData_.begin();  // no edge of the point ends below it
        while (!endPointQueue_.empty() && xOfKey(leastEnd()) <= currentX) {
            const Point epqi = popEndPoint();
            x_ = epqi.get(HORIZONTAL);
            if (x_ != previousX) {
                eraseEndEvents();
                after = scanData_.begin();
            }
            previousX = x_;
            Iterator currentIter = lowerBoundUpFrom(epqi, after);
            while (currentIter != scanData_.end() && Line::endsAt(currentIter, epqi)) {
                removalSet_.push_back(currentIter);
                ++currentIter;
            }
            // The points of one x come up the line: the next one's edges
            // lie above these.
            if (currentIter != scanData_.end()) after = currentIter;
        }
        x_ = currentX;
        eraseEndEvents();
        foundAt_.clear();
        foundNext_ = 0;
    }

    // scanData_.lowerBoundUpFrom(p), taken from the events' search where
    // they made it (both go up the line in the order of y).
    Iterator lowerBoundUpFrom(const Point &p, Iterator after) {
        while (foundNext_ < foundAt_.size()) {
            const std::pair<Point, Iterator> &f = foundAt_[foundNext_];
            if (f.first.get(HORIZONTAL) != x_) break;
            if (f.first == p) return f.second;
            if (p.get(VERTICAL) < f.first.get(VERTICAL)) break;
            ++foundNext_;
        }
        Iterator found;
        if (scanData_.firstEndingAt(p, found, after)) return found;
        return scanData_.lowerBoundUpFrom(p);
    }

    bool insertNewEdgesIntoScanline() {
        justBefore_ = false;
        size_t from = 0;
        for (const Element &e : insertionSet_) {
            if (!scanData_.insert(e, from)) return false;
            pushEndPoint(e.first.second);
        }
        insertionSet_.clear();
        return true;
    }
};

// The scan where the line stays shorter still (a vertical line crosses a
// ring's loops a few times): the line's order then holds from the bottom
// up, so that the scan's steps need no searches. The place of a point on
// the line is reached by going up it, and since no edge goes on past a
// point it ends at, an edge ends where its end is reached: the removal
// takes every edge that ends by x, without the library's queue of ends.
// The line is changed in place as the stop's events go up it: below each
// point the edges that go on past x stay, those that end at the point
// leave, and the point's new edges go in there (no edge that stays passes
// through a point, the pieces being split there).
// kNarrow: the pieces lie in a box less than 2^30 units wide and high, so
// that the turns of their points are exact in 64 bits.
// kClosed: the pieces split closed rings, so that the count above each edge
// on the line is the count of the area there, which the line leaves to the
// edges of the union only: an edge whose pieces cancel, just above an edge
// of its count, then stays off the line.
// kApart: no two different pieces from one point have one slope, so that
// each edge of a point has a greater slope than the point's edges before
// it (none equal to one of them, none kept out for its slope).
template <bool kNarrow = false, bool kClosed = false, bool kApart = false>
class ShortScan {
  public:
    // Beyond this many edges going up the line costs more than the
    // searches.
    static constexpr size_t kMaxEdges = 256;

    ShortScan() : line_(64) {}

    // False when the line grows too long or an edge goes through a point
    // it does not end at (the pieces were not split there, and the places
    // found would not be where the library's insertion puts the edges);
    // result then holds part of the edges.
    template <typename Result>
    bool scan(Result &result, const UnionPiece *begin, const UnionPiece *end) {
        while (begin != end) {
            x_ = begin->first.first.get(HORIZONTAL);
            if (leastEnd_ < x_) retire(x_ - 1);
            if (!stop(result, begin, end) || size_ > kMaxEdges) return false;
        }
        return true;
    }

  private:
    using Order = LineOrder<true>;
    // An edge on the line (its lesser end first) with its count above it.
    // The counts are plain sums: a Tally's count is the sum of what came
    // into it whether or not it is empty, and only the vertical edges'
    // emptiness is ever asked (see stop).
    struct Edge {
        int ax, ay, bx, by;
        int lo, hi;  // the least and greatest y of its ends
        int64_t tally;
        HalfEdge edge() const { return HalfEdge(Point(ax, ay), Point(bx, by)); }
        bool endsAt(const Point &p) const { return bx == p.x() && by == p.y(); }
    };
    static_assert(std::is_trivially_copyable<Edge>::value, "moved as bytes");
    static_assert(offsetof(Edge, ax) == 0 && offsetof(Edge, by) == 3 * sizeof(int) && sizeof(HalfEdge) == 4 * sizeof(int),
                  "an edge's ends are its first four ints");

    // The edge e with its count t written at to: the ends copied as one
    // block (a constructor's member by member setting packs them and their
    // least and greatest y in lanes first).
    static void put(Edge *to, const HalfEdge &e, int64_t t) {
        std::memcpy(static_cast<void *>(to), &e, sizeof e);
        const int ay = e.first.y(), by = e.second.y();
        to->lo = ay < by ? ay : by;
        to->hi = ay < by ? by : ay;
        to->tally = t;
    }

    // Points and edges compared as whole words.
    static uint64_t word(const Point &p) {
        static_assert(sizeof(Point) == sizeof(uint64_t), "two ints");
        uint64_t w;
        std::memcpy(&w, &p, sizeof w);
        return w;
    }
    static bool sameEdge(const HalfEdge &a, const HalfEdge &b) {
        return word(a.first) == word(b.first) && word(a.second) == word(b.second);
    }

    // Order::side(p, edge) for a point p at the line's x, which the line's
    // edges (none upright) all started before: where an edge ends at that
    // x, the turn is the edge's run times p's height over that end; else
    // the edge crosses x between its ends' y, and p above or below both
    // lies on that side of it.
    static int sideAtX(const Point &p, const Edge &e) {
        const int py = p.y();
        // (p above or below both ends: on that side whether or not the
        // edge ends at x, the answer for most edges asked)
        if (py > e.hi) return 1;
        if (py < e.lo) return -1;
        if (e.bx == p.x()) return (py > e.by) - (py < e.by);
        if (kNarrow) {
            const int64_t v = (int64_t(e.bx) - e.ax) * (int64_t(py) - e.ay) - (int64_t(e.by) - e.ay) * (int64_t(p.x()) - e.ax);
            return (v > 0) - (v < 0);
        }
        return Order::side(p, e.edge());
    }

    // Scan::less_slope for two edges that go right (dx1, dx2 > 0): in a
    // narrow box the products of their runs and rises are exact in 64 bits.
    static bool lessSlope(int dx1, int dy1, int dx2, int dy2) {
        if (kNarrow) return int64_t(dy1) * dx2 < int64_t(dy2) * dx1;
        return Scan::less_slope(dx1, dy1, dx2, dy2);
    }

    // Drops the edges that end at x or before it.
    void retire(int x) {
        int64_t least = std::numeric_limits<int64_t>::max();
        Edge *to = line_.data();
        const Edge *from = to, *const end = to + size_;
        // (The edges below the first that ends stay where they are.)
        for (; from != end && from->bx > x; ++from) least = std::min<int64_t>(least, from->bx);
        to += from - to;
        for (; from != end; ++from) {
            if (from->bx <= x) continue;
            least = std::min<int64_t>(least, from->bx);
            *to++ = *from;
        }
        size_ = size_t(to - line_.data());
        leastEnd_ = least;
    }

    // handleInputEvents and the line's changes at the stop; begin moves
    // past the stop's pieces. The events go up the stop's points: those of
    // the pieces (in order) and the tops of the vertical edges that start
    // at them (where no piece starts below such a top).
    // The line is changed in place as the events go up it: the edges
    // passed so far that stay, with the new edges, are below to; those not
    // yet passed start at from. Most often a point's new edges take the
    // places of the edges that end there, and nothing else moves; the edges
    // above move up only where a point brings more edges than have left
    // below it, and down at the end where fewer came.
    template <typename Result>
    bool stop(Result &result, const UnionPiece *&beginRef, const UnionPiece *end) {
        const int x = x_;
        const UnionPiece *begin = beginRef;
        Edge *lineBegin = line_.data(), *lineEnd = lineBegin + size_;
        Edge *from = lineBegin, *to = lineBegin;
        // The count above the last edge passed (what the library's line,
        // unchanged until the stop's end, holds below the next point where
        // no edge lies between them); 0 before any.
        int64_t passed = 0;
        int64_t least = std::numeric_limits<int64_t>::max();
        // The count of the vertical edges from the last point, whether
        // their Tally is not empty (none start there, or their counts came
        // to 0 on the way), and the last of them.
        int64_t vertical = 0;
        bool verticalHeld = false;
        const HalfEdge *verticalEdge = nullptr;

        while (true) {
            int y;
            bool withPieces = begin != end && begin->first.first.get(HORIZONTAL) == x;
            if (withPieces) {
                y = begin->first.first.get(VERTICAL);
                if (verticalHeld && verticalEdge->second.get(VERTICAL) < y) {
                    y = verticalEdge->second.get(VERTICAL);
                    withPieces = false;
                }
            } else {
                if (!verticalHeld) break;
                y = verticalEdge->second.get(VERTICAL);
            }
            // The edges coming in from the left that end at this y.
            const Point pt(x, y);
            int64_t below = 0;  // what comes from below
            if (from != lineEnd) {
                const Edge *const start = from;
                int side = sideAtX(pt, *from);
                // (Where nothing has left or come in below, the edges that
                // stay do not move.)
                if (to == from) {
                    while (side == 1 && from->bx > x) {
                        least = std::min<int64_t>(least, from->bx);
                        if (++from == lineEnd) break;
                        side = sideAtX(pt, *from);
                    }
                    to = from;
                }
                while (side == 1 && from != lineEnd) {
                    // below pt: stays unless it ends at x
                    if (from->bx > x) {
                        least = std::min<int64_t>(least, from->bx);
                        if (to != from) *to = *from;
                        ++to;
                    }
                    if (++from == lineEnd) break;
                    side = sideAtX(pt, *from);
                }
                if (from != start) passed = from[-1].tally;
                below = passed;
                // past the edges through pt, which end there
                while (side == 0) {
                    if (!from->endsAt(pt)) return false;
                    passed = from->tally;
                    if (++from == lineEnd) break;
                    side = sideAtX(pt, *from);
                }
            }
            // The vertical edge's count on top of the count from below.
            vertical += below;
            if (verticalHeld) writeOut(result, *verticalEdge, below > 0, vertical > 0);
            // The point's pieces: those of one edge summed, the vertical
            // ones summed apart from the others (with whether their Tally
            // would hold a count: one that came to 0 empties it).
            int64_t above = 0;
            bool aboveHeld = false;
            const HalfEdge *aboveEdge = nullptr;
            if (withPieces) {
                int64_t under = vertical;  // the count below the next edge
                // (begin is at pt; more: the next piece is too. A piece is
                // at pt where its first end is that of a piece taken at
                // pt: a word already at hand, and the first that the test
                // of the same edge asks.)
                bool more = true;
                while (more) {
                    // The next edge's pieces (the vertical ones among
                    // them summed apart).
                    if (Scan::is_vertical(begin->first)) {
                        above += begin->second.second;
                        aboveHeld = !aboveHeld || above != 0;
                        aboveEdge = &begin->first;
                        more = ++begin != end && word(begin->first.first) == word(aboveEdge->first);
                        continue;
                    }
                    const HalfEdge &he = begin->first;
                    int64_t count = begin->second.second;
                    more = false;
                    for (++begin; begin != end && word(begin->first.first) == word(he.first); ++begin) {
                        if (Scan::is_vertical(begin->first)) {
                            above += begin->second.second;
                            aboveHeld = !aboveHeld || above != 0;
                            aboveEdge = &begin->first;
                        } else if (sameEdge(begin->first, he)) {
                            count += begin->second.second;
                        } else {
                            more = true;
                            break;
                        }
                    }
                    // Written out with its count on top of the one below
                    // it, and put on the line at to. The edges of one
                    // point come in the line's order; one that is not
                    // above the one put in before it at the same place is
                    // equal to it and stays out, as the insertion leaves it.
                    const bool cancels = count == 0;  // its pieces' counts come to 0
                    count += under;
                    writeOut(result, he, count > 0, under > 0);
                    under = count;
                    // (The order, after the stop, puts an edge from a point
                    // below under the point's edges, and orders those by
                    // their slopes. The line's other edges start before x,
                    // so an edge just below that starts at pt is the one
                    // put in last.)
                    if (!kApart && to != lineBegin) {
                        const Edge &last = to[-1];
                        // (an edge equal to the last has its slope)
                        if (last.ax == x && last.ay == y &&
                            !lessSlope(last.bx - last.ax, last.by - last.ay, he.second.get(HORIZONTAL) - x,
                                       he.second.get(VERTICAL) - y))
                            continue;
                    }
                    // An edge whose pieces cancel, just above an edge of its
                    // count (or at the bottom of the line with a count of
                    // 0), is never written out, and (the rings closed) the
                    // count below it wherever the line is asked is its own:
                    // it stays out (where the point's next edge is not of
                    // its slope, which it would have kept out).
                    if (kClosed && cancels && (to != lineBegin ? to[-1].tally : 0) == count &&
                        (kApart || !more ||
                         lessSlope(he.second.get(HORIZONTAL) - x, he.second.get(VERTICAL) - y,
                                   begin->first.second.get(HORIZONTAL) - x, begin->first.second.get(VERTICAL) - y)))
                        continue;
                    // (Room for two: a stop that needs room for one edge
                    // most often needs it for another, and a spare place
                    // costs the edges above a copy at the stop's end,
                    // less than a second move.)
                    if (to == from) makeRoom(lineBegin, lineEnd, from, to, 2);
                    put(to++, he, count);
                    least = std::min<int64_t>(least, he.second.x());
                }
            }
            vertical = above;
            verticalHeld = aboveHeld;
            verticalEdge = aboveEdge;
        }
        beginRef = begin;
        // (Where nothing has left or come in, the edges above stay where
        // they are up to the first that ends.)
        if (to == from) {
            for (; from != lineEnd && from->bx > x; ++from) least = std::min<int64_t>(least, from->bx);
            to = from;
        }
        for (; from != lineEnd; ++from) {
            if (from->bx <= x) continue;
            least = std::min<int64_t>(least, from->bx);
            if (to != from) *to = *from;
            ++to;
        }
        size_ = size_t(to - lineBegin);
        leastEnd_ = least;
        return true;
    }

    // Moves the edges not yet passed, from .. lineEnd - 1, up gap places
    // (the line growing where it is full).
    void makeRoom(Edge *&lineBegin, Edge *&lineEnd, Edge *&from, Edge *&to, size_t gap) {
        if (size_t(lineEnd - lineBegin) + gap > line_.size()) {
            const size_t f = size_t(from - lineBegin), t = size_t(to - lineBegin), e = size_t(lineEnd - lineBegin);
            line_.resize(2 * line_.size());
            lineBegin = line_.data();
            from = lineBegin + f, to = lineBegin + t, lineEnd = lineBegin + e;
        }
        std::memmove(static_cast<void *>(from + gap), from, size_t(lineEnd - from) * sizeof(Edge));
        from += gap;
        lineEnd += gap;
    }

    int x_ = std::numeric_limits<int>::max();  // the stop
    // The line: its first size_ edges (the room only grows).
    std::vector<Edge> line_;
    size_t size_ = 0;
    // The least x at which an edge of the line ends.
    int64_t leastEnd_ = std::numeric_limits<int64_t>::max();
};

// (Without a branch per piece: the clean's pieces all have one.)
bool oneProperty(const UnionPiece *begin, const UnionPiece *end) {
    if (begin == end) return true;
    const int first = begin->second.first;
    int other = 0;
    for (const UnionPiece *p = begin; p != end; ++p) other |= p->second.first ^ first;
    return other == 0;
}

}  // namespace

// The library reflects both slopes from p into the right half plane and
// corrects the answer for the order of the edge's ends and for p lying
// outside them; what remains is the turn from a through b to p (zero on the
// edge's line), turned over where b comes before a.
int sideOf(const Point &p, const HalfEdge &e) {
    const int turn = orient(e.first, e.second, p);
    return e.second < e.first ? -turn : turn;
}

namespace {

void unionScanUnobserved(PolygonSet &result, const std::vector<UnionPiece> &pieces) {
    const UnionPiece *begin = pieces.data(), *end = begin + pieces.size();
    if (!oneProperty(begin, end)) return libraryUnionScan(result, pieces);
    if (result.empty()) {
        // Put back as it was (copying an empty set allocates nothing) when
        // the line turns out too long for the short line, then for the
        // vector.
        const PolygonSet before = result;
        // A clean keeps about every other piece: room for that many saves
        // most of the set's growing (its elements are copied one by one).
        result.reserve(pieces.size() / 2);
        if (ShortScan<>().scan(result, begin, end)) return;
        result = before;  // (which keeps the room)
        if (Scanline<VectorLine>().scan(result, begin, end)) return;
        result = before;
    }
    Scanline<MapLine>().scan(result, begin, end);
}

}  // namespace

void unionScan(PolygonSet &result, const std::vector<UnionPiece> &pieces) {
    if (const UnionPiecesObserver o = observer.load()) o(pieces);
    unionScanUnobserved(result, pieces);
}

namespace {

// The edges of the union through the set the scans fill (for pieces of
// more than one property and lines too long for the short scan).
void unionScanThroughSet(std::vector<DirectedEdge> &out, const std::vector<UnionPiece> &pieces) {
    out.clear();
    PolygonSet set;
    unionScanUnobserved(set, pieces);
    if (!directedEdges(set, out)) out.clear();
}

// The edges of the union of pieces of one property (kClosed: of closed
// rings), by the short scan where the line stays short.
template <bool kClosed>
void unionScanOfOne(std::vector<DirectedEdge> &out, const UnionPiece *begin, const UnionPiece *end, bool narrow,
                    bool slopesApart) {
    // (The observer and the slower scans take a vector of their own.)
    if (const UnionPiecesObserver o = observer.load()) o(std::vector<UnionPiece>(begin, end));
    // A clean keeps about every other piece, but at times well over five in
    // eight: room for every piece (the scan writes out each edge at most
    // once, and an edge's pieces together) is made once, and the edges are
    // written into it without a test of the room left. (The room out holds
    // already is written over, not made afresh, nor copied when it grows.)
    out.clear();
    out.resize(size_t(end - begin));
    EdgeRoom room{out.data()};
    const bool scanned = !narrow        ? ShortScan<false, kClosed>().scan(room, begin, end)
                         : slopesApart ? ShortScan<true, kClosed, true>().scan(room, begin, end)
                                       : ShortScan<true, kClosed>().scan(room, begin, end);
    out.resize(size_t(room.at - out.data()));
    if (scanned) return keysOfWords(out.data(), out.size());
    unionScanThroughSet(out, std::vector<UnionPiece>(begin, end));
}

}  // namespace

void unionScan(std::vector<DirectedEdge> &out, const std::vector<UnionPiece> &pieces) {
    const UnionPiece *begin = pieces.data(), *end = begin + pieces.size();
    if (oneProperty(begin, end)) return unionScanOfOne<false>(out, begin, end, false, false);
    if (const UnionPiecesObserver o = observer.load()) o(pieces);
    unionScanThroughSet(out, pieces);
}

void unionScan(std::vector<DirectedEdge> &out, const UnionPiece *begin, const UnionPiece *end, bool narrow,
               bool slopesApart) {
    unionScanOfOne<true>(out, begin, end, narrow, slopesApart);
}

void libraryUnionScan(PolygonSet &result, const std::vector<UnionPiece> &pieces) {
    boost::polygon::scanline<int, int, std::vector<int>> sl;
    sl.scan(result, LibraryUnionOutput{}, pieces.begin(), pieces.end());
}

void observeUnionPieces(UnionPiecesObserver o) { observer.store(o); }

}  // namespace drvxclip2
