// A marking run of elements made by real element plug-ins, loaded as the
// start-up loads them: a circle with a hatch fill and an external-trigger
// command element, marked into the simulated scanner.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "marking/elementPluginCalls.h"
#include "marking/elementPluginHost.h"
#include "markingTestEnv.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "ruvo_util.h"
#include "shell/startup/elementPluginStartup.h"

namespace {

using markingtest::engineTest;
using markingtest::parsePoints;
using markingtest::simLine;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_plugin_run"));

std::vector<uint8_t> record(uint32_t size, uint16_t version) {
    std::vector<uint8_t> r(size, 0);
    ruvo_util_put_be16(&r[0], version);
    ruvo_util_put_be16(&r[2], uint16_t(size));
    return r;
}

class PluginRunTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        project->headToCard[0] = 0;
        // The plug-in folders of the build, as the start-up finds them beside the engine.
        ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
    }
    void TearDown() override {
        // The elements go before their libraries.
        delete engine;
        engine = nullptr;
        if (project->rootGroup) project->rootGroup->removeAllChildren(true);
        releaseEngineElementPlugins();
        engineTest::TearDown();
    }

    entityGroup *root() { return project->rootGroup; }

    entityPrimary *circle(double radiusMm) {
        std::vector<uint8_t> r = record(56, 2);
        ruvo_util_put_be32(&r[12], 1000);
        ruvo_util_put_be32(&r[28], uint32_t(std::lround(radiusMm * 1000)));
        ruvo_util_put_be32(&r[32], 0);
        ruvo_util_put_be32(&r[36], 360000);
        ruvo_util_put_be32(&r[40], 100);
        auto *e = new entityPrimary(&init, project, root());
        const int rc = e->attachPlugin(root(), "..\\priplugins\\pexo_pri_circle.dll", uint32_t(r.size()), r.data(),
                                       false, false, false);
        EXPECT_EQ(rc, RUVO_OK);
        if (rc != RUVO_OK) {
            delete e;
            return nullptr;
        }
        return e;
    }

    std::vector<simLine> vectorBlocks() const {
        std::vector<simLine> out;
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL) out.push_back(l);
        return out;
    }

    int mark() {
        return engine->generateControlData(root(), project, nullptr, true, -1, false, false, true, true, -1, false,
                                           false);
    }

    // A command element of library with record, at the end of the project.
    entityPrimary *command(const char *library, const std::vector<uint8_t> &r) {
        auto *e = new entityPrimary(&init, project, root());
        const int rc = e->attachPlugin(root(), library, uint32_t(r.size()), r.data(), false, false, false);
        EXPECT_EQ(rc, RUVO_OK) << library;
        if (rc == RUVO_OK) return e;
        delete e;
        return nullptr;
    }
    // A move of axis X of OUT2 by 5 mm after a pre-motion delay.
    entityPrimary *motionElement(int32_t delayMs) {
        std::vector<uint8_t> r = record(48, 2);
        ruvo_util_put_be32(&r[4], 0x8 | 0x1);  // used, relative
        ruvo_util_put_be32(&r[8], 1);
        ruvo_util_put_be32(&r[12], 5000);
        ruvo_util_put_be32(&r[24], 100000);
        ruvo_util_put_be32(&r[36], uint32_t(delayMs));
        return command("pexo_pri_motion", r);
    }
    // A move of head 0's Z-shifter to 1 mm after a pre-motion delay.
    entityPrimary *zShifterElement(int32_t delayMs) {
        std::vector<uint8_t> r = record(24, 1);
        ruvo_util_put_be32(&r[8], 1000);
        ruvo_util_put_be32(&r[12], 100000);
        ruvo_util_put_be32(&r[16], uint32_t(delayMs));
        return command("pexo_pri_zshifter", r);
    }
    size_t moveBlocks(const char *device) const {
        size_t n = 0;
        for (const simLine &l : logOf(device, "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_ZMOVE) ++n;
        return n;
    }
};

TEST_F(PluginRunTest, TheStartUpConnectsTheWalkToTheLoadedLibraries) {
    ASSERT_NE(priPluginLibs->findByName("pexo_pri_circle"), nullptr);
    ASSERT_NE(addPluginLibs->findByName("pexo_add_hatch"), nullptr);
    ASSERT_NE(elementCalls.hasEntry, nullptr);
    EXPECT_EQ(elementCalls.getBinValue, hostElementPluginCalls().getBinValue);

    entityPrimary *c = circle(5);
    ASSERT_NE(c, nullptr);
    // A drawing element offers no machine entries; an element without a
    // library offers none either.
    for (int entry = ELEMENT_ENTRY_GET_BIN_VALUE; entry <= ELEMENT_ENTRY_TRIGGER_INPUT; ++entry)
        EXPECT_FALSE(elementHasEntry(c, entry)) << entry;
    entityPrimary plain(&init, project, nullptr);
    EXPECT_FALSE(elementHasEntry(&plain, ELEMENT_ENTRY_GET_BIN_VALUE));
    EXPECT_EQ(elementCalls.releaseBinData(&plain, 0), RUVO_ERROR_FUNCTION_MISSING);
    int32_t head = 0, scanhead = 0;
    EXPECT_FALSE(elementCalls.continuousStream(&plain, &head, &scanhead));

    // The exit releases the libraries once the elements are gone.
    root()->removeAllChildren(true);
    releaseEngineElementPlugins();
    EXPECT_EQ(elementCalls.hasEntry, nullptr);
    EXPECT_EQ(priPluginLibs, nullptr);
    ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
}

TEST_F(PluginRunTest, ACircleWithAHatchAndATriggerElementAreMarked) {
    head(0);
    laser(0);

    // The trigger element's block reaches the head only through its plug-in.
    std::vector<uint8_t> t = record(12, 1);
    t[4] = 0;  // head 0
    auto *trigger = new entityPrimary(&init, project, root());
    ASSERT_EQ(
        trigger->attachPlugin(root(), "pexo_pri_exttrigger.so", uint32_t(t.size()), t.data(), false, false, false),
        RUVO_OK);

    const double radius = 5.0;
    entityPrimary *c = circle(radius);
    ASSERT_NE(c, nullptr);
    auto *hatch = new entityAdditional(&init, project, c);
    ASSERT_EQ(hatch->attachPlugin(nullptr, "pexo_add_hatch", 0, nullptr, false, false, false), RUVO_OK);
    ASSERT_EQ(root()->refreshElement(project, c, false, nullptr, false), RUVO_OK);
    ASSERT_EQ(c->pointCount, 101u);
    ASSERT_GT(hatch->pointCount, 0u);

    ASSERT_TRUE(open());
    ASSERT_EQ(mark(), RUVO_OK);

    std::vector<int> subs;
    for (const simLine &l : logOf("scanner", "block")) subs.push_back(l.sub());
    const auto triggerAt = std::find(subs.begin(), subs.end(), 8);
    const auto firstVector = std::find(subs.begin(), subs.end(), int(RUVO_BIN_SUBTYPE_STRUCT_CTRL));
    ASSERT_NE(triggerAt, subs.end()) << "the trigger element's block";
    ASSERT_NE(firstVector, subs.end());
    EXPECT_LT(triggerAt, firstVector);  // the trigger element comes first in the tree

    // Every point the scanner was sent lies on or inside the circle; the
    // outline is there, and so are the hatch's chords across its inside.
    std::vector<std::array<double, 2>> path;
    for (const simLine &l : vectorBlocks())
        for (const auto &p : parsePoints(l.raw)) path.push_back(p);
    size_t onOutline = 0, innerSegments = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const double r = std::hypot(path[i][0], path[i][1]);
        EXPECT_LE(r, radius + 0.01);
        if (std::fabs(r - radius) < 0.01) ++onOutline;
        if (i == 0) continue;
        const double mx = (path[i][0] + path[i - 1][0]) / 2, my = (path[i][1] + path[i - 1][1]) / 2;
        const bool chord = std::fabs(path[i][1] - path[i - 1][1]) < 1e-3 &&
                           std::fabs(path[i][0] - path[i - 1][0]) > 1.0 && std::hypot(mx, my) < radius * 0.8;
        if (chord) ++innerSegments;
    }
    EXPECT_GE(onOutline, 100u);
    EXPECT_GT(innerSegments, 0u) << "no hatch line was marked";
}

// A long pre-motion delay sleeps inside the element's plug-in: a stop of
// the run must end it there, not after it. The delay is two minutes, so a
// run that waited it out would exceed the 30 s that only a hang takes.
TEST_F(PluginRunTest, AStopEndsAPreMotionDelayAndTheRun) {
    struct delayCase {
        const char *what;
        bool zShifter;
    };
    for (const delayCase &c : {delayCase{"motion", false}, delayCase{"zshifter", true}}) {
        SCOPED_TRACE(c.what);
        head(0);
        laser(0);
        if (c.zShifter)
            zShifter(0);
        else
            motion(0);
        ASSERT_NE(c.zShifter ? zShifterElement(120000) : motionElement(120000), nullptr);
        ASSERT_TRUE(open());
        std::atomic<int> result{-1};
        std::thread run([&] { result = mark(); });
        // The head's job start is the last thing the run sends before it
        // walks the elements: the delay is about to begin, or under way.
        const bool walking = markingtest::waitFor([&] {
            for (const simLine &l : logOf("scanner", "block"))
                if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_JOBSTART) return true;
            return false;
        });
        engine->stop(99);
        run.join();
        ASSERT_TRUE(walking);
        EXPECT_EQ(result, RUVO_ERROR_STOPPED);
        EXPECT_FALSE(engine->isRunning());
        EXPECT_EQ(moveBlocks(c.what), 0u) << "a stopped move went out";
        // The head was told to switch the laser off, the laser saw the job end.
        size_t stopOutputs = 0;
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT) ++stopOutputs;
        EXPECT_GE(stopOutputs, 1u);
        size_t jobEnds = 0;
        for (const simLine &l : logOf("laser", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_JOBEND) ++jobEnds;
        EXPECT_EQ(jobEnds, 1u);

        close();
        delete engine;
        engine = nullptr;
        root()->removeAllChildren(true);
        std::filesystem::remove(simDir / "sim_log.jsonl");
    }
}

TEST_F(PluginRunTest, APreMotionDelayThatIsNotStoppedLastsItsTime) {
    head(0);
    laser(0);
    motion(0);
    zShifter(0);
    ASSERT_NE(motionElement(400), nullptr);
    ASSERT_NE(zShifterElement(400), nullptr);
    ASSERT_TRUE(open());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mark(), RUVO_OK);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              800);
    EXPECT_EQ(moveBlocks("motion"), 1u);
    EXPECT_EQ(moveBlocks("zshifter"), 1u);
}

}  // namespace
