// Line styles of the hatch lines (subdivided, dashed, dotted) and the cut
// of the whole hatch into tiles over the working area.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_line_pattern.h"
#include "hatch_internal.h"

namespace {

// More points than this (2 GiB of geometry) are not attempted.
constexpr uint64_t kMaxStyledPoints = uint64_t(1) << 26;
// Tiles beyond this count are refused rather than cut one by one.
constexpr double kMaxTiles = 10000;

// Walks the segments of n points as the own styles see them: a segment
// starts at the current point (or the one after it when the current point
// ends a stroke) and ends at the next, which becomes current.
template <typename F>
void forEachSegment(const drvx_point *t, uint32_t n, F fn) {
    uint32_t cur = 0;
    for (;;) {
        const uint32_t s = (t[cur].flags & DRVX_POINT_LAST) ? cur + 1 : cur;
        if (uint64_t(s) + 1 >= n) return;
        fn(t[s], t[s + 1]);
        cur = s + 1;
        if (cur + 1 >= n) return;
    }
}

int ownStyle(hatchGeometry &out, uint32_t from, const hatchParameters &p) {
    const drvx_point *t = out.points() + from;
    const uint32_t n = out.count() - from;
    const double L = p.lineDistance / 1000.0, c = p.lineOffset / 1000.0;
    uint64_t total = from;
    forEachSegment(t, n, [&](const drvx_point &a, const drvx_point &b) {
        int32_t k = drvx_line_get_dot_num(&a, &b, L, 0);
        total += uint64_t(k > 0 ? k : 0) + 1;
    });
    if (total > kMaxStyledPoints) return RUVO_ERROR_NO_MEMORY;
    drvx_point *r = total ? drvx_geom_realloc(nullptr, uint32_t(total)) : nullptr;
    if (total && !r) return RUVO_ERROR_NO_MEMORY;
    if (from) std::memcpy(r, out.points(), sizeof(drvx_point) * from);
    uint32_t w = from;
    double e = 0;
    int64_t counter = 0;
    int toggle = 0;
    forEachSegment(t, n, [&](const drvx_point &a, const drvx_point &b) {
        int32_t k = drvx_line_get_dot_num(&a, &b, L, 0);
        if (p.lineStyle == LINE_STYLE_DASHED_SIMPLE) counter = 0;
        if (p.lineStyle == LINE_STYLE_DASHED_INTERLEAVED) {
            counter = toggle;
            toggle ^= 1;
        }
        const bool dashed = p.lineStyle != LINE_STYLE_CONNECTED;
        for (int32_t i = 0; i < k; ++i) {
            drvx_point dot;
            drvx_line_get_dot(&a, &b, L, i, &dot, e);
            dot.flags = (dashed && (counter & 1)) ? DRVX_POINT_LAST : 0;
            r[w++] = dot;
            ++counter;
        }
        r[w] = b;
        r[w++].flags |= DRVX_POINT_LAST;
        e += c;
        if (e > L) e -= L;
    });
    out.replace(r, w);
    return RUVO_OK;
}

int patternStyle(hatchGeometry &out, uint32_t from, const hatchParameters &p, const drvx_dot_shape *shape) {
    const uint32_t n = out.count() - from;
    drvx_point *tail = drvx_geom_append(nullptr, 0, out.points() + from, n, 0, 0, 0);
    if (!tail) return RUVO_ERROR_NO_MEMORY;
    int mode = DRVX_PATTERN_DOTS;
    if (p.lineStyle == LINE_STYLE_DOTTED_CUSTOM) mode = DRVX_PATTERN_SHAPES;
    if (p.lineStyle == LINE_STYLE_DOTTED_PAIRS) mode = DRVX_PATTERN_DOT_PAIRS;
    if (p.lineStyle == LINE_STYLE_DOTTED_PAIRS_CUSTOM) mode = DRVX_PATTERN_SHAPE_PAIRS;
    if (p.options & HATCH_OPTION_ALIGN_DOTS) {
        if (p.hatchAngle == 0 || p.hatchAngle == 180000) mode |= DRVX_PATTERN_ALIGN_Y;
        if (p.hatchAngle == 90000 || p.hatchAngle == 270000) mode |= DRVX_PATTERN_ALIGN_X;
    }
    uint32_t count = n;
    drvx_point *r = drvx_line_to_pattern2(tail, &count, p.lineDistance / 1000.0, p.lineOffset / 1000.0, mode, shape);
    if (!r && count != 0) {
        // Out of memory: the element is left without points.
        drvx_geom_release(tail);
        out.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
    if (from == 0) {
        out.replace(r, r ? count : 0);
        return RUVO_OK;
    }
    out.truncate(from);
    bool ok = out.append(r, r ? count : 0);
    drvx_geom_release(r);
    return ok ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

int32_t readI32(const void *base, size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(base) + offset, 4);
    return v;
}

struct polylineSpan {
    uint32_t first, last;  // inclusive
    double minX, maxX, minY, maxY;
};

}  // namespace

int applyLineStyle(void *hatchObj, const hatchParameters &p, uint32_t from) {
    entityPluginRecord *rec = pluginRecordOf(hatchObj);
    if (!rec) return RUVO_ERROR_INVALID_INPUT;
    hatchGeometry out(rec);
    if (from > out.count()) from = out.count();
    if (out.count() - from < 2) {
        // Fewer than two points make no stroke: they go.
        out.truncate(from);
        if (out.count() == 0) out.clear();
        return RUVO_OK;
    }
    try {
        if (p.lineStyle >= LINE_STYLE_DOTTED) return patternStyle(out, from, p, rec->dotSettings);
        return ownStyle(out, from, p);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

int splitToTiles(void *hatchObj, const hatchParameters &p) {
    entityPluginRecord *rec = pluginRecordOf(hatchObj);
    if (!rec || !rec->geometry || rec->pointCount == 0) return RUVO_ERROR_UNDEFINED;
    if (!rec->project) return RUVO_ERROR_INVALID_INPUT;
    hatchGeometry out(rec);
    const drvx_point *g = out.points();
    const uint32_t n = out.count();

    const void *settings = rec->project;  // the project settings open the project block
    const double x0 = readI32(settings, PROJECT_SETTINGS_FIELD_OFFSET_X) / 1000.0;
    const double y0 = readI32(settings, PROJECT_SETTINGS_FIELD_OFFSET_Y) / 1000.0;
    const double z0 = readI32(settings, PROJECT_SETTINGS_FIELD_OFFSET_Z) / 1000.0;
    const double width = readI32(settings, PROJECT_SETTINGS_FIELD_SIZE_X);
    const double height = readI32(settings, PROJECT_SETTINGS_FIELD_SIZE_Y);
    // The panel's range; a loaded record may hold a size of 0.
    const int32_t size = p.tileSize < 1000 ? 1000 : (p.tileSize > 1000000 ? 1000000 : p.tileSize);
    const int32_t overlap = p.tileOverlap < -10000 ? -10000 : (p.tileOverlap > 10000 ? 10000 : p.tileOverlap);
    const double T = size / 1000.0, O = overlap / 1000.0;
    const double colsD = width > 0 ? std::ceil(width / size) : 0, rowsD = height > 0 ? std::ceil(height / size) : 0;
    if (colsD * rowsD > kMaxTiles) return RUVO_ERROR_INVALID_INPUT;
    const uint32_t cols = uint32_t(colsD), rows = uint32_t(rowsD);

    if (p.tileSkip == 0) {
        out.clear();
        return RUVO_OK;
    }
    try {
        std::vector<polylineSpan> spans;
        for (uint32_t i = 0; i < n;) {
            polylineSpan s{i, i, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            uint32_t j = i;
            for (;; ++j) {
                s.minX = std::fmin(s.minX, g[j].x);
                s.maxX = std::fmax(s.maxX, g[j].x);
                s.minY = std::fmin(s.minY, g[j].y);
                s.maxY = std::fmax(s.maxY, g[j].y);
                if ((g[j].flags & DRVX_POINT_LAST) || j + 1 == n) break;
            }
            s.last = j;
            spans.push_back(s);
            i = j + 1;
        }

        // The part of the hatch in every tile, row by row; the polylines a
        // tile could hold are found through the rows they reach.
        std::vector<std::vector<drvx_point>> parts(size_t(rows) * cols);
        std::vector<uint32_t> rowSpans, tileSpans;
        std::vector<drvx_point> gather;
        for (uint32_t r = 0; r < rows; ++r) {
            const double top = y0 - r * T, bottom = top - (T + O);
            rowSpans.clear();
            for (uint32_t k = 0; k < spans.size(); ++k)
                if (spans[k].maxY >= bottom && spans[k].minY <= top) rowSpans.push_back(k);
            for (uint32_t c = 0; c < cols; ++c) {
                const drvx_rect rect{x0 + c * T, top, z0, x0 + c * T + T + O, bottom, (z0 * 1000 + height) / 1000};
                gather.clear();
                for (uint32_t k : rowSpans)
                    if (spans[k].maxX >= rect.left && spans[k].minX <= rect.right)
                        gather.insert(gather.end(), g + spans[k].first, g + spans[k].last + 1);
                if (gather.empty()) continue;
                gather.back().flags |= DRVX_POINT_LAST;
                uint32_t pc = 0;
                drvx_point *part =
                    drvx_geom_get_inner_part(gather.data(), uint32_t(gather.size()), &rect, &pc, 0, 0, 0);
                if (part) parts[size_t(r) * cols + c].assign(part, part + pc);
                drvx_geom_release(part);
            }
        }

        // Skip-and-drop order: with no drop every pass takes every skip-th
        // tile from a later start, so each tile comes once; with a drop only
        // one pass runs and the other tiles are left out.
        std::vector<size_t> order;
        const int passes = p.tileDrop == 0 ? p.tileSkip : 1;
        for (int pass = 0; pass < passes; ++pass) {
            int j = p.tileDrop == 0 ? pass : pass + p.tileDrop - 1;
            for (size_t t = 0; t < parts.size(); ++t)
                if (++j == p.tileSkip) {
                    order.push_back(t);
                    j = 0;
                }
        }
        uint64_t total = 0;
        for (size_t t : order) total += parts[t].size();
        if (total > UINT32_MAX) return RUVO_ERROR_NO_MEMORY;
        drvx_point *res = total ? drvx_geom_realloc(nullptr, uint32_t(total)) : nullptr;
        if (total && !res) return RUVO_ERROR_NO_MEMORY;
        uint32_t w = 0;
        for (size_t t : order) {
            if (parts[t].empty()) continue;
            std::memcpy(res + w, parts[t].data(), sizeof(drvx_point) * parts[t].size());
            w += uint32_t(parts[t].size());
        }
        out.replace(res, w);
        return RUVO_OK;
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
}
