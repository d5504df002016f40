/*
 * Carries out the project menu: opening, inserting and saving project files, recent projects,
 * presets, hardware settings, vector data, pens and the default configuration. runProjectCommand
 * sorts the ids, and the canvas does most of the reading and writing. The methods share the
 * remembered project folder and file name, which Save writes to and the window title shows, so a
 * load must update them before afterProjectLoaded runs. The default configuration takes its own
 * way through loadAppendingPens, which keeps the present pens.
 */
#include "shell/commands/projectCommands.h"

#include <wx/filename.h>
#include <wx/menuitem.h>

#include <algorithm>
#include <vector>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/files/drvxProject.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "model/engine_init_data.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "shell/window/undoSteps.h"

namespace {

// Any id but the four named ones is logged as a pen load, so only load ids may come here.
const char *loadLogName(int id) {
    switch (id) {
        case ID_MAINWIN_OPEN:
            return "wxID_OPEN";
        case ID_MAINWIN_INSERT:
            return "ID_MAINWIN_INSERT";
        case ID_MAINWIN_LOADHWCONFIG:
            return "ID_MAINWIN_LOADHWCONFIG";
        case ID_MAINWIN_LOADVECDATA:
            return "ID_MAINWIN_LOADVECDATA";
        default:
            return "ID_MAINWIN_LOADPENS";
    }
}

// The one place that names this file, which is written by the default-configuration command and
// read back by its load and by a plug-in host after each load.
wxString defaultSettingsPath() { return joinPath(userConfigDir(), defaultSettingsFileName); }

// The current folder and file name from a chosen path (with the default
// extension when the user typed none); the path they make.
wxString takeProjectPath(const wxString &chosen, const wxString &defaultExt) {
    wxString folder, name;
    // With ".skrvp" given, a typed "part" becomes "part.skrvp".
    ruvo_path_split(chosen, folder, name, defaultExt);
    // Replaces the file a later Save writes to, so the load commands come here only after their
    // load has succeeded.
    setProjectFile(folder, name);
    return getProjectFilePath();
}

}  // namespace

// Works in three passes: copy every pen, let the reader replace the lists, then put the copies in
// front of what was read. The copies belong to this function until they are inserted or released.
// Returns the reader's code.
int loadAppendingPens(const wxString &path) {
    projectData *project = projectDataPtr;
    if (!project) return RUVO_ERROR_UNDEFINED;
    // The reader has no appending mode (its first pen chunk empties every
    // list): the lists are kept aside and put in front of the file's pens.
    std::vector<penData *> kept[SKRV_HEAD_COUNT], original[SKRV_HEAD_COUNT];
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!project->penLists[h]) continue;
        // Holds the old pointers for comparison only; the pens behind them may be gone after the
        // load, so they must not be dereferenced then.
        original[h] = *project->penLists[h];
        for (const penData *pen : *project->penLists[h]) {
            penData *copy = clonePen(*pen);
            if (!copy) {
                // Frees the copies of all heads made so far. The project has not been touched yet
                // at this point.
                for (auto &list : kept)
                    for (penData *p : list) releasePen(p);
                return RUVO_ERROR_NO_MEMORY;
            }
            kept[h].push_back(copy);
        }
    }
    drvxProject loader(switcherPtr ? switcherPtr->getEngine() : nullptr);
    const int rc = loader.loadProject(path, project, project->rootGroup, false, false, false, false, true, false);
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        // Fetched again after the load instead of being carried over from the first pass.
        penList *list = project->penLists[h];
        // A file without pens leaves the very same pens in the list (the
        // reader makes the new ones while the old still exist): nothing to append.
        if (rc != RUVO_OK || !list || *list == original[h]) {
            // The copies are not needed for this head, and nothing else owns them.
            for (penData *p : kept[h]) releasePen(p);
            continue;
        }
        // Within the lists' limit the file's last pens give way.
        const size_t room = PROJECT_MAX_PENS_PER_LIST - std::min(kept[h].size(), PROJECT_MAX_PENS_PER_LIST);
        // Were the limit 10, with 8 pens kept and 5 read, room would be 2 and the last three read
        // would go. The min above keeps the unsigned subtraction from wrapping when more pens are
        // kept than the limit allows; room is then 0.
        while (list->size() > room) {
            releasePen(list->back());
            list->pop_back();
        }
        // The list takes over the copies, so they must not be released afterwards. Going in at the
        // front, they keep the positions the old pens had, and the file's pens follow.
        list->insert(list->begin(), kept[h].begin(), kept[h].end());
    }
    return rc;
}

// Returns false for an id that is not a project command; true says nothing about success.
bool DrawCanvasSwitcher::runProjectCommand(int id) {
    // Recent projects and presets are ranges of ids, not single cases, so they are sorted out
    // before the switch. The first recent id gives index 0.
    if (id >= ID_MAINWIN_RECENT_FIRST && id <= ID_MAINWIN_RECENT_LAST) {
        loadRecentProject(id - ID_MAINWIN_RECENT_FIRST);
        return true;
    }
    const int preset = presetIndexOfId(id);
    if (preset >= 0) {
        loadPreset(preset);
        return true;
    }
    switch (id) {
        case ID_MAINWIN_OPEN:
        case ID_MAINWIN_INSERT:
        case ID_MAINWIN_LOADHWCONFIG:
        case ID_MAINWIN_LOADVECDATA:
        case ID_MAINWIN_LOADPENS:
            loadWithDialog(id);
            return true;
        case ID_MAINWIN_SAVE:
            setCommandResult(saveCurrentProject());
            return true;
        case ID_MAINWIN_SAVEAS:
        case ID_MAINWIN_SAVEASEXT:
            setCommandResult(saveProjectAs(id));
            return true;
        case ID_MAINWIN_SAVEHWCONFIG:
        case ID_MAINWIN_SAVEVECDATA:
            saveSettingsFile(id);
            return true;
        case ID_MAINWIN_DEFAULT_CONFIG:
            writeLog(1, "Menu ID_MAINWIN_DEFAULT_CONFIG");
            // Writes settings and pens but no elements, and leaves the remembered project file as
            // it is.
            setCommandResult(drawCanvas->saveProject(defaultSettingsPath(), PROJECT_SAVE_SETTINGS | PROJECT_SAVE_PENS));
            return true;
        case ID_MAINWIN_LOAD_DEFAULT_CONFIG:
            loadDefaultConfiguration();
            return true;
        case ID_MAINWIN_SAVE_PROTOCOL:
            saveProjectProtocol();
            return true;
        case ID_MAINWIN_IMPORT_RASTER:
            importRasterImage();
            return true;
        default:
            return false;
    }
}

void DrawCanvasSwitcher::loadWithDialog(int id) {
    writeLog(1, "Menu %s", loadLogName(id));
    writeLog(1, "Menu wxID_OPEN|ID_MAINWIN_INSERT|ID_MAINWIN_LOADHWCONFIG|ID_MAINWIN_LOADVECDATA|ID_MAINWIN_LOADPENS %d",
             id);
    // The pen dialog edits the pen lists a load replaces.
    if (penSettingsDialog) {
        // Destroyed before the file dialog opens, so the pen dialog is gone even when the user
        // then cancels the load.
        penSettingsDialog->Destroy();
        penSettingsDialog = nullptr;
    }
    wxString path;
    if (drawCanvas->showLoadDialog(id, payloadFileName, hwFileName, path)) {
        // Only Open changes the project's name. After an insert or a load of settings, vector data
        // or pens, Save still writes to the project that was open.
        if (id == ID_MAINWIN_OPEN) takeProjectPath(path, wxString());
        afterProjectLoaded(path, id);
    }
}

void DrawCanvasSwitcher::loadRecentProject(int index) {
    MainWin *win = mainWindowPtr;
    // The index has no check here; it relies on the id range tested in runProjectCommand.
    if (!win || !win->recentItems[index]) return;
    // A copy, because afterProjectLoaded adds to the recent list while the path is still in use.
    const wxString path = win->recentNames[index];
    // A recent project replaces the open one as Open does: changes not saved
    // are not thrown away without the question Open asks.
    if (projectHasUnsavedChanges(project) &&
        ruvoMessageBox(nullptr, true, translate("Really load a new project?\nThis will delete all the existing data!"),
                       "Question", wxYES_NO | wxICON_QUESTION, drawCanvas) != wxYES)
        return;
    // A failed load returns before the name is taken, so the remembered file and the title stay.
    if (!drawCanvas->loadProject(path, ID_MAINWIN_OPEN)) return;
    takeProjectPath(path, wxString());
    afterProjectLoaded(path, ID_MAINWIN_OPEN);
}

// Loads a preset as hardware settings. It does not go through afterProjectLoaded, so the undo
// steps, the recent list and the title stay as they are.
void DrawCanvasSwitcher::loadPreset(int index) {
    MainWin *win = mainWindowPtr;
    // Only the upper bound is tested, since the caller passes no negative index.
    if (!win || index >= static_cast<int>(win->presets.size())) return;
    const presetEntry &preset = win->presets[size_t(index)];
    // The file the item was made from: a name such as "old.skrvh.bak" has no
    // file under its preset name and ".skrvh".
    const wxString path = joinPath(presetsFolder(), preset.fileName);
    if (!drawCanvas->loadProject(path, ID_MAINWIN_LOADHWCONFIG)) return;
    // Set after the load and before the save below, so that the stored settings name this preset.
    // The name is cut to 128 characters, and the field's size in bytes is passed as well.
    writeTextField(project->machine.lastPreset, sizeof(project->machine.lastPreset), preset.name.Left(128));
    saveMachineSettings(engine, &project->machine);
    if (preset.item) preset.item->Check(true);
}

void DrawCanvasSwitcher::setTitleForFile(const wxString &fileName) {
    if (!mainWindowPtr) return;
    const wxString app = engine ? engine->appName : wxString();
    mainWindowPtr->SetTitle(app.empty() ? "Skrivane " + fileName : app + " " + fileName);
}

// A project without a name yet goes through Save as, which asks for one.
int DrawCanvasSwitcher::saveCurrentProject() {
    writeLog(1, "Menu wxID_SAVE");
    if (getProjectFileName().empty()) return saveProjectAs(ID_MAINWIN_SAVEAS);
    return drawCanvas->saveProject(getProjectFilePath(), askSaveParts(true));
}

int DrawCanvasSwitcher::saveProjectAs(int id) {
    writeLog(1, id == ID_MAINWIN_SAVEASEXT ? "Menu ID_MAINWIN_SAVEASEXT"
                : id == ID_MAINWIN_SAVEAS  ? "Menu wxID_SAVEAS"
                                           : "Save menu undefined");
    wxString chosen;
    // Cancelling returns an error code and leaves the remembered file unchanged.
    if (!chooseFile(this, 6, translate("Save project as") + "...", getProjectDirectory(), getProjectFileName(),
                    "Project files|*.skrvp;*.SKRVP|All files|*", chosen))
        return RUVO_ERROR_UNDEFINED;
    // The file is written under the name remembered for it, extension included.
    const wxString path = takeProjectPath(chosen, ".skrvp");
    // Save with options asks also after "Don't show this dialogue again".
    const int result = drawCanvas->saveProject(path, askSaveParts(id != ID_MAINWIN_SAVEASEXT));
    // Follows the name taken above, whatever the save returned.
    setTitleForFile(getProjectFileName());
    return result;
}

void DrawCanvasSwitcher::saveSettingsFile(int id) {
    const bool hardware = id == ID_MAINWIN_SAVEHWCONFIG;
    writeLog(1, hardware ? "Menu ID_MAINWIN_SAVEHWCONFIG %d" : "Menu ID_MAINWIN_SAVEVECDATA %d", id);
    // A reference to the member itself: the split below stores the new name straight into it, and
    // the next dialog of this kind offers it again.
    wxString &fileName = hardware ? hwFileName : payloadFileName;
    const wxString title = translate(hardware ? "Save hardware settings" : "Save payload data") + "...";
    const wxString wildcard = hardware ? "Hardware settings files|*.skrvh;*.SKRVH|All files|*"
                                       : "Vector data files|*.skrvv;*.SKRVV|All files|*";
    wxString chosen;
    if (!chooseFile(this, 6, title, getProjectDirectory(), fileName, wildcard, chosen)) return;
    wxString folder;
    ruvo_path_split(chosen, folder, fileName, hardware ? ".skrvh" : ".skrvv");
    // The folder is shared with the project: its file name stays, but its directory becomes the
    // one chosen here.
    setProjectFile(folder, getProjectFileName());
    // The two kinds do not overlap: settings alone, or pens with elements.
    const int parts = hardware ? PROJECT_SAVE_SETTINGS : PROJECT_SAVE_PENS | PROJECT_SAVE_ELEMENTS;
    setCommandResult(drawCanvas->saveProject(joinPath(folder, fileName), parts));
}

void DrawCanvasSwitcher::loadDefaultConfiguration() {
    writeLog(1, "Menu ID_MAINWIN_DEFAULT_CONFIG");
    const int answer = ruvoMessageBox(
        dataProcessingPtr, true,
        translate("This operation overwrites the current settings and appends new pens!\nDo you really want to "
                  "proceed with it?"),
        translate("Warning"), wxYES_NO | wxICON_WARNING, this);
    // Anything but a clear yes counts as called off and is reported as an error result, with no
    // undo step added.
    if (answer != wxYES) {
        setCommandResult(RUVO_ERROR_UNDEFINED);
        return;
    }
    // Taken after the confirmation and before the load, so it holds the state that the load
    // replaces.
    addUndoStep(this, translate("Load default configuration"), true, -1, nullptr);
    setCommandResult(loadAppendingPens(defaultSettingsPath()));
    // The canvas is brought in line with the project whether or not the load succeeded.
    drawCanvas->updateLayerChoices();
    drawCanvas->startVideo(parentWindow);
}

// Common end of Open, the other dialog loads and recent projects. It expects the load to have
// succeeded and, for Open, the new project name to be set already, as the title is made from that
// name and not from path.
void DrawCanvasSwitcher::afterProjectLoaded(const wxString &path, int id) {
    if (mainWindowPtr && id != ID_MAINWIN_LOADPENS) addRecentProject(path);
    // An insert keeps the undo steps; the other loads drop them.
    if (id != ID_MAINWIN_INSERT) resetUndoSteps();
    setTitleForFile(getProjectFileName());
    // In a plug-in host the default settings file is read on top of whatever was just loaded. Its
    // result is ignored, so a failure there does not stop the steps below.
    if (isPluginHost) {
        drvxProject loader(engine);
        loader.loadProject(defaultSettingsPath(), project, project->rootGroup, true, false, false, false, true, false);
    }
    // Comes after both loads, so the video starts with the final settings.
    drawCanvas->startVideo(parentWindow);
    zoomToEditingArea();
}
