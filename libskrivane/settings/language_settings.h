// The user-interface language: its code in the machine settings, the names
// shown for the codes, the choice of the languages found beside the engine,
// and the dialog that asks for the language on a first start.
#pragma once

#include "dialogs/DlgBase.h"
#include <wx/string.h>

class wxChoice;
struct engineInitData;
struct machineSettings;
struct projectData;

// The stored code (at most 12 ASCII characters); empty means "Automatic".
wxString getLanguageCode(const machineSettings &settings);
// Stores code as ASCII, cut to 12 characters; an empty code clears the whole
// 24-byte language area.
void setLanguageCode(machineSettings &settings, const wxString &code);

// The display name of a code, or the code itself when it has none.
wxString languageDisplayName(const wxString &code);
// The code of a display name ("English (default)" gives "xxxx"), or the text
// itself when it is no known name.
wxString languageCodeFromName(const wxString &name);

// Appends the languages of the "translations" folder beside the engine and
// "English (default)" to a choice that holds "Automatic" at index 0, and
// selects the language stored in the project's machine settings.
void fillLanguageChoice(const projectData *data, wxChoice *choice);
// The same for a given folder and stored code. Nothing at all is appended
// when the folder cannot be opened.
void fillLanguageChoiceFrom(const wxString &folder, const wxString &storedCode, wxChoice *choice);

// Asks for the language; Apply stores it in the project's machine settings,
// saves them and marks the project changed; Cancel changes nothing.
class DlgLanguageSettings : public DlgBase {
  public:
    DlgLanguageSettings(wxWindow *parent, projectData *data, engineInitData *init);
    ~DlgLanguageSettings() override = default;

    wxChoice *getChoice() const { return choice; }

  private:
    void onApply(wxCommandEvent &event);
    void onCancel(wxCommandEvent &event);
    void close(int code);

    projectData *data;
    wxChoice *choice = nullptr;
};
