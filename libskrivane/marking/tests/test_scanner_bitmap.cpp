// Scanner bitmaps: the parts of the image each head marks, the masks of
// later heads, the position record and the grey bytes, and the blocks a
// run with simulated heads receives.
#include <wx/image.h>

#include <array>
#include <mutex>

#include "drvx/drvx_matrix.h"
#include "elements/entityScannerBitmap.h"
#include "marking/scannerBitmap.h"
#include "markingTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "ruvo_device.h"
#include "model/engine_init_data.h"

namespace {

using markingtest::engineTest;
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_bitmap"));

// A 20 x 10 mm image at 1 pixel per mm whose top-left corner is (0, 10).
struct testImage {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(20 * 10 * 3, 200);
    scannerBitmapImage image() const {
        scannerBitmapImage i;
        i.width = 20;
        i.height = 10;
        i.rgb = rgb.data();
        i.resolution = 1.0;
        i.left = 0.0;
        i.top = 10.0;
        return i;
    }
};

TEST(ScannerBitmapPlan, OneHeadTakesTheWholeImage) {
    testImage t;
    bool served[2] = {false, true};
    scannerBitmapArea areas[2] = {{0, 10000, 5000, 5000}, {0, 10000, 5000, 5000}};
    auto parts = planScannerBitmap(t.image(), served, areas, 2);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].head, 1);
    EXPECT_EQ(parts[0].width, 20);
    EXPECT_EQ(parts[0].height, 10);
    EXPECT_FALSE(parts[0].hasMask);
}

TEST(ScannerBitmapPlan, AHeadCoveredCompletelyByAnEarlierOneIsSkipped) {
    testImage t;
    bool served[2] = {true, true};
    scannerBitmapArea areas[2] = {{-5000, 20000, 40000, 40000}, {0, 10000, 10000, 10000}};
    auto parts = planScannerBitmap(t.image(), served, areas, 2);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].head, 0);
    EXPECT_EQ(parts[0].left, 0);
    EXPECT_EQ(parts[0].width, 20);
}

TEST(ScannerBitmapPlan, ASecondHeadGetsItsPartAndOnlyThePixelsLeftOver) {
    testImage t;
    bool served[2] = {true, true};
    // Head 0 covers x 0..12 mm, head 1 x 8..28 mm: the overlap 8..12 is head 0's.
    scannerBitmapArea areas[2] = {{0, 10000, 12000, 10000}, {8000, 10000, 20000, 10000}};
    auto parts = planScannerBitmap(t.image(), served, areas, 2);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].left, 0);
    EXPECT_EQ(parts[0].width, 12);
    EXPECT_EQ(parts[1].left, 8);
    EXPECT_EQ(parts[1].width, 12);  // clipped to the image's 20 pixels
    ASSERT_TRUE(parts[1].hasMask);
    ASSERT_EQ(parts[1].mask.size(), 2u * 10u);
    // Row 0: four pixels already marked (bits 0), then eight to mark.
    EXPECT_EQ(parts[1].mask[0], 0x0F);
    EXPECT_EQ(parts[1].mask[1], 0xF0);
    int ones = 0;
    for (uint8_t b : parts[1].mask)
        for (int k = 0; k < 8; ++k) ones += (b >> k) & 1;
    EXPECT_EQ(ones, 8 * 10);  // area: the part not covered by head 0
}

TEST(ScannerBitmapPlan, CorruptSizesSendNothing) {
    testImage t;
    scannerBitmapImage i = t.image();
    bool served[1] = {true};
    scannerBitmapArea areas[1] = {{0, 0, 1, 1}};
    i.width = -1;
    EXPECT_TRUE(planScannerBitmap(i, served, areas, 1).empty());
    i.width = 1 << 20;
    i.height = 1 << 20;
    EXPECT_TRUE(planScannerBitmap(i, served, areas, 1).empty());
}

TEST(ScannerBitmapBlocks, PositionStartsAtTheAreaAndGreyFollowsFlagsAndCurve) {
    testImage t;
    scannerBitmapImage i = t.image();
    i.left = -3.0;  // starts left of the area
    i.flags = 0x82;
    ruvoBinHead *pos = createBitmapPosBlock(i, scannerBitmapArea{0, 8000, 10000, 10000}, 25);
    ASSERT_NE(pos, nullptr);
    const uint8_t *d = RUVO_BIN_DATA(pos);
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d)), 0);         // the area's left edge
    EXPECT_EQ(int32_t(ruvo_util_get_be32(d + 4)), 8000);  // not above the area's top
    EXPECT_EQ(ruvo_util_get_be32(d + 12), 25u);
    EXPECT_EQ(ruvo_util_get_be32(d + 16), 25u);
    EXPECT_EQ(ruvo_util_get_be32(d + 24), 0x82u);
    ruvo_util_release_bin_data(pos);

    penData pen{};
    const uint16_t curve[7] = {0, 425, 850, 1275, 1700, 2125, 2550};
    for (int k = 0; k < 7; ++k) pen.greyCurve[k] = uint16_t(curve[k] / 2);  // a half-strength curve
    EXPECT_EQ(scannerBitmapGrey(200, 0, &pen), 200);
    EXPECT_EQ(scannerBitmapGrey(200, 0x80, &pen), 55);
    EXPECT_EQ(scannerBitmapGrey(200, 0x82, &pen), 55);  // the pen does not use its curve
    pen.flags = 0x100;
    EXPECT_EQ(scannerBitmapGrey(200, 0x82, &pen), 27);  // the curve at 255 - 200 = 55
    EXPECT_EQ(scannerBitmapGrey(200, 0x80, &pen), 55);  // element does not ask for the curve
}

class ScannerBitmapRunTest : public engineTest {
  protected:
    // A scanner bitmap at (0, 10) in the root group, on head 0's first pen
    // with power; null when the devices give no pen.
    entityScannerBitmap *addPoweredBitmap() {
        penData *pen = engine->headPen(0, 0);
        if (!pen) return nullptr;
        pen->power = 50;
        auto *bitmap = new entityScannerBitmap(nullptr, project, project->rootGroup);
        bitmap->record.pens[0] = 0;
        project->rootGroup->addChild(bitmap, nullptr, false, false);
        bitmap->cornerTopLeft = drvx_point{0, 10, 0, 0};
        return bitmap;
    }
};

TEST_F(ScannerBitmapRunTest, TwoHeadsOverCompletelyTheSameAreaSendToTheFirstOnly) {
    resetProjectData(project, false, &init);
    head(0);
    head(1);
    for (int h = 0; h < 2; ++h) {
        project->settings.fieldOffsetX[h] = -50000;
        project->settings.fieldOffsetY[h] = 50000;
        project->settings.fieldSizeX[h] = 100000;
        project->settings.fieldSizeY[h] = 100000;
    }
    ASSERT_TRUE(open());
    ASSERT_GT(project->cardState[0], 0);
    ASSERT_GT(project->cardState[1], 0);
    entityPrimary element(nullptr, project, nullptr);
    element.record.pens[0] = 0;
    penData *pen = engine->headPen(0, 0);
    ASSERT_NE(pen, nullptr);
    pen->power = 50;
    testImage t;
    ASSERT_EQ(engine->sendScannerBitmap(project, &element, t.image()), RUVO_OK);
    std::vector<int> head0, head1;
    for (const auto &l : logOf("scanner", "block")) (l.id() == 10 ? head0 : head1).push_back(l.sub());
    const std::vector<int> expected = {RUVO_BIN_SUBTYPE_STRUCT_CTRL, RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS, 17};
    EXPECT_EQ(head0, expected);
    EXPECT_TRUE(head1.empty());

    pen->power = 0;  // a pen without power sends nothing
    const size_t before = logOf("scanner", "block").size();
    ASSERT_EQ(engine->sendScannerBitmap(project, &element, t.image()), RUVO_OK);
    EXPECT_EQ(logOf("scanner", "block").size(), before);
}

testImage g_image;
bool fakeRendered(entityBase *, scannerBitmapImage *image) {
    *image = g_image.image();
    return true;
}

TEST_F(ScannerBitmapRunTest, TheWalkSendsABitmapItsRenderingProvides) {
    resetProjectData(project, false, &init);
    head(0);
    ASSERT_TRUE(open());
    entityScannerBitmap *bitmap = addPoweredBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Without a rendering nothing goes out and the answer is 16.
    scannerBitmapCalls = scannerBitmapServices{};
    EXPECT_EQ(engine->sendScannerBitmap(project, bitmap), RUVO_ERROR_INVALID_INPUT);
    scannerBitmapCalls.renderedImage = fakeRendered;
    ASSERT_EQ(engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                          false, false),
              RUVO_OK);
    scannerBitmapCalls = scannerBitmapServices{};
    std::vector<int> subs;
    for (const auto &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS || (l.field("type") == "2" && l.sub() == 17))
            subs.push_back(l.sub());
    EXPECT_EQ(subs, (std::vector<int>{RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS, 17}));
}

// The position record under the output correction: a shift moves the
// corner; a turn carries the picture's centre round the matrix's centre with
// the vectors (the picture itself is rendered turned).
TEST_F(ScannerBitmapRunTest, TheOutputCorrectionPlacesTheBitmapWithTheVectors) {
    resetProjectData(project, false, &init);
    head(0);
    project->settings.fieldOffsetX[0] = -50000;
    project->settings.fieldOffsetY[0] = 50000;
    project->settings.fieldSizeX[0] = project->settings.fieldSizeY[0] = 100000;
    ASSERT_TRUE(open());
    entityScannerBitmap *bitmap = addPoweredBitmap();
    ASSERT_NE(bitmap, nullptr);
    bitmap->cornerBottomRight = drvx_point{20, 0, 0, 0};
    scannerBitmapCalls.renderedImage = fakeRendered;
    struct Case {
        const char *name;
        double dx, dy, turn;  // turn in degrees, counter-clockwise about (0, 0)
        int32_t x, y;         // micrometres
    } cases[] = {
        {"none", 0, 0, 0, 0, 10000},
        {"shift", 3, -2, 0, 3000, 8000},
        // The centre (10, 5) lands on (-5, 10); the 20 x 10 picture about it.
        {"quarter turn", 0, 0, 90, -15000, 15000},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard<std::mutex> lock(outMtxLock);
            drvx_matrix_release(g_outMtx);
            g_outMtx = nullptr;
            if (c.dx != 0 || c.dy != 0 || c.turn != 0) {
                ensureOutMtx();
                const drvx_vector3d origin{0, 0, 0};
                drvx_matrix_rotate(g_outMtx, &origin, 0, 0, -c.turn);
                drvx_matrix_translate(g_outMtx, c.dx, c.dy, 0);
            }
        }
        const size_t before = logOf("scanner", "block").size();
        EXPECT_EQ(engine->sendScannerBitmap(project, bitmap), RUVO_OK) << c.name;
        const auto blocks = logOf("scanner", "block");
        bool seen = false;
        for (size_t i = before; i < blocks.size(); ++i)
            if (blocks[i].sub() == RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS) {
                seen = true;
                const std::string pos = blocks[i].field("data");
                ASSERT_GE(pos.size(), 16u);
                EXPECT_EQ(int32_t(std::stoul(pos.substr(0, 8), nullptr, 16)), c.x) << c.name;
                EXPECT_EQ(int32_t(std::stoul(pos.substr(8, 8), nullptr, 16)), c.y) << c.name;
            }
        EXPECT_TRUE(seen) << c.name;
    }
    {
        std::lock_guard<std::mutex> lock(outMtxLock);
        drvx_matrix_release(g_outMtx);
        g_outMtx = nullptr;
    }
    scannerBitmapCalls = scannerBitmapServices{};
}

// The image blocks (type 2, subtype 17) the scanner received, in order.
std::vector<markingtest::simLine> greyBlocks(const std::vector<markingtest::simLine> &blocks) {
    std::vector<markingtest::simLine> out;
    for (const auto &l : blocks)
        if (l.field("type") == "2" && l.sub() == 17) out.push_back(l);
    return out;
}

// A pen of list 0 that marks, with a colour for coloured scanner bitmaps.
penData *colourPen(projectData *project, uint8_t r, uint8_t g, uint8_t b) {
    penData *pen = clonePen(*(*project->penLists[0])[0]);
    pen->power = 50;
    pen->spotSize = 1000;  // 0.1 mm: 10 pixels per mm
    pen->flags = (pen->flags & ~(PEN_FLAG_DEFAULT | PEN_FLAG_PILOT)) | PEN_FLAG_SCANNER_BITMAP_COLOUR;
    pen->afterMarkColour[0] = r;
    pen->afterMarkColour[1] = g;
    pen->afterMarkColour[2] = b;
    project->penLists[0]->push_back(pen);
    return pen;
}

TEST_F(ScannerBitmapRunTest, AColouredBitmapSendsOneBitmapPerPenColourAndTheWalkGoesOn) {
    resetProjectData(project, false, &init);
    head(0);
    ASSERT_TRUE(open());
    const size_t firstColour = project->penLists[0]->size();
    colourPen(project, 255, 0, 0);
    colourPen(project, 0, 255, 0);
    colourPen(project, 0, 0, 255);

    // Three stripes of 4 x 3 pixels: red, green, blue, at 10 pixels per mm.
    auto *picture = new wxImage(12, 3);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 3; ++y) picture->SetRGB(x, y, x < 4 ? 255 : 0, x >= 4 && x < 8 ? 255 : 0, x >= 8 ? 255 : 0);
    auto *bitmap = new entityColourScannerBitmap(nullptr, project, project->rootGroup);
    bitmap->record.pens[0] = uint16_t(firstColour);
    bitmap->pixelsPerMm = 10.0;
    ASSERT_EQ(bitmap->setImage(picture, false), RUVO_OK);
    project->rootGroup->addChild(bitmap, nullptr, false, false);
    ASSERT_EQ(bitmap->updateRendering(false, true), RUVO_OK);
    markingtest::addPrimary(project, project->rootGroup, {{{0, 0}, {5, 5}}});

    ASSERT_EQ(engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                          false, false),
              RUVO_OK);
    const auto blocks = logOf("scanner", "block");
    const auto grey = greyBlocks(blocks);
    ASSERT_EQ(grey.size(), 3u);
    for (const auto &g : grey) {
        EXPECT_EQ(g.field("p1"), "12");
        EXPECT_EQ(g.field("p2"), "3");
    }
    // Each layer is its own scanner bitmap: four pixels of each stripe.
    for (uint32_t i = 0; i < 3; ++i) {
        entityScannerBitmap *layer = bitmap->getPenLayer(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->record.pens[0], firstColour + i);
        auto mask = layer->getRenderedImage();
        ASSERT_TRUE(mask);
        int marked = 0;
        for (int x = 0; x < 12; ++x) marked += mask->GetRed(x, 1) == 255 ? 1 : 0;
        EXPECT_EQ(marked, 4);
        EXPECT_EQ(mask->GetRed(int(4 * i), 0), 255);
    }
    EXPECT_EQ(bitmap->getPenLayer(3), nullptr);
    // The line after the bitmap went out after the last bitmap.
    size_t lastGrey = 0, lastVector = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].field("type") == "2") lastGrey = i;
        if (blocks[i].sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL && std::atoi(blocks[i].field("count").c_str()) > 0)
            lastVector = i;
    }
    EXPECT_GT(lastVector, lastGrey);
}

}  // namespace
