// The HERMES board hand-over of the mark dialogs (see hermesHandover.h).
#include "markui/mark/hermesHandover.h"

#include <chrono>

#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/resource_bundle.h"

namespace {
// An open-ended move: the previous machine's board sensor ends it.
constexpr double OPEN_TRANSPORT_MM = 100000.0;
}  // namespace

namespace {
// The link's states (the line library's numbering).
enum {
    LINK_NOT_CONNECTED = 0,
    LINK_BOARD_AVAILABLE = 4,
    LINK_MACHINE_READY = 5,
    LINK_AVAILABLE_AND_READY = 6,
    LINK_TRANSPORTING = 7,
    LINK_TRANSPORT_STOPPED = 8,
    LINK_TRANSPORT_FINISHED = 9,
    LINK_DISCONNECTED = 10,
};
constexpr int NOTHING_TO_DO = 3;
}  // namespace

int handoverPrevState(int s) {
    switch (s) {
        case LINK_NOT_CONNECTED:
        case LINK_DISCONNECTED:
            return HERMES_OFFLINE;
        case LINK_BOARD_AVAILABLE:
        case LINK_AVAILABLE_AND_READY:
            return HERMES_PREV_BOARD_OFFERED;
        case LINK_TRANSPORT_FINISHED:
            return HERMES_PREV_BOARD_TRANSPORTED;
        default:
            return NOTHING_TO_DO;
    }
}

int handoverNextState(int s) {
    switch (s) {
        case LINK_NOT_CONNECTED:
        case LINK_DISCONNECTED:
            return HERMES_OFFLINE;
        case LINK_MACHINE_READY:
        case LINK_AVAILABLE_AND_READY:
            return HERMES_NEXT_CAN_TAKE;
        case LINK_TRANSPORTING:
            return HERMES_NEXT_REQUESTS_TRANSPORT;
        case LINK_TRANSPORT_STOPPED:
        case LINK_TRANSPORT_FINISHED:
            return HERMES_NEXT_BOARD_TAKEN;
        default:
            return NOTHING_TO_DO;
    }
}

hermesHandover::hermesHandover(const lineLink &link, const machine &m) : m_link(link), m_machine(m) {}

hermesHandover::step::step(hermesHandover &h) : m_h(h), m_lock(h.m_mutex) {
    m_h.m_stepThread = std::this_thread::get_id();
}

hermesHandover::step::~step() {
    // Reports that came back during the step, in the order they came.
    while (!m_h.m_deferred.empty()) {
        const report r = m_h.m_deferred.front();
        m_h.m_deferred.erase(m_h.m_deferred.begin());
        if (r.previous)
            m_h.prevStateInStep(r.state, r.failed);
        else
            m_h.nextStateInStep(r.state, r.failed);
    }
    m_h.m_stepThread = std::thread::id();
}

bool hermesHandover::deferIfInStep(bool previous, int state, bool failed) {
    if (m_stepThread.load() != std::this_thread::get_id()) return false;
    m_deferred.push_back({previous, state, failed});
    return true;
}

hermesHandover::~hermesHandover() { close(); }

void hermesHandover::open() {
    step lock(*this);
    m_prev = m_link.prevState ? m_link.prevState() : 0;
    m_next = m_link.nextState ? m_link.nextState() : 0;
    if (m_link.prevMachineReady) m_link.prevMachineReady();
}

bool hermesHandover::boardDone() {
    step lock(*this);
    return m_boardDone;
}

bool hermesHandover::boardPresent() {
    step lock(*this);
    return m_boardPresent;
}

void hermesHandover::joinTransports(bool all) {
    for (auto it = m_transports.begin(); it != m_transports.end();) {
        if (all || *it->ended) {
            it->thread.join();
            it = m_transports.erase(it);
        } else {
            ++it;
        }
    }
}

// Starts the conveyor in its own thread. A move that still runs is left
// alone: one conveyor, one move at a time.
void hermesHandover::startTransport() {
    if (m_closed || m_moving) return;
    // An ended move's thread may still be sending its last report, which
    // comes back through a step: it is joined once that is done.
    joinTransports(false);
    const bool prevConnected = m_link.prevState && m_link.prevState() != 0;
    const double mm = prevConnected ? OPEN_TRANSPORT_MM : m_machine.configuredDistanceMm;
    m_moving = true;
    try {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_transports.reserve(m_transports.size() + 1);  // the push below cannot throw
        std::thread thread([this, mm, prevConnected, ended] {
            std::atomic<bool> moveEnded{false};
            std::thread mover([this, mm, &moveEnded] {
                if (m_machine.moveConveyor) m_machine.moveConveyor(mm);
                {
                    std::lock_guard<std::mutex> g(m_waitLock);
                    moveEnded = true;
                }
                m_moveEnded.notify_all();
            });
            if (prevConnected) {
                // An open-ended move ends by the previous machine's report;
                // without one it ends here.
                std::unique_lock<std::mutex> g(m_waitLock);
                if (!m_moveEnded.wait_for(g, std::chrono::milliseconds(openTransportLimitMs),
                                          [&] { return moveEnded.load(); })) {
                    g.unlock();
                    writeLog(3, "Hermes transport time limit reached");
                    if (m_machine.stopConveyor) m_machine.stopConveyor();
                }
            }
            mover.join();
            // The move has ended before the next machine hears so: a step
            // that waits for the move (the previous machine's "transported")
            // must not wait for the report this signal brings back.
            {
                std::lock_guard<std::mutex> g(m_waitLock);
                m_moving = false;
            }
            m_moveEnded.notify_all();
            if (m_link.nextState && m_link.nextState() == HERMES_NEXT_REQUESTS_TRANSPORT && m_link.nextTransportFinished)
                m_link.nextTransportFinished();
            *ended = true;
        });
        m_transports.push_back({std::move(thread), ended});
    } catch (...) {
        m_moving = false;
        return;
    }
    // The line takes a transport request only from a machine that has said
    // it is ready; after the first board nothing else says so again. Where
    // it has been said already the link sends nothing.
    if (prevConnected && m_link.prevStartTransport && m_link.prevMachineReady) m_link.prevMachineReady();
    if (m_link.prevStartTransport) m_link.prevStartTransport();
}

void hermesHandover::continueHandover() {
    if (!m_boardPresent) {
        startTransport();
    } else if (m_next == HERMES_NEXT_CAN_TAKE && m_prev == HERMES_PREV_BOARD_OFFERED) {
        startTransport();
        if (m_link.nextBoardAvailable) m_link.nextBoardAvailable();
    }
}

void hermesHandover::setReady() {
    step lock(*this);
    if (m_prev != HERMES_PREV_BOARD_OFFERED) return;
    if (m_next == HERMES_OFFLINE) {
        if (!(m_machine.isMarking && m_machine.isMarking())) startTransport();
    } else {
        continueHandover();
    }
}

void hermesHandover::setPrevState(int state, bool failed) {
    if (deferIfInStep(true, state, failed)) return;
    step lock(*this);
    prevStateInStep(state, failed);
}

void hermesHandover::prevStateInStep(int state, bool failed) {
    if (m_closed || state == m_prev) return;
    writeLog(3, "setHermesPrevState %d", state);
    if (state == HERMES_OFFLINE) {
        m_transportedHeld = false;
        // Nobody will end an open-ended transport any more.
        if (m_moving && m_machine.stopConveyor) m_machine.stopConveyor();
        if (m_machine.setErrorMessage)
            m_machine.setErrorMessage(translate("Automatic control: previous machine is offline"));
        if (m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_SET_ERRORMSG);
    } else {
        if (m_prev == HERMES_OFFLINE && m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_ENABLE_MARKING);
        if (state == HERMES_PREV_BOARD_OFFERED) {
            m_prev = state;  // the transport asks the link itself
            m_transportedHeld = false;
            if (!(m_machine.isMarking && m_machine.isMarking())) {
                // A next machine that can take a marked board is offered it
                // with the move (not sent one it was never offered).
                if (m_next == HERMES_OFFLINE)
                    startTransport();
                else
                    continueHandover();
            }
        } else if (state == HERMES_PREV_BOARD_TRANSPORTED) {
            if (m_next != HERMES_OFFLINE && m_boardPresent) {
                // The new board has come in on the move that is to take the
                // marked one out, before the next machine asked for it: kept
                // until the marked board leaves, else the previous machine
                // would wait for its StopTransport for ever.
                m_transportedHeld = true;
                m_transportedHeldFailed = failed;
            } else {
                boardTransportedIn(failed);
            }
        }
    }
    m_prev = state;
}

// The previous machine's board is in: the move is ended, the previous
// machine told so, and the board marked once the move has stopped.
void hermesHandover::boardTransportedIn(bool failed) {
    m_transportedHeld = false;
    if (m_machine.stopConveyor) m_machine.stopConveyor();
    if (m_link.prevStopTransport) m_link.prevStopTransport();
    // The engine and the move get 5 s to end; a move that still runs then
    // has not brought the board.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(transportedGraceMs);
    while (std::chrono::steady_clock::now() < until &&
           (m_moving || (m_machine.engineRunning && m_machine.engineRunning())))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool stillMoving = m_moving;
    if (failed || stillMoving) {
        if (m_machine.setErrorMessage)
            m_machine.setErrorMessage(translate("Automatic control: transport from previous machine failed"));
        if (m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_SET_ERRORMSG);
        return;
    }
    m_boardDone = false;
    m_boardPresent = true;
    // A message from the line starts a run only on a machine that is under
    // automatic control and ready.
    if (m_machine.automaticAndReady && m_machine.automaticAndReady()) {
        if (m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_START_MARKING);
    } else {
        writeLog(3, "Hermes board present, marking not started: not ready");
    }
}

void hermesHandover::moveOut() {
    // The marked board leaves with this move: the next board the previous
    // machine reports transported is a new one, to be taken in and marked.
    m_boardDone = false;
    m_boardPresent = false;
    const bool prevConnected = m_prev != HERMES_OFFLINE;
    if (m_transportedHeld) {
        // The new board is in already. A move still running ends with it and
        // then tells the next machine; one that has ended already took the
        // marked board out.
        if (!m_moving && m_link.nextTransportFinished) m_link.nextTransportFinished();
        boardTransportedIn(m_transportedHeldFailed);
    } else if (prevConnected) {
        startTransport();  // the same move takes in the next board
    } else {
        // Without a previous machine: the configured move, still in a thread
        // of its own (never the link's), and no StartTransport to nobody.
        auto start = m_link.prevStartTransport;
        m_link.prevStartTransport = nullptr;
        startTransport();
        m_link.prevStartTransport = start;
    }
}

void hermesHandover::setNextState(int state, bool failed) {
    if (deferIfInStep(false, state, failed)) return;
    step lock(*this);
    nextStateInStep(state, failed);
}

void hermesHandover::nextStateInStep(int state, bool failed) {
    if (m_closed || state == m_next) return;
    writeLog(3, "setHermesNextState %d", state);
    const int previousNext = m_next;
    m_next = state;
    if (state == HERMES_NEXT_CAN_TAKE) {
        if (m_boardDone) {
            if (m_prev == HERMES_OFFLINE) {
                if (m_link.nextBoardAvailable) m_link.nextBoardAvailable();
            } else {
                continueHandover();
            }
        } else if (m_prev != HERMES_OFFLINE) {
            continueHandover();
        }
    } else if (state == HERMES_NEXT_REQUESTS_TRANSPORT) {
        if (failed) {
            if (m_machine.setErrorMessage)
                m_machine.setErrorMessage(translate("Automatic control: wrong request from next machine"));
            if (m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_SET_ERRORMSG);
        } else if (!m_boardDone) {
            writeLog(3, "Hermes transport request without a marked board ignored");
        } else if (!(m_machine.automaticAndReady && m_machine.automaticAndReady())) {
            writeLog(3, "Hermes transport request refused: not ready");
        } else {
            moveOut();
        }
    } else if (state == HERMES_NEXT_BOARD_TAKEN) {
        // The board that left frees the machine, unless the board the same
        // move brought in has been marked already and now waits in turn.
        if (!m_boardDone && m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_ENABLE_MARKING);
    }
    (void)previousNext;
}

void hermesHandover::markingDone() {
    step lock(*this);
    if (m_closed) return;
    writeLog(3, "Hermes marking done");
    m_boardDone = true;
    if (m_next != HERMES_OFFLINE && m_machine.sendCommand) m_machine.sendCommand(MARKDLG_ID_DISABLE_MARKING);
    if (m_prev == HERMES_PREV_BOARD_OFFERED && m_next == HERMES_OFFLINE) {
        startTransport();
    } else if (m_next == HERMES_NEXT_CAN_TAKE) {
        if (m_prev == HERMES_OFFLINE) {
            if (m_link.nextBoardAvailable) m_link.nextBoardAvailable();
        } else {
            continueHandover();
        }
    } else if (m_prev == HERMES_PREV_BOARD_TRANSPORTED && m_next == HERMES_OFFLINE) {
        if (m_link.prevMachineReady) m_link.prevMachineReady();
    }
}

bool hermesHandover::closeAllowed() {
    step lock(*this);
    const bool prevQuiet = m_prev == 0 || m_prev == 2 || m_prev == 3 || m_prev == 5;
    const bool nextQuiet = (m_next >= 0 && m_next <= 3) || m_next == 5;
    return prevQuiet && nextQuiet && !m_moving;
}

void hermesHandover::close() {
    {
        step lock(*this);
        if (m_closed) return;
        m_closed = true;
        if (m_moving && m_machine.stopConveyor) m_machine.stopConveyor();
    }
    joinTransports(true);
    if (m_link.prevRevokeMachineReady) m_link.prevRevokeMachineReady();
}
