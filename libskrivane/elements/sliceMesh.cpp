// Slicing the meshes of a slice group into layers. The GUI thread drives;
// every layer is cut, cleaned and split into tiles by a worker of its own,
// a few per processor, and the finished layers are collected strictly in
// layer order whatever order the workers finish in. The marking run uses
// the same per-layer routine to slice the next layer while it marks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_slice.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_util.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/sliceProgress.h"
#include "elements/sliceWorkers.h"
#include "model/debug_log.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"

// One record carries a layer from startLayerSlice through its worker to the collector. The starter
// fills it, then the worker alone uses it until it is posted in finished, and releaseSliceRecord
// ends it. Heights are in millimetres. The destructor frees only cuts that cutMesh has not taken,
// so a record may be dropped at any stage.
struct sliceThreadData {
    entitySlice *slice = nullptr;
    entitySliceGroup *group = nullptr;
    double z = 0.0;
    uint32_t layerIndex = 0;
    ruvoMutex *unionMutex = nullptr;
    projectData *project = nullptr;
    engineInitData *engine = nullptr;
    finishedLayers *finished = nullptr;
    runningLayers *running = nullptr;
    // Guards both finished and running. It is null for a layer sliced on the calling thread, and
    // then nothing is posted and the caller releases the record itself.
    ruvoMutex *mapMutex = nullptr;
    ruvoSignal *signal = nullptr;
    bool updateOutput = false;
    bool givenSlice = false;  // the caller owns the slice: a failure empties it
    bool failed = false;      // the layer gave no slice
    std::vector<drvx_point> supportOutline;  // outlines of support-model meshes, for the collector
    ruvoThread *thread = nullptr;
    // The cut of each mesh at z, made beforehand by one sweep over all
    // layers (owned until taken); empty: the layer cuts the meshes itself.
    std::vector<std::pair<drvx_point *, uint32_t>> cuts;
    ~sliceThreadData() {
        for (auto &cut : cuts) drvx_geom_release(cut.first);
    }
};

// The cuts of every layer of a slicing run, by layer and mesh.
struct layerCuts {
    // Indexed as layers[layer][mesh], where mesh counts only the slice meshes. startLayerSlice
    // swaps a row out when its layer starts, so what the destructor finds here are the cuts of
    // layers that were never started.
    std::vector<std::vector<std::pair<drvx_point *, uint32_t>>> layers;
    ~layerCuts() {
        for (auto &layer : layers)
            for (auto &cut : layer) drvx_geom_release(cut.first);
    }
};

namespace {

// Moves the first cutting plane just off the end face of the mesh, since a plane lying exactly in
// a flat face has no clear crossing with its triangles.
constexpr double EPSILON = 0.0000001;
// These two flags mark the first and last point of one mesh's cut, so its extent can still be told
// once several cuts are joined in the geometry of one slice.
constexpr uint32_t OUTLINE_FIRST = 0x80;
constexpr uint32_t OUTLINE_LAST = 0x100;
constexpr uint32_t SUPPORT_MODEL = 0x80;  // mesh record flag: the mesh is a support structure model
constexpr uint32_t SLICE_RECORD_FILLED = 0x14;

// Zero means no override: sliceWorkerLimit then works the number out from the processors. It is
// atomic because it may be set on a different thread from the one that reads it.
std::atomic<int> workerLimitOverride{0};

// Copies the points, so pts stays the caller's to release. The element's pointer and count change
// only after the allocation succeeded, and an empty outline counts as success without allocating.
bool appendPoints(entityBase *e, const drvx_point *pts, uint32_t count) {
    if (!count) return true;
    drvx_point *grown = drvx_geom_realloc(e->geometry, e->pointCount + count);
    if (!grown) return false;
    std::copy(pts, pts + count, grown + e->pointCount);
    e->geometry = grown;
    e->pointCount += count;
    return true;
}

void releasePoints(drvx_point *&p, uint32_t &count) {
    drvx_geom_release(p);
    p = nullptr;
    count = 0;
}

// Always returns false. What matters is who owns the slice: a slice made for the layer is deleted
// and the pointer cleared, so releaseSliceRecord cannot delete it again, while a given slice is
// still a child of the group and may only be emptied.
bool sliceFailed(sliceThreadData *d, const char *why) {
    writeLog(5, "Slice failed: %s", why);
    if (d->givenSlice) {
        // The caller's slice stays where it is, empty.
        releasePoints(d->slice->geometry, d->slice->pointCount);
        d->slice->removeAllChildren(true);
        d->slice->outputValid = 0;
    } else {
        delete d->slice;
        d->slice = nullptr;
    }
    return false;
}

// The outline of mesh number k at the record's height, cleaned as the group asks.
drvx_point *cutMesh(sliceThreadData *d, entityBase *mesh, size_t k, uint32_t *count, const char **failure) {
    // There are two kinds of null result. Without a failure text the mesh simply does not cross
    // this height and the layer goes on; with one, the whole layer is given up. A returned outline
    // belongs to the caller and has at least one point.
    const sliceGroupParams &p = d->group->params;
    *count = 0;
    drvx_point *outline = nullptr;
    // A prepared row has an entry for each slice mesh, even where nothing was cut, so a null entry
    // here means no crossing and does not lead to a second cut.
    if (k < d->cuts.size()) {
        outline = d->cuts[k].first;
        *count = d->cuts[k].second;
        // Ownership moves to this function. Without clearing the entry the record's destructor
        // would release the same points again.
        d->cuts[k] = {nullptr, 0};
    } else {
        // The prepared output is preferred when it is valid; otherwise the raw geometry is cut.
        // Both are read with the mesh's one pointCount.
        const drvx_point *triangles = mesh->outputValid && mesh->output ? mesh->output : mesh->geometry;
        if (!triangles) return nullptr;
        outline = drvx_geom_slice(triangles, mesh->pointCount, d->z, !(p.sliceFlags & SLICE_FLAG_REAL_3D), count);
    }
    if (!outline || !*count) {
        drvx_geom_release(outline);
        *count = 0;
        return nullptr;
    }
    // The cut comes as loose segments: chained into contours first, without
    // the segments that shrank to a point.
    outline = drvx_line_rem_unused_vertices(outline, count);
    uint32_t chained = 0;
    // If merging gives nothing, the loose segments are kept and processed further, so a failed
    // merge does not lose the layer.
    if (drvx_point *joined = drvx_geom_merge_lines(&chained, outline, *count)) {
        drvx_geom_release(outline);
        outline = joined;
        *count = chained;
    }
    if (p.reduction) {
        // The setting counts millionths of a millimetre: 50000 gives a tolerance of 0.05 mm, which
        // all three steps share. The first two may shrink count, and smoothing then works on the
        // shrunken number.
        const double r = p.reduction / 1000000.0;
        outline = drvx_geom_reduce_by_angle_2d(outline, count, r);
        outline = drvx_geom_reduce_2d(outline, count, r);
        outline = drvx_geom_smoothen_2d(outline, *count, r, nullptr);
        if (!outline) return *failure = "no data after smoothing 1", nullptr;
    }
    // This check also covers the run without reduction, where removing unused vertices may already
    // have left no points. The code below relies on it when it indexes the first and last point.
    if (!*count) return drvx_geom_release(outline), *failure = "no data after smoothing 2", nullptr;
    if (p.closeDistance) {
        int err = RUVO_OK;
        uint32_t closed = 0;
        drvx_point *c = drvx_geom_close_polygons_2d(outline, *count, &closed, p.closeDistance / 1000000.0, &err, true);
        if (!c) return drvx_geom_release(outline), *failure = "no data after closing polygons 1", nullptr;
        outline = c;
        *count = closed;
        if (!closed) return drvx_geom_release(outline), *failure = "no data after closing polygons 2", nullptr;
    }
    outline[0].flags |= OUTLINE_FIRST;
    outline[*count - 1].flags |= OUTLINE_LAST;
    return outline;
}

// Splits the slice's outline into the tiles of the grid, in the order of
// the passes. The grid spans the working area of head 0 and the outline's
// box, so no point lies outside every tile.
bool splitIntoTiles(sliceThreadData *d) {
    // Each point is handed to exactly one tile, and a line that crosses a tile edge stays whole in
    // the tile where it starts. The result replaces the slice's geometry, grouped tile by tile.
    // False is returned only when memory runs out; cases where no tiles are made return true and
    // leave the outline in one piece.
    entitySlice *s = d->slice;
    const sliceGroupParams &p = d->group->params;
    if (!s->geometry || !s->pointCount || p.tileSize == 0) return true;
    const projectSettings *ps = d->project ? &d->project->settings : nullptr;
    // Settings are in micrometres and the outline in millimetres. Without a project the working
    // area shrinks to a point at the origin, and the grid is then aligned to that point.
    const double waLeft = ps ? ps->fieldOffsetX[0] / 1000.0 : 0.0;
    const double waTop = ps ? ps->fieldOffsetY[0] / 1000.0 : 0.0;
    const double waRight = waLeft + (ps ? ps->fieldSizeX[0] / 1000.0 : 0.0);
    const double waBottom = waTop - (ps ? ps->fieldSizeY[0] / 1000.0 : 0.0);
    double minX = s->geometry[0].x, maxX = minX, minY = s->geometry[0].y, maxY = minY;
    for (uint32_t i = 1; i < s->pointCount; ++i) {
        minX = std::min(minX, s->geometry[i].x);
        maxX = std::max(maxX, s->geometry[i].x);
        minY = std::min(minY, s->geometry[i].y);
        maxY = std::max(maxY, s->geometry[i].y);
    }
    const double t = p.tileSize / 1000.0;
    // Whole tiles added around the working area keep its tile edges.
    const double left = waLeft - std::max(0.0, std::ceil((waLeft - minX) / t)) * t;
    // With waTop 50, maxY 57 and tiles of 5 mm, ceil(7 / 5) = 2 tiles are added and top becomes
    // 60. An outline that stays below waTop gives a negative number, which max turns into no added
    // tiles.
    const double top = waTop + std::max(0.0, std::ceil((maxY - waTop) / t)) * t;
    // The grid reaches to whichever lies further right, outline or working area. From left = -60
    // to 57 with 5 mm tiles this is 117 / 5 = 23.4, so 24 columns.
    const double columnsNeeded = std::max(1.0, std::ceil((std::max(maxX, waRight) - left) / t));
    const double rowsNeeded = std::max(1.0, std::ceil((top - std::min(minY, waBottom)) / t));
    // Written as a negated comparison so that a NaN from odd coordinates is refused as well. It
    // also keeps the conversions to uint32_t below within range.
    if (!(columnsNeeded * rowsNeeded <= 1000000.0)) {
        writeLog(5, "Slice: %g x %g tiles of %g mm are not made", columnsNeeded, rowsNeeded, t);
        return true;
    }
    // A point on the right or bottom edge of the last tile lies in the next one.
    const uint32_t cols = uint32_t(columnsNeeded) + (left + columnsNeeded * t <= maxX ? 1 : 0);
    // A tile includes its top edge but not its bottom edge, so a point exactly on the lowest edge
    // needs one more row. In the same way, with left = -60 and 24 columns of 5 mm, a point at x =
    // 60 calls for column 25.
    const uint32_t rws = uint32_t(rowsNeeded) + (top - rowsNeeded * t >= minY ? 1 : 0);

    std::vector<drvx_point> out, tile;
    for (uint32_t pass = 0; pass < p.tileSkip; ++pass) {
        // Starting the counter at the pass number shifts which tiles are picked. With tileSkip 3,
        // pass 0 takes tiles 2, 5, 8, pass 1 takes 1, 4, 7 and pass 2 takes 0, 3, 6, counted from
        // 0 along the rows. The counter runs on from row to row, so the passes together visit each
        // tile once.
        uint32_t counter = pass;
        for (uint32_t r = 0; r < rws; ++r) {
            for (uint32_t c = 0; c < cols; ++c) {
                if (++counter < p.tileSkip) continue;
                counter = 0;
                const double tl = left + c * t, tr = tl + t, tt = top - r * t, tb = tt - t;
                tile.clear();
                bool inRun = false;
                for (uint32_t i = 0; i < s->pointCount; ++i) {
                    drvx_point &q = s->geometry[i];
                    const bool inside = !(q.flags & DRVX_POINT_REMOVED) && q.x >= tl && q.x < tr && q.y > tb && q.y <= tt;
                    if (inside) {
                        tile.push_back(q);
                        // The mark is set after the copy was stored, so the copy in the tile stays
                        // unmarked. It keeps the point from being taken as an inside point again.
                        q.flags |= DRVX_POINT_REMOVED;
                        inRun = !(q.flags & DRVX_POINT_LAST);
                    } else if (inRun) {
                        // The run has left the tile: the first point outside is added as its end,
                        // so the crossing line is complete. Only the copy is changed, because the
                        // point itself must still open a run in its own tile.
                        drvx_point closing = q;
                        closing.flags = (closing.flags & ~DRVX_POINT_REMOVED) | DRVX_POINT_LAST;
                        tile.push_back(closing);
                        inRun = false;
                    }
                }
                // The outline ended inside the tile without a last-point mark. The mark is added
                // here so that the next tile's points are not joined to this line.
                if (inRun) tile.back().flags |= DRVX_POINT_LAST;
                if (tile.empty()) continue;
                uint32_t merged = 0;
                drvx_point *joined = drvx_geom_merge_lines(&merged, tile.data(), static_cast<uint32_t>(tile.size()));
                if (joined) {
                    out.insert(out.end(), joined, joined + merged);
                    drvx_geom_release(joined);
                } else {
                    out.insert(out.end(), tile.begin(), tile.end());
                }
            }
        }
    }
    if (out.empty()) {
        for (uint32_t i = 0; i < s->pointCount; ++i) s->geometry[i].flags &= ~DRVX_POINT_REMOVED;
        return true;
    }
    // The new array is made before the old one is released, so when memory runs out the slice
    // still has a valid pointer for sliceFailed to release.
    drvx_point *replaced = drvx_geom_realloc(nullptr, static_cast<uint32_t>(out.size()));
    if (!replaced) return false;
    std::copy(out.begin(), out.end(), replaced);
    drvx_geom_release(s->geometry);
    s->geometry = replaced;
    s->pointCount = static_cast<uint32_t>(out.size());
    return true;
}

}  // namespace

void setSliceWorkerLimit(int limit) { workerLimitOverride = limit; }

// With 4 usable processors and no override this gives 12. The value is not clamped here; sliceMesh
// raises anything below 1 to 1.
int sliceWorkerLimit() {
    if (const int forced = workerLimitOverride.load()) return forced;
    // Three per processor the process may use: a pinned or confined engine
    // would otherwise start threads that only take turns.
    return int(3 * drvx_util_usable_processors());
}

// ---- One layer ---------------------------------------------------------------

sliceThreadData *sliceLayer(sliceThreadData *d) {
    // Runs on a worker or directly on the calling thread. It returns d on success and null on
    // failure. A layer that no mesh crosses is still a success and gives a slice without an
    // outline.
    entitySliceGroup *group = d->group;
    entitySlice *s = d->slice;
    entityGroup *meshes = group->meshList();
    if (!meshes) {
        writeLog(5, "Slice failed: no sublist");
        return nullptr;
    }
    const sliceGroupParams &p = group->params;
    size_t k = 0;
    for (entityBase *mesh : meshes->children) {
        if (mesh->type != ENTITY_TYPE_SLICE_MESH) continue;
        const char *failure = nullptr;
        uint32_t count = 0;
        // k advances only for slice meshes, in the order of the children. cutAllLayers collects
        // its meshes by the same rule, which is what makes cut number k belong to this mesh.
        drvx_point *outline = cutMesh(d, mesh, k++, &count, &failure);
        if (failure) return sliceFailed(d, failure), nullptr;
        if (!outline) continue;
        if (mesh->record.flags & SUPPORT_MODEL) {
            // Elements get their pages when they are made, which only the
            // collecting thread may do: the outline waits in the record.
            group->hasSupportModel = true;
            d->supportOutline.insert(d->supportOutline.end(), outline, outline + count);
            drvx_geom_release(outline);
        } else if (p.sliceFlags & SLICE_FLAG_MESH_PENS) {
            // Made without a parent: a sub-slice needs no page of its own.
            auto *sub = new entitySlice(d->engine, d->project, nullptr);
            sub->parent = s;
            sub->geometry = outline;
            sub->pointCount = count;
            sub->name = mesh->name + " " + ::translate("slice data");
            // Records which mesh the sub-slice came from; the next line gives it that mesh's pens,
            // which is why these outlines cannot be merged into the geometry of s.
            sub->sliceData[0] = static_cast<int32_t>(mesh->uid);
            std::copy(std::begin(mesh->record.pens), std::end(mesh->record.pens), sub->record.pens);
            sub->z = d->z;
            sub->updateOutput(true, false, false);
            s->addChild(sub, nullptr, false, false);
        } else {
            const bool ok = appendPoints(s, outline, count);
            drvx_geom_release(outline);
            if (!ok) return sliceFailed(d, "appending 1"), nullptr;
        }
    }
    s->record.flags |= SLICE_RECORD_FILLED;
    if (!group->hasSupportModel && (p.sliceFlags & SLICE_FLAG_SUPPORT) && (p.sliceFlags & SLICE_FLAG_ENCLOSE) &&
        s->geometry && s->pointCount) {
        // The union is shared by all layers of the group, and several workers may get here
        // together. Whichever comes first creates it and the others add to it; the order does not
        // matter for a union. It is done before tiling, while the outline is still in one piece.
        ruvoMutexLocker lock(d->unionMutex);
        if (!group->supportUnion) {
            group->supportUnion = drvx_clip_create(s->geometry, s->pointCount, DRVX_CLIP_2D);
        } else if (drvx_clip_bool(group->supportUnion, s->geometry, s->pointCount, DRVX_CLIP_UNION | DRVX_CLIP_2D) ==
                   RUVO_OK) {
            drvx_clip_set_solution(group->supportUnion);
        }
    }
    s->record.flags |= ENTITY_FLAG_TILED;
    if ((p.sliceFlags & SLICE_FLAG_TILES) && p.tileSkip > 0 && !splitIntoTiles(d))
        return sliceFailed(d, "appending 2"), nullptr;
    s->setSliceIndex(static_cast<int32_t>(d->layerIndex));
    s->outputValid = 0;
    if (d->updateOutput) s->updateOutput(true, false, false);
    return d;
}

// Used both as the thread function and as a direct call. The layer's own result is kept in
// d->failed, which is what sliceOfRecord and releaseSliceRecord read.
int sliceLayerThread(void *arg) {
    auto *d = static_cast<sliceThreadData *>(arg);
    entitySlice *slice = d->slice;
    slice->busy = 1;
    d->failed = sliceLayer(d) == nullptr;
    // The pointer is read again from the record because a failed layer may have deleted its slice,
    // which makes the local pointer unusable.
    if (d->slice) d->slice->busy = 0;
    const bool failed = d->failed;
    // Once posted, the record is the collector's.
    if (d->mapMutex) {
        // Copied beforehand because the collector may take the record as soon as the lock is
        // released, and d must not be touched after that. The result in failed was copied for the
        // same reason.
        ruvoSignal *signal = d->signal;
        {
            ruvoMutexLocker lock(d->mapMutex);
            if (d->finished && !d->finished->count(d->layerIndex)) (*d->finished)[d->layerIndex] = d;
            // Posting and leaving running happen under one lock. A waiter therefore never finds
            // the layer in neither map while its record is still on the way.
            if (d->running) d->running->erase(d->layerIndex);
        }
        ruvo_thread_signal_send(signal);
    }
    return failed ? RUVO_ERROR_UNDEFINED : RUVO_OK;
}

// RUVO_OK says that the layer was started, not that its slicing succeeded. z and layerIndex move
// on only in that case; after an error they still name the layer that could not be started.
// Without an existing slice a new one is made, which belongs to the record until it is collected.
int entitySliceGroup::startLayerSlice(bool threaded, double *z, double step, uint32_t *layerIndex,
                                      finishedLayers *finished, runningLayers *running, ruvoMutex *mapMutex,
                                      ruvoSignal *signal, entitySlice *existing, bool updateOutput,
                                      ruvoMutex *unionMutex) {
    if (!layerIndex || !z) return RUVO_ERROR_NOT_APPLICABLE;
    entitySlice *slice = existing ? existing : new (std::nothrow) entitySlice(engine, project, this);
    if (!slice) return RUVO_ERROR_NO_MEMORY;
    slice->z = *z;
    if (*layerIndex != 0) slice->treeExpanded = 0;
    auto *d = new (std::nothrow) sliceThreadData;
    if (!d) {
        if (!existing) delete slice;
        return RUVO_ERROR_NO_MEMORY;
    }
    d->slice = slice;
    d->group = this;
    d->z = *z;
    d->layerIndex = *layerIndex;
    d->unionMutex = unionMutex;
    d->project = project;
    d->engine = engine;
    d->finished = finished;
    d->running = running;
    d->mapMutex = mapMutex;
    d->signal = signal;
    d->updateOutput = updateOutput;
    d->givenSlice = existing != nullptr;
    // Takes the prepared row over by swapping, so there is no copy and one owner at a time. With
    // no precut, or an index beyond it, d->cuts stays empty and cutMesh slices the triangles
    // itself.
    if (precut && *layerIndex < precut->layers.size()) d->cuts.swap(precut->layers[*layerIndex]);
    if (threaded) {
        if (mapMutex) {
            ruvoMutexLocker lock(mapMutex);
            // Entered before the thread exists; a fast worker could otherwise erase its index
            // first and leave a stale entry that waiters would wait on.
            if (running) running->insert(*layerIndex);
        }
        // Busy before the worker runs: the pens are not reassigned under it.
        slice->busy = 1;
        // The worker may post the record before this assignment is done. In sliceMesh that does no
        // harm, because the thread that starts layers is also the one that collects them and reads
        // d->thread.
        d->thread = ruvo_thread_create(sliceLayerThread, d);
        if (!d->thread) {
            slice->busy = 0;
            if (mapMutex) {
                ruvoMutexLocker lock(mapMutex);
                if (running) running->erase(*layerIndex);
            }
            if (!existing) delete slice;
            delete d;
            return RUVO_ERROR_NO_MEMORY;
        }
    } else {
        sliceLayerThread(d);
        releaseSliceRecord(d);
    }
    if (params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM)
        *z -= step;
    else
        *z += step;
    ++*layerIndex;
    return RUVO_OK;
}

void releaseSliceRecord(sliceThreadData *d) {
    if (!d) return;
    if (d->thread) {
        // Posting is not the worker's last act, as it still sends the signal. Joining here ensures
        // that it has finished with the signal and the mutex before their owner releases them.
        ruvo_thread_join(d->thread, nullptr);
        ruvo_thread_release(d->thread);
    }
    // A layer that failed before it could be filled leaves its own slice.
    if (d->failed && d->slice && !d->givenSlice) delete d->slice;
    // This is the collecting thread, so the element that the worker could not make for the
    // support-model outlines can be made now. It is attached to the layer's slice.
    if (!d->failed && d->slice && !d->supportOutline.empty()) {
        const uint32_t n = static_cast<uint32_t>(d->supportOutline.size());
        drvx_point *pts = drvx_geom_realloc(nullptr, n);
        if (pts) std::copy(d->supportOutline.begin(), d->supportOutline.end(), pts);
        addSupportElement(d->slice, pts, pts ? n : 0);
    }
    delete d;
}

// Must be asked before releaseSliceRecord, which deletes the record. The slice itself outlives the
// record if the layer succeeded.
entitySlice *sliceOfRecord(const sliceThreadData *d) { return d && !d->failed ? d->slice : nullptr; }

// ---- The driver --------------------------------------------------------------

namespace {

entitySliceProcess *newProcessStep(entitySliceGroup *group) {
    auto *process = new entitySliceProcess(group->getEngineData(), group->project, group);
    process->record.flags = ENTITY_FLAG_INVISIBLE;
    process->outputValid = 1;
    return process;
}

// The comparison is strict, so a layer lying exactly at the end height is still made.
bool passed(double z, double end, bool topDown) { return topDown ? z < end : z > end; }

}  // namespace

namespace {
struct sweepTarget {
    layerCuts *cuts;
    size_t mesh;
};
// Called by the sweep with the segments of one mesh at one height. The table takes them over and
// releases them later if no worker does.
int keepCut(void *user, uint32_t layer, drvx_point *segments, uint32_t count) {
    auto *t = static_cast<sweepTarget *>(user);
    t->cuts->layers[layer][t->mesh] = {segments, count};
    return RUVO_OK;
}
}  // namespace

bool entitySliceGroup::cutAllLayers(double start, double end, double step, layerCuts *cuts) {
    const bool topDown = params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM;
    // The heights the layers will have, reached the way startLayerSlice steps.
    std::vector<double> heights;
    // The step is added again and again rather than computed as start + i * step. The two would
    // round differently, and row i must hold the very height that startLayerSlice gives layer i.
    for (double z = start; !passed(z, end, topDown); z = topDown ? z - step : z + step) heights.push_back(z);
    std::vector<entityBase *> meshes;
    for (entityBase *m : meshList()->children)
        if (m->type == ENTITY_TYPE_SLICE_MESH) meshes.push_back(m);
    // The whole table is sized before the sweep, so keepCut can store by index. Heights that a
    // mesh does not reach keep their null entry with count 0.
    cuts->layers.assign(heights.size(), std::vector<std::pair<drvx_point *, uint32_t>>(meshes.size(), {nullptr, 0}));
    const bool flatten = !(params.sliceFlags & SLICE_FLAG_REAL_3D);
    for (size_t k = 0; k < meshes.size(); ++k) {
        entityBase *mesh = meshes[k];
        const drvx_point *triangles = mesh->outputValid && mesh->output ? mesh->output : mesh->geometry;
        if (!triangles || heights.empty()) continue;
        sweepTarget target{cuts, k};
        const int rc = drvx_geom_slice_layers(triangles, mesh->pointCount, heights.data(),
                                              static_cast<uint32_t>(heights.size()), flatten, keepCut, &target);
        if (rc == RUVO_ERROR_NO_MEMORY) return false;
    }
    return true;
}

// Makes a slice with its height for each layer but cuts only the first one; the others wait for
// deferredSlicer::start. Each slice joins the group at once, so the group already owns it if a
// later step returns an error.
int entitySliceGroup::createEmptySlices(double startZ, double endZ, double step, sliceProgress *progress) {
    const bool topDown = params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM;
    double z = startZ;
    uint32_t index = 0;
    while (!passed(z, endZ, topDown)) {
        if (progress) progress->update(int(params.sliceCount));
        auto *slice = new (std::nothrow) entitySlice(engine, project, this);
        if (!slice) return RUVO_ERROR_NO_MEMORY;
        slice->z = z;
        addChild(slice, nullptr, false, false);
        if (params.sliceCount == 0) {
            // Sliced on the calling thread, hence no maps, mutex or signal. The call also advances
            // z, which is why only the other branch steps it.
            const int rc = startLayerSlice(false, &z, step, &index, nullptr, nullptr, nullptr, nullptr, slice, true,
                                           nullptr);
            if (rc != RUVO_OK) return rc;
        } else {
            slice->setSliceIndex(static_cast<int32_t>(params.sliceCount));
            slice->treeExpanded = 0;
            z = topDown ? z - step : z + step;
        }
        ++params.sliceCount;
        if (!(params.sliceFlags & SLICE_FLAG_SLICE_MOTION)) addChild(newProcessStep(this), nullptr, false, false);
    }
    return RUVO_OK;
}

// Prepares the meshes, works out the height range and then either lays out empty slices or runs
// the workers, and builds the supports last. Too large offsets are reported to the user and still
// return RUVO_OK, with no layer made.
int entitySliceGroup::sliceMesh() {
    finishedLayers finished;
    runningLayers running;
    hasSupportModel = false;
    entityGroup *meshes = meshList();
    if (!hasMeshes()) return RUVO_ERROR_NO_MORE_DATA;
    // Output and bounding boxes are brought up to date before any worker starts: the height range
    // is read from the boxes, and the cutting reads the meshes' output.
    for (entityBase *m : meshes->children) m->updateOutput(true, false, false);
    meshes->refreshOutput(false, false);
    meshes->updateBoundingBox(nullptr);

    if (params.sliceDistance == 0) params.sliceDistance = lastSliceGroupParams().sliceDistance;
    // A group built by code may carry no distance at all: there is no step.
    if (params.sliceDistance == 0) return RUVO_ERROR_INVALID_INPUT;
    // The stored unit is 0.00001 mm, so a distance of 5000 is a step of 0.05 mm. The offsets below
    // use the same unit.
    const double step = params.sliceDistance / 100000.0;
    const double so = params.startOffset / 100000.0, eo = params.endOffset / 100000.0;
    double top = -1e300, bottom = 1e300;
    for (entityBase *m : meshes->children) {
        if (m->type != ENTITY_TYPE_SLICE_MESH) continue;
        top = std::max(top, m->cornerTopLeft.z);
        bottom = std::min(bottom, m->cornerBottomRight.z);
    }
    const bool topDown = params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM;
    double start, end;
    if (topDown) {
        // For a mesh from 0 to 10 mm without offsets the first layer lies at 9.9999999, just under
        // the top face, and the end is 0.
        start = top - EPSILON - so;
        end = eo != 0.0 ? bottom - EPSILON + eo : bottom;
    } else {
        if ((params.sliceFlags & SLICE_FLAG_SUPPORT) && (params.sliceFlags & SLICE_FLAG_DOWN_TO_BOTTOM) && project)
            start = (project->settings.editingAreaZ - project->settings.editingAreaSizeZ) / 1000.0 - EPSILON - so;
        else
            start = bottom + EPSILON + so;
        end = eo != 0.0 ? top + EPSILON - eo : top;
    }
    // Equal heights count as too much as well, so from here on the range has a positive length.
    if (topDown ? end >= start : start >= end) {
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engine) && !sliceQuietly,
                       ::translate("Start offsets are too big for size of used 3D mesh"),
                       ::translate("Error"), wxOK | wxICON_ERROR,
                       entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr);
        return RUVO_OK;
    }
    // Counts the steps between layers, one fewer than the layers. From 9.9999999 down to 0 by 0.05
    // mm it gives floor(199.999998) = 199, while 200 layers are made; sliceWatch is therefore told
    // layers + 1.
    const double layers = std::floor(std::fabs(end - start) / step);
    // Not a lack of memory: the distance is too small for the mesh, which
    // the caller's message names.
    if (!(layers <= maxLayers)) return RUVO_ERROR_OUT_OF_RANGE;
    params.sliceCount = 0;
    const int progressSteps = int(layers) * ((params.sliceFlags & SLICE_FLAG_SUPPORT) ? 2 : 1);
    const bool deferred = params.sliceFlags & SLICE_FLAG_DEFERRED;
    sliceProgress progress(sliceWatch ? nullptr : engine, "Slice 3D Mesh", "Slicing 3D Mesh to 2D Layers",
                           progressSteps + (deferred ? 1 : 2), true);
    activeProgress = &progress;

    if (deferred) {
        createEmptySlices(start, end, step, &progress);
    } else {
        ruvoMutex *unionMutex = ruvo_thread_mutex_create();
        ruvoMutex *mapMutex = ruvo_thread_mutex_create();
        ruvoSignal *signal = ruvo_thread_signal_create();
        auto releaseAll = [&] {
            ruvo_thread_mutex_release(unionMutex);
            ruvo_thread_mutex_release(mapMutex);
            ruvo_thread_signal_release(signal);
        };
        if (!unionMutex || !mapMutex || !signal) {
            releaseAll();
            return RUVO_ERROR_NO_MEMORY;
        }
        const uint32_t limit = static_cast<uint32_t>(std::max(1, sliceWorkerLimit()));
        // Cutting every mesh at every height in one sweep costs each layer only
        // the triangles that cross it; the workers then clean the cuts.
        layerCuts cuts;
        if (!cutAllLayers(start, end, step, &cuts)) {
            releaseAll();
            return RUVO_ERROR_NO_MEMORY;
        }
        // Points to a local of this block, so it must be cleared before the block ends. Layers
        // started later, during marking, would otherwise read released cuts.
        precut = &cuts;
        double z = start;
        uint32_t nextIndex = 0, collected = 0;
        int rc = RUVO_OK;
        // The bar moves at most every 3 s, and only once L more layers started.
        uint32_t nextProgressValue = 0;
        auto nextProgressTime = std::chrono::steady_clock::time_point();
        // Each turn starts at most one layer and collects at most one. Both happen on this thread,
        // so only the two maps need the lock. After an error nothing more is started, but the loop
        // goes on until the started layers are collected.
        for (;;) {
            if (nextProgressValue < nextIndex && std::chrono::steady_clock::now() > nextProgressTime) {
                progress.update(int(nextIndex));
                nextProgressValue = limit + nextIndex;
                nextProgressTime = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            }
            size_t runningNow;
            {
                ruvoMutexLocker lock(mapMutex);
                runningNow = running.size();
            }
            // Two limits joined by "or": with a limit of 12 and layer 0 slow while layers 1 to 11
            // are finished, 12 layers are uncollected but only one runs, so further layers start.
            // One slow layer does not leave the processors idle.
            if (rc == RUVO_OK && !passed(z, end, topDown) &&
                (params.sliceCount - collected < limit || runningNow < limit)) {
                rc = startLayerSlice(true, &z, step, &nextIndex, &finished, &running, mapMutex, signal, nullptr, false,
                                     unionMutex);
                if (rc == RUVO_OK) ++params.sliceCount;
            }
            // While layers remain and there is no error, the block above has just started one if
            // all earlier ones were collected. Equality here therefore means the end of the range
            // or an error.
            if (collected >= params.sliceCount) break;
            sliceThreadData *record = nullptr;
            bool took = false;
            {
                ruvoMutexLocker lock(mapMutex);
                // Only the next layer in order is looked up; later ones stay in the map until
                // their turn. Failed layers are posted too, so a failure does not hold up the
                // sequence.
                auto at = finished.find(collected);
                if (at != finished.end()) {
                    record = at->second;
                    finished.erase(at);
                    took = true;
                }
            }
            if (took) {
                ++collected;
                entitySlice *slice = sliceOfRecord(record);
                releaseSliceRecord(record);
                if (slice) {
                    // The workers were told not to compute output, so it is done here, before the
                    // slice joins the group.
                    recalculateElement(slice, nullptr, 0);
                    addChild(slice, nullptr, false, false);
                    if (!(params.sliceFlags & SLICE_FLAG_SLICE_MOTION))
                        addChild(newProcessStep(this), nullptr, false, false);
                }
                // A stop starts no further layer; those under way are
                // collected before the run ends.
                if (rc == RUVO_OK && sliceWatch && !sliceWatch(collected, uint64_t(layers) + 1))
                    rc = RUVO_ERROR_STOPPED;
                continue;
            }
            if (rc == RUVO_OK && params.sliceCount - collected < limit && !passed(z, end, topDown)) continue;
            // The limited wait makes the loop look at the maps again even when no signal arrives,
            // and lets the progress display move on.
            ruvo_thread_signal_wait(signal, 1000);
        }
        // Failed layers left their records behind; their workers are done.
        for (auto &entry : finished) releaseSliceRecord(entry.second);
        precut = nullptr;
        releaseAll();
        // Layers are numbered by the slices that were kept.
        params.sliceCount = 0;
        for (entityBase *c : children)
            if (c->type == ENTITY_TYPE_SLICE) ++params.sliceCount;
        if (rc != RUVO_OK) {
            activeProgress = nullptr;
            return rc;
        }
    }

    // Comes after the loop because each worker has been joined by then and no layer can add to the
    // union any more. The union is needed only up to this point and is released right after.
    if (!hasSupportModel && (params.sliceFlags & SLICE_FLAG_SUPPORT)) buildSupports(end, step);
    drvx_clip_release(supportUnion);
    supportUnion = nullptr;
    if (treeNeedsRebuild) rebuildElementTree();
    activeProgress = nullptr;
    return RUVO_OK;
}

// ---- Slicing during marking ----------------------------------------------------

deferredSlicer::deferredSlicer() : mapMutex(ruvo_thread_mutex_create()), signal(ruvo_thread_signal_create()) {}

deferredSlicer::~deferredSlicer() {
    // Workers still lock the mutex and send the signal, so they must all have ended before either
    // is released.
    waitAll();
    ruvo_thread_mutex_release(mapMutex);
    ruvo_thread_signal_release(signal);
}

int deferredSlicer::start(entitySliceGroup *group, uint32_t index, ruvoMutex *dataMutex) {
    if (!group || !mapMutex || !signal) return RUVO_ERROR_NOT_APPLICABLE;
    entitySlice *slice = nullptr;
    uint32_t n = 0;
    for (entityBase *c : group->children)
        if (c->type == ENTITY_TYPE_SLICE && n++ == index) {
            slice = static_cast<entitySlice *>(c);
            break;
        }
    if (!slice) return RUVO_ERROR_NOT_APPLICABLE;
    // An earlier run of the same layer may still be writing to this slice. Waiting also takes its
    // old record out of finished, where a second one for the same index would not be accepted.
    wait(index);
    {
        ruvoMutexLocker lock(dataMutex);
        // The old contents are dropped under the data mutex so that a thread holding it never sees
        // the slice half cleared. The slice itself stays in the group and is filled again in
        // place.
        releasePoints(slice->geometry, slice->pointCount);
        drvx_geom_release(slice->output);
        slice->output = nullptr;
        slice->removeAllChildren(true);
        slice->outputValid = 0;
    }
    double z = slice->z;
    // Local copies, because startLayerSlice advances both; neither the slice's height nor the
    // caller's index may change. No union mutex is passed on this path.
    uint32_t layer = index;
    return group->startLayerSlice(true, &z, group->params.sliceDistance / 100000.0, &layer, &finished, &running,
                                  mapMutex, signal, slice, true, nullptr);
}

// Returns once the layer's record has been collected and released, or at once if the layer is
// neither running nor posted. Releasing joins the worker, so nothing writes to the slice
// afterwards.
void deferredSlicer::wait(uint32_t index) {
    for (;;) {
        sliceThreadData *record = nullptr;
        bool runs = false, posted = false;
        {
            ruvoMutexLocker lock(mapMutex);
            // Both maps are read under one lock, matching the way the worker moves its layer from
            // one to the other. Read separately, they could make a running layer look absent.
            runs = running.count(index) != 0;
            auto at = finished.find(index);
            if (at != finished.end()) {
                record = at->second;
                finished.erase(at);
                posted = true;
            }
        }
        if (posted) {
            releaseSliceRecord(record);
            return;
        }
        if (!runs) return;
        ruvo_thread_signal_wait(signal, 1000);
    }
}

// Takes one index at a time and drops the lock before calling wait, which locks the same mutex
// itself. Each wait removes a layer from the maps, so the loop ends as long as no new layers are
// started meanwhile.
void deferredSlicer::waitAll() {
    for (;;) {
        uint32_t index = 0;
        {
            ruvoMutexLocker lock(mapMutex);
            if (!running.empty())
                index = *running.begin();
            else if (!finished.empty())
                index = finished.begin()->first;
            else
                return;
        }
        wait(index);
    }
}
