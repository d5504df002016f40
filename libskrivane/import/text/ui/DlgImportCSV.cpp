/*
 * Edits the CSV and XYZ settings for both directions, with importMode deciding which controls
 * exist. Controls of the other direction stay null, and OnButton tests those pointers before it
 * touches the matching option. The results live in the shared importOptions(), which is why
 * askCSV, the import entry registered by the static hook, returns nothing. List positions are the
 * link between display and stored value, so the order of the lists must match what OnButton makes
 * of an index.
 */
#include "import/text/ui/DlgImportCSV.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "import/importTypes.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

const int ID_SCALE = wxID_HIGHEST + 1;
// In the same order as the names in the constructor, since a list index is used directly as an
// index here.
const char separators[] = {'\t', ',', ';', ':', ' '};

}  // namespace

DlgImportCSV::DlgImportCSV(wxWindow *owner, const wxString &title, bool importMode, bool xyz, engineInitData *engine)
    : DlgImportBase(owner, title, engine) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const importOptionsRecord &o = importOptions();
    grid->Add(new wxStaticText(panel, wxID_ANY, translate(importMode ? "Input Format" : "Output Format")),
              wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    formatList = new wxChoice(panel, wxID_ANY);
    const char *formats[] = {"X, Y and Parameters", "X, Y, Z and Parameters",
                             "XY Pointcloud",       "XYZ Pointcloud",
                             "XY Geometry",         "XYZ Geometry"};
    // Exports offer just the first two formats. The position in this array is what OnButton stores
    // as csvFormat, so new entries belong at the end.
    for (int i = 0; i < (importMode ? 6 : 2); ++i) formatList->Append(translate(formats[i]));
    formatList->SetSelection(0);
    grid->Add(formatList, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);

    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Column Separator")), wxGBPosition(1, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    separatorList = new wxChoice(panel, wxID_ANY);
    const char *names[] = {"Tabulator", "Comma (,)", "Semicolon (;)", "Colon (:)", "Space ( )"};
    for (const char *n : names) separatorList->Append(translate(n));
    // A stored ';' selects index 2. A stored character that is not in the table selects nothing
    // here, and OnButton then falls back to ';'.
    for (int i = 0; i < 5; ++i)
        if (separators[i] == o.csvSeparator) separatorList->SetSelection(i);
    grid->Add(separatorList, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);

    swapBox = new wxCheckBox(panel, wxID_ANY, translate("Swap X and Y"));
    swapBox->SetValue(o.csvSwapXY);
    grid->Add(swapBox, wxGBPosition(2, 0), wxGBSpan(1, 2));
    if (importMode) {
        customDotBox = new wxCheckBox(panel, wxID_ANY, translate("Use custom dot style"));
        customDotBox->SetValue(o.csvCustomDot);
        grid->Add(customDotBox, wxGBPosition(3, 0), wxGBSpan(1, 2));
        grid->Add(new wxStaticText(panel, wxID_ANY, translate("Import Scale Factor")), wxGBPosition(4, 0),
                  wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        scaleField = new ruvoFloatCtrl(panel, ID_SCALE, 1.0, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        grid->Add(scaleField, wxGBPosition(4, 1), wxDefaultSpan, wxEXPAND);
        // Passing 0 instead of a real id makes OnButton store the scale and return before it reads
        // the other controls or closes the dialog.
        scaleField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) { onFocusLost(e, 0); });
        // Must follow the general selections above in order to override them: XYZ files start with
        // "XYZ Geometry" (5) and a space (4), whatever separator was remembered.
        if (xyz) {
            formatList->SetSelection(5);
            separatorList->SetSelection(4);
        }
    } else {
        headerBox = new wxCheckBox(panel, wxID_ANY, translate("Extended header"));
        headerBox->SetValue(o.csvExtendedHeader);
        grid->Add(headerBox, wxGBPosition(3, 0), wxGBSpan(1, 2));
    }
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    // An export overwrites the chosen file: it can still be called off here.
    if (!importMode) offerCancel();
    addButtonSizer(this, top, importMode ? wxOK : wxOK | wxCANCEL);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    bindButtons();
}

void DlgImportCSV::OnButton(int id) {
    importOptionsRecord &o = importOptions();
    // Stored on every call, not just on OK, so the scale takes effect as soon as its field is
    // left.
    if (scaleField) o.csvScale = scaleField->GetValue(0.001, 5000);
    if (id != wxID_OK) return;
    const int sep = separatorList->GetSelection();
    // Index 2 and "no selection" (-1) both end in ';', so the table is never read out of bounds.
    o.csvSeparator = sep == 0 || sep == 1 || sep == 3 || sep == 4 ? separators[sep] : ';';
    const int format = formatList->GetSelection();
    o.csvFormat = format >= 1 && format <= 5 ? format : 0;
    if (customDotBox) o.csvCustomDot = customDotBox->GetValue();
    o.csvSwapXY = swapBox->GetValue();
    if (headerBox) o.csvExtendedHeader = headerBox->GetValue();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

namespace {

void askCSV(wxWindow *owner, bool xyz, engineInitData *engine) {
    DlgImportCSV dialog(owner, translate("CSV Import Parameters"), true, xyz, engine);
    dialog.ShowModal();
}

struct csvDialogHook {
    csvDialogHook() { importDialogs().csvImport = &askCSV; }
} registerCSVDialog;

}  // namespace
