// Copying elements, their sub-elements and group children.
#include <cstring>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityKinds.h"
#include "model/elements/entityReferenceGroup.h"
#include "model/elements/entityServices.h"
#include "model/error_text.h"
#include "model/resource_bundle.h"

namespace {

// An empty element of the source's class, or null for the kinds that
// cannot be copied (the kinds built on the model come from their registry).
entityBase *makeSameKind(const entityBase *source, entityBase *parent) {
    engineInitData *engine = source->engine;
    projectData *project = source->project;
    switch (source->type) {
        case ENTITY_TYPE_PRIMARY:
            return new entityPrimary(engine, project, parent);
        case ENTITY_TYPE_ADDITIONAL:
            return new entityAdditional(engine, project, parent);
        case ENTITY_TYPE_POSTPROC:
            return new entityPostproc(engine, project, parent);
        case ENTITY_TYPE_GROUP:
            return new entityGroup(engine, project, parent, true);
        case ENTITY_TYPE_INPUT:
            return new entityInput(engine, project, parent);
        case ENTITY_TYPE_REFERENCE_GROUP:
            return new entityReferenceGroup(engine, project, parent);
        case ENTITY_TYPE_SPLIT_GROUP:
        case ENTITY_TYPE_MOVE_GROUP:
        case ENTITY_TYPE_SLICE_GROUP:
        case ENTITY_TYPE_IMAGE:
        case ENTITY_TYPE_LIVE_IMAGE:
        case ENTITY_TYPE_SCANNER_BITMAP:
        case ENTITY_TYPE_COLOUR_SCANNER_BITMAP:
            return makeEntityOfKind(source->type, engine, project, parent);
        default:
            return nullptr;
    }
}

// Lets a failing step in clone report, free the half-built copy and return null in one expression.
entityBase *failClone(entityBase *copy, int code) {
    showErrorBox(code, nullptr, nullptr, nullptr, wxEmptyString);
    delete copy;
    return nullptr;
}

}  // namespace

// Builds the copy in a fixed order: content, record, children, sub-elements and input, plug-in
// instance, then vertices. A null newParent means the source's own parent. Only the parent pointer
// is set here; putting the copy into a list is left to the caller, as cloneChildrenInto does.
entityBase *entityBase::clone(entityBase *newParent, bool clearSelection, bool withoutGeometry, bool withoutPanel) {
    entityBase *copyParent = newParent ? newParent : parent;
    entityBase *copy = nullptr;
    try {
        copy = makeSameKind(this, copyParent);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (!copy) return nullptr;
    const entityKind *kind = findEntityKind(type);
    if (kind && kind->copyContent && !kind->copyContent(copy, this)) return failClone(copy, RUVO_ERROR_NO_MEMORY);

    // A raw byte copy over whatever the constructor put in the record, so the record must stay
    // trivially copyable.
    std::memcpy(&copy->record, &record, sizeof(record));
    copy->parent = copyParent;

    if (entityGroup *target = asGroup(copy)) {
        if (type == ENTITY_TYPE_REFERENCE_GROUP) {
            // A reference group owns nothing: its copy refers to the same elements.
            for (entityBase *e : static_cast<entityGroup *>(this)->children) target->addChild(e, nullptr, false, false);
        } else if (type == ENTITY_TYPE_SPLIT_GROUP || type == ENTITY_TYPE_MOVE_GROUP) {
            // The copy makes its own parts and movements from its content.
            for (entityBase *child : std::deque<entityBase *>(static_cast<entityGroup *>(this)->children)) {
                // A child carrying the group's own uid is passed over; cloning the group from
                // inside itself would never end.
                if (child->uid == uid) continue;
                entityBase *childCopy = child->clone(copy, false, false, false);
                // The parts already added stay, and the copy is still returned.
                if (!childCopy) break;
                // Clears one bit and keeps the rest: 0x7 becomes 0x5.
                childCopy->record.flags &= ~0x2u;
                target->addChild(childCopy, nullptr, false, false);
            }
            // Runs after the loop, so the copied content is already in the group.
            if (kind && kind->copyParameters) kind->copyParameters(copy, this);
        } else {
            cloneChildrenInto(target, static_cast<entityGroup *>(this), copy);
        }
    }

    if (type == ENTITY_TYPE_PRIMARY || isGroupKind()) {
        // Nested primaries and groups come through here too, so they get the prefix as well, and
        // copying a copy repeats it: "Copy of Copy of X".
        copy->name = ::translate("Copy of ") + name;
        // The cast needs each group kind to derive from entityPrimary.
        entityPrimary *copyPrimary = static_cast<entityPrimary *>(copy);
        if (entityGroup *sub = getSubElements()) {
            entityGroup *copySub = copyPrimary->ensureSubElements();
            if (!copySub) return failClone(copy, RUVO_ERROR_NO_MEMORY);
            // The list goes into copySub, but the parent of the new sub-elements is the copied
            // element itself.
            cloneChildrenInto(copySub, sub, copy);
        }
        if (entityBase *input = getInputElement()) {
            // With a null parent the clone first takes the parent of the source's input, so it is
            // pointed at the copy right after.
            entityBase *inputCopy = input->clone(nullptr, true, false, false);
            if (!inputCopy) return failClone(copy, RUVO_ERROR_NO_MEMORY);
            inputCopy->parent = copy;
            copyPrimary->setInputElement(inputCopy, inputCopy->uiParameters, false, false);
        }
    } else {
        copy->name = name;
    }

    copy->library = library;
    if (uiParameters) {
        pluginUiParameters *ui = uiParameters->clone();
        if (!ui) return failClone(copy, RUVO_ERROR_NO_MEMORY);
        // Parameters not marked as owned are left alone, since other elements may share them.
        if (copy->uiParameters && copy->uiParameters->owned) delete copy->uiParameters;
        copy->uiParameters = ui;
    }

    // Copies the values into the copy's own matrix; the two elements never share one.
    if (matrix && copy->matrix) *copy->matrix = *matrix;
    copy->outputValid = 0;
    std::memcpy(copy->record.pens, record.pens, sizeof(record.pens));
    copy->dotSettings = dotSettings;
    copy->pointCount = withoutGeometry ? 0 : pointCount;

    // Must come before the vertices are copied, because that step overwrites what the plug-in
    // produced. Without a host hook the clone fails with RUVO_ERROR_UNDEFINED.
    if (library) {
        // The plug-in makes the copy's instance from the source's save data.
        const int result = entityHost.clonePluginInstance
                               ? entityHost.clonePluginInstance(this, copy, clearSelection, withoutPanel)
                               : RUVO_ERROR_UNDEFINED;
        if (result != RUVO_OK) {
            // Cleared first, so the copy is deleted without a library whose instance was not made.
            copy->library = nullptr;
            return failClone(copy, result);
        }
    }

    if (!withoutGeometry && geometry && pointCount > 0) {
        // The source's vertices replace whatever the copy's plug-in made from its data.
        drvx_geom_release(copy->geometry);
        // Assigned straight after the release, so on failure the pointer is null and the delete
        // cannot meet the old vertices again.
        copy->geometry = drvx_geom_realloc(nullptr, pointCount);
        if (!copy->geometry) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->geometry, geometry, sizeof(drvx_point) * pointCount);
        copy->pointCount = pointCount;
    } else if (!copy->geometry && !isGroupKind()) {
        // Keeps count and pointer in step: a source with a count of 40 but no vertices passed on
        // 40 above, which becomes 0 here.
        copy->pointCount = 0;
    }
    // The marker came along with the record's flags and must not pass to the copy.
    copy->record.flags &= ~ENTITY_FLAG_LOOP_MARKER;
    return copy;
}

// Walks a snapshot of the list, so changes to the source's children while cloning do not upset the
// loop. The first child that cannot be copied ends it, and earlier copies stay in target.
void cloneChildrenInto(entityGroup *target, entityGroup *source, entityBase *newParent) {
    if (!target || !source) return;
    for (entityBase *child : std::deque<entityBase *>(source->children)) {
        entityBase *copy = child->clone(newParent, false, false, false);
        if (!copy) return;
        target->addChild(copy, nullptr, false, false);
    }
}
