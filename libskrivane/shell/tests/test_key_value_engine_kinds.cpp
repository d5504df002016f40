// Key/value operations of the engine-class element kinds (scanner bitmap,
// slice group, split group, empty primary element) on a project in memory,
// without an engine thread: the command relay runs every request at once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/base64.h>
#include <wx/image.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySliceGroup.h"
#include "elements/entitySplitGroup.h"
#include "entityTestEnv.h"
#include "modelTestEnv.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "skrivane.h"

namespace {

namespace fs = std::filesystem;

// A split group that counts its rebuilds.
class countingSplitGroup : public entitySplitGroup {
  public:
    using entitySplitGroup::entitySplitGroup;
    // Counts the call before handing it on, so a rebuild is counted whatever the base class then
    // does with it. The split group test reads the counter to tell plain field writes, which leave
    // it alone, from an applied whole record, which raises it by one.
    void rebuild(int full, int force) override {
        ++rebuilds;
        entitySplitGroup::rebuild(full, force);
    }
    int rebuilds = 0;
};

// The bytes are copied out because the decoded buffer is released when the function returns. Text
// that does not decode gives an empty vector.
std::vector<uint8_t> base64(const std::string &text) {
    wxMemoryBuffer decoded = wxBase64Decode(text);
    const uint8_t *at = static_cast<const uint8_t *>(decoded.GetData());
    return std::vector<uint8_t>(at, at + decoded.GetDataLen());
}

// A little-endian 3 x 3 grey TIFF whose directory names the width twice,
// first as 20614.
std::vector<uint8_t> tiffNamingWidthTwice() {
    // The TIFF header: "II" for little-endian, the fixed number 42, and 8 as the offset of the
    // first directory, which therefore follows directly.
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Each row is tag, value type (3 is a 16-bit, 4 a 32-bit number) and value. The 0 of tag 273,
    // the offset of the pixels, is a placeholder that the loop below replaces. Both rows for 256
    // must stay, the large one first, or the file no longer tests a repeated width.
    const uint16_t tags[][3] = {{256, 3, 20614}, {256, 3, 3}, {257, 3, 3}, {258, 3, 8}, {259, 3, 1},
                                {262, 3, 1},     {273, 4, 0}, {277, 3, 1}, {278, 3, 3}, {279, 4, 9}};
    const size_t count = sizeof(tags) / sizeof(tags[0]);
    // Header, entry count, 12 bytes for each entry and the 4-byte link to a next directory: with
    // the ten rows above 8 + 2 + 120 + 4 = 134. Adding a row moves the pixels along by itself.
    const uint32_t pixelsAt = uint32_t(8 + 2 + 12 * count + 4);
    // Appends the low 16 bits, low byte first: 20614 is 0x5086 and becomes 0x86, 0x50. Higher bits
    // are dropped, so a 32-bit number needs two calls, low half first.
    auto put16 = [&t](uint32_t v) {
        t.push_back(uint8_t(v));
        t.push_back(uint8_t(v >> 8));
    };
    put16(uint32_t(count));
    for (const auto &tag : tags) {
        put16(tag[0]);
        put16(tag[1]);
        // Each entry holds one value; this count is 32 bits wide, hence the zero upper half.
        put16(1);
        put16(0);
        const uint32_t value = tag[0] == 273 ? pixelsAt : tag[2];
        // The value field is four bytes. In little-endian order a 16-bit value sits in the first
        // two, so writing it as a 32-bit number suits both value types.
        put16(value & 0xFFFF);
        put16(value >> 16);
    }
    put16(0);
    put16(0);  // no further directory
    // Nine one-byte samples, matching the 3 x 3 size, the 8 bits per sample and the byte count 9
    // in tag 279.
    t.insert(t.end(), 9, 0x80);
    return t;
}

// Points the two global pointers at this fixture's engine data and project, and gives each test a
// scratch folder for its picture files. The tests call the public functions and then look at the
// element objects themselves.
class EngineKindsTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        // The base class goes first; its project is handed to the global pointer only afterwards.
        TreeTest::SetUp();
        engine.showUI = 0;
        engineInitPtr = &engine;
        projectDataPtr = project;
        // The handler list belongs to the whole process, while SetUp runs for each test. Looking
        // for the PNG handler first keeps the handlers from being registered again.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("skrv_engine_kinds_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Both globals are cleared before the base class tears down, so neither still points at
        // this test's data while that happens or after the fixture is gone.
        projectDataPtr = nullptr;
        engineInitPtr = nullptr;
        TreeTest::TearDown();
        std::error_code ignored;
        // With the error code argument a failed removal is not thrown, so leftovers on disk do not
        // fail a test.
        fs::remove_all(folder, ignored);
    }

    entityBase *element(unsigned uid) { return root()->findByUid(uid, false); }
    // Gives null for an element of another class as well as for a null element, so a test that is
    // not yet sure of the kind checks the result before using it.
    entityScannerBitmap *bitmap(unsigned uid) { return dynamic_cast<entityScannerBitmap *>(element(uid)); }

    // A w x h picture saved as PNG; the left half black, the right half white.
    std::string picture(const std::string &name, int w, int h) {
        wxImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Integer division: of 30 columns 0 to 14 are black; with an odd width the extra
                // column is white.
                const unsigned char v = x < w / 2 ? 0 : 255;
                image.SetRGB(x, y, v, v, v);
            }
        const std::string path = (folder / name).string();
        // A failed save marks the test as failed but does not stop it; the path is returned all
        // the same.
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        return path;
    }
    std::string file(const std::string &name, const std::vector<uint8_t> &bytes) {
        const std::string path = (folder / name).string();
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before the path is handed on. No bytes give an existing file of length zero.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    }

    // Reads the position from the element's matrix, which also works for a bitmap without a
    // picture, where the tests do not rely on output points.
    static void translation(const entityBase *e, double &x, double &y, double &z) {
        drvx_matrix_get_translation(e->matrix, &x, &y, &z);
    }

    // A member, not a local of SetUp, because the global engine pointer refers to it during the
    // whole test.
    engineInitData engine;
    fs::path folder;
};

TEST_F(EngineKindsTest, AScannerBitmapIsPlacedByItsPosition) {
    unsigned uid = 0;
    // Keys and values alternate until the closing nullptr. Positions are whole thousandths of the
    // element's unit: X 10000 becomes 10.0 and Y -5000 becomes -5.0, while the Z not given stays
    // 0.
    ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "X", 10000, "Y", -5000, nullptr), RUVO_OK);
    entityScannerBitmap *e = bitmap(uid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent, root());
    // Without a "Flags" key a new bitmap is greyscale; the expected values in the flag test start
    // from this.
    EXPECT_EQ(e->imageFlags, uint32_t(ENTITY_IMAGE_MODE_GREYSCALE));
    double x, y, z;
    translation(e, x, y, z);
    EXPECT_DOUBLE_EQ(x, 10.0);
    EXPECT_DOUBLE_EQ(y, -5.0);
    EXPECT_DOUBLE_EQ(z, 0.0);

    // With a picture: 30 x 15 pixels at the default pen's spot pitch; its
    // top-left corner sits at the position and the rendering covers it.
    const std::string path = picture("half.png", 30, 15);
    unsigned withImage = 0;
    ASSERT_EQ(skrv_create_element(&withImage, "ScannerBitmap", 0, "ImgPath", path.c_str(), "X", 10000, "Y", -5000, "Z",
                                  250, nullptr),
              RUVO_OK);
    e = bitmap(withImage);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->output, nullptr);
    ASSERT_EQ(e->pointCount, 4u);
    EXPECT_NEAR(e->output[0].x, 10.0, 1e-9);
    EXPECT_NEAR(e->output[0].y, -5.0, 1e-9);
    EXPECT_NEAR(e->output[0].z, 0.25, 1e-9);
    // Points 0 and 1 are opposite corners, so one pair gives both sides. Y grows upwards, which is
    // why the height is point 0 minus point 1. For 30 x 15 pixels the quotient is 2.
    const double width = e->output[1].x - e->output[0].x, height = e->output[0].y - e->output[1].y;
    EXPECT_NEAR(width / height, 2.0, 1e-9);  // the picture's aspect
    EXPECT_EQ(e->getUiParameters()->name, wxString(path));
    EXPECT_NE(e->getUiParameters()->smallIcon, nullptr);
    auto rendered = e->getRenderedImage();
    ASSERT_TRUE(rendered && rendered->IsOk());
    // The rendering has whole pixels, the computed size usually has not, so one pixel of
    // difference is allowed.
    EXPECT_NEAR(rendered->GetWidth(), width * e->pixelsPerMm, 1.0);
    EXPECT_NEAR(rendered->GetHeight(), height * e->pixelsPerMm, 1.0);
    // The bitmap without a picture counts as well; both creates added a child to the root.
    EXPECT_EQ(root()->children.size(), 2u);
}

TEST_F(EngineKindsTest, FlagTextsSetAndClearTheImageFlags) {
    struct row {
        std::vector<std::pair<const char *, const char *>> keys;
        uint32_t flags;
    };
    // A new bitmap starts at 0x3. Mode texts replace the mode: "bw" turns 0x3 into 0x2, and
    // "mark_bidir" adds 0x10, giving 0x12. The other texts add or remove their own bit and leave
    // the mode: the three in the fourth row add 0x160 to 0x3. Resetting a mode or naming an
    // unknown text changes nothing and is still answered with RUVO_OK.
    const row rows[] = {
        {{{"Flags", "ditherFS"}}, 0x1},
        {{{"Flags", "mark_inverted"}, {"ResetFlags", "mark_inverted"}}, 0x3},
        {{{"Flags", "bw"}, {"Flags", "mark_bidir"}}, 0x12},
        {{{"Flags", "mark_fromlastline"}, {"Flags", "mark_wo_lineincr"}, {"Flags", "aspect_fixed_x"}}, 0x163},
        {{{"Flags", "aspect_fixed_y"}, {"Flags", "greyscale"}}, 0x203},
        {{{"ResetFlags", "bw"}, {"Flags", "sepia"}, {"ResetFlags", "sepia"}}, 0x3},  // ignored silently
    };
    for (const row &r : rows) {
        // Up to three pairs; unused ones are the kind's own tag, which changes nothing.
        std::pair<const char *, const char *> k[3] = {
            {"ScannerBitmap", ""}, {"ScannerBitmap", ""}, {"ScannerBitmap", ""}};
        for (size_t i = 0; i < r.keys.size(); ++i) k[i] = r.keys[i];
        unsigned uid = 0;
        // The number of variable arguments is fixed when compiling, so every row passes three
        // pairs. A row's own pairs come first and in order, which matters where a flag is set and
        // then reset.
        ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, k[0].first, k[0].second, k[1].first, k[1].second,
                                      k[2].first, k[2].second, nullptr),
                  RUVO_OK);
        EXPECT_EQ(bitmap(uid)->imageFlags, r.flags) << r.keys[0].second;
    }
}

TEST_F(EngineKindsTest, ColourValuesTakeTheirLowByteAndTheBlockRoundTrips) {
    unsigned uid = 0;
    // Each value is cut to its low byte and then read by the field's own sign: -1 becomes 255 in
    // the unsigned red factor, -20 stays -20 in the signed brightness, 0x17F leaves 0x7F, which is
    // 127, and 265 leaves 9. None of them is refused or clamped.
    ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "Brightness", -20, "Contrast", 300, "Gamma", 0x17F, "R", -1,
                                  "G", 7, "B", 256 + 9, nullptr),
              RUVO_OK);
    entityScannerBitmap *e = bitmap(uid);
    EXPECT_EQ(e->brightness, -20);
    EXPECT_EQ(e->contrast, 44);  // 300 & 0xFF
    EXPECT_EQ(e->gamma, 127);
    EXPECT_EQ(e->redFactor, 255);
    EXPECT_EQ(e->greenFactor, 7);
    EXPECT_EQ(e->blueFactor, 9);

    // A block with flags 0x12: black and white, bidirectional.
    uint8_t block[32] = {};
    // Offsets the checks below rely on: flags at 12, brightness at 16, red factor at 18, gamma at
    // 21. The flags are copied as bytes, in the machine's own order.
    const uint32_t flags = 0x12;
    std::memcpy(block + 12, &flags, 4);
    block[16] = uint8_t(-5);
    block[18] = 200;
    block[21] = uint8_t(-100);
    unsigned modified = 0;
    // The length has to be in the list with the block; a block without it is refused, as the next
    // test shows.
    ASSERT_EQ(skrv_modify_element(int(uid), &modified, "RawStructLen", 32, "RawStruct", block, nullptr), RUVO_OK);
    EXPECT_EQ(modified, uid);
    EXPECT_EQ(e->imageFlags, 0x12u);
    EXPECT_EQ(e->imageFlags & ENTITY_IMAGE_MODE_MASK, uint32_t(ENTITY_IMAGE_MODE_BLACK_WHITE));
    EXPECT_EQ(e->brightness, -5);
    // The contrast was 44 before. The block leaves it zero, so this shows that a block replaces
    // fields and does not skip the empty ones.
    EXPECT_EQ(e->contrast, 0);
    EXPECT_EQ(e->redFactor, 200);
    EXPECT_EQ(e->gamma, -100);

    int count = 5, length = 0, untouched = 1234;
    uint8_t back[32];
    // The filler differs from the zeros in the block, so a byte that the call failed to write
    // would show in the comparison.
    std::memset(back, 0xAA, sizeof(back));
    ASSERT_EQ(skrv_get_element_value(int(uid), &count, "RawStructLen", &length, "Brightness", &untouched, "RawStruct",
                                     back, nullptr),
              RUVO_OK);
    // A successful get sets the count to 0; the 5 it started with shows that it is really written.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(untouched, -5);  // read back as the key set it
    EXPECT_EQ(std::memcmp(back, block, 32), 0);
}

TEST_F(EngineKindsTest, BadKeysAnswer16AndCreateNothing) {
    uint8_t block[32] = {};
    // Starts at a value other than 0, so the check after the failed creates proves that they reset
    // it.
    unsigned uid = 99;
    EXPECT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "RawStruct", block, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "RawStructLen", 31, "RawStruct", block, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    // "X" is a valid key and is read before the unknown "Width", yet no element with that position
    // is left behind: a create succeeds whole or adds nothing.
    EXPECT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "X", 5, "Width", 10, nullptr), RUVO_ERROR_INVALID_INPUT);
    // Kind names are compared with their case.
    EXPECT_EQ(skrv_create_element(&uid, "scannerbitmap", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(uid, 0u);
    EXPECT_TRUE(root()->children.empty());

    // The kind's own name is a tag that takes its value slot along.
    ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "ScannerBitmap", "X", "Brightness", 3, nullptr), RUVO_OK);
    EXPECT_EQ(bitmap(uid)->brightness, 3);

    // A coloured scanner bitmap is not this kind; slice and split groups are not created by keys.
    auto *coloured = new entityColourScannerBitmap(nullptr, project, root());
    root()->addChild(coloured, nullptr, false, false);
    unsigned count = 7;
    EXPECT_EQ(skrv_modify_element(int(coloured->uid), &count, "Brightness", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(coloured->brightness, 0);
    EXPECT_EQ(skrv_create_element(&uid, "SliceGroup", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_create_element(&uid, "SplitGroup", 0, nullptr), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(EngineKindsTest, AModifyPlacesTheBitmapWhereItsKeysSay) {
    const std::string path = picture("first.png", 20, 10);
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "ImgPath", path.c_str(), "X", 1000, "Y", 2000, nullptr),
              RUVO_OK);
    entityScannerBitmap *e = bitmap(uid);
    // A copy, since the output is computed anew further down and the old place is needed for
    // comparison.
    const drvx_point before = e->output[0];

    // Without position keys it stays where it is.
    unsigned count = 0;
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "Brightness", 10, nullptr), RUVO_OK);
    // The output points are computed again before they are read, so the checks see the result of
    // the modify and not the points from before it.
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(e->output[0].x, before.x, 1e-9);
    EXPECT_NEAR(e->output[0].y, before.y, 1e-9);
    EXPECT_EQ(e->brightness, 10);

    // A position is where the first output point goes, not a shift.
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "X", -3000, nullptr), RUVO_OK);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(e->output[0].x, -3.0, 1e-9);
    EXPECT_NEAR(e->output[0].y, 2.0, 1e-9);

    // A new picture keeps the place and takes the new picture's aspect.
    const std::string tall = picture("tall.png", 10, 40);
    ASSERT_EQ(skrv_modify_element(int(uid), &count, "ImgPath", tall.c_str(), nullptr), RUVO_OK);
    EXPECT_EQ(count, uid);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(e->output[0].x, -3.0, 1e-9);
    EXPECT_NEAR(e->output[0].y, 2.0, 1e-9);
    // Height over width: 40 / 10 is 4, where the first picture gave 10 / 20, or 0.5.
    EXPECT_NEAR((e->output[0].y - e->output[1].y) / (e->output[1].x - e->output[0].x), 4.0, 1e-9);
    EXPECT_EQ(e->getPictureSize(), wxSize(10, 40));
}

// A FIFO is no picture file: the create answers at once instead of
// waiting for a writer.
TEST_F(EngineKindsTest, APictureFifoIsNotOpened) {
    unsigned uid = 5;
    // The create runs inside the callback, with the path of the FIFO; the uid is captured by
    // reference so that it can be checked afterwards.
    const int rc = modeltest::readFromFifo((folder / "fifo.png").string(), [&uid](const std::string &path) {
        return skrv_create_element(&uid, "ScannerBitmap", 0, "ImgPath", path.c_str(), nullptr);
    });
    EXPECT_EQ(rc, RUVO_ERROR_OPEN_FILE);
    EXPECT_EQ(uid, 0u);
    EXPECT_TRUE(root()->children.empty());
}

TEST_F(EngineKindsTest, PictureFilesThatCannotBeReadAnswerACodeAndChangeNothing) {
    const std::string good = picture("good.png", 16, 8);
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cuts below take up to 33 bytes from the front, so a shorter file would put them past the
    // end.
    ASSERT_GT(png.size(), 40u);

    // A PNG header that claims 100000 x 100000 pixels.
    std::vector<uint8_t> huge(png.begin(), png.begin() + 33);
    ruvo_util_put_be32(&huge[16], 100000);
    ruvo_util_put_be32(&huge[20], 100000);
    // A JPEG start without any frame, and a BMP with a negative width.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF};
    // 54 bytes are the 14-byte file header and the 40-byte info header. Four 0xFF bytes at offset
    // 18 make the width -1; the 1 at offset 22 is the height.
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;
    std::memset(&bmp[18], 0xFF, 4);
    bmp[22] = 1;

    struct row {
        std::string path;
        int rc;
    };
    // The expected code tells how far reading got: a path that is no readable file cannot be
    // opened, a start without a usable header is an unknown format, a recognised picture that
    // fails to decode is a conversion error. So the PNG cut in half and the one cut at 20 bytes,
    // inside its size fields, differ. The modify below uses row 3, so new rows belong after it.
    const row rows[] = {
        {(folder / "missing.png").string(), RUVO_ERROR_OPEN_FILE},
        {file("truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)), RUVO_ERROR_CONVERSION},
        {file("header_only.png", std::vector<uint8_t>(png.begin(), png.begin() + 20)), RUVO_ERROR_UNKNOWN_FORMAT},
        {file("garbage.png", std::vector<uint8_t>(300, 0x5A)), RUVO_ERROR_UNKNOWN_FORMAT},
        {file("empty.png", {}), RUVO_ERROR_UNKNOWN_FORMAT},
        {file("huge.png", huge), RUVO_ERROR_OUT_OF_RANGE},
        {file("frameless.jpg", jpeg), RUVO_ERROR_UNKNOWN_FORMAT},
        {file("negative.bmp", bmp), RUVO_ERROR_CONVERSION},
        // A PNM cut right behind its sample maximum, with a carriage return
        // before it: once a division by zero that ended the host process.
        {file("cut.pnm", base64("UDYKIyA4Mwo2IDgzDTY=")), RUVO_ERROR_CONVERSION},
        // A TIFF naming its width twice: the larger one is never checked.
        {file("twice.tif", tiffNamingWidthTwice()), RUVO_ERROR_UNKNOWN_FORMAT},
        {folder.string(), RUVO_ERROR_OPEN_FILE},
    };
    for (const row &r : rows) {
        unsigned uid = 5;
        EXPECT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "ImgPath", r.path.c_str(), nullptr), r.rc) << r.path;
        EXPECT_EQ(uid, 0u) << r.path;
    }
    EXPECT_TRUE(root()->children.empty());

    // On modify the old picture stays; only its rendering was let go.
    unsigned uid = 0;
    ASSERT_EQ(skrv_create_element(&uid, "ScannerBitmap", 0, "ImgPath", good.c_str(), nullptr), RUVO_OK);
    unsigned count = 3;
    // "Brightness" stands before the bad picture and is valid, but it must not stick: for this
    // kind a failed modify leaves the settings as they were.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "Brightness", 9, "ImgPath", rows[3].path.c_str(), nullptr),
              RUVO_ERROR_UNKNOWN_FORMAT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(bitmap(uid)->getPictureSize(), wxSize(16, 8));
    EXPECT_EQ(bitmap(uid)->brightness, 0);
}

TEST_F(EngineKindsTest, SliceGroupParametersAreReplacedAndReadWhole) {
    // Built by hand and added to the tree, because a create by keys refuses this kind.
    auto *group = new entitySliceGroup(nullptr, project, root());
    root()->addChild(group, nullptr, false, false);
    std::vector<uint8_t> params(SLICE_GROUP_PARAMS_SIZE);
    // The bytes wrap at 256 (index 37 gives 259, stored as 3) and repeat only after 256 bytes, so
    // a block copied with a small offset would not compare equal.
    for (size_t i = 0; i < params.size(); ++i) params[i] = uint8_t(i * 7);

    // The tag takes one slot: "RawStructLen" follows it directly.
    unsigned count = 0;
    // Unlike the scanner bitmap's tag in a create, this one has no value behind it; a dummy value
    // here would be taken for a key.
    ASSERT_EQ(skrv_modify_element(int(group->uid), &count, "SliceGroup", "RawStructLen", 2256, "RawStruct",
                                  params.data(), nullptr),
              RUVO_OK);
    EXPECT_EQ(count, group->uid);
    EXPECT_EQ(std::memcmp(&group->params, params.data(), params.size()), 0);

    int length = 0;
    int getCount = 9;
    std::vector<uint8_t> back(SLICE_GROUP_PARAMS_SIZE, 0);
    ASSERT_EQ(skrv_get_element_value(int(group->uid), &getCount, "SliceGroup", "RawStructLen", &length, "RawStruct",
                                     back.data(), nullptr),
              RUVO_OK);
    EXPECT_EQ(length, 2256);
    EXPECT_EQ(back, params);

    // Differs from the stored pattern, so even a partial copy by one of the two refused calls, one
    // byte short and without a length, would be seen below.
    std::vector<uint8_t> other(SLICE_GROUP_PARAMS_SIZE, 1);
    EXPECT_EQ(skrv_modify_element(int(group->uid), &count, "RawStructLen", 2255, "RawStruct", other.data(), nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(skrv_modify_element(int(group->uid), &count, "RawStruct", other.data(), nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::memcmp(&group->params, params.data(), params.size()), 0);
}

TEST_F(EngineKindsTest, SplitGroupFieldsRecordAndRebuild) {
    // The counting class stands in for the plain split group; the keys work on it just the same.
    auto *group = new countingSplitGroup(nullptr, project, root(), false);
    root()->addChild(group, nullptr, false, false);
    group->addChild(rectangle(group, 0, 0, 30, 20), nullptr, false, false);
    const int uid = int(group->uid);

    // Fields go straight into the record; no rebuild.
    unsigned count = 0;
    // The numbers are stored as given, without the division by 1000 that positions of a bitmap go
    // through.
    ASSERT_EQ(skrv_modify_element(uid, &count, "SplitMode", 2, "Diameter", 40000, "Angle", 90000, "MotionSpd", 5000,
                                  "Overlap", 100, nullptr),
              RUVO_OK);
    EXPECT_EQ(count, group->uid);
    EXPECT_EQ(group->params.splitMode, 2);
    EXPECT_EQ(group->params.ringDiameter, 40000);
    EXPECT_EQ(group->params.splitAngle, 90000);
    EXPECT_EQ(group->params.motionSpeed, 5000);
    EXPECT_EQ(group->params.overlap, 100);
    EXPECT_EQ(group->rebuilds, 0);

    // The whole record travels big-endian.
    int mode = 0, diameter = 0, length = 0;
    int getCount = 0;
    uint8_t copy[SPLIT_GROUP_PARAMS_SIZE];
    // The tag in the middle takes one slot in a get as well, so "Diameter" directly behind it is
    // still read as a key.
    ASSERT_EQ(skrv_get_element_value(uid, &getCount, "SplitMode", &mode, "SplitGroup", "Diameter", &diameter,
                                     "RawStructLen", &length, "RawStruct", copy, nullptr),
              RUVO_OK);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(diameter, 40000);
    EXPECT_EQ(length, 60);
    // Offsets in the record: ring diameter at 8, motion speed at 24, the axisY byte at 41. No key
    // has set axisY, so its 1 is what the group started with.
    EXPECT_EQ(ruvo_util_get_be32(copy + 8), 40000u);
    EXPECT_EQ(ruvo_util_get_be32(copy + 24), 5000u);
    EXPECT_EQ(copy[41], 1);  // axisY

    // Starting from the current record keeps the fields not named here valid. The reserved field
    // gets a value with four different bytes, so a lost or wrongly ordered byte would show after
    // the round trip.
    splitGroupParams wanted = group->params;
    wanted.splitMode = SPLIT_MODE_GRID;
    wanted.splitDistanceX = 7000;
    wanted.reserved56 = 0x01020304;
    uint8_t record[SPLIT_GROUP_PARAMS_SIZE];
    encodeSplitRaw(wanted, record);
    // A wrong length: 16 and the record stays.
    EXPECT_EQ(skrv_modify_element(uid, &count, "RawStructLen", 59, "RawStruct", record, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(group->params.splitMode, 2);
    // A whole record is applied only when the whole list is accepted; the
    // field written before the bad key stays.
    EXPECT_EQ(
        skrv_modify_element(uid, &count, "Overlap", 7, "RawStructLen", 60, "RawStruct", record, "Spin", 1, nullptr),
        RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(group->params.overlap, 7);
    EXPECT_EQ(group->params.splitMode, 2);
    EXPECT_EQ(group->rebuilds, 0);

    ASSERT_EQ(skrv_modify_element(uid, &count, "RawStructLen", 60, "RawStruct", record, nullptr), RUVO_OK);
    EXPECT_EQ(group->params.splitMode, SPLIT_MODE_GRID);
    EXPECT_EQ(group->params.splitDistanceX, 7000);
    EXPECT_EQ(group->params.reserved56, 0x01020304);
    // One accepted record causes exactly one rebuild, which cuts the group's content into parts: a
    // width of 30 needs five columns of 7, since four cover only 28.
    EXPECT_EQ(group->rebuilds, 1);
    // The grid is cut: 5 columns of 7 mm, one row of 24 mm.
    EXPECT_EQ(group->parts.size(), 5u);
    EXPECT_EQ(group->parent, root());

    // Lengths the layout divides by must be positive, by field or record.
    for (const char *key : {"Diameter", "Angle"}) {
        EXPECT_EQ(skrv_modify_element(uid, &count, key, 0, nullptr), RUVO_ERROR_INVALID_INPUT) << key;
        EXPECT_EQ(skrv_modify_element(uid, &count, key, -5, nullptr), RUVO_ERROR_INVALID_INPUT) << key;
    }
    // Only one length is wrong, yet the record is refused as a whole and no rebuild follows, so
    // the earlier grid stays.
    splitGroupParams zero = wanted;
    zero.splitDistanceY = 0;
    uint8_t bad[SPLIT_GROUP_PARAMS_SIZE];
    encodeSplitRaw(zero, bad);
    EXPECT_EQ(skrv_modify_element(uid, &count, "RawStructLen", 60, "RawStruct", bad, nullptr),
              RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(group->params.splitDistanceY, wanted.splitDistanceY);
    EXPECT_EQ(group->params.ringDiameter, 40000);
    EXPECT_EQ(group->rebuilds, 1);

    // A split group inside another group stays that group's child.
    auto *outer = new entityGroup(nullptr, project, root(), false);
    root()->addChild(outer, nullptr, false, false);
    auto *nested = new countingSplitGroup(nullptr, project, outer, false);
    outer->addChild(nested, nullptr, false, false);
    // Applying the record rebuilds the nested group too, though it has no content; the rebuild
    // must not move it up to the root.
    ASSERT_EQ(skrv_modify_element(int(nested->uid), &count, "RawStructLen", 60, "RawStruct", record, nullptr), RUVO_OK);
    EXPECT_EQ(nested->rebuilds, 1);
    EXPECT_EQ(nested->parent, outer);
}

TEST_F(EngineKindsTest, AnEmptyPrimaryElementIgnoresTheRestOfItsList) {
    unsigned uid = 0;
    // For the other kinds an unknown key such as "Nonsense" makes the create fail; here whatever
    // follows the kind is accepted and has no effect.
    ASSERT_EQ(skrv_create_element(&uid, "PriEmpty", 0, "X", 5, "Nonsense", "y", nullptr), RUVO_OK);
    entityBase *e = element(uid);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, ENTITY_TYPE_PRIMARY);
    EXPECT_EQ(e->library, nullptr);
    EXPECT_EQ(e->parent, root());
    ASSERT_NE(e->getUiParameters(), nullptr);
    EXPECT_TRUE(e->getUiParameters()->owned);
    EXPECT_EQ(e->geometry, nullptr);
    // It is not a kind that modify or get knows.
    unsigned count = 0;
    // Even "X", which the create let pass, is refused here.
    EXPECT_EQ(skrv_modify_element(int(uid), &count, "X", 1, nullptr), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
