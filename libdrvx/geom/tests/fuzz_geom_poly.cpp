// Feeds arbitrary point arrays, as imported drawings may hold them, to the
// triangulation, the rectangle cut and the point tests.
//   byte 0: bit 0 raw doubles (else small grid coordinates), bits 1-2 plane
//   then points: grid form 3 bytes (x, y as signed halves, z in the low 6
//   bits, bit 7 ends a ring); raw form 3 doubles and a flag byte.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_line.h"

namespace {

constexpr size_t kMaxPoints = 3000;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const bool raw = data[0] & 1;
    const int plane = (data[0] >> 1) & 3;  // 3 is not a plane: treated as x/y
    std::vector<drvx_point> pts;
    size_t pos = 1;
    while (pts.size() < kMaxPoints) {
        drvx_point p{};
        if (raw) {
            if (pos + 25 > size) break;
            std::memcpy(&p.x, data + pos, 8);
            std::memcpy(&p.y, data + pos + 8, 8);
            std::memcpy(&p.z, data + pos + 16, 8);
            p.flags = data[pos + 24] & 0x7f;
            pos += 25;
        } else {
            if (pos + 3 > size) break;
            p.x = int8_t(data[pos]) * 0.5;
            p.y = int8_t(data[pos + 1]) * 0.5;
            p.z = data[pos + 2] & 0x3f;
            p.flags = (data[pos + 2] & 0x80) ? DRVX_POINT_LAST : 0;
            pos += 3;
        }
        pts.push_back(p);
    }
    const uint32_t n = uint32_t(pts.size());

    uint32_t outCount = 0;
    int err = 0;
    drvx_point *tris = drvx_geom_cover_polygon(pts.data(), n, plane, &outCount, &err);
    check(tris ? outCount > 0 && outCount % 4 == 0 : outCount == 0);
    for (uint32_t i = 0; i < outCount; i += 4) check(tris[i + 3].flags == DRVX_POINT_LAST);
    drvx_geom_release(tris);

    drvx_rect rect{-10, 10, 0, 10, -10, 0};
    drvx_point *inner = drvx_geom_get_inner_part(pts.data(), n, &rect, &outCount, 0.5, -0.5, 0);
    check(inner ? outCount > 0 : outCount == 0);
    if (inner) check(inner[outCount - 1].flags & DRVX_POINT_LAST);
    drvx_geom_release(inner);

    if (n >= 3) {
        drvx_vector2d probe{pts[0].x * 0.5, pts[1].y * 0.5};
        drvx_geom_point_in_polygon(&probe, pts.data(), int(n));
        double z = 0;
        drvx_geom_point_height(&pts[0], &pts[n - 3], &z);
        if (!raw) check(!std::isnan(z));
        drvx_point cross;
        drvx_line_get_crossing(&pts[0], &pts[1], false, &pts[2], &pts[n - 1], true, &cross);
    }
    return 0;
}
