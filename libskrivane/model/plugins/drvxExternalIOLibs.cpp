/*
 * Scans four plug-in folders for shared libraries, keeps the usable ones in one list per kind of
 * element, and finds the library that a name or element type belongs to. createElementPluginLists
 * first releases any old lists, then fills the four globals and connects the host binding last.
 * Releasing runs the other way round, with the host disconnected before the libraries are deleted.
 * A list owns its library objects, so pointers obtained from it end with it.
 */
#include "model/plugins/drvxExternalIOLibs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/debug_log.h"
#include "model/elements/entityTypes.h"
#include "model/engine_paths.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/pluginHostBinding.h"
#include "model/engine_init_data.h"

drvxExternalIOLibs *priPluginLibs = nullptr;
drvxExternalIOLibs *addPluginLibs = nullptr;
drvxExternalIOLibs *postPluginLibs = nullptr;
drvxExternalIOLibs *inputPluginLibs = nullptr;

namespace {

// The cursor of getLib, one for all lists.
std::list<drvxExternalIOLib *>::iterator libCursor;
// The list that libCursor points into. A continuing getLib call on another list returns null
// instead of moving a foreign iterator.
const std::list<drvxExternalIOLib *> *cursorList = nullptr;

bool endsWithSo(const std::string &name) {
    if (name.size() < 3) return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && (tail[2] == 'o' || tail[2] == 'O');
}

// Names that differ only in case are ordered by their bytes, so "A.so" comes before "a.so".
// Without this tie-break the two would count as equal and std::sort could leave them in either
// order.
bool lessNoCase(const std::string &a, const std::string &b) {
    const int c = wxString::FromUTF8(a.c_str()).CmpNoCase(wxString::FromUTF8(b.c_str()));
    return c != 0 ? c < 0 : a < b;
}

}  // namespace

drvxExternalIOLibs::drvxExternalIOLibs() = default;

drvxExternalIOLibs::drvxExternalIOLibs(const wxString &folderName, int32_t listType, projectData *projectPtr,
                                       const wxArrayString &exclusions, engineInitData *engineData)
    : folder(folderName), project(projectPtr), engine(engineData) {
    // Plug-in folders sit beside the engine, never below the working directory.
    if (!folder.empty() && !folder.StartsWith("/")) folder = joinPath(engineLibraryDir(), folder);
    const std::string dirPath(folder.utf8_str());
    DIR *dir = opendir(dirPath.c_str());
    if (!dir) {
        writeLog(3, "Element plug-in folder %s not found", dirPath.c_str());
        return;
    }
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        const std::string name(entry->d_name);
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file is accepted, while folders and
        // dangling links are skipped.
        if (stat((dirPath + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    // The directory's own order differs between file systems; sorted names
    // give every machine the same list and the same tool ids.
    std::sort(names.begin(), names.end(), lessNoCase);
    for (const std::string &name : names) {
        const wxString fileName = wxString::FromUTF8(name.c_str());
        bool excluded = false;
        for (const wxString &word : exclusions)
            if (!word.empty() && fileName.Contains(word)) excluded = true;
        if (excluded || !endsWithSo(name)) continue;
        loadLibrary(fileName, listType);
    }
}

drvxExternalIOLibs::~drvxExternalIOLibs() {
    // The cursor would otherwise keep pointing into a destroyed list, and a later list created at
    // the same address would be taken for it.
    if (cursorList == &libs) cursorList = nullptr;
    for (drvxExternalIOLib *lib : libs) delete lib;
    libs.clear();
}

bool drvxExternalIOLibs::loadLibrary(const wxString &fileName, int32_t listType) {
    drvxExternalIOLib *lib = new drvxExternalIOLib(joinPath(folder, fileName), listType, project, engine);
    if (!lib->isLoaded()) {
        delete lib;
        return false;
    }
    // With a.so and c.so ordinary and b.so a command element, loading in sorted order gives a,
    // then a b, then c a b. Lookups return the first match, so this order also decides which of
    // two matching libraries wins.
    if (lib->isCommandElement())
        libs.push_back(lib);
    else
        libs.push_front(lib);
    writeLog(3, "Element plug-in %s loaded", static_cast<const char *>(lib->getPath().utf8_str()));
    return true;
}

drvxExternalIOLib *drvxExternalIOLibs::getLib(bool first) {
    if (first) {
        cursorList = &libs;
        libCursor = libs.begin();
    } else {
        // Once the end is reached the cursor stays there, so further calls keep returning null and
        // never step past the end.
        if (cursorList != &libs || libCursor == libs.end()) return nullptr;
        ++libCursor;
    }
    return cursorList == &libs && libCursor != libs.end() ? *libCursor : nullptr;
}

drvxExternalIOLib *drvxExternalIOLibs::findLib(const wxString &name) const {
    for (drvxExternalIOLib *lib : libs)
        if (lib->getPath().Contains(name)) return lib;
    return nullptr;
}

drvxExternalIOLib *drvxExternalIOLibs::findByName(const wxString &name) const {
    // A load binds every element by name: the name is compared in place,
    // not copied and cut for each library of the list.
    const auto wide = name.wc_str();  // a pointer into name, or a buffer of its own
    const size_t length = name.length();
    for (drvxExternalIOLib *lib : libs)
        if (lib->matchesBaseName(wide, length)) return lib;
    return nullptr;
}

void createElementPluginLists(projectData *project, engineInitData *engine, const wxString &baseDir) {
    // Makes a repeated call possible: the old libraries are deleted before their folders are
    // loaded again. On the first call the pointers are null and deleting them does nothing.
    releaseElementPluginLists();
    const wxString base = baseDir.empty() ? engineLibraryDir() : baseDir;
    const wxArrayString none;
    const wxArrayString &exclusions = engine ? engine->inhibitElements : none;
    struct pluginFolder {
        drvxExternalIOLibs **list;
        const char *folder;
        int32_t type;
    };
    const pluginFolder folders[] = {{&priPluginLibs, "priplugins", PLUGIN_LIST_PRIMARY},
                                  {&addPluginLibs, "addplugins", PLUGIN_LIST_ADDITIONAL},
                                  {&postPluginLibs, "postplugins", PLUGIN_LIST_POSTPROC},
                                  {&inputPluginLibs, "inputplugins", PLUGIN_LIST_INPUT}};
    for (const pluginFolder &f : folders) {
        // With plug-ins switched off the globals still point to real, empty lists, so a lookup
        // finds nothing but needs no null check for this case.
        if (engine && engine->noPlugins)
            *f.list = new drvxExternalIOLibs();
        else
            *f.list = new drvxExternalIOLibs(joinPath(base, f.folder), f.type, project, exclusions, engine);
    }
    connectPluginHost();
}

void releaseElementPluginLists() {
    // Must come before the deletes, because the host functions reach libraries through the
    // elements bound to them.
    disconnectPluginHost();
    for (drvxExternalIOLibs **list : {&priPluginLibs, &addPluginLibs, &postPluginLibs, &inputPluginLibs}) {
        delete *list;
        *list = nullptr;
    }
}

// The result is also null while the lists have not been created or after they were released.
drvxExternalIOLibs *pluginListForType(int32_t elementType) {
    switch (elementType) {
        case ENTITY_TYPE_PRIMARY:
        case ENTITY_TYPE_SLICE:
            return priPluginLibs;
        case ENTITY_TYPE_ADDITIONAL:
            return addPluginLibs;
        case ENTITY_TYPE_POSTPROC:
            return postPluginLibs;
        case ENTITY_TYPE_INPUT:
            return inputPluginLibs;
        default:
            return nullptr;
    }
}
