// The laser-control output with its delayed switch-off, the laser start and
// standby blocks, and the idle time-out that powers the lasers down after a
// quiet spell. Both waits run on threads of their own; the engine joins them
// before it frees the devices or itself, so no thread outlives what it uses.
#include <chrono>

#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {

// Allocated by standbyLasers and handed to laserStandbyThread, which copies both fields and then
// deletes it.
struct standbyArgs {
    dataProcessing *engine;
    int laser;
};

// Runs one delay, steered through m_laserStandbyState: 0 means the delay is running, 1 asks it to
// end without touching the output, 2 asks it to switch off at once, and 3 is its answer that it
// has ended.
int laserStandbyThread(void *arg) {
    standbyArgs *a = static_cast<standbyArgs *>(arg);
    dataProcessing *engine = a->engine;
    const int i = a->laser;
    delete a;
    // Waiting in steps of 100 ms lets a request be noticed quickly; 3 seconds make 30 steps.
    const uint64_t steps = uint64_t(engine->m_laserControl[i].standbySeconds) * 10;
    for (uint64_t step = 0; step < steps; ++step) {
        ruvo_util_thread_sleep(100);
        const int32_t state = engine->m_laserStandbyState[i];
        if (state == 1) {
            engine->m_laserStandbyState[i] = 3;
            return 0;
        }
        // Unlike state 1, this leaves only the loop, so the switch-off below still runs.
        if (state == 2) break;
    }
    engine->setLaserControlOutput(false, i);
    // Set after the output call, so that startLasers, on seeing 3, can switch on without a late
    // switch-off undoing it.
    engine->m_laserStandbyState[i] = 3;
    return 0;
}

int idleTimeoutThread(void *arg) {
    dataProcessing *engine = static_cast<dataProcessing *>(arg);
    const auto start = std::chrono::steady_clock::now();
    const int64_t limit = engine->m_projectData->settings.laserPowerDownSeconds;
    while (dataProcessingPtr && engine->m_idleTimeoutRunning) {
        const int64_t passed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        // Whole seconds are compared and the limit itself does not count: with 60 the block goes
        // out once 61 seconds have passed.
        if (passed > limit) {
            // Without memory for the block the running flag stays set, so the next turn tries
            // again.
            if (ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_IDLETIMEOUT, 0)) {
                writeLog(3, "idle time-out after %d s", int(limit));
                for (auto *head : engine->m_heads)
                    if (head) engine->setBinValue(head, block);
                ruvo_util_release_bin_data(block);
                engine->m_idleTimeoutRunning = false;
            }
        }
        // Waiting on the signal instead of sleeping lets startIdleTimeout and endWorkerThreads
        // wake the thread early.
        if (engine->m_idleTimeoutRunning) ruvo_thread_signal_wait(engine->m_idleTimeoutSignal, 75);
    }
    return 0;
}

// Blocks until the thread returns, so the caller first sets the state or flag that ends it. The
// handle is nulled, which makes a second call do nothing.
void joinThread(ruvoThread *&thread) {
    if (!thread) return;
    ruvo_thread_join(thread, nullptr);
    ruvo_thread_release(thread);
    thread = nullptr;
}

}  // namespace

void dataProcessing::setLaserControlConfig(int laser, const laserControlOutput &config) {
    if (laser >= 0 && laser < SKRV_MAX_HEADS) m_laserControl[laser] = config;
}

int dataProcessing::setLaserControlOutput(bool on, int laser) {
    if (laser < 0 || laser >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    const laserControlOutput &c = m_laserControl[laser];
    const bool invert = (c.flags & 0x1) != 0;
    // Queued outputs return straight away; the waits below are only for outputs set immediately.
    if (devset::cardCapabilities(m_projectData, laser) & RUVO_SCANNER_CAP_QUEUED_OUTPUTS) {
        setOutputQueued(on, laser, invert, c.port, c.bit);
        return RUVO_OK;
    }
    if (!setOutputImmediate(on, laser, invert, c.port, c.bit)) return RUVO_OK;
    sendStructCtrlEnd(laser, 0, false);
    ruvo_util_thread_sleep(77);
    int result = waitUntilBusy(WAIT_BUSY_SCANNER, laser, false, false);
    int last = waitUntilNotBusy(WAIT_BUSY_SCANNER, laser, false, -1);
    // An error from the second wait takes precedence over the result of the first.
    return last != RUVO_OK ? last : result;
}

void dataProcessing::startLasers(bool withOutput) {
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        if (m_lasers[i]) {
            if (ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_LASERSTART, 0)) {
                setBinValue(m_lasers[i], block);
                ruvo_util_release_bin_data(block);
                waitUntilBusy(WAIT_BUSY_LASER, i, false, false);
                waitUntilNotBusy(WAIT_BUSY_LASER, i, false, -1);
            }
        }
        if (!withOutput) continue;
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            m_scannerBusyQueue[i].clear();
        }
        if (m_laserStandbyState[i] == 0) {
            m_laserStandbyState[i] = 1;
            // Gives the running delay up to 20 x 100 ms, about 2 seconds, to confirm its end.
            for (int k = 0; k < 20 && m_laserStandbyState[i] != 3; ++k) ruvo_util_thread_sleep(100);
        }
        // A delay that has confirmed its end leaves nothing to wait for.
        if (m_laserStandbyState[i] == 3) {
            std::lock_guard<std::mutex> lock(m_workerThreadLock);
            joinThread(m_standbyThreads[i]);
        }
        setLaserControlOutput(true, i);
    }
}

void dataProcessing::standbyLasers(bool delayed) {
    // The stop request is set aside while the lasers are put in standby and restored at the end,
    // so the caller still finds it.
    const bool stopWas = m_stopRequested;
    m_stopRequested = false;
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        if (delayed) {
            const laserControlOutput &c = m_laserControl[i];
            bool started = false;
            // A delay needs a time, a port and a bit; lacking one of them, the output is switched
            // off at once below.
            if (c.standbySeconds > 0 && c.port > 0 && c.bit != 0) {
                std::lock_guard<std::mutex> lock(m_workerThreadLock);
                // A delay still running from before is ended and joined first.
                if (m_standbyThreads[i]) {
                    if (m_laserStandbyState[i] == 0) m_laserStandbyState[i] = 1;
                    joinThread(m_standbyThreads[i]);
                }
                // Must be reset before the thread starts: a leftover 1 would end the new delay at
                // its first step with the output still on.
                m_laserStandbyState[i] = 0;
                m_standbyThreads[i] = ruvo_thread_create(laserStandbyThread, new standbyArgs{this, i});
                started = m_standbyThreads[i] != nullptr;
                // Marks the delay as ended, so that startLasers does not wait for a thread that
                // never ran.
                if (!started) m_laserStandbyState[i] = 3;
            }
            if (!started) setLaserControlOutput(false, i);
        }
        if (m_lasers[i]) {
            if (ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_LASERSTANDBY, 0)) {
                // The standby block is sent now even when a delay was started; only the output
                // waits.
                setBinValue(m_lasers[i], block);
                ruvo_util_release_bin_data(block);
            }
        }
    }
    m_stopRequested = stopWas;
}

void dataProcessing::startIdleTimeout() {
    std::lock_guard<std::mutex> lock(m_workerThreadLock);
    // The previous time-out was ended by the run's start; reap its thread.
    m_idleTimeoutRunning = false;
    // The flag is cleared before the signal, so the woken thread sees it and leaves its loop.
    ruvo_thread_signal_send(m_idleTimeoutSignal);
    joinThread(m_idleThread);
    if (m_projectData->settings.laserPowerDownSeconds == 0) return;
    // Set before the thread exists, because its loop tests the flag first and would otherwise
    // return at once.
    m_idleTimeoutRunning = true;
    m_idleThread = ruvo_thread_create(idleTimeoutThread, this);
    if (!m_idleThread) m_idleTimeoutRunning = false;
}

void dataProcessing::endWorkerThreads(bool switchOff) {
    // The lock is held during the joins, so nothing a worker thread calls may take it, or both
    // would wait forever.
    std::lock_guard<std::mutex> lock(m_workerThreadLock);
    m_idleTimeoutRunning = false;
    ruvo_thread_signal_send(m_idleTimeoutSignal);
    joinThread(m_idleThread);
    for (int i = 0; i < SKRV_MAX_HEADS; ++i) {
        if (!m_standbyThreads[i]) continue;
        // Delays still running end now, with the output switched off (2) or left as it is (1). One
        // that has already ended keeps its state and is only joined.
        if (m_laserStandbyState[i] == 0) m_laserStandbyState[i] = switchOff ? 2 : 1;
        joinThread(m_standbyThreads[i]);
    }
}
