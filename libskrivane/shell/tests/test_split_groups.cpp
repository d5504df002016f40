// Split and move groups with the real motion plug-in loaded as the start-up
// loads it: layouts, the part groups and the movements between them, split
// lines dragged, the chunks and defaults files, damaged files, and a grid
// marked into the simulated scanner and motion controller.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "elements/entityMoveGroup.h"
#include "elements/entityScannerBitmap.h"
#include "model/penData.h"
#include "elements/entitySplitGroup.h"
#include "elements/splitMovements.h"
#include "markingTestEnv.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/files/projectChunkIO.h"
#include "ruvo_util.h"
#include "shell/startup/elementPluginStartup.h"

namespace {

using markingtest::addPrimary;
using markingtest::engineTest;
using markingtest::polyline;
using markingtest::parsePoints;
using markingtest::simLine;
using bytes = std::vector<uint8_t>;

const auto *env = ::testing::AddGlobalTestEnvironment(new markingtest::environment("split_groups"));

polyline box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

class SplitGroupTest : public engineTest {
  protected:
    void SetUp() override {
        engineTest::SetUp();
        resetProjectData(project, false, &init);
        project->headToCard[0] = 0;
        init.showUI = 0;  // no boxes: failures come back as codes
        ASSERT_GT(createEngineElementPlugins(project, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE)), 0);
        for (const char *name : {".skrvuiSPLT", ".pelmorauiSPLT", ".skrvuiMOVE"})
            std::remove(joinPath(userConfigDir(), name).utf8_str());
        splitDefaultsTemplate() = defaultSplitGroupParams();
        moveDefaultsTemplate() = defaultMoveGroupParams();
    }
    void TearDown() override {
        delete engine;
        engine = nullptr;
        if (project->rootGroup) project->rootGroup->removeAllChildren(true);
        releaseEngineElementPlugins();
        engineTest::TearDown();
    }

    entityGroup *root() { return project->rootGroup; }

    // A split group of mode, holding the strokes as one element.
    entitySplitGroup *split(int mode, int32_t flags, double dx, double dy, const std::vector<polyline> &content) {
        auto *g = new entitySplitGroup(&init, project, root(), false);
        root()->addChild(g, nullptr, false, false);
        g->params.splitMode = mode;
        g->params.splitFlags = flags;
        g->params.splitDistanceX = int32_t(std::lround(dx * 1000));
        g->params.splitDistanceY = int32_t(std::lround(dy * 1000));
        if (!content.empty()) addPrimary(project, g, content);
        rebuild(g);
        return g;
    }
    static void rebuild(entityGroup *g) {
        g->markStale();
        g->rebuild(1, 1);
    }

    static std::vector<entityBase *> generated(const entityGroup *g, int type) {
        std::vector<entityBase *> out;
        for (entityBase *c : g->children)
            if (c->uid == g->uid && c->type == type) out.push_back(c);
        return out;
    }
    static std::vector<entityBase *> partGroups(const entityGroup *g) { return generated(g, ENTITY_TYPE_GROUP); }
    static std::vector<splitMotion> movements(const entityGroup *g) {
        std::vector<splitMotion> out;
        for (entityBase *e : generated(g, ENTITY_TYPE_PRIMARY)) {
            splitMotion m;
            EXPECT_TRUE(readMotion(e, &m));
            out.push_back(m);
        }
        return out;
    }
    // Kinds of the generated children in order: 'P' part, 'M' movement, 'R' reference group.
    static std::string sequence(const entityGroup *g) {
        std::string s;
        for (entityBase *c : g->children) {
            if (c->uid != g->uid) {
                s += 'C';
                continue;
            }
            s += c->type == ENTITY_TYPE_PRIMARY ? 'M' : c->type == ENTITY_TYPE_REFERENCE_GROUP ? 'R' : 'P';
        }
        return s;
    }

    bytes save() {
        drvxProject writer(nullptr);
        bytes out;
        EXPECT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &out), RUVO_OK);
        return out;
    }
    int load(projectData *p, const bytes &file) {
        drvxProject reader(nullptr);
        return reader.readProjectFile(file.data(), file.size(), "memory", p, p->rootGroup, false, false, false, true,
                                      false, true);
    }
    // The body of the first chunk tagged tag anywhere in file (containers searched).
    static bytes findChunk(const bytes &file, const char *tag) {
        for (size_t at = 0; at + 8 <= file.size(); ++at)
            if (std::memcmp(&file[at], tag, 4) == 0) {
                const uint32_t length = ruvo_util_get_be32(&file[at + 4]);
                if (at + 8 + length <= file.size()) return bytes(file.begin() + at + 8, file.begin() + at + 8 + length);
            }
        return {};
    }
};

// ---- Layouts, parts and movements ------------------------------------------

TEST_F(SplitGroupTest, ContentExactlyNDistancesWideGivesNPlusOneParts) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 24, 24, {box(0, 0, 48, 10)});
    ASSERT_EQ(g->parts.size(), 3u);
    EXPECT_DOUBLE_EQ(g->parts[1].a.x - g->parts[0].a.x, 24.0);
    // The lines: first and last fixed, the rest dragged along X.
    ASSERT_EQ(g->pairCount, 4u);
    EXPECT_EQ(g->pairList[0].flag, 0);
    EXPECT_EQ(g->pairList[1].flag, 1);
    EXPECT_EQ(g->pairList[3].flag, 0);
    // The content is replaced in the marking run and stays in the group.
    EXPECT_TRUE(g->children.front()->record.flags & SPLIT_FLAG_REPLACED);
    EXPECT_GE(partGroups(g).size(), 2u);

    // Current parts are kept; content that changed under them is cut anew.
    const entityBase *firstPart = partGroups(g)[0];
    g->rebuild(0, 0);
    EXPECT_EQ(partGroups(g)[0], firstPart);
    entityBase *content = g->children.front();
    content->translate(24.0, 0.0, 0.0, false, false);
    content->updateOutput(true, false, false);
    g->rebuild(0, 0);
    EXPECT_NEAR(g->parts[0].a.x, 24.0, 1e-6);
}

TEST_F(SplitGroupTest, PlanarStepsMoveOnlyTheirOwnAxisAndPartsLieAtTheFieldCentre) {
    struct planarCase {
        int mode;
        int32_t flags;
        polyline content;
        int axis;
        double step;
    } cases[] = {
        {SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, box(0, 0, 40, 10), 0, 20.0},
        {SPLIT_MODE_X, SPLIT_FLAG_RIGHT_TO_LEFT, box(0, 0, 40, 10), 0, -20.0},
        {SPLIT_MODE_Y, SPLIT_FLAG_TOP_TO_BOTTOM, box(0, 0, 10, 40), 1, -20.0},
        {SPLIT_MODE_Y, 0, box(0, 0, 10, 40), 1, 20.0},
    };
    for (const planarCase &c : cases) {
        root()->removeAllChildren(true);
        entitySplitGroup *g = split(c.mode, c.flags, 20, 20, {c.content});
        ASSERT_EQ(partGroups(g).size(), 3u) << c.mode << " " << c.flags;  // the last holds the far edge
        const std::vector<splitMotion> m = movements(g);
        ASSERT_EQ(m.size(), 2u);
        for (const splitMotion &motion : m) {
            EXPECT_EQ(motion.controller, 1);
            EXPECT_EQ(motion.position[c.axis], int32_t(c.step * 1000));
            EXPECT_EQ(motion.position[1 - c.axis], 0) << "the other axis never moves";
            EXPECT_EQ(motion.speed[c.axis], 20000);
        }
        EXPECT_EQ(sequence(g), "CPMPMP");
        // Each part's rectangle centre lands on the field centre (0, 0).
        entityGroup *first = asGroup(partGroups(g)[0]);
        first->updateBoundingBox(nullptr);
        const double centre = c.axis == 0 ? (first->cornerTopLeft.x + first->cornerBottomRight.x) / 2
                                          : (first->cornerTopLeft.y + first->cornerBottomRight.y) / 2;
        EXPECT_NEAR(centre, 0.0, 1e-6);
    }
}

TEST_F(SplitGroupTest, EmptyPartsAddTheirStepToThePendingMovement) {
    // Two pieces with two empty parts between them, and empty parts after.
    auto *g = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_X;
    g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT;
    g->params.splitDistanceX = 10000;
    // Parts [1, 11], [11, 21], [21, 31], [31, 41]: the middle two are empty.
    addPrimary(project, g, {box(1, 0, 9, 5), box(32, 0, 39, 5)});
    rebuild(g);
    ASSERT_EQ(g->parts.size(), 4u);
    EXPECT_EQ(sequence(g), "CPMP");
    const std::vector<splitMotion> m = movements(g);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position[0], 30000);
}

TEST_F(SplitGroupTest, GridRowChangesAndCombinedMovements) {
    struct gridCase {
        int32_t flags;
        uint8_t axisY;
        const char *sequence;
        int32_t rowChangeX, rowChangeY;  // the movement between the rows
        size_t rowChangeAt;
    } cases[] = {
        // Both axes on OUT2: one movement per boundary, the row end goes back.
        {SPLIT_FLAG_LEFT_TO_RIGHT, 1, "CPMPMPMPMPMP", -20000, 10000, 2},
        // Zig-zag: the row change is a pure Y step.
        {SPLIT_FLAG_ZIGZAG_LEFT, 1, "CPMPMPMPMPMP", 0, 10000, 2},
        // Y on OUT3: separate movements; the row change moves X back and Y up.
        {SPLIT_FLAG_LEFT_TO_RIGHT, 5, "CPMPMPMMPMPMP", -20000, 10000, 2},
    };
    for (const gridCase &c : cases) {
        root()->removeAllChildren(true);
        auto *g = new entitySplitGroup(&init, project, root(), false);
        root()->addChild(g, nullptr, false, false);
        g->params.splitMode = SPLIT_MODE_GRID;
        g->params.splitFlags = c.flags;
        g->params.splitDistanceX = 10000;
        g->params.splitDistanceY = 10000;
        g->params.axisY = c.axisY;
        // 3 x 2 cells: 29.9 x 19.9 mm
        addPrimary(project, g, {box(0.05, 0.05, 29.95, 19.95)});
        rebuild(g);
        ASSERT_EQ(g->parts.size(), 6u);
        EXPECT_EQ(sequence(g), c.sequence) << c.flags << " " << int(c.axisY);
        const std::vector<splitMotion> m = movements(g);
        int32_t x = 0, y = 0;
        if (c.axisY == 1) {
            ASSERT_EQ(m.size(), 5u);
            x = m[c.rowChangeAt].position[0];
            y = m[c.rowChangeAt].position[1];
            EXPECT_EQ(m[0].position[1], 0);
            EXPECT_EQ(m[0].position[0], 10000);
        } else {
            ASSERT_EQ(m.size(), 6u);
            x = m[c.rowChangeAt].position[0];
            EXPECT_EQ(m[c.rowChangeAt + 1].controller, 2);
            y = m[c.rowChangeAt + 1].position[1];
        }
        EXPECT_EQ(x, c.rowChangeX);
        EXPECT_EQ(y, c.rowChangeY);
    }
}

TEST_F(SplitGroupTest, RadialStepsAreAlwaysMadeAndOnlyRotationsInvert) {
    for (bool invert : {false, true}) {
        root()->removeAllChildren(true);
        auto *g = new entitySplitGroup(&init, project, root(), true);
        root()->addChild(g, nullptr, false, false);
        EXPECT_EQ(g->params.splitMode, SPLIT_MODE_RADIAL);
        // A ring of 120 mm: 15 degrees are 15.708 mm of its circumference.
        g->params.splitFlags = SPLIT_FLAG_RING_HORIZONTAL | SPLIT_FLAG_LEFT_TO_RIGHT | (invert ? SPLIT_FLAG_INVERT_ROTATION : 0);
        addPrimary(project, g, {box(0, 0, 30, 5)});
        rebuild(g);
        ASSERT_EQ(g->parts.size(), 2u);
        const std::vector<splitMotion> m = movements(g);
        ASSERT_EQ(m.size(), 1u);
        // Truncated from a step computed in millimetres of the ring.
        EXPECT_NEAR(m[0].position[2], invert ? -15000 : 15000, 1);
        EXPECT_EQ(m[0].position[0], 0);
    }
    // A vertical ring turns by the Y steps.
    root()->removeAllChildren(true);
    auto *g = new entitySplitGroup(&init, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT;  // vertical ring: the parts lie along Y
    addPrimary(project, g, {box(0, 0, 30, 5)});
    rebuild(g);
    ASSERT_EQ(g->parts.size(), 1u);
    addPrimary(project, g, {box(0, 0, 30, 20)});
    rebuild(g);
    ASSERT_EQ(g->parts.size(), 2u);
    const std::vector<splitMotion> m = movements(g);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].flags & 0x24, 0x24u);
    EXPECT_NEAR(m[0].position[2], 15000, 1);
    EXPECT_EQ(m[0].position[1], 0);

    // Content wider than the ring: no parts, the group stays to be rebuilt.
    root()->removeAllChildren(true);
    g = new entitySplitGroup(&init, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    g->params.splitFlags = SPLIT_FLAG_RING_HORIZONTAL;
    addPrimary(project, g, {box(0, 0, 400, 5)});
    rebuild(g);
    EXPECT_TRUE(g->parts.empty());
    EXPECT_FALSE(g->outputValid);
}

TEST_F(SplitGroupTest, KeystoneWidensRadialPartsTowardsTheReferenceEdge) {
    auto *g = new entitySplitGroup(&init, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    g->params.splitFlags = SPLIT_FLAG_RING_HORIZONTAL | SPLIT_FLAG_LEFT_TO_RIGHT | SPLIT_FLAG_KEYSTONE_TOP_LEFT;
    g->params.keystone = 120000;
    addPrimary(project, g, {box(0, 0, 10, 10)});
    rebuild(g);
    ASSERT_EQ(partGroups(g).size(), 1u);
    entityGroup *part = asGroup(partGroups(g)[0]);
    ASSERT_EQ(part->children.size(), 1u);
    const entityBase *copy = part->children[0];
    ASSERT_NE(copy->output, nullptr);
    // The part (0 to 15.708 mm) is centred on x = 0, so the content runs
    // from -7.854 to 2.146; the top edge is stretched by 1.2 about x = 0,
    // the bottom edge kept.
    for (uint32_t i = 0; i < copy->pointCount; ++i) {
        const drvx_point &pt = copy->output[i];
        const double scale = std::fabs(pt.y - 10.0) < 1e-6 ? 1.2 : 1.0;
        const double x = pt.x / scale;
        EXPECT_TRUE(std::fabs(x + 7.854) < 1e-3 || std::fabs(x - 2.146) < 1e-3) << i << " " << pt.x << " " << pt.y;
    }
}

TEST_F(SplitGroupTest, OverlapGrowsPartsAboutTheirCentres) {
    auto *g = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_GRID;
    g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT;
    g->params.splitDistanceX = g->params.splitDistanceY = 10000;
    g->params.overlap = 10000;  // 10 %
    addPrimary(project, g, {box(0.5, 0.5, 9.5, 9.5)});
    rebuild(g);
    ASSERT_EQ(g->parts.size(), 1u);
    EXPECT_NEAR(g->parts[0].b.x - g->parts[0].a.x, 11.0, 1e-6);
    EXPECT_NEAR((g->parts[0].b.x + g->parts[0].a.x) / 2, 5.5, 1e-6);
    EXPECT_NEAR(g->parts[0].a.y - g->parts[0].b.y, 11.0, 1e-6);
}

TEST_F(SplitGroupTest, AutomaticPositionsFallBetweenPiecesAndNoPartIsWider) {
    // Pieces at 0-8, 12-20, 24-30: the cuts go into the gaps.
    for (int32_t option : {SPLIT_FLAG_TRY_BETWEEN, SPLIT_FLAG_FORCE_BETWEEN}) {
        root()->removeAllChildren(true);
        auto *g = new entitySplitGroup(&init, project, root(), false);
        root()->addChild(g, nullptr, false, false);
        g->params.splitMode = SPLIT_MODE_X;
        g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT | option;
        g->params.splitDistanceX = 15000;
        for (const polyline &piece : {box(0, 0, 8, 5), box(12, 0, 20, 5), box(24, 0, 30, 5)})
            addPrimary(project, g, {piece});
        rebuild(g);
        ASSERT_EQ(g->parts.size(), 3u) << option;
        EXPECT_NEAR(g->parts[0].b.x, 10.0, 1e-6);
        EXPECT_NEAR(g->parts[1].b.x, 22.0, 1e-6);
        for (const drvx_point_pair &p : g->parts) EXPECT_LE(p.b.x - p.a.x, 15.0 + 1e-9);
        // Computed positions are not fixed: nothing is saved for them.
        EXPECT_FALSE(g->positionsFixed);
    }
}

TEST_F(SplitGroupTest, DraggedLinesKeepTheirOrderAndTheOuterLinesStay) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 39, 5)});
    ASSERT_EQ(g->pairCount, 5u);  // 0, 10, 20, 30, 40
    // Inside its neighbours: taken as it is.
    EXPECT_TRUE(g->moveSplitLine(1, 4.0));
    EXPECT_NEAR(g->pairList[1].a.x, 4.0, 1e-6);
    EXPECT_NEAR(g->parts[0].b.x, 4.0, 1e-6);
    EXPECT_TRUE(g->positionsFixed);
    // Past its neighbour: the midpoint between the neighbours.
    EXPECT_TRUE(g->moveSplitLine(2, 35.0));
    EXPECT_NEAR(g->pairList[2].a.x, (4.0 + 30.0) / 2, 1e-6);
    EXPECT_NEAR(g->pairList[2].b.x, g->pairList[2].a.x, 1e-12);
    // The first and last lines do not move.
    const double first = g->pairList[0].a.x, last = g->pairList[4].a.x;
    EXPECT_FALSE(g->moveSplitLine(0, -5.0));
    EXPECT_FALSE(g->moveSplitLine(4, 50.0));
    EXPECT_EQ(g->pairList[0].a.x, first);
    EXPECT_EQ(g->pairList[4].a.x, last);

    // A grid: column and row lines each keep their own outer lines.
    root()->removeAllChildren(true);
    g = split(SPLIT_MODE_GRID, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 29, 19)});
    ASSERT_EQ(g->gridRowLineStart, 4u);
    ASSERT_EQ(g->pairCount, 7u);
    EXPECT_FALSE(g->moveSplitLine(3, 25.0));
    EXPECT_FALSE(g->moveSplitLine(4, 5.0));
    EXPECT_TRUE(g->moveSplitLine(5, 12.0));
    ASSERT_EQ(g->parts.size(), 6u);
    EXPECT_NEAR(g->parts[0].a.y, 12.0, 1e-6);
    EXPECT_NEAR(g->parts[3].b.y, 12.0, 1e-6);
}

TEST_F(SplitGroupTest, StoredGridWidthsFitTheLayoutOrAreComputedAnew) {
    entitySplitGroup *g = split(SPLIT_MODE_GRID, SPLIT_FLAG_ZIGZAG_LEFT, 10, 10, {box(0, 0, 29, 19)});
    ASSERT_TRUE(g->moveSplitLine(1, 6.0));  // columns 6, 14, 10 wide
    ASSERT_EQ(g->parts.size(), 6u);
    // The reversed row walks the widths backwards, so its cells lie under the first row's.
    for (int k = 0; k < 3; ++k) {
        const drvx_point_pair &top = g->parts[k], &back = g->parts[5 - k];
        EXPECT_NEAR(std::min(top.a.x, top.b.x), std::min(back.a.x, back.b.x), 1e-6) << k;
        EXPECT_NEAR(std::max(top.a.x, top.b.x), std::max(back.a.x, back.b.x), 1e-6) << k;
    }
    // Stored widths of another column count are not used past their end.
    g->positionsX = {5.0, 5.0};
    g->positionsY = {10.0, 10.0};
    g->listsPresent = true;
    rebuild(g);
    ASSERT_EQ(g->parts.size(), 6u);
    EXPECT_NEAR(std::fabs(g->parts[0].b.x - g->parts[0].a.x), 10.0, 1e-6);
}

TEST_F(SplitGroupTest, ZeroDistancesAreRefusedNotDividedBy) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 25, 5)});
    g->params.splitDistanceX = 0;
    rebuild(g);
    EXPECT_TRUE(g->parts.empty());
    EXPECT_FALSE(g->outputValid);
}

TEST_F(SplitGroupTest, RemovingGeneratedChildrenLeavesTheContentAsItWas) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 25, 5)});
    ASSERT_GT(g->children.size(), 1u);
    // A copy takes the content and the record, and makes its own parts.
    g->params.splitFlags |= SPLIT_FLAG_RIGHT_TO_LEFT;
    auto *copy = dynamic_cast<entitySplitGroup *>(g->clone(root(), false, false, true));
    ASSERT_NE(copy, nullptr);
    root()->addChild(copy, nullptr, false, false);
    ASSERT_EQ(copy->children.size(), 1u);
    EXPECT_EQ(copy->params.splitFlags, g->params.splitFlags);
    copy->children[0]->updateOutput(true, false, false);
    rebuild(copy);
    EXPECT_EQ(sequence(copy), sequence(g));
    g->removeGeneratedChildren();
    ASSERT_EQ(g->children.size(), 1u);
    EXPECT_FALSE(g->children.front()->record.flags & SPLIT_FLAG_REPLACED);
}

TEST_F(SplitGroupTest, UngroupingLeavesOnlyTheContent) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 25, 5)});
    entityBase *content = g->children.front();
    project->selectionGroup->addChild(g, nullptr, false, false);
    DrawCanvasEdit edit(project, &init, nullptr);
    ASSERT_EQ(edit.ungroup(nullptr), RUVO_OK);
    project->selectionGroup->forgetChildren();
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_EQ(root()->children[0], content);
    EXPECT_FALSE(content->record.flags & SPLIT_FLAG_REPLACED);
}

TEST_F(SplitGroupTest, ScannerBitmapCopiesAreCutWhereEachCopyLies) {
    (*project->penLists[0])[0]->spotSize = 1000;  // 10 pixels per mm
    auto *g = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_X;
    g->params.splitFlags = SPLIT_FLAG_LEFT_TO_RIGHT;
    g->params.splitDistanceX = 20000;
    auto *bitmap = new entityScannerBitmap(&init, project, g);
    bitmap->record.pens[0] = 0;
    bitmap->pixelsPerMm = 10.0;
    // 30 x 10 mm: dark on the left half, light on the right.
    wxImage picture(300, 100);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y) {
            const unsigned char v = x < 150 ? 0 : 255;
            picture.SetRGB(x, y, v, v, v);
        }
    ASSERT_EQ(bitmap->setImage(new wxImage(picture), false), RUVO_OK);
    // A second copy 40 mm to the right.
    bitmap->record.copiesX = 2;
    bitmap->record.copyDistanceX = 400000;
    g->addChild(bitmap, nullptr, false, false);
    ASSERT_EQ(bitmap->updateRendering(false, true), RUVO_OK);
    rebuild(g);
    EXPECT_TRUE(bitmap->record.flags & SPLIT_FLAG_REPLACED);
    EXPECT_TRUE(bitmap->record.flags & ENTITY_FLAG_INVISIBLE);
    // Content from left to left + 70 mm: four parts of 20 mm. The first holds
    // the dark start of copy 1, the third the light end of copy 1... and the
    // dark start of copy 2; what each part took matches where that lies.
    ASSERT_EQ(g->parts.size(), 4u);
    std::vector<entityBase *> parts = partGroups(g);
    ASSERT_EQ(parts.size(), 4u);
    auto pieces = [](entityBase *part) {
        std::vector<std::pair<int, int>> out;  // width and the first pixel's red
        for (entityBase *c : asGroup(part)->children) {
            auto *b = dynamic_cast<entityImage *>(c);
            if (!b) continue;
            std::unique_ptr<wxImage> img(b->copyOriginalImage());
            out.push_back({img->GetWidth(), img->GetRed(0, 0)});
        }
        return out;
    };
    // Part 2 ([left + 40, left + 60]) lies over the start of copy 2 only: dark.
    const auto third = pieces(parts[2]);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].second, 0);
    EXPECT_NEAR(third[0].first, 200, 1);
    // Part 1 ([left + 20, left + 40]) takes the light end of copy 1.
    const auto second = pieces(parts[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].second, 255);
    EXPECT_NEAR(second[0].first, 100, 1);
}

// ---- Move groups ------------------------------------------------------------

TEST_F(SplitGroupTest, MoveGroupStepsAndReferences) {
    auto make = [&](int mode, int32_t sx, int32_t sy, uint8_t axisY) {
        root()->removeAllChildren(true);
        auto *g = new entityMoveGroup(&init, project, root());
        root()->addChild(g, nullptr, false, false);
        g->params.moveMode = mode;
        g->params.moveFlags = SPLIT_FLAG_LEFT_TO_RIGHT;
        g->params.stepsX = sx;
        g->params.stepsY = sy;
        g->params.axisY = axisY;
        addPrimary(project, g, {box(0, 0, 12, 5)});
        rebuild(g);
        return g;
    };
    // One step along X: the content alone; the distance is the content's width and stays.
    entityMoveGroup *g = make(SPLIT_MODE_X, 1, 0, 1);
    EXPECT_EQ(sequence(g), "C");
    EXPECT_EQ(g->params.stepDistanceX, 12000);
    EXPECT_TRUE(g->outputValid);

    g = make(SPLIT_MODE_X, 3, 0, 1);
    EXPECT_EQ(sequence(g), "CMRMR");
    for (const splitMotion &m : movements(g)) EXPECT_EQ(m.position[0], 12000);
    auto *refs = dynamic_cast<entityReferenceGroup *>(generated(g, ENTITY_TYPE_REFERENCE_GROUP)[0]);
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->children.size(), 1u);
    EXPECT_EQ(refs->children[0], g->children[0]);

    // Radial defaults: three steps, two turns of 15 degrees on axis 2 of OUT2.
    g = make(SPLIT_MODE_RADIAL, 0, 0, 1);
    EXPECT_EQ(sequence(g), "CMRMR");
    ASSERT_EQ(movements(g).size(), 2u);
    for (const splitMotion &m : movements(g)) {
        EXPECT_EQ(m.controller, 1);
        EXPECT_NEAR(m.position[2], 15000, 1);
    }

    // One column on one controller: the row change moves Y in the combined movement.
    g = make(SPLIT_MODE_GRID, 1, 2, 1);
    EXPECT_EQ(sequence(g), "CMR");
    ASSERT_EQ(movements(g).size(), 1u);
    EXPECT_EQ(movements(g)[0].position[1], 5000);
    EXPECT_EQ(movements(g)[0].position[0], 0);

    // Saved: the content once, no generated child.
    const bytes file = save();
    const bytes container = findChunk(file, "ENMG");
    ASSERT_FALSE(container.empty());
    EXPECT_EQ(findChunk(container, "MOVE").size(), 84u);
    size_t entries = 0;
    for (size_t at = 0; at + 4 <= container.size(); ++at) entries += std::memcmp(&container[at], "ENTP", 4) == 0;
    EXPECT_EQ(entries, 1u);
}

// ---- Files ------------------------------------------------------------------

TEST_F(SplitGroupTest, ChunksCarryTheRecordAndFixedPositionsOnly) {
    entitySplitGroup *g = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 25, 5)});
    g->params.keystone = 90000;
    g->params.axisRotation = 6;
    g->params.reserved44 = 77;  // never saved
    bytes file = save();
    const bytes splt = findChunk(file, "SPLT");
    ASSERT_EQ(splt.size(), 76u);
    EXPECT_EQ(ruvo_util_get_be16(&splt[0]), 1u);
    EXPECT_EQ(ruvo_util_get_be16(&splt[4]), 60u);
    EXPECT_EQ(ruvo_util_get_be32(&splt[16 + 32]), 90000u);
    EXPECT_EQ(splt[16 + 42], 6);
    for (size_t i = 16 + 44; i < splt.size(); ++i) EXPECT_EQ(splt[i], 0) << i;
    EXPECT_TRUE(findChunk(file, "SPDS").empty()) << "positions never fixed";

    // A dragged line fixes the positions: "SPDS" with one width per part and a trailing 0.
    ASSERT_TRUE(g->moveSplitLine(1, 6.0));
    file = save();
    const bytes spds = findChunk(file, "SPDS");
    ASSERT_EQ(spds.size(), 8u + 4 * 4);
    EXPECT_EQ(ruvo_util_get_be32(&spds[0]), 4u);
    EXPECT_EQ(ruvo_util_get_be32(&spds[4]), 4u);
    EXPECT_EQ(ruvo_util_get_be32(&spds[8]), 6000u);
    EXPECT_EQ(ruvo_util_get_be32(&spds[12]), 14000u);
    EXPECT_EQ(ruvo_util_get_be32(&spds[20]), 0u);

    // Loaded back: the same parts, the positions still fixed.
    projectData *back = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, back), RUVO_OK);
    resetProjectData(back, false, &init);
    ASSERT_EQ(load(back, file), RUVO_OK);
    ASSERT_EQ(back->rootGroup->children.size(), 1u);
    auto *loaded = dynamic_cast<entitySplitGroup *>(back->rootGroup->children[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->params.keystone, 90000);
    EXPECT_EQ(loaded->params.reserved44, 0);
    ASSERT_EQ(loaded->parts.size(), g->parts.size());
    EXPECT_NEAR(loaded->parts[0].b.x, 6.0, 1e-6);
    EXPECT_TRUE(loaded->positionsFixed);
    EXPECT_EQ(sequence(loaded), sequence(g));
    back->rootGroup->removeAllChildren(true);
    releaseProjectData(back);
    freeProjectData(back);

    // An empty group is not saved at all.
    root()->removeAllChildren(true);
    root()->addChild(new entitySplitGroup(&init, project, root(), false), nullptr, false, false);
    EXPECT_TRUE(findChunk(save(), "ENSG").empty());
}

TEST_F(SplitGroupTest, ARotaryGroupLoadsAsARadialSplit) {
    auto *g = new entitySplitGroup(&init, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    addPrimary(project, g, {box(0, 0, 5, 30)});
    g->params.flagByte = 1;
    rebuild(g);
    bytes file = save();
    // A flag byte above 1 reads as 0.
    for (size_t at = 0; at + 4 <= file.size(); ++at)
        if (std::memcmp(&file[at], "SPLT", 4) == 0) file[at + 8 + 16 + 43] = 9;
    projectData *back = allocProjectData();
    ASSERT_EQ(initProjectData(nullptr, back), RUVO_OK);
    resetProjectData(back, false, &init);
    ASSERT_EQ(load(back, file), RUVO_OK);
    auto *loaded = dynamic_cast<entitySplitGroup *>(back->rootGroup->children.at(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->rotary);
    EXPECT_EQ(loaded->params.splitMode, SPLIT_MODE_RADIAL);
    EXPECT_EQ(loaded->params.flagByte, 0);
    EXPECT_EQ(loaded->parts.size(), g->parts.size());
    back->rootGroup->removeAllChildren(true);
    releaseProjectData(back);
    freeProjectData(back);
}

TEST_F(SplitGroupTest, DamagedCountsRefuseTheFileAndLeaveTheProject) {
    auto *s = split(SPLIT_MODE_X, SPLIT_FLAG_LEFT_TO_RIGHT, 10, 10, {box(0, 0, 25, 5)});
    ASSERT_TRUE(s->moveSplitLine(1, 6.0));
    auto *m = new entityMoveGroup(&init, project, root());
    root()->addChild(m, nullptr, false, false);
    m->params.moveMode = SPLIT_MODE_X;
    m->params.stepsX = 3;
    addPrimary(project, m, {box(0, 0, 5, 5)});
    rebuild(m);
    const bytes good = save();
    const size_t before = root()->children.size();

    struct damage {
        const char *tag;
        size_t offset;  // from the chunk body
        uint32_t value;
    } cases[] = {{"SPDS", 0, 0x80000000u}, {"MOVE", 16 + 56, 0x80000000u}, {"MOVE", 16 + 64, 201}};
    for (const damage &d : cases) {
        bytes file = good;
        for (size_t at = 0; at + 8 <= file.size(); ++at)
            if (std::memcmp(&file[at], d.tag, 4) == 0) {
                ruvo_util_put_be32(&file[at + 8 + d.offset], d.value);
                break;
            }
        EXPECT_EQ(load(project, file), RUVO_ERROR_OUT_OF_RANGE) << d.tag << " " << d.value;
        EXPECT_EQ(root()->children.size(), before);
    }
}

// An array of copies tens of metres apart inside a move group: the loaded
// group measures its content in floating point (index times distance passed
// the range of an int and wrapped to a negative offset) and a width beyond
// what a step holds gets the largest step.
TEST_F(SplitGroupTest, AMoveGroupOfFarApartCopiesMeasuresThemWhereTheyLie) {
    struct row {
        int32_t copies, distance;  // along X; distance in 1/10000 mm
        int32_t step;              // step the loaded group computes, micrometres
    } rows[] = {
        {5, 656877351, int32_t(std::trunc((4.0 * 656877351 / 10000.0 + 12) * 1000.0))},
        {100, 2000000000, INT32_MAX},
    };
    for (const row &r : rows) {
        root()->removeAllChildren(true);
        auto *m = new entityMoveGroup(&init, project, root());
        root()->addChild(m, nullptr, false, false);
        m->params.moveMode = SPLIT_MODE_X;
        m->params.stepsX = 2;
        entityPrimary *e = addPrimary(project, m, {box(0, 0, 12, 5)});
        e->record.copiesX = r.copies;
        e->record.copyDistanceX = r.distance;
        m->params.stepDistanceX = 0;  // measured anew when the file is opened
        const bytes file = save();

        projectData *back = allocProjectData();
        ASSERT_EQ(initProjectData(nullptr, back), RUVO_OK);
        resetProjectData(back, false, &init);
        ASSERT_EQ(load(back, file), RUVO_OK);
        auto *loaded = dynamic_cast<entityMoveGroup *>(back->rootGroup->children.at(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->params.stepDistanceX, r.step) << r.copies;
        back->rootGroup->removeAllChildren(true);
        releaseProjectData(back);
        freeProjectData(back);
    }
}

TEST_F(SplitGroupTest, DefaultsFilesAndTheTemplateStartNewGroups) {
    auto *g = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitDistanceX = 33000;
    ASSERT_EQ(g->saveDefaultParams(), RUVO_OK);
    const std::string path(joinPath(userConfigDir(), ".skrvuiSPLT").utf8_str());
    EXPECT_EQ(std::filesystem::file_size(path), 84u);
    auto *next = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(next, nullptr, false, false);
    EXPECT_EQ(next->params.splitDistanceX, 33000);

    // The sibling edition keeps its own file.
    init.intFlags |= 1;
    auto *sibling = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(sibling, nullptr, false, false);
    EXPECT_EQ(sibling->params.splitDistanceX, 24000);
    EXPECT_EQ(sibling->getUiParameters()->name, "Virtual workspace");
    init.intFlags &= ~1u;

    auto *move = new entityMoveGroup(&init, project, root());
    root()->addChild(move, nullptr, false, false);
    move->params.stepsRadial = 7;
    ASSERT_EQ(move->saveDefaultParams(), RUVO_OK);
    EXPECT_EQ(std::filesystem::file_size(std::string(joinPath(userConfigDir(), ".skrvuiMOVE").utf8_str())), 92u);
    auto *nextMove = new entityMoveGroup(&init, project, root());
    root()->addChild(nextMove, nullptr, false, false);
    EXPECT_EQ(nextMove->params.stepsRadial, 7);
}

// ---- Marking ----------------------------------------------------------------

TEST_F(SplitGroupTest, AGridIsMarkedPartByPartWithTheMovesBetween) {
    head(0);
    laser(0);
    motion(0);
    auto *g = new entitySplitGroup(&init, project, root(), false);
    root()->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_GRID;
    g->params.splitFlags = SPLIT_FLAG_ZIGZAG_LEFT;
    g->params.splitDistanceX = g->params.splitDistanceY = 20000;
    addPrimary(project, g, {box(0.5, 0.5, 59.5, 39.5)});
    rebuild(g);
    ASSERT_EQ(partGroups(g).size(), 6u);

    ASSERT_TRUE(open());
    ASSERT_EQ(engine->generateControlData(root(), project, nullptr, true, -1, false, false, true, true, -1, false, false),
              RUVO_OK);
    // Every vector point lies within half a part of the field centre.
    size_t vectors = 0;
    for (const simLine &l : logOf("scanner", "block")) {
        if (l.sub() != RUVO_BIN_SUBTYPE_STRUCT_CTRL) continue;
        ++vectors;
        for (const auto &p : parsePoints(l.raw)) {
            EXPECT_LE(std::fabs(p[0]), 10.0 + 1e-3);
            EXPECT_LE(std::fabs(p[1]), 10.0 + 1e-3);
        }
    }
    EXPECT_GE(vectors, 1u);
    // The controller got the five steps in order: +X, +X, +Y, -X, -X.
    // Each move block: axis mask, relative mask, then the targets big-endian from byte 8.
    std::vector<std::array<int32_t, 3>> moves;  // axes, X, Y
    for (const simLine &l : logOf("motion", "block")) {
        if (l.sub() != RUVO_BIN_SUBTYPE_STRUCT_ZMOVE) continue;
        const std::string hex = l.field("data");
        auto word = [&hex](size_t byte) { return int32_t(std::stoul(hex.substr(byte * 2, 8), nullptr, 16)); };
        const int32_t axes = int32_t(std::stoul(hex.substr(0, 2), nullptr, 16));
        EXPECT_EQ(hex.substr(2, 2), hex.substr(0, 2)) << "relative moves";
        moves.push_back({axes, word(8), word(12)});
    }
    const std::vector<std::array<int32_t, 3>> expected = {
        {1, 20000, 0}, {1, 20000, 0}, {2, 0, 20000}, {1, -20000, 0}, {1, -20000, 0}};
    EXPECT_EQ(moves, expected);
}

}  // namespace
