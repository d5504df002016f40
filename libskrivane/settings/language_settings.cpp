/*
 * Converts the interface language between the code kept in the machine settings and the name a
 * user picks, and runs the dialog that asks for it. The choice holds plain text, so a pick is
 * turned back into a code by its displayed name, and the two name functions have to undo each
 * other. "Automatic" must stand at index 0 before the languages are appended, because onApply
 * reads that index as the empty code.
 */
#include "settings/language_settings.h"

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_unicode.h"
#include "settings/admin/adminServices.h"

namespace {

// The code field and the reserved bytes behind it make up one area that
// "Automatic" clears as a whole.
constexpr size_t LANGUAGE_CODE_SIZE = sizeof(machineSettings::language);
// Covers the code and the reserved bytes after it. The assert fixes where the reserved bytes
// start, while the 24 is a plain number that must follow any change of their length.
constexpr size_t LANGUAGE_AREA_SIZE = 24;
static_assert(offsetof(machineSettings, reserved1264) == offsetof(machineSettings, language) + LANGUAGE_CODE_SIZE,
              "the language area is contiguous");

const int ID_LANGUAGE_APPLY = 5102;
const int ID_LANGUAGE_CANCEL = 5101;
const int ID_LANGUAGE_OK = 5100;

const char *const ENGLISH_DEFAULT_NAME = "English (default)";
// English needs a code of its own because the empty one already means "Automatic".
const char *const ENGLISH_DEFAULT_CODE = "xxxx";

struct languageName {
    const char *code;
    const char *name;  // UTF-8
};
// Searched in both directions, so codes and names must each be unique. The Czech name is cut in
// two because a hex escape takes in the hex digits that follow, and the e would be read as part of
// \x8c.
const languageName LANGUAGE_NAMES[] = {
    {"ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 \xd1\x8f\xd0\xb7\xd1\x8b\xd0\xba"},
    {"uk",
     "\xd0\xa3\xd0\xba\xd1\x80\xd0\xb0\xd1\x97\xd0\xbd\xd1\x81\xd1\x8c\xd0\xba\xd0\xb0 "
     "\xd0\xbc\xd0\xbe\xd0\xb2\xd0\xb0"},
    {"de", "Deutsch"},
    {"it", "Italiano"},
    {"cs",
     "\xc4\x8c"
     "e\xc5\xa1ki"},
    {"zh", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"},
    {"es", "Espa\xc3\xb1ol"},
};

// A file skrivcore_de.property stands for the code de.
const char *const TRANSLATION_PREFIX = "skrivcore_";
const char *const TRANSLATION_SUFFIX = ".property";

}  // namespace

wxString getLanguageCode(const machineSettings &settings) {
    return ruvo_unicode_charToStringASCII(settings.language, static_cast<int>(LANGUAGE_CODE_SIZE));
}

void setLanguageCode(machineSettings &settings, const wxString &code) {
    // Addressed from the start of the record, since the clearing runs past the language member
    // into the reserved bytes. A non-empty code leaves those bytes as they are.
    uint8_t *area = reinterpret_cast<uint8_t *>(&settings) + offsetof(machineSettings, language);
    if (code.empty()) {
        std::memset(area, 0, LANGUAGE_AREA_SIZE);
        return;
    }
    // All 12 characters may be used; the terminator falls outside the field.
    char field[LANGUAGE_CODE_SIZE + 1];
    ruvo_unicode_stringToCharASCII(code, field, static_cast<int>(sizeof(field)));
    std::memcpy(settings.language, field, LANGUAGE_CODE_SIZE);
}

wxString languageDisplayName(const wxString &code) {
    for (const languageName &entry : LANGUAGE_NAMES)
        if (code.CmpNoCase(entry.code) == 0) return wxString::FromUTF8(entry.name);
    // A code without an entry, such as fr, is shown as it is, and languageCodeFromName gives it
    // back unchanged.
    return code;
}

wxString languageCodeFromName(const wxString &name) {
    // The table's spelling is returned: a file with the code DE is shown as Deutsch and stored as
    // de, which the case-blind comparison in fillLanguageChoiceFrom still finds.
    for (const languageName &entry : LANGUAGE_NAMES)
        if (name.CmpNoCase(wxString::FromUTF8(entry.name)) == 0) return entry.code;
    if (name.CmpNoCase(ENGLISH_DEFAULT_NAME) == 0) return ENGLISH_DEFAULT_CODE;
    return name;
}

void fillLanguageChoiceFrom(const wxString &folder, const wxString &storedCode, wxChoice *choice) {
    if (!choice) return;
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder)) return;
    std::vector<wxString> codes;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name)) {
        if (!name.StartsWith(TRANSLATION_PREFIX)) continue;
        wxString code = name;
        code.Replace(TRANSLATION_PREFIX, wxEmptyString);
        code.Replace(TRANSLATION_SUFFIX, wxEmptyString);
        codes.push_back(code);
    }
    // The directory lists its files in no useful order; sorted, the choice
    // looks the same on every machine.
    std::sort(codes.begin(), codes.end());
    for (const wxString &code : codes) {
        const int index = choice->Append(languageDisplayName(code));
        // Without a match the earlier selection stays, so a stored code whose file is gone leaves
        // "Automatic" selected in the dialog.
        if (code.CmpNoCase(storedCode) == 0) choice->SetSelection(index);
    }
    // The name goes in untranslated because languageCodeFromName compares with this very text.
    const int english = choice->Append(ENGLISH_DEFAULT_NAME);
    if (storedCode.CmpNoCase(ENGLISH_DEFAULT_CODE) == 0) choice->SetSelection(english);
}

void fillLanguageChoice(const projectData *data, wxChoice *choice) {
    const wxString stored = data ? getLanguageCode(data->machine) : wxString();
    fillLanguageChoiceFrom(joinPath(engineLibraryDir(), "translations"), stored, choice);
}

DlgLanguageSettings::DlgLanguageSettings(wxWindow *parent, projectData *data, engineInitData *init)
    : DlgBase(parent, wxID_ANY, translate("Language selection"), init, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxRESIZE_BORDER),
      data(data) {
    // Set before the children are created, which take their font from the dialog.
    if (parent) SetFont(parent->GetFont());
    auto *grid = new wxFlexGridSizer(1, 4, 4);
    grid->AddGrowableCol(0);
    grid->AddSpacer(0);
    // The request in the language the user reads now; the English words
    // beneath it only where they differ, for a user who cannot read that one.
    const wxString request = "Please set your preferred language";
    const wxString translated = translate(request);
    grid->Add(new wxStaticText(this, wxID_ANY, translated + ":"), 0, wxALL, 4);
    if (translated != request) grid->Add(new wxStaticText(this, wxID_ANY, "(" + request + ")"), 0, wxALL, 4);
    choice = new wxChoice(this, wxID_ANY);
    choice->Append(translate("Automatic"));
    choice->SetSelection(0);
    fillLanguageChoice(data, choice);
    grid->Add(choice, 0, wxALL | wxEXPAND, 4);
    grid->AddSpacer(8);
    grid->Add(new wxStaticLine(this), 0, wxALL | wxEXPAND, 4);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 8);
    addButtonSizer(this, top, wxAPPLY | wxCANCEL);
    SetSizerAndFit(top);
    Centre();

    Bind(wxEVT_BUTTON, &DlgLanguageSettings::onApply, this, ID_LANGUAGE_APPLY);
    Bind(wxEVT_BUTTON, &DlgLanguageSettings::onApply, this, ID_LANGUAGE_OK);
    Bind(wxEVT_BUTTON, &DlgLanguageSettings::onCancel, this, ID_LANGUAGE_CANCEL);
}

void DlgLanguageSettings::onApply(wxCommandEvent &) {
    if (data) {
        const int selection = choice->GetSelection();
        // Index 0 and the -1 of a missing selection both give the empty code, which clears the
        // whole area.
        setLanguageCode(data->machine, selection > 0 ? languageCodeFromName(choice->GetString(selection)) : wxString());
        saveMachineSettings(init, &data->machine);
        markProjectChanged();
    }
    close(ID_LANGUAGE_APPLY);
}

void DlgLanguageSettings::onCancel(wxCommandEvent &) { close(ID_LANGUAGE_CANCEL); }

// EndModal is valid in a modal run alone; shown without one, the dialog is hidden and not
// destroyed.
void DlgLanguageSettings::close(int code) {
    if (IsModal())
        EndModal(code);
    else
        Hide();
}
