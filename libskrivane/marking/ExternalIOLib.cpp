/*
 * Opens device plug-in libraries, resolves their exported functions and sorts the usable ones into
 * global lists by device kind. Loading a library resolves its entry points, opens a short-lived
 * query instance to learn the kind, and marks the library as loaded only when all of that worked;
 * addLib drops the rest. Discovery collects a folder into a temporary list first and then hands
 * each library to the list of its kind, which owns it from then on. The lists have to be created
 * before a kind can be looked up, and releasing them deletes their libraries as well.
 */
#include "marking/ExternalIOLib.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/debug_log.h"
#include "model/engine_paths.h"
#include "model/resource_bundle.h"
#include "ruvo_dlib.h"
#include "ruvo_msgbox.h"

// Null both before createDeviceLists and after releaseDevicePlugins, so a copy of one of these
// pointers must not be kept across a release.
ExternalIOLibs *scannerControllerLibs = nullptr;
ExternalIOLibs *laserControllerLibs = nullptr;
ExternalIOLibs *motionControllerLibs = nullptr;
ExternalIOLibs *videoLibs = nullptr;
ExternalIOLibs *zShifterLibs = nullptr;
ExternalIOLibs *processControllerLibs = nullptr;

namespace {

// Counted in characters; load lets the plug-in's name run to four times as many bytes (400 * 4 =
// 1600), because one character can take up to four bytes in UTF-8.
constexpr size_t kMaxNameChars = 400;

void warnCorrupt(const wxString &path) {
    ruvoMessageBox(nullptr, true,
                   path + wxT(":\n") + translate(wxT("Could not load required symbols, plugin seems to be corrupt!")),
                   translate(wxT("Warning")), wxOK | wxICON_WARNING, nullptr);
}

}  // namespace

// Folders are cut off before the extension, so a dot in a folder name does no harm: "a.b/card"
// gives "card". Only the last dot counts: "dev\scan.v2.so" gives "scan.v2".
wxString deviceLibBaseName(const wxString &path) {
    wxString name = path;
    name.Replace(wxT("\\"), wxT("/"));
    int slash = name.Find('/', true);
    if (slash != wxNOT_FOUND) name = name.Mid(size_t(slash) + 1);
    int dot = name.Find('.', true);
    if (dot != wxNOT_FOUND) name = name.Left(size_t(dot));
    return name;
}

ExternalIOLib::ExternalIOLib(const wxString &path, int mode, wxWindow *parent) : m_path(path) {
    // Projects from the maker's own installation name their libraries
    // through its platform folder.
    m_path.Replace(wxT("..\\Ruvobase\\"), wxEmptyString, true);
    load(mode, parent);
}

ExternalIOLib::~ExternalIOLib() { ruvo_dlib_release(m_handle); }

void *ExternalIOLib::symbol(const char *name) const { return ruvo_dlib_get_symbol(m_handle, name); }

// Each early return leaves m_loaded false, which tells addLib to delete the object. Entry points
// resolved up to then stay set, so a non-null pointer does not prove that the load succeeded.
void ExternalIOLib::load(int mode, wxWindow *parent) {
    m_handle = ruvo_dlib_load(m_path.utf8_str());
    if (!m_handle) {
        writeLog(5, "Could not load device plug-in %s: %s", static_cast<const char *>(m_path.utf8_str()),
                 ruvo_dlib_last_error());
        if (parent) parent->Hide();
        ruvoMessageBox(nullptr, true, m_path + wxT(":\n") + translate(wxT("Could not load external Plug-In!")),
                       translate(wxT("Warning")), wxOK | wxICON_WARNING, parent);
        return;
    }

// Fits only entries whose pointer type is the entry's own name plus "_fn". Entries that share a
// type, such as ruvo_init with ruvo_instance_fn, are therefore written out.
#define RESOLVE(entry) entry = reinterpret_cast<entry##_fn>(symbol(#entry))
    RESOLVE(ruvo_get_save_data);
    RESOLVE(ruvo_set_loaded_data);
    RESOLVE(ruvo_get_config_data);
    RESOLVE(ruvo_set_config_data);
    RESOLVE(ruvo_get_config_value);
    RESOLVE(ruvo_get_name);
    RESOLVE(ruvo_get_capabilities);
    ruvo_get_input_flags = reinterpret_cast<ruvo_get_io_flags_fn>(symbol("ruvo_get_input_flags"));
    ruvo_get_output_flags = reinterpret_cast<ruvo_get_io_flags_fn>(symbol("ruvo_get_output_flags"));
    RESOLVE(ruvo_create_instance);
    RESOLVE(ruvo_create_instance2);
    ruvo_delete_instance = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_delete_instance"));
    ruvo_init = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_init"));
    ruvo_is_busy = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_is_busy"));
    ruvo_exit = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_exit"));
    ruvo_reset = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_reset"));
    RESOLVE(ruvo_read_pvalue);
    if (mode == 255) {
        // The position in this table is the index in hmiEntries, so "ruvo_paint" lands in slot 3;
        // reordering the names would move the slots.
        static const char *const hmi[9] = {
            "ruvo_get_hmi_config_data", "ruvo_set_numminmax", "ruvo_get_no_ui_flags", "ruvo_paint",
            "ruvo_get_defsize",         "ruvo_get_minsize",   "ruvo_get_maxsize",     "ruvo_get_numminmax",
            "ruvo_get_colours"};
        for (int i = 0; i < 9; ++i) hmiEntries[i] = symbol(hmi[i]);
    }
    // Both are required because the kind is read through an instance that is created and deleted
    // further down.
    if (!ruvo_create_instance2 || !ruvo_delete_instance) {
        warnCorrupt(m_path);
        return;
    }
    // The callback setter is looked up only for a plug-in that announces the capability. Without
    // that bit ruvo_set_io_callback stays null, even if the library exports it.
    if (ruvo_get_capabilities) {
        uint32_t caps = ruvo_get_capabilities();
        if (caps & RUVO_CAPABILITY_IO_CALLBACK) {
            RESOLVE(ruvo_set_io_callback);
            if (!ruvo_set_io_callback) {
                warnCorrupt(m_path);
                return;
            }
        }
    }
    // A missing entry in this group does not reject the library; its pointer stays null and has to
    // be tested before use.
    RESOLVE(ruvo_set_digi_value);
    RESOLVE(ruvo_get_digi_value);
    RESOLVE(ruvo_set_num_value);
    RESOLVE(ruvo_get_num_value);
    RESOLVE(ruvo_set_char_value);
    RESOLVE(ruvo_get_char_value);
    RESOLVE(ruvo_set_bin_value);
    RESOLVE(ruvo_get_bin_value);
    RESOLVE(ruvo_release_bin_data);
    ruvo_wait_stop = reinterpret_cast<ruvo_instance_fn>(symbol("ruvo_wait_stop"));
    RESOLVE(ruvo_get_config_info_data);
#undef RESOLVE
    m_deviceKind = 0;

    // Without the information record there is no kind to file the library under, so it counts as
    // not loaded, though no message box is shown.
    if (!ruvo_get_config_info_data) return;
    void *query = ruvo_create_instance2(RUVO_CREATE_QUERY);
    if (!query) return;
    // A plug-in built for a larger record must not write past ours.
    std::unique_ptr<uint8_t[]> info(new uint8_t[2 * RUVO_DEVICE_INFO_SIZE]());
    int result = ruvo_get_config_info_data(query, info.get());
    // Deleted before the result is looked at, so the query instance does not outlive a failed
    // answer.
    ruvo_delete_instance(query);
    if (result != RUVO_OK) return;
    // Copied bytewise because the buffer is plain bytes. It was zeroed beforehand, so a plug-in
    // that leaves the field unwritten reports kind 0.
    std::memcpy(&m_deviceKind, info.get() + offsetof(ruvoDeviceInfo, kind), sizeof m_deviceKind);

    // A library without a name still loads; its empty name puts it ahead of the named ones in a
    // sorted list.
    if (ruvo_get_name && ruvo_get_capabilities) {
        const char *name = ruvo_get_name();
        if (name && *name) {
            size_t n = strnlen(name, kMaxNameChars * 4);
            wxString text = wxString::FromUTF8(name, n);
            if (text.length() > kMaxNameChars) text.Truncate(kMaxNameChars);
            m_name = translate(text);
        }
    }
    m_loaded = true;
}

int ExternalIOLib::getCapabilities() {
    // The cast makes a word with the top bit set negative, which is what findUsable passes over; a
    // library without the entry gets 0 and stays usable.
    if (m_capabilities == -1) m_capabilities = ruvo_get_capabilities ? int(ruvo_get_capabilities()) : 0;
    return m_capabilities;
}

uint32_t ExternalIOLib::getInputFlags() const { return ruvo_get_input_flags ? ruvo_get_input_flags() : 0; }

uint32_t ExternalIOLib::getOutputFlags() const { return ruvo_get_output_flags ? ruvo_get_output_flags() : 0; }

// On failure *value is left untouched. Text that does not begin with a number yields 0 and still
// returns true, as atoi does.
bool ExternalIOLib::getConfigValueInt(void *instance, const char *name, int *value) const {
    wxString text;
    if (!value || !getConfigValueString(instance, name, &text)) return false;
    *value = std::atoi(text.ToAscii());
    return true;
}

bool ExternalIOLib::getConfigValueString(void *instance, const char *name, wxString *value) const {
    if (!ruvo_get_config_value || !value) return false;
    // One byte longer than the size given to the plug-in, which leaves index 200 for the
    // terminator.
    char buffer[201] = {};
    if (ruvo_get_config_value(instance, name, buffer, 200) != RUVO_OK) return false;
    buffer[200] = 0;  // a plug-in that filled the whole buffer still ends here
    *value = wxString::FromAscii(buffer);
    return true;
}

void ExternalIOLib::setConfigValueInt(void *instance, const char *name, int value) const {
    if (!ruvo_set_config_data) return;
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ruvo_set_config_data(instance, name, text);
}

bool ExternalIOLib::isLibName(const wxString &name) {
    // Caching works because m_path no longer changes once the constructor has run. An empty base
    // name, as from a file called ".so", matches nothing.
    if (m_baseName.empty()) m_baseName = deviceLibBaseName(m_path);
    return !m_baseName.empty() && deviceLibBaseName(name) == m_baseName;
}

// ---- ExternalIOLibs ----

ExternalIOLibs::ExternalIOLibs(const wxString &folder, int mode, wxWindow *parent) : m_folder(folder) {
    wxArrayString files;
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder)) return;
    wxString file;
    for (bool more = dir.GetFirst(&file, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&file))
        if (file.Lower().EndsWith(wxT(".so"))) files.Add(file);
    // wxDir gives no fixed order. Sorting makes the load order repeatable, and with it the order
    // of libraries that report the same name.
    files.Sort();
    for (const wxString &f : files) addLib(f, mode, parent);
}

ExternalIOLibs::~ExternalIOLibs() {
    for (ExternalIOLib *lib : m_libs) delete lib;
}

ExternalIOLib *ExternalIOLibs::addLib(const wxString &fileName, int mode, wxWindow *parent) {
    wxString path = m_folder.empty() ? fileName : joinPath(m_folder, fileName);
    ExternalIOLib *lib = new ExternalIOLib(path, mode, parent);
    if (!lib->isLoaded()) {
        delete lib;
        return nullptr;
    }
    insertSorted(lib);
    return lib;
}

void ExternalIOLibs::insertSorted(ExternalIOLib *lib) {
    // The strict comparison puts a library behind those of equal name, so the earlier one stays
    // first. The list takes ownership of lib.
    auto at = std::find_if(m_libs.begin(), m_libs.end(),
                           [lib](ExternalIOLib *other) { return other->getName().Cmp(lib->getName()) > 0; });
    m_libs.insert(at, lib);
}

void ExternalIOLibs::removeLib(ExternalIOLib *lib) {
    m_libs.erase(std::remove(m_libs.begin(), m_libs.end(), lib), m_libs.end());
    // Keeps a finished walk at the end: with three libraries and the cursor at 3, removing one
    // sets it to 2, the new end.
    if (m_cursor > m_libs.size()) m_cursor = m_libs.size();
}

ExternalIOLib *ExternalIOLibs::getLib(bool first) {
    if (m_libs.empty()) return nullptr;
    // With two libraries, a call with true gives index 0 and the next with false index 1; after
    // that the cursor rests at 2 and further calls return null.
    if (first)
        m_cursor = 0;
    else if (m_cursor < m_libs.size())
        ++m_cursor;
    return m_cursor < m_libs.size() ? m_libs[m_cursor] : nullptr;
}

bool ExternalIOLibs::hasLib(const wxString &name) {
    for (ExternalIOLib *lib : m_libs)
        if (lib->isLibName(name)) return true;
    return false;
}

ExternalIOLib *ExternalIOLibs::findUsable(const wxString &name) {
    // Capabilities are tested first, so an unusable library is skipped and a later one with the
    // same base name can still be found.
    for (ExternalIOLib *lib : m_libs)
        if (lib->getCapabilities() >= 0 && lib->isLibName(name)) return lib;
    return nullptr;
}

// ---- Discovery ----

ExternalIOLibs *deviceLibsForKind(uint32_t kind) {
    switch (kind) {
        case RUVO_DEVICE_KIND_SCANNER:
            return scannerControllerLibs;
        case RUVO_DEVICE_KIND_MOTION:
            return motionControllerLibs;
        case RUVO_DEVICE_KIND_VIDEO:
            return videoLibs;
        case RUVO_DEVICE_KIND_LASER:
            return laserControllerLibs;
        case RUVO_DEVICE_KIND_ZSHIFTER:
            return zShifterLibs;
        case RUVO_DEVICE_KIND_PROCESS:
            return processControllerLibs;
        default:
            return nullptr;
    }
}

namespace {

void createDeviceLists() {
    // Fills only the null pointers, so repeated calls keep existing lists and the libraries in
    // them.
    for (ExternalIOLibs **list : {&scannerControllerLibs, &laserControllerLibs, &motionControllerLibs, &videoLibs,
                                  &zShifterLibs, &processControllerLibs})
        if (!*list) *list = new ExternalIOLibs();
}

}  // namespace

void loadDevicePluginsFrom(const wxString &folder, wxWindow *parent) {
    createDeviceLists();
    if (!wxDir::Exists(folder)) return;
    ExternalIOLibs found(folder, 0, parent);
    while (ExternalIOLib *lib = found.at(0)) {
        // Taken out before it is filed or deleted, because the destructor of found deletes
        // whatever it still holds. This also ends the loop, since at(0) returns null once the list
        // is empty.
        found.removeLib(lib);
        if (ExternalIOLibs *list = deviceLibsForKind(lib->getDeviceKind())) {
            list->insertSorted(lib);
        } else {
            // A library of a kind the engine does not drive stays unused.
            writeLog(3, "Device plug-in %s of unknown kind %u not used",
                     static_cast<const char *>(lib->getPath().utf8_str()), lib->getDeviceKind());
            delete lib;
        }
    }
}

namespace {
// A further start of a running engine builds its canvas again: the folder's
// libraries are filed once, not once per start.
bool engineFolderLoaded = false;
}  // namespace

void loadDevicePlugins(bool load, wxWindow *parent) {
    // Runs even when load is false, so callers get empty lists rather than null pointers.
    createDeviceLists();
    if (!load || engineFolderLoaded) return;
    // Set before the folder is read, so a missing or empty folder is not tried again until
    // releaseDevicePlugins clears the flag.
    engineFolderLoaded = true;
    loadDevicePluginsFrom(joinPath(engineLibraryDir(), wxT("dadaroruvud")), parent);
}

void releaseDevicePlugins() {
    // Cleared along with the lists, so that the next loadDevicePlugins reads the folder again
    // instead of leaving the new lists empty.
    engineFolderLoaded = false;
    for (ExternalIOLibs **list : {&scannerControllerLibs, &laserControllerLibs, &motionControllerLibs, &videoLibs,
                                  &zShifterLibs, &processControllerLibs}) {
        delete *list;
        *list = nullptr;
    }
}
