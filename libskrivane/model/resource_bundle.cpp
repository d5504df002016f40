/*
 * Translates source texts through one process-wide catalogue that all bundle objects share.
 * loadFile picks a file with findTranslationFile and feeds it line by line to
 * parseTranslationLine, which stores lower-cased keys for translateText to look up. Loading only
 * adds or overwrites, so a change of language needs clear() first, or texts missing from the new
 * file keep their old translation. The lock is taken per line, so a thread that translates during
 * a load can meet a half-filled catalogue.
 */
#include "model/resource_bundle.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/textfile.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

ruvoResourceBundle *resourceBundle = nullptr;

namespace {

struct catalogue {
    std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual> map{101};
    // Marking threads translate while the GUI thread may reload after a
    // language change: readers share the lock, loading takes it alone.
    mutable std::shared_mutex lock;
};

catalogue &translationMap() {
    static catalogue *c = new catalogue;  // outlives every bundle and static teardown
    return *c;
}

bool fileExists(const wxString &path) { return wxFileName::FileExists(path); }

}  // namespace

// Splits at the first " = ", so "Save As = A = B" gives the key "save as" and the text "A = B".
// Trimming comes first: "Key = " loses its last space, no longer holds the separator and is
// skipped. A repeated key keeps the last text.
void parseTranslationLine(const wxString &raw) {
    wxString line = raw;
    line.Trim(true);
    if (line.length() <= 4 || line[0] == '#') return;
    line.Replace("\\n", "\n");
    const int at = line.Find(" = ");
    if (at <= 0) return;
    wxString key = line.Left(at).Lower();
    wxString text = line.Mid(at + 3);
    catalogue &c = translationMap();
    std::unique_lock<std::shared_mutex> lock(c.lock);
    c.map[key] = text;
}

// For base "app" and locale "de_AT" the order, after a file for language itself, is app_de_AT,
// app_de, the first app_de_* the folder lists, then plain app. A language without a file thus
// falls back to the system's, while "xxxx" selects no file at all.
wxString findTranslationFile(const wxString &base, const wxString &language, const wxString &systemLocale) {
    if (language.CmpNoCase("xxxx") == 0) return wxString();
    if (!language.empty()) {
        wxString path = base + "_" + language + ".property";
        if (fileExists(path)) return path;
    }
    wxString code = systemLocale;
    if (!code.empty()) {
        wxString path = base + "_" + code + ".property";
        if (fileExists(path)) return path;
        code = code.BeforeFirst('_');
        path = base + "_" + code + ".property";
        if (fileExists(path)) return path;
    }
    wxFileName split(base);
    wxString folder = split.GetPath();
    if (folder.empty()) folder = ".";
    wxDir dir(folder);
    if (dir.IsOpened() && !code.empty()) {
        wxString name;
        if (dir.GetFirst(&name, split.GetFullName() + "_" + code + "_*.property",
                         wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN))
            return folder + wxFileName::GetPathSeparator() + name;
    }
    wxString path = base + ".property";
    return fileExists(path) ? path : wxString();
}

// A virtual call in a constructor stays in this class, so a derived class's override of loadFile
// is not used here.
ruvoResourceBundle::ruvoResourceBundle(const wxString &base, const wxString &language) {
    if (!base.empty()) loadFile(base, language);
}

void ruvoResourceBundle::loadFile(const wxString &base, const wxString &language) {
    wxString system;
    const int lang = wxLocale::GetSystemLanguage();
    if (lang != wxLANGUAGE_UNKNOWN && lang != wxLANGUAGE_DEFAULT) system = wxLocale::GetLanguageCanonicalName(lang);
    const wxString path = findTranslationFile(base, language, system);
    if (path.empty()) return;
    wxTextFile file;
    wxLogNull quiet;
    if (!file.Open(path, wxConvAuto())) return;
    for (size_t i = 0; i < file.GetLineCount(); ++i) parseTranslationLine(file.GetLine(i));
}

void ruvoResourceBundle::clear() {
    catalogue &c = translationMap();
    std::unique_lock<std::shared_mutex> lock(c.lock);
    c.map.clear();
}

wxString ruvoResourceBundle::translateText(const wxString &text) const {
    if (text.empty()) return text;
    catalogue &c = translationMap();
    std::shared_lock<std::shared_mutex> lock(c.lock);
    auto it = c.map.find(text.Lower());
    if (it == c.map.end() || it->second.empty()) return text;
    // The result is copied out before the lock is released, so a later clear() does not affect it.
    return it->second;
}

wxString translate(const wxString &text) { return resourceBundle ? resourceBundle->translateText(text) : text; }
