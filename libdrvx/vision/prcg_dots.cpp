// Dot grids: the centres of marked dots in a scanned picture (their
// arrangement into a grid is in prcg_grid.cpp).
#include <algorithm>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "drvx/drvx_prcg.h"
#include "image_block.h"
#include "vision_entry.h"

using namespace drvx_vision;

namespace {

using Contour = std::vector<cv::Point>;

// The frame of the whole picture, as a contour search reports it when the
// picture's border is foreground.
bool spansPicture(const Contour &c, int w, int h) {
    if (c.size() != 4) return false;
    int minX = 1000000, minY = 1000000, maxX = 0, maxY = 0;
    for (const auto &p : c) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return minX <= 2 && minY <= 2 && maxX >= w - 3 && maxY >= h - 3;
}

// Outlines of the foreground; a first search that finds fewer than nine is
// repeated with the other chain approximation and its result taken.
std::vector<Contour> findOutlines(const cv::Mat &binary) {
    std::vector<Contour> contours;
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_TC89_KCOS);
    if (contours.size() < 9) {
        contours.clear();
        cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_TC89_L1);
    }
    return contours;
}

void dropSmall(std::vector<Contour> &contours, double noiseRatio) {
    if (contours.empty() || !(noiseRatio > 0)) return;
    std::vector<double> areas(contours.size());
    double sum = 0;
    for (size_t i = 0; i < contours.size(); ++i) sum += areas[i] = cv::contourArea(contours[i]);
    const double limit = (sum / double(contours.size())) / noiseRatio;
    std::vector<Contour> kept;
    kept.reserve(contours.size());
    for (size_t i = 0; i < contours.size(); ++i)
        if (!(areas[i] < limit)) kept.push_back(std::move(contours[i]));
    contours.swap(kept);
}

// The centre of a mirrored contour: the point itself, the middle of two, or
// the centroid of the outline; an outline without area gives its mean point.
cv::Point2d centreOf(const Contour &c) {
    if (c.size() == 1) return cv::Point2d(c[0].x, c[0].y);
    if (c.size() == 2) return cv::Point2d((c[0].x + c[1].x) / 2.0, (c[0].y + c[1].y) / 2.0);
    const cv::Moments m = cv::moments(c, false);
    if (m.m00 != 0.0) return cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
    cv::Point2d sum(0, 0);
    for (const auto &p : c) sum += cv::Point2d(p.x, p.y);
    return sum / double(c.size());
}

}  // namespace

drvx_point *drvx_vision::findDots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked, double noiseRatio) {
    uint32_t ignored;
    if (!count) count = &ignored;
    *count = 0;
    try {
        cv::Mat work = imageBlockToInvertedGrey(picture);
        if (work.empty()) return nullptr;
        const int w = work.cols, h = work.rows;

        // Outlines are only meaningful on a two-level picture: the grey
        // levels of scanned dots and paper are split where they separate best.
        cv::threshold(work, work, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        std::vector<Contour> contours = findOutlines(work);
        contours.erase(std::remove_if(contours.begin(), contours.end(),
                                      [w, h](const Contour &c) { return c.size() < 3 || spansPicture(c, w, h); }),
                       contours.end());
        dropSmall(contours, noiseRatio);

        if (marked) {
            cv::Mat drawing = cv::Mat::zeros(h, w, CV_8UC1);
            cv::drawContours(drawing, contours, -1, cv::Scalar(255), 2, cv::LINE_8);
            greyToImageBlock(drawing, marked);  // another kind or size of block stays as it is
        }
        work.release();

        for (auto &c : contours)
            for (auto &pt : c) pt = cv::Point(w - pt.x, h - pt.y);
        std::vector<cv::Point2d> centres;
        centres.reserve(contours.size());
        for (const auto &c : contours) {
            // A contour that reaches the picture's corner is cut off by it.
            if (std::any_of(c.begin(), c.end(), [](const cv::Point &pt) { return pt.x <= 1 && pt.y <= 1; })) continue;
            centres.push_back(centreOf(c));
        }
        // The array keeps room for every contour, reported or not.
        if (contours.empty() || contours.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
        drvx_point *dots = host().geomRealloc(nullptr, uint32_t(contours.size()));
        if (!dots) return nullptr;
        uint32_t n = 0;
        for (const auto &c : centres) dots[n++] = drvx_point{c.x, c.y, 0.0, 0u};
        *count = n;
        return dots;
    } catch (...) {
        *count = 0;
        return nullptr;
    }
}
