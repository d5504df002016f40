/*
 * Fills the global branding values from a text file whose lines count by position, and refills the
 * shared resource bundle; the start-up creates that bundle between the two calls.
 */
#include "shell/startup/branding.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/textfile.h>

#include "model/engine_paths.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"

wxString oemAppName;
wxString oemWebSite;
wxString oemAboutIcon;
wxString oemWindowIcon;
wxString oemNotice;
wxColour oemColour;

void loadOemBranding(const engineInitData *init) {
    const wxString path =
        init && !init->oemFilePath.empty() ? init->oemFilePath : joinPath(engineLibraryDir(), "skrv.oem");
    // Keeps wxWidgets from logging a failed open or decoding while this object lives.
    wxLogNull quiet;
    wxTextFile file;
    if (!wxFileName::FileExists(path) || !file.Open(path, wxConvAuto())) return;
    wxString *texts[] = {&oemAppName, &oemWebSite, &oemAboutIcon, &oemWindowIcon, &oemNotice};
    const size_t lines = file.GetLineCount();
    // A short file leaves the remaining texts as they were, but an empty line overwrites its text
    // with an empty one.
    for (size_t i = 0; i < 5 && i < lines; ++i) *texts[i] = file.GetLine(i);
    if (lines > 5) {
        const wxString colour = file.GetLine(5);
        unsigned long value = 0;
        // The whole line must parse as hex: "FF8000" gives 255, 128, 0, while "#FF8000" fails and
        // leaves the colour unchanged.
        if (!colour.empty() && colour.ToULong(&value, 16))
            oemColour.Set((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
}

void loadTranslations(const wxString &language) {
    if (!resourceBundle) return;
    const wxString dir = joinPath(engineLibraryDir(), "translations");
    resourceBundle->clear();
    for (const char *base : {"skrivcore", "common", "custom"}) resourceBundle->loadFile(joinPath(dir, base), language);
}
