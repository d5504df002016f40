// The one translation catalogue: English source texts (compared in lower
// case) mapped to the texts of the chosen language, filled from ".property"
// files named <base>_<language>.property.
#pragma once

#include <wx/object.h>
#include <wx/string.h>

class ruvoResourceBundle : public wxObject {
  public:
    // Loads base for language at once when base is not empty.
    explicit ruvoResourceBundle(const wxString &base = wxString(), const wxString &language = wxString());
    ~ruvoResourceBundle() override = default;

    // Finds one file for base and language and adds its lines to the catalogue.
    virtual void loadFile(const wxString &base, const wxString &language);
    // Removes every entry of the catalogue.
    virtual void clear();
    // The translation of text, or text itself when none (or an empty one) is stored.
    virtual wxString translateText(const wxString &text) const;
};

// The engine's bundle: created by the start-up, deleted at exit; null otherwise.
extern ruvoResourceBundle *resourceBundle;

// translateText through resourceBundle, or text unchanged without one.
wxString translate(const wxString &text);

// Adds one file line ("key = text") to the shared catalogue.
void parseTranslationLine(const wxString &line);

// The file loadFile takes for base and language when the system's locale has
// the canonical name systemLocale (e.g. "de_AT"); empty when there is none.
wxString findTranslationFile(const wxString &base, const wxString &language, const wxString &systemLocale);
