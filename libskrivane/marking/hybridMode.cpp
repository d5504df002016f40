// Hybrid XY mode: head 0 marks geometry larger than its field while the
// stage (axes 0 and 1 of motion controller OUT2) carries the part of it
// being marked into the field. The stage goes to minus the field centre.
#include <cmath>

#include "drvx/drvx_geom_poly.h"
#include "marking/dataProcessing.h"
#include "marking/motionRecord.h"
#include "model/debug_log.h"
#include "model/entityPrimary.h"
#include "model/projectData.h"
#include "model/ruvoMutexLocker.h"

namespace {

constexpr double kStageSpeed = 2000.0;  // mm/s

}  // namespace

double dataProcessing::getHybridFieldHalfSize(int head) const {
    if (head < 0 || head >= SKRV_MAX_HEADS) return 0.0;
    return std::fabs(m_fieldRight[head] - m_fieldLeft[head]) / 2.0 * 0.95;
}

bool dataProcessing::isInHybridField(const drvx_point *p, double margin) const {
    if (!p) return false;
    drvx_vector2d v{p->x, p->y};
    return drvx_geom_point_in_rect(&v, m_hybridAxisY + margin, m_hybridAxisX - margin, m_hybridAxisY - margin,
                                   m_hybridAxisX + margin) == DRVX_RECT_INSIDE;
}

int dataProcessing::moveHybridAxes(double x, double y) {
    motionRecord record(MOTION_RECORD_MOVE, 0);
    record.setMove(0, -x, kStageSpeed, false);
    record.setMove(1, -y, kStageSpeed, false);
    m_hybridAxisX = x;
    m_hybridAxisY = y;
    runFlagsKeeper keep(this);
    m_running = true;
    m_internalRun = true;
    entityPrimary *element = new entityPrimary(m_initData, m_projectData, nullptr);
    int r =
        element->attachPlugin(nullptr, wxT("pexo_pri_motion"), MOTION_RECORD_SIZE, record.bytes, false, false, false);
    if (r == RUVO_OK) {
        {
            ruvoMutexLocker lock(m_busyQueueMutex);
            clearBusyQueues();
        }
        if (pluginMotionProcessingData *motion = getMotion(0)) motion->speed[0] = motion->speed[1] = kStageSpeed;
        r = executeSubList(element, m_projectData, nullptr, true, -1, 0, 0, 0, 0, -1, -1, false, false, true, -1);
    }
    delete element;
    writeLog(3, "moveHybridAxes(%.3f, %.3f) = %d", x, y, r);
    return r;
}

int dataProcessing::moveHybridTowards(const drvx_point *points, int count, int index, double distance) {
    if (!points || index < 0 || index >= count) return RUVO_ERROR_INVALID_INPUT;
    const drvx_point &from = points[index];
    double tx, ty;
    if (index + 1 < count) {
        const drvx_point &next = points[index + 1];
        tx = next.x;
        ty = next.y;
    } else {
        tx = m_hybridAxisX;
        ty = m_hybridAxisY;
    }
    const double dx = tx - from.x, dy = ty - from.y, length = std::hypot(dx, dy);
    double x = tx, y = ty;
    // The next point nearer than the distance is the target itself.
    if (index + 1 >= count || length >= distance) {
        if (length > 0) {
            x = from.x + dx / length * distance;
            y = from.y + dy / length * distance;
        } else {
            x = from.x;
            y = from.y;
        }
    }
    return moveHybridAxes(x, y);
}

void dataProcessing::countHybridPoints(int head, int count) {
    // A head that drives the stage itself is held until enough is buffered.
    if (head != 0 || !m_triggerPending || !(m_projectData->settings.settingsFlags & 0x20000) || isHybridMode(0)) return;
    m_hybridPointCount += count;
    if (m_hybridPointCount > 1000) sendWaitTriggerBlock(0, 1);
}
