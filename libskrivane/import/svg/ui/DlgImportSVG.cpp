/*
 * Lets the user edit the SVG and XPS import parameters in a modal window that works straight on
 * the shared import options record. The constructor fills the controls from the record, and
 * OnButton writes them back: all six on OK, or a single number field under that field's own id. A
 * static object puts askSVG into the dialog hooks at start-up, so a caller opens the window
 * through a function pointer and then finds the choices in the record.
 */
#include "import/svg/ui/DlgImportSVG.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "import/importTypes.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {
// Counted from wxID_HIGHEST so that neither id can equal a stock one such as wxID_OK, which
// OnButton tests in the same chain.
const int ID_SCALE = wxID_HIGHEST + 1;
const int ID_RESOLUTION = wxID_HIGHEST + 2;
}  // namespace

DlgImportSVG::DlgImportSVG(wxWindow *owner, const wxString &title, engineInitData *engine)
    : DlgImportBase(owner, title, engine) {
    const importOptionsRecord &o = importOptions();
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    auto label = [&](const wxString &text, int row, int col) {
        grid->Add(new wxStaticText(panel, wxID_ANY, text), wxGBPosition(row, col), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
    };
    label(translate("Import Scale Factor"), 0, 0);
    scaleField =
        new ruvoFloatCtrl(panel, ID_SCALE, o.svgScale, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(scaleField, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    label(translate("Curve Resolution"), 1, 0);
    // The record holds a hundredth of what the field shows: a stored 0.5 appears as 50 segments
    // per 100 mm, and OnButton divides by 100 again. Both places must change together.
    resolutionField = new ruvoFloatCtrl(panel, ID_RESOLUTION, o.svgResolution * 100.0, -1, wxDefaultPosition,
                                        wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(resolutionField, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    label(translate("segments/100 mm"), 1, 2);
    label(translate("Max Segments"), 2, 0);
    maxSegmentsField = new ruvoSpinCtrl(panel, wxID_ANY, o.svgMaxSegments, 10, 1000);
    grid->Add(maxSegmentsField, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    separateBox = new wxCheckBox(panel, wxID_ANY, translate("Separate elements by colour"));
    separateBox->SetValue(o.svgSeparateByColour);
    grid->Add(separateBox, wxGBPosition(3, 0), wxGBSpan(1, 3));
    hierarchyBox = new wxCheckBox(panel, wxID_ANY, translate("Hierarchy to grouped elements"));
    hierarchyBox->SetValue(o.svgHierarchy);
    grid->Add(hierarchyBox, wxGBPosition(4, 0), wxGBSpan(1, 3));
    label(translate("Error correction") + ":", 5, 0);
    polygonBox = new wxCheckBox(panel, wxID_ANY, translate("Force path to polygon"));
    polygonBox->SetValue(o.svgForcePolygon);
    grid->Add(polygonBox, wxGBPosition(5, 1), wxGBSpan(1, 2));
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, top, wxOK);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    bindButtons();
    // Focus events do not travel up to the parent window, so each field needs its own binding,
    // which also supplies the id.
    scaleField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) { onFocusLost(e, ID_SCALE); });
    resolutionField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) { onFocusLost(e, ID_RESOLUTION); });
    Raise();
}

// A value stored under a field's own id stays in the record even if the window is then closed
// without OK, since no earlier state is kept to return to.
void DlgImportSVG::OnButton(int id) {
    importOptionsRecord &o = importOptions();
    if (id == wxID_OK) {
        o.svgScale = scaleField->GetValue(0.0001, 250);
        // The numbers passed are in the field's unit: 3 and 1000 correspond to 0.03 and 10 in the
        // record.
        o.svgResolution = resolutionField->GetValue(3, 1000) / 100.0;
        o.svgMaxSegments = maxSegmentsField->GetValue();
        o.svgSeparateByColour = separateBox->GetValue();
        o.svgHierarchy = hierarchyBox->GetValue();
        o.svgForcePolygon = polygonBox->GetValue();
        // EndModal is valid only while ShowModal runs; a window shown modelessly is hidden and
        // stays alive.
        if (IsModal())
            EndModal(wxID_OK);
        else
            Hide();
    } else if (id == ID_SCALE) {
        o.svgScale = scaleField->GetValue(0.0001, 250);
    } else if (id == ID_RESOLUTION) {
        o.svgResolution = resolutionField->GetValue(3, 1000) / 100.0;
    }
}

namespace {

// The answer of ShowModal is not needed, because OnButton has already updated the record.
void askSVG(wxWindow *owner, bool xps, engineInitData *engine) {
    DlgImportSVG dialog(owner, xps ? translate("XPS Import Parameters") : translate("SVG/XPS Import Parameters"),
                        engine);
    dialog.ShowModal();
}

// The constructor runs during static initialisation, so importDialogs() has to work before main
// begins.
struct svgDialogHook {
    svgDialogHook() { importDialogs().svgImport = &askSVG; }
} registerSVGDialog;

}  // namespace
