/*
 * Builds the frame's menu bar from tables of labels, command ids and hide keys. buildMainMenuBar
 * calls one builder per top-level menu, and these send most items through append, which skips
 * hidden keys and remembers the two video check items. Once the bar is installed, the command ids
 * are bound on the frame to the view switcher, independently of which items were made. switcherPtr
 * and hiddenMenuIds must therefore be set before the build, as neither is looked at again for a
 * finished menu.
 */
#include "shell/window/mainMenu.h"

#include <wx/menu.h>

#include <initializer_list>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"

wxMenuItem *startVideoItem = nullptr;
wxMenuItem *freezeVideoItem = nullptr;

namespace {

// One menu entry: label (translated), untranslated suffix, command id, hide key.
struct entry {
    const char *label;
    // Goes behind the translated label unchanged. Text after a tab is the accelerator in
    // wxWidgets, so "...\tCtrl-A" shows the dots as part of the label and makes Ctrl-A the
    // shortcut.
    const char *suffix;
    int id;
    // Looked up in hiddenMenuIds. It is a separate number from id, which is the command the item
    // sends.
    int key;
};

// Only the label goes through translate, so the lookup text carries no dots or shortcut. FromAscii
// means the suffix must stay plain ASCII.
wxString labelOf(const entry &e) { return translate(e.label) + wxString::FromAscii(e.suffix); }

// Used to decide whether a submenu or separator is worth adding. With 3005 and 3010 hidden but
// 3009 not, the list {3005, 3009, 3010} gives true at its second key. An empty list gives false.
bool anyVisible(std::initializer_list<int> keys) {
    for (int k : keys)
        if (!isMenuKeyHidden(k)) return true;
    return false;
}

// Appends the entry unless its key is hidden; true when appended.
bool append(wxMenu *menu, const entry &e, wxItemKind kind = wxITEM_NORMAL) {
    if (isMenuKeyHidden(e.key)) return false;
    wxMenuItem *item = menu->Append(e.id, labelOf(e), wxEmptyString, kind);
    // The menu owns the item, so these pointers are valid only as long as the bar that holds it. A
    // hidden entry returns above and leaves its pointer null.
    if (e.id == ID_MAINWIN_START_VIDEO) startVideoItem = item;
    if (e.id == ID_MAINWIN_FREEZE_VIDEO) freezeVideoItem = item;
    return true;
}

// Items appear in the order of the list and are all plain ones. A check item needs a direct call
// of append with its kind.
void appendAll(wxMenu *menu, std::initializer_list<entry> entries) {
    for (const entry &e : entries) append(menu, e);
}

wxMenu *buildProjectMenu(MainWin *win, engineInitData *init) {
    // The same flag also removes "Extrude" from the edit menu. It works on top of the hide keys:
    // an item shows only if both allow it.
    const bool hwFiles = !(init->intFlags & INTFLAG_NO_HW_FILES);
    auto *menu = new wxMenu;
    append(menu, {"New project", "\tCtrl-N", ID_MAINWIN_NEW, 1001});
    append(menu, {"Open project", "\tCtrl-L", ID_MAINWIN_OPEN, 1002});
    if (!isMenuKeyHidden(1018)) {
        // The submenu starts empty, and win keeps the pointer so that it can be filled later. With
        // key 1018 hidden, recentMenu is not assigned here.
        win->recentMenu = new wxMenu;
        menu->AppendSubMenu(win->recentMenu, translate("Recent projects"));
    }
    append(menu, {"Insert Project", "...", ID_MAINWIN_INSERT, 1013});
    if (hwFiles)
        appendAll(menu, {{"Load hardware settings", "\tCtrl-H", ID_MAINWIN_LOADHWCONFIG, 1016},
                         {"Load payload data", "\tCtrl-P", ID_MAINWIN_LOADVECDATA, 1017},
                         {"Load pens only", "", ID_MAINWIN_LOADPENS, 1023}});
    buildPresetsMenu(win, menu);
    append(menu, {"Import", "...", ID_MAINWIN_IMPORT, 1003});
    menu->AppendSeparator();
    appendAll(menu, {{"Save project", "\tCtrl-S", ID_MAINWIN_SAVE, 1004},
                     {"Save project as", "...\tCtrl-A", ID_MAINWIN_SAVEAS, 1005},
                     {"Save project with options", "...", ID_MAINWIN_SAVEASEXT, 1010}});
    if (hwFiles)
        appendAll(menu, {{"Save hardware settings", "...", ID_MAINWIN_SAVEHWCONFIG, 1014},
                         {"Save payload data", "...", ID_MAINWIN_SAVEVECDATA, 1015}});
    // The submenu and the separator after it exist only if at least one format is visible. A new
    // format needs its key in this list as well as in the table below.
    if (anyVisible({1101, 1102, 1103, 1104})) {
        auto *exportMenu = new wxMenu;
        // Format names stay as they are in every language.
        const std::pair<const char *, std::pair<int, int>> formats[] = {{"CSV", {ID_MAINWIN_EXPORT_CSV, 1101}},
                                                                        {"HPGL", {ID_MAINWIN_EXPORT_HPGL, 1102}},
                                                                        {"CLI", {ID_MAINWIN_EXPORT_CLI, 1103}},
                                                                        {"RWX", {ID_MAINWIN_EXPORT_RWX, 1104}}};
        // The inner pair holds the command id first and the hide key second, so CSV is left out
        // when 1101 is hidden.
        for (const auto &f : formats)
            if (!isMenuKeyHidden(f.second.second)) exportMenu->Append(f.second.first, f.first);
        menu->AppendSubMenu(exportMenu, translate("Export as"));
        menu->AppendSeparator();
    }
    appendAll(menu, {{"Project settings", "...", ID_MAINWIN_PROJECT_SETTINGS, 1006},
                     {"Pen settings", "...", ID_MAINWIN_PEN_SETTINGS, 1007}});
    // Checked here although append checks it again, because the separator must go together with
    // the item.
    if (!isMenuKeyHidden(1024)) {
        menu->AppendSeparator();
        append(menu, {"Machine settings", "...", ID_MAINWIN_MACHINE_SETTINGS, 1024});
    }
    appendAll(menu, {{"Save as default configuration", "", ID_MAINWIN_DEFAULT_CONFIG, 1008},
                     {"Load default configuration", "", ID_MAINWIN_LOAD_DEFAULT_CONFIG, 1009}});
    menu->AppendSeparator();
    // Quit has no hide key, so a host cannot remove it through the hidden-menu set.
    menu->Append(ID_MAINWIN_EXIT, translate("Quit"), translate("Quits the application"));
    return menu;
}

wxMenu *buildVisionMenu() {
    auto *menu = new wxMenu;
    append(menu, {"Start Video", "\tF11", ID_MAINWIN_START_VIDEO, 2308}, wxITEM_CHECK);
    append(menu, {"Freeze Video", "\tF12", ID_MAINWIN_FREEZE_VIDEO, 2301}, wxITEM_CHECK);
    // One key hides the whole colour submenu; its seven choices have no keys of their own.
    if (!isMenuKeyHidden(2902)) {
        auto *colours = new wxMenu;
        // The leading space joins the translated parts: "Rainbow", " Interference" and " x4"
        // become "Rainbow Interference x4".
        const wxString interference = " " + translate("Interference");
        const wxString labels[] = {translate("Off"),
                                   translate("Rainbow"),
                                   translate("Rainbow") + interference + " x4",
                                   translate("Rainbow") + interference + " x8",
                                   translate("WBGYR"),
                                   translate("WBGYR") + interference + " x4",
                                   translate("WBGYR") + interference + " x8"};
        // The position in labels sets the command id, so i = 3, "Rainbow Interference x8", sends
        // ID_MAINWIN_FALSE_COLOUR_FIRST + 3. Reordering the labels changes what each one sends.
        // Adjacent radio items form one group in wxWidgets, so nothing may be inserted between
        // them.
        for (int i = 0; i < 7; ++i) colours->AppendRadioItem(ID_MAINWIN_FALSE_COLOUR_FIRST + i, labels[i]);
        menu->AppendSubMenu(colours, translate("False Colours"));
    }
    menu->AppendSeparator();
    appendAll(menu, {{"Calibrate Camera", "", ID_MAINWIN_CALIB_CAMERA, 2302},
                     {"Crop Camera", "", ID_MAINWIN_CROP_CAMERA, 2309},
                     {"Drop Calibration", "", ID_MAINWIN_DROP_CALIBRATION, 2307}});
    menu->AppendSeparator();
    appendAll(menu, {{"Teach Fiducial", "\tCtrl+T", ID_MAINWIN_TEACH_FIDU, 2303},
                     {"Load Fiducial", "", ID_MAINWIN_LOAD_FIDU, 2304},
                     {"Save Fiducial", "", ID_MAINWIN_SAVE_FIDU, 2305},
                     {"Drop Fiducial", "", ID_MAINWIN_DROP_FIDU, 2306}});
    return menu;
}

wxMenu *buildEditMenu(engineInitData *init) {
    auto *menu = new wxMenu;
    // Lists the key of each item in this submenu. An item added below without its key here would
    // vanish when all the others are hidden.
    if (anyVisible({2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2111, 2112, 2113})) {
        auto *sub = new wxMenu;
        // The label comes from getToolName instead of an entry, so this item bypasses append and
        // has to check its key itself.
        if (!isMenuKeyHidden(2101)) sub->Append(ID_MAINWIN_GROUP, getToolName(nullptr, TOOL_GROUP));
        appendAll(sub, {{"Group to Active Split", "", ID_MAINWIN_GROUP_SPLIT, 2102},
                        {"Group to Active Rotational Split", "", ID_MAINWIN_GROUP_ROT_SPLIT, 2112},
                        {"Group to Active Move", "", ID_MAINWIN_GROUP_MOVE, 2103},
                        {"UnGroup", "", ID_MAINWIN_UNGROUP, 2104}});
        sub->AppendSeparator();
        appendAll(sub, {{"Duplicate", "\tCtrl-I", ID_MAINWIN_DUPLICATE, 2105},
                        {"Reverse direction", "", ID_MAINWIN_REVERSE, 2113}});
        sub->AppendSeparator();
        appendAll(sub, {{"Align left", "", ID_MAINWIN_ALIGN_LEFT, 2106},
                        {"Centre horizontally", "", ID_MAINWIN_CENTRE_HORIZ, 2107},
                        {"Align right", "", ID_MAINWIN_ALIGN_RIGHT, 2108},
                        {"Align top", "", ID_MAINWIN_ALIGN_TOP, 2109},
                        {"Centre vertically", "", ID_MAINWIN_CENTRE_VERT, 2110},
                        {"Align bottom", "", ID_MAINWIN_ALIGN_BOTTOM, 2111}});
        menu->AppendSubMenu(sub, translate("Non-Destructive"));
    }
    const bool extrude = !(init->intFlags & INTFLAG_NO_HW_FILES);
    // Key 2205 counts only while extruding is offered. If it is the one visible key and the flag
    // is set, the submenu is not built, as it would hold no command.
    if (anyVisible({2201, 2202, 2203, 2204, 2206, 2207, 2208, 2209, 2210}) || (extrude && !isMenuKeyHidden(2205))) {
        auto *sub = new wxMenu;
        appendAll(sub, {{"Merge", "", ID_MAINWIN_MERGE, 2201},
                        {"Split", "", ID_MAINWIN_SPLIT, 2202},
                        {"Optimise", "", ID_MAINWIN_OPTIMISE, 2203},
                        {"Reduce Geometry", "", ID_MAINWIN_REDUCE, 2204}});
        if (extrude) append(sub, {"Extrude", "", ID_MAINWIN_EXTRUDE, 2205});
        appendAll(sub, {{"Boolean add", "", ID_MAINWIN_BOOL_ADD, 2207},
                        {"Boolean subtract", "", ID_MAINWIN_BOOL_SUB, 2208},
                        {"Boolean intersection", "", ID_MAINWIN_BOOL_INTERSECT, 2209},
                        {"Project onto ground", "", ID_MAINWIN_PROJECT_GROUND, 2210}});
        sub->AppendSeparator();
        append(sub, {"Delete element(s)", "\tCtrl-D", ID_MAINWIN_DELETE, 2206});
        menu->AppendSubMenu(sub, translate("Destructive"));
    }
    // With 2901 hidden, buildVisionMenu is not called at all, so startVideoItem and
    // freezeVideoItem both stay null.
    if (!isMenuKeyHidden(2901)) menu->AppendSubMenu(buildVisionMenu(), translate("Vision"));
    appendAll(menu, {{"Undo", "\tCtrl-Z", ID_MAINWIN_UNDO, 2001}, {"Redo", "\tCtrl-Y", ID_MAINWIN_REDO, 2002}});
    return menu;
}

wxMenu *buildProcessMenu() {
    auto *menu = new wxMenu;
    appendAll(menu, {{"Simulate", "", ID_MAINWIN_PROC_START, 3001},
                     {"Show State", "", ID_MAINWIN_PROC_SCANNER_STATE, 3013},
                     {"Toggle laser", "", ID_MAINWIN_PROC_TOGGLE_LASER, 3017},
                     {"Mark", "\tF2", ID_MAINWIN_PROC_MARKSTART, 3002}});
    // Each separator depends on the keys of the group that follows it, so a fully hidden group
    // leaves no double line. The lists must match the entries below them.
    if (anyVisible({3005, 3009, 3010})) menu->AppendSeparator();
    appendAll(menu, {{"Write stand-alone data", "", ID_MAINWIN_PROC_MARK_WRITE_DATA, 3005},
                     {"Send stand-alone data", "", ID_MAINWIN_PROC_SEND_WRITE_DATA, 3009},
                     {"Send named stand-alone data", "", ID_MAINWIN_PROC_SEND_NAMED_WRITE_DATA, 3010}});
    if (anyVisible({3025, 3026, 3027})) menu->AppendSeparator();
    appendAll(menu, {{"Write stand-alone pilot data", "", ID_MAINWIN_PROC_MARK_WRITE_PILOT_DATA, 3025},
                     {"Send stand-alone pilot data", "", ID_MAINWIN_PROC_SEND_WRITE_PILOT_DATA, 3026},
                     {"Send named stand-alone pilot data", "", ID_MAINWIN_PROC_SEND_NAMED_WRITE_PILOT_DATA, 3027}});
    if (anyVisible({3006, 3007, 3008})) menu->AppendSeparator();
    appendAll(menu, {{"Increment", "", ID_MAINWIN_PROC_INCREMENT, 3006},
                     {"Decrement", "", ID_MAINWIN_PROC_DECREMENT, 3007},
                     {"Reset", "", ID_MAINWIN_PROC_RESET, 3008}});
    return menu;
}

wxMenu *buildHelpMenu(MainWin *win, projectData *project) {
    auto *menu = new wxMenu;
    // Like Quit, About has no hide key and is appended directly.
    menu->Append(ID_MAINWIN_ABOUT, translate("About"), translate("Displays the program information"));
    appendAll(menu, {{"Adjust projector", "", ID_MAINWIN_ADJUST_PROJECTOR, 4007},
                     {"Generate bugreport", "", ID_MAINWIN_BUGREPORT, 4006},
                     {"Save project protocol", "", ID_MAINWIN_SAVE_PROTOCOL, 4008},
                     {"Quenfold", "", ID_MAINWIN_FIRMWARE_TOOL, 4009}});
    // The custom programs are stored in the project's machine settings, so without a project the
    // menu ends with the fixed items.
    if (!project) return menu;
    bool separated = false;
    for (int i = 0; i < CUSTOM_PROGRAM_COUNT; ++i) {
        const wxString text = readTextField(project->machine.customProgramText[i], 80);
        const wxString path = readTextField(project->machine.customProgramPath[i], 700);
        // A slot needs both a text and a path; otherwise it gets no item and no binding.
        if (text.empty() || path.empty()) continue;
        // Added just before the first usable slot, so a project without custom programs gets no
        // trailing separator.
        if (!separated) menu->AppendSeparator();
        separated = true;
        // The id follows the slot, not the position in the menu. If slots 0 and 1 are empty, slot
        // 2 comes first but still has ID_MAINWIN_CUSTOM_PROGRAM_FIRST + 2, so subtracting the
        // first id gives the slot back.
        const int id = ID_MAINWIN_CUSTOM_PROGRAM_FIRST + i;
        // The path is passed as the item's help text, which wxWidgets can show in the frame's
        // status bar.
        menu->Append(id, translate(text), path);
        if (switcherPtr) win->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnMenu, switcherPtr, id);
    }
    return menu;
}

// Every command of the menus, also when its item is hidden or it has none.
const int routedCommands[] = {
    // Project
    5002, 5000, 1004, 1066, 1067, 1113, 1003, 5003, 5004, 1002, 1068, 1069, 1005, 1006, 1033, 1099, 5022, 1001, 1079,
    1031, 1032, 5006, 1061,
    // Edit
    1007, 1020, 1084, 1021, 1008, 1010, 1100, 1070, 1071, 1072, 1073, 1074, 1075, 1009, 1011, 1012, 1017, 1034, 1094,
    1095, 1096, 1097, 1054, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1055, 1045, 1046, 1047, 1048,
    1049, 5007, 5008, 1101, 1102,
    // Process
    1013, 1030, 1098, 1024, 1028, 1029, 1050, 1104, 1105, 1106, 1014, 1015, 1016,
    // Help
    5014, 1088, 1083, 1093, 1107};

}  // namespace

// The set lists what is hidden, so an unknown key counts as visible and an empty set shows
// everything.
bool isMenuKeyHidden(int key) { return hiddenMenuIds.count(key) != 0; }

void buildMainMenuBar(MainWin *win, engineInitData *init, projectData *project) {
    // append sets these only for visible items. Without the reset, a rebuild with a video item now
    // hidden would keep a pointer into the earlier bar.
    startVideoItem = freezeVideoItem = nullptr;
    auto *bar = new wxMenuBar;
    bar->Append(buildProjectMenu(win, init), translate("&Project"));
    bar->Append(buildEditMenu(init), translate("Edit"));
    bar->Append(buildProcessMenu(), translate("Process"));
    bar->Append(buildHelpMenu(win, project), translate("Help"));
    // The frame takes ownership of the bar, and the bar owns its menus. shellLayout keeps only a
    // second pointer, which must not be used to delete it.
    win->SetMenuBar(bar);
    shellLayout.menuBar = bar;
    // The handlers are bound on the frame and not on the items, so a posted command arrives even
    // if its item was left out. Without a switcher nothing is bound, and calling this later does
    // not make up for it by itself.
    if (switcherPtr)
        for (int id : routedCommands) win->Bind(wxEVT_MENU, &DrawCanvasSwitcher::OnMenu, switcherPtr, id);
}

// Works in one direction only: nothing here enables a command again. All these ids also stand in
// the Edit group of routedCommands, of which 1035 to 1049 and 1055 are left as they are.
void disableEditCommands() {
    static const int ids[] = {5007, 5008, 1007, 1008, 1020, 1084, 1021, 1010, 1100, 1070, 1071, 1072, 1073, 1074,
                              1075, 1101, 1102, 1097, 1054, 1009, 1011, 1012, 1017, 1094, 1095, 1096, 1034};
    for (int id : ids) enableCommand(id, false);
}
