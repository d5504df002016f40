// Items put in the order of their points by the columns of x they lie in.
#ifndef DRVX_CLIP2_COLUMNS_H
#define DRVX_CLIP2_COLUMNS_H

#include <cstdint>
#include <cstring>

#include "clip2_sort.h"

namespace drvxclip2 {

// Whether items (n of them) over a box width columns wide are sorted by
// sortCountedColumns: the box is a few columns wide per item at most.
inline bool columnsSuit(size_t n, uint64_t width) {
    return n >= 2 && n < UINT32_MAX && width <= sortdetail::kColumnsPerItem * n;
}

// Whether the items crowd into the columns (more than one a column), so
// that moving each down its column would grow as the square of the
// column's items: they are better put in the order of their rows first
// (which costs about what a column of one or two moves does).
inline bool columnsCrowd(size_t n, uint64_t width) { return n > width; }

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

// Puts out[0 .. n - 1] in order by moving each item down past those it
// comes before (before(a, b)), as sortCountedColumns does within its
// columns: for items that come nearly in order. False where two items
// neighbouring in the order tie (tied(a, b)) or once the moves pass
// mostPerItem an item: out is then in some order.
// (Out of line: taken into the piece sort's columns, its loop shares the
// registers with the moves to the columns before it and keeps fewer of
// its own values in them.)
template <typename T, typename Before, typename Tied>
__attribute__((noinline)) bool sortByMoving(T *out, size_t n, Before before, Tied tied, size_t mostPerItem) {
    // (The moves counted in bytes: no division by the item's size.)
    size_t moves = 0;
    const size_t most = mostPerItem * n * sizeof(T);
    // Puts out[i] in its place; false on a tie or once the moves pass most.
    auto place = [out, &moves, most, &before, &tied](size_t i) {
        if (!before(out[i], out[i - 1])) return !tied(out[i - 1], out[i]);
        T item;
        std::memcpy(static_cast<void *>(&item), out + i, sizeof item);
        // (Walked by a pointer: its place among the items is not needed
        // until the item lands.)
        T *to = out + i;
        do {
            std::memcpy(static_cast<void *>(to), to - 1, sizeof item);
            --to;
        } while (to != out && before(item, to[-1]));
        std::memcpy(static_cast<void *>(to), &item, sizeof item);
        if (to != out && tied(to[-1], *to)) return false;
        moves += size_t(reinterpret_cast<const char *>(out + i) - reinterpret_cast<const char *>(to));
        return moves <= most;
    };
    // (Two items a round: half the loop's own steps.)
    size_t i = 1;
    for (; i + 1 < n; i += 2)
        if (!place(i) || !place(i + 1)) return false;
    return i >= n || place(i);
}

// Puts the items itemAt(0 .. n - 1) in order in out[0 .. n - 1]: by their
// columns (column c = xOf(item) - left, below width, of which columns[c +
// 1] holds the bytes of its items on entry, as moveToPlaces takes them), then within each column by moving each
// item down past those it comes before (before(a, b), which puts the
// columns in order too); the items of a column come in their own order
// otherwise, and most move a place or two. False where two items
// neighbouring in the order tie (tied(a, b), as the order leaves them)
// or where the moves pass eight an item: out is then in some order.
// (Items moved as bytes, where the clean's pairs copy member by member.)
template <typename T, typename ItemAt, typename XOf, typename Before, typename Tied>
bool sortCountedColumns(ItemAt itemAt, size_t n, T *out, uint32_t *columns, uint64_t width, int64_t left, XOf xOf,
                        Before before, Tied tied) {
    moveToPlaces(itemAt, n, out, columns, width, left, xOf);
    return sortByMoving(out, n, before, tied, 8);
}

}  // namespace drvxclip2

#endif
