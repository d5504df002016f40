/*
 * Walks the element tree to refresh statistics, count points and mark output as stale. The walkers
 * choose by element type and descend through a group's children; all but the image walker also
 * visit the sub-elements attached to an element. Marking recomputes nothing: it clears outputValid
 * and, in invalidateDependents, the generated mark of additional elements. The root argument is
 * handed down, and only the point count reads it, as the default for a null group.
 */
#include "model/elements/entityTreeRefresh.h"

#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"

void updateStatisticsRecursive(entityGroup *root, entityBase *element) {
    if (!element) return;
    if (entityGroup *group = asGroup(element)) {
        // Children come first, so their statistics are current when the group's own are updated
        // below.
        for (entityBase *child : group->children) updateStatisticsRecursive(root, child);
    }
    if (element->type == ENTITY_TYPE_PRIMARY || element->isGroupKind()) {
        element->updateStatistics();
        if (entityGroup *sub = element->getSubElements())
            for (entityBase *e : sub->children) e->updateStatistics();
    } else if (element->type == ENTITY_TYPE_ADDITIONAL) {
        element->updateStatistics();
    }
}

uint32_t countPointsRecursive(entityGroup *root, entityGroup *group) {
    if (!group) group = root;
    if (!group || group->type == ENTITY_TYPE_REFERENCE_GROUP) return 0;
    uint32_t count = 0;
    for (entityBase *child : group->children) {
        // The flag drops a child's own points or, for a group, the points of its children.
        // Sub-elements of a primary are counted outside this test: a primary of 10 points with a
        // 4-point sub-element gives 14, or 4 when the primary is flagged.
        if (!(child->record.flags & ENTITY_FLAG_NOT_MARKED)) {
            if (entityGroup *g = asGroup(child))
                count += countPointsRecursive(root, g);
            else
                count += child->pointCount;
        }
        if (child->type == ENTITY_TYPE_PRIMARY) {
            // The null test is essential: a null group would fall back to root and count the tree
            // again from the top.
            if (entityGroup *sub = child->getSubElements()) count += countPointsRecursive(root, sub);
        }
    }
    return count;
}

void invalidateOutputRecursive(entityGroup *root, entityBase *element) {
    if (!element) return;
    if (entityGroup *group = asGroup(element)) {
        for (entityBase *child : group->children) invalidateOutputRecursive(root, child);
        // The group's own outputValid is left unchanged; only the elements below it are marked.
        return;
    }
    switch (element->type) {
        case ENTITY_TYPE_PRIMARY:
            element->outputValid = 0;
            if ((element->record.flags & ENTITY_FLAG_LINKED_REFRESH) && element->linkedElement)
                invalidateOutputRecursive(root, element->linkedElement);
            if (entityGroup *sub = element->getSubElements())
                for (entityBase *e : sub->children) invalidateOutputRecursive(root, e);
            break;
        case ENTITY_TYPE_ADDITIONAL:
        case ENTITY_TYPE_POSTPROC:
            element->outputValid = 0;
            break;
        default:
            break;
    }
}

void invalidateImagesRecursive(entityGroup *root, entityBase *element) {
    if (!element) return;
    if (isImageType(element->type)) {
        element->outputValid = 0;
    } else if (entityGroup *group = asGroup(element)) {
        for (entityBase *child : group->children) invalidateImagesRecursive(root, child);
    }
}

namespace {

void markForRegeneration(entityBase *e) {
    if (entityAdditional *additional = dynamic_cast<entityAdditional *>(e)) additional->generated = 0;
    e->outputValid = 0;
}

}  // namespace

void invalidateDependents(entityGroup *group, entityBase *element, bool all) {
    if (!element) return;
    if (entityGroup *g = asGroup(element)) {
        for (entityBase *child : g->children) {
            if (child->type == ENTITY_TYPE_ADDITIONAL) {
                markForRegeneration(child);
            } else if (all) {
                child->outputValid = 0;
                // Nested groups are entered only with all; without it, additional elements in
                // deeper groups keep their marks.
                if (child->isGroupKind()) invalidateDependents(group, child, all);
            }
        }
    }
    if (element->type == ENTITY_TYPE_PRIMARY || element->isGroupKind()) {
        if (entityGroup *sub = element->getSubElements()) {
            for (entityBase *e : sub->children) {
                if (e->type == ENTITY_TYPE_ADDITIONAL)
                    markForRegeneration(e);
                else if (all)
                    e->outputValid = 0;
            }
        }
    }
    if (element->type == ENTITY_TYPE_ADDITIONAL || element->type == ENTITY_TYPE_SLICE_MESH ||
        element->type == ENTITY_TYPE_SLICE_CLEANER) {
        // A change to one of these types also makes the group passed in and the direct parent
        // stale; no higher ancestor is touched.
        if (group) group->outputValid = 0;
        if (element->parent) element->parent->outputValid = 0;
    }
}
