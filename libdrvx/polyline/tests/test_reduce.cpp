/*
 * Feeds small hand-written polylines to the length reducers, the angle reducers and the smoothers,
 * and compares the results point by point. Table rows go through run, which passes the point count
 * in by pointer and reads the reduced count back from the same variable. Expected flags matter as
 * much as coordinates, because L marks where one polyline ends in the flat array.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_reduce.h"
#include "point_helpers.h"

using helpers::expectPoints;
using helpers::L;
using helpers::P;

namespace {

// Stands beside L on the end point in the joining row; neither flag may be left on the joint.
constexpr uint32_t G = DRVX_POINT_GROUP_END;

using Reducer = drvx_point *(*)(drvx_point *, uint32_t *, double);

// The unit of limit depends on fn: a distance for the length reducers, degrees for
// drvx_geom_reduce_by_angle (a 90-degree corner survives a limit of 10), radians for
// drvx_geom_reduce_by_angle_2d.
struct Case {
    const char *name;
    Reducer fn;
    double limit;
    std::vector<P> in, out;
};

void run(const Case &c) {
    SCOPED_TRACE(c.name);
    drvx_point *a = helpers::own(c.in);
    uint32_t n = uint32_t(c.in.size());
    drvx_point *r = c.fn(a, &n, c.limit);
    // Reduction happens in place and returns the array it was given, so releasing a below covers r
    // as well.
    EXPECT_EQ(r, a);
    expectPoints(r, n, c.out);
    drvx_geom_release(a);
}

}  // namespace

TEST(Reduce, ByLengthTable) {
    // In the joining row the gap from 5 to 5.1 is under 0.5, so 5.1 goes and 5 loses its end
    // flags. A two-point polyline 0.1 long survives as the first one but vanishes whole as a later
    // one. The point at height 1 is sqrt(0.01 + 1), about 1.005, from the start and stays in 3-D;
    // in 2-D only 0.1 counts and it goes.
    const Case cases[] = {
        {"close points go",
         drvx_geom_reduce,
         0.5,
         {{0, 0, 0, 0}, {0.1, 0, 0, 0}, {0.2, 0, 0, 0}, {5, 0, 0, L}},
         {{0, 0, 0, 0}, {5, 0, 0, L}}},
        {"polylines meeting within tolerance join",
         drvx_geom_reduce,
         0.5,
         {{0, 0, 0, 0}, {5, 0, 0, L | G}, {5.1, 0, 0, 0}, {9, 0, 0, L}},
         {{0, 0, 0, 0}, {5, 0, 0, 0}, {9, 0, 0, L}}},
        {"short first polyline stays",
         drvx_geom_reduce,
         0.5,
         {{0, 0, 0, 0}, {0.1, 0, 0, L}, {3, 0, 0, 0}, {7, 0, 0, L}},
         {{0, 0, 0, 0}, {0.1, 0, 0, L}, {3, 0, 0, 0}, {7, 0, 0, L}}},
        {"short later polyline goes",
         drvx_geom_reduce,
         0.5,
         {{0, 0, 0, 0}, {5, 0, 0, L}, {8, 0, 0, 0}, {8.1, 0, 0, L}},
         {{0, 0, 0, 0}, {5, 0, 0, L}}},
        {"height counts in 3-D",
         drvx_geom_reduce,
         0.5,
         {{0, 0, 0, 0}, {0.1, 0, 1, 0}, {5, 0, 0, L}},
         {{0, 0, 0, 0}, {0.1, 0, 1, 0}, {5, 0, 0, L}}},
        {"not in 2-D",
         drvx_geom_reduce_2d,
         0.5,
         {{0, 0, 0, 0}, {0.1, 0, 1, 0}, {5, 0, 0, L}},
         {{0, 0, 0, 0}, {5, 0, 0, L}}},
    };
    for (const auto &c : cases) run(c);
}

// Slices hand over touching segments with the end of the first flagged
// removed; reducing must chain them through the start of the second instead
// of losing the corner they share.
TEST(Reduce, ByLengthChainsSegmentsFlaggedForJoining) {
    const uint32_t R = DRVX_POINT_REMOVED;
    for (Reducer fn : {drvx_geom_reduce, drvx_geom_reduce_2d}) {
        // The limit is tiny beside the sides of 5, so only the coincident pairs merge: six points
        // become four, with L on the last alone.
        run({"slice joint",
             fn,
             0.001,
             {{0, 0, 0, 0}, {5, 0, 0, L | R}, {5, 0, 0, 0}, {5, 5, 0, L | R}, {5, 5, 0, 0}, {0, 5, 0, L}},
             {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}, {0, 5, 0, L}}});
    }
}

TEST(Reduce, ByAngleTable) {
    // A point goes when its turn is above zero but below the limit. The gentle bend turns by about
    // 2.9 degrees, or 0.05 radians, at its first inner point. Zero turn stays, which is also why
    // the height row keeps its points: seen in 2-D they are in line. A reversal, about 3.1416,
    // falls below 3.2. Of the repeated points one goes, as pi/2 is below 1.6; the other then lies
    // on a straight run and stays.
    const Case cases[] = {
        {"gentle bends go",
         drvx_geom_reduce_by_angle,
         10,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0.05, 0, 0}, {3, 0, 0, L}},
         {{0, 0, 0, 0}, {3, 0, 0, L}}},
        {"straight points stay",
         drvx_geom_reduce_by_angle,
         10,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
        {"sharp corner stays",
         drvx_geom_reduce_by_angle,
         10,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, L}}},
        {"polyline ends stay",
         drvx_geom_reduce_by_angle,
         10,
         {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0.01, 0, 0}, {3, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, L}, {2, 0.01, 0, 0}, {3, 0, 0, L}}},
        {"2-D limit in radians",
         drvx_geom_reduce_by_angle_2d,
         0.1,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0.05, 9, 0}, {3, 0, 0, L}},
         {{0, 0, 0, 0}, {3, 0, 0, L}}},
        {"2-D ignores a turn in height",
         drvx_geom_reduce_by_angle_2d,
         0.1,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 5, 0}, {3, 0, 5, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 5, 0}, {3, 0, 5, L}}},
        {"2-D reversal counts as pi",
         drvx_geom_reduce_by_angle_2d,
         3.2,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {0.5, 0, 0, L}},
         {{0, 0, 0, 0}, {0.5, 0, 0, L}}},
        {"2-D repeated point turns by pi/2",
         drvx_geom_reduce_by_angle_2d,
         1.6,
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}},
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, L}}},
    };
    for (const auto &c : cases) run(c);
}

TEST(Reduce, Smoothing) {
    drvx_point *a = helpers::own({{0, 0, 0, 0}, {1, 0.2, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, L}});
    int err = 0;
    EXPECT_EQ(drvx_geom_smoothen(a, 4, 1.5, &err), a);
    EXPECT_EQ(err, RUVO_OK);
    // The moved point takes the mean of itself and its two neighbours, (0 + 0.2 + 0) / 3, while
    // the point after it keeps y = 0.
    expectPoints(a, 4, {{0, 0, 0, 0}, {1, 0.2 / 3, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, L}}, 1e-12);
    drvx_geom_release(a);

    // The 3-D distance keeps a point whose neighbours lie far off in z; the
    // 2-D one moves it, leaving z alone.
    const std::vector<P> steep = {{0, 0, 0, 0}, {1, 0.3, 5, 0}, {2, 0, 0, 0}, {3, 0, 0, L}};
    a = helpers::own(steep);
    // In 3-D the neighbours are about 5.1 away, beyond 1.5, so y stays exactly 0.3 and the 2-D
    // call can start from it. There the distance is about 1.04 and y becomes 0.3 / 3.
    drvx_geom_smoothen(a, 4, 1.5, nullptr);
    EXPECT_EQ(a[1].y, 0.3);
    drvx_geom_smoothen_2d(a, 4, 1.5, nullptr);
    EXPECT_NEAR(a[1].y, 0.1, 1e-12);
    EXPECT_EQ(a[1].z, 5.0);
    drvx_geom_release(a);

    EXPECT_EQ(drvx_geom_smoothen(nullptr, 5, 1, &err), nullptr);
    uint32_t zero = 0;
    EXPECT_EQ(drvx_geom_reduce(nullptr, &zero, 1), nullptr);
    EXPECT_EQ(drvx_geom_reduce_by_angle(nullptr, &zero, 1), nullptr);
}
