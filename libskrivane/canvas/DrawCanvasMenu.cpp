// The view's context menu and the edit-command states that follow the
// selection (shared by the context menu, the element tree and the menus).
#include <wx/menu.h>

#include <algorithm>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasBase.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "model/engine_init_data.h"
#include "model/shellCommands.h"
#include "model/shellViews.h"

namespace {

bool isGroupLike(const entityBase *e) { return e->isGroupKind(); }
bool isPrimary(const entityBase *e) { return e->type == ENTITY_TYPE_PRIMARY; }
bool isBitmap(const entityBase *e) {
    return e->type == ENTITY_TYPE_SCANNER_BITMAP || e->type == ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
}

// Commands that change geometry and so need the editing right.
const int kEditCommands[] = {1007, 1008, 1009, 1010, 1011, 1012, 1017, 1020, 1021, 1034, 1054, 1070, 1071,
                             1072, 1073, 1074, 1075, 1084, 1086, 1094, 1095, 1096, 1097, 1100, 1101, 1102};

}  // namespace

// True means that the command must not run: the editing right is not held and the id is in the
// list above. Ids outside the list are not refused here, so a new command that changes geometry
// has to be added to the list.
bool DrawCanvasBase::isEditCommandRefused(int id) {
    if (editRightHeld()) return false;
    for (int e : kEditCommands)
        if (e == id) return true;
    return false;
}

// Derives the four answers from the kinds of the selected elements; a caller may pass null for an
// answer it does not need. With the editing right, an empty selection still gives true for
// duplicate and delete, so a caller that needs an element has to test for one itself.
void DrawCanvasBase::getSelectionMenuStates(bool *canGroup, bool *canUngroup, bool *canDuplicate, bool *canDelete) {
    bool group = false, ungroup = false, duplicate = true, del = true;
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!editPermitted()) {
        // Without the editing right nothing may be duplicated or deleted either.
        duplicate = del = false;
    } else if (sel) {
        ruvoMutexLocker lock(project->entityMutex);
        const size_t n = sel->children.size();
        entityBase *F = n ? sel->children.front() : nullptr;
        if (n == 0) {
        } else if (n >= 2) {
            // The first element alone decides here. Grouping and ungrouping keep their initial
            // false, while delete keeps its true.
            if (F->type == ENTITY_TYPE_SLICE_PROCESS || F->type == ENTITY_TYPE_SLICE) {
                duplicate = false;
                goto done;
            }
            // One groupable element among several is enough to offer grouping.
            for (entityBase *e : sel->children)
                if (isPrimary(e) || isGroupLike(e) || isBitmap(e)) group = true;
        } else {
            // A primary element directly below a slice is part of that slice: it cannot be
            // grouped, duplicated or deleted on its own.
            const bool inSlice = F->parent && F->parent->type == ENTITY_TYPE_SLICE;
            if ((isPrimary(F) && !inSlice) || isGroupLike(F) || isBitmap(F)) group = true;
            if ((isPrimary(F) && inSlice) || F->type == ENTITY_TYPE_SLICE_PROCESS ||
                F->type == ENTITY_TYPE_SLICE_MESH || F->type == ENTITY_TYPE_SLICE ||
                F->type == ENTITY_TYPE_GROUND_SHAPE) {
                group = false;
                duplicate = false;
                del = false;
                // The one exception to the ban on deleting: a mesh may go as long as another one
                // remains. Two meshes give true, a single one false.
                if (F->type == ENTITY_TYPE_SLICE_MESH && F->parent) {
                    int meshes = 0;
                    // Meshes hang in the slice group's attached group (or in the group itself).
                    for (entityGroup *g : {F->parent->getSubElements(), asGroup(F->parent)})
                        if (g)
                            for (entityBase *c : g->children)
                                if (c->type == ENTITY_TYPE_SLICE_MESH) ++meshes;
                    del = meshes > 1;
                }
                goto done;
            }
        }
        ungroup = n == 1 && isGroupLike(F);
    }
// The early exits jump out of the locked block, which releases the mutex before the answers are
// written.
done:
    if (canGroup) *canGroup = group;
    if (canUngroup) *canUngroup = ungroup;
    if (canDuplicate) *canDuplicate = duplicate;
    if (canDelete) *canDelete = del;
}

// Has to run after each change of the selection, as the command states are set here and not worked
// out when a menu opens. selectOnly and the press and band handling in the mouse code call it.
void DrawCanvasBase::updateEditMenuStates() {
    bool canGroup, canUngroup, canDuplicate, canDelete;
    getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    const size_t n = sel ? sel->children.size() : 0;
    // Null for an empty selection; the uses below are guarded by n == 1.
    const entityBase *F = n ? sel->children.front() : nullptr;
    const bool p = editPermitted();
    bool e = false;
    // Works out e, which decides on 1020, 1084 and 1021. A single slice, split or move group is
    // refused, and so is a direct child of a slice group.
    if (n == 1) {
        const bool sliceParent = F->parent && F->parent->type == ENTITY_TYPE_SLICE_GROUP;
        e = (isPrimary(F) || (F->type != ENTITY_TYPE_SLICE_GROUP && F->type != ENTITY_TYPE_SPLIT_GROUP &&
                              F->type != ENTITY_TYPE_MOVE_GROUP)) &&
            !sliceParent;
    } else if (n >= 2) {
        e = true;
        for (const entityBase *s : sel->children) {
            if (s->type == ENTITY_TYPE_SPLIT_GROUP || s->type == ENTITY_TYPE_MOVE_GROUP ||
                s->type == ENTITY_TYPE_SLICE_GROUP || (s->parent && s->parent->type == ENTITY_TYPE_SLICE_GROUP)) {
                e = false;
                break;
            }
            if (!isPrimary(s) && !isGroupLike(s)) break;
        }
    }
    // Starts as false for an empty selection, because the loop would not run and could not refuse
    // it.
    bool allOfKind = n > 0;
    for (size_t i = 0; i < n; ++i)
        if (!isPrimary(sel->children[i]) && !isGroupLike(sel->children[i])) allOfKind = false;
    const bool singlePrimary = n == 1 && isPrimary(F);
    const bool ed = p && n > 0;
    // ed means the editing right together with a selection that is not empty. Entries with n > 1
    // need at least two elements, those with n == 1 exactly one, and 1071 and 1074 accept any
    // number from one on.
    const std::pair<int, bool> states[] = {{1007, canGroup},
                                           {1008, canUngroup},
                                           {1020, p && e},
                                           {1084, p && e},
                                           {1021, p && e},
                                           {1010, canDuplicate && n == 1},
                                           {1100, canDuplicate},
                                           {1097, canDelete && n == 1},
                                           {1054, canDelete},
                                           {1070, ed && n > 1},
                                           {1072, ed && n > 1},
                                           {1073, ed && n > 1},
                                           {1075, ed && n > 1},
                                           {1071, ed},
                                           {1074, ed},
                                           {1101, ed && n == 1},
                                           {1102, ed && n == 1},
                                           {1009, canGroup},
                                           {1011, p && singlePrimary},
                                           {1012, p && singlePrimary},
                                           {1017, p && allOfKind},
                                           {1094, ed && n > 1},
                                           {1095, ed && n > 1},
                                           {1096, ed && n > 1},
                                           {1034, canGroup && is3DEnabled(project, init)}};
    for (const auto &s : states) shellCommands().enableCommand(s.first, s.second);
    shellCommands().enablePluginTools(p, n > 0);
}

// The caller owns the returned menu and has to delete it. With pointEntriesOnly the element
// commands are left out, whereas the point entries are always added and merely greyed when they do
// not apply.
wxMenu *DrawCanvasBase::buildContextMenu(bool pointEntriesOnly) {
    bool canGroup, canUngroup, canDuplicate, canDelete;
    getSelectionMenuStates(&canGroup, &canUngroup, &canDuplicate, &canDelete);
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    const size_t n = sel ? sel->children.size() : 0;
    // Narrower than canUngroup, which accepts whatever isGroupKind accepts: here the type has to
    // be ENTITY_TYPE_GROUP itself.
    const bool plainGroup = n == 1 && sel->children.front()->type == ENTITY_TYPE_GROUP && editPermitted();
    auto *menu = new wxMenu;
    // The entry is appended first because Enable looks it up in the menu by its id.
    auto add = [menu](int id, const char *label, bool enabled) {
        menu->Append(id, translate(label));
        menu->Enable(id, enabled);
    };
    if (!pointEntriesOnly) {
        add(1007, "Group elements", canGroup);
        add(1008, "UnGroup elements", plainGroup);
        add(1086, "Resort elements", plainGroup);
        // Nothing to duplicate without a selection.
        add(1010, "Duplicate", canDuplicate && n > 0);
        // Project and delete change the project: they follow the editing right too.
        add(1097, "Project onto ground", n > 0 && editPermitted());
        add(1054, "Delete element(s)", n > 0 && canDelete);
    }
    // The rows chosen in the property panel's point grid are edited while
    // points are not dragged; a point dragged is edited by its coordinates.
    const std::vector<int> rows = selectedPointRows();
    const bool gridRows = !rows.empty() && !pointDragMode;
    // Index of the last row, counted up to 200 points: 3 points give 2 and 250 points give 199.
    // Without a single selected element it is -1, which no row matches.
    const int lastRow = n == 1 ? int(std::min<uint32_t>(sel->children.front()->pointCount, 200)) - 1 : -1;
    add(11001, "Delete Selected Point(s)", gridRows);
    // A line lies between two points, so at least two rows have to be chosen.
    add(11011, "Delete Selected Line(s)", gridRows && rows.size() > 1);
    // Only a lone first row blocks inserting before it, and only a lone last row blocks inserting
    // after it; with several rows chosen both entries stay available.
    add(11009, "Insert Point Before", gridRows && (rows.size() != 1 || rows.front() != 0));
    add(11010, "Insert Point After", gridRows && (rows.size() != 1 || rows.front() != lastRow));
    add(11013, "Edit Coordinates", pointDragMode && !(sel && sel->pointCount == 0 && n != 1));
    // The camera picture is edited in the top view only, by users who may
    // change the geometry.
    DrawCanvas *main = switcher ? shellViews().drawCanvas() : nullptr;
    // Without a switcher main is null and the entry stays grey. With one, only the view that is
    // the main canvas itself may offer it.
    const bool liveHere = main && static_cast<DrawCanvasBase *>(main) == this && main->getLiveImage();
    add(11026, "Modify live background", liveHere && viewType == VIEW_TOP && editPermitted());
    return menu;
}

void DrawCanvasBase::showContextMenu(bool pointEntriesOnly) {
    if (init && (init->showUI & SHOWUI_NO_CONTEXT_MENU)) return;
    wxMenu *menu = buildContextMenu(pointEntriesOnly);
    // PopupMenu returns once the menu has been closed, so the menu can be deleted right after it.
    PopupMenu(menu);
    delete menu;
}
