// The project a host or the designer names at start ("InitProjFilePath"):
// loaded as the Open command loads a project, and a file that cannot be
// loaded is shown to the user as every other start-up error is.
#include <wx/filename.h>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "skrivane.h"

namespace {

wxString loadFailureText(int code) {
    switch (code) {
        case RUVO_ERROR_CANNOT_OPEN_PROJECT:
            return translate("Could not open file!");
        case RUVO_ERROR_NO_PROJECT_FILE:
            return translate("No valid SKRVP/SKRVH/SKRVV project file!");
        case RUVO_ERROR_NO_IFF_FILE:
            return translate("No valid IFF file!");
        case RUVO_ERROR_PROJECT_NO_MEMORY:
            return translate("Out of memory!");
        default:
            return translate("Loading failed!");
    }
}

}  // namespace

int loadStartupProject(engineInitData *init) {
    projectData *project = projectDataPtr;
    if (!init || !project) return RUVO_ERROR_INVALID_INPUT;
    const wxString path = init->projFilePath;
    DrawCanvas *canvas = switcherPtr ? switcherPtr->getDrawCanvas() : nullptr;
    // A new project with the default settings takes the file's contents.
    closeMarkingEngine();
    if (canvas) canvas->deleteAllElements();
    resetProjectData(project, true, init);
    drvxProject loader(init);
    const int rc = loader.loadProject(path, project, project->rootGroup, false, false, false, true, false, true);
    if (rc == RUVO_OK && switcherPtr && projectServices.loadProcessProjects) projectServices.loadProcessProjects(255);
    if (switcherPtr) switcherPtr->invalidate3DView();
    if (mainWindowPtr) selectStoredPreset();
    callResultCallback(SKRV_EVENT_PROJECT_LOADED, rc, 1, 0, 0, 0.0, nullptr);
    // The tree lists what the project holds now, as after the Open command.
    if (shellLayout.entityPanel) shellLayout.entityPanel->rebuildFromProject();
    if (rc == RUVO_OK) {
        if (canvas) canvas->updateLayerChoices();
        wxFileName name(path);
        setProjectFile(name.GetPath(), name.GetFullName());
        if (switcherPtr) switcherPtr->refreshViews(true, false);
        return RUVO_OK;
    }
    showProjectLoadError(path, rc, mainWindowPtr);
    return rc;
}

void showProjectLoadError(const wxString &path, int code, wxWindow *parent) {
    ruvoMessageBox(dataProcessingPtr, isMessageBoxEnabled(engineInitPtr), path + ":\n" + loadFailureText(code),
                   translate("Error"), wxOK | wxCENTRE | wxICON_ERROR, parent);
}
