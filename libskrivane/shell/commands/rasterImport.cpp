#include "shell/commands/rasterImport.h"

#include "drvx/drvx_util.h"
#include "import/importDispatcher.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_path.h"
#include "shell/commands/projectCommands.h"
#include "shell/interface/pendingCommands.h"
#include "shell/interface/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/shellIds.h"
#include "shell/window/undoSteps.h"

importFileFn importFileService = &importFile;

void DrawCanvasSwitcher::importRasterImage() {
    if (!importFileService) {
        commandNotAvailable(ID_MAINWIN_IMPORT_RASTER);
        return;
    }
    wxString path;
    if (!chooseFile(this, 1, translate("Import raster image"), importFolder, importName,
                    "All files|*|Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO;*.iff;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;"
                    "*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA;*.tif;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM",
                    path))
        return;
    if (viewType == VIEW_3D) refreshViews(false, false);
    addUndoStep(this, translate("Import data"), true, -1, nullptr);
    ruvo_path_split(path, importFolder, importName);
    int code = 0;
    bool place = false;
    entityBase *element = importFileService(importName, path, project, false, true, true, nullptr, false, &code,
                                            engine, &place);
    if (element) {
        if (drvx_util_entity_is_group_type(element->type)) {
            auto *group = static_cast<entityGroup *>(element);
            updateOutputRecursive(group, element, false);
            group->updateBoundingBox(nullptr);
        } else {
            element->updateOutput(true, true, false);
            element->updateStatistics();
        }
        if (place) element->centreInWorkingArea(project, true, true, false, element->centre, true);
        callResultCallback(12, 1, static_cast<int>(element->uid), 0, 0, 0.0, nullptr);
    }
    refreshViews(false, false);
}
