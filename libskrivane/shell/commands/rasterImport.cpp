/*
 * Offers the raster formats in a file dialog through the shared import path, provided an importer
 * is set.
 */
#include "shell/commands/rasterImport.h"

#include "import/importDispatcher.h"
#include "model/resource_bundle.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"

// Starts out as the dispatcher's own importFile; setting it to null makes the command below report
// itself as unavailable.
importFileFn importFileService = &importFile;

void DrawCanvasSwitcher::importRasterImage() {
    if (!importFileService) {
        commandNotAvailable(ID_MAINWIN_IMPORT_RASTER);
        return;
    }
    importChosenFile(translate("Import raster image"),
                     "All files|*|Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO;*.iff;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;"
                     "*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA;*.tif;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM",
                     false, true, true, nullptr);
}
