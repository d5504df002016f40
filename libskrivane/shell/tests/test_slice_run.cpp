// Marking a slice group into the simulated scanner card: a group sliced
// during marking has each layer filled before it is marked, its cleaner is
// marked every N-th slice, and the run makes the next slice current.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "markingTestEnv.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityRefresh.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "ruvo_util.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "shell/startup/elementPluginStartup.h"
#include "ruvo_device.h"
#include "model/result_callback.h"

namespace {

using markingtest::engineTest;
using markingtest::simLine;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("marking_slices"));

std::vector<std::array<long long, 3>> parsePoints(const std::string &raw) {
    std::vector<std::array<long long, 3>> out;
    size_t at = raw.find("\"points\":[");
    if (at == std::string::npos) return out;
    at += 10;
    while (at < raw.size() && raw[at] == '[') {
        std::array<long long, 3> p{};
        char *end = nullptr;
        const char *s = raw.c_str() + at + 1;
        for (int k = 0; k < 3; ++k) {
            p[size_t(k)] = std::strtoll(s, &end, 10);
            s = end + 1;
        }
        out.push_back(p);
        at = size_t(s - raw.c_str());
        if (at < raw.size() && raw[at] == ',') ++at;
    }
    return out;
}

std::vector<drvx_point> cube(double size, double height) {
    const drvx_point p[8] = {{0, 0, 0, 0},    {size, 0, 0, 0},    {size, size, 0, 0},    {0, size, 0, 0},
                             {0, 0, height, 0}, {size, 0, height, 0}, {size, size, height, 0}, {0, size, height, 0}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<drvx_point> m;
    for (const auto &f : faces) {
        const int tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (const auto &t : tris) {
            for (int k = 0; k < 3; ++k) m.push_back(p[t[k]]);
            drvx_point closing = p[t[0]];
            closing.flags = DRVX_POINT_LAST;
            m.push_back(closing);
        }
    }
    return m;
}

class SliceRunTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
    }

    // Vector blocks of the scanner with their points (um).
    std::vector<std::vector<std::array<long long, 3>>> vectors() const {
        std::vector<std::vector<std::array<long long, 3>>> out;
        for (const simLine &l : logOf("scanner", "block"))
            if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL) out.push_back(parsePoints(l.raw));
        return out;
    }
};

TEST_F(SliceRunTest, LayersSlicedWhileMarkingAndTheCleanerEveryFewSlices) {
    head(0);
    laser(0);
    auto *group = new entitySliceGroup(nullptr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    group->params.sliceDistance = 100000;  // 1 mm
    group->params.sliceFlags |= SLICE_FLAG_DEFERRED | SLICE_FLAG_SLICE_MOTION;
    auto *mesh = new entitySliceMesh(nullptr, project, group);
    const std::vector<drvx_point> triangles = cube(10, 5);
    mesh->geometry = drvx_geom_realloc(nullptr, uint32_t(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), mesh->geometry);
    mesh->pointCount = uint32_t(triangles.size());
    ASSERT_EQ(mesh->updateOutput(true, false, false), RUVO_OK);
    group->ensureSubElements()->addChild(mesh, nullptr, false, false);
    entitySliceCleaner *cleaner = group->addSliceCleaner();
    ASSERT_NE(cleaner, nullptr);
    cleaner->mode = ENTITY_SLICE_CLEANER_MODE_CIRCLE;
    cleaner->interval = 2;
    group->rebuild(1, 0);
    ASSERT_EQ(group->children.size(), 5u);
    // Only the first layer is there before the run.
    EXPECT_GT(group->children[0]->pointCount, 0u);
    EXPECT_EQ(group->children[4]->pointCount, 0u);

    ASSERT_TRUE(open());
    ASSERT_EQ(engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                          false, false),
              RUVO_OK);

    // Every layer was filled for its turn; five squares and, after the
    // second and fourth slice, the circle around the part (from its top).
    for (entityBase *slice : group->children) EXPECT_GT(slice->pointCount, 0u);
    int squares = 0, circles = 0;
    std::vector<char> order;
    for (const auto &points : vectors()) {
        bool square = false, circle = false;
        for (const auto &p : points) {
            square |= p[0] == 10000 && p[1] == 10000;
            circle |= p[0] == 5000 && p[1] == 10000;
        }
        if (square) order.push_back('s');
        // A circle may come in two blocks (its end closes where it began).
        if (circle && (order.empty() || order.back() != 'c')) {
            order.push_back('c');
            ++circles;
        }
        squares += square;
    }
    EXPECT_EQ(squares, 5);
    EXPECT_EQ(circles, 2);
    std::string sequence(order.begin(), order.end());
    EXPECT_EQ(sequence, "sscsscs") << sequence;
    // The run ends with its last layer current: the view still shows a layer.
    EXPECT_EQ(group->currentSliceNumber, 5);
}

// A slice motion moves the chosen axis once the layers marked add up to its
// distance, after the layer's vectors went out (here in a group sliced
// while it is marked).
class SliceMotionTest : public SliceRunTest {
  protected:
    void SetUp() override {
        SliceRunTest::SetUp();
        ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
    }
    void TearDown() override {
        delete engine;
        engine = nullptr;
        if (project->rootGroup) project->rootGroup->removeAllChildren(true);
        releaseEngineElementPlugins();
        SliceRunTest::TearDown();
    }
};

TEST_F(SliceMotionTest, TheAxisMovesBetweenSlicesByTheMotionDistance) {
    head(0);
    laser(0);
    motion(0);
    auto *group = new entitySliceGroup(nullptr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    group->params.sliceDistance = 100000;    // 1 mm
    group->params.motionDistance = -200000;  // 2 mm down, every second layer
    group->params.motionSpeed = 5000;
    group->params.sliceFlags = SLICE_FLAG_SLICE_MOTION | SLICE_FLAG_OUT2 | SLICE_FLAG_AXIS1 | SLICE_FLAG_DEFERRED;
    auto *mesh = new entitySliceMesh(nullptr, project, group);
    const std::vector<drvx_point> triangles = cube(10, 5);
    mesh->geometry = drvx_geom_realloc(nullptr, uint32_t(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), mesh->geometry);
    mesh->pointCount = uint32_t(triangles.size());
    ASSERT_EQ(mesh->updateOutput(true, false, false), RUVO_OK);
    group->ensureSubElements()->addChild(mesh, nullptr, false, false);
    group->rebuild(1, 0);
    ASSERT_EQ(group->children.size(), 5u);  // no process steps with a slice motion
    EXPECT_EQ(group->children[4]->pointCount, 0u);  // sliced while marking

    ASSERT_TRUE(open());
    const size_t before = logOf("motion", "block").size();
    ASSERT_EQ(engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, true, true, -1,
                                          false, false),
              RUVO_OK);
    // Moves after the second and the fourth layer, each after that layer's
    // vectors reached the card.
    std::vector<long long> moves;
    const std::vector<simLine> toMotion = logOf("motion", "block");
    for (size_t i = before; i < toMotion.size(); ++i)
        if (toMotion[i].sub() == 5) moves.push_back(std::atoll(toMotion[i].field("t").c_str()));
    ASSERT_EQ(moves.size(), 2u);
    std::vector<long long> layers;
    for (const simLine &l : logOf("scanner", "block"))
        if (l.sub() == RUVO_BIN_SUBTYPE_STRUCT_CTRL && l.field("laser") == "1")  // the outline, not the jump
            layers.push_back(std::atoll(l.field("t").c_str()));
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_GE(moves[0], layers[1]);
    EXPECT_LE(moves[0], layers[2]);
    EXPECT_GE(moves[1], layers[3]);
    EXPECT_LE(moves[1], layers[4]);
}

// A hatch copied into several slices follows the one the user changes: its
// plug-in's refresh reaches the copies before the views.
TEST_F(SliceMotionTest, ChangedHatchParametersReachItsCopiesInTheSlices) {
    auto *group = new entitySliceGroup(nullptr, project, project->rootGroup);
    project->rootGroup->addChild(group, nullptr, false, false);
    group->params.sliceDistance = 100000;
    auto *mesh = new entitySliceMesh(nullptr, project, group);
    const std::vector<drvx_point> triangles = cube(10, 5);
    mesh->geometry = drvx_geom_realloc(nullptr, uint32_t(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), mesh->geometry);
    mesh->pointCount = uint32_t(triangles.size());
    ASSERT_EQ(mesh->updateOutput(true, false, false), RUVO_OK);
    group->ensureSubElements()->addChild(mesh, nullptr, false, false);
    group->rebuild(1, 0);
    std::vector<entityBase *> slices;
    for (entityBase *c : group->children)
        if (c->type == ENTITY_TYPE_SLICE) slices.push_back(c);
    ASSERT_EQ(slices.size(), 5u);

    auto *hatch = new entityAdditional(&init, project, slices[0]);
    ASSERT_EQ(hatch->attachPlugin(nullptr, "pexo_add_hatch", 0, nullptr, false, false, false), RUVO_OK);
    sliceRangeDialog() = [](const wxString &, int *start, int *end, int) {
        *start = 1;
        *end = 3;
        return true;
    };
    ASSERT_TRUE(group->addElementToSlices(hatch, hatch->getUiParameters(), slices[0], false));
    sliceRangeDialog() = nullptr;
    std::vector<entityBase *> copies;
    for (entityBase *slice : slices)
        if (entityGroup *sub = slice->getSubElements())
            for (entityBase *e : sub->children)
                if (e->record.copySetId == hatch->record.copySetId) copies.push_back(e);
    ASSERT_EQ(copies.size(), 3u);

    // The hatch angle of the first copy turns by 45 degrees.
    std::vector<uint8_t> data;
    ASSERT_TRUE(hatch->library->getSaveData(hatch, &data));
    ASSERT_EQ(data.size(), 96u);
    const uint32_t angle = ruvo_util_get_be32(&data[24]);
    ruvo_util_put_be32(&data[24], angle + 45000);
    hatch->library->handOverSaveData(hatch, uint32_t(data.size()), data.data());
    elementRefreshCallback(project, hatch);
    for (entityBase *copy : copies) {
        std::vector<uint8_t> theirs;
        ASSERT_TRUE(copy->library->getSaveData(copy, &theirs));
        EXPECT_EQ(ruvo_util_get_be32(&theirs[24]), angle + 45000);
    }
    group->removeAllChildren(true);
}

}  // namespace
