/*
 * Calibrates a running camera from a still picture of a chessboard and sets the camera's own
 * picture adjustments. The panel keeps a private record that each try refills from a fresh
 * uncorrected picture; the corners found are drawn over that picture, and OK is enabled by whether
 * the record is set. Slider moves reach the camera at once, so cancelling has to send the starting
 * values back. Accepting hands the record to the project and stores a copy of the camera's
 * configuration there, which is why the undo step must be recorded before the dialog opens.
 */
#include "markui/vision/DlgCameraCalib.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>

#include "canvas/DrawCanvas.h"
#include "marking/ExternalIOLib.h"
#include "marking/vision/cameraCalibData.h"
#include "marking/vision/visionRecords.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/shellUndoSteps.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

bool isMessageBoxEnabled(const engineInitData *rec);

namespace {

// The index is shared with the label table below, the sliders, the number fields and the stored
// values, so an entry added or moved here must be added or moved in all of them.
const char *const kAdjustmentKeys[CAMERA_ADJUSTMENT_COUNT] = {"ruvo_brightness", "ruvo_contrast", "ruvo_gamma",
                                                              "ruvo_red",        "ruvo_green",    "ruvo_blue"};
const char *const kAdjustmentLabels[CAMERA_ADJUSTMENT_COUNT] = {
    "Brightness", "Contrast", "Gamma", "Correction Red", "Correction Green", "Correction Blue"};
// Frames to wait for after switching to uncorrected frames: the second one
// surely went through the camera thread without correction.
constexpr unsigned long kRawFramesNeeded = 2;
constexpr int kRawFrameWaitMs = 2000;

}  // namespace

// The record starts as null because the first picture is taken before it is created; drawOverlay()
// and updateOk() check for that.
CameraCalibPanel::CameraCalibPanel(projectData *project, DlgBase *dialog, DrawCanvas *canvas, wxWindow *splitter,
                                   wxPanel *controls)
    : visionPicturePanel(splitter, project), m_dialog(dialog), m_canvas(canvas), m_record(nullptr) {
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Chessboard inner corners")), wxGBPosition(0, 0),
              wxGBSpan(1, 4));
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Horizontal") + ":"), wxGBPosition(1, 0),
              wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
    // Inner corners are the points where four squares meet, so the starting values of 9 and 6 fit
    // a board of 10 by 7 squares.
    m_cornersX = new ruvoSpinCtrl(controls, wxID_ANY, 9, 3, 32);
    grid->Add(m_cornersX, wxGBPosition(1, 2), wxGBSpan(1, 2), wxEXPAND);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Vertical") + ":"), wxGBPosition(2, 0), wxGBSpan(1, 2),
              wxALIGN_CENTER_VERTICAL);
    m_cornersY = new ruvoSpinCtrl(controls, wxID_ANY, 6, 3, 32);
    grid->Add(m_cornersY, wxGBPosition(2, 2), wxGBSpan(1, 2), wxEXPAND);
    m_mirrorY = new wxCheckBox(controls, wxID_ANY, translate("Mirror Y"));
    grid->Add(m_mirrorY, wxGBPosition(3, 0), wxGBSpan(1, 4), wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticLine(controls, wxID_ANY), wxGBPosition(4, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(new wxStaticText(controls, wxID_ANY, translate("Camera adjustment")), wxGBPosition(5, 0),
              wxGBSpan(1, 4));
    ExternalIOLib *lib = m_canvas ? m_canvas->getVideoLib() : nullptr;
    void *instance = m_canvas ? m_canvas->getVideoInstance() : nullptr;
    for (int i = 0; i < CAMERA_ADJUSTMENT_COUNT; ++i) {
        int value = 0;
        // Without a canvas, a camera library or a running instance, or when the key can't be read,
        // the adjustment starts at the neutral middle of the slider.
        if (!lib || !instance || !lib->getConfigValueInt(instance, kAdjustmentKeys[i], &value)) value = 0;
        if (value < -100) value = -100;
        if (value > 100) value = 100;
        // m_initial keeps the value for cancel() and is not written again; m_current follows the
        // slider.
        m_initial[i] = m_current[i] = value;
        grid->Add(new wxStaticText(controls, wxID_ANY, translate(kAdjustmentLabels[i])), wxGBPosition(6 + i, 0),
                  wxGBSpan(1, 1), wxALIGN_CENTER_VERTICAL);
        m_sliders[i] = new wxSlider(controls, wxID_ANY, value, -100, 100);
        grid->Add(m_sliders[i], wxGBPosition(6 + i, 1), wxGBSpan(1, 2), wxEXPAND);
        m_values[i] = new ruvoFloatCtrl(controls, wxID_ANY, value, 0, wxDefaultPosition, wxSize(60, -1),
                                        wxTE_PROCESS_ENTER);
        grid->Add(m_values[i], wxGBPosition(6 + i, 3));
        // The index is captured by value because the handler runs long after the loop has ended.
        m_sliders[i]->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent &) {
            m_values[i]->SetValue(double(m_sliders[i]->GetValue()));
            applyAdjustments(true);
            updateOk();
        });
        // applyAdjustments() reads the sliders and not the fields, so a typed value has to be
        // copied to its slider first. The value is limited to -100..100 and loses its fraction:
        // 12.7 becomes 12.
        auto fromField = [this, i] {
            m_sliders[i]->SetValue(int(m_values[i]->GetValue(-100.0, 100.0)));
            applyAdjustments(true);
            updateOk();
        };
        m_values[i]->Bind(wxEVT_TEXT_ENTER, [fromField](wxCommandEvent &) { fromField(); });
        // Leaving the field counts as entering the value. The event is skipped so that the
        // control's own focus handling still runs.
        m_values[i]->Bind(wxEVT_KILL_FOCUS, [fromField](wxFocusEvent &e) {
            fromField();
            e.Skip();
        });
    }
    auto *tryButton = new wxButton(controls, wxID_ANY, translate("Try calibration"));
    grid->Add(tryButton, wxGBPosition(12, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->Add(new wxStaticText(controls, wxID_ANY, wxEmptyString), wxGBPosition(13, 1), wxGBSpan(1, 1), wxEXPAND);
    auto *buttons = new wxGridSizer(1, 2, 1, 1);
    m_cancel = new wxButton(controls, wxID_CANCEL, translate("Cancel"));
    m_ok = new wxButton(controls, wxID_OK, translate("OK"));
    buttons->Add(m_cancel, 0, wxEXPAND);
    buttons->Add(m_ok, 0, wxEXPAND);
    grid->Add(buttons, wxGBPosition(14, 0), wxGBSpan(1, 4), wxEXPAND);
    grid->AddGrowableCol(2);
    grid->AddGrowableRow(13);
    controls->SetSizer(grid);
    tryButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
        tryCalibration();
        updateOk();
    });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { cancel(); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { accept(); });

    // The camera thread hands on uncorrected, uncut frames while the
    // dialog is open: the still picture shows what the camera sees.
    setRawCameraFrames(true);
    // Uncorrected frames must be switched on before this, since the wait inside counts frames from
    // the moment it is called.
    takeRawPicture();
    m_record = new cameraCalibData;
    updateOk();
}

// Corrected frames come back for the live view however the dialog was closed. After accept() the
// pointer is null and the delete does nothing.
CameraCalibPanel::~CameraCalibPanel() {
    setRawCameraFrames(false);
    delete m_record;
}

bool CameraCalibPanel::takeRawPicture() {
    // The present frame count is the starting point, so frames that arrived before the call don't
    // count. The capture is tried whatever came of the wait.
    waitForCameraFrames(cameraFramesSeen(), kRawFramesNeeded, kRawFrameWaitMs);
    return captureLiveImage(false);
}

void CameraCalibPanel::updateOk() { m_ok->Enable(m_record && m_record->isSet()); }

// All six values are sent even if one slider moved. The new picture waits for fresh frames, so it
// shows the camera with the changed settings; cancel() does without it as the dialog closes.
void CameraCalibPanel::applyAdjustments(bool newPicture) {
    ExternalIOLib *lib = m_canvas ? m_canvas->getVideoLib() : nullptr;
    void *instance = m_canvas ? m_canvas->getVideoInstance() : nullptr;
    for (int i = 0; i < CAMERA_ADJUSTMENT_COUNT; ++i) {
        m_current[i] = m_sliders[i]->GetValue();
        if (lib && instance) lib->setConfigValueInt(instance, kAdjustmentKeys[i], m_current[i]);
    }
    if (newPicture) takeRawPicture();
}

void CameraCalibPanel::tryCalibration() {
    // With no new picture the earlier record and its corners stay as they were.
    if (!takeRawPicture()) return;
    if (m_record) {
        ruvoBinHead *block = nullptr;
        {
            // The inner scope ends the busy cursor before the error message can appear.
            wxBusyCursor busy;
            block = rgbImageBlock(capturedBitmap().ConvertToImage());
            if (block) {
                // The same record serves every try, so what the last one holds is released before
                // it is filled again.
                m_record->releaseHandles();
                m_record->calibrate(block, m_cornersX->GetValue(), m_cornersY->GetValue());
                // The image block belongs to this method and is needed no longer than the
                // calibration itself.
                ruvo_util_release_bin_data(block);
            }
        }
    }
    updateOk();
    Refresh();
    // updateOk() has just matched the button to the record, so its state serves as the result of
    // the try.
    if (!m_ok->IsEnabled())
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr),
                       translate("Camera calibration failed! Did you really place the checkerboard correctly and "
                                 "specify the correct number of crossing points that are visible?"),
                       translate("Error"), wxOK | wxICON_ERROR, this);
}

// The sliders must be reset before applyAdjustments() is called, because that is where it takes
// the values from.
void CameraCalibPanel::cancel() {
    for (int i = 0; i < CAMERA_ADJUSTMENT_COUNT; ++i) m_sliders[i]->SetValue(m_initial[i]);
    applyAdjustments(false);
    m_dialog->EndModal(wxID_CANCEL);
}

void CameraCalibPanel::accept() {
    if (!m_record || !m_record->isSet()) return;
    // The mirror bit is cleared first and then set from the box, so an unticked box removes it
    // while the other flags keep their values.
    m_record->setFlags(uint8_t((m_record->getFlags() & ~CALIB_FLAG_MIRROR_Y) |
                               (m_mirrorY->GetValue() ? CALIB_FLAG_MIRROR_Y : 0)));
    // A new record carries no margins: a crop set before goes with the old.
    m_record->setCrop(0, 0, 0, 0);
    // The project owns the record from here on. Setting the pointer to null keeps the destructor
    // from deleting it a second time.
    setProjectCameraCalib(m_project, m_record);
    m_record = nullptr;
    ExternalIOLib *lib = m_canvas ? m_canvas->getVideoLib() : nullptr;
    void *instance = m_canvas ? m_canvas->getVideoInstance() : nullptr;
    // The library's save function is a pointer that may be null; the calibration is then still
    // accepted, without a stored configuration.
    if (lib && instance && lib->ruvo_get_save_data && m_project) {
        uint32_t length = 0;
        void *data = lib->ruvo_get_save_data(instance, &length);
        if (data && length > 0) {
            // The project gets a malloc copy of its own, which matches the std::free() used when a
            // later one replaces it.
            void *copy = std::malloc(length);
            // The old block is freed and the pointer, size and contents are replaced under one
            // lock, so another holder of the mutex can't see a pointer with the wrong size.
            ruvoMutexLocker lock(m_project->dataMutex);
            std::free(m_project->deviceBlocks[DEVICE_BLOCK_VIDEO]);
            m_project->deviceBlocks[DEVICE_BLOCK_VIDEO] = copy;
            // If the allocation failed, the size becomes 0 to go with the null pointer.
            m_project->deviceBlockSizes[DEVICE_BLOCK_VIDEO] = copy ? length : 0;
            if (copy) std::memcpy(copy, data, length);
        }
    }
    m_dialog->EndModal(wxID_OK);
}

// Corners are held in picture pixels and scaled for display: x = 200 at scale 0.5 is drawn at 100.
// The circle's radius of 10 is not scaled, so the marks stay visible on a shrunken picture.
void CameraCalibPanel::drawOverlay(wxDC &dc) {
    if (!m_record) return;
    uint32_t count = 0;
    const calibCorner *corners = m_record->getCorners(&count);
    if (!corners) return;
    const double s = displayScale();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(0, 0, 255), 3, wxPENSTYLE_DOT));
    for (uint32_t i = 0; i < count; ++i) dc.DrawCircle(int(corners[i].x * s), int(corners[i].y * s), 10);
}

DlgCameraCalib::DlgCameraCalib(projectData *project, wxWindow *parent, engineInitData *init, DrawCanvas *canvas)
    : DlgVisionFrame(parent, translate("Camera calibration"), init) {
    m_panel = new CameraCalibPanel(project, this, canvas, splitterWindow(), controlPane());
    split(m_panel);
}

int showCameraCalibDialog(wxWindow *parent, projectData *project, engineInitData *init, DrawCanvas *canvas) {
    // A null canvas counts as not capturing. The check comes before the undo step, so a refused
    // call leaves no step behind.
    if (!project || !cameraRunsFor(parent, init, canvas && canvas->isCapturing())) return 0;
    // The step before the dialog brings the old record and margins back.
    shellUndoSteps().addUndoStep(translate("Calibrate Camera"), true, -1, nullptr);
    DlgCameraCalib dialog(project, parent, init, canvas);
    return dialog.ShowModal();
}
