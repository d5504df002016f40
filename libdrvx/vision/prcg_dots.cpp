// Dot grids: the centres of marked dots in a scanned picture, their
// arrangement into a square grid and its straightening.
#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_prcg.h"
#include "image_block.h"
#include "vision_rules.h"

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

// A sort key that orders NaN behind every number, so that hostile
// coordinates cannot break the sort's ordering.
double sortKey(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

void sortIntoColumns(drvx_point *dots, uint32_t count, uint32_t side) {
    std::sort(dots, dots + count, [](const drvx_point &a, const drvx_point &b) { return sortKey(a.x) < sortKey(b.x); });
    for (uint32_t k = 0; k < side; ++k)
        std::sort(dots + size_t(k) * side, dots + size_t(k + 1) * side,
                  [](const drvx_point &a, const drvx_point &b) { return sortKey(a.y) < sortKey(b.y); });
}

// Straightens a side x side grid stored column by column: the mean tilt of
// its four corner edges is turned back about their centre, when the edges
// agree. RUVO_OK or RUVO_ERROR_INVALID_INPUT.
int unrotateGrid(drvx_point *dots, uint32_t side) {
    const drvx_point &p = dots[0];
    const drvx_point &q = dots[side - 1];
    const drvx_point &s = dots[size_t(side) * (side - 1)];
    const drvx_point &r = dots[size_t(side) * side - 1];
    const double left = edgeAngle(p.x - q.x, p.y - q.y);
    const double bottom = edgeAngle(r.y - q.y, q.x - r.x);
    const double right = edgeAngle(r.x - s.x, r.y - s.y);
    const double top = edgeAngle(s.y - p.y, p.x - s.x);
    if (!edgeAnglesAgree(top, right, bottom, left)) return RUVO_ERROR_INVALID_INPUT;
    const double a = (bottom + left + right + top) * 0.25;
    if (a >= -0.0001 && a <= 0.0001) return RUVO_OK;
    const drvx_vector3d centre = {(p.x + r.x + q.x + s.x) * 0.25, (p.y + r.y + q.y + s.y) * 0.25, 0.0};
    drvx_matrix m;
    drvx_matrix_unify(&m);
    drvx_matrix_rotate(&m, &centre, 0.0, 0.0, -a);
    const size_t n = size_t(side) * side;
    for (size_t i = 0; i < n; ++i) {
        drvx_point out;
        drvx_matrix_multiply_point(&m, &dots[i], &out);
        dots[i] = out;
    }
    return RUVO_OK;
}

bool usableSide(uint32_t side) { return side >= 1 && side <= 65535; }

}  // namespace

drvx_point *drvx_prcg_find_dots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked, double noiseRatio) {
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
        drvx_point *dots = drvx_geom_realloc(nullptr, uint32_t(contours.size()));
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

int drvx_prcg_scale_dots(drvx_point *dots, uint32_t count, double width, double height, bool grid) {
    if (count == 0) return RUVO_OK;
    if (!dots) return RUVO_ERROR_INVALID_INPUT;
    const uint32_t side = uint32_t(std::sqrt(double(count)));
    const bool square = uint64_t(side) * side == count;

    // A grid is straightened in its own pixels, before the two axes are
    // scaled apart: a tilted grid would otherwise be sheared by unequal
    // scales and framed by a bounding box that its corners do not span.
    // Positive scales keep the column order, so the sort may come first.
    if (grid && square) {
        sortIntoColumns(dots, count, side);
        unrotateGrid(dots, side);  // corners that disagree leave it tilted
    }

    double minX = 1000000, minY = 1000000, maxX = -1000000, maxY = -1000000;
    for (uint32_t i = 0; i < count; ++i) {
        minX = std::min(minX, dots[i].x);
        minY = std::min(minY, dots[i].y);
        maxX = std::max(maxX, dots[i].x);
        maxY = std::max(maxY, dots[i].y);
    }
    // A zero extent has no scale: such dots sit on the field's middle line.
    for (uint32_t i = 0; i < count; ++i) {
        dots[i].x = maxX > minX ? width / (maxX - minX) * (dots[i].x - minX) : width / 2;
        dots[i].y = maxY > minY ? height / (maxY - minY) * (dots[i].y - minY) : height / 2;
    }
    if (!grid) return RUVO_OK;
    if (!square) return RUVO_ERROR_INVALID_INPUT;
    for (uint32_t i = 0; i < count; ++i) {
        dots[i].x = dots[i].x - width / 2;
        dots[i].y = height / 2 - dots[i].y;
    }
    return RUVO_OK;
}

int drvx_prcg_unrotate_dots(drvx_point *dots, uint32_t side) {
    if (!dots || !usableSide(side)) return RUVO_ERROR_INVALID_INPUT;
    try {
        return unrotateGrid(dots, side);
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}
