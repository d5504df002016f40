// The slice cleaner: a shape that the marking run processes every N-th
// slice. The shape follows the slices (their union since the last cleaning,
// or the first usable slice) or is a rectangle or circle around the part.
#include <algorithm>
#include <cmath>
#include <vector>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_matrix.h"
#include "elements/entitySliceGroup.h"
#include "model/debug_log.h"
#include "model/elements/entityChunkFormat.h"
#include "model/files/projectChunkIO.h"
#include "model/projectData.h"
#include "model/elements/entityServices.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {

constexpr uint32_t CLEANER_VERSION = 2;
constexpr uint32_t CLEANER_BODY = 40;
// A hundred steps make a full turn, so point 101 falls back on the first one and closes the
// circle.
constexpr double CIRCLE_STEP = 0.06283185482025147;  // 2 pi / 100 in single precision
constexpr uint32_t CIRCLE_POINTS = 101;

const pluginUiParameters *cleanerTreeData() {
    static pluginUiParameters *shared = [] {
        auto *ui = new pluginUiParameters();
        ui->name = ::translate("3D Slice Cleaner");
        ui->capabilities1 = 12;
        return ui;
    }();
    return shared;
}

// Joining tolerance from the working area of head 0 (micrometres).
double joinTolerance(const projectData *project, double divisor) {
    // Mean side of the field over the divisor: a field of 100000 by 100000 gives 0.01 with the
    // divisor 10000000 and half of that with 20000000. Without a project the tolerance is 0.
    if (!project) return 0.0;
    const projectSettings &s = project->settings;
    return (double(s.fieldSizeX[0]) + double(s.fieldSizeY[0])) * 0.5 / divisor;
}

// The copy comes from the geometry allocator, so it can become the element's geometry or go to
// drvx_geom_release. Null means empty input or no memory.
drvx_point *copyPoints(const drvx_point *pts, uint32_t count) {
    if (!pts || !count) return nullptr;
    drvx_point *out = drvx_geom_realloc(nullptr, count);
    if (out) std::copy(pts, pts + count, out);
    return out;
}

// Rounds halves away from zero: 0.0126 mm is 12.6 and becomes 13, -0.0126 mm becomes -13. The
// limits keep the cast within 32 bits, and a value that is not finite becomes 0.
int32_t roundedMicrometres(double mm) {
    const double v = mm * 1000.0;
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, v < 0 ? v - 0.5 : v + 0.5)));
}

}  // namespace

entitySliceCleaner::entitySliceCleaner(engineInitData *engine, projectData *project, entityBase *parent)
    : entityGroup(engine, project, parent, false) {
    type = ENTITY_TYPE_SLICE_CLEANER;
    mutex = ruvo_thread_mutex_create();
    setUiParameters(cleanerTreeData());
    name = cleanerTreeData()->name;
    if (entityHost.sliceCleanerPage) panel = entityHost.sliceCleanerPage(engine, project, name);
    const entityPrimary *owner = dynamic_cast<const entityPrimary *>(parent);
    const entityBase *mesh = owner ? owner->findSubElement(ENTITY_TYPE_SLICE_MESH) : nullptr;
    // Until a slice delivers a shape, the cleaner starts with the box of the mesh. Five points
    // close it, the last repeating the first.
    if (mesh) {
        const double x0 = mesh->cornerTopLeft.x, y1 = mesh->cornerTopLeft.y;
        const double x1 = mesh->cornerBottomRight.x, y0 = mesh->cornerBottomRight.y;
        geometry = drvx_geom_realloc(nullptr, 5);
        if (geometry) {
            const drvx_point box[5] = {{x0, y1, 0, 0},
                                       {x1, y1, 0, 0},
                                       {x1, y0, 0, 0},
                                       {x0, y0, 0, 0},
                                       {x0, y1, 0, DRVX_POINT_LAST | DRVX_POINT_GROUP_END}};
            std::copy(box, box + 5, geometry);
            pointCount = 5;
        }
    }
}

entitySliceCleaner::~entitySliceCleaner() {
    drvx_clip_release(clip);
    ruvo_thread_mutex_release(mutex);
}

// Takes no lock itself: the callers hold the mutex. Clearing enlarged matters, as the next shape
// has to be grown afresh.
void entitySliceCleaner::releaseShape() {
    drvx_geom_release(geometry);
    geometry = nullptr;
    drvx_geom_release(output);
    output = nullptr;
    pointCount = 0;
    enlarged = 0;
    outputValid = 0;
}

// Forgets the slice count along with the shape, in whatever mode. clearConcatShape below keeps the
// count and leaves the shapes of the other modes alone.
void entitySliceCleaner::reset() {
    ruvoMutexLocker lock(mutex);
    sliceCounter = 0;
    releaseShape();
    drvx_clip_release(clip);
    clip = nullptr;
}

void entitySliceCleaner::clearConcatShape() {
    ruvoMutexLocker lock(mutex);
    if (modeOf() != ENTITY_SLICE_CLEANER_MODE_CONCAT) return;
    releaseShape();
    drvx_clip_release(clip);
    clip = nullptr;
}

// Runs in the calling thread and holds the mutex until the slice is worked in, which is what
// waitForCleanLoop waits on.
void entitySliceCleaner::startCleanLoop(entityBase *slice) {
    if (!slice || !slice->pointCount) return;
    ruvoMutexLocker lock(mutex);
    cleanLoop(slice);
}

// Taking the mutex and dropping it at once returns when a loop that holds it has ended. A loop
// that has not yet locked is not waited for.
void entitySliceCleaner::waitForCleanLoop() { ruvoMutexLocker lock(mutex); }

void entitySliceCleaner::cleanLoop(entityBase *slice) {
    // The output is preferred while it is valid; otherwise the raw geometry serves. Both are read
    // with the same point count.
    const drvx_point *pts = slice->outputValid && slice->output ? slice->output : slice->geometry;
    const uint32_t count = slice->pointCount;
    // The smallest closed outline, a triangle with its first point repeated, has four points.
    if (!pts || count <= 3) return;
    const uint8_t m = modeOf();
    if (m == ENTITY_SLICE_CLEANER_MODE_CONCAT) {
        writeLog(3, "entitySliceCleaner::clean_loop() with ENTITY_SLICE_CLEANER_MODE_CONCAT");
        drvx_point *copy = copyPoints(pts, count);
        uint32_t n = copy ? count : 0;
        // With closing, the outlines are closed already: only the joining is left out.
        if (copy && !closing) {
            uint32_t joinedCount = 0;
            drvx_point *joined = drvx_geom_merge_lines2(&joinedCount, copy, n, joinTolerance(project, 10000000.0));
            // When joining yields nothing, the unjoined copy is used as it is.
            if (joined) {
                drvx_geom_release(copy);
                copy = joined;
                n = joinedCount;
            }
        }
        if (!copy || !n) {
            drvx_geom_release(copy);
            return;
        }
        if (clip) {
            // The clip carries the union over from slice to slice. If this union fails, the shape
            // so far stays untouched.
            if (drvx_clip_bool(clip, copy, n, DRVX_CLIP_UNION | DRVX_CLIP_2D) == RUVO_OK) {
                releaseShape();
                uint32_t united = 0;
                geometry = drvx_clip_get_result(clip, &united);
                pointCount = geometry ? united : 0;
                drvx_clip_set_solution(clip);
            }
            drvx_geom_release(copy);
        } else {
            // First slice since the clip was dropped: the old shape goes and the copy itself
            // becomes the geometry, so it is not released here.
            releaseShape();
            clip = drvx_clip_create(copy, n, DRVX_CLIP_2D);
            geometry = copy;
            pointCount = n;
        }
        return;
    }
    // The other modes build their shape once. Whatever shape exists is kept until reset empties
    // it.
    if (geometry && pointCount) return;
    if (m == ENTITY_SLICE_CLEANER_MODE_FIRST) {
        writeLog(3, "entitySliceCleaner::clean_loop() with ENTITY_SLICE_CLEANER_MODE_FIRST");
        drvx_point *copy = copyPoints(pts, count);
        if (!copy) return;
        uint32_t n = count;
        if (!closing) {
            uint32_t joinedCount = 0;
            drvx_point *joined = drvx_geom_merge_lines2(&joinedCount, copy, n, joinTolerance(project, 20000000.0));
            if (joined) {
                drvx_geom_release(copy);
                copy = joined;
                n = joinedCount;
                // Fewer than four joined points enclose no area. Counting them as none leaves the
                // shape empty, so that a later slice can supply it.
                if (n < 4) n = 0;
            }
        }
        releaseShape();
        if (n) {
            geometry = copy;
            pointCount = n;
        } else {
            drvx_geom_release(copy);
        }
    } else if (m == ENTITY_SLICE_CLEANER_MODE_RECT || m == ENTITY_SLICE_CLEANER_MODE_CIRCLE) {
        createGenericShape();
    }
}

void entitySliceCleaner::createGenericShape() {
    const uint8_t m = modeOf();
    if (m != ENTITY_SLICE_CLEANER_MODE_RECT && m != ENTITY_SLICE_CLEANER_MODE_CIRCLE) return;
    const double x0 = cornerTopLeft.x, y1 = cornerTopLeft.y, x1 = cornerBottomRight.x, y0 = cornerBottomRight.y;
    std::vector<drvx_point> shape;
    if (m == ENTITY_SLICE_CLEANER_MODE_RECT) {
        writeLog(3, "entitySliceCleaner::createGenericShape() with ENTITY_SLICE_CLEANER_MODE_RECT");
        shape = {{x0, y1, 0, 0}, {x1, y1, 0, 0}, {x1, y0, 0, 0}, {x0, y0, 0, 0}, {x0, y1, 0, DRVX_POINT_LAST}};
    } else {
        writeLog(3, "entitySliceCleaner::createGenericShape() with ENTITY_SLICE_CLEANER_MODE_CIRCLE");
        // The diameter is the longer side of the box: 40 by 30 gives a radius of 20, so the
        // corners of the box, 25 from the centre, lie outside the circle.
        const double r = std::max(std::fabs(y1 - y0), std::fabs(x1 - x0)) / 2.0;
        const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
        for (uint32_t i = 0; i < CIRCLE_POINTS; ++i) {
            const double a = i * CIRCLE_STEP;
            shape.push_back({cx + r * std::sin(a), cy + r * std::cos(a), 0, 0});
        }
        shape.back().flags = DRVX_POINT_LAST;
    }
    drvx_point *pts = copyPoints(shape.data(), static_cast<uint32_t>(shape.size()));
    if (!pts) return;
    // Released once the copy exists, so that lack of memory leaves the old shape in place.
    drvx_geom_release(geometry);
    geometry = pts;
    pointCount = static_cast<uint32_t>(shape.size());
    outputValid = 0;
}

// Counts one slice per call. With an interval of 3 two calls return false and the third cleans and
// starts the count again; an interval of 0 or 1 cleans at each call.
bool entitySliceCleaner::performCleanCycle() {
    if (++sliceCounter < interval) return false;
    writeLog(3, "entitySliceCleaner::performCleanCycle() started");
    if (matrix) drvx_matrix_unify(matrix);
    outputValid = 0;
    // A kept shape, such as the rectangle, serves many cycles. Without the enlarged mark it would
    // grow by the same amount in each of them.
    if (enlarge > 0.0 && !enlarged) {
        ruvoMutexLocker lock(mutex);
        // The concat mode has a clip from its unions; for the other modes it is made from the
        // shape here.
        if (!clip && geometry && pointCount) clip = drvx_clip_create(geometry, pointCount, DRVX_CLIP_2D);
        if (clip && drvx_clip_outline(clip, DRVX_OUTLINE_MITER, enlarge) == RUVO_OK) {
            uint32_t n = 0;
            drvx_point *grown = drvx_clip_get_result(clip, &n);
            if (grown && n) {
                drvx_geom_release(geometry);
                geometry = grown;
                pointCount = n;
            } else {
                drvx_geom_release(grown);
            }
        }
        // Set after a failed outline as well, so growing is not tried again before releaseShape.
        enlarged = 1;
    }
    if (matrix) drvx_matrix_unify(matrix);
    if (geometry) updateOutput(true, true, false);
    recalculateElement(this, nullptr, 2);
    {
        ruvoMutexLocker lock(mutex);
        // Dropping the clip ends the union: in concat mode the next slice starts a new shape,
        // while the geometry of this cycle stays until then.
        drvx_clip_release(clip);
        clip = nullptr;
    }
    sliceCounter = 0;
    writeLog(3, "entitySliceCleaner::performCleanCycle() done");
    return true;
}

// ---- Files -------------------------------------------------------------------

int entitySliceCleaner::writeCleanerParams(chunkWriter &out) {
    const size_t chunk = out.beginChunk("CLEA");
    uint8_t block[ELEMENT_BLOCK_HEADER_SIZE + CLEANER_BODY] = {};
    ruvo_util_put_be32(block, CLEANER_VERSION);
    ruvo_util_put_be32(block + 4, CLEANER_BODY);
    // Interval at byte 0, enlargement in micrometres at 4, mode at 20; the other bytes of the body
    // stay 0.
    uint8_t *body = block + ELEMENT_BLOCK_HEADER_SIZE;
    ruvo_util_put_be32(body, interval);
    ruvo_util_put_be32(body + 4, static_cast<uint32_t>(roundedMicrometres(enlarge)));
    body[20] = mode;
    const bool written = out.put(block, sizeof block);
    out.endChunk(chunk);
    return written ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

uint32_t entitySliceCleaner::readCleanerParams(chunkCursor &in, int *ok) {
    if (ok) *ok = 0;
    const uint8_t *sub = in.take(ELEMENT_BLOCK_HEADER_SIZE);
    if (!sub) return 0;
    const uint32_t version = ruvo_util_get_be32(sub);
    const uint32_t length = ruvo_util_get_be32(sub + 4);
    // A short record leaves the rest of the body at 0, and the part of a longer one beyond the
    // known size is not read.
    const size_t bytes = std::min<size_t>(std::min<uint32_t>(length, CLEANER_BODY), in.remaining());
    uint8_t body[CLEANER_BODY] = {};
    std::copy_n(in.take(bytes), bytes, body);
    interval = ruvo_util_get_be32(body);
    // Written signed: a negative enlargement is read as one.
    enlarge = static_cast<int32_t>(ruvo_util_get_be32(body + 4)) / 1000.0;
    // Records before version 2 are given the concat mode, whatever stands at byte 20.
    mode = version >= 2 ? body[20] : uint8_t(ENTITY_SLICE_CLEANER_MODE_CONCAT);
    if (geometry) updateOutput(true, true, false);
    if (ok) *ok = 1;
    return static_cast<uint32_t>(ELEMENT_BLOCK_HEADER_SIZE + bytes);
}

int entitySliceCleaner::writeChunk(chunkWriter &out, const char *) {
    const size_t container = out.beginChunk("ESCL");
    // The base record alone decides the result; the parts after it are written without passing on
    // their errors.
    const int result = entityBase::writeChunk(out, "DATA");
    writeCleanerParams(out);
    for (entityBase *child : children) child->writeChunk(out, nullptr);
    writeSubElements(out);
    out.endChunk(container);
    return result;
}
