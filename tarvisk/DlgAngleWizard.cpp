/*
 * Lets the user enter two pairs of inner and outer lengths in fields laid over a picture. The
 * fields start with the values of one shared struct. Enter or the loss of focus leads to the same
 * handler, which limits the field against its partner, shows the result and stores it in the
 * struct at once. The OK button only ends the modal loop, so the dialog has to be run with
 * ShowModal.
 */
#include "DlgAngleWizard.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "correctionPictures.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_imagepanel.h"

namespace tarvisk {

namespace {

enum { ID_INNER_HEIGHT = 1300, ID_OUTER_HEIGHT, ID_INNER_WIDTH, ID_OUTER_WIDTH };

// The inner length stays at least 0.1 mm below the outer one.
double limitInner(ruvoFloatCtrl *inner, ruvoFloatCtrl *outer) {
    // The other field is only read: it keeps what it shows.
    const double o = std::clamp(outer->GetValueUnlimited(), 10.1, 1000.0);
    // With an outer length of 100 the range is 10 to 99.9. The clamp above keeps the upper limit
    // from falling below 10 when the outer field holds less.
    const double v = inner->GetValue(10, o - 0.1);
    inner->SetValue(v);
    return v;
}

// Mirrors limitInner: an inner length of 95 allows 95.1 to 1000.1, and the inner value is capped
// at 1000 so that the range never turns over.
double limitOuter(ruvoFloatCtrl *inner, ruvoFloatCtrl *outer) {
    const double i = std::clamp(inner->GetValueUnlimited(), 10.1, 1000.0);
    const double v = outer->GetValue(i + 0.1, 1000.1);
    outer->SetValue(v);
    return v;
}

}  // namespace

// Built on the first call and handed out by reference, so changes outlive the dialog and reach
// every caller.
angleWizardLengths &angleWizardValues() {
    static angleWizardLengths values;
    return values;
}

DlgAngleWizard::DlgAngleWizard(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, translate("Calculate pincushion angles")) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    picture = new ruvoImagePanel(panel, wxID_ANY, angleWizardPicture(), wxSize(318, 248));
    const angleWizardLengths &v = angleWizardValues();
    // The fields are children of the picture, which must therefore exist before the first call.
    auto field = [this](int id, double value, int accuracy, int x, int y) {
        auto *f =
            new ruvoFloatCtrl(picture, id, value, accuracy, wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
        picture->placeChild(f, x, y);
        f->Bind(wxEVT_TEXT_ENTER, &DlgAngleWizard::onValueChanged, this);
        f->Bind(wxEVT_KILL_FOCUS, &DlgAngleWizard::onFieldFocusLost, this);
        return f;
    };
    innerHeightField = field(ID_INNER_HEIGHT, v.innerHeight, -1, 179, 69);
    outerHeightField = field(ID_OUTER_HEIGHT, v.outerHeight, 3, 254, 69);
    innerWidthField = field(ID_INNER_WIDTH, v.innerWidth, 3, 55, 178);
    outerWidthField = field(ID_OUTER_WIDTH, v.outerWidth, 3, 55, 216);
    grid->Add(picture, wxGBPosition(0, 0));
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 0, wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Bind(wxEVT_BUTTON, &DlgAngleWizard::onValueChanged, this, wxID_OK);
    Centre();
}

void DlgAngleWizard::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    onValueChanged(command);
    // Skipped so that the control still does its own focus handling.
    event.Skip();
}

void DlgAngleWizard::onValueChanged(wxCommandEvent &event) {
    angleWizardLengths &v = angleWizardValues();
    switch (event.GetId()) {
        case ID_INNER_HEIGHT:
            v.innerHeight = limitInner(innerHeightField, outerHeightField);
            break;
        case ID_OUTER_HEIGHT:
            v.outerHeight = limitOuter(innerHeightField, outerHeightField);
            break;
        case ID_INNER_WIDTH:
            v.innerWidth = limitInner(innerWidthField, outerWidthField);
            break;
        case ID_OUTER_WIDTH:
            v.outerWidth = limitOuter(innerWidthField, outerWidthField);
            break;
        case wxID_OK:
        case wxID_CANCEL:
            EndModal(event.GetId());
            break;
        default:
            break;
    }
}

}  // namespace tarvisk
