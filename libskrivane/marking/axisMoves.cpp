// Axis referencing and single-axis moves: a temporary element of the
// motion element plug-in run through the marking run. Such a move may be
// asked for from inside a run (the element walk, the run's end, the hybrid
// stage), so the outer run's flags are put back afterwards.
#include <cmath>
#include <cstring>

#include "marking/dataProcessing.h"
#include "marking/motionRecord.h"
#include "model/debug_log.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_util.h"

namespace {

int32_t micrometres(double mm) { return int32_t(std::llround(mm * 1000.0)); }

int axisSlot(int axis) { return axis < 0 ? 0 : axis > 2 ? 3 : axis; }

constexpr uint32_t kPosition[4] = {12, 16, 20, 40}, kSpeed[4] = {24, 28, 32, 44};

const wxString kMotionPlugin = wxT("pexo_pri_motion");

}  // namespace

motionRecord::motionRecord(uint16_t version, int controller) {
    std::memset(bytes, 0, sizeof bytes);
    ruvo_util_put_be16(bytes, version);
    const uint16_t length = MOTION_RECORD_SIZE;
    std::memcpy(bytes + 2, &length, 2);
    ruvo_util_put_be32(bytes + 8, uint32_t(controller == 1 ? 2 : 1));
}

uint32_t motionRecord::flags() const {
    uint32_t f;
    std::memcpy(&f, bytes + 4, 4);
    return f;
}

void motionRecord::addFlags(uint32_t bits) {
    uint32_t f = flags() | bits;
    std::memcpy(bytes + 4, &f, 4);
}

void motionRecord::setMove(int axis, double positionMm, double speedMmPerS, bool relative) {
    const int a = axisSlot(axis);
    addFlags(MOTION_FLAG_USED[a] | (relative ? MOTION_FLAG_RELATIVE[a] : 0));
    ruvo_util_put_be32(bytes + kPosition[a], uint32_t(micrometres(positionMm)));
    ruvo_util_put_be32(bytes + kSpeed[a], uint32_t(micrometres(speedMmPerS)));
}

void motionRecord::setHome(int axis) {
    const int a = axisSlot(axis);
    addFlags(MOTION_FLAG_USED[a] | MOTION_FLAG_HOME[a]);
}

int32_t motionRecord::position(int axis) const {
    return int32_t(ruvo_util_get_be32(bytes + kPosition[axisSlot(axis)]));
}
int32_t motionRecord::speed(int axis) const { return int32_t(ruvo_util_get_be32(bytes + kSpeed[axisSlot(axis)])); }

int dataProcessing::referenceAxes(int controller, bool axis0, bool axis1, bool axis2, bool axis3, wxWindow *progress) {
    pluginMotionProcessingData *motion = getMotion(controller);
    if (!motion) return RUVO_ERROR_NOT_APPLICABLE;
    const bool axes[4] = {axis0, axis1, axis2, axis3};
    if (!axis0 && !axis1 && !axis2 && !axis3) return RUVO_OK;
    writeLog(3, "referenceAxes(%d, %d%d%d%d)", controller, axis0, axis1, axis2, axis3);

    motionRecord record(MOTION_RECORD_REFERENCE, controller);
    for (int a = 0; a < 4; ++a)
        if (axes[a]) record.setHome(a);
    runFlagsKeeper keep(this);
    entityPrimary *element = new entityPrimary(m_initData, m_projectData, nullptr);
    m_internalRun = true;
    int r = element->attachPlugin(nullptr, kMotionPlugin, MOTION_RECORD_SIZE, record.bytes, false, false, false);
    if (r == RUVO_OK)
        r = generateControlData(element, m_projectData, progress, true, -1, true, false, false, false, -1, false,
                                false);
    delete element;
    // An axis counts as referenced only once its referencing went through.
    if (r == RUVO_OK && (motion = getMotion(controller)) != nullptr)
        for (int a = 0; a < 4; ++a)
            if (axes[a]) motion->referenced[a] = true;
    writeLog(3, "referenceAxes(%d) = %d", controller, r);
    return r;
}

int dataProcessing::moveAxis(int controller, int axis, double position, double speed, bool relative, bool viaSubList,
                             int subListArgument, bool runFlag) {
    pluginMotionProcessingData *motion = getMotion(controller);
    if (!motion) return RUVO_ERROR_NOT_APPLICABLE;
    motionRecord record(MOTION_RECORD_MOVE, controller);
    record.setMove(axis, position, speed, relative);

    runFlagsKeeper keep(this);
    entityPrimary *element = new entityPrimary(m_initData, m_projectData, nullptr);
    m_running = true;
    m_internalRun = true;
    int r = element->attachPlugin(nullptr, kMotionPlugin, MOTION_RECORD_SIZE, record.bytes, false, false, false);
    if (r == RUVO_OK) {
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            clearBusyQueues();
        }
        motion->speed[axisSlot(axis)] = speed;
        if (viaSubList)
            r = executeSubList(element, m_projectData, nullptr, true, -1, 0, 0, 0, 0, subListArgument, -1, false,
                               runFlag, true, -1);
        else
            r = generateControlData(element, m_projectData, nullptr, true, -1, true, false, false, false, -1, false,
                                    runFlag);
    }
    delete element;
    return r;
}
