// The page that moves the axes of the two motion controllers (OUT2, OUT3)
// by hand: jogging while a button is held, single steps, a move to an
// absolute target, a reference run per axis, the speed and a position
// readout per axis. Each move runs through the marking engine in a move
// thread of its own; the page collects the request, starts the thread and
// keeps its controls in step with the engine. The move thread reaches the
// page and its owning mark dialog only through queued events. The page sits
// below the canvas, which shows it in its property notebook, and below the
// mark dialog, which it reaches through motionPageOwner.
#pragma once

#include <wx/scrolwin.h>

#include <atomic>
#include <thread>

class wxBitmapButton;
class wxButton;
class wxFocusEvent;
class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxRadioButton;
class wxShowEvent;
class wxStaticText;
class ruvoFloatCtrl;
struct engineInitData;
struct projectData;

// Commands the page queues to itself (20009 and 20010 of the mark-dialog
// range): a position report (controller and axis in the event's int and
// extra long; -1 refreshes every control) and a new axis set-up.
enum motionPageCommand {
    MOTIONPAGE_ID_AXIS_POSITION = 20009,
    MOTIONPAGE_ID_SET_AXIS_UI = 20010,
};

// The last reported position of each axis in mm (degrees), shared by all
// pages; written from device threads, each entry whole.
extern std::atomic<double> motionAxisPositions[2][4];

// What the page asks of the mark dialog it lives in (the mark dialogs'
// base implements it).
class motionPageOwner {
  public:
    // A run of the dialog holds the devices: no move.
    virtual bool isMarking() = 0;
    // The dialog's stop button, on while a move runs.
    virtual void setStopEnabled(bool on) = 0;
    // Move thread, before the move: stops the dialog's pilot laser; whether
    // it is to be started again afterwards.
    virtual bool stopPilotLaser() = 0;
    // Move thread, after the move: the pilot laser starts again
    // (pilotWasOn) or the stop button goes off.
    virtual void motionMoveEnded(bool pilotWasOn) = 0;
    // The "Start video" button: the camera behind the main view.
    virtual void startVideo(wxWindow *from) = 0;

  protected:
    ~motionPageOwner() = default;
};

class motionNotebookPage : public wxScrolledWindow {
  public:
    // owner: the mark dialog the page lives in (null in the canvas).
    motionNotebookPage(projectData *project, engineInitData *init, motionPageOwner *owner, bool inCanvas,
                       wxWindow *parent);
    ~motionNotebookPage() override;

    // Shows controller 0 (OUT2) or 1 (OUT3); -1 keeps the radio buttons' choice.
    void setAxisUI(int controller);
    // controller >= 0: the readout of that axis when the controller is shown;
    // -1: the enabled state of every control and every readout. except keeps
    // its enabled state (a held jog button always does).
    void updateAxisControls(int controller, int axis, wxWindow *except = nullptr);
    // Any thread. Stores the position and queues a refresh of its readout; a
    // controller above 2 (or -1) refreshes every control at once (GUI thread).
    void setAxisPosition(double position, int controller, int axis);
    // Any thread: queues setAxisUI(-1).
    void requestAxisUIUpdate();
    // A click on the axis's step button of the shown controller.
    void stepForward(int axis);
    void stepBackward(int axis);
    // Alt+Up/Down/Left/Right: steps the axes flagged for the key, of the
    // first controller that has such axes, when their step buttons would
    // be enabled. False for any other key.
    bool stepByAltKey(int keyCode);
    // A held jog ends and the move thread is waited for (the engine is
    // about to go).
    void finishMove();
    // The owning dialog goes: the move finishes, and the page no longer
    // calls the dialog.
    void releaseOwner();

    bool isMoveActive() const { return m_moveActive; }
    bool isMoveRunning() const { return m_moveRunning; }
    bool isReferencing() const { return m_moveReference; }
    bool isJogging() const { return m_jogHeld; }
    int shownController() const { return m_controller; }

  private:
    struct moveRequest {
        int controller = 0, axis = 0;
        double value = 0, speed = 0;
        bool absolute = false, reference = false;
    };

    void buildLayout(bool inCanvas);
    void OnButtonClick(wxCommandEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnJogMouse(wxMouseEvent &event, int axis, bool forward);
    void startJog(wxBitmapButton *button, int axis, bool forward);
    void endJog();
    // The common start of a command: the controls go off, STOP goes on.
    void beginMove();
    void startMove();
    void moveThread(moveRequest request);
    bool isAvailable() const;
    bool isPresent(int controller, int axis) const;
    bool stepAllowed(int axis) const;
    void stepAxis(int axis, bool forward);
    int axisOf(const wxWindow *control, wxWindow *const *set) const;

    projectData *m_project;
    engineInitData *m_init;
    std::atomic<motionPageOwner *> m_owner;
    std::atomic<bool> m_moveRunning{false};
    std::atomic<bool> m_moveActive{false};
    std::atomic<bool> m_moveReference{false};
    // The pending request (GUI thread); the thread gets a copy.
    moveRequest m_request;
    int m_controller = 0;
    bool m_jogHeld = false;
    wxBitmapButton *m_jogButton = nullptr;
    std::thread m_moveThread;

    wxRadioButton *m_out2 = nullptr, *m_out3 = nullptr;
    wxStaticText *m_axisLabel[4] = {};
    wxStaticText *m_axisPosition[4] = {};
    ruvoFloatCtrl *m_axisValue[4] = {};
    ruvoFloatCtrl *m_motionSpeed = nullptr;
    wxBitmapButton *m_motionStartVideo = nullptr;
    wxBitmapButton *m_motionStepBwd[4] = {};
    wxBitmapButton *m_motionStepFwd[4] = {};
    wxBitmapButton *m_motionMoveFwd[4] = {};
    wxBitmapButton *m_motionMoveBwd[4] = {};
    wxBitmapButton *m_motionAbs[4] = {};
    wxButton *m_motionReference[4] = {};
    wxButton *m_motionStop = nullptr;
};
