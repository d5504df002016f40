// Dot grids: finding the dots, arranging the grid and turning it straight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_prcg.h"
#include "vision_rules.h"
#include "vision_test_support.h"

namespace {

struct DotsDeleter {
    void operator()(drvx_point *p) const { drvx_geom_release(p); }
};
using Dots = std::unique_ptr<drvx_point, DotsDeleter>;

Dots findDots(const cv::Mat &picture, uint32_t &count, double noiseRatio = 0.0, ruvoBinHead *marked = nullptr) {
    vt::Block block = vt::makeBlock(picture);
    count = 12345;
    return Dots(drvx_prcg_find_dots(block.get(), &count, marked, noiseRatio));
}

// A white picture with dark filled rectangles.
cv::Mat rectangles(cv::Size size, const std::vector<cv::Rect> &rects) {
    cv::Mat m(size, CV_8UC1, cv::Scalar(230));
    for (const auto &r : rects) m(r).setTo(20);
    return m;
}

// Turn in degrees that best carries the points a onto the points b (both
// centred on their means), x towards y positive.
double fittedTurn(const std::vector<cv::Point2d> &a, const std::vector<cv::Point2d> &b) {
    cv::Point2d ma(0, 0), mb(0, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / double(a.size());
        mb += b[i] / double(b.size());
    }
    double cross = 0, dot = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const cv::Point2d p = a[i] - ma, q = b[i] - mb;
        cross += p.x * q.y - p.y * q.x;
        dot += p.x * q.x + p.y * q.y;
    }
    return std::atan2(cross, dot) * 180.0 / M_PI;
}

// Four dots P, Q, S, R (a grid of side 2 as the scaling stores it) whose
// edges have the given angles in degrees.
std::vector<drvx_point> cornersWithAngles(double top, double right, double bottom, double left) {
    auto tn = [](double deg) { return std::tan(deg * M_PI / 180.0); };
    const cv::Point2d p(-50, 50), s(50, 50 - 100 * tn(top)), q(-50 - 100 * tn(left), -50);
    // R on the bottom edge from Q and the right edge from S.
    const double tb = tn(bottom), tr = tn(right);
    cv::Matx22d a(tb, 1, 1, -tr);
    cv::Vec2d rhs(q.y + tb * q.x, s.x - tr * s.y);
    cv::Vec2d r = a.solve(rhs, cv::DECOMP_LU);
    return {{p.x, p.y, 0, 0}, {q.x, q.y, 0, 0}, {s.x, s.y, 0, 7}, {r[0], r[1], 0, 0}};
}

void edgeAngles(const std::vector<drvx_point> &d, double out[4]) {
    using drvx_vision::edgeAngle;
    const drvx_point &p = d[0], &q = d[1], &s = d[2], &r = d[3];
    out[0] = edgeAngle(s.y - p.y, p.x - s.x);  // top
    out[1] = edgeAngle(r.x - s.x, r.y - s.y);  // right
    out[2] = edgeAngle(r.y - q.y, q.x - r.x);  // bottom
    out[3] = edgeAngle(p.x - q.x, p.y - q.y);  // left
}

}  // namespace

// 11 x 11 dots, turned and with noise: every dot is found, the turn is
// measured, and the arranged grid comes out straight.
TEST(PrcgDots, TiltedNoisyGridIsFoundAndStraightened) {
    const cv::Size size(460, 460);
    for (double sigma : {0.0, 20.0}) {
        for (double tilt : {0.0, 0.5, -1.5}) {
            std::vector<cv::Point2d> truth;
            const cv::Mat picture = vt::renderDots(11, 38.0, 7.0, tilt, sigma, size, truth);
            uint32_t count = 0;
            Dots dots = findDots(picture, count, std::exp(20.0 / 20.0));
            ASSERT_TRUE(dots);
            ASSERT_EQ(count, 121u) << "tilt " << tilt << " noise " << sigma;

            // Found centres come back turned by half a revolution.
            std::vector<cv::Point2d> found(count), ideal(count), matched(count);
            double worst = 0;
            for (uint32_t k = 0; k < count; ++k) {
                const cv::Point2d f(size.width - dots.get()[k].x, size.height - dots.get()[k].y);
                size_t best = 0;
                for (size_t t = 1; t < truth.size(); ++t)
                    if (cv::norm(truth[t] - f) < cv::norm(truth[best] - f)) best = t;
                worst = std::max(worst, cv::norm(truth[best] - f));
                found[k] = f;
                matched[k] = truth[best];
                ideal[k] = cv::Point2d(double(best % 11) * 38.0, double(best / 11) * 38.0);
            }
            const double measured = fittedTurn(ideal, found);

            ASSERT_EQ(drvx_prcg_scale_dots(dots.get(), count, 100.0, 100.0, true), RUVO_OK);
            ASSERT_EQ(drvx_prcg_unrotate_dots(dots.get(), 11), RUVO_OK);
            std::vector<cv::Point2d> out(count), grid(count);
            double off = 0;
            for (uint32_t k = 0; k < count; ++k) {
                out[k] = cv::Point2d(dots.get()[k].x, dots.get()[k].y);
                grid[k] = cv::Point2d(-50.0 + 10.0 * (k / 11), 50.0 - 10.0 * (k % 11));
                off = std::max(off, cv::norm(out[k] - grid[k]));
            }
            const double residual = fittedTurn(grid, out);
            std::printf(
                "tilt %5.2f noise %2.0f: 121 dots, centres within %.3f px, tilt measured %.4f (off %.4f deg), "
                "straightened grid off by %.4f deg, dots within %.3f of the ideal grid\n",
                tilt, sigma, worst, measured, measured - tilt, residual, off);
            EXPECT_LT(worst, 0.5);
            EXPECT_LT(std::abs(measured - tilt), 0.02);
            EXPECT_LT(std::abs(residual), 0.02);
            EXPECT_LT(off, 0.2);  // a tenth of a pixel is 0.026 field units here
        }
    }
}

TEST(PrcgDots, NoiseFilterDropsContoursBelowTheLimit) {
    // Outline areas 100, 100, 100 and 10: with ratio 2 the limit is 38.75.
    const cv::Size size(200, 120);
    const std::vector<cv::Rect> rects = {{20, 20, 11, 11}, {60, 20, 11, 11}, {100, 20, 11, 11}, {140, 80, 6, 3}};
    struct Case {
        double ratio;
        uint32_t count;
    } cases[] = {{2.0, 3}, {0.0, 4}, {-1.0, 4}, {7.75, 4}, {7.7, 3}};  // 7.75: limit 10, equal stays
    for (auto c : cases) {
        uint32_t count = 0;
        Dots dots = findDots(rectangles(size, rects), count, c.ratio);
        EXPECT_EQ(count, c.count) << c.ratio;
    }
    // Centres: the middle of each square, turned by half a revolution.
    uint32_t count = 0;
    Dots dots = findDots(rectangles(size, rects), count, 2.0);
    std::vector<cv::Point2d> centres;
    for (uint32_t i = 0; i < count; ++i) centres.emplace_back(dots.get()[i].x, dots.get()[i].y);
    for (int x0 : {20, 60, 100}) {
        const cv::Point2d expected(200 - (x0 + 5), 120 - 25);
        EXPECT_TRUE(std::any_of(centres.begin(), centres.end(), [&](const cv::Point2d &p) {
            return cv::norm(p - expected) < 1e-9;
        })) << x0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(dots.get()[i].z, 0.0);
        EXPECT_EQ(dots.get()[i].flags, 0u);
    }
}

TEST(PrcgDots, FramesCornersAndEmptyPictures) {
    const cv::Size size(120, 90);
    uint32_t count = 0;
    // A dark line along the whole border is the picture's frame, not a dot.
    cv::Mat framed(size, CV_8UC1, cv::Scalar(230));
    cv::rectangle(framed, cv::Rect(0, 0, 120, 90), cv::Scalar(20), 1);
    EXPECT_EQ(findDots(framed, count), nullptr);
    EXPECT_EQ(count, 0u);
    // Blank and uniform pictures hold nothing.
    EXPECT_EQ(findDots(cv::Mat(size, CV_8UC1, cv::Scalar(230)), count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(findDots(cv::Mat(size, CV_8UC1, cv::Scalar(0)), count), nullptr);
    EXPECT_EQ(count, 0u);
    // A dot cut by the bottom-right corner is not reported.
    Dots dots = findDots(rectangles(size, {{10, 10, 9, 9}, {40, 10, 9, 9}, {112, 82, 8, 8}}), count);
    ASSERT_TRUE(dots);
    EXPECT_EQ(count, 2u);
    // A single dark pixel has too short an outline.
    cv::Mat speck(size, CV_8UC1, cv::Scalar(230));
    speck.at<uint8_t>(40, 40) = 0;
    EXPECT_EQ(findDots(speck, count), nullptr);
    EXPECT_EQ(count, 0u);
    // RGB pictures are searched through the same grey values.
    cv::Mat rgb;
    cv::cvtColor(rectangles(size, {{10, 10, 9, 9}, {40, 10, 9, 9}}), rgb, cv::COLOR_GRAY2BGR);
    dots = findDots(rgb, count);
    EXPECT_EQ(count, 2u);
}

TEST(PrcgDots, MarkedPictureOnlyWhenItFits) {
    const cv::Size size(120, 90);
    const cv::Mat picture = rectangles(size, {{10, 10, 20, 20}, {60, 40, 20, 20}});
    vt::Block marked = vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 120, 90, 120 * 90, 77);
    uint32_t count = 0;
    Dots dots = findDots(picture, count, 0.0, marked.get());
    EXPECT_EQ(count, 2u);
    cv::Mat m = vt::greyOf(marked.get());
    EXPECT_EQ(m.at<uint8_t>(10, 15), 255);  // on an outline
    EXPECT_EQ(m.at<uint8_t>(20, 20), 0);    // inside a dot
    EXPECT_EQ(m.at<uint8_t>(80, 5), 0);     // paper
    // Blocks of another size or kind stay as they were.
    vt::Block other[] = {vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 60, 45, 120 * 90, 77),
                         vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 120, 90, 120 * 90 - 1, 77),
                         vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 120, 90, 120 * 90 * 3, 77),
                         vt::rawBlock(3, vt::kGrey, 120, 90, 120 * 90, 77)};
    for (auto &b : other) {
        dots = findDots(picture, count, 0.0, b.get());
        EXPECT_EQ(count, 2u);
        const uint8_t *px = RUVO_BIN_DATA(b.get());
        EXPECT_TRUE(std::all_of(px, px + std::max(0, b->dataSize), [](uint8_t v) { return v == 77; }));
    }
}

TEST(PrcgDots, UnusablePicturesGiveNothing) {
    vt::Block bad[] = {
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0, 0, 0),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 100, 0, 100),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 100, 100, 100 * 100),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, 4, 100, 100, 100 * 100 * 3),
        vt::rawBlock(RUVO_BIN_TYPE_STRUCT, vt::kGrey, 100, 100, 100 * 100),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0x80000000u, 2, 64),
    };
    for (auto &b : bad) {
        uint32_t count = 9;
        EXPECT_EQ(drvx_prcg_find_dots(b.get(), &count, nullptr, 1.0), nullptr);
        EXPECT_EQ(count, 0u);
    }
    uint32_t count = 9;
    EXPECT_EQ(drvx_prcg_find_dots(nullptr, &count, nullptr, 1.0), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(PrcgDots, ScalingArrangesSquareGrids) {
    // A 3 x 3 grid in pixels, shuffled.
    std::vector<drvx_point> dots;
    for (int i : {4, 0, 8, 2, 6, 1, 7, 3, 5}) dots.push_back({10.0 + 20.0 * (i % 3), 30.0 + 20.0 * (i / 3), 0, 0});
    ASSERT_EQ(drvx_prcg_scale_dots(dots.data(), 9, 100, 100, true), RUVO_OK);
    EXPECT_DOUBLE_EQ(dots[0].x, -50);
    EXPECT_DOUBLE_EQ(dots[0].y, 50);
    EXPECT_DOUBLE_EQ(dots[8].x, 50);
    EXPECT_DOUBLE_EQ(dots[8].y, -50);
    for (int k = 0; k < 9; ++k) {  // column k / 3, falling y within a column
        EXPECT_DOUBLE_EQ(dots[size_t(k)].x, -50.0 + 50.0 * (k / 3)) << k;
        EXPECT_DOUBLE_EQ(dots[size_t(k)].y, 50.0 - 50.0 * (k % 3)) << k;
    }

    // Ten dots are no square: scaled into the field, then refused.
    std::vector<drvx_point> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({double(i), double(i * i), 0, DRVX_POINT_LAST});
    EXPECT_EQ(drvx_prcg_scale_dots(ten.data(), 10, 100, 50, true), RUVO_ERROR_INVALID_INPUT);
    EXPECT_DOUBLE_EQ(ten[9].x, 100);
    EXPECT_DOUBLE_EQ(ten[9].y, 50);
    EXPECT_DOUBLE_EQ(ten[3].x, 100.0 * 3 / 9);
    EXPECT_EQ(ten[3].flags, DRVX_POINT_LAST);

    // Without grid only the scaling.
    std::vector<drvx_point> two = {{5, 5, 1, 0}, {1, 3, 2, 0}};
    EXPECT_EQ(drvx_prcg_scale_dots(two.data(), 2, 10, 20, false), RUVO_OK);
    EXPECT_DOUBLE_EQ(two[0].x, 10);
    EXPECT_DOUBLE_EQ(two[0].y, 20);
    EXPECT_DOUBLE_EQ(two[1].x, 0);
    EXPECT_EQ(two[1].z, 2);

    // One column has no width: it sits on the middle line; one dot in the middle.
    std::vector<drvx_point> column = {{3, 0, 0, 0}, {3, 5, 0, 0}, {3, 10, 0, 0}};
    EXPECT_EQ(drvx_prcg_scale_dots(column.data(), 3, 100, 100, false), RUVO_OK);
    EXPECT_DOUBLE_EQ(column[1].x, 50);
    EXPECT_DOUBLE_EQ(column[1].y, 50);
    drvx_point one = {7, 7, 0, 0};
    EXPECT_EQ(drvx_prcg_scale_dots(&one, 1, 100, 100, true), RUVO_OK);
    EXPECT_DOUBLE_EQ(one.x, 0);
    EXPECT_DOUBLE_EQ(one.y, 0);

    EXPECT_EQ(drvx_prcg_scale_dots(nullptr, 0, 100, 100, true), RUVO_OK);
    EXPECT_EQ(drvx_prcg_scale_dots(nullptr, 4, 100, 100, true), RUVO_ERROR_INVALID_INPUT);
    std::vector<drvx_point> hostile(16, drvx_point{NAN, NAN, 0, 0});
    hostile[3] = {1, 2, 0, 0};
    EXPECT_EQ(drvx_prcg_scale_dots(hostile.data(), 16, 100, 100, true), RUVO_OK);  // sorted without a crash
}

// A tilted grid scaled into a field of another aspect: it is straightened
// in its own pixels first, so the rows stay level and the columns upright.
TEST(PrcgDots, GridIsStraightenedBeforeTheAxesAreScaledApart) {
    const double t = -1.5 * M_PI / 180.0;
    std::vector<drvx_point> dots;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = 40.0 * j, y = 40.0 * i;
            dots.push_back({300 + std::cos(t) * x - std::sin(t) * y, 200 + std::sin(t) * x + std::cos(t) * y, 0, 0});
        }
    ASSERT_EQ(drvx_prcg_scale_dots(dots.data(), 25, 100, 50, true), RUVO_OK);
    for (int k = 0; k < 25; ++k) {
        EXPECT_NEAR(dots[size_t(k)].x, -50.0 + 25.0 * (k / 5), 1e-6) << k;
        EXPECT_NEAR(dots[size_t(k)].y, 25.0 - 12.5 * (k % 5), 1e-6) << k;
    }
    // Nothing is left for the separate straightening to do.
    std::vector<drvx_point> before = dots;
    EXPECT_EQ(drvx_prcg_unrotate_dots(dots.data(), 5), RUVO_OK);
    for (int k = 0; k < 25; ++k) EXPECT_NEAR(dots[size_t(k)].x, before[size_t(k)].x, 1e-6);
}

// Edge angles top, right, bottom, left of a grid of side 2: whether the
// grid is turned, and by the mean angle.
TEST(PrcgDots, UnrotatingNeedsAgreeingEdges) {
    struct Case {
        double top, right, bottom, left;
        int result;
    } cases[] = {
        {0.0, 0.2, 0.0, 0.0, RUVO_ERROR_INVALID_INPUT},
        {0.3, 0.2, 0.1, 0.0, RUVO_ERROR_INVALID_INPUT},
        {0.0, 0.1, 0.2, 0.3, RUVO_ERROR_INVALID_INPUT},
        {1.0, 1.0, 1.0, 1.0, RUVO_OK},
        {-1.5, -1.45, -1.5, -1.55, RUVO_OK},
        {0.00005, 0.0, 0.0, 0.0, RUVO_OK},
        {0.12, 0.0, 0.06, 0.0, RUVO_OK},
    };
    for (const auto &c : cases) {
        std::vector<drvx_point> dots = cornersWithAngles(c.top, c.right, c.bottom, c.left);
        double before[4], after[4];
        edgeAngles(dots, before);
        EXPECT_NEAR(before[0], c.top, 1e-9);
        EXPECT_NEAR(before[1], c.right, 1e-9);
        EXPECT_NEAR(before[2], c.bottom, 1e-9);
        EXPECT_NEAR(before[3], c.left, 1e-9);
        const std::vector<drvx_point> original = dots;
        EXPECT_EQ(drvx_prcg_unrotate_dots(dots.data(), 2), c.result) << c.top << " " << c.right;
        edgeAngles(dots, after);
        const double mean = (before[0] + before[1] + before[2] + before[3]) / 4;
        const bool turned = c.result == RUVO_OK && std::abs(mean) > 0.0001;
        for (int e = 0; e < 4; ++e) EXPECT_NEAR(after[e], turned ? before[e] - mean : before[e], 1e-6) << e;
        EXPECT_EQ(dots[2].flags, 7u);
        if (!turned) {
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(dots[k].x, original[k].x);
        }
    }
    drvx_point single = {3, 4, 5, 1};
    EXPECT_EQ(drvx_prcg_unrotate_dots(&single, 1), RUVO_OK);
    EXPECT_EQ(single.x, 3);
    EXPECT_EQ(single.y, 4);
    EXPECT_EQ(drvx_prcg_unrotate_dots(&single, 0), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_prcg_unrotate_dots(nullptr, 3), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_prcg_unrotate_dots(&single, 70000), RUVO_ERROR_INVALID_INPUT);
}
