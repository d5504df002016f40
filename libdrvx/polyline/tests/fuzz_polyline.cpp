// Arbitrary point arrays through the polyline functions: slicing (checked
// against the layer sweep), merging, ordering, reducing and patterns.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_slice.h"
#include "drvx/drvx_line_pattern.h"

namespace {

// The functions that search the whole array per polyline are quadratic by
// design; keep their inputs to a size that runs quickly. Larger arrays find
// no more than these do and only slow the run down.
constexpr size_t kQuadraticLimit = 3000;
// Caps what readPoints decodes; input past this many points stays unread.
constexpr size_t kMostPoints = 20000;

// A read cursor over bytes it does not own. Once they run out, byte() keeps returning 0 without
// moving, so even an empty input yields a full set of parameters.
struct Input {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
};

// Raw mode spends 25 bytes a point and takes the coordinates as bit patterns, so NaN, infinities
// and huge values occur. Otherwise 4 bytes give a point on a half-unit grid from -64 to 63.5,
// where coincident points and vertices exactly on a cutting plane are frequent. Trailing bytes too
// few for a point are dropped.
std::vector<drvx_point> readPoints(Input &in, bool raw) {
    std::vector<drvx_point> pts;
    while (in.n >= (raw ? 25u : 4u) && pts.size() < kMostPoints) {
        drvx_point q{};
        if (raw) {
            // Fills x, y and z in one go, which relies on the three doubles lying next to each
            // other; the copy also copes with an unaligned source.
            std::memcpy(&q.x, in.p, 24);
            in.p += 24;
            in.n -= 24;
        } else {
            q.x = int8_t(in.byte()) * 0.5;
            q.y = int8_t(in.byte()) * 0.5;
            q.z = int8_t(in.byte()) * 0.5;
        }
        const uint8_t f = in.byte();
        // The low three bits become flags as they are and bit 3 selects the phase flag: 0x9 gives
        // 0x1 plus DRVX_POINT_PHASE. The upper four bits are ignored.
        q.flags = (f & 0x7) | ((f & 0x8) ? DRVX_POINT_PHASE : 0);
        pts.push_back(q);
    }
    return pts;
}

// The functions that edit or take over their array get this copy from the library's own allocator,
// so that drvx_geom_release can free it and pts stays intact. Null stands for no points or a
// failed allocation.
drvx_point *owned(const std::vector<drvx_point> &pts) {
    if (pts.empty()) return nullptr;
    drvx_point *a = drvx_geom_realloc(nullptr, uint32_t(pts.size()));
    if (a) std::memcpy(a, pts.data(), pts.size() * sizeof(drvx_point));
    return a;
}

// Compares coordinates by their bytes: a NaN matches an identical NaN, while 0.0 and -0.0 differ.
// With == a NaN would never match itself.
bool samePoint(const drvx_point &a, const drvx_point &b) {
    return std::memcmp(&a.x, &b.x, 3 * sizeof(double)) == 0 && a.flags == b.flags;
}

// Reaches compareLayer through the user pointer; the mesh and heights are borrowed and must
// outlive the sweep.
struct Layers {
    const std::vector<drvx_point> *mesh;
    const double *heights;
    bool flatten;
};

// Cuts the same height alone and aborts on any difference in count, order, coordinates or flags.
// The sweep visits heights in ascending order but passes the index in the caller's array, so
// heights[layer] is the right one. The callback owns segments and must release them.
int compareLayer(void *user, uint32_t layer, drvx_point *segments, uint32_t count) {
    const Layers *l = static_cast<const Layers *>(user);
    uint32_t n = 0;
    drvx_point *single = drvx_geom_slice(l->mesh->data(), uint32_t(l->mesh->size()), l->heights[layer], l->flatten, &n);
    if (l->mesh->size() < 3) n = 0;
    if (n != count) std::abort();
    for (uint32_t i = 0; i < n; ++i)
        if (!samePoint(single[i], segments[i])) std::abort();
    // Segments are point pairs, so the count is even and each odd index closes one.
    if (count % 2) std::abort();
    for (uint32_t i = 1; i < count; i += 2)
        if (!(segments[i].flags & DRVX_POINT_LAST)) std::abort();
    drvx_geom_release(single);
    drvx_geom_release(segments);
    return RUVO_OK;
}

}  // namespace

// Six leading bytes choose the function, its options and its parameters; the rest become points. A
// broken expectation calls abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const uint8_t op = in.byte(), variant = in.byte();
    const uint8_t p0 = in.byte(), p1 = in.byte(), p2 = in.byte(), p3 = in.byte();
    const bool raw = variant & 0x80;
    const std::vector<drvx_point> pts = readPoints(in, raw);
    const uint32_t count = uint32_t(pts.size());

    switch (op % 6) {
        case 0: {
            // Starts nonzero because a slice of fewer than three points returns null without
            // writing it; n is therefore checked only when there is a result.
            uint32_t n = 99;
            drvx_point *r = drvx_geom_slice(pts.data(), count, int8_t(p0) * 0.25, variant & 1, &n);
            if (r && (n == 0 || n % 2)) std::abort();
            drvx_geom_release(r);
            break;
        }
        case 1: {
            // Unsorted on purpose, with a NaN fourth and the first height repeated fifth. The
            // layer count is 1 + p3 % 5, so the NaN takes part from p3 % 5 == 3 and the tie only
            // at 4.
            const double heights[5] = {int8_t(p0) * 0.5, int8_t(p1) * 0.25, int8_t(p2) * 0.5, NAN, int8_t(p0) * 0.5};
            Layers l{&pts, heights, (variant & 1) != 0};
            if (drvx_geom_slice_layers(pts.data(), count, heights, 1 + p3 % 5, l.flatten, compareLayer, &l) != RUVO_OK)
                std::abort();
            break;
        }
        case 2: {
            if (count > kQuadraticLimit) break;
            uint32_t n = 0;
            drvx_point *r = drvx_geom_merge_lines2(&n, pts.data(), count, p0 * 0.01);
            // A merged result must be strictly shorter than its input.
            if (r && n >= count) std::abort();
            drvx_geom_release(r);
            break;
        }
        case 3: {
            if (count > kQuadraticLimit) break;
            drvx_point *a = owned(pts);
            uint32_t n = 0;
            int err = 0;
            drvx_point *r = (variant & 1) ? drvx_geom_close_polygons_2d(a, count, &n, p0 * 0.01, &err, variant & 2)
                                          : drvx_geom_close_polygons(a, count, &n, p0 * 0.01, &err, variant & 2);
            // Closing may add at most one point in total, and a non-empty input must give an
            // array.
            if ((count && !r) || n > count + 1) std::abort();
            drvx_geom_release(r);
            break;
        }
        case 4: {
            // The return values below are ignored and a is released afterwards, which relies on
            // these functions working in place.
            drvx_point *a = owned(pts);
            uint32_t n = count;
            switch (variant % 6) {
                case 0:
                    drvx_geom_reduce(a, &n, p0 * 0.01);
                    break;
                case 1:
                    drvx_geom_reduce_2d(a, &n, p0 * 0.01);
                    break;
                case 2:
                    // This limit is in degrees and the 2D one in radians. Both can exceed the
                    // largest possible turn: p0 above 180 here, or from 158 there (3.16), puts
                    // every defined turn under the limit.
                    drvx_geom_reduce_by_angle(a, &n, p0);
                    break;
                case 3:
                    drvx_geom_reduce_by_angle_2d(a, &n, p0 * 0.02);
                    break;
                case 4:
                    drvx_geom_smoothen(a, n, p0 * 0.05, nullptr);
                    break;
                default:
                    drvx_geom_smoothen_2d(a, n, p0 * 0.05, nullptr);
                    break;
            }
            if (n > count) std::abort();
            drvx_geom_release(a);
            break;
        }
        default: {
            // Dots no closer than the output can hold in a short run: at
            // most some 20,000 dots, 2,000 when each is a shape.
            const int mode = (p1 & 7) | (p1 & 0x30) | ((p1 & 0x40) ? DRVX_PATTERN_KEEP_ENDS : 0);
            // Steps that are not finite are left out: a NaN sum would be ignored by fmax below,
            // and the distance would lose its lower bound.
            double length = 0;
            for (uint32_t i = 0; i + 1 < count; ++i) {
                const double d = std::sqrt((pts[i + 1].x - pts[i].x) * (pts[i + 1].x - pts[i].x) +
                                           (pts[i + 1].y - pts[i].y) * (pts[i + 1].y - pts[i].y) +
                                           (pts[i + 1].z - pts[i].z) * (pts[i + 1].z - pts[i].z));
                if (std::isfinite(d)) length += d;
            }
            const bool shapes = (mode & 7) == DRVX_PATTERN_SHAPES || (mode & 7) == DRVX_PATTERN_SHAPE_PAIRS;
            // With p0 = 0 and a length of 10000, plain dots are 0.5 apart (10000 / 20000) instead
            // of 0.05, and shapes 5 apart.
            const double distance = std::fmax(0.05 + p0 * 0.05, length / (shapes ? 2000 : 20000));
            // Segments run from 3 to 14. The inner radius may exceed the outer one: p2 = 0 and p3
            // = 255 give 510 against 100.
            drvx_dot_shape shape{};
            shape.spiral = p2 & 1;
            shape.flags = p2 >> 1 & 3;
            shape.segments = 3 + p3 % 12;
            shape.radius = 100 + p2 * 4;
            shape.inner_radius = p3 * 2;
            shape.pitch = 20 + p3;
            drvx_point *a = owned(pts);
            uint32_t n = count;
            drvx_point *r;
            if (variant & 1) {
                // The same shape as a packed byte record. The four-byte fields start 2 bytes in,
                // right after the two-byte one, so they are copied rather than written through
                // typed pointers; all other bytes stay zero.
                unsigned char record[DRVX_CUSTOM_DOT_SIZE] = {};
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET, &shape.spiral, 2);
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 2, &shape.flags, 4);
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 6, &shape.segments, 4);
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 10, &shape.radius, 4);
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 14, &shape.inner_radius, 4);
                std::memcpy(record + DRVX_CUSTOM_DOT_SHAPE_OFFSET + 18, &shape.pitch, 4);
                r = drvx_line_to_pattern3(a, &n, distance, p3 * 0.1, mode, record);
            } else {
                r = drvx_line_to_pattern2(a, &n, distance, p3 * 0.1, mode, &shape);
            }
            // A null result with n at 0 is an empty output, not a failure. It takes the other
            // branch, as a new array does, where a counts as already consumed and must not be
            // released again.
            if (r == a || (!r && n != 0))
                drvx_geom_release(a);  // handed back unchanged, or no memory for the output
            else
                drvx_geom_release(r);
            break;
        }
    }
    return 0;
}
