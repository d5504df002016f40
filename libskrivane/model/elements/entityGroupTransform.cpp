// Transforms of a group: the group's own matrix first, then its children.
// Reference groups are never transformed through a group; a post-processing
// child stands for its parent primary element.
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_matrix.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeRefresh.h"

namespace {

// The element a transform of the group acts on for this child, or null
// when the child is left alone.
entityBase *transformTarget(entityGroup *group, entityBase *child) {
    if (child->type == ENTITY_TYPE_REFERENCE_GROUP) return nullptr;
    if (child->type == ENTITY_TYPE_POSTPROC) {
        // The parent is transformed once: through the group when it is inside it.
        entityBase *primary = child->parent;
        if (!primary || group->containsRecursive(primary)) return nullptr;
        return primary;
    }
    return child;
}

// A kind-2 child follows its parent when the parent is transformed through this group.
bool followsParent(entityGroup *group, entityBase *child) {
    return child->type == ENTITY_TYPE_ADDITIONAL && child->parent && group->containsRecursive(child->parent);
}

drvx_vector3d asVector(const drvx_point &p) { return drvx_vector3d{p.x, p.y, p.z}; }

// Hands a transform on to the children: a group passes it further down,
// any other element takes it when onElement says it did and has its
// dependents regenerated. The list is copied: a transform may reorder it.
template <typename Group, typename Element>
void passToChildren(entityGroup *self, Group onGroup, Element onElement) {
    for (entityBase *child : std::deque<entityBase *>(self->children)) {
        entityBase *target = transformTarget(self, child);
        if (!target) continue;
        if (entityGroup *group = asGroup(target)) {
            onGroup(group);
            continue;
        }
        if (onElement(target)) invalidateDependents(self, target, false);
    }
}

}  // namespace

bool entityGroup::scale(double sx, double sy, double sz, bool viaMatrix) {
    drvx_matrix_scale(matrix, sx, sy, sz);
    outputValid = 0;
    invalidateDependents(this, this, false);
    passToChildren(
        this, [&](entityGroup *group) { group->scale(sx, sy, sz, viaMatrix); },
        [&](entityBase *target) {
            if (followsParent(this, target)) return false;
            target->scale(sx, sy, sz, true);
            return true;
        });
    return true;
}

void entityGroup::slant(double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) {
    drvx_matrix_slant(matrix, yByX, zByX, xByY, zByY, xByZ, yByZ);
    outputValid = 0;
    invalidateDependents(this, this, false);
    passToChildren(
        this, [&](entityGroup *group) { group->slant(yByX, zByX, xByY, zByY, xByZ, yByZ); },
        [&](entityBase *target) {
            if (target->type == ENTITY_TYPE_IMAGE || target->type == ENTITY_TYPE_SCANNER_BITMAP ||
                target->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP)
                return false;
            target->slant(yByX, zByX, xByY, zByY, xByZ, yByZ);
            return true;
        });
}

void entityGroup::rotate(const drvx_point *about, double ax, double ay, double az) {
    const drvx_point pivot = about ? *about : centre;
    const drvx_vector3d c = asVector(pivot);
    drvx_matrix_rotate(matrix, &c, ax, ay, az);
    outputValid = 0;
    invalidateDependents(this, this, false);
    passToChildren(
        this, [&](entityGroup *group) { group->rotate(&pivot, ax, ay, az); },
        [&](entityBase *target) {
            if (followsParent(this, target)) return false;
            target->rotate(&pivot, ax, ay, az);
            return true;
        });
}

void entityGroup::translate(double dx, double dy, double dz, bool viaMatrix, bool keepCentre) {
    if (viaMatrix)
        drvx_matrix_translate(matrix, dx, dy, dz);
    else if (geometry)
        drvx_geom_translate(geometry, pointCount, dx, dy, dz);
    if (centreSet) {
        centre.x += dx;
        centre.y += dy;
        centre.z += dz;
    }
    outputValid = 0;
    invalidateDependents(this, this, false);
    for (entityBase *child : std::deque<entityBase *>(children)) {
        if (child->type == ENTITY_TYPE_REFERENCE_GROUP) continue;
        if (child->type == ENTITY_TYPE_POSTPROC) {
            // Post-processing tools stay; their parent has to be regenerated.
            if (child->parent) {
                child->parent->outputValid = 0;
                invalidateDependents(this, child->parent, false);
            }
            continue;
        }
        if (child->isGroupKind() || child->type == ENTITY_TYPE_PRIMARY) {
            child->translate(dx, dy, dz, viaMatrix, keepCentre);
            continue;
        }
        child->translate(dx, dy, dz, viaMatrix, keepCentre);
        if (child->type == ENTITY_TYPE_ADDITIONAL && (child->parent == this || !parent)) {
            if (viaMatrix)
                drvx_matrix_translate(child->matrix, dx, dy, dz);
            else if (child->geometry)
                drvx_geom_translate(child->geometry, child->pointCount, dx, dy, dz);
            child->outputValid = 0;
        }
        invalidateDependents(this, child, false);
    }
}
