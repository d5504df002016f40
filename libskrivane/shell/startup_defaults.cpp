// The start-up's project defaults: the default-settings project when the host
// asks for it, else the working area the host gave in its start keys.
#include "model/projectData.h"
#include "settings/engine_init_data.h"
#include "shell/startup_steps.h"

void applyStartupDefaults(engineInitData *init) {
    if (!init || !projectDataPtr) return;
    if (init->postDefault && loadDefaultSettings(projectDataPtr, init) == RUVO_OK) return;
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
