// The HERMES hand-over of the mark dialogs: the signals and conveyor moves
// for the neighbours' state reports, with a recording line link and a
// conveyor whose moves last until they are stopped or their time is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "marking/markingServices.h"
#include "markui/mark/hermesHandover.h"

namespace {

using namespace std::chrono_literals;

struct lineRecorder {
    std::mutex lock;
    std::vector<std::string> signals;
    std::vector<int> commands;
    std::vector<double> moves;
    wxString error;
    std::atomic<int> prev{0}, next{0};
    std::atomic<bool> ready{true};
    // A move lasts moveMs, or until stopped.
    int moveMs = 20;
    std::mutex moveLock;
    std::condition_variable moveStop;
    bool stopped = false;
    std::atomic<bool> moving{false};

    void signal(const char *name) {
        std::lock_guard<std::mutex> g(lock);
        signals.push_back(name);
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> g(lock);
        return signals;
    }
    int count(int id) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (int c : commands) n += c == id;
        return n;
    }
    void stopConveyor() {
        {
            std::lock_guard<std::mutex> g(moveLock);
            stopped = true;
        }
        moveStop.notify_all();
    }
    // The link's state changes, then it reports the change.
    void prevReports(hermesHandover &h, int state) {
        prev = state;
        h.setPrevState(state, false);
    }
    void nextReports(hermesHandover &h, int state) {
        next = state;
        h.setNextState(state, false);
    }
    hermesHandover::lineLink link() {
        hermesHandover::lineLink l;
        l.prevState = [this] { return prev.load(); };
        l.nextState = [this] { return next.load(); };
        l.prevMachineReady = [this] { signal("MachineReady"); };
        l.prevRevokeMachineReady = [this] { signal("RevokeMachineReady"); };
        l.prevStartTransport = [this] { signal("StartTransport"); };
        l.prevStopTransport = [this] { signal("StopTransport"); };
        l.nextBoardAvailable = [this] { signal("BoardAvailable"); };
        l.nextTransportFinished = [this] { signal("TransportFinished"); };
        return l;
    }
    hermesHandover::machine machine() {
        hermesHandover::machine m;
        m.moveConveyor = [this](double mm) {
            {
                std::lock_guard<std::mutex> g(lock);
                moves.push_back(mm);
            }
            moving = true;
            std::unique_lock<std::mutex> g(moveLock);
            stopped = false;
            moveStop.wait_for(g, std::chrono::milliseconds(moveMs), [this] { return stopped; });
            moving = false;
            return 1;
        };
        m.stopConveyor = [this] { stopConveyor(); };
        m.engineRunning = [this] { return moving.load(); };
        m.automaticAndReady = [this] { return ready.load(); };
        m.isMarking = [] { return false; };
        m.sendCommand = [this](int id) {
            std::lock_guard<std::mutex> g(lock);
            commands.push_back(id);
        };
        m.setErrorMessage = [this](const wxString &text) {
            std::lock_guard<std::mutex> g(lock);
            error = text;
        };
        m.configuredDistanceMm = 250;
        return m;
    }
};

// Polls f until it holds or ms have passed; the default only catches a hang.
bool waitUntil(const std::function<bool()> &f, int ms = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The line link reports the state a signal causes at once, in the thread
// that sent it, while the hand-over is still inside the step that sent it:
// the report waits for the end of that step instead of for a lock its own
// thread holds, and is then handled in order.
TEST(HermesHandover, AStateReportedBackInsideAStepIsHandledAfterIt) {
    lineRecorder r;
    r.prev = 3;
    r.next = 0;
    r.moveMs = 5000;
    auto link = r.link();
    hermesHandover *self = nullptr;
    std::vector<std::string> order;
    link.prevStartTransport = [&] {
        r.signal("StartTransport");
        order.push_back("sent");
        self->setPrevState(3, false);  // the link: transporting, nothing to act on
        order.push_back("reported");
    };
    link.prevStopTransport = [&] {
        r.signal("StopTransport");
        self->setPrevState(3, false);
    };
    hermesHandover h(link, r.machine());
    self = &h;
    h.open();
    std::thread lineThread([&] {
        r.prevReports(h, 4);  // starts the transport, in this thread
    });
    ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
    lineThread.join();
    EXPECT_EQ(order, (std::vector<std::string>{"sent", "reported"}));
    // The deferred report has been handled: the stored state is 3, so a
    // "transported" report now stops the move and presents the board.
    r.prevReports(h, 5);
    EXPECT_TRUE(h.boardPresent());
    EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 1);
    h.close();
}

TEST(HermesHandover, ABoardCycleWithBothNeighboursGivesTheSignalsInOrder) {
    lineRecorder r;
    r.prev = 2;
    r.next = 2;
    r.moveMs = 5000;  // the open-ended move ends by "board transported"
    hermesHandover h(r.link(), r.machine());
    h.open();
    h.setReady();
    // Previous machine offers a board: the conveyor starts.
    r.prevReports(h, 4);
    ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
    EXPECT_FALSE(h.closeAllowed()) << "the close box is refused during a transport";
    // Transported: the move is stopped and marking starts.
    r.prevReports(h, 5);
    EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 1);
    EXPECT_TRUE(h.boardPresent());
    h.markingDone();
    EXPECT_EQ(r.count(MARKDLG_ID_DISABLE_MARKING), 1);
    // Next machine takes the board.
    r.prevReports(h, 2);
    r.moveMs = 20;
    r.nextReports(h, 4);
    ASSERT_TRUE(waitUntil([&] { return !h.transportRunning() && r.taken().back() == "TransportFinished"; }));
    r.nextReports(h, 5);
    EXPECT_GE(r.count(MARKDLG_ID_ENABLE_MARKING), 1);
    h.close();
    // Each transport request follows a MachineReady: the line takes it only
    // from a ready machine (the link drops the ones already said).
    const std::vector<std::string> expected = {"MachineReady", "MachineReady",   "StartTransport",    "StopTransport",
                                               "MachineReady", "StartTransport", "TransportFinished", "RevokeMachineReady"};
    EXPECT_EQ(r.taken(), expected);
    EXPECT_EQ(r.moves, (std::vector<double>{100000.0, 100000.0}));
}

// Reports from the two neighbours can cross: the previous machine may offer
// its next board before the next machine says it can take the marked one,
// and its board may be in before the next machine asks for the marked one.
// Either way the next machine is offered the board before it moves, the
// previous machine hears StopTransport and the new board is marked.
TEST(HermesHandover, CrossedReportsStillOfferTheMarkedBoardAndMarkTheNewOne) {
    for (const bool moveEndedFirst : {false, true}) {
        SCOPED_TRACE(moveEndedFirst ? "the move has ended before the request" : "the move still runs");
        lineRecorder r;
        r.prev = 2;
        r.next = 3;
        r.moveMs = 5000;
        hermesHandover h(r.link(), r.machine());
        h.open();
        h.setReady();
        r.prevReports(h, 4);
        ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
        r.prevReports(h, 5);
        h.markingDone();
        ASSERT_EQ(r.count(MARKDLG_ID_START_MARKING), 1);
        // The next machine is ready first, then the next board is offered.
        r.nextReports(h, 2);
        r.prevReports(h, 4);
        ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
        EXPECT_EQ(r.taken().back(), "BoardAvailable") << "offered before the move takes it out";
        // The new board is in before the next machine asks for the marked one.
        r.prevReports(h, 5);
        EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 1) << "the marked board is still here";
        EXPECT_TRUE(r.moving.load());
        if (moveEndedFirst) {
            r.stopConveyor();  // as a time limit would
            ASSERT_TRUE(waitUntil([&] { return !h.transportRunning(); }));
        }
        r.nextReports(h, 4);
        auto finished = [&] {
            const auto s = r.taken();
            return std::count(s.begin(), s.end(), "TransportFinished");
        };
        ASSERT_TRUE(waitUntil([&] { return !h.transportRunning() && finished() == 1; }));
        EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 2) << "the new board is marked";
        EXPECT_TRUE(h.boardPresent());
        EXPECT_FALSE(h.boardDone());
        const auto s = r.taken();
        EXPECT_EQ(std::count(s.begin(), s.end(), "StopTransport"), 2);
        EXPECT_EQ(r.moves.size(), 2u) << "no further move for a board that is in";
        h.close();
    }
}

// The move that takes the marked board out brings the next one in. When
// that board has been marked before the next machine reports the first one
// taken, the report frees nothing: the new marked board waits in its turn.
TEST(HermesHandover, ABoardTakenAfterTheNextOneIsMarkedLeavesMarkingOff) {
    lineRecorder r;
    r.prev = 2;
    r.next = 2;
    r.moveMs = 5000;
    hermesHandover h(r.link(), r.machine());
    h.open();
    h.setReady();
    r.prevReports(h, 4);
    ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
    r.prevReports(h, 5);
    h.markingDone();
    // The next board is offered; the next machine asks for the marked one
    // and the same move brings the new board in, which is marked.
    r.prevReports(h, 4);
    ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
    r.nextReports(h, 4);
    r.prevReports(h, 5);
    ASSERT_EQ(r.count(MARKDLG_ID_START_MARKING), 2);
    h.markingDone();
    r.nextReports(h, 5);
    EXPECT_EQ(r.count(MARKDLG_ID_ENABLE_MARKING), 0);
    {
        std::lock_guard<std::mutex> g(r.lock);
        EXPECT_EQ(r.commands.back(), MARKDLG_ID_DISABLE_MARKING);
    }
    EXPECT_TRUE(h.boardDone());
    h.close();
}

TEST(HermesHandover, TheLinksStatesMapToTheHandoversAndMachineReadyStartsNothing) {
    // Link numbering: 0 not connected ... 4 board available, 5 machine
    // ready, 6 available and ready, 7 transporting, 8 stopped, 9 finished,
    // 10 disconnected.
    const int prev[11] = {0, 3, 3, 3, 4, 3, 4, 3, 3, 5, 0};
    const int next[11] = {0, 3, 3, 3, 3, 2, 2, 4, 5, 5, 0};
    for (int s = 0; s <= 10; ++s) {
        EXPECT_EQ(handoverPrevState(s), prev[s]) << s;
        EXPECT_EQ(handoverNextState(s), next[s]) << s;
    }
    // The previous machine's "machine ready" (after our own MachineReady)
    // neither moves the conveyor nor starts a run.
    lineRecorder r;
    hermesHandover h(r.link(), r.machine());
    h.open();
    h.setPrevState(handoverPrevState(5), false);
    h.close();
    EXPECT_TRUE(r.moves.empty());
    EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 0);
}

TEST(HermesHandover, WithoutNeighboursOnlyReadyAndRevokeAreSentAndRepeatsDoNothing) {
    lineRecorder r;
    hermesHandover h(r.link(), r.machine());
    h.open();
    h.setReady();
    h.setPrevState(0, false);
    h.setNextState(0, false);
    h.markingDone();
    EXPECT_TRUE(h.closeAllowed());
    h.close();
    EXPECT_EQ(r.taken(), (std::vector<std::string>{"MachineReady", "RevokeMachineReady"}));
    EXPECT_TRUE(r.moves.empty());
}

TEST(HermesHandover, NextMachineRequestsAreRefusedWithoutBoardFailureOrReadiness) {
    struct caseRow {
        const char *name;
        bool boardDone, failed, ready;
        bool moves;
        const char *error;
    } rows[] = {
        {"no marked board", false, false, true, false, ""},
        {"failure flag", true, true, true, false, "Automatic control: wrong request from next machine"},
        {"interlock or manual control", true, false, false, false, ""},
        {"a marked board waits", true, false, true, true, ""},
    };
    for (const caseRow &c : rows) {
        SCOPED_TRACE(c.name);
        lineRecorder r;
        r.ready = c.ready;
        hermesHandover h(r.link(), r.machine());
        h.open();
        if (c.boardDone) h.markingDone();
        r.next = 4;
        h.setNextState(4, c.failed);
        waitUntil([&] { return !h.transportRunning(); });
        h.close();
        EXPECT_EQ(!r.moves.empty(), c.moves);
        if (c.moves) {
            EXPECT_EQ(r.moves.front(), 250.0) << "the configured move without a previous machine";
        }
        EXPECT_EQ(r.error, wxString(c.error));
        EXPECT_FALSE(h.boardDone() && c.moves);
    }
}

TEST(HermesHandover, TransportedBoardStartsMarkingOnlyWhenReadyAndTheMoveHasEnded) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        lineRecorder r;
        r.ready = variant != 1;
        auto m = r.machine();
        if (variant == 2) {
            // A conveyor that does not stop when told.
            m.stopConveyor = [] {};
            r.moveMs = 600;
        } else {
            r.moveMs = 5000;
        }
        hermesHandover hh(r.link(), m);
        hh.transportedGraceMs = 100;
        hh.open();
        r.prevReports(hh, 4);
        ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
        r.prevReports(hh, 5);
        if (variant == 0) {
            EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 1);
            EXPECT_TRUE(r.error.empty());
        } else {
            EXPECT_EQ(r.count(MARKDLG_ID_START_MARKING), 0);
        }
        if (variant == 2) {
            EXPECT_EQ(r.error, "Automatic control: transport from previous machine failed");
        }
        hh.close();
    }
}

// The moves would last two minutes: only their stop can end them within
// the 30 s that only a hang takes.
TEST(HermesHandover, OpenEndedTransportStopsWhenThePreviousMachineGoesOfflineOrTimeIsUp) {
    {
        lineRecorder r;
        r.moveMs = 120000;
        hermesHandover h(r.link(), r.machine());
        h.open();
        r.prevReports(h, 4);
        ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
        r.prevReports(h, 0);
        EXPECT_TRUE(waitUntil([&] { return !h.transportRunning(); }));
        EXPECT_EQ(r.error, "Automatic control: previous machine is offline");
        h.close();
    }
    {
        lineRecorder r;
        r.moveMs = 120000;
        hermesHandover h(r.link(), r.machine());
        h.openTransportLimitMs = 100;
        h.open();
        r.prevReports(h, 4);
        EXPECT_TRUE(waitUntil([&] { return r.moving.load(); }));
        EXPECT_TRUE(waitUntil([&] { return !h.transportRunning(); }));
        h.close();
    }
    {
        // Closing the dialog stops it too.
        lineRecorder r;
        r.moveMs = 120000;
        auto h = std::make_unique<hermesHandover>(r.link(), r.machine());
        h->open();
        r.prevReports(*h, 4);
        ASSERT_TRUE(waitUntil([&] { return r.moving.load(); }));
        const auto start = std::chrono::steady_clock::now();
        h.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(r.taken().back(), "RevokeMachineReady");
    }
}

}  // namespace
