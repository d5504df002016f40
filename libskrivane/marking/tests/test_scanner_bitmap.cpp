// Scanner bitmaps: the parts of the image each head marks, the masks of
// later heads, the position record and the grey bytes, and the blocks a
// run with simulated heads receives.
#include <array>

#include "elements/entityScannerBitmap.h"
#include "marking/scannerBitmap.h"
#include "markingTestEnv.h"
#include "model/entityGroup.h"
#include "model/entityPrimary.h"
#include "model/penData.h"
#include "ruvo_device.h"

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

class ScannerBitmapRunTest : public engineTest {};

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
    penData *pen = engine->headPen(0, 0);
    ASSERT_NE(pen, nullptr);
    pen->power = 50;
    auto *bitmap = new entityScannerBitmap(nullptr, project, project->rootGroup);
    bitmap->record.pens[0] = 0;
    project->rootGroup->addChild(bitmap, nullptr, false, false);
    bitmap->cornerTopLeft = drvx_point{0, 10, 0, 0};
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

}  // namespace
