// The user's rights switch the menu commands, the toolbar tools and four
// permission flags of the view switcher: after start-up, every login and
// every settings change.
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "settings/engine_init_data.h"
#include "settings/user_accounts.h"
#include "shell/commands/devicePluginConfig.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/shellIds.h"
#include "shell/window/toolbars.h"

namespace {

void enableTool(wxToolBar *bar, int id, bool enable) {
    if (bar && bar->FindById(id)) bar->EnableTool(id, enable);
}

wxToolBar *hostToolbar() { return static_cast<wxToolBar *>(shellLayout.customTool); }

}  // namespace

void DrawCanvasSwitcher::applyUserPrivileges(projectData *p) {
    if (!p) p = project;
    const int kind = getScannerCardKind(this, p, nullptr, nullptr);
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
