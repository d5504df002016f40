/*
 * Takes point corrections, typed as one pair or edited as a table of pairs, and converts them from
 * mm to galvo units. The base class handles the events: OnCommand stores the shared area fields,
 * hands ids it does not know to storeOwnField, and on OK calls acceptPoints before the dialog
 * ends. The single dialog keeps its pair in the memory and converts it on request, while the multi
 * dialog converts the caller's vector on OK. The memory is written as soon as a field is left, so
 * Cancel does not take those values back.
 */
#include "DlgCorrSingle.h"

#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

#include "hostkit/buttonRow.h"
#include "hostkit/numberText.h"
#include "model/resource_bundle.h"
#include "pointCorrection.h"
#include "ruvo_controls.h"

namespace tarvisk {

namespace {

enum {
    ID_NOMINAL_X = 1200,
    ID_NOMINAL_Y,
    ID_MEASURED_X,
    ID_MEASURED_Y,
    ID_AREA_X,
    ID_AREA_Y,
    ID_AREA_SIZE,
    ID_SCALE,
    ID_MODE
};

wxStaticText *label(wxWindow *parent, const wxString &text) { return new wxStaticText(parent, wxID_ANY, text); }

double fieldSizeMm(const corrHead *head) { return head->fieldSize / 1000.0; }

}  // namespace

// The handlers are bound before any control exists, which works because command events travel up
// from children added later. The memory is held by reference and must outlive the dialog.
DlgPointBase::DlgPointBase(wxWindow *parent, corrHead *head, pointDialogMemory &memory)
    : wxDialog(parent, wxID_ANY, translate("Correct existing grid")), head(head), memory(memory) {
    Bind(wxEVT_BUTTON, &DlgPointBase::OnCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgPointBase::OnCommand, this);
    Bind(wxEVT_COMBOBOX, &DlgPointBase::OnCommand, this);
}

ruvoFloatCtrl *DlgPointBase::field(wxWindow *parent, int id, double value) {
    auto *f = new ruvoFloatCtrl(parent, id, value, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    f->Bind(wxEVT_KILL_FOCUS, &DlgPointBase::OnKillFocus, this);
    return f;
}

// Takes up four rows of the grid, starting at row. The size is read from the head, the other
// values from the memory. The handlers use these fields, so a derived constructor has to call
// this.
void DlgPointBase::addAreaRows(wxWindow *panel, wxGridBagSizer *grid, int row) {
    const int centred = wxALIGN_CENTER_VERTICAL;
    areaXField = field(panel, ID_AREA_X, memory.areaX);
    areaYField = field(panel, ID_AREA_Y, memory.areaY);
    sizeField = field(panel, ID_AREA_SIZE, fieldSizeMm(head));
    scaleField = field(panel, ID_SCALE, memory.influenceScale);
    const wxString modes[] = {translate("Horizontal"), translate("Vertical"), translate("Circular")};
    modeChoice = new wxComboBox(panel, ID_MODE, wxEmptyString, wxDefaultPosition, wxDefaultSize, 3, modes,
                                wxCB_READONLY | wxCB_DROPDOWN);
    // A stored choice outside the three entries, such as -1 or 3, shows entry 2, Circular. The
    // memory keeps the old number until a mode is picked.
    modeChoice->SetSelection(memory.influenceChoice >= 0 && memory.influenceChoice < 3 ? memory.influenceChoice : 2);
    grid->Add(label(panel, translate("Working area position")), wxGBPosition(row, 0), wxDefaultSpan, centred);
    grid->Add(areaXField, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(areaYField, wxGBPosition(row, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(label(panel, translate("mm")), wxGBPosition(row, 3), wxDefaultSpan, centred);
    grid->Add(label(panel, translate("Working area size")), wxGBPosition(row + 1, 0), wxDefaultSpan, centred);
    grid->Add(sizeField, wxGBPosition(row + 1, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(label(panel, translate("mm")), wxGBPosition(row + 1, 2), wxDefaultSpan, centred);
    grid->Add(label(panel, translate("Influence scale")), wxGBPosition(row + 2, 0), wxDefaultSpan, centred);
    grid->Add(scaleField, wxGBPosition(row + 2, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(label(panel, translate("Influence mode")), wxGBPosition(row + 3, 0), wxDefaultSpan, centred);
    grid->Add(modeChoice, wxGBPosition(row + 3, 1), wxDefaultSpan, wxEXPAND);
}

void DlgPointBase::OnKillFocus(wxFocusEvent &event) {
    // Leaving a field stores it as Enter would.
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

void DlgPointBase::OnCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    switch (id) {
        case ID_AREA_X:
            memory.areaX = areaXField->GetValue(-2000, 2000);
            return;
        case ID_AREA_Y:
            memory.areaY = areaYField->GetValue(-2000, 2000);
            return;
        case ID_AREA_SIZE:
            // The head changes at once: Cancel does not take the size back.
            head->fieldSize = int32_t(std::lround(sizeField->GetValue(1, 1000) * 1000.0));
            return;
        case ID_SCALE:
            memory.influenceScale = scaleField->GetValue(1, 10);
            return;
        case ID_MODE:
            memory.influenceChoice = modeChoice->GetSelection();
            return;
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            return;
        case wxID_OK:
            // Has to come before EndModal, so that the caller finds the points converted when
            // ShowModal returns.
            acceptPoints();
            EndModal(wxID_OK);
            return;
        default:
            // Ids that the derived dialog does not know either are ignored, so the result is not
            // looked at.
            storeOwnField(id);
    }
}

DlgCorrSingle::DlgCorrSingle(wxWindow *parent, corrHead *head) : DlgPointBase(parent, head, singlePointMemory()) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const int centred = wxALIGN_CENTER_VERTICAL;
    nominalXField = field(panel, ID_NOMINAL_X, memory.nominalX);
    nominalYField = field(panel, ID_NOMINAL_Y, memory.nominalY);
    measuredXField = field(panel, ID_MEASURED_X, memory.measuredX);
    measuredYField = field(panel, ID_MEASURED_Y, memory.measuredY);
    grid->Add(label(panel, "X"), wxGBPosition(0, 1), wxDefaultSpan, wxALIGN_CENTER);
    grid->Add(label(panel, "Y"), wxGBPosition(0, 2), wxDefaultSpan, wxALIGN_CENTER);
    grid->Add(label(panel, translate("Nominal position")), wxGBPosition(1, 0), wxDefaultSpan, centred);
    grid->Add(nominalXField, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(nominalYField, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(label(panel, translate("mm")), wxGBPosition(1, 3), wxDefaultSpan, centred);
    grid->Add(label(panel, translate("Measured position")), wxGBPosition(2, 0), wxDefaultSpan, centred);
    grid->Add(measuredXField, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(measuredYField, wxGBPosition(2, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(label(panel, translate("mm")), wxGBPosition(2, 3), wxDefaultSpan, centred);
    addAreaRows(panel, grid, 3);
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    CentreOnParent();
}

// The values go into the memory, and getNominal and getMeasured read them from there, not from the
// fields.
bool DlgCorrSingle::storeOwnField(int id) {
    switch (id) {
        case ID_NOMINAL_X:
            memory.nominalX = nominalXField->GetValue(-2000, 2000);
            return true;
        case ID_NOMINAL_Y:
            memory.nominalY = nominalYField->GetValue(-2000, 2000);
            return true;
        case ID_MEASURED_X:
            memory.measuredX = measuredXField->GetValue(-2000, 2000);
            return true;
        case ID_MEASURED_Y:
            memory.measuredY = measuredYField->GetValue(-2000, 2000);
            return true;
        default:
            return false;
    }
}

// Converts at the time of the call with the head's present field size, so a size changed in the
// dialog counts. getMeasured must use the same area and size, otherwise the difference between the
// two points would contain more than the measured error.
void DlgCorrSingle::getNominal(double out[3]) const {
    const double size = fieldSizeMm(head);
    out[0] = galvoX(memory.nominalX, memory.areaX, size);
    out[1] = galvoY(memory.nominalY, memory.areaY, size);
    out[2] = 0;
}

void DlgCorrSingle::getMeasured(double out[3]) const {
    const double size = fieldSizeMm(head);
    out[0] = galvoX(memory.measuredX, memory.areaX, size);
    out[1] = galvoY(memory.measuredY, memory.areaY, size);
    out[2] = 0;
}

// Keeps a reference to the caller's vector, which must outlive the dialog. Edits stay in the table
// until OK, so Cancel leaves the vector as it was.
DlgCorrMulti::DlgCorrMulti(wxWindow *parent, std::vector<drvx_point> &points, corrHead *head)
    : DlgPointBase(parent, head, multiPointMemory()), points(points) {
    auto *outer = new wxFlexGridSizer(3, 1, 4, 4);
    // Two points make one row. With an odd number the last point gets none: 7 points give 3 rows.
    const int pairs = int(points.size() / 2);
    // wxWANTS_CHARS lets the grid receive Tab and Enter, which the dialog would otherwise take for
    // its own navigation.
    table = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 320), wxWANTS_CHARS | wxHSCROLL | wxVSCROLL);
    table->CreateGrid(pairs, 4, wxGrid::wxGridSelectRows);
    table->SetRowLabelSize(0);
    const char *headings[] = {"Nom X", "Nom Y", "Act X", "Act Y"};
    for (int c = 0; c < 4; ++c) {
        table->SetColLabelValue(c, translate(headings[c]));
        table->SetColFormatFloat(c, -1, 6);
    }
    for (int k = 0; k < pairs; ++k) {
        // Row 2, for example, shows point 4 as nominal and point 5 as actual.
        const drvx_point &nominal = points[2 * k];
        const drvx_point &actual = points[2 * k + 1];
        const double values[4] = {nominal.x, nominal.y, actual.x, actual.y};
        for (int c = 0; c < 4; ++c) {
            table->SetCellEditor(k, c, new wxGridCellFloatEditor(-1, 4));
            // OK parses this text again, so even an untouched coordinate comes back with six
            // decimals: 1.23456789 becomes 1.234568.
            table->SetCellValue(k, c, wxString::Format("%f", values[c]));
        }
    }
    outer->Add(table, 1, wxEXPAND);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(label(panel, "X"), wxGBPosition(0, 1), wxDefaultSpan, wxALIGN_CENTER);
    grid->Add(label(panel, "Y"), wxGBPosition(0, 2), wxDefaultSpan, wxALIGN_CENTER);
    addAreaRows(panel, grid, 1);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
    panel->SetSizer(grid);
    outer->Add(panel, 0, wxEXPAND);
    addButtonSizer(this, outer, wxOK | wxCANCEL);
    outer->AddGrowableCol(0);
    SetSizerAndFit(outer);
    CentreOnParent();
}

// Reads the table back and converts the vector in place. It may run only once for a vector, as a
// second pass would take galvo units for mm; OnCommand ends the dialog right after the call.
void DlgCorrMulti::acceptPoints() {
    // An edit still open in a cell counts as typed.
    if (table->IsCellEditControlEnabled()) table->SaveEditControlValue();
    const double size = fieldSizeMm(head);
    for (size_t i = 0; i < points.size(); ++i) {
        // Undoes the layout of the constructor: point 5 is in row 5 / 2 = 2 and, being odd, has x
        // in column 2 and y in column 3.
        const int row = int(i / 2);
        const int column = (i % 2 == 0) ? 0 : 2;
        drvx_point &p = points[i];
        // Starting from the point's own coordinates means that a last point without a row is still
        // converted, with the values it came with.
        double x = p.x, y = p.y;
        // A cell left empty or not a number keeps the file's value.
        if (row < table->GetNumberRows()) {
            parseDouble(table->GetCellValue(row, column), &x);
            parseDouble(table->GetCellValue(row, column + 1), &y);
        }
        p.x = galvoX(x, memory.areaX, size);
        p.y = galvoY(y, memory.areaY, size);
        p.z = 0;
    }
}

}  // namespace tarvisk
