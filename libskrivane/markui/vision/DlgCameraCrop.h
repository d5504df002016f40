// "Camera modification": how many pixels are cut from each edge of the live
// picture. The margins go into the project's calibration record at every
// change, so the live view follows at once; neither OK nor Cancel changes
// them further (the caller's undo step brings old ones back).
#pragma once

#include "markui/vision/visionDialogFrame.h"

class wxSpinCtrl;
class wxButton;
struct engineInitData;

class CameraCropPanel : public visionPicturePanel {
  public:
    CameraCropPanel(projectData *project, DlgBase *dialog, wxWindow *splitter, wxPanel *controls);

    // Reads the four controls, keeps at least 20 pixels of the picture in
    // each direction and stores them in the project's record.
    void applyMargins();
    wxSpinCtrl *marginControl(int side) const { return m_margins[side]; }  // left, right, top, bottom
    wxButton *okButton() const { return m_ok; }
    wxButton *cancelButton() const { return m_cancel; }

  protected:
    void drawOverlay(wxDC &dc) override;

  private:
    DlgBase *m_dialog;
    wxSpinCtrl *m_margins[4];
    wxButton *m_ok;
    wxButton *m_cancel;
};

class DlgCameraCrop : public DlgVisionFrame {
  public:
    DlgCameraCrop(projectData *project, wxWindow *parent, engineInitData *init);
    CameraCropPanel *panel() const { return m_panel; }

  private:
    CameraCropPanel *m_panel = nullptr;
};

// Records the undo step "Crop Camera" and opens the dialog modally: wxID_OK
// or wxID_CANCEL, or 0 when no camera runs (the user is told so and nothing
// changes).
int showCameraCropDialog(wxWindow *parent, projectData *project, engineInitData *init);
