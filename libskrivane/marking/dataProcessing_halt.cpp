// Halts and stops, the motion stops, and the calls into axis referencing and
// slice progress that opening and the waits make.
#include <atomic>
#include <mutex>

#include "elements/entitySliceGroup.h"
#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {
std::mutex stopMutex;
// File scope makes this flag common to all dataProcessing objects, so a stop running on one turns
// away a stop on another.
std::atomic<bool> stopInProgress{false};
}  // namespace

// Keeps one entry per sourceId, so output resumes only when the last source lets go or clearAll
// empties the map. If sources 1 and 2 both halt, halt(false, 1) leaves source 2 in place and
// returns early with m_halted unchanged; halt(false, 2) then sends the resume block. m_haltMutex
// is held throughout, so the map, the block sent and m_halted change together.
void dataProcessing::halt(bool on, int sourceId, bool clearAll, ExternalIOLib *source, const wxString &text) {
    ruvoMutexLocker lock(m_haltMutex);
    writeLog(1, "dataProcessing::halt(%d, %d)", on ? 1 : 0, sourceId);
    if (on) {
        wxString message = text.empty() ? translate(wxT("Halt from plug-in")) : text;
        if (source)
            message +=
                wxT(": ") + (source->getName().empty() ? deviceLibBaseName(source->getPath()) : source->getName());
        {
            ruvoMutexLocker dialogLock(getDialogMutex());
            if (markingHost.setMarkDialogErrorMessage) markingHost.setMarkDialogErrorMessage(message);
        }
        postToMarkDialog(MARKDLG_ID_SET_ERRORMSG);
        // A repeated halt from the same source refreshes the dialog text but keeps the message
        // stored first and sends nothing more to the heads.
        if (m_haltSources.count(sourceId)) return;
        m_haltSources[sourceId] = message;
    } else if (clearAll) {
        m_haltSources.clear();
    } else {
        m_haltSources.erase(sourceId);
        if (!m_haltSources.empty()) {
            writeLog(1, "resume by halt() rejected (%d)", int(m_haltSources.size()));
            {
                // The dialog may still show the text of the source that just resumed, so it is
                // replaced with that of one still halting.
                ruvoMutexLocker dialogLock(getDialogMutex());
                if (markingHost.setMarkDialogErrorMessage)
                    markingHost.setMarkDialogErrorMessage(m_haltSources.begin()->second);
            }
            postToMarkDialog(MARKDLG_ID_SET_ERRORMSG);
            return;
        }
    }
    // The last argument selects the action: 1 halts, 2 resumes.
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_HALT, 0, on ? 1 : 2);
    if (block) {
        for (int n = 0; n < SKRV_MAX_HEADS; ++n)
            if (m_heads[n] && (devset::cardCapabilities(m_projectData, n) & RUVO_SCANNER_CAP_HALT))
                setBinValue(m_heads[n], block);
        // One block serves all heads, so it is released only after the loop.
        ruvo_util_release_bin_data(block);
    }
    m_halted = on;
    if (!on) postToMarkDialog(MARKDLG_ID_CLEAR_ERRORMSG);
}

void dataProcessing::stop(int reason) {
    // exchange tests and sets in one step, so of two concurrent callers only one goes on; the
    // other returns at once instead of queueing.
    if (stopInProgress.exchange(true)) {
        writeLog(1, "dataProcessing::stop(%d) exited w/o action - %d", reason, m_openMode);
        return;
    }
    std::lock_guard<std::mutex> lock(stopMutex);
    writeLog(1, "dataProcessing::stop(%d) axes - %d", reason, m_openMode);
    if (m_openMode == 0) {
        requestStop();
        // The result is ignored, so an empty slot, which gives RUVO_ERROR_NO_DEVICE, doesn't keep
        // the remaining controllers from being stopped.
        for (int c = 0; c < SKRV_MAX_MOTION; ++c) stopMotionController(c, true, true, true, true);
        writeLog(1, "dataProcessing::stop(%d) heads", reason);
        for (auto *head : m_heads)
            if (head && head->library->ruvo_set_num_value)
                head->library->ruvo_set_num_value(head->instance, RUVO_IO_HEAD_CMD, 0.0);
        writeLog(1, "dataProcessing::stop(%d) done", reason);
    }
    // Reached in every open mode. A new early return above must clear the flag too, or all later
    // stops would be turned away.
    stopInProgress = false;
}

void dataProcessing::stopFromSource(const char *file, int line) {
    writeLog(3, "dataProcessing::stop(%s, %d)", file ? file : "", line);
    stop(99);
}

int dataProcessing::stopMotionController(int controller, bool out1, bool out3, bool out5, bool sendStop) {
    pluginMotionProcessingData *motion = getMotion(controller);
    if (!motion) return RUVO_ERROR_NO_DEVICE;
    if (ruvo_set_num_value_fn set = motion->library->ruvo_set_num_value) {
        if (out1) set(motion->instance, 1, 0.0);
        if (out3) set(motion->instance, 3, 0.0);
        if (out5) set(motion->instance, 5, 0.0);
    }
    if (sendStop) {
        ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_MOTIONSTOP, 0, 3);
        if (!block) return RUVO_ERROR_NO_MEMORY;
        setBinValue(motion, block);
        ruvo_util_release_bin_data(block);
    }
    return RUVO_OK;
}

// Returns the number of 10 ms sleeps made: 0 if no pass was running, maxPolls if the limit was
// reached. With 51 the wait is about 510 ms.
int dataProcessing::waitForRunningPass(int maxPolls) {
    int polls = 0;
    for (; polls < maxPolls && m_running; ++polls) ruvo_util_thread_sleep(10);
    return polls;
}

void dataProcessing::stopAllMotion() {
    if (m_openMode != 0) return;
    // A pass under way gets half a second to end before the axes stop.
    waitForRunningPass(51);
    for (auto *motion : m_motion) {
        if (!motion) continue;
        // Tries -2.0 first and falls back to 0.0 only when the controller rejects the input as
        // invalid; other errors are not retried.
        if (ruvo_set_num_value_fn set = motion->library->ruvo_set_num_value)
            for (uint32_t input : {1u, 3u, 5u})
                if (set(motion->instance, input, -2.0) == RUVO_ERROR_INVALID_INPUT) set(motion->instance, input, 0.0);
        ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_MOTIONSTOP, 0, 3);
        // Moves on to the next controller, so one failed allocation doesn't end the loop.
        if (!block) continue;
        setBinValue(motion, block);
        ruvo_util_release_bin_data(block);
    }
}

void dataProcessing::referenceHeadAxes(int head) {
    pluginScannerProcessingData *device = getHead(head);
    if (!device || !device->library->ruvo_set_num_value) return;
    for (double v : {5.0, 6.0, 7.0, 8.0}) device->library->ruvo_set_num_value(device->instance, RUVO_IO_HEAD_CMD, v);
}

// The cast yields null when there is no slice group, and then only the host is told. With done =
// 3, slice 3 becomes current.
void dataProcessing::postSliceProgress(entityBase *element, int total, int done) {
    (void)element;
    // The layer to be processed next becomes the group's current slice.
    if (auto *group = dynamic_cast<entitySliceGroup *>(m_sliceGroup)) group->setCurrentSlice(done, true);
    if (markingHost.publishSlices) markingHost.publishSlices(total, done);
}
