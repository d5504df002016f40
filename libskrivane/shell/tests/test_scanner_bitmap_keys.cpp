// A scanner bitmap made through the key/value interface and marked from its
// picture into the simulated scanner.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "elements/entityImage.h"
#include "elements/entityScannerBitmap.h"
#include "markingTestEnv.h"
#include "model/elements/entityGroup.h"
#include "model/engine_init_data.h"
#include "model/penData.h"
#include "ruvo_device.h"
#include "skrivane.h"

namespace {

using markingtest::engineTest;
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_bitmap_keys"));

class ScannerBitmapKeysTest : public engineTest {};

// The image blocks (type 2, subtype 17) the scanner received, in order.
std::vector<markingtest::simLine> greyBlocks(const std::vector<markingtest::simLine> &blocks) {
    std::vector<markingtest::simLine> out;
    for (const auto &l : blocks)
        if (l.field("type") == "2" && l.sub() == 17) out.push_back(l);
    return out;
}

TEST_F(ScannerBitmapKeysTest, AScannerBitmapMadeByKeysIsMarkedFromItsPicture) {
    resetProjectData(project, false, &init);
    head(0);
    project->settings.fieldOffsetX[0] = -50000;
    project->settings.fieldOffsetY[0] = 50000;
    project->settings.fieldSizeX[0] = project->settings.fieldSizeY[0] = 100000;
    ASSERT_TRUE(open());
    projectDataPtr = project;
    engineInitPtr = &init;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage picture(60, 30);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 30; ++y) picture.SetRGB(x, y, uint8_t(x * 4), 0, 0);
    const std::string path = (simDir / "picture.png").string();
    ASSERT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));
    const int pen = getDefaultPenIndex(project);
    penData *pen0 = engine->headPen(0, pen);
    ASSERT_NE(pen0, nullptr);
    pen0->power = 50;
    pen0->spotSize = 2500;  // 0.25 mm: 4 pixels per mm, the picture's own 30 px/mm scaled down

    unsigned uid = 0;
    const int created = skrv_create_element(&uid, "ScannerBitmap", 0, "ImgPath", path.c_str(), "Flags", "mark_inverted",
                                            "X", 2000, "Y", -1000, nullptr);
    projectDataPtr = nullptr;
    engineInitPtr = nullptr;
    ASSERT_EQ(created, RUVO_OK);
    auto *bitmap = dynamic_cast<entityScannerBitmap *>(project->rootGroup->findByUid(uid, false));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_DOUBLE_EQ(bitmap->pixelsPerMm, 4.0);

    ASSERT_EQ(engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                          false, false),
              RUVO_OK);
    const auto blocks = logOf("scanner", "block");
    const auto grey = greyBlocks(blocks);
    ASSERT_EQ(grey.size(), 1u);
    // 60 x 30 pixels at 30 px/mm are 2 x 1 mm: 8 x 4 pixels at 4 px/mm.
    EXPECT_EQ(grey[0].field("p1"), "8");
    EXPECT_EQ(grey[0].field("p2"), "4");
    EXPECT_EQ(grey[0].field("size"), "32");
    EXPECT_NEAR(bitmap->cornerTopLeft.x, 2.0, 1e-9);
    EXPECT_NEAR(bitmap->cornerTopLeft.y, -1.0, 1e-9);
    EXPECT_EQ(bitmap->imageFlags, uint32_t(ENTITY_IMAGE_MODE_GREYSCALE | ENTITY_IMAGE_FLAG_INVERT));
    // Inverted: the picture's red rises to the right, so the grey falls.
    const std::string data = grey[0].field("data");
    ASSERT_EQ(data.size(), 64u);
    const auto byteAt = [&](int x, int y) { return std::stoi(data.substr(size_t(y * 8 + x) * 2, 2), nullptr, 16); };
    for (int y = 0; y < 4; ++y) {
        EXPECT_GT(byteAt(0, y), 200);
        EXPECT_LT(byteAt(7, y), 80);
        for (int x = 1; x < 8; ++x) EXPECT_LE(byteAt(x, y), byteAt(x - 1, y));
    }
    // The position block starts the bitmap at its top-left corner, in micrometres.
    for (const auto &l : blocks)
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_BITMAPPOS) {
            const std::string pos = l.field("data");
            ASSERT_GE(pos.size(), 16u);
            EXPECT_EQ(int32_t(std::stoul(pos.substr(0, 8), nullptr, 16)), 2000);
            EXPECT_EQ(int32_t(std::stoul(pos.substr(8, 8), nullptr, 16)), -1000);
        }
}

}  // namespace
