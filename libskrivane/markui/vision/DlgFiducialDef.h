// "Teach Fiducial": the user drags a rectangle around the mark on a still
// picture of the live image; the keypoints found inside are listed and drawn,
// and a recognition on the same picture rates them. The dialog works on a
// definition of its own and hands it to the project only on OK.
#pragma once

#include <wx/pen.h>

#include "drvx/drvx_prcg.h"
#include "markui/vision/visionDialogFrame.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxStaticText;
class fiducialDef;
struct engineInitData;

class FiducialPanel : public visionPicturePanel {
  public:
    FiducialPanel(projectData *project, DlgBase *dialog, wxWindow *splitter, wxPanel *controls);
    ~FiducialPanel() override;

    void teachFromRectangle();
    void runRecognitionTest();
    void deleteSelectedKeypoint();
    void undoDeletion();
    void deleteAllKeypoints();
    void recapture();
    void accept();

    wxCheckBox *translationBox() const { return m_translation; }
    wxCheckBox *rotationBox() const { return m_rotation; }
    wxChoice *modeChoice() const { return m_mode; }
    wxListBox *keypointList() const { return m_list; }
    wxButton *deleteButton() const { return m_delete; }
    wxButton *undoButton() const { return m_undo; }
    wxButton *okButton() const { return m_ok; }
    wxString qualityText() const;
    const fiducialDef *definition() const { return m_definition; }
    const prcgResult &testResult() const { return m_testResult; }

    // The rating of a test result: 100 less the found offset in mm times
    // 100 and the turn in degrees times 100, for the corrections chosen;
    // pixel sizes in mm per pixel.
    static double quality(const prcgResult &result, bool translation, bool rotation, double mmPerPixelX,
                          double mmPerPixelY);

  protected:
    void drawOverlay(wxDC &dc) override;

  private:
    void OnMouse(wxMouseEvent &event);
    void OnListKey(wxKeyEvent &event);
    void updateDeleteButton();
    void updateQuality();
    void fillList();
    wxPoint clampToPicture(wxPoint p) const;

    DlgBase *m_dialog;
    int m_rect[4] = {-1, -1, -1, -1};
    prcgResult m_testResult{0.f, 0.f, 0.f, 0};
    fiducialDef *m_definition;
    int m_listCounter = 0;
    wxCheckBox *m_translation;
    wxCheckBox *m_rotation;
    wxChoice *m_mode;
    wxListBox *m_list;
    wxButton *m_delete;
    wxButton *m_undo;
    wxButton *m_deleteAll;
    wxButton *m_recapture;
    wxStaticText *m_quality;
    wxButton *m_ok;
    wxButton *m_cancel;
    wxPen m_rectPen;
    wxPen m_keypointPen;
    wxPen m_selectedPen;
};

class DlgFiducialDef : public DlgVisionFrame {
  public:
    DlgFiducialDef(projectData *project, wxWindow *parent, engineInitData *init);
    FiducialPanel *panel() const { return m_panel; }

  private:
    FiducialPanel *m_panel = nullptr;
};

// Opens the dialog modally: wxID_OK (the project holds the taught fiducial,
// with the undo step "Teach Fiducial" recorded), wxID_CANCEL, or 0 when no
// camera runs (the user is told so).
int showFiducialTeachDialog(wxWindow *parent, projectData *project, engineInitData *init);
