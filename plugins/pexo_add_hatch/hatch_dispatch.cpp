// The hatch of one element: which outline is hatched by which generator,
// the order of interleaved lines, repeated and crossing passes, and the
// linked shadow element.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "hatch_internal.h"

namespace {

// Nested groups are walked this deep at most.
constexpr int kMaxGroupDepth = 64;
// The panel's upper bounds; a loaded record may hold anything.
constexpr int32_t kMaxRings = 1000;

bool isContourStyle(int32_t style) {
    return style == HATCH_STYLE_INNER_LINES || style == HATCH_STYLE_OUTER_STRAIGHT ||
           style == HATCH_STYLE_OUTER_ROUNDED;
}

// Reorders the lines (a point with DRVX_POINT_LINE_START up to the next with
// DRVX_POINT_LINE_END) from index from on as 0, N, 2N, ..., 1, N + 1, ...;
// points outside such spans are dropped. 1 or 11.
int interleaveLines(hatchGeometry &out, uint32_t from, int32_t interleave) {
    const drvx_point *g = out.points();
    const uint32_t count = out.count();
    if (!g || from >= count || interleave <= 1) return RUVO_OK;
    try {
        std::vector<uint32_t> starts, ends;
        uint32_t e = from;
        for (uint32_t i = from; i < count; ++i) {
            if (!(g[i].flags & DRVX_POINT_LINE_START)) continue;
            if (e < i) e = i;
            while (e < count && !(g[e].flags & DRVX_POINT_LINE_END)) ++e;
            if (e == count) break;  // no line end: no further line
            starts.push_back(i);
            ends.push_back(e);
        }
        uint64_t total = from;
        for (size_t k = 0; k < starts.size(); ++k) total += ends[k] - starts[k] + 1;
        if (total > UINT32_MAX) return RUVO_ERROR_NO_MEMORY;
        drvx_point *r = total ? drvx_geom_realloc(nullptr, uint32_t(total)) : nullptr;
        if (total && !r) return RUVO_ERROR_NO_MEMORY;
        uint32_t n = 0;
        if (from) std::memcpy(r, g, sizeof(drvx_point) * from);
        n = from;
        const size_t lines = starts.size(), step = size_t(interleave);
        for (size_t phase = 0; phase < step && phase < lines; ++phase)
            for (size_t k = phase; k < lines; k += step) {
                const uint32_t len = ends[k] - starts[k] + 1;
                std::memcpy(r + n, g + starts[k], sizeof(drvx_point) * len);
                n += len;
            }
        out.replace(r, n);
        return RUVO_OK;
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

void markLast(hatchGeometry &out, uint32_t flag) {
    if (out.count() > 0) out.points()[out.count() - 1].flags |= flag;
}

int hatchContours(const hatchContext &ctx, hatchGeometry &out, const drvx_point *src, uint32_t n,
                  const hatchParameters &p) {
    const int32_t rings = p.lineCount > kMaxRings ? kMaxRings : p.lineCount;
    for (uint32_t g = 0; g < n;) {
        const uint32_t ge = ctx.offsets ? ctx.offsets->groupEnd(src, n, g) : contourGroupEnd(src, n, g);
        const uint32_t groupStart = out.count();
        const bool propagate = (src[g].flags & DRVX_POINT_PROPAGATE) != 0;
        offsetEngine engine;  // the group's, for its distances
        for (int32_t j = 1; j <= rings; ++j) {
            uint32_t rn = 0;
            offsetStatus status;
            const double distance = j * (p.hatchDistance / 1000.0);
            // Kept rings are packed (many rings of one hatch would otherwise
            // add a good part of its own memory) and written straight into
            // the hatch.
            drvx_point *own = nullptr;
            const offsetCache::Entry *kept = nullptr;
            if (ctx.offsets) {
                kept = ctx.offsets->entry(src + g, ge - g, distance, int(p.hatchStyle), &status, false, true, &engine);
                rn = kept ? kept->count : 0;
            } else {
                own = offsetContour(src + g, ge - g, &rn, distance, int(p.hatchStyle), &status, false, &engine);
            }
            if (status != OFFSET_DONE) {
                if (status == OFFSET_NO_MEMORY) return RUVO_ERROR_NO_MEMORY;
                break;  // the rings have run out
            }
            // Inside to outside: each ring goes in front of this outline's
            // rings so far, so the innermost comes first.
            const bool insideOut = (p.extras & HATCH_EXTRA_INSIDE_OUT) != 0;
            const uint32_t at = insideOut ? groupStart : out.count();
            drvx_point *dst = out.openGap(at, rn);
            if (dst) {
                if (kept)
                    kept->copyTo(dst);
                else
                    std::memcpy(dst, own, sizeof(drvx_point) * rn);
            }
            drvx_geom_release(own);
            // Rings used for the last time go as they are used, so that they
            // do not add to the memory of the finished hatch.
            if (ctx.offsets && ctx.lastUse) ctx.offsets->forget(src + g, ge - g, distance, int(p.hatchStyle));
            if (!dst && rn > 0) return RUVO_ERROR_NO_MEMORY;
            if (propagate && dst)
                for (uint32_t k = 0; k < rn; ++k) dst[k].flags |= DRVX_POINT_PROPAGATE;
        }
        markLast(out, DRVX_POINT_GROUP_END);
        g = ge;
    }
    return RUVO_OK;
}

int hatchScanGroups(const hatchContext &ctx, const entityPluginRecord *parent, entityPluginRecord *hatch,
                    void *hatchObj, hatchGeometry &out, const drvx_point *src, uint32_t n, const hatchParameters &p,
                    int64_t angle, bool gathered) {
    const bool invert = (p.options & HATCH_OPTION_INVERT) != 0;
    for (uint32_t g = 0; g < n;) {
        // A plain group's end (and the extent its lines' box needs) is
        // found by the walks that hatch it.
        const uint32_t remembered = out.count();
        uint32_t ge;
        int r;
        if (p.options & HATCH_OPTION_BOUNDING_BOX) {
            ge = n;
            r = stepsInY(angle) ? hatchScanlinesStepY(ctx, p, out, {src + g, n - g}, angle, parent, 0, {}, invert)
                                : hatchScanlinesStepX(ctx, p, out, {src + g, n - g}, angle, parent, 0, {}, invert);
        } else if (p.options & HATCH_OPTIONS_COMPENSATION) {
            ge = ctx.offsets ? ctx.offsets->groupEnd(src, n, g) : contourGroupEnd(src, n, g);
            r = hatchCompensated(ctx, parent, hatch, out, p, g, ge - g, angle, gathered);
        } else {
            uint32_t count = 0;
            r = hatchScanlineGroup(ctx, p, out, src + g, n - g, angle, parent, invert, &count);
            ge = g + count;
        }
        if (r != RUVO_OK) return r;
        markLast(out, DRVX_POINT_GROUP_END);
        if (hatch->type == ENTITY_TYPE_ADDITIONAL) {
            try {
                additionalFieldsOf(hatchObj)->blockStarts.push_back(out.count() != remembered ? int32_t(remembered)
                                                                                              : -1);
            } catch (const std::bad_alloc &) {
                return RUVO_ERROR_NO_MEMORY;
            }
        }
        g = ge;
    }
    return RUVO_OK;
}

int hatchElementAt(const hatchContext &ctx, void *parentObj, void *hatchObj, const hatchParameters &p, int64_t angle,
                   int depth) {
    entityPluginRecord *parent = pluginRecordOf(parentObj), *hatch = pluginRecordOf(hatchObj);
    if (!parent || !hatch) return RUVO_ERROR_INVALID_INPUT;
    const drvx_point *src;
    bool gathered = false;
    switch (parent->type) {
        case ENTITY_TYPE_PRIMARY:
        case ENTITY_TYPE_SLICE:
        case ENTITY_TYPE_SLICE_CLEANER:
            src = parent->output;
            break;
        case ENTITY_TYPE_GROUP:
        case ENTITY_TYPE_SLICE_GROUP:
            if (parent->record.flags & ENTITY_FLAG_CLUSTER) {
                src = parent->geometry;
                gathered = true;
                break;
            }
            if (depth >= kMaxGroupDepth || !ctx.services || !ctx.services->getChild) return RUVO_OK;
            for (int32_t i = 0;; ++i) {
                entityBase *child = ctx.services->getChild(static_cast<entityBase *>(parentObj), i);
                if (!child) break;
                // A child without an outline of its own has nothing to hatch;
                // its siblings are hatched all the same.
                const entityPluginRecord *c = pluginRecordOf(child);
                if ((c->type == ENTITY_TYPE_PRIMARY || c->type == ENTITY_TYPE_SLICE ||
                     c->type == ENTITY_TYPE_SLICE_CLEANER) &&
                    (!c->output || c->pointCount == 0))
                    continue;
                int r = hatchElementAt(ctx, child, hatchObj, p, angle, depth + 1);
                if (r != RUVO_OK) return r;
            }
            return RUVO_OK;
        default:
            return RUVO_OK;
    }
    const uint32_t n = parent->pointCount;
    if (!src || n == 0) return RUVO_ERROR_INVALID_INPUT;

    if (angle > 360000)
        angle = ((angle - 360001) % 360000) + 1;
    else if (angle < 0)
        angle = 359999 - ((-angle - 1) % 360000);

    hatchGeometry out(hatch);
    // Interleave and line style act on the lines this call writes: the
    // lines of earlier calls (other children, the crossing pass, earlier
    // repeats) are already ordered and styled.
    const uint32_t callStart = out.count();
    int r = isContourStyle(p.hatchStyle)
                ? hatchContours(ctx, out, src, n, p)
                : hatchScanGroups(ctx, parent, hatch, hatchObj, out, src, n, p, angle, gathered);
    if (r != RUVO_OK) return r;
    if ((p.hatchStyle == HATCH_STYLE_LINES_FORWARD || p.hatchStyle == HATCH_STYLE_LINES_FORWARD_BACKWARD) &&
        p.interleave > 1) {
        r = interleaveLines(out, callStart, p.interleave);
        if (r != RUVO_OK) return r;
    }
    if (p.lineStyle >= LINE_STYLE_CONNECTED && p.lineStyle <= LINE_STYLE_DOTTED_PAIRS_CUSTOM)
        return applyLineStyle(hatchObj, p, callStart);
    return RUVO_OK;
}

}  // namespace

bool hatchGeometry::reserve(uint64_t needed) {
    if (needed > UINT32_MAX) return false;
    if (needed == 0 || (rec->geometry && needed <= capacity)) return true;
    // Half as much again as needed, so that a hatch of many short lines
    // grows in a few steps.
    const uint64_t ask = std::min<uint64_t>(needed + needed / 2, UINT32_MAX);
    drvx_point *p = drvx_geom_realloc_fast(rec->geometry, uint32_t(ask), &capacity);
    if (!p) {
        // The old array went with the failed growth.
        rec->geometry = nullptr;
        rec->pointCount = 0;
        capacity = 0;
        return false;
    }
    rec->geometry = p;
    return true;
}

drvx_point *hatchGeometry::openGap(uint32_t at, uint32_t n) {
    const uint32_t old = count();
    if (at > old) at = old;
    if (!reserve(uint64_t(old) + n)) return nullptr;
    if (n == 0) return rec->geometry ? rec->geometry + at : nullptr;
    std::memmove(rec->geometry + at + n, rec->geometry + at, sizeof(drvx_point) * (old - at));
    rec->pointCount = old + n;
    return rec->geometry + at;
}

bool hatchGeometry::append(const drvx_point *src, uint32_t n) { return insert(count(), src, n); }

bool hatchGeometry::insert(uint32_t at, const drvx_point *src, uint32_t n) {
    if (n == 0) return true;
    drvx_point *dst = openGap(at, n);
    if (!dst) return false;
    std::memcpy(dst, src, sizeof(drvx_point) * n);
    return true;
}

void hatchGeometry::truncate(uint32_t n) {
    if (n < count()) rec->pointCount = n;
}

void hatchGeometry::replace(drvx_point *arr, uint32_t n) {
    if (rec->geometry != arr) drvx_geom_release(rec->geometry);
    rec->geometry = n ? arr : nullptr;
    if (!n && arr) drvx_geom_release(arr);
    rec->pointCount = n;
    capacity = n;
}

void clearHatchElement(void *element) {
    entityPluginRecord *r = pluginRecordOf(element);
    if (!r) return;
    drvx_geom_release(r->geometry);
    r->geometry = nullptr;
    r->pointCount = 0;
    r->outputValid = 0;
    if (r->type == ENTITY_TYPE_ADDITIONAL) additionalFieldsOf(element)->blockStarts.clear();
}

int hatchElement(const hatchContext &ctx, void *parent, void *hatch, const hatchParameters &p, int64_t angle) {
    return hatchElementAt(ctx, parent, hatch, p, angle, 0);
}

int recalculateHatch(const hatchContext &baseCtx, void *hatchObj) {
    entityPluginRecord *hatch = pluginRecordOf(hatchObj);
    hatchInstanceData *inst = hatchInstanceOf(hatchObj);
    if (!hatch || !inst) return RUVO_ERROR_NOT_APPLICABLE;
    hatchParameters &p = inst->params;
    int result = RUVO_OK;
    // Only "Hide hatch from view" changed: the lines stay as they are, once.
    const bool keep = inst->keepGeometry != 0;
    inst->keepGeometry = 0;
    hatchContext ctx = baseCtx;
    offsetCache offsets;
    if (!keep) {
        clearHatchElement(hatchObj);
        void *parentObj = hatch->parent;
        const int32_t passes = p.angleOffset != 0 ? p.repeat : 0;
        // Further passes offset the same outlines again (contour rings do not
        // even depend on the angle): keep them.
        if (passes > 0 || p.crossAngle != -1) ctx.offsets = &offsets;
        const int64_t slice = hatch->record.sliceNumber;
        for (int32_t i = 0; i <= passes; ++i) {
            if (i == 1 && (p.extras & HATCH_EXTRA_HIDE_REPEATS) && hatch->geometry && hatch->pointCount > 0)
                hatch->geometry[hatch->pointCount - 1].flags |= DRVX_POINT_REPEAT_MARK;
            if (p.hatchAngle > 360000) p.hatchAngle %= 360000;
            if (p.hatchAngle < 0) {
                p.hatchAngle %= 360000;
                if (p.hatchAngle < 0) p.hatchAngle += 360000;
            }
            const int64_t offset = (slice + i) * int64_t(p.angleOffset);
            if (p.hatchDistance < 1) p.hatchDistance = 1000;
            ctx.lastUse = i == passes && p.crossAngle == -1;
            int r = hatchElement(ctx, parentObj, hatchObj, p, int64_t(p.hatchAngle) + offset);
            if (r != RUVO_OK) return r;
            if (p.crossAngle != -1) {
                ctx.lastUse = i == passes;
                r = hatchElement(ctx, parentObj, hatchObj, p, int64_t(p.crossAngle) + offset);
                if (r != RUVO_OK) return r;
            }
        }

        entityPluginRecord *parent = pluginRecordOf(parentObj);
        if (parent && (parent->record.flags & ENTITY_FLAG_LINKED_REFRESH) && parent->type == ENTITY_TYPE_PRIMARY &&
            parent->linkedElement && hatch->linkedElement) {
            void *shadowObj = hatch->linkedElement;
            clearHatchElement(shadowObj);
            // Another outline: what is kept so far is of no use to it.
            offsets.clear();
            ctx.offsets = passes > 0 ? &offsets : nullptr;
            for (int32_t i = 0; i <= passes; ++i) {
                ctx.lastUse = i == passes;
                int r = hatchElement(ctx, parent->linkedElement, shadowObj, p,
                                     (slice + i) * int64_t(p.angleOffset) + p.hatchAngle);
                if (r != RUVO_OK) return r;
            }
            pluginRecordOf(shadowObj)->record.pens[0] = pluginRecordOf(parent->linkedElement)->record.pens[0];
        }
    }

    if (ctx.intFlags == 0) {
        if (p.extras & HATCH_EXTRA_HIDE)
            hatch->record.flags |= ENTITY_FLAG_INVISIBLE;
        else
            hatch->record.flags &= ~uint32_t(ENTITY_FLAG_INVISIBLE);
    }
    if (p.extras & HATCH_EXTRA_TILES) {
        hatch->record.flags |= ENTITY_FLAG_TILED;
        // Kept lines were cut into tiles when they were made.
        return keep ? result : splitToTiles(hatchObj, p);
    }
    hatch->record.flags &= ~uint32_t(ENTITY_FLAG_TILED);
    return result;
}
