// Polygon records of the polygon-set engine and the contour splitter that
// turns a point array into polygons with holes.
#ifndef DRVX_CLIP2_CONTOURS_H
#define DRVX_CLIP2_CONTOURS_H

#include <boost/polygon/polygon.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drvx/drvx_types.h"

namespace drvxclip2 {

using Point = boost::polygon::point_data<int>;
using Ring = boost::polygon::polygon_data<int>;
using Polygon = boost::polygon::polygon_with_holes_data<int>;
using Shapes = std::vector<Polygon>;  // the polygons of one array
using PolygonSet = boost::polygon::polygon_set_data<int>;
// An edge as the library's scans hold it (its two ends).
using HalfEdge = boost::polygon::scanline_base<int>::half_edge;

// Sign of the turn a -> b -> c: 1 left, -1 right, 0 collinear; exact for
// all coordinates (the differences take 33 bits, their products 128).
// Inline: the union's line order asks it for nearly every comparison.
inline int orient(const Point &a, const Point &b, const Point &c) {
    const __int128 v = __int128(int64_t(b.x()) - a.x()) * (int64_t(c.y()) - a.y()) -
                       __int128(int64_t(b.y()) - a.y()) * (int64_t(c.x()) - a.x());
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// A point as one unsigned key whose order is that of x, then y: sorting and
// comparing keys is cheaper than comparing the coordinates in turn.
// (Taken from the point as one word, x in its low half: the halves
// swapped and their top bits flipped.)
static_assert(sizeof(Point) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a point is x, then y, in one word");
constexpr uint64_t kKeySigns = 0x8000000080000000ull;
inline uint64_t pointKey(const Point &p) {
    uint64_t w;
    std::memcpy(&w, &p, sizeof w);
    return ((w << 32) | (w >> 32)) ^ kKeySigns;
}

inline Point keyPoint(uint64_t k) {
    return Point(int(uint32_t(k >> 32) ^ 0x80000000u), int(uint32_t(k) ^ 0x80000000u));
}

// Writes keyPoint(k) at p as one word.
inline void putKeyPoint(Point *p, uint64_t k) {
    const uint64_t w = ((k << 32) | (k >> 32)) ^ kKeySigns;
    std::memcpy(static_cast<void *>(p), &w, sizeof w);
}

// The points' words at w[0 .. n - 1] made their keys in place, or keys made
// their points' words: both ways the one swap of halves and turn of signs
// (pointKey, putKeyPoint), several a step where wide (the wide lanes are
// there).
void swapKeyWords(void *w, size_t n, bool wide);

// The largest double below one half: v + copysign(kBelowHalf, v) truncates
// to v rounded half away from zero (see toUnits in the source).
constexpr double kBelowHalf = 0.49999999999999994;

// std::round without the library call where |v| is below 2^52.
inline double roundedHalfAway(double v) {
    if (!(std::fabs(v) < 4503599627370496.0)) return std::round(v);
    return std::copysign(double(int64_t(v + std::copysign(kBelowHalf, v))), v);
}

// Largest coordinate magnitude in integer units: coordinates plus a resize
// distance of the same bound stay inside 32 bits.
constexpr double kMaxUnits = double((1 << 30) - 1);

// Millimetres to integer units, rounded half away from zero; false for values
// that are not finite or out of range.
bool toUnits(double mm, int &out);

// The box of a ring's vertices, ends included.
struct RingBox {
    int32_t x0, y0, x1, y1;
};

// v := the n points from p on (reversed: in the opposite order), with room
// for room points in all (n or more). Each point is copied once, in
// 256-bit lanes where the processor has them for integers: rings are
// copied whole between the passes of the engine.
void assignPoints(std::vector<Point> &v, const Point *p, size_t n, size_t room, bool reversed = false);

// An empty v given room for exactly n points, and holding them (their
// values yet to be written).
void sizePoints(std::vector<Point> &v, size_t n);

// Splits pts into contours and nests them into polygons with holes (see the
// source). Returns RUVO_OK, RUVO_ERROR_INVALID_INPUT for bad coordinates,
// RUVO_ERROR_NO_MEMORY. boxes (when given): the box of every ring, polygon
// by polygon, its outline first and then its holes as they stand in out.
// taken (when given): the points end after the first that ends a group
// (DRVX_POINT_GROUP_END), and *taken tells how many were split.
int splitContours(const drvx_point *pts, uint32_t count, Shapes &out, std::vector<RingBox> *boxes = nullptr,
                  uint32_t *taken = nullptr);

}  // namespace drvxclip2

#endif
