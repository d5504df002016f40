// Delete, duplicate, merge, group, ungroup and split.
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <cstring>
#include <new>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "canvas/edit/editSupport.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityMoveGroup.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "model/shellMainWindow.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"

// Keeps the pointers that the edit commands work with. A null switcher is allowed: the commands
// test it before they call shellViews(), so they can change the project with no views to refresh.
// The element tree is tested separately through shellMainWindow().
DrawCanvasEdit::DrawCanvasEdit(projectData *project, engineInitData *engineData, DrawCanvasSwitcher *switcher)
    : m_project(project), m_engineData(engineData), m_switcher(switcher) {}

wxWindow *DrawCanvasEdit::switcherWindow() const { return m_switcher ? shellViews().switcherWindow() : nullptr; }

// Translates the name itself, so callers pass the untranslated text. The commands call this after
// their first checks and before they change the element tree, so a command refused by those checks
// leaves no step behind.
void DrawCanvasEdit::recordStep(const char *name) { shellUndoSteps().addUndoStep(translate(name), true, -1, nullptr); }

// Finds out which holder the element hangs on and removes it there: slices come first, then the
// camera picture, sub-elements, input elements and ordinary children. After the call the element
// may be gone, so callers may compare its address but must not read through it.
int DrawCanvasEdit::deleteElement(entityBase *element) {
    if (!element) return RUVO_ERROR_NOT_APPLICABLE;
    entityBase *p = element->parent;
    if (p) {
        // Elements in slices have copies in every slice: the slice group removes them all.
        const editGroupServices &slices = editGroupHooks();
        entityGroup *sliceGroup = nullptr;
        bool inPrimaries = false;
        // The depth below the slice decides the flag: slice group > slice > element leaves
        // inPrimaries false, while slice group > slice > holder > element sets it. An element
        // directly under the slice group counts only when the hook is set; otherwise it takes the
        // ordinary path below.
        if (p->type == ENTITY_TYPE_SLICE) {
            sliceGroup = asGroup(p->parent);
        } else if (p->parent && p->parent->type == ENTITY_TYPE_SLICE && p->parent->parent) {
            sliceGroup = asGroup(p->parent->parent);
            inPrimaries = true;
        } else if (p->type == ENTITY_TYPE_SLICE_GROUP && slices.removeFromSlices) {
            sliceGroup = asGroup(p);
        }
        // A refusal returns before forgetSelectedWithin runs, so an element that cannot be removed
        // stays selected. deleteElements relies on this to recognise it and step over it.
        if (sliceGroup || p->type == ENTITY_TYPE_SLICE || inPrimaries) {
            if (!slices.removeFromSlices || !sliceGroup) return RUVO_ERROR_NOT_SUPPORTED;
            forgetSelectedWithin(m_project, element);
            return slices.removeFromSlices(sliceGroup, element, inPrimaries);
        }
    }

    forgetSelectedWithin(m_project, element);
    // The camera picture is selected outside the tree and belongs to the
    // capture, which keeps drawing into it: it only leaves the selection.
    if (element->type == ENTITY_TYPE_LIVE_IMAGE) return RUVO_OK;
    // The tree looks the item up by the element's pointer, so this runs while the element still
    // exists.
    if (EntityPanel *tree = shellMainWindow().elementTree()) tree->removeElementItem(element);
    const int kind = element->type;
    if (kind == ENTITY_TYPE_ADDITIONAL || kind == ENTITY_TYPE_POSTPROC) {
        if (!p) return RUVO_ERROR_NOT_APPLICABLE;
        const bool post = kind == ENTITY_TYPE_POSTPROC;
        if (entityGroup *group = asGroup(p)) {
            // Dependents are invalidated before the removal, while the element is still in its
            // holder.
            invalidateDependents(group, group, post);
            group->removeChild(element, true, true);
        } else if (entityGroup *sub = p->getSubElements()) {
            // On a primary element, only post-processing marks the parent and its dependents stale
            // here; an additional element is just removed.
            if (post) {
                p->markStale();
                invalidateDependents(sub, p, true);
            }
            sub->removeChild(element, true, true);
        }
        return RUVO_OK;
    }
    if (kind == ENTITY_TYPE_INPUT) {
        // The parent lets go of its input element before the delete below, or it would keep a
        // pointer to freed memory.
        if (p && p->getInputElement() == element)
            static_cast<entityPrimary *>(p)->setInputElement(nullptr, nullptr, false, false);
        delete element;
        return RUVO_OK;
    }
    // Primary elements, ground shapes, images and groups leave their holder;
    // so do meshes and embedded processes that lie outside slices.
    if (entityGroup *holder = holderOf(m_project, element)) holder->removeChild(element, true, true);
    return RUVO_OK;
}

// Also works on the selection group itself, because deleteElement takes each element out of the
// selection and so shortens the very list walked here. The single results are dropped: RUVO_OK
// comes back even when some elements stayed.
int DrawCanvasEdit::deleteElements(entityGroup *group) {
    if (!group || group->children.empty()) return RUVO_OK;
    {
        treeEventsHeld quiet;
        // An element that cannot go (inside a slice while slices cannot
        // remove it) stays where it is and is stepped over.
        size_t kept = 0;
        // kept counts the elements at the front that could not go. With A, B, C and B fixed: A
        // goes at index 0, B is still at index 0 after its call and raises kept to 1, C goes at
        // index 1, and the loop ends with size 1.
        while (group->children.size() > kept) {
            entityBase *next = group->children[kept];
            deleteElement(next);
            if (group->children.size() > kept && group->children[kept] == next) kept++;
        }
    }
    if (m_switcher) {
        shellViews().refreshViews(true, false);
        shellViews().resetSelectionUI();
        shellViews().repaintViews();
    }
    return RUVO_OK;
}

int DrawCanvasEdit::deleteSelected() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return RUVO_ERROR_INVALID_INPUT;
    {
        // The undo step writes the project under the data lock: data before
        // tree, the order the painter takes them in.
        ruvoMutexLocker data(m_project->dataMutex);
        ruvoMutexLocker lock(m_project->entityMutex);
        recordStep("Delete element(s)");
        deleteElements(sel);
    }
    // Runs after both locks are released. The panel is given no element, as the one it showed may
    // be deleted.
    if (m_switcher && shellViews().drawCanvas()) shellViews().drawCanvas()->updatePropertyPanel(nullptr);
    return RUVO_OK;
}

// Only groups and primary elements are copied. For a null argument or another kind the result is
// still RUVO_OK with *copy null, so callers must test the copy and not the code.
int DrawCanvasEdit::duplicateElement(entityBase *element, entityGroup *parent, entityBase **copy) {
    *copy = nullptr;
    if (!element || !parent) return RUVO_OK;
    const bool group = element->isGroupKind();
    if (!group && element->type != ENTITY_TYPE_PRIMARY) return RUVO_OK;
    entityBase *c = element->clone(parent, true, false, false);
    if (!c) return RUVO_ERROR_NO_MEMORY;
    c->parent = parent;
    // A primary copy is moved by 10 in x and y so that it does not lie exactly on its source.
    // Group copies keep their place.
    if (!group && c->matrix) drvx_matrix_translate(c->matrix, 10.0, 10.0, 0.0);
    parent->addChild(c, c->getUiParameters(), true, false);
    *copy = c;
    return RUVO_OK;
}

int DrawCanvasEdit::duplicate(entityBase *element) {
    if (!element) return RUVO_ERROR_UNDEFINED;
    recordStep("Duplicate");
    entityGroup *target = element->parent ? asGroup(element->parent) : nullptr;
    if (!target) target = m_project->rootGroup;
    entityBase *copy = nullptr;
    const int result = duplicateElement(element, target, &copy);
    showEditError(result);
    // The copy's output is computed before its statistics and bounding box, and the target's box
    // comes last because it has to take in the finished copy.
    if (copy) {
        copy->markStale();
        updateOutputRecursive(m_project->rootGroup, copy, false);
        copy->updateStatistics();
        if (entityGroup *g = asGroup(copy)) g->updateBoundingBox(nullptr);
        target->updateBoundingBox(nullptr);
        if (m_switcher) shellViews().refreshViews(true, false);
        callResultCallback(15, 1, static_cast<int>(copy->uid), 0, 0, 0.0, nullptr);
    }
    return result;
}

int DrawCanvasEdit::duplicateSelected() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return RUVO_ERROR_UNDEFINED;
    int result;
    // A single element is copied next to itself in its own parent; two or more go through the
    // selection group as one unit.
    if (sel->children.size() < 2) {
        result = duplicate(sel->children.front());
    } else {
        // The clone of the selection is one new group of copies of every
        // selected element, in the selection's parent or the root.
        sel->name = translate("Entities");
        result = duplicate(sel);
    }
    return result != 0 ? RUVO_OK : RUVO_ERROR_UNDEFINED;
}

// Takes no lock: the caller holds entityMutex, as createMergedElement does. Unlike deleteElement
// it knows no special cases for slices or input elements and goes straight to the holder.
void DrawCanvasEdit::deleteSelection() {
    entityGroup *sel = m_project->selectionGroup;
    treeEventsHeld quiet;
    while (!sel->children.empty()) {
        entityBase *first = sel->children.front();
        entityGroup *holder = holderOf(m_project, first);
        // This drops first from the list, so the loop ends even if there is no holder. It also
        // drops selected elements inside first: with a group G and its child A selected, A leaves
        // together with G and is not visited after G is destroyed.
        forgetSelectedWithin(m_project, first);
        if (holder) holder->removeChild(first, true, true);
    }
    sel->resetBoundingBox();
}

// Builds one primary element from the geometry of source, deletes the selection and puts the new
// element into parent. On failure it returns null after showing the error, with the selection
// untouched. A null parent or source returns null without a message.
entityPrimary *DrawCanvasEdit::createMergedElement(entityGroup *parent, entityBase *source, const wxString &name,
                                                   bool keepGroupEnds) {
    if (!parent || !source) return nullptr;
    auto *merged = new (std::nothrow) entityPrimary(m_engineData, m_project, parent);
    if (!merged) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return nullptr;
    }
    merged->markStale();
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        // Gathering must come before deleteSelection: source is usually the selection, whose
        // elements are gone after that.
        const int result = merged->gatherGeometry(source, 0.0, 0.0, 0.0, false);
        if (result != RUVO_OK) {
            showEditError(result);
            // merged is not in the parent's child list yet, so it can be deleted directly here.
            delete merged;
            return nullptr;
        }
    }
    uint32_t joinedCount = 0;
    // The joined lines come back as a new array, so the gathered one is released and the count
    // replaced along with it. With a null result the gathered geometry stays in use.
    if (drvx_point *joined = drvx_geom_merge_lines(&joinedCount, merged->geometry, merged->pointCount)) {
        drvx_geom_release(merged->geometry);
        merged->geometry = joined;
        merged->pointCount = joinedCount;
        // split keeps the group ends because splitElement can cut at them; merge clears them so
        // that the joined lines form one group.
        if (!keepGroupEnds)
            for (uint32_t i = 0; i < joinedCount; i++) joined[i].flags &= ~DRVX_POINT_GROUP_END;
    }
    pluginUiParameters ui(true);
    {
        // The lock is taken anew for each stage and is not held while the lines are joined.
        ruvoMutexLocker lock(m_project->entityMutex);
        deleteSelection();
    }
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        ui.name = name;
        ui.smallIcon = geometryElementIcon();
        merged->name = name;
        parent->addChild(merged, &ui, true, false);
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    }
    return merged;
}

int DrawCanvasEdit::merge() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Merge");
    entityPrimary *merged = createMergedElement(m_project->rootGroup, sel, translate("Merged"), false);
    if (merged) {
        // The output is computed before the element is selected and the views are refreshed, so
        // that they have something to draw.
        merged->updateOutput(true, true, false);
        if (m_switcher) shellViews().selectElement(merged, true, false);
    }
    if (m_switcher) shellViews().refreshViews(true, false);
    return RUVO_OK;
}

// Moves the selected top-level elements from the root into group, then adds group to the root. The
// caller keeps ownership of a group that received nothing, since it is not added in that case.
int DrawCanvasEdit::groupSelectionInto(entityGroup *parent, entityGroup *group) {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel) return RUVO_ERROR_NOT_APPLICABLE;
    if (sel->children.empty()) return RUVO_ERROR_INVALID_INPUT;
    if (!group) return RUVO_OK;
    entityGroup *root = m_project->rootGroup;
    group->parent = parent;
    if (group->type != ENTITY_TYPE_SPLIT_GROUP && group->type != ENTITY_TYPE_MOVE_GROUP) group->outputValid = 1;

    int result = RUVO_OK;
    bool told = false;
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        treeEventsHeld quiet;
        // Walks a copy of the list, so the loop stays valid even if moving elements changes the
        // selection.
        for (entityBase *e : std::vector<entityBase *>(sel->children.begin(), sel->children.end())) {
            if (e->parent && sel->containsRecursive(e->parent)) continue;  // moves with its selected ancestor
            if (e->parent && e->parent != root) {
                // Nested elements are refused one by one, but the message appears once. The others
                // still move, so RUVO_ERROR_INVALID_INPUT can come back together with a filled
                // group.
                if (!told) {
                    ruvoMessageBox(nullptr, isMessageBoxEnabled(m_engineData),
                                   translate("Can't group elements that are already nested!"), translate("Error"),
                                   wxOK | wxICON_ERROR);
                    told = true;
                }
                result = RUVO_ERROR_INVALID_INPUT;
                continue;
            }
            // Other kinds are passed over silently and do not change the result.
            const int kind = e->type;
            if (kind != ENTITY_TYPE_PRIMARY && kind != ENTITY_TYPE_SCANNER_BITMAP &&
                kind != ENTITY_TYPE_COLOUR_SCANNER_BITMAP && !e->isGroupKind())
                continue;
            // The element joins the group before it leaves the root, so at no moment is it without
            // a holder.
            group->addChild(e, nullptr, false, false);
            e->parent = group;
            root->detachChild(e, true);
        }
    }
    if (group->children.empty()) return result;

    root->addChild(group, group->getUiParameters(), true, false);
    // Rebuilt only now, with all children in place and the group itself in the root.
    group->rebuild(1, 1);
    group->updateStatistics();
    if (m_switcher) shellViews().clearSelection();
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    if (m_switcher) {
        shellViews().selectElement(group, true, false);
        shellViews().refreshViews(true, false);
    }
    return result;
}

namespace {

// Puts the selection into group; the group goes when it received nothing.
int groupInto(DrawCanvasEdit *edit, projectData *project, entityGroup *group) {
    if (!group) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return RUVO_ERROR_NO_MEMORY;
    }
    const int result = edit->groupSelectionInto(project->rootGroup, group);
    // Membership in the root decides, not the result code. With A at the top level and B nested, A
    // is grouped and B refused: the result is an error, yet the group is in use and must stay.
    if (!project->rootGroup->containsRecursive(group)) delete group;
    return result;
}

// Guards the commands before they record an undo step or read rootGroup, so a missing project or
// an empty selection ends them with nothing changed.
bool nothingSelected(projectData *project) {
    return !project || !project->selectionGroup || project->selectionGroup->children.empty();
}

}  // namespace

int DrawCanvasEdit::groupElements() {
    if (nothingSelected(m_project)) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Group Elements");
    // The constructor is given the root as parent, but the group enters the root's child list only
    // in groupSelectionInto. Until then groupInto owns it.
    return groupInto(this, m_project,
                     new (std::nothrow) entityGroup(m_engineData, m_project, m_project->rootGroup, true));
}

int DrawCanvasEdit::groupToActiveSplit(bool rotary) {
    if (nothingSelected(m_project)) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Group to Active Split");
    auto *group = new (std::nothrow) entitySplitGroup(m_engineData, m_project, m_project->rootGroup, rotary);
    return groupInto(this, m_project, group);
}

int DrawCanvasEdit::groupToActiveMove() {
    if (nothingSelected(m_project)) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Group to Active Move");
    auto *group = new (std::nothrow) entityMoveGroup(m_engineData, m_project, m_project->rootGroup);
    return groupInto(this, m_project, group);
}

// Moves the children of the single selected group into target and deletes the group. target must
// be the group that lists it, because the children are inserted before it there; null means the
// root.
int DrawCanvasEdit::ungroup(entityGroup *target) {
    ruvoMutexLocker lock(m_project ? m_project->entityMutex : nullptr);
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel) return RUVO_ERROR_NOT_APPLICABLE;
    if (sel->children.size() != 1) return RUVO_ERROR_INVALID_INPUT;
    // Hosts reach this without the menus' test: a single element that is
    // not a group stays as it is.
    entityGroup *group = asGroup(sel->children.front());
    if (!group || group == m_project->rootGroup) return RUVO_ERROR_INVALID_INPUT;
    if (!target) target = m_project->rootGroup;

    // Generated children are removed first, or the loop below would move them into target like the
    // user's own elements.
    if (group->type == ENTITY_TYPE_SPLIT_GROUP || group->type == ENTITY_TYPE_MOVE_GROUP)
        if (editGroupHooks().removeGeneratedChildren) editGroupHooks().removeGeneratedChildren(group);

    {
        treeEventsHeld quiet;
        // Taking the front child each time and inserting it before the group keeps the order. With
        // X, G(a, b) in target the list becomes X, a, G(b), then X, a, b, G, and finally X, a, b.
        while (!group->children.empty()) {
            entityBase *child = group->children.front();
            group->detachChild(child, true);
            // A slice process is not moved out; it is deleted together with the group.
            if (child->type == ENTITY_TYPE_SLICE_PROCESS) {
                delete child;
                continue;
            }
            // A child that was hidden in the group would otherwise stay hidden in target.
            child->record.flags &= ~ENTITY_FLAG_INVISIBLE;
            child->parent = target;
            target->insertChildBefore(group, child);
        }
        if (EntityPanel *tree = shellMainWindow().elementTree()) tree->removeElementItem(group);
        // The selection still points to the group, so it is emptied before the group is deleted.
        sel->forgetChildren();
        // Passes false where deleteElement passes true: here the group is only taken out of the
        // list, and the delete below frees it.
        target->removeChild(group, false, true);
        delete group;
    }
    if (m_switcher) shellViews().resetSelectionUI();
    return RUVO_OK;
}

int DrawCanvasEdit::ungroupSelected() {
    if (nothingSelected(m_project)) return RUVO_ERROR_NOT_APPLICABLE;
    entityBase *first = m_project->selectionGroup->children.front();
    // The test of ungroup, before anything is recorded: only a group dissolves.
    if (m_project->selectionGroup->children.size() != 1 || !first->isGroupKind()) return RUVO_ERROR_INVALID_INPUT;
    // Recorded before ungroup takes entityMutex, because the undo step needs the data lock and
    // that one comes first.
    recordStep("UnGroup Elements");
    // first is deleted by a successful ungroup and must not be used after this call. A parent that
    // is no group gives null, which ungroup turns into the root.
    const int result = ungroup(first->parent ? asGroup(first->parent) : nullptr);
    if (m_switcher) {
        shellViews().selectElement(nullptr, true, false);
        if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
        if (DrawCanvas *canvas = shellViews().drawCanvas()) canvas->updateEditMenuStates();
        shellViews().refreshViews(false, false);
    }
    return result;
}

// Cuts the element's output, not its geometry, so the output must be up to date. On success the
// element is deleted and a group of parts takes its place; on failure it stays where it was.
int DrawCanvasEdit::splitElement(entityBase *element, const wxString &name, wxProgressDialog *progress) {
    const drvx_point *out = element ? element->output : nullptr;
    const uint32_t count = out ? element->pointCount : 0;
    uint32_t ends = 0, groupEnds = 0;
    for (uint32_t i = 0; i < count; i++) {
        ends += (out[i].flags & DRVX_POINT_LAST) != 0;
        groupEnds += (out[i].flags & DRVX_POINT_GROUP_END) != 0;
    }
    // With fewer than two ends of either kind there is nothing to cut, and the element is left
    // unchanged.
    if (ends < 2 && groupEnds < 2) return RUVO_ERROR_NO_MORE_DATA;
    // Group ends win when there are at least two. Five polylines in two groups give two parts;
    // three polylines with one group end are cut at the polyline ends and give three parts.
    const uint32_t cut = groupEnds >= 2 ? DRVX_POINT_GROUP_END : DRVX_POINT_LAST;
    entityGroup *parent = holderOf(m_project, element);

    auto *group = new (std::nothrow) entityGroup(m_engineData, m_project, parent, true);
    if (!group) {
        showEditError(RUVO_ERROR_NO_MEMORY);
        return RUVO_ERROR_NO_MEMORY;
    }
    group->name = name;
    auto fail = [&]() {
        delete group;
        showEditError(RUVO_ERROR_NO_MEMORY);
        return RUVO_ERROR_NO_MEMORY;
    };
    pluginUiParameters ui(true);
    ui.name = translate("Splitted");
    ui.smallIcon = geometryElementIcon();
    int number = 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; i++) {
        // Points behind the last cut form a last part: nothing of the element is lost.
        const bool last = i + 1 == count;
        if (!(out[i].flags & cut) && !last) continue;
        auto *part = new (std::nothrow) entityPrimary(m_engineData, m_project, group);
        if (!part) return fail();
        part->setUiParameters(&ui);
        part->name = wxString::Format("%s %d", ui.name, ++number);
        // With seven points and cuts at 2 and 4, the parts have 3, 2 and 2 points: start moves
        // from 0 to 3 to 5, and the last part ends at point 6.
        const uint32_t n = i + 1 - start;
        part->geometry = drvx_geom_realloc(nullptr, n);
        if (!part->geometry) {
            // The part is not in the group yet, so deleting the group in fail would not reach it.
            delete part;
            return fail();
        }
        std::memcpy(part->geometry, out + start, sizeof(drvx_point) * n);
        // The last part, or one cut at a group end, may lack this flag, and each part has to end
        // its polyline.
        part->geometry[n - 1].flags |= DRVX_POINT_LAST;
        part->pointCount = n;
        part->markStale();
        part->updateOutput(true, true, false);
        group->addChild(part, nullptr, false, false);
        if (progress && i % 50 == 0) progress->Pulse(wxEmptyString);
        start = i + 1;
    }

    // Only now may the element go: out points into its output, and the loop has copied from it up
    // to the last point.
    forgetSelectedWithin(m_project, element);
    if (parent) parent->detachChild(element, true);
    delete element;
    if (m_switcher) shellViews().selectElement(nullptr, true, false);
    if (parent) parent->addChild(group, group->getUiParameters(), true, false);
    if (shellMainWindow().elementTree()) shellMainWindow().elementTree()->unselectAll();
    if (m_switcher) shellViews().repaintViews();
    return RUVO_OK;
}

// Merges the selection into one element first and then cuts that element, so several selected
// elements end up as parts of one group.
int DrawCanvasEdit::split() {
    if (nothingSelected(m_project)) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Split");
    wxProgressDialog progress(translate("Splitting geometry"), translate("Processing element"), 100, switcherWindow(),
                              wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
    // Name and parent are read before createMergedElement, which deletes the selection and with it
    // first.
    entityBase *first = m_project->selectionGroup->children.front();
    const wxString name = first->name;
    entityGroup *parent = holderOf(m_project, first);
    // If splitElement finds nothing to cut, the merged element stays in the project under this
    // name.
    entityPrimary *merged = createMergedElement(parent, m_project->selectionGroup, translate("Unsplittable"), true);
    if (!merged) return RUVO_ERROR_NOT_APPLICABLE;
    // splitElement reads the output, so it has to be computed before the call.
    merged->updateOutput(true, true, false);
    const int result = splitElement(merged, name, &progress);
    if (m_switcher) {
        shellViews().selectElement(nullptr, true, true);
        shellViews().refreshViews(true, false);
    }
    return result;
}
