// The hairline raster without a display: which pixels a line covers, that
// far-away ends and clipping leave the visible part where the whole line
// puts it, that a later line wins over an earlier one, and that splitting
// the queue into shares changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "canvas/pixelRaster.h"

namespace {

using segment = pixelRaster::segment;

struct pictures {
    pixelRaster::tiling layout;
    std::vector<uint8_t> picture;
    pictures(int w, int h) {
        layout.resize(w, h);
        picture.assign(layout.bytes, 0);
    }
    void draw(const std::vector<segment> &segs) { draw(segs.data(), segs.data() + segs.size()); }
    void draw(const segment *first, const segment *last) {
        pixelRaster::rasterise(first, last, picture.data(), layout);
    }
    uint8_t at(int x, int y) const { return layout.at(picture.data(), x, y); }
    int count() const {
        int n = 0;
        for (int y = 0; y < layout.height; ++y)
            for (int x = 0; x < layout.width; ++x) n += at(x, y) != 0;
        return n;
    }
};

std::vector<segment> queue(const std::vector<std::vector<int>> &lines, int w, int h) {
    std::vector<segment> out;
    for (const auto &l : lines) {
        segment s;
        if (pixelRaster::toSegment(l[0], l[1], l[2], l[3], static_cast<uint8_t>(l[4]), w, h, &s)) out.push_back(s);
    }
    return out;
}

TEST(PixelRaster, LinesCoverTheirPixelsBothEndsIncluded) {
    pictures p(40, 30);
    p.draw(queue({{2, 3, 7, 3, 1},      // flat: 6 pixels
                  {10, 20, 10, 25, 1},  // vertical: 6 pixels
                  {20, 0, 24, 4, 1},    // diagonal: 5 pixels
                  {30, 10, 30, 10, 1}},  // a point
                 40, 30));
    for (int x = 2; x <= 7; ++x) EXPECT_EQ(p.at(x, 3), 1) << x;
    for (int y = 20; y <= 25; ++y) EXPECT_EQ(p.at(10, y), 1) << y;
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(p.at(20 + k, k), 1) << k;
    EXPECT_EQ(p.at(30, 10), 1);
    EXPECT_EQ(p.count(), 6 + 6 + 5 + 1);
    // A shallow line steps its row once, halfway.
    pictures q(20, 10);
    q.draw(queue({{0, 0, 9, 1, 1}}, 20, 10));
    EXPECT_EQ(q.count(), 10);
    EXPECT_EQ(q.at(0, 0), 1);
    EXPECT_EQ(q.at(9, 1), 1);
    EXPECT_EQ(q.at(4, 0) + q.at(5, 1), 2);
}

TEST(PixelRaster, FarEndsAndClippingKeepTheVisiblePart) {
    // Wholly outside: dropped before it is queued.
    segment s;
    EXPECT_FALSE(pixelRaster::toSegment(-10, 5, -1, 50, 1, 40, 30, &s));
    EXPECT_FALSE(pixelRaster::toSegment(0, 30, 39, 31, 1, 40, 30, &s));
    // Ends a hundred thousand pixels away: the row still lies where it is.
    pictures p(40, 30);
    p.draw(queue({{-100000, 5, 100000, 5, 1}, {17, -2000000, 17, 2000000, 2}}, 40, 30));
    for (int x = 0; x < 40; ++x) EXPECT_EQ(p.at(x, 5), x == 17 ? 2 : 1) << x;
    for (int y = 0; y < 30; ++y) EXPECT_EQ(p.at(17, y), 2) << y;
    EXPECT_EQ(p.count(), 40 + 30 - 1);
    // A clipped diagonal keeps the pixels of the unclipped one.
    pictures whole(220, 180), cut(40, 30);
    whole.draw(queue({{10, 13, 210, 163, 1}}, 220, 180));  // the same line, moved by (120, 100)
    cut.draw(queue({{-110, -87, 90, 63, 1}}, 40, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_EQ(cut.at(x, y), whole.at(x + 120, y + 100)) << x << "," << y;
    EXPECT_GT(cut.count(), 20);
}

TEST(PixelRaster, TheLaterLineWins) {
    // A flat and a steep line crossing at (10, 10), in both orders.
    pictures a(20, 20), b(20, 20);
    a.draw(queue({{0, 10, 19, 10, 1}, {10, 0, 10, 19, 2}}, 20, 20));
    b.draw(queue({{10, 0, 10, 19, 1}, {0, 10, 19, 10, 2}}, 20, 20));
    EXPECT_EQ(a.at(10, 10), 2);
    EXPECT_EQ(b.at(10, 10), 2);
    EXPECT_EQ(a.at(5, 10), 1);
    EXPECT_EQ(b.at(10, 5), 1);
}

TEST(PixelRaster, SharesOfTheQueueMergeToTheWholePicture) {
    // Random long lines of rising colour index, some reaching far outside.
    const int w = 97, h = 61;
    std::vector<std::vector<int>> lines;
    uint32_t seed = 7;
    auto rnd = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo));
    };
    for (int i = 0; i < 600; ++i) lines.push_back({rnd(-200, 300), rnd(-200, 260), rnd(-200, 300), rnd(-200, 260), 1 + i / 3});
    const std::vector<segment> segs = queue(lines, w, h);
    ASSERT_GT(segs.size(), 200u);
    pictures whole(w, h);
    whole.draw(segs);
    for (int shares : {2, 3, 4}) {
        std::vector<pictures> parts(shares, pictures(w, h));
        for (int k = 0; k < shares; ++k) {
            const size_t a = segs.size() * k / shares, b = segs.size() * (k + 1) / shares;
            parts[k].draw(segs.data() + a, segs.data() + b);
        }
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t merged = 0;
                for (const pictures &p : parts) merged = std::max(merged, p.at(x, y));
                differing += merged != whole.at(x, y);
            }
        EXPECT_EQ(differing, 0) << shares;
    }
}

}  // namespace
