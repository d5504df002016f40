// The application commands as the view switcher receives them: the menu
// dispatcher, the tool commands, the privileges and the Vision menu state.
// Commands whose functions are not built yet get the one "not available
// yet" answer (pendingCommands.h), so that no command id is ever dead.
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "canvas/EntityPanel.h"
#include "marking/links/factoryLinks.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/commands/commandRights.h"
#include "shell/interface/pendingCommands.h"
#include "model/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/mainMenu.h"
#include "shell/window/aboutBox.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "shell/window/toolbars.h"
#include "shell/window/undoSteps.h"

namespace {

bool inRange(int id, int first, int last) { return id >= first && id <= last; }

// The ids that the dispatcher knows; any other id does nothing.
bool isApplicationCommand(int id) {
    // These are the ids that lie outside the ranges below. OnMenu drops an id found in neither,
    // unless it is a preset's, before any handler sees it, so a new command has to be entered here
    // as well as in its handler.
    static const int singles[] = {1052, 1054, 1055, 1061, 1062, 1064, 1065, 1079, 1088, 1093,
                                  1113, 5000, 5002, 5003, 5004, 5006, 5007, 5008, 5014, 5022};
    for (int s : singles)
        if (id == s) return true;
    return inRange(id, 1001, 1017) || inRange(id, 1020, 1051) || inRange(id, 1056, 1060) || inRange(id, 1066, 1077) ||
           inRange(id, 1080, 1086) || inRange(id, 1094, 1102) || inRange(id, 1104, 1112) ||
           inRange(id, ID_MAINWIN_RECENT_FIRST, ID_MAINWIN_RECENT_LAST);
}

}  // namespace

// Sends one command through a fixed chain: two internal ids first, then the tests for a known id
// and for the user's rights, then the run functions, and last the switch. Each run function
// answers true when it took the id, which ends the chain, so their order decides who gets an id
// that two of them would accept.
void DrawCanvasSwitcher::OnMenu(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == ID_MAINWIN_GROUP_INTO) {
        // The result is stored before the signal goes out, so that a thread woken by it finds
        // groupResult already set. This branch and the next return before the rights are tested.
        groupResult = edit ? edit->groupSelectionInto(asGroup(groupParent), groupTarget) : RUVO_ERROR_NOT_SUPPORTED;
        ruvo_thread_signal_send(commandSignal);
        return;
    }
    if (id == ID_MAINWIN_PROCESS_STATUS) {
        setProcessStatus(pendingStatusText);
        return;
    }
    // Presets exist only with the engine's own main window (recent
    // projects do nothing without it either).
    const bool preset = presetIndexOfId(id) >= 0;
    if (!isApplicationCommand(id) && !preset) return;
    if (inRange(id, ID_MAINWIN_RECENT_FIRST, ID_MAINWIN_RECENT_LAST) && !mainWindowPtr) return;
    // A command the user has no right to does nothing, whether it came from
    // a menu, a key, a tool or a host; a waiting host learns why.
    if (!menuCommandAllowed(id)) {
        writeLog(1, "Menu %s refused: the user lacks its right", static_cast<const char *>(menuCommandName(id).utf8_str()));
        // Leaves the refusal as the command's result; an unknown id above returns without setting
        // one.
        setCommandResult(RUVO_ERROR_AUTHENTICATION);
        return;
    }
    // Without the geometry-editing right the edit commands do nothing, even
    // when they arrive by key or from a host.
    if (DrawCanvasBase::isEditCommandRefused(id)) return;
    // Commands taken here return without the 3-D refresh that follows the editing, import, vision,
    // project and settings commands below.
    if (runMarkingCommand(id) || runProcessingCommand(id) || runToolCommand(id)) return;
    if (runEditCommand(id) || runAlignCommand(id) || runImportCommand(id) || runExportCommand(id) ||
        runVisionCommand(id) || runProjectCommand(id) || runSettingsCommand(id)) {
        if (viewType == VIEW_3D) refreshViews(false, false);
        return;
    }
    switch (id) {
        case ID_MAINWIN_NEW:
            // False means that the user kept the old project, so there is nothing to redraw.
            if (!newProject()) return;
            break;
        case ID_MAINWIN_EXIT:
            if (mainWindowPtr) mainWindowPtr->Close(false);
            break;
        case ID_MAINWIN_ABOUT:
            writeLog(1, "Menu wxID_ABOUT");
            showAboutBox(engine ? engine->appName : wxString(), engine ? engine->appVersion : wxString(),
                         applicationIcon());
            break;
        case ID_MAINWIN_PEN_SETTINGS:
            writeLog(1, "Menu ID_MAINWIN_PEN_SETTINGS");
            // The undo step is added before the dialog is toggled, so it comes ahead of whatever
            // is changed there.
            addUndoStep(this, translate("Pen Settings"), true, -1, nullptr);
            togglePenSettingsDialog(this, project, engine);
            break;
        case ID_MAINWIN_UNDO:
            writeLog(1, "Menu wxID_UNDO");
            // Undo and redo keep their outcome as the command result, where a host can read it.
            setCommandResult(removeUndoStep(this));
            break;
        case ID_MAINWIN_REDO:
            writeLog(1, "Menu wxID_REDO");
            setCommandResult(removeRedoStep(this));
            break;
        case ID_MAINWIN_VIEW_TOP:
        case ID_MAINWIN_VIEW_FRONT:
        case ID_MAINWIN_VIEW_RIGHT:
        case ID_MAINWIN_VIEW_3D:
        case ID_MAINWIN_VIEW_SPLIT:
            switchToViewCommand(id);
            break;
        default:
            // Reached by ids that passed the tests above but that no handler and no case took.
            commandNotAvailable(id);
            break;
    }
    // Tested after the switch because a view command may just have changed viewType.
    if (viewType == VIEW_3D) refreshViews(false, false);
}

// True means that the id was an edit command and has been run, not that the edit succeeded.
// Without an edit object each id is passed on to the handlers that follow in OnMenu.
bool DrawCanvasSwitcher::runEditCommand(int id) {
    if (!edit) return false;
    // The menus ignore the commands' results; hosts read them through the
    // named commands.
    switch (id) {
        case ID_MAINWIN_DELETE: edit->deleteSelected(); return true;
        case ID_MAINWIN_DUPLICATE: edit->duplicateSelected(); return true;
        case ID_MAINWIN_GROUP: edit->groupElements(); return true;
        case ID_MAINWIN_GROUP_SPLIT: edit->groupToActiveSplit(false); return true;
        case ID_MAINWIN_GROUP_ROT_SPLIT: edit->groupToActiveSplit(true); return true;
        case ID_MAINWIN_GROUP_MOVE: edit->groupToActiveMove(); return true;
        case ID_MAINWIN_UNGROUP: edit->ungroupSelected(); return true;
        case ID_MAINWIN_MERGE: edit->merge(); return true;
        case ID_MAINWIN_SPLIT: edit->split(); return true;
        case ID_MAINWIN_OPTIMISE: edit->optimise(); return true;
        case ID_MAINWIN_REDUCE: edit->reduceGeometry(); return true;
        case ID_MAINWIN_EXTRUDE: edit->extrude(); return true;
        case ID_MAINWIN_BOOL_ADD: edit->booleanOperation(1); return true;
        case ID_MAINWIN_BOOL_SUB: edit->booleanOperation(2); return true;
        case ID_MAINWIN_BOOL_INTERSECT: edit->booleanOperation(3); return true;
        case ID_MAINWIN_PROJECT_GROUND: edit->projectOntoGround(); return true;
        case ID_MAINWIN_REVERSE: edit->reverseDirection(); return true;
        case ID_MAINWIN_MIRROR_X: edit->mirrorSelectedX(); return true;
        case ID_MAINWIN_MIRROR_Y: edit->mirrorSelectedY(); return true;
        case ID_MAINWIN_RESORT: edit->resort(); return true;
        default:
            return false;
    }
}

void DrawCanvasSwitcher::switchToViewCommand(int id) {
    // Indexed by the distance from ID_MAINWIN_VIEW_TOP, so this order must match the five
    // consecutive view ids: ID_MAINWIN_VIEW_TOP + 3 picks VIEW_3D. The index is not checked here;
    // OnMenu passes on just those five ids.
    static const int types[] = {VIEW_TOP, VIEW_FRONT, VIEW_RIGHT, VIEW_3D, VIEW_SPLIT};
    switchToView(types[id - ID_MAINWIN_VIEW_TOP]);
    if (id == ID_MAINWIN_VIEW_TOP || id == ID_MAINWIN_VIEW_FRONT) drawCanvas->updatePropertyPanel(nullptr);
}

// Empties the open project in place and gives it no file name. It returns false only when the user
// does not agree to lose unsaved changes, and in that case nothing has been touched.
bool DrawCanvasSwitcher::newProject() {
    if (projectHasUnsavedChanges(project)) {
        const int answer = ruvoMessageBox(
            nullptr, true, translate("Really create a new project?\nThis will delete all the existing data!"),
            translate("Question"), wxYES_NO | wxICON_QUESTION, this);
        // Anything but a clear yes keeps the project, and that includes closing the question.
        if (answer != wxYES) return false;
    }
    writeLog(1, "Menu wxID_NEW");
    // The selection is dropped while its elements still exist; they are deleted further down, and
    // nothing should stay selected by then.
    selectElement(nullptr, false, false);
    resetFactoryLinkReports();
    // The steps recorded so far belong to the contents that are about to be deleted.
    resetUndoSteps();
    if (mainWindowPtr) mainWindowPtr->SetTitle(engine && !engine->appName.empty() ? engine->appName : "Skrivane ");
    // The marking engine is closed before the project data is reset, so the reset does not change
    // the data under an open engine.
    closeMarkingEngine();
    resetProjectData(project, true, engine);
    // Cleared after the reset, so the new project starts without changed settings.
    projectSettingsChanged = false;
    drawCanvas->deleteAllElements();
    setProjectFile(wxString(), wxString());
    hwFileName.clear();
    // The layer choices and the zoom come last, since both have to follow the data that was just
    // reset.
    drawCanvas->updateLayerChoices();
    zoomToWorkingAreas();
    return true;
}

// Handles canvas tools and also the template items, which buildTemplatesMenu binds to this method.
// The canvas gets the command first, and the toolbar is brought into line only when it accepts.
void DrawCanvasSwitcher::OnCanvasCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    wxToolBar *bar = shellLayout.mainToolbar;
    // Shows the tool's short help as status text. A template id has no tool of its own on the bar,
    // so FindById gives null and the text stays as it was.
    if (bar && mainWindowPtr)
        if (wxToolBarToolBase *tool = bar->FindById(id)) setStatusText(tool->GetShortHelp(), false);
    if (!drawCanvas->processCommand(event)) {
        // Skip lets wxWidgets go on looking for another handler for a command the canvas did not
        // take.
        event.Skip();
        return;
    }
    if (bar) {
        // Makes the plug-in tools exclude each other: all but the one chosen are switched off.
        // When the command is no plug-in's, that releases every one of them. The chosen tool is
        // switched on only if the event carries a non-zero value; otherwise its state is left
        // alone.
        for (wxToolBarToolBase *tool : pluginTools()) {
            if (tool->GetId() != id)
                bar->ToggleTool(tool->GetId(), false);
            else if (event.GetInt() != 0)
                bar->ToggleTool(id, true);
        }
    }
    if (shellLayout.frame) shellLayout.frame->Raise();
}

void DrawCanvasSwitcher::updateVisionMenu(bool enable) {
    // Depends on the project's flag 0x10 alone and ignores enable, so starting the video can stay
    // possible while the other entries are off.
    enableCommand(ID_MAINWIN_START_VIDEO, project && (project->settings.settingsFlags & 0x10));
    const bool live = enable && hasLiveCameraImage();
    // Walks through all ids from freeze to the last false colour, so a command given an id in
    // between follows the live image too.
    for (int id = ID_MAINWIN_FREEZE_VIDEO; id <= ID_MAINWIN_FALSE_COLOUR_LAST; ++id) enableCommand(id, live);
    for (int id : {ID_MAINWIN_CROP_CAMERA, ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_TEACH_FIDU, ID_MAINWIN_LOAD_FIDU})
        enableCommand(id, live);
    // These three work on data held by the project, so they need a stored calibration or fiducial
    // but no live image.
    enableCommand(ID_MAINWIN_DROP_CALIBRATION, enable && project && project->cameraCalib);
    enableCommand(ID_MAINWIN_SAVE_FIDU, enable && project && project->fiducial);
    enableCommand(ID_MAINWIN_DROP_FIDU, enable && project && project->fiducial);
}

void DrawCanvasSwitcher::refreshPermissions() {
    // The privileges are applied before the canvas renews its status bitmaps and motion page, so
    // that both are built after the change.
    applyUserPrivileges(project);
    drawCanvas->createStatusBitmaps();
    drawCanvas->updateMotionPage();
}
