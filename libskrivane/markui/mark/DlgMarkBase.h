// The common base of the dialogs that drive the marking engine: the stop
// button and the message line, the run-start lock and the mark thread, the
// host's busy callback, the slicing progress window, the HERMES hand-over,
// and the command protocol by which worker threads and the engine reach the
// open dialog: a button command event with a MARKDLG_ID_* id, queued into
// the GUI thread by sendCommand and handled there by OnButtonClick.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "dialogs/DlgBase.h"
#include "dialogs/motion/motionNotebookPage.h"
#include "marking/markingServices.h"
#include "markui/mark/hermesHandover.h"
#include "markui/mark/markLoops.h"

class entityBase;
class wxBitmapButton;
class wxProgressDialog;
class wxShowEvent;
class wxTextCtrl;
struct engineInitData;
struct projectData;

typedef void (*markBusyCallback)(void *userData, int busy);

class DlgMarkBase : public DlgBase, public motionPageOwner {
  public:
    DlgMarkBase(projectData *project, wxWindow *parent, entityBase *selection, bool autoStart, engineInitData *init,
                const wxString &title);
    ~DlgMarkBase() override;

    // triggerAutoStart, a window of no size behind the others, the modal loop.
    virtual int showModalHidden();
    virtual void updateControls() {}
    virtual void setAxisPosition(double position, int controller, int axis) {
        (void)position;
        (void)controller;
        (void)axis;
    }
    // Queues a button command event with this id; client (a wxObject or
    // null) travels as its event object. Any thread.
    virtual void sendCommand(int id, void *client);
    bool isMarking() override { return m_loops.markThreadRunning; }
    virtual bool isPilotRunning() { return false; }
    bool stopPilotLaser() override { return true; }
    virtual void startPilotLaser() {}
    void setStopEnabled(bool on) override;
    // The motion page's move has ended (move thread).
    void motionMoveEnded(bool pilotWasOn) override;
    // The motion page's "Start video": the camera behind the main view.
    void startVideo(wxWindow *from) override;
    // The host's halt (source -2, "Halt by user").
    virtual void haltMark(bool on);
    virtual bool staysOpenAfterRun() { return false; }
    virtual void OnButtonClick(wxCommandEvent &event);
    virtual void triggerAutoStart() {}
    // Stops the engine and waits for the dialog's worker threads: the
    // engine and the project must not go while a loop still uses them.
    virtual void endLoops();

    // A start while a loop runs stops the run; callers hold m_runMutex.
    void startMarkThread(const std::function<void()> &loop);
    void clearMarkingFlag() { m_loops.markThreadRunning = false; }
    // The shell's stop: the stop flag, then the stop button's command.
    void stopMarking();
    void setBusyCallback(markBusyCallback callback, void *userData);
    void showErrorMessage();
    void updateReadyState();
    bool isMarkingEnabled() const { return m_loops.markingEnabled; }
    bool isReadyToMark() const { return m_readyToMark; }
    // The message line's text (tests and the ready state read it).
    wxString getMessageText() const;

    // The HERMES hand-over (link thread, engine and GUI thread).
    void setHermesReady();
    void setHermesPrevState(int state, bool failed);
    void setHermesNextState(int state, bool failed);
    void hermesMarkingDone();
    hermesHandover *getHermes() { return m_hermes.get(); }

    // Runs every queued command now (tests and the modal loop's idle).
    projectData *getProject() const { return m_project; }
    markLoopRunner &loops() { return m_loops; }

  protected:
    void OnShow(wxShowEvent &event);
    // The control that takes the keyboard when the dialog shows (its key
    // hook sees the keys typed into it); null: the dialog itself.
    virtual wxWindow *keyboardHome() const { return nullptr; }
    // Raises the dialog and gives the keyboard to keyboardHome().
    void takeKeyboard();
    void OnClose(wxCloseEvent &event);
    void onButtonEvent(wxCommandEvent &event) { OnButtonClick(event); }
    // The client object a queued command carries, handed to its handler
    // once; the destructor deletes those whose command never ran.
    wxObject *takeClient(wxCommandEvent &event);
    // The last steps of a subclass constructor; a dialog that marks nothing
    // does not announce itself ready to the line.
    void finishConstruction(bool announceReady = true);
    // Once laid out: at the place the mark dialogs were last closed, else
    // over the parent, whole on the screen.
    void placeOnScreen();
    // Waits for the mark thread to end (25 ms steps, at most limit steps,
    // -1 without limit).
    void waitForMarkThread(int limit);

    projectData *m_project;
    engineInitData *m_initData;
    markBusyCallback m_busyCallback = nullptr;
    void *m_busyCallbackData = nullptr;
    bool m_autoStart;
    entityBase *m_selection;
    wxBitmapButton *m_markStop = nullptr;
    wxTextCtrl *m_messageLine = nullptr;
    std::atomic<bool> m_readyToMark{false};  // read by the hand-over in the link's thread
    std::mutex m_runMutex;
    std::thread m_markThread;
    markLoopRunner m_loops;
    std::unique_ptr<hermesHandover> m_hermes;
    wxProgressDialog *m_slicingProgress = nullptr;
    std::mutex m_clientLock;
    std::set<wxObject *> m_pendingClients;
};

int getMarkDlgCloseId();
void setMarkDlgErrorMessage(const wxString &text);
wxString getMarkDlgErrorMessage();
// Whether the last mark dialog has been deleted (set by its destructor).
bool isMarkDlgDeleted();

// Fills the mark-dialog entries of the engine's service table (command,
// axis position, isMarking, isPilotRunning, error text, progress text,
// HERMES marking-done, close of the information window).
void installMarkDialogServices();
