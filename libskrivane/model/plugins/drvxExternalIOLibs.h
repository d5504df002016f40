// The element plug-in libraries of one folder, and the four lists the
// engine keeps: primary ("priplugins"), additional ("addplugins"),
// post-processing ("postplugins") and data-input ("inputplugins") plug-ins.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <list>

class drvxExternalIOLib;
struct engineInitData;
struct projectData;

class drvxExternalIOLibs {
  public:
    // An empty list with an empty folder name.
    drvxExternalIOLibs();
    // Loads every plain, not hidden file of folder whose name ends in ".so"
    // (case ignored) and contains none of the exclusion words. A relative
    // folder lies beside the engine library. Names are taken in sorted
    // order; ordinary plug-ins end up in reverse of it, command elements
    // behind them in it. A folder that cannot be read gives an empty list.
    drvxExternalIOLibs(const wxString &folder, int32_t listType, projectData *project, const wxArrayString &exclusions,
                       engineInitData *engine);
    // Deletes every library.
    virtual ~drvxExternalIOLibs();
    drvxExternalIOLibs(const drvxExternalIOLibs &) = delete;
    drvxExternalIOLibs &operator=(const drvxExternalIOLibs &) = delete;

    // Loads folder/fileName; a usable library joins the list (command
    // elements at the end, others at the front), else it is deleted.
    bool loadLibrary(const wxString &fileName, int32_t listType);
    // First library (first = true) or the next one; null at the end. The
    // cursor is shared by all lists: walks must not interleave.
    drvxExternalIOLib *getLib(bool first);
    // The first library whose path contains name; null when none.
    drvxExternalIOLib *findLib(const wxString &name) const;
    // The library a stored or given library name binds to; null when none.
    drvxExternalIOLib *findByName(const wxString &name) const;
    size_t count() const { return libs.size(); }
    const wxString &getFolder() const { return folder; }

    std::list<drvxExternalIOLib *> libs;

  private:
    wxString folder;
    projectData *project = nullptr;
    engineInitData *engine = nullptr;
};

extern drvxExternalIOLibs *priPluginLibs;
extern drvxExternalIOLibs *addPluginLibs;
extern drvxExternalIOLibs *postPluginLibs;
extern drvxExternalIOLibs *inputPluginLibs;

// Builds the four lists from the folders beside the engine library (or
// below baseDir when given), in the order primary, additional,
// post-processing, data input; with plug-ins switched off they are empty.
// The exclusion words are engineInitData::inhibitElements. Also connects
// the element classes to the plug-in host.
void createElementPluginLists(projectData *project, engineInitData *engine, const wxString &baseDir = wxString());
// Disconnects the host and deletes the four lists with their libraries.
void releaseElementPluginLists();
// The list of an element kind: 1 and 16 primary, 2 additional, 3
// post-processing, 5 data input; null for other kinds.
drvxExternalIOLibs *pluginListForType(int32_t elementType);
