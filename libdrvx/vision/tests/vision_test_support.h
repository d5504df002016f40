// Image blocks and synthetic pictures of known geometry for the vision tests.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "ruvo_util.h"

namespace vt {

struct BlockDeleter {
    void operator()(ruvoBinHead *b) const { ruvo_util_release_bin_data(b); }
};
using Block = std::unique_ptr<ruvoBinHead, BlockDeleter>;

constexpr uint8_t kRgb = 1;
constexpr uint8_t kGrey = 17;

// An image block of the picture: 8-bit grey as subtype 17, three channels as
// RGB subtype 1 (channel bytes in the picture's order).
inline Block makeBlock(const cv::Mat &m) {
    const int bpp = m.channels() == 3 ? 3 : 1;
    const int32_t size = int32_t(m.total() * size_t(bpp));
    Block b(ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, bpp == 3 ? kRgb : kGrey, 0, size));
    ruvo_util_put_be32(&b->param1, uint32_t(m.cols));
    ruvo_util_put_be32(&b->param2, uint32_t(m.rows));
    ruvo_util_put_be32(&b->param3, uint32_t(bpp * 8));
    for (int r = 0; r < m.rows; ++r)
        std::memcpy(RUVO_BIN_DATA(b.get()) + size_t(r) * m.cols * bpp, m.ptr(r), size_t(m.cols) * bpp);
    return b;
}

// A block with the given header and data size, filled with a pattern.
inline Block rawBlock(uint8_t type, uint8_t subtype, uint32_t w, uint32_t h, int32_t dataSize, uint8_t fill = 0x5A) {
    Block b(ruvo_util_alloc_bin_data(type, subtype, 0, dataSize < 0 ? 0 : dataSize));
    ruvo_util_put_be32(&b->param1, w);
    ruvo_util_put_be32(&b->param2, h);
    ruvo_util_put_be32(&b->param3, subtype == kRgb ? 24 : 8);
    std::memset(RUVO_BIN_DATA(b.get()), fill, size_t(dataSize < 0 ? 0 : dataSize));
    b->dataSize = dataSize;
    return b;
}

inline uint32_t widthOf(const ruvoBinHead *b) { return ruvo_util_get_be32(&b->param1); }
inline uint32_t heightOf(const ruvoBinHead *b) { return ruvo_util_get_be32(&b->param2); }

// The pixels of a grey block as a picture (copied).
inline cv::Mat greyOf(const ruvoBinHead *b) {
    cv::Mat m(int(heightOf(b)), int(widthOf(b)), CV_8UC1);
    std::memcpy(m.data, RUVO_BIN_DATA(b), m.total());
    return m;
}

inline cv::Point2d apply(const cv::Matx33d &h, cv::Point2d p) {
    cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return cv::Point2d(v[0] / v[2], v[1] / v[2]);
}

// A chessboard of squaresX x squaresY squares of side `square` in board
// units, seen through h (board to picture), rendered with 4 x 4 samples a
// pixel (pixel centres at whole coordinates). Dark squares 30, paper 225.
inline cv::Mat renderBoard(const cv::Matx33d &h, cv::Size size, int squaresX, int squaresY, double square) {
    const cv::Matx33d inv = h.inv();
    const int ss = 4;
    cv::Mat out(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            int dark = 0;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    cv::Point2d b = apply(inv, {x + (sx + 0.5) / ss - 0.5, y + (sy + 0.5) / ss - 0.5});
                    const double u = b.x / square, v = b.y / square;
                    if (u < 0 || v < 0 || u >= squaresX || v >= squaresY) continue;
                    if ((int(std::floor(u)) + int(std::floor(v))) % 2 == 0) ++dark;
                }
            out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(225.0 - 195.0 * dark / (ss * ss));
        }
    return out;
}

// The inner corners of such a board in the picture, row after row.
inline std::vector<cv::Point2d> boardCorners(const cv::Matx33d &h, int squaresX, int squaresY, double square) {
    std::vector<cv::Point2d> out;
    for (int j = 1; j < squaresY; ++j)
        for (int i = 1; i < squaresX; ++i) out.push_back(apply(h, {i * square, j * square}));
    return out;
}

// Random shapes of random greys: a texture with many distinct keypoints.
inline cv::Mat randomTexture(cv::Size size, unsigned seed, int shapes) {
    cv::RNG rng(seed);
    cv::Mat m(size, CV_8UC1, cv::Scalar(128));
    for (int i = 0; i < shapes; ++i) {
        const cv::Scalar grey(rng.uniform(0, 256));
        const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        switch (rng.uniform(0, 3)) {
            case 0:
                cv::circle(m, a, rng.uniform(3, 18), grey, -1, cv::LINE_AA);
                break;
            case 1:
                cv::rectangle(m, a, a + cv::Point(rng.uniform(4, 30), rng.uniform(4, 30)), grey, -1, cv::LINE_AA);
                break;
            default:
                cv::line(m, a, a + cv::Point(rng.uniform(-40, 40), rng.uniform(-40, 40)), grey, rng.uniform(1, 4),
                         cv::LINE_AA);
        }
    }
    cv::GaussianBlur(m, m, cv::Size(0, 0), 1.0);
    return m;
}

// A side x side grid of dark round dots (30 on 230 paper), `spacing` apart,
// turned by degrees about the picture's centre (x right, y down, positive
// turns x towards y), with 4 x 4 samples a pixel and Gaussian noise of sigma
// grey levels. Fills the true centres in row-major order.
inline cv::Mat renderDots(int side, double spacing, double radius, double degrees, double sigma, cv::Size size,
                          std::vector<cv::Point2d> &centres) {
    const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
    const cv::Point2d mid(size.width / 2.0, size.height / 2.0);
    centres.clear();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const cv::Point2d g((j - (side - 1) / 2.0) * spacing, (i - (side - 1) / 2.0) * spacing);
            centres.push_back(mid + cv::Point2d(c * g.x - s * g.y, s * g.x + c * g.y));
        }
    cv::Mat ink(size, CV_32F, cv::Scalar(0));
    const int ss = 4;
    for (const auto &p : centres) {
        const int x0 = int(std::floor(p.x - radius - 1)), x1 = int(std::ceil(p.x + radius + 1));
        const int y0 = int(std::floor(p.y - radius - 1)), y1 = int(std::ceil(p.y + radius + 1));
        for (int y = std::max(0, y0); y <= std::min(size.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(size.width - 1, x1); ++x) {
                int in = 0;
                for (int sy = 0; sy < ss; ++sy)
                    for (int sx = 0; sx < ss; ++sx) {
                        const double dx = x + (sx + 0.5) / ss - 0.5 - p.x, dy = y + (sy + 0.5) / ss - 0.5 - p.y;
                        if (dx * dx + dy * dy <= radius * radius) ++in;
                    }
                ink.at<float>(y, x) = std::max(ink.at<float>(y, x), float(in) / (ss * ss));
            }
    }
    cv::Mat grey(size, CV_32F);
    grey = 230.0 - 200.0 * ink;
    if (sigma > 0) {
        cv::Mat noise(size, CV_32F);
        cv::RNG rng(12345);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        grey += noise;
    }
    cv::Mat out;
    grey.convertTo(out, CV_8U);
    return out;
}

}  // namespace vt
