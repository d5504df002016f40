// The named commands of the views and the editing area, and the machine's
// language: what a host that embeds the engine (the correction editor among
// them) needs to show its own geometry. Everything that touches a view or
// the project runs in the GUI thread through the command relay, so a host
// thread waits for it there.
#include <algorithm>
#include <cstring>

#include "model/elements/entityGroup.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/commandRelay.h"
#include "shell/interface/namedCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"

namespace {

// Views are absent while the engine starts or ends; a view command then
// has nothing to act on, which is no fault of the host's.
int onSwitcher(const std::function<void(DrawCanvasSwitcher *)> &act) {
    return canvasCommandRelay().run([act] {
        if (switcherPtr) act(switcherPtr);
        return int(RUVO_OK);
    });
}

// Outputs that a host's geometry change left stale are rebuilt before the
// views paint: a view draws outputs only, so a redraw would otherwise show
// the element as missing.
void refreshStaleOutputs(entityBase *e) {
    if (e->isGroupKind()) {
        for (entityBase *child : static_cast<entityGroup *>(e)->children) refreshStaleOutputs(child);
        return;
    }
    if (!e->outputValid && e->geometry && e->pointCount) e->refreshOutput(true, false);
}

int redraw() {
    return canvasCommandRelay().run([] {
        if (projectDataPtr && projectDataPtr->rootGroup) {
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            refreshStaleOutputs(projectDataPtr->rootGroup);
        }
        if (switcherPtr) switcherPtr->refreshViews(true, true);
        return int(RUVO_OK);
    });
}

int32_t *editingAreaField(projectSettings &s, int number) {
    switch (number) {
        case NC_SET_EAX:
        case NC_GET_EAX:
            return &s.editingAreaLeft;
        case NC_SET_EAY:
        case NC_GET_EAY:
            return &s.editingAreaTop;
        case NC_SET_EAZ:
        case NC_GET_EAZ:
            return &s.editingAreaZ;
        case NC_SET_EA_WIDTH:
        case NC_GET_EA_WIDTH:
            return &s.editingAreaSizeX;
        case NC_SET_EA_HEIGHT:
        case NC_GET_EA_HEIGHT:
            return &s.editingAreaSizeY;
        case NC_SET_EA_DEPTH:
        case NC_GET_EA_DEPTH:
            return &s.editingAreaSizeZ;
        default:
            return nullptr;
    }
}

int editingAreaCommand(int number, valueSlot value, bool set) {
    int *out = set ? nullptr : slotPointer<int>(value);
    if (!set && !out) return RUVO_ERROR_INVALID_INPUT;
    const int32_t newValue = slotInt(value);
    return canvasCommandRelay().run([number, set, out, newValue] {
        if (!projectDataPtr) return int(RUVO_ERROR_NO_MORE_DATA);
        int32_t *field = editingAreaField(projectDataPtr->settings, number);
        if (set)
            *field = newValue;
        else
            *out = *field;
        return int(RUVO_OK);
    });
}

// The language field as it is stored: 12 bytes, zero-padded. Before the
// start-up has read the machine settings the file itself is asked.
int machineLocale(valueSlot value) {
    char *out = slotPointer<char>(value);
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    return canvasCommandRelay().run([out] {
        if (projectDataPtr) {
            std::memcpy(out, projectDataPtr->machine.language, sizeof projectDataPtr->machine.language);
            return int(RUVO_OK);
        }
        auto *settings = new machineSettings;
        loadMachineSettings(settings, false);
        std::memcpy(out, settings->language, sizeof settings->language);
        delete settings;
        return int(RUVO_OK);
    });
}

int zoomToElement(valueSlot value) {
    const uint32_t uid = static_cast<uint32_t>(slotInt(value));
    return canvasCommandRelay().run([uid] {
        if (!projectDataPtr || !projectDataPtr->rootGroup) return int(RUVO_ERROR_NO_MORE_DATA);
        entityBase *element = nullptr;
        {
            ruvoMutexLocker lock(projectDataPtr->entityMutex);
            element = projectDataPtr->rootGroup->findByUid(uid, false);
        }
        if (!element) return int(RUVO_ERROR_NO_MORE_DATA);
        if (switcherPtr) {
            switcherPtr->selectElement(element, true, false);
            switcherPtr->zoomToSelection();
        }
        return int(RUVO_OK);
    });
}

}  // namespace

bool runViewCommand(int number, valueSlot value, int *rc) {
    switch (number) {
        case NC_REDRAW:
            *rc = redraw();
            return true;
        case NC_ZOOM_IN:
            *rc = onSwitcher([](DrawCanvasSwitcher *s) { s->zoomBy(1.15f); });
            return true;
        case NC_ZOOM_OUT:
            *rc = onSwitcher([](DrawCanvasSwitcher *s) { s->zoomBy(0.87f); });
            return true;
        case NC_SET_ZOOM: {
            const int thousandths = slotInt(value);
            // A zoom of 0 or less would turn the view inside out.
            if (thousandths <= 0) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            *rc = onSwitcher([thousandths](DrawCanvasSwitcher *s) { s->zoomBy(float(thousandths) / 1000.0f); });
            return true;
        }
        case NC_ZOOM_WA:
            *rc = onSwitcher([](DrawCanvasSwitcher *s) { s->zoomToWorkingAreas(); });
            return true;
        case NC_ZOOM_ELEM:
            *rc = zoomToElement(value);
            return true;
        case NC_SET_EAX:
        case NC_SET_EAY:
        case NC_SET_EAZ:
        case NC_SET_EA_WIDTH:
        case NC_SET_EA_HEIGHT:
        case NC_SET_EA_DEPTH:
            *rc = editingAreaCommand(number, value, true);
            return true;
        case NC_GET_EAX:
        case NC_GET_EAY:
        case NC_GET_EAZ:
        case NC_GET_EA_WIDTH:
        case NC_GET_EA_HEIGHT:
        case NC_GET_EA_DEPTH:
            *rc = editingAreaCommand(number, value, false);
            return true;
        case NC_GET_MACH_LOCALE:
            *rc = machineLocale(value);
            return true;
        default:
            return false;
    }
}
