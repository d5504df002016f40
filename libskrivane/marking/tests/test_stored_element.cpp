// Stored elements: the name and its CRC, and the blocks a contour element
// with a hatch sends to a simulated head.
#include "drvx/drvx_geom_array.h"
#include "marking/storedElement.h"
#include "markingTestEnv.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/penData.h"
#include "ruvo_device.h"
#include "ruvo_util.h"

namespace {

using markingtest::engineTest;
const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_stored"));

TEST(StoredElementRecord, NameCrcAndScale) {
    EXPECT_EQ(storedElementName("Part", false), "Part");
    EXPECT_EQ(storedElementName("Part", true), "Part_e");
    EXPECT_EQ(storedElementName(wxString('x', 400), false).size(), 300u);
    uint8_t record[RUVO_STOREDELEMENT_DATA_SIZE] = {};
    ruvo_util_put_be32(record + 284, 7);  // the plug-in's own y scale stays
    completeStoredElementRecord(record, "Part_e", 1.5, 2.0);
    EXPECT_EQ(ruvo_util_get_be32(record), ruvo_util_crc32b("Part_e", 6));
    EXPECT_NE(ruvo_util_get_be32(record), ruvo_util_crc32b("Part", 4));
    EXPECT_EQ(ruvo_util_get_be32(record + 280), 1500000u);
    EXPECT_EQ(ruvo_util_get_be32(record + 284), 7u);
}

int fakeDynData(entityBase *, uint8_t *record, int32_t *w, int32_t *h) {
    record[100] = 0xAB;
    if (w) *w = 1000;
    if (h) *h = 2000;
    return RUVO_OK;
}

class StoredElementTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        storedElementCalls.getDynData = fakeDynData;
    }
    void TearDown() override {
        delete element;
        element = nullptr;
        storedElementCalls = saved;
        engineTest::TearDown();
    }
    static void setPoints(entityBase *e, const std::vector<drvx_point> &pts) {
        e->geometry = drvx_geom_realloc(nullptr, uint32_t(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) e->geometry[i] = pts[i];
        e->pointCount = uint32_t(pts.size());
        e->updateOutput(true, false, false);
    }
    // Two closed squares, each hatched with one line.
    void buildContourElement(bool withInput) {
        element = new entityPrimary(nullptr, project, nullptr);
        element->name = "Part";
        const uint32_t end = DRVX_POINT_LAST | DRVX_POINT_GROUP_END;
        setPoints(element, {{0, 0, 0, 0},
                            {5, 0, 0, 0},
                            {5, 5, 0, 0},
                            {0, 0, 0, end},
                            {10, 0, 0, 0},
                            {15, 0, 0, 0},
                            {15, 5, 0, 0},
                            {10, 0, 0, end}});
        if (withInput) element->setInputElement(new entityInput(nullptr, project, element), nullptr, false, false);
        entityGroup *sub = element->ensureSubElements();
        auto *hatch = new entityAdditional(nullptr, project, element);
        sub->addChild(hatch, nullptr, false, false);
        setPoints(hatch, {{1, 1, 0, 0}, {4, 1, 0, end}, {11, 1, 0, 0}, {14, 1, 0, end}});
        hatch->blockStarts = {0, 2};
    }
    // Subtypes sent to head 0, runs of vector blocks counted as one.
    std::vector<int> storedSequence() const {
        std::vector<int> out;
        for (const auto &l : logOf("scanner", "block")) {
            const int sub = l.sub();
            if (sub != RUVO_BIN_SUBTYPE_STRUCT_CTRL && sub != RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT &&
                sub != RUVO_BIN_SUBTYPE_STRUCT_CONTOUREND && sub != RUVO_BIN_SUBTYPE_STRUCT_STOREDEND)
                continue;
            if (sub == RUVO_BIN_SUBTYPE_STRUCT_CTRL && !out.empty() && out.back() == sub) continue;
            out.push_back(sub);
        }
        return out;
    }
    entityPrimary *element = nullptr;
    storedElementServices saved = storedElementCalls;
};

TEST_F(StoredElementTest, ContoursGoOutEachWithItsHatchAndAnEnd) {
    head(0);
    ASSERT_TRUE(open());
    buildContourElement(true);
    ASSERT_TRUE(engine->sendStoredElement(project, element, false, 0));
    const int C = RUVO_BIN_SUBTYPE_STRUCT_CTRL, E = RUVO_BIN_SUBTYPE_STRUCT_CONTOUREND;
    // origin, record, contour 0 + hatch 0, end, contour 1 + hatch 1, end, stored end
    const std::vector<int> expected = {C, RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT, C, E, C,
                                       E, RUVO_BIN_SUBTYPE_STRUCT_STOREDEND};
    EXPECT_EQ(storedSequence(), expected);
    // Each contour and its hatch: at least two vector blocks between the ends.
    int vectorsBeforeFirstEnd = 0;
    bool afterRecord = false;
    for (const auto &l : logOf("scanner", "block")) {
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT) afterRecord = true;
        if (l.sub() == E) break;
        if (afterRecord && l.sub() == C) ++vectorsBeforeFirstEnd;
    }
    EXPECT_GE(vectorsBeforeFirstEnd, 2);
    for (const auto &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_STOREDELEMENT) {
            const std::string hex = l.field("data");
            ASSERT_GE(hex.size(), 8u);
            EXPECT_EQ(std::stoul(hex.substr(0, 8), nullptr, 16), ruvo_util_crc32b("Part", 4));
        }
}

TEST_F(StoredElementTest, AnElementWithoutDataInputIsNotStored) {
    head(0);
    ASSERT_TRUE(open());
    buildContourElement(false);
    EXPECT_FALSE(engine->sendStoredElement(project, element, false, 0));
    EXPECT_TRUE(storedSequence().empty());
}

}  // namespace
