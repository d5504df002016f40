/*
 * Teaches a fiducial: the user drags a rectangle over a still camera picture, keypoints are sought
 * inside it, and the result is tried on the same picture at once. Changes to the keypoints, the
 * mode or the corrections lead to runRecognitionTest(), whose result updateQuality() turns into a
 * percentage that decides whether OK is enabled. The list box mirrors the definition's keypoints
 * index by index, so both must be changed together. The rectangle is kept in display coordinates,
 * the keypoints in thousandths of a picture pixel. The panel owns the definition until accept()
 * gives it to the project.
 */
#include "markui/vision/DlgFiducialDef.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dc.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "marking/vision/fiducialDef.h"
#include "marking/vision/visionRecords.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/shellUndoSteps.h"

bool isMessageBoxEnabled(const engineInitData *rec);

namespace {

constexpr int kKeyDelete = 127;
constexpr int kKeyBackspace = 8;

// Sizes are stored in thousandths, so number 1 with size 12340 reads "1. 12.34".
wxString entryText(int number, const prcgKeypoint &k) { return wxString::Format("%d. %.2f", number, k.size / 1000.0); }

}  // namespace

FiducialPanel::FiducialPanel(projectData *project, DlgBase *dialog, wxWindow *splitter, wxPanel *controls)
    : visionPicturePanel(splitter, project),
      m_dialog(dialog),
      m_definition(nullptr),
      m_rectPen(wxColour(0, 0, 255), 1, wxPENSTYLE_DOT),
      m_keypointPen(wxColour(31, 0, 224), 1, wxPENSTYLE_SOLID),
      m_selectedPen(wxColour(224, 0, 31), 2, wxPENSTYLE_SOLID) {
    auto *grid = new wxGridBagSizer(4, 4);
    m_translation = new wxCheckBox(controls, wxID_ANY, translate("Correct translation"));
    m_translation->SetValue(true);
    grid->Add(m_translation, wxGBPosition(0, 0), wxGBSpan(1, 4), wxEXPAND);
    m_rotation = new wxCheckBox(controls, wxID_ANY, translate("Correct rotation"));
    grid->Add(m_rotation, wxGBPosition(1, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Recognition mode") + ":"), wxGBPosition(2, 0),
              wxGBSpan(1, 2), wxALIGN_CENTER);
    const wxString modes[] = {translate("Fast"), translate("Precise")};
    m_mode = new wxChoice(controls, wxID_ANY, wxDefaultPosition, wxSize(40, -1), 2, modes);
    m_mode->SetSelection(0);
    grid->Add(m_mode, wxGBPosition(2, 2), wxGBSpan(1, 2), wxEXPAND);
    m_list = new wxListBox(controls, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxLB_SINGLE | wxLB_ALWAYS_SB);
    grid->Add(m_list, wxGBPosition(3, 0), wxGBSpan(1, 4), wxEXPAND);
    m_delete = new wxButton(controls, wxID_ANY, translate("Delete selected keypoint"));
    m_undo = new wxButton(controls, wxID_ANY, translate("Undo keypoint deletion"));
    m_deleteAll = new wxButton(controls, wxID_ANY, translate("Delete all keypoints"));
    m_recapture = new wxButton(controls, wxID_ANY, translate("Recapture whole image"));
    m_delete->Disable();
    m_undo->Disable();
    grid->Add(m_delete, wxGBPosition(4, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(m_undo, wxGBPosition(5, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(m_deleteAll, wxGBPosition(6, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(m_recapture, wxGBPosition(7, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Quality") + ":"), wxGBPosition(8, 0), wxGBSpan(1, 1),
              wxEXPAND);
    m_quality = new wxStaticText(controls, wxID_ANY, "---");
    grid->Add(m_quality, wxGBPosition(8, 1), wxGBSpan(1, 3), wxEXPAND);
    grid->Add(new wxStaticLine(controls, wxID_ANY), wxGBPosition(9, 0), wxGBSpan(1, 4), wxEXPAND);
    auto *buttons = new wxGridSizer(1, 2, 1, 1);
    m_cancel = new wxButton(controls, wxID_CANCEL, translate("Cancel"));
    m_ok = new wxButton(controls, wxID_OK, translate("OK"));
    m_ok->Disable();
    buttons->Add(m_cancel, 0, wxEXPAND);
    buttons->Add(m_ok, 0, wxEXPAND);
    grid->Add(buttons, wxGBPosition(10, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->AddGrowableCol(2);
    grid->AddGrowableRow(3, 10);
    controls->SetSizer(grid);

    // The delete button depends on the list's length and selection, both of which a command may
    // change, so each handler ends with this.
    auto afterCommand = [this] { updateDeleteButton(); };
    m_translation->Bind(wxEVT_CHECKBOX, [this, afterCommand](wxCommandEvent &) {
        // At least one correction stays on: unticking the last one ticks the other. The test runs
        // afterwards and so sees the corrected pair.
        if (!m_translation->GetValue() && !m_rotation->GetValue()) m_rotation->SetValue(true);
        runRecognitionTest();
        afterCommand();
    });
    m_rotation->Bind(wxEVT_CHECKBOX, [this, afterCommand](wxCommandEvent &) {
        if (!m_translation->GetValue() && !m_rotation->GetValue()) m_translation->SetValue(true);
        runRecognitionTest();
        afterCommand();
    });
    m_mode->Bind(wxEVT_CHOICE, [this, afterCommand](wxCommandEvent &) {
        runRecognitionTest();
        afterCommand();
    });
    m_list->Bind(wxEVT_LISTBOX, [this, afterCommand](wxCommandEvent &) {
        // The selected keypoint is drawn with a pen of its own, so a new selection needs a
        // repaint.
        Refresh();
        afterCommand();
    });
    m_list->Bind(wxEVT_KEY_DOWN, &FiducialPanel::OnListKey, this);
    m_delete->Bind(wxEVT_BUTTON, [this, afterCommand](wxCommandEvent &) {
        deleteSelectedKeypoint();
        afterCommand();
    });
    m_undo->Bind(wxEVT_BUTTON, [this, afterCommand](wxCommandEvent &) {
        undoDeletion();
        afterCommand();
    });
    m_deleteAll->Bind(wxEVT_BUTTON, [this, afterCommand](wxCommandEvent &) {
        deleteAllKeypoints();
        afterCommand();
    });
    m_recapture->Bind(wxEVT_BUTTON, [this, afterCommand](wxCommandEvent &) {
        recapture();
        afterCommand();
    });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { m_dialog->EndModal(wxID_CANCEL); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { accept(); });
    Bind(wxEVT_LEFT_DOWN, &FiducialPanel::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &FiducialPanel::OnMouse, this);
    Bind(wxEVT_MOTION, &FiducialPanel::OnMouse, this);

    captureLiveImage(true);
    m_definition = new fiducialDef;
    updateDeleteButton();
}

// After accept() the pointer is null and nothing is deleted here.
FiducialPanel::~FiducialPanel() { delete m_definition; }

wxString FiducialPanel::qualityText() const { return m_quality->GetLabel(); }

// Two entries are required, so the last keypoint can't be removed singly.
void FiducialPanel::updateDeleteButton() {
    m_delete->Enable(m_list->GetCount() >= 2 && m_list->GetSelection() != wxNOT_FOUND);
}

// Works in display coordinates: a picture 800 wide shown at scale 0.5 limits x to 400. Without a
// picture just the lower bound of 0 applies.
wxPoint FiducialPanel::clampToPicture(wxPoint p) const {
    if (!capturedBitmap().IsOk()) return wxPoint(std::max(p.x, 0), std::max(p.y, 0));
    const int maxX = int(capturedBitmap().GetWidth() * displayScale());
    const int maxY = int(capturedBitmap().GetHeight() * displayScale());
    return wxPoint(std::min(std::max(p.x, 0), maxX), std::min(std::max(p.y, 0), maxY));
}

// The press puts both corners on one point, dragging moves the second, and the release sorts them
// and teaches. Elements 0 and 1 of m_rect hold the starting corner, 2 and 3 the moving one.
void FiducialPanel::OnMouse(wxMouseEvent &event) {
    const wxPoint p = clampToPicture(event.GetPosition());
    if (event.LeftDown()) {
        m_rect[0] = m_rect[2] = p.x;
        m_rect[1] = m_rect[3] = p.y;
        Refresh();
    } else if (event.Dragging()) {
        m_rect[2] = p.x;
        m_rect[3] = p.y;
        Refresh();
    } else if (event.LeftUp()) {
        m_rect[2] = std::max(m_rect[2], 0);
        m_rect[3] = std::max(m_rect[3], 0);
        // A negative starting corner means that no rectangle has been begun, so such a release
        // teaches nothing.
        if (m_rect[0] >= 0 && m_rect[1] >= 0) {
            // Teaching anew ends the chance to take back the last deletion.
            m_undo->Disable();
            // A drag may run up or to the left; from x = 200 to x = 50 the corners are swapped to
            // 50 and 200, as the teaching and the drawing expect.
            if (m_rect[0] > m_rect[2]) std::swap(m_rect[0], m_rect[2]);
            if (m_rect[1] > m_rect[3]) std::swap(m_rect[1], m_rect[3]);
            teachFromRectangle();
        }
    }
    updateDeleteButton();
    event.Skip();
}

void FiducialPanel::OnListKey(wxKeyEvent &event) {
    if (event.GetKeyCode() == kKeyDelete || event.GetKeyCode() == WXK_DELETE) {
        deleteSelectedKeypoint();
    } else if (event.GetKeyCode() == kKeyBackspace) {
        undoDeletion();
    } else {
        // Other keys are passed on, so the list keeps its own keyboard handling such as the arrow
        // keys.
        event.Skip();
        return;
    }
    updateDeleteButton();
}

// The counter is set afresh here and is not lowered by a deletion. With five keypoints taught, one
// deleted and restored, the restored entry is numbered 6.
void FiducialPanel::fillList() {
    m_list->Clear();
    m_listCounter = m_definition->getKeypointCount();
    for (int i = 0; i < m_listCounter; ++i) m_list->Append(entryText(i + 1, m_definition->getKeypoints()[i]));
}

void FiducialPanel::teachFromRectangle() {
    if (m_rect[0] < 0 || !m_definition) return;
    m_list->Clear();
    // The rectangle is divided by the display scale to get picture pixels: 100 on screen at scale
    // 0.5 is pixel 200. The fallback to 1.0 avoids a division by zero.
    const double s = displayScale() > 0 ? displayScale() : 1.0;
    const int rc = m_definition->addKeypoints(capturedBitmap(), int(m_rect[0] / s), int(m_rect[1] / s),
                                              int(m_rect[2] / s), int(m_rect[3] / s));
    if (rc != RUVO_OK) {
        updateQuality();
        return;
    }
    fillList();
    Refresh();
    runRecognitionTest();
}

// The template is sought in the very picture it was taught from, so the shift and angle found
// should be close to zero, and whatever differs lowers the rating.
void FiducialPanel::runRecognitionTest() {
    if (!m_definition) return;
    ruvoBinHead *block = nullptr;
    {
        wxBusyCursor busy;
        block = rgbImageBlock(capturedBitmap().IsOk() ? capturedBitmap().ConvertToImage() : wxImage());
        // Without keypoints the method goes on even if there is no image, because updateQuality()
        // still has to show the error and disable OK.
        if (!block && m_definition->getKeypointCount() > 0) return;
        uint32_t flags = m_mode->GetSelection() == 0 ? PRCG_MODE_FAST : PRCG_MODE_PRECISE;
        if (m_translation->GetValue()) flags |= PRCG_CORRECT_TRANSLATION;
        if (m_rotation->GetValue()) flags |= PRCG_CORRECT_ROTATION;
        // The recogniser of an earlier test is released before the new flags are set, so the next
        // one starts from the present mode and corrections.
        m_definition->releaseRecogniser();
        m_definition->setFlags(flags);
        if (block) m_definition->getResult(&m_testResult, block);
    }
    updateQuality();
    ruvo_util_release_bin_data(block);
}

// Starts at 100 and takes off 100 for each millimetre of shift per axis and 100 for each unit of
// angle, counting just the corrections that are on. At 0.1 mm per pixel, dx = 2 and dy = -1 cost
// 20 and 10, leaving 70; an angle of 0.05 brings it to 65. The result does not go below 0.
double FiducialPanel::quality(const prcgResult &result, bool translation, bool rotation, double mmPerPixelX,
                              double mmPerPixelY) {
    double q = 100.0;
    if (translation) {
        q -= std::fabs(result.dx * mmPerPixelX * 100.0);
        q -= std::fabs(result.dy * mmPerPixelY * 100.0);
    }
    if (rotation) q -= std::fabs(result.angle * 100.0);
    return q < 0 ? 0 : q;
}

void FiducialPanel::updateQuality() {
    // Only a recognition that found the mark rates it: a failed one, or one
    // without keypoints, is an error whatever its numbers say.
    if (!m_definition || m_definition->getKeypointCount() <= 0 || m_testResult.status != RUVO_OK) {
        m_ok->Disable();
        m_quality->SetLabel(translate("Error"));
        return;
    }
    const int width = capturedBitmap().IsOk() ? capturedBitmap().GetWidth() : 0;
    const int height = capturedBitmap().IsOk() ? capturedBitmap().GetHeight() : 0;
    // The sizes are divisors below, so an empty picture must not get past this point.
    if (width <= 0 || height <= 0) return;
    if (std::isnan(m_testResult.dx) || std::isnan(m_testResult.dy) || std::isnan(m_testResult.angle)) {
        m_ok->Disable();
        return;
    }
    // The capture area is stored in thousandths of a millimetre: 100000 across 1000 pixels gives
    // 100 / 1000 = 0.1 mm per pixel.
    const double areaWidth = m_project ? m_project->settings.imageCaptureWidth / 1000.0 : 0;
    const double areaHeight = m_project ? m_project->settings.imageCaptureHeight / 1000.0 : 0;
    const double q = quality(m_testResult, m_translation->GetValue(), m_rotation->GetValue(), areaWidth / width,
                             areaHeight / height);
    // Comparisons with NaN are false, so quality() passes a NaN through its lower limit and it has
    // to be caught here.
    if (std::isnan(q)) {
        m_quality->SetLabel(translate("Error"));
        m_ok->Disable();
        return;
    }
    m_quality->SetLabel(wxString::Format("%.3f %%", q));
    // Exactly 50 is not enough. With translation alone, that means the shifts on both axes must
    // add up to less than half a millimetre.
    m_ok->Enable(q > 50);
}

void FiducialPanel::deleteSelectedKeypoint() {
    const int i = m_list->GetSelection();
    // The delete key gets here without passing the button, so the button's conditions are checked
    // again.
    if (m_list->GetCount() < 2 || i == wxNOT_FOUND || !m_definition) return;
    m_undo->Enable();
    // The list index is used as the keypoint index, so the same position is removed from both.
    m_definition->deleteKeypoint(i);
    Refresh();
    m_list->Delete(unsigned(i));
    // The entry before the deleted one is selected, or the first if there was none before. At
    // least one entry is left, so index 0 exists.
    m_list->SetSelection(i > 0 ? i - 1 : 0);
    runRecognitionTest();
}

void FiducialPanel::undoDeletion() {
    m_undo->Disable();
    // Backspace can call this while the button is disabled, so the definition's answer decides
    // whether there is anything to restore.
    if (!m_definition || !m_definition->undoDeleteKeypoint()) return;
    ++m_listCounter;
    // The restored keypoint is taken from the end of the definition's array and appended to the
    // list, which keeps the two in step.
    const int last = m_definition->getKeypointCount() - 1;
    m_list->Append(entryText(m_listCounter, m_definition->getKeypoints()[last]));
    m_list->SetSelection(int(m_list->GetCount()) - 1);
    Refresh();
    runRecognitionTest();
}

void FiducialPanel::deleteAllKeypoints() {
    const int answer = ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr),
                                      translate("Really delete all keypoints completely?"), translate("Question"),
                                      wxYES_NO | wxICON_QUESTION, this);
    // The answer is checked together with the list, so a lone keypoint stays even after a yes.
    if (answer != wxYES || m_list->GetCount() < 2 || !m_definition) return;
    m_definition->clear();
    Refresh();
    m_list->SetSelection(wxNOT_FOUND);
    m_list->Clear();
    // With the keypoints gone, this test ends in updateQuality() showing the error and disabling
    // OK.
    runRecognitionTest();
}

void FiducialPanel::recapture() {
    captureLiveImage(true);
    // The template becomes the new picture: keypoints of the old one would
    // not fit it, so the rectangle is taught afresh.
    if (m_definition) m_definition->clear();
    m_list->Clear();
    // The rectangle from before is kept, so the same area of the new picture is taught without
    // another drag.
    teachFromRectangle();
    // With no rectangle the call above returns at once, so the test has to be started here to
    // update the rating.
    if (m_rect[0] < 0) runRecognitionTest();
}

void FiducialPanel::accept() {
    if (m_definition) {
        // The undo step is recorded just before the project changes, so cancelling the dialog
        // leaves none behind.
        shellUndoSteps().addUndoStep(translate("Teach Fiducial"), true, -1, nullptr);
        setProjectFiducial(m_project, m_definition);
        // The project owns the definition now; the null pointer keeps the destructor from deleting
        // it and drawOverlay() from using it.
        m_definition = nullptr;
    }
    m_dialog->EndModal(wxID_OK);
}

void FiducialPanel::drawOverlay(wxDC &dc) {
    if (m_rect[0] < 0 || m_rect[1] < 0 || m_rect[2] < 0 || m_rect[3] < 0) return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(m_rectPen);
    // The rectangle is in display coordinates already and is drawn unscaled, unlike the keypoints
    // below.
    dc.DrawRectangle(m_rect[0], m_rect[1], m_rect[2] - m_rect[0], m_rect[3] - m_rect[1]);
    if (!m_definition || m_definition->getKeypointCount() <= 0) return;
    const double s = displayScale();
    const int selected = m_list->GetSelection();
    const prcgKeypoint *k = m_definition->getKeypoints();
    for (int i = 0; i < m_definition->getKeypointCount(); ++i) {
        dc.SetPen(i == selected ? m_selectedPen : m_keypointPen);
        // Positions are thousandths of a pixel, and the size is a diameter, hence 2000 for the
        // radius. At scale 0.5, x = 200000 is drawn at 100 and a size of 40000 gets a radius of
        // 10.
        dc.DrawCircle(int(k[i].x / 1000.0 * s), int(k[i].y / 1000.0 * s), int(k[i].size / 2000.0 * s));
    }
}

DlgFiducialDef::DlgFiducialDef(projectData *project, wxWindow *parent, engineInitData *init)
    : DlgVisionFrame(parent, translate("Teach Fiducial"), init) {
    m_panel = new FiducialPanel(project, this, splitterWindow(), controlPane());
    split(m_panel);
}

int showFiducialTeachDialog(wxWindow *parent, projectData *project, engineInitData *init) {
    // No undo step is recorded here, since the project stays untouched until accept() records one
    // itself.
    if (!project || !cameraRunsFor(parent, init)) return 0;
    DlgFiducialDef dialog(project, parent, init);
    return dialog.ShowModal();
}
