// The group's child list, its bounding box and its rebuild hooks.
#include "model/elements/entityGroup.h"

#include <algorithm>

#include "drvx/drvx_matrix.h"
#include "model/elements/entityServices.h"
#include "model/modelEvents.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"

namespace {
// Keeps the ordered child list of a group and derives the group's box, point count, largest spot,
// visibility and matrix from it. An insertion merges the new child into the box and then adjusts
// the matrix; a removal rebuilds the box from the children that are left, since a union cannot
// shrink. Tree and selection changes go through optional entityHost callbacks, each tested before
// its call. The rebuild and pending queries just recurse into children that are groups. The list
// owns its elements: the destructor deletes them, while detachChild and forgetChildren let them go
// undeleted.
constexpr double kEmptyBox = 1e9;
}

// The kind test spares other elements the dynamic_cast; the cast still gives null when an element
// reports a group kind but is no entityGroup.
entityGroup *asGroup(entityBase *element) {
    return element && element->isGroupKind() ? dynamic_cast<entityGroup *>(element) : nullptr;
}
const entityGroup *asGroup(const entityBase *element) {
    return element && element->isGroupKind() ? dynamic_cast<const entityGroup *>(element) : nullptr;
}

entityGroup::entityGroup(engineInitData *engineData, projectData *projectPtr, entityBase *parentElement, bool withName)
    : entityPrimary(engineData, projectPtr, parentElement),
      largestSpotSize(0.0),
      childNameCounter(-1),
      lastProgressPulse(0),
      updatesSuspended(0) {
    type = ENTITY_TYPE_GROUP;
    resetBoundingBox();
    if (!parentElement) return;
    if (withName) {
        pluginUiParameters *ui = newUiParameters();
        ui->name = ::translate("Group");
        if (entityHost.builtInIcon) ui->smallIcon = entityHost.builtInIcon("group");
    }
    if (entityHost.groupPage) {
        const wxString pageName = uiParameters ? uiParameters->name : ::translate("Group");
        panel = entityHost.groupPage(engineData, projectPtr, pageName);
    }
}

entityGroup::~entityGroup() {
    // During destruction virtual calls end at this class, so overrides of removeChild in derived
    // classes do not see these deletions.
    entityGroup::removeAllChildren(true);
    children.clear();
    children.shrink_to_fit();
}

// Start with first set, then call with it cleared until null comes back; the position stops at the
// list size, so further calls stay null. The walk goes by index: removing the current child in
// between makes the next call skip its successor. Without an iterator the first child is returned
// whatever first says.
entityBase *entityGroup::getChild(bool first, childIterator *it) const {
    if (children.empty()) return nullptr;
    if (!it) return children.front();
    if (first) {
        it->list = &children;
        it->position = 0;
    } else if (it->position < children.size()) {
        it->position++;
    }
    return it->position < children.size() ? children[it->position] : nullptr;
}

entityBase *entityGroup::getChildIndexed(bool first, int *index) const {
    if (children.empty()) return nullptr;
    if (!index) return children.front();
    if (first)
        *index = 0;
    else if (*index < getChildCount())
        ++*index;
    return *index >= 0 && *index < getChildCount() ? children[*index] : nullptr;
}

entityBase *entityGroup::getChildReverse(bool first, childIterator *it) const {
    if (!it || children.empty()) return nullptr;
    // position counts from the end: 1 is the last child, 0 means done.
    if (first) {
        it->list = &children;
        it->position = children.size();
    } else if (it->position > 0) {
        // With three children the positions 3, 2, 1 give children[2], children[1], children[0],
        // and 0 ends the walk.
        it->position--;
    }
    if (it->position == 0 || it->position > children.size()) return nullptr;
    return children[it->position - 1];
}

void entityGroup::followChildMatrix(bool inserted) {
    if (!matrix) return;
    if (children.empty()) {
        drvx_matrix_unify(matrix);
    } else if (inserted) {
        // Inserting A into an empty group copies A's matrix; inserting B then sets identity, and
        // removing B later leaves identity rather than going back to A's matrix.
        if (children.size() > 1)
            drvx_matrix_unify(matrix);
        else if (children.front()->matrix)
            *matrix = *children.front()->matrix;
    }
}

void entityGroup::insertChild(int index, entityBase *element, const pluginUiParameters *ui, bool addToTree,
                              bool select) {
    if (!element) return;
    // An index outside the list, such as the -1 from addChild, appends.
    if (index >= 0 && index < getChildCount())
        children.insert(children.begin() + index, element);
    else
        children.push_back(element);
    childNameCounter++;

    // The first child decides the group's visibility alone. After that a visible child makes the
    // group visible, but an invisible one does not hide it.
    if (children.size() == 1)
        record.flags = (record.flags & ~ENTITY_FLAG_INVISIBLE) | (element->record.flags & ENTITY_FLAG_INVISIBLE);
    else if (!(element->record.flags & ENTITY_FLAG_INVISIBLE))
        record.flags &= ~ENTITY_FLAG_INVISIBLE;

    updateBoundingBox(element);
    followChildMatrix(true);

    if (addToTree && ui) {
        // The counter has already gone up for this child, so the first one is numbered 0 + 1 = 1.
        // Named children use up a number too, and removals do not give one back.
        if (element->name.empty())
            element->name = wxString::Format("%s %d", ::translate(ui->name), childNameCounter + 1);
        element->setUiParameters(ui);
        if (hasElementTree()) {
            if (entityHost.addElementItem) entityHost.addElementItem(index, element);
            if (select && entityHost.selectItem) entityHost.selectItem(element->treeItem, true);
        }
    }
}

void entityGroup::addChild(entityBase *element, const pluginUiParameters *ui, bool addToTree, bool select) {
    if (!element) return;
    // Slice meshes go to the front of the list, everything else to the end.
    insertChild(element->type == ENTITY_TYPE_SLICE_MESH ? 0 : -1, element, ui, addToTree, select);
}

void entityGroup::insertChildBefore(entityBase *existing, entityBase *element) {
    if (!element) return;
    auto at = std::find(children.begin(), children.end(), existing);
    if (at == children.end()) return;
    // Taken before the insertion, which invalidates deque iterators.
    const int index = static_cast<int>(at - children.begin());
    children.insert(at, element);
    updateBoundingBox(element);
    followChildMatrix(true);
    if (hasElementTree() && entityHost.addElementItem) entityHost.addElementItem(index + 1, element);
}

void entityGroup::removeChild(entityBase *element, bool deleteIt, bool updateBox) {
    if (!element) return;
    auto at = std::find(children.begin(), children.end(), element);
    if (at != children.end()) {
        children.erase(at);
    } else if (subElements) {
        // The sub-element group then does the whole removal, and this group's own box and matrix
        // stay untouched.
        subElements->removeChild(element, deleteIt, true);
        return;
    }

    if (deleteIt) {
        if (element->library && entityHost.deselect) entityHost.deselect(element);
        // Nested children go while the element is still complete, so its own overrides and the
        // tree callbacks run for them before the delete.
        if (entityGroup *group = asGroup(element)) group->removeAllChildren(true);
        if (entityGroup *sub = element->getSubElements()) {
            if (element->type == ENTITY_TYPE_PRIMARY || element->isGroupKind()) sub->removeAllChildren(true);
        }
        if (hasElementTree() && entityHost.removeElementItem) entityHost.removeElementItem(element);
        // The linked element of the parent can list the same additional element. That entry is
        // dropped without deleting, or it would point to freed memory after the delete below.
        if (element->type == ENTITY_TYPE_ADDITIONAL && element->parent && element->parent->linkedElement) {
            entityGroup *shadowGroup = element->parent->linkedElement->getSubElements();
            if (shadowGroup) shadowGroup->removeChild(element, false, true);
        }
        // Read before the delete because the event that reports the removal is sent afterwards.
        const uint32_t uid = element->uid;
        delete element;
        notifyModelEvent(26, 1, static_cast<int>(uid), 0, 0, 0.0, nullptr);
    }
    // removeAllChildren passes false here to avoid recomputing the union after each child.
    if (updateBox) updateBoundingBox(nullptr);
    followChildMatrix(false);
}

void entityGroup::removeAllChildren(bool deleteThem) {
    while (!children.empty()) {
        const size_t before = children.size();
        removeChild(children.front(), deleteThem, false);
        if (children.size() >= before) children.pop_front();  // never loop on a child that stays
    }
    // With an empty list this class's updateBoundingBox returns at once, so it is the reset after
    // it that empties the box.
    updateBoundingBox(nullptr);
    resetBoundingBox();
}

// The caller takes over the element. Unlike removeChild, this does not look into the sub-elements.
void entityGroup::detachChild(entityBase *element, bool removeFromTree) {
    auto at = std::find(children.begin(), children.end(), element);
    if (at == children.end()) return;
    children.erase(at);
    if (removeFromTree && hasElementTree() && entityHost.removeElementItem) entityHost.removeElementItem(element);
    updateBoundingBox(nullptr);
    followChildMatrix(false);
}

void entityGroup::forgetChildren() {
    children.clear();
    resetBoundingBox();
}

// After two insertions the counter is 1, so this returns 3 and the next unnamed child becomes
// number 4.
int entityGroup::takeChildNumber() { return ++childNameCounter + 1; }

void entityGroup::resetBoundingBox() {
    // Top left holds the smallest x and the largest y and z, bottom right the opposite. Starting
    // each at the wrong extreme lets the first child's corners replace them in the min and max
    // steps, and gives an empty box a negative width.
    cornerTopLeft = drvx_point{kEmptyBox, -kEmptyBox, -kEmptyBox, 0};
    cornerBottomRight = drvx_point{-kEmptyBox, kEmptyBox, kEmptyBox, 0};
    if (!centreSet) centre = drvx_point{0.0, 0.0, 0.0, 0};
    pointCount = 0;
    largestSpotSize = 0.0;
}

namespace {

bool countsInBox(const entityBase *child) {
    if (child->isCommandElement()) return false;
    // Slice groups, slice meshes and ground shapes take part in the box even when invisible.
    if (!(child->record.flags & ENTITY_FLAG_INVISIBLE)) return true;
    return child->type == ENTITY_TYPE_SLICE_GROUP || child->type == ENTITY_TYPE_SLICE_MESH ||
           child->type == ENTITY_TYPE_GROUND_SHAPE;
}

}  // namespace

// With a child, its box is merged into the present one, which can only grow. Null starts from an
// empty box and visits all children, as needed after a removal or a move. An empty list or a
// reference group leaves everything as it was.
void entityGroup::updateBoundingBox(entityBase *child) {
    if (children.empty() || type == ENTITY_TYPE_REFERENCE_GROUP) return;

    auto addChildToBox = [this](entityBase *c) {
        if (!countsInBox(c)) return;
        const entityBase *box = c;
        // These kinds lend the box of their parent, but the pen and the point count below still
        // come from the child itself.
        if ((c->type == ENTITY_TYPE_POSTPROC || c->type == ENTITY_TYPE_INPUT) && c->parent) box = c->parent;
        // The union of the boxes: an empty box (corners at +-1e9 the wrong
        // way round) leaves it as it is.
        cornerTopLeft.x = std::min(cornerTopLeft.x, box->cornerTopLeft.x);
        cornerTopLeft.y = std::max(cornerTopLeft.y, box->cornerTopLeft.y);
        cornerTopLeft.z = std::max(cornerTopLeft.z, box->cornerTopLeft.z);
        cornerBottomRight.x = std::max(cornerBottomRight.x, box->cornerBottomRight.x);
        cornerBottomRight.y = std::min(cornerBottomRight.y, box->cornerBottomRight.y);
        cornerBottomRight.z = std::min(cornerBottomRight.z, box->cornerBottomRight.z);

        const uint16_t pen = c->record.pens[0];
        if (project && pen != ENTITY_PEN_EMPTY) {
            // The pen number is looked up in each head's list, since the group can be output by
            // different heads; lists that are missing, too short or without that pen are passed
            // over.
            for (int h = 0; h < SKRV_HEAD_COUNT; h++) {
                const penList *list = project->penLists[h];
                if (list && pen < list->size() && (*list)[pen])
                    largestSpotSize = std::max(largestSpotSize, static_cast<double>((*list)[pen]->spotSize));
            }
        }
        // With geometry of its own, pointCount describes the group's own points and must not be
        // mixed with the children's.
        if (type != ENTITY_TYPE_SLICE_GROUP && !geometry) {
            pointCount += c->pointCount;
            if (c->type == ENTITY_TYPE_PRIMARY) {
                if (const entityGroup *sub = c->getSubElements())
                    for (const entityBase *e : sub->children) pointCount += e->pointCount;
            }
        }
    };

    if (!child) {
        // A slice with its own geometry keeps its point count and spot size; just the corners are
        // started afresh below.
        if (!(type == ENTITY_TYPE_SLICE && geometry)) resetBoundingBox();
        cornerTopLeft = drvx_point{kEmptyBox, -kEmptyBox, -kEmptyBox, 0};
        cornerBottomRight = drvx_point{-kEmptyBox, kEmptyBox, kEmptyBox, 0};
        for (entityBase *c : children) {
            // Nested groups are refreshed first, because the merge reads their corners.
            if (entityGroup *group = asGroup(c)) group->updateBoundingBox(nullptr);
            addChildToBox(c);
        }
    } else {
        addChildToBox(child);
    }
    // A centre that was set explicitly survives. Otherwise an empty box gives 0, as 1e9 and -1e9
    // cancel out.
    if (!centreSet) {
        centre.x = (cornerTopLeft.x + cornerBottomRight.x) / 2.0;
        centre.y = (cornerTopLeft.y + cornerBottomRight.y) / 2.0;
        centre.z = (cornerTopLeft.z + cornerBottomRight.z) / 2.0;
    }
}

void entityGroup::rebuild(int full, int force) {
    // A group that lists itself first would recurse without end.
    if (!children.empty() && children.front() == this) return;
    for (entityBase *c : children)
        if (entityGroup *group = asGroup(c)) group->rebuild(full, force);
}

bool entityGroup::isRebuildPending() {
    bool pending = false;
    // The call stands before the "||" so that every group is asked, even once one has reported
    // pending.
    for (entityBase *c : children)
        if (entityGroup *group = asGroup(c)) pending = group->isRebuildPending() || pending;
    return pending;
}

int entityGroup::rebuildIfPending() {
    for (entityBase *c : children)
        if (entityGroup *group = asGroup(c)) group->rebuildIfPending();
    return 1;
}

void entityGroup::recalculateChildren(wxProgressDialog *progress) {
    childIterator it{};
    for (entityBase *c = getChild(true, &it); c; c = getChild(false, &it)) recalculateElement(c, progress, 0);
}
