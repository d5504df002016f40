// Pen switching: which pen each head holds, the blocks a switch sends to the
// head, its laser controller and the process controllers, the laser switched
// by command, and the pilot-laser outlines.
#include "marking/penSwitch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "model/debug_log.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_msgbox.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

bool isMessageBoxEnabled(const engineInitData *rec);

namespace {

// A 32-bit word of the pen record at its byte offset (host order).
int32_t penWord(const penData *pen, size_t offset) {
    int32_t v;
    // memcpy reads the word at any offset without alignment or aliasing trouble. Nothing checks
    // the offset, so each one used must lie inside penData and has to move with that record's
    // layout.
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(pen) + offset, sizeof v);
    return v;
}

// Stores big-endian, while penWord reads host order, so a word that passes through both ends up in
// the byte order of the block. A negative value keeps its two's complement bits.
void putWord(uint8_t *data, size_t offset, int32_t v) { ruvo_util_put_be32(data + offset, uint32_t(v)); }

}  // namespace

// The start extension's lengths and corner limit sit in the pen record's
// distance and angle words.
int32_t penLeadIn(const penData &pen) { return pen.fadeInDistance; }
int32_t penLeadOut(const penData &pen) { return pen.fadeOutDistance; }
void setPenLeadOut(penData &pen, int32_t micrometres) { pen.fadeOutDistance = micrometres; }
uint32_t penCornerLimit(const penData &pen) { return pen.skyActivationThreshold; }

double usableSpeed(int32_t speed, int32_t minimum) {
    if (speed > 0) return double(speed);
    // Speed 0 with a minimum of 500 gives 500.0, and with a minimum of 0 it gives 1.0. The result
    // is at least 1, so callers can divide by it.
    return minimum > 0 ? double(minimum) : 1.0;
}

ruvoBinHead *createPenParameterBlock(const penData *pen) {
    if (!pen) return nullptr;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_PENPARAMS, RUVO_PENPARAMS_DATA_SIZE);
    if (!block) return nullptr;
    uint8_t *d = RUVO_BIN_DATA(block);
    ruvo_util_put_be16(d, 3);
    // Each pair maps a byte offset in the block's data to one in the pen record. The two orders
    // differ: the word at 324 goes to 44, behind the words from 328 to 356.
    static const struct {
        size_t at, from;
    } words[] = {{4, 316},  {8, 320},  {12, 328}, {16, 332}, {20, 336},   {24, 340},   {28, 344},   {32, 348},
                 {36, 352}, {40, 356}, {44, 324}, {80, 444}, {100, 1288}, {104, 1292}, {108, 1296}, {112, 1300}};
    for (const auto &w : words) putWord(d, w.at, penWord(pen, w.from));
    // The words at 68, 72, 84 and 88 are written only when the pen's flag for them is set;
    // otherwise they stay as allocStructBlock left them.
    if (pen->flags & 0x200) putWord(d, 68, penWord(pen, 436));
    if (pen->flags & 0x800) putWord(d, 72, penWord(pen, 1304));
    if (pen->flags & 0x400) {
        putWord(d, 84, penWord(pen, 448));
        putWord(d, 88, penWord(pen, 452));
    }
    return block;
}

// Works on a block that may already carry flags and points: it fills the pen words and only adds
// bits to the flags word. With no data or no pen it changes nothing.
void fillVectorPenFields(uint8_t *d, const penData *pen, bool firstPointFlag, int32_t jumpMin, int32_t markMin) {
    if (!d || !pen) return;
    int32_t laserOff = pen->laserOffDelay, laserOn = pen->laserOnDelay;
    if (pen->flags & 0x10) {
        // The delays make up for the extended start and end of each stroke.
        // A speed of 0 would divide by zero: the head's minimum stands in.
        double jump = usableSpeed(pen->jumpSpeed, jumpMin), mark = usableSpeed(pen->markSpeed, markMin);
        auto clamp = [](double v) {
            return v >= double(INT32_MAX) ? INT32_MAX : v <= double(INT32_MIN) ? INT32_MIN : int32_t(std::trunc(v));
        };
        // Length over speed gives microseconds. With a jump speed of 1000000 and a lead-out of 50,
        // 50 is taken off, so a laser-off delay of 120 becomes 70. The lead-in is added to the
        // laser-on delay instead, at the marking speed: 100 at 500000 adds 200.
        laserOff = clamp(double(laserOff) - std::trunc(1000000.0 / jump * penLeadOut(*pen)));
        laserOn = clamp(double(laserOn) + std::trunc(1000000.0 / mark * penLeadIn(*pen)));
    }
    putWord(d, RUVO_CTRL_OFS_POWER, pen->power);
    putWord(d, RUVO_CTRL_OFS_FREQUENCY, pen->frequency);
    putWord(d, RUVO_CTRL_OFS_JUMP_SPEED, pen->jumpSpeed);
    putWord(d, RUVO_CTRL_OFS_MARK_SPEED, pen->markSpeed);
    putWord(d, RUVO_CTRL_OFS_LASER_OFF_DELAY, laserOff);
    putWord(d, RUVO_CTRL_OFS_LASER_ON_DELAY, laserOn);
    putWord(d, RUVO_CTRL_OFS_JUMP_DELAY, pen->jumpDelay);
    putWord(d, RUVO_CTRL_OFS_MARK_DELAY, pen->markDelay);
    putWord(d, RUVO_CTRL_OFS_POLYGON_DELAY, pen->polygonDelay);
    putWord(d, RUVO_CTRL_OFS_SPOT_SIZE, pen->spotSize);
    // Read back first so that bits set when the block was allocated, such as the marking flag from
    // setLaser, survive.
    uint32_t flags = ruvo_util_get_be32(d + RUVO_CTRL_OFS_FLAGS);
    flags |= RUVO_CTRL_FLAG_POWER | RUVO_CTRL_FLAG_FREQUENCY | RUVO_CTRL_FLAG_JUMP_SPEED | RUVO_CTRL_FLAG_MARK_SPEED |
             RUVO_CTRL_FLAG_LASER_OFF_DELAY | RUVO_CTRL_FLAG_LASER_ON_DELAY | RUVO_CTRL_FLAG_JUMP_DELAY |
             RUVO_CTRL_FLAG_MARK_DELAY | RUVO_CTRL_FLAG_SPOT_SIZE;
    // The same polygon delay word is sent either way; pen flag 0x80 picks which of the two bits
    // announces it, and the two are never both added here.
    flags |= (pen->flags & 0x80) ? RUVO_CTRL_FLAG_POLYGON_DELAY_VARIANT : RUVO_CTRL_FLAG_POLYGON_DELAY;
    if (firstPointFlag) flags |= RUVO_CTRL_FLAG_FIRST_POINT;
    ruvo_util_put_be32(d + RUVO_CTRL_OFS_FLAGS, flags);
}

void fillVectorPenFieldsExtended(uint8_t *d, const penData *pen) {
    if (!d || !pen) return;
    putWord(d, 8, penWord(pen, 1264));
    putWord(d, 12, penWord(pen, 1268));
    putWord(d, 24, penWord(pen, 1272));
    putWord(d, 28, penWord(pen, 1276));
    // Adds to the flags word already in the block, which sendPenExtension has copied from the
    // vector block beforehand.
    uint32_t flags = ruvo_util_get_be32(d) | 0x10u | 0x20u | 0x100u | 0x200u;
    ruvo_util_put_be32(d, flags);
}

// The one range check for pens: a bad head or pen number, a missing list or no project all give
// null, so callers test the result instead of the indices. The pen stays in the project's list and
// must not be released.
penData *dataProcessing::headPen(int head, int pen) const {
    if (!m_projectData || head < 0 || head >= SKRV_MAX_HEADS || pen < 0) return nullptr;
    const penList *list = m_projectData->penLists[head];
    if (!list || size_t(pen) >= list->size()) return nullptr;
    return (*list)[size_t(pen)];
}

// Ends the head's current job and returns once it has been worked off. The wait for busy comes
// first, because a head that has not started yet would already look finished to the second wait.
void dataProcessing::flushHead(int head) {
    sendStructCtrlEnd(head, 0, false);
    waitUntilBusy(WAIT_BUSY_SCANNER, head, false, false);
    waitUntilNotBusy(WAIT_BUSY_SCANNER, head, false, -1);
    updateHeadUsage(head, true, nullptr, false);
}

// The block stays with the caller, who may send it to another device afterwards. If the device
// refuses it, the error returns at once, since there would be no busy phase to wait for.
int dataProcessing::sendAndWait(pluginProcessingData *device, int waitKind, int index, ruvoBinHead *block) {
    int result = setBinValue(device, block);
    if (result != RUVO_OK) return result;
    waitUntilBusy(waitKind, index, false, false);
    return waitUntilNotBusy(waitKind, index, false, -1);
}

// Announces the new tool to the head and, when the head's flag 0x10 is set, holds the run until
// the operator confirms the change. The result is that of sending the block; the answer to the box
// is not used.
int dataProcessing::changeTool(int head, int pen) {
    if (head < 0 || head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_TOOLCHANGE, 0, uint32_t(pen));
    if (!block) return RUVO_ERROR_NO_MEMORY;
    int result = setBinValue(m_heads[head], block);
    ruvo_util_release_bin_data(block);
    if (m_projectData->settings.multiheadFlags[head] & 0x10) {
        // Vectors already sent belong to the old tool, so they must be finished before the
        // operator is asked to take it out.
        if (m_headHasData[head]) {
            sendStructCtrlEnd(head, 0, false);
            // sendPenVectors stores the new pen in m_wantedPen before it calls here, so this
            // already names the pen being switched to.
            m_currentPen[head] = m_wantedPen[head];
            waitUntilBusy(WAIT_BUSY_SCANNER, head, false, false);
            waitUntilNotBusy(WAIT_BUSY_SCANNER, head, false, -1);
            updateHeadUsage(head, true, nullptr, false);
        }
        // The run's thread never shows a box of its own: the platform box
        // hands it to the GUI thread and waits for the answer there.
        ruvoMessageBox(this, isMessageBoxEnabled(m_initData),
                       translate(wxT("Please change the tool at your machine and press OK when ready!")),
                       translate(wxT("Information")), wxOK | wxICON_INFORMATION, m_parentWindow);
    }
    return result;
}

void dataProcessing::sendPenExtension(int head, const uint8_t *vectorData, const penData *pen) {
    // Without the block the head keeps the extended fields it had; the
    // vectors still go out.
    ruvoBinHead *ext = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_PENEXT, RUVO_PENEXT_DATA_SIZE, 1);
    if (!ext) return;
    // The vector block must have been through fillVectorPenFields by now, because its finished
    // flags are the starting value for the extension's flags.
    ruvo_util_put_be32(RUVO_BIN_DATA(ext), ruvo_util_get_be32(vectorData + RUVO_CTRL_OFS_FLAGS));
    fillVectorPenFieldsExtended(RUVO_BIN_DATA(ext), pen);
    setBinValue(m_heads[head], ext);
    ruvo_util_release_bin_data(ext);
}

// Takes over vectorBlock and releases it on every path, errors included, so the caller must not
// touch it afterwards. On a pen switch, the tool change, the extension and the process values go
// out first, then the pen block, and the vectors last.
int dataProcessing::sendPenVectors(entityBase *element, int head, int pen, const drvx_point *firstPoint,
                                   ruvoBinHead *vectorBlock, bool secondPen) {
    (void)element;
    (void)secondPen;  // slices of a slice group with pens of its own choose here
    if (head < 0 || head >= SKRV_MAX_HEADS || !headPen(head, pen)) {
        ruvo_util_release_bin_data(vectorBlock);
        return RUVO_ERROR_INVALID_INPUT;
    }
    m_wantedPen[head] = pen;
    uint8_t *data = RUVO_BIN_DATA(vectorBlock);
    bool firstFlag = firstPoint && (firstPoint->flags & 0x80);
    ruvoBinHead *penBlock = nullptr;
    const penData *p = headPen(head, pen);
    // The pen is already in force, so no pen fields are sent again and only the first-point bit
    // may have to be added.
    if (pen == m_currentPen[head]) {
        if (firstFlag)
            ruvo_util_put_be32(data + RUVO_CTRL_OFS_FLAGS,
                               ruvo_util_get_be32(data + RUVO_CTRL_OFS_FLAGS) | RUVO_CTRL_FLAG_FIRST_POINT);
    } else {
        changeTool(head, pen);
        penBlock = createPenParameterBlock(p);
        if (!penBlock) {
            ruvo_util_release_bin_data(vectorBlock);
            return RUVO_ERROR_NO_MEMORY;
        }
        const projectSettings &s = m_projectData->settings;
        fillVectorPenFields(data, p, firstFlag, s.jumpSpeedMin[head], s.markSpeedMin[head]);
        sendPenExtension(head, data, p);
        m_currentPen[head] = pen;
        for (int c = 0; c < SKRV_MAX_PROCESS; ++c) {
            // Slots without a controller are skipped, and so is the flush below if no controller
            // is present.
            if (!m_processControllers[c]) continue;
            ruvoBinHead *values = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_PROCESS, RUVO_BIN_SUBTYPE_PROCESS_PEN, 0,
                                                           RUVO_PROCESS_PEN_DATA_SIZE);
            if (!values) continue;
            // The table holds 20 values for each controller in turn: controller 2 gets entries 40
            // to 59.
            ruvo_util_put_be32(&values->param1, 20);
            for (int i = 0; i < 20; ++i)
                putWord(RUVO_BIN_DATA(values), size_t(4 * i), p->processControllerTable[20 * c + i]);
            // Process values take effect apart from the vector stream, so the head must finish the
            // old pen's vectors before the controller receives the new values.
            if (m_headHasData[head]) {
                sendStructCtrlEnd(head, 0, false);
                m_currentPen[head] = pen;
                waitUntilBusy(WAIT_BUSY_SCANNER, head, false, false);
                waitUntilNotBusy(WAIT_BUSY_SCANNER, head, false, -1);
                updateHeadUsage(head, true, nullptr, false);
            }
            setBinValue(m_processControllers[c], values);
            ruvo_util_release_bin_data(values);
        }
    }
    uint32_t laserFlags = markingHost.laserConfigFlags ? markingHost.laserConfigFlags(m_projectData, head) : 0;
    // The laser controller gets its blocks before the head does, and each is waited for, so it is
    // set up by the time the head starts on the vectors. This also happens without a pen switch,
    // then with the vector block alone.
    if (m_lasers[head] && (laserFlags & 0xF)) {
        if (m_headHasData[head]) flushHead(head);
        if (penBlock) sendAndWait(m_lasers[head], WAIT_BUSY_LASER, head, penBlock);
        sendAndWait(m_lasers[head], WAIT_BUSY_LASER, head, vectorBlock);
    }
    // Released only now because the laser controller above and the head here are sent the same
    // block.
    if (penBlock) {
        setBinValue(m_heads[head], penBlock);
        ruvo_util_release_bin_data(penBlock);
    }
    int result = setBinValue(m_heads[head], vectorBlock);
    updateHeadUsage(head, true, vectorBlock, false);
    ruvo_util_release_bin_data(vectorBlock);
    // A head that refuses the block fails the run like any device error.
    if (result != RUVO_OK && result != RUVO_ERROR_STOPPED && result != RUVO_ERROR_NO_CONNECTION && m_heads[head]) {
        writeLog(5, "setBinValue error %d", result);
        reportResult(m_heads[head], result, head);
    }
    // A refusal by the head is passed on through reportResult and not through this value, so a
    // caller cannot recognise it from the return.
    return RUVO_OK;
}

// Uses a vector block without points that only carries the laser state. Switching on needs a valid
// pen and may cause a full pen switch in sendPenVectors; switching off ignores the pen.
int dataProcessing::setLaser(bool on, int head, int pen) {
    if (head < 0 || head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    ruvoBinHead *block = allocVectorBlock(0, RUVO_CTRL_FLAG_MARKING, on, 0);
    if (!block) return RUVO_ERROR_NO_MEMORY;
    if (on) return sendPenVectors(nullptr, head, pen, nullptr, block, false);
    return sendLaserOffVector(head, block);
}

// Traces the outlines in points once per call; the caller repeats it with a rising pass number.
// Pass 0 must come first, as it moves to the start and sets the jump speed, and lastPass ends with
// the pilot output off unless flag 0x2 is set.
int dataProcessing::sendPilotVectors(projectData *project, int head, const drvx_point *points, int count, int pen,
                                     bool correct, bool useOutMatrix, int lastPass, int pass) {
    if (head < 0 || head >= SKRV_MAX_HEADS || !points || count <= 0) return RUVO_OK;
    if (devset::cardCapabilities(project, head) & RUVO_SCANNER_CAP_NO_JOBSTART) return RUVO_OK;
    m_headHasData[head] = true;
    const projectSettings &s = project->settings;
    // Corrections work on a copy: the element keeps its own geometry.
    std::vector<drvx_point> copy(points, points + count);
    if (correct) {
        // Settings are in micrometres, points in millimetres. Scaling is about the field centre: Y
        // is measured down from the top edge, so half the size is subtracted. With centre 0,
        // factor 1010000 and offset 200, x = 10 becomes 10.1 + 0.2 = 10.3.
        double cx = (s.fieldOffsetX[head] + s.fieldSizeX[head] / 2.0) / 1000.0;
        double cy = (s.fieldOffsetY[head] - s.fieldSizeY[head] / 2.0) / 1000.0;
        for (drvx_point &p : copy) {
            p.x = cx + (p.x - cx) * s.correctionFactorX[head] / 1e6 + s.correctionOffsetX[head] / 1000.0;
            p.y = cy + (p.y - cy) * s.correctionFactorY[head] / 1e6 + s.correctionOffsetY[head] / 1000.0;
        }
    }
    if (m_lastResult != RUVO_OK) return m_lastResult;
    // With this bit set the output is not switched here, except that a stop request turns it off
    // in any case.
    const bool perRun = (s.pilotFlags[head] & 0x2) != 0;
    const bool invert = (s.pilotFlags[head] & 0x1) != 0;
    const uint32_t flags = headBlockFlags(head);
    const penData *p = headPen(head, pen);
    drvx_matrix outMatrix;
    // If no output matrix can be copied, the points go out untransformed.
    const bool haveOutMatrix = useOutMatrix && copyOutMtx(&outMatrix);
    auto place = [&](const drvx_point &in, double *x, double *y) {
        drvx_point out = in;
        if (haveOutMatrix) drvx_matrix_multiply_point(&outMatrix, &in, &out);
        *x = out.x;
        *y = out.y;
    };
    int j = 0;
    while (j < count) {
        // f becomes the index of the outline's last point, marked by DRVX_POINT_LAST or by the end
        // of the array. Eight points with the mark at index 4 give outlines 0 to 4 and 5 to 7.
        int f = j;
        while (f + 1 < count && !(copy[size_t(f)].flags & DRVX_POINT_LAST)) ++f;
        if (pass == 0) {
            ruvoBinHead *first = allocVectorBlock(1, flags, false, 0);
            if (!first) return RUVO_ERROR_NO_MEMORY;
            double x, y;
            place(copy[size_t(j)], &x, &y);
            setVectorPoint(first, 0, x, y, 0.0);
            if (p && pen != m_currentPen[head]) {
                // The outline is traced by jumps at the marking speed.
                uint8_t *d = RUVO_BIN_DATA(first);
                putWord(d, RUVO_CTRL_OFS_JUMP_SPEED, p->markSpeed);
                putWord(d, RUVO_CTRL_OFS_JUMP_DELAY, p->markDelay);
                ruvo_util_put_be32(d, flags | RUVO_CTRL_FLAG_JUMP_SPEED | RUVO_CTRL_FLAG_JUMP_DELAY);
                m_currentPen[head] = pen;
            }
            m_wantedPen[head] = pen;
            setBinValue(m_heads[head], first);
            ruvo_util_release_bin_data(first);
            if (!perRun) setOutputImmediate(true, head, invert, s.pilotPort[head], s.pilotBit[head]);
        }
        // A lone point has no outline to trace; the move sent in pass 0 is all it needs.
        if (count == 1) {
            if (!perRun) setOutputImmediate(false, head, invert, s.pilotPort[head], s.pilotBit[head]);
            return RUVO_OK;
        }
        for (int from = j; from <= f;) {
            // A block holds at most 65535 points, so 70000 points go out as 65535 and 4465.
            int n = std::min(f - from + 1, 0xFFFF);
            ruvoBinHead *block = allocVectorBlock(unsigned(n), flags, false, 0);
            if (!block) return RUVO_ERROR_NO_MEMORY;
            for (int i = 0; i < n; ++i) {
                double x, y;
                place(copy[size_t(from + i)], &x, &y);
                setVectorPoint(block, unsigned(i), x, y, 0.0);
            }
            updateHeadUsage(head, true, block, false);
            setBinValue(m_heads[head], block);
            ruvo_util_release_bin_data(block);
            from += n;
        }
        // A stop is noticed only between outlines, after all blocks of the current one have been
        // handed over.
        if ((pass >= lastPass && !perRun) || m_stopRequested) {
            setOutputImmediate(false, head, invert, s.pilotPort[head], s.pilotBit[head]);
            if (m_stopRequested) return RUVO_ERROR_STOPPED;
        }
        j = f + 1;
    }
    return RUVO_OK;
}

int dataProcessing::togglePilotLaser(int head) {
    if (head < 0 || head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    {
        // The lock covers the clearing only; the output and the job end below are sent without
        // holding the queue's mutex.
        ruvoMutexLocker lock(m_busyQueueMutex);
        m_scannerBusyQueue[head].clear();
    }
    m_pilotOn = !m_pilotOn;
    const projectSettings &s = m_projectData->settings;
    setOutputImmediate(m_pilotOn, head, (s.pilotFlags[head] & 0x1) != 0, s.pilotPort[head], s.pilotBit[head]);
    return sendStructCtrlEnd(head, 0, false);
}

uint32_t dataProcessing::headBlockFlags(int head) const {
    uint32_t flags = 0;
    // Only card kind 3 gets the 3D bit; for other kinds the flags stay 0.
    if (devset::cardByte(m_projectData, head, RUVO_SCANNER_INFO_CARD_KIND) == 3) flags |= RUVO_CTRL_FLAG_3D;
    return flags;
}
