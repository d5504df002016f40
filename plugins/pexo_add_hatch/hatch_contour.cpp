// Outline offsets: the rings of the contour styles and the shrunk or grown
// outlines of the compensated hatches.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"
#include "hatch_internal.h"

uint32_t contourGroupEnd(const drvx_point *pts, uint32_t count, uint32_t from) {
    // Thirty-two points' flags tested at once, walked by pointer: most
    // groups are long, and an index turned into an address, its count and
    // its branch were a third of each round of eight.
    const drvx_point *p = pts + from, *const end = pts + count;
    for (; end - p >= 32; p += 32) {
        uint32_t any = 0;
#pragma GCC unroll 32
        for (int k = 0; k < 32; ++k) any |= p[k].flags;
        if (any & DRVX_POINT_GROUP_END) break;
    }
    for (; p < end; ++p)
        if (p->flags & DRVX_POINT_GROUP_END) return uint32_t(p - pts) + 1;
    return count;
}

contourSet measuredContourGroup(const drvx_point *pts, uint32_t count, uint32_t from) {
    contourSet set{pts + from, count - from};
    set.measured = true;
    for (uint32_t i = from; i < count; ++i) {
        set.extent.add(pts[i].x, pts[i].y);
        if (pts[i].flags & DRVX_POINT_GROUP_END) {
            set.count = i + 1 - from;
            break;
        }
    }
    return set;
}

drvx_clip2 *offsetEngine::handleFor(const drvx_point *p, uint32_t n) {
    if (handle && p == pts && n == count) return handle;
    release();
    handle = drvx_clip2_create(p, n);
    if (handle) pts = p, count = n;
    return handle;
}

drvx_clip2 *offsetEngine::handleForGroup(const drvx_point *p, uint32_t n, uint32_t *taken) {
    release();
    handle = drvx_clip2_create_group(p, n, taken);
    if (handle) pts = p, count = *taken;
    return handle;
}

void offsetEngine::release() {
    drvx_clip2_release(handle);
    handle = nullptr;
    pts = nullptr;
    count = 0;
}

drvx_point *offsetContour(const drvx_point *pts, uint32_t count, uint32_t *outCount, double distance, int style,
                          offsetStatus *status, bool anyOrder, offsetEngine *engine, pointExtent *extent,
                          bool *measured) {
    *outCount = 0;
    *status = OFFSET_EMPTY;
    if (measured) *measured = false;
    if (!pts || count < 4) return nullptr;
    // Only whether there is one polyline matters: the count stops at two.
    // Thirty-two flags are looked at together while none ends a polyline
    // (the first outline alone has thousands of points).
    uint32_t ends = 0;
    for (uint32_t i = 0; i < count && ends < 2;) {
        if (count - i >= 32) {
            uint32_t any = 0;
#pragma GCC unroll 32
            for (int k = 0; k < 32; ++k) any |= pts[i + k].flags;
            if (!(any & DRVX_POINT_LAST)) {
                i += 32;
                continue;
            }
        }
        if (pts[i++].flags & DRVX_POINT_LAST) ++ends;
    }
    const drvx_point &a = pts[0], &b = pts[count - 1];
    if (ends == 1 && (a.x != b.x || a.y != b.y || a.z != b.z)) return nullptr;  // an open polyline

    const int join = style == HATCH_STYLE_OUTER_ROUNDED ? DRVX_OUTLINE_ROUND : DRVX_OUTLINE_MITER;
    const double signedDistance = style == HATCH_STYLE_INNER_LINES ? -distance : distance;

    int err = RUVO_ERROR_NO_MORE_DATA;
    drvx_clip2 *h = engine ? engine->handleFor(pts, count) : drvx_clip2_create(pts, count);
    if (h) {
        drvx_point *r = nullptr;
        uint32_t n = 0;
        if (drvx_clip2_clear_results(h) == RUVO_OK && drvx_clip2_outline(h, join, signedDistance) == RUVO_OK)
            r = anyOrder ? drvx_clip2_get_rings(h, &n, &err) : drvx_clip2_get_result(h, &n, &err);
        else
            err = RUVO_ERROR_NO_MEMORY;
        // The engine's extremes are those of the points it wrote (all
        // finite): what a walk over them would find.
        pointExtent e;
        if (r && err == RUVO_OK && extent && measured &&
            drvx_clip2_get_extent(h, &e.left, &e.bottom, &e.right, &e.top) == RUVO_OK) {
            *extent = e;
            *measured = true;
        }
        if (engine)
            drvx_clip2_clear_results(h);  // the handle keeps no result between distances
        else
            drvx_clip2_release(h);
        if (r && err == RUVO_OK) {
            *outCount = n;
            *status = OFFSET_DONE;
            return r;
        }
        drvx_geom_release(r);
    }

    // The other engine, on whole micrometres.
    if (drvx_clip *h = drvx_clip_create(pts, count, 0)) {
        uint32_t n = 0;
        drvx_point *r = nullptr;
        if (drvx_clip_outline(h, join, signedDistance) == RUVO_OK) r = drvx_clip_get_result(h, &n);
        drvx_clip_release(h);
        if (r && n > 0) {
            *outCount = n;
            *status = OFFSET_DONE;
            return r;
        }
        drvx_geom_release(r);
    }
    // Only a failure of both engines for lack of memory is one; an outline
    // that shrinks away is simply empty.
    if (err == RUVO_ERROR_NO_MEMORY) *status = OFFSET_NO_MEMORY;
    return nullptr;
}

offsetCache::~offsetCache() { clear(); }

namespace {

// Offsets of fewer points are kept as they are: what packing saves on
// them is little memory, and unpacking them at every use took a tenth of
// the time of hatches of a few rings repeated at several angles.
constexpr uint32_t kPackFrom = 1 << 16;

}  // namespace

namespace {

void putVarint(std::vector<uint8_t> &out, int64_t v) {
    uint64_t u = (uint64_t(v) << 1) ^ uint64_t(v >> 63);  // small magnitudes, small numbers
    while (u >= 0x80) {
        out.push_back(uint8_t(u | 0x80));
        u >>= 7;
    }
    out.push_back(uint8_t(u));
}

int64_t getVarint(const uint8_t *&p) {
    uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        u |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return int64_t(u >> 1) ^ -int64_t(u & 1);
}

// Packs the points into e when they lie on the 1/10000 mm grid, share one z
// and carry no flag but DRVX_POINT_LAST; false (e untouched) otherwise.
bool pack(const drvx_point *pts, uint32_t n, offsetCache::Entry &e) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ends;
    bytes.reserve(4 * size_t(n));
    const double z = n ? pts[0].z : 0;
    int64_t prev[2] = {0, 0};
    for (uint32_t i = 0; i < n; ++i) {
        const drvx_point &p = pts[i];
        if (p.z != z || (p.flags & ~uint32_t(DRVX_POINT_LAST)) != 0) return false;
        const double v[2] = {p.x, p.y};
        for (int k = 0; k < 2; ++k) {
            const double u = std::round(v[k] * 10000.0);
            if (!(std::fabs(u) <= 2147483647.0) || u / 10000.0 != v[k]) return false;
            putVarint(bytes, int64_t(u) - prev[k]);
            prev[k] = int64_t(u);
        }
        if (p.flags & DRVX_POINT_LAST) ends.push_back(i);
    }
    bytes.shrink_to_fit();
    e.packed.swap(bytes);
    e.ends.swap(ends);
    e.z = z;
    return true;
}

}  // namespace

void offsetCache::Entry::copyTo(drvx_point *dst) const {
    if (offset) {
        std::memcpy(dst, offset, sizeof(drvx_point) * count);
        return;
    }
    const uint8_t *p = packed.data();
    int64_t x = 0, y = 0;
    size_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        x += getVarint(p);
        y += getVarint(p);
        const bool last = end < ends.size() && ends[end] == i;
        if (last) ++end;
        dst[i] = {double(x) / 10000.0, double(y) / 10000.0, z, last ? uint32_t(DRVX_POINT_LAST) : 0u};
    }
}

const offsetCache::Entry *offsetCache::entry(const drvx_point *pts, uint32_t count, double distance, int style,
                                             offsetStatus *status, bool anyOrder, bool compact,
                                             offsetEngine *engine) {
    return make(pts, count, distance, style, status, anyOrder, compact, engine);
}

offsetCache::Entry *offsetCache::make(const drvx_point *pts, uint32_t count, double distance, int style,
                                      offsetStatus *status, bool anyOrder, bool compact, offsetEngine *engine) {
    const Key key{pts, count, distance, style};
    auto it = entries.find(key);
    if (it == entries.end()) {
        uint32_t n = 0;
        pointExtent extent;
        bool measured = false;
        // The group's handle serves every distance asked for with an
        // engine; one offset alone lets it go at once.
        const bool fromGroup = groupEngine.holds(pts, count);
        drvx_point *offset = offsetContour(pts, count, &n, distance, style, status, anyOrder,
                                           fromGroup ? &groupEngine : engine, &extent, &measured);
        if (fromGroup && !engine) groupEngine.release();
        if (*status == OFFSET_NO_MEMORY) return nullptr;
        try {
            Entry e;
            e.count = n;
            e.measured = measured;
            e.extent = extent;
            if (compact && offset && n >= kPackFrom && pack(offset, n, e)) {
                drvx_geom_release(offset);
                offset = nullptr;
            } else {
                e.offset = offset;
            }
            it = entries.emplace(key, std::move(e)).first;
        } catch (const std::bad_alloc &) {
            drvx_geom_release(offset);
            *status = OFFSET_NO_MEMORY;
            return nullptr;
        }
    }
    *status = it->second.empty() ? OFFSET_EMPTY : OFFSET_DONE;
    return &it->second;
}

contourSet offsetCache::getMeasured(const drvx_point *pts, uint32_t count, double distance, int style,
                                    offsetStatus *status, bool anyOrder) {
    Entry *e = make(pts, count, distance, style, status, anyOrder, false, nullptr);
    if (!e || !e->offset) return {};
    if (!e->measured) {
        e->extent.addAll(e->offset, e->count);
        e->measured = true;
    }
    contourSet set{e->offset, e->count};
    set.measured = true;
    set.extent = e->extent;
    set.blocks = &e->blocks;
    return set;
}

void offsetCache::forget(const drvx_point *pts, uint32_t count, double distance, int style) {
    auto it = entries.find(Key{pts, count, distance, style});
    if (it == entries.end()) return;
    drvx_geom_release(it->second.offset);
    entries.erase(it);
}

void offsetCache::clear() {
    for (auto &e : entries) drvx_geom_release(e.second.offset);
    entries.clear();
    groupEnds.clear();
    groupEngine.release();
}

uint32_t offsetCache::groupEnd(const drvx_point *pts, uint32_t count, uint32_t from) {
    const GroupKey key{pts, count, from};
    auto it = groupEnds.find(key);
    if (it != groupEnds.end()) return it->second;
    uint32_t taken = 0;
    const uint32_t end = groupEngine.handleForGroup(pts + from, count - from, &taken)
                             ? from + taken
                             : contourGroupEnd(pts, count, from);
    try {
        groupEnds.emplace(key, end);
    } catch (const std::bad_alloc &) {
        // Not kept: the next pass walks the group again.
    }
    return end;
}

namespace {

// Spot size (1/10000 mm) and flags of pen index of a pen list, 0 when the
// host has no such pen.
void penSpot(const hatchContext &ctx, projectData *project, int list, int index, int32_t *spot, uint32_t *flags) {
    *spot = 0;
    *flags = 0;
    if (!ctx.services || !ctx.services->getPen || !project) return;
    const void *pen = ctx.services->getPen(project, list, index);
    if (!pen) return;
    std::memcpy(spot, static_cast<const uint8_t *>(pen) + PEN_RECORD_SPOT_SIZE, 4);
    std::memcpy(flags, static_cast<const uint8_t *>(pen) + PEN_RECORD_FLAGS, 4);
}

// The compensation distance in mm; positive shrinks the outline.
double compensationDistance(const hatchContext &ctx, const entityPluginRecord *parent, const entityPluginRecord *hatch,
                            const hatchParameters &p) {
    if (p.options & HATCH_OPTION_PEN_SPOTSIZE) {
        int list = hatch->record.headFlags & ENTITY_HEAD_MASK;
        if (list > 8) list = 0;
        int32_t hatchSpot, parentSpot;
        uint32_t hatchFlags, parentFlags;
        penSpot(ctx, hatch->project, list, hatch->record.pens[0], &hatchSpot, &hatchFlags);
        penSpot(ctx, hatch->project, list, parent->record.pens[0], &parentSpot, &parentFlags);
        if (hatchFlags & PEN_FLAG_SPOT_INSIDE) return (parentSpot + 0.5 * hatchSpot) / 10000.0;
        if (hatchFlags & PEN_FLAG_SPOT_OUTSIDE) return hatchSpot / 20000.0;
        return (double(parentSpot) + hatchSpot) / 20000.0;
    }
    if (p.options & HATCH_OPTION_CUSTOM) return p.compensation / 1000.0;
    return p.borderDistance / 1000.0;
}

}  // namespace

int hatchCompensated(const hatchContext &ctx, const entityPluginRecord *parent, const entityPluginRecord *hatch,
                     hatchGeometry &out, const hatchParameters &p, uint32_t first, uint32_t count, int64_t angle,
                     bool fromGeometry) {
    const double d = compensationDistance(ctx, parent, hatch, p);
    const drvx_point *pts = (fromGeometry ? parent->geometry : parent->output) + first;
    const int style =
        (d < 0 || (p.options & HATCH_OPTION_BOUNDING_BOX)) ? HATCH_STYLE_OUTER_STRAIGHT : HATCH_STYLE_INNER_LINES;
    uint32_t n = 0;
    offsetStatus status;
    drvx_point *offset = nullptr;
    contourSet a;
    // The scan lines find the same crossings whatever the order of the
    // rings and their start points.
    if (ctx.offsets) {
        a = ctx.offsets->getMeasured(pts, count, std::fabs(d), style, &status, true);
    } else {
        offset = offsetContour(pts, count, &n, std::fabs(d), style, &status, true);
        a = {offset, n};
    }
    // A group that shrinks away (or is no closed outline) has nothing to
    // hatch; only a lack of memory ends the hatch.
    if (!a.pts) return status == OFFSET_NO_MEMORY ? RUVO_ERROR_NO_MEMORY : RUVO_OK;
    contourSet b;
    if (p.options & HATCH_OPTION_AT_BORDER) b = {pts, count};
    const bool invert = (p.options & HATCH_OPTION_INVERT) != 0;
    const int result = stepsInY(angle) ? hatchScanlinesStepY(ctx, p, out, a, angle, parent, std::fabs(d), b, invert)
                                       : hatchScanlinesStepX(ctx, p, out, a, angle, parent, std::fabs(d), b, invert);
    drvx_geom_release(offset);
    return result;
}
