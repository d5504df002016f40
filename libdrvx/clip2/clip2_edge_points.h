// The set of points found on one edge by the band scan.
#ifndef DRVX_CLIP2_EDGE_POINTS_H
#define DRVX_CLIP2_EDGE_POINTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "clip2_contours.h"

namespace drvxclip2 {

// pointKey and keyPoint, from and to the point's two coordinates read and
// written as one word: the scan makes keys of points in its innermost loops.
static_assert(sizeof(Point) == 8, "a point is two 32-bit coordinates, x first");
inline uint64_t wordKey(const Point &p) {
    uint64_t w;
    std::memcpy(&w, &p, sizeof w);
    return (w << 32 | w >> 32) ^ 0x8000000080000000ull;
}
inline Point keyWord(uint64_t k) {
    k ^= 0x8000000080000000ull;
    const uint64_t w = k << 32 | k >> 32;
    Point p;
    std::memcpy(static_cast<void *>(&p), &w, sizeof w);
    return p;
}

// The points found on an edge, in the order of x, then y, each once: its
// ends and seldom more than a crossing or two or the vertices within a
// unit of it, kept in place (room for fourteen, two cache lines in all:
// the edges of looping rings that take up to a dozen points were one
// allocation each, and a set's room is kept when it is cleared for the
// next ring, so a few long edges still grow once). The scan adds them one or
// a few at a time in the middle: a point is put in by moving the later
// ones up by hand, which costs a fraction of a general vector's insertion.
class EdgePoints {
public:
    EdgePoints() noexcept {}
    template <typename It>
    EdgePoints(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    EdgePoints(const EdgePoints &o) { append(o); }
    EdgePoints(EdgePoints &&o) noexcept { take(o); }
    EdgePoints &operator=(const EdgePoints &o) {
        if (this != &o) {
            size_ = 0;
            append(o);
        }
        return *this;
    }
    EdgePoints &operator=(EdgePoints &&o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~EdgePoints() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Keeps the room it has: the clean reuses the sets of one ring for the next.
    void clear() { size_ = 0; }
    Point *data() { return data_; }
    const Point *data() const { return data_; }
    Point *begin() { return data_; }
    Point *end() { return data_ + size_; }
    const Point *begin() const { return data_; }
    const Point *end() const { return data_ + size_; }
    Point &operator[](size_t i) { return data_[i]; }
    const Point &operator[](size_t i) const { return data_[i]; }

    void push_back(const Point &p) {
        if (size_ == capacity_) grow();
        new (data_ + size_) Point(p);
        ++size_;
    }

    // Makes an empty set hold the ends of an edge, its first before its
    // second, or the first alone where same says they are one point: every
    // set has room for two.
    void setEnds(const HalfEdge &e, bool same) {
        // As one copy of both: the scan sets the ends of every edge.
        static_assert(sizeof(HalfEdge) == 2 * sizeof(Point), "an edge is its two ends");
        std::memcpy(static_cast<void *>(data_), &e, sizeof e);
        size_ = same ? 1 : 2;
    }

    // Puts p where it belongs, unless there already: its place is found
    // from the top down before anything moves (a quarter of the points
    // come again, most often an end of the edge, which moving the later
    // points up on the way would have moved back down).
    void addSorted(const Point &p) {
        Point *d = data_;
        const uint64_t k = wordKey(p);
        uint32_t i = size_;
        uint64_t below = 0;
        for (; i != 0 && (below = wordKey(d[i - 1])) > k; --i) {
        }
        if (i != 0 && below == k) return;
        if (size_ == capacity_) {
            grow();
            d = data_;
        }
        for (uint32_t j = size_; j != i; --j) d[j] = d[j - 1];
        d[i] = p;
        ++size_;
    }

    // Puts p before the point at i (at the end where i is the size).
    void insertAt(size_t i, const Point &p) {
        if (size_ == capacity_) grow();
        for (size_t j = size_; j > i; --j) new (data_ + j) Point(data_[j - 1]);
        new (data_ + i) Point(p);
        ++size_;
    }

    // Puts in the points of the keys (pointKey), rising and each once, that
    // are not there yet: in one pass from the top down, each point moved
    // once, where putting them in one by one moves the later ones again and
    // again (the long edges of a looping ring take dozens of points, several
    // in one band).
    void mergeKeys(const uint64_t *keys, size_t m) {
        while (capacity_ < size_ + m) grow();
        Point *const d = data_;
        size_t i = size_, j = m, o = size_ + m;
        // (The key of the point below held while keys go in above it.)
        if (i != 0) {
            uint64_t ki = wordKey(d[i - 1]);
            while (j != 0) {
                const uint64_t kj = keys[j - 1];
                if (ki > kj) {
                    d[--o] = d[--i];
                    if (i == 0) break;
                    ki = wordKey(d[i - 1]);
                    continue;
                }
                // Once the point below lies below every key left (as the
                // lower end does, mostly the first one reached), those keys
                // go in below without a test each.
                if (ki < keys[0]) break;
                --j;
                if (ki != kj) d[--o] = keyWord(kj);
            }
        }
#ifdef __SSE2__
        // (Two a step: these are most of the keys put in.)
        if (j % 2 != 0) d[--o] = keyWord(keys[--j]);
        const __m128i flip = _mm_set1_epi64x(int64_t(0x8000000080000000ull));
        while (j != 0) {
            j -= 2;
            o -= 2;
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + j));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(static_cast<void *>(d + o)),
                             _mm_shuffle_epi32(_mm_xor_si128(k, flip), _MM_SHUFFLE(2, 3, 0, 1)));
        }
#else
        while (j != 0) d[--o] = keyWord(keys[--j]);
#endif
        // Keys found there already leave a gap above the points not moved.
        const size_t top = size_ + m;
        if (o != i)
            for (size_t k = o; k < top; ++k) d[i++] = d[k];
        else
            i = top;
        size_ = uint32_t(i);
    }

    bool operator==(const EdgePoints &o) const {
        if (size_ != o.size_) return false;
        for (uint32_t i = 0; i < size_; ++i)
            if (!(data_[i] == o.data_[i])) return false;
        return true;
    }
    bool operator!=(const EdgePoints &o) const { return !(*this == o); }

private:
    static constexpr uint32_t kInPlace = 14;

    void append(const EdgePoints &o) {
        for (const Point &p : o) push_back(p);
    }
    // Takes o's points, leaving it empty.
    void take(EdgePoints &o) noexcept {
        if (o.data_ == o.inPlace_.p) {
            for (uint32_t i = 0; i < o.size_; ++i) new (inPlace_.p + i) Point(o.data_[i]);
        } else {
            data_ = o.data_;
            capacity_ = o.capacity_;
            o.data_ = o.inPlace_.p;
            o.capacity_ = kInPlace;
        }
        size_ = o.size_;
        o.size_ = 0;
    }
    void release() noexcept {
        if (data_ != inPlace_.p) ::operator delete(data_);
        data_ = inPlace_.p;
        capacity_ = kInPlace;
        size_ = 0;
    }
    // Twice the room, on the heap.
    void grow() {
        Point *const more = static_cast<Point *>(::operator new(2 * size_t(capacity_) * sizeof(Point)));
        for (uint32_t i = 0; i < size_; ++i) new (more + i) Point(data_[i]);
        if (data_ != inPlace_.p) ::operator delete(data_);
        data_ = more;
        capacity_ *= 2;
    }

    // Room left unset until points are put in it.
    union InPlace {
        InPlace() {}
        Point p[kInPlace];
    };
    Point *data_ = inPlace_.p;
    uint32_t size_ = 0, capacity_ = kInPlace;
    InPlace inPlace_;
};

}  // namespace drvxclip2

#endif
