// Named commands that edit the element tree: they go through the canvas's
// edit commands, so a host's delete, duplicate or grouping records the same
// undo step, keeps slices consistent and refreshes the same views as the
// menus do. The element-scope ones run in the GUI thread already (the
// element dispatcher relays them); the selection-level ones relay here.
#include <new>

#include "canvas/edit/DrawCanvasEdit.h"
#include "elements/entitySliceGroup.h"
#include "elements/entitySplitGroup.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"

namespace {

// The switcher's edit commands; a host without views edits the project
// through the same commands, only without views to refresh.
template <typename Fn>
int withEditor(Fn fn) {
    if (DrawCanvasSwitcher *switcher = switcherPtr)
        if (DrawCanvasEdit *edit = switcher->getEdit()) return fn(*edit);
    DrawCanvasEdit local(projectDataPtr, engineInitPtr, nullptr);
    return fn(local);
}

entityGroup *newGroupOfKind(int number, entityGroup *root) {
    projectData *project = projectDataPtr;
    switch (number) {
        case NC_SPLIT_GROUP_SELECTED:
            return new (std::nothrow) entitySplitGroup(engineInitPtr, project, root, false);
        case NC_SLICE_GROUP_SELECTED:
            return new (std::nothrow) entitySliceGroup(engineInitPtr, project, root);
        default:
            return new (std::nothrow) entityGroup(engineInitPtr, project, root, true);
    }
}

// A new group of the command's kind under the root, holding the selection;
// its uid goes to the host. A group that could not take the selection goes
// again.
int groupSelection(int number, valueSlot value) {
    if (number == NC_SPLIT_GROUP_SELECTED && isMarkingBusy()) return RUVO_ERROR_BUSY;
    return canvasCommandRelay().run([number, value] {
        entityGroup *root = projectDataPtr ? projectDataPtr->rootGroup : nullptr;
        if (!root) return int(RUVO_ERROR_NOT_APPLICABLE);
        entityGroup *group = newGroupOfKind(number, root);
        if (!group) return int(RUVO_ERROR_NO_MEMORY);
        const int rc = withEditor([&](DrawCanvasEdit &edit) { return edit.groupSelectionInto(root, group); });
        if (rc != RUVO_OK) {
            // Only a group that received nothing is left outside the tree.
            if (!group->parent || !root->containsRecursive(group)) delete group;
            return rc;
        }
        if (unsigned *out = slotPointer<unsigned>(value)) *out = group->uid;
        return int(RUVO_OK);
    });
}

}  // namespace

bool runEditNamedCommand(int number, valueSlot value, int *rc) {
    switch (number) {
        case NC_GROUP_SELECTED:
        case NC_SPLIT_GROUP_SELECTED:
        case NC_SLICE_GROUP_SELECTED:
            *rc = groupSelection(number, value);
            return true;
        default:
            return false;
    }
}

int runEditOnElement(entityBase *element, int number, valueSlot value) {
    commandRelay &relay = canvasCommandRelay();
    entityGroup *root = projectDataPtr ? projectDataPtr->rootGroup : nullptr;
    switch (number) {
        case NC_DELETE_ENT: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (slotInt(value) == 0) return RUVO_ERROR_INVALID_INPUT;
            relay.execute(TOOLBAR_CMD_SELECT_ELEMENT, static_cast<entityBase *>(nullptr));
            if (element == root || !element->parent) return RUVO_ERROR_NOT_APPLICABLE;
            // A group goes as a whole, like any other element: emptying it
            // alone would leave an empty group behind.
            const int rc = withEditor([element](DrawCanvasEdit &edit) {
                ruvoMutexLocker lock(projectDataPtr ? projectDataPtr->entityMutex : nullptr);
                return edit.deleteElement(element);
            });
            setCommandElement(nullptr);
            if (DrawCanvasSwitcher *switcher = switcherPtr) switcher->refreshViews(true, false);
            return rc;
        }
        case NC_DUPLICATE_ENT: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (slotInt(value) == 0) return RUVO_ERROR_INVALID_INPUT;
            relay.execute(TOOLBAR_CMD_SELECT_ELEMENT, static_cast<entityBase *>(nullptr));
            const int rc = withEditor([element](DrawCanvasEdit &edit) { return edit.duplicate(element); });
            return rc == RUVO_OK ? RUVO_OK : RUVO_ERROR_INVALID_INPUT;
        }
        case NC_UN_GROUP_SELECTED: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            // The group that holds the command element is dissolved: it is
            // what the edit command takes from the selection.
            entityGroup *group = asGroup(element->parent);
            if (!group || group == root) return RUVO_ERROR_INVALID_INPUT;
            entityGroup *target = asGroup(group->parent);
            relay.execute(TOOLBAR_CMD_SELECT_ELEMENT, static_cast<entityBase *>(group));
            const int rc = withEditor([target](DrawCanvasEdit &edit) { return edit.ungroup(target); });
            if (rc == RUVO_OK) {
                relay.execute(TOOLBAR_CMD_SELECT_ELEMENT, static_cast<entityBase *>(nullptr));
                if (DrawCanvasSwitcher *switcher = switcherPtr) switcher->refreshViews(true, false);
            }
            return rc;
        }
        case NC_AUTO_ARR: {
            if (isMarkingBusy()) return RUVO_ERROR_BUSY;
            if (auto *slices = dynamic_cast<entitySliceGroup *>(element)) {
                slices->autoArrangeMeshes();
                return RUVO_OK;
            }
            entityGroup *group = asGroup(element);
            if (!group) return RUVO_ERROR_INVALID_INPUT;
            group->autoArrange();
            return RUVO_OK;
        }
        case NC_SHOW_SLICE: {
            auto *slices = dynamic_cast<entitySliceGroup *>(element);
            if (!slices) return RUVO_ERROR_INVALID_INPUT;
            return showSlice(slices, slotInt(value));
        }
        default:
            return RUVO_ERROR_INVALID_INPUT;
    }
}
