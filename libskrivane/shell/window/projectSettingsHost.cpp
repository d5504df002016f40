/*
 * Fills the global projectSettingsHost with small lambdas that pass the settings dialog's requests
 * on to the view switcher, the main canvas and the host callback. The lambdas that need the
 * switcher read switcherPtr when they are called, not when they are registered, so registering
 * does not need a switcher yet. While there is none, those requests do nothing and markingBusy
 * answers false.
 */
#include "shell/window/projectSettingsHost.h"

#include "canvas/DrawCanvas.h"
#include "settings/project/projectSettingsServices.h"
#include "model/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

DrawCanvas *mainCanvas() { return switcherPtr ? switcherPtr->getDrawCanvas() : nullptr; }

}  // namespace

void registerProjectSettingsHost() {
    projectSettingsHost.configureDevicePlugin = [](wxWindow *parent, ExternalIOLib *library, int slot,
                                                   projectData *project, const char *interfaceText, int index) {
        if (switcherPtr)
            switcherPtr->configureDevicePlugin(parent, library, slot, false, project, interfaceText, index);
    };
    projectSettingsHost.resetPrimaryPluginPanels = [] {
        if (DrawCanvas *canvas = mainCanvas()) canvas->resetPrimaryPluginPanels();
    };
    projectSettingsHost.loadProcessProjects = [](int mask) {
        if (DrawCanvas *canvas = mainCanvas()) canvas->loadProcessProjects(mask);
    };
    projectSettingsHost.invalidate3DView = [] {
        if (switcherPtr) switcherPtr->invalidate3DView();
    };
    projectSettingsHost.resultEvent = [](int event, int a, int b) {
        callResultCallback(event, a, b, 0, 0, 0.0, nullptr);
    };
    projectSettingsHost.projectDirectory = [] { return getProjectDirectory(); };
    projectSettingsHost.markingBusy = [] { return switcherPtr && switcherPtr->isMarkDialogOpen(); };
}

// Assigns a default-built table, so none of the lambdas registered above stays behind.
void clearProjectSettingsHost() { projectSettingsHost = projectSettingsServices{}; }
