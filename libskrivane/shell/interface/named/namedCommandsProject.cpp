// Named commands on the project as a whole: emptying it, what it holds, its
// files (loads, saves, imports through the canvas commands), pens and the
// few words of the project and machine settings a host sets directly.
#include <wx/app.h>
#include <wx/filefn.h>

#include <cstring>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

// The canvas command behind each file command.
struct fileCommand {
    int number;
    int canvasCommand;
    enum { LOAD, SAVE, IMPORT } kind;
};
const fileCommand kFileCommands[] = {
    {NC_LOAD_PRJ, TOOLBAR_CMD_LOAD_PROJECT, fileCommand::LOAD},
    {NC_APPEND_PRJ, TOOLBAR_CMD_APPEND_PROJECT, fileCommand::LOAD},
    {NC_LOAD_PEN_PRJ, TOOLBAR_CMD_LOAD_PENS, fileCommand::LOAD},
    {NC_LOAD_PROC_PRJ, TOOLBAR_CMD_LOAD_PROC_PROJECT, fileCommand::LOAD},
    {NC_LOAD_PROC_INIT_PRJ, TOOLBAR_CMD_LOAD_PROC_INIT_PROJECT, fileCommand::LOAD},
    {NC_LOAD_PROC_EXIT_PRJ, TOOLBAR_CMD_LOAD_PROC_EXIT_PROJECT, fileCommand::LOAD},
    {NC_LOAD_HW_PRJ, TOOLBAR_CMD_LOAD_HW_PROJECT, fileCommand::LOAD},
    {NC_LOAD_PL_PRJ, TOOLBAR_CMD_LOAD_PAYLOAD_PROJECT, fileCommand::LOAD},
    {NC_LOAD_GEOM_PRJ, TOOLBAR_CMD_LOAD_GEOMETRY_PROJECT, fileCommand::LOAD},
    {NC_SAVE_PRJ, TOOLBAR_CMD_SAVE_PROJECT, fileCommand::SAVE},
    {NC_SAVE_PEN_PRJ, TOOLBAR_CMD_SAVE_PENS, fileCommand::SAVE},
    {NC_SAVE_PL_PRJ, TOOLBAR_CMD_SAVE_PAYLOAD, fileCommand::SAVE},
    {NC_IMPORT, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
    {NC_IMPORT3_D, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
    {NC_IMPORT_SILENT, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
    {NC_IMPORT3_D_SILENT, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
    {NC_ADD_IMPORT, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
    {NC_ADD_IMPORT3_D, TOOLBAR_CMD_IMPORT, fileCommand::IMPORT},
};

// A load replaces what an open mark dialog works on: the dialog is stopped
// and must have closed first. Only a host that runs its own wxWidgets
// application can keep the events turning that close it; any other caller
// gets 12.
int stopMarkingAndWait() {
    DrawCanvasSwitcher *switcher = switcherPtr;
    if (!switcher || !switcher->isMarkDialogOpen()) return RUVO_OK;
    switcher->stopMarking();
    wxApp *app = engineInitPtr ? engineInitPtr->hostApp : nullptr;
    if (!app) return RUVO_ERROR_BUSY;
    while (switcherPtr == switcher && switcher->isMarkDialogOpen()) {
        if (isEngineEventThread() && app->Pending())
            app->Dispatch();
        else
            ruvo_util_thread_sleep(10);
    }
    return RUVO_OK;
}

// The marking engine goes before a load: its runs are stopped and joined,
// its devices closed with the outputs off and without reset.
void deleteProcessing() {
    if (!dataProcessingPtr) return;
    canvasCommandRelay().run([] {
        if (DrawCanvasSwitcher *switcher = switcherPtr) switcher->closeMarkingEngineNow();
        return int(RUVO_OK);
    });
}

int runFileCommand(const fileCommand &c, valueSlot value) {
    // Loads and imports change the project: never under a running mark.
    if (c.kind != fileCommand::SAVE && isMarkingBusy()) return RUVO_ERROR_BUSY;
    if (!slotPointer<const char>(value)) return RUVO_ERROR_INVALID_INPUT;
    const wxString path = slotAscii(value);
    commandRelay &relay = canvasCommandRelay();
    switch (c.kind) {
        case fileCommand::LOAD: {
            const int stopped = stopMarkingAndWait();
            if (stopped != RUVO_OK) return stopped;
            setCommandElement(nullptr);
            deleteProcessing();
            return relay.execute(c.canvasCommand, path);
        }
        case fileCommand::SAVE:
            return relay.execute(c.canvasCommand, path);
        case fileCommand::IMPORT:
            // The command number names the import's form.
            return relay.execute(c.canvasCommand, c.number, path);
    }
    return RUVO_ERROR_INVALID_INPUT;
}

// Empties the element tree; the members of the selection group are the
// tree's own and go with it.
int emptyElementTree() {
    return canvasCommandRelay().run([] {
        DrawCanvasSwitcher *switcher = switcherPtr;
        if (switcher && switcher->getDrawCanvas()) {
            switcher->getDrawCanvas()->deleteAllElements();
            return int(RUVO_OK);
        }
        projectData *project = projectDataPtr;
        if (!project || !project->rootGroup) return int(RUVO_ERROR_NOT_APPLICABLE);
        ruvoMutexLocker lock(project->entityMutex);
        if (project->selectionGroup) project->selectionGroup->forgetChildren();
        project->rootGroup->removeAllChildren(true);
        return int(RUVO_OK);
    });
}

int newProject() {
    setCommandElement(nullptr);
    return canvasCommandRelay().run([] {
        projectData *project = projectDataPtr;
        if (!project) return int(RUVO_ERROR_NOT_APPLICABLE);
        DrawCanvasSwitcher *switcher = switcherPtr;
        if (switcher && switcher->getDrawCanvas()) switcher->getDrawCanvas()->deleteAllElements();
        resetProjectData(project, true, engineInitPtr);
        // The default settings of the new project are no change worth saving.
        projectSettingsChanged = false;
        return int(RUVO_OK);
    });
}

int selectedElementUid(int *out) {
    projectData *project = projectDataPtr;
    *out = 0;
    if (!project || !project->selectionGroup) return RUVO_OK;
    ruvoMutexLocker lock(project->entityMutex);
    if (entityBase *first = project->selectionGroup->getChild(true, nullptr)) *out = int(first->uid);
    return RUVO_OK;
}

int elementCount(int *out) {
    projectData *project = projectDataPtr;
    *out = 0;
    // Without a started engine there is no project to count: 0 would read
    // as an empty one.
    if (!project || !project->rootGroup) return RUVO_ERROR_NOT_APPLICABLE;
    ruvoMutexLocker lock(project->entityMutex);
    project->rootGroup->countFlat(out);
    return RUVO_OK;
}

}  // namespace

void copyToHostBuffer(char *buffer, size_t size, const char *text) {
    if (!buffer || size == 0) return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

bool runProjectNamedCommand(int number, valueSlot value, int *rc) {
    for (const fileCommand &c : kFileCommands)
        if (c.number == number) {
            *rc = runFileCommand(c, value);
            return true;
        }
    projectData *project = projectDataPtr;
    *rc = RUVO_OK;
    switch (number) {
        case NC_NEW_PRJ:
            *rc = isMarkingBusy() ? int(RUVO_ERROR_BUSY) : newProject();
            return true;
        case NC_DELETE_ALL_ENT:
        case NC_CLR_ELEMS:
            if (isMarkingBusy()) {
                *rc = RUVO_ERROR_BUSY;
            } else if (number == NC_DELETE_ALL_ENT && slotInt(value) == 0) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else {
                setCommandElement(nullptr);
                *rc = emptyElementTree();
            }
            return true;
        case NC_GET_SEL_ENT:
        case NC_GET_ELEM_NUM:
        case NC_HAS_DEFAULT_CFG:
        case NC_GET_UI_FLAGS: {
            int *out = slotPointer<int>(value);
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
            } else if (number == NC_GET_SEL_ENT) {
                *rc = selectedElementUid(out);
            } else if (number == NC_GET_ELEM_NUM) {
                *rc = elementCount(out);
            } else if (number == NC_HAS_DEFAULT_CFG) {
                *out = wxFileExists(joinPath(userConfigDir(), defaultSettingsFileName)) ? 1 : 0;
            } else {
                *out = project ? project->machine.flags : 0;
            }
            return true;
        }
        case NC_GET_PRJ_NAME:
        case NC_GET_PRJ_PATH: {
            char *out = slotPointer<char>(value);
            if (!out) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            const wxString text = number == NC_GET_PRJ_NAME ? getProjectFileName() : getProjectFilePath();
            copyToHostBuffer(out, 500, text.ToAscii());
            return true;
        }
        case NC_DEL_PEN: {
            const int pen = slotInt(value);
            *rc = canvasCommandRelay().run([pen] {
                if (!projectDataPtr) return int(RUVO_ERROR_NOT_APPLICABLE);
                DrawCanvas::deletePen(projectDataPtr, pen);
                return int(RUVO_OK);
            });
            return true;
        }
        case NC_SET_MAX_PARTS:
            if (slotInt(value) < 1)
                *rc = RUVO_ERROR_INVALID_INPUT;
            else if (project)
                project->settings.partsCounterLimit = slotInt(value);
            return true;
        case NC_SET_PARTS:
            if (project) project->machine.partsCounter = slotInt(value);
            return true;
        case NC_SET_UI_FLAGS:
            if (project) project->machine.flags = slotInt(value);
            return true;
        default:
            return false;
    }
}
