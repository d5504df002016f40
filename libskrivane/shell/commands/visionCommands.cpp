// The Vision menu: video on and frozen, the false-colour display of the
// live image, the camera's calibration and crop dialogs, dropping the
// calibration, and teaching, loading, saving and dropping the fiducial.
#include <wx/menu.h>

#include "canvas/DrawCanvas.h"
#include "elements/entityLiveImage.h"
#include "markui/vision/DlgCameraCalib.h"
#include "markui/vision/DlgCameraCrop.h"
#include "markui/vision/DlgFiducialDef.h"
#include "marking/vision/visionLock.h"
#include "marking/vision/visionRecords.h"
#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_path.h"
#include "shell/commands/projectCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/mainMenu.h"
#include "model/shellIds.h"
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
            writeLog(1, "Menu ID_MAINWIN_CALIB_CAMERA");
            // Without a running camera the dialog says so and changes nothing.
            showCameraCalibDialog(this, project, engine, drawCanvas);
            updateVisionMenu(true);
            return true;
        case ID_MAINWIN_CROP_CAMERA:
            writeLog(1, "Menu ID_MAINWIN_CROP_CAMERA");
            showCameraCropDialog(this, project, engine);
            updateVisionMenu(true);
            return true;
        case ID_MAINWIN_TEACH_FIDU:
            writeLog(1, "Menu ID_MAINWIN_TEACH_FIDU");
            // Teaching needs the camera's picture: without it the dialog
            // says so and opens not.
            if (!showFiducialTeachDialog(this, project, engine)) {
                setCommandResult(RUVO_ERROR_NO_DEVICE);
                return true;
            }
            updateVisionMenu(true);
            return true;
        case ID_MAINWIN_LOAD_FIDU:
            loadFiducialFile();
            return true;
        case ID_MAINWIN_SAVE_FIDU:
            saveFiducialFile();
            return true;
        case ID_MAINWIN_DROP_FIDU:
            if (!project || !project->fiducial) return true;
            addUndoStep(this, translate("Drop Fiducial"), true, -1, nullptr);
            dropProjectFiducial(project);
            updateVisionMenu(true);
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
        {
            // It reads the calibration under the records' lock.
            ruvoMutexLocker records(visionRecordMutex());
            projectFileLinks.releaseCameraCalib(project->cameraCalib);
            project->cameraCalib = nullptr;
        }
        if (entityLiveImage *live = drawCanvas->getLiveImage()) {
            live->lock();
            live->setCropMargins(0, 0, 0, 0);
            live->unlock();
        }
    }
    updateVisionMenu(true);
}

namespace {
const char kFiducialWildcard[] = "Fiducial Definition File|*.fidd;*.FIDD|All files|*";
}  // namespace

void DrawCanvasSwitcher::loadFiducialFile() {
    wxString path;
    const bool chosen = chooseFile(this, 1, translate("Load fiducial"), importFolder, importName, kFiducialWildcard, path);
    // One log line stands for both fiducial file commands.
    writeLog(1, "Menu ID_MAINWIN_SAVE_FIDU");
    if (!chosen || !project) return;
    addUndoStep(this, translate("Load Fiducial"), true, -1, nullptr);
    ruvo_path_split(path, fiducialFolder, fiducialName);
    // A file that does not load leaves the taught fiducial in place: losing
    // it to an empty one would silently break the next marking run.
    const int code = loadProjectFiducial(project, path);
    if (code != RUVO_OK) showErrorBox(code, nullptr, nullptr, mainWindowPtr, path);
    updateVisionMenu(true);
}

void DrawCanvasSwitcher::saveFiducialFile() {
    wxString path;
    const bool chosen = chooseFile(this, 6, translate("Save fiducial"), importFolder, importName, kFiducialWildcard, path);
    writeLog(1, "Menu ID_MAINWIN_SAVE_FIDU");
    if (!chosen) return;
    ruvo_path_split(path, fiducialFolder, fiducialName, ".fidd");
    if (!project || !project->fiducial) return;
    if (saveProjectFiducial(project, path) != RUVO_OK)
        showErrorBox(RUVO_ERROR_WRITE_FILE, nullptr, nullptr, mainWindowPtr, path);
}
