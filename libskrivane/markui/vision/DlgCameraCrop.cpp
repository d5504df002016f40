/*
 * Sets how many pixels are cut from each edge of the camera picture, with the cut lines shown on a
 * still, uncut capture. The constructor takes the margins out of the project's record, zeroes them
 * there for the capture and then writes them back. Later changes go from the controls through
 * applyMargins() into the record, and drawOverlay() reads them from the record again. The order
 * left, right, top, bottom holds for the controls and for the record's crop calls alike.
 */
#include "markui/vision/DlgCameraCrop.h"

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "marking/vision/cameraCalibData.h"
#include "marking/vision/visionRecords.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/shellUndoSteps.h"
#include "ruvo_controls.h"

namespace {

constexpr int kMaxMargin = 700;
// The least number of pixels left between two opposite margins: a picture 640 wide allows 620 for
// left and right together.
constexpr int kMinKept = 20;

}  // namespace

CameraCropPanel::CameraCropPanel(projectData *project, DlgBase *dialog, wxWindow *splitter, wxPanel *controls)
    : visionPicturePanel(splitter, project), m_dialog(dialog) {
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Crop image")), wxGBPosition(0, 0), wxGBSpan(1, 4));
    uint16_t start[4] = {0, 0, 0, 0};
    if (project && project->cameraCalib) {
        project->cameraCalib->getCrop(&start[0], &start[1], &start[2], &start[3]);
        // The margins are kept in start and zeroed in the record, as the capture below would
        // otherwise come out already cut and the lines would be misplaced.
        project->cameraCalib->setCrop(0, 0, 0, 0);
    }
    const int rows[4] = {1, 2, 3, 4};
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Horizontal") + ":"), wxGBPosition(1, 0),
              wxGBSpan(1, 3), wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Vertical") + ":"), wxGBPosition(3, 0), wxGBSpan(1, 3),
              wxALIGN_CENTER_VERTICAL);
    for (int side = 0; side < 4; ++side) {
        m_margins[side] = new ruvoSpinCtrl(controls, wxID_ANY, start[side], 0, kMaxMargin, wxDefaultPosition,
                                           wxDefaultSize, wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        grid->Add(m_margins[side], wxGBPosition(rows[side], 3), wxGBSpan(1, 1), wxEXPAND);
        // Arrow clicks, Enter and leaving the field all lead to the same method, so a typed number
        // takes effect without Enter too.
        m_margins[side]->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &) { applyMargins(); });
        m_margins[side]->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &) { applyMargins(); });
        m_margins[side]->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
            applyMargins();
            e.Skip();
        });
    }
    grid->Add(new wxStaticText(controls, wxID_ANY, wxEmptyString), wxGBPosition(5, 1), wxGBSpan(1, 1), wxEXPAND);
    auto *buttons = new wxGridSizer(1, 2, 1, 1);
    m_cancel = new wxButton(controls, wxID_CANCEL, translate("Cancel"));
    m_ok = new wxButton(controls, wxID_OK, translate("OK"));
    buttons->Add(m_cancel, 0, wxEXPAND);
    buttons->Add(m_ok, 0, wxEXPAND);
    grid->Add(buttons, wxGBPosition(6, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->AddGrowableCol(2);
    grid->AddGrowableRow(5);
    controls->SetSizer(grid);
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
        Refresh();
        m_dialog->EndModal(wxID_CANCEL);
    });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { m_dialog->EndModal(wxID_OK); });

    // The whole picture, uncut, to place the cut lines on.
    captureLiveImage(false);
    // A record is asked for even if the project had none, since applyMargins() stores nothing and
    // drawOverlay() draws nothing without one. This must follow the capture, because it puts the
    // margins back.
    cameraCalibData *record = ensureProjectCameraCalib(project);
    if (record)
        record->setCrop(uint16_t(m_margins[0]->GetValue()), uint16_t(m_margins[1]->GetValue()),
                        uint16_t(m_margins[2]->GetValue()), uint16_t(m_margins[3]->GetValue()));
}

// Without a picture both sizes are 0, the space left is below the minimum and all four margins
// fall back to 0.
void CameraCropPanel::applyMargins() {
    const int width = capturedBitmap().IsOk() ? capturedBitmap().GetWidth() : 0;
    const int height = capturedBitmap().IsOk() ? capturedBitmap().GetHeight() : 0;
    // If too little is left, both sides are evened out, not just the one that was changed. At
    // width 640 with margins 400 and 300, -60 pixels would remain, so each becomes (640 - 20) / 2
    // = 310 and exactly 20 are kept.
    if (width - m_margins[1]->GetValue() - m_margins[0]->GetValue() < kMinKept) {
        const int half = int((width - kMinKept) * 0.5);
        // A picture narrower than the minimum gives a negative half, which is raised to 0.
        m_margins[0]->SetValue(half < 0 ? 0 : half);
        m_margins[1]->SetValue(half < 0 ? 0 : half);
    }
    if (height - m_margins[3]->GetValue() - m_margins[2]->GetValue() < kMinKept) {
        const int half = int((height - kMinKept) * 0.5);
        m_margins[2]->SetValue(half < 0 ? 0 : half);
        m_margins[3]->SetValue(half < 0 ? 0 : half);
    }
    // The controls run from 0 to 700, so the values fit the record's 16 bits.
    if (cameraCalibData *record = m_project ? m_project->cameraCalib : nullptr)
        record->setCrop(uint16_t(m_margins[0]->GetValue()), uint16_t(m_margins[1]->GetValue()),
                        uint16_t(m_margins[2]->GetValue()), uint16_t(m_margins[3]->GetValue()));
    Refresh();
}

void CameraCropPanel::drawOverlay(wxDC &dc) {
    cameraCalibData *record = m_project ? m_project->cameraCalib : nullptr;
    if (!record || !capturedBitmap().IsOk()) return;
    uint16_t left, right, top, bottom;
    record->getCrop(&left, &right, &top, &bottom);
    // With no margin set there is nothing to mark. The sums are formed as int and can't wrap at 16
    // bits.
    if (left + right == 0 && top + bottom == 0) return;
    const double s = displayScale();
    const int width = capturedBitmap().GetWidth(), height = capturedBitmap().GetHeight();
    dc.SetPen(wxPen(wxColour(0, 0, 255), 3, wxPENSTYLE_SOLID));
    if (left) dc.DrawLine(int(left * s), 0, int(left * s), int(height * s));
    // Right and bottom count from the far edge: width 640 with a right margin of 40 at scale 0.5
    // puts the line at x = 300.
    if (right) dc.DrawLine(int((width - right) * s), 0, int((width - right) * s), int(height * s));
    if (top) dc.DrawLine(0, int(top * s), int(width * s), int(top * s));
    if (bottom) dc.DrawLine(0, int((height - bottom) * s), int(width * s), int((height - bottom) * s));
}

DlgCameraCrop::DlgCameraCrop(projectData *project, wxWindow *parent, engineInitData *init)
    : DlgVisionFrame(parent, translate("Camera modification"), init) {
    m_panel = new CameraCropPanel(project, this, splitterWindow(), controlPane());
    split(m_panel);
}

int showCameraCropDialog(wxWindow *parent, projectData *project, engineInitData *init) {
    if (!project || !cameraRunsFor(parent, init)) return 0;
    // The step before the dialog brings the old record and margins back.
    shellUndoSteps().addUndoStep(translate("Crop Camera"), true, -1, nullptr);
    // The panel's constructor already rewrites the record, so the undo step has to exist before
    // this line.
    DlgCameraCrop dialog(project, parent, init);
    return dialog.ShowModal();
}
