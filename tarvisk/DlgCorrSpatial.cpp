/*
 * Asks for two lengths in millimetres and the edge the measurement belongs to, and keeps them in
 * one static record that outlives the dialog. The constructor fills the controls from that record
 * and sends button, radio and Enter events to OnCommand. A field that loses the focus arrives
 * there too, disguised as Enter. OnCommand writes straight into the record, so a value counts once
 * its field is left, not only on OK. Afterwards the radio buttons are set again from the record.
 */
#include "DlgCorrSpatial.h"

#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "correctionPictures.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace tarvisk {

namespace {

// ID_POSITION0 stands for four consecutive ids, 1502 to 1505, one for each radio button.
// ID_PICTURE therefore starts at 1506; moving it closer would make a click on the picture choose
// an edge.
enum { ID_EXPECTED = 1500, ID_MEASURED, ID_POSITION0, ID_PICTURE = ID_POSITION0 + 4, ID_ICON };

}  // namespace

// The record is created on the first call and the same reference is returned afterwards, so a
// change through it shows in the next dialog.
spatialValues &spatialState() {
    static spatialValues values;
    return values;
}

DlgCorrSpatial::DlgCorrSpatial(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, translate("Spatial distortion correction")) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const int centred = wxALIGN_CENTER_VERTICAL;
    auto text = [panel](const wxString &t) { return new wxStaticText(panel, wxID_ANY, t); };
    const spatialValues &v = spatialState();
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 3)), wxGBPosition(0, 0),
              wxDefaultSpan, centred);
    grid->Add(
        new wxBitmapButton(panel, ID_PICTURE, spatialPicture(), wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN),
        wxGBPosition(1, 6), wxGBSpan(6, 1), wxEXPAND);
    // Each radio button stands on the side of the grid icon whose edge it
    // chooses.
    for (int k = 0; k < 4; ++k)
        positionButtons[k] = new wxRadioButton(panel, ID_POSITION0 + k, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                               k == 0 ? wxRB_GROUP : 0);
    grid->Add(positionButtons[0], wxGBPosition(1, 3), wxDefaultSpan, wxALIGN_RIGHT);
    grid->Add(text(translate("Measurement Position") + ":"), wxGBPosition(2, 1), wxDefaultSpan, centred);
    grid->Add(positionButtons[1], wxGBPosition(2, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxBitmapButton(panel, ID_ICON, gridIcon(), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
              wxGBPosition(2, 3));
    grid->Add(positionButtons[2], wxGBPosition(2, 4), wxDefaultSpan, wxEXPAND);
    grid->Add(positionButtons[3], wxGBPosition(3, 3), wxDefaultSpan, wxALIGN_RIGHT);
    auto field = [this, panel](int id, double value) {
        auto *f = new ruvoFloatCtrl(panel, id, value, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        f->Bind(wxEVT_KILL_FOCUS, &DlgCorrSpatial::onFieldFocusLost, this);
        return f;
    };
    expectedField = field(ID_EXPECTED, v.expectedLength);
    measuredField = field(ID_MEASURED, v.measuredLength);
    grid->Add(text(translate("Expected length") + " (W):"), wxGBPosition(4, 1), wxDefaultSpan, centred);
    grid->Add(expectedField, wxGBPosition(4, 2), wxGBSpan(1, 3), centred);
    grid->Add(text(translate("mm")), wxGBPosition(4, 5), wxDefaultSpan, centred);
    grid->Add(text(translate("Measured length") + " (A):"), wxGBPosition(5, 1), wxDefaultSpan, centred);
    grid->Add(measuredField, wxGBPosition(5, 2), wxGBSpan(1, 3), centred);
    grid->Add(text(translate("mm")), wxGBPosition(5, 5), wxDefaultSpan, centred);
    grid->Add(new wxStaticLine(panel, wxID_ANY), wxGBPosition(7, 0), wxGBSpan(1, 7), wxEXPAND);
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Centre();
    Bind(wxEVT_BUTTON, &DlgCorrSpatial::OnCommand, this);
    Bind(wxEVT_RADIOBUTTON, &DlgCorrSpatial::OnCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgCorrSpatial::OnCommand, this);
    updateRadioButtons();
}

// Passes the field's id on in a made-up Enter event, so leaving a field and pressing Enter take
// the same path. Skip lets the toolkit finish its own focus handling.
void DlgCorrSpatial::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

void DlgCorrSpatial::OnCommand(wxCommandEvent &event) {
    spatialValues &v = spatialState();
    const int id = event.GetId();
    if (id == ID_EXPECTED) {
        v.expectedLength = expectedField->GetValue(1, 2000);
    } else if (id == ID_MEASURED) {
        v.measuredLength = measuredField->GetValue(1, 2000);
    } else if (id >= ID_POSITION0 && id < ID_POSITION0 + 4) {
        // The id's distance from the first button is the edge: 1504 - 1502 gives 2, the right
        // edge.
        v.position = uint8_t(id - ID_POSITION0);
    } else if (id == wxID_OK || id == wxID_CANCEL) {
        // Ends before the radio buttons are touched. Neither id changes the record, so lengths
        // already taken remain after Cancel.
        EndModal(id);
        return;
    }
    updateRadioButtons();
}

void DlgCorrSpatial::updateRadioButtons() {
    const int k = spatialState().position;
    // Checking one button clears the other three, since they form one group. Setting it by code
    // sends no radio event, so OnCommand is not entered again.
    if (k >= 0 && k < 4) positionButtons[k]->SetValue(true);
}

}  // namespace tarvisk
