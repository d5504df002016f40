// Support structures of a sliced group: either a shell around the whole
// model (the union of every layer, enlarged, minus each layer's outline),
// or, from the top down, the area that the layers above cover and this one
// does not, so that overhangs rest on something. Both keep the distance to
// the model by shrinking what they build by it.
#include <vector>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "elements/entitySliceGroup.h"
#include "model/resource_bundle.h"
#include "elements/sliceProgress.h"
#include "elements/sliceWorkers.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"

namespace {

// Owns one clip handle and releases it on every way out, including the continue and break paths
// below. Copying is deleted because two owners would release the same handle twice.
struct clipHandle {
    drvx_clip *h = nullptr;
    explicit clipHandle(drvx_clip *handle = nullptr) : h(handle) {}
    ~clipHandle() { drvx_clip_release(h); }
    clipHandle(const clipHandle &) = delete;
    clipHandle &operator=(const clipHandle &) = delete;
    void reset(drvx_clip *handle) {
        drvx_clip_release(h);
        h = handle;
    }
};

void setZ(drvx_point *pts, uint32_t count, double z) {
    for (uint32_t i = 0; i < count; ++i) pts[i].z = z;
}

// Gives the caller an array of its own, as addSupportElement takes over what it is handed; null
// when pts is empty or the allocation fails.
drvx_point *copyOf(const std::vector<drvx_point> &pts) {
    if (pts.empty()) return nullptr;
    drvx_point *out = drvx_geom_realloc(nullptr, static_cast<uint32_t>(pts.size()));
    if (out) std::copy(pts.begin(), pts.end(), out);
    return out;
}

// The solution of h shrunk by distance mm; the solution itself when that fails.
drvx_point *shrunk(drvx_point *pts, uint32_t *count, double distance) {
    // The caller owns exactly one array afterwards, either pts or its replacement. pts is
    // released, and *count changed, only once the shrunk outline exists, so array and count match
    // on each return.
    if (distance <= 0.0 || !pts) return pts;
    clipHandle inner(drvx_clip_create(pts, *count, DRVX_CLIP_2D));
    if (!inner.h || drvx_clip_outline(inner.h, DRVX_OUTLINE_MITER, -distance) != RUVO_OK) return pts;
    uint32_t n = 0;
    drvx_point *out = drvx_clip_get_result(inner.h, &n);
    if (!out) return pts;
    drvx_geom_release(pts);
    *count = n;
    return out;
}

}  // namespace

const pluginUiParameters *supportTreeData(const engineInitData *engine) {
    // Built once, by the first call: that call's engine decides the name, and the engines of later
    // calls have no effect on it.
    static pluginUiParameters *shared = [engine] {
        auto *ui = new pluginUiParameters();
        ui->name = ::translate((engine && (engine->intFlags & 0x1)) ? "Support Structure" : "Support");
        ui->capabilities1 = 8;
        return ui;
    }();
    return shared;
}

void addSupportElement(entitySlice *slice, drvx_point *pts, uint32_t count) {
    // pts belongs to this function from here on, so callers must not touch it after the call, even
    // when no element is made.
    if (!pts || !count) {
        drvx_geom_release(pts);
        return;
    }
    const pluginUiParameters *ui = supportTreeData(slice->getEngineData());
    auto *support = new entityPrimary(slice->getEngineData(), slice->project, slice);
    support->name = ui->name;
    support->setUiParameters(ui);
    support->geometry = pts;
    support->pointCount = count;
    support->updateOutput(true, false, false);
    slice->addChild(support, nullptr, false, false);
}

void entitySliceGroup::buildSupports(double endZ, double step) {
    const double distance = params.supportDistance / 1000.0;
    const double enlarge = params.supportEnlarge / 1000.0;
    std::vector<entitySlice *> slices;
    for (entityBase *c : children)
        if (c->type == ENTITY_TYPE_SLICE) slices.push_back(static_cast<entitySlice *>(c));

    if (params.sliceFlags & SLICE_FLAG_ENCLOSE) {
        if (!supportUnion) return;
        // The union grows by both values and each result is shrunk by distance again. With
        // distance 0.2 and enlarge 1.0 it grows by 1.2; after shrinking, the outer edge lies 1.0
        // outside the union and a gap of 0.2 is left around the layer's outline.
        if ((distance != 0.0 || enlarge != 0.0) &&
            drvx_clip_outline(supportUnion, DRVX_OUTLINE_MITER, distance + enlarge) == RUVO_OK)
            drvx_clip_set_solution(supportUnion);
        int done = int(params.sliceCount);
        for (entitySlice *slice : slices) {
            if (activeProgress) activeProgress->update(++done, "Creating support structures");
            uint32_t n = 0;
            drvx_point *pts = nullptr;
            // A layer with an outline gets the shell minus that outline; a layer without one gets
            // the whole shell.
            if (slice->geometry && slice->pointCount) {
                if (drvx_clip_bool(supportUnion, slice->geometry, slice->pointCount, DRVX_CLIP_DIFFERENCE | DRVX_CLIP_2D) !=
                    RUVO_OK)
                    continue;
                pts = drvx_clip_get_result(supportUnion, &n);
            } else {
                pts = drvx_clip_get_subject(supportUnion, &n);
            }
            if (!pts || !n) continue;
            pts = shrunk(pts, &n, distance);
            setZ(pts, n, slice->z);
            addSupportElement(slice, pts, n);
        }
        return;
    }

    clipHandle uni;
    std::vector<drvx_point> lastSupport;
    double runZ = endZ;
    int done = int(params.sliceCount);
    // The height falls by one step per layer, on the continue paths too, because the step sits in
    // the loop header. Only layers without an outline take their height from it.
    for (auto it = slices.rbegin(); it != slices.rend(); ++it, runZ -= step) {
        entitySlice *slice = *it;
        if (activeProgress) activeProgress->update(++done, "Creating support structures");
        // Without an outline of its own a layer repeats the support last built above it or, before
        // there is one, the outline gathered so far. Above the first layer with an outline neither
        // exists, so pts stays null and nothing is added.
        if (!slice->geometry || !slice->pointCount) {
            drvx_point *pts = nullptr;
            uint32_t n = 0;
            if (!lastSupport.empty()) {
                pts = copyOf(lastSupport);
                n = static_cast<uint32_t>(lastSupport.size());
            } else if (uni.h) {
                pts = drvx_clip_get_subject(uni.h, &n);
            }
            setZ(pts, n, runZ);
            addSupportElement(slice, pts, n);
            continue;
        }
        // The topmost layer with an outline has nothing above it to hold up: it only starts the
        // union and gets no support.
        if (!uni.h) {
            uni.reset(drvx_clip_create(slice->geometry, slice->pointCount, DRVX_CLIP_2D));
            continue;
        }
        if (drvx_clip_bool(uni.h, slice->geometry, slice->pointCount, DRVX_CLIP_UNION | DRVX_CLIP_2D) != RUVO_OK)
            continue;
        uint32_t n = 0;
        drvx_point *united = drvx_clip_get_result(uni.h, &n);
        if (!united) continue;
        clipHandle work;
        // The simplified outline also replaces the union itself, so the layers below build on it
        // and not just this layer's support.
        if (params.reduction || params.closeDistance) {
            if (params.reduction) {
                const double r = params.reduction / 100000.0;
                united = drvx_geom_reduce_by_angle_2d(united, &n, r);
                united = drvx_geom_reduce_2d(united, &n, r);
                united = drvx_geom_smoothen_2d(united, n, r, nullptr);
            }
            if (params.closeDistance && n) {
                int err = RUVO_OK;
                uint32_t closed = 0;
                drvx_point *c =
                    drvx_geom_close_polygons_2d(united, n, &closed, params.closeDistance / 1000000.0, &err, true);
                if (c) {
                    united = c;
                    n = closed;
                }
            }
            // When simplifying leaves nothing, the plain union is kept for the layers below and
            // this layer goes without support.
            if (!united || !n) {
                drvx_geom_release(united);
                drvx_clip_set_solution(uni.h);
                continue;
            }
            uni.reset(drvx_clip_create(united, n, DRVX_CLIP_2D));
            work.reset(drvx_clip_create(united, n, DRVX_CLIP_2D));
        } else {
            // Work is a second handle because it is enlarged and has the layer cut out of it.
            // Doing that to the union would carry this layer's enlargement and hole into each
            // layer below.
            drvx_clip_set_solution(uni.h);
            work.reset(drvx_clip_create(united, n, DRVX_CLIP_2D));
        }
        drvx_geom_release(united);
        if (!work.h || !uni.h) break;
        if ((distance != 0.0 || enlarge != 0.0) &&
            drvx_clip_outline(work.h, DRVX_OUTLINE_MITER, distance + enlarge) == RUVO_OK)
            drvx_clip_set_solution(work.h);
        if (drvx_clip_bool(work.h, slice->geometry, slice->pointCount, DRVX_CLIP_DIFFERENCE | DRVX_CLIP_2D) != RUVO_OK)
            continue;
        uint32_t m = 0;
        drvx_point *support = drvx_clip_get_result(work.h, &m);
        if (!support || !m) {
            drvx_geom_release(support);
            continue;
        }
        support = shrunk(support, &m, distance);
        setZ(support, m, slice->geometry[0].z);
        // The copy has to be taken before addSupportElement, which takes over the array.
        lastSupport.assign(support, support + m);
        // Ties the running height to a real layer again: after a layer at 5.0 with a step of 0.1,
        // an empty layer below it is placed at 4.9.
        runZ = slice->z;
        addSupportElement(slice, support, m);
    }
}
