// The marking engine object: life cycle, the reported input states, the
// interlock and confirm inputs, output records and operating hours.
#include "marking/dataProcessing.h"

#include <cstring>

#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/error_text.h"
#include "model/machineSettings.h"
#include "model/penData.h"
#include "model/plugins/markingStop.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

dataProcessing *dataProcessingPtr = nullptr;
// Shared by successive engines: a constructor creates it when it is still null, and the destructor
// leaves it in place.
ruvoMutex *cardStateMutex = nullptr;

namespace {
// The element plug-ins ask the model's host whether to stop; registered when
// the library loads, since the model cannot name the marking engine.
const bool stopQueryRegistered = (markingStopRequested() = [] {
    // Null means that no engine is published, and the answer is then no stop. The single load
    // serves both the test and the call, so the pointer cannot turn null between them.
    const dataProcessing *engine = __atomic_load_n(&dataProcessingPtr, __ATOMIC_SEQ_CST);
    return engine && engine->isStopRequested();
}, true);
}  // namespace

namespace {

// Input ports an interlock or confirm input may use, with their field.
bool readInputField(const ioControlData &io, int portKind, int bit, uint32_t *value, int *width) {
    // Multi-byte fields are converted from big-endian, so bit 0 is the lowest bit for every port.
    // The width lets the caller refuse a bit number the field does not have: bit 9 exists on a
    // 16-bit port but not on an 8-bit one.
    switch (uint32_t(portKind)) {
        case RUVO_PORT_DIGITAL8_1:
            *value = io.digital1;
            *width = 8;
            return true;
        case RUVO_PORT_DIGITAL8_2:
            *value = io.digital2;
            *width = 8;
            return true;
        case RUVO_PORT_DIGITAL16_1:
            *value = ruvo_util_get_be16(io.digital16_1);
            *width = 16;
            return true;
        case RUVO_PORT_DIGITAL16_2:
            *value = ruvo_util_get_be16(io.digital16_2);
            *width = 16;
            return true;
        case RUVO_PORT_DIGITAL32:
            *value = ruvo_util_get_be32(io.digital32);
            *width = 32;
            return true;
        default:
            (void)bit;
            return false;
    }
}

}  // namespace

// Opens nothing: the device slots start out null, and only the locks, signals and the input-text
// block are created here. The project, the parent window and the init data stay the caller's; the
// destructor does not release them.
dataProcessing::dataProcessing(projectData *project, wxWindow *parent, engineInitData *init)
    : m_halted(false),
      m_processInfoDialog(nullptr),
      m_busyQueueMutex(nullptr),
      m_openMutex(nullptr),
      m_busySignal(nullptr),
      m_opening(false),
      m_closing(false),
      m_devicesOpened(false),
      m_inputSignal(nullptr),
      m_processStart(nullptr),
      m_timeMutex(nullptr),
      m_idleTimeoutRunning(false),
      m_idleTimeoutSignal(nullptr),
      m_finishedJobCount(0),
      m_projectData(project),
      m_markDialog(nullptr),
      m_sliceLayerThickness(-1.0),
      m_destroying(false),
      m_processTime(0),
      m_sliceGroup(nullptr),
      m_sliceCleaner(nullptr),
      m_deferredSlicer(nullptr),
      m_haltMutex(nullptr),
      m_parentWindow(parent),
      m_pilotOn(false),
      m_interlockTripped(false),
      m_stopRequested(false),
      m_notInRun(true),
      m_running(false),
      m_internalRun(false),
      m_openMode(0),
      m_lastResult(1),
      m_multiHead(false),
      m_triggerPending(false),
      m_sliceCount(0),
      m_jobCounter(0),
      m_recoatHeight(0),
      m_hatchHead(-1),
      m_contourHead(-1),
      m_lastTriggerHead(-1),
      m_hybridPointCount(0),
      m_sliceZ(0),
      m_hybridAxisX(0),
      m_hybridAxisY(0),
      m_inputText(nullptr),
      m_initData(init),
      m_progressWindow(nullptr),
      m_selectedProject(-1),
      m_lastSelectedProject(-1),
      m_busyWaitTimeoutMs(120000),
      m_sendsInFlight(0) {
    m_idleTimeoutSignal = ruvo_thread_signal_create();
    m_timeMutex = ruvo_thread_mutex_create();
    m_openMutex = ruvo_thread_mutex_create();
    m_inputSignal = ruvo_thread_signal_create();
    if (!cardStateMutex) cardStateMutex = ruvo_thread_mutex_create();
    int defaultPen = project ? getDefaultPenIndex(project) : 0;
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        // No pen has index -1, so a new head counts as having no pen loaded, while m_wantedPen
        // already holds the project's default (0 without a project).
        m_currentPen[i] = -1;
        m_laserStandbyState[i] = 3;
        m_heads[i] = nullptr;
        m_lasers[i] = nullptr;
        m_zShifters[i] = nullptr;
        m_wantedPen[i] = defaultPen;
        m_headPoints[i] = nullptr;
        m_headPointCount[i] = 0;
        m_headPointCapacity[i] = 0;
        m_headHasData[i] = false;
        m_headUsedInPass[i] = false;
        m_isIdle[i] = false;
        forgetStreamHistory(i);
        m_usageDistance[i] = m_usageLaserDistance[i] = 0.0;
        m_usageHasPoint[i] = false;
        std::memset(m_headVersionText[i], 0, sizeof m_headVersionText[i]);
        m_fieldTop[i] = m_fieldLeft[i] = m_fieldRight[i] = m_fieldBottom[i] = 0;
        std::memset(m_fieldCorners[i], 0, sizeof m_fieldCorners[i]);
    }
    for (int c = 0; c < SKRV_MAX_MOTION; ++c) {
        m_motion[c] = nullptr;
        std::memset(m_axisVersionText[c], 0, sizeof m_axisVersionText[c]);
    }
    for (auto &p : m_processControllers) p = nullptr;
    m_busyQueueMutex = ruvo_thread_mutex_create();
    m_busySignal = ruvo_thread_signal_create();
    m_haltMutex = ruvo_thread_mutex_create();
    m_inputText =
        ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, RUVO_BIN_SUBTYPE_STRUCT_INPUTTEXT, 0, RUVO_INPUTTEXT_DATA_SIZE);
}

// The order of the teardown matters. Motion and heads are stopped and the devices closed first,
// then the global pointer is cleared, callbacks and sends drain, and the worker threads end. Only
// after that do the mutexes and signals go, because a thread still inside the engine would
// otherwise use one that has been released.
dataProcessing::~dataProcessing() {
    m_destroying = true;
    bool anyMotion = m_motion[0] || m_motion[1];
    bool anyHead = false;
    for (auto *h : m_heads) anyHead = anyHead || h;
    if (anyMotion) stopAllMotion();
    if (anyHead) stop(1);
    if (anyMotion || anyHead) {
        // A run still under way gets a second to notice the stop and leave.
        for (int i = 0; i < 100 && m_running; ++i) ruvo_util_thread_sleep(10);
        // Devices still open here were never closed by their owner; close
        // them now, so that no plug-in thread calls into a deleted engine.
        closeDevices(nullptr, false, false);
    }
    // No report may start from here on, and those under way must end
    // before the members they use go.
    if (dataProcessingPtr == this) __atomic_store_n(&dataProcessingPtr, nullptr, __ATOMIC_SEQ_CST);
    waitForCallbacksToDrain();
    waitForSendsToDrain();

    // The worker threads must have ended before the signals and mutexes below are released. The
    // argument is false because the heads are closed by now, so a pending standby delay has no
    // card left on which to switch its output.
    endWorkerThreads(false);
    ruvo_thread_signal_release(m_idleTimeoutSignal);
    ruvo_thread_mutex_release(m_busyQueueMutex);
    ruvo_thread_signal_release(m_busySignal);
    ruvo_thread_mutex_release(m_openMutex);
    ruvo_thread_signal_release(m_inputSignal);
    ruvo_thread_mutex_release(m_timeMutex);
    // A halt or resume from another thread (a plug-in's, a host's) may still
    // be returning: its lift lets the run end and the engine go, while it
    // has yet to let go of the mutex.
    { ruvoMutexLocker waitForHalt(m_haltMutex); }
    ruvo_thread_mutex_release(m_haltMutex);
    ruvo_util_release_time(m_processStart);
    ruvo_util_release_bin_data(m_inputText);
    // The host's functions are optional, hence the test of the pointer before the call.
    if (m_processInfoDialog && markingHost.processInfoClose) markingHost.processInfoClose(m_processInfoDialog);
    m_processInfoDialog = nullptr;
}

wxString dataProcessing::getStatusText() {
    // This must stay outside the lock: checkInterlock may call setStatusText, which takes
    // m_statusLock itself, and locking a std::mutex twice in one thread is not allowed. The text
    // is then copied while the lock is held, so a device thread cannot change it halfway.
    checkInterlock(false);
    std::lock_guard<std::mutex> lock(m_statusLock);
    return m_statusText;
}

void dataProcessing::setStatusText(const wxString &text) {
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_statusText = text;
}

void dataProcessing::postToMarkDialog(int id, void *data) {
    // Holding the mutex across both the test and the call keeps the dialog from being withdrawn in
    // between. Once setMarkDialog(nullptr) has returned, no command from another thread is still
    // on its way to the old dialog.
    ruvoMutexLocker lock(getDialogMutex());
    if (m_markDialog && markingHost.markDialogCommand) markingHost.markDialogCommand(m_markDialog, id, data);
}

void dataProcessing::setMarkDialog(DlgMarkBase *dialog) {
    ruvoMutexLocker lock(getDialogMutex());
    m_markDialog = dialog;
}

// An index out of range answers null, just like a device that is not open, so callers need one
// test for both. The other getters below follow the same rule.
pluginScannerProcessingData *dataProcessing::getHead(int n) const {
    return n >= 0 && n < SKRV_MAX_HEADS ? m_heads[n] : nullptr;
}
pluginMotionProcessingData *dataProcessing::getMotion(int c) const {
    return c >= 0 && c < SKRV_MAX_MOTION ? m_motion[c] : nullptr;
}
pluginProcessingData *dataProcessing::getLaser(int n) const {
    return n >= 0 && n < SKRV_MAX_HEADS ? m_lasers[n] : nullptr;
}
pluginProcessingData *dataProcessing::getZShifter(int n) const {
    return n >= 0 && n < SKRV_MAX_HEADS ? m_zShifters[n] : nullptr;
}
pluginProcessingData *dataProcessing::getProcessController(int n) const {
    return n >= 0 && n < SKRV_MAX_PROCESS ? m_processControllers[n] : nullptr;
}

// ---- Input states ----

void mergeIOControl(ioControlData *state, const ioControlData *update) {
    uint32_t flags = ruvo_util_get_be32(update->flags);
    // Flags are only added here. A field that was reported once therefore stays marked as
    // reported, which is what readConfiguredInput tests.
    ruvo_util_put_be32(state->flags, ruvo_util_get_be32(state->flags) | flags);
    uint8_t *s = reinterpret_cast<uint8_t *>(state);
    const uint8_t *u = reinterpret_cast<const uint8_t *>(update);
    // The offsets are byte positions within ioControlData. A field whose flag is missing from the
    // update keeps its old value in the state, so a partial report does not wipe the rest. Values
    // are copied as raw bytes and keep their byte order.
    auto copy = [&](uint32_t flag, size_t offset, size_t n) {
        if (flags & flag) std::memcpy(s + offset, u + offset, n);
    };
    copy(RUVO_PORT_LASER1, 4, 1);
    copy(RUVO_PORT_LASER2, 5, 1);
    // Only the bits set in the mask byte come from the update. With state 0xF0, update 0x0F and
    // mask 0x3C, 0xC0 is kept and 0x0C is taken, giving 0xCC.
    if (flags & RUVO_PORT_LASER1_MASKED) s[4] = uint8_t((s[4] & ~u[258]) | (u[4] & u[258]));
    if (flags & RUVO_PORT_LASER2_MASKED) s[5] = uint8_t((s[5] & ~u[259]) | (u[5] & u[259]));
    copy(0x4, 18, 1);
    copy(0x8, 19, 1);
    // Nine 16-bit fields in a row, one flag bit each: i = 0 is flag 0x10 at byte 22, i = 8 is flag
    // 0x1000 at byte 38.
    for (int i = 0; i < 9; ++i) copy(0x10u << i, 22 + 2 * size_t(i), 2);  // 0x10 .. 0x1000
    copy(0x80000, 40, 2);
    copy(RUVO_PORT_ANALOGUE16_1, 20, 2);
    copy(RUVO_PORT_ANALOGUE16_2, 42, 2);
    copy(0x200000, 44, 2);
    copy(RUVO_PORT_DIGITAL8_1, 6, 1);
    copy(RUVO_PORT_DIGITAL8_2, 7, 1);
    copy(RUVO_PORT_DIGITAL16_1, 10, 2);
    copy(RUVO_PORT_DIGITAL16_2, 12, 2);
    copy(RUVO_PORT_DIGITAL32, 48, 4);
    // One flag covers two separate ranges, bytes 56 to 255 and byte 257, so both copies depend on
    // the same flag. The second extension is laid out alike from byte 261.
    copy(RUVO_PORT_EXTENSION1, 56, 200);
    copy(RUVO_PORT_EXTENSION1, 257, 1);
    copy(RUVO_PORT_EXTENSION2, 261, 200);
    copy(RUVO_PORT_EXTENSION2, 462, 1);
}

int dataProcessing::getCardInputCaps(unsigned head, unsigned *caps) {
    // Since head is unsigned, a negative number passed in turns into a very large one and is
    // refused here too.
    if (head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    dataProcessing *engine = dataProcessingPtr;
    // The capabilities are looked up from a project, not asked of the card, so this also answers
    // without an engine, using the global project. With caps null only the head number is checked.
    const projectData *project = engine ? engine->m_projectData : projectDataPtr;
    if (caps) *caps = devset::cardInputCapabilities(project, int(head));
    return RUVO_OK;
}

int dataProcessing::getCardIOState(unsigned head, ioControlData *out) {
    if (head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    dataProcessing *engine = dataProcessingPtr;
    if (!engine || !engine->m_heads[head] || !out) return RUVO_ERROR_NO_DEVICE;
    // The whole structure is copied under the lock that guards the reported states, so the caller
    // does not get a mixture of two reports.
    ruvoMutexLocker lock(cardStateMutex);
    *out = engine->m_heads[head]->ioState;
    return RUVO_OK;
}

// Reads the configured input of head 0. False for a port kind that is not
// an input; *reported tells whether the head ever reported that field.
bool dataProcessing::readConfiguredInput(int portKind, int bit, bool *set, bool *reported, int *inputValue) {
    ruvoMutexLocker lock(cardStateMutex);
    if (!m_heads[0]) return false;
    const ioControlData &io = m_heads[0]->ioState;
    uint32_t value = 0;
    int width = 0;
    // Checking the bit against the width also keeps the shift below within range. On an 8-bit port
    // holding 0x24, bit 2 reads as set, bit 3 as clear, and bit 8 makes the call fail. After a
    // failure the outputs are untouched, which is why callers preset them. The port kind doubles
    // as the field's bit in the flags word.
    if (!readInputField(io, portKind, bit, &value, &width) || bit < 0 || bit >= width) return false;
    *reported = (ruvo_util_get_be32(io.flags) & uint32_t(portKind)) != 0;
    *set = ((value >> bit) & 1u) != 0;
    if (inputValue) *inputValue = int(value);
    return true;
}

// Only a bit that is reported and set counts as a closed interlock. The first reported clear bit
// sets the latch; later calls then no longer read the input and repeat the stop, even if the input
// has closed again. Nothing in this method resets the latch. A port kind or bit number that cannot
// be read gives an error without tripping.
int dataProcessing::checkInterlock(bool notifyDialog) {
    const projectSettings &s = m_projectData->settings;
    // Port kind 0 (the default of a new project) or a negative input number
    // means no interlock is wired.
    if (s.interlockPort == 0 || s.interlockBit < 0 || !m_heads[0]) return RUVO_OK;
    if (!m_interlockTripped) {
        bool set = false, reported = false;
        if (!readConfiguredInput(s.interlockPort, s.interlockBit, &set, &reported, nullptr))
            return RUVO_ERROR_UNDEFINED;
        if (reported && set) return RUVO_OK;
        if (!reported) {
            // Until the head has reported the input, nobody knows that the
            // safety circuit is closed: the interlock counts as open, but
            // without the latch that a real trip sets.
            setStatusText(getErrorText(RUVO_ERROR_INTERLOCK, nullptr, nullptr, wxString(), nullptr));
            return RUVO_ERROR_INTERLOCK;
        }
        // The latch set below keeps later calls out of this branch, so polling the status does not
        // send the outputs or write the log entry again.
        for (int n = 0; n < SKRV_MAX_HEADS; ++n)
            if (m_heads[n]) setMarkingReadyOutput(false, n);
        writeLog(5, "Interlock input tripped");
    }
    m_interlockTripped = true;
    // Repeated on each call while the latch is set, so a stop flag taken back by clearStopFlag
    // returns with the next check.
    requestStop();
    setStatusText(getErrorText(RUVO_ERROR_INTERLOCK, nullptr, nullptr, wxString(), nullptr));
    // getStatusText and checkConfirmInput pass false, so merely asking for the state sends the
    // dialog nothing.
    if (notifyDialog) postToMarkDialog(MARKDLG_ID_INTERLOCK);
    // From here on checkConfirmInput reacts to its input, which it ignores while this flag is
    // false.
    m_notInRun = true;
    return RUVO_ERROR_INTERLOCK;
}

// Does nothing during a run, or when no confirm input is configured. The tests at the end depend
// on their order: an open interlock ends the chain before confirmMessageDialog, so the box stays
// unanswered, and marking is started only if this very call answered the box and bit 0x1 of the
// confirm flags is set.
int dataProcessing::checkConfirmInput() {
    const projectSettings &s = m_projectData->settings;
    if (s.confirmPort == 0 || s.confirmBit < 0 || !m_heads[0] || !m_notInRun) return RUVO_OK;
    bool set = false, reported = false;
    if (!readConfiguredInput(s.confirmPort, s.confirmBit, &set, &reported, nullptr)) return RUVO_ERROR_UNDEFINED;
    // A confirm input is pressed only when the head said so.
    if (!reported || !set) return RUVO_OK;
    // Only the report that actually answers the box restarts marking.
    if (isMessageDialogOpen() && checkInterlock(false) != RUVO_ERROR_INTERLOCK && confirmMessageDialog() &&
        (s.confirmFlags & 0x1))
        postToMarkDialog(MARKDLG_ID_START_MARKING);
    return RUVO_OK;
}

int dataProcessing::setCardOutputs(unsigned head, const ioControlData *values) {
    if (head >= SKRV_MAX_HEADS || !values) return RUVO_ERROR_INVALID_INPUT;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, RUVO_IO_CONTROL_SIZE);
    if (!block) return RUVO_ERROR_NO_MEMORY;
    std::memcpy(RUVO_BIN_DATA(block), values, RUVO_IO_CONTROL_SIZE);
    // A head that is not open is passed on as null, and setBinValue answers that with its own
    // error. The block still belongs to this method and is released whatever the result.
    int result = setBinValue(m_heads[head], block);
    ruvo_util_release_bin_data(block);
    {
        // Busy reports queued for this head so far are dropped, even after a failed send. The
        // queue is guarded by this mutex, so it must be held while clearing.
        ruvoMutexLocker lock(m_busyQueueMutex);
        m_scannerBusyQueue[head].clear();
    }
    // The stream is ended only if the block was taken; otherwise the caller gets the error of the
    // send itself.
    if (result == RUVO_OK) return sendStructCtrlEnd(int(head), 0, false);
    return result;
}

int dataProcessing::updateOperatingTimes() {
    // With maintenance hidden neither the hours nor the check run. The open times stay as they
    // are, so nothing is lost if counting happens later.
    if (m_initData && (m_initData->showUI2 & SHOWUI2_NO_MAINTENANCE)) return RUVO_OK;
    int64_t now = nowSeconds();
    machineSettings &machine = m_projectData->machine;
    auto count = [&](pluginProcessingData *device, int record) {
        // A device without a positive open time has no start to count from.
        if (!device || device->openTime <= 0) return;
        maintenanceRecord &r = machine.maintenance[record];
        // Leaving before openTime is moved means that a record whose flag is set later is credited
        // with the entire time since then.
        if (!(r.flags & 0x2)) return;
        r.hourCounter2 += now - device->openTime;
        // Moving the start forward counts each second once: opened at 1000, a call at 1060 adds 60
        // and one at 1100 adds 40. Afterwards openTime is the time of the last count, not of the
        // opening.
        device->openTime = now;
    };
    for (int c = 0; c < SKRV_MAX_MOTION; ++c) count(m_motion[c], c);
    // The motion controllers use records 0 and 1, so head n has record n + 2.
    for (int n = 0; n < SKRV_MAX_HEADS; ++n) count(m_heads[n], 2 + n);
    int result = markingHost.checkMaintenance ? markingHost.checkMaintenance(m_projectData) : RUVO_OK;
    if (result == RUVO_OK) {
        // A good result replaces only an earlier maintenance message; any other error reported
        // last stays visible.
        if (m_lastResult == RUVO_ERROR_MAINTENANCE_DUE) reportResult(nullptr, RUVO_OK, -1);
    } else {
        reportResult(nullptr, result, -1);
    }
    return result;
}
