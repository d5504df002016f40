/*
 * Holds one settings record in memory and copies it byte for byte from and to its file.
 */
#include "corrUiSettings.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <cstdio>
#include <cstring>

#include "model/files/safeFile.h"
#include "ruvo_util.h"

namespace tarvisk {

corrUiSettings &uiSettings() {
    static corrUiSettings record;
    return record;
}

wxString corrUiSettingsPath() {
    wxString dir = wxFileName::GetHomeDir();
    if (wxTheApp) dir = wxStandardPaths::Get().GetUserConfigDir();
    return dir + wxFileName::GetPathSeparator() + ".corrui";
}

size_t readCorrUiSettings(corrUiSettings &record, const wxString &path) {
    // A FIFO or a device would make the start wait for ever: regular files only.
    FILE *file = ruvo_util_open_regular_file(path.utf8_str());
    if (!file) return 0;
    // A buffer of its own lets a short file replace just the leading bytes: 44 bytes bring
    // everything up to windowHeight, while measuredGridValid and the fields after it keep their
    // values.
    unsigned char image[CORR_UI_SETTINGS_SIZE];
    const size_t got = std::fread(image, 1, sizeof image, file);
    std::fclose(file);
    std::memcpy(&record, image, got);
    return got;
}

int writeCorrUiSettings(const corrUiSettings &record, const wxString &path) {
    return replaceFileContents(path, &record, sizeof record, 0600);
}

}  // namespace tarvisk
