// The full "Mark" dialog: start, stop and pilot-laser buttons, the run
// options, and a notebook of pages (Pilot laser, Manual, Geometry, Motion,
// Parts, Progress, Feedback) that the project and the host can hide. Its
// loops are markLoopRunner's; the options they read are copied from the
// controls whenever a control changes (syncOptions), never read from the
// loop threads.
#pragma once

#include <atomic>
#include <thread>

#include "markui/mark/DlgMarkBase.h"
#include "markui/mark/markProgress.h"

class DlgBaseRootBook;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGauge;
class wxKeyEvent;
class wxRadioButton;
class wxScrolledWindow;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class ruvoFloatCtrl;
class motionNotebookPage;

class DlgMark : public DlgMarkBase {
  public:
    DlgMark(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart, engineInitData *init,
            bool markSelected, int pilotKind, int pilotCount);
    ~DlgMark() override;

    int ShowModal() override;
    void triggerAutoStart() override;
    void updateControls() override;
    bool isPilotRunning() override { return m_loops.pilotRunning; }
    // Any thread: the engine's position reports go on to the Motion page.
    void setAxisPosition(double position, int controller, int axis) override;
    bool stopPilotLaser() override;
    void startPilotLaser() override;
    void setStopEnabled(bool on) override;
    bool staysOpenAfterRun() override { return true; }
    void OnButtonClick(wxCommandEvent &event) override;
    void setManualHalt(bool on, bool clearAll);
    void endLoops() override;

    // The Progress page (GUI thread).
    void setProgressValues(int total, int current, const wxString &text);
    // The output correction from a recognised fiducial; without a running
    // camera or a fiducial definition nothing changes.
    void applyFiducialCorrection();

    // For tests: the controls a user works.
    wxWindow *findControl(const char *name);
    bool isPaused() const { return m_paused; }
    double manualX() const { return m_manualX; }
    double manualY() const { return m_manualY; }
    const double *rotationCentre() const { return m_rotationCentre; }
    motionNotebookPage *motionPage() const { return m_motionPage; }

  protected:
    // The start button, so that F3 and Esc reach the dialog's key hook.
    wxWindow *keyboardHome() const override;

  private:
    void buildPilotPage();
    void buildManualPage();
    void buildGeometryPage();
    // Whether the Motion page has a move thread running.
    bool motionMoveRunning() const;
    void buildPartsPage();
    void buildProgressPage();
    void buildFeedbackPage();
    wxScrolledWindow *newPage();
    void addPage(wxScrolledWindow *page, wxSizer *sizer, const wxString &title);
    bool pageHidden(uint32_t showUiBit, int maskBit) const;
    void syncOptions();
    void enablePilotButtons();
    void OnCharHook(wxKeyEvent &event);
    void clickIfEnabled(wxWindow *control);
    void storeSettings();
    void closeNow(int id);
    // Manual positioning.
    void manualLimits(int head, double *x0, double *x1, double *y0, double *y1, double *z0, double *z1) const;
    void readManualFields();
    void manualJump();
    void stepManual(int id);
    // Output correction.
    bool outputCorrection(int id);
    void writeBackMatrix();
    void resetPartsCounter();
    void refreshFeedback();
    bool manualControlsUsable() const;

    bool m_paused = false;
    bool m_partsReachedShown = false;
    std::thread m_pilotThread;
    markProgressDisplay m_progress;

    wxCheckBox *m_markRepeatedly = nullptr, *m_fastRepeat = nullptr, *m_markSelected = nullptr;
    wxCheckBox *m_waitTrigger = nullptr, *m_suppressMotf = nullptr, *m_writeBackSelected = nullptr;
    wxSpinCtrl *m_partsTarget = nullptr;
    wxBitmapButton *m_pilotLaser = nullptr, *m_markStart = nullptr;
    wxBitmapButton *m_shiftLeft = nullptr, *m_shiftUp = nullptr, *m_shiftRight = nullptr, *m_shiftDown = nullptr;
    wxBitmapButton *m_rotateMinus = nullptr, *m_rotatePlus = nullptr;
    ruvoFloatCtrl *m_shiftStep = nullptr, *m_rotateStep = nullptr;
    wxButton *m_geometryReset = nullptr, *m_writeBack = nullptr, *m_autoPosCorr = nullptr;
    wxComboBox *m_pilotModeCombo = nullptr;
    wxRadioButton *m_pilotTotalOutlineRB = nullptr, *m_pilotIndivOutlineRB = nullptr, *m_pilotRealShapeRB = nullptr;
    wxButton *m_resetPartsCounter = nullptr, *m_serialIncrement = nullptr, *m_serialDecrement = nullptr,
             *m_serialReset = nullptr;
    int m_manualHead = 0;
    double m_manualX = 0, m_manualY = 0, m_manualZ = 0;
    wxComboBox *m_manualHeadCombo = nullptr;
    wxBitmapButton *m_manualXLeft = nullptr, *m_manualXRight = nullptr, *m_manualYUp = nullptr,
                   *m_manualYDown = nullptr, *m_manualZOut = nullptr, *m_manualZIn = nullptr;
    wxBitmapButton *m_manualPilot = nullptr, *m_pilotToggle = nullptr;
    ruvoFloatCtrl *m_manualXField = nullptr, *m_manualYField = nullptr, *m_manualZField = nullptr,
               *m_manualStepField = nullptr;
    wxStaticText *m_manualCaptions[4] = {nullptr, nullptr, nullptr, nullptr};
    wxButton *m_manualJump = nullptr, *m_manualRef = nullptr;
    wxStaticText *m_partsCounterText = nullptr, *m_partsTargetLabel = nullptr;
    wxWindow *m_progressPage = nullptr;
    double m_rotationCentre[3] = {0, 0, 0};
    DlgBaseRootBook *m_notebook = nullptr;
    wxStaticText *m_sliceValue = nullptr, *m_elapsed = nullptr, *m_estimated = nullptr, *m_remaining = nullptr;
    wxStaticText *m_pauseStatus = nullptr;
    wxBitmapButton *m_pauseSlices = nullptr, *m_overrideHalt = nullptr;
    wxGauge *m_progressGauge = nullptr;
    struct headPosition {
        double x = 0, y = 0, z = 0;
        int flags = 0x2;
    } m_positions[9];
    wxStaticText *m_positionLabels[9][3] = {};
    bool m_3d = false;
    // Read by the engine's position reports from device threads.
    std::atomic<motionNotebookPage *> m_motionPage{nullptr};
};
