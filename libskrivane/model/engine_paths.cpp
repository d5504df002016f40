#include "model/engine_paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <string>

namespace {

void anchor() {}

// The engine's folder, taken while the library is being loaded: the path
// the loader recorded may be relative to the working directory of that
// moment, which a host may change later.
std::string findEngineDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) == 0 || !info.dli_fname) return std::string();
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return std::string();
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

const std::string engineDirAtLoad = findEngineDir();

// Set by takeEngineDirFromProgram; a function-local static, so that the
// order in which the library's initialisers run cannot lose it.
std::string &programDir() {
    static std::string dir;
    return dir;
}

}  // namespace

wxString engineLibraryDir() {
    const std::string &dir = programDir().empty() ? engineDirAtLoad : programDir();
    return wxString::FromUTF8(dir.c_str());
}

void takeEngineDirFromProgram() {
    char resolved[PATH_MAX];
    if (!realpath("/proc/self/exe", resolved)) return;
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) programDir() = path.substr(0, slash == 0 ? 1 : slash);
}

// A host without a wxWidgets application (a C program, a test) has no app
// traits to hand out the standard paths, and asking for them asserts. Such a
// host gets what the default layout names: the home folder.
wxString userConfigDir() {
    if (wxAppTraits *traits = wxApp::GetTraitsIfExists()) return traits->GetStandardPaths().GetUserConfigDir();
    return wxFileName::GetHomeDir();
}

wxString joinPath(const wxString &dir, const wxString &name) {
    if (dir.empty()) return name;
    if (dir.EndsWith(wxFileName::GetPathSeparator())) return dir + name;
    return dir + wxFileName::GetPathSeparator() + name;
}
