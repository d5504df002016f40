// The mark, run and pilot loops of the mark dialogs (see markLoops.h).
#include "markui/mark/markLoops.h"

#include <wx/window.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "drvx/drvx_geom_array.h"
#include "marking/dataProcessing.h"
#include "marking/links/factoryLinks.h"
#include "marking/markingServices.h"
#include "marking/pilotOutline.h"
#include "markui/mark/markProgress.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"
#include "skrivane.h"

// Feeds an element to the engine pass after pass, counts the parts that were marked, and repeats a
// pilot outline until a stop, a start of marking or a time limit. Every pass takes its element
// from the selection or the root group, and the engine's result decides whether the loop goes on.
// The GUI thread steers the loops through atomic options and flags, and messages leave through
// sendCommand, which must be set or they are dropped. The pilot loop calls the mark loop in its
// own thread, so both share stopRequested and the engine's stop flag.
wxString formatDuration(unsigned seconds) {
    if (seconds == 0xFFFFFFFFu) return translate("Unknown");
    return wxString::Format("%u:%02u:%02u (%u sec)", seconds / 3600, seconds % 3600 / 60, seconds % 60, seconds);
}

// A null project and a negative setting fall back to the default as 0 does: 250 * 60 = 15000
// seconds.
int64_t pilotLimitSeconds(const projectData *project) {
    int minutes = project ? project->settings.pilotTimeoutMinutes[0] : 0;
    if (minutes <= 0) minutes = PILOT_DEFAULT_LIMIT_MINUTES;
    return int64_t(minutes) * 60;
}

// With 6 points and repeat 5 each call adds 36: 36 and 72 keep sending, 108 passes 100 and gives a
// pause. Nine such pauses bring the sum to 972; the tenth makes 1080, so the loop waits for idle
// heads and the sum restarts at 0.
pilotThrottle::step pilotThrottle::add(uint64_t count, unsigned repeat) {
    m_pending += (uint64_t(repeat) + 1) * count;
    if (m_pending <= 100) return KEEP_SENDING;
    m_sum += m_pending;
    m_pending = 0;
    if (m_sum <= 1000) return END_AND_PAUSE;
    m_sum = 0;
    return END_AND_WAIT_IDLE;
}

markLoopRunner::markLoopRunner(projectData *project, engineInitData *init, bool autoStart)
    : m_project(project), m_init(init), m_autoStart(autoStart) {
    // A steady clock, because pilotLoop computes its deadline once and a change of the system time
    // must not move it.
    nowMs = [] {
        return int64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// An empty selection falls back to the root group even when only the selection was asked for. The
// element still belongs to the project, so callers must not delete it.
entityBase *markLoopRunner::passElement(bool selectedTicked) const {
    entityGroup *selection = m_project->selectionGroup;
    if (selectedTicked && selection && !selection->children.empty()) return selection;
    return m_project->rootGroup;
}

// The receiver deletes the values object, so none is made when no receiver is set. If memory runs
// out, the message is silently dropped.
void markLoopRunner::sendProgress(int total, int current, const wxString &text) {
    if (!sendCommand) return;
    auto *values = new (std::nothrow) DlgMarkProgressValues(total, current, text);
    if (values) sendCommand(MARKDLG_ID_PROGRESS_VALUES, values);
}

namespace {

// The mark thread counts parts while the dialog shows the count: both go
// through atomic operations.
int partsCount(const projectData *project) {
    return __atomic_load_n(&project->machine.partsCounter, __ATOMIC_RELAXED);
}
void addParts(projectData *project, int n) { __atomic_add_fetch(&project->machine.partsCounter, n, __ATOMIC_RELAXED); }

}  // namespace

// The project's setting only switches the check on; the number compared is the caller's limit.
// With limit 10 a counter of 9 allows one more pass and 10 does not.
bool markLoopRunner::partsLimitReached(int limit) const {
    if (m_project->settings.partsCounterLimit == 0) return false;
    const int counter = partsCount(m_project);
    return counter >= limit || counter >= MARK_PARTS_LIMIT_MAX;
}

void markLoopRunner::publishParts() const {
    const int counter = partsCount(m_project);
    if (smartSocket) smartSocket->setParts(counter);
    if (mqttSocket) mqttSocket->publishParts(counter);
}

void markLoopRunner::countPart() {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine || !engine->isStopRequested()) addParts(m_project, 1);
    publishParts();
}

// Prepares one run and queues passes into it ahead of the heads; the jobs
// still unfinished when the loop ends are taken back from the skip counters
// and the parts counter, so that only parts really marked count.
void markLoopRunner::fastRepeatRuns(dataProcessing *engine, bool selectedTicked, bool waitTrigger, int limit,
                                    int maxAhead, int pollMs, bool repeated) {
    // Chosen once for the whole run, because all queued jobs share one preparation. A change of
    // the selection option takes effect only with the next run.
    entityBase *element = passElement(selectedTicked);
    int result = engine->prepareControlData(element, true, -1, false, -1);
    int lastFinished = 0;
    if (result == RUVO_OK) {
        do {
            if (partsLimitReached(limit)) break;
            result = engine->doGenerateControlData(element, m_project, nullptr, true, -1, -1, waitTrigger, false,
                                                   options.suppressMotf.load(), -1);
            // The next job is generated before this one is marked, so the counters move on with
            // each queued job. What is never marked is taken back after the loop.
            if (result == RUVO_OK) engine->triggerSkipCount(element, 1);
            engine->sendStructCtrlEnd(-1, engine->getJobCount(), false);
            lastFinished = int(engine->getFinishedJobCount());
            // With maxAhead 15, 20 queued and 5 finished jobs wait here until a sixth finishes.
            // Clearing markRepeatedly ends the wait in repeated mode, and so do a stop and idle
            // heads, which would otherwise leave the loop polling.
            while (engine->getJobCount() - lastFinished >= maxAhead && (!repeated || options.markRepeatedly)) {
                if (engine->isStopRequested() || stopRequested || engine->areHeadsIdle()) break;
                sleepMs(pollMs);
                lastFinished = int(engine->getFinishedJobCount());
            }
            if (result != RUVO_OK) {
                writeLog(4, "mark loop exited, error %d", result);
                break;
            }
            engine->reportResult(nullptr, RUVO_OK, -1);
            countPart();
            if (repeated && markingEnabled) send(MARKDLG_ID_ENABLE_MARKING);
        } while ((!repeated || options.markRepeatedly) && !engine->isStopRequested() && !stopRequested);
    }
    engine->finishControlData(result, element, true, -1, false, false, true, -1);
    // Read after finishControlData, so jobs that end during that call are not taken back, and
    // before setJobCount below changes the number. With 20 queued and 17 finished, 3 are taken
    // back.
    const int unfinished = engine->getJobCount() - int(engine->getFinishedJobCount());
    if (unfinished > 0) engine->triggerSkipCount(element, -unfinished);
    if (hermesMarkingDone) hermesMarkingDone();
    if (lastFinished > 0) engine->setJobCount(lastFinished - 1);
    // countPart has already published the higher count for the queued jobs, so the corrected one
    // must be published again.
    if (unfinished > 0) {
        addParts(m_project, -unfinished);
        publishParts();
    }
}

// Runs in its own thread or inside pilotLoop. It clears markThreadRunning but does not set it;
// that is up to whoever starts it.
void markLoopRunner::markLoop() {
    send(MARKDLG_ID_MARKSTOP_ENABLE);
    send(MARKDLG_ID_PILOTLASER_DISABLE);
    sendProgress(0, 0, wxString());
    // Read once, so a new "To produce" value counts from the next start, while the normal loop
    // below reads the other options afresh for each pass.
    const int limit = options.partsLimit;
    const bool continuous = m_init && m_init->customOperation == 2;
    if (dataProcessing *engine = dataProcessingPtr) {
        if (options.fastRepeat) {
            const bool waitTrigger = options.waitTrigger || continuous;
            setBusy(true);
            fastRepeatRuns(engine, options.markSelected, waitTrigger, limit, 15, 20, true);
            setBusy(false);
        } else {
            for (;;) {
                setBusy(true);
                const bool waitTrigger = options.waitTrigger || continuous;
                if (partsLimitReached(limit)) {
                    setBusy(false);
                    break;
                }
                entityBase *element = passElement(options.markSelected);
                const int result = engine->generateControlData(element, m_project, nullptr, true, -1, false,
                                                               waitTrigger, true, true, -1, false, options.suppressMotf);
                if (result == RUVO_OK) {
                    engine->reportResult(nullptr, RUVO_OK, -1);
                } else if (!(m_project->machine.flags & 0x1000)) {
                    setBusy(false);
                    break;
                } else if (!stopRequested) {
                    // Reached only with the 0x1000 machine flag set, where a failed pass does not
                    // end the loop. A stop flag left by the failure would end it at the check
                    // below, so it is cleared unless a stop was really requested.
                    engine->clearStopFlag();
                }
                // Keeps very short passes, and failed ones that are tried again, from following
                // each other without a break.
                if (engine->getProcessTime() < 1.0) sleepMs(50);
                // The part is counted first so that the callback reports the new number. A failed
                // pass that lets the loop go on counts nothing.
                if (result == RUVO_OK) {
                    countPart();
                    callResultCallback(SKRV_EVENT_PARTS, 1, partsCount(m_project), 0, 0, 0.0, nullptr);
                }
                if (markingEnabled) send(MARKDLG_ID_ENABLE_MARKING);
                setBusy(false);
                // Without markRepeatedly the loop ends here after one pass. An open interlock ends
                // it even when the 0x1000 flag lets it go on after errors.
                if (!options.markRepeatedly || engine->checkInterlock(false) == RUVO_ERROR_INTERLOCK ||
                    engine->isStopRequested() || stopRequested)
                    break;
            }
        }
    }
    sendProgress(-1, 0, wxString());
    // Asks the counter again, because the loop may have ended for another reason, such as a single
    // pass that has just reached the target.
    if (m_project->settings.partsCounterLimit != 0 &&
        (partsCount(m_project) >= limit || partsCount(m_project) >= MARK_PARTS_LIMIT_MAX))
        send(MARKDLG_ID_PARTSREACHED);
    send(MARKDLG_ID_MARKSTOP_DISABLE);
    // Cleared before afterLoop runs and before the cancel command is queued, so both find the mark
    // thread no longer marked as running.
    markThreadRunning = false;
    if (!m_autoStart) {
        if (afterLoop) afterLoop();
    } else {
        writeLog(4, "Sending wxID_CANCEL from markLoop()");
        send(wxID_CANCEL);
    }
    // Inside pilotLoop pilotRunning is still true, so the pilot button stays disabled here and
    // pilotLoop enables it when it ends.
    if (options.pilotMode != 0 && !pilotRunning) send(MARKDLG_ID_PILOTLASER_ENABLE);
}

// Takes its limit straight from the project, not from the options, and always ends by sending the
// dialog a cancel.
void markLoopRunner::simpleLoop(bool markSelectedOnly) {
    send(MARKDLG_ID_MARKSTOP_ENABLE);
    setBusy(true);
    const int limit = m_project->settings.partsCounterLimit;
    const bool continuous = m_init && m_init->customOperation == 2;
    dataProcessing *engine = dataProcessingPtr;
    // Passing repeated as false makes the run ignore markRepeatedly, so it goes on until a stop,
    // an error or the parts limit.
    if (engine && engine->canFastRepeat() && continuous) {
        // The host's continuous operation: at most four jobs ahead.
        fastRepeatRuns(engine, markSelectedOnly, true, limit, 5, 150, false);
    } else if (engine) {
        for (;;) {
            if (partsLimitReached(limit)) break;
            entityBase *element = passElement(markSelectedOnly);
            const int result = engine->generateControlData(element, m_project, nullptr, true, -1, false, continuous,
                                                           true, true, -1, false, false);
            if (result != RUVO_OK) break;
            engine->reportResult(nullptr, RUVO_OK, -1);
            if (engine->getProcessTime() < 1.0) sleepMs(50);
            countPart();
            if (markingEnabled) send(MARKDLG_ID_ENABLE_MARKING);
            // An automatic start marks a single part unless the host runs continuously.
            if (m_autoStart && !continuous) break;
            if (engine->isStopRequested() || stopRequested) break;
        }
    }
    setBusy(false);
    if (limit != 0 &&
        (partsCount(m_project) >= limit || partsCount(m_project) >= MARK_PARTS_LIMIT_MAX))
        send(MARKDLG_ID_PARTSREACHED);
    send(MARKDLG_ID_MARKSTOP_DISABLE);
    send(wxID_CANCEL);
    markThreadRunning = false;
}

// The caller owns the returned element. Kind 2 gives the real shapes, 1 the outline of each
// element and 0 one rectangle around everything; any other kind gives null. An element without
// points means there was nothing to outline.
entityBase *markLoopRunner::pilotOutline(PilotVectorData &pilot, int kind) {
    entityBase *element = passElement(options.markSelected);
    if (!element) return nullptr;
    if (kind == 2) {
        entityBase *e = pilot.addRealShapes(nullptr, element, 0, 0, 6);
        if (e) pilot.appendParkPoint(e);
        return e;
    }
    if (kind == 1) {
        entityBase *e = pilot.addElementOutlines(nullptr, element, 0, 0, 6);
        if (e) pilot.appendParkPoint(e);
        return e;
    }
    if (kind != 0) return nullptr;
    // The x bounds start inverted, so the test below holds only once some shape has supplied an
    // extent.
    double lo[2] = {1000000.0, -1000000.0}, hi[2] = {-1000000.0, 1000000.0};
    pilot.getTotalOutline(lo, hi, element, 0, 0);
    auto *e = new (std::nothrow) entityPrimary(m_init, m_project, nullptr);
    if (!e) return nullptr;
    if (lo[0] <= hi[0]) {
        e->geometry = drvx_geom_realloc(nullptr, 5);
        if (!e->geometry) {
            delete e;
            return nullptr;
        }
        // The fifth point repeats the first to close the rectangle: lo (0, 10) and hi (20, 0) give
        // (0,10), (20,10), (20,0), (0,0), (0,10).
        const double xs[5] = {lo[0], hi[0], hi[0], lo[0], lo[0]};
        const double ys[5] = {lo[1], lo[1], hi[1], hi[1], lo[1]};
        for (int i = 0; i < 5; ++i)
            e->geometry[i] = drvx_point{xs[i], ys[i], 0.0, i == 4 ? DRVX_POINT_LAST : 0u};
        e->pointCount = 5;
        pilot.appendParkPoint(e);
        e->updateOutput(true, false, false);
    }
    // The throttle counts repeat + 1 sendings, so 5 points weigh 30 per repetition.
    e->record.repeatMarks = 5;
    return e;
}

// Repetitions of the outline until a stop, a hand-over or a limit; the
// stream is throttled so that the heads never hold more than a few
// outlines and a stop takes effect at once.
void markLoopRunner::pilotPass(dataProcessing *engine, entityBase *outline, int64_t deadlineMs, PilotVectorData &pilot) {
    const int64_t passStart = nowMs();
    // A fresh throttle fits each pass, since the previous one ended by waiting for the heads.
    pilotThrottle throttle;
    int result = engine->prepareControlData(outline, true, pilotPen, false, 0);
    while (result == RUVO_OK) {
        result = engine->doGenerateControlData(outline, m_project, nullptr, true, pilotPen, 0, false, false, false, -1);
        if (result != RUVO_OK) break;
        switch (throttle.add(outline->pointCount, outline->record.repeatMarks)) {
            case pilotThrottle::KEEP_SENDING:
                break;
            case pilotThrottle::END_AND_PAUSE:
                engine->sendStructCtrlEnd(-1, 0, false);
                sleepMs(287);
                break;
            case pilotThrottle::END_AND_WAIT_IDLE:
                engine->sendStructCtrlEnd(-1, 0, false);
                engine->waitHeadsNotBusy();
                break;
        }
        // A requested count of 3 goes to 2, 1 and 0 and stops after the third repetition. A count
        // of 0 at the start sets no such limit.
        if (pilotRequestKind > 0 && pilotRequestCount > 0 && --pilotRequestCount == 0) pilotStop = true;
        // The deadline covers all passes of one pilotLoop call, including the time spent marking
        // between them.
        if (nowMs() >= deadlineMs) pilotStop = true;
        if (startMarkRequested || engine->isStopRequested() || pilotStop || stopRequested) break;
    }
    engine->stop(12);
    if (stopRequested) callResultCallback(SKRV_EVENT_RUN_STOPPED, 1, 0, 0, 0, 0.0, nullptr);
    // Only whole seconds are added, so a pass of 2900 ms adds 2.
    if (!(m_init && (m_init->showUI2 & 0x20)))
        m_project->machine.pilotSeconds += uint32_t((nowMs() - passStart) / 1000);
    // The mark loop follows at once; with the stop flag still set it would end after one pass and
    // countPart would not count the part.
    if (startMarkRequested) engine->clearStopFlag();
    writeLog(3, "pilotLoop() -> waitForcedStop() started");
    engine->waitHeadsNotBusy();
    writeLog(3, "pilotLoop() -> waitForcedStop() done");
    (void)pilot;
}

void markLoopRunner::pilotLoop() {
    dataProcessing *engine = dataProcessingPtr;
    if (!engine) {
        pilotRunning = false;
        return;
    }
    engine->clearStopFlag();
    const int64_t deadline = nowMs() + pilotLimitSeconds(m_project) * 1000;
    stopRequested = false;
    pilotStop = false;
    pilotRunning = true;
    int kind = m_project->machine.pilotOutlineKind;
    // Requested kinds are numbered from 1, so 1 to 3 become outline kinds 0 to 2, and 0 keeps the
    // project's own kind.
    if (pilotRequestKind > 0) kind = pilotRequestKind - 1;
    std::unique_ptr<PilotVectorData> pilot(new (std::nothrow) PilotVectorData(m_init, m_project));
    if (!pilot) {
        pilotRunning = false;
        return;
    }
    const projectSettings &s = m_project->settings;
    // The home position is stored in thousandths, so 12500 becomes 12.5.
    pilot->park.enabled = (s.homeFlags[0] & 0x1) != 0;
    pilot->park.x = s.homeX[0] / 1000.0;
    pilot->park.y = s.homeY[0] / 1000.0;
    pilot->park.z = s.homeZ[0] / 1000.0;
    send(MARKDLG_ID_MARKSTOP_ENABLE);
    send(MARKDLG_ID_PILOTLASER_DISABLE);
    startMarkRequested = false;
    std::unique_ptr<entityBase> outline(pilotOutline(*pilot, kind));
    bool ok = true;
    if (!outline) {
        send(MARKDLG_ID_ERRORMSG_NO_MEMORY);
        ok = false;
    } else if (outline->pointCount == 0 || !outline->geometry) {
        send(MARKDLG_ID_ERRORMSG_NO_SHAPE);
        ok = false;
    }
    if (ok) {
        callResultCallback(SKRV_EVENT_RUN_STARTED, 1, 0, 0, 0, 0.0, nullptr);
        for (;;) {
            pilotPass(engine, outline.get(), deadline, *pilot);
            if (startMarkRequested) {
                sleepMs(186);
                // Runs in this thread, so the pilot stands still until marking ends. The mark loop
                // disables the stop button at its end, hence the enable command below.
                markLoop();
                startMarkRequested = false;
                send(MARKDLG_ID_MARKSTOP_ENABLE);
            } else if (s.homeFlags[0] & 0x1) {
                // With this flag the head still parks after a stop, which is why the stop flag is
                // cleared first. Without it a stop leaves the loop before the park move.
                const bool parkAndEnd = (s.homeFlags[0] & 0x2) != 0;
                engine->ensurePilotOff(true);
                if (parkAndEnd)
                    engine->clearStopFlag();
                else if (engine->isStopRequested() || stopRequested)
                    break;
                std::unique_ptr<entityBase> park(new (std::nothrow) entityPrimary(m_init, m_project, nullptr));
                if (park) {
                    pilot->appendParkPoint(park.get());
                    if (park->pointCount > 0 && engine->prepareControlData(park.get(), true, pilotPen, false, 0) == 1 &&
                        engine->doGenerateControlData(park.get(), m_project, nullptr, true, pilotPen, 0, false, false,
                                                      false, -1) == RUVO_OK)
                        engine->finishControlData(RUVO_OK, park.get(), true, pilotPen, false, false, false, 0);
                }
                if (parkAndEnd) break;
            }
            // Only automatic mode goes back to the outline, also after marking; the other modes
            // end after one round.
            if (options.pilotMode != 2 || engine->isStopRequested() || pilotStop || stopRequested) break;
        }
    }
    engine->ensurePilotOff(false);
    if (options.pilotMode != 0) {
        send(MARKDLG_ID_PILOTLASER_ENABLE);
        // A mark thread that is still running needs the stop button.
        if (!markThreadRunning) send(MARKDLG_ID_MARKSTOP_DISABLE);
    }
    // Both objects were built on the project, so they are destroyed before pilotRunning reports
    // the loop as ended.
    outline.reset();
    pilot.reset();
    pilotRunning = false;
    if (m_autoStart) {
        writeLog(4, "Sending wxID_CANCEL from pilotLoop()");
        send(wxID_CANCEL);
    }
}
