// Chessboard calibration and frame correction.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "drvx/drvx_calib.h"
#include "skrvtest/paths.h"
#include "vision_rules.h"
#include "vision_test_support.h"

namespace {

using Record = std::array<uint8_t, DRVX_CALIB_RECORD_SIZE>;

// Builds a calibration record by hand. The array starts zeroed, so without a perspective the nine
// doubles stay all zero bytes. Sizes go in through memcpy because an offset into a byte array need
// not be aligned for an int32_t.
Record recordOf(int32_t w, int32_t h, const double *perspective = nullptr, uint8_t flags = 0) {
    Record r{};
    std::memcpy(&r[DRVX_CALIB_IMAGE_WIDTH], &w, 4);
    std::memcpy(&r[DRVX_CALIB_IMAGE_HEIGHT], &h, 4);
    if (perspective)
        for (int i = 0; i < 9; ++i) ruvo_util_dbl_to_block(perspective[i], &r[DRVX_CALIB_PERSPECTIVE + i * 8]);
    r[DRVX_CALIB_FLAGS] = flags;
    return r;
}

double dbl(const Record &r, size_t offset) { return ruvo_util_block_to_dbl(&r[offset]); }

// unique_ptr does not call its deleter on a null pointer, so a failed create never reaches the
// release function through this type. The null release is therefore tested by a direct call
// further down.
struct CalibratorDeleter {
    void operator()(cameraCalibrator *c) const { drvx_calib_release_calibrator(c); }
};
using Calibrator = std::unique_ptr<cameraCalibrator, CalibratorDeleter>;

// The board of the synthetic tests: 10 x 7 squares of 36 units (9 x 6 inner
// corners) seen at an angle with perspective.
const cv::Matx33d kBoardView(0.95, 0.12, 130.0,  //
                             -0.08, 0.88, 95.0,  //
                             1.5e-4, -2.0e-4, 1.0);
constexpr int kSquaresX = 10, kSquaresY = 7;
constexpr double kSquare = 36.0;
const cv::Size kPictureSize(640, 480);

// Mean distance of each found corner to its nearest true corner.
double meanError(const std::vector<cv::Point2d> &found, const std::vector<cv::Point2d> &truth) {
    // Each found corner takes its nearest true corner, so the order does not matter and two found
    // corners may share one true corner. An empty list gives 0 / 0, which is NaN, so check the
    // count before calling.
    double sum = 0;
    for (const auto &f : found) {
        double best = 1e9;
        for (const auto &t : truth) best = std::min(best, cv::norm(f - t));
        sum += best;
    }
    return sum / double(found.size());
}

// Wraps the C call in a vector of exactly cx * cy entries. The copy loop trusts the reported
// count, which is bounded here because the buffer has room for the whole board. cx and cy must not
// be negative: converted to size_t they would ask for a huge vector.
std::vector<cv::Point2d> findCorners(const ruvoBinHead *picture, int cx, int cy, int *code = nullptr) {
    std::vector<drvx_vector2d> c(size_t(cx) * cy);
    uint32_t found = 0;
    int r = drvx_calib_find_corners(picture, cx, cy, c.data(), uint32_t(c.size()), &found);
    if (code) *code = r;
    std::vector<cv::Point2d> out;
    for (uint32_t i = 0; i < found; ++i) out.emplace_back(c[i].x, c[i].y);
    return out;
}

}  // namespace

TEST(CalibGrey, RgbFramesBecomeTheUnsignedMeanOfTheirChannels) {
    // Without a perspective the calibrator only turns the frame grey; with
    // "Mirror Y" the rows keep their order.
    cv::Mat rgb(1, 4, CV_8UC3);
    rgb.at<cv::Vec3b>(0, 0) = {10, 20, 30};
    // As signed bytes these channels would be negative, so this pixel shows that the mean is taken
    // over unsigned values.
    rgb.at<cv::Vec3b>(0, 1) = {200, 200, 200};
    // The sum is 383 and a third of it 127.67, expected as 127: the mean is cut off, not rounded.
    rgb.at<cv::Vec3b>(0, 2) = {127, 128, 128};
    // The sum 350 does not fit in a byte, where it would wrap to 94. The mean is 116.67, again cut
    // to 116.
    rgb.at<cv::Vec3b>(0, 3) = {200, 100, 50};
    vt::Block frame = vt::makeBlock(rgb);
    Record rec = recordOf(4, 1, nullptr, CALIB_FLAG_MIRROR_Y);
    Calibrator cal(drvx_calib_create_calibrator(rec.data()));
    ASSERT_TRUE(cal);
    ASSERT_EQ(drvx_calib_start_calibrator(cal.get(), frame.get()), RUVO_OK);
    EXPECT_EQ(frame->subtype, vt::kGrey);
    // param3 holds the bits per pixel in big-endian order. It must change together with the
    // subtype, as the block is converted in place and later readers go by its header.
    EXPECT_EQ(ruvo_util_get_be32(&frame->param3), 8u);
    const uint8_t *px = RUVO_BIN_DATA(frame.get());
    EXPECT_EQ(px[0], 20);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 127);
    EXPECT_EQ(px[3], 116);
}

// Calibration size, frames in order -> the header of each corrected frame.
TEST(CalibCalibrator, OutputSizesAreClampedAndLoweredForGood) {
    // The expected sizes fit a calibration size clamped to 80..8192 in width and at least 60 in
    // height, then lowered to each frame that is smaller. So 64 x 48 is first raised to 80 x 60
    // and then lowered by its own frame, while 0 x -3 ends as 80 x 60 on a 200 x 100 frame.
    struct Case {
        int32_t calibW, calibH;
        std::vector<cv::Size> frames;
        std::vector<cv::Size> written;
    } cases[] = {
        {64, 48, {{64, 48}, {100, 100}}, {{64, 48}, {64, 48}}},
        {640, 480, {{640, 480}, {320, 240}, {640, 480}}, {{640, 480}, {320, 240}, {320, 240}}},
        {9000, 20, {{9000, 70}}, {{8192, 60}}},
        {0, -3, {{200, 100}}, {{80, 60}}},
        {320, 240, {{640, 480}}, {{320, 240}}},
    };
    for (const auto &c : cases) {
        Record rec = recordOf(c.calibW, c.calibH);
        // One calibrator serves all frames of a case, because the lowered size is state it carries
        // along. After the 320 x 240 frame, the next 640 x 480 frame is still written as 320 x
        // 240.
        Calibrator cal(drvx_calib_create_calibrator(rec.data()));
        ASSERT_TRUE(cal);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            cv::Mat grey(c.frames[i], CV_8UC1);
            // Random pixels make it practically impossible for a wrong row or a shifted one to
            // match. The upper bound is exclusive, so the values run from 0 to 255.
            cv::randu(grey, 0, 256);
            vt::Block frame = vt::makeBlock(grey);
            ASSERT_EQ(drvx_calib_start_calibrator(cal.get(), frame.get()), RUVO_OK);
            const cv::Size w = c.written[i];
            // The header names the rows actually written, not the frame's.
            EXPECT_EQ(vt::widthOf(frame.get()), uint32_t(w.width)) << c.calibW << " frame " << i;
            EXPECT_EQ(vt::heightOf(frame.get()), uint32_t(w.height)) << c.calibW << " frame " << i;
            EXPECT_EQ(frame->dataSize, w.width * w.height);
            // Each written row is the start of a row of the flipped picture.
            cv::Mat out = vt::greyOf(frame.get());
            // The flip happens within the written height, not the frame's. For a 100 x 100 frame
            // written as 64 x 48, output row 0 is source row 47, cut to its first 64 pixels, and
            // row 47 is source row 0.
            for (int r : {0, w.height - 1})
                EXPECT_EQ(cv::norm(out.row(r), grey.row(w.height - 1 - r).colRange(0, w.width), cv::NORM_INF), 0.0);
        }
    }
}

TEST(CalibCalibrator, MirrorFlagKeepsTheRowOrder) {
    cv::Mat grey(60, 80, CV_8UC1);
    // Every row is filled with its own index, so a single pixel tells which source row landed
    // there.
    for (int r = 0; r < grey.rows; ++r) grey.row(r).setTo(r);
    for (uint8_t flags : {uint8_t(0), uint8_t(CALIB_FLAG_MIRROR_Y)}) {
        Record rec = recordOf(80, 60, nullptr, flags);
        Calibrator cal(drvx_calib_create_calibrator(rec.data()));
        vt::Block frame = vt::makeBlock(grey);
        ASSERT_EQ(drvx_calib_start_calibrator(cal.get(), frame.get()), RUVO_OK);
        const uint8_t *px = RUVO_BIN_DATA(frame.get());
        // Without the flag the rows are reversed, so the first pixel comes from row 59. Index 59 *
        // 80 is the first pixel of the last row.
        EXPECT_EQ(px[0], flags ? 0 : 59);
        EXPECT_EQ(px[59 * 80], flags ? 59 : 0);
    }
}

TEST(CalibCalibrator, StoredPerspectiveIsApplied) {
    // A shift by 10 pixels to the right: column c of the output is column c-10.
    const double shift[9] = {1, 0, 10, 0, 1, 0, 0, 0, 1};
    cv::Mat grey(60, 80, CV_8UC1);
    // The offset of 100 keeps real pixels apart from the border value 0, and the largest value,
    // 179, still fits in a byte. Output column 30 takes source column 20, hence 120; column 79
    // takes 69, hence 169; column 5 would need column -5 and gets the border. The stored matrix
    // thus maps source to output.
    for (int c = 0; c < grey.cols; ++c) grey.col(c).setTo(c + 100);
    Record rec = recordOf(80, 60, shift, CALIB_FLAG_MIRROR_Y);
    Calibrator cal(drvx_calib_create_calibrator(rec.data()));
    vt::Block frame = vt::makeBlock(grey);
    ASSERT_EQ(drvx_calib_start_calibrator(cal.get(), frame.get()), RUVO_OK);
    const uint8_t *px = RUVO_BIN_DATA(frame.get());
    EXPECT_EQ(px[5], 0);  // border
    EXPECT_EQ(px[30], 120);
    EXPECT_EQ(px[79], 169);
}

TEST(CalibCalibrator, FailuresReturnCodesAndLeaveTheFrame) {
    Record rec = recordOf(80, 60);
    EXPECT_EQ(drvx_calib_create_calibrator(nullptr), nullptr);
    Calibrator cal(drvx_calib_create_calibrator(rec.data()));
    cv::Mat grey(60, 80, CV_8UC1, cv::Scalar(7));
    vt::Block good = vt::makeBlock(grey);
    // A missing calibrator and an unusable frame have different codes: this one is undefined,
    // while a null or malformed block reports no memory.
    EXPECT_EQ(drvx_calib_start_calibrator(nullptr, good.get()), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(drvx_calib_start_calibrator(cal.get(), nullptr), RUVO_ERROR_NO_MEMORY);
    // The last two entries aim at the size product. In 32 bits 0x10000 * 0x10000 wraps to 0 and
    // 0xFFFFFFFF squared wraps to 1, and both would seem to fit in 64 bytes. The check has to be
    // made in a wider type or by division.
    vt::Block bad[] = {
        vt::rawBlock(7, vt::kGrey, 80, 60, 4800),                    // not an image
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, 18, 80, 60, 4800),         // unknown subtype
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0, 60, 4800),   // zero width
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 80, 0, 4800),   // zero height
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 80, 60, 4800),   // data for grey only
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 80, 60, 4799),  // one byte short
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 80, 60, -1),    // negative size
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0xFFFFFFFF, 0xFFFFFFFF, 64),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0x10000, 0x10000, 64),
    };
    for (auto &b : bad) {
        // The declared data size may be -1 and cannot serve as a length, so only the fixed-size
        // header is saved and compared.
        std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(b.get()),
                                    reinterpret_cast<uint8_t *>(b.get()) + RUVO_BIN_HEAD_SIZE);
        EXPECT_EQ(drvx_calib_start_calibrator(cal.get(), b.get()), RUVO_ERROR_NO_MEMORY);
        EXPECT_EQ(std::memcmp(before.data(), b.get(), RUVO_BIN_HEAD_SIZE), 0);
    }
    // A hostile stored matrix warps to something, never outside the frame.
    const double nan[9] = {NAN, 0, 0, 0, INFINITY, 0, 0, 0, 0};
    Record hostile = recordOf(80, 60, nan);
    Calibrator hc(drvx_calib_create_calibrator(hostile.data()));
    // Only the return code is checked, as NaN and infinity give no picture worth comparing. The
    // good frame can be used here because the earlier call with it had no calibrator and failed.
    EXPECT_EQ(drvx_calib_start_calibrator(hc.get(), good.get()), RUVO_OK);
    drvx_calib_release_calibrator(nullptr);
    drvx_calib_release_correction(nullptr);
}

TEST(CalibCalibration, SyntheticBoardCornersAndStraightCorrection) {
    cv::Mat picture = vt::renderBoard(kBoardView, kPictureSize, kSquaresX, kSquaresY, kSquare);
    vt::Block block = vt::makeBlock(picture);
    const std::vector<cv::Point2d> truth = vt::boardCorners(kBoardView, kSquaresX, kSquaresY, kSquare);

    int code = 0;
    std::vector<cv::Point2d> sub = findCorners(block.get(), 9, 6, &code);
    // These two checks must stop the test: the code below reads corners up to index 53, and
    // meanError divides by their number.
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_EQ(sub.size(), 54u);
    const double err = meanError(sub, truth);
    std::printf("synthetic board: mean corner error %.4f px\n", err);
    ::testing::Test::RecordProperty("corner_error_px", std::to_string(err));
    EXPECT_LT(err, 0.2);

    Record rec{};
    // A non-zero fill tells bytes that were written as zero, such as the reserved doubles, from
    // bytes that were never touched.
    rec.fill(0xEE);
    uint32_t found = 0;
    calibCorner *corners = drvx_calib_gen_correction(block.get(), 9, 6, rec.data(), &found);
    ASSERT_NE(corners, nullptr);
    EXPECT_EQ(found, 54u);
    for (size_t i = 0; i < 54; ++i) {
        // The sub-pixel value is narrowed to float before rounding, and that can change the
        // result: 100.49999999 becomes 100.5f and rounds to 101. Dropping the cast could break
        // this exact comparison.
        EXPECT_EQ(corners[i].x, drvx_vision::roundHalfAway(float(sub[i].x)));
        EXPECT_EQ(corners[i].y, drvx_vision::roundHalfAway(float(sub[i].y)));
    }
    drvx_calib_release_correction(corners);

    int32_t w, h;
    std::memcpy(&w, &rec[DRVX_CALIB_IMAGE_WIDTH], 4);
    std::memcpy(&h, &rec[DRVX_CALIB_IMAGE_HEIGHT], 4);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dbl(rec, DRVX_CALIB_RESERVED + 8 * i), 0.0);
    EXPECT_EQ(dbl(rec, DRVX_CALIB_CAMERA_MATRIX + 8 * 8), 1.0);  // the camera matrix ends in 1
    EXPECT_GT(dbl(rec, DRVX_CALIB_CAMERA_MATRIX), 0.0);
    EXPECT_EQ(rec[212], 0xEE);  // the record's own bytes stay

    // The stored perspective turns the outer corners into an upright rectangle.
    cv::Matx33d p;
    for (int i = 0; i < 9; ++i) p(i / 3, i % 3) = dbl(rec, DRVX_CALIB_PERSPECTIVE + 8 * i);
    // Corners are stored row by row with nine in a row, so 0 and 8 are the ends of the first row,
    // and 45 (5 * 9) and 53 the ends of the last.
    const cv::Point2d c0 = vt::apply(p, sub[0]), c1 = vt::apply(p, sub[8]), c2 = vt::apply(p, sub[45]),
                      c3 = vt::apply(p, sub[53]);
    EXPECT_NEAR(c0.x, c2.x, 1e-3);
    EXPECT_NEAR(c1.x, c3.x, 1e-3);
    EXPECT_NEAR(c0.y, c1.y, 1e-3);
    EXPECT_NEAR(c2.y, c3.y, 1e-3);
    EXPECT_GT(c0.y, c2.y);  // the first row goes to the largest y

    // Correct the picture and search the board again: rows and columns are
    // now straight lines along the axes, and the squares equal.
    Calibrator cal(drvx_calib_create_calibrator(rec.data()));
    // The block is corrected in place, so the tilted picture is gone after this call. Whatever
    // needs it, such as the first corner search, has to come before.
    ASSERT_EQ(drvx_calib_start_calibrator(cal.get(), block.get()), RUVO_OK);
    std::vector<cv::Point2d> straight = findCorners(block.get(), 9, 6, &code);
    ASSERT_EQ(code, RUVO_OK);
    double worst = 0, minStep = 1e9, maxStep = 0;
    for (int r = 0; r < 6; ++r) {
        double mean = 0;
        // The mean y of a row stands for its ideal line, and worst keeps the largest distance of
        // any corner from its own line. The loop after this one does the same with the mean x of
        // each column.
        for (int c = 0; c < 9; ++c) mean += straight[size_t(r * 9 + c)].y / 9;
        for (int c = 0; c < 9; ++c) worst = std::max(worst, std::abs(straight[size_t(r * 9 + c)].y - mean));
    }
    for (int c = 0; c < 9; ++c) {
        double mean = 0;
        for (int r = 0; r < 6; ++r) mean += straight[size_t(r * 9 + c)].x / 6;
        for (int r = 0; r < 6; ++r) worst = std::max(worst, std::abs(straight[size_t(r * 9 + c)].x - mean));
    }
    // Only steps along the rows are measured, eight in each of six rows. Perspective left in the
    // picture would make the squares shrink towards one side and so widen the gap between minStep
    // and maxStep.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c + 1 < 9; ++c) {
            const double step = cv::norm(straight[size_t(r * 9 + c + 1)] - straight[size_t(r * 9 + c)]);
            minStep = std::min(minStep, step);
            maxStep = std::max(maxStep, step);
        }
    std::printf("corrected board: rows and columns off their line by %.4f px at most, squares %.2f..%.2f px\n", worst,
                minStep, maxStep);
    ::testing::Test::RecordProperty("straightness_px", std::to_string(worst));
    EXPECT_LT(worst, 0.3);
    EXPECT_LT(maxStep - minStep, 1.0);
}

TEST(CalibCalibration, IncompleteBoardWritesOnlyTheSize) {
    cv::Mat picture = vt::renderBoard(kBoardView, kPictureSize, kSquaresX, kSquaresY, kSquare);
    // Painting over everything from column 300 on hides part of the 54 corners, so the search can
    // find some of the board but not all of it.
    picture.colRange(300, 640).setTo(225);  // cut the board in half
    vt::Block block = vt::makeBlock(picture);
    Record rec{};
    rec.fill(0xAB);
    // Starting above 54 makes the later comparison fail if the count is never written.
    uint32_t found = 99;
    EXPECT_EQ(drvx_calib_gen_correction(block.get(), 9, 6, rec.data(), &found), nullptr);
    EXPECT_LT(found, 54u);
    int32_t w, h;
    std::memcpy(&w, &rec[DRVX_CALIB_IMAGE_WIDTH], 4);
    std::memcpy(&h, &rec[DRVX_CALIB_IMAGE_HEIGHT], 4);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The bytes from the image width up to the reserved field are skipped, since the size is
    // written there even when the search fails. All the others must still hold the fill value.
    for (size_t i = 0; i < DRVX_CALIB_RECORD_SIZE; ++i) {
        if (i < DRVX_CALIB_IMAGE_WIDTH || i >= DRVX_CALIB_RESERVED) {
            ASSERT_EQ(rec[i], 0xAB) << i;
        }
    }
}

TEST(CalibCalibration, BadArgumentsFailWithoutSearching) {
    cv::Mat picture = vt::renderBoard(kBoardView, kPictureSize, kSquaresX, kSquaresY, kSquare);
    vt::Block block = vt::makeBlock(picture);
    Record rec{};
    uint32_t found = 99;
    // Covers zero and negative counts, boards with fewer than three corners on a side, and boards
    // that are too large. 100000 * 100000 overflows 32 bits, while 4096 * 4096 is 16777216, which
    // fits and must be refused all the same.
    struct Case {
        int32_t cx, cy;
    } sizes[] = {{0, 6}, {9, 0}, {1, 1}, {2, 6}, {-9, -6}, {100000, 100000}, {4096, 4096}};
    for (auto s : sizes) {
        EXPECT_EQ(drvx_calib_gen_correction(block.get(), s.cx, s.cy, rec.data(), &found), nullptr);
        EXPECT_EQ(found, 0u);
        // Counts outside 1..63 are replaced by 3, which keeps the helper's vector small and its
        // size valid. None of the resulting sizes is the 9 x 6 of the board, so no corner may be
        // reported.
        EXPECT_EQ(findCorners(block.get(), s.cx > 0 && s.cx < 64 ? s.cx : 3, 3).size(), 0u);
    }
    EXPECT_EQ(drvx_calib_gen_correction(block.get(), 9, 6, nullptr, &found), nullptr);
    EXPECT_EQ(drvx_calib_gen_correction(nullptr, 9, 6, rec.data(), &found), nullptr);
    // The RGB entry declares 307200 bytes where three bytes per pixel need 921600, so its header
    // and data size contradict each other.
    vt::Block garbage[] = {
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0, 0, 0),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 640, 480, 640 * 480),
        vt::rawBlock(3, vt::kGrey, 640, 480, 640 * 480),
    };
    for (auto &g : garbage) {
        EXPECT_EQ(drvx_calib_gen_correction(g.get(), 9, 6, rec.data(), &found), nullptr);
        EXPECT_EQ(found, 0u);
        int code = 0;
        findCorners(g.get(), 9, 6, &code);
        // drvx_calib_find_corners names the reason in its return code, while
        // drvx_calib_gen_correction can only signal failure with a null pointer.
        EXPECT_EQ(code, RUVO_ERROR_INVALID_INPUT);
    }
    uint32_t n = 0;
    // The count is not limited by the capacity: with no buffer at all it is still 54. A caller
    // with a smaller buffer must not use it as the number of entries filled.
    EXPECT_EQ(drvx_calib_find_corners(block.get(), 9, 6, nullptr, 0, &n), RUVO_OK);  // count only
    EXPECT_EQ(n, 54u);
}

TEST(CalibCalibration, RealChessboardPhotos) {
    for (const char *name : {"left01.jpg", "left02.jpg", "left03.jpg"}) {
        cv::Mat photo = cv::imread(skrvtest::dataDir() + "/opencv/" + name, cv::IMREAD_COLOR);
        // imread returns an empty picture instead of throwing when a file is missing or
        // unreadable, so this is where absent test data shows up.
        ASSERT_FALSE(photo.empty()) << name;
        vt::Block block = vt::makeBlock(photo);  // as an RGB camera frame
        Record rec{};
        uint32_t found = 0;
        calibCorner *corners = drvx_calib_gen_correction(block.get(), 9, 6, rec.data(), &found);
        std::printf("%s: %u of 54 corners\n", name, found);
        // Stops the test because the loop below reads through the pointer.
        ASSERT_NE(corners, nullptr) << name;
        EXPECT_EQ(found, 54u);
        for (uint32_t i = 0; i < found; ++i) {
            EXPECT_GE(corners[i].x, 0);
            EXPECT_LT(corners[i].x, 640);
            EXPECT_GE(corners[i].y, 0);
            EXPECT_LT(corners[i].y, 480);
        }
        drvx_calib_release_correction(corners);
        Calibrator cal(drvx_calib_create_calibrator(rec.data()));
        EXPECT_EQ(drvx_calib_start_calibrator(cal.get(), block.get()), RUVO_OK);
        // The frame went in with three bytes per pixel, 921600 in all, and comes back grey with
        // one, so the data size falls to a third.
        EXPECT_EQ(block->dataSize, 640 * 480);
    }
}
