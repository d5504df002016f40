// Resort, centre and mirror: where elements lie and in which order a group
// holds them, without new geometry.
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "dialogs/edit/editParameters.h"
#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityTreeRefresh.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/result_callback.h"
#include "model/shellViews.h"

int DrawCanvasEdit::resort() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    entityBase *first = sel && !sel->children.empty() ? sel->children.front() : nullptr;
    // Only the first selected element is resorted. The test for a group kind must come before the
    // cast below.
    if (!first || !first->isGroupKind()) return RUVO_ERROR_NOT_APPLICABLE;
    recordStep("Resort");
    rearrangeElements(static_cast<entityGroup *>(first));
    if (m_switcher) shellViews().refreshViews(false, false);
    return RUVO_OK;
}

void DrawCanvasEdit::rearrangeElements(entityGroup *group) {
    if (!group) return;
    editParameterRequest ask;
    ask.dialog = EDIT_ASK_RESORT;
    ask.parent = switcherWindow();
    ask.engine = m_engineData;
    if (!askEditParameters(ask)) return;
    // The step is held within 2 to 500; a step of 1 would take the slots in turn and leave the
    // order as it was.
    int k = editParameters().resortSkipCount;
    if (k < 2) k = 2;
    if (k > 500) k = 500;

    // Works on a copy, since detaching changes the group's own list during the loop.
    std::vector<entityBase *> slots(group->children.begin(), group->children.end());
    for (entityBase *child : slots) group->detachChild(child, true);
    // Every k-th slot, counted cyclically over all slots (emptied ones
    // included); the first child is always taken first.
    long counter = 1000000;
    // Ends after a pass that finds no filled slot. With A B C D and a step of 2, A is taken at
    // once, B counts 1 and C is taken at 2. D counts 1, the empty slot of A makes 2, so B is taken
    // at 3, and then D: the order becomes A C B D. A count that falls due on an empty slot thus
    // carries on to the next filled one, and no child is left out.
    for (bool met = true; met;) {
        met = false;
        for (entityBase *&slot : slots) {
            ++counter;
            if (!slot) continue;
            met = true;
            if (counter < k) continue;
            group->addChild(slot, slot->getUiParameters(), true, false);
            slot = nullptr;
            counter = 0;
        }
    }
    group->markStale();
}

// Checks the element, its parent and its grandparent, no further. The nearest match decides, so a
// slice mesh met before a slice group gives false.
bool isInSliceGroup(const entityBase *element) {
    const entityBase *e = element;
    for (int level = 0; level < 3 && e; level++, e = e->parent) {
        if (e->type == ENTITY_TYPE_SLICE_MESH) return false;
        if (e->type == ENTITY_TYPE_SLICE_GROUP) return true;
    }
    return false;
}

// Moves the whole selection, not just the given element, which only decides about the rebuild and
// is named in the callback.
void DrawCanvasEdit::centreOn(entityBase *element, int axis) {
    if (!element || !m_project || !m_project->selectionGroup) return;
    recordStep("Centre");
    entityGroup *sel = m_project->selectionGroup;
    {
        ruvoMutexLocker lock(m_project->entityMutex);
        // A host may have moved a member since the selection's box was last
        // taken; centring on a stale box would leave it off the middle.
        childIterator it;
        for (entityBase *m = sel->getChild(true, &it); m; m = sel->getChild(false, &it))
            if (!m->outputValid) m->updateOutput(true, true, false);
        sel->resetBoundingBox();
        sel->updateBoundingBox(nullptr);
        // The selection moves as one block: its box centre goes to the
        // centre of head 0's working area in that axis.
        const drvx_point c{(sel->cornerTopLeft.x + sel->cornerBottomRight.x) / 2,
                           (sel->cornerTopLeft.y + sel->cornerBottomRight.y) / 2,
                           (sel->cornerTopLeft.z + sel->cornerBottomRight.z) / 2, 0};
        // Exactly one of the three flags is true for axis 0, 1 or 2. A selection from x 10 to 30
        // hands over 20 as its centre.
        sel->centreInWorkingArea(m_project, axis == 0, axis == 1, axis == 2, c, true);
        updateGroupChildren(sel);
    }
    // Elements in a slice group skip the rebuild of the root group.
    if (!isInSliceGroup(element)) m_project->rootGroup->rebuild(1, 1);
    // The move has made the box taken above out of date, so it is taken again before the views are
    // refreshed.
    sel->resetBoundingBox();
    sel->updateBoundingBox(nullptr);
    if (m_switcher) shellViews().refreshViews(true, false);
    callResultCallback(27, 1, static_cast<int>(element->uid), 0, 0, 0.0, nullptr);
}

void DrawCanvasEdit::centreX(entityBase *element) { centreOn(element, 0); }
void DrawCanvasEdit::centreY(entityBase *element) { centreOn(element, 1); }
void DrawCanvasEdit::centreZ(entityBase *element) { centreOn(element, 2); }

// Images are flipped by their own methods, and only in X or Y. Other elements are mirrored through
// their matrix, so their geometry points are not rewritten here.
void DrawCanvasEdit::mirrorOn(entityBase *element, int axis) {
    if (!element) return;
    recordStep("Mirror");
    if (isImageType(element->type)) {
        entityImage *image = dynamic_cast<entityImage *>(element);
        if (axis == 2 || !image) return;
        if (axis == 0)
            image->mirrorX();
        else
            image->mirrorY();
        element->markStale();
    } else {
        if (!element->matrix) return;
        const drvx_point c = element->centre;
        // The centre is moved to the origin, the axis negated and the centre moved back, so the
        // element keeps its place: with a centre at x 10, a point at 12 goes to 2, then -2, then
        // 8.
        drvx_matrix_translate(element->matrix, -c.x, -c.y, -c.z);
        drvx_matrix_scale(element->matrix, axis == 0 ? -1 : 1, axis == 1 ? -1 : 1, axis == 2 ? -1 : 1);
        drvx_matrix_translate(element->matrix, c.x, c.y, c.z);
        element->markStale();
        // The sub-elements of a primary element are invalidated along with it, so that they don't
        // keep a result from before the mirroring.
        if (element->type == ENTITY_TYPE_PRIMARY)
            if (entityGroup *sub = element->getSubElements()) invalidateDependents(sub, element, false);
    }
    {
        // The lock covers only the update of the selection's children and is released before the
        // root group is rebuilt.
        ruvoMutexLocker lock(m_project->entityMutex);
        updateGroupChildren(m_project->selectionGroup);
    }
    if (!isInSliceGroup(element)) m_project->rootGroup->rebuild(1, 1);
    callResultCallback(27, 1, static_cast<int>(element->uid), 0, 0, 0.0, nullptr);
}

void DrawCanvasEdit::mirrorX(entityBase *element) { mirrorOn(element, 0); }
void DrawCanvasEdit::mirrorY(entityBase *element) { mirrorOn(element, 1); }
void DrawCanvasEdit::mirrorZ(entityBase *element) { mirrorOn(element, 2); }

// Mirrors just the first selected element. The checks come first because mirrorOn uses the project
// directly.
int DrawCanvasEdit::mirrorSelectedX() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return RUVO_ERROR_NOT_APPLICABLE;
    mirrorX(sel->children.front());
    if (m_switcher) shellViews().refreshViews(false, false);
    return RUVO_OK;
}

int DrawCanvasEdit::mirrorSelectedY() {
    entityGroup *sel = m_project ? m_project->selectionGroup : nullptr;
    // An empty selection is reported as not applicable, before a step is recorded.
    if (!sel || sel->children.empty()) return RUVO_ERROR_NOT_APPLICABLE;
    mirrorY(sel->children.front());
    if (m_switcher) shellViews().refreshViews(false, false);
    return RUVO_OK;
}
