// The stand-ins as the engine's plug-in host drives them: loaded from the
// built "priplugins" folder, bound to real elements by the names the
// engine stores, their geometry turned into output, cloned and saved.
#include <cmath>
#include <vector>

#include "entityTestEnv.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace {

void putBe32(std::vector<uint8_t> &r, uint32_t offset, int32_t v) { ruvo_util_put_be32(&r[offset], uint32_t(v)); }

std::vector<uint8_t> record(uint32_t size, uint16_t version) {
    std::vector<uint8_t> r(size, 0);
    ruvo_util_put_be16(&r[0], version);
    ruvo_util_put_be16(&r[2], uint16_t(size));
    return r;
}

class StandinHostTest : public entitytest::TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        engine.showUI = 0;
        // The build tree holds the plug-in folders beside the libraries.
        createElementPluginLists(project, &engine, wxString::FromUTF8(STANDIN_LIB_DIR));
    }
    void TearDown() override {
        TreeTest::TearDown();  // elements first: their instances belong to the libraries
        releaseElementPluginLists();
    }

    // A primary element bound as the key/value interface binds it: the
    // library named with ".so", the record handed over as saved data.
    entityPrimary *bind(const char *library, const std::vector<uint8_t> &data) {
        entityPrimary *e = new entityPrimary(&engine, project, root());
        const int rc = e->attachPlugin(root(), library, uint32_t(data.size()), data.data(), false, false, false);
        EXPECT_EQ(rc, RUVO_OK) << library;
        if (rc != RUVO_OK) {
            delete e;
            return nullptr;
        }
        // Command elements carry no geometry to transform.
        if (e->geometry) {
            EXPECT_EQ(e->updateOutput(true, false, false), RUVO_OK);
        }
        return e;
    }

    engineInitData engine;
};

TEST_F(StandinHostTest, EveryStandInIsLoadedAndFoundByItsStoredName) {
    for (const char *name : {"pexo_pri_line", "pexo_pri_rectangle", "pexo_pri_triangle", "pexo_pri_polygon",
                             "pexo_pri_bezier", "pexo_pri_circle", "pexo_pri_spiral", "pexo_pri_dot", "pexo_pri_text",
                             "pexo_pri_barcode", "pexo_pri_delay", "pexo_pri_exttrigger", "pexo_pri_laseroutput",
                             "pexo_pri_laserinput", "pexo_pri_motion", "pexo_pri_serialport"}) {
        drvxExternalIOLib *lib = priPluginLibs->findByName(wxString("..\\priplugins\\") + name + ".dll");
        ASSERT_NE(lib, nullptr) << name;
        EXPECT_TRUE(lib->isLoaded());
        EXPECT_FALSE(lib->isLegacyPlugin());
    }
    // Command elements are listed behind the drawing kinds.
    bool commandSeen = false;
    for (drvxExternalIOLib *lib : priPluginLibs->libs) {
        if (lib->isCommandElement())
            commandSeen = true;
        else
            EXPECT_FALSE(commandSeen) << lib->getPath();
    }
    EXPECT_TRUE(commandSeen);
}

TEST_F(StandinHostTest, ACircleElementsOutputLiesAtItsRadius) {
    std::vector<uint8_t> r = record(56, 2);
    putBe32(r, 12, 1000);
    putBe32(r, 16, 10000);  // centre (10, 5) mm
    putBe32(r, 20, 5000);
    putBe32(r, 28, 5000);  // radius 5 mm
    putBe32(r, 32, 360000);
    putBe32(r, 40, 100);
    entityPrimary *e = bind("pexo_pri_circle.so", r);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->pointCount, 101u);
    for (uint32_t i = 0; i < e->pointCount; ++i)
        EXPECT_NEAR(std::hypot(e->output[i].x - 10, e->output[i].y - 5), 5.0, 1e-4);  // output snaps to 1/10000 mm
    EXPECT_NEAR(e->cornerTopLeft.x, 5.0, 1e-3);
    EXPECT_NEAR(e->cornerBottomRight.x, 15.0, 1e-3);

    // Moving the element moves its output, not its record.
    e->translate(1, 0, 0, true, false);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_NEAR(e->cornerTopLeft.x, 6.0, 1e-3);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(e->library->getSaveData(e, &saved));
    EXPECT_EQ(saved, r);
}

TEST_F(StandinHostTest, ACloneKeepsTheRecordAndTheGeometry) {
    std::vector<uint8_t> text = record(1376, 7);
    putBe32(text, 536, 15500000);
    putBe32(text, 532, 1000);
    putBe32(text, 32, 100000);
    putBe32(text, 36, 100000);
    for (int i = 0; i < 3; ++i) ruvo_util_put_be32(&text[560 + 4 * i], uint32_t("ABC"[i]));
    entityPrimary *e = bind("priplugins/pexo_pri_text.so", text);
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->pointCount, 10u);

    entityBase *copy = e->clone(nullptr, false, false, true);
    ASSERT_NE(copy, nullptr);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(e->library->getSaveData(e, &a));
    ASSERT_TRUE(copy->library->getSaveData(copy, &b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy->pointCount, e->pointCount);
    EXPECT_NE(copy->pluginData, e->pluginData);
    delete copy;
}

TEST_F(StandinHostTest, ARefusedRecordLeavesTheElementWithItsKindsDefaults) {
    std::vector<uint8_t> r = record(40, 1);
    putBe32(r, 4, 9);  // no such line mode
    putBe32(r, 24, 5000);
    entityPrimary *e = bind("pexo_pri_line.so", r);  // binding succeeds: the instance was created
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(e->library->getSaveData(e, &saved));
    EXPECT_NE(saved, r);
    EXPECT_EQ(ruvo_util_get_be32(&saved[24]), 0u);
    EXPECT_EQ(e->library->handOverSaveData(e, uint32_t(r.size()), r.data()), RUVO_ERROR_OUT_OF_RANGE);
}

TEST_F(StandinHostTest, MachineControlElementsHandTheirBlocksThroughTheHost) {
    std::vector<uint8_t> r = record(12, 1);
    r[4] = 1;
    entityPrimary *e = bind("pexo_pri_exttrigger.so", r);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->library->isCommandElement());
    EXPECT_EQ(e->pointCount, 0u);
    ASSERT_TRUE(e->library->hasGetBinValue() && e->library->hasReleaseBinData());
    EXPECT_FALSE(e->library->hasCheckInputValue());
    uint32_t routing = 0;
    void *block = nullptr;
    int32_t head = 0, scanhead = 0;
    ASSERT_EQ(e->library->getBinValue(e, &routing, &block, &head, &scanhead, false), RUVO_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<ruvoBinHead *>(block)->subtype, 8);
    EXPECT_EQ(scanhead, 1);
    EXPECT_EQ(e->library->releaseBinData(e, routing), RUVO_OK);
}

}  // namespace
