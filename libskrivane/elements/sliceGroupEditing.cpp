// Editing a sliced mesh as a whole: an element attached to one slice is
// copied into a range of slices (all copies share a copy-set id), removed
// from all of them at once, and its pen and parameters reach every copy;
// meshes of two groups can be merged.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/sliceProgress.h"
#include "elements/sliceWorkers.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/error_text.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

namespace {

constexpr uint8_t COPY_SET_NONE_FREE = 27;
// Handing parameters to fewer children is quick enough to go unannounced.
constexpr size_t PARAMS_PROGRESS_CHILDREN = 300;

// With bit 0 set, the range question is skipped and an element goes to every slice, and names
// carry no copy-set number. A null engine counts as bit not set.
bool siblingEdition(const engineInitData *engine) { return engine && (engine->intFlags & 0x1); }

wxString treeName(const entityBase *e) {
    const pluginUiParameters *ui = e->getUiParameters();
    return ui ? ui->name : e->name;
}

// Every copy-set id in use below element (children and sub-elements).
void collectCopySets(const entityBase *element, std::vector<bool> &used) {
    // The id is a byte used directly as an index, so used must have 256 entries. The walk takes in
    // both children and sub-elements, because copies can hang in either list.
    used[element->record.copySetId] = true;
    if (const entityGroup *g = asGroup(element))
        for (const entityBase *c : g->children) collectCopySets(c, used);
    if (const entityGroup *sub = element->getSubElements())
        for (const entityBase *c : sub->children) collectCopySets(c, used);
}

// The progress of handing parameters to the layers of group; null for a
// group small enough to go unannounced.
std::unique_ptr<sliceProgress> parametersProgress(const entitySliceGroup *group) {
    // A group of 300 children gets no progress, one of 301 does. Callers must therefore test the
    // pointer before updating it.
    if (group->children.size() <= PARAMS_PROGRESS_CHILDREN) return nullptr;
    return std::make_unique<sliceProgress>(group->engine, "Set Parameters", "Applying changed parameters to slices",
                                           int(group->children.size()));
}

// Every sub-slice of the mesh with uid meshUid, layer by layer, with the
// parameters' progress.
void forEachMeshSubSlice(const entitySliceGroup *group, int32_t meshUid, const std::function<void(entityBase *)> &act) {
    std::unique_ptr<sliceProgress> progress = parametersProgress(group);
    int done = 0;
    for (entityBase *layer : group->children) {
        if (progress) progress->update(++done);
        // Layers are the slices directly below the group, and sub-slices are the slices directly
        // below a layer. The first value in a sub-slice's sliceData is the uid of the mesh it
        // belongs to.
        entityGroup *g = layer->type == ENTITY_TYPE_SLICE ? asGroup(layer) : nullptr;
        if (!g) continue;
        for (entityBase *c : g->children)
            if (c->type == ENTITY_TYPE_SLICE && static_cast<entitySlice *>(c)->sliceData[0] == meshUid) act(c);
    }
}

}  // namespace

// Returns a reference so that the question can be installed by assignment. While it is empty,
// auto-arranging asks nothing and goes on with the stored settings.
sliceArrangeQuestion &sliceArrangeDialog() {
    static sliceArrangeQuestion ask;
    return ask;
}

// Unlike the arrange question, an empty one here counts as not confirmed.
sliceRangeQuestion &sliceRangeDialog() {
    static sliceRangeQuestion ask;
    return ask;
}

uint8_t entitySliceGroup::nextCopySetId() {
    // Ids are a byte: counting on past 255 would reuse ids still in use,
    // and removing one set would take unrelated copies with it.
    std::vector<bool> used(256, false);
    // The scan starts at the group itself, so the id in its own record counts as used too.
    collectCopySets(this, used);
    for (int step = 1; step <= 255; ++step) {
        // The search starts after the last id handed out and wraps past 255 to 1, leaving out 0,
        // which stands for no copy set. Counter 0 gives 0 % 255 + 1 = 1, counter 254 gives 255,
        // and counter 255 gives 1 again.
        const uint8_t id = uint8_t((params.copySetCounter + step - 1) % 255 + 1);
        if (!used[id]) return params.copySetCounter = id;
    }
    return params.copySetCounter = COPY_SET_NONE_FREE;
}

// Here n counts slices from 1. The search looks for slice n + 1 and inserts at its index, so the
// element lands behind slice n and behind other elements already standing between the two. With
// two slices and n = 2 there is no third, and insertChild gets -1.
void entitySliceGroup::insertAfterSlice(int n, entityBase *element, bool select) {
    int seen = 0, at = -1;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->type == ENTITY_TYPE_SLICE && ++seen == n + 1) {
            at = int(i);
            break;
        }
    entityGroup::insertChild(at, element, element->getUiParameters(), true, select);
}

void entitySliceGroup::addToSliceElements(entityBase *slice, entityBase *element, int index) {
    entityPrimary *owner = dynamic_cast<entityPrimary *>(slice);
    entityGroup *sub = owner ? owner->ensureSubElements() : nullptr;
    if (!sub) return;
    const bool sibling = siblingEdition(engine);
    // The number in the name is params.copySetCounter, which nextCopySetId sets to the id it
    // returns. That call must come before the first copy is added, or the names would carry the
    // number of an earlier set.
    element->name = sibling ? wxString::Format("%s %s", treeName(slice), treeName(element))
                            : wxString::Format("%s %s %d", treeName(slice), treeName(element), int(params.copySetCounter));
    element->parent = slice;
    // An element its plug-in binding already hung on this slice stays listed
    // once: a second entry would be deleted twice.
    if (std::find(sub->children.begin(), sub->children.end(), element) != sub->children.end()) return;
    sub->addChild(element, nullptr, !sibling || index == 0, false);
}

// Here index is the slice's own sliceIndex, counted from 0, and not its position among the
// children. False means that no place was found, and the element then still belongs to the caller.
bool entitySliceGroup::addToSlice(int index, entityBase *element, bool toSupport, entityBase *target) {
    entitySlice *slice = nullptr;
    for (entityBase *c : children)
        if (c->type == ENTITY_TYPE_SLICE && static_cast<entitySlice *>(c)->sliceIndex() == index) {
            slice = static_cast<entitySlice *>(c);
            break;
        }
    if (!slice) return false;
    if (!toSupport) {
        // The layer slice itself receives the element unless mesh pens are on and the layer has a
        // sub-slice of the target's mesh. A layer that this mesh does not reach falls back to the
        // whole slice.
        entityBase *receiver = slice;
        if (params.sliceFlags & SLICE_FLAG_MESH_PENS) {
            if (!target || target->type != ENTITY_TYPE_SLICE) return false;
            const int32_t meshUid = static_cast<entitySlice *>(target)->sliceData[0];
            for (entityBase *c : slice->children)
                if (c->type == ENTITY_TYPE_SLICE && static_cast<entitySlice *>(c)->sliceData[0] == meshUid) {
                    receiver = c;
                    break;
                }
        }
        addToSliceElements(receiver, element, index);
        return true;
    }
    // The first primary among the slice's children is taken as its support.
    entityPrimary *support = nullptr;
    for (entityBase *c : slice->children)
        if (c->type == ENTITY_TYPE_PRIMARY) {
            support = static_cast<entityPrimary *>(c);
            break;
        }
    entityGroup *sub = support ? support->ensureSubElements() : nullptr;
    if (!sub) return false;
    element->name = wxString::Format("%s %s", supportTreeData(engine)->name, treeName(element));
    element->parent = support;
    // Already being listed counts as success. Were it reported as failure, addElementToSlices
    // would delete a clone that the list still points to.
    if (std::find(sub->children.begin(), sub->children.end(), element) != sub->children.end()) return true;
    sub->addChild(element, nullptr, !siblingEdition(engine) || index == 0, false);
    return true;
}

// Places the element itself in the first slice of the range and clones of it in the rest, all with
// one copy-set id. The layers of the range are tried one by one, so a missing slice does not stop
// the others. A null element counts as done.
bool entitySliceGroup::addElementToSlices(entityBase *element, const pluginUiParameters *ui, entityBase *target,
                                          bool toSupport) {
    if (!element) return true;
    // With mesh pens on, the target must be a sub-slice with a mesh uid other than 0. This is
    // tested before anything changes, so after a false result the element is as it was.
    if ((params.sliceFlags & SLICE_FLAG_MESH_PENS) &&
        (!target || target->type != ENTITY_TYPE_SLICE || static_cast<entitySlice *>(target)->sliceData[0] == 0)) {
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                       ::translate("Superior, empty slice can't be used for hatching"), ::translate("Error"),
                       wxOK | wxICON_ERROR, entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr);
        return false;
    }
    // The layer slice of the target: a sub-slice carries no layer number.
    entityBase *layer = target;
    while (layer && layer->parent && layer->parent != this) layer = layer->parent;
    // The range counts from 1 and sliceIndex from 0, so a target in the layer with index 4
    // proposes 5 as the start. A target outside the slices proposes 1.
    int from = layer && layer->type == ENTITY_TYPE_SLICE ? static_cast<entitySlice *>(layer)->sliceIndex() + 1 : 1;
    rebuildIfPending();
    // Read after the pending rebuild, so that the proposed range fits the rebuilt group.
    int to = int(params.sliceCount);
    bool confirmed = true;
    if (siblingEdition(engine)) {
        from = 1;
    } else {
        confirmed = sliceRangeDialog() &&
                    sliceRangeDialog()(::translate("Add element to slices"), &from, &to, int(params.sliceCount));
    }
    // Without a confirmed range the element is not dropped: it is added once to the group itself,
    // with no new copy-set id, and the call still returns true.
    if (!confirmed) {
        element->parent = this;
        addChild(element, ui, true, false);
        resumeUpdates();
        assignSlicePens(false);
        return true;
    }
    // The answer is clamped to existing layers: 0 to 99 in a group of 20 slices becomes 1 to 20.
    from = std::max(1, from);
    to = std::min(to, int(params.sliceCount));
    sliceProgress progress(engine, "Modify Slice Group", "Adding elements to slice group", to - from + 1);
    const uint8_t id = nextCopySetId();
    suspendUpdates();
    for (int i = from; i <= to; ++i) {
        progress.update(i - from);
        entityBase *copy = i == from ? element
                                     : element->clone(nullptr, false, element->type == ENTITY_TYPE_ADDITIONAL,
                                                      element->type == ENTITY_TYPE_ADDITIONAL);
        // A clone that cannot be made ends the loop, and the copies placed so far stay.
        if (!copy) break;
        // The record keeps the slice number counted from 1, while addToSlice below takes it
        // counted from 0.
        copy->record.sliceNumber = i;
        copy->record.copySetId = id;
        if (addToSlice(i - 1, copy, toSupport, target)) continue;
        // A layer that failed while slicing has no slice: a copy made for it
        // goes, the element itself stays in the group.
        if (copy == element) {
            element->parent = this;
            addChild(element, ui, true, false);
        } else {
            delete copy;
        }
    }
    resumeUpdates();
    assignSlicePens(false);
    return true;
}

// Calls make once per slice of the range instead of cloning one element. The new elements become
// children of the group, each standing behind its slice, and not sub-elements of the slice. False
// is returned just when the range was not confirmed; running out of elements halfway still gives
// true.
bool entitySliceGroup::addNewElementToSlices(const sliceElementMaker &make) {
    rebuildIfPending();
    int from = 1, to = int(params.sliceCount);
    if (!siblingEdition(engine) &&
        !(sliceRangeDialog() && sliceRangeDialog()(::translate("Add element to slices"), &from, &to, to)))
        return false;
    from = std::max(1, from);
    to = std::min(to, int(params.sliceCount));
    sliceProgress progress(engine, "Modify Slice Group", "Adding elements to slice group", to - from + 1);
    const uint8_t id = nextCopySetId();
    for (int i = from; i <= to; ++i) {
        progress.update(i - from);
        entityBase *element = make ? make(this) : nullptr;
        if (!element) {
            // What was made so far stays.
            wxWindow *parentWindow = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
            if (isMessageBoxEnabled(engine)) showErrorBox(RUVO_ERROR_NO_MEMORY, nullptr, nullptr, parentWindow, name);
            break;
        }
        // Number and id are set before the insertion, so an element is already part of its copy
        // set when it enters the group.
        element->record.sliceNumber = i;
        element->record.copySetId = id;
        const wxString base = treeName(element);
        element->name = siblingEdition(engine) ? base : wxString::Format("%s %d", base, int(id));
        element->parent = this;
        insertAfterSlice(i, element, i == from);
    }
    if (project && project->rootGroup) project->rootGroup->updateElement(project, this, true, nullptr);
    return true;
}

void removeCopyFromSubElements(entityBase *element, uint8_t id) {
    entityGroup *sub = element ? element->getSubElements() : nullptr;
    if (!sub) return;
    for (entityBase *c : sub->children)
        if (c->record.copySetId == id) {
            // Removing the child changes the list being walked, so the function has to return at
            // once. It therefore takes away at most one copy per holder.
            sub->removeChild(c, true, true);
            return;
        }
}

void entitySliceGroup::removeElementFromSlices(entityBase *element, bool inPrimaries) {
    if (!element) return;
    // Kept as a value because the element may itself be among the copies removed in the loop
    // below, after which its record must not be read.
    const uint8_t id = element->record.copySetId;
    // Id 0 means the element belongs to no copy set. Going on with it would match every other
    // element that has none either.
    if (id == 0) {
        removeChild(element, true, true);
        return;
    }
    // One pass: the copies among the children are gathered first.
    std::vector<entityBase *> direct;
    for (entityBase *child : children) {
        if (child->record.copySetId == id) {
            direct.push_back(child);
        } else if (child->type != ENTITY_TYPE_SLICE_PROCESS) {
            entityBase *holder = child;
            // For elements in the support, the holder is the first primary below the child; a
            // child without one is passed over.
            if (inPrimaries) {
                holder = nullptr;
                if (const entityGroup *g = asGroup(child))
                    for (entityBase *c : g->children)
                        if (c->type == ENTITY_TYPE_PRIMARY) {
                            holder = c;
                            break;
                        }
            }
            if (holder) removeCopyFromSubElements(holder, id);
        }
    }
    // The removal waits until the loop is over, because removeChild changes the list that the loop
    // walks.
    for (entityBase *e : direct) removeChild(e, true, true);
}

// Walks down from root and hands pen 0 of the reference to additional elements with the same
// copy-set id, marking their output as outdated. With inPrimaries the search enters the
// sub-elements of primaries; without it, those of slices.
void propagatePenToCopies(entityBase *root, const entityBase *reference, bool inPrimaries) {
    if (!root || !reference) return;
    if (!root->isGroupKind() && root->type != ENTITY_TYPE_SLICE) {
        if (root->type == ENTITY_TYPE_ADDITIONAL && root->record.copySetId == reference->record.copySetId) {
            root->record.pens[0] = reference->record.pens[0];
            root->outputValid = 0;
        } else if (root->type == ENTITY_TYPE_PRIMARY && inPrimaries) {
            if (entityGroup *sub = root->getSubElements())
                for (entityBase *c : sub->children) propagatePenToCopies(c, reference, inPrimaries);
        }
        return;
    }
    if (entityGroup *g = asGroup(root))
        for (entityBase *c : g->children) propagatePenToCopies(c, reference, inPrimaries);
    // The slice's children have been walked above; its sub-elements form a separate list and need
    // their own pass.
    if (root->type == ENTITY_TYPE_SLICE && !inPrimaries)
        if (entityGroup *sub = root->getSubElements())
            for (entityBase *c : sub->children) propagatePenToCopies(c, reference, false);
}

// Takes the element's saved record once and hands it to the other members of its copy set,
// wherever they hang: directly in the group, below a slice, or below a slice's first primary when
// inPrimaries is set. If the library cannot supply the record, no copy is touched.
void entitySliceGroup::applyParamsToCopies(entityBase *element, bool inPrimaries) {
    if (!element || !element->library || !element->library->hasGetSaveData()) return;
    std::vector<uint8_t> data;
    if (!element->library->getSaveData(element, &data)) return;
    const uint32_t flags = getProjectFlags(project, engine);
    // Only copies of the same element take its record: another plug-in's
    // element would read it as its own.
    auto handOver = [&](entityBase *e) {
        // One library serves all the copies, so select is called for the receiving element before
        // the data is handed to it.
        e->library->select(e, flags, false);
        e->library->handOverSaveData(e, uint32_t(data.size()), data.data());
    };
    auto sameKind = [&](const entityBase *e) {
        return e->library == element->library && e->record.copySetId == element->record.copySetId;
    };
    std::unique_ptr<sliceProgress> progress = parametersProgress(this);
    int done = 0;
    for (entityBase *child : children) {
        if (progress) progress->update(++done);
        if (child->type == ENTITY_TYPE_SLICE_PROCESS) continue;
        // Copies directly in the group are recalculated at once, whereas copies among sub-elements
        // further down are just marked as outdated. The uid test keeps the element from receiving
        // its own record.
        if (child->uid != element->uid && !inPrimaries && sameKind(child)) {
            handOver(child);
            child->library->recalculate(child, 0);
        }
        entityBase *holder = child;
        if (inPrimaries) {
            holder = nullptr;
            if (const entityGroup *g = asGroup(child))
                for (entityBase *c : g->children)
                    if (c->type == ENTITY_TYPE_PRIMARY) {
                        holder = c;
                        break;
                    }
        }
        entityGroup *sub = holder ? holder->getSubElements() : nullptr;
        if (!sub) continue;
        for (entityBase *s : sub->children)
            if (s != element && sameKind(s)) {
                handOver(s);
                s->outputValid = 0;
            }
    }
}

// Matches by mesh and not by copy-set id: in all sub-slices of the same mesh, elements of the same
// library take the record, even if they were added separately. The element must hang directly
// below a sub-slice whose mesh uid is not 0.
void entitySliceGroup::applyParamsToMeshSlices(entityBase *element) {
    if (!element || !(params.sliceFlags & SLICE_FLAG_MESH_PENS)) return;
    const entityBase *subSlice = element->parent;
    if (!subSlice || subSlice->type != ENTITY_TYPE_SLICE) return;
    const int32_t meshUid = static_cast<const entitySlice *>(subSlice)->sliceData[0];
    if (meshUid == 0 || !element->library || !element->library->hasGetSaveData()) return;
    std::vector<uint8_t> data;
    if (!element->library->getSaveData(element, &data)) return;
    const uint32_t flags = getProjectFlags(project, engine);
    forEachMeshSubSlice(this, meshUid, [&](entityBase *c) {
        entityGroup *sub = c->getSubElements();
        if (!sub) return;
        // Only elements of the same plug-in can read its record.
        for (entityBase *s : sub->children)
            if (s != element && s->library == element->library) {
                s->library->select(s, flags, false);
                s->library->handOverSaveData(s, uint32_t(data.size()), data.data());
                s->outputValid = 0;
            }
    });
}

void applyParamsToSlices(entityBase *element) {
    if (!element) return;
    entityBase *parent = element->parent;
    entityBase *grandparent = parent ? parent->parent : nullptr;
    entityBase *above = grandparent ? grandparent->parent : nullptr;
    auto group = [](entityBase *e) {
        return e && e->type == ENTITY_TYPE_SLICE_GROUP ? static_cast<entitySliceGroup *>(e) : nullptr;
    };
    // The distance to the group tells where the element hangs. Three levels up, as in group,
    // layer, sub-slice, element, it belongs to a single mesh; two levels up it hangs on a layer;
    // one level up it stands in the group itself.
    if (entitySliceGroup *g = group(above))
        g->applyParamsToMeshSlices(element);
    else if (entitySliceGroup *g = group(grandparent))
        g->applyParamsToCopies(element, false);
    else if (entitySliceGroup *g = group(parent))
        g->applyParamsToCopies(element, false);
    else if (element->type == ENTITY_TYPE_PRIMARY && parent && parent->type == ENTITY_TYPE_SLICE)
        if (entitySliceGroup *g = group(parent->parent)) g->applyParamsToCopies(element, true);
}

void entitySliceGroup::applyMeshPenToSlices(entityBase *mesh) {
    if (!mesh || !(params.sliceFlags & SLICE_FLAG_MESH_PENS)) return;
    // The sub-slices carry the uid of their mesh, which is how its pens find them. The whole pen
    // array is copied, to the sub-slice and to its sub-elements alike.
    forEachMeshSubSlice(this, int32_t(mesh->uid), [&](entityBase *c) {
        std::copy(std::begin(mesh->record.pens), std::end(mesh->record.pens), c->record.pens);
        if (entityGroup *sub = c->getSubElements())
            for (entityBase *s : sub->children)
                std::copy(std::begin(mesh->record.pens), std::end(mesh->record.pens), s->record.pens);
    });
}

// Appends the points of the other group's mesh to this group's mesh; the other group keeps its
// own. Nothing happens if either has no mesh or both are the same one.
void entitySliceGroup::mergeMeshFrom(entitySliceGroup *other) {
    if (!other) return;
    entityBase *mine = findSubElement(ENTITY_TYPE_SLICE_MESH);
    entityBase *theirs = other->findSubElement(ENTITY_TYPE_SLICE_MESH);
    if (!mine || !theirs || mine == theirs) return;
    // Both outputs are brought up to date first, because the points and counts below are read from
    // them.
    mine->updateOutput(true, false, false);
    theirs->updateOutput(true, false, false);
    const uint32_t total = mine->pointCount + theirs->pointCount;
    // Asks for at least one point, so that two empty meshes do not lead to a request of size zero.
    drvx_point *merged = drvx_geom_realloc(nullptr, total ? total : 1);
    if (!merged) return;
    const drvx_point *a = mine->output ? mine->output : mine->geometry;
    const drvx_point *b = theirs->output ? theirs->output : theirs->geometry;
    if (a) std::copy(a, a + mine->pointCount, merged);
    if (b) std::copy(b, b + theirs->pointCount, merged + mine->pointCount);
    // The other mesh's normals follow its triangles.
    auto *meshA = dynamic_cast<entitySliceMesh *>(mine);
    const auto *meshB = dynamic_cast<const entitySliceMesh *>(theirs);
    // This mesh's normals first, so that the other's follow their triangles.
    if (meshA && meshB && meshB->meshCount && !meshA->meshCount) meshA->computeNormals();
    // The old geometry may be the very array that was copied from, so it is released only after
    // the copy is done. If the allocation fails, the function has already returned and the mesh
    // keeps its points.
    drvx_geom_release(mine->geometry);
    mine->geometry = merged;
    mine->pointCount = total;
    if (meshA && meshB && meshB->meshPoints)
        for (uint32_t i = 0; i < meshB->meshCount; ++i)
            meshA->appendNormal(meshB->meshPoints[i].x, meshB->meshPoints[i].y, meshB->meshPoints[i].z);
    // The merged points were taken from the output where there was one, with the matrix already
    // applied. Keeping the old matrix would apply it a second time.
    if (mine->matrix) drvx_matrix_unify(mine->matrix);
    outputValid = 0;
    mine->outputValid = 0;
    mine->updateOutput(true, true, false);
}

// Returns the widest mesh not yet placed that is no wider than limit, or null. Of two equally wide
// meshes the first in the list wins, since a later one must be strictly wider.
entityBase *entitySliceGroup::findWidestUnplacedMesh(double limit) const {
    const entityGroup *meshes = meshList();
    if (!meshes) return nullptr;
    entityBase *widest = nullptr;
    for (entityBase *m : meshes->children) {
        if (m->type != ENTITY_TYPE_SLICE_MESH || m->placed) continue;
        const double w = m->cornerBottomRight.x - m->cornerTopLeft.x;
        if (w > limit) continue;
        if (!widest || w > widest->cornerBottomRight.x - widest->cornerTopLeft.x) widest = m;
    }
    return widest;
}

void entitySliceGroup::autoArrangeMeshes() {
    if (sliceArrangeDialog()) sliceArrangeDialog()(::translate("Auto-Arrange 3D Meshes"));
    // Fetched after the question has been asked, so that settings changed there take effect in
    // this run.
    const autoArrangeParams &o = autoArrangeSettings();
    entityGroup *meshes = meshList();
    if (!meshes) return;
    std::vector<entityBase *> list;
    for (entityBase *m : meshes->children)
        if (m->type == ENTITY_TYPE_SLICE_MESH) list.push_back(m);
    if (list.empty()) return;
    // The start values lie beyond real coordinates, so the first mesh replaces both.
    double lowest = 1e300, highest = -1e300;
    for (entityBase *m : list) {
        // Clears the marks of an earlier run, without which findWidestUnplacedMesh would pass over
        // those meshes.
        m->placed = 0;
        m->updateOutput(true, false, false);
        lowest = std::min(lowest, m->cornerBottomRight.z);
        highest = std::max(highest, m->cornerTopLeft.z);
    }
    auto moveBy = [](entityBase *m, double dx, double dy, double dz) {
        if (!m->matrix) return;
        drvx_matrix_translate(m->matrix, dx, dy, dz);
        // The corners are read again for the next move, so the output is updated right after each
        // shift. A mesh without a matrix stays where it is.
        m->updateOutput(true, false, false);
    };
    const bool top = o.flags & AUTO_ARRANGE_ALIGN_TOP;
    if (o.flags & AUTO_ARRANGE_Z)
        for (entityBase *m : list) {
            const double level = top ? m->cornerTopLeft.z : m->cornerBottomRight.z;
            // The goal is the fixed height if one is set, otherwise the highest top or the lowest
            // bottom of all meshes. With bottoms at 2 and 5 the goal is 2, and the second mesh
            // moves by -3.
            const double goal = (o.flags & AUTO_ARRANGE_Z_POSITION) ? o.zValue : (top ? highest : lowest);
            moveBy(m, 0, 0, goal - level);
        }
    if (o.flags & AUTO_ARRANGE_XY) {
        const projectSettings *s = project ? &project->settings : nullptr;
        const double left = s ? s->fieldOffsetX[0] / 1000.0 : 0.0, right = left + (s ? s->fieldSizeX[0] / 1000.0 : 0.0);
        // Y falls from top to bottom, so the height of the field is subtracted.
        const double areaTop = s ? s->fieldOffsetY[0] / 1000.0 : 0.0, bottom = areaTop - (s ? s->fieldSizeY[0] / 1000.0 : 0.0);
        const double b = o.borderDistance, e = o.elementDistance;
        // The huge x forces a new row on the first pass, and y is set so that this row starts one
        // border below the top. With areaTop 50, border 2 and element distance 1, y begins at 49,
        // and the row change takes off h = 0 and e = 1, giving 48.
        double y = areaTop - b + e, x = 10000000.0, h = 0.0, lastWidth = 0.0;
        for (;;) {
            if (x - e + b > right || lastWidth + x > right) {
                y = y - h - e;
                x = left + b;
                h = 0.0;
            }
            entityBase *m = findWidestUnplacedMesh(right - x - b);
            if (!m) break;
            moveBy(m, x - m->cornerTopLeft.x, y - m->cornerTopLeft.y, 0);
            m->placed = 1;
            lastWidth = m->cornerBottomRight.x - m->cornerTopLeft.x;
            x += lastWidth + e;
            // The tallest mesh of a row decides how far down the next row starts.
            h = std::max(h, m->cornerTopLeft.y - m->cornerBottomRight.y);
        }
        // Here y is the top of the last row and h its height, so this tests whether the row and
        // the border below it still fit the field. The message changes nothing: the meshes keep
        // their new positions.
        if (bottom > y - h - b)
            ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                           ::translate("Auto-arranging failed, please check resulting mesh positions manually"),
                           ::translate("Error"), wxOK | wxICON_ERROR,
                           entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr);
    }
    // The meshes may have moved, so the group is rebuilt before the views are refreshed.
    rebuild(1, 1);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 1);
}
