// Axis referencing and single-axis moves: a temporary element of the
// motion element plug-in run through the marking run. Such a move may be
// asked for from inside a run (the element walk, the run's end, the hybrid
// stage), so the outer run's flags are put back afterwards.
#include <cmath>
#include <cstring>

#include "marking/dataProcessing.h"
#include "marking/runFlagsKeeper.h"
#include "model/plugins/motionRecord.h"
#include "model/debug_log.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_util.h"

namespace {

int axisSlot(int axis) { return axis < 0 ? 0 : axis > 2 ? 3 : axis; }

const wxString kMotionPlugin = wxT("pexo_pri_motion");

}  // namespace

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
