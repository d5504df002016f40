// The import commands: a file chosen by the user goes through the import
// dispatcher into the project (all formats, 2-D formats only, or 3-D
// formats into the slice group made last), and the new element is brought
// up to date, placed and announced to a host.
#include "shell/commands/importCommands.h"

#include "drvx/drvx_util.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_path.h"
#include "shell/commands/projectCommands.h"
#include "shell/commands/rasterImport.h"
#include "shell/interface/pendingCommands.h"
#include "model/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"

namespace {

// The descriptions keep their three leading blanks: the file dialog lists
// them indented below "All files".
const char kImportAllWildcard[] =
    "All files|*|   3D Manufacturing Format (3MF)|*.3mf;*.3MF|   3D Studio (3DS/ASE)|*.3ds;*.3DS;*ase;*AS"
    "E|   Additive Manufacturing Format (AMF)|*.amf;*.AMF;*.zip.amf;*.ZIP.AMF|   Biovision (BVH)|*.bvh;*."
    "BVH|   Comma Separated Values (CSV)|*.csv;*.CSV|   Common Layer Interface (CLI)|*.cli;*.CLI|   DXF|*"
    ".dxf;*.DXF|   GCode (GCODE/CNC/NCC)|*.gcode;*.GCODE;*.cnc;*.CNC;*.ncc;*.NCC|   Gerber RS-247-X2|*.st"
    "c;*.STC;*.sts;*.STS;*.gbr;*.GBR;|   HPGL|*.plt;*.PLT;*.hpgl;*.HPGL|   LightWave (LWO/LWS)|*.lwo;*.LW"
    "O;*.lws;*.LWS|   Object File Format (OFF)|*.off;*.OFF;*.coff;*.COFF;*.noff;*.NOFF;*.cnoff;*.CNOFF;| "
    "  Polygon / Stanford Triangle (PLY)|*.ply;*.PLY|   Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO"
    ";*.iff;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA"
    ";*.tif;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM|   RenderWare(tm) (RWX)|*.rwx;*.RWX|   Scalable Vector Graphi"
    "cs (SVG)|*.svg;*.SVG|   Sense8 WorldToolkit / Neutral File Format (NFF)|*.nff;*.NFF|   Surface Tesse"
    "lation Language (STL)|*.stl;*.STL|   WaveFront OBJ Files|*.obj;*.OBJ|   XYZ|*.xyz;*.XYZ|   XML Paper"
    " Specification (XPS)|*.xps;*.XPS;*.oxps;*.OXPS;*.fpage";
const char kImport2DWildcard[] =
    "All files|*|Comma Separated Values (CSV)|*.csv;*.CSV|DXF|*.dxf;*.DXF|GCode|*.gcode;*.GCODE;*.cnc;*.C"
    "NC;*.ncc;*.NCC|HPGL|*.plt;*.PLT;*.hpgl;*.HPGL|Raster Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO;*.if"
    "f;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;*.PNG;*.pnm;*.PNM;*.tga;*.TGA;*.ti"
    "f;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM|Scalable Vector Graphics (SVG)|*.svg;*.SVG|XML Paper Specification"
    " (XPS)|*.xps;*.XPS;*.oxps;*.OXPS;*.fpage";
const char kImport3DWildcard[] =
    "All files|*|   3D Manufacturing Format (3MF)|*.3mf;*.3MF|   3D Studio (3DS/ASE)|*.3ds;*.3DS;*ase;*AS"
    "E|   Additive Manufacturing Format (AMF)|*.amf;*.AMF;*.zip.amf;*.ZIP.AMF|   Biovision (BVH)|*.bvh;*."
    "BVH|   Common Layer Interface (CLI)|*.cli;*.CLI|   LightWave (LWO/LWS)|*.lwo;*.LWO;*.lws;*.LWS|   Ob"
    "ject File Format (OFF)|*.off;*.OFF;*.coff;*.COFF;*.noff;*.NOFF;*.cnoff;*.CNOFF;|   Polygon / Stanfor"
    "d Triangle (PLY)|*.ply;*.PLY|   RenderWare(tm) (RWX)|*.rwx;*.RWX|   Sense8 WorldToolkit / Neutral Fi"
    "le Format (NFF)|*.nff;*.NFF|   Surface Tesselation Language (STL)|*.stl;*.STL|   WaveFront OBJ Files"
    "|*.obj;*.OBJ";

}  // namespace

namespace {

// The element's output, statistics and box as the views, the property pages
// and the marking read them.
void bringUpToDate(entityBase *element) {
    if (drvx_util_entity_is_group_type(element->type)) {
        auto *group = static_cast<entityGroup *>(element);
        updateOutputRecursive(group, element, false);
        group->updateBoundingBox(nullptr);
    } else {
        element->updateOutput(true, true, false);
        element->updateStatistics();
    }
}

}  // namespace

void settleImportedElement(entityBase *element, bool place, projectData *project) {
    bringUpToDate(element);
    if (place) {
        element->centreInWorkingArea(project, true, true, false, element->centre, true);
        // A mesh of its own (not into a slice group) starts at x = 0 with
        // its largest x, where the slicing machines build from.
        if (element->type == ENTITY_TYPE_SLICE_MESH && project && element->parent == project->rootGroup) {
            if (!element->outputValid) element->updateOutput(true, true, false);
            element->translate(-element->cornerBottomRight.x, 0, 0, true, false);
            element->markStale();
        }
        // Centring only moves the matrix: what is drawn follows it before the
        // views are refreshed, not at the next click.
        bringUpToDate(element);
    }
    callResultCallback(12, 1, static_cast<int>(element->uid), 0, 0, 0.0, nullptr);
}

bool DrawCanvasSwitcher::runImportCommand(int id) {
    const char *title = nullptr;
    const char *wildcard = nullptr;
    bool exclude2D = false, exclude3D = false;
    entityGroup *target = nullptr;
    switch (id) {
        case ID_MAINWIN_IMPORT:
            title = "Import data";
            wildcard = kImportAllWildcard;
            break;
        case ID_MAINWIN_IMPORT_SLICE:
            title = "Import data";
            wildcard = kImportAllWildcard;
            exclude2D = true;
            target = currentSliceGroup;
            break;
        case ID_MAINWIN_IMPORT_2D:
            title = "Import 2D data";
            wildcard = kImport2DWildcard;
            exclude3D = true;
            break;
        case ID_MAINWIN_IMPORT_3D:
            title = "Import 3D model";
            wildcard = kImport3DWildcard;
            break;
        case ID_MAINWIN_IMPORT_3D_SLICE:
            title = "Import 3D model";
            wildcard = kImport3DWildcard;
            exclude2D = true;
            target = currentSliceGroup;
            break;
        default:
            return false;
    }
    if (!importFileService) {
        commandNotAvailable(id);
        return true;
    }
    importChosenFile(translate(title), wildcard, exclude2D, exclude3D, false, target);
    return true;
}

void DrawCanvasSwitcher::importChosenFile(const wxString &title, const char *wildcard, bool exclude2D, bool exclude3D,
                                          bool rasterOnly, entityGroup *target) {
    wxString path;
    if (!chooseFile(this, 1, title, importFolder, importName, wildcard, path)) return;
    if (viewType == VIEW_3D) refreshViews(false, false);
    // The redo steps stay until the import has succeeded.
    const size_t steps = addPendingUndoStep(this, translate("Import data"));
    ruvo_path_split(path, importFolder, importName);
    int code = 0;
    bool place = false;
    entityBase *element = importFileService(importName, path, project, exclude2D, exclude3D, rasterOnly, target, false,
                                            &code, engine, &place);
    if (element) settleImportedElement(element, place, project);
    // A failed or stopped import changed nothing: there is nothing to undo,
    // and what the user could redo is still there.
    settlePendingUndoStep(this, steps, code == RUVO_OK);
    refreshViews(false, false);
}
