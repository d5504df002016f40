// The user's rights switch the menu commands, the toolbar tools and four
// permission flags of the view switcher: after start-up, every login and
// every settings change. Which command needs which right is the table of
// commandRights.h; this file only adds each command's own state (an empty
// undo list, a scanner card without stand-alone data, no projector).
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <functional>

#include "canvas/DrawCanvas.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/commands/commandRights.h"
#include "shell/commands/devicePluginConfig.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "shell/window/toolbars.h"

namespace {

using ownStateFunction = std::function<bool(int)>;

void enableTool(wxToolBar *bar, int id, bool enable) {
    if (bar && bar->FindById(id)) bar->EnableTool(id, enable);
}

wxToolBar *hostToolbar() { return static_cast<wxToolBar *>(shellLayout.customTool); }

// The state the table gives a command: enabled when it follows its rights
// and they are held (and its own state allows it), disabled when a right is
// missing; -1 leaves a command that other state enables as it is.
int stateOf(int id, const ownStateFunction &ownState) {
    const commandRight *row = menuCommandRow(id);
    if (!row) return -1;
    const bool allowed = rightsHeld(row->rights);
    if (row->followsRights) return allowed && ownState(id) ? 1 : 0;
    return allowed ? -1 : 0;
}

// Applies the table to every item of menu and its submenus. A submenu whose
// entries the table names is greyed when the user may run none of them, so
// that "Export as" or "Load preset" do not open onto grey entries only.
// True when the menu holds an entry the table names that the user may run;
// named receives whether it holds any the table names.
bool applyToMenu(wxMenu *menu, const ownStateFunction &ownState, bool *named) {
    bool anyNamed = false, anyAllowed = false;
    for (wxMenuItem *item : menu->GetMenuItems()) {
        if (wxMenu *sub = item->GetSubMenu()) {
            bool subNamed = false;
            const bool subAllowed = applyToMenu(sub, ownState, &subNamed);
            if (subNamed) item->Enable(subAllowed);
            continue;
        }
        const int id = item->GetId();
        const commandRight *row = menuCommandRow(id);
        if (!row) continue;
        anyNamed = true;
        anyAllowed = anyAllowed || rightsHeld(row->rights);
        const int state = stateOf(id, ownState);
        if (state >= 0) item->Enable(state == 1);
    }
    if (named) *named = anyNamed;
    return anyAllowed;
}

void applyToToolbar(wxToolBar *bar, const ownStateFunction &ownState) {
    if (!bar) return;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase *tool = bar->GetToolByPos(static_cast<int>(i));
        if (!tool || tool->IsSeparator()) continue;
        const int state = stateOf(tool->GetId(), ownState);
        if (state >= 0) bar->EnableTool(tool->GetId(), state == 1);
    }
}

// The recent projects' submenu is empty until a project was opened or
// saved; it is greyed by the right its entries need all the same.
void applyToRecentMenu() {
    MainWin *win = mainWindowPtr;
    if (!win || !win->recentMenu) return;
    wxMenu *parent = win->recentMenu->GetParent();
    if (!parent) return;
    for (wxMenuItem *item : parent->GetMenuItems())
        if (item->GetSubMenu() == win->recentMenu) item->Enable(menuCommandAllowed(ID_MAINWIN_RECENT_FIRST));
}

}  // namespace

void DrawCanvasSwitcher::applyUserPrivileges(projectData *p) {
    if (!p) p = project;
    const int kind = getScannerCardKind(this, p, nullptr, nullptr);
    mayManageUsers = isPrivilegeAllowed(PRIVILEGE_MANAGE_USERS);
    mayQuit = isPrivilegeAllowed(PRIVILEGE_EXIT_APPLICATION);
    const bool edit = isPrivilegeAllowed(PRIVILEGE_EDIT_GEOMETRY);
    mayEditGeometry = edit;
    mayControlMotion = isPrivilegeAllowed(PRIVILEGE_CONTROL_MOTION);

    const bool projector = p && (p->machine.projectionFlags & 0x1);
    const bool undo = p && p->undoStepNames && !p->undoStepNames->empty();
    const bool redo = p && p->redoStepNames && !p->redoStepNames->empty();
    const uint32_t cap = p ? p->scannerCapabilities[0] : 0;
    const bool pilot = p && hasPilotLaserOutput(p->settings);
    const ownStateFunction ownState = [&](int id) {
        switch (id) {
            case ID_MAINWIN_ADJUST_PROJECTOR: return projector;
            case ID_MAINWIN_FIRMWARE_TOOL: return kind != 0;
            case ID_MAINWIN_UNDO: return undo;
            case ID_MAINWIN_REDO: return redo;
            case ID_MAINWIN_PROC_MARK_WRITE_DATA: return (cap & 0x400) != 0;
            case ID_MAINWIN_PROC_SEND_WRITE_DATA: return (cap & 0x800) != 0;
            case ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA: return (cap & 0x10000) != 0;
            case ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA: return pilot && (cap & 0x400);
            case ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA: return pilot && (cap & 0x800);
            case ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA: return pilot && (cap & 0x10000);
            default: return true;
        }
    };
    if (wxMenuBar *bar = shellLayout.menuBar)
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) applyToMenu(bar->GetMenu(i), ownState, nullptr);
    applyToRecentMenu();
    for (wxToolBar *bar : {shellLayout.mainToolbar, shellLayout.editToolbar, hostToolbar()})
        applyToToolbar(bar, ownState);

    enablePluginTools(edit, project && project->selectionGroup && project->selectionGroup->getChildCount() > 0);
    enableTool(shellLayout.mainToolbar, TOOL_CONTROL_ELEMENTS, edit);
    enableTool(shellLayout.mainToolbar, TOOL_GEOMETRY_ELEMENTS, edit);

    drawCanvas->updatePropertyPanel(nullptr);
    selectElement(nullptr, true, false);
    // The edit commands follow the selection, now under the new rights.
    drawCanvas->updateEditMenuStates();
    if (engine && (engine->showUI & SHOWUI_NO_EDITING)) mayEditGeometry = false;
    if (engine && (engine->showUI & SHOWUI_NO_EXIT)) mayQuit = false;
}
