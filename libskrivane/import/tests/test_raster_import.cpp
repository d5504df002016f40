// Picture files through the dispatcher, silently: the four kinds, their
// sizes, the point cloud's dots and layers, turns, and pictures that cannot
// be read.
#include <wx/image.h>
#include <wx/mstream.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "childImport.h"
#include "elements/entityScannerBitmap.h"
#include "elements/imageFile.h"
#include "import/raster/rasterImport.h"
#include "importTestEnv.h"
#include "model/penData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace {

class RasterImportTest : public importtest::ImportTest {
  protected:
    void SetUp() override {
        ImportTest::SetUp();
        saved = currentImageImportSettings();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    }
    void TearDown() override {
        currentImageImportSettings() = saved;
        ImportTest::TearDown();
    }
    penData *defaultPen() { return (*project->penLists[0])[size_t(getDefaultPenIndex(project))]; }
    // A w x h PNG of grey value, the top-left pixel black when asked.
    wxString png(const std::string &name, int w, int h, unsigned char value, bool blackCorner = false) {
        wxImage image(w, h, false);
        std::memset(image.GetData(), value, size_t(w) * h * 3);
        if (blackCorner) image.SetRGB(0, 0, 0, 0, 0);
        const wxString p = path(name);
        EXPECT_TRUE(image.SaveFile(p, wxBITMAP_TYPE_PNG));
        return p;
    }
    entityBase *import(const wxString &p, int *code) {
        return importFile("picture", p, project, false, false, false, nullptr, true, code, nullptr, nullptr);
    }
    imageImportSettings saved;
};

TEST_F(RasterImportTest, EachKindTakesItsSizeFromResolutionOrSpot) {
    const wxString p = png("a.png", 1000, 500, 90);
    imageImportSettings &s = currentImageImportSettings();
    s.flags = IMAGE_IMPORT_AS_LIGHT_TABLE;
    s.resolutionDpi = 254;
    int code = 0;
    entityBase *e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, ENTITY_TYPE_IMAGE);
    EXPECT_EQ(e->parent, project->rootGroup);
    EXPECT_NEAR(e->geometry[1].x, 100.0, 1e-9);
    EXPECT_NEAR(e->geometry[1].y, -50.0, 1e-9);
    EXPECT_EQ(e->name, "picture");

    defaultPen()->spotSize = 500;
    s.flags = IMAGE_IMPORT_AS_SCANNER_BITMAP;
    e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_EQ(e->type, ENTITY_TYPE_SCANNER_BITMAP);
    auto *bitmap = static_cast<entityScannerBitmap *>(e);
    EXPECT_DOUBLE_EQ(bitmap->pixelsPerMm, 20.0);
    EXPECT_NEAR(e->geometry[1].x, 50.0, 1e-9);
    EXPECT_NEAR(e->geometry[1].y, -25.0, 1e-9);
    EXPECT_EQ(bitmap->brightness, 0);

    s.flags = IMAGE_IMPORT_AS_COLOUR_BITMAP;
    s.rotation = -90;
    e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    EXPECT_EQ(e->type, ENTITY_TYPE_COLOUR_SCANNER_BITMAP);
    EXPECT_EQ(static_cast<entityImage *>(e)->getPictureSize(), wxSize(500, 1000));

    // A pen without a spot size is refused rather than divided by.
    defaultPen()->spotSize = 0;
    s.flags = IMAGE_IMPORT_AS_SCANNER_BITMAP;
    const size_t before = project->rootGroup->children.size();
    EXPECT_EQ(import(p, &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(project->rootGroup->children.size(), before);
}

TEST_F(RasterImportTest, APointCloudPutsADotOnEveryDarkPixelCentredOnThePicture) {
    const wxString p = png("cloud.png", 200, 100, 255, true);
    imageImportSettings &s = currentImageImportSettings();
    s.flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    s.penIndex = 0;
    (*project->penLists[0])[0]->spotSize = 1000;
    s.cloudWidth = 20.0;
    s.cloudHeight = 10.0;
    s.layerCount = 1;
    int code = 0;
    entityBase *e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->pointCount, 1u);  // u = 200, v = 100: one black pixel, one dot
    EXPECT_NEAR(e->geometry[0].x, -9.9, 1e-9);
    EXPECT_NEAR(e->geometry[0].y, 4.9, 1e-9);
    EXPECT_NEAR(e->geometry[0].z, 0.0, 1e-9);
    EXPECT_EQ(e->record.pens[0], 0);

    s.flags |= IMAGE_IMPORT_UPRIGHT;
    e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_EQ(e->pointCount, 1u);
    EXPECT_NEAR(e->geometry[0].y, 0.0, 1e-9);
    EXPECT_NEAR(e->geometry[0].z, 4.9, 1e-9);
}

TEST_F(RasterImportTest, BrightnessLayersDitherWithTheirOffsetsAtTheirHeights) {
    // Grey 128 on 20 x 20 dots at pitch 0.09 (10 % overlap of 0.1 mm).
    const wxString p = png("layers.png", 18, 18, 128);
    imageImportSettings &s = currentImageImportSettings();
    s.flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    s.penIndex = 0;
    (*project->penLists[0])[0]->spotSize = 1000;
    s.overlapPercent = 10.0;
    s.cloudWidth = s.cloudHeight = 1.8;
    s.layerCount = 3;
    s.layerDistance = 1.0;
    int code = 0;
    entityBase *e = import(p, &code);
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_GT(e->pointCount, 0u);
    size_t perLayer[3] = {};
    for (uint32_t i = 0; i < e->pointCount; ++i) {
        const double z = e->geometry[i].z;
        ASSERT_TRUE(z == 0.0 || z == 1.0 || z == 2.0) << z;
        ++perLayer[size_t(z)];
        // Pitch 0.09: every coordinate is a whole number of pitches.
        const double steps = e->geometry[i].x / 0.09;
        EXPECT_NEAR(steps, std::round(steps), 1e-6);
    }
    // The first layer (offset 12) darkens less of the grey than half.
    EXPECT_GT(perLayer[0], 0u);
    EXPECT_LT(perLayer[0], 20u * 20u / 2);

    // More dots than any picture may have: refused before anything is made.
    s.cloudWidth = s.cloudHeight = 1000.0;
    s.overlapPercent = 45.0;
    (*project->penLists[0])[0]->spotSize = 1;
    EXPECT_EQ(import(p, &code), nullptr);
    EXPECT_EQ(code, RUVO_ERROR_OUT_OF_RANGE);
}

// Bytes this process has read from files so far.
uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// The dispatcher reads a picture file once and its decoder takes those
// bytes: a large picture is not read from the disk a second time. The
// picture is the same as the one decoded from the file directly.
TEST_F(RasterImportTest, APictureFileIsReadOnce) {
    wxImage image(1024, 1024, false);
    unsigned char *rgb = image.GetData();
    for (size_t i = 0; i < size_t(1024) * 1024 * 3; ++i) rgb[i] = (unsigned char)(i * 2654435761u >> 24);
    const wxString p = path("large.bmp");
    ASSERT_TRUE(image.SaveFile(p, wxBITMAP_TYPE_BMP));
    const uint64_t size = readAll(p).size();
    currentImageImportSettings().flags = IMAGE_IMPORT_AS_LIGHT_TABLE;
    int code = 0;
    const uint64_t before = bytesReadSoFar();
    entityBase *e = import(p, &code);
    const uint64_t read = bytesReadSoFar() - before;
    ASSERT_EQ(code, RUVO_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_GE(read, size);
    EXPECT_LT(read, size + size / 2) << "the picture was read " << double(read) / double(size) << " times";
    std::unique_ptr<wxImage> imported(static_cast<entityImage *>(e)->copyOriginalImage());
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->GetSize(), wxSize(1024, 1024));
    EXPECT_EQ(std::memcmp(imported->GetData(), rgb, size_t(1024) * 1024 * 3), 0);
}

namespace {

void appendChunk(std::string &out, const char *tag, const std::string &body) {
    uint8_t word[4];
    ruvo_util_put_be32(word, uint32_t(body.size()));
    out.append(reinterpret_cast<const char *>(word), 4);
    const std::string typed = std::string(tag, 4) + body;
    out += typed;
    ruvo_util_put_be32(word, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), uInt(typed.size()))));
    out.append(reinterpret_cast<const char *>(word), 4);
}

// An 8-bit RGB PNG of side x side pixels, each row a few bands of colour:
// a few hundred kilobytes that decode to three bytes a pixel.
std::string squarePng(uint32_t side) {
    std::string ihdr(13, '\0');
    ruvo_util_put_be32(&ihdr[0], side);
    ruvo_util_put_be32(&ihdr[4], side);
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // RGB
    std::string row(1 + size_t(side) * 3, '\0');
    for (size_t i = 1; i < row.size(); ++i) row[i] = char((i / 3) * 7 / side * 40);
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    std::string idat;
    std::vector<Bytef> out(1 << 20);
    for (uint32_t y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef *>(&row[0]);
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char *>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", "");
    return png;
}

}  // namespace

// A picture at the import's pixel limit, 5792 x 5792 from a file of a few
// hundred kilobytes, imported as a scanner bitmap in a process of its own:
// the picture is decoded straight into the pixels the element keeps,
// turned grey where it lies and handed over, so that the import holds it
// once (100 MB), not two or three times. One of 8192 x 8192 (what the
// limit was) is refused with 27 before a pixel is decoded; it used to be
// decoded and held three times over, 423 MB.
TEST_F(RasterImportTest, APictureAtTheLimitIsHeldOnceAndOneBeyondIsRefusedAtOnce) {
    ASSERT_LE(int64_t(5792) * 5792, IMAGE_IMPORT_MAX_PIXELS);
    ASSERT_GT(int64_t(5793) * 5793, IMAGE_IMPORT_MAX_PIXELS);
    currentImageImportSettings().flags = IMAGE_IMPORT_AS_SCANNER_BITMAP;
    const long pictureKb = 5792L * 5792L * 3 / 1024;
    const struct {
        uint32_t side;
        int code;
        long mostKb;
    } rows[] = {{5792, RUVO_OK, pictureKb + pictureKb / 4}, {8192, RUVO_ERROR_OUT_OF_RANGE, 16L << 10}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.side);
        const std::string bytes = squarePng(r.side);
        ASSERT_LT(bytes.size(), size_t(4) << 20);
        const childImport c = importInChild(file("square.png", bytes), project);
        ASSERT_TRUE(c.lived);
        EXPECT_EQ(c.code, r.code);
        EXPECT_LT(c.extraKb, r.mostKb) << "the import held " << c.extraKb << " kB";
        if (r.code == RUVO_OK) {
            EXPECT_GT(c.extraKb, pictureKb / 2);
        }
    }
}

// PNG pictures without transparency are decoded by our own decoder, with
// the pixels the toolkit's decoder gives, byte for byte, whatever the
// colour type and depth; and a scanner bitmap's grey, made in place, is
// the toolkit's grey.
TEST_F(RasterImportTest, OwnPngDecodingGivesTheToolkitsPixels) {
    wxImage source(97, 61, false);
    unsigned char *rgb = source.GetData();
    for (size_t i = 0; i < size_t(97) * 61 * 3; ++i) rgb[i] = (unsigned char)(i * 2654435761u >> 24);
    const struct {
        const char *what;
        int format, depth;
    } kinds[] = {{"colour", wxPNG_TYPE_COLOUR, 8},     {"colour 16", wxPNG_TYPE_COLOUR, 16},
                 {"grey", wxPNG_TYPE_GREY, 8},         {"grey 16", wxPNG_TYPE_GREY, 16},
                 {"grey red", wxPNG_TYPE_GREY_RED, 8}, {"palette", wxPNG_TYPE_PALETTE, 8}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        wxImage written = source.Copy();
        written.SetOption(wxIMAGE_OPTION_PNG_FORMAT, k.format);
        written.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, k.depth);
        const wxString p = path(std::string(k.what) + ".png");
        ASSERT_TRUE(written.SaveFile(p, wxBITMAP_TYPE_PNG));
        const std::string bytes = readAll(p);
        wxImage toolkit;
        wxMemoryInputStream in(bytes.data(), bytes.size());
        ASSERT_TRUE(toolkit.LoadFile(in, wxBITMAP_TYPE_PNG));
        wxImage own;
        ASSERT_EQ(loadImageData(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), own), RUVO_OK);
        ASSERT_EQ(own.GetSize(), toolkit.GetSize());
        EXPECT_EQ(std::memcmp(own.GetData(), toolkit.GetData(), size_t(97) * 61 * 3), 0);
    }
    currentImageImportSettings().flags = IMAGE_IMPORT_AS_SCANNER_BITMAP;
    ASSERT_TRUE(source.SaveFile(path("bitmap.png"), wxBITMAP_TYPE_PNG));
    int code = 0;
    entityBase *e = import(path("bitmap.png"), &code);
    ASSERT_EQ(code, RUVO_OK);
    std::unique_ptr<wxImage> grey(static_cast<entityImage *>(e)->copyOriginalImage());
    ASSERT_NE(grey, nullptr);
    const wxImage want = source.ConvertToGreyscale(0.299, 0.587, 0.114);
    EXPECT_EQ(std::memcmp(grey->GetData(), want.GetData(), size_t(97) * 61 * 3), 0);
}

TEST_F(RasterImportTest, DamagedPicturesAnswerTheirCode) {
    std::string bytes;
    {
        const wxString good = png("good.png", 40, 40, 10);
        bytes = readAll(good);
    }
    int code = 0;
    EXPECT_EQ(import(file("cut.png", bytes.substr(0, 60)), &code), nullptr);
    EXPECT_NE(code, RUVO_OK);
    // A header that asks for a picture beyond the limit.
    std::string huge = bytes;
    huge[16] = huge[17] = huge[20] = huge[21] = '\x7f';
    EXPECT_EQ(import(file("huge.png", huge), &code), nullptr);
    EXPECT_NE(code, RUVO_OK);
}

}  // namespace

namespace {

// Real photos: a 640 x 480 JPEG of a chessboard becomes each kind; as a
// point cloud its dark squares give dots and its light ones none.
TEST_F(RasterImportTest, APhotoOfAChessboardImportsAsEveryKind) {
    const wxString photo = wxString::FromUTF8(skrvtest::dataDir() + "/opencv/left01.jpg");
    wxImage picture;
    ASSERT_EQ(createImageFromFile(photo, picture), RUVO_OK);
    ASSERT_EQ(picture.GetSize(), wxSize(640, 480));
    imageImportSettings &s = currentImageImportSettings();
    defaultPen()->spotSize = 1000;
    skrvtest::MessageBoxRecorder boxes;  // a coloured bitmap without colour pens says so
    for (uint32_t kind : {IMAGE_IMPORT_AS_LIGHT_TABLE, IMAGE_IMPORT_AS_SCANNER_BITMAP, IMAGE_IMPORT_AS_COLOUR_BITMAP}) {
        s.flags = kind;
        s.resolutionDpi = 254;
        int code = 0;
        entityBase *e = import(photo, &code);
        ASSERT_EQ(code, RUVO_OK) << kind;
        auto *image = static_cast<entityImage *>(e);
        EXPECT_EQ(image->getPictureSize(), wxSize(640, 480));
        EXPECT_NEAR(e->geometry[1].x, 64.0, 1e-9) << kind;
        ASSERT_EQ(image->updateRendering(false, true), RUVO_OK);
        EXPECT_TRUE(image->getRenderedImage());
    }
    s.flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    s.penIndex = getDefaultPenIndex(project);
    s.cloudWidth = 32.0;
    s.cloudHeight = 24.0;
    int code = 0;
    entityBase *cloud = import(photo, &code);
    ASSERT_EQ(code, RUVO_OK);
    // About as many dots as the photo is dark: between a tenth and nine tenths of 320 x 240.
    EXPECT_GT(cloud->pointCount, 320u * 240u / 10);
    EXPECT_LT(cloud->pointCount, 320u * 240u * 9 / 10);
}

}  // namespace
