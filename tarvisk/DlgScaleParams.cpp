/*
 * Takes the scale factor for the border of the working area, either typed in or worked out from
 * two measured lengths. DlgScaleParams starts from the stored setting and writes it back on OK
 * only. Its picture and label buttons open DlgScaleWizard, which shares its two lengths with the
 * caller through a static record instead of returning them. In both dialogs, leaving a field
 * counts as pressing Enter.
 */
#include "DlgScaleParams.h"

#include <wx/bmpbuttn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "corrUiSettings.h"
#include "correctionPictures.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_imagepanel.h"

namespace tarvisk {

namespace {

// Shared by both dialogs: ID_OUTER and ID_INNER belong to the wizard's fields, the others to the
// first dialog.
enum { ID_FACTOR = 1600, ID_PICTURE, ID_LABEL, ID_OUTER, ID_INNER };

}  // namespace

scaleWizardLengths &scaleWizardState() {
    static scaleWizardLengths lengths;
    return lengths;
}

// The setting holds the factor as a whole number of millionths, so 1050000 becomes 1.05.
// fieldSizeMm is needed only to propose lengths when the wizard is first opened.
DlgScaleParams::DlgScaleParams(wxWindow *parent, double fieldSizeMm)
    : wxDialog(parent, wxID_ANY, translate("Apply rising scale")),
      scaleFactor(uiSettings().borderScaleFactor / 1000000.0),
      fieldSizeMm(fieldSizeMm) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(4, 4)), wxGBPosition(0, 0),
              wxDefaultSpan, wxEXPAND);
    pictureButton =
        new wxBitmapButton(panel, ID_PICTURE, scalePicture(), wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    grid->Add(pictureButton, wxGBPosition(0, 3), wxGBSpan(7, 1), wxEXPAND);
    labelButton = new wxButton(panel, ID_LABEL, translate("Scale-factor at working area border") + ":",
                               wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    grid->Add(labelButton, wxGBPosition(1, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    factorField =
        new ruvoFloatCtrl(panel, ID_FACTOR, scaleFactor, 6, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    factorField->Bind(wxEVT_KILL_FOCUS, &DlgScaleParams::onFieldFocusLost, this);
    grid->Add(factorField, wxGBPosition(1, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticLine(panel, wxID_ANY), wxGBPosition(7, 0), wxGBSpan(1, 4), wxEXPAND);
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Centre();
    Bind(wxEVT_BUTTON, &DlgScaleParams::OnCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgScaleParams::OnCommand, this);
}

void DlgScaleParams::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

void DlgScaleParams::OnCommand(wxCommandEvent &event) {
    switch (event.GetId()) {
        case ID_FACTOR:
            scaleFactor = factorField->GetValue(0.1, 10);
            break;
        case ID_PICTURE:
        case ID_LABEL: {
            // A reference, not a copy: the wizard writes to the same record, so after ShowModal s
            // already holds the new lengths.
            const scaleWizardLengths &s = scaleWizardState();
            const bool first = s.outerLength == 0;
            // With no lengths yet, the field size and its half are proposed. They stand for no
            // distortion: a field of 180 gives 180 and 90, and 90 / (180 * 0.5) is a factor of 1.
            auto *wizard = new DlgScaleWizard(this, first ? fieldSizeMm : s.outerLength,
                                              first ? fieldSizeMm * 0.5 : s.innerLength);
            if (wizard->ShowModal() == wxID_OK) {
                // Divides the measured inner length by the half of the outer one it ought to be.
                // An outer length of 180 and an inner one of 94.5 give 94.5 / 90 = 1.05.
                scaleFactor = s.innerLength / (s.outerLength * 0.5);
                factorField->SetValue(scaleFactor);
            }
            // The wizard was made with new, so it must be destroyed after Cancel as well as after
            // OK.
            wizard->Destroy();
            break;
        }
        case wxID_OK:
            // Rounds rather than cuts off, since a product such as 1.05 * 1000000 may come out
            // just below the whole number.
            uiSettings().borderScaleFactor = uint32_t(std::lround(scaleFactor * 1000000.0));
            EndModal(wxID_OK);
            break;
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            break;
        default:
            break;
    }
}

// Stores the starting lengths at once, so that OK without any editing still gives the caller a
// valid pair to divide.
DlgScaleWizard::DlgScaleWizard(DlgScaleParams *parent, double outerLength, double innerLength)
    : wxDialog(parent, wxID_ANY, translate("Calculate scale factor")) {
    scaleWizardState() = scaleWizardLengths{outerLength, innerLength};
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    picture = new ruvoImagePanel(panel, wxID_ANY, scaleWizardPicture(), wxSize(318, 159));
    outerField =
        new ruvoFloatCtrl(picture, ID_OUTER, outerLength, -1, wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    innerField =
        new ruvoFloatCtrl(picture, ID_INNER, innerLength, 3, wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    // The fields are children of the picture and sit at fixed pixel positions on it; another
    // picture or size needs new coordinates.
    picture->placeChild(outerField, 254, 69);
    picture->placeChild(innerField, 179, 69);
    for (ruvoFloatCtrl *f : {outerField, innerField}) {
        f->Bind(wxEVT_TEXT_ENTER, &DlgScaleWizard::OnCommand, this);
        f->Bind(wxEVT_KILL_FOCUS, &DlgScaleWizard::onFieldFocusLost, this);
    }
    grid->Add(picture, wxGBPosition(0, 0));
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 0, wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Centre();
    // Only OK is bound here. The Cancel button is left to wxDialog's own handling, which ends the
    // dialog with wxID_CANCEL.
    Bind(wxEVT_BUTTON, &DlgScaleWizard::OnCommand, this, wxID_OK);
}

void DlgScaleWizard::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

void DlgScaleWizard::OnCommand(wxCommandEvent &event) {
    scaleWizardLengths &s = scaleWizardState();
    switch (event.GetId()) {
        case ID_OUTER: {
            // The outer length must exceed the inner one by at least 0.1, so the lower limit
            // follows the other field. An inner length of 90 allows 90.1 to 1000.1. The clamp
            // keeps the limits in order even if the other field holds nonsense: at 1000 both are
            // 1000.1.
            const double inner = std::clamp(innerField->GetValueUnlimited(), 10.1, 1000.0);
            s.outerLength = outerField->GetValue(inner + 0.1, 1000.1);
            outerField->SetValue(s.outerLength);
            break;
        }
        case ID_INNER: {
            // The mirror image of the case above: an outer length of 180 allows 10.0 to 179.9
            // inside. The clamp stops at 10.1, so the upper limit never falls below 10.0.
            const double outer = std::clamp(outerField->GetValueUnlimited(), 10.1, 1000.0) - 0.1;
            s.innerLength = innerField->GetValue(10.0, outer);
            innerField->SetValue(s.innerLength);
            break;
        }
        case wxID_OK:
        case wxID_CANCEL:
            EndModal(event.GetId());
            break;
        default:
            break;
    }
}

}  // namespace tarvisk
