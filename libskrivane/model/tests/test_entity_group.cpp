// Groups: the child list and its walks, the group matrix, lookups, moving
// children, bounding boxes of nested and turned groups, transforms passed to
// children, reference groups and the group container chunk.
#include <cstdio>
#include <random>

#include "model/elements/entitySliceMesh.h"
#include "entityTestEnv.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/files/projectChunkIO.h"
#include "ruvo_util.h"

using namespace entitytest;

namespace {

// The groups built here hang under the project's root, so a test deletes only what it detached or
// never added; the rest goes when the project is torn down.
class GroupTest : public TreeTest {
  protected:
    // Named primary elements a, b, c ... in a new group under the root.
    entityGroup *groupOf(int count, std::vector<entityPrimary *> *members = nullptr) {
        entityGroup *g = new entityGroup(nullptr, project, root(), true);
        root()->addChild(g, nullptr, false, false);
        for (int i = 0; i < count; i++) {
            // Neighbours leave a gap of 5 and share no edge: a covers x 0 to 5, b 10 to 15, c 20
            // to 25. Tests further down rely on these numbers.
            entityPrimary *e = rectangle(g, i * 10.0, 0, i * 10.0 + 5, 5);
            // The letter comes from the index, so the names are single lower-case letters only for
            // counts up to 26.
            e->name = wxString(static_cast<char>('a' + i));
            g->addChild(e, nullptr, false, false);
            if (members) members->push_back(e);
        }
        return g;
    }

    static std::vector<wxString> names(const entityGroup *g) {
        std::vector<wxString> out;
        for (const entityBase *e : g->children) out.push_back(e->name);
        return out;
    }
};

// Traced through the steps: a b c, then index 5 lies past the end and x is appended, y goes to
// index 0, z goes before children[2], which is b by then, giving y a z b c x. The mesh is added
// last with a plain addChild and still lands in front.
TEST_F(GroupTest, InsertingPutsTheChildAtItsIndexOrAppendsAndMeshesGoFirst) {
    entityGroup *g = groupOf(3);
    entityPrimary *late = new entityPrimary(nullptr, project, g);
    late->name = "x";
    g->insertChild(5, late, nullptr, false, false);
    entityPrimary *early = new entityPrimary(nullptr, project, g);
    early->name = "y";
    g->insertChild(0, early, nullptr, false, false);
    entityPrimary *middle = new entityPrimary(nullptr, project, g);
    middle->name = "z";
    g->insertChildBefore(g->children[2], middle);
    entitySliceMesh *mesh = new entitySliceMesh(nullptr, project, g);
    mesh->name = "m";
    g->addChild(mesh, nullptr, false, false);
    EXPECT_EQ(names(g), (std::vector<wxString>{"m", "y", "a", "z", "b", "c", "x"}));

    // The stranger has no parent and lives on the stack, so it must never end up in a child list
    // that deletes its members.
    entityPrimary stranger(nullptr, project, nullptr);
    entityPrimary *unused = new entityPrimary(nullptr, project, g);
    g->insertChildBefore(&stranger, unused);  // not a child: nothing happens
    EXPECT_EQ(g->getChildCount(), 7);
    // The failed insert did not take the element over, so it is still the test's to delete.
    delete unused;
}

TEST_F(GroupTest, UnnamedChildrenAddedToTheTreeAreNamedAfterTheirKind) {
    entityGroup *g = groupOf(0);
    pluginUiParameters ui(false);
    ui.name = "Line";
    entityPrimary *first = new entityPrimary(nullptr, project, g);
    g->addChild(first, &ui, true, false);
    entityPrimary *second = new entityPrimary(nullptr, project, g);
    second->name = "Mine";
    g->addChild(second, &ui, true, false);
    entityPrimary *third = new entityPrimary(nullptr, project, g);
    g->addChild(third, &ui, true, false);
    EXPECT_EQ(first->name, "Line 1");
    EXPECT_EQ(second->name, "Mine");
    EXPECT_EQ(third->name, "Line 3");
    ASSERT_NE(third->getUiParameters(), nullptr);
    EXPECT_EQ(third->getUiParameters()->name, "Line");
    EXPECT_EQ(g->takeChildNumber(), 4);
}

// The flag starts a walk when true and continues it when false; the position is kept in the
// caller's iterator or index, not in the group. An empty group gives null at once, with or without
// an iterator.
TEST_F(GroupTest, WalkingForwardsBackwardsAndByIndex) {
    entityGroup empty(nullptr, project, nullptr, false);
    childIterator it{};
    EXPECT_EQ(empty.getChild(true, &it), nullptr);
    EXPECT_EQ(empty.getChild(true, nullptr), nullptr);
    int index = 0;
    EXPECT_EQ(empty.getChildIndexed(true, &index), nullptr);

    entityGroup *g = groupOf(3);
    std::vector<wxString> forward, backward, indexed;
    it = childIterator{};
    for (entityBase *e = g->getChild(true, &it); e; e = g->getChild(false, &it)) forward.push_back(e->name);
    EXPECT_EQ(g->getChild(false, &it), nullptr);  // stays at the end
    it = childIterator{};
    for (entityBase *e = g->getChildReverse(true, &it); e; e = g->getChildReverse(false, &it))
        backward.push_back(e->name);
    // Without an iterator the backward walk yields nothing, whereas the forward walk below falls
    // back to the first child even when asked to continue.
    EXPECT_EQ(g->getChildReverse(true, nullptr), nullptr);
    for (entityBase *e = g->getChildIndexed(true, &index); e; e = g->getChildIndexed(false, &index))
        indexed.push_back(e->name);
    EXPECT_EQ(forward, (std::vector<wxString>{"a", "b", "c"}));
    EXPECT_EQ(backward, (std::vector<wxString>{"c", "b", "a"}));
    EXPECT_EQ(indexed, forward);
    EXPECT_EQ(g->getChild(false, nullptr)->name, "a");
}

// A group with a single child takes over that child's matrix and its invisible flag. As soon as
// children differ there is no common matrix to show, so the group returns to identity, and one
// visible child is enough to make it visible.
TEST_F(GroupTest, TheGroupMatrixAndVisibilityFollowTheChildren) {
    entityGroup *g = groupOf(0);
    entityPrimary *a = rectangle(g, 0, 0, 1, 1);
    // The matrix and the flag are set before the child is added, because the group picks them up
    // in addChild.
    drvx_matrix_translate(a->matrix, 3, 4, 0);
    a->record.flags |= ENTITY_FLAG_INVISIBLE;
    g->addChild(a, nullptr, false, false);
    EXPECT_TRUE(drvx_matrix_equal(g->matrix, a->matrix));
    EXPECT_TRUE(g->record.flags & ENTITY_FLAG_INVISIBLE);

    entityPrimary *b = rectangle(g, 5, 5, 6, 6);
    g->addChild(b, nullptr, false, false);
    drvx_matrix identity;
    drvx_matrix_unify(&identity);
    EXPECT_TRUE(drvx_matrix_equal(g->matrix, &identity));
    EXPECT_FALSE(g->record.flags & ENTITY_FLAG_INVISIBLE);

    drvx_matrix_translate(g->matrix, 1, 0, 0);
    // A copy of the matrix itself, not of the pointer: comparing g->matrix with its own storage
    // would succeed whatever removeChild did.
    const drvx_matrix moved = *g->matrix;
    // Only a is left now, with its own translation, yet the group does not take over a's matrix a
    // second time; that happens only when a child is added to an empty group.
    g->removeChild(b, true, true);
    EXPECT_TRUE(drvx_matrix_equal(g->matrix, &moved));  // one of two removed: unchanged
    // Detaching the last child resets the matrix to identity. The element itself survives and no
    // longer has an owner, hence the delete below.
    g->detachChild(a, false);
    EXPECT_TRUE(drvx_matrix_equal(g->matrix, &identity));
    delete a;
}

TEST_F(GroupTest, RemovingAnElementThatIsNoChildPassesToTheSubElementGroup) {
    entityGroup *g = groupOf(1);
    entityAdditional *hatch = new entityAdditional(nullptr, project, g);
    g->ensureSubElements()->addChild(hatch, nullptr, false, false);
    // Read before the removal, since the element must not be touched afterwards.
    const uint32_t uid = hatch->uid;
    events().clear();
    // The hatch is not in g's child list but in its sub-element group, so the call has to be
    // handed on. The child count stays 1, and exactly one event reports the uid.
    g->removeChild(hatch, true, false);
    EXPECT_EQ(g->getSubElements()->getChildCount(), 0);
    EXPECT_EQ(g->getChildCount(), 1);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].event, 26);
    EXPECT_EQ(static_cast<uint32_t>(events()[0].b), uid);
}

// The entries of m keep the order of creation while the list changes, so m[2] is c wherever it
// stands. A move that cannot be made, such as the first child up, the last one down or an unknown
// uid, returns false and leaves the order alone.
TEST_F(GroupTest, MovingChildrenUpDownAndToTheEnds) {
    std::vector<entityPrimary *> m;
    entityGroup *g = groupOf(3, &m);
    EXPECT_FALSE(g->moveUpByUid(m[0]->uid));
    EXPECT_FALSE(g->moveDownByUid(m[2]->uid));
    EXPECT_FALSE(g->moveUpByUid(0xFFFFFFF0u));
    EXPECT_TRUE(g->moveDownByUid(m[0]->uid));
    EXPECT_EQ(names(g), (std::vector<wxString>{"b", "a", "c"}));
    // The flag picks the end: true brings c to the front (b a c becomes c b a), false sends it to
    // the back (b a c again).
    EXPECT_TRUE(g->moveToEndByUid(m[2]->uid, true));
    EXPECT_EQ(names(g), (std::vector<wxString>{"c", "b", "a"}));
    EXPECT_TRUE(g->moveToEndByUid(m[2]->uid, false));
    EXPECT_EQ(names(g), (std::vector<wxString>{"b", "a", "c"}));

    entityGroup *single = groupOf(1);
    // The root holds more than one group here, but a move stays within the element's own parent
    // and never carries it into a neighbouring group.
    EXPECT_FALSE(root()->moveDownByUid(single->children[0]->uid));  // the only child

    // Elements nested in the last group of the root still move, found from the root.
    std::vector<entityPrimary *> nested;
    entityGroup *last = groupOf(2, &nested);
    EXPECT_EQ(root()->children.back(), last);
    // Any non-null value will do as a handle, because the lookup only compares it.
    nested[0]->treeItem = wxTreeItemId(reinterpret_cast<void *>(0x1234));
    EXPECT_TRUE(root()->moveDownByTreeItem(nested[0]->treeItem));
    EXPECT_EQ(last->children[1], nested[0]);
    EXPECT_TRUE(root()->moveUpByUid(nested[0]->uid));
    EXPECT_EQ(last->children[0], nested[0]);
    // The empty id matches nothing, although elements such as nested[1] were never given a tree
    // item.
    EXPECT_FALSE(root()->moveUpByTreeItem(wxTreeItemId()));
}

TEST_F(GroupTest, LookupsSearchChildrenSubElementsAndInputsDepthFirst) {
    std::vector<entityPrimary *> m;
    entityGroup *g = groupOf(2, &m);
    entityAdditional *hatch = new entityAdditional(nullptr, project, m[1]);
    hatch->name = "hatch";
    m[1]->ensureSubElements()->addChild(hatch, nullptr, false, false);
    entityInput *input = new entityInput(nullptr, project, m[1]);
    input->name = "input";
    m[1]->setInputElement(input, nullptr, false, false);

    // The second argument limits the search to direct children. Sub-elements and the input of a
    // direct child still count as reachable, which is why g finds the hatch and the input of m[1]
    // with the flag set.
    EXPECT_EQ(root()->findByUid(m[1]->uid, false), m[1]);
    EXPECT_EQ(root()->findByUid(m[1]->uid, true), nullptr);  // below the top level
    EXPECT_EQ(g->findByUid(hatch->uid, true), hatch);        // sub-elements always
    EXPECT_EQ(g->findByUid(input->uid, true), input);
    EXPECT_EQ(root()->findByName("input"), input);
    EXPECT_EQ(root()->findByName("nothing"), nullptr);
    EXPECT_TRUE(root()->containsRecursive(m[0]));
    // containsRecursive follows child lists only, so a sub-element that findByUid can find is not
    // contained.
    EXPECT_FALSE(root()->containsRecursive(hatch));

    // The flat walk: group, a, b, hatch, input.
    int count = 0;
    root()->countFlat(&count);
    EXPECT_EQ(count, 5);
    std::vector<entityBase *> flat;
    for (int i = 0; i < count; i++) {
        // The walk receives a pointer to its counter, so it gets a copy and cannot disturb the
        // loop variable.
        int index = i;
        flat.push_back(root()->getByFlatIndex(&index));
    }
    // The root itself is not counted, so index 0 is the group. The hatch and the input come right
    // after b, their owner, sub-elements before the input.
    EXPECT_EQ(flat, (std::vector<entityBase *>{g, m[0], m[1], hatch, input}));
    int beyond = 5;
    EXPECT_EQ(root()->getByFlatIndex(&beyond), nullptr);

    hatch->treeItem = wxTreeItemId(reinterpret_cast<void *>(0x10));
    input->treeItem = wxTreeItemId(reinterpret_cast<void *>(0x11));
    EXPECT_EQ(root()->findByTreeItem(hatch->treeItem), hatch);
    EXPECT_EQ(root()->findByTreeItem(input->treeItem), input);
    EXPECT_EQ(root()->findByTreeItem(wxTreeItemId(reinterpret_cast<void *>(0x99))), nullptr);
    EXPECT_EQ(root()->findFirstSlice(), nullptr);
}

// The result is a pair of bits, 1 for first and 2 for last, so a middle child gives 0 and an only
// child 3. The value 4 stands apart and means the item was not found below the group.
TEST_F(GroupTest, PositionFlagsTellFirstLastBothOrNotFound) {
    entityGroup *g = groupOf(0);
    entityGroup *first = new entityGroup(nullptr, project, g, true);
    g->addChild(first, nullptr, false, false);
    entityPrimary *inner = rectangle(first, 0, 0, 1, 1);
    first->addChild(inner, nullptr, false, false);
    entityPrimary *middle = rectangle(g, 0, 0, 1, 1);
    entityPrimary *last = rectangle(g, 0, 0, 1, 1);
    g->addChild(middle, nullptr, false, false);
    g->addChild(last, nullptr, false, false);
    entityInput *input = new entityInput(nullptr, project, middle);
    middle->setInputElement(input, nullptr, false, false);
    // Handles run from 1 to 6; starting at 0 would give g the empty id.
    int next = 1;
    for (entityBase *e : std::vector<entityBase *>{g, first, inner, middle, last, input})
        e->treeItem = wxTreeItemId(reinterpret_cast<void *>(static_cast<intptr_t>(next++)));

    EXPECT_EQ(g->getPositionFlags(middle->treeItem), 0);
    EXPECT_EQ(g->getPositionFlags(first->treeItem), 1);
    EXPECT_EQ(g->getPositionFlags(last->treeItem), 2);
    // Found two levels down from g, yet judged within its own parent, the inner group.
    EXPECT_EQ(g->getPositionFlags(inner->treeItem), 3);  // the only child
    EXPECT_EQ(g->getPositionFlags(input->treeItem), 3);
    EXPECT_EQ(g->getPositionFlags(wxTreeItemId(reinterpret_cast<void *>(0x77))), 4);
}

// Every output point of the visible elements below e.
void collectPoints(const entityBase *e, std::vector<drvx_point> *points) {
    // A group adds nothing of its own and its invisible flag is not looked at; only the elements
    // decide. Sub-elements and inputs are not visited.
    if (const entityGroup *g = asGroup(e)) {
        for (const entityBase *c : g->children) collectPoints(c, points);
        return;
    }
    if (e->record.flags & ENTITY_FLAG_INVISIBLE) return;
    for (uint32_t i = 0; i < e->pointCount && e->output; i++) points->push_back(e->output[i]);
}

// The group's box holds every point below it and each of its six sides
// touches one of them.
void expectTightBox(const entityGroup *g) {
    std::vector<drvx_point> points;
    collectPoints(g, &points);
    // ASSERT leaves only this helper, not the calling test. It also keeps the comparisons below
    // from running on the untouched start values of 1e300.
    ASSERT_FALSE(points.empty());
    // The top left corner holds the smallest x but the largest y and z, so the comparisons for y
    // and z run the other way round.
    const drvx_point &tl = g->cornerTopLeft, &br = g->cornerBottomRight;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300, minZ = 1e300, maxZ = -1e300;
    for (const drvx_point &p : points) {
        EXPECT_GE(p.x, tl.x);
        EXPECT_LE(p.x, br.x);
        EXPECT_LE(p.y, tl.y);
        EXPECT_GE(p.y, br.y);
        EXPECT_LE(p.z, tl.z);
        EXPECT_GE(p.z, br.z);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    // Exact comparison is intended: the sides have to be taken from output points as they are,
    // without rounding or a margin.
    EXPECT_EQ(tl.x, minX);
    EXPECT_EQ(br.x, maxX);
    EXPECT_EQ(tl.y, maxY);
    EXPECT_EQ(br.y, minY);
    EXPECT_EQ(tl.z, maxZ);
    EXPECT_EQ(br.z, minZ);
}

// Checks the group and then every group nested in it. A group that has children needs at least one
// visible point somewhere below it, or expectTightBox fails.
void expectTightBoxes(const entityGroup *g) {
    if (g->getChildCount() == 0) {
        EXPECT_GT(g->cornerTopLeft.x, g->cornerBottomRight.x);  // still the empty box
        return;
    }
    expectTightBox(g);
    for (const entityBase *c : g->children)
        if (const entityGroup *child = asGroup(c)) expectTightBoxes(child);
}

TEST_F(GroupTest, BoxesOfNestedTurnedGroupsHoldEveryPointAndTouchEachSide) {
    // The fixed seed makes a run repeatable with the same build.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> coord(-40.0, 40.0), size(0.5, 12.0), angle(-180.0, 180.0);
    // Three levels of groups, each with rectangles, one invisible element and an empty group.
    entityGroup *top = groupOf(0);
    std::vector<entityGroup *> groups{top};
    for (int level = 0; level < 3; level++) {
        entityGroup *parent = groups.back();
        for (int i = 0; i < 4; i++) {
            const double x = coord(random), y = coord(random);
            // The order in which a compiler evaluates these arguments is unspecified, so shapes
            // may differ between builds. The checks compare the box with the actual points and
            // hold for any values.
            parent->addChild(rectangle(parent, x, y, x + size(random), y + size(random), coord(random) / 8), nullptr,
                             false, false);
        }
        // Visible rectangles stay within -40 to 52 before turning, so a box that wrongly included
        // this element would reach out to 600 and fail at once.
        entityPrimary *hidden = rectangle(parent, 500, 500, 600, 600);
        hidden->record.flags |= ENTITY_FLAG_INVISIBLE;
        parent->addChild(hidden, nullptr, false, false);
        parent->addChild(new entityGroup(nullptr, project, parent, true), nullptr, false, false);
        entityGroup *child = new entityGroup(nullptr, project, parent, true);
        parent->addChild(child, nullptr, false, false);
        groups.push_back(child);
    }
    groups.back()->addChild(rectangle(groups.back(), 1, 1, 2, 3), nullptr, false, false);

    // Boxes, centres and point counts are brought up to date by the refresh, so it has to come
    // before they are read, here and again after the turns.
    refreshTree(top);
    expectTightBoxes(top);
    // Kept by value, because turning the inner groups can change the top group's box and with it
    // the centre.
    const drvx_point pivot = top->centre;
    std::vector<drvx_point> before;
    collectPoints(top, &before);

    // Turn the inner groups, then the whole tree about the top group's centre.
    groups[1]->rotate(nullptr, 0, 0, angle(random));
    groups[2]->rotate(nullptr, 0, 0, angle(random));
    // No refresh comes between the turns, since the distances below are measured from the centre
    // saved before the first of them.
    top->rotate(nullptr, 0, 0, 37.5);
    refreshTree(top);
    expectTightBoxes(top);
    // The last turn was about the top group's centre: every point keeps its
    // distance from it (up to the output's snapping).
    std::vector<drvx_point> after;
    collectPoints(top, &after);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i += 7) {
        SCOPED_TRACE(i);
        // The four visible rectangles of the top level were added first and have 5 points each, so
        // they fill indices 0 to 19. With a step of 7 the points 0, 7 and 14 are compared and 21
        // ends the loop; from 20 on, points were also moved by the inner turns.
        if (i >= 5 * 4) break;  // the points of the top level were turned only once
        EXPECT_NEAR(std::hypot(after[i].x - pivot.x, after[i].y - pivot.y),
                    std::hypot(before[i].x - pivot.x, before[i].y - pivot.y), 2e-4);
    }

    // Point counts: visible children count; the invisible one does not.
    uint32_t expected = 0;
    std::vector<drvx_point> points;
    collectPoints(top, &points);
    expected = static_cast<uint32_t>(points.size());
    EXPECT_EQ(top->pointCount, expected);
    // Three levels of four rectangles plus the innermost one make 13 * 5 = 65 visible points.
    // Counting with top marked adds the three hidden rectangles, which gives 80.
    EXPECT_EQ(countPointsRecursive(root(), top), expected + 3 * 5);  // marked, invisible or not
    EXPECT_EQ(top->largestSpotSize, 1200);
}

TEST_F(GroupTest, GroupTransformsReachTheirChildrenButNotReferencesOrPostProcessingTools) {
    std::vector<entityPrimary *> m;
    entityGroup *g = groupOf(2, &m);
    entityAdditional *hatch = new entityAdditional(nullptr, project, m[0]);
    setGeometry(hatch, {{0, 2, 0, 0}, {5, 2, 0, DRVX_POINT_LAST}});
    // The hatch gets its output once by hand, so there are old points whose staying put can be
    // seen after the move.
    ASSERT_EQ(hatch->updateOutput(true, false, false), RUVO_OK);
    m[0]->ensureSubElements()->addChild(hatch, nullptr, false, false);
    entityReferenceGroup *refs = new entityReferenceGroup(nullptr, project, g);
    // m[1] can now be reached from g twice, as a child and through refs, which is itself a child
    // of g.
    refs->addChild(m[1], nullptr, false, false);
    g->addChild(refs, nullptr, false, false);
    refreshTree(g);
    const drvx_matrix refsBefore = *refs->matrix;

    g->translate(0, 7, 0, true, false);
    refreshTree(g);
    EXPECT_EQ(m[0]->output[0].y, 7);
    // Passing the move on through the references as well would give 14 instead of 7.
    EXPECT_EQ(m[1]->output[0].y, 7);   // moved once, as a child, not again as a reference
    EXPECT_EQ(hatch->output[0].y, 2);  // waits for its plug-in
    // The centre follows the move straight away, 2 + 7 = 9, while the output points above still
    // show the old place.
    EXPECT_EQ(hatch->centre.y, 9);
    EXPECT_TRUE(drvx_matrix_equal(refs->matrix, &refsBefore));

    g->scale(2, 2, 1, true);
    refreshTree(g);
    // The right edge of b lies at 10 + 5 = 15 and doubles to 30; a second pass through the
    // references would give 60.
    EXPECT_DOUBLE_EQ(m[1]->output[1].x, 30);
    // Scaling also withdraws the generated mark, so the hatch counts as not yet generated.
    EXPECT_EQ(hatch->generated, 0);
    EXPECT_TRUE(drvx_matrix_equal(refs->matrix, &refsBefore));
    // refs and m[1] sit in the same tree, so the list is dropped before the project frees them
    // both.
    refs->forgetChildren();
}

TEST_F(GroupTest, AReferenceGroupOwnsNothing) {
    std::vector<entityPrimary *> m;
    entityGroup *g = groupOf(2, &m);
    entityGroup *inner = new entityGroup(nullptr, project, g, true);
    inner->addChild(rectangle(inner, 0, 0, 1, 1), nullptr, false, false);
    g->addChild(inner, nullptr, false, false);

    // Without a parent and never added to the tree, so the test deletes it itself.
    entityReferenceGroup *refs = new entityReferenceGroup(nullptr, project, nullptr);
    EXPECT_EQ(refs->type, ENTITY_TYPE_REFERENCE_GROUP);
    refs->addChild(m[0], nullptr, false, false);
    refs->addChild(inner, nullptr, false, false);
    refs->addChild(m[1], nullptr, false, false);
    // Only the entry in refs goes; g still counts m[1] among its three children below.
    refs->detachChild(m[1], true);
    EXPECT_EQ(refs->getChildCount(), 2);

    // With the flag set, a referenced group is emptied for real: its rectangle is gone from inner,
    // not just from the list of references.
    refs->removeReference(inner, true);  // its children go, the group stays
    EXPECT_EQ(refs->getChildCount(), 1);
    EXPECT_EQ(inner->getChildCount(), 0);
    EXPECT_EQ(g->getChildCount(), 3);

    delete refs;  // m[0] stays alive in its group (checked under ASan)
    EXPECT_EQ(g->children[0], m[0]);
    EXPECT_EQ(m[0]->name, "a");
}

// The chunk a group writes under tag (null: its own).
std::vector<uint8_t> chunkOf(entityGroup *g, const char *tag) {
    std::vector<uint8_t> bytes;
    chunkWriter out(&bytes);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(g->writeChunk(out, tag), RUVO_OK);
    return bytes;
}

TEST_F(GroupTest, GroupContainerHoldsItsOwnChunkAndItsChildren) {
    entityGroup *g = groupOf(0);
    // The tag decides what happens to an empty group: a foreign tag writes no bytes, while the
    // group's own tag and the slice tag below still write a container.
    EXPECT_TRUE(chunkOf(g, "XXXX").empty());  // empty under a tag of its own: nothing

    std::vector<uint8_t> bytes = chunkOf(g, nullptr);
    // The fixed offsets up to byte 15 are read next, so a shorter result has to stop the test
    // here.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ENTG");
    // A chunk starts with a 4-byte tag and a 4-byte big-endian length that leaves out these 8
    // bytes. The container's length therefore covers everything from offset 8 on.
    EXPECT_EQ(ruvo_util_get_be32(&bytes[4]), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "DATA");
    // The inner chunk begins at 8 and its content at 16. Its length reaching exactly to the end
    // shows that an empty group holds nothing after DATA; a result of 40 bytes would carry the
    // lengths 32 and 24.
    EXPECT_EQ(ruvo_util_get_be32(&bytes[12]), bytes.size() - 16);

    bytes = chunkOf(g, "ESLC");  // slice containers are written even empty
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ESLC");

    // A child primary adds its own "ENTY" container.
    g->addChild(rectangle(g, 0, 0, 1, 1), nullptr, false, false);
    bytes = chunkOf(g, nullptr);
    // The outer length has to grow with the child, or a reader would stop before reaching it.
    EXPECT_EQ(ruvo_util_get_be32(&bytes[4]), bytes.size() - 8);
    // Building the string from a range keeps zero bytes, so the search does not end at the first
    // one in the binary data.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("ENTY"), std::string::npos);
    EXPECT_NE(text.find("ENTP"), std::string::npos);
}

}  // namespace
