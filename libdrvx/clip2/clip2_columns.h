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
