// The exported user-interface commands: a host names a menu, canvas or
// plug-in tool function by its stable id, and the GUI thread runs it.
#include <wx/app.h>
#include <wx/event.h>

#include <atomic>
#include <mutex>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/shellIds.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "shell/commands/commandRights.h"
#include "shell/commands/exportCommands.h"
#include "shell/interface/guardedCall.h"
#include "shell/interface/uiCommandTables.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "skrivane.h"

namespace {

// One waiting command at a time: they share the switcher's result. Each
// has a number, so that the end of an earlier command that still runs (a
// mark command keeps the event loop turning until its run ends) never
// answers for a later one.
std::mutex waitingCommandLock;
std::atomic<unsigned> requestCounter{0};
std::atomic<unsigned> activeRequest{0};
std::atomic<unsigned> startedRequest{0};

// Runs the menu command in the GUI thread as its menu item would; a command
// that stores no result of its own answers 1.
void runMenuCommandNow(DrawCanvasSwitcher *switcher, int commandId, unsigned request) {
    switcher->resetCommandResult();
    startedRequest = request;
    wxCommandEvent event(wxEVT_MENU, commandId);
    event.SetEventObject(switcher);
    switcher->GetEventHandler()->ProcessEvent(event);
    if (switcherPtr == switcher && activeRequest == request && switcher->getCommandResult() < 0)
        switcher->setCommandResult(RUVO_OK);
}

// The waiting form: the command runs at once in the GUI thread; a host
// thread hands it over and waits for its result, as the command relay does.
int runMenuCommandAndWait(DrawCanvasSwitcher *switcher, int commandId) {
    std::lock_guard<std::mutex> lock(waitingCommandLock);
    const unsigned request = ++requestCounter;
    activeRequest = request;
    if (isEngineEventThread()) {
        runMenuCommandNow(switcher, commandId, request);
        return switcher->getCommandResult();
    }
    if (!postToEngineThread([switcher, commandId, request] {
            if (switcherPtr == switcher) runMenuCommandNow(switcher, commandId, request);
        }))
        return RUVO_ERROR_UNDEFINED;
    while (switcherPtr == switcher && (startedRequest != request || switcher->getCommandResult() < 0)) {
        if (!isEngineActive()) return RUVO_ERROR_UNDEFINED;
        ruvo_thread_signal_wait(switcher->getCommandSignal(), 50);
    }
    return switcherPtr == switcher ? switcher->getCommandResult() : RUVO_ERROR_UNDEFINED;
}

// The element plug-in list that a plug-in tool id's range searches.
drvxExternalIOLibs *pluginListFor(int id) {
    if (id >= 14000) return postPluginLibs;
    if (id >= 13000) return inputPluginLibs;
    if (id >= 12000) return addPluginLibs;
    return priPluginLibs;
}

int runPluginTool(DrawCanvasSwitcher *switcher, int id) {
    for (const pluginToolCommand *t = pluginToolCommandTable; t->externalId; ++t) {
        if (t->externalId != id) continue;
        drvxExternalIOLibs *list = pluginListFor(id);
        if (!list) continue;
        for (drvxExternalIOLib *lib : list->libs) {
            if (!lib->matchesNameAscii(t->libraryName)) continue;
            // The tool command the plug-in's tool-bar tool sends.
            postMenuCommand(switcher->getDrawCanvas(), lib->getToolId());
            return RUVO_OK;
        }
    }
    return RUVO_ERROR_INVALID_INPUT;
}

int execUiCommand(int id) {
    if (id < 1000) return RUVO_ERROR_INVALID_INPUT;
    DrawCanvasSwitcher *switcher = switcherPtr;
    if (!switcher) return RUVO_ERROR_NOT_APPLICABLE;
    switcher->clearMarkingDone();
    if (id >= 10000 && id < 11000) {
        const int command = findCanvasCommand(id);
        if (!command) return RUVO_ERROR_INVALID_INPUT;
        postMenuCommand(switcher->getDrawCanvas(), command);
        return RUVO_OK;
    }
    if (id >= 11000) return runPluginTool(switcher, id);
    const int command = findMenuCommand(id);
    if (!command) return RUVO_ERROR_INVALID_INPUT;
    // Refused here as well as in the dispatcher, so that a host learns it
    // also for the commands it does not wait for.
    if (!menuCommandAllowed(command)) return RUVO_ERROR_AUTHENTICATION;
    // Export as CLI writes the selected slice group: without one the host
    // gets at once what the export answers then (its menu item is off), and
    // no file is asked for.
    if (command == ID_MAINWIN_EXPORT_CLI) {
        bool applies = false;
        runInEngineThread([switcher, &applies] {
            applies = switcherPtr == switcher && hasSliceGroupToExport(switcher->getProject());
        });
        if (!applies) return RUVO_ERROR_UNDEFINED;
    }
    if (id < 3000) {
        // Teach Fiducial needs the camera's picture: without it the command
        // only tells the user why, and the host learns it at once.
        const bool withoutCamera = command == ID_MAINWIN_TEACH_FIDU && !hasLiveCameraImage();
        postMenuCommand(switcher, command);
        return withoutCamera ? RUVO_ERROR_NO_DEVICE : RUVO_OK;
    }
    if (id == 3003 || id == 3004 || id == 3016) {
        // The previous run must not read as finished before this one starts.
        if (!dataProcessingPtr)
            runInEngineThread([switcher] {
                if (switcherPtr == switcher) switcher->openDevicesWithProgress();
            });
        if (dataProcessing *engine = dataProcessingPtr)
            engine->clearInterlockPending();
        else
            switcher->clearMarkingDone();
        postMenuCommand(switcher, command);
        return RUVO_OK;
    }
    if (id < 10000) return runMenuCommandAndWait(switcher, command);
    return RUVO_ERROR_INVALID_INPUT;
}

}  // namespace

int skrv_exec_ui_cmd(int id) {
    return guardedCall([id] { return execUiCommand(id); });
}

int skrv_exec_ui_menu_fct(int menuId) {
    return guardedCall([menuId] {
        const int external = findExternalId(menuId);
        if (!external) return static_cast<int>(RUVO_ERROR_INVALID_INPUT);
        execUiCommand(external);
        return static_cast<int>(RUVO_OK);
    });
}
