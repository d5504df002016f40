// The travel order of optimise against the plain scan over all starts, on
// random sets with many equal scores (starts on a coarse integer raster).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "canvas/edit/polylineOrder.h"

namespace {

// The reference result: each round scans all points again for the nearest remaining start, so the
// cost grows with the square of the input. The points come by value because the loop marks them as
// removed, and the caller still needs the unmarked set for the other function.
std::vector<uint32_t> plainOrder(std::vector<drvx_point> points, const drvx_point &corner, bool use3D) {
    std::vector<uint32_t> order;
    drvx_point current = corner;
    double best;
    int index;
    while (findNearestPolylineStart(points.data(), uint32_t(points.size()), current, corner, &best, &index, use3D)) {
        order.push_back(uint32_t(index));
        // Removes the whole polyline from its start to the point flagged last. current ends on
        // that last point, so the next search measures from where this line stopped.
        for (size_t i = size_t(index); i < points.size(); i++) {
            points[i].flags |= DRVX_POINT_REMOVED;
            current = points[i];
            if (points[i].flags & DRVX_POINT_LAST) break;
        }
    }
    return order;
}

TEST(PolylineOrder, SameOrderAsThePlainScan) {
    // A fixed seed, so that a failing round can be repeated with the same points.
    std::mt19937 random(7);
    for (int round = 0; round < 6; round++) {
        const bool use3D = round % 2 == 1;
        // Rounds 0-3 on a raster of 40 x 40 (ties), 4-5 spread widely and continuously.
        const int spread = round < 4 ? 40 : 100000;
        std::uniform_int_distribution<int> coordinate(0, spread);
        std::uniform_int_distribution<int> points(1, 3);
        std::vector<drvx_point> all;
        for (int line = 0; line < 2000; line++) {
            const int n = points(random);
            for (int k = 0; k < n; k++) {
                double x = coordinate(random), y = coordinate(random), z = use3D ? coordinate(random) % 5 : 0;
                if (round >= 4) x += 0.001 * coordinate(random), y -= 0.001 * coordinate(random);
                // Only the final point of a line carries the flag; with n = 1 the same point is
                // both start and end.
                all.push_back(drvx_point{x, y, z, k + 1 == n ? uint32_t(DRVX_POINT_LAST) : 0u});
            }
        }
        const drvx_point corner{0, double(spread), 4, 0};
        const std::vector<uint32_t> expected = plainOrder(all, corner, use3D);
        // Each of the 2000 lines must turn up once, so two equally short lists cannot pass as
        // equal.
        EXPECT_EQ(expected.size(), 2000u);
        EXPECT_EQ(nearestStartOrder(all.data(), uint32_t(all.size()), corner, corner, use3D), expected) << round;
    }
}

TEST(PolylineOrder, EmptyAndSingle) {
    const drvx_point at{0, 0, 0, 0};
    EXPECT_TRUE(nearestStartOrder(nullptr, 0, at, at, false).empty());
    const drvx_point one[] = {{3, 3, 0, 0}, {4, 3, 0, DRVX_POINT_LAST}};
    // The order holds start indices, not points: one line of two points gives just {0}.
    EXPECT_EQ(nearestStartOrder(one, 2, at, at, false), std::vector<uint32_t>{0});
}

}  // namespace
