// Lookups in a group's subtree and moving children within their group.
#include <algorithm>
#include <functional>

#include "model/elements/entityGroup.h"

namespace {

// Finds elements below a group and reorders them within the list that holds them. Lookups by uid,
// name, kind or flat index share one depth-first walk with a visitor, so they agree on the order,
// and the first match wins. Tree items have two recursions of their own, one for the element and
// one for its position. The moves first locate the owning group and the index, then change just
// the order of its child list; boxes, matrices and the tree display are left to the caller.
bool hasSearchedSubElements(const entityBase *e) {
    return e->type == ENTITY_TYPE_PRIMARY || e->type == ENTITY_TYPE_SLICE || e->isGroupKind();
}

// Depth-first walk of a subtree in the order of the lookups: each child,
// then its sub-elements (for kinds 1, 16 and group kinds), its input element
// and, with deep, its own children. visit returns true to stop the walk.
bool walkTree(const entityGroup *group, bool deep, const std::function<bool(entityBase *)> &visit) {
    for (entityBase *child : group->children) {
        if (visit(child)) return true;
        if (hasSearchedSubElements(child)) {
            // Sub-elements are walked in full even when deep is off; deep decides just whether the
            // children of a group-kind child are entered.
            if (const entityGroup *sub = child->getSubElements())
                if (walkTree(sub, true, visit)) return true;
        }
        // The input element is visited itself, but nothing below it.
        if (entityBase *input = child->getInputElement())
            if (visit(input)) return true;
        if (deep) {
            if (const entityGroup *g = asGroup(child))
                if (walkTree(g, true, visit)) return true;
        }
    }
    return false;
}

// The group that holds the element matching match as a child, searched in
// the group, every child's sub-element group and every group-kind child.
entityGroup *findOwner(entityGroup *group, const std::function<bool(const entityBase *)> &match, size_t *index) {
    for (size_t i = 0; i < group->children.size(); i++) {
        entityBase *child = group->children[i];
        // The index is written on a match alone, so it means nothing when null is returned. Input
        // elements are not looked at, which is why they cannot be moved unless they are in a child
        // list.
        if (match(child)) {
            *index = i;
            return group;
        }
        if (entityGroup *sub = child->getSubElements())
            if (entityGroup *owner = findOwner(sub, match, index)) return owner;
        if (entityGroup *g = asGroup(child))
            if (entityGroup *owner = findOwner(g, match, index)) return owner;
    }
    return nullptr;
}

bool moveBy(entityGroup *root, const std::function<bool(const entityBase *)> &match, int step) {
    size_t index = 0;
    entityGroup *owner = findOwner(root, match, &index);
    if (!owner) return false;
    // The index is unsigned, so index - 1 at the front would wrap round.
    if (step < 0 && index == 0) return false;
    if (step > 0 && index + 1 >= owner->children.size()) return false;
    std::swap(owner->children[index], owner->children[step < 0 ? index - 1 : index + 1]);
    return true;
}

// Succeeds as well when the element is already at that end; the list then ends up unchanged.
bool moveToEnd(entityGroup *root, const std::function<bool(const entityBase *)> &match, bool toFront) {
    size_t index = 0;
    entityGroup *owner = findOwner(root, match, &index);
    if (!owner) return false;
    entityBase *element = owner->children[index];
    owner->children.erase(owner->children.begin() + static_cast<long>(index));
    if (toFront)
        owner->children.push_front(element);
    else
        owner->children.push_back(element);
    return true;
}

std::function<bool(const entityBase *)> byUid(uint32_t uid) {
    // Captured by value, because the returned function outlives the parameter.
    return [uid](const entityBase *e) { return e->uid == uid; };
}
std::function<bool(const entityBase *)> byItem(const wxTreeItemId &item) {
    // Elements without a tree entry carry an invalid item, which would match another invalid one.
    return [item](const entityBase *e) { return item.IsOk() && e->treeItem == item; };
}

}  // namespace

bool entityGroup::moveUpByUid(uint32_t uid) { return moveBy(this, byUid(uid), -1); }
bool entityGroup::moveUpByTreeItem(const wxTreeItemId &item) { return moveBy(this, byItem(item), -1); }
bool entityGroup::moveDownByUid(uint32_t uid) { return moveBy(this, byUid(uid), 1); }
bool entityGroup::moveDownByTreeItem(const wxTreeItemId &item) { return moveBy(this, byItem(item), 1); }
bool entityGroup::moveToEndByUid(uint32_t uid, bool toFront) { return moveToEnd(this, byUid(uid), toFront); }
bool entityGroup::moveToEndByTreeItem(const wxTreeItemId &item, bool toFront) {
    return moveToEnd(this, byItem(item), toFront);
}

// With topLevelOnly the sub-elements and input elements of the direct children are still searched.
entityBase *entityGroup::findByUid(uint32_t uid, bool topLevelOnly) const {
    entityBase *found = nullptr;
    walkTree(this, !topLevelOnly, [&](entityBase *e) {
        if (e->uid != uid) return false;
        found = e;
        return true;
    });
    return found;
}

// Names need not be unique; a later element of the same name is not reached.
entityBase *entityGroup::findByName(const wxString &wanted) const {
    entityBase *found = nullptr;
    walkTree(this, true, [&](entityBase *e) {
        if (e->name != wanted) return false;
        found = e;
        return true;
    });
    return found;
}

namespace {

// Tree items are compared for the children, for the sub-elements and input
// element of kinds 1, 16 and 17, and inside group-kind children.
entityBase *findItem(const entityGroup *group, const wxTreeItemId &item) {
    for (entityBase *child : group->children) {
        if (child->treeItem == item) return child;
        // Not the same kinds as in walkTree: slice cleaners are included, while a group is entered
        // through its children below and not through its sub-elements.
        if (child->type == ENTITY_TYPE_PRIMARY || child->type == ENTITY_TYPE_SLICE ||
            child->type == ENTITY_TYPE_SLICE_CLEANER) {
            if (const entityGroup *sub = child->getSubElements())
                if (entityBase *e = findItem(sub, item)) return e;
            if (entityBase *input = child->getInputElement())
                if (input->treeItem == item) return input;
        }
        if (const entityGroup *g = asGroup(child))
            if (entityBase *e = findItem(g, item)) return e;
    }
    return nullptr;
}

// Position flags of item among group's children, or 4.
int positionIn(const entityGroup *group, const wxTreeItemId &item) {
    const size_t n = group->children.size();
    for (size_t i = 0; i < n; i++) {
        const entityBase *child = group->children[i];
        // Three children give 1, 0 and 2; an only child gives 1 | 2 = 3.
        if (child->treeItem == item) return (i == 0 ? 1 : 0) | (i + 1 == n ? 2 : 0);
        if (child->type == ENTITY_TYPE_PRIMARY || child->isGroupKind()) {
            // An input element has no neighbours to change places with, so it reports both ends.
            if (const entityBase *input = child->getInputElement())
                if (input->treeItem == item) return 3;
            if (const entityGroup *sub = child->getSubElements()) {
                const int flags = positionIn(sub, item);
                // Compared with 4 because 0 is a valid answer, meaning found between others.
                if (flags != 4) return flags;
            }
        }
        if (const entityGroup *g = asGroup(child)) {
            const int flags = positionIn(g, item);
            if (flags != 4) return flags;
        }
    }
    return 4;
}

}  // namespace

entityBase *entityGroup::findByTreeItem(const wxTreeItemId &item) const {
    if (!item.IsOk()) return nullptr;
    return findItem(this, item);
}

// A slice nested in an earlier child comes before a later slice at the top level.
entityBase *entityGroup::findFirstSlice() const {
    entityBase *found = nullptr;
    walkTree(this, true, [&](entityBase *e) {
        if (e->type != ENTITY_TYPE_SLICE) return false;
        found = e;
        return true;
    });
    return found;
}

// Counts the caller's index down. With A holding sub-element a, followed by B, index 2 drops to 1
// at A and 0 at a, so B is returned. When the index lies past the end, null comes back and the
// index is left reduced by the number of elements visited.
entityBase *entityGroup::getByFlatIndex(int *index) const {
    if (!index) return nullptr;
    entityBase *found = nullptr;
    walkTree(this, true, [&](entityBase *e) {
        if (*index == 0) {
            found = e;
            return true;
        }
        --*index;
        return false;
    });
    return found;
}

// Adds to the given count, so the caller starts it at 0. The walk is that of getByFlatIndex, so
// the indices 0 to count - 1 are the ones that find an element.
void entityGroup::countFlat(int *count) const {
    if (!count) return;
    walkTree(this, true, [&](entityBase *) {
        ++*count;
        return false;
    });
}

// Descends through group-kind children alone: sub-elements and input elements do not count as
// contained, nor does the group itself. The transforms use this to tell whether a parent is
// already moved through the group, so widening it would change what they move.
bool entityGroup::containsRecursive(const entityBase *element) const {
    if (!element) return false;
    for (const entityBase *child : children) {
        if (child == element) return true;
        if (const entityGroup *g = asGroup(child))
            if (g->containsRecursive(element)) return true;
    }
    return false;
}

int entityGroup::getPositionFlags(const wxTreeItemId &item) const {
    if (!item.IsOk()) return 4;
    return positionIn(this, item);
}
