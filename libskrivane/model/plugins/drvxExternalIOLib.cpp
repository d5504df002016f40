/*
 * Loads one element plug-in library and lets the engine call it the same way whichever of two
 * interfaces it exports. The constructor loads the library, resolves its entry points, asks for
 * its UI parameters and only then marks it loaded. A wrapper that knows both interfaces tries the
 * legacy entry first: it fills a record from the element, makes the call and copies the writable
 * fields back. The current interface works on the element itself. Because plug-ins change point
 * arrays directly, wrappers that can lead to such changes check the geometry afterwards. Names and
 * uids of top-level elements are lent to a plug-in through the project for the length of one call.
 */
#include "model/plugins/drvxExternalIOLib.h"

#include <malloc.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityRefresh.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_dlib.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/plugins/markingStop.h"

// Plug-ins find the published element lists at fixed offsets of the project.
static_assert(offsetof(projectData, publishedElementNames) == PROJECT_DATA_PUBLISHED_ELEMENT_NAMES,
              "published element names where plug-ins look for them");
static_assert(offsetof(projectData, publishedElementUids) == PROJECT_DATA_PUBLISHED_ELEMENT_UIDS,
              "published element uids where plug-ins look for them");

namespace {

// Tool ids count down from here, one per loaded library, never repeating in a run.
std::atomic<int32_t> toolIdCounter{4999};

// The symbol name is the only link between an export and its type. A name paired with the wrong
// entry field still compiles and then calls the plug-in with the wrong signature.
template <typename T>
void resolve(ruvoDlib *handle, const char *name, T *entry) {
    *entry = reinterpret_cast<T>(ruvo_dlib_get_symbol(handle, name));
}

// The plug-in receives the address of the entityBase part. Going through this function keeps that
// so when a caller holds a derived type, whose own address could differ from that of its base.
void *asPluginElement(entityBase *element) { return static_cast<void *>(element); }

// The lists kept by a publishedListSession.
struct sessionLists {
    projectData *project = nullptr;
    // Parallel to uids: both describe the same element at the same index, so they must grow and be
    // emptied together.
    std::vector<wxString> names;
    std::vector<uint32_t> uids;
};
// A load and the plug-in calls it makes run in one thread.
thread_local sessionLists *openSession = nullptr;

// Brings the lists up to the root group's top level by appending what was
// added since; lists that no longer match its start are made anew.
void appendTopLevel(projectData *project, std::vector<wxString> *names, std::vector<uint32_t> *uids) {
    // Without a root group the lists stay as they are, which for a fresh pair means empty.
    entityGroup *root = project->rootGroup;
    if (!root) return;
    const size_t kept = uids->size();
    // Only the last kept uid is compared, which relies on the root growing at its end between
    // calls. With 3 uids kept and 5 children, a match at child 2 leads to children 3 and 4 being
    // appended. A root that shrank below 3, or another uid at child 2, empties both lists and
    // copies everything again.
    if (kept > root->children.size() || (kept > 0 && root->children[kept - 1]->uid != uids->back())) {
        names->clear();
        uids->clear();
    }
    for (size_t i = uids->size(); i < root->children.size(); ++i) {
        names->push_back(root->children[i]->name);
        uids->push_back(root->children[i]->uid);
    }
}

// Publishes the names and uids of the project's top-level elements while it
// lives, for the plug-in call made in between.
class publishedElementList {
  public:
    // Uses the open session's vectors when the session is for this very project, so names copied
    // for an earlier call are reused; otherwise the object fills its own. A null project publishes
    // nothing.
    publishedElementList(projectData *project) : project(project) {
        if (!project) return;
        std::vector<wxString> *n = &names;
        std::vector<uint32_t> *u = &uids;
        if (openSession && openSession->project == project) {
            n = &openSession->names;
            u = &openSession->uids;
        }
        appendTopLevel(project, n, u);
        // The pointers are taken only after the vectors are complete, because appending may move
        // their storage. For the same reason the vectors must not grow while the lists are
        // published. An empty list is published as count 0 with a null pointer.
        nameList = {static_cast<uint32_t>(n->size()), n->empty() ? nullptr : n->data()};
        uidList = {static_cast<uint32_t>(u->size()), u->empty() ? nullptr : u->data()};
        project->publishedElementNames = &nameList;
        project->publishedElementUids = &uidList;
    }
    // The lists go with the call: a plug-in must never find them dangling.
    ~publishedElementList() {
        if (!project) return;
        project->publishedElementNames = nullptr;
        project->publishedElementUids = nullptr;
    }
    // The project holds the addresses of this object's own members, so a copy would withdraw the
    // lists on its destruction while the first object still stands for them.
    publishedElementList(const publishedElementList &) = delete;
    publishedElementList &operator=(const publishedElementList &) = delete;

  private:
    projectData *project;
    std::vector<wxString> names;
    std::vector<uint32_t> uids;
    pluginElementNames nameList{};
    pluginElementUids uidList{};
};

// The refresh callback in the form plug-ins call it.
void refreshFromPlugin(projectData *project, entityBase *element) { elementRefreshCallback(project, element); }

// What plug-ins may ask of the engine beyond their element's fields.
entityBase *hostGetChild(entityBase *group, int32_t index) {
    entityGroup *g = asGroup(group);
    // The index comes straight from the plug-in. In a group of 3 children, 0 to 2 are answered; 3,
    // -1 or an element that is not a group give null.
    if (!g || index < 0 || static_cast<size_t>(index) >= g->children.size()) return nullptr;
    return g->children[static_cast<size_t>(index)];
}

// Hands out the project's own pen, not a copy, and read-only. A list number outside 0 to
// SKRV_HEAD_COUNT - 1, a missing list or an index past its end gives null.
const void *hostGetPen(projectData *project, int32_t list, int32_t index) {
    if (!project || list < 0 || list >= SKRV_HEAD_COUNT || index < 0) return nullptr;
    const penList *pens = project->penLists[list];
    if (!pens || static_cast<size_t>(index) >= pens->size()) return nullptr;
    return (*pens)[static_cast<size_t>(index)];
}

// The stop the marking engine's own walk obeys: requested by dataProcessing::stop
// and cleared by the next run's preparation.
int32_t hostIsStopRequested() {
    // Works on a copy, so the test for null and the call use the same query. While no query is
    // installed the answer is 0, not stopped.
    const markingStopQuery query = markingStopRequested();
    return query && query() ? 1 : 0;
}

// Filled by position, so the order here must follow the structure. The table has static storage
// because plug-ins receive its address and may keep it after the call. Its first field carries its
// size.
const pluginHostServices hostServices = {sizeof(pluginHostServices), &hostGetChild, &hostGetPen, &hostIsStopRequested};

}  // namespace

// Returned by reference so that the query can be installed by assignment. As a local static it
// exists from the first call on, even when that call comes from another file's static
// initialisation.
markingStopQuery &markingStopRequested() {
    static markingStopQuery query = nullptr;
    return query;
}

// Backslashes are turned first, so a stored Windows path is also cut correctly on other systems:
// "addplugins\Code.v2.dll" gives "Code.v2". A name without a dot is kept whole, and ".dll" gives
// an empty name.
wxString pluginBaseName(const wxString &name) {
    wxString n = name;
    n.Replace("\\", "/");
    const int slash = n.Find('/', true);
    // The folder must go before the extension, or a dot in a folder name would be taken for the
    // extension: "plug.d/code" has to give "code", not "plug".
    if (slash != wxNOT_FOUND) n = n.Mid(slash + 1);
    const int dot = n.Find('.', true);
    if (dot != wxNOT_FOUND) n = n.Left(dot);
    return n;
}

// Failures do not throw. An early return leaves a constructed object that never reached the
// assignment of loaded at the end, and the destructor still releases whatever handle it got.
drvxExternalIOLib::drvxExternalIOLib(const wxString &libraryPath, int32_t type, projectData *projectPtr,
                                     engineInitData *engineData)
    : path(libraryPath), listType(type), uiParameters(false), project(projectPtr), engine(engineData) {
    // The later record copies never write the reserved and padding fields, so this is what makes
    // them zero for the plug-in.
    std::memset(&legacyRecord, 0, sizeof(legacyRecord));
    handle = ruvo_dlib_load(path.utf8_str());
    if (!handle) {
        reportLoadFailure(::translate("Could not load external Plug-In!"), ruvo_dlib_last_error());
        return;
    }
    // The legacy names are looked up only when the current set is incomplete, so a library that
    // exports both complete sets is driven through the current interface.
    if (!resolveCurrentEntries() && !resolveLegacyEntries()) {
        reportLoadFailure(::translate("Could not load required symbols, plugin seems to be corrupt!"),
                          "required entry points missing");
        return;
    }
    const int result = queryUiParameters(&uiParameters, getProjectFlags(project, engine));
    if (result != RUVO_OK) {
        writeLog(3, "Element plug-in %s: no UI parameters (%d), not used", static_cast<const char *>(path.utf8_str()),
                 result);
        return;
    }
    // Set after the query, because a current plug-in writes into this record itself. With owned at
    // 0 the record counts as the library's and is not deleted along with an element that uses it.
    uiParameters.owned = 0;
    drvx_set_host_services_fn setHostServices = nullptr;
    // This export is optional. The services are handed over after the UI parameters were read and
    // before any instance can be created, so a plug-in can use them from its first instance on,
    // but not while it answers the query above.
    resolve(handle, "drvx_set_host_services", &setHostServices);
    if (setHostServices) setHostServices(&hostServices);
    loadIcons();
    // The decrement yields the new value in one atomic step: the first library gets 4998, the next
    // 4997, and loads in two threads cannot share an id. A library that failed above uses none up.
    toolId = --toolIdCounter;
    panel = nullptr;
    loaded = 1;
}

drvxExternalIOLib::~drvxExternalIOLib() {
    // The panel is given back while the library is still loaded, since a window with code in the
    // plug-in could not be destroyed once that code is gone.
    if (panel && entityHost.releasePluginPanel) entityHost.releasePluginPanel(panel);
    panel = nullptr;
    // The icons are the library's; elements only share the pointers.
    delete uiParameters.smallIcon;
    delete uiParameters.largeIcon;
    uiParameters.smallIcon = uiParameters.largeIcon = nullptr;
    // This has to come last: the pointers in the current and legacy tables lead into the library
    // and must not be called from here on.
    ruvo_dlib_release(handle);
    handle = nullptr;
}

void drvxExternalIOLib::reportLoadFailure(const wxString &text, const char *detail) {
    // An unattended machine must never wait on a dialog: the failure always
    // goes to the log, the box only when message boxes are enabled.
    writeLog(5, "Element plug-in %s: %s (%s)", static_cast<const char *>(path.utf8_str()),
             static_cast<const char *>(text.utf8_str()), detail ? detail : "");
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine), path + ":\n" + text, ::translate("Warning"),
                   wxOK | wxICON_WARNING);
}

// Stores what it finds even when the set turns out incomplete. Entries that are not found stay
// null, and the wrappers test for that before calling.
bool drvxExternalIOLib::resolveCurrentEntries() {
    currentEntries &c = current;
    resolve(handle, "drvx_get_ui_parameters", &c.getUiParameters);
    resolve(handle, "drvx_get_dyn_data", &c.getDynData);
    resolve(handle, "drvx_create_instance", &c.createInstance);
    resolve(handle, "drvx_delete_instance", &c.deleteInstance);
    resolve(handle, "drvx_reset_gui", &c.resetGui);
    resolve(handle, "drvx_mouse_event", &c.mouseEvent);
    resolve(handle, "drvx_select", &c.select);
    resolve(handle, "drvx_get_save_data", &c.getSaveData);
    resolve(handle, "drvx_set_parameters", &c.setParameters);
    // A library gets its parameters one way only.
    if (!c.setParameters) resolve(handle, "drvx_set_loaded_data", &c.setLoadedData);
    resolve(handle, "drvx_recalculate", &c.recalculate);
    resolve(handle, "drvx_set_refresh_callback", &c.setRefreshCallback);
    resolve(handle, "drvx_trigger_input", &c.triggerInput);
    resolve(handle, "drvx_get_char_output", &c.getCharOutput);
    resolve(handle, "drvx_set_char_input", &c.setCharInput);
    resolve(handle, "drvx_set_ruvo_char_input", &c.setRuvoCharInput);
    resolve(handle, "drvx_check_input_value", &c.checkInputValue);
    resolve(handle, "drvx_get_custom_operation", &c.getCustomOperation);
    resolve(handle, "drvx_get_bin_value", &c.getBinValue);
    resolve(handle, "drvx_release_bin_data", &c.releaseBinData);
    resolve(handle, "drvx_set_config_info", &c.setConfigInfo);
    resolve(handle, "drvx_do_interaction", &c.doInteraction);
    resolve(handle, "drvx_finish_interaction", &c.finishInteraction);
    resolve(handle, "drvx_continuous_stream", &c.continuousStream);
    // These are the entries an element cannot do without, with either way of passing parameters
    // being enough. The others are optional; a wrapper whose entry is null returns
    // RUVO_ERROR_FUNCTION_MISSING or, for select, does nothing.
    return c.getUiParameters && c.createInstance && c.deleteInstance && c.select && c.getSaveData &&
           (c.setParameters || c.setLoadedData);
}

bool drvxExternalIOLib::resolveLegacyEntries() {
    legacyEntries &l = legacy;
    resolve(handle, "skpq_get_ui_parameters", &l.getUiParameters);
    resolve(handle, "skpq_create_instance", &l.createInstance);
    resolve(handle, "skpq_delete_instance", &l.deleteInstance);
    resolve(handle, "skpq_set_refresh_callback", &l.setRefreshCallback);
    resolve(handle, "skpq_reset_gui", &l.resetGui);
    resolve(handle, "skpq_mouse_event", &l.mouseEvent);
    resolve(handle, "skpq_select", &l.select);
    resolve(handle, "skpq_get_save_data", &l.getSaveData);
    resolve(handle, "skpq_set_parameters", &l.setParameters);
    resolve(handle, "skpq_recalculate", &l.recalculate);
    resolve(handle, "skpq_set_config_info", &l.setConfigInfo);
    const bool complete =
        l.createInstance && l.deleteInstance && l.getUiParameters && l.select && l.getSaveData && l.setParameters;
    // A partly filled table must not remain: the wrappers ask the legacy table first, so one
    // leftover pointer would draw a call to that interface.
    if (!complete) legacy = legacyEntries();
    return complete;
}

void drvxExternalIOLib::loadIcons() {
    // Icons sit beside the library: <name>1.png (small), <name>2.png (large).
    wxFileName file(path);
    // Only the last extension is dropped: for "/opt/p/code.v2.so" the icons are
    // "/opt/p/code.v21.png" and "/opt/p/code.v22.png".
    const wxString stem = wxFileName(file.GetPath(), file.GetName()).GetFullPath();
    const wxString names[2] = {wxString::Format("%s%s1.png", "", stem), wxString::Format("%s%s2.png", "", stem)};
    wxBitmap **targets[2] = {&uiParameters.smallIcon, &uiParameters.largeIcon};
    for (int i = 0; i < 2; i++) {
        // Skipping an icon here or below keeps the one the plug-in itself may have supplied with
        // its UI parameters.
        if (!wxFileName::FileExists(names[i])) continue;
        // A bitmap needs the user interface; without one the library has no icons.
        const wxAppConsole *app = wxAppConsole::GetInstance();
        if (!app || !app->IsGUI()) continue;
        // Without a registered handler the image class cannot read PNG at all. The class takes
        // ownership of the handler, and the test keeps it from being added twice.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        // A broken icon file leaves the library without that icon; it must
        // not raise the toolkit's error dialog.
        wxLogNull quiet;
        wxImage image;
        // The small icon must really be a PNG; the large one may have any format the toolkit
        // recognises, whatever its file name says.
        if (!image.LoadFile(names[i], i == 0 ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_ANY)) continue;
        if (image.GetWidth() <= 0 || image.GetHeight() <= 0) continue;
        wxBitmap *bitmap = new (std::nothrow) wxBitmap(image);
        if (bitmap && bitmap->IsOk() && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0) {
            // The earlier icon is deleted only once its replacement has proved usable, so a failed
            // conversion never leaves the slot empty or dangling.
            delete *targets[i];
            *targets[i] = bitmap;
        } else {
            delete bitmap;
        }
    }
}

bool drvxExternalIOLib::matchesName(const wxString &name) const {
    return matchesBaseName(name.wc_str(), name.length());
}

// Compares without regard to folder, extension or letter case, so "addplugins\Code.dll" finds a
// library at "/opt/p/code.so".
bool drvxExternalIOLib::matchesBaseName(const wchar_t *name, size_t length) const {
    // The base name is found in place: a load compares every element's
    // stored name, and a copy of it per element and library adds up.
    if (!name) return false;
    // The base name is the range from "from" up to but excluding "end". In "addplugins\Code.dll"
    // the separator at 10 gives from = 11 and the dot at 15 gives end = 15, leaving the 4 letters
    // of "Code". The second loop stops at "from", so dots in folder names do not count.
    size_t from = 0, end = length;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == L'/' || name[i] == L'\\') from = i + 1;
    for (size_t i = length; i > from; --i)
        if (name[i - 1] == L'.') {
            end = i - 1;
            break;
        }
    // An empty base name, as in ".dll" or a path ending in a separator, matches no library.
    if (end == from) return false;
    // Worked out at the first comparison and then kept, a write inside a const method. It relies
    // on path staying the same afterwards.
    if (baseName.empty()) baseName = pluginBaseName(path);
    // This rejects unlike names cheaply, and it also keeps the index in the loop below inside the
    // given name.
    if (baseName.length() != end - from) return false;
    size_t i = from;
    for (wxString::const_iterator c = baseName.begin(); c != baseName.end(); ++c, ++i)
        if (wxTolower(*c) != wxTolower(wxUniChar(name[i]))) return false;
    return true;
}

// Builds the Windows form on every platform, whatever the file is really called: "/opt/p/Code.so"
// in the additional list becomes "addplugins\Code.dll". matchesBaseName cuts it back to "Code", so
// a stored name finds its library again. List types without a case of their own get "priplugins".
wxString drvxExternalIOLib::getStoredName() const {
    const char *folder = "priplugins";
    switch (listType) {
        case PLUGIN_LIST_ADDITIONAL:
            folder = "addplugins";
            break;
        case PLUGIN_LIST_POSTPROC:
            folder = "postplugins";
            break;
        case PLUGIN_LIST_INPUT:
            folder = "inputplugins";
            break;
        default:
            break;
    }
    return wxString(folder) + "\\" + pluginBaseName(path) + ".dll";
}

bool drvxExternalIOLib::matchesNameAscii(const char *name) const {
    return name && matchesName(wxString::FromAscii(name));
}

namespace {

// A library without a picture of its own still needs one (a toolbar refuses
// a tool without): the first letters of its name on a plain tile, so that
// its tool can be told from its neighbours.
wxBitmap lettersTile(const wxString &name, const wxSize &size) {
    // A toolbar that reports no size gets a 24 by 24 tile.
    const int w = size.x > 0 ? size.x : 24, h = size.y > 0 ? size.y : 24;
    wxBitmap tile(w, h);
    wxMemoryDC dc(tile);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x2E, 0x6F, 0xD0)));
    dc.SetBrush(wxBrush(wxColour(0xDC, 0xE8, 0xF8)));
    dc.DrawRoundedRectangle(1, 1, w - 2, h - 2, 3);
    // Takes the first two letters or digits and skips everything else: "bar-code" gives "Ba", "3D
    // view" gives "3d", and a name without any gives "?".
    wxString letters;
    for (wxUniChar c : name) {
        if (letters.length() == 2) break;
        if (wxIsalnum(c)) letters += letters.empty() ? wxString(c).Upper() : wxString(c).Lower();
    }
    if (letters.empty()) letters = "?";
    // The font follows the tile height but never drops below 6 points: height 24 gives 8, height
    // 12 gives 6 instead of 4.
    dc.SetFont(wxFont(wxFontInfo(std::max(6, h / 3)).Family(wxFONTFAMILY_SWISS).Bold()));
    dc.SetTextForeground(wxColour(0x20, 0x30, 0x50));
    const wxSize t = dc.GetTextExtent(letters);
    dc.DrawText(letters, (w - t.x) / 2, (h - t.y) / 2);
    // The bitmap has to be taken out of the drawing context before it is handed on; some platforms
    // do not allow using one that is still selected.
    dc.SelectObject(wxNullBitmap);
    return tile;
}

wxToolBarToolBase *addPluginTool(wxToolBar *toolbar, int id, const pluginUiParameters &ui, wxItemKind kind) {
    if (!toolbar) return nullptr;
    // The tile's letters come from the untranslated name, so they stay the same in every language,
    // while the label and the help text are translated.
    const wxBitmap icon =
        ui.smallIcon && ui.smallIcon->IsOk() ? *ui.smallIcon : lettersTile(ui.name, toolbar->GetToolBitmapSize());
    return toolbar->AddTool(id, ::translate(ui.name), icon, wxNullBitmap, kind, ::translate(ui.description));
}

}  // namespace

// Both tool variants carry the library's single toolId, so an event leads to the same library
// whichever kind was added.
wxToolBarToolBase *drvxExternalIOLib::addToolbarTool(wxToolBar *toolbar) {
    return addPluginTool(toolbar, toolId, uiParameters, wxITEM_NORMAL);
}

wxToolBarToolBase *drvxExternalIOLib::addToolbarCheckTool(wxToolBar *toolbar) {
    return addPluginTool(toolbar, toolId, uiParameters, wxITEM_CHECK);
}

// ---- Legacy records ----

void copyToLegacyInstance(entityBase *element, legacyPluginInstance *rec) {
    // Without an element the record becomes all zero. Otherwise pointers are copied as they are,
    // so the plug-in works on the element's own arrays, not on duplicates.
    if (!rec) return;
    if (!element) {
        std::memset(rec, 0, sizeof(*rec));
        return;
    }
    rec->centre = element->centre;
    rec->cornerTopLeft = element->cornerTopLeft;
    rec->cornerBottomRight = element->cornerBottomRight;
    rec->geometry = element->geometry;
    rec->matrix = element->matrix;
    rec->output = element->output;
    rec->pointCount = element->pointCount;
    rec->pluginData = element->pluginData;
    rec->project = element->project;
    rec->element = element;
    rec->panel = element->panel;
    rec->dotSettings = element->dotSettings;
    rec->privileges = element->privileges;
    rec->currentUser = element->currentUser;
}

// Only these six fields return; whatever a plug-in writes to the others, such as matrix or
// project, is dropped. The record must have been filled from the same element just before, or this
// would put another element's pointers into it.
void copyFromLegacyInstance(entityBase *element, const legacyPluginInstance *rec) {
    if (!element || !rec) return;
    element->geometry = rec->geometry;
    element->pointCount = rec->pointCount;
    element->pluginData = rec->pluginData;
    element->panel = rec->panel;
    element->privileges = rec->privileges;
    element->currentUser = rec->currentUser;
}

void drvxExternalIOLib::fillLegacyRecord(entityBase *element, legacyPluginInstance *rec) {
    copyToLegacyInstance(element, rec);
}

// The usual end of a legacy call: the plug-in may have replaced the array or its count, so both
// are checked as soon as they are back in the element.
void drvxExternalIOLib::takeBackLegacyRecord(entityBase *element) {
    if (!element) return;
    copyFromLegacyInstance(element, &legacyRecord);
    checkPluginGeometry(element);
}

// Repairs the element in place and returns false when anything had to be corrected. A null element
// counts as correct.
bool checkPluginGeometry(entityBase *element) {
    if (!element) return true;
    bool clean = true;
    if (!element->geometry) {
        // Groups count their children's points without an array of their own.
        if (element->pointCount != 0 && !element->isGroupKind()) {
            element->pointCount = 0;
            clean = false;
        }
    } else {
        // Plug-ins allocate geometry with drvx_geom_*, which is plain malloc:
        // the block's usable size bounds the points it can hold.
        const size_t capacity = malloc_usable_size(element->geometry) / sizeof(drvx_point);
        // Example: a block with 328 usable bytes holds 10 points of 32 bytes, so a reported count
        // of 12 is cut to 10. Smaller counts pass unchanged.
        if (element->pointCount > capacity) {
            writeLog(5, "Element %u: plug-in reported %u points for an array of %zu", element->uid, element->pointCount,
                     capacity);
            element->pointCount = static_cast<uint32_t>(capacity);
            clean = false;
        }
    }
    // Comes after the count was corrected, because block starts are measured against the final
    // number of points. With 10 points, starts of 0, 10 and -5 become 0, -1 and -1; a start of -1
    // is left alone and is no error.
    if (element->type == ENTITY_TYPE_ADDITIONAL) {
        if (entityAdditional *additional = dynamic_cast<entityAdditional *>(element)) {
            for (int32_t &start : additional->blockStarts) {
                if (start < -1 || (start >= 0 && static_cast<uint32_t>(start) >= element->pointCount)) {
                    start = -1;
                    clean = false;
                }
            }
        }
    }
    return clean;
}

// ---- Wrappers ----

int drvxExternalIOLib::queryUiParameters(pluginUiParameters *record, uint32_t projectFlags) {
    if (!record) return RUVO_ERROR_INVALID_INPUT;
    // A legacy plug-in fills a record of its own layout, which is then carried over field by
    // field. It never sees projectFlags; a current plug-in writes straight into the caller's
    // record.
    if (legacy.getUiParameters) {
        legacyUiParameters lp{};
        lp.version = 1;
        lp.size = sizeof(legacyUiParameters);
        const int result = legacy.getUiParameters(&lp);
        // The fields are copied whatever the result is, so a caller must look at the returned code
        // before using the record.
        record->name = lp.name;
        record->description = lp.description;
        // Only the pointers are taken over. When the record is the library's own, the destructor
        // later deletes these bitmaps.
        record->smallIcon = lp.smallIcon;
        record->largeIcon = lp.largeIcon;
        // Two bits are set for legacy plug-ins whatever they report: a word of 0x1 arrives as
        // 0x29.
        record->capabilities1 = static_cast<uint32_t>(lp.capabilities1) | 0x08 | 0x20;
        record->capabilities2 = static_cast<uint32_t>(lp.capabilities2);
        record->commandId = static_cast<uint32_t>(lp.commandId);
        return result;
    }
    if (!current.getUiParameters) return RUVO_ERROR_FUNCTION_MISSING;
    return current.getUiParameters(record, projectFlags);
}

publishedListSession::publishedListSession(projectData *project) {
    // Only the outermost session in a thread keeps lists. A nested one does nothing, even for
    // another project, whose calls then fill lists of their own.
    if (openSession || !project) return;
    // Running out of memory here is harmless: without a session the lists are built per call. The
    // session saves repeated copying: publishing before each of 1000 elements is appended would
    // otherwise copy 0 + 1 + ... + 999 = 499500 names instead of about 1000.
    openSession = new (std::nothrow) sessionLists();
    if (!openSession) return;
    openSession->project = project;
    owner = true;
}

publishedListSession::~publishedListSession() {
    // Only the session that made the lists removes them. It must end in the thread it began in,
    // since openSession is separate for each thread.
    if (!owner) return;
    delete openSession;
    openSession = nullptr;
}

int drvxExternalIOLib::createInstance(entityBase *element, engineInitData *engineData) {
    if (!element) return RUVO_ERROR_INVALID_INPUT;
    int result;
    if (legacy.createInstance) {
        // One record serves the library's legacy calls in turn, so it is filled anew before each
        // of them.
        fillLegacyRecord(element, &legacyRecord);
        result = legacy.createInstance(&legacyRecord);
        takeBackLegacyRecord(element);
    } else {
        if (!current.createInstance) return RUVO_ERROR_FUNCTION_MISSING;
        // Lives to the end of this block, so the lists are in place throughout the plug-in's call
        // and withdrawn afterwards. The library's own project goes before the element's.
        publishedElementList published(project ? project : element->project);
        result = current.createInstance(asPluginElement(element), engineData);
        checkPluginGeometry(element);
    }
    return result;
}

int drvxExternalIOLib::deleteInstance(entityBase *element) {
    if (!element) return RUVO_ERROR_INVALID_INPUT;
    if (legacy.deleteInstance) {
        fillLegacyRecord(element, &legacyRecord);
        const int result = legacy.deleteInstance(&legacyRecord);
        // Copying back lets the element lose pointers the plug-in freed and cleared. The geometry
        // check is left out, as it would ask for the size of a block that may just have been
        // freed.
        copyFromLegacyInstance(element, &legacyRecord);
        return result;
    }
    if (!current.deleteInstance) return RUVO_ERROR_FUNCTION_MISSING;
    return current.deleteInstance(asPluginElement(element));
}

int drvxExternalIOLib::resetGui() {
    if (legacy.resetGui) return legacy.resetGui();
    if (!current.resetGui) return RUVO_ERROR_FUNCTION_MISSING;
    return current.resetGui();
}

int drvxExternalIOLib::mouseEvent(entityBase *element, uint32_t flags, double x, double y, double z) {
    if (legacy.mouseEvent) {
        fillLegacyRecord(element, &legacyRecord);
        const int result = legacy.mouseEvent(&legacyRecord, flags, x, y, z);
        takeBackLegacyRecord(element);
        // The legacy record has no such field, so the host clears it after every legacy event. A
        // current plug-in holds the element and can do this itself.
        if (element) element->outputValid = 0;
        return result;
    }
    if (!current.mouseEvent) return RUVO_ERROR_FUNCTION_MISSING;
    const int result = current.mouseEvent(asPluginElement(element), flags, x, y, z);
    checkPluginGeometry(element);
    return result;
}

void drvxExternalIOLib::select(entityBase *element, uint32_t projectFlags, bool fillUi) {
    if (legacy.select) {
        // Here a missing element reaches the plug-in as a null record, unlike in mouseEvent, where
        // it would get a record of zeros.
        if (!element) {
            legacy.select(nullptr, fillUi ? 1 : 0);
            return;
        }
        fillLegacyRecord(element, &legacyRecord);
        legacy.select(&legacyRecord, fillUi ? 1 : 0);
        takeBackLegacyRecord(element);
        return;
    }
    if (!current.select) return;
    // The element lists are published only when the interface is to be filled; a plain selection
    // does without the cost of building them.
    if (fillUi && element) {
        publishedElementList published(project ? project : element->project);
        current.select(asPluginElement(element), projectFlags, 1);
        return;
    }
    current.select(asPluginElement(element), projectFlags, fillUi ? 1 : 0);
}

// Returns true only with at least one byte in data; on any failure the vector is left empty. The
// plug-in's block is copied and not freed here.
bool drvxExternalIOLib::getSaveData(entityBase *element, std::vector<uint8_t> *data) {
    if (!data) return false;
    data->clear();
    uint32_t length = 0;
    const void *block = nullptr;
    if (legacy.getSaveData) {
        if (element) {
            fillLegacyRecord(element, &legacyRecord);
            block = legacy.getSaveData(&legacyRecord, &length);
            // The plug-in may have changed its fields while saving, so they are copied back, but
            // without a geometry check.
            copyFromLegacyInstance(element, &legacyRecord);
        } else {
            block = legacy.getSaveData(nullptr, &length);
        }
    } else if (current.getSaveData) {
        block = current.getSaveData(asPluginElement(element), &length);
    } else {
        return false;
    }
    if (!block || length == 0) return false;
    // A nonsensical length is refused before the copy, which would otherwise read far beyond the
    // plug-in's block.
    if (length > PLUGIN_SAVE_DATA_LIMIT) {
        writeLog(5, "Element plug-in %s: save data of %u bytes refused", static_cast<const char *>(path.utf8_str()),
                 length);
        return false;
    }
    try {
        data->assign(static_cast<const uint8_t *>(block), static_cast<const uint8_t *>(block) + length);
    } catch (const std::bad_alloc &) {
        data->clear();
        return false;
    }
    return true;
}

// Asks with a null element and uses only the reported length, not the block. A length above the
// limit counts as 0.
uint32_t drvxExternalIOLib::saveDataLength() {
    uint32_t length = 0;
    if (legacy.getSaveData)
        legacy.getSaveData(nullptr, &length);
    else if (current.getSaveData)
        current.getSaveData(nullptr, &length);
    return length <= PLUGIN_SAVE_DATA_LIMIT ? length : 0;
}

int drvxExternalIOLib::setLoadedData(entityBase *element, uint32_t length, const void *data) {
    if (!current.setLoadedData) return RUVO_ERROR_FUNCTION_MISSING;
    // A plug-in never gets a length without bytes to go with it; setParameters does the same.
    if (!data) length = 0;
    const int result = current.setLoadedData(asPluginElement(element), length, data);
    checkPluginGeometry(element);
    return result;
}

int drvxExternalIOLib::setParameters(entityBase *element, uint32_t length, const void *data, bool fromFile) {
    if (!data) length = 0;
    if (legacy.setParameters) {
        fillLegacyRecord(element, &legacyRecord);
        const int result = legacy.setParameters(&legacyRecord, length, data, fromFile ? 1 : 0);
        takeBackLegacyRecord(element);
        return result;
    }
    if (!current.setParameters) return RUVO_ERROR_FUNCTION_MISSING;
    const int result = current.setParameters(asPluginElement(element), length, data, fromFile ? 1 : 0);
    checkPluginGeometry(element);
    return result;
}

// Picks the one way the library accepts, since the second entry is looked up only when the first
// is missing. Data passed here is always marked as coming from a file.
int drvxExternalIOLib::handOverSaveData(entityBase *element, uint32_t length, const void *data) {
    if (hasSetParameters()) return setParameters(element, length, data, true);
    return setLoadedData(element, length, data);
}

int drvxExternalIOLib::recalculate(entityBase *element, uint32_t flags) {
    if (legacy.recalculate) {
        legacyPluginInstance parentRecord;
        // The parent needs a record of its own because legacyRecord holds the element in the same
        // call. It is for reading only: changes to it are not copied back.
        copyToLegacyInstance(element ? element->parent : nullptr, &parentRecord);
        fillLegacyRecord(element, &legacyRecord);
        // Legacy plug-ins always get flags 0, whatever the caller passed, and a null parent record
        // for an element without a parent.
        const int result = legacy.recalculate(&legacyRecord, element && element->parent ? &parentRecord : nullptr, 0);
        takeBackLegacyRecord(element);
        return result;
    }
    if (!current.recalculate) return RUVO_ERROR_FUNCTION_MISSING;
    const int result = current.recalculate(asPluginElement(element), flags);
    checkPluginGeometry(element);
    return result;
}

int drvxExternalIOLib::setRefreshCallback(entityBase *element) {
    if (legacy.setRefreshCallback) {
        fillLegacyRecord(element, &legacyRecord);
        // Each interface needs its own callback: this one is called with the record, the one below
        // with project and element.
        const int result = legacy.setRefreshCallback(&legacyRecord, &legacyElementRefreshCallback);
        takeBackLegacyRecord(element);
        return result;
    }
    if (!current.setRefreshCallback) return RUVO_ERROR_FUNCTION_MISSING;
    // The plug-in's answer is ignored here, so RUVO_OK only means that the entry exists and was
    // called; the legacy branch passes its result on.
    current.setRefreshCallback(asPluginElement(element), &refreshFromPlugin);
    return RUVO_OK;
}

// The legacy interface has no such entry, nor one for the texts, values, streams and interactions
// below, so those wrappers look only at the current table.
int drvxExternalIOLib::triggerInput(entityBase *element, uint32_t value) {
    if (!current.triggerInput) return RUVO_ERROR_FUNCTION_MISSING;
    return current.triggerInput(asPluginElement(element), value);
}

int drvxExternalIOLib::getCharOutput(entityBase *element, wxString *text) {
    if (!current.getCharOutput) return RUVO_ERROR_FUNCTION_MISSING;
    if (!text) return RUVO_ERROR_INVALID_INPUT;
    // The plug-in writes into a text of our own; the caller's is only changed on success.
    wxString answer;
    const int result = current.getCharOutput(asPluginElement(element), &answer);
    if (result == RUVO_OK) *text = answer;
    return result;
}

int drvxExternalIOLib::setCharInput(entityBase *element, const wxString &text) {
    if (!current.setCharInput) return RUVO_ERROR_FUNCTION_MISSING;
    // The plug-in gets the address of the caller's text, which is sure to be valid only during the
    // call. New text may lead to new points, hence the check.
    const int result = current.setCharInput(asPluginElement(element), &text);
    checkPluginGeometry(element);
    return result;
}

int drvxExternalIOLib::setRuvoCharInput(entityBase *element, uint32_t value, const wxString &text, bool flag) {
    if (!current.setRuvoCharInput) return RUVO_ERROR_FUNCTION_MISSING;
    const int result = current.setRuvoCharInput(asPluginElement(element), value, &text, flag ? 1 : 0);
    checkPluginGeometry(element);
    return result;
}

int drvxExternalIOLib::checkInputValue(entityBase *element, const void *state, uint32_t value) {
    if (!current.checkInputValue) return RUVO_ERROR_FUNCTION_MISSING;
    return current.checkInputValue(asPluginElement(element), state, value);
}

int drvxExternalIOLib::getCustomOperation(entityBase *element, void *record) {
    if (!current.getCustomOperation) return RUVO_ERROR_FUNCTION_MISSING;
    return current.getCustomOperation(asPluginElement(element), record);
}

int drvxExternalIOLib::getDynData(entityBase *element, void *out, void *a, void *b) {
    if (!current.getDynData) return RUVO_ERROR_FUNCTION_MISSING;
    return current.getDynData(asPluginElement(element), out, a, b);
}

int drvxExternalIOLib::getBinValue(entityBase *element, uint32_t *ioFlags, void **block, int32_t *axis,
                                   int32_t *scanhead, bool flag) {
    if (!current.getBinValue) return RUVO_ERROR_FUNCTION_MISSING;
    // The block and the numbers go between plug-in and caller unchanged. Nothing is released here;
    // that takes a separate call of releaseBinData.
    return current.getBinValue(asPluginElement(element), ioFlags, block, axis, scanhead, flag ? 1 : 0);
}

int drvxExternalIOLib::releaseBinData(entityBase *element, uint32_t value) {
    if (!current.releaseBinData) return RUVO_ERROR_FUNCTION_MISSING;
    return current.releaseBinData(asPluginElement(element), value);
}

// The block must be a pluginConfigInfo although the parameter does not say so. The entry returns
// nothing, so RUVO_OK only tells that it was called.
int drvxExternalIOLib::setConfigInfo(const void *block) {
    if (legacy.setConfigInfo) {
        legacy.setConfigInfo(static_cast<const pluginConfigInfo *>(block));
        return RUVO_OK;
    }
    if (!current.setConfigInfo) return RUVO_ERROR_FUNCTION_MISSING;
    current.setConfigInfo(static_cast<const pluginConfigInfo *>(block));
    return RUVO_OK;
}

int drvxExternalIOLib::doInteraction(entityBase *element, uint32_t value) {
    if (!current.doInteraction) return RUVO_ERROR_FUNCTION_MISSING;
    // The entry has no result of its own, so failure inside the plug-in cannot be seen here; the
    // same holds for finishInteraction.
    current.doInteraction(asPluginElement(element), value);
    return RUVO_OK;
}

int drvxExternalIOLib::finishInteraction(entityBase *element, uint32_t value) {
    if (!current.finishInteraction) return RUVO_ERROR_FUNCTION_MISSING;
    current.finishInteraction(asPluginElement(element), value);
    return RUVO_OK;
}

int drvxExternalIOLib::continuousStream(entityBase *element, int32_t *axis, int32_t *scanhead) {
    if (!current.continuousStream) return RUVO_ERROR_FUNCTION_MISSING;
    // The plug-in's result is passed on as it is, and axis and scanhead are not checked against
    // any range.
    return current.continuousStream(asPluginElement(element), axis, scanhead);
}
