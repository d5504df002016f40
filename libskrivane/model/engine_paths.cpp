#include "model/engine_paths.h"

#include <dlfcn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {
void anchor() {}
}  // namespace

wxString engineLibraryDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) == 0 || !info.dli_fname) return wxString();
    wxFileName lib(wxString::FromUTF8(info.dli_fname));
    lib.MakeAbsolute();
    return lib.GetPath();
}

wxString userConfigDir() { return wxStandardPaths::Get().GetUserConfigDir(); }

wxString joinPath(const wxString &dir, const wxString &name) {
    if (dir.empty()) return name;
    if (dir.EndsWith(wxFileName::GetPathSeparator())) return dir + name;
    return dir + wxFileName::GetPathSeparator() + name;
}
