/*
 * Asks for the unit, layer range and reduction angle of a CLI import and hands them back to the
 * importer. A static hook puts askCLI into importDialogs(); askCLI runs the dialog modally and
 * copies unit and layers out of its public members, while the angle goes straight into the shared
 * importOptions(). Button presses, Enter, spin steps and loss of focus all end in OnButton, which
 * tells them apart by control id.
 */
#include "import/text/ui/DlgImportCLI.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "import/importTypes.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

enum { ID_UNIT = wxID_HIGHEST + 1, ID_START, ID_END, ID_ANGLE };

// The unit as every way of entering it reads it: a unit of 0 would collapse the file.
constexpr double CLI_UNIT_MIN = 0.0001, CLI_UNIT_MAX = 100;
constexpr double CLI_ANGLE_MAX = 44.9999;

}  // namespace

DlgImportCLI::DlgImportCLI(wxWindow *owner, double fileUnit, int layerCount, engineInitData *engine)
    : DlgImportBase(owner, translate("CLI Import"), engine), unit(fileUnit), startLayer(1), endLayer(layerCount) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    auto label = [&](const char *text, int row) {
        grid->Add(new wxStaticText(panel, wxID_ANY, translate(text) + ":"), wxGBPosition(row, 0), wxDefaultSpan,
                  wxALIGN_CENTER_VERTICAL);
    };
    // Keeps the spin range from being inverted: a layerCount of 0 gives both spins the range 1 to
    // 1.
    const int layers = std::max(1, layerCount);
    label("CLI Unit", 0);
    unitField = new ruvoFloatCtrl(panel, ID_UNIT, fileUnit, 4, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(unitField, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    label("Start Layer", 1);
    startSpin = new ruvoSpinCtrl(panel, ID_START, 1, 1, layers, wxDefaultPosition, wxSize(50, -1),
                                 wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    grid->Add(startSpin, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    label("End Layer", 2);
    endSpin = new ruvoSpinCtrl(panel, ID_END, layers, 1, layers, wxDefaultPosition, wxSize(50, -1),
                               wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    grid->Add(endSpin, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    label("Reduction Angle Threshold", 3);
    angleField = new ruvoFloatCtrl(panel, ID_ANGLE, importOptions().cliReductionAngle, 4, wxDefaultPosition,
                                   wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(angleField, wxGBPosition(3, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("deg")), wxGBPosition(3, 2), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, top, wxOK);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    bindButtons();
    // Spin steps take the same path as buttons, so the start and end checks in OnButton run at
    // each step.
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { OnButton(e.GetId()); });
    for (wxWindow *w : {static_cast<wxWindow *>(unitField), static_cast<wxWindow *>(startSpin),
                        static_cast<wxWindow *>(endSpin), static_cast<wxWindow *>(angleField)}) {
        // The id is captured by value because w ends with the loop pass; leaving a field then
        // applies just that field's case.
        const int id = w->GetId();
        w->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent &e) { onFocusLost(e, id); });
    }
}

void DlgImportCLI::OnButton(int id) {
    switch (id) {
        case wxID_OK:
            // OK reads the fields again instead of relying on earlier focus events, so a value
            // still being typed is taken too.
            unit = unitField->GetValue(CLI_UNIT_MIN, CLI_UNIT_MAX);
            startLayer = startSpin->GetValue();
            endLayer = endSpin->GetValue();
            importOptions().cliReductionAngle = angleField->GetValue(0.0001, CLI_ANGLE_MAX);
            if (IsModal())
                EndModal(wxID_OK);
            else
                Hide();
            break;
        case ID_UNIT:
            unit = unitField->GetValue(CLI_UNIT_MIN, CLI_UNIT_MAX);
            break;
        case ID_ANGLE:
            importOptions().cliReductionAngle = angleField->GetValue(0, CLI_ANGLE_MAX);
            break;
        case ID_START:
            // The spin that was changed gives way to the other one: with the end at 5, a start of
            // 8 goes back to 5. In ID_END it is the end that moves, so with the start at 3 an end
            // of 2 becomes 3. Equal values stay and select a single layer.
            if (startSpin->GetValue() >= endSpin->GetValue()) startSpin->SetValue(endSpin->GetValue());
            break;
        case ID_END:
            if (startSpin->GetValue() >= endSpin->GetValue()) endSpin->SetValue(startSpin->GetValue());
            break;
        default:
            break;
    }
}

namespace {

void askCLI(wxWindow *owner, engineInitData *engine, double unit, int layerCount, cliDialogResult *result) {
    DlgImportCLI dialog(owner, unit, layerCount, engine);
    // The return value is not needed: this dialog offers no Cancel, so its exits run the wxID_OK
    // case and fill the members before they are copied.
    dialog.ShowModal();
    result->unit = dialog.unit;
    result->startLayer = dialog.startLayer;
    result->endLayer = dialog.endLayer;
}

struct cliDialogHook {
    cliDialogHook() { importDialogs().cliImport = &askCLI; }
} registerCLIDialog;

}  // namespace
