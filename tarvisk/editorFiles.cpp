#include "editorFiles.h"

#include <stdlib.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "ruvo_error.h"
#include "ruvo_util.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarvisk {

namespace {

// The loader finds a file short when it ends before the table its format
// needs. That file is a cut table only when it looks like the beginning of
// one: the binary formats' tables are never plain text, and the one text
// format the loader reads so (".scor") begins with its heading. Anything
// else, a note or a list that happens to carry a table's extension, is no
// correction table at all.
bool looksLikeACutTable(const wxString &path) {
    FILE *file = ruvo_util_open_regular_file(path.utf8_str());
    if (!file) return true;
    char head[4096];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static const char kTextTableHeading[] = "[LMCorrectData]";
    if (n >= sizeof kTextTableHeading - 1 && std::memcmp(head, kTextTableHeading, sizeof kTextTableHeading - 1) == 0)
        return true;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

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

wxString correctionLoadFailure(const wxString &path, int code) {
    if (!wxFileName::FileExists(path)) return "The file does not exist.";
    if (wxFileName::GetSize(path) == 0) return "The file is empty.";
    switch (code) {
        case RUVO_ERROR_OPEN_FILE:
            return "The file cannot be opened for reading.";
        case RUVO_ERROR_READ_FILE:
        case RUVO_ERROR_NO_MORE_DATA:
            if (!looksLikeACutTable(path)) return "The file is not a correction table of a known format.";
            return "The file is truncated: it ends before its correction table is complete.";
        case RUVO_ERROR_UNKNOWN_FORMAT:
        case RUVO_ERROR_NO_CORRECTION_TABLE:
        case RUVO_ERROR_NO_RESOURCES:
            return "The file is not a correction table of a known format.";
        case RUVO_ERROR_OUT_OF_RANGE:
            return "The file holds values that are not finite numbers or lie outside the range of a correction "
                   "table.";
        case RUVO_ERROR_NO_MEMORY:
            return "There is not enough memory to read the file.";
        default:
            return wxString::Format("The loader answered with code %d.", code);
    }
}

}  // namespace tarvisk
