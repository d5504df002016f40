// Building and comparing point arrays in the polyline tests.
#ifndef DRVX_POLYLINE_TESTS_POINT_HELPERS_H
#define DRVX_POLYLINE_TESTS_POINT_HELPERS_H

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_types.h"

namespace helpers {

constexpr uint32_t L = DRVX_POINT_LAST;

struct P {
    double x, y, z;
    uint32_t flags;
};

// A library-owned copy of pts, as the in-place functions expect.
inline drvx_point *own(const std::vector<P> &pts) {
    drvx_point *a = drvx_geom_realloc(nullptr, uint32_t(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) a[i] = {pts[i].x, pts[i].y, pts[i].z, pts[i].flags};
    return a;
}

inline std::vector<drvx_point> plain(const std::vector<P> &pts) {
    std::vector<drvx_point> v;
    for (auto &p : pts) v.push_back({p.x, p.y, p.z, p.flags});
    return v;
}

inline void expectPoints(const drvx_point *got, uint32_t count, const std::vector<P> &want, double eps = 1e-12) {
    ASSERT_EQ(count, want.size());
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, eps) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, eps) << "point " << i;
        EXPECT_NEAR(got[i].z, want[i].z, eps) << "point " << i;
        EXPECT_EQ(got[i].flags, want[i].flags) << "point " << i;
    }
}

// Signed area in x/y of the ring pts[0 .. n-1].
inline double ringArea(const drvx_point *pts, uint32_t n) {
    double a = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) a += pts[i].x * pts[i + 1].y - pts[i + 1].x * pts[i].y;
    return a / 2;
}

}  // namespace helpers

#endif
