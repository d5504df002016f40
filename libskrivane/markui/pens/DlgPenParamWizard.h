// "Parameter wizard": finds good laser parameters for one pen by
// experiment. Two pen parameters, one per axis of a square test matrix,
// step linearly over a range; the matrix (one small hatched shape per cell,
// one pen per cell) is marked in place of the user's project, which is set
// aside meanwhile and put back afterwards; the user then clicks the best
// cell to refine, widen or take its values. The matrix is built through the
// engine's exported key/value interface, as a host would script it.
#pragma once

#include <atomic>

#include "dialogs/DlgBase.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_thread.h"

class entityGroup;
class ruvoFloatCtrl;
class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;

// Commands the test run's thread posts to the wizard.
enum { WIZARD_CMD_RUN_DONE = 4, WIZARD_CMD_RUN_INTERLOCK = 5 };
// The result menu's entries.
enum { WIZARD_MENU_REFINE = 1, WIZARD_MENU_USE = 2, WIZARD_MENU_GO_BACK = 3 };

class DlgPenParamWizard;

// What the test run's thread gets; it deletes it.
struct GridData {
    GridData(projectData *p, DlgPenParamWizard *w) : project(p), wizard(w) {}
    virtual ~GridData() = default;
    projectData *project;
    DlgPenParamWizard *wizard;
};

int penWizardMarkThread(void *data);

class DlgPenParamWizard : public DlgBase {
  public:
    // The flags say which pen parameters the caller lets the user change;
    // they decide the kinds offered.
    DlgPenParamWizard(wxWindow *parent, projectData *project, int head, const penData *pen, bool frequency,
                      bool power, bool speed, bool pulseLength, bool delays, engineInitData *init);
    ~DlgPenParamWizard() override;

    void AddPendingEvent(const wxEvent &event) override;

    // The chosen values; a value still at -1 (-100000 for the Z offset and
    // the delays) was not chosen. Hz, %, mm/s, µs, count, mm, the delays in
    // the dialog's unit, mm.
    void getResults(double *frequency, double *power, double *speed, double *pulseLength, int *repeat,
                    double *zOffset, double *jumpDelay, double *markDelay, double *laserOnDelay,
                    double *laserOffDelay, double *hatchDistance) const;

    // Builds the matrix from the controls; in test mode starts the run,
    // whose end arrives as command 4 or 5.
    void generateMatrix(bool asProject);
    // Puts the user's root group and pen lists back (deleting the test ones).
    void restoreProject(entityGroup *savedRoot, penList **savedLists);

    int getParamKind(int index) const;
    int findParamIndex(int kind) const;
    void updateControls(bool axis1Changed, bool axis2Changed);

    // Tests answer the cell's result menu with this instead of a popup: the
    // chosen id is queued as a menu event.
    static int (*resultMenuAnswer)();

    // The controls and the state, for the tests and the run's thread.
    std::atomic<ruvoThread *> m_markThread;
    wxBitmapButton *m_matrixButtons[10][10];
    wxBitmapButton *m_markButton;
    wxBitmapButton *m_stopButton;
    wxButton *m_asProjectButton;
    ruvoFloatCtrl *m_axisFrom[2];
    ruvoFloatCtrl *m_axisTo[2];
    ruvoFloatCtrl *m_areaWidthCtrl;
    ruvoFloatCtrl *m_areaHeightCtrl;
    projectData *m_project;
    int32_t m_head;
    wxComboBox *m_axisChoice[2];
    wxStaticText *m_axisUnit[2];
    double m_step[2];
    double m_start[2];
    double m_resultFrequency, m_resultPower, m_resultSpeed, m_resultPulseLength;
    double m_resultZOffset, m_resultJumpDelay, m_resultMarkDelay, m_resultLaserOnDelay, m_resultLaserOffDelay;
    double m_resultHatchDistance;
    int32_t m_resultRepeat;
    int32_t m_selRow, m_selCol;
    penData m_pen;
    entityGroup *m_savedRootGroup;
    penList *m_savedPenLists[SKRV_HEAD_COUNT];
    wxComboBox *m_matrixSizeChoice;
    wxCheckBox *m_hatchDistanceCheck, *m_hatchAngleCheck;
    ruvoFloatCtrl *m_hatchDistanceCtrl, *m_hatchAngleCtrl;
    wxStaticText *m_hatchDistanceUnit, *m_hatchAngleUnit;
    uint32_t m_rows, m_cols;
    int32_t m_paramKinds[11];
    int m_paramCount;
    int32_t m_area[4];  // left, top (y up), width, height in micrometres

  private:
    void OnCommand(wxCommandEvent &event);
    void OnKillFocus(wxFocusEvent &event);
    void fillParameterChoice(wxComboBox *choice, bool frequency, bool power, bool speed, bool pulseLength,
                             bool delays);
    void checkRange(int axis, bool firstChanged);
    void refineOrGoBack(bool refine);
    void useParameters();
    void showResultMenu();
    void runFinished(bool interlock);
    int axisKind(int axis) const;

    wxBoxSizer *m_topSizer;
    wxWindow *m_cancelButton;
    ruvoThread *m_threadHandle;  // joined when the run's result arrives

    wxDECLARE_EVENT_TABLE();
};
