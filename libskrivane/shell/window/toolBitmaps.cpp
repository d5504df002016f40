/*
 * Turns a tool id into the picture and the translated label that a toolbar shows. Ids above 10000
 * are searched for among the plug-in libraries, which bring their own icon and name; ids up to
 * 10000 are searched for in one static table. A table entry with an art id prefers a PNG file and
 * falls back to the toolkit's art, while the others go through loadIcon together with their
 * built-in picture. Nothing is cached here, so each call searches again, and an unknown id ends in
 * an invalid bitmap or a question-mark label, not in an error.
 */
#include "shell/window/toolBitmaps.h"

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstring>

#include "model/engine_paths.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "model/shellIds.h"

namespace {
#include "shell/window/toolIcons.inc"

struct toolInfo {
    int id;
    // Key of the picture: the PNG base name for entries with an art id, and also the key into
    // builtInIcons for those without one.
    const char *icon;
    const char *art;    // toolkit art id, or null
    const char *label;  // null: the tool has no label
};

const toolInfo builtInTools[] = {
    {ID_MAINWIN_PROC_MARKSTART, "openmarkdlg", nullptr, "Open mark dialogue"},
    {TOOL_USER_LOGIN, "userlogin", nullptr, "User login"},
    {TOOL_ZOOM_IN, "zoomin", nullptr, "Zoom into view"},
    {TOOL_ZOOM_OUT, "zoomout", nullptr, "Zoom out of view"},
    {TOOL_ZOOM_SELECTED, "zoomselected", nullptr, "Zoom selected element"},
    {ID_MAINWIN_MIRROR_X, "mirrorx", nullptr, "Mirror X"},
    {ID_MAINWIN_MIRROR_Y, "mirrory", nullptr, "Mirror Y"},
    {TOOL_ZOOM_EDIT_AREA, "zoomworkarea", nullptr, "Show full editing area"},
    {TOOL_UNDO, "undo", "wxART_UNDO", "Undo"},
    {TOOL_REDO, "redo", "wxART_REDO", "Redo"},
    {TOOLBAR_CMD_POINT_DRAG, "pointdrag", nullptr, "Point drag mode"},
    {TOOL_CONTROL_ELEMENTS, "gears", nullptr, nullptr},
    {TOOL_GEOMETRY_ELEMENTS, "draw", nullptr, nullptr},
    {TOOL_IMPORT_IMAGE, "importimg", nullptr, nullptr},
    {TOOLBAR_CMD_DRAW_DIRECTION, "drawdir", nullptr, "Show marking direction"},
    {TOOL_MILLING_TAB, "tab", nullptr, "Place milling tab"},
    {TOOL_GROUP, "group", nullptr, "Group"},
    {TOOL_ALIGN_LEFT, "alignleft", nullptr, "Align left"},
    {TOOL_CENTRE_HORIZ, "centrehoriz", nullptr, "Centre horizontal"},
    {TOOL_ALIGN_RIGHT, "alignright", nullptr, "Align right"},
    {TOOL_ALIGN_TOP, "aligntop", nullptr, "Align top"},
    {TOOL_CENTRE_VERT, "centrevert", nullptr, "Centre vertical"},
    {TOOL_ALIGN_BOTTOM, "alignbot", nullptr, "Align bottom"},
    {TOOL_UNGROUP, "ungroup", nullptr, "UnGroup"},
    {TOOL_MERGE, "merge", nullptr, "Merge"},
    {TOOL_SPLIT, "split", nullptr, "Split"},
    {TOOL_BOOL_ADD, "booladd", nullptr, "Boolean add"},
    {TOOL_BOOL_SUB, "boolsub", nullptr, "Boolean subtract"},
    {TOOL_BOOL_INTERSECT, "boolinter", nullptr, "Boolean intersection"},
    {ID_MAINWIN_OPEN, "openprj", "wxART_FILE_OPEN", "Load project"},
    {ID_MAINWIN_NEW, "newprj", "wxART_NEW", "New project"},
    {ID_MAINWIN_SAVE, "saveprj", "wxART_FILE_SAVE", "Save project"},
};

// The element plug-in whose tool id is toolId: each range of ids belongs
// to one plug-in list; null when no library of that list reports the id.
const drvxExternalIOLib *findPluginTool(int toolId) {
    // The bounds are tested from the highest down, so the first match decides: 13005 picks the
    // input list, 12005 the additional, 11005 the primary and 10005 the post-processing one. A
    // bound itself belongs to the range below it, so 12000 is still searched among the primary
    // plug-ins.
    drvxExternalIOLibs *list = toolId > 13000   ? inputPluginLibs
                               : toolId > 12000 ? addPluginLibs
                               : toolId > 11000 ? priPluginLibs
                                                : postPluginLibs;
    if (!list) return nullptr;
    // Null entries are skipped. The comparison is made in 64 bits, so the plug-in's id is not
    // narrowed to int first.
    for (const drvxExternalIOLib *lib : list->libs)
        if (lib && static_cast<int64_t>(lib->getUiParameters()->commandId) == toolId) return lib;
    return nullptr;
}

// Linear search of the static table; the pointer returned stays valid for the whole run, and null
// means the id has no entry.
const toolInfo *findTool(int id) {
    for (const toolInfo &t : builtInTools)
        if (t.id == id) return &t;
    return nullptr;
}

// Loads "icons/<name>.png" beside the engine; an invalid bitmap when the
// file is missing, unreadable or empty.
wxBitmap loadIconFile(const char *name) {
    const wxString path = joinPath(joinPath(engineLibraryDir(), "icons"), wxString::FromAscii(name) + ".png");
    if (!wxFileName::FileExists(path)) return wxNullBitmap;
    // Silences the toolkit's log until the function returns, so a damaged PNG leads quietly to the
    // fallback instead of an error message.
    wxLogNull quiet;
    wxBitmap bitmap;
    if (bitmap.LoadFile(path, wxBITMAP_TYPE_PNG) && bitmap.IsOk() && bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0)
        return bitmap;
    return wxNullBitmap;
}

}  // namespace

// Exact, case-sensitive match. The name must not be null, since strcmp reads it at once, and the
// caller does not own the picture data it gets.
const char *const *builtInIcon(const char *name) {
    for (const builtInIconEntry &e : builtInIcons)
        if (std::strcmp(e.name, name) == 0) return e.xpm;
    return nullptr;
}

// The file is tried first, so a PNG in the icons folder replaces the theme's picture. The art
// provider's answer is passed on unchecked and is invalid when no provider knows artId.
wxBitmap loadArtIcon(const wxString &artId, const char *name) {
    const wxBitmap file = loadIconFile(name);
    if (file.IsOk()) return file;
    return wxArtProvider::GetBitmap(artId, wxART_OTHER, wxDefaultSize);
}

wxBitmap getToolBitmap(int toolId) {
    // getToolName splits ids at the same value; both must change together, or a tool would take
    // its picture and its label from different sources.
    if (toolId > 10000) {
        const drvxExternalIOLib *lib = findPluginTool(toolId);
        const wxBitmap *icon = lib ? lib->getUiParameters()->smallIcon : nullptr;
        // The plug-in keeps its own bitmap object; the caller gets a new wxBitmap, which shares
        // the reference-counted pixel data.
        return icon && icon->IsOk() ? wxBitmap(*icon) : wxNullBitmap;
    }
    const toolInfo *tool = findTool(toolId);
    if (!tool) return wxNullBitmap;
    if (tool->art) return loadArtIcon(tool->art, tool->icon);
    return loadIcon(tool->icon, builtInIcon(tool->icon));
}

wxString getToolName(wxWindow *, int toolId) {
    if (toolId > 10000) {
        const drvxExternalIOLib *lib = findPluginTool(toolId);
        return lib ? lib->getUiParameters()->name : wxString("?????");
    }
    const toolInfo *tool = findTool(toolId);
    if (!tool || !tool->label) return "???";
    // The engine flags are read at the moment of the call, so a label already placed in a toolbar
    // does not follow a later change of build mode. Without a switcher or engine the table's label
    // is used.
    if (toolId == ID_MAINWIN_PROC_MARKSTART && switcherPtr && switcherPtr->getEngine() &&
        (switcherPtr->getEngine()->intFlags & INTFLAG_BUILD_MODE))
        return translate("Open build dialogue");
    return translate(tool->label);
}
