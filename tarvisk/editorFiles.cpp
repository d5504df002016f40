#include "editorFiles.h"

#include <stdlib.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <string>
#include <vector>

namespace tarvisk {

wxString editorProgramDir() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return wxGetCwd();
    buffer[n] = '\0';
    return wxFileName(wxString::FromUTF8(buffer)).GetPath();
}

wxString editorDataPath(const wxString &relative) {
    const wxString dir = editorProgramDir();
    const wxString sep = wxFileName::GetPathSeparator();
    for (const wxString &candidate : {dir + sep + relative, dir + sep + ".." + sep + "lib" + sep + relative}) {
        if (wxFileName::FileExists(candidate) || wxFileName::DirExists(candidate)) return candidate;
        // Translation bases name a family of files, not one file.
        const wxFileName base(candidate);
        if (wxFileName::DirExists(base.GetPath())) {
            wxString found = wxFindFirstFile(candidate + "_*", wxFILE);
            if (!found.empty()) return candidate;
        }
    }
    return relative;
}

wxString createTemporaryTablePath() {
    const std::string tmpl = std::string(wxFileName::GetTempDir().utf8_str()) + "/tarvisk-XXXXXX.skc";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) return wxString();
    close(fd);
    return wxString::FromUTF8(name.data());
}

}  // namespace tarvisk
