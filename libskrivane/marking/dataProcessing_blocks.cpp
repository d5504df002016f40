// Sending command blocks: the busy retry, the end of a control stream, and
// single outputs of a head.
#include <cstring>

#include "marking/ExternalIOLib.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {

// Counts a send while it may touch its device; closing waits until none is
// under way before it deletes devices.
class sendScope {
  public:
    explicit sendScope(std::atomic<int> &count) : m_count(count) { m_count.fetch_add(1); }
    ~sendScope() { m_count.fetch_sub(1); }

  private:
    std::atomic<int> &m_count;
};

}  // namespace

// New sends can keep the count above zero, so m_closing has to be set before this wait for it to
// come to an end. After the limit it returns with sends possibly still running, and the log entry
// is the only sign of that.
void dataProcessing::waitForSendsToDrain() {
    for (int i = 0; m_sendsInFlight.load() > 0; ++i) {
        if (i == 10000) {
            writeLog(5, "sends to devices still running after 10 s");
            break;
        }
        ruvo_util_thread_sleep(1);
    }
}

// Hands one block to a device and blocks the caller for as long as the device reports busy. Any
// other result, success or error, ends the loop and is returned as it is. The block still belongs
// to the caller, who releases it afterwards.
int dataProcessing::setBinValue(pluginProcessingData *device, ruvoBinHead *block) {
    // Must come before the look at m_closing: a send that gets past that test is then already
    // counted, and the closing side waits for it. The other way round, a device could be deleted
    // between test and count.
    sendScope scope(m_sendsInFlight);
    if (m_closing) return RUVO_ERROR_NO_CONNECTION;
    if (!device || !device->library || !device->library->ruvo_set_bin_value || !device->instance || !block)
        return RUVO_ERROR_UNDEFINED;
    ruvo_set_bin_value_fn send = device->library->ruvo_set_bin_value;
    for (;;) {
        int result;
        {
            // The lock covers the device call alone and is gone before the sleep, so other threads
            // can reach the device while this one waits. Blocks of two threads may therefore
            // interleave on a busy device.
            ruvoMutexLocker lock(device->mutex);
            result = send(device->instance, RUVO_IO_BLOCKS, block);
        }
        if (result == RUVO_OK) ++m_blocksSent;
        if (result != RUVO_ERROR_BUSY) return result;
        // A stop is noticed only after a busy answer; a block the device takes at once goes out
        // even when a stop has been requested.
        if (m_stopRequested) return RUVO_ERROR_STOPPED;
        // A device that stays busy must not keep the engine from closing.
        if (m_closing || m_destroying) return RUVO_ERROR_NO_CONNECTION;
        ruvo_util_thread_sleep(10);
    }
}

void dataProcessing::clearBusyQueues() {
    for (auto &queue : m_scannerBusyQueue) queue.clear();
}

int dataProcessing::sendStructCtrlEnd(int head, int jobCounter, bool force) {
    // Head -1 stands for all heads present. A failure doesn't keep the others from getting their
    // end block, and the last failure is returned: if head 0 fails and head 1 succeeds, the result
    // is head 0's error.
    if (head == -1) {
        int result = RUVO_OK;
        for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
            if (!m_heads[n]) continue;
            int r = sendStructCtrlEnd(n, jobCounter, false);
            if (r != RUVO_OK) result = r;
        }
        return result;
    }
    if (head < 0 || head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    if (!force) {
        // The lock ends with this block, so the queue isn't held while the send below may wait on
        // a busy device.
        ruvoMutexLocker lock(m_busyQueueMutex);
        const std::deque<bool> &queue = m_scannerBusyQueue[head];
        // Only a newest entry of false skips the end block; an empty queue says nothing about the
        // head, so the block is sent.
        if (!queue.empty() && !queue.back()) return RUVO_OK;  // nothing to end
    }
    if (!m_heads[head]) return RUVO_OK;
    writeLog(3, "sendStructCtrlEnd(%d %d) started", head, jobCounter);
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRLEND, 0, uint32_t(jobCounter));
    if (!block) return RUVO_ERROR_NO_MEMORY;
    // The result decides whether the end is counted, but not what happens to the pen: the reset
    // below is also done after a failed send.
    int result = setBinValue(m_heads[head], block);
    ruvo_util_release_bin_data(block);
    if (result == RUVO_OK) ++m_streamEndsSent[head];
    // A head that does not keep its pen across the end of a stream needs the
    // pen again.
    if (!(m_projectData->cardState[head] == 1 &&
          devset::cardByte(m_projectData, head, RUVO_SCANNER_INFO_PEN_STATE) == 0x80))
        m_currentPen[head] = -1;
    writeLog(3, "sendStructCtrlEnd() done with %d", result);
    return result;
}

// Fills one output record for a port kind and bit and sends it to the head.
bool dataProcessing::fillOutputControl(int subtype, bool level, int head, int portKind, int bit) {
    // Port kind 0 means no output is set up. The false returned here lets setMarkingReadyOutput()
    // leave out its waiting.
    if (portKind == 0 || bit < 0 || head < 0 || head >= SKRV_MAX_HEADS || !m_heads[head]) return false;
    uint32_t kind = uint32_t(portKind);
    ruvoBinHead *block = allocStructBlock(subtype, RUVO_IO_CONTROL_SIZE);
    if (!block) return false;
    ioControlData *io = reinterpret_cast<ioControlData *>(RUVO_BIN_DATA(block));
    ruvo_util_put_be32(io->flags, kind);
    uint8_t *d = RUVO_BIN_DATA(block);
    // Writes 16-bit fields big-endian at byte offsets of the same record that io points to.
    auto word = [&](size_t offset, uint16_t v) { ruvo_util_put_be16(d + offset, v); };
    // A bit outside the port's width becomes 0 instead of wrapping to another bit. Bit 3 gives
    // 0x08 in both; bit 9 gives 0 for an 8-bit port and 0x200 for a 16-bit one.
    uint8_t bit8 = bit < 8 ? uint8_t(1u << bit) : 0;
    uint16_t bit16 = bit < 16 ? uint16_t(1u << bit) : 0;
    switch (kind) {
        case RUVO_PORT_LASER1:
            // No mask is filled in for this kind, unlike the masked kind of the same port further
            // down.
            io->laserPort1 = level ? bit8 : 0;
            break;
        case RUVO_PORT_LASER2:
            io->laserPort2 = level ? bit8 : 0;
            break;
        case RUVO_PORT_ANALOGUE10_1:
            // An analogue port has no single bits, so bit is ignored and the level becomes zero or
            // full scale: 1023 for 10 bits, 4095 for 12, 0xFFFF for 16.
            word(22, level ? 1023 : 0);
            break;
        case RUVO_PORT_ANALOGUE10_2:
            word(24, level ? 1023 : 0);
            break;
        case RUVO_PORT_ANALOGUE12_1:
            word(34, level ? 4095 : 0);
            break;
        case RUVO_PORT_ANALOGUE12_2:
            word(36, level ? 4095 : 0);
            break;
        case RUVO_PORT_ANALOGUE16_1:
            word(20, level ? 0xFFFF : 0);
            break;
        case RUVO_PORT_ANALOGUE16_2:
            word(42, level ? 0xFFFF : 0);
            break;
        case RUVO_PORT_DIGITAL8_1:
            io->digital1 = level ? bit8 : 0;
            // The mask is set for off as well, as it tells which bit is meant: switching bit 3 off
            // sends value 0 with mask 0x08.
            io->digital1Mask = bit8;
            break;
        case RUVO_PORT_DIGITAL8_2:
            io->digital2 = level ? bit8 : 0;
            io->digital2Mask = bit8;
            break;
        case RUVO_PORT_DIGITAL16_1:
            // The values of the two 16-bit ports lie at 10 and 12, their masks at 14 and 16.
            word(10, level ? bit16 : 0);
            word(14, bit16);
            break;
        case RUVO_PORT_DIGITAL16_2:
            word(12, level ? bit16 : 0);
            word(16, bit16);
            break;
        case RUVO_PORT_LASER1_MASKED:
            io->laserPort1 = level ? bit8 : 0;
            io->laserPort1Mask = bit8;
            break;
        case RUVO_PORT_LASER2_MASKED:
            io->laserPort2 = level ? bit8 : 0;
            io->laserPort2Mask = bit8;
            break;
        case RUVO_PORT_PILOT:
            io->specialOutputs = level ? 0x1 : 0;
            break;
        case RUVO_PORT_LASER_B:
            io->specialOutputs = level ? 0x2 : 0;
            break;
        case RUVO_PORT_MO:
            io->specialOutputs = level ? 0x4 : 0;
            break;
        default:
            break;  // the flags word with a zero value: every bit of the port off
    }
    setBinValue(m_heads[head], block);
    ruvo_util_release_bin_data(block);
    // True means that a record was built and handed over, not that the device accepted it.
    return true;
}

bool dataProcessing::setOutputImmediate(bool on, int head, bool invert, int portKind, int bit) {
    // The inequality flips the level for inverted outputs: on with invert gives low, off with
    // invert gives high. The queued variant differs only in the block's subtype.
    return fillOutputControl(RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRL, on != invert, head, portKind, bit);
}

bool dataProcessing::setOutputQueued(bool on, int head, bool invert, int portKind, int bit) {
    return fillOutputControl(RUVO_BIN_SUBTYPE_STRUCT_OUTPUTCTRLQUEUED, on != invert, head, portKind, bit);
}

int dataProcessing::setMarkingReadyOutput(bool on, int head) {
    if (head < 0 || head >= SKRV_MAX_HEADS || !m_heads[head]) return RUVO_ERROR_UNDEFINED;
    const projectSettings &s = m_projectData->settings;
    int port = s.readyPort[head], bit = s.readyBit[head];
    bool invert = (s.readyFlags[head] & 0x1) != 0;
    // A head with queued outputs takes the change in step with its other blocks, so there is
    // nothing to wait for. The others get an immediate output followed by the end of the stream
    // and a wait.
    if (devset::cardCapabilities(m_projectData, head) & RUVO_SCANNER_CAP_QUEUED_OUTPUTS) {
        setOutputQueued(on, head, invert, port, bit);
        return RUVO_OK;
    }
    // No record was made, for instance because no port is set up, so waiting for the head would be
    // pointless.
    if (!setOutputImmediate(on, head, invert, port, bit)) return RUVO_OK;
    sendStructCtrlEnd(head, 0, false);
    ruvo_util_thread_sleep(77);
    // First wait for the head to become busy, then for it to finish; the second wait alone could
    // return before the head has started. An error of the second wait takes precedence over one of
    // the first.
    int result = waitUntilBusy(WAIT_BUSY_SCANNER, head, false, false);
    int last = waitUntilNotBusy(WAIT_BUSY_SCANNER, head, false, -1);
    return last != RUVO_OK ? last : result;
}

int dataProcessing::requestScannerState() {
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_STATEREQUEST, 0);
    if (!block) return RUVO_ERROR_NO_MEMORY;
    int result = RUVO_OK;
    // The same block serves every head, so it is released only after the loop. With no head
    // connected the result is RUVO_OK.
    for (auto *head : m_heads)
        if (head && head->instance) result = setBinValue(head, block);
    ruvo_util_release_bin_data(block);
    return result;
}

bool dataProcessing::areHeadsIdle() {
    for (int n = 0; n < SKRV_MAX_HEADS; ++n) {
        pluginScannerProcessingData *head = m_heads[n];
        if (!head) continue;
        // The engine's own flag comes first, so a device is asked only once the flag says idle. If
        // its library has no ruvo_is_busy, the flag alone decides; without any heads the answer is
        // true.
        if (!m_isIdle[n]) return false;
        if (head->library && head->library->ruvo_is_busy && head->library->ruvo_is_busy(head->instance) != 0)
            return false;
    }
    return true;
}
