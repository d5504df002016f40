/*
 * Collects the values for a new correction table; the calculation itself is not done here. The
 * constructor loads them from the settings, which hold thousandths, into members in mm and
 * degrees. An edit reaches its member on Enter or when the field loses the focus, both through
 * OnEvent, which then calls updateControls to grey out what the two check boxes switch off. OK
 * writes the members back to the settings, whereas the field size and the swap flag go straight
 * into the head.
 */
#include "DlgCorrParams.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>

#include "DlgAngleWizard.h"
#include "corrUiSettings.h"
#include "correctionDialogs.h"
#include "correctionPictures.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace tarvisk {

namespace {

enum {
    ID_X_ANGLE = 1400,
    ID_Y_ANGLE,
    ID_Z_DISTANCE,
    ID_FIELD_SIZE,
    ID_Z_RANGE,
    ID_ROTATION,
    ID_PINCUSHION,
    ID_SWAP,
    ID_FOCAL,
    ID_X_BUTTON,
    ID_Y_BUTTON,
    ID_PINCUSHION_PICTURE,
    ID_HEAD_PICTURE
};

// Rounds rather than cuts, so 12.3456 gives 12346 and a value loaded from the settings goes back
// as the same number.
int32_t thousandths(double v) { return int32_t(std::lround(v * 1000.0)); }

// Two decimals for the angles worked out from the wizard: 11.7345 becomes 11.73.
double roundTo2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

DlgCorrParams::DlgCorrParams(wxWindow *parent, int mode, corrHead *head)
    : wxDialog(parent, wxID_ANY, translate("Calculate new correction")), head(head), fullMode(mode != 0) {
    const corrUiSettings &s = uiSettings();
    xAngle = s.xAngle / 1000.0;
    yAngle = s.yAngle / 1000.0;
    zDistance = s.zDistance / 1000.0;
    rotation = s.rotation / 1000.0;
    maximumZRange = s.maximumZRange / 1000.0;
    // A stored range below 2 mm is not used; a quarter of the field size takes its place, so
    // 120000 in the head gives 30 mm. OK then saves this value too.
    if (maximumZRange < 2) maximumZRange = head->fieldSize / 4000.0;
    pincushionDistortion = s.pincushionDistortion != 0;
    // Focal mode offers nothing but the focal part, so the correction is forced on and its box is
    // disabled below. OK in this mode therefore also saves it as on.
    focalCorrection = fullMode ? s.focalCorrection != 0 : true;

    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const int centred = wxALIGN_CENTER_VERTICAL;
    auto text = [panel](const wxString &t) { return new wxStaticText(panel, wxID_ANY, t); };
    // Focus events do not travel up to the parent as command events do, so a field gets its focus
    // handler here, while Enter, buttons and check boxes are bound once on the dialog.
    auto field = [this, panel](int id, double value) {
        auto *f = new ruvoFloatCtrl(panel, id, value, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        f->Bind(wxEVT_KILL_FOCUS, &DlgCorrParams::onFieldFocusLost, this);
        return f;
    };
    auto line = [panel]() { return new wxStaticLine(panel, wxID_ANY); };
    // The grid row where the focal part starts: 1 in focal mode, 8 after the full-mode rows 0 to
    // 7. The rows of that part are counted from it, so another full-mode row means raising the 8.
    int b = 1;
    if (fullMode) {
        pincushionBox = new wxCheckBox(panel, ID_PINCUSHION, translate("Pincushion Distortion"));
        pincushionBox->SetValue(pincushionDistortion);
        grid->Add(pincushionBox, wxGBPosition(0, 0), wxGBSpan(1, 3), centred);
        pincushionButton = new wxBitmapButton(panel, ID_PINCUSHION_PICTURE, pincushionPicture());
        grid->Add(pincushionButton, wxGBPosition(0, 3), wxGBSpan(7, 1), wxEXPAND);
        xAngleButton = new wxButton(panel, ID_X_BUTTON, translate("X-Angle") + ":");
        xAngleField = field(ID_X_ANGLE, xAngle);
        xUnit = text(translate("deg"));
        grid->Add(xAngleButton, wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
        grid->Add(xAngleField, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
        grid->Add(xUnit, wxGBPosition(1, 2), wxDefaultSpan, centred);
        yAngleButton = new wxButton(panel, ID_Y_BUTTON, translate("Y-Angle") + ":");
        yAngleField = field(ID_Y_ANGLE, yAngle);
        yUnit = text(translate("deg"));
        grid->Add(yAngleButton, wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
        grid->Add(yAngleField, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
        grid->Add(yUnit, wxGBPosition(2, 2), wxDefaultSpan, centred);
        grid->Add(line(), wxGBPosition(3, 0), wxGBSpan(1, 3), wxEXPAND);
        swapBox = new wxCheckBox(panel, ID_SWAP, translate("Swap X and Y"));
        swapBox->SetValue((head->flags & CORR_HEAD_SWAP_XY) != 0);
        grid->Add(swapBox, wxGBPosition(4, 0), wxGBSpan(1, 3), centred);
        rotationLabel = text(translate("Rotation") + ":");
        rotationField = field(ID_ROTATION, rotation);
        rotationUnit = text(translate("deg"));
        grid->Add(rotationLabel, wxGBPosition(5, 0), wxDefaultSpan, centred);
        grid->Add(rotationField, wxGBPosition(5, 1), wxDefaultSpan, wxEXPAND);
        grid->Add(rotationUnit, wxGBPosition(5, 2), wxDefaultSpan, centred);
        grid->Add(line(), wxGBPosition(7, 0), wxGBSpan(1, 4), wxEXPAND);
        b = 8;
    } else {
        grid->Add(text(wxEmptyString), wxGBPosition(0, 0));
    }
    zDistanceField = field(ID_Z_DISTANCE, zDistance);
    grid->Add(text(translate("Z-Distance") + ":"), wxGBPosition(b, 0), wxDefaultSpan, centred);
    grid->Add(zDistanceField, wxGBPosition(b, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(text(translate("mm")), wxGBPosition(b, 2), wxDefaultSpan, centred);
    headButton = new wxBitmapButton(panel, ID_HEAD_PICTURE, scanHeadPicture());
    grid->Add(headButton, wxGBPosition(b, 3), wxGBSpan(6, 1), wxEXPAND);
    grid->Add(line(), wxGBPosition(b + 1, 0), wxGBSpan(1, 3), wxEXPAND);
    focalBox = new wxCheckBox(panel, ID_FOCAL, translate("Focal Correction"));
    focalBox->SetValue(focalCorrection);
    if (!fullMode) focalBox->Disable();
    grid->Add(focalBox, wxGBPosition(b + 2, 0), wxGBSpan(1, 3), centred);
    fieldSizeLabel = text(translate("Working area size") + " (W):");
    fieldSizeField = field(ID_FIELD_SIZE, head->fieldSize / 1000.0);
    fieldSizeUnit = text(translate("mm"));
    grid->Add(fieldSizeLabel, wxGBPosition(b + 3, 0), wxDefaultSpan, centred);
    grid->Add(fieldSizeField, wxGBPosition(b + 3, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(fieldSizeUnit, wxGBPosition(b + 3, 2), wxDefaultSpan, centred);
    zRangeField = field(ID_Z_RANGE, maximumZRange);
    grid->Add(text(translate("Maximum Z range") + " (h):"), wxGBPosition(b + 4, 0), wxDefaultSpan, centred);
    grid->Add(zRangeField, wxGBPosition(b + 4, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(text(translate("mm")), wxGBPosition(b + 4, 2), wxDefaultSpan, centred);
    grid->Add(line(), wxGBPosition(b + 6, 0), wxGBSpan(1, 4), wxEXPAND);
    panel->SetSizer(grid);

    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Centre();
    Bind(wxEVT_BUTTON, &DlgCorrParams::OnEvent, this);
    Bind(wxEVT_CHECKBOX, &DlgCorrParams::OnEvent, this);
    Bind(wxEVT_TEXT_ENTER, &DlgCorrParams::OnEvent, this);
    updateControls();
}

// Turns the loss of focus into an Enter event with the same id, so OnEvent has one path for
// storing a value. Skip passes the event on to the control, which needs it for its own focus
// handling.
void DlgCorrParams::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnEvent(command);
    event.Skip();
}

void DlgCorrParams::OnEvent(wxCommandEvent &event) {
    const int id = event.GetId();
    switch (id) {
        case ID_X_ANGLE:
            if (xAngleField) xAngle = xAngleField->GetValue(0.1, 50);
            break;
        case ID_X_BUTTON:
        case ID_Y_BUTTON:
        case ID_PINCUSHION_PICTURE:
            if (fullMode) runAngleWizard();
            break;
        case ID_Y_ANGLE:
            if (yAngleField) yAngle = yAngleField->GetValue(0.1, 50);
            break;
        case ID_Z_DISTANCE:
            zDistance = zDistanceField->GetValue(10, 2000);
            break;
        case ID_FIELD_SIZE:
            // Written into the head at once: Cancel keeps it.
            head->fieldSize = int32_t(std::lround(fieldSizeField->GetValue(1, 2000) * 1000.0));
            break;
        case ID_Z_RANGE:
            maximumZRange = zRangeField->GetValue(1, 2000);
            break;
        case ID_PINCUSHION:
            pincushionDistortion = pincushionBox->GetValue();
            break;
        case ID_SWAP:
            // Cancel does not undo this flag either. The ~ yields an int, which the cast brings
            // back to a byte; the other flags in the head stay as they are.
            if (swapBox->GetValue())
                head->flags |= CORR_HEAD_SWAP_XY;
            else
                head->flags &= uint8_t(~CORR_HEAD_SWAP_XY);
            break;
        case ID_FOCAL:
            focalCorrection = focalBox->GetValue();
            break;
        case ID_ROTATION:
            if (rotationField) rotation = rotationField->GetValue(-359.999, 359.999);
            break;
        case wxID_OK: {
            // Saves the members without reading the fields, so it relies on the loss of focus
            // having stored the last edit. In focal mode the angles and the rotation go back as
            // they were loaded.
            corrUiSettings &s = uiSettings();
            s.xAngle = uint32_t(thousandths(xAngle));
            s.yAngle = uint32_t(thousandths(yAngle));
            s.zDistance = uint32_t(thousandths(zDistance));
            // Kept signed, unlike its neighbours, because a rotation may be negative: -359.999
            // becomes -359999.
            s.rotation = thousandths(rotation);
            s.maximumZRange = uint32_t(thousandths(maximumZRange));
            s.pincushionDistortion = pincushionDistortion ? 1 : 0;
            s.focalCorrection = focalCorrection ? 1 : 0;
            EndModal(wxID_OK);
            return;
        }
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            return;
        default:
            break;
    }
    updateControls();
}

// Works out both angles from the lengths entered in the wizard. It must run in full mode only,
// since it writes to the angle fields, which are null otherwise.
void DlgCorrParams::runAngleWizard() {
    DlgAngleWizard wizard(this);
    if (wizard.ShowModal() == wxID_OK) {
        const angleWizardLengths &v = angleWizardValues();
        double x = 0, y = 0;
        const int rc = drvx_corr_calc_base_angles(v.outerHeight, v.innerHeight, v.outerWidth, v.innerWidth, &x, &y);
        if (rc == RUVO_OK) {
            // Member and field are set together, so the rounded angle shown is also the one OK
            // saves. On an error both keep their old values.
            xAngle = roundTo2(x);
            yAngle = roundTo2(y);
            xAngleField->SetValue(xAngle);
            yAngleField->SetValue(yAngle);
        } else {
            showCodeError(rc, this);
        }
    }
}

// Greys controls without touching their values, so ticking the box again brings them back as they
// were. The full-mode pointers are null in focal mode and must not be reached then.
void DlgCorrParams::updateControls() {
    if (fullMode) {
        const bool on = pincushionDistortion;
        for (wxWindow *w :
             std::initializer_list<wxWindow *>{pincushionButton, xAngleButton, yAngleButton, xAngleField, yAngleField,
                                               xUnit, yUnit, swapBox, rotationLabel, rotationField, rotationUnit})
            w->Enable(on);
    }
    // The Z distance and Z range fields are left out and stay usable even with the focal
    // correction off.
    for (wxWindow *w : std::initializer_list<wxWindow *>{fieldSizeLabel, fieldSizeField, fieldSizeUnit, headButton})
        w->Enable(focalCorrection);
}

}  // namespace tarvisk
