// The Vision menu: video on and frozen, the false-colour display of the
// live image, and dropping the project's camera calibration. The camera
// dialogs and the fiducial commands join with the vision panels.
#include <wx/menu.h>

#include "canvas/DrawCanvas.h"
#include "elements/entityLiveImage.h"
#include "model/debug_log.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/mainMenu.h"
#include "shell/window/shellIds.h"
#include "shell/window/undoSteps.h"

bool DrawCanvasSwitcher::runVisionCommand(int id) {
    if (id >= ID_MAINWIN_FALSE_COLOUR_FIRST && id <= ID_MAINWIN_FALSE_COLOUR_LAST) {
        if (entityLiveImage *live = drawCanvas->getLiveImage())
            setFalseColour(live->paletteBuffer, static_cast<uint32_t>(id - ID_MAINWIN_FALSE_COLOUR_FIRST));
        return true;
    }
    switch (id) {
        case ID_MAINWIN_START_VIDEO:
            drawCanvas->startVideo(parentWindow);
            return true;
        case ID_MAINWIN_FREEZE_VIDEO:
            // The capture thread reads the flag, never the menu.
            videoFrozen = freezeVideoItem && freezeVideoItem->IsChecked();
            return true;
        case ID_MAINWIN_DROP_CALIBRATION:
            dropCameraCalibration();
            return true;
        case ID_MAINWIN_CALIB_CAMERA:
        case ID_MAINWIN_CROP_CAMERA:
        case ID_MAINWIN_TEACH_FIDU:
        case ID_MAINWIN_LOAD_FIDU:
        case ID_MAINWIN_SAVE_FIDU:
        case ID_MAINWIN_DROP_FIDU:
            commandNotAvailable(id);
            return true;
        default:
            return false;
    }
}

void DrawCanvasSwitcher::dropCameraCalibration() {
    // Only the project file's reader makes a calibration, so its release
    // is there whenever a calibration is.
    if (!project || !project->cameraCalib || !projectFileLinks.releaseCameraCalib) return;
    addUndoStep(this, translate("Drop Calibration"), true, -1, nullptr);
    {
        // The capture thread applies the calibration to every frame.
        ruvoMutexLocker frames(drawCanvas->getFrameMutex());
        projectFileLinks.releaseCameraCalib(project->cameraCalib);
        project->cameraCalib = nullptr;
        if (entityLiveImage *live = drawCanvas->getLiveImage()) {
            live->lock();
            live->setCropMargins(0, 0, 0, 0);
            live->unlock();
        }
    }
    updateVisionMenu(true);
}
