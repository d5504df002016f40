// Chessboard calibration and the perspective correction of camera frames.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "drvx/drvx_calib.h"
#include "image_block.h"
#include "vision_entry.h"
#include "vision_rules.h"

using namespace drvx_vision;

// State of one camera's correction, filled from a calibration record by createCalibrator. It is
// allocated with calloc and released with free, so it must not gain members that need a
// constructor or destructor.
struct cameraCalibrator {
    // False when all nine coefficients are zero; frames are then converted to grey without
    // warping.
    bool hasPerspective;
    double perspective[9];  // row-major
    // The output size starts from the record and is lowered by startCalibrator to the size of the
    // frame it gets. The lowered value is kept for the frames that follow.
    int32_t outputWidth;
    int32_t outputHeight;
    uint8_t calibFlags;
};

namespace {

// A chessboard needs at least 3 inner corners each way for the search; the
// upper bounds only keep hostile sizes from reaching the allocator.
constexpr int32_t kMaxCornersPerSide = 4096;
// Limits the product as well as the sides: 4096 x 256 gives exactly 1048576 and passes, while 4096
// x 257 gives 1052672 and is refused although each side is allowed.
constexpr int64_t kMaxCorners = 1 << 20;

bool cornerCountsUsable(int32_t cornersX, int32_t cornersY) {
    return cornersX >= 3 && cornersY >= 3 && cornersX <= kMaxCornersPerSide && cornersY <= kMaxCornersPerSide &&
           int64_t(cornersX) * cornersY <= kMaxCorners;
}

// Finds every inner corner and refines it to sub-pixel accuracy; a board that
// is found only without quad filtering counts like one found at once.
bool searchBoard(const cv::Mat &grey, int32_t cornersX, int32_t cornersY, std::vector<cv::Point2f> &corners) {
    // cv::Size takes corners per row first, then rows. The corners come back row by row, cornersX
    // to a row, and fitCamera and perspectiveOf index them on that basis.
    const cv::Size pattern(cornersX, cornersY);
    const size_t n = size_t(cornersX) * size_t(cornersY);
    corners.clear();
    bool ok = cv::findChessboardCorners(
                  grey, pattern, corners,
                  cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FILTER_QUADS) &&
              corners.size() == n;
    // A failed search can leave some corners behind, so the list is emptied before the second try.
    // The size test in both tries guarantees cornersX * cornersY entries on success.
    if (!ok) {
        corners.clear();
        ok = cv::findChessboardCorners(grey, pattern, corners,
                                       cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE) &&
             corners.size() == n;
    }
    if (!ok) return false;
    // The window is given as half sides, so 11 means a 23 x 23 pixel neighbourhood, and (-1, -1)
    // leaves no dead zone in its middle. Each corner stops after 30 rounds or once it moves by
    // less than about 0.1 pixel.
    cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, double(0.1f)));
    return true;
}

// Stores count values at 8-byte steps from offset. Nothing checks the record's size, so the caller
// must provide room; createCalibrator reads the perspective back with the same step.
void putDoubles(uint8_t *record, size_t offset, const double *values, int count) {
    for (int i = 0; i < count; ++i) ruvo_util_dbl_to_block(values[i], record + offset + size_t(i) * 8);
}

// Camera matrix and distortion of a one-picture calibration, in single
// precision and widened; zeros when the library cannot fit a model to the
// corners (the perspective correction does not depend on them).
void fitCamera(const std::vector<cv::Point2f> &corners, int32_t cornersX, cv::Size size, double camera[9],
               double distortion[4]) {
    // Zeroed before anything can fail, so the early return in the catch leaves the zeros in place.
    std::memset(camera, 0, 9 * sizeof(double));
    std::memset(distortion, 0, 4 * sizeof(double));
    std::vector<std::vector<cv::Point3f>> object(1);
    object[0].reserve(corners.size());
    // Board positions in units of one square on the plane z = 0, with the row as x and the column
    // as y. With cornersX = 7, corner 9 becomes (1, 2, 0).
    for (size_t i = 0; i < corners.size(); ++i)
        object[0].emplace_back(float(int64_t(i) / cornersX), float(int64_t(i) % cornersX), 0.0f);
    std::vector<std::vector<cv::Point2f>> image(1, corners);
    cv::Mat k = cv::Mat::zeros(3, 3, CV_64F);
    k.at<double>(0, 0) = 1.0;
    // CALIB_FIX_ASPECT_RATIO keeps the ratio of the two focal lengths set here and fits only their
    // scale. A 640 x 480 picture starts with 1 and 0.75.
    k.at<double>(1, 1) = double(float(double(size.height) / double(size.width)));
    cv::Mat d = cv::Mat::zeros(4, 1, CV_64F);
    try {
        cv::calibrateCamera(object, image, size, k, d, cv::noArray(), cv::noArray(), cv::CALIB_FIX_ASPECT_RATIO,
                            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, DBL_EPSILON));
    } catch (...) {
        return;
    }
    for (int i = 0; i < 9; ++i) camera[i] = double(float(k.at<double>(i / 3, i % 3)));
    // The library may resize d, so the copy is bounded both by the four slots of the record and by
    // what d holds.
    for (int i = 0; i < 4 && i < int(d.total()); ++i) distortion[i] = double(float(d.at<double>(i)));
}

// The matrix that turns the board's four outer corners into an upright
// rectangle spanned by their extremes.
void perspectiveOf(const std::vector<cv::Point2f> &corners, int32_t cornersX, int32_t cornersY, double out[9]) {
    // Needs the full row-by-row list that searchBoard returns. For 7 x 5 corners the four taken
    // are 0, 6, 28 and 34: both ends of the first row, then both ends of the last.
    const size_t n = corners.size();
    const cv::Point2f c[4] = {corners[0], corners[size_t(cornersX) - 1], corners[size_t(cornersY - 1) * cornersX],
                              corners[n - 1]};
    float minX = 1000000.0f, maxX = -1000000.0f, minY = 1000000.0f, maxY = -1000000.0f;
    for (const auto &p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The order must match c, point for point. The board's first row goes to the largest y, which
    // is the lower edge of the cv::Mat.
    const cv::Point2f dst[4] = {{minX, maxY}, {maxX, maxY}, {minX, minY}, {maxX, minY}};
    cv::Mat p = cv::getPerspectiveTransform(c, dst);
    for (int i = 0; i < 9; ++i) out[i] = p.at<double>(i / 3, i % 3);
}

}  // namespace

// Writes the picture's size, the fitted camera and the perspective into calibRecord and returns
// the rounded corners, or null on failure. The size is stored before the corner counts are
// checked, so it changes even when no board is found; the matrices are written only after a
// successful search.
calibCorner *drvx_vision::genCorrection(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY,
                                        void *calibRecord, uint32_t *found) {
    uint32_t ignored;
    if (!found) found = &ignored;
    *found = 0;
    if (!picture || !calibRecord) return nullptr;
    uint8_t *record = static_cast<uint8_t *>(calibRecord);
    const int32_t width = int32_t(ruvo_util_get_be32(&picture->param1));
    const int32_t height = int32_t(ruvo_util_get_be32(&picture->param2));
    // Sizes are big-endian in the picture header but go into the record in the host's byte order,
    // as createCalibrator reads them. memcpy avoids any demand on the record's alignment.
    std::memcpy(record + DRVX_CALIB_IMAGE_WIDTH, &width, 4);
    std::memcpy(record + DRVX_CALIB_IMAGE_HEIGHT, &height, 4);
    if (!cornerCountsUsable(cornersX, cornersY)) return nullptr;

    try {
        cv::Mat grey = imageBlockToGrey(picture);
        if (grey.empty()) return nullptr;
        std::vector<cv::Point2f> corners;
        if (!searchBoard(grey, cornersX, cornersY, corners)) return nullptr;

        double camera[9], distortion[4], perspective[9];
        fitCamera(corners, cornersX, grey.size(), camera, distortion);
        perspectiveOf(corners, cornersX, cornersY, perspective);

        const double reserved[3] = {0.0, 0.0, 0.0};
        putDoubles(record, DRVX_CALIB_CAMERA_MATRIX, camera, 9);
        putDoubles(record, DRVX_CALIB_DISTORTION, distortion, 4);
        putDoubles(record, DRVX_CALIB_RESERVED, reserved, 3);
        putDoubles(record, DRVX_CALIB_PERSPECTIVE, perspective, 9);
        *found = uint32_t(corners.size());

        // The caller owns this malloc block. As *found is already set, a null return with a
        // nonzero count means the record was filled but the list could not be allocated.
        auto *out = static_cast<calibCorner *>(std::malloc(corners.size() * sizeof(calibCorner)));
        if (!out) return nullptr;
        for (size_t i = 0; i < corners.size(); ++i) {
            // Only the returned list is rounded; the matrices above were computed from the
            // sub-pixel positions.
            out[i].x = roundHalfAway(corners[i].x);
            out[i].y = roundHalfAway(corners[i].y);
        }
        return out;
    } catch (...) {
        return nullptr;
    }
}

// Reports the full number of corners even when fewer fit: a 7 x 5 board with capacity 10 sets
// *found to 35 and writes ten. A null corners pointer just counts. RUVO_ERROR_NO_MORE_DATA means
// that the picture was readable but no board was found.
int drvx_vision::findCorners(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, drvx_vector2d *corners,
                             uint32_t capacity, uint32_t *found) {
    if (found) *found = 0;
    if (!cornerCountsUsable(cornersX, cornersY)) return RUVO_ERROR_INVALID_INPUT;
    try {
        cv::Mat grey = imageBlockToGrey(picture);
        if (grey.empty()) return RUVO_ERROR_INVALID_INPUT;
        std::vector<cv::Point2f> refined;
        if (!searchBoard(grey, cornersX, cornersY, refined)) return RUVO_ERROR_NO_MORE_DATA;
        if (found) *found = uint32_t(refined.size());
        for (size_t i = 0; corners && i < refined.size() && i < capacity; ++i) {
            corners[i].x = refined[i].x;
            corners[i].y = refined[i].y;
        }
        return RUVO_OK;
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}

cameraCalibrator *drvx_vision::createCalibrator(const void *calibRecord) {
    if (!calibRecord) return nullptr;
    auto *c = static_cast<cameraCalibrator *>(std::calloc(1, sizeof(cameraCalibrator)));
    if (!c) return nullptr;
    const uint8_t *record = static_cast<const uint8_t *>(calibRecord);
    c->calibFlags = record[DRVX_CALIB_FLAGS];
    int32_t w, h;
    std::memcpy(&w, record + DRVX_CALIB_IMAGE_WIDTH, 4);
    std::memcpy(&h, record + DRVX_CALIB_IMAGE_HEIGHT, 4);
    c->outputWidth = clampSide(w, DRVX_CALIB_MIN_WIDTH, DRVX_CALIB_MAX_SIDE);
    c->outputHeight = clampSide(h, DRVX_CALIB_MIN_HEIGHT, DRVX_CALIB_MAX_SIDE);
    bool any = false;
    for (int i = 0; i < 9; ++i) {
        c->perspective[i] = ruvo_util_block_to_dbl(record + DRVX_CALIB_PERSPECTIVE + i * 8);
        if (c->perspective[i] != 0.0) any = true;  // a NaN counts as set
    }
    // An all-zero perspective, negative zeros included, means no correction.
    c->hasPerspective = any;
    return c;
}

// Corrects the frame in place, replacing its pixels and header with a tightly packed 8-bit grey
// picture.
int drvx_vision::startCalibrator(cameraCalibrator *calibrator, ruvoBinHead *frame) {
    if (!calibrator) return RUVO_ERROR_UNDEFINED;
    cv::Mat grey = imageBlockToGrey(frame);
    if (grey.empty()) return RUVO_ERROR_NO_MEMORY;
    cv::Mat warped;
    try {
        // Without a perspective the frame is still turned grey and laid out
        // like a corrected one, so that every frame of the camera looks alike.
        if (calibrator->hasPerspective) {
            // Wraps the calibrator's own array without copying it. The matrix maps source to
            // destination, and warpPerspective inverts it itself because WARP_INVERSE_MAP is not
            // given.
            cv::Mat p(3, 3, CV_64F, calibrator->perspective);
            cv::warpPerspective(grey, warped, p, grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        } else {
            warped = grey;
        }
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
    // Taking the smaller size keeps the row copies below inside warped. A calibrator set to 1280 x
    // 960 given a 640 x 480 frame writes 640 x 480.
    calibrator->outputWidth = std::min(calibrator->outputWidth, warped.cols);
    calibrator->outputHeight = std::min(calibrator->outputHeight, warped.rows);
    const int w = calibrator->outputWidth, h = calibrator->outputHeight;

    // The header tells the size of what is written, so that a reader never
    // takes the shorter rows of a clamped output for rows of the frame's width.
    frame->subtype = kSubtypeGrey;
    putImageHeader(frame, uint32_t(w), uint32_t(h), 8);
    frame->dataSize = int32_t(int64_t(w) * h);
    const bool keepOrder = (calibrator->calibFlags & CALIB_FLAG_MIRROR_Y) != 0;
    uint8_t *dst = RUVO_BIN_DATA(frame);
    for (int r = 0; r < h; ++r) {
        // Without the flag the rows are written in reverse: with h = 480, row 0 comes from row
        // 479. If the output is smaller than the frame, its first h rows and w columns are used.
        const int src = keepOrder ? r : h - 1 - r;
        std::memcpy(dst + size_t(r) * size_t(w), warped.ptr<uint8_t>(src), size_t(w));
    }
    return RUVO_OK;
}

// Pairs with the calloc in createCalibrator; a null pointer is accepted, as free ignores it.
void drvx_vision::releaseCalibrator(cameraCalibrator *calibrator) { std::free(calibrator); }
