// The marking run: preparing the devices, the passes with their flow
// commands, finishing the devices, and the skip counters the run steps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/elementPluginCalls.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/result_callback.h"

// Carries one marking run from the first reset to the reported result. generateControlData calls
// prepareRun, then doGenerateControlData once for each pass that flow commands ask for, then
// finishControlData, and the order matters because each relies on state the one before it has set.
// They share the stop count taken at the start, m_lastResult, the busy queues and the per-head
// flags that tell which heads took data. A result can still change while the devices are being
// finished, since a late stop or a head that does not answer replaces a good one. The tree walks
// at the end of the file step or reset skip counters and trigger input elements.
std::atomic<bool> imageCaptureSuspended{false};

namespace {

// Flow commands a data-input element hands the run (param1 of the input
// text block).
enum { FLOW_RESTART = 1, FLOW_END = 2, FLOW_GOTO = 3 };

// Why a run marked nothing, for the box of the designer.
wxString nothingToMarkText() {
    return translate(
        wxT("Nothing was marked: no element of the project gives anything to mark (the project is empty, its elements "
            "are switched off, or they hold no contours or layers)."));
}

// Tells prepareRun whether a head may go on with the pen it has. Both the card state and the pen
// state byte must agree; otherwise the pen is set to -1 and has to be sent anew.
bool keepsPen(const projectData *project, int head) {
    return project->cardState[head] == 1 && devset::cardByte(project, head, RUVO_SCANNER_INFO_PEN_STATE) == 0x80;
}

}  // namespace

// One present head without the capability is enough for false. Empty head slots are passed over,
// so a setup with no heads at all gives true.
bool dataProcessing::canFastRepeat() const {
    for (int n = 0; n < SKRV_MAX_HEADS; ++n)
        if (m_heads[n] && !(devset::cardCapabilities(m_projectData, n) & RUVO_SCANNER_CAP_FAST_REPEAT)) return false;
    return true;
}

// Apart from the refusal at the top and an interlock, each outcome goes through finishControlData,
// so an error in preparation or in a pass still ends the devices and gets reported. An error of
// the passes wins over what finishControlData returns.
int dataProcessing::generateControlData(entityBase *element, projectData *project, wxWindow *progress, bool withDevices,
                                        int pilotPen, bool internalRun, bool waitTrigger, bool countParts,
                                        bool returnHome, int sliceIndex, bool ignoreHalt, bool triggerInputs) {
    // The exchange takes a stop base set beforehand and clears it in one step, so that the next
    // run cannot pick it up again. Without a base, the count at this moment is used below.
    const uint64_t base = m_stopBase.exchange(kNoStopBase);  // only ever for this run
    if (withDevices && !internalRun && !ignoreHalt && (project->machine.flags & 0x1000) && m_lastResult != RUVO_OK) {
        // No new run until the last error has been acknowledged.
        ruvo_util_thread_sleep(100);
        return m_lastResult;
    }
    callResultCallback(24, 1, 0, 0, 0, 0.0, nullptr);
    writeLog(3, "entering dataProcessing::generateControlData()");
    const uint64_t stopsBefore = base != kNoStopBase ? base : m_stopCount.load();
    m_running = true;
    m_internalRun = internalRun;
    auto readyOff = [&] {
        for (int n = 0; n < SKRV_MAX_HEADS; ++n)
            if (m_heads[n]) setMarkingReadyOutput(false, n);
    };

    // Cleared once for the run and not for each pass: after a restart or a goto, work done in an
    // earlier pass still counts.
    m_walkHadWork = false;
    m_nothingMarked = false;
    int r = prepareRun(element, withDevices, pilotPen, internalRun, sliceIndex, stopsBefore);
    // This way out bypasses finishControlData, so the ready outputs and both run flags have to be
    // put back right here.
    if (r == RUVO_ERROR_INTERLOCK) {
        readyOff();
        m_running = false;  // no run goes on after an interlock
        m_internalRun = false;
        return r;
    }
    if (r == RUVO_OK) {
        int startUid = -1;
        for (;;) {
            r = doGenerateControlData(element, project, progress, withDevices, pilotPen, sliceIndex, waitTrigger,
                                      ignoreHalt, triggerInputs, startUid);
            // 31 is the walk's sign that a flow command waits in m_inputText. The parameters are
            // zeroed before each pass, so a 31 without a known command falls through to
            // RUVO_ERROR_UNDEFINED instead of repeating an old command.
            if (r == 31) {
                uint32_t command = m_inputText->param1, target = m_inputText->param2;
                if (command == FLOW_RESTART) {
                    // An earlier goto may have left a uid here; -1 makes the next pass begin at
                    // the start again.
                    startUid = -1;
                    continue;
                }
                if (command == FLOW_END) {
                    r = RUVO_OK;
                    break;
                }
                if (command == FLOW_GOTO) {
                    // The target is looked up before the next pass begins, so an unknown uid, or a
                    // project without a root group, ends the run with an error of its own.
                    entityBase *found = project->rootGroup ? project->rootGroup->findByUid(target, false) : nullptr;
                    if (!found) {
                        writeLog(3, "Goto: UID %d not found", int(target));
                        r = RUVO_ERROR_ELEMENT_NOT_FOUND;
                        break;
                    }
                    startUid = int(target);
                    continue;
                }
                r = RUVO_ERROR_UNDEFINED;
                break;
            }
            if (r == RUVO_ERROR_INTERLOCK) {
                readyOff();
                m_running = false;
                m_internalRun = false;
                return r;
            }
            break;
        }
    }
    // A marking run whose elements gave the devices nothing (an empty
    // project, elements switched off or without contours, a slice group
    // without layers) ends with 24 and says so, instead of "done". A part
    // for which skip counts left every element out is no such run, nor is
    // one whose machine-control elements did their work (a text written to
    // a port, a wait) without a block for the devices.
    if (r == RUVO_OK && withDevices && pilotPen < 0 && !internalRun && !m_walkHadWork && !m_stopRequested) {
        writeLog(3, "Nothing to mark: the elements gave the devices no data");
        // The flag sets this RUVO_ERROR_NOT_APPLICABLE apart from the same code returned by an
        // element. showRunResult and the message box in finishControlData test both before they
        // speak of nothing to mark.
        m_nothingMarked = true;
        r = RUVO_ERROR_NOT_APPLICABLE;
    }

    // b can differ from r: a good result comes back as stopped, or as the error of a head that did
    // not answer.
    int b = finishControlData(r, element, withDevices, pilotPen, internalRun, countParts, returnHome, sliceIndex, true);
    {
        // The dialog pointer is tested and used under one lock, so code that takes the same mutex
        // cannot change it between the two.
        ruvoMutexLocker lock(getDialogMutex());
        if (m_markDialog && markingHost.hermesMarkingDone) markingHost.hermesMarkingDone(m_markDialog);
    }
    m_running = false;
    m_internalRun = false;
    writeLog(3, "leaving dataProcessing::generateControlData()");
    // Only a stop is taken over at once. Another error in b is returned further down, after the
    // operating times have been updated.
    if (r == RUVO_OK && b == RUVO_ERROR_STOPPED) r = b;

    if (r == RUVO_OK) {
        if (markingHost.setProcessStatus)
            markingHost.setProcessStatus(translate(wxT("Processing")) + wxT(": ") + translate(wxT("done")));
        r = updateOperatingTimes();
        if (r == RUVO_OK) {
            // Covers a stop that finishControlData did not put into its result, such as one that
            // came after its last check or during a run without devices.
            if (b == RUVO_OK && m_stopRequested) return RUVO_ERROR_STOPPED;
            // Published in whole milliseconds: a process time of 2.36 s goes out as 2360.
            if (markingHost.publishCycleTime) markingHost.publishCycleTime(int(std::lround(m_processTime * 1000.0)));
            r = b;
        }
    } else if (markingHost.setProcessStatus) {
        markingHost.setProcessStatus(translate(wxT("Processing")) + wxT(": ") + translate(wxT("failed")));
    }
    return r;
}

// Takes the present stop count as the base, so only stops counted from this call on end the run.
int dataProcessing::prepareControlData(entityBase *element, bool withDevices, int pilotPen, bool internalRun,
                                       int sliceIndex) {
    return prepareRun(element, withDevices, pilotPen, internalRun, sliceIndex, m_stopCount);
}

// Resets what the last run left, checks the interlock and then brings pilot, lasers, process
// controllers and outputs to their starting state. The interlock check stands ahead of the output
// calls and job starts, so a failed check returns before them.
int dataProcessing::prepareRun(entityBase *element, bool withDevices, int pilotPen, bool internalRun, int sliceIndex,
                               uint64_t stopsBefore) {
    projectData *project = m_projectData;
    const projectSettings &s = project->settings;
    m_runStopBase = stopsBefore;
    m_notInRun = false;
    m_sliceGroup = nullptr;
    m_sliceCleaner = nullptr;
    m_lastTriggerHead = -1;
    endSliceGroupRun();
    m_sliceLayerThickness = -1.0;
    m_recoatHeight = 0;
    // Ends the idle time-out that finishControlData starts after a marking run. The flag goes down
    // before the signal, so a thread woken by it already finds the flag false.
    m_idleTimeoutRunning = false;
    ruvo_thread_signal_send(m_idleTimeoutSignal);
    m_sliceCount = 0;

    // Only the slice groups have their skip counters reset. Those of the root group are left alone
    // here, so they carry on from one part to the next.
    for (entityGroup *g : {project->sliceInitGroup, project->sliceDeinitGroup, project->sliceProcessGroup})
        if (g) resetSkipCount(g, RUVO_OK);

    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        double x = s.fieldOffsetX[h], y = s.fieldOffsetY[h], w = s.fieldSizeX[h], hgt = s.fieldSizeY[h];
        // The settings are in thousandths, and y grows upwards, so the height is subtracted. An
        // offset of -50000/50000 with a size of 100000 by 100000 gives left -50, top 50, right 50
        // and bottom -50.
        m_fieldLeft[h] = x / 1000.0;
        m_fieldTop[h] = y / 1000.0;
        m_fieldRight[h] = (x + w) / 1000.0;
        m_fieldBottom[h] = (y - hgt) / 1000.0;
        m_fieldCorners[h][0] = drvx_point{m_fieldLeft[h], m_fieldTop[h], 0, 0};
        m_fieldCorners[h][1] = drvx_point{m_fieldRight[h], m_fieldTop[h], 0, 0};
        m_fieldCorners[h][2] = drvx_point{m_fieldRight[h], m_fieldBottom[h], 0, 0};
        m_fieldCorners[h][3] = drvx_point{m_fieldLeft[h], m_fieldBottom[h], 0, 0};
    }

    int r = checkInterlock(false);
    if (r != RUVO_OK) return r;

    // Read before moveHybridAxes below can shift the stage, so that the stored values are those
    // from before that move.
    for (int c = 0; c < SKRV_MAX_MOTION; ++c)
        if (m_motion[c])
            for (int a = 0; a < 4; ++a) m_motion[c]->runStartPosition[a] = getAxisPosition(c, a);

    if (sliceIndex < 0 && pilotPen < 0) postSliceProgress(element, 0, 0);
    // Cleared only after the interlock check has passed, so a refused start does not wipe an
    // earlier error here, and the halt check of generateControlData can still find it.
    m_lastResult = RUVO_OK;
    if (s.settingsFlags & 0x100) imageCaptureSuspended = true;
    // Waiting comes before the queues are cleared: reports that arrive during the wait are then
    // thrown away with the rest and do not end up among those of this run.
    if (withDevices) waitForEndedStreams(stopsBefore);
    for (auto &job : m_answeredJob) job = 0;
    {
        ruvoMutexLocker lock(m_busyQueueMutex);
        m_motionBusyQueue.clear();
        clearBusyQueues();
    }
    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        m_isIdle[h] = false;
        // -1 differs from any real pen number, so the comparison with the wanted pen fails and the
        // head is given its pen parameters again.
        if (!keepsPen(project, h)) m_currentPen[h] = -1;
        // This flag decides in finishControlData which heads get the run's stream end and are
        // waited for; a head that stays false is left out of both.
        m_headHasData[h] = false;
        m_headUsedInPass[h] = false;
        ruvoMutexLocker lock(m_busyQueueMutex);
        m_laserBusyQueue[h].clear();
        m_zShifterBusyQueue[h].clear();
    }
    if (pilotPen < 0 && !(m_openMode & 0x10) && !internalRun) ensurePilotOff(false);
    // The operator may press stop as soon as the run shows itself running:
    // that stop ends this run instead of being forgotten with the old ones.
    m_stopRequested = false;
    // The flag is lowered first and the count compared afterwards, so a stop that came in between
    // is not lost. With a base of 4 and a count of 5 here, the flag is raised again.
    if (m_stopCount != stopsBefore) m_stopRequested = true;
    if (pilotPen < 0 && withDevices && markingHost.reportMachineState) markingHost.reportMachineState(2);

    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        const bool queued = (devset::cardCapabilities(project, h) & RUVO_SCANNER_CAP_QUEUED_OUTPUTS) != 0;
        // Picks the way an output is switched by the head's capability. An immediate switch that
        // reports true counts as data for the head, so the head gets a stream end later; the
        // queued way leaves the flag as it is.
        auto output = [&](bool on, bool invert, int port, int bit) {
            if (queued)
                setOutputQueued(on, h, invert, port, bit);
            else if (setOutputImmediate(on, h, invert, port, bit))
                m_headHasData[h] = true;
        };
        // Bit 0x2 enables the pilot output and bit 0x1 inverts it. A marking run switches it off
        // here, a pilot run switches it on.
        if (s.pilotFlags[h] & 0x2) output(pilotPen >= 0, (s.pilotFlags[h] & 0x1) != 0, s.pilotPort[h], s.pilotBit[h]);
        if (withDevices) {
            ruvoBinHead *start = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, 0);
            if (!start) {
                m_notInRun = true;
                return RUVO_ERROR_NO_MEMORY;
            }
            // The process controllers belong to no single head, so they get the block in the first
            // turn only and not once per head.
            if (h == 0)
                for (auto *pc : m_processControllers)
                    if (pc) setBinValue(pc, start);
            if (m_lasers[h]) sendAndWait(m_lasers[h], WAIT_BUSY_LASER, h, start);
            ruvo_util_release_bin_data(start);
        }
        // Tells the outside that marking is active; finishControlData switches the same output off
        // again for the heads present.
        if (pilotPen < 0 && !internalRun)
            output(true, (s.markingActiveFlags[h] & 0x1) != 0, s.markingActivePort[h], s.markingActiveBit[h]);
    }
    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        // A late "not busy" of the head's last stream end, come after the
        // queues were cleared, is nothing to end: no end block goes out for
        // it, so a wait for "busy" would wait for a report that never comes.
        bool pending;
        {
            // The lock covers only the look into the queue. Held during the waits below, it would
            // keep out whoever needs the same mutex to add the awaited report.
            ruvoMutexLocker lock(m_busyQueueMutex);
            const std::deque<bool> &queue = m_scannerBusyQueue[h];
            pending = std::find(queue.begin(), queue.end(), true) != queue.end();
        }
        if (!pending) continue;
        // Busy has to be seen before not busy. A wait for not busy alone could be met by a head
        // that has not yet begun on the end block.
        sendStructCtrlEnd(h, 0, false);
        waitUntilBusy(WAIT_BUSY_SCANNER, h, false, false);
        waitUntilNotBusy(WAIT_BUSY_SCANNER, h, false, -1);
    }
    if ((s.settingsFlags & 0x20000) && !internalRun) {
        // The field starts in the middle of head 0's working area; a head
        // that drives the stage itself waits for its trigger until enough
        // data is buffered.
        m_hybridAxisX = (m_fieldLeft[0] + m_fieldRight[0]) / 2.0;
        // The values are already divided by 1000 here: a top of 50 and a bottom of -150 put the
        // middle at -50.
        m_hybridAxisY = (m_fieldTop[0] + m_fieldBottom[0]) / 2.0;
        if (isHybridMode(0)) {
            if (withDevices && m_motion[0]) moveHybridAxes(m_hybridAxisX, m_hybridAxisY);
        } else if (m_heads[0]) {
            sendWaitTriggerBlock(0, 0);
            m_hybridPointCount = 0;
        }
    }
    return RUVO_OK;
}

// Makes one pass over the elements and hands back the code of the walk unchanged, 31 included. A
// restart or goto comes here again without prepareRun, which is why the halt check, the interlock
// check and the start time are renewed for each pass.
int dataProcessing::doGenerateControlData(entityBase *element, projectData *project, wxWindow *progress,
                                          bool withDevices, int pilotPen, int sliceIndex, bool waitTrigger,
                                          bool ignoreHalt, bool triggerInputs, int startUid) {
    // finishControlData puts this number into the run's stream end and waits for the answer to it,
    // so after several passes the number of the last one counts.
    ++m_jobCounter;
    m_inputText->param1 = m_inputText->param2 = m_inputText->param3 = 0;
    if (withDevices) {
        if (!ignoreHalt && (project->machine.flags & 0x1000) && m_lastResult != RUVO_OK) {
            ruvo_util_thread_sleep(100);
            return m_lastResult;
        }
        int r = checkInterlock(false);
        if (r != RUVO_OK) return r;
        {
            // A null start time tells finishControlData that there is nothing to measure yet. It
            // is swapped under the mutex that also guards the reading.
            ruvoMutexLocker lock(m_timeMutex);
            ruvo_util_release_time(m_processStart);
            m_processStart = nullptr;
        }
        if (waitTrigger) {
            // The wait goes into the stream ahead of the job start, so that the head holds before
            // it reaches anything of this pass. One block serves all the heads, and setBinValue
            // does not take it over: it is released once, after the last head.
            ruvoBinHead *wait = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_WAITTRIG, 0, 0, 0);
            if (!wait) return RUVO_ERROR_NO_MEMORY;
            for (int h = 0; h < SKRV_MAX_HEADS; ++h)
                if (m_heads[h]) {
                    setBinValue(m_heads[h], wait);
                    m_headHasData[h] = true;
                }
            ruvo_util_release_bin_data(wait);
        }
        ruvoBinHead *start = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBSTART, 0);
        if (!start) return RUVO_ERROR_NO_MEMORY;
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            if (!m_heads[h]) continue;
            // The exception for heads without a job start holds for marking only; in a pilot run
            // each head present gets the block.
            if (pilotPen >= 0 || !(devset::cardCapabilities(project, h) & RUVO_SCANNER_CAP_NO_JOBSTART))
                setBinValue(m_heads[h], start);
            if (pilotPen < 0) updateHeadUsage(h, true, nullptr, true);
        }
        ruvo_util_release_bin_data(start);
    }
    // Read after the job starts have gone out, so that these cannot pass for work done by an
    // element. An empty project then leaves the count unchanged.
    const uint64_t sentBefore = m_blocksSent;
    int code = executeSubList(element, project, progress, withDevices, pilotPen, 0, 0, 0, 0, sliceIndex, -1, ignoreHalt,
                              triggerInputs, true, startUid);
    if (m_blocksSent != sentBefore) m_walkHadWork = true;
    if (code != RUVO_OK) writeLog(3, "doGenerateControlData return code %d", code);
    if (pilotPen < 0)
        for (int h = 0; h < SKRV_MAX_HEADS; ++h)
            if (m_heads[h]) updateHeadUsage(h, withDevices, nullptr, true);
    return code;
}

// Ends the devices, measures the time, sends the heads home, switches the outputs back and
// announces the result. A result of RUVO_OK may turn into an error or a stop on the way, so
// callers have to use the returned value and not the one they passed in.
int dataProcessing::finishControlData(int result, entityBase *element, bool withDevices, int pilotPen, bool internalRun,
                                      bool countParts, bool returnHome, int sliceIndex, bool announce) {
    projectData *project = m_projectData;
    const projectSettings &s = project->settings;
    const bool marking = pilotPen < 0;
    showRunResult(result, element, withDevices, pilotPen, sliceIndex);
    m_sliceLayerThickness = -1.0;
    if (markingHost.closeCanvasInfo) markingHost.closeCanvasInfo();

    if ((result == RUVO_OK || result == RUVO_ERROR_STOPPED) && withDevices) {
        sendStopOutput();
        // The run's own stream end always goes out to a head that took data:
        // the head's answer to it, not a "not busy" that any earlier block
        // may have left newest, tells that the head has marked the run.
        bool hadData[SKRV_MAX_HEADS], endSent[SKRV_MAX_HEADS];
        uint32_t ends[SKRV_MAX_HEADS] = {};
        const uint32_t job = uint32_t(m_jobCounter);
        // All the stream ends go out before the first wait, so no head is kept from its end while
        // another is still marking.
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            hadData[h] = m_heads[h] && m_headHasData[h];
            endSent[h] = hadData[h] && sendStructCtrlEnd(h, m_jobCounter, true) == RUVO_OK;
            // Taken right after sending, so that the wait below looks for the answer to this very
            // end.
            ends[h] = m_streamEndsSent[h];
        }
        int unanswered = RUVO_OK;  // why a head's answer did not come
        if (!m_stopRequested) {
            for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
                if (!hadData[h]) continue;
                // A head whose end block did not go out has nothing to answer, so it is not waited
                // for.
                const int r = endSent[h] ? waitForStreamAnswer(h, ends[h], job) : RUVO_OK;
                // When several heads fail, the last error is kept. A stop is left out because
                // stoppedSinceRunStart decides on it below.
                if (r != RUVO_OK && r != RUVO_ERROR_STOPPED) unanswered = r;
                updateHeadUsage(h, true, nullptr, marking);
            }
        }
        // A head that never answered has not been seen to mark the run.
        if (result == RUVO_OK && unanswered != RUVO_OK) result = unanswered;
        // A stop that came while the heads still worked ends the run as
        // stopped: what they had not marked is not done.
        if (result == RUVO_OK && stoppedSinceRunStart()) result = RUVO_ERROR_STOPPED;
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            if (!m_heads[h]) continue;
            // The test for head 0 makes the skip counters step once for the run and not once for
            // each head.
            if (h == 0 && marking && m_openMode == 0 && countParts) {
                for (entityBase *g :
                     {static_cast<entityBase *>(project->rootGroup), static_cast<entityBase *>(project->sliceInitGroup),
                      static_cast<entityBase *>(project->sliceDeinitGroup)})
                    if (g) triggerSkipCount(g, 1);
            }
            ruvoBinHead *end = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_JOBEND, 0);
            if (!end) {
                m_notInRun = true;
                return RUVO_ERROR_NO_MEMORY;
            }
            if (m_lasers[h]) sendAndWait(m_lasers[h], WAIT_BUSY_LASER, h, end);
            if (h == 0)
                for (auto *pc : m_processControllers)
                    if (pc) setBinValue(pc, end);
            ruvo_util_release_bin_data(end);
        }
        if (m_lastResult != RUVO_OK) stop(4);
    }
    // Without devices the loop over the heads is not entered, so the part is counted here, for the
    // root group only.
    if ((result == RUVO_OK || result == RUVO_ERROR_STOPPED) && !withDevices && marking && project->rootGroup)
        triggerSkipCount(project->rootGroup, 1);

    if (result != RUVO_OK) {
        m_processTime = 0;
        if (withDevices) sendStopOutput();
    } else if (withDevices) {
        if (m_lastResult == RUVO_OK) {
            ruvoMutexLocker lock(m_timeMutex);
            if (m_processStart) {
                ruvoTime *now = ruvo_util_get_time();
                m_processTime = ruvo_util_time_diff_ms(m_processStart, now) / 1000.0;
                ruvo_util_release_time(now);
            }
            // The deduction applies only above 0.05 s, so the time cannot become negative: 2.40 s
            // turns into 2.36 s, while 0.05 s stays as it is.
            if (m_processTime > 0.05) m_processTime -= 0.04;
            ruvo_util_release_time(m_processStart);
            m_processStart = nullptr;
            // Whole seconds are added, rounded for each run: 1.6 s counts as 2 and 0.3 s as 0.
            if (!(m_initData && (m_initData->showUI2 & 0x20)))
                project->machine.markingSeconds += uint32_t(std::lround(m_processTime));
        }
        sendStopOutput();
    }
    if (result != RUVO_OK && result != RUVO_ERROR_STOPPED && withDevices) {
        sendStructCtrlEnd(-1, 0, false);
        // The heads answer this end with their busy hand-shake as they do a
        // pass's end; left in the queue, those signs would be taken by the
        // next run's waits, whose own end then waits out the busy time-out.
        if (m_lastResult == RUVO_OK && !m_stopRequested) {
            waitUntilBusy(WAIT_BUSY_SCANNER, -1, false, true);
            waitUntilNotBusy(WAIT_BUSY_SCANNER, -1, true, -1);
        }
        // An empty run gets its own text, while the same code from an element goes to the general
        // box. Undefined and interlock results get no box here.
        if (result == RUVO_ERROR_NOT_APPLICABLE && m_nothingMarked)
            ruvoMessageBox(this, isMessageBoxEnabled(m_initData), nothingToMarkText(), translate(wxT("Error")),
                           wxOK | wxICON_ERROR | wxSTAY_ON_TOP, m_parentWindow);
        else if (result != RUVO_ERROR_UNDEFINED && result != RUVO_ERROR_INTERLOCK)
            showErrorBox(result, nullptr, nullptr, m_parentWindow, wxString());
    }

    if (marking && !internalRun) {
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            if (!m_heads[h]) continue;
            bool homeSent = false;
            if (m_headUsedInPass[h] && returnHome && (s.homeFlags[h] & 0x1)) {
                // Flag 0x2 lets the way home follow a stop: the request is lowered and the head is
                // given time to come to rest first. A result already set to stopped is not changed
                // by this, and the callbacks below go by that result.
                if (m_stopRequested && (s.homeFlags[h] & 0x2)) {
                    m_stopRequested = false;
                    waitUntilNotBusy(WAIT_BUSY_SCANNER, h, false, -1);
                }
                // The home position is stored in thousandths, so 25000 becomes 25.
                drvx_point home{s.homeX[h] / 1000.0, s.homeY[h] / 1000.0, s.homeZ[h] / 1000.0, 0x21};
                // Hybrid stages follow their own part; the head goes home
                // with a jump carrying the pen's values.
                sendVectorData(project, nullptr, h, &home, 1, m_wantedPen[h], 0, withDevices, 0, 0, 0, true, false,
                               false);
                homeSent = true;
            }
            bool sent = false;
            bool invert = (s.markingActiveFlags[h] & 0x1) != 0;
            if (devset::cardCapabilities(project, h) & RUVO_SCANNER_CAP_QUEUED_OUTPUTS)
                setOutputQueued(false, h, invert, s.markingActivePort[h], s.markingActiveBit[h]);
            else
                sent = setOutputImmediate(false, h, invert, s.markingActivePort[h], s.markingActiveBit[h]);
            // An end goes out only if the head was given something to answer for. A queued output
            // leaves sent false, so without a jump home there is neither an end nor a wait.
            if (sent || homeSent) {
                sendStructCtrlEnd(h, 0, false);
                waitUntilBusy(WAIT_BUSY_SCANNER, h, false, false);
                waitUntilNotBusy(WAIT_BUSY_SCANNER, h, false, -1);
            }
        }
    }
    if (m_lastResult != RUVO_OK) {
        ruvoMutexLocker lock(getDialogMutex());
        writeLog(3, "Triggering MARKDLG_ID_PROCERROR with error %d", int(m_lastResult));
        postToMarkDialog(MARKDLG_ID_PROCERROR);
    }
    imageCaptureSuspended = false;
    m_pilotOn = false;
    checkIOSelectChange();
    if (withDevices && marking && !internalRun) startIdleTimeout();
    // Shown a second time because the result may have changed since the first call at the top.
    showRunResult(result, element, withDevices, pilotPen, sliceIndex);
    if (markingHost.refreshViews) markingHost.refreshViews();
    if (marking && withDevices && markingHost.reportMachineState) markingHost.reportMachineState(1);
    // The run's result, with the cycle time it took in seconds. A host that
    // sees the run finished has had it already.
    // A run that was stopped is never told as done, whenever the stop came.
    if (result == RUVO_OK && withDevices && stoppedSinceRunStart()) result = RUVO_ERROR_STOPPED;
    // A stopped run gives two callbacks, code 1 with the result and time and then code 5. Without
    // announce neither is sent.
    if (announce) {
        callResultCallback(1, result, 0, 0, 0, m_processTime, nullptr);
        if (result == RUVO_ERROR_STOPPED || m_stopRequested) callResultCallback(5, result, 0, 0, 0, 0.0, nullptr);
    }
    m_notInRun = true;
    checkConfirmInput();
    return result;
}

// On success the slice progress is set to its full count, m_sliceCount of m_sliceCount. Failures
// are shown only for marking with devices; a run without them, or a pilot run, stays silent.
void dataProcessing::showRunResult(int result, entityBase *element, bool withDevices, int pilotPen, int sliceIndex) {
    const bool marking = pilotPen < 0;
    if (result == RUVO_OK) {
        if (sliceIndex < 0 && marking) postSliceProgress(element, int(m_sliceCount), int(m_sliceCount));
        if (withDevices && marking) postProgressText(translate(wxT("Done")));
    } else if (withDevices && marking && result == RUVO_ERROR_NOT_APPLICABLE && m_nothingMarked) {
        postProgressText(translate(wxT("Nothing to mark")));
    } else if (withDevices && marking) {
        postProgressText(wxString::Format(wxT("%s %d"), translate(wxT("Error")), result));
    }
    ruvo_util_thread_sleep(0);
}

// Heads that took no data are left out, as there is no report to expect from them. The outcome of
// the waits is not passed on: RUVO_OK comes back in any case.
int dataProcessing::waitHeadsNotBusy() {
    for (int h = 0; h < SKRV_MAX_HEADS; ++h)
        if (m_heads[h] && m_headHasData[h]) waitUntilNotBusy(WAIT_BUSY_SCANNER, h, true, -1);
    return RUVO_OK;
}

// Takes the dialog mutex itself. Without an open dialog or a host hook the text is dropped.
void dataProcessing::postProgressText(const wxString &text) {
    ruvoMutexLocker lock(getDialogMutex());
    if (m_markDialog && markingHost.markDialogProgressText) markingHost.markDialogProgressText(m_markDialog, text);
}

// Does nothing unless a stop is requested, which is why finishControlData can call it at several
// points without a test of its own.
int dataProcessing::sendStopOutput() {
    if (!m_stopRequested) return RUVO_OK;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT, 0);
    if (!block) return RUVO_ERROR_NO_MEMORY;
    for (auto *head : m_heads)
        if (head) setBinValue(head, block);
    ruvo_util_release_bin_data(block);
    return RUVO_OK;
}

// When setOutputImmediate reports false, the head gets no stream end. With wait false the answer
// to the end stays outstanding; prepareRun calls it that way after clearing the queues, and its
// later loop deals with heads that still show busy.
void dataProcessing::ensurePilotOff(bool wait) {
    writeLog(3, "ensurePilotOff() started");
    const projectSettings &s = m_projectData->settings;
    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        if (!setOutputImmediate(false, h, (s.pilotFlags[h] & 0x1) != 0, s.pilotPort[h], s.pilotBit[h])) continue;
        sendStructCtrlEnd(h, 0, false);
        if (wait) {
            waitUntilBusy(WAIT_BUSY_SCANNER, h, false, false);
            waitUntilNotBusy(WAIT_BUSY_SCANNER, h, false, -1);
        }
    }
    writeLog(3, "ensurePilotOff() done");
}

// ---- Skip counters and input triggers ----

int dataProcessing::triggerSkipCount(entityBase *element, int step) {
    if (!element) {
        writeLog(5, "triggerSkipCount(NULL)");
        return RUVO_ERROR_NOT_APPLICABLE;
    }
    writeLog(3, "triggerSkipCount(\"%s\", %d, %d)", (const char *)element->name.utf8_str(), step,
             int(element->skipCounter));
    int result = RUVO_OK;
    if (entityGroup *group = asGroup(element)) {
        childIterator it{};
        // Children are stepped before their group. An error in one does not keep the others from
        // being stepped, and the last error is the one returned.
        for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it)) {
            int r = triggerSkipCount(child, step);
            if (r != RUVO_OK) result = r;
        }
    }
    // Only the low byte of the step is used, read as signed: 1 stays 1, 255 would become -1.
    element->stepRepeat(int8_t(step & 0xFF));
    return result;
}

// Goes through the tree like triggerSkipCount, but with a step of 0. The result passed in comes
// back unless a child returns another error, and that error is then handed on to the following
// children.
int dataProcessing::resetSkipCount(entityBase *element, int result) {
    if (!element) {
        writeLog(5, "resetSkipCount(NULL)");
        return RUVO_ERROR_NOT_APPLICABLE;
    }
    writeLog(3, "resetSkipCount(\"%s\")", (const char *)element->name.utf8_str());
    if (entityGroup *group = asGroup(element)) {
        childIterator it{};
        for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it)) {
            int r = resetSkipCount(child, result);
            if (r != RUVO_OK) result = r;
        }
    }
    element->stepRepeat(0);
    return result;
}

// Goes down through groups to the primary elements that offer the trigger entry; other elements
// count as RUVO_OK. A single element returns its error only if reportErrors is 1, after showing it
// in the status text and a box.
int dataProcessing::triggerInputEntities(entityBase *element, int count, int reportErrors) {
    if (!element) {
        writeLog(5, "triggerInputEntities(NULL)");
        return RUVO_ERROR_NOT_APPLICABLE;
    }
    writeLog(3, "triggerInputEntities(\"%s\", %d, %d)", (const char *)element->name.utf8_str(), count, reportErrors);
    if (entityGroup *group = asGroup(element)) {
        int result = RUVO_OK;
        childIterator it{};
        for (entityBase *child = group->getChild(true, &it); child; child = group->getChild(false, &it)) {
            int r = triggerInputEntities(child, count, result);
            if (r != RUVO_OK) result = r;
        }
        return result;
    }
    if (element->type != ENTITY_TYPE_PRIMARY || !elementHasEntry(element, ELEMENT_ENTRY_TRIGGER_INPUT)) return RUVO_OK;
    int r = RUVO_OK;
    // A count below -1 is split into single calls: -3 makes three calls with -1 each and ends
    // early at the first error. -1, 0 and positive counts go out in one call.
    if (count < -1) {
        for (int i = 0; i < -count && r == RUVO_OK; ++i) r = elementCalls.triggerInput(element, -1);
    } else {
        r = elementCalls.triggerInput(element, count);
    }
    if (r != RUVO_OK && reportErrors == 1) {
        setStatusText(getErrorText(r, nullptr, nullptr, element->name, nullptr));
        showErrorBox(r, nullptr, nullptr, m_parentWindow, element->name);
        return r;
    }
    if (r == RUVO_OK && entityHost.showProgressLabel) entityHost.showProgressLabel(element);
    return RUVO_OK;
}
