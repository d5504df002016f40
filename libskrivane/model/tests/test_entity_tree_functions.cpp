// Element-tree functions: gathering geometry with reference copies, the head
// of an element, project flags, centring, the grey-value curve, ground
// shapes, auto-arranging and cloning.
#include <wx/defs.h>

#include "elements/entityLiveImage.h"
#include "elements/entityScannerBitmap.h"
#include "model/elements/entitySliceMesh.h"
#include "entityTestEnv.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/files/projectChunkIO.h"
#include "model/penGreyValue.h"
#include "model/engine_init_data.h"

using namespace entitytest;

namespace {

// Adds nothing to TreeTest and serves to give these tests a suite name of their own.
class TreeFunctionTest : public TreeTest {};

TEST_F(TreeFunctionTest, GatheringRepeatsEachChildForItsReferenceCopies) {
    entityGroup *g = new entityGroup(nullptr, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    entityPrimary *child = rectangle(g, 0, 0, 2, 1);
    // The outline is closed and has five points, the first corner being repeated at the end.
    child->record.copiesX = 2;
    // Distances in the record are in ten-thousandths of a millimetre. A copiesX of 2 means two in
    // all, the original included.
    child->record.copyDistanceX = 100000;  // 10 mm
    g->addChild(child, nullptr, false, false);
    entityAdditional *hatch = new entityAdditional(nullptr, project, child);
    setGeometry(hatch, {{0, 0.5, 0, 0}, {2, 0.5, 0, DRVX_POINT_LAST}});
    child->ensureSubElements()->addChild(hatch, nullptr, false, false);

    entityPrimary target(nullptr, project, nullptr);
    // The last argument leaves out the sub-elements: the hatch is attached already, yet the result
    // is 2 times 5 points. The three numbers before it shift the points in X, Y and Z.
    ASSERT_EQ(target.gatherGeometry(g, 0, 0, 0, true), RUVO_OK);
    ASSERT_EQ(target.pointCount, 10u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(target.geometry[i + 5].x, target.geometry[i].x + 10);
        EXPECT_EQ(target.geometry[i + 5].y, target.geometry[i].y);
        EXPECT_EQ(target.geometry[i + 5].flags, target.geometry[i].flags);
    }

    entityPrimary withHatch(nullptr, project, nullptr);
    ASSERT_EQ(withHatch.gatherGeometry(g, 1, 0, 0, false), RUVO_OK);
    // Each copy now carries its outline of five points and its hatch of two, so 14 in all. Index 5
    // is the start of the first hatch line, 0 shifted by 1.
    EXPECT_EQ(withHatch.pointCount, 2u * (5 + 2));
    EXPECT_EQ(withHatch.geometry[5].x, 1.0);  // the hatch right behind the outline, shifted too

    // A record asking for millions of copies is refused instead of spun through.
    child->record.copiesX = 1 << 16;
    child->record.copiesY = 1 << 16;
    entityPrimary refused(nullptr, project, nullptr);
    EXPECT_EQ(refused.gatherGeometry(g, 0, 0, 0, true), RUVO_ERROR_NO_MEMORY);
    // The refusal leaves the target empty, without a part of the copies in it.
    EXPECT_EQ(refused.pointCount, 0u);

    // Other kinds contribute nothing.
    entityPostproc tool(nullptr, project, nullptr);
    // The tool is given a point, so the unchanged count below is due to its kind and not to
    // missing geometry.
    setGeometry(&tool, {{0, 0, 0, DRVX_POINT_LAST}});
    EXPECT_EQ(target.gatherGeometry(&tool, 0, 0, 0, false), RUVO_OK);
    EXPECT_EQ(target.pointCount, 10u);
}

TEST_F(TreeFunctionTest, TheHeadOfAnElementIsFoundOnlyWhenItIsUnique) {
    entityPrimary e(nullptr, project, nullptr);
    // An open card and a ready head are two separate entries in the project. A head is taken into
    // account here when both are set.
    auto open = [&](int head, bool ready) {
        project->cardState[head] = 1;
        project->cardInfo[head][CARD_INFO_HEAD_BYTE] = ready ? CARD_HEAD_READY : 0;
    };
    // Clears both entries for every head, so that no case inherits heads from the one before.
    auto closeAll = [&] {
        for (int h = 0; h < SKRV_HEAD_COUNT; h++) {
            project->cardState[h] = 0;
            project->cardInfo[h][CARD_INFO_HEAD_BYTE] = 0;
        }
    };
    // Start values that are wrong for the first case, so the function has to write both results
    // even when it finds nothing.
    bool found = true;
    int head = 5;

    open(0, true);
    open(3, true);
    // Two heads are open and ready, so the choice would be a guess. It is refused with -1 rather
    // than settled by taking the first.
    findElementHead(project, &e, &found, &head);
    EXPECT_FALSE(found);
    EXPECT_EQ(head, -1);

    closeAll();
    open(0, true);
    findElementHead(project, &e, &found, &head);
    EXPECT_TRUE(found);
    EXPECT_EQ(head, 0);

    closeAll();
    // The card is open but the head is not ready, so there is no candidate at all.
    open(2, false);
    findElementHead(project, &e, &found, &head);
    EXPECT_FALSE(found);

    // An explicit head must be open and ready; bits 0-4 beyond head 8 never are.
    closeAll();
    open(4, true);
    // With the explicit flag the low bits name the head, and the search for a single open one does
    // not apply.
    e.record.headFlags = ENTITY_HEAD_EXPLICIT | 4;
    findElementHead(project, &e, &found, &head);
    EXPECT_TRUE(found);
    EXPECT_EQ(head, 4);
    // 20 fits into the five bits but lies beyond the existing heads, so it must be refused before
    // it is used as an index.
    e.record.headFlags = ENTITY_HEAD_EXPLICIT | 20;
    findElementHead(project, &e, &found, &head);
    EXPECT_FALSE(found);
    // A null element is allowed and answered like one without a head.
    findElementHead(project, nullptr, &found, &head);
    EXPECT_FALSE(found);
    EXPECT_EQ(head, -1);
}

TEST_F(TreeFunctionTest, ProjectFlagsTellThreeDAndASingleOpenHead) {
    engineInitData engine;
    project->cardState[0] = 1;
    project->cardState[1] = 1;
    project->openHeadCount = 2;
    EXPECT_FALSE(is3DEnabled(project, &engine));
    EXPECT_EQ(getProjectFlags(project, &engine), 1u);

    project->openHeadCount = 1;
    // One head is left open and the 3-D view is switched on, which adds two bits to the 1 from
    // before: 1 + 2 + 4 = 7.
    project->cardState[1] = 0;
    engine.showUI |= SHOWUI_3D;
    EXPECT_EQ(getProjectFlags(project, &engine), 7u);

    // Switches off the first way to 3-D, so that the next result rests on the card type alone. The
    // type counts on any head, here on number 6.
    engine.showUI = 0;
    project->cardInfo[6][CARD_INFO_TYPE_BYTE] = CARD_TYPE_3D;
    EXPECT_TRUE(is3DEnabled(project, &engine));
    project->cardInfo[6][CARD_INFO_TYPE_BYTE] = 0;
    project->cardState[0] = 0;  // no card on head 0: the 3-D views are there to plan
    // The engine data may be null; the answer then comes from the project alone.
    EXPECT_TRUE(is3DEnabled(project, nullptr));
}

TEST_F(TreeFunctionTest, CentringMovesTheReferencePointToTheWorkingAreaCentre) {
    // Head 0 of a new project spans -50..50 mm in X and 50..-50 mm in Y.
    project->settings.fieldOffsetZ[0] = 10000;
    // In Z the area starts at 10 mm and is 4 mm deep, so its centre lies at 10 - 4 / 2 = 8 mm.
    project->settings.fieldSizeZ[0] = 4000;
    entityPrimary *e = rectangle(nullptr, 10, 20, 14, 30, 1);
    // Taken as a copy, since the move changes the centre of the element.
    const drvx_point reference = e->centre;
    e->centreInWorkingArea(project, true, true, false, reference, true);
    // The corners follow from the output, so it has to be renewed before they are read.
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    // The sum of two opposite corners is twice the centre, so 0 means that the element is centred.
    // Z was not asked for and stays at 1.
    EXPECT_NEAR(e->cornerTopLeft.x + e->cornerBottomRight.x, 0.0, 1e-9);
    EXPECT_NEAR(e->cornerTopLeft.y + e->cornerBottomRight.y, 0.0, 1e-9);
    EXPECT_EQ(e->cornerTopLeft.z, 1);
    // Just Z this time: the reference point at 1 has to reach 8, which moves the element by 7.
    e->centreInWorkingArea(project, false, false, true, drvx_point{0, 0, 1, 0}, false);
    ASSERT_EQ(e->updateOutput(true, false, false), RUVO_OK);
    EXPECT_EQ(e->cornerTopLeft.z, 8);
    delete e;

    // A group showing the live image moves the image offset instead.
    entityGroup *g = new entityGroup(nullptr, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    entityLiveImage *live = new entityLiveImage(nullptr, project, g);
    g->addChild(live, nullptr, false, false);
    // The offsets are compared with their start values, so the test does not depend on the
    // defaults of the project.
    const int32_t x0 = project->settings.imageCaptureX, y0 = project->settings.imageCaptureY;
    g->centreInWorkingArea(project, true, true, true, drvx_point{1.5, -2.25, 7, 0}, true);
    // The offset is in thousandths of a millimetre and runs against the reference point: 1.5 gives
    // -1500 and -2.25 gives +2250.
    EXPECT_EQ(project->settings.imageCaptureX, x0 - 1500);
    EXPECT_EQ(project->settings.imageCaptureY, y0 + 2250);
    EXPECT_EQ(live->outputValid, 0);
}

TEST_F(TreeFunctionTest, GreyValuesFollowThePensCurve) {
    penData pen{};
    // Seven nodes in tenths of a grey step, spread evenly over 0 to 255, so 42.5 apart. These
    // values map each grey value to itself.
    const int16_t curve[7] = {0, 425, 850, 1275, 1700, 2125, 2550};
    for (int i = 0; i < 7; i++) pen.greyCurve[i] = static_cast<uint16_t>(curve[i]);
    // Halves are rounded up, as 127.5 gives 128. Values outside 0 to 255 are held at the nearest
    // end, and NaN gives 0 instead of an undefined conversion.
    struct greyCase {
        double grey;
        int32_t out;
    } cases[] = {{0, 0}, {85, 85}, {127.5, 128}, {200, 200}, {254.9, 255}, {255, 255}, {300, 255}, {-20, 0}, {NAN, 0}};
    for (const greyCase &c : cases) {
        SCOPED_TRACE(c.grey);
        EXPECT_EQ(mapGreyValue(pen, c.grey), c.out);
    }
    penData other{};
    // The field is unsigned but is read as a signed 16-bit number: -100 is stored as 65436 and
    // comes back as -10. The result is not cut off at 0.
    other.greyCurve[0] = static_cast<uint16_t>(-100);
    other.greyCurve[1] = 300;
    EXPECT_EQ(mapGreyValue(other, 0), -10);
    EXPECT_EQ(mapGreyValue(other, 21.25), 10);  // halfway between -10 and 30
    EXPECT_EQ(mapGreyValue(pen, 21.25), 21);
}

TEST_F(TreeFunctionTest, GroundShapesAreDrawnAndBoxedButNeitherMarkedNorCounted) {
    entityGroup *g = new entityGroup(nullptr, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    entityGroundShape *ground = new entityGroundShape(nullptr, project, g);
    EXPECT_EQ(ground->type, ENTITY_TYPE_GROUND_SHAPE);
    EXPECT_EQ(ground->record.flags, 2053u);
    ASSERT_NE(ground->getUiParameters(), nullptr);
    // The element has a parameter object of its own, separate from the shared one.
    EXPECT_NE(ground->getUiParameters(), entityGroundShape::sharedUiParameters());
    EXPECT_EQ(ground->getUiParameters()->name, "Groundshape");
    EXPECT_EQ(ground->getUiParameters()->capabilities1, 14u);
    EXPECT_EQ(entityGroundShape::sharedUiParameters()->owned, 0);
    // Much larger than the rectangle and below it, so the box of the group shows at once whether
    // the ground shape was included.
    setGeometry(ground, {{-100, -100, -5, 0}, {100, 100, -5, DRVX_POINT_LAST}});
    g->addChild(ground, nullptr, false, false);
    g->addChild(rectangle(g, 0, 0, 1, 1), nullptr, false, false);
    refreshTree(g);
    EXPECT_EQ(g->cornerTopLeft.x, -100);  // invisible, yet in the box
    EXPECT_EQ(g->cornerBottomRight.z, -5);
    // These are the five points of the rectangle; the two of the ground shape are left out.
    EXPECT_EQ(countPointsRecursive(root(), g), 5u);  // not marked: no points

    std::vector<uint8_t> bytes;
    chunkWriter out(&bytes);
    ground->writeChunk(out, nullptr);
    // Stops the test before the next line builds a string from four bytes that might not be there.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GNDS");
}

TEST_F(TreeFunctionTest, AutoArrangingPutsTwoFortyMillimetreElementsInARowOfOneHundred) {
    entityGroup *g = new entityGroup(nullptr, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    // Four overlapping rectangles, each 40 mm wide, with heights of 10, 9, 8 and 7 mm and Z values
    // from 0 to 3, so that rows and Z alignment can both be checked.
    for (int i = 0; i < 4; i++)
        g->addChild(rectangle(g, -300 + i * 7, 100, -260 + i * 7, 90 + i, i), nullptr, false, false);
    autoArrangeParams params;  // the dialog's start values
    // The field of 100 mm less 5 mm border on each side leaves 90. Two elements and the distance
    // take 40 + 3 + 40 = 83; a third would need 126, so it starts a new row.
    g->autoArrange(params);
    refreshTree(g);

    std::vector<double> rowsY;
    for (entityBase *e : g->children) {
        EXPECT_EQ(e->placed, 1);
        EXPECT_GE(e->cornerTopLeft.x, -50 + 5 - 1e-9);
        EXPECT_LE(e->cornerBottomRight.x, 50 - 5 + 1e-9);
        EXPECT_EQ(e->cornerBottomRight.z, 0.0);  // aligned at the lowest bottom
        // Collects the distinct upper edges in the order of the children. Comparing doubles for
        // equality works as long as elements of one row receive the very same Y.
        if (std::find(rowsY.begin(), rowsY.end(), e->cornerTopLeft.y) == rowsY.end())
            rowsY.push_back(e->cornerTopLeft.y);
    }
    ASSERT_EQ(rowsY.size(), 2u);
    // Rows from the top edge (50 mm) less the border; the next row below the
    // tallest of the first (10 mm) and the distance between elements.
    EXPECT_DOUBLE_EQ(rowsY[0], 45.0);
    EXPECT_DOUBLE_EQ(rowsY[1], 45.0 - 10 - 3);
    for (double y : rowsY) {
        std::vector<entityBase *> row;
        for (entityBase *e : g->children)
            if (e->cornerTopLeft.y == y) row.push_back(e);
        ASSERT_EQ(row.size(), 2u);
        // The left edge of the right element less the right edge of the left one, whichever of the
        // two comes first among the children.
        const double gap = std::max(row[0]->cornerTopLeft.x, row[1]->cornerTopLeft.x) -
                           std::min(row[0]->cornerBottomRight.x, row[1]->cornerBottomRight.x);
        EXPECT_NEAR(gap, 3.0, 1e-9);  // the distance between elements
    }
}

TEST_F(TreeFunctionTest, ClonesCopyNameGeometryAndSubElementsButNotTheLoopMark) {
    entityPrimary *a = rectangle(root(), 0, 0, 3, 3);
    a->name = "A";
    // Two flags are set so that the copy can be seen to drop the loop mark and keep the other.
    a->record.flags |= ENTITY_FLAG_LOOP_MARKER | ENTITY_FLAG_TRACE_DATA;
    a->record.pens[2] = 1;
    root()->addChild(a, nullptr, false, false);
    entityAdditional *hatch = new entityAdditional(nullptr, project, a);
    hatch->name = "hatch";
    a->ensureSubElements()->addChild(hatch, nullptr, false, false);
    entityInput *input = new entityInput(nullptr, project, a);
    a->setInputElement(input, nullptr, false, false);

    entityBase *copy = a->clone(nullptr, false, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, ENTITY_TYPE_PRIMARY);
    EXPECT_EQ(copy->name, "Copy of A");
    // A uid identifies one element in the events, so the copy needs a new one.
    EXPECT_NE(copy->uid, a->uid);
    EXPECT_EQ(copy->parent, root());
    EXPECT_EQ(copy->record.flags, ENTITY_FLAG_TRACE_DATA);
    EXPECT_EQ(copy->record.pens[2], 1);
    EXPECT_EQ(copy->outputValid, 0);
    ASSERT_EQ(copy->pointCount, a->pointCount);
    // The points are duplicated. With a shared array, deleting the copy would take the geometry of
    // the original with it.
    EXPECT_NE(copy->geometry, a->geometry);
    EXPECT_EQ(copy->geometry[2].x, 3);
    ASSERT_NE(copy->getSubElements(), nullptr);
    ASSERT_EQ(copy->getSubElements()->getChildCount(), 1);
    // Sub-elements keep their plain name; the prefix is put on the copied element itself.
    EXPECT_EQ(copy->getSubElements()->children[0]->name, "hatch");
    // The parent is the copied primary, not the group that holds the sub-elements and not the
    // original.
    EXPECT_EQ(copy->getSubElements()->children[0]->parent, copy);
    ASSERT_NE(copy->getInputElement(), nullptr);
    EXPECT_NE(copy->getInputElement(), input);
    EXPECT_EQ(copy->getInputElement()->parent, copy);
    delete copy;

    // The third argument leaves out the geometry and gives an element with no points.
    entityBase *bare = a->clone(nullptr, false, true, false);
    EXPECT_EQ(bare->pointCount, 0u);
    EXPECT_EQ(bare->geometry, nullptr);
    delete bare;
}

TEST_F(TreeFunctionTest, CloningAGroupCopiesItsChildrenInOrderAndSomeKindsCannotBeCloned) {
    entityGroup *g = new entityGroup(nullptr, project, root(), true);
    root()->addChild(g, nullptr, false, false);
    for (int i = 0; i < 3; i++) {
        entityPrimary *e = rectangle(g, i, 0, i + 1, 1);
        e->name = wxString::Format("e%d", i);
        g->addChild(e, nullptr, false, false);
    }
    entityBase *copy = g->clone(nullptr, false, false, false);
    entityGroup *groupCopy = asGroup(copy);
    ASSERT_NE(groupCopy, nullptr);
    ASSERT_EQ(groupCopy->getChildCount(), 3);
    for (int i = 0; i < 3; i++) {
        // Unlike sub-elements, the children of a group get the prefix as well.
        EXPECT_EQ(groupCopy->children[i]->name, wxString::Format("Copy of e%d", i));
        EXPECT_EQ(groupCopy->children[i]->parent, groupCopy);
        EXPECT_NE(groupCopy->children[i], g->children[i]);
    }
    // The third child cannot be copied: the copy keeps the first two.
    entityPrimary *mesh = new entitySliceMesh(nullptr, project, g);
    // Placed before the last rectangle, which moves to index 3. The copy ends at the first child
    // that fails, so that rectangle is missing too and two are left, not three.
    g->insertChild(2, mesh, nullptr, false, false);
    entityGroup *partial = asGroup(g->clone(nullptr, false, false, false));
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->getChildCount(), 2);
    delete partial;
    delete copy;

    EXPECT_EQ(mesh->clone(nullptr, false, false, false), nullptr);
    entityGroundShape ground(nullptr, project, nullptr);
    EXPECT_EQ(ground.clone(nullptr, false, false, false), nullptr);
    entityScannerBitmap bitmap(nullptr, project, nullptr);
    entityBase *bitmapCopy = bitmap.clone(nullptr, false, false, false);
    // The type field alone could be right on an object of the base class, so the class itself is
    // checked as well.
    EXPECT_NE(dynamic_cast<entityScannerBitmap *>(bitmapCopy), nullptr);
    EXPECT_EQ(bitmapCopy->type, ENTITY_TYPE_SCANNER_BITMAP);
    delete bitmapCopy;

    // A reference group's copy refers to the same elements and owns none.
    entityReferenceGroup refs(nullptr, project, nullptr);
    // The element still belongs to the group g; the reference group just points to it.
    refs.addChild(g->children[0], nullptr, false, false);
    entityGroup *refsCopy = asGroup(refs.clone(nullptr, false, false, false));
    ASSERT_NE(refsCopy, nullptr);
    ASSERT_EQ(refsCopy->getChildCount(), 1);
    // The very same pointer, where a normal group would hold a copy. Deleting the reference groups
    // must therefore leave the element alone.
    EXPECT_EQ(refsCopy->children[0], g->children[0]);
    delete refsCopy;
}

TEST_F(TreeFunctionTest, BindingWithoutAPlugInHostFindsNoLibrary) {
    entityPrimary e(nullptr, project, nullptr);
    // No attachPlugin hook is set yet, so an empty name and a full path end with the same error.
    EXPECT_EQ(e.attachPlugin(nullptr, "", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);
    EXPECT_EQ(e.attachPlugin(nullptr, "priplugins/pexo_pri_line.so", 0, nullptr, false, false, false),
              RUVO_ERROR_UNDEFINED);
    entityGroup g(nullptr, project, nullptr, false);
    // Static, because a lambda without captures can reach it, and set to 0 separately so that a
    // repeated run starts afresh.
    static int calls;
    calls = 0;
    entityHost.attachPlugin = [](entityBase *, entityGroup *, const wxString &, uint32_t, const void *, bool, bool,
                                 bool) -> int {
        ++calls;
        return RUVO_OK;
    };
    EXPECT_EQ(g.attachPlugin(nullptr, "x.so", 0, nullptr, false, false, false), RUVO_ERROR_UNDEFINED);  // no list
    EXPECT_EQ(e.attachPlugin(nullptr, "x.so", 0, nullptr, false, false, false), RUVO_OK);
    // Counts the primary alone: the group was turned down before the hook was asked.
    EXPECT_EQ(calls, 1);
}

}  // namespace
