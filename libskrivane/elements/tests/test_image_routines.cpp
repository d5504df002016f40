// The picture routines: nearest pen colour, palette search, error diffusion
// with its offset, inversion.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstring>
#include <vector>

#include "elements/imageRoutines.h"

namespace {

// The memset sets red, green and blue of a pixel to the same value, so the picture is truly grey.
// Passing false skips the constructor's clearing, which the memset makes needless.
wxImage grey(int w, int h, unsigned char value) {
    wxImage image(w, h, false);
    std::memset(image.GetData(), value, size_t(w) * h * 3);
    return image;
}

TEST(ImageRoutines, TheNearestPenColourStopsAtAnAlmostExactOne) {
    // Pen 0 sits 5 below pen 1 in red, so for an exact 255 the search must go on past the first
    // entry, while 252 lies 2 from pen 0 and 3 from pen 1.
    const std::vector<penColourEntry> pens = {{0, 250, 0, 0}, {1, 255, 0, 0}};
    struct row {
        uint8_t r, g, b, er, eg, eb;
    } rows[] = {
        {255, 0, 0, 255, 0, 0},  // distance 0 ends the search
        {252, 0, 0, 250, 0, 0},  // 2 against 3
        {251, 0, 0, 250, 0, 0},  // distance 1 to the first ends it at once
        {0, 0, 0, 250, 0, 0},    // far from both: the nearer
    };
    for (const row &r : rows) {
        uint8_t o[3];
        findNearestPenColour(pens, r.r, r.g, r.b, o, o + 1, o + 2);
        EXPECT_EQ(o[0], r.er) << int(r.r);
        EXPECT_EQ(o[1], r.eg);
        EXPECT_EQ(o[2], r.eb);
    }
    uint8_t o[3];
    // With an empty pen list the outputs must still be written: they get the input colour back.
    findNearestPenColour({}, 12, 34, 56, o, o + 1, o + 2);
    EXPECT_EQ(o[0], 12);
    EXPECT_EQ(o[1], 34);
    EXPECT_EQ(o[2], 56);

    wxImage picture(2, 1, false);
    picture.SetRGB(0, 0, 252, 0, 0);
    picture.SetRGB(1, 0, 255, 1, 0);
    wxImage mapped = mapImageToPenColours(pens, picture);
    ASSERT_TRUE(mapped.IsOk());
    EXPECT_EQ(mapped.GetRed(0, 0), 250);
    EXPECT_EQ(mapped.GetRed(1, 0), 255);
    EXPECT_EQ(picture.GetRed(0, 0), 252);  // the source stays
}

TEST(ImageRoutines, ThePaletteSearchTakesTheFirstOfEqualEntries) {
    const uint8_t palette[9] = {10, 10, 10, 10, 10, 10, 200, 200, 200};
    // near is equally far from entries 0 and 1, so the lower index wins only if a later entry has
    // to be strictly closer. A count of zero or below gives index 0.
    const uint8_t near[3] = {10, 10, 12}, far[3] = {190, 255, 199}, any[3] = {1, 2, 3};
    EXPECT_EQ(findNearestPaletteIndex(near, palette, 3), 0);
    EXPECT_EQ(findNearestPaletteIndex(far, palette, 3), 2);
    EXPECT_EQ(findNearestPaletteIndex(any, palette, 0), 0);
    EXPECT_EQ(findNearestPaletteIndex(any, palette, -4), 0);
}

TEST(ImageRoutines, ErrorDiffusionSpreadsTheRestWithShiftsAndItsOffset) {
    // Grey 128: white first (3 x 127^2 < 3 x 128^2), -127 x 7 >> 4 = -56 to the right.
    wxImage p = grey(3, 2, 128);
    // The dithering works inside its source picture, so p holds the spread errors afterwards and
    // the checks below read them from there. Pixel (1, 0) became 72, which turns black and passes
    // on +72.
    wxImage d = ditherFloydSteinberg(p, 0);
    ASSERT_TRUE(d.IsOk());
    ASSERT_EQ(d.GetSize(), wxSize(3, 2));
    EXPECT_EQ(d.GetRed(0, 0), 255);
    EXPECT_EQ(p.GetRed(1, 0), 128 - 56);
    // Below: 5 x -127 >> 4 = -40 from above, 3 x 72 >> 4 = 13 from the black (1, 0).
    EXPECT_EQ(p.GetRed(0, 1), 128 - 40 + 13);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const unsigned char v = d.GetRed(x, y);
            EXPECT_TRUE(v == 0 || v == 255);
            EXPECT_EQ(v, d.GetGreen(x, y));  // grey stays grey
        }

    // An offset this large outweighs grey 100 and whatever error is passed along, so the picture
    // comes out in one colour.
    for (int offset : {255, -255}) {
        wxImage q = grey(5, 4, 100);
        wxImage r = ditherFloydSteinberg(q, offset);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(r.GetBlue(x, y), offset > 0 ? 255 : 0) << offset;
    }

    // One pixel wide: only the 5/16 downwards, nothing outside the picture.
    wxImage column = grey(1, 3, 128);
    wxImage c = ditherFloydSteinberg(column, 0);
    EXPECT_EQ(c.GetRed(0, 0), 255);
    EXPECT_EQ(column.GetRed(0, 1), 88);

    // A ramp keeps its mean brightness.
    wxImage ramp(64, 64, false);
    long sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char v = static_cast<unsigned char>(x * 4);
            ramp.SetRGB(x, y, v, v, v);
            sum += v;
        }
    wxImage r = ditherFloydSteinberg(ramp, 0);
    long whites = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) whites += r.GetRed(x, y) == 255;
    // The ramp's mean is 126. A tolerance of 4 grey levels allows about 64 of the 4096 pixels to
    // be off.
    EXPECT_NEAR(whites * 255.0 / 4096.0, sum / 4096.0, 4.0);

    wxImage invalid;
    EXPECT_FALSE(ditherFloydSteinberg(invalid, 0).IsOk());
}

TEST(ImageRoutines, InvertingTwiceRestoresThePicture) {
    wxImage p(3, 1, false);
    p.SetRGB(0, 0, 0, 10, 255);
    p.SetRGB(1, 0, 128, 127, 1);
    p.SetRGB(2, 0, 7, 8, 9);
    // Assigning a wxImage shares its pixel data; Copy() gives the reference its own bytes, so an
    // in-place inversion cannot change both.
    wxImage before = p.Copy();
    invertImage(p);
    EXPECT_EQ(p.GetRed(0, 0), 255);
    EXPECT_EQ(p.GetGreen(0, 0), 245);
    EXPECT_EQ(p.GetBlue(1, 0), 254);
    invertImage(p);
    EXPECT_EQ(std::memcmp(p.GetData(), before.GetData(), 9), 0);
}

}  // namespace
