// The worker loops behind the mark dialogs: the mark loop of the full dialog
// (normal mode and fast repeat), the run loop of the simple dialog and the
// pilot-laser loop, with the parts counting they share.
//
// The loops never touch a window. What they need from the dialog arrives as
// plain values the GUI thread keeps current (markLoopOptions: written when a
// box changes, read by the loop at the points where it decides), and what
// they tell the dialog leaves through sendCommand, which queues a command to
// the GUI thread. So a loop can run, and be tested, without any window.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <functional>

class dataProcessing;
class entityBase;
struct engineInitData;
struct projectData;

// The parts limit when no "To produce" control exists.
constexpr int MARK_PARTS_LIMIT_MAX = 1000000000;
// A project's pilot time limit of 0 (every new project) means this many
// minutes, the value the settings page and upgraded projects use.
constexpr int PILOT_DEFAULT_LIMIT_MINUTES = 250;

// "h:mm:ss (n sec)"; 0xFFFFFFFF gives the translated "Unknown".
wxString formatDuration(unsigned seconds);

// The pilot time limit of a project in seconds (0 minutes counts as
// PILOT_DEFAULT_LIMIT_MINUTES).
int64_t pilotLimitSeconds(const projectData *project);

// The throttle of the pilot stream: pending points are closed by an end
// block once more than 100 wait; while the running sum stays at or below
// 1000 the loop only pauses, above it waits for idle heads and starts over.
class pilotThrottle {
  public:
    enum step { KEEP_SENDING, END_AND_PAUSE, END_AND_WAIT_IDLE };
    // Adds one repetition of count points sent repeat + 1 times.
    step add(uint64_t count, unsigned repeat);
    uint64_t runningSum() const { return m_sum; }

  private:
    uint64_t m_pending = 0;
    uint64_t m_sum = 0;
};

// Options of the loops; written by the GUI thread whenever a control
// changes, read by the loops.
struct markLoopOptions {
    std::atomic<bool> markRepeatedly{false};
    std::atomic<bool> fastRepeat{false};  // the box exists, is enabled and is ticked
    std::atomic<bool> markSelected{false};
    std::atomic<bool> waitTrigger{false};
    std::atomic<bool> suppressMotf{false};
    std::atomic<int> partsLimit{MARK_PARTS_LIMIT_MAX};  // "To produce", or the maximum
    std::atomic<int> pilotMode{0};                      // 0 off, 1 manual, 2 automatic
};

class markLoopRunner {
  public:
    markLoopRunner(projectData *project, engineInitData *init, bool autoStart);
    virtual ~markLoopRunner() = default;

    // DlgMark's mark loop; run in a worker thread (or by the pilot loop).
    void markLoop();
    // DlgMarkSimple's run loop; markSelectedOnly from its constructor.
    void simpleLoop(bool markSelectedOnly);
    // DlgMark's pilot loop.
    void pilotLoop();

    // Counts one part (unless the engine's stop flag is set) and publishes
    // the counter to the factory links.
    void countPart();
    // Whether the loop must end before a pass: the project has a parts
    // target and the counter has reached limit.
    bool partsLimitReached(int limit) const;

    markLoopOptions options;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> markThreadRunning{false};
    std::atomic<bool> markingEnabled{true};
    std::atomic<bool> pilotRunning{false};
    std::atomic<bool> startMarkRequested{false};
    std::atomic<bool> pilotStop{false};
    std::atomic<int> pilotRequestCount{0};
    int pilotRequestKind = 0;
    int pilotPen = -1;

    // Queues a command to the dialog (never runs it in the caller's thread).
    std::function<void(int id, void *client)> sendCommand;
    // The host's busy callback (may be empty).
    std::function<void(bool busy)> busy;
    // After a mark loop without auto-start: queue the next fiducial correction.
    std::function<void()> afterLoop;
    // The HERMES hand-over after fast-repeat runs.
    std::function<void()> hermesMarkingDone;
    // Steady milliseconds and sleeping; tests replace them.
    std::function<int64_t()> nowMs;
    std::function<void(int ms)> sleepMs;

  protected:
    entityBase *passElement(bool selectedTicked) const;
    void send(int id) {
        if (sendCommand) sendCommand(id, nullptr);
    }
    void sendProgress(int total, int current, const wxString &text);
    void setBusy(bool on) {
        if (busy) busy(on);
    }
    void publishParts() const;
    // Fast repeat of a prepared run; maxAhead jobs may wait unfinished.
    void fastRepeatRuns(dataProcessing *engine, bool selectedTicked, bool waitTrigger, int limit, int maxAhead,
                        int pollMs, bool repeated);
    entityBase *pilotOutline(class PilotVectorData &pilot, int kind);
    void pilotPass(dataProcessing *engine, entityBase *outline, int64_t deadlineMs, class PilotVectorData &pilot);

    projectData *m_project;
    engineInitData *m_init;
    bool m_autoStart;
};
