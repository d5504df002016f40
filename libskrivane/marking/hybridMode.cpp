// Hybrid XY mode: head 0 marks geometry larger than its field while the
// stage (axes 0 and 1 of motion controller OUT2) carries the part of it
// being marked into the field. The stage goes to minus the field centre.
#include <cmath>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_line_pattern.h"
#include "marking/dataProcessing.h"
#include "marking/runFlagsKeeper.h"
#include "model/plugins/motionRecord.h"
#include "model/debug_log.h"
#include "model/elements/entityPrimary.h"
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

drvx_point *splitLongSegments(drvx_point *points, int *count, bool *owned, double maxLength) {
    if (!points || !count || *count < 2 || !(maxLength > 0)) return points;
    bool tooLong = false;
    for (int i = 0; i + 1 < *count && !tooLong; ++i)
        tooLong = !(points[i].flags & DRVX_POINT_LAST) &&
                  std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y) > maxLength;
    if (!tooLong) return points;
    drvx_point *work = points;
    if (!*owned) {
        // The pattern releases its input: it gets a private copy.
        work = drvx_geom_realloc(nullptr, uint32_t(*count));
        if (!work) return points;
        std::memcpy(work, points, sizeof(drvx_point) * size_t(*count));
    }
    uint32_t n = uint32_t(*count);
    drvx_point *split =
        drvx_line_to_pattern3(work, &n, maxLength, 0.0, DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS, nullptr);
    if (!split) {
        if (n != 0) {
            // Out of memory: the input is still whole.
            if (work != points) drvx_geom_release(work);
            return points;
        }
        *owned = false;  // nothing resulted; the input went with the pattern
        *count = 0;
        return nullptr;
    }
    *owned = true;
    *count = int(n);
    return split;
}

int dataProcessing::sendHybridGeometry(projectData *project, entityBase *element, int head, const drvx_point *input,
                                       int count, int pen, int entry, bool withDevices, double x, double y, double z,
                                       bool ignoreHalt, bool secondPen) {
    if (!input || count <= 0) return RUVO_OK;
    const double half = getHybridFieldHalfSize(head);
    // A new field puts the point it starts from this far from its centre,
    // so the point lies inside and the way on stays ahead of it.
    const double step = half * 0.9;
    bool owned = false;
    int n = count;
    drvx_point *points = splitLongSegments(const_cast<drvx_point *>(input), &n, &owned, half);
    auto release = [&] {
        if (owned) drvx_geom_release(points);
    };
    m_headUsedInPass[head] = true;
    m_wantedPen[head] = pen;
    drvx_point *run = drvx_geom_realloc(nullptr, uint32_t(n));
    if (!run) {
        release();
        return RUVO_ERROR_NO_MEMORY;
    }
    auto sendRun = [&](int from, int to) {
        if (!withDevices) return int(RUVO_OK);
        const int m = to - from + 1;
        std::memcpy(run, points + from, sizeof(drvx_point) * size_t(m));
        for (int k = 0; k + 1 < m; ++k) run[k].flags &= ~DRVX_POINT_LAST;
        run[m - 1].flags |= DRVX_POINT_LAST;
        int r = sendVectorData(project, element, head, run, m, pen, entry, withDevices, x - m_hybridAxisX,
                               y - m_hybridAxisY, z, ignoreHalt, secondPen, false);
        if (r == RUVO_OK) m_headHasData[head] = true;
        return r;
    };
    int result = RUVO_OK;
    int start = 0;
    while (start < n && !m_stopRequested && result == RUVO_OK) {
        if (!isInHybridField(&points[start], half)) {
            moveHybridTowards(points, n, start, step);
            if (!isInHybridField(&points[start], half)) {
                result = RUVO_ERROR_NOT_APPLICABLE;
                break;
            }
        }
        int i = start;
        int end = -1;  // the last point of this run
        bool moved = false;
        for (; i < n; ++i) {
            if (!isInHybridField(&points[i], half)) {
                end = i - 1;
                moved = true;
                break;
            }
            if ((points[i].flags & DRVX_POINT_LAST) || i + 1 == n) {
                end = i;
                break;
            }
        }
        result = sendRun(start, end);
        if (result != RUVO_OK) break;
        if (moved) {
            // The segment that left the field goes on from its inside end.
            moveHybridTowards(points, n, end, step);
            start = end;
        } else {
            start = end + 1;
        }
    }
    drvx_geom_release(run);
    release();
    return m_stopRequested && result == RUVO_OK ? RUVO_ERROR_STOPPED : result;
}
