// The export commands: the project's marked geometry written as CSV or
// HPGL (after their parameter dialogs), the selected slice group as CLI
// layers, or the project's meshes as an RWX model, to a file the user
// chooses. A failure is shown with the file.
#include <wx/filename.h>

#include "elements/entitySliceGroup.h"
#include "import/mesh/rwxExport.h"
#include "import/text/cli.h"
#include "import/text/csv.h"
#include "import/text/hpgl.h"
#include "import/text/ui/DlgImportCSV.h"
#include "import/text/ui/DlgImportHPGL.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/error_text.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_path.h"
#include "shell/commands/projectCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"
#include "shell/commands/exportCommands.h"

namespace {

struct exportKind {
    int id;
    const char *logLine;
    const char *title;
    const char *wildcard;
};

const exportKind exportKinds[] = {
    {ID_MAINWIN_EXPORT_CSV, "Menu ID_MAINWIN_EXPORT_CSV", "Export as CSV data", "CSV|*.csv;*.CSV|All files|*"},
    {ID_MAINWIN_EXPORT_HPGL, "Menu ID_MAINWIN_EXPORT_HPGL", "Export as HPGL data", "HPGL|*.plt;*.PLT|All files|*"},
    {ID_MAINWIN_EXPORT_CLI, "Menu ID_MAINWIN_EXPORT_CLI", "Export as CLI model",
     "Common Layer Interface CLI|*.cli;*.CLI|All files|*"},
    {ID_MAINWIN_EXPORT_RWX, "Menu ID_MAINWIN_EXPORT_RWX", "Export as RWX model",
     "RenderWare(tm) (RWX)|*.rwx;*.RWX|All files|*"},
};

// The first slice group of the selection (the selection is the same in
// every view), or null.
entitySliceGroup *selectedSliceGroup(projectData *project) {
    entityGroup *selection = project ? project->selectionGroup : nullptr;
    if (!selection) return nullptr;
    ruvoMutexLocker lock(project->entityMutex);
    childIterator it;
    for (entityBase *m = selection->getChild(true, &it); m; m = selection->getChild(false, &it))
        if (m->type == ENTITY_TYPE_SLICE_GROUP) return static_cast<entitySliceGroup *>(m);
    return nullptr;
}

}  // namespace

bool hasSliceGroupToExport(projectData *project) { return selectedSliceGroup(project) != nullptr; }

bool DrawCanvasSwitcher::runExportCommand(int id) {
    const exportKind *kind = nullptr;
    for (const exportKind &k : exportKinds)
        if (k.id == id) kind = &k;
    if (!kind) return false;
    writeLog(1, "%s", kind->logLine);
    wxString path;
    if (!chooseFile(this, 6, translate(kind->title), exportFolder, exportName, kind->wildcard, path)) return true;
    ruvo_path_split(path, exportFolder, exportName);
    int result = RUVO_OK;
    switch (id) {
        case ID_MAINWIN_EXPORT_CSV: {
            DlgImportCSV dialog(this, translate("CSV Export Parameters"), false, false, engine);
            // Called off: the chosen file, which may exist, stays as it is.
            if (dialog.ShowModal() == wxID_CANCEL) return true;
            result = exportCSV(path, project);
            break;
        }
        case ID_MAINWIN_EXPORT_HPGL: {
            DlgImportHPGL dialog(this, translate("HPGL Export Parameters"), false, project, engine);
            if (dialog.ShowModal() == wxID_CANCEL) return true;
            result = exportHPGL(path, static_cast<float>(dialog.unit), project);
            break;
        }
        case ID_MAINWIN_EXPORT_RWX:
            result = exportRWX(path, project);
            break;
        default:
            result = exportCLI(path, selectedSliceGroup(project), project);
            break;
    }
    if (result != RUVO_OK)
        showErrorBox(result, nullptr, nullptr, mainWindowPtr, exportFolder + wxFileName::GetPathSeparator() + exportName);
    return true;
}
