// Sorts of the clean's edge vectors that come out as std::sort's.
//
// The clean of a ring sorts its edges and their pieces several times, each
// order led by a point (x, then y): a comparison sort of ten thousand edges
// takes some fourteen rounds of comparisons of two or more points. Here the
// items are put in the order of their points by a radix sort of each
// point's place in the points' bounding box (a few passes over the
// items), and only items on one point are compared with each other. When
// the order leaves no two different items tied, it has one sorted form,
// which is std::sort's whatever the order it starts from; ties of different
// items are left to std::sort itself, which orders them its own way.
#ifndef DRVX_CLIP2_SORT_H
#define DRVX_CLIP2_SORT_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "clip2_contours.h"

namespace drvxclip2 {

// Sorts the keys rising; scratch is the one buffer it needs besides them.
void sortKeys(std::vector<int64_t> &keys, std::vector<int64_t> &scratch);

// Buffers of sortLikeStd, kept by a caller that sorts again and again.
struct PointSortBuffers {
    std::vector<int64_t> keys, scratch;
};

namespace sortdetail {

// The keys (place in the bounding box, then index) of the points, sorted;
// false when the places and indices do not fit 63 bits. shift: the bits of
// the index.
bool sortedPlaces(const std::vector<Point> &points, PointSortBuffers &b, int &shift);

// Below this many items a comparison sort is as quick.
constexpr size_t kFewItems = 64;

}  // namespace sortdetail

// Sorts items as std::sort(items, less) does, where less orders first by
// pointOf(item) (x, then y), and same(a, b) tells items of equal value.
// scratch, points and buffers are working space (kept by callers that sort
// often, so that a sort allocates nothing).
template <typename T, typename PointOf, typename Less, typename Same>
void sortLikeStd(std::vector<T> &items, std::vector<T> &scratch, std::vector<Point> &points,
                 PointSortBuffers &buffers, PointOf pointOf, Less less, Same same) {
    const size_t n = items.size();
    int shift = 0;
    points.clear();
    if (n >= sortdetail::kFewItems) {
        points.reserve(n);
        for (const T &t : items) points.push_back(pointOf(t));
    }
    if (n < sortdetail::kFewItems || !sortdetail::sortedPlaces(points, buffers, shift))
        return std::sort(items.begin(), items.end(), less);
    const std::vector<int64_t> &keys = buffers.keys;
    const uint64_t index = (uint64_t(1) << shift) - 1;
    scratch.clear();
    scratch.reserve(n);
    for (const int64_t k : keys) scratch.push_back(items[size_t(uint64_t(k) & index)]);
    // Items on one point, in the order of less.
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && (keys[j] >> shift) == (keys[i] >> shift)) ++j;
        if (j - i > 1) {
            const auto first = scratch.begin() + long(i), last = scratch.begin() + long(j);
            if (j - i > 16) {
                std::sort(first, last, less);
            } else {
                for (auto it = first + 1; it != last; ++it)
                    for (auto at = it; at != first && less(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
            }
            for (auto it = first + 1; it != last; ++it)
                if (!less(*(it - 1), *it) && !same(*(it - 1), *it))
                    return std::sort(items.begin(), items.end(), less);  // ties of different items
        }
        i = j;
    }
    items.swap(scratch);
}

}  // namespace drvxclip2

#endif
