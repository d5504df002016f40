// The start-up's project defaults: the default-settings project when the host
// asks for it, else the working area the host gave in its start keys.
#include <wx/filefn.h>

#include "canvas/DrawCanvas.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"

namespace {

// Pens, layers and settings of the default-settings project (only its
// settings with keepPensAndLayers), with the user interface refreshed and the
// project announced on the factory links as a loaded project is; the user's
// own file first, then the one installed beside the engine.
int loadDefaultSettingsAtStartup(projectData *project, engineInitData *init, bool keepPensAndLayers) {
    drvxProject loader(init);
    int rc = RUVO_ERROR_CANNOT_OPEN_PROJECT;
    for (const wxString &dir : {userConfigDir(), engineLibraryDir()}) {
        const wxString path = joinPath(dir, defaultSettingsFileName);
        if (!wxFileExists(path)) continue;
        rc = loader.loadProject(path, project, project->rootGroup, keepPensAndLayers, keepPensAndLayers, false, true,
                                true, false);
        if (rc == RUVO_OK) break;
    }
    if (rc != RUVO_OK) return rc;
    // The settings came from the defaults; the product on the links stays
    // the project the start loaded.
    const wxString loaded = getProjectFileName().empty() ? wxString() : getProjectFilePath();
    if (!loaded.empty() && projectFileLinks.announceProjectPath) projectFileLinks.announceProjectPath(loaded);
    if (switcherPtr) {
        if (projectServices.loadProcessProjects) projectServices.loadProcessProjects(255);
        if (DrawCanvas *canvas = switcherPtr->getDrawCanvas()) canvas->updateLayerChoices();
        switcherPtr->refreshViews(true, false);
    }
    return RUVO_OK;
}

}  // namespace

void applyStartupDefaults(engineInitData *init, bool projectLoaded) {
    if (!init || !projectDataPtr) return;
    // The machine's settings apply to a project loaded at start too, but its
    // pens and layers are its own: its elements name them (an import adds a
    // pen per colour), and a run over pens that are gone stops at the first.
    if (init->postDefault && loadDefaultSettingsAtStartup(projectDataPtr, init, projectLoaded) == RUVO_OK) return;
    if (!(init->showUI & 0x80000000u)) return;
    projectSettings &s = projectDataPtr->settings;
    s.fieldOffsetX[0] = init->waX;
    s.fieldOffsetY[0] = init->waY;
    s.fieldOffsetZ[0] = init->waZ;
    s.fieldSizeX[0] = init->waWidth;
    s.fieldSizeY[0] = init->waHeight;
    s.fieldSizeZ[0] = init->waDepth;
    s.gridSizeX = init->gridWidth;
    s.gridSizeY = init->gridHeight;
}
