// Foreign files brought into the project from the canvas: the relayed import
// command of hosts (its value names the host's command form) and the canvas
// menu's "Import data" into a slice group. The readers live behind the one
// import dispatcher; this file only decides target, formats and silence and
// brings the new element's output up to date.
#include "canvas/DrawCanvas.h"
#include "elements/entitySliceGroup.h"
#include "import/importDispatcher.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_filedlg.h"
#include "ruvo_path.h"
#include "model/shellMainWindow.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"

namespace {

// The forms of the host's import command, by the id of the named command
// that sent it.
enum importForm { FORM_IMPORT = 70, FORM_IMPORT_3D = 109, FORM_SILENT = 137, FORM_3D_SILENT = 138,
                  FORM_ADD = 139, FORM_ADD_3D = 140 };

entityGroup *asSliceGroup(entityBase *element) {
    return element && element->type == ENTITY_TYPE_SLICE_GROUP ? static_cast<entityGroup *>(element) : nullptr;
}

// The new element's output and statistics, as drawing and marking need them.
void refreshImported(entityBase *element) {
    if (!element) return;
    if (auto *group = dynamic_cast<entityGroup *>(element)) {
        updateOutputRecursive(group, group, false);
        group->updateBoundingBox(nullptr);
    } else {
        element->updateOutput(true, true, false);
        element->updateStatistics();
    }
}

}  // namespace

int DrawCanvas::runImportCommand(int form, const wxString &path) {
    if (!project) return RUVO_ERROR_NOT_APPLICABLE;
    wxString folder, name;
    ruvo_path_split(path, folder, name);
    const bool add = form == FORM_ADD || form == FORM_ADD_3D;
    const bool only3D = add ? form == FORM_ADD_3D : form == FORM_IMPORT_3D || form == FORM_3D_SILENT;
    const bool silent = form == FORM_SILENT || form == FORM_3D_SILENT;
    entityGroup *target = add ? asSliceGroup(firstEditableSelected()) : nullptr;
    int result = RUVO_ERROR_INVALID_INPUT;
    bool centre = false;
    entityBase *element =
        importFile(name, path, project, only3D, false, false, target, silent, &result, init, &centre);
    if (result == RUVO_OK) refreshImported(element);
    if (switcher) shellViews().refreshViews(true, false);
    return result;
}

void DrawCanvas::importDataFromMenu() {
    static const wxString meshTypes =
        "All files|*|   3D Manufacturing Format (3MF)|*.3mf;*.3MF|   3D Studio (3DS/ASE)|*.3ds;*.3DS;*ase;*ASE|"
        "   Additive Manufacturing Format (AMF)|*.amf;*.AMF;*.zip.amf;*.ZIP.AMF|   Biovision (BVH)|*.bvh;*.BVH|"
        "   Common Layer Interface (CLI)|*.cli;*.CLI|   LightWave (LWO/LWS)|*.lwo;*.LWO;*.lws;*.LWS|"
        "   Object File Format (OFF)|*.off;*.OFF;*.coff;*.COFF;*.noff;*.NOFF;*.cnoff;*.CNOFF;|"
        "   Polygon / Stanford Triangle (PLY)|*.ply;*.PLY|   RenderWare(tm) (RWX)|*.rwx;*.RWX|"
        "   Sense8 WorldToolkit / Neutral File Format (NFF)|*.nff;*.NFF|"
        "   Surface Tesselation Language (STL)|*.stl;*.STL|   WaveFront OBJ Files|*.obj;*.OBJ";
    wxString *lastFolder = switcher ? shellMainWindow().lastImportFolder() : nullptr;
    wxString *lastName = switcher ? shellMainWindow().lastImportName() : nullptr;
    if (!project || !lastFolder || !lastName) return;
    wxString &folder = *lastFolder;
    wxString &name = *lastName;
    const wxString path = ruvoFileDialog(this, translate("Import data"), folder, name, meshTypes, 1 /* open */);
    if (path.empty()) return;
    // Every import is a step of its own (an id would join it to the last);
    // the redo steps stay until it has succeeded.
    const size_t steps = shellUndoSteps().addPendingUndoStep(translate("Import data"));
    ruvo_path_split(path, folder, name);
    int result = RUVO_ERROR_INVALID_INPUT;
    bool centre = false;
    entityBase *element = importFile(name, path, project, true, false, false,
                                     asSliceGroup(firstEditableSelected()), false, &result, init, &centre);
    if (result == RUVO_OK) refreshImported(element);
    // A failed or stopped import changed nothing: there is nothing to undo,
    // and what the user could redo is still there.
    shellUndoSteps().settlePendingUndoStep(steps, result == RUVO_OK);
    if (switcher) shellViews().refreshViews(true, false);
}
