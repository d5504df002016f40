// A project tree of a few thousand elements: built, walked, changed and
// freed again (leaks and stray accesses are caught by the sanitizer build).
#include <random>
#include <set>

#include "entityTestEnv.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/elements/entityTreeRefresh.h"

using namespace entitytest;

namespace {

class BigTreeTest : public TreeTest {};

TEST_F(BigTreeTest, ThousandsOfElementsAreBuiltWalkedAndFreed) {
    setResultCallback(nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-45.0, 40.0);
    std::vector<entityBase *> all;
    uint32_t primaries = 0;

    // 40 groups, each with a nested group; 50 primaries per group, every
    // second with a hatch, every fifth with an input element.
    for (int g = 0; g < 40; g++) {
        entityGroup *group = new entityGroup(nullptr, project, root(), true);
        root()->addChild(group, nullptr, false, false);
        entityGroup *nested = new entityGroup(nullptr, project, group, true);
        group->addChild(nested, nullptr, false, false);
        all.push_back(group);
        all.push_back(nested);
        for (int i = 0; i < 50; i++) {
            entityGroup *owner = i % 3 == 0 ? nested : group;
            const double x = coord(random), y = coord(random);
            entityPrimary *e = rectangle(owner, x, y, x + 4, y + 3);
            owner->addChild(e, nullptr, false, false);
            all.push_back(e);
            primaries++;
            if (i % 2 == 0) {
                entityAdditional *hatch = new entityAdditional(nullptr, project, e);
                setGeometry(hatch, {{x, y + 1, 0, 0}, {x + 4, y + 1, 0, DRVX_POINT_LAST}});
                e->ensureSubElements()->addChild(hatch, nullptr, false, false);
                all.push_back(hatch);
            }
            if (i % 5 == 0) {
                entityInput *input = new entityInput(nullptr, project, e);
                e->setInputElement(input, nullptr, false, false);
                all.push_back(input);
            }
        }
    }
    ASSERT_GT(all.size(), 3000u);

    // Walk: the flat walk visits every element once, lookups find each.
    int count = 0;
    root()->countFlat(&count);
    EXPECT_EQ(static_cast<size_t>(count), all.size());
    std::set<uint32_t> uids;
    for (entityBase *e : all) uids.insert(e->uid);
    EXPECT_EQ(uids.size(), all.size());
    for (size_t i = 0; i < all.size(); i += 97) {
        EXPECT_EQ(root()->findByUid(all[i]->uid, false), all[i]);
        int index = static_cast<int>(i);
        EXPECT_NE(root()->getByFlatIndex(&index), nullptr);
    }

    refreshTree(root());
    EXPECT_EQ(root()->pointCount, primaries * 5 + (primaries + 1) / 2 * 2);
    EXPECT_EQ(countPointsRecursive(root(), nullptr), root()->pointCount);

    // Change it: turn and move everything, remap pens, copy a group, move
    // children around, select some and delete half of the groups.
    root()->rotate(nullptr, 0, 0, 12.5);
    root()->translate(1, 2, 0, true, false);
    root()->remapPen(0, 1);
    entityBase *copy = root()->children[3]->clone(nullptr, false, false, false);
    ASSERT_NE(copy, nullptr);
    root()->addChild(copy, nullptr, false, false);
    entityReferenceGroup *refs = new entityReferenceGroup(nullptr, project, root());
    root()->addChild(refs, nullptr, false, false);
    for (int g = 0; g < 40; g += 2) {
        entityGroup *group = asGroup(root()->children[g]);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(root()->moveDownByUid(group->children.back()->uid) ||
                    root()->moveUpByUid(group->children.back()->uid));
        project->selectionGroup->addChild(group->children[1], nullptr, false, false);
        refs->addChild(group->children[2], nullptr, false, false);
    }
    refreshTree(root());
    EXPECT_EQ(refs->pointCount, 0u);  // references count nothing of their own
    // References are the holder's to drop before their elements go.
    refs->forgetChildren();
    for (int g = 0; g < 20; g++) root()->removeChild(root()->children[0], true, true);
    refreshTree(root());
    EXPECT_EQ(countPointsRecursive(root(), nullptr), root()->pointCount);
    // The selection still points at living elements only.
    for (entityBase *e : project->selectionGroup->children) EXPECT_TRUE(root()->containsRecursive(e));
    // Everything else goes with the project (TearDown).
}

}  // namespace
