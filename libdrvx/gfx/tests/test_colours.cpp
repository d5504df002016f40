/*
 * Tests drvx_gfx_process_colours on small RGB buffers whose results can be worked out by hand. A
 * wrapper runs one call into a new buffer, so whole images made with different settings can be
 * compared. The value tests pin down the arithmetic and its truncation to bytes. The later ones
 * show that calls share no gamma state, may run at the same time, may write over their own input
 * and return early for empty images.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "drvx/drvx_gfx.h"

namespace {

// One pixel per grey level: bytes v, v, v.
std::vector<uint8_t> greyRamp() {
    std::vector<uint8_t> img(256 * 3);
    for (int v = 0; v < 256; ++v) img[3 * v] = img[3 * v + 1] = img[3 * v + 2] = uint8_t(v);
    return img;
}

// Treats the bytes as a single row of pixels. The 0xAA fill exposes bytes left unwritten, and
// EXPECT is used because ASSERT cannot return from a function with a result.
std::vector<uint8_t> process(const std::vector<uint8_t> &in, drvx_colour_params p) {
    std::vector<uint8_t> out(in.size(), 0xAA);
    EXPECT_EQ(drvx_gfx_process_colours(out.data(), in.data(), uint32_t(in.size() / 3), 1, p.brightness, p.contrast,
                                       p.gamma, p.red, p.green, p.blue),
              RUVO_OK);
    return out;
}

}  // namespace

TEST(Colours, NeutralSettingsShiftByOneTableStep) {
    auto out = process(greyRamp(), {0, 0, 0, 0, 0, 0});
    // Sampling at (v + 1) / 256 and truncating gives v back: 128 becomes 129 x 255 / 256 = 128.5,
    // stored as 128.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(out[3 * v], (v + 1) * 255 / 256) << v;
    EXPECT_EQ(out[3 * 255], 255);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3 * 128], 128);
    EXPECT_EQ(out[3 * 1], 1);
}

TEST(Colours, ValueTable) {
    struct Case {
        drvx_colour_params p;
        int in, red, green, blue;
    } cases[] = {
        {{0, -100, 0, 0, 0, 0}, 200, 127, 127, 127},  // no contrast left: mid grey
        {{10, -100, 0, 5, -5, 0}, 0, 142, 132, 137},  // brightness and offsets add per channel
        {{300, 0, 0, 0, 0, 0}, 0, 255, 255, 255},     // clamped high
        {{-300, 0, 0, 0, 0, 0}, 255, 0, 0, 0},        // clamped low
        {{0, 0, 50, 0, 0, 0}, 127, 31, 31, 31},       // exponent 3: 0.5^3 x 255
        {{0, 0, -100, 0, 0, 0}, 255, 255, 255, 255},  // the top entry is 1 for any gamma
        {{0, 100, 0, 0, 0, 0}, 191, 255, 255, 255},   // contrast 100 multiplies by 4 around 0.5
        {{0, 100, 0, 0, 0, 0}, 135, 159, 159, 159},
    };
    // For the last case, input 135 samples 136 / 256 = 0.53125; (0.03125 x 4 + 0.5) x 255 = 159.4
    // is cut to 159.
    for (const auto &c : cases) {
        std::vector<uint8_t> px = {uint8_t(c.in), uint8_t(c.in), uint8_t(c.in)};
        auto out = process(px, c.p);
        EXPECT_EQ(out[0], c.red) << c.in << " b" << c.p.brightness << " c" << c.p.contrast << " g" << c.p.gamma;
        EXPECT_EQ(out[1], c.green);
        EXPECT_EQ(out[2], c.blue);
    }
}

TEST(Colours, GammaOfEachCallIsItsOwn) {
    auto ramp = greyRamp();
    auto first = process(ramp, {0, 0, 0, 0, 0, 0});
    auto cubed = process(ramp, {0, 0, 50, 0, 0, 0});
    EXPECT_EQ(first[3 * 127], 127);
    EXPECT_EQ(cubed[3 * 127], 31);
    // Gamma above 0 darkens the middle, below 0 lightens it, monotonic both ways.
    auto light = process(ramp, {0, 0, -50, 0, 0, 0});
    for (int v = 1; v < 256; ++v) {
        EXPECT_GE(cubed[3 * v], cubed[3 * (v - 1)]);
        EXPECT_GE(light[3 * v], light[3 * (v - 1)]);
        EXPECT_LE(cubed[3 * v], first[3 * v]);
        EXPECT_GE(light[3 * v], first[3 * v]);
    }
}

TEST(Colours, ParallelCallsWithDifferentGammaDoNotInterfere) {
    std::vector<uint8_t> big(3 * 64 * 1024);
    // 7 shares no factor with 256, so the pattern runs through every byte value, in each channel
    // too.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    const int gammas[4] = {-100, 0, 50, 100};
    std::vector<std::vector<uint8_t>> expected, got(4, std::vector<uint8_t>(big.size()));
    for (int g : gammas) expected.push_back(process(big, {3, 20, g, 1, 2, 3}));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Threads share only the input and write to separate buffers; t is captured by
                // value because the loop changes it while they run.
                drvx_gfx_process_colours(got[t].data(), big.data(), 64 * 1024, 1, 3, 20, gammas[t], 1, 2, 3);
            });
        // Joining comes before the ASSERT, which may leave the test: destroying a thread that is
        // still joinable ends the program.
        for (auto &th : threads) th.join();
        for (int t = 0; t < 4; ++t) ASSERT_EQ(got[t], expected[t]) << "gamma " << gammas[t];
    }
}

TEST(Colours, InPlaceAndEmptyImages) {
    auto ramp = greyRamp();
    auto expected = process(ramp, {7, 30, 20, 0, 0, 0});
    auto buf = ramp;
    // 16 x 16 covers the same 256 pixels as the single row, as only the product of the sizes
    // counts.
    ASSERT_EQ(drvx_gfx_process_colours(buf.data(), buf.data(), 16, 16, 7, 30, 20, 0, 0, 0), RUVO_OK);
    EXPECT_EQ(buf, expected);

    uint8_t untouched[3] = {1, 2, 3};
    // Brightness 100 would change the bytes if any pixel were processed.
    EXPECT_EQ(drvx_gfx_process_colours(untouched, untouched, 0, 5, 100, 0, 0, 0, 0, 0), RUVO_OK);
    EXPECT_EQ(drvx_gfx_process_colours(untouched, untouched, 5, 0, 100, 0, 0, 0, 0, 0), RUVO_OK);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(drvx_gfx_process_colours(nullptr, untouched, 1, 1, 0, 0, 0, 0, 0, 0), RUVO_ERROR_INVALID_INPUT);
}
