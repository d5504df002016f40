/*
 * Builds the main toolbar and the edit toolbar, connects their tools to the canvas switcher and
 * keeps the edit toolbar in place when the window is laid out. buildToolbars drives the work: it
 * forgets the old tools, creates the bars, adds built-in tools, then plug-in tools, and finally
 * fills the edit toolbar. The bars live in shellLayout, while the lists in this file remember the
 * plug-in tools so that enablePluginTools can switch them with the editing right and the
 * selection. The switcher and the window that receives events must exist before building, because
 * tools are connected as they are added.
 */
#include "shell/window/toolbars.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

#include <algorithm>

#include "canvas/DrawCanvas.h"
#include "model/machineSettings.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"
#include "shell/window/toolbarColour.h"

namespace {

const wxSize TOOL_BITMAP_SIZE(24, 24);

// Borrowed pointers in toolbar order; the toolbar owns the tools, so the list must be cleared once
// that toolbar is gone. Primary plug-ins are absent in build mode, where they are menu items.
std::vector<wxToolBarToolBase *> pluginToolList;
std::vector<int> attachedToolIds;  // tools of the additional, post-processing and input plug-ins
// Null when the tool's id is hidden, which is why buildToolbars tests it before disabling the
// tool.
wxToolBarToolBase *zoomSelectedTool = nullptr;
wxToolBarToolBase *millingTabTool = nullptr;
wxToolBarToolBase *markTool = nullptr;

// Where tool events of the toolbars are connected: the frame, else the host.
wxWindow *eventWindow() { return shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host; }

// Binds one id to one of two switcher handlers. Without a target window or a switcher it returns
// silently, and the tool then appears on the bar with no handler from here. Each call adds another
// binding, so an id should be connected once per build.
void connectTool(int id, bool toOnMenu) {
    wxWindow *target = eventWindow();
    if (!target || !switcherPtr) return;
    if (toOnMenu)
        target->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnMenu, switcherPtr, id);
    else
        target->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnCanvasCommand, switcherPtr, id);
}

// Adds a built-in tool unless its id is hidden.
wxToolBarToolBase *addTool(wxToolBar *bar, int id, wxItemKind kind, bool toOnMenu = false) {
    if (isMenuKeyHidden(id)) return nullptr;
    wxToolBarToolBase *tool = bar->AddTool(id, wxEmptyString, getToolBitmap(id), getToolName(bar, id), kind);
    connectTool(id, toOnMenu);
    return tool;
}

// Matches any part of the library's path, case-sensitively. Empty names are skipped because every
// path contains the empty string, and one such entry would hide all plug-ins.
bool isHiddenLibrary(const drvxExternalIOLib *lib, const wxArrayString &hiddenElements) {
    for (const wxString &name : hiddenElements)
        if (!name.empty() && lib->getPath().Contains(name)) return true;
    return false;
}

// One tool per element plug-in, in the order primary, additional,
// post-processing and input plug-ins. In build mode the primary plug-ins
// sit in the two drop-down menus instead.
void addPluginTools(wxToolBar *bar, bool buildMode, const wxArrayString &hiddenElements) {
    // The position in this array is the meaning of group below: 0 is primary and 3 is input.
    // Reordering the lists would change which plug-ins start disabled and which ignore the hidden
    // keys.
    drvxExternalIOLibs *lists[] = {priPluginLibs, addPluginLibs, postPluginLibs, inputPluginLibs};
    for (int group = 0; group < 4; ++group) {
        drvxExternalIOLibs *list = lists[group];
        const bool primary = group == 0, input = group == 3;
        if (list && !(primary && buildMode)) {
            for (drvxExternalIOLib *lib : list->libs) {
                const pluginUiParameters *ui = lib->getUiParameters();
                // Input plug-ins are not subject to the hidden menu keys; only hiddenElements can
                // remove them.
                if (!input && isMenuKeyHidden(static_cast<int>(ui->commandId))) continue;
                if (isHiddenLibrary(lib, hiddenElements)) continue;
                // A primary plug-in that draws geometry stays pressed while it draws.
                wxToolBarToolBase *tool = primary && !(ui->capabilities1 & PLUGIN_CAP1_COMMAND_ELEMENT)
                                              ? lib->addToolbarCheckTool(bar)
                                              : lib->addToolbarTool(bar);
                // A library that yields no tool gets no handler and no place in either list.
                if (!tool) continue;
                connectTool(lib->getToolId(), false);
                // Attached kinds need a selected element to attach to.
                if (!primary) {
                    // Starts disabled, because nothing has to be selected while the bar is built;
                    // enablePluginTools switches it on later by finding its id in attachedToolIds.
                    tool->Enable(false);
                    attachedToolIds.push_back(lib->getToolId());
                }
                pluginToolList.push_back(tool);
            }
        }
        // A separator follows each of the first three groups even when that group added no tools.
        // Build mode gets none here.
        if (!buildMode && group < 3) bar->AddSeparator();
    }
    if (buildMode && priPluginLibs) {
        // The drop-down menus of the control and geometry tools.
        for (drvxExternalIOLib *lib : priPluginLibs->libs) {
            const pluginUiParameters *ui = lib->getUiParameters();
            if (isMenuKeyHidden(static_cast<int>(ui->commandId)) || isHiddenLibrary(lib, hiddenElements)) continue;
            const int dropId =
                (ui->capabilities1 & PLUGIN_CAP1_COMMAND_ELEMENT) ? TOOL_CONTROL_ELEMENTS : TOOL_GEOMETRY_ELEMENTS;
            // The menu is reached through its drop-down tool, so buildToolbars must add those
            // tools before this runs. If the drop-down tool is hidden, FindById gives null and its
            // plug-ins get no menu item.
            wxToolBarToolBase *dropTool = bar->FindById(dropId);
            wxMenu *menu = dropTool ? dropTool->GetDropdownMenu() : nullptr;
            if (!menu) continue;
            // The menu takes ownership of the item on Append. These items are not entered in
            // pluginToolList, so enablePluginTools does not reach them.
            auto *item = new wxMenuItem(menu, lib->getToolId(), translate(ui->name), translate(ui->description));
            if (ui->smallIcon && ui->smallIcon->IsOk()) item->SetBitmap(*ui->smallIcon);
            menu->Append(item);
            connectTool(lib->getToolId(), false);
        }
    }
}

}  // namespace

// Refers to the live list, not a copy: a rebuild or forgetToolbarTools changes it, and tool
// pointers kept from it are then stale.
const std::vector<wxToolBarToolBase *> &pluginTools() { return pluginToolList; }

void enablePluginTools(bool mayEdit, bool haveSelection) {
    wxToolBar *bar = shellLayout.mainToolbar;
    if (!bar) return;
    for (wxToolBarToolBase *tool : pluginToolList) {
        const int id = tool->GetId();
        // With the editing right but no selection, primary tools are enabled and attached ones
        // disabled; without the editing right, every tool in the list is disabled whatever is
        // selected.
        const bool attached = std::find(attachedToolIds.begin(), attachedToolIds.end(), id) != attachedToolIds.end();
        bar->EnableTool(id, mayEdit && (!attached || haveSelection));
    }
}

// Drops only the remembered pointers and ids; it destroys no tools and removes no event bindings.
void forgetToolbarTools() {
    pluginToolList.clear();
    attachedToolIds.clear();
    zoomSelectedTool = millingTabTool = markTool = nullptr;
}

void buildToolbars(wxFrame *frame, engineInitData *init, projectData *project, const wxArrayString &hiddenElements) {
    // Must come first: addPluginTools appends to the lists, so a rebuild would otherwise leave
    // pointers to the previous toolbar's tools in them.
    forgetToolbarTools();
    const uint32_t s2 = init->showUI2;
    const bool buildMode = init->intFlags & INTFLAG_BUILD_MODE;
    long mainStyle = wxTB_HORIZONTAL | wxTB_TOP;
    long editSide = wxTB_RIGHT;
    // If several position bits are set, left wins over right and right over bottom; with none the
    // bar is at the top. Only a main toolbar on the right moves the edit toolbar's style to the
    // left.
    if (s2 & SHOWUI2_TOOLBAR_LEFT) {
        mainStyle = wxTB_VERTICAL | wxTB_LEFT;
    } else if (s2 & SHOWUI2_TOOLBAR_RIGHT) {
        mainStyle = wxTB_VERTICAL | wxTB_RIGHT;
        editSide = wxTB_LEFT;
    } else if (s2 & SHOWUI2_TOOLBAR_BOTTOM) {
        mainStyle = wxTB_HORIZONTAL | wxTB_BOTTOM;
    }
    wxToolBar *bar = frame->CreateToolBar(mainStyle | wxTB_FLAT | wxNO_BORDER, wxID_ANY);
    bar->SetToolBitmapSize(TOOL_BITMAP_SIZE);
    shellLayout.mainToolbar = bar;
    if (!buildMode) {
        shellLayout.editToolbar = new wxToolBar(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                wxTB_VERTICAL | editSide | wxTB_FLAT | wxTB_NODIVIDER);
        shellLayout.editToolbar->SetToolBitmapSize(TOOL_BITMAP_SIZE);
    }
    if ((init->intFlags & (INTFLAG_BUILD_MODE | INTFLAG_NO_HW_FILES)) && project) {
        // wxColour reads the number with red in the lowest byte, so 0x0000FF is red and 0xFF0000
        // is blue. setToolbarBackground ignores a null bar, so the edit toolbar may be missing.
        const wxColour colour(static_cast<unsigned long>(project->machine.toolbarColour));
        setToolbarBackground(bar, colour);
        setToolbarBackground(shellLayout.editToolbar, colour);
    }

    // New, open and save appear only on a horizontal bar, at the top or bottom; both vertical
    // positions leave them out.
    if (!(s2 & (SHOWUI2_TOOLBAR_LEFT | SHOWUI2_TOOLBAR_RIGHT))) {
        addTool(bar, ID_MAINWIN_NEW, wxITEM_NORMAL);
        addTool(bar, ID_MAINWIN_OPEN, wxITEM_NORMAL);
        addTool(bar, ID_MAINWIN_SAVE, wxITEM_NORMAL);
    }
    addTool(bar, TOOL_USER_LOGIN, wxITEM_NORMAL);
    bar->AddSeparator();
    addTool(bar, TOOL_ZOOM_IN, wxITEM_NORMAL);
    addTool(bar, TOOL_ZOOM_OUT, wxITEM_NORMAL);
    addTool(bar, TOOL_ZOOM_EDIT_AREA, wxITEM_NORMAL);
    zoomSelectedTool = addTool(bar, TOOL_ZOOM_SELECTED, wxITEM_NORMAL);
    addTool(bar, TOOLBAR_CMD_POINT_DRAG, wxITEM_CHECK);
    addTool(bar, TOOLBAR_CMD_DRAW_DIRECTION, wxITEM_CHECK);
    millingTabTool = addTool(bar, TOOL_MILLING_TAB, wxITEM_CHECK);
    // The only tool added through addTool that goes to OnMenu; the others are handled by
    // OnCanvasCommand.
    markTool = addTool(bar, ID_MAINWIN_PROC_MARKSTART, wxITEM_NORMAL, true);
    if (buildMode) {
        // Added directly because the tool table has no entry for this id, so getToolName would
        // give only question marks. It also skips the hidden-key test in addTool.
        bar->AddTool(ID_MAINWIN_PROC_CLOSE_DEVS, wxEmptyString, loadIcon("closedevs", builtInIcon("closedevs")),
                     translate("Close connections to devices"));
        connectTool(ID_MAINWIN_PROC_CLOSE_DEVS, true);
    }
    bar->AddSeparator();
    if (s2 & SHOWUI2_IMPORT_IMAGE_TOOL) {
        // The table holds this tool's picture but no label, so the text is given here.
        bar->AddTool(TOOL_IMPORT_IMAGE, wxEmptyString, getToolBitmap(TOOL_IMPORT_IMAGE), translate("Import image"));
        connectTool(TOOL_IMPORT_IMAGE, false);
    }

    if (buildMode) {
        // Element plug-ins are items of these two drop-down menus; the
        // element plug-in host fills them once it is built.
        for (const auto &dd : {std::make_pair(TOOL_CONTROL_ELEMENTS, "Control elements"),
                               std::make_pair(TOOL_GEOMETRY_ELEMENTS, "Geometry elements")}) {
            if (isMenuKeyHidden(dd.first)) continue;
            wxToolBarToolBase *tool =
                bar->AddTool(dd.first, wxEmptyString, getToolBitmap(dd.first), translate(dd.second), wxITEM_DROPDOWN);
            // The menu starts empty and belongs to the toolbar; addPluginTools looks it up by the
            // tool's id further down and appends the items.
            bar->SetDropdownMenu(tool->GetId(), new wxMenu);
            connectTool(dd.first, false);
        }
    } else {
        buildTemplatesMenu(eventWindow());
    }
    addPluginTools(bar, buildMode, hiddenElements);

    if ((init->showUI & SHOWUI_NO_PROPERTY_PANEL) && switcherPtr) switcherPtr->getDrawCanvas()->createPropertyToolbar();
    // Realize makes the tools added so far take effect, so it has to follow the last one added.
    bar->Realize();
    frame->SetToolBar(bar);
    // Starts disabled, as there is nothing selected to zoom to yet.
    if (zoomSelectedTool) bar->EnableTool(TOOL_ZOOM_SELECTED, false);
    buildEditToolbar();
}

// Only appends, so it must run once per new toolbar; a second call on the same bar would add every
// tool again. Does nothing when there is no edit toolbar.
void buildEditToolbar() {
    wxToolBar *bar = shellLayout.editToolbar;
    if (!bar) return;
    bar->SetMargins(3, 3);
    // {hide key and picture, command id}
    static const std::vector<std::vector<std::pair<int, int>>> groups = {
        {{TOOL_UNDO, ID_MAINWIN_UNDO}, {TOOL_REDO, ID_MAINWIN_REDO}},
        {{TOOL_GROUP, ID_MAINWIN_GROUP}, {TOOL_UNGROUP, ID_MAINWIN_UNGROUP}},
        {{TOOL_ALIGN_LEFT, ID_MAINWIN_ALIGN_LEFT},
         {TOOL_CENTRE_HORIZ, ID_MAINWIN_CENTRE_HORIZ},
         {TOOL_ALIGN_RIGHT, ID_MAINWIN_ALIGN_RIGHT},
         {TOOL_ALIGN_TOP, ID_MAINWIN_ALIGN_TOP},
         {TOOL_CENTRE_VERT, ID_MAINWIN_CENTRE_VERT},
         {TOOL_ALIGN_BOTTOM, ID_MAINWIN_ALIGN_BOTTOM}},
        {{ID_MAINWIN_MIRROR_X, ID_MAINWIN_MIRROR_X}, {ID_MAINWIN_MIRROR_Y, ID_MAINWIN_MIRROR_Y}},
        {{TOOL_MERGE, ID_MAINWIN_MERGE},
         {TOOL_SPLIT, ID_MAINWIN_SPLIT},
         {TOOL_BOOL_ADD, ID_MAINWIN_BOOL_ADD},
         {TOOL_BOOL_SUB, ID_MAINWIN_BOOL_SUB},
         {TOOL_BOOL_INTERSECT, ID_MAINWIN_BOOL_INTERSECT}},
    };
    for (const auto &group : groups) {
        bool added = false;
        for (const auto &tool : group) {
            if (isMenuKeyHidden(tool.first)) continue;
            // The two ids do different jobs: for undo, TOOL_UNDO supplies the hide key, picture
            // and label, while a click sends ID_MAINWIN_UNDO. Code that enables or finds a button
            // on this bar must use the second id.
            bar->AddTool(tool.second, wxEmptyString, getToolBitmap(tool.first), getToolName(bar, tool.first));
            connectTool(tool.second, false);
            added = true;
        }
        // A group whose tools are all hidden leaves no separator behind, so two never stand side
        // by side.
        if (added) bar->AddSeparator();
    }
    bar->Realize();
    // A toolbar that no frame manages takes the size of its tools itself.
    bar->SetSize(bar->GetBestSize());
}

void layoutEditToolbar(engineInitData *init) {
    wxToolBar *bar = shellLayout.editToolbar;
    // A null init counts as not being in build mode, so the layout still goes ahead.
    if (!bar || !shellLayout.treePanel || (init && (init->intFlags & INTFLAG_BUILD_MODE))) return;
    const int w = bar->GetSize().x;
    if (wxSplitterWindow *inner = shellLayout.innerSplitter) {
        // The tree pane gets what lies right of the sash, less 4 pixels: with a splitter 1000 wide
        // and the sash at 700 it becomes 296 wide.
        shellLayout.treePanel->SetSize(inner->GetSize().x - inner->GetSashPosition() - 4, inner->GetSize().y);
        // Placed against the right edge of the frame's client area: there
        // the tree pane keeps an empty column for it.
        wxWindow *frame = mainWindowPtr ? static_cast<wxWindow *>(mainWindowPtr) : shellLayout.frame;
        if (frame) {
            // With a client area 1200 wide and a bar 40 wide, the bar starts at x = 1160 and ends
            // exactly at the right edge.
            bar->Move(frame->GetClientSize().x - w, 0);
            if (init && init->hostWindow) bar->Refresh();
        }
    } else if (switcherPtr && shellLayout.outerSplitter) {
        // Without the inner splitter the canvas gives up the bar's width instead. The width is
        // taken from the outer splitter, not from the canvas itself, so repeated layouts do not
        // shrink it further.
        switcherPtr->SetSize(shellLayout.outerSplitter->GetSize().x - w, switcherPtr->GetSize().y);
    }
    // The bar overlaps sibling windows, so it is put on top again after they have been resized.
    bar->Raise();
}

void refreshEditToolbar(engineInitData *init) {
    if (!shellLayout.editToolbar) return;
    layoutEditToolbar(init);
    shellLayout.editToolbar->Refresh();
}
