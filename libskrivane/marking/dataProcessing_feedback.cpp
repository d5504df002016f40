// What the devices report back: the IO callback, the busy queues and the
// waits on them, device results, axis positions and version texts.
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_dlib.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

namespace {

// Reports under way in any plug-in thread; closing and deleting wait until
// they have ended.
std::atomic<int> g_callbacksInFlight{0};
// Counts the reports this thread is inside of. It is a depth rather than a flag because handling a
// report can send to a device, which may report again on the same thread before the first report
// has returned.
thread_local int t_callbackDepth = 0;

// Uses the steady clock, so that setting the system time neither shortens nor stretches a timeout.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keeps both counts right on each way out of a report. The global count tells a closing thread
// that some report is running; the count per thread tells a wait that it runs inside one.
class callbackScope {
  public:
    callbackScope() {
        // Counted before the engine pointer and m_closing are read. The closing thread does the
        // reverse, setting m_closing and then reading the count, so either it sees this report or
        // the report sees the closing.
        g_callbacksInFlight.fetch_add(1, std::memory_order_seq_cst);
        ++t_callbackDepth;
    }
    ~callbackScope() {
        --t_callbackDepth;
        g_callbacksInFlight.fetch_sub(1, std::memory_order_seq_cst);
    }
};

// For the log. Motion has a queue of its own and is logged by the caller, so the default stands
// for the Z-shifters.
const char *queueName(int kind) {
    switch (kind) {
        case WAIT_BUSY_SCANNER:
            return "m_scannerBusyQueue";
        case WAIT_BUSY_LASER:
            return "m_laserBusyQueue";
        default:
            return "m_zShifterBusyQueue";
    }
}

}  // namespace

// Waits ask this first and return at once inside a report, since the report they need could not
// arrive while this one holds the thread.
bool inIOCallback() { return t_callbackDepth > 0; }

// A callback id taken apart into device, kind and index. A null device means that the id names no
// open device; handleCallback() then ignores the report.
struct dataProcessing::callbackTarget {
    pluginProcessingData *device = nullptr;
    uint32_t kind = 0;  // RUVO_DEVICE_KIND_*
    int index = -1;
    uint32_t id = 0;
};

// Entry for the reports of all plug-ins, called on whatever thread a plug-in uses. It finds the
// engine, holds the report back while devices are being opened, and passes it to handleCallback().
void pluginIOCallback(uint32_t outputFlags, uint32_t callbackId) {
    callbackScope scope;
    dataProcessing *engine = __atomic_load_n(&dataProcessingPtr, __ATOMIC_SEQ_CST);
    if (!engine || engine->m_closing || engine->m_destroying) return;
    // Remembers whether this report took the mutex. m_opening cannot tell that afterwards, because
    // it has normally become false by the time the lock is obtained.
    bool locked = false;
    if (engine->m_opening) {
        // Reports wait until the opening has finished.
        ruvo_thread_mutex_lock(engine->m_openMutex);
        locked = true;
    }
    // Asked again because the opening may have failed and the closing begun while the report
    // waited for the mutex.
    if (!engine->m_closing && !engine->m_destroying) engine->handleCallback(outputFlags, callbackId);
    if (locked) ruvo_thread_mutex_unlock(engine->m_openMutex);
}

// m_closing must be set before the call, or new reports keep the count up. After 10000 sleeps of 1
// ms the wait is given up with a log entry and the closing goes on.
void dataProcessing::waitForCallbacksToDrain() {
    if (inIOCallback()) return;  // a report that ends its own engine cannot wait for itself
    for (int i = 0; g_callbacksInFlight.load() > 0; ++i) {
        if (i == 10000) {
            writeLog(5, "device reports still running after 10 s");
            break;
        }
        ruvo_util_thread_sleep(1);
    }
}

// All motion controllers share one queue, so the index does not matter for them; the other kinds
// have one queue per head. An index out of range gives null. The queue's contents may be touched
// just under m_busyQueueMutex.
std::deque<bool> *dataProcessing::busyQueue(int kind, int index) {
    if (kind == WAIT_BUSY_MOTION) return &m_motionBusyQueue;
    if (index < 0 || index >= SKRV_MAX_HEADS) return nullptr;
    if (kind == WAIT_BUSY_SCANNER) return &m_scannerBusyQueue[index];
    if (kind == WAIT_BUSY_LASER) return &m_laserBusyQueue[index];
    return &m_zShifterBusyQueue[index];
}

void dataProcessing::pushBusy(std::deque<bool> *queue, bool busy) {
    {
        ruvoMutexLocker lock(m_busyQueueMutex);
        // A device that floods the queue keeps only its newest states.
        if (queue->size() >= 10000) queue->pop_front();
        queue->push_back(busy);
    }
    // Sent after the mutex is released, so that a woken wait can take it without delay.
    ruvo_thread_signal_send(m_busySignal);
}

// The flags say which output of the device has something new; the value itself is then fetched
// from the plug-in. The first branch that matches handles the report and returns, and combinations
// that no branch knows are ignored.
void dataProcessing::handleCallback(uint32_t outputFlags, uint32_t callbackId) {
    callbackTarget target;
    target.id = callbackId;
    if (callbackId == IO_CALLBACK_MOTION || callbackId == IO_CALLBACK_MOTION + 1) {
        target.kind = RUVO_DEVICE_KIND_MOTION;
        // The index is the distance from the first id of the kind: IO_CALLBACK_MOTION + 1 is
        // controller 1. The kinds below work the same way.
        target.index = int(callbackId - IO_CALLBACK_MOTION);
        target.device = m_motion[target.index];
    } else if (callbackId >= IO_CALLBACK_HEAD && callbackId < IO_CALLBACK_HEAD + SKRV_MAX_HEADS) {
        target.kind = RUVO_DEVICE_KIND_SCANNER;
        target.index = int(callbackId - IO_CALLBACK_HEAD);
        target.device = m_heads[target.index];
    } else if (callbackId >= IO_CALLBACK_LASER && callbackId < IO_CALLBACK_LASER + SKRV_MAX_HEADS) {
        target.kind = RUVO_DEVICE_KIND_LASER;
        target.index = int(callbackId - IO_CALLBACK_LASER);
        target.device = m_lasers[target.index];
    } else if (callbackId >= IO_CALLBACK_ZSHIFTER && callbackId < IO_CALLBACK_ZSHIFTER + SKRV_MAX_HEADS) {
        target.kind = RUVO_DEVICE_KIND_ZSHIFTER;
        target.index = int(callbackId - IO_CALLBACK_ZSHIFTER);
        target.device = m_zShifters[target.index];
    } else if (callbackId >= IO_CALLBACK_PROCESS && callbackId < IO_CALLBACK_PROCESS + SKRV_MAX_PROCESS) {
        target.kind = RUVO_DEVICE_KIND_PROCESS;
        target.index = int(callbackId - IO_CALLBACK_PROCESS);
        target.device = m_processControllers[target.index];
    }
    // An id that names no open device is not trusted with anything.
    if (!target.device || !target.device->library || !target.device->instance) return;
    ExternalIOLib *lib = target.device->library;
    void *instance = target.device->instance;

    if (outputFlags & RUVO_BIN_IO_MASK) {
        // A block is handled if output 7 alone is flagged. Blocks on other binary outputs are
        // fetched and given back without being looked at.
        uint32_t output = outputFlags == RUVO_BIN_IO7 ? RUVO_IO_BLOCKS : RUVO_IO_OTHER_BLOCKS;
        if (!lib->ruvo_get_bin_value) return;
        ruvoBinHead *block = nullptr;
        if (lib->ruvo_get_bin_value(instance, output, &block) != RUVO_OK || !block) return;
        // A negative size is refused here, as copyVersionText() converts it to an unsigned number,
        // which would turn it into a huge length.
        if (output == RUVO_IO_BLOCKS && block->dataSize >= 0) handleBlock(target, output, block);
        // A block obtained from the plug-in goes back to it, handled or not. Nothing called above
        // may keep the pointer.
        if (lib->ruvo_release_bin_data) lib->ruvo_release_bin_data(instance, output);
        return;
    }

    // Digital output 0 of a process controller is passed on as a number, on the same path as its
    // numeric outputs.
    if (outputFlags == RUVO_DIGI_IO0 && target.kind == RUVO_DEVICE_KIND_PROCESS) {
        uint8_t v = 0;
        if (lib->ruvo_get_digi_value && lib->ruvo_get_digi_value(instance, 0, &v) == RUVO_OK)
            handleProcessValue(target.index, 0, double(v));
        return;
    }

    if (outputFlags == RUVO_DIGI_IO6 && target.kind != RUVO_DEVICE_KIND_PROCESS) {
        std::deque<bool> *queue;
        int queueIndex = target.index;
        if (target.kind == RUVO_DEVICE_KIND_MOTION) {
            writeLog(3, "use m_motionBusyQueue %d", target.index + 2);
            queue = &m_motionBusyQueue;
            // Just for the log line below, where -1 stands for the shared motion queue.
            queueIndex = -1;
        } else {
            int waitKind = target.kind == RUVO_DEVICE_KIND_SCANNER ? WAIT_BUSY_SCANNER
                           : target.kind == RUVO_DEVICE_KIND_LASER ? WAIT_BUSY_LASER
                                                                   : WAIT_BUSY_ZSHIFTER;
            writeLog(3, "use %s %d", queueName(waitKind), target.index);
            queue = busyQueue(waitKind, target.index);
        }
        uint8_t v = 0;
        if (!lib->ruvo_get_digi_value || lib->ruvo_get_digi_value(instance, RUVO_IO_BUSY, &v) != RUVO_OK) return;
        if (target.kind == RUVO_DEVICE_KIND_SCANNER) {
            // A busy report clears the idle mark, but a not-busy one does not set it: a head may
            // say "not busy" between two blocks. The mark is set by the idle report in
            // handleHeadBlock().
            if (v == 1) m_isIdle[target.index] = false;
            if (target.index == 0) {
                // Devices that follow head 0 get its busy state on their input 6.
                auto copyBusy = [&](pluginProcessingData *device, uint32_t kind, int index) {
                    if (!device || !device->library->ruvo_set_digi_value) return;
                    // Without the host's flags nothing is copied. Flag 0x4 stands for the busy
                    // state, while 0x1 and 0x2 deal with blocks.
                    uint32_t flags =
                        markingHost.forwardingFlags ? markingHost.forwardingFlags(m_projectData, kind, index) : 0;
                    if (flags & 0x4) device->library->ruvo_set_digi_value(device->instance, RUVO_IO_BUSY, v);
                };
                copyBusy(m_motion[0], RUVO_DEVICE_KIND_MOTION, 0);
                copyBusy(m_motion[1], RUVO_DEVICE_KIND_MOTION, 1);
                for (int p = 0; p < SKRV_MAX_PROCESS; ++p)
                    copyBusy(m_processControllers[p], RUVO_DEVICE_KIND_PROCESS, p);
            }
        }
        writeLog(3, "set busy state %d to queue %d", v, queueIndex);
        pushBusy(queue, v != 0);
        return;
    }

    // The range alone would let combined flags through, so the second test demands a single bit.
    // For example 0xC & 0xB leaves 0x8 and fails, while 0x8 & 0x7 leaves 0 and passes. The loop
    // below relies on this, as it would not find a match for a combination.
    if (outputFlags >= RUVO_NUM_IO(0) && outputFlags <= RUVO_NUM_IO(4) && (outputFlags & (outputFlags - 1)) == 0) {
        unsigned output = 0;
        while ((RUVO_NUM_IO(0) << output) != outputFlags) ++output;
        if (target.kind != RUVO_DEVICE_KIND_MOTION && target.kind != RUVO_DEVICE_KIND_PROCESS) return;
        double v = 0;
        if (!lib->ruvo_get_num_value || lib->ruvo_get_num_value(instance, output, &v) != RUVO_OK) return;
        // Infinite values and NaN would spread into positions and displays, so they are dropped.
        if (!std::isfinite(v)) return;
        if (target.kind == RUVO_DEVICE_KIND_MOTION) {
            // Outputs 0, 2 and 4 carry the positions of axes 0, 1 and 2; the odd ones are ignored.
            // A position of axis 3 comes in as a block, see handleBlock().
            if (output % 2 == 0) setAxisPosition(v, target.index, int(output / 2));
        } else {
            handleProcessValue(target.index, output, v);
        }
        return;
    }

    if (outputFlags == RUVO_NUM_IO5 && target.kind != RUVO_DEVICE_KIND_MOTION) {
        double v = 0;
        if (!lib->ruvo_get_num_value || lib->ruvo_get_num_value(instance, RUVO_IO_RESULT, &v) != RUVO_OK) return;
        // A result that is no whole number in range says nothing sensible.
        int code = std::isfinite(v) && v >= double(std::numeric_limits<int>::min()) &&
                           v <= double(std::numeric_limits<int>::max())
                       ? int(v)
                       : RUVO_ERROR_UNDEFINED;
        bool process = target.kind == RUVO_DEVICE_KIND_PROCESS;
        // A process controller's number is not a head number, hence -1.
        reportResult(target.device, code, process ? -1 : target.index);
        if (process) {
            // Relies on reportResult() having stored the new state in the device just before.
            if (m_processInfoDialog && target.device->state != RUVO_OK && markingHost.processInfoReset)
                markingHost.processInfoReset(m_processInfoDialog);
            writeLog(4, "process controller %u result %d", callbackId, code);
        }
        return;
    }

    // Status texts are wanted while the devices are being opened, which is when m_progressWindow
    // is set.
    if (outputFlags == RUVO_CHAR_IO4 && m_progressWindow &&
        (target.kind == RUVO_DEVICE_KIND_LASER || target.kind == RUVO_DEVICE_KIND_ZSHIFTER ||
         target.kind == RUVO_DEVICE_KIND_PROCESS)) {
        // One byte more than the plug-in is told it may fill, so the terminator written below
        // stays inside the buffer even for a text of full length.
        char text[101] = {};
        if (!lib->ruvo_get_char_value || lib->ruvo_get_char_value(instance, RUVO_IO_STATUS_TEXT, 100, text) != RUVO_OK)
            return;
        text[100] = 0;
        if (!text[0]) return;
        // The window belongs to the opening thread; it shows the text at its
        // next pulse.
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_openStatusText = translate(wxString::FromUTF8(text));
    }
}

// Hands a value to up to three receivers: the process dialog, the host and the result callback,
// which also learns whether the engine is halted. The dialog and the host are skipped when they
// are not there.
void dataProcessing::handleProcessValue(int controller, unsigned output, double value) {
    if (m_processInfoDialog && markingHost.processInfoSetValue)
        markingHost.processInfoSetValue(m_processInfoDialog, unsigned(controller), output, value);
    if (markingHost.publishProcessValue) markingHost.publishProcessValue(unsigned(controller), output, value);
    callResultCallback(4, 1, controller, m_halted ? 1 : 0, 0, value, nullptr);
}

namespace {

// The buffers hold RUVO_VERSION_TEXT_MAX + 1 bytes whose last byte stays
// zero, so a reader always finds the end of a text.
void copyVersionText(char *target, const ruvoBinHead *block) {
    // The same mutex is taken by copyAxisVersion() and copyHeadVersion(), so they cannot read a
    // half-written text.
    ruvoMutexLocker lock(cardStateMutex);
    // A text longer than the buffer is cut. The terminator is set here because the block's text
    // need not bring one. The size must not be negative, which handleCallback() has checked.
    size_t n = size_t(block->dataSize) < size_t(RUVO_VERSION_TEXT_MAX) ? size_t(block->dataSize)
                                                                       : size_t(RUVO_VERSION_TEXT_MAX);
    std::memcpy(target, RUVO_BIN_DATA(block), n);
    target[n] = 0;
}

}  // namespace

// Sorts a block by the kind of its sender. The block belongs to the plug-in and is given back as
// soon as this returns, so anything needed later has to be copied.
void dataProcessing::handleBlock(const callbackTarget &target, uint32_t output, ruvoBinHead *block) {
    (void)output;
    auto forwardToHead0 = [&](uint32_t kind, int index) {
        // Flag 0x1 of the sending device asks for its blocks to go on to head 0. Without the
        // host's flags, or without head 0, nothing is sent.
        uint32_t flags = markingHost.forwardingFlags ? markingHost.forwardingFlags(m_projectData, kind, index) : 0;
        if ((flags & 0x1) && m_heads[0]) setBinValue(m_heads[0], block);
    };
    switch (target.kind) {
        case RUVO_DEVICE_KIND_MOTION:
            if (block->type != RUVO_BIN_TYPE_STRUCT) break;
            if (block->subtype == RUVO_BIN_SUBTYPE_STRUCT_AXISPOS) {
                // Parameter 1 is the axis and parameter 2 the position in hundredths. 12345
                // becomes 123.45, and the signed cast keeps negative positions: 0xFFFFFF9C is -100
                // and becomes -1.0.
                uint32_t axis = getBlockParam(block, 1);
                if (axis < 4) setAxisPosition(int32_t(getBlockParam(block, 2)) / 100.0, target.index, int(axis));
            } else if (block->subtype == RUVO_BIN_SUBTYPE_STRUCT_VERSIONTEXT) {
                copyVersionText(m_axisVersionText[target.index], block);
            } else {
                // Structures that are neither a position nor a version text are not for the engine
                // and may be meant for head 0.
                forwardToHead0(RUVO_DEVICE_KIND_MOTION, target.index);
            }
            break;
        case RUVO_DEVICE_KIND_PROCESS:
            // Seven bytes are demanded because the log line reads the one at index 6.
            if (block->type == RUVO_BIN_TYPE_STRUCT && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRLQUEUED &&
                blockHasData(block, 7))
                writeLog(4, "process controller %u: outputs 0x%X", target.id, RUVO_BIN_DATA(block)[6]);
            else
                writeLog(4, "process controller %u: block %u/%u", target.id, block->type, block->subtype);
            // A halt request is carried out here and not passed on; other blocks of the controller
            // may go to head 0. Parameter 0 calls halt() with true, any other value with false.
            if (block->type == RUVO_BIN_TYPE_STRUCT && block->subtype == RUVO_BIN_SUBTYPE_STRUCT_HALTREQUEST)
                halt(getBlockParam(block, 1) == 0, int(target.id), false, target.device->library, wxString());
            else
                forwardToHead0(RUVO_DEVICE_KIND_PROCESS, target.index);
            break;
        case RUVO_DEVICE_KIND_LASER:
            forwardToHead0(RUVO_DEVICE_KIND_LASER, target.index);
            break;
        case RUVO_DEVICE_KIND_SCANNER:
            handleHeadBlock(target.index, block);
            break;
        // Blocks of a Z-shifter end here without effect.
        default:
            break;
    }
}

// First updates the engine from the structures it knows, then, for head 0, passes the block on to
// the devices that follow it. That second step also applies to blocks the engine does not know and
// to reports it ignored.
void dataProcessing::handleHeadBlock(int head, ruvoBinHead *block) {
    if (block->type == RUVO_BIN_TYPE_STRUCT) {
        switch (block->subtype) {
            case RUVO_BIN_SUBTYPE_STRUCT_CTRL:
                // The size is checked before the copy, as a short block would make it read past
                // the end.
                if (blockHasData(block, RUVO_POSITION_REPORT_SIZE)) {
                    int32_t xyz[3];
                    // Copied byte by byte because the coordinates need not be aligned for an
                    // int32_t inside the block.
                    std::memcpy(xyz, RUVO_BIN_DATA(block) + RUVO_CTRL_OFS_POINTS, sizeof xyz);
                    {
                        ruvoMutexLocker lock(cardStateMutex);
                        // The report counts in thousandths: 12500 becomes 12.5.
                        for (int i = 0; i < 3; ++i) m_heads[head]->position[i] = xyz[i] / 1000.0;
                        // Marks the position as not yet fetched. takeHeadPositions() sets 0x2 once
                        // it has handed it out.
                        m_heads[head]->positionFlags = 0;
                    }
                    // Posted after the lock is released, so the dialog can fetch the position at
                    // once.
                    postToMarkDialog(MARKDLG_ID_POSITION_FEEDBACK);
                } else {
                    writeLog(5, "position report of head %d with %d data bytes ignored", head, block->dataSize);
                }
                break;
            case RUVO_BIN_SUBTYPE_STRUCT_CTRLEND:
                // A head's idle report sets all the marks the waits look at, and the signal comes
                // last so that a woken wait finds them complete.
                m_isIdle[head] = true;
                // An answer to a stream end given up on is not counted.
                if (m_idleReports[head] < m_streamEndsSent[head]) ++m_idleReports[head];
                m_noIdleReports[head] = false;
                m_answeredJob[head] = getBlockParam(block, 1);
                // From now on waitForStreamAnswer() insists on an idle report from this head and
                // no longer accepts silence as an answer.
                m_answersStreamEnds[head] = true;
                ruvo_thread_signal_send(m_busySignal);
                // The idle report carries the finished job too.
                [[fallthrough]];
            case RUVO_BIN_SUBTYPE_STRUCT_JOBDONE: {
                uint32_t job = getBlockParam(block, 1);
                // 0xFFFFFFFF means that the head names no job; the last known number is then kept.
                if (job != 0xFFFFFFFFu) m_finishedJobCount = job;
                break;
            }
            case RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL:
                if (blockHasData(block, RUVO_IO_CONTROL_SIZE))
                    handleInputState(head, block);
                else
                    writeLog(5, "input report of head %d with %d data bytes ignored", head, block->dataSize);
                break;
            case RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT:
                writeLog(4, "RUVO_BIN_SUBTYPE_STRUCT_STOPOUTPUT from scannercard %d", head);
                stop(2);
                break;
            case RUVO_BIN_SUBTYPE_STRUCT_JOBSTARTED: {
                ruvoMutexLocker lock(m_timeMutex);
                // The previous time object is released before its pointer is replaced, under the
                // mutex that guards it against readers on other threads.
                ruvo_util_release_time(m_processStart);
                m_processStart = ruvo_util_get_time();
                break;
            }
            case RUVO_BIN_SUBTYPE_STRUCT_VERSIONTEXT:
                copyVersionText(m_headVersionText[head], block);
                break;
            case RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST:
            case RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL:
                // These blocks matter to the scanner information window alone and are dropped
                // while it is closed.
                if (markingHost.scannerInfoOpen && markingHost.scannerInfoOpen() && markingHost.scannerInfoReceive) {
                    ruvoMutexLocker lock(cardStateMutex);
                    markingHost.scannerInfoReceive(head, block);
                }
                break;
            default:
                break;
        }
    }
    if (head != 0) return;
    // Whatever head 0 reports goes on to the devices that follow it.
    auto forward = [&](pluginProcessingData *device, uint32_t kind, int index) {
        if (!device) return;
        uint32_t flags = markingHost.forwardingFlags ? markingHost.forwardingFlags(m_projectData, kind, index) : 0;
        // Flag 0x2 is the direction from head 0 to the device; 0x1 is the opposite one, used in
        // handleBlock().
        if (flags & 0x2) setBinValue(device, block);
    };
    forward(m_motion[0], RUVO_DEVICE_KIND_MOTION, 0);
    forward(m_motion[1], RUVO_DEVICE_KIND_MOTION, 1);
    for (int p = 0; p < SKRV_MAX_PROCESS; ++p) forward(m_processControllers[p], RUVO_DEVICE_KIND_PROCESS, p);
}

// The caller must have checked that the block holds RUVO_IO_CONTROL_SIZE bytes, because the data
// is read as an ioControlData in place. Each head's inputs are stored and published; project
// selection, interlock and confirmation look at head 0.
void dataProcessing::handleInputState(int head, ruvoBinHead *block) {
    const ioControlData *update = reinterpret_cast<const ioControlData *>(RUVO_BIN_DATA(block));
    {
        ruvoMutexLocker lock(cardStateMutex);
        // Merged rather than copied, since the flags of a report tell which ports it carries. The
        // signal wakes those who wait for an input.
        mergeIOControl(&m_heads[head]->ioState, update);
        ruvo_thread_signal_send(m_inputSignal);
        if (hasResultCallback()) {
            uint32_t flags = ruvo_util_get_be32(update->flags);
            writeLog(3, "RUVO_BIN_SUBTYPE_STRUCT_INPUTCTRL enableFlags=0x%X", flags);
            // Fields wider than a byte are stored in big-endian order and converted before they
            // are handed out.
            const struct {
                uint32_t kind;
                uint32_t value;
            } inputs[] = {{RUVO_PORT_DIGITAL8_1, update->digital1},
                          {RUVO_PORT_DIGITAL8_2, update->digital2},
                          {RUVO_PORT_DIGITAL16_1, ruvo_util_get_be16(update->digital16_1)},
                          {RUVO_PORT_DIGITAL16_2, ruvo_util_get_be16(update->digital16_2)},
                          {RUVO_PORT_DIGITAL32, ruvo_util_get_be32(update->digital32)}};
            // One call for each port flagged in the report: with the flags of the first 8-bit and
            // the 32-bit port set, the callback runs twice.
            for (const auto &input : inputs)
                if (flags & input.kind) callResultCallback(3, 1, int(input.kind), int(input.value), head, 0.0, nullptr);
        }
        if (markingHost.scannerInfoOpen && markingHost.scannerInfoOpen() && markingHost.scannerInfoReceive)
            markingHost.scannerInfoReceive(head, block);
    }
    if (head != 0) return;
    const projectSettings &s = m_projectData->settings;
    // Flag 0x400 lets the inputs select the project. The port is named by further bits of the same
    // word, and exactly one of them must be set: none or several match no case below, and the
    // selection stays unchanged.
    if (s.settingsFlags & 0x400) {
        uint32_t kind = s.settingsFlags & (RUVO_PORT_DIGITAL8_1 | RUVO_PORT_DIGITAL8_2 | RUVO_PORT_DIGITAL16_1 |
                                           RUVO_PORT_DIGITAL16_2 | RUVO_PORT_DIGITAL32);
        ruvoMutexLocker lock(cardStateMutex);
        // Read from the merged state instead of the report, so a report that leaves out the
        // selected port still yields that port's latest value.
        const ioControlData &io = m_heads[0]->ioState;
        bool known = true;
        int value = 0;
        switch (kind) {
            case RUVO_PORT_DIGITAL8_1:
                value = io.digital1;
                break;
            case RUVO_PORT_DIGITAL8_2:
                value = io.digital2;
                break;
            case RUVO_PORT_DIGITAL16_1:
                value = ruvo_util_get_be16(io.digital16_1);
                break;
            case RUVO_PORT_DIGITAL16_2:
                value = ruvo_util_get_be16(io.digital16_2);
                break;
            case RUVO_PORT_DIGITAL32:
                value = int(ruvo_util_get_be32(io.digital32));
                break;
            default:
                known = false;
                break;
        }
        if (known) {
            m_selectedProject = value;
            // Takes the dialog mutex while cardStateMutex is held. Code that holds the dialog
            // mutex must therefore not wait for cardStateMutex, or the two could block each other.
            checkIOSelectChange();
        }
    }
    checkInterlock(true);
    checkConfirmInput();
}

// ---- Waits ----

namespace {
// A wait asks its head whether it is busy; closing waits until the waits
// have noticed it before the heads go.
class deviceUse {
  public:
    // The count is raised for as long as the object lives, on whichever way the wait returns. The
    // waits pass m_sendsInFlight, so closing treats a running wait like a send under way.
    explicit deviceUse(std::atomic<int> &count) : m_count(count) { m_count.fetch_add(1); }
    ~deviceUse() { m_count.fetch_sub(1); }

  private:
    std::atomic<int> &m_count;
};
}  // namespace

// The device a wait kind and index talk about.
static pluginProcessingData *waitDevice(dataProcessing *engine, int kind, int index) {
    // Names the device for a timeout report. A null result makes the waits fall back on the head
    // of the same index.
    switch (kind) {
        case WAIT_BUSY_SCANNER:
            return engine->getHead(index);
        case WAIT_BUSY_LASER:
            return engine->getLaser(index);
        case WAIT_BUSY_ZSHIFTER:
            return engine->getZShifter(index);
        default:
            return nullptr;
    }
}

// Takes the signs a device has queued (the caller holds the queue's mutex):
// true once one says the state waited for; every other sign is one of life
// and moves lastSign on, where the caller counts it.
static bool takeSigns(std::deque<bool> &queue, bool wanted, int64_t *lastSign) {
    // Takes signs from the front up to the first match and leaves the rest for the next wait. With
    // busy, not busy, busy in the queue and "not busy" wanted, two are taken and the last busy
    // stays.
    while (!queue.empty()) {
        const bool busy = queue.front();
        queue.pop_front();
        if (busy == wanted) return true;
        // A null pointer means that the caller wants a fixed time limit which other signs do not
        // extend.
        if (lastSign) *lastSign = nowMs();
    }
    return false;
}

// Signs waiting in a queue, counted under the queue's mutex.
static size_t queuedSigns(ruvoMutex *mutex, const std::deque<bool> &queue) {
    ruvoMutexLocker lock(mutex);
    return queue.size();
}

// Index -1 waits on every head the project records, one after the other;
// the last failure is the answer.
static int waitOnEveryHead(const projectData *project, const std::function<int(int)> &wait) {
    // A failure does not end the round, so the remaining heads are still waited for.
    int result = RUVO_OK;
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        if (devset::recordedKind(project, RUVO_DEVICE_KIND_SCANNER, i) == 0) continue;
        const int r = wait(i);
        if (r != RUVO_OK) result = r;
    }
    return result;
}

// Treats silence like an error the device reported itself: reportResult() stores it in the device
// and shows it, and the wait returns the same code. The index is passed on for scanner heads, as
// other kinds have no ready output to follow.
int dataProcessing::busyWaitTimedOut(pluginProcessingData *device, int index, const char *what) {
    writeLog(5, "%s: no answer of device %d within %d ms", what, index, int(m_busyWaitTimeoutMs));
    reportResult(device, RUVO_ERROR_RECEIVE, device && device->kind == RUVO_DEVICE_KIND_SCANNER ? index : -1);
    return RUVO_ERROR_RECEIVE;
}

// Waits until the device says "not busy", taking that sign from the queue. It also ends with
// RUVO_OK when the engine is being destroyed, with RUVO_ERROR_NO_CONNECTION on closing,
// RUVO_ERROR_STOPPED on a stop, the last error of the run, or RUVO_ERROR_RECEIVE after too long a
// silence. Other signs and a busy answer restart the time limit, so a long job is not taken for a
// dead device.
int dataProcessing::waitUntilNotBusy(int kind, int index, bool checkIdle, int timeoutCount) {
    // The device reports through the thread that runs this callback; a wait
    // here would hold back the very report it waits for.
    if (inIOCallback()) return RUVO_OK;
    deviceUse use(m_sendsInFlight);
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    if (kind == WAIT_BUSY_MOTION) {
        const size_t length = queuedSigns(m_busyQueueMutex, m_motionBusyQueue);
        writeLog(3, "waitUntilNotBusy WAIT_BUSY_MOTION 0x%X %d %d", index, checkIdle, int(length));
        int64_t lastSign = nowMs();
        for (int polls = 1;; ++polls) {
            {
                ruvoMutexLocker lock(m_busyQueueMutex);
                if (takeSigns(m_motionBusyQueue, false, &lastSign)) return RUVO_OK;
            }
            if (m_destroying) return RUVO_OK;
            if (m_closing) return RUVO_ERROR_NO_CONNECTION;
            if (m_stopRequested) return RUVO_ERROR_STOPPED;
            // Counts polls and applies to motion alone. With 40 there are at most 39 waits of up
            // to 75 ms, so under 3 s; a signal can end each one sooner. Running out is logged but
            // answered with RUVO_OK.
            if (timeoutCount > 0 && polls >= timeoutCount) {
                writeLog(5, "motion not completed, timeout");
                return RUVO_OK;
            }
            if (m_lastResult != RUVO_OK) return m_lastResult;
            // The queue does not tell which controller is silent, so the first one is named.
            if (nowMs() - lastSign > m_busyWaitTimeoutMs) return busyWaitTimedOut(m_motion[0], -1, "waitUntilNotBusy");
            // The limit of 75 ms makes the loop look at the stop and closing flags even if no
            // signal comes.
            ruvo_thread_signal_wait(m_busySignal, 75);
        }
    }
    if (index == -1)
        return waitOnEveryHead(m_projectData, [&](int i) { return waitUntilNotBusy(kind, i, checkIdle, 0); });
    if (index < 0 || index >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    writeLog(3, "waitUntilNotBusy 0x%X 0x%X %d", kind, index, checkIdle);
    // A head that is not recorded will not report, so there is nothing to wait for.
    if (devset::recordedKind(m_projectData, RUVO_DEVICE_KIND_SCANNER, index) == 0) return RUVO_OK;
    if (kind == WAIT_BUSY_SCANNER) m_headHasData[index] = false;
    std::deque<bool> *queue = busyQueue(kind, index);
    pluginProcessingData *device = waitDevice(this, kind, index);
    pluginScannerProcessingData *head = m_heads[index];
    int idleSigns = 0;
    int64_t lastSign = nowMs();
    for (;;) {
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            if (m_destroying) return RUVO_OK;
            if (takeSigns(*queue, false, &lastSign)) return RUVO_OK;
        }
        if (m_closing) return RUVO_ERROR_NO_CONNECTION;
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        // An error reported meanwhile by another device ends this wait too.
        if (m_lastResult != RUVO_OK) return m_lastResult;
        if (m_sliceCount > 0) postSliceProgress(nullptr, 0, int(m_sliceCount));
        ruvo_thread_signal_wait(m_busySignal, 75);
        int answer = -1;
        // A second source beside the queue, for a not-busy sign that was missed. The head is asked
        // even when the wait is for its laser or Z-shifter; -1 means that it cannot be asked.
        if (head && head->library->ruvo_is_busy) answer = head->library->ruvo_is_busy(head->instance);
        if (answer > 0) lastSign = nowMs();
        // Lets repeated idle signs stand in for a missing report. The idle mark and the answer 0
        // each count once per poll, so with both the count runs 2, 4, 6, 8 and the fourth poll
        // ends the wait; with one of them it is the seventh. The count is not reset between polls.
        if (checkIdle) {
            bool idle = m_isIdle[index];
            if (idle) ++idleSigns;
            if (answer == 0) ++idleSigns;
            if (idleSigns > 6) {
                writeLog(3, answer == 0 ? "waitUntilNotBusy exit by ruvo_is_busy()==0"
                                        : "waitUntilNotBusy exit by m_isIdle");
                return RUVO_OK;
            }
        }
        if (nowMs() - lastSign > m_busyWaitTimeoutMs)
            return busyWaitTimedOut(device ? device : head, index, "waitUntilNotBusy");
    }
}

// A stopped run may leave a stream end the head has not answered yet: its
// busy, not-busy and idle reports would arrive in the next run and be taken
// as that run's, which then skips or waits out its own stream end. A head
// that answers stream ends with idle reports is waited for until it has
// answered every one (a stopped head ends its stream at once). A head that
// leaves one unanswered past the bound is taken as one without idle reports
// and not waited for again until it answers one or is opened again. A stop
// of the run that waits ends the wait at once: the operator's stop must not
// wait for an earlier run's stream.
void dataProcessing::waitForEndedStreams(uint64_t stopsBefore) {
    // At most 5 s per head, less if the general time limit is shorter.
    const int64_t bound = std::min<int64_t>(m_busyWaitTimeoutMs, 5000);
    for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
        if (!m_heads[h]) continue;
        const int64_t start = nowMs();
        // Evaluated anew on each call because reports, a stop or a closing change these values on
        // other threads. A stop count that differs from stopsBefore means that a stop has come
        // since the caller read it.
        auto waiting = [&] {
            return !m_noIdleReports[h] && m_idleReports[h] < m_streamEndsSent[h] && !m_closing && !m_destroying &&
                   m_stopCount == stopsBefore;
        };
        while (waiting() && nowMs() - start < bound) ruvo_thread_signal_wait(m_busySignal, 25);
        // Still true just when the time ran out. An answer, a stop or a closing makes it false,
        // and then the head is not marked.
        if (waiting()) {
            writeLog(3, "head %d left %u stream ends unanswered", h, unsigned(m_streamEndsSent[h] - m_idleReports[h]));
            m_noIdleReports[h] = true;
        }
        // Settles the account even after an early end, so the next run starts level: 3 sent and 2
        // answered becomes 3 and 3. handleHeadBlock() does not count an answer beyond the number
        // sent, so a late one cannot put the count ahead.
        m_idleReports[h] = m_streamEndsSent[h].load();
    }
}

// Used when a head is opened and when it is closed. The values belong together: the number of
// answers must not exceed the number of stream ends, and the marks about the head's habits hold
// for one connection.
void dataProcessing::forgetStreamHistory(int head) {
    m_streamEndsSent[head] = 0;
    m_idleReports[head] = 0;
    m_noIdleReports[head] = false;
    m_answersStreamEnds[head] = false;
    m_answeredJob[head] = 0;
}

// The end of a run's stream is answered when the head has worked through
// everything before it: by its idle report naming the run's job (a head that
// names no job, 0xFFFFFFFF, by the count of its idle reports). Busy and
// not-busy reports alone do not tell it: a head that hand-shakes every block
// reports "not busy" after each one while most of the stream still waits.
// Only a head that has not yet answered any stream end with an idle report
// is taken as done once it has gone quiet: no report for seven polls and not
// busy by its own word (or, without that word, its newest report not busy).
int dataProcessing::waitForStreamAnswer(int head, uint32_t end, uint32_t job) {
    // No head, no stream: there is nothing to wait for.
    if (head < 0 || head >= SKRV_MAX_HEADS || !m_heads[head]) return RUVO_OK;
    if (inIOCallback()) return RUVO_OK;
    deviceUse use(m_sendsInFlight);
    writeLog(3, "waitForStreamAnswer(%d, %u, %u)", head, unsigned(end), unsigned(job));
    pluginScannerProcessingData *device = m_heads[head];
    m_headHasData[head] = false;
    auto answered = [&] {
        // Read once, as a report on another thread may change it between the two comparisons. For
        // job 7 and end 3, a head naming 7 has answered, one naming 6 has not, and one naming
        // 0xFFFFFFFF has once its third idle report is counted.
        const uint32_t named = m_answeredJob[head];
        return named == job || (named == 0xFFFFFFFFu && m_idleReports[head] >= end);
    };
    int64_t lastSign = nowMs();
    bool sawBusy = false, newestBusy = false;
    int quietPolls = 0;
    for (;;) {
        if (answered()) return RUVO_OK;
        bool signs = false;
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            if (m_destroying) return RUVO_OK;
            std::deque<bool> &queue = m_scannerBusyQueue[head];
            // Empties the queue instead of stopping at a match, since a single "not busy" proves
            // nothing here. What counts is the newest state and whether the head was ever busy.
            while (!queue.empty()) {
                newestBusy = queue.front();
                sawBusy = sawBusy || newestBusy;
                queue.pop_front();
                signs = true;
            }
        }
        if (signs) lastSign = nowMs();
        if (m_closing) return RUVO_ERROR_NO_CONNECTION;
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        if (m_lastResult != RUVO_OK) return m_lastResult;
        if (m_sliceCount > 0) postSliceProgress(nullptr, 0, int(m_sliceCount));
        ruvo_thread_signal_wait(m_busySignal, 75);
        // Asked again right after the wait, so that an idle report that ended it is seen before
        // silence is judged.
        if (answered()) return RUVO_OK;
        const int busy = device->library->ruvo_is_busy ? device->library->ruvo_is_busy(device->instance) : -1;
        if (busy > 0) {
            lastSign = nowMs();
            sawBusy = true;
        }
        if (!m_answersStreamEnds[head]) {
            bool emptyQueue;
            {
                // A report may have come in during the wait. It is left in the queue for the next
                // round, but the head is not quiet then.
                ruvoMutexLocker lock(m_busyQueueMutex);
                emptyQueue = m_scannerBusyQueue[head].empty();
            }
            // The head's own answer decides if there is one. Without it the head must have been
            // busy and then not busy; a head that has not started yet would otherwise pass as
            // finished.
            const bool quiet = !signs && emptyQueue && (busy == 0 || (busy < 0 && sawBusy && !newestBusy));
            // Must be seven quiet polls in a row, as any sign starts the count again.
            quietPolls = quiet ? quietPolls + 1 : 0;
            if (quietPolls > 6) {
                writeLog(3, "waitForStreamAnswer: head %d quiet without an idle report", head);
                return RUVO_OK;
            }
        }
        // A head going quiet is settling, not silent.
        if (quietPolls == 0 && nowMs() - lastSign > m_busyWaitTimeoutMs)
            return busyWaitTimedOut(device, head, "waitForStreamAnswer");
    }
}

// Counterpart of waitUntilNotBusy() with the same results for stop, closing, errors and silence.
// As a short busy phase can pass unnoticed, the two switches let it end with RUVO_OK on other
// evidence: withTimeout when the head stays idle or time runs out, checkIdle when the head appears
// to be working.
int dataProcessing::waitUntilBusy(int kind, int index, bool checkIdle, bool withTimeout) {
    if (inIOCallback()) return RUVO_OK;
    deviceUse use(m_sendsInFlight);
    if (m_stopRequested) return RUVO_ERROR_STOPPED;
    if (kind == WAIT_BUSY_MOTION) {
        const size_t length = queuedSigns(m_busyQueueMutex, m_motionBusyQueue);
        writeLog(3, "waitUntilBusy WAIT_BUSY_MOTION 0x%X %d %d", index, checkIdle, int(length));
        int64_t start = nowMs();
        for (;;) {
            {
                ruvoMutexLocker lock(m_busyQueueMutex);
                // Not-busy signs are thrown away and do not extend the limit, which here runs from
                // the start of the wait.
                if (takeSigns(m_motionBusyQueue, true, nullptr)) return RUVO_OK;
            }
            if (m_destroying) return RUVO_OK;
            if (m_closing) return RUVO_ERROR_NO_CONNECTION;
            if (m_stopRequested) return RUVO_ERROR_STOPPED;
            if (m_lastResult != RUVO_OK) return m_lastResult;
            if (nowMs() - start > m_busyWaitTimeoutMs) return busyWaitTimedOut(m_motion[0], -1, "waitUntilBusy");
            ruvo_thread_signal_wait(m_busySignal, 75);
        }
    }
    // The single heads are waited for without checkIdle, whatever the caller asked for.
    if (index == -1)
        return waitOnEveryHead(m_projectData, [&](int i) { return waitUntilBusy(kind, i, false, withTimeout); });
    if (index < 0 || index >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    writeLog(3, "waitUntilBusy 0x%X 0x%X %d", kind, index, withTimeout);
    if (devset::recordedKind(m_projectData, RUVO_DEVICE_KIND_SCANNER, index) == 0) return RUVO_OK;
    std::deque<bool> *queue = busyQueue(kind, index);
    pluginProcessingData *device = waitDevice(this, kind, index);
    pluginScannerProcessingData *head = m_heads[index];
    int signs = 0, waits = 0;
    int64_t lastSign = nowMs();
    for (;;) {
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            if (m_destroying) return RUVO_OK;
            if (takeSigns(*queue, true, &lastSign)) return RUVO_OK;
        }
        if (m_closing) return RUVO_ERROR_NO_CONNECTION;
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        if (m_lastResult != RUVO_OK) return m_lastResult;
        ruvo_thread_signal_wait(m_busySignal, 75);
        ++waits;
        bool idle = m_isIdle[index];
        // Six polls that find the head idle, or 51 waits of up to 75 ms, at most about 3.8 s, end
        // the wait without an error, so the caller goes on as if the head had been busy.
        if (withTimeout) {
            if (idle && ++signs > 5) {
                writeLog(3, "waitUntilBusy exit 1 by !m_isIdle");
                return RUVO_OK;
            }
            if (waits > 50) {
                writeLog(3, "waitUntilBusy exit 1 by timeout");
                return RUVO_OK;
            }
        }
        // A head that is not idle, and one that calls itself busy, each add a sign per poll. With
        // both, three polls give 6 and the first test of the fourth ends the wait. The counter is
        // shared with the idle test above.
        if (checkIdle) {
            if (!idle && ++signs > 6) {
                writeLog(3, "waitUntilBusy exit 2 by !m_isIdle");
                return RUVO_OK;
            }
            if (head && head->library->ruvo_is_busy && head->library->ruvo_is_busy(head->instance) == 1 &&
                ++signs > 6) {
                writeLog(3, "waitUntilBusy exit by ruvo_is_busy()==1");
                return RUVO_OK;
            }
        }
        if (nowMs() - lastSign > m_busyWaitTimeoutMs)
            return busyWaitTimedOut(device ? device : head, index, "waitUntilBusy");
    }
}

// ---- Results ----

void dataProcessing::reportResult(pluginProcessingData *device, int code, int index) {
    // The state stays with the device until its next result, and isReadyToMark() refuses to mark
    // while it is anything but RUVO_OK.
    if (device) device->state = code;
    const projectSettings &s = m_projectData->settings;
    // The ready output of a head follows its results if flag 0x2 is set for it: on after a
    // success, off after an error. Other kinds of device have no influence on it.
    bool readyFollowsResult = index >= 0 && index < SKRV_MAX_HEADS && device &&
                              device->kind == int(RUVO_DEVICE_KIND_SCANNER) && (s.readyFlags[index] & 0x2);
    if (code == RUVO_OK) {
        if (readyFollowsResult) setMarkingReadyOutput(true, index);
        setStatusText(wxString::Format(wxT("%.4f %s"), getProcessTime(), translate(wxT("sec"))));
        // Clears an earlier error, which would otherwise end each further wait at once.
        m_lastResult = RUVO_OK;
        if (markingHost.publishError) markingHost.publishError(wxString());
    } else {
        writeLog(5, "Processing error 0x%X", unsigned(code));
        wxString text;
        if (device) {
            if (readyFollowsResult) setMarkingReadyOutput(false, index);
            ExternalIOLib *lib = device->library;
            // The plug-in's own message is fetched for the log. The function is looked up by name
            // because a library need not have it. The text shown to the user comes from
            // getErrorText().
            if (code == RUVO_ERROR_CUSTOM && lib) {
                auto message = reinterpret_cast<ruvo_get_error_message_fn>(
                    ruvo_dlib_get_symbol(lib->getHandle(), "ruvo_get_error_message"));
                char buffer[201] = {};
                if (message && message(device->instance, 200, buffer) == RUVO_OK) {
                    buffer[200] = 0;
                    writeLog(5, "Processing error %s", buffer);
                }
            }
            errorSource src;
            wxString name;
            if (lib) {
                src.library = lib->getHandle();
                src.libraryName = lib->getPath();
                // A library without a name of its own is shown by its file name.
                name = lib->getName().empty() ? deviceLibBaseName(lib->getPath()) : lib->getName();
            }
            text = name + wxT(": ") + getErrorText(code, &src, device->instance, wxString(), nullptr);
            // Outside a run, or in an internal one, the error is shown but nothing is stopped. In
            // a normal run m_lastResult makes the waits return the code. Machine flag 0x1000
            // leaves out the stop of motion and run, but m_lastResult is still set.
            if (m_running && !m_internalRun) {
                if (!(m_projectData->machine.flags & 0x1000)) {
                    stopAllMotion();
                    requestStop();
                    for (int c = 0; c < SKRV_MAX_MOTION; ++c) stopMotionController(c, true, true, true, true);
                }
                m_lastResult = device->state.load();
            }
        } else {
            text = getErrorText(code, nullptr, nullptr, wxString(), nullptr);
            // Of the errors without a device, just the due maintenance is kept as the last result.
            if (code == RUVO_ERROR_MAINTENANCE_DUE) m_lastResult = code;
        }
        setStatusText(text);
        if (markingHost.publishError) markingHost.publishError(text);
    }
    // Sent on success too, so that the dialog can decide anew whether marking is possible.
    if (device || code == RUVO_ERROR_MAINTENANCE_DUE) postToMarkDialog(MARKDLG_ID_ENABLE_MARKING);
}

// ---- Axes, versions, positions ----

void dataProcessing::setAxisPosition(double position, int controller, int axis) {
    if (controller < 0 || controller >= SKRV_MAX_MOTION || axis < 0 || axis > 3) return;
    {
        // Released before cardStateMutex is taken below. handleInputState() takes the two in the
        // opposite nesting, so holding both here could block both threads.
        ruvoMutexLocker lock(getDialogMutex());
        if (m_markDialog && markingHost.markDialogAxisPosition)
            markingHost.markDialogAxisPosition(m_markDialog, position, controller, axis);
    }
    if (markingHost.canvasAxisPosition) markingHost.canvasAxisPosition(position, controller, axis);
    bool referenced = false;
    if (pluginMotionProcessingData *motion = m_motion[controller]) {
        ruvoMutexLocker lock(cardStateMutex);
        // A value below -1e10 stands for "no position yet", so the first report is kept and later
        // ones change just the current position.
        if (motion->firstPosition[axis] < -1e10) motion->firstPosition[axis] = position;
        motion->currentPosition[axis] = position;
        referenced = motion->referenced[axis];
    }
    // Controllers are numbered from 2 for the outside, so controller 0 is reported as 2. The lock
    // is gone by now, and the receiver may ask for positions itself.
    callResultCallback(6, 1, controller + 2, axis, referenced ? 1 : 0, position, nullptr);
}

double dataProcessing::getAxisPosition(int controller, int axis) const {
    const pluginMotionProcessingData *motion = getMotion(controller);
    // -1111.0 is the answer for a controller that is not open or an axis outside 0 to 3.
    if (!motion || axis < 0 || axis > 3) return -1111.0;
    ruvoMutexLocker lock(cardStateMutex);
    return motion->currentPosition[axis];
}

bool dataProcessing::isAxisReferenced(int controller, int axis) const {
    const pluginMotionProcessingData *motion = getMotion(controller);
    return motion && axis >= 0 && axis < 4 && motion->referenced[axis];
}

const char *dataProcessing::getAxisVersion(int controller) const {
    // Points into the live buffer, which a new report may overwrite while it is read.
    // copyAxisVersion() gives a copy made under the lock.
    return controller >= 0 && controller < SKRV_MAX_MOTION ? m_axisVersionText[controller] : "";
}

const char *dataProcessing::getHeadVersion(int head) const {
    return head >= 0 && head < SKRV_MAX_HEADS ? m_headVersionText[head] : "";
}

std::string dataProcessing::copyAxisVersion(int controller) const {
    ruvoMutexLocker lock(cardStateMutex);
    return getAxisVersion(controller);
}

std::string dataProcessing::copyHeadVersion(int head) const {
    // Held until the string is built, since getHeadVersion() returns the buffer itself and takes
    // no lock.
    ruvoMutexLocker lock(cardStateMutex);
    return getHeadVersion(head);
}

void dataProcessing::requestAxisPositions() {
    // Just asks: the answers arrive later as reports of the same block type and end in
    // setAxisPosition(). One block is refilled for each axis of each open controller and released
    // at the end.
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_AXISPOS, 0);
    if (!block) return;
    for (auto *motion : m_motion) {
        if (!motion) continue;
        for (uint32_t axis = 0; axis < 4; ++axis) {
            setBlockParam(block, 1, axis);
            setBinValue(motion, block);
        }
    }
    ruvo_util_release_bin_data(block);
}

bool dataProcessing::isReadyToMark() {
    // A device that is not there does not prevent marking; one whose last result was an error
    // does, until it reports RUVO_OK again. Maintenance and the interlock are asked once all
    // devices have passed.
    auto working = [](const pluginProcessingData *device) { return !device || device->state == RUVO_OK; };
    for (int n = 0; n < SKRV_MAX_HEADS; ++n)
        if (!working(m_heads[n]) || !working(m_lasers[n]) || !working(m_zShifters[n])) return false;
    for (auto *motion : m_motion)
        if (!working(motion)) return false;
    for (auto *process : m_processControllers)
        if (!working(process)) return false;
    if (markingHost.checkMaintenance && markingHost.checkMaintenance(m_projectData) != RUVO_OK) return false;
    return checkInterlock(false) == RUVO_OK;
}

int dataProcessing::getHeadForScanhead(int scanhead) const {
    // -2 tells an invalid number or missing project from whatever the project's table holds.
    if (scanhead < 0 || scanhead >= SKRV_MAX_HEADS || !m_projectData) return -2;
    return m_projectData->headToCard[scanhead];
}

void dataProcessing::takeHeadPositions(double out[SKRV_MAX_HEADS][4]) {
    ruvoMutexLocker lock(cardStateMutex);
    for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
        pluginScannerProcessingData *head = m_heads[n];
        // Hands out each position once. A head with no new one leaves its row of the array
        // untouched, so the caller has to fill the array beforehand.
        if (!head || (head->positionFlags & 0x2)) continue;
        for (int i = 0; i < 3; ++i) out[n][i] = head->position[i];
        out[n][3] = double(head->positionFlags);
        head->positionFlags |= 0x2;
    }
}

void dataProcessing::checkIOSelectChange() {
    ruvoMutexLocker lock(getDialogMutex());
    if (!m_markDialog) return;
    // During a run the selection is ignored while the dialog is marking or the pilot is on. It is
    // not remembered as handled, so a later input report with the same value is acted on.
    if (!m_notInRun) {
        bool busy = (markingHost.markDialogIsMarking && markingHost.markDialogIsMarking(m_markDialog)) ||
                    (markingHost.markDialogIsPilotRunning && markingHost.markDialogIsPilotRunning(m_markDialog));
        if (busy) return;
    }
    int selected = m_selectedProject;
    if (selected == m_lastSelectedProject) return;
    writeLog(4, "Sending MARKDLG_ID_CLOSE_BY_IOSELECT");
    if (markingHost.markDialogCommand)
        markingHost.markDialogCommand(m_markDialog, MARKDLG_ID_CLOSE_BY_IOSELECT, nullptr);
    // Remembered so that repeated input reports with an unchanged selection do not send the
    // command again.
    m_lastSelectedProject = selected;
}
