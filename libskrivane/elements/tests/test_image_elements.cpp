// Image elements on a project in memory: picture headers, the rendering at
// the pen's spot pitch, the scanner-bitmap modes and the pen layers of a
// coloured scanner bitmap.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "elements/entityLiveImage.h"
#include "elements/entityScannerBitmap.h"
#include "ruvo_device.h"
#include "elements/imageFile.h"
#include "entityTestEnv.h"
#include "marking/dataProcessing.h"
#include "model/penData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/pictures.h"

namespace {

using bytes = std::vector<uint8_t>;

void le16(bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void le32(bytes &b, size_t at, uint32_t v) {
    le16(b, at, v & 0xFFFF);
    le16(b, at + 2, v >> 16);
}

struct probed {
    bool ok;
    wxBitmapType type;
    int64_t width, height;
};
probed probe(const bytes &b) {
    probed p{false, wxBITMAP_TYPE_INVALID, 0, 0};
    p.ok = probeImageHeader(b.data(), b.size(), &p.type, &p.width, &p.height);
    return p;
}

TEST(ImageFileHeader, EachFormatStatesItsSizeAndCutHeadersAreRefused) {
    bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    png.resize(24, 0);
    ruvo_util_put_be32(&png[16], 640);
    ruvo_util_put_be32(&png[20], 480);

    bytes bmp(26, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    le32(bmp, 14, 40);
    le32(bmp, 18, 100);
    le32(bmp, 22, uint32_t(-50));  // stored top down
    bytes core(26, 0);
    core[0] = 'B';
    core[1] = 'M';
    le32(core, 14, 12);
    le16(core, 18, 7);
    le16(core, 20, 9);

    // A progressive JPEG: APP0, then SOF2 with 200 x 300.
    bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x01, 0x2C, 0x00, 0xC8};

    bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2};
    tiff.resize(10 + 24, 0);
    const uint8_t width[12] = {0x01, 0x00, 0x00, 0x03, 0, 0, 0, 1, 0x01, 0x40, 0, 0};   // SHORT 320
    const uint8_t height[12] = {0x01, 0x01, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0x00, 0xF0};  // LONG 240
    std::memcpy(&tiff[10], width, 12);
    std::memcpy(&tiff[22], height, 12);

    const std::string pnmText = "P6\n# made by hand\n 12  34\n255\n";
    const bytes pnm(pnmText.begin(), pnmText.end());

    struct row {
        const char *name;
        bytes data;
        wxBitmapType type;
        int64_t width, height;
    };
    const row rows[] = {
        {"png", png, wxBITMAP_TYPE_PNG, 640, 480},    {"bmp", bmp, wxBITMAP_TYPE_BMP, 100, 50},
        {"bmp core", core, wxBITMAP_TYPE_BMP, 7, 9},  {"jpeg", jpeg, wxBITMAP_TYPE_JPEG, 200, 300},
        {"tiff", tiff, wxBITMAP_TYPE_TIFF, 320, 240}, {"pnm", pnm, wxBITMAP_TYPE_PNM, 12, 34},
    };
    for (const row &r : rows) {
        const probed p = probe(r.data);
        ASSERT_TRUE(p.ok) << r.name;
        EXPECT_EQ(p.type, r.type) << r.name;
        EXPECT_EQ(p.width, r.width) << r.name;
        EXPECT_EQ(p.height, r.height) << r.name;
        // Every header cut before its size is refused.
        if (r.type != wxBITMAP_TYPE_PNM) {
            const bytes cut(r.data.begin(), r.data.end() - 4);
            EXPECT_FALSE(probe(cut).ok) << r.name;
        }
    }
    // A TIFF whose directory lies outside the file or names a size twice,
    // PNM headers without a usable size or sample maximum, and plain text.
    bytes lost = tiff;
    lost[7] = 200;
    EXPECT_FALSE(probe(lost).ok);
    bytes twice = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3};
    twice.resize(10 + 36, 0);
    const uint8_t bigWidth[12] = {0x01, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF};
    std::memcpy(&twice[10], bigWidth, 12);
    std::memcpy(&twice[22], width, 12);
    std::memcpy(&twice[34], height, 12);
    EXPECT_FALSE(probe(twice).ok);
    for (const std::string header :
         {"P5\n12 34\n0\n", "P5\n12 34\n65536\n", "P6\n0 34\n255\n", "P6\n12\n", "P612 34 255\n", "P6\n12 x4\n"})
        EXPECT_FALSE(probe(bytes(header.begin(), header.end())).ok) << header;
    // Blanks of every kind and comments may stand between the numbers.
    for (const std::string header : {"P6 12 34 255\n", "P6\n12 34\n# a comment\n255\n", "P6\n12 34\v255\n"}) {
        const probed p = probe(bytes(header.begin(), header.end()));
        EXPECT_TRUE(p.ok && p.width == 12 && p.height == 34) << header;
    }
    const std::string text = "hello, picture";
    EXPECT_FALSE(probe(bytes(text.begin(), text.end())).ok);
}

// PNM pictures are decoded by the engine itself: every kind, sample
// maxima other than 255, and rasters cut short or numbers missing answered
// with a code (a cut one once divided by zero in the toolkit's decoder).
TEST(ImageFilePnm, EveryKindDecodesAndDamagedOnesAnswerACode) {
    auto text = [](const std::string &t) { return bytes(t.begin(), t.end()); };
    auto withRaster = [](std::string header, const bytes &raster) {
        bytes b(header.begin(), header.end());
        b.insert(b.end(), raster.begin(), raster.end());
        return b;
    };
    struct row {
        const char *what;
        bytes file;
        std::vector<unsigned> grey;  // the red channel of each pixel
    };
    const row rows[] = {
        {"plain bitmap", text("P1\n# two by two\n2 2\n1 0\n01\n"), {0, 255, 255, 0}},
        {"bitmap", withRaster("P4\n2 2\n", {0x80, 0x40}), {0, 255, 255, 0}},
        {"plain grey, maximum 15", text("P2\n2 1\n15\n0 15\n"), {0, 255}},
        {"plain colour", text("P3 1 1 255 10 20 30"), {10}},
        {"grey", withRaster("P5\n3 1\n255\n", {0, 128, 255}), {0, 128, 255}},
        {"grey of two bytes", withRaster("P5\n2 1\n65535\n", {0xFF, 0xFF, 0x80, 0x00}), {255, 128}},
        {"colour, maximum 1", withRaster("P6\n1 1\n1\n", {1, 0, 1}), {255}},
    };
    for (const row &r : rows) {
        wxImage picture;
        ASSERT_EQ(loadImageData(r.file.data(), r.file.size(), picture), RUVO_OK) << r.what;
        ASSERT_EQ(size_t(picture.GetWidth()) * picture.GetHeight(), r.grey.size()) << r.what;
        for (size_t i = 0; i < r.grey.size(); ++i)
            EXPECT_EQ(picture.GetRed(int(i) % picture.GetWidth(), int(i) / picture.GetWidth()), r.grey[i]) << r.what;
    }
    wxImage colour;
    ASSERT_EQ(loadImageData(rows[3].file.data(), rows[3].file.size(), colour), RUVO_OK);
    EXPECT_EQ(colour.GetGreen(0, 0), 20);
    EXPECT_EQ(colour.GetBlue(0, 0), 30);

    struct bad {
        const char *what;
        bytes file;
        int rc;
    };
    const bad bads[] = {
        {"cut behind a carriage return", text("P6\n# 83\n6 83\r6"), RUVO_ERROR_CONVERSION},
        {"raster one byte short", withRaster("P5\n3 1\n255\n", {0, 128}), RUVO_ERROR_CONVERSION},
        {"two-byte raster short", withRaster("P6\n1 1\n300\n", {0, 1, 0, 1, 0}), RUVO_ERROR_CONVERSION},
        {"plain samples missing", text("P2\n2 2\n9\n1 2 3\n"), RUVO_ERROR_CONVERSION},
        {"plain sample not a number", text("P3\n1 1\n9\n1 x 3\n"), RUVO_ERROR_CONVERSION},
        {"bitmap row cut", withRaster("P4\n9 2\n", {0, 0, 0}), RUVO_ERROR_CONVERSION},
        {"sample maximum 0", text("P5\n1 1\n0\n\x01"), RUVO_ERROR_UNKNOWN_FORMAT},
        {"no numbers", text("P6\n"), RUVO_ERROR_UNKNOWN_FORMAT},
        {"more pixels than allowed", text("P5\n70000 70000\n255\n"), RUVO_ERROR_OUT_OF_RANGE},
    };
    for (const bad &b : bads) {
        wxImage picture;
        EXPECT_EQ(loadImageData(b.file.data(), b.file.size(), picture), b.rc) << b.what;
        EXPECT_FALSE(picture.IsOk()) << b.what;
    }
}

// A GIF built by hand: its frames' LZW data holds only literals, with a
// clear code before every second one so that the code size stays 3 bits.
struct gifFrame {
    int left, top, w, h;
    bool interlaced;
    std::vector<uint8_t> indices;  // rows as stored
};
bytes lzwLiterals(const std::vector<uint8_t> &indices) {
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.push_back(4);
        codes.push_back(indices[i]);
    }
    codes.push_back(5);
    bytes packed((codes.size() * 3 + 7) / 8, 0);
    size_t bit = 0;
    for (int c : codes)
        for (int b = 0; b < 3; ++b, ++bit)
            if (c >> b & 1) packed[bit / 8] |= uint8_t(1 << (bit % 8));
    return packed;
}
bytes gifOf(int w, int h, const std::vector<gifFrame> &frames, const bytes &lzwOverride = {}) {
    bytes g = {'G', 'I', 'F', '8', '9', 'a'};
    for (int v : {w & 0xFF, w >> 8, h & 0xFF, h >> 8, 0x81, 3, 0}) g.push_back(uint8_t(v));
    const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};  // black, red, green, blue
    g.insert(g.end(), table, table + 12);
    const bytes gce = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};  // a delay, as animations carry
    for (const gifFrame &f : frames) {
        g.insert(g.end(), gce.begin(), gce.end());
        const bytes d = {0x2C, uint8_t(f.left), 0, uint8_t(f.top), 0, uint8_t(f.w), 0, uint8_t(f.h), 0,
                         uint8_t(f.interlaced ? 0x40 : 0), 2};
        g.insert(g.end(), d.begin(), d.end());
        const bytes lzw = lzwOverride.empty() ? lzwLiterals(f.indices) : lzwOverride;
        for (size_t at = 0; at < lzw.size(); at += 255) {
            const size_t n = std::min<size_t>(255, lzw.size() - at);
            g.push_back(uint8_t(n));
            g.insert(g.end(), lzw.begin() + long(at), lzw.begin() + long(at + n));
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

TEST(ImageFileGif, TheFirstFrameShowsOnItsScreenAndDamageAnswersACode) {
    // Interlaced 2 x 5 frame at (1, 0) on a 4 x 5 screen: stored rows 0, 4, 2, 1, 3.
    const std::vector<uint8_t> stored = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2};
    const bytes gif = gifOf(4, 5, {{1, 0, 2, 5, true, stored}, {0, 0, 4, 5, false, std::vector<uint8_t>(20, 2)}});
    wxImage picture;
    ASSERT_EQ(loadImageData(gif.data(), gif.size(), picture), RUVO_OK);
    ASSERT_EQ(picture.GetSize(), wxSize(4, 5));
    const int rowColour[5] = {1, 1, 3, 2, 2};  // frame rows 0..4 after de-interlacing
    const unsigned char colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(picture.GetGreen(0, y), 0) << y;  // background (red index 3 is blue, 0 black...)
        for (int x = 1; x < 3; ++x) {
            const unsigned char *c = colours[rowColour[y]];
            EXPECT_EQ(picture.GetRed(x, y), c[0]) << x << "," << y;
            EXPECT_EQ(picture.GetGreen(x, y), c[1]) << x << "," << y;
            EXPECT_EQ(picture.GetBlue(x, y), c[2]) << x << "," << y;
        }
    }
    EXPECT_EQ(picture.GetBlue(3, 0), 255);  // background index 3: blue

    struct row {
        const char *what;
        bytes file;
        int rc;
    } rows[] = {
        {"cut short", bytes(gif.begin(), gif.begin() + 40), RUVO_ERROR_CONVERSION},
        {"code not in the table", gifOf(4, 1, {{0, 0, 4, 1, false, {}}}, {0x3C, 0x0F}), RUVO_ERROR_CONVERSION},
        {"frame outside the screen", gifOf(4, 4, {{2, 0, 4, 4, false, std::vector<uint8_t>(16, 1)}}),
         RUVO_ERROR_CONVERSION},
        {"screen beyond the limit", gifOf(65535, 65535, {{0, 0, 1, 1, false, {1}}}), RUVO_ERROR_OUT_OF_RANGE},
        {"no frame", gifOf(4, 4, {}), RUVO_ERROR_CONVERSION},
    };
    for (const row &r : rows) {
        wxImage out;
        EXPECT_EQ(loadImageData(r.file.data(), r.file.size(), out), r.rc) << r.what;
        EXPECT_FALSE(out.IsOk()) << r.what;
    }
}

TEST(ImageFileGif, AGifReadsLikeItsPngTwin) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    // Colour bars in the colours pens leave, as written by the toolkit.
    wxImage bars(90, 30);
    const unsigned char colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255}, {128, 64, 0}};
    for (int i = 0; i < 6; ++i) bars.SetRGB(wxRect(i * 15, 0, 15, 30), colours[i][0], colours[i][1], colours[i][2]);
    wxMemoryOutputStream gifOut, pngOut;
    // The toolkit's GIF writer wants a picture with a palette.
    wxImage indexed;
    wxPalette *palette = nullptr;
    ASSERT_TRUE(wxQuantize::Quantize(bars, indexed, &palette, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE));
    indexed.SetPalette(*palette);
    delete palette;
    ASSERT_TRUE(indexed.SaveFile(gifOut, wxBITMAP_TYPE_GIF));
    // The twin holds the same (quantised) colours.
    ASSERT_TRUE(indexed.SaveFile(pngOut, wxBITMAP_TYPE_PNG));
    auto bytesOf = [](wxMemoryOutputStream &s) {
        bytes b(s.GetSize());
        s.CopyTo(b.data(), b.size());
        return b;
    };
    const bytes gif = bytesOf(gifOut), png = bytesOf(pngOut);
    wxImage fromGif, fromPng;
    ASSERT_EQ(loadImageData(gif.data(), gif.size(), fromGif), RUVO_OK);
    ASSERT_EQ(loadImageData(png.data(), png.size(), fromPng), RUVO_OK);
    ASSERT_EQ(fromGif.GetSize(), fromPng.GetSize());
    EXPECT_EQ(std::memcmp(fromGif.GetData(), fromPng.GetData(), 90 * 30 * 3), 0);
    EXPECT_LT(fromGif.GetRed(50, 0), 10);  // a bar in the middle: black
    EXPECT_GT(fromGif.GetRed(5, 29), 245);
}

// A JPEG whose header states far more blocks than the bytes behind it
// could hold is refused before its picture is allocated (a few kilobytes
// stating 8,000 x 8,000 pixels were decoded into 190 MB of grey), and so
// is one cut right behind its header; true pictures in one scan or in
// several, and one cut in the middle of its data, decode as before.
TEST(ImageFileJpeg, AHeaderStatingMoreBlocksThanItsBytesHoldIsRefused) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    wxImage noise(64, 64, false);
    for (int i = 0; i < 64 * 64 * 3; ++i) noise.GetData()[i] = (unsigned char)(i * 2654435761u >> 24);
    wxMemoryOutputStream out;
    ASSERT_TRUE(noise.SaveFile(out, wxBITMAP_TYPE_JPEG));
    bytes baseline(out.GetSize());
    out.CopyTo(baseline.data(), baseline.size());
    const std::string p = skrvtest::jpegOf(noise, skrvtest::jpegKind::progressive);
    const bytes progressive(p.begin(), p.end());
    // The position of the first marker of the kind.
    auto marker = [](const bytes &b, std::initializer_list<uint8_t> kinds) {
        for (size_t at = 2; at + 4 < b.size(); at += 2 + (size_t(b[at + 2]) << 8 | b[at + 3]))
            for (uint8_t k : kinds)
                if (b[at] == 0xFF && b[at + 1] == k) return at;
        return size_t(0);
    };
    auto stating = [&](bytes b, int w, int h) {
        const size_t at = marker(b, {0xC0, 0xC2});
        EXPECT_NE(at, 0u);
        b[at + 5] = uint8_t(h >> 8), b[at + 6] = uint8_t(h), b[at + 7] = uint8_t(w >> 8), b[at + 8] = uint8_t(w);
        return b;
    };
    auto cutBehindHeader = [&](const bytes &b) {
        const size_t at = marker(b, {0xDA});
        EXPECT_NE(at, 0u);
        return bytes(b.begin(), b.begin() + long(at + 2 + (size_t(b[at + 2]) << 8 | b[at + 3])));
    };
    struct row {
        const char *what;
        bytes file;
        int rc;
    } rows[] = {
        {"in one scan", baseline, RUVO_OK},
        {"in several scans", progressive, RUVO_OK},
        {"cut in the middle of its data", bytes(baseline.begin(), baseline.begin() + long(baseline.size() * 2 / 3)),
         RUVO_OK},
        {"one scan stating 8000 x 8000", stating(baseline, 8000, 8000), RUVO_ERROR_CONVERSION},
        {"several scans stating 8000 x 8000", stating(progressive, 8000, 8000), RUVO_ERROR_CONVERSION},
        {"cut behind its header", cutBehindHeader(baseline), RUVO_ERROR_CONVERSION},
        {"stating more than a picture may have", stating(baseline, 60000, 60000), RUVO_ERROR_OUT_OF_RANGE},
    };
    for (const row &r : rows) {
        wxImage picture;
        EXPECT_EQ(loadImageData(r.file.data(), r.file.size(), picture), r.rc) << r.what;
        EXPECT_EQ(picture.IsOk(), r.rc == RUVO_OK) << r.what;
    }
}

// A PNG chunk whose stated length runs past the end of the file is refused
// as a picture that cannot be decoded (the code a cut file always had)
// before the toolkit sees it: its decoder checksummed the stated
// length (a lost IEND length read as 1.2 GB) whatever the data held.
TEST(ImageFilePng, AChunkRunningPastTheEndIsDamaged) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage square(6, 4);
    square.SetRGB(wxRect(0, 0, 3, 4), 200, 10, 10);
    wxMemoryOutputStream out;
    ASSERT_TRUE(square.SaveFile(out, wxBITMAP_TYPE_PNG));
    bytes png(out.GetSize());
    out.CopyTo(png.data(), png.size());
    ASSERT_EQ(std::memcmp(&png[png.size() - 8], "IEND", 4), 0);

    bytes lostLength = png;  // "IEND" is read as the length
    lostLength.erase(lostLength.end() - 12, lostLength.end() - 8);
    bytes huge = png;  // the first chunk after IHDR states 2 GB
    ruvo_util_put_be32(&huge[33], 0x80000000u);
    bytes trailing = png;
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    struct row {
        const char *what;
        bytes file;
        int rc;
    } rows[] = {
        {"whole", png, RUVO_OK},
        {"bytes after IEND", trailing, RUVO_OK},
        {"IEND without its length", lostLength, RUVO_ERROR_CONVERSION},
        {"a chunk of 2 GB", huge, RUVO_ERROR_CONVERSION},
        {"no IEND", bytes(png.begin(), png.end() - 12), RUVO_ERROR_CONVERSION},
        {"cut inside IEND", bytes(png.begin(), png.end() - 3), RUVO_ERROR_CONVERSION},
        {"cut inside the picture data", bytes(png.begin(), png.end() - 20), RUVO_ERROR_CONVERSION},
    };
    for (const row &r : rows) {
        wxImage picture;
        EXPECT_EQ(loadImageData(r.file.data(), r.file.size(), picture), r.rc) << r.what;
        if (r.rc == RUVO_OK) {
            EXPECT_EQ(picture.GetSize(), wxSize(6, 4)) << r.what;
        }
    }
}

class ImageElementTest : public entitytest::TreeTest {
  protected:
    penData *pen0() { return (*project->penLists[0])[0]; }

    // A scanner bitmap in the root group with a w x h picture of grey values.
    template <typename T = entityScannerBitmap>
    T *bitmapOf(const wxImage &picture, double pixelsPerMm) {
        auto *e = new T(nullptr, project, root());
        e->record.pens[0] = 0;
        e->pixelsPerMm = pixelsPerMm;
        EXPECT_EQ(e->setImage(new wxImage(picture), false), RUVO_OK);
        root()->addChild(e, nullptr, false, false);
        return e;
    }
    static wxImage grey(int w, int h, unsigned char value) {
        wxImage image(w, h);
        std::memset(image.GetData(), value, size_t(w) * h * 3);
        return image;
    }
};

TEST_F(ImageElementTest, AScannerBitmapRendersOnePixelPerSpot) {
    pen0()->spotSize = 500;                        // 0.05 mm
    auto *e = bitmapOf(grey(600, 300, 90), 30.0);  // 20 x 10 mm
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->pixelsPerMm, 20.0);
    auto rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetSize(), wxSize(400, 200));
    EXPECT_NEAR(e->cornerBottomRight.x - e->cornerTopLeft.x, 20.0, 1e-9);
    EXPECT_NEAR(e->cornerTopLeft.y - e->cornerBottomRight.y, 10.0, 1e-9);

    // A pen without a spot size keeps the resolution instead of asking for
    // an endless picture.
    pen0()->spotSize = 0;
    e->clearRendering();
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->pixelsPerMm, 20.0);
    EXPECT_EQ(e->getRenderedImage()->GetSize(), wxSize(400, 200));

    // A spot of 1/10000 mm would need 32768 x 32768 pixels: refused, not allocated.
    pen0()->spotSize = 1;
    e->clearRendering();
    EXPECT_EQ(e->updateRendering(false, true), RUVO_ERROR_NO_MEMORY);
    EXPECT_FALSE(e->getRenderedImage());
    EXPECT_EQ(e->outputValid, 0);
}

// Scanner bitmaps start dithered for the laser kinds 1 and 8 that head 0's
// card reports, greyscale otherwise; a coloured one starts the same way.
TEST_F(ImageElementTest, TheStartModeFollowsTheLaserKindOfHeadZero) {
    const struct {
        uint8_t kind;
        uint32_t mode;
    } rows[] = {{0, ENTITY_IMAGE_MODE_GREYSCALE},       {1, ENTITY_IMAGE_MODE_FLOYD_STEINBERG},
                {2, ENTITY_IMAGE_MODE_GREYSCALE},       {8, ENTITY_IMAGE_MODE_FLOYD_STEINBERG},
                {16, ENTITY_IMAGE_MODE_GREYSCALE},      {128, ENTITY_IMAGE_MODE_GREYSCALE}};
    for (const auto &r : rows) {
        project->cardInfo[0][RUVO_SCANNER_INFO_DEVICE_KIND] = r.kind;
        project->cardInfo[1][RUVO_SCANNER_INFO_DEVICE_KIND] = 1;  // only head 0 counts
        entityScannerBitmap plain(nullptr, project, root());
        entityColourScannerBitmap coloured(nullptr, project, root());
        EXPECT_EQ(plain.imageFlags & ENTITY_IMAGE_MODE_MASK, r.mode) << int(r.kind);
        EXPECT_EQ(coloured.imageFlags & ENTITY_IMAGE_MODE_MASK, r.mode) << int(r.kind);
    }
    project->cardInfo[0][RUVO_SCANNER_INFO_DEVICE_KIND] = 0;
    project->cardInfo[1][RUVO_SCANNER_INFO_DEVICE_KIND] = 0;
}

TEST_F(ImageElementTest, TheImageModeReducesTheGreyLevels) {
    pen0()->spotSize = 1000;  // 10 pixels per mm, the picture's own pitch
    wxImage picture(4, 2);
    const unsigned char values[8] = {0, 127, 128, 129, 200, 255, 60, 128};
    for (int i = 0; i < 8; ++i) picture.SetRGB(i % 4, i / 4, values[i], values[i], values[i]);

    struct row {
        uint32_t mode;
        std::vector<unsigned char> expected;
    };
    const row rows[] = {
        {ENTITY_IMAGE_MODE_GREYSCALE, {0, 127, 128, 129, 200, 255, 60, 128}},
        {ENTITY_IMAGE_MODE_BLACK_WHITE, {0, 0, 0, 255, 255, 255, 0, 0}},
    };
    for (const row &r : rows) {
        auto *e = bitmapOf(picture, 10.0);
        e->imageFlags = r.mode;
        ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
        auto rendered = e->getRenderedImage();
        ASSERT_EQ(rendered->GetSize(), wxSize(4, 2));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(rendered->GetGreen(i % 4, i / 4), r.expected[size_t(i)]) << r.mode;
    }

    // Error diffusion: only black and white, in the proportion of the grey.
    auto *dithered = bitmapOf(grey(40, 40, 64), 10.0);
    dithered->imageFlags = ENTITY_IMAGE_MODE_FLOYD_STEINBERG;
    ASSERT_EQ(dithered->updateRendering(false, true), RUVO_OK);
    auto d = dithered->getRenderedImage();
    int white = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned char v = d->GetRed(x, y);
            ASSERT_TRUE(v == 0 || v == 255);
            white += v == 255;
        }
    EXPECT_NEAR(white / 1600.0, 64.0 / 255.0, 0.02);

    // Brightness works on the grey levels before the mode.
    auto *brighter = bitmapOf(grey(4, 4, 100), 10.0);
    brighter->brightness = 20;
    ASSERT_EQ(brighter->updateRendering(false, true), RUVO_OK);
    EXPECT_EQ(brighter->getRenderedImage()->GetRed(1, 1), 120);
    // Rendering again while the rendering still fits adds nothing more.
    ASSERT_EQ(brighter->updateOutput(true, true, false), RUVO_OK);
    ASSERT_EQ(brighter->updateRendering(false, true), RUVO_OK);
    EXPECT_EQ(brighter->getRenderedImage()->GetRed(1, 1), 120);
}

TEST_F(ImageElementTest, ANewPictureKeepsTheWidthOrTheHeightWhenAsked) {
    auto *e = bitmapOf(grey(100, 50, 0), 10.0);  // 10 x 5 mm
    ASSERT_EQ(e->pointCount, 4u);
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 10.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, -5.0);
    EXPECT_EQ(e->geometry[3].flags, 0x20u);

    e->imageFlags = ENTITY_IMAGE_FLAG_KEEP_WIDTH | ENTITY_IMAGE_FLAG_KEEP_HEIGHT;  // width wins
    ASSERT_EQ(e->setImage(new wxImage(grey(20, 40, 0)), true), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 10.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, -20.0);
    e->imageFlags = ENTITY_IMAGE_FLAG_KEEP_HEIGHT;
    ASSERT_EQ(e->setImage(new wxImage(grey(40, 40, 0)), true), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 20.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, -20.0);

    // An invalid picture changes nothing.
    EXPECT_EQ(e->setImage(new wxImage(), true), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(e->setImage(nullptr, true), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(e->getPictureSize(), wxSize(40, 40));

    // A copy takes picture and settings; the tree icon fits 15 pixels.
    e->brightness = -7;
    auto *copy = new entityScannerBitmap(nullptr, project, root());
    ASSERT_TRUE(copy->copyImageFrom(e));
    root()->addChild(copy, nullptr, false, false);
    EXPECT_EQ(copy->getPictureSize(), wxSize(40, 40));
    EXPECT_EQ(copy->brightness, -7);
    EXPECT_EQ(copy->imageFlags, e->imageFlags);
    ASSERT_EQ(copy->createTreeIcon(), RUVO_OK);
    ASSERT_NE(copy->getUiParameters()->smallIcon, nullptr);
    EXPECT_EQ(copy->getUiParameters()->smallIcon->GetWidth(), 15);
    // A new icon of the same element takes the place of the old one.
    const wxBitmap *icon = copy->getUiParameters()->smallIcon;
    ASSERT_EQ(copy->setImage(new wxImage(grey(10, 30, 0)), false), RUVO_OK);
    ASSERT_EQ(copy->createTreeIcon(), RUVO_OK);
    EXPECT_EQ(copy->getUiParameters()->smallIcon, icon);
    EXPECT_EQ(icon->GetHeight(), 15);
    EXPECT_EQ(icon->GetWidth(), 5);
    auto *empty = new entityScannerBitmap(nullptr, project, root());
    root()->addChild(empty, nullptr, false, false);
    EXPECT_EQ(empty->createTreeIcon(), RUVO_ERROR_UNDEFINED);
}

TEST_F(ImageElementTest, ATurnedBitmapRendersItsTurnedPictureWithUnmarkedCorners) {
    pen0()->spotSize = 1000;
    auto *e = bitmapOf(grey(40, 20, 255), 10.0);
    e->imageFlags = ENTITY_IMAGE_MODE_GREYSCALE;
    const drvx_vector3d origin{0, 0, 0};
    drvx_matrix_rotate(e->matrix, &origin, 0.0, 0.0, 30.0);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    auto rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_GT(rendered->GetWidth(), 40);
    EXPECT_GT(rendered->GetHeight(), 20);
    EXPECT_EQ(rendered->GetRed(0, 0), 0);  // outside the turned picture
    EXPECT_EQ(rendered->GetRed(rendered->GetWidth() / 2, rendered->GetHeight() / 2), 255);
    EXPECT_DOUBLE_EQ(e->lastRenderAngle, e->getRotationAngle(nullptr));
}

TEST_F(ImageElementTest, ColourPensSplitAColouredBitmapIntoLayers) {
    skrvtest::MessageBoxRecorder boxes;
    wxImage picture(6, 1);
    const unsigned char colours[6][3] = {{250, 10, 0}, {0, 240, 0}, {5, 5, 250}, {255, 0, 0}, {0, 0, 0}, {0, 200, 30}};
    for (int x = 0; x < 6; ++x) picture.SetRGB(x, 0, colours[x][0], colours[x][1], colours[x][2]);
    pen0()->spotSize = 1000;

    // One colour pen is not enough: the message, and the rendering stays in colour.
    pen0()->flags |= PEN_FLAG_SCANNER_BITMAP_COLOUR;
    auto *single = bitmapOf<entityColourScannerBitmap>(picture, 10.0);
    ASSERT_EQ(single->updateRendering(false, true), RUVO_OK);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Can't generate coloured scanner bitmap, no pens defined for use as colours!");
    EXPECT_EQ(single->getRenderedImage()->GetRed(0, 0), 250);
    pen0()->flags &= ~PEN_FLAG_SCANNER_BITMAP_COLOUR;

    // Red, green and blue pens; the blue one does not mark.
    const unsigned char pens[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const size_t first = project->penLists[0]->size();
    for (int i = 0; i < 3; ++i) {
        penData *pen = clonePen(*pen0());
        pen->flags = PEN_FLAG_SCANNER_BITMAP_COLOUR;
        pen->power = i == 2 ? 0 : 40;
        std::memcpy(pen->afterMarkColour, pens[i], 3);
        project->penLists[0]->push_back(pen);
    }
    auto *e = bitmapOf<entityColourScannerBitmap>(picture, 10.0);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    EXPECT_EQ(boxes.count(), 1u);
    auto mapped = e->getRenderedImage();
    // Every pixel takes the nearest pen colour; black is as near to all three and takes the first.
    const int nearest[6] = {0, 1, 2, 0, 0, 1};
    for (int x = 0; x < 6; ++x) {
        const unsigned char *c = pens[nearest[x]];
        EXPECT_EQ(mapped->GetRed(x, 0), c[0]) << x;
        EXPECT_EQ(mapped->GetGreen(x, 0), c[1]) << x;
        EXPECT_EQ(mapped->GetBlue(x, 0), c[2]) << x;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        entityScannerBitmap *layer = e->getPenLayer(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->record.pens[0], first + i);
        EXPECT_EQ(layer->parent, nullptr);
        auto mask = layer->getRenderedImage();
        if (i == 2) {
            EXPECT_FALSE(mask);  // a pen without power marks nothing
            continue;
        }
        ASSERT_TRUE(mask);
        for (int x = 0; x < 6; ++x) EXPECT_EQ(mask->GetRed(x, 0), nearest[x] == int(i) ? 255 : 0) << i << " " << x;
    }
    EXPECT_EQ(e->getPenLayer(3), nullptr);
    // A new rendering makes new layers.
    entityScannerBitmap *old = e->getPenLayer(0);
    e->clearRendering();
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    EXPECT_NE(e->getPenLayer(0), nullptr);
    (void)old;
}

}  // namespace

class LightTableImageTest : public ImageElementTest {
  protected:
    entityImage *imageOf(const wxImage &picture, double pixelsPerMm = 30.0) {
        auto *e = new entityImage(nullptr, project, root());
        e->pixelsPerMm = pixelsPerMm;
        EXPECT_EQ(e->setImage(new wxImage(picture), false), RUVO_OK);
        root()->addChild(e, nullptr, false, false);
        return e;
    }
    // Column x carries grey x (limited to 255), so a column shows where it came from.
    static wxImage columns(int w, int h) {
        wxImage image(w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char v = static_cast<unsigned char>(std::min(x, 255));
                image.SetRGB(x, y, v, v, v);
            }
        return image;
    }
};

TEST_F(LightTableImageTest, QuarterTurnsGoIntoThePictureAndSwapTheSidesExactly) {
    auto *e = imageOf(grey(300, 150, 80));
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 10.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, -5.0);

    struct row {
        int w, h;
        double angle;
        wxSize picture;
        double x1, y1, rest;
    } rows[] = {
        {300, 150, 100.0, {150, 300}, 5.0, -10.0, 10.0},
        {315, 150, 90.0, {150, 315}, 5.0, -10.5, 0.0},  // 10.5 x 5 mm stay 10.5, not 10
        {300, 150, 45.0, {300, 150}, 10.0, -5.0, 45.0},
        {300, 150, -100.0, {150, 300}, 5.0, -10.0, 10.0},
        {300, 150, 180.0, {300, 150}, 10.0, -5.0, 0.0},
    };
    for (const row &r : rows) {
        auto *t = imageOf(grey(r.w, r.h, 80));
        // The top-left pixel marks which way the picture turned.
        wxImage marked = grey(r.w, r.h, 80);
        marked.SetRGB(0, 0, 255, 0, 0);
        ASSERT_EQ(t->setImage(new wxImage(marked), true), RUVO_OK);
        t->rotate(nullptr, 0.0, 0.0, r.angle);
        EXPECT_EQ(t->getPictureSize(), r.picture) << r.angle;
        EXPECT_NEAR(t->geometry[1].x, r.x1, 1e-9) << r.angle;
        EXPECT_NEAR(t->geometry[1].y, r.y1, 1e-9) << r.angle;
        EXPECT_NEAR(t->geometry[3].x, r.x1, 1e-9) << r.angle;
        EXPECT_EQ(t->geometry[3].flags, 0x20u);
        EXPECT_NEAR(std::fabs(t->getRotationAngle(nullptr)), r.rest, 1e-9) << r.angle;
        std::unique_ptr<wxImage> turned(t->copyOriginalImage());
        ASSERT_TRUE(turned);
        if (r.angle == 100.0) {
            EXPECT_EQ(turned->GetRed(turned->GetWidth() - 1, 0), 255);  // clockwise
        }
        if (r.angle == -100.0) {
            EXPECT_EQ(turned->GetRed(0, turned->GetHeight() - 1), 255);
        }
    }
}

TEST_F(LightTableImageTest, WholeTurnsRenderAsTheRestOfTheAngle) {
    auto *e = imageOf(grey(60, 30, 200));
    drvx_matrix *out = drvx_matrix_create();
    ASSERT_NE(out, nullptr);
    const drvx_vector3d origin{0, 0, 0};
    drvx_matrix_rotate(out, &origin, 0.0, 0.0, 180.0);
    drvx_matrix_rotate(e->matrix, &origin, 0.0, 0.0, 190.0);
    drvx_matrix *saved = g_outMtx;
    g_outMtx = out;
    const double total = e->getRotationAngle(out);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    g_outMtx = saved;
    drvx_matrix_release(out);
    EXPECT_NEAR(e->lastRenderAngle, std::fmod(total, 360.0), 1e-9);
    EXPECT_LT(std::fabs(e->lastRenderAngle), 360.0);
    auto rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered);
    if (std::fabs(std::fabs(total) - 370.0) < 1e-6) {
        EXPECT_NEAR(std::fabs(e->lastRenderAngle), 10.0, 1e-6);
    }
}

TEST_F(LightTableImageTest, CropMarginsZoomIntoTheRenderingAndLeaveAPixel) {
    auto *e = imageOf(columns(300, 150));
    e->setCropMargins(10, 10, 0, 0);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    auto rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetSize(), wxSize(300, 150));
    // 280 columns stretched to 300: the first shows column 10, the middle stays near 150.
    EXPECT_NEAR(rendered->GetRed(0, 75), 10, 1);
    EXPECT_NEAR(rendered->GetRed(150, 75), 150, 2);

    // Margins as wide as the rendering keep one pixel row and column.
    e->setCropMargins(400, 400, 0, 200);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->GetSize(), wxSize(300, 150));
    EXPECT_EQ(rendered->GetRed(0, 0), rendered->GetRed(299, 149));
}

TEST_F(LightTableImageTest, MirroringTurnsPictureAndRenderingAndTheBlockCarriesTheRendering) {
    auto *empty = new entityImage(nullptr, project, root());
    root()->addChild(empty, nullptr, false, false);
    empty->mirrorX();
    empty->mirrorY();
    EXPECT_FALSE(empty->hasPicture());
    EXPECT_EQ(empty->getRenderedBinData(), nullptr);

    wxImage picture = grey(30, 60, 0);
    picture.SetRGB(0, 0, 255, 255, 255);
    auto *e = imageOf(picture, 10.0);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    e->mirrorX();
    std::unique_ptr<wxImage> source(e->copyOriginalImage());
    EXPECT_EQ(source->GetRed(29, 0), 255);
    EXPECT_EQ(e->getRenderedImage()->GetRed(29, 0), 255);
    e->mirrorY();
    source.reset(e->copyOriginalImage());
    EXPECT_EQ(source->GetRed(29, 59), 255);
    auto rendered = e->getRenderedImage();
    EXPECT_EQ(rendered->GetRed(29, 59), 255);

    ruvoBinHead *block = e->getRenderedBinData();
    ASSERT_NE(block, nullptr);
    const uint8_t *head = reinterpret_cast<const uint8_t *>(block);
    EXPECT_EQ(head[8], 2);
    EXPECT_EQ(head[9], 1);
    EXPECT_EQ(head[10], 0);
    EXPECT_EQ(ruvo_util_get_be32(head + 16), 30u);
    EXPECT_EQ(ruvo_util_get_be32(head + 20), 60u);
    EXPECT_EQ(block->dataSize, 30 * 60 * 3);
    EXPECT_EQ(std::memcmp(RUVO_BIN_DATA(block), rendered->GetData(), 30 * 60 * 3), 0);
    ruvo_util_release_bin_data(block);
}

TEST_F(LightTableImageTest, ALargeElementRendersAtTheSizeLimit) {
    auto *e = imageOf(grey(300, 3, 50));
    ASSERT_TRUE(e->scale(50.0, 1.0, 1.0, true));  // 500 mm at 30 px/mm
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    ASSERT_TRUE(e->getRenderedImage());
    EXPECT_EQ(e->getRenderedImage()->GetWidth(), 8192);
}

TEST_F(LightTableImageTest, TheKeystoneWarpStretchesRowsAboutTheWorkingAreaCentre) {
    project->settings.fieldOffsetX[0] = 0;
    project->settings.fieldSizeX[0] = 100000;  // centre x = 50 mm, right of the element
    project->settings.fieldOffsetY[0] = 0;
    project->settings.fieldSizeY[0] = 100000;
    auto *e = imageOf(grey(50, 20, 255), 10.0);  // 5 x 2 mm
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
    const drvx_rect box{0.0, 0.0, 0.0, 5.0, -2.0, 0.0};

    // Factors of 1 at four decimals change nothing.
    ASSERT_EQ(e->applyKeystone(project, box, true, false, 1.00004), RUVO_OK);
    EXPECT_EQ(e->getPictureSize(), wxSize(50, 20));
    double pitch = 0.0;
    EXPECT_NEAR(e->rowPosition(5, &pitch), 1.5, 1e-9);
    EXPECT_NEAR(pitch, 0.1, 1e-9);
    EXPECT_NEAR(e->columnPosition(5, &pitch), 0.5, 1e-9);

    // k = 1.2, weight growing downwards: the top row keeps its 50 pixels,
    // the bottom row (t = 0.95) grows to 60 and reaches further from the centre.
    ASSERT_EQ(e->applyKeystone(project, box, true, false, 1.2), RUVO_OK);
    std::unique_ptr<wxImage> warped(e->copyOriginalImage());
    ASSERT_TRUE(warped);
    ASSERT_EQ(warped->GetSize(), wxSize(147, 20));
    auto litSpan = [&](int row) {
        int first = -1, last = -1;
        for (int x = 0; x < warped->GetWidth(); ++x)
            if (warped->GetRed(x, row) > 128) {
                if (first < 0) first = x;
                last = x;
            }
        return std::make_pair(first, last);
    };
    EXPECT_EQ(litSpan(0), std::make_pair(95, 144));
    EXPECT_EQ(litSpan(19), std::make_pair(0, 59));
    EXPECT_NEAR(e->cornerTopLeft.x, -9.5, 1e-6);
    EXPECT_NEAR(e->cornerTopLeft.y, 0.0, 1e-6);

    // 1.0001 already warps; vertical lines grow in height.
    auto *v = imageOf(grey(20, 50, 255), 10.0);
    ASSERT_EQ(v->updateRendering(false, true), RUVO_OK);
    ASSERT_EQ(v->applyKeystone(project, drvx_rect{0.0, 0.0, 0.0, 2.0, -5.0, 0.0}, false, true, 1.2), RUVO_OK);
    EXPECT_EQ(v->getPictureSize().GetWidth(), 20);
    EXPECT_GT(v->getPictureSize().GetHeight(), 52);
    auto *small = imageOf(grey(2000, 10, 255), 10.0);
    ASSERT_EQ(small->updateRendering(false, true), RUVO_OK);
    ASSERT_EQ(small->applyKeystone(project, drvx_rect{0.0, 0.0, 0.0, 200.0, -1.0, 0.0}, true, false, 1.0001), RUVO_OK);
    EXPECT_NE(small->getPictureSize(), wxSize(2000, 10));
}

class LiveImageTest : public ImageElementTest {
  protected:
    void TearDown() override {
        g_falseColourPalette = nullptr;
        g_cameraPaused = 0;
        ImageElementTest::TearDown();
    }
    entityLiveImage *live() {
        auto *e = new entityLiveImage(nullptr, project, root());
        root()->addChild(e, nullptr, false, false);
        return e;
    }
    // A frame block as the video device hands it over.
    static ruvoBinHead *frame(uint32_t w, uint32_t h, uint8_t subtype, uint8_t value, int32_t shortBy = 0) {
        const int32_t size = int32_t(w * h * (subtype == 1 ? 3 : 1)) - shortBy;
        ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, subtype, 0, std::max(size, 0));
        ruvo_util_put_be32(&b->param1, w);
        ruvo_util_put_be32(&b->param2, h);
        std::memset(RUVO_BIN_DATA(b), value, size_t(std::max(size, 0)));
        return b;
    }
};

TEST_F(LiveImageTest, FramesSetResolutionAreaAndCropLimits) {
    entityLiveImage *e = live();
    ruvoBinHead *grey640 = frame(640, 480, 17, 90);
    ASSERT_EQ(e->setFrame(grey640, 10.0, 20.0, 64.0, 48.0), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->pixelsPerMm, 10.0);
    EXPECT_EQ(e->getPictureSize(), wxSize(640, 480));
    EXPECT_DOUBLE_EQ(e->geometry[1].x, 74.0);
    EXPECT_DOUBLE_EQ(e->geometry[1].y, -28.0);
    EXPECT_EQ(e->geometry[3].flags, 0u);

    // 400 + 300 leave nothing of 640: both become 310; the rendering keeps a column.
    e->setCropMargins(400, 300, 0, 0);
    ASSERT_EQ(e->setFrame(grey640, 0.0, 0.0, 64.0, 48.0), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->pixelsPerMm, 20.0 / 64.0);

    // A 12-pixel frame keeps no margins rather than wrapping them.
    ruvoBinHead *tiny = frame(12, 12, 17, 90);
    e->setCropMargins(5, 5, 5, 5);
    ASSERT_EQ(e->setFrame(tiny, 0.0, 0.0, 1.2, 1.2), RUVO_OK);
    EXPECT_DOUBLE_EQ(e->pixelsPerMm, 10.0);
    ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);

    // Hostile blocks: codes, the picture stays.
    ruvoBinHead *other = frame(4, 4, 18, 0);
    ruvoBinHead *cut = frame(640, 480, 1, 0, 1);
    ruvoBinHead *huge = frame(1, 1, 17, 0);
    ruvo_util_put_be32(&huge->param1, 0x40000);
    ruvo_util_put_be32(&huge->param2, 0x40000);
    ruvoBinHead *notImage = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, 1, 0, 16);
    struct row {
        const ruvoBinHead *block;
        double width;
        int code;
    } rows[] = {
        {other, 1.0, RUVO_ERROR_UNKNOWN_INPUT}, {cut, 64.0, RUVO_ERROR_INVALID_INPUT},
        {huge, 64.0, RUVO_ERROR_OUT_OF_RANGE},  {tiny, 0.0, RUVO_ERROR_INVALID_INPUT},
        {notImage, 64.0, RUVO_ERROR_UNDEFINED}, {nullptr, 64.0, RUVO_ERROR_NO_MEMORY},
    };
    for (const row &r : rows) {
        EXPECT_EQ(e->setFrame(r.block, 0.0, 0.0, r.width, 1.0), r.code) << r.code;
        EXPECT_EQ(e->getPictureSize(), wxSize(12, 12));
    }

    // While the camera is paused the frame is dropped.
    g_cameraPaused = 1;
    ASSERT_EQ(e->setFrame(grey640, 0.0, 0.0, 64.0, 48.0), RUVO_OK);
    EXPECT_FALSE(e->hasPicture());
    for (ruvoBinHead *b : {grey640, tiny, other, cut, huge, notImage}) ruvo_util_release_bin_data(b);
}

TEST_F(LiveImageTest, FalseColoursReadRedGreenBlueForGreyAndColourFrames) {
    entityLiveImage *e = live();
    setFalseColour(e->paletteBuffer, 4);
    ruvoBinHead *grey = frame(2, 2, 17, 50);
    ruvoBinHead *rgb = frame(2, 2, 1, 50);
    for (ruvoBinHead *b : {grey, rgb}) {
        ASSERT_EQ(e->setFrame(b, 0.0, 0.0, 1.0, 1.0), RUVO_OK);
        std::unique_ptr<wxImage> picture(e->copyOriginalImage());
        EXPECT_EQ(picture->GetRed(1, 1), 0) << int(b->subtype);
        EXPECT_EQ(picture->GetGreen(1, 1), 0);
        EXPECT_EQ(picture->GetBlue(1, 1), 255);
    }
    ruvo_util_release_bin_data(grey);
    ruvo_util_release_bin_data(rgb);

    // Telling entries of the fixed tables and of the bands.
    const uint8_t *rainbow = rainbowPalette();
    EXPECT_EQ(rainbow[128 * 3 + 1], 253);
    EXPECT_EQ(rainbow[255 * 3 + 2], 125);
    EXPECT_EQ(wbgyrPalette()[99 * 3 + 1], 179);
    setFalseColour(e->paletteBuffer, 2);
    EXPECT_EQ(g_falseColourPalette.load(), e->paletteBuffer);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e->paletteBuffer[64 * 3 + c], (rainbow[3 + c] * 3 * 2 + 5) / 10) << c;
    setFalseColour(e->paletteBuffer, 7);
    EXPECT_EQ(g_falseColourPalette.load(), e->paletteBuffer);
    setFalseColour(e->paletteBuffer, 0);
    EXPECT_EQ(g_falseColourPalette.load(), nullptr);
}

// The output correction turns pictures that are marked, not the camera's:
// the live picture keeps the frame's size and content with a turned
// correction in place.
TEST_F(LiveImageTest, TheOutputCorrectionDoesNotTurnTheCameraPicture) {
    entityLiveImage *e = live();
    ruvoBinHead *grey = frame(64, 48, 17, 90);
    ASSERT_EQ(e->setFrame(grey, 0.0, 0.0, 6.4, 4.8), RUVO_OK);
    drvx_matrix *out = drvx_matrix_create();
    ASSERT_NE(out, nullptr);
    const drvx_vector3d origin{0, 0, 0};
    drvx_matrix_rotate(out, &origin, 0.0, 0.0, 30.0);
    drvx_matrix *saved = g_outMtx;
    g_outMtx = out;
    const int rendered = e->updateRendering(false, true);
    g_outMtx = saved;
    drvx_matrix_release(out);
    ruvo_util_release_bin_data(grey);
    ASSERT_EQ(rendered, RUVO_OK);
    EXPECT_EQ(e->lastRenderAngle, 0.0);
    auto picture = e->getRenderedImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetSize(), wxSize(64, 48));
    EXPECT_EQ(picture->GetRed(0, 0), 90) << "no uncovered corner";
}

// A camera rendering picks the pixels that scaling the picture, cutting the
// margins off and stretching the rest back picks, whether the frame grows,
// shrinks, keeps its size or shrinks by whole numbers; a rendering someone
// still holds is never written over by the next frame.
TEST_F(LiveImageTest, RenderingsPickThePixelsOfScalingTheFrame) {
    auto patterned = [](uint32_t w, uint32_t h, int seed) {
        ruvoBinHead *b = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(w * h * 3));
        ruvo_util_put_be32(&b->param1, w);
        ruvo_util_put_be32(&b->param2, h);
        uint8_t *p = RUVO_BIN_DATA(b);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x, p += 3) {
                p[0] = uint8_t(x * 7 + y + seed);
                p[1] = uint8_t(y * 3 + seed);
                p[2] = uint8_t(x ^ y);
            }
        return b;
    };
    auto expected = [](const wxImage &picture, int width, int height, int left, int right, int top, int bottom) {
        wxImage s = picture.GetSize() == wxSize(width, height) ? picture.Copy()
                                                               : picture.Scale(width, height, wxIMAGE_QUALITY_NEAREST);
        if (left || right || top || bottom) {
            left = std::min(left, width - 1);
            right = std::min(right, width - 1 - left);
            top = std::min(top, height - 1);
            bottom = std::min(bottom, height - 1 - top);
            s = s.GetSubImage(wxRect(left, top, width - left - right, height - top - bottom))
                    .Scale(width, height, wxIMAGE_QUALITY_NEAREST);
        }
        return s;
    };
    struct row {
        uint32_t w, h;
        double areaWidth, areaHeight;
        uint16_t left, right, top, bottom;
    } rows[] = {
        {64, 36, 6.4, 4.8, 0, 0, 0, 0},  // 16:9 into 4:3: rows repeat
        {64, 48, 6.4, 4.8, 0, 0, 0, 0},  // its own size
        {64, 48, 6.4, 3.0, 0, 0, 0, 0},  // rows dropped
        {64, 48, 6.4, 2.4, 0, 0, 0, 0},  // a whole-number shrink averages
        {64, 36, 6.4, 4.8, 5, 3, 2, 4},  // margins zoom in
        {37, 23, 5.0, 2.0, 1, 0, 0, 6},
    };
    for (const row &r : rows) {
        entityLiveImage *e = live();
        e->setCropMargins(r.left, r.right, r.top, r.bottom);
        std::shared_ptr<const wxImage> held;
        wxImage heldPixels;
        for (int seed = 0; seed < 3; ++seed) {
            ruvoBinHead *b = patterned(r.w, r.h, seed);
            ASSERT_EQ(e->setFrame(b, 0.0, 0.0, r.areaWidth, r.areaHeight), RUVO_OK);
            ruvo_util_release_bin_data(b);
            ASSERT_EQ(e->updateRendering(false, true), RUVO_OK);
            std::shared_ptr<const wxImage> rendered = e->getRenderedImage();
            ASSERT_TRUE(rendered);
            std::unique_ptr<wxImage> picture(e->copyOriginalImage());
            const wxImage want = expected(*picture, rendered->GetWidth(), rendered->GetHeight(), r.left, r.right,
                                          r.top, r.bottom);
            ASSERT_EQ(rendered->GetSize(), want.GetSize()) << r.w << "x" << r.h << " into " << r.areaHeight;
            EXPECT_EQ(std::memcmp(rendered->GetData(), want.GetData(), size_t(want.GetWidth()) * want.GetHeight() * 3),
                      0)
                << r.w << "x" << r.h << " into " << r.areaHeight << " seed " << seed;
            // The first frame's rendering stays as it was through the next ones.
            if (seed == 0) {
                held = rendered;
                heldPixels = rendered->Copy();
            }
            EXPECT_EQ(std::memcmp(held->GetData(), heldPixels.GetData(), size_t(want.GetWidth()) * want.GetHeight() * 3),
                      0)
                << "held rendering, seed " << seed;
        }
    }
}
