// "Camera calibration": the camera is calibrated from a picture of a
// chessboard, and its own picture adjustments are set. OK moves the new
// record into the project (earlier crop margins go with the old one) and
// keeps the camera's configuration with the project; Cancel sends the
// adjustments the camera had at the start back to it.
#pragma once

#include "markui/vision/visionDialogFrame.h"

class wxButton;
class wxCheckBox;
class wxSlider;
class wxSpinCtrl;
class ruvoFloatCtrl;
class cameraCalibData;
class DrawCanvas;
struct engineInitData;

constexpr int CAMERA_ADJUSTMENT_COUNT = 6;

class CameraCalibPanel : public visionPicturePanel {
  public:
    CameraCalibPanel(projectData *project, DlgBase *dialog, DrawCanvas *canvas, wxWindow *splitter,
                     wxPanel *controls);
    ~CameraCalibPanel() override;

    // Takes a new uncut, uncorrected still picture and calibrates from it.
    void tryCalibration();
    // Sends the six slider values to the camera, with a new still picture
    // when asked.
    void applyAdjustments(bool newPicture);
    void cancel();
    void accept();

    wxSpinCtrl *cornersControl(int axis) const { return axis ? m_cornersY : m_cornersX; }
    wxCheckBox *mirrorYBox() const { return m_mirrorY; }
    wxSlider *adjustmentSlider(int i) const { return m_sliders[i]; }
    wxButton *okButton() const { return m_ok; }
    const cameraCalibData *record() const { return m_record; }

  protected:
    void drawOverlay(wxDC &dc) override;

  private:
    bool takeRawPicture();
    void updateOk();

    DlgBase *m_dialog;
    DrawCanvas *m_canvas;
    cameraCalibData *m_record;
    int m_initial[CAMERA_ADJUSTMENT_COUNT];
    int m_current[CAMERA_ADJUSTMENT_COUNT];
    wxSpinCtrl *m_cornersX;
    wxSpinCtrl *m_cornersY;
    wxCheckBox *m_mirrorY;
    wxSlider *m_sliders[CAMERA_ADJUSTMENT_COUNT];
    ruvoFloatCtrl *m_values[CAMERA_ADJUSTMENT_COUNT];
    wxButton *m_ok;
    wxButton *m_cancel;
};

class DlgCameraCalib : public DlgVisionFrame {
  public:
    DlgCameraCalib(projectData *project, wxWindow *parent, engineInitData *init, DrawCanvas *canvas);
    CameraCalibPanel *panel() const { return m_panel; }

  private:
    CameraCalibPanel *m_panel = nullptr;
};

// Records the undo step "Calibrate Camera" and opens the dialog modally on the
// canvas's running camera: wxID_OK or wxID_CANCEL, or 0 when no camera runs
// (the user is told so and nothing changes).
int showCameraCalibDialog(wxWindow *parent, projectData *project, engineInitData *init, DrawCanvas *canvas);
