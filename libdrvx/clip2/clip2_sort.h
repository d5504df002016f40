// Sorts of the clean's edge vectors that come out as std::sort's.
//
// The clean of a ring sorts its edges and their pieces several times, each
// order led by a point (x, then y): a comparison sort of ten thousand edges
// takes some fourteen rounds of comparisons of two or more points. Here the
// items are put in the order of their points by a radix sort of each
// point's place in the points' bounding box (a few passes over the items;
// where the box is only a few columns of x wide per item, a count of the
// items in each column and one move), and only items on one point are
// compared with each other. When the order leaves no two different items
// tied, it has one sorted form, which is std::sort's whatever the order it
// starts from; ties of different items are left to std::sort itself, which
// orders them its own way.
#ifndef DRVX_CLIP2_SORT_H
#define DRVX_CLIP2_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "clip2_contours.h"
#include "clip2_lanes.h"
#include "clip2_unset.h"

namespace drvxclip2 {

// Sorts the keys rising; scratch is the one buffer it needs besides them.
void sortKeys(std::vector<int64_t> &keys, std::vector<int64_t> &scratch);

// The same for keys known to lie from 0 up to most.
void sortKeysBelow(std::vector<int64_t> &keys, std::vector<int64_t> &scratch, uint64_t most);

using SortKeys = UnsetVector<int64_t>;

// Buffers of sortLikeStd, kept by a caller that sorts again and again.
struct PointSortBuffers {
    SortKeys keys, scratch, rest;
    UnsetVector<uint32_t> columns;
    UnsetVector<size_t> ties;
};

namespace sortdetail {

// How the keys (place in the bounding box x0..x1, y0..y1, then index) of n
// points are laid out: shift, the bits of the index; height, the box's.
// The bits of the places, or -1 when places and indices do not fit 63 bits.
int keyLayout(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t n, int &shift, uint64_t &height);

// Sorts the keys, in the order of their indices already, by their places.
void sortPlaces(PointSortBuffers &b, int shift, int placeBits);

// The same for keys of which the first run are in order already, the rest
// (in the order of their indices) in b.rest.
void sortPlacesAfterRun(PointSortBuffers &b, size_t run, int shift, int placeBits);

// Below this many items a comparison sort is as quick.
constexpr size_t kFewItems = 64;

// Boxes at most this many columns (of x) wide per item are sorted by
// their columns: one count and one move of the items, and the columns'
// starts summed once, where the places take three passes of counts and
// moves each.
constexpr uint64_t kColumnsPerItem = 4;

// Replaces each of counts[0 .. n - 1] by the sum of it and those before it.
void sumRunning(uint32_t *counts, size_t n);

// The places i (0 < i < n) of the sorted keys whose place in the box is
// keys[i - 1]'s, rising, written from tie[0] on (room for n - 1); returns
// how many.
size_t tiesOf(const int64_t *keys, size_t n, int shift, size_t *tie);

// Whether the items of a column mostly rise (in y) from the last of them
// to the first: a ring's items come around it, and which of its sides
// reaches a column first depends on where the ring starts and which way it
// turns. Asked of a few items spread over the box's width: each compared
// with the item before it in the same eighth of the width. (Either answer
// gives the same order; the better one moves fewer keys within columns.)
template <typename T, typename PointOf>
bool risesFromLast(const T *item, size_t n, PointOf pointOf, int64_t left, uint64_t width) {
    constexpr size_t kAsked = 32;
    constexpr uint64_t kParts = 8;
    int64_t last[kParts];
    for (int64_t &y : last) y = INT64_MIN;  // (no int's y)
    int votes = 0;
    for (size_t k = 0; k != kAsked; ++k) {
        const Point p = pointOf(item[k * n / kAsked]);
        int64_t &before = last[uint64_t(int64_t(p.x()) - left) * kParts / width];
        if (before != INT64_MIN) votes += (before < p.y()) - (before > p.y());
        before = p.y();
    }
    return votes < 0;
}

// Puts out[0 .. n - 1] in order by moving each item down past those it
// comes before: by key(item), then by onPoint(a, b) for items of one key;
// for items that come nearly in order (as the columns of sortLikeStd leave
// them). False where two different items neighbouring in the order tie
// (neither comes before the other and same(a, b) does not hold) or once
// the moves pass mostPerItem an item: out is then in some order.
// (The key of the last item so far kept at hand: an item in order costs
// one key and one comparison.)
template <typename T, typename Key, typename OnPoint, typename Same>
bool sortKeyedByMoving(T *out, size_t n, Key key, OnPoint onPoint, Same same, size_t mostPerItem) {
    size_t moves = 0;
    const size_t most = mostPerItem * n;
    uint64_t top = key(out[0]);
    for (size_t i = 1; i < n; ++i) {
        const uint64_t k = key(out[i]);
        if (k > top) {
            top = k;
            continue;
        }
        if (k == top && !onPoint(out[i], out[i - 1])) {
            if (!onPoint(out[i - 1], out[i]) && !same(out[i - 1], out[i])) return false;
            continue;
        }
        // Before the last: moved down past the items it comes before (the
        // last item so far, whose key is top, then stays last).
        T item;
        std::memcpy(static_cast<void *>(&item), out + i, sizeof item);
        T *to = out + i;
        uint64_t below;
        do {
            std::memcpy(static_cast<void *>(to), to - 1, sizeof item);
            --to;
        } while (to != out && ((below = key(to[-1])) > k || (below == k && onPoint(item, to[-1]))));
        std::memcpy(static_cast<void *>(to), &item, sizeof item);
        if (to != out && below == k && !onPoint(to[-1], *to) && !same(to[-1], *to)) return false;
        moves += size_t(out + i - to);
        if (moves > most) return false;
    }
    return true;
}

}  // namespace sortdetail

// The counts of places low, low + 1, ... at counts[0], counts[1], ...,
// reached by the place itself: the place's offset is folded into the
// address once, not taken from each place.
class CountsFrom {
  public:
    CountsFrom(uint32_t *counts, int64_t low)
        : base_(reinterpret_cast<uintptr_t>(counts) - uintptr_t(low) * sizeof(uint32_t)) {}
    uint32_t &operator[](int64_t place) const {
        return *reinterpret_cast<uint32_t *>(base_ + uintptr_t(place) * sizeof(uint32_t));
    }

  private:
    uintptr_t base_;
};

// Moves the items itemAt(0 .. n - 1) to out by their places (place p =
// placeOf(item) - low, below size, of which places[p + 1] holds the bytes
// of its items on entry: sizeof(T) for each), keeping their order within
// each place. (Counted in bytes, the places' starts are the items' offsets
// in out, with no product per item; n * sizeof(T) must fit 32 bits.)
template <typename T, typename ItemAt, typename PlaceOf>
void moveToPlaces(ItemAt itemAt, size_t n, T *out, uint32_t *places, uint64_t size, int64_t low, PlaceOf placeOf) {
    sortdetail::sumRunning(places, size_t(size) + 1);
    const CountsFrom at(places, low);
    char *const bytes = reinterpret_cast<char *>(out);
    auto move = [bytes, &at, placeOf](const T *p) {
        uint32_t &start = at[int64_t(placeOf(*p))];
        std::memcpy(static_cast<void *>(bytes + start), p, sizeof *p);
        start += uint32_t(sizeof *p);
    };
    // (Two items a round: half the loop's own steps.)
    size_t k = 0;
    for (const size_t pairs = n & ~size_t(1); k != pairs; k += 2) {
        const T *const p = itemAt(k), *const q = itemAt(k + 1);
        move(p);
        move(q);
    }
    if (k != n) move(itemAt(k));
}

// A box that holds the points of all items: x0 <= x <= x1, y0 <= y <= y1.
struct PointBox {
    int64_t x0, y0, x1, y1;
};

// Items on one point compared by less itself.
struct UseLess {};

// No copy of the sorted items besides the items themselves.
struct NoMirror {
    template <typename T>
    void operator()(size_t, const T &) const {}
};

// Sorts items as std::sort(items, less) does, where less orders first by
// pointOf(item) (x, then y), and same(a, b) tells items on one point of
// equal value.
// scratch and buffers are working space (kept by callers that sort often,
// so that a sort allocates nothing). within: a box that holds every item's
// point, where the caller knows one (any such box gives the same order),
// saving a pass over the items. mostlyInOrder: the items mostly come in the
// order of their points already; those that carry on the run of rising
// points so far are then taken as they are, and only the others are
// sorted and merged with them: the same order for less work. mirror(i,
// item) is told each item at its place i in the sorted order (some more
// than once, the last time with the item that stays there): a caller that
// wants the order in a form of its own takes it so while each item is at
// hand, not in a further pass over them. onPoint: less for two items on
// one point, where that spares it comparing their points.
template <typename Items, typename PointOf, typename Less, typename Same, typename Mirror = NoMirror,
          typename OnPoint = UseLess>
void sortLikeStd(Items &items, Items &scratch, PointSortBuffers &buffers, PointOf pointOf, Less less,
                 Same same, const PointBox *within = nullptr, bool mostlyInOrder = false,
                 Mirror mirror = Mirror(), OnPoint onPoint = OnPoint()) {
    using T = typename Items::value_type;
    const size_t n = items.size();
    auto sortAll = [&] {
        std::sort(items.begin(), items.end(), less);
        for (size_t i = 0; i != n; ++i) mirror(i, items[i]);
    };
    if (n < sortdetail::kFewItems) return sortAll();
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    if (within) {
        x0 = within->x0, y0 = within->y0, x1 = within->x1, y1 = within->y1;
    } else {
        for (const T &t : items) {
            const Point p = pointOf(t);
            x0 = std::min<int64_t>(x0, p.x()), x1 = std::max<int64_t>(x1, p.x());
            y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
        }
    }
    int layoutShift = 0;
    uint64_t layoutHeight = 0;
    // (The keys end in each item's offset in bytes, not its index: the
    // gather then takes it with no product by the item's size.)
    const int placeBits = sortdetail::keyLayout(x0, y0, x1, y1, (n - 1) * sizeof(T) + 1, layoutShift, layoutHeight);
    if (placeBits < 0) return sortAll();
    // Copies whose addresses are not taken, so that they stay in registers
    // while the counts and keys are written (which might otherwise be them).
    const int shift = layoutShift;
    const uint64_t height = layoutHeight;
    const int64_t left = x0, bottom = y0;
    const T *const item = items.data();
    buffers.keys.resize(n);
    int64_t *const keys = buffers.keys.data();
    // (The place as x * height + y less that of the box's corner, the
    // same in 64-bit wrapping sums; shifted term by term, and the offset
    // added, where the place fits below the shift: the corner's share
    // taken off the offset once.)
    const uint64_t corner = uint64_t(left) * height + uint64_t(bottom);
    const uint64_t shiftedHeight = height << shift, shiftedCorner = corner << shift;
    auto keyOf = [&](size_t i) {
        const Point p = pointOf(item[i]);
        return int64_t(uint64_t(int64_t(p.x())) * shiftedHeight + (uint64_t(int64_t(p.y())) << shift) +
                       (uint64_t(i) * sizeof(T) - shiftedCorner));
    };
    // Items on one point, in the order of less. Most points hold one item,
    // and most of the rest two.
    auto tiedLess = [&less, &onPoint](const T &a, const T &b) {
        if constexpr (std::is_same<OnPoint, UseLess>::value)
            return less(a, b);
        else
            return onPoint(a, b);
    };
    // A box a few columns wide per item: the items counted into their
    // columns, moved there, and each put in its place in its column, the
    // items of one point told apart on the way (no keys to make, gather
    // and search for ties).
    const uint64_t width = uint64_t(x1 - x0) + 1;
    if (width <= sortdetail::kColumnsPerItem * n && n <= UINT32_MAX / sizeof(T)) {
        auto &start = buffers.columns;  // of each column among the items
        // (Emptied first: a larger buffer's old counts are not copied.)
        start.clear();
        start.resize(size_t(width) + 1);
        fillLanes(start.data(), size_t(width) + 1, 0u);
        uint32_t *const at = start.data();
        // (Four items a round: a quarter of the loop's own steps.)
        const size_t fours = n & ~size_t(3);
        const CountsFrom counted(at + 1, left);
        constexpr uint32_t kItemBytes = sizeof(T);
        for (size_t i = 0; i != fours; i += 4) {
            counted[pointOf(item[i]).x()] += kItemBytes;
            counted[pointOf(item[i + 1]).x()] += kItemBytes;
            counted[pointOf(item[i + 2]).x()] += kItemBytes;
            counted[pointOf(item[i + 3]).x()] += kItemBytes;
        }
        for (size_t i = fours; i != n; ++i) counted[pointOf(item[i]).x()] += kItemBytes;
        scratch.clear();  // (so that a larger buffer is not copied)
        scratch.resize(n);
        T *const out = scratch.data();
        auto xOf = [&pointOf](const T &t) { return int64_t(pointOf(t).x()); };
        if (!sortdetail::risesFromLast(item, n, pointOf, left, width))
            moveToPlaces([item](size_t k) { return item + k; }, n, out, at, width, left, xOf);
        else
            moveToPlaces([last = item + (n - 1)](size_t k) { return last - k; }, n, out, at, width, left, xOf);
        auto key = [&pointOf](const T &t) { return pointKey(pointOf(t)); };
        if (sortdetail::sortKeyedByMoving(out, n, key, tiedLess, same, 8)) {
            for (size_t i = 0; i != n; ++i) mirror(i, out[i]);
            items.swap(scratch);
            return;
        }
        // Crowded columns or a tie: the keys' sort, which starts from the
        // items as they came.
    }
    if (!mostlyInOrder) {
        for (size_t i = 0; i < n; ++i) keys[i] = keyOf(i);
        sortdetail::sortPlaces(buffers, shift, placeBits);
    } else {
        // Keys are all different (their indices differ): a run rises
        // strictly.
        buffers.rest.resize(n);
        int64_t *const rest = buffers.rest.data();
        size_t run = 0, others = 0;
        int64_t last = -1;
        for (size_t i = 0; i < n; ++i) {
            const int64_t key = keyOf(i);
            if (key > last)
                keys[run++] = last = key;
            else
                rest[others++] = key;
        }
        buffers.rest.resize(others);
        sortdetail::sortPlacesAfterRun(buffers, run, shift, placeBits);
    }
    const int64_t *const sorted = buffers.keys.data();
    const uint64_t offset = (uint64_t(1) << shift) - 1;
    scratch.clear();  // (so that a larger buffer is not copied)
    scratch.resize(n);
    T *const out = scratch.data();
    // (Copied as bytes: the clean's items are pairs of points and numbers,
    // whose assignments copy coordinate by coordinate.)
    const char *const in = reinterpret_cast<const char *>(items.data());
    // (Four items a round: a quarter of the loop's own steps.)
    size_t i = 0;
    for (const size_t foursEnd = n & ~size_t(3); i != foursEnd; i += 4) {
        std::memcpy(static_cast<void *>(out + i), in + size_t(uint64_t(sorted[i]) & offset), sizeof(T));
        mirror(i, out[i]);
        std::memcpy(static_cast<void *>(out + i + 1), in + size_t(uint64_t(sorted[i + 1]) & offset), sizeof(T));
        mirror(i + 1, out[i + 1]);
        std::memcpy(static_cast<void *>(out + i + 2), in + size_t(uint64_t(sorted[i + 2]) & offset), sizeof(T));
        mirror(i + 2, out[i + 2]);
        std::memcpy(static_cast<void *>(out + i + 3), in + size_t(uint64_t(sorted[i + 3]) & offset), sizeof(T));
        mirror(i + 3, out[i + 3]);
    }
    for (; i != n; ++i) {
        std::memcpy(static_cast<void *>(out + i), in + size_t(uint64_t(sorted[i]) & offset), sizeof(T));
        mirror(i, out[i]);
    }
    // The keys whose place is their predecessor's, found apart: few are.
    buffers.ties.resize(n);
    size_t *const tie = buffers.ties.data();
    const size_t ties = sortdetail::tiesOf(sorted, n, shift, tie);
    for (size_t t = 0; t < ties;) {
        const size_t begin = tie[t] - 1;
        size_t end = tie[t] + 1;
        for (++t; t < ties && tie[t] == end; ++t) ++end;
        T *const first = out + begin, *const last = out + end;
        if (end - begin == 2) {
            // Swapped items are strictly ordered; others may tie.
            if (tiedLess(first[1], first[0])) {
                std::swap(first[0], first[1]);
                mirror(begin, first[0]), mirror(begin + 1, first[1]);
            } else if (!tiedLess(first[0], first[1]) && !same(first[0], first[1]))
                return sortAll();  // ties of different items
            continue;
        }
        if (end - begin > 16) {
            std::sort(first, last, tiedLess);
        } else {
            for (T *it = first + 1; it != last; ++it) {
                if (!tiedLess(*it, *(it - 1))) continue;
                const T item = *it;
                T *at = it;
                do {
                    *at = *(at - 1);
                    --at;
                } while (at != first && tiedLess(item, *(at - 1)));
                *at = item;
            }
        }
        for (T *it = first + 1; it != last; ++it)
            if (!tiedLess(*(it - 1), *it) && !same(*(it - 1), *it))
                return sortAll();  // ties of different items
        for (size_t at = begin; at != end; ++at) mirror(at, out[at]);
    }
    items.swap(scratch);
}

namespace sortdetail {

// Items a test in the partitions' scans: the clean's edges come mostly in
// order already, and there the scans for the ends of the partitions are
// nearly all of the sort.
constexpr int kScanStep = 16;

// The first item from l on whose key is not below p; one such lies before
// the partition's end (the unguarded scan). kScanStep items a test while
// l lies at or below stop, as many before the end.
template <typename T, typename KeyOf>
inline T *firstNotBelow(T *l, const T *stop, uint64_t p, KeyOf key) {
    for (; l <= stop; l += kScanStep) {
#pragma GCC unroll 16
        for (int k = 0; k < kScanStep; ++k)
            if (!(key(l[k]) < p)) return l + k;
    }
    while (key(*l) < p) ++l;
    return l;
}

// The last item from r down whose key is not above p; one such lies at
// or after the partition's first. kScanStep items a test while r lies at
// or above stop, one fewer after the first.
template <typename T, typename KeyOf>
inline T *lastNotAbove(T *r, const T *stop, uint64_t p, KeyOf key) {
    for (; r >= stop; r -= kScanStep) {
#pragma GCC unroll 16
        for (int k = 0; k < kScanStep; ++k)
            if (!(p < key(r[-k]))) return r - k;
    }
    while (p < key(*r)) --r;
    return r;
}

// Each item from `from` up to `to` moved down to its place among those
// before it, from first on (Guarded: tested for; otherwise an item before
// is known to stop each): a stable insertion sort.
template <bool Guarded, typename T, typename KeyOf>
inline void insertEach(T *first, T *from, T *to, KeyOf key) {
    for (T *i = from; i < to; ++i) {
        const uint64_t k = key(*i);
        if (!(k < key(i[-1]))) continue;
        const T item = *i;
        T *at = i;
        do {
            *at = at[-1];
            --at;
        } while ((!Guarded || at != first) && k < key(at[-1]));
        *at = item;
    }
}

// The introsort's loop of the standard library's std::sort, step for
// step (the median of three moved to the front, the unguarded partition
// about it, the upper part sorted first, a heap sort past the depth
// limit): the same comparisons, so the same moves.
template <typename T, typename KeyOf>
void introsortLikeStd(T *first, T *last, long depth, KeyOf key) {
    constexpr long kThreshold = 16;
    while (last - first > kThreshold) {
        if (depth == 0) {
            std::partial_sort(first, last, last, [key](const T &a, const T &b) { return key(a) < key(b); });
            return;
        }
        --depth;
        T *const a = first + 1, *const b = first + (last - first) / 2, *const c = last - 1;
        const uint64_t ka = key(*a), kb = key(*b), kc = key(*c);
        T *median;
        if (ka < kb)
            median = kb < kc ? b : ka < kc ? c : a;
        else
            median = ka < kc ? a : kb < kc ? c : b;
        std::iter_swap(first, median);
        // (The pivot stays at first: the swaps take place after it.)
        const uint64_t p = key(*first);
        T *l = first + 1, *r = last;
        // (More than sixteen items: both stops lie within them.)
        const T *const leftStop = last - kScanStep, *const rightStop = first + (kScanStep - 1);
        for (;;) {
            l = firstNotBelow(l, leftStop, p, key);
            r = lastNotAbove(r - 1, rightStop, p, key);
            if (!(l < r)) break;
            std::iter_swap(l, r);
            ++l;
        }
        introsortLikeStd(l, last, depth, key);
        last = l;
    }
}

}  // namespace sortdetail

// std::sort(first, last) of items ordered by key(item), a 64-bit unsigned
// number, items of one key left in the order std::sort's moves leave
// them in: this standard library's introsort made again with quicker scans
// (its final pass is an insertion sort, which is stable: any stable sort
// of what the loop leaves gives its order). With another library,
// std::sort itself.
template <typename T, typename KeyOf>
void sortByKeyLikeStd(T *first, T *last, KeyOf key) {
#ifdef __GLIBCXX__
    if (last - first < 2) return;
    long lg = 0;
    for (auto n = last - first; n > 1; n >>= 1) ++lg;
    sortdetail::introsortLikeStd(first, last, 2 * lg, key);
    // (Past the first sixteen, one of them is no greater than any item
    // after it, as the loop leaves them: the moves down need no test for
    // the first item.)
    T *const guarded = last - first > 16 ? first + 16 : last;
    sortdetail::insertEach<true>(first, first + 1, guarded, key);
    sortdetail::insertEach<false>(first, guarded, last, key);
#else
    std::sort(first, last, [key](const T &a, const T &b) { return key(a) < key(b); });
#endif
}

}  // namespace drvxclip2

#endif
