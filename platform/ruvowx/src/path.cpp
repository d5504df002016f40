#include "ruvo_path.h"

void ruvo_path_split(const wxString &pathIn, wxString &folder, wxString &name, const wxString &defaultExtIn) {
    // Copies: the outputs may be the inputs themselves.
    const wxString path = pathIn, defaultExt = defaultExtIn;
    const size_t slash = path.rfind('/');
    if (slash == wxString::npos) {
        folder.clear();
        name = path;
    } else {
        name = path.substr(slash + 1);
        size_t end = slash;
        while (end > 0 && path[end - 1] == '/') --end;  // "a//b" is "a" and "b"
        folder = end == 0 ? wxString("/") : path.substr(0, end);
    }
    if (name.empty() || defaultExt.empty()) return;
    // A dot followed by something is an extension; a leading dot counts too,
    // so that the engine's own dot files (".skrvdefault") stay as named.
    const size_t dot = name.rfind('.');
    if (dot != wxString::npos && dot + 1 < name.length()) return;
    const wxString ext = defaultExt[0] == '.' ? defaultExt.substr(1) : defaultExt;
    if (dot == wxString::npos) name += '.';
    name += ext;
}
