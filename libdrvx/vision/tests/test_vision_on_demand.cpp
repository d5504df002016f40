// libdrvx loads its picture code, and OpenCV with it, on the first call that
// looks at a picture: a program that links libdrvx (and no OpenCV of its
// own) has neither mapped after start-up, nor after the vision functions
// that need no picture (arrays, grid arithmetic, releasing nothing), and has
// both once it searches a picture for dots, which then come out right. The
// process must be fresh for this, so the test is a program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "drvx/drvx_calib.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_prcg.h"
#include "ruvo_util.h"
#include "skrvtest/mapped.h"

namespace {

using skrvtest::mapped;

void expectNoPictureCode(const char *when) {
    for (const char *library : {"libdrvx_vision", "libopencv_core", "libopencv_imgproc", "libopencv_features2d"})
        EXPECT_FALSE(mapped(library)) << library << " " << when;
}

// A grey 200 x 100 picture, white with two dark 20 x 20 squares.
ruvoBinHead *twoSquares() {
    const uint32_t w = 200, h = 100;
    ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 17, 0, int32_t(w * h));
    ruvo_util_put_be32(&b->param1, w);
    ruvo_util_put_be32(&b->param2, h);
    ruvo_util_put_be32(&b->param3, 8);
    uint8_t *px = RUVO_BIN_DATA(b);
    std::memset(px, 230, w * h);
    for (uint32_t y = 40; y < 60; ++y) {
        std::memset(px + y * w + 30, 20, 20);   // centre (40, 50)
        std::memset(px + y * w + 140, 20, 20);  // centre (150, 50)
    }
    return b;
}

TEST(VisionOnDemandTest, OpenCvIsMappedOnlyOnceAPictureIsLookedAt) {
    expectNoPictureCode("after start-up");

    drvx_point grid[4] = {{0, 0, 0, 0}, {0, 10, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
    EXPECT_EQ(drvx_prcg_scale_dots(grid, 4, 100, 100, true), RUVO_OK);
    EXPECT_EQ(drvx_prcg_unrotate_dots(grid, 2), RUVO_OK);
    prcgKeypoint *keypoints = drvx_prcg_alloc_keypoints(3);
    EXPECT_NE(keypoints, nullptr);
    drvx_prcg_release_keypoints(keypoints);
    drvx_prcg_release_recogniser(nullptr);
    drvx_calib_release_calibrator(nullptr);
    prcgResult result = {};
    drvx_prcg_start_recogniser(nullptr, nullptr, &result);
    EXPECT_EQ(result.status, RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(drvx_calib_start_calibrator(nullptr, nullptr), RUVO_ERROR_UNDEFINED);
    expectNoPictureCode("after the functions that need no picture");

    ruvoBinHead *picture = twoSquares();
    uint32_t count = 0;
    drvx_point *dots = drvx_prcg_find_dots(picture, &count, nullptr, 0.0);
    EXPECT_TRUE(mapped("libdrvx_vision"));
    EXPECT_TRUE(mapped("libopencv_imgproc"));
    // Centres come back turned by half a revolution.
    ASSERT_NE(dots, nullptr);
    ASSERT_EQ(count, 2u);
    const double x0 = std::min(dots[0].x, dots[1].x), x1 = std::max(dots[0].x, dots[1].x);
    EXPECT_NEAR(x0, 200 - 150, 1.0);
    EXPECT_NEAR(x1, 200 - 40, 1.0);
    EXPECT_NEAR(dots[0].y, 100 - 50, 1.0);
    EXPECT_NEAR(dots[1].y, 100 - 50, 1.0);
    drvx_geom_release(dots);
    ruvo_util_release_bin_data(picture);
}

}  // namespace
