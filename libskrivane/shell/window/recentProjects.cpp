/*
 * Turns stored paths and folder listings into menu items whose commands go to the view switcher.
 * Recent paths are byte fields in the machine settings: addRecentProject shifts and saves them,
 * then has the menu rebuilt from the same bytes. Presets are numbered by their position in the
 * main window's list, so buildPresetsMenu must have filled it before selectStoredPreset or
 * presetIndexOfId can find one. Template ids are handed out by wxWidgets instead, and
 * templateTable leads from such an id back to the name.
 */
#include "shell/window/recentProjects.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <vector>

#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "shell/commands/commandRights.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"

std::map<int, wxString> *templateTable = nullptr;

namespace {

const int RECENT_CHARS = 300;
// 300 * 2 + 2 = 602: RECENT_CHARS characters of two bytes each, and two bytes more.
const size_t RECENT_FIELD_BYTES = 602;

// Null without project data, which isEntryEmpty takes as an empty entry.
uint8_t *recentEntry(int i) { return projectDataPtr ? projectDataPtr->machine.recentProjects[i] : nullptr; }

// An entry whose first character has a zero low byte counts as empty.
bool isEntryEmpty(const uint8_t *entry) { return !entry || entry[1] == 0; }

// Gives bare file names without the folder, in the order wxDir reports them, which is not sorted.
// A missing or unreadable folder gives an empty list, and wxLogNull keeps wxWidgets from showing
// an error for it.
std::vector<wxString> folderFiles(const wxString &folder) {
    std::vector<wxString> names;
    wxLogNull quiet;
    if (!wxDir::Exists(folder)) return names;
    wxDir dir(folder);
    if (!dir.IsOpened()) return names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

}  // namespace

wxString presetsFolder() { return joinPath(engineLibraryDir(), "presets"); }

// The whole index is added in both ranges: with a short range of seven, k = 7 becomes
// ID_MAINWIN_PRESET_MORE + 7, not + 0. presetIndexOfId takes its lower bound from this, so the two
// must change together.
int presetCommandId(int k) { return k < PRESET_SHORT_RANGE ? ID_MAINWIN_PRESET_FIRST + k : ID_MAINWIN_PRESET_MORE + k; }

int presetIndexOfId(int id) {
    int k = -1;
    if (id >= ID_MAINWIN_PRESET_FIRST && id < ID_MAINWIN_PRESET_FIRST + PRESET_SHORT_RANGE) {
        k = id - ID_MAINWIN_PRESET_FIRST;
    } else if (id >= ID_MAINWIN_PRESET_MORE + PRESET_SHORT_RANGE && id < ID_MAINWIN_PRESET_MORE + 1000) {
        k = id - ID_MAINWIN_PRESET_MORE;
    }
    MainWin *win = mainWindowPtr;
    // An id inside the ranges still needs a loaded preset behind it: with three presets,
    // ID_MAINWIN_PRESET_FIRST + 3 gives k = 3 and so -1.
    if (k < 0 || !win || k >= static_cast<int>(win->presets.size())) return -1;
    return k;
}

void MainWin::rebuildRecentProjectsMenu() {
    if (!recentMenu) return;
    for (wxMenuItem *&item : recentItems) {
        // Destroy also deletes the item, so the pointer is cleared at once. addRecentProject tests
        // that pointer before it looks at the name of the same slot.
        if (item) recentMenu->Destroy(item);
        item = nullptr;
    }
    for (int i = 0; i < 8; ++i) {
        const uint8_t *entry = recentEntry(i);
        // A skipped entry leaves a gap in the ids: entry 3 has ID_MAINWIN_RECENT_FIRST + 3 even
        // when entry 2 is empty.
        if (isEntryEmpty(entry)) continue;
        recentNames[i] = readTextField(entry, RECENT_FIELD_BYTES).Left(RECENT_CHARS);
        recentItems[i] = recentMenu->Append(ID_MAINWIN_RECENT_FIRST + i, recentNames[i]);
        recentItems[i]->Enable(menuCommandAllowed(ID_MAINWIN_RECENT_FIRST + i));
        if (switcherPtr) Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnMenu, switcherPtr, ID_MAINWIN_RECENT_FIRST + i);
    }
}

void addRecentProject(const wxString &path) {
    MainWin *win = mainWindowPtr;
    if (!win || !win->recentMenu || !projectDataPtr) return;
    // A path that is not listed counts as found in the last slot, so the oldest entry drops out. A
    // path found in slot 3 moves entries 2, 1 and 0 down to 3, 2 and 1 and leaves 4 to 7 alone,
    // which keeps it from being listed twice.
    int k = 7;
    for (int i = 0; i < 8; ++i)
        if (win->recentItems[i] && win->recentNames[i] == path) {
            k = i;
            break;
        }
    // Runs from the back so that each entry is copied before its own slot is overwritten.
    for (int j = k - 1; j >= 0; --j) std::copy_n(recentEntry(j), RECENT_FIELD_BYTES, recentEntry(j + 1));
    writeTextField(recentEntry(0), RECENT_FIELD_BYTES, path.Left(RECENT_CHARS));
    saveMachineSettings(nullptr, &projectDataPtr->machine);
    win->rebuildRecentProjectsMenu();
}

void buildPresetsMenu(MainWin *win, wxMenu *projectMenu) {
    if (!win || !projectMenu) return;
    wxMenu *sub = nullptr;
    for (const wxString &name : folderFiles(presetsFolder())) {
        if (!name.Contains(".skrvh")) continue;
        // The submenu is made at the first match, so a folder without presets adds nothing to the
        // Project menu.
        if (!sub) {
            sub = new wxMenu;
            projectMenu->AppendSubMenu(sub, translate("Load preset"));
        }
        // The list size before push_back is the position this preset will get, which keeps id and
        // index in step.
        const int id = presetCommandId(static_cast<int>(win->presets.size()));
        // The ending has six characters: "steel.skrvh" is shown as "steel".
        const wxString preset = name.Left(name.length() - 6);
        wxMenuItem *item = sub->AppendRadioItem(id, preset);
        item->Enable(menuCommandAllowed(id));
        win->presets.push_back({item, preset, name});
        if (switcherPtr) win->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnMenu, switcherPtr, id);
    }
}

void selectStoredPreset() {
    MainWin *win = mainWindowPtr;
    if (!win || win->presets.empty() || !projectDataPtr || !switcherPtr) return;
    const wxString stored = readTextField(projectDataPtr->machine.lastPreset, 256);
    if (stored.empty()) return;
    for (size_t k = 0; k < win->presets.size(); ++k)
        if (win->presets[k].name == stored) {
            postMenuCommand(switcherPtr, presetCommandId(static_cast<int>(k)));
            return;
        }
}

void buildTemplatesMenu(wxWindow *eventWindow) {
    const wxString folder = joinPath(engineLibraryDir(), "templates");
    if (!wxDir::Exists(folder)) return;
    // Drops the table of an earlier call, which would otherwise leak when the pointer is replaced.
    releaseTemplateTable();
    templateTable = new std::map<int, wxString>;
    auto *menu = new wxMenu;
    for (const wxString &file : folderFiles(folder)) {
        if (file.length() < 4 || file.Right(4).Lower() != ".png") continue;
        // The lower-case name serves both as the text to translate and as the value in
        // templateTable; the file keeps its own spelling for loading.
        const wxString name = file.Left(file.length() - 4).Lower();
        auto *item = new wxMenuItem(menu, wxID_ANY, translate(name));
        (*templateTable)[item->GetId()] = name;
        wxLogNull quiet;
        wxBitmap picture;
        // A picture that cannot be loaded costs only the image: the item is still added with its
        // text.
        if (picture.LoadFile(joinPath(folder, file), wxBITMAP_TYPE_PNG)) item->SetBitmap(picture);
        menu->Append(item);
        if (eventWindow && switcherPtr)
            eventWindow->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnCanvasCommand, switcherPtr, item->GetId());
    }
    wxToolBar *bar = shellLayout.mainToolbar;
    // Until SetDropdownMenu hands the menu to the toolbar, it belongs to this function and must be
    // deleted here together with its items.
    if (templateTable->empty() || !bar) {
        delete menu;
        return;
    }
    bar->AddTool(TOOL_GEOMETRY_ELEMENTS, wxEmptyString, getToolBitmap(TOOL_GEOMETRY_ELEMENTS),
                 translate("Geometry elements"), wxITEM_DROPDOWN);
    if (eventWindow && switcherPtr)
        eventWindow->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnCanvasCommand, switcherPtr, TOOL_GEOMETRY_ELEMENTS);
    bar->SetDropdownMenu(TOOL_GEOMETRY_ELEMENTS, menu);
}

void releaseTemplateTable() {
    delete templateTable;
    templateTable = nullptr;
}
