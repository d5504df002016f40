// The board hand-over of an open mark dialog in an IPC-HERMES-9852 line:
// take a board from the previous machine with the conveyor, mark it, hand
// it on to the next machine. The line link reports both neighbours' states
// from its own thread; the hand-over answers with signals and conveyor
// moves and tells the dialog what to do through queued commands.
//
// Rules kept here beyond the bare protocol:
// - a conveyor move always runs in a thread of its own, never under the
//   hand-over's lock and never in the link's thread;
// - a message from the line starts marking or moves the conveyor only while
//   automatic control is on and the dialog's ready state holds (interlock
//   clear), and a move-out only when a marked board waits;
// - an open-ended transport from the previous machine is stopped when that
//   machine goes offline, when the dialog closes, and after a time limit;
// - a move still running 5 s after "board transported" starts no marking
//   but shows the transport failure.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// State numbers of the neighbours as the line link reports them.
enum hermesNeighbourState {
    HERMES_OFFLINE = 0,
    HERMES_PREV_BOARD_OFFERED = 4,
    HERMES_PREV_BOARD_TRANSPORTED = 5,
    HERMES_NEXT_CAN_TAKE = 2,
    HERMES_NEXT_REQUESTS_TRANSPORT = 4,
    HERMES_NEXT_BOARD_TAKEN = 5,
};

// The line link's own state numbers (its board hand-over states 0-10)
// turned into the hand-over's: a previous machine offering a board is 4,
// one whose transport has finished 5; a next machine ready for a board is
// 2, one that has started taking it 4, one that has taken it 5; no
// neighbour 0; every other state 3, on which nothing acts. Without this a
// previous machine's "machine ready" (the link's 5, reached when the dialog
// itself announces readiness) would read as "board transported" and start
// a run on no board.
int handoverPrevState(int linkState);
int handoverNextState(int linkState);

class hermesHandover {
  public:
    // The line link and the machine, as the hand-over drives them.
    struct lineLink {
        std::function<int()> prevState, nextState;  // asked from the link now
        std::function<void()> prevMachineReady, prevRevokeMachineReady, prevStartTransport, prevStopTransport;
        std::function<void()> nextBoardAvailable, nextTransportFinished;
    };
    struct machine {
        // Runs a relative conveyor move of mm millimetres; returns when it ends.
        std::function<int(double mm)> moveConveyor;
        // Ends a running conveyor move (the engine's stop).
        std::function<void()> stopConveyor;
        // Whether the engine still runs (a move included).
        std::function<bool()> engineRunning;
        // Automatic control on, and the dialog's ready state holds.
        std::function<bool()> automaticAndReady;
        // A mark loop runs.
        std::function<bool()> isMarking;
        // Queues a command to the dialog; sets the dialog's pending error text.
        std::function<void(int id)> sendCommand;
        std::function<void(const wxString &text)> setErrorMessage;
        // The configured move of a transport without a previous machine (mm,
        // negative for "Move backward").
        double configuredDistanceMm = 0;
    };

    hermesHandover(const lineLink &link, const machine &m);
    ~hermesHandover();

    // Dialog opened: the states now, then MachineReady to the previous machine.
    void open();
    // setHermesReady: the dialog is ready (after its constructor).
    void setReady();
    void setPrevState(int state, bool failed);
    void setNextState(int state, bool failed);
    // A run has ended.
    void markingDone();
    // Dialog closes: a running transport is stopped and waited for, then
    // RevokeMachineReady.
    void close();
    // The close box may close the dialog now (no hand-over in progress).
    bool closeAllowed();

    bool boardDone();
    bool boardPresent();
    bool transportRunning() const { return m_moving; }

    // Limits; tests shorten them.
    int openTransportLimitMs = 120000;
    int transportedGraceMs = 5000;

  private:
    // Holds m_mutex for one step of the hand-over. The line link reports the
    // state change a signal causes at once, in the thread that sent it; such
    // a report, coming back while this thread holds the step, is kept and
    // handled when the step is done instead of waiting for a lock its own
    // thread holds.
    class step {
      public:
        explicit step(hermesHandover &h);
        ~step();

      private:
        hermesHandover &m_h;
        std::unique_lock<std::mutex> m_lock;
    };
    struct report {
        bool previous;
        int state;
        bool failed;
    };
    bool deferIfInStep(bool previous, int state, bool failed);
    void prevStateInStep(int state, bool failed);
    void nextStateInStep(int state, bool failed);

    void startTransport();  // with m_mutex held
    void continueHandover();
    void moveOut();
    void boardTransportedIn(bool failed);
    // Joins the transport threads that have ended to their last report;
    // `all` waits for every one (never inside a step: a thread's last report
    // comes back through a step).
    void joinTransports(bool all);

    lineLink m_link;
    machine m_machine;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_stepThread{};
    std::vector<report> m_deferred;  // touched only by the thread in the step
    int m_prev = 0, m_next = 0;
    bool m_boardDone = false, m_boardPresent = false;
    // "Transported" from the previous machine while the marked board still
    // waited for the next one, and its failure flag.
    bool m_transportedHeld = false, m_transportedHeldFailed = false;
    bool m_closed = false;
    struct transport {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<transport> m_transports;  // touched only in steps and by close
    std::atomic<bool> m_moving{false};
    std::mutex m_waitLock;
    std::condition_variable m_moveEnded;
};
