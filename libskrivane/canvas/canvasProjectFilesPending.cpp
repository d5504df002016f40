// Project files from the main canvas, reduced to what the menu commands
// need until the canvas's own project-file front end replaces this file:
// the question, the file dialog, the loader with each kind's switches, the
// failure box, and the writer.
#include "canvas/DrawCanvas.h"
#include "model/elements/entityGroup.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "settings/engine_init_data.h"
#include "shell/commands/projectCommands.h"
#include "shell/interface/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/recentProjects.h"
#include "shell/window/shellIds.h"

namespace {

// Shared by all canvases of the process and not stored, so the dialog's suggestions start afresh
// with each run.
wxString lastDir, lastName;

// There is no switch for refreshing the windows here; loadProject passes true for it with every
// kind. The table fills the fields by position, so their order must match its rows.
struct loadKind {
    int id;
    const char *title, *wildcard, *question;
    bool skipPens, skipLayers, skipSettings, skipElements, restoreUids;
};

const char *const allData =
    "Project files|*.skrvp;*.SKRVP|Hardware settings files|*.skrvh;*.SKRVH|Vector data files|*.skrvv;*.SKRVV|"
    "All project data files|*.skrvp;*.SKRVP;*.skrvh;*.SKRVH;*.skrvv;*.SKRVV|All files|*";

const loadKind kinds[] = {
    {ID_MAINWIN_OPEN, "Load new project", allData,
     "Really load a new project?\nThis will delete all the existing data!", false, false, false, false, true},
    {ID_MAINWIN_INSERT, "Insert Project", allData, nullptr, true, true, true, false, false},
    {ID_MAINWIN_LOADHWCONFIG, "Load hardware settings", "Hardware settings files|*.skrvh;*.SKRVH|All files|*",
     nullptr, true, false, false, true, false},
    {ID_MAINWIN_LOADVECDATA, "Load payload data", "Vector data files|*.skrvv;*.SKRVV|All files|*",
     "Really load new data? This will delete the existing geometries, control elements and pen settings!", false,
     false, true, false, false},
    {ID_MAINWIN_LOADPENS, "Load pens only", "Project files|*.skrvp;*.SKRVP|Vector data files|*.skrvv;*.SKRVV|All files|*",
     nullptr, false, true, true, true, false},
};

// Null for an id without a row; both callers then return false before touching the project.
const loadKind *kindOf(int id) {
    for (const loadKind &k : kinds)
        if (k.id == id) return &k;
    return nullptr;
}

}  // namespace

bool DrawCanvas::showLoadDialog(int menuId, wxString &payloadNameOut, wxString &hardwareNameOut, wxString &pathOut) {
    const loadKind *kind = kindOf(menuId);
    if (!kind || !project) return false;
    // Asked only if the kind has a question, the project holds elements and these are not marked
    // as saved. Any answer but yes ends the load with nothing changed.
    if (kind->question && projectHasElements(project) && !projectSavedFlag &&
        ruvoMessageBox(nullptr, true, translate(kind->question), "Question", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return false;
    if (!chooseFile(this, 1, translate(kind->title), lastDir, lastName, kind->wildcard, pathOut)) return false;
    wxString name;
    ruvo_path_split(pathOut, lastDir, name);
    // The partial kinds leave the suggested file name alone, so loading pens, for instance,
    // changes just the directory that the next dialog starts in.
    if (menuId == ID_MAINWIN_OPEN || menuId == ID_MAINWIN_INSERT) lastName = name;
    if (menuId == ID_MAINWIN_LOADHWCONFIG) hardwareNameOut = name;
    if (menuId == ID_MAINWIN_LOADVECDATA) {
        payloadNameOut = name;
        // loadProject empties the tree for a new project alone, so the payload kind has to do it
        // before the call.
        project->rootGroup->removeAllChildren(true);
    }
    return loadProject(pathOut, menuId);
}

bool DrawCanvas::loadProject(wxString path, int menuId) {
    const loadKind *kind = kindOf(menuId);
    if (!kind || !project) return false;
    if (menuId == ID_MAINWIN_OPEN) {
        // The selection is dropped before the elements are removed, so that the views do not hold
        // on to one of them. The reset must come before the load, or it would undo what the file
        // brought.
        if (switcher) switcher->selectElement(nullptr, false, false);
        project->rootGroup->removeAllChildren(true);
        resetProjectData(project, true, init);
    }
    drvxProject loader(init);
    const int rc = loader.loadProject(path, project, project->rootGroup, kind->skipPens, kind->skipLayers,
                                      kind->skipSettings, true, kind->skipElements, kind->restoreUids);
    // Does not depend on the result, as the project data has been reset either way.
    if (menuId == ID_MAINWIN_OPEN && mainWindowPtr) selectStoredPreset();
    // The host gets the result, good or bad, before the error box opens and waits for the user.
    callResultCallback(20, rc, 1, 0, 0, 0.0, nullptr);
    // Runs after a failure too, since the tree may have been emptied by then.
    if (switcher) switcher->refreshViews(true, false);
    if (rc == RUVO_OK) {
        projectSavedFlag = true;
        return true;
    }
    // The box is handed the user's message box setting; the function returns false whether or not
    // it is shown.
    ruvoMessageBox(nullptr, isMessageBoxEnabled(init), path + ":\n" + translate("Loading failed!"),
                   translate("Error"), wxOK | wxCENTRE | wxICON_ERROR, this);
    return false;
}

int DrawCanvas::saveProject(wxString path, int parts) {
    // 0 means that the caller leaves the choice of parts to the user; any other value goes to the
    // writer unchanged.
    if (parts == 0) parts = askSaveParts(true);
    drvxProject writer(init);
    const int rc = writer.saveProject(path, project, parts);
    projectSavedFlag = true;
    return rc;
}
