// The application commands as the view switcher receives them: the menu
// dispatcher, the tool commands, the privileges and the Vision menu state.
// Commands whose functions are not built yet get the one "not available
// yet" answer (pendingCommands.h), so that no command id is ever dead.
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "canvas/DrawCanvasEdit.h"
#include "canvas/EntityPanel.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "settings/engine_init_data.h"
#include "settings/user_accounts.h"
#include "shell/interface/pendingCommands.h"
#include "shell/interface/result_callback.h"
#include "shell/placeholders/shell_placeholders.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/aboutBox.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/shellIds.h"
#include "shell/window/toolbars.h"
#include "shell/window/undoSteps.h"

namespace {

bool inRange(int id, int first, int last) { return id >= first && id <= last; }

// The ids that the dispatcher knows; any other id does nothing.
bool isApplicationCommand(int id) {
    static const int singles[] = {1052, 1054, 1055, 1061, 1062, 1064, 1065, 1079, 1088, 1093,
                                  1113, 5000, 5002, 5003, 5004, 5006, 5007, 5008, 5014, 5022};
    for (int s : singles)
        if (id == s) return true;
    return inRange(id, 1001, 1017) || inRange(id, 1020, 1051) || inRange(id, 1056, 1060) || inRange(id, 1066, 1077) ||
           inRange(id, 1080, 1086) || inRange(id, 1094, 1102) || inRange(id, 1104, 1112) ||
           inRange(id, ID_MAINWIN_RECENT_FIRST, ID_MAINWIN_RECENT_LAST);
}

// Enables a tool on a toolbar when it holds it.
void enableTool(wxToolBar *bar, int id, bool enable) {
    if (bar && bar->FindById(id)) bar->EnableTool(id, enable);
}

wxToolBar *hostToolbar() { return static_cast<wxToolBar *>(shellLayout.customTool); }

}  // namespace

void DrawCanvasSwitcher::OnMenu(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == ID_MAINWIN_GROUP_INTO) {
        groupResult = edit ? edit->groupSelectionInto(groupParent, groupTarget) : RUVO_ERROR_NOT_SUPPORTED;
        ruvo_thread_signal_send(commandSignal);
        return;
    }
    if (id == ID_MAINWIN_PROCESS_STATUS) {
        setProcessStatus(pendingStatusText);
        return;
    }
    const bool preset = id >= ID_MAINWIN_PRESET_FIRST && id != ID_MAINWIN_PROJECT_SETTINGS && mainWindowPtr &&
                        id - ID_MAINWIN_PRESET_FIRST < static_cast<int>(mainWindowPtr->presets.size());
    if (!isApplicationCommand(id) && !preset) return;
    // Without the geometry-editing right the edit commands do nothing, even
    // when they arrive by key or from a host.
    if (DrawCanvasBase::isEditCommandRefused(id)) return;
    if (runMarkingCommand(id)) return;
    switch (id) {
        case ID_MAINWIN_NEW:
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
        case ID_MAINWIN_START_VIDEO:
            drawCanvas->startVideo(parentWindow);
            break;
        case ID_MAINWIN_UNDO:
            writeLog(1, "Menu wxID_UNDO");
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
            // Recent projects and presets belong to the engine's own frame.
            if ((inRange(id, ID_MAINWIN_RECENT_FIRST, ID_MAINWIN_RECENT_LAST) || preset) && !mainWindowPtr) return;
            commandNotAvailable(id);
            break;
    }
    if (viewType == VIEW_3D) refreshViews(false, false);
}

void DrawCanvasSwitcher::switchToViewCommand(int id) {
    static const int types[] = {VIEW_TOP, VIEW_FRONT, VIEW_RIGHT, VIEW_3D, VIEW_SPLIT};
    switchToView(types[id - ID_MAINWIN_VIEW_TOP]);
    if (id == ID_MAINWIN_VIEW_TOP || id == ID_MAINWIN_VIEW_FRONT) drawCanvas->updatePropertyPanel(nullptr);
}

bool DrawCanvasSwitcher::newProject() {
    if (projectHasElements(project) && !projectSavedFlag) {
        const int answer = ruvoMessageBox(
            nullptr, true, translate("Really create a new project?\nThis will delete all the existing data!"),
            translate("Question"), wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) return false;
    }
    writeLog(1, "Menu wxID_NEW");
    selectElement(nullptr, false, false);
    resetFactoryLinkReports();
    resetUndoSteps();
    if (mainWindowPtr) mainWindowPtr->SetTitle(engine && !engine->appName.empty() ? engine->appName : "Skrivane ");
    closeMarkingEngine();
    resetProjectData(project, true, engine);
    drawCanvas->deleteAllElements();
    setProjectFile(wxString(), wxString());
    hwFileName.clear();
    drawCanvas->updateLayerChoices();
    zoomToWorkingAreas();
    return true;
}

int DrawCanvasSwitcher::saveCurrentProject() {
    commandNotAvailable(ID_MAINWIN_SAVE);
    return RUVO_ERROR_NOT_SUPPORTED;
}

void DrawCanvasSwitcher::OnCanvasCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    wxToolBar *bar = shellLayout.mainToolbar;
    if (bar && mainWindowPtr)
        if (wxToolBarToolBase *tool = bar->FindById(id)) setStatusText(tool->GetShortHelp(), false);
    if (!drawCanvas->processCommand(event)) {
        event.Skip();
        return;
    }
    if (bar) {
        for (wxToolBarToolBase *tool : pluginTools()) {
            if (tool->GetId() != id)
                bar->ToggleTool(tool->GetId(), false);
            else if (event.GetInt() != 0)
                bar->ToggleTool(id, true);
        }
    }
    if (shellLayout.frame) shellLayout.frame->Raise();
}

void DrawCanvasSwitcher::selectElement(entityBase *element, bool, bool quiet) {
    // Selecting elements arrives with the element tree; until then only the
    // deselection and its user-interface state exist.
    if (!quiet) {
        enableCommand(ID_MAINWIN_EXPORT_CLI, false);
        enableTool(shellLayout.mainToolbar, TOOL_ZOOM_SELECTED, false);
        enableTool(shellLayout.mainToolbar, TOOLBAR_CMD_POINT_DRAG, false);
        if (shellLayout.entityPanel) shellLayout.entityPanel->unselectAll();
    }
    if (element != lastSelectedElement) {
        lastSelectedElement = element;
        if (hasResultCallback())
            callResultCallback(10, 1, element ? static_cast<int>(element->uid) : 0, 0, 0, 0.0, nullptr);
    }
}

void DrawCanvasSwitcher::applyUserPrivileges(projectData *p) {
    if (!p) p = project;
    const int kind = getScannerCardKind();
    mayManageUsers = isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS);

    const bool quit = isPrivilegeAllowed(PRIVILEGE_EXIT_APPLICATION);
    mayQuit = quit;
    enableCommand(ID_MAINWIN_EXIT, quit);
    enableTool(hostToolbar(), ID_MAINWIN_EXIT, quit);
    enableTool(shellLayout.mainToolbar, ID_MAINWIN_EXIT, quit);

    const bool settings = isPrivilegeAllowed(PRIVILEGE_MODIFY_SETTINGS);
    const bool projector = p && (p->machine.projectionFlags & 0x1);
    const std::pair<int, bool> settingsIds[] = {{ID_MAINWIN_PROJECT_SETTINGS, settings},
                                                {ID_MAINWIN_MACHINE_SETTINGS, settings},
                                                {ID_MAINWIN_ADJUST_PROJECTOR, settings && projector},
                                                {ID_MAINWIN_FIRMWARE_TOOL, settings && kind != 0},
                                                {ID_MAINWIN_DEFAULT_CONFIG, settings}};
    for (const auto &s : settingsIds) {
        enableCommand(s.first, s.second);
        enableTool(hostToolbar(), s.first, s.second);
    }

    const bool edit = isPrivilegeAllowed(PRIVILEGE_EDIT_GEOMETRY);
    mayEditGeometry = edit;
    enablePluginTools(edit, project && project->selectionGroup && project->selectionGroup->getChildCount() > 0);
    for (int id : {int(ID_MAINWIN_IMPORT), int(ID_MAINWIN_IMPORT_SLICE), int(ID_MAINWIN_INSERT), 1078})
        enableCommand(id, edit);
    const bool undo = p && p->undoStepNames && !p->undoStepNames->empty();
    const bool redo = p && p->redoStepNames && !p->redoStepNames->empty();
    enableCommand(ID_MAINWIN_UNDO, edit && undo);
    enableCommand(ID_MAINWIN_REDO, edit && redo);
    enableTool(shellLayout.mainToolbar, TOOL_CONTROL_ELEMENTS, edit);
    enableTool(shellLayout.mainToolbar, TOOL_GEOMETRY_ELEMENTS, edit);

    enableCommand(ID_MAINWIN_PEN_SETTINGS, isPrivilegeAllowed(PRIVILEGE_EDIT_PEN_SETTINGS));

    const bool load = isPrivilegeAllowed(PRIVILEGE_LOAD_PROJECT);
    for (int id : {ID_MAINWIN_NEW, ID_MAINWIN_OPEN, ID_MAINWIN_LOAD_DEFAULT_CONFIG, ID_MAINWIN_IMPORT_3D,
                   ID_MAINWIN_IMPORT_3D_SLICE, ID_MAINWIN_IMPORT_RASTER, ID_MAINWIN_IMPORT_2D}) {
        enableCommand(id, load);
        enableTool(hostToolbar(), id, load);
    }
    enableTool(shellLayout.mainToolbar, ID_MAINWIN_NEW, load);
    enableTool(shellLayout.mainToolbar, ID_MAINWIN_OPEN, load);

    const bool save = isPrivilegeAllowed(PRIVILEGE_SAVE_PROJECT);
    for (int id : {ID_MAINWIN_SAVE, ID_MAINWIN_SAVEAS, ID_MAINWIN_SAVEASEXT, ID_MAINWIN_SAVEHWCONFIG,
                   ID_MAINWIN_SAVEVECDATA, ID_MAINWIN_EXPORT_CLI, ID_MAINWIN_EXPORT_CSV, ID_MAINWIN_EXPORT_HPGL})
        enableCommand(id, save);
    enableTool(shellLayout.mainToolbar, ID_MAINWIN_SAVE, save);
    enableTool(shellLayout.mainToolbar, ID_MAINWIN_SAVEAS, save);

    const bool mark = isPrivilegeAllowed(PRIVILEGE_CONTROL_MARKING);
    for (int id : {ID_MAINWIN_PROC_SCANNER_STATE, ID_MAINWIN_PROC_MARKSTART, ID_MAINWIN_PROC_TOGGLE_LASER}) {
        enableCommand(id, mark);
        enableTool(hostToolbar(), id, mark);
    }
    if (shellLayout.mainToolbar && shellLayout.mainToolbar->FindById(ID_MAINWIN_PROC_MARKSTART)) {
        enableTool(shellLayout.mainToolbar, ID_MAINWIN_PROC_MARKSTART, mark);
        enableTool(shellLayout.mainToolbar, ID_MAINWIN_PROC_TOGGLE_LASER, mark);
    }

    const uint32_t cap = p ? p->scannerCapabilities[0] : 0;
    const bool pilot = p && hasPilotLaserOutput(p->settings);
    enableCommand(ID_MAINWIN_PROC_MARKSILENT, mark);
    enableCommand(ID_MAINWIN_PROC_MARKSILENT_NONMODAL, mark);
    enableCommand(ID_MAINWIN_PROC_MARK_WRITE_DATA, mark && (cap & 0x400));
    enableCommand(ID_MAINWIN_PROC_SEND_WRITE_DATA, mark && (cap & 0x800));
    enableCommand(ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, mark && (cap & 0x10000));
    enableCommand(ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA, mark && pilot && (cap & 0x400));
    enableCommand(ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA, mark && pilot && (cap & 0x800));
    enableCommand(ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA, mark && pilot && (cap & 0x10000));
    for (int id : {ID_MAINWIN_PROC_INCREMENT, ID_MAINWIN_PROC_DECREMENT, ID_MAINWIN_PROC_RESET})
        enableCommand(id, mark);

    mayControlMotion = isPrivilegeAllowed(PRIVILEGE_CONTROL_MOTION);
    drawCanvas->updatePropertyPanel(nullptr);
    selectElement(nullptr, true, false);
    if (engine && (engine->showUI & SHOWUI_NO_EDITING)) mayEditGeometry = false;
    if (engine && (engine->showUI & SHOWUI_NO_EXIT)) mayQuit = false;
}

void DrawCanvasSwitcher::updateVisionMenu(bool enable) {
    enableCommand(ID_MAINWIN_START_VIDEO, project && (project->settings.settingsFlags & 0x10));
    const bool live = enable && hasLiveCameraImage();
    for (int id = ID_MAINWIN_FREEZE_VIDEO; id <= ID_MAINWIN_FALSE_COLOUR_LAST; ++id) enableCommand(id, live);
    for (int id : {ID_MAINWIN_CROP_CAMERA, ID_MAINWIN_CALIB_CAMERA, ID_MAINWIN_TEACH_FIDU, ID_MAINWIN_LOAD_FIDU})
        enableCommand(id, live);
    enableCommand(ID_MAINWIN_DROP_CALIBRATION, enable && project && project->cameraCalib);
    enableCommand(ID_MAINWIN_SAVE_FIDU, enable && project && project->fiducial);
    enableCommand(ID_MAINWIN_DROP_FIDU, enable && project && project->fiducial);
}

void DrawCanvasSwitcher::refreshPermissions() {
    applyUserPrivileges(project);
    drawCanvas->createStatusBitmaps();
    drawCanvas->updateMotionPage();
}
