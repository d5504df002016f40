// Element geometry to vector blocks: the outline aligned by the spot size,
// tab gaps, the pen's start extension, the output matrix, the division of
// the geometry between several heads' fields, and the stroke-by-stroke
// block sequence.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "marking/commandBlocks.h"
#include "marking/dataProcessing.h"
#include "marking/deviceSettings.h"
#include "marking/markingServices.h"
#include "marking/penSwitch.h"
#include "model/debug_log.h"
#include "model/elements/entityBase.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"
#include "model/result_callback.h"

namespace {

constexpr uint32_t kPointPenOnly = 0x20;  // a stroke of one such point only sets the pen
constexpr uint32_t kPointTab = DRVX_POINT_TAB;
constexpr int kMaxBlockPoints = 0xFFFF;   // the count field of a vector block is 16 bits
constexpr int kOptimiseLimit = 25000;     // longer lists go out as they are

// A list holds several strokes back to back. This flag closes one, so the step from a flagged
// point to the next is a jump with the laser off.
bool endsStroke(const drvx_point &p) { return (p.flags & DRVX_POINT_LAST) != 0; }

double length3(const drvx_point &a, const drvx_point &b) {
    double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// a moved by distance along the direction from -> to (unchanged for a
// zero-length direction).
drvx_point along(const drvx_point &a, const drvx_point &from, const drvx_point &to, double distance) {
    // The length comes from the pair from/to, not from a, so a point can be pushed along a segment
    // it does not belong to. Swapping from and to reverses the push, which is how the callers
    // below lengthen a segment at either end.
    double len = length3(from, to);
    drvx_point p = a;
    if (len <= 0.0) return p;
    p.x += (to.x - from.x) / len * distance;
    p.y += (to.y - from.y) / len * distance;
    p.z += (to.z - from.z) / len * distance;
    return p;
}

// A new library array holding the vector's points; null without memory.
drvx_point *toArray(const std::vector<drvx_point> &points, int *newCount) {
    *newCount = int(points.size());
    // An empty vector also gives null, with *newCount at 0. After a failed allocation *newCount
    // still holds the size that was wanted, so test the pointer and not the count.
    if (points.empty()) return nullptr;
    drvx_point *out = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    if (out) std::memcpy(out, points.data(), points.size() * sizeof(drvx_point));
    return out;
}

// The output matrix as an affine map; identity when there is none.
struct outputMap {
    // Stays true when copyOutMtx delivers nothing. The zeros in e are then never used, because
    // apply copies the point straight through.
    bool identity = true;
    double e[12] = {};
    // The matrix is read once, at construction. A map therefore keeps one matrix for the whole run
    // it is used in, even if the output matrix changes meanwhile.
    outputMap() {
        drvx_matrix m;
        if (!copyOutMtx(&m)) return;
        static const double unit[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        std::memcpy(e, m.e, sizeof e);
        identity = std::memcmp(e, unit, sizeof e) == 0;
    }
    // The matrix has three rows of four, with the translation in e[3], e[7] and e[11]. The outputs
    // must not point into the input point, since x is written before y and z are computed from it.
    void apply(const drvx_point &in, double *x, double *y, double *z) const {
        if (identity) {
            *x = in.x;
            *y = in.y;
            *z = in.z;
            return;
        }
        *x = e[0] * in.x + e[1] * in.y + e[2] * in.z + e[3];
        *y = e[4] * in.x + e[5] * in.y + e[6] * in.z + e[7];
        *z = e[8] * in.x + e[9] * in.y + e[10] * in.z + e[11];
    }
    // The point mapped and then moved by the element's offset; its flags stay.
    drvx_point placed(const drvx_point &in, double x, double y, double z) const {
        // The order matters: the offset is added after the matrix, so it is neither rotated nor
        // scaled by it.
        drvx_point out = in;
        apply(in, &out.x, &out.y, &out.z);
        out.x += x;
        out.y += y;
        out.z += z;
        return out;
    }
};

// Writes point i as three consecutive big-endian 32-bit values in micrometres. The block must have
// been allocated for more than i points, as nothing is checked here. Negative coordinates keep
// their two's complement pattern through the cast.
void putPoint(uint8_t *data, int i, double x, double y, double z) {
    uint8_t *p = data + RUVO_CTRL_OFS_POINTS + size_t(i) * RUVO_CTRL_POINT_SIZE;
    ruvo_util_put_be32(p, uint32_t(toMicrometres(x)));
    ruvo_util_put_be32(p + 4, uint32_t(toMicrometres(y)));
    ruvo_util_put_be32(p + 8, uint32_t(toMicrometres(z)));
}

}  // namespace

// Holds for head 0 alone, and just when the project setting is on and the card does not report a
// hybrid mode of its own. A card that does gets its geometry by the normal route.
bool dataProcessing::isHybridMode(int head) const {
    return head == 0 && (m_projectData->settings.settingsFlags & 0x20000) &&
           !(devset::cardCapabilities(m_projectData, 0) & RUVO_SCANNER_CAP_OWN_HYBRID);
}

// The limits are inclusive, so a point on an edge shared by two fields lies in both. The splitting
// code relies on this: a crossing placed exactly on the edge can end one head's stroke and begin
// the next head's.
bool dataProcessing::fieldContains(int head, double x, double y) const {
    return x >= m_fieldLeft[head] && x <= m_fieldRight[head] && y >= m_fieldBottom[head] && y <= m_fieldTop[head];
}

// p is read after the array may have moved, so it must not be a reference into the same head's
// list.
void dataProcessing::appendHeadPoint(int head, const drvx_point &p) {
    uint32_t capacity = uint32_t(m_headPointCapacity[head]);
    uint32_t count = uint32_t(m_headPointCount[head]);
    m_headPoints[head] = drvx_geom_realloc_fast(m_headPoints[head], count + 1, &capacity);
    if (!m_headPoints[head]) {
        // Without memory the head's list becomes empty and the caller gets no error. Code that
        // touches the last point therefore has to check the count first.
        m_headPointCount[head] = m_headPointCapacity[head] = 0;
        return;
    }
    m_headPointCapacity[head] = int32_t(capacity);
    m_headPoints[head][count] = p;
    m_headPointCount[head] = int32_t(count + 1);
}

// Adds the estimated duration in milliseconds to m_processTime. Segments following a stroke end
// count at jump speed, the others at marking speed, and each point adds the delay that fits its
// role. An invalid head falls back to head 0's minimum speeds.
void dataProcessing::addToProcessTime(entityBase *element, const drvx_point *points, int count, const penData *pen,
                                      int head) {
    (void)element;
    if (!pen || !points || count <= 0) return;
    int h = head >= 0 && head < SKRV_MAX_HEADS ? head : 0;
    const projectSettings &s = m_projectData->settings;
    double jump = usableSpeed(pen->jumpSpeed, s.jumpSpeedMin[h]);
    double mark = usableSpeed(pen->markSpeed, s.markSpeedMin[h]);
    double jumpLength = 0, markLength = 0, delays = 0;
    for (int i = 1; i < count; ++i) {
        double d = length3(points[i - 1], points[i]);
        if (endsStroke(points[i - 1])) {
            jumpLength += d;
            delays += pen->laserOffDelay;
        } else {
            markLength += d;
            if (endsStroke(points[i]))
                delays += pen->laserOnDelay;
            else
                delays += pen->polygonDelay;
        }
    }
    // A list whose last point lacks the end flag still stops there, so its closing delay is added
    // here.
    if (!endsStroke(points[count - 1]) && count > 1) delays += pen->laserOnDelay;
    // Lengths over speeds give seconds, and the delays are nanoseconds, hence 1e9. For example 50
    // mm of jumps at 5000 mm/s is 0.01 s, which adds 10 ms.
    m_processTime += (jumpLength / jump + markLength / mark + delays / 1e9) * 1000.0;
    // The approach to the first point is counted as a jump from the field's origin, wherever the
    // previous element ended, together with one more laser-off delay.
    drvx_point origin{0, 0, 0, 0};
    m_processTime += length3(origin, points[0]) / jump * 1000.0;
    m_processTime += pen->laserOffDelay / 1e6;
}

// Sends one element, either as marking (pilotPen below 0) or as a pilot outline. Each pass aligns
// the outline, splits it between heads if there are several, adds the pen's extension and hands
// the result to the block sender. The first error ends the remaining passes.
int dataProcessing::sendElementGeometry(entityBase *element, projectData *project, bool withDevices, int pilotPen,
                                        double x, double y, double z, int preferredHead, int pen, int entry,
                                        bool ignoreHalt, bool secondPen, bool tabs) {
    if (!element) return RUVO_ERROR_NOT_APPLICABLE;
    int repeats = entry >= 0 && entry < ENTITY_PEN_SLOTS ? element->record.penRepeats[entry] : 0;
    // The bound is inclusive: a repeat value of 0 gives one pass and 2 gives three. An entry
    // outside the pen slots also gives one pass.
    for (int k = 0; k <= repeats; ++k) {
        int explicitHead = -1;
        int head = preferredHead;
        uint8_t &headByte = element->record.headFlags;
        if (headByte & ENTITY_HEAD_EXPLICIT) {
            int named = headByte & ENTITY_HEAD_MASK;
            if (named >= SKRV_MAX_HEADS) {
                // headByte refers to the element's record, so an index beyond the known heads is
                // removed from the element itself. This pass then goes on with preferredHead.
                headByte &= 0x60;
            } else {
                explicitHead = named;
                head = named;
            }
        }
        // An element with nothing to output is a success, not an error, so the caller can carry on
        // with the next one.
        if (!element->output || element->pointCount == 0 || (element->record.flags & 0x3)) return RUVO_OK;
        drvx_point *points = element->output;
        int count = int(element->pointCount);

        if (pilotPen < 0) {
            int timeHead = explicitHead >= 0 ? explicitHead : 0;
            // The time is taken from the element's own points, before alignment and extension, and
            // also when no devices take part. A run without devices thus yields the estimate and
            // sends nothing.
            addToProcessTime(element, points, count, headPen(timeHead, pen), timeHead);
            if (!withDevices) continue;
            if (m_multiHead) {
                // The split leaves each head's share in m_headPoints, with the output matrix and
                // the offset already applied.
                int r = splitGeometryToHeads(element, project, points, count, x, y, z, pen, head, tabs, false);
                if (r != RUVO_OK) return r;
                for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
                    if (!m_heads[h] || m_headPointCount[h] <= 0) continue;
                    int n = 0;
                    drvx_point *ext = extendVectorStart(project, 0, pen, m_headPoints[h], m_headPointCount[h], &n);
                    if (!ext) return RUVO_ERROR_NO_MEMORY;
                    if (ext == m_headPoints[h]) n = m_headPointCount[h];
                    // The offset is passed as zero because the split has added it already; passing
                    // x, y and z again would move the geometry twice.
                    r = sendVectorData(project, element, h, ext, n, pen, entry, withDevices, 0, 0, 0, ignoreHalt,
                                       secondPen, tabs);
                    // The extension may hand back the very array it was given. Comparing the
                    // pointers keeps that array from being released twice.
                    if (ext != m_headPoints[h]) drvx_geom_release(ext);
                    drvx_geom_release(m_headPoints[h]);
                    // Pointer, count and capacity are reset together, so that the next pass or
                    // element starts from an empty list instead of a released one.
                    m_headPoints[h] = nullptr;
                    m_headPointCount[h] = m_headPointCapacity[h] = 0;
                    if (r != RUVO_OK) return r;
                }
                continue;
            }
            // With a single head in use, the first one present takes the geometry; the preferred
            // or named head is not consulted for it.
            int target = 0;
            for (int h = 0; h < SKRV_MAX_HEADS; ++h)
                if (m_heads[h]) {
                    target = h;
                    break;
                }
            int n = count;
            drvx_point *aligned = offsetElementGeometry(element, project, points, count, pen, &n, target, tabs);
            if (!aligned) return RUVO_ERROR_NO_MEMORY;
            int m = n;
            // Up to three arrays are alive here: the element's points, the aligned contour and the
            // extended one. Each step may return its input unchanged, and the element's own array
            // must survive.
            drvx_point *ext = extendVectorStart(project, target, pen, aligned, n, &m);
            int r;
            if (!ext) {
                r = RUVO_ERROR_NO_MEMORY;
            } else {
                if (ext == aligned) m = n;
                // In hybrid mode the stage carries the geometry into head
                // 0's field run by run.
                if (isHybridMode(target) && m_motion[0])
                    r = sendHybridGeometry(project, element, target, ext, m, pen, entry, withDevices, x, y, z,
                                           ignoreHalt, secondPen);
                else
                    r = sendVectorData(project, element, target, ext, m, pen, entry, withDevices, x, y, z, ignoreHalt,
                                       secondPen, tabs);
                countHybridPoints(target, m);
            }
            // Released from the newest to the oldest and just where the pointer differs from the
            // array before it. The element keeps its own points for the next pass.
            if (ext && ext != aligned) drvx_geom_release(ext);
            if (aligned != points) drvx_geom_release(aligned);
            if (r != RUVO_OK) return r;
            continue;
        }

        // Pilot outlines: traced with the pilot output, corrected once.
        if (!withDevices) continue;
        if (m_multiHead) {
            int r = splitGeometryToHeads(element, project, points, count, x, y, z, pen, head, tabs, true);
            if (r != RUVO_OK) return r;
            for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
                if (!m_heads[h] || m_headPointCount[h] <= 0) continue;
                // The repeat total and the index of this pass are handed along, so the receiver
                // can tell the passes apart.
                r = sendPilotVectors(project, h, m_headPoints[h], m_headPointCount[h], pilotPen,
                                     !(element->record.flags & 0x40), false, repeats, k);
                drvx_geom_release(m_headPoints[h]);
                m_headPoints[h] = nullptr;
                m_headPointCount[h] = m_headPointCapacity[h] = 0;
                if (r != RUVO_OK) return r;
            }
        } else {
            // The mark time belongs to the element and not to a pass, so it is added in the first
            // pass alone.
            if (k == 0) addElementMarkTime(element);
            // The offset goes onto a copy. Adding it in place would shift the element further with
            // each repeat.
            std::vector<drvx_point> shifted(points, points + count);
            for (drvx_point &p : shifted) {
                p.x += x;
                p.y += y;
                p.z += z;
            }
            int r = sendPilotVectors(project, 0, shifted.data(), count, pilotPen, true, true, repeats, k);
            if (r != RUVO_OK) return r;
        }
    }
    return RUVO_OK;
}

// Returns either points itself or a new library array that the caller must release, so callers
// compare the pointers. If the clipping fails or yields nothing, the unshifted geometry is
// returned and marking goes on with it.
drvx_point *dataProcessing::offsetElementGeometry(entityBase *element, projectData *project, drvx_point *points,
                                                  int count, int pen, int *newCount, int head, bool tabs) {
    *newCount = count;
    if (!points || count <= 0) return points;
    // Written into the caller's array: the last stroke has to be closed before the clip reads it.
    points[count - 1].flags |= DRVX_POINT_LAST;
    (void)project;
    const penData *p = headPen(head >= 0 ? head : 0, pen);
    // The element's two alignment bits come first. 0 leaves the choice to the pen's flags 0x20 and
    // 0x40, 0x1000 grows, 0x3000 shrinks, and 0x2000 keeps the outline where it is whatever the
    // pen says.
    uint32_t align = element->record.flags & 0x3000;
    int direction = 0;  // 1 grow, -1 shrink
    if (align == 0 && p) direction = (p->flags & 0x20) ? 1 : (p->flags & 0x40) ? -1 : 0;
    if (align == 0x1000) direction = 1;
    if (align == 0x3000) direction = -1;
    // Comes last so that it overrides the choices above. It also guards the use of p below, which
    // is not tested for null again.
    if (element->type == ENTITY_TYPE_ADDITIONAL || !p || p->spotSize <= 0) direction = 0;
    drvx_point *result = points;
    if (direction != 0) {
        // Half the spot, signed by direction. A spotSize of 400 gives 0.02 when growing and -0.02
        // when shrinking.
        double offset = direction * p->spotSize / 20000.0;
        drvx_clip *clip = drvx_clip_create(points, uint32_t(count), 0);
        uint32_t n = 0;
        drvx_point *out = nullptr;
        if (clip && drvx_clip_outline(clip, DRVX_OUTLINE_MITER, offset) == RUVO_OK)
            out = drvx_clip_get_result(clip, &n);
        drvx_clip_release(clip);
        if (out && n > 0) {
            if (tabs) {
                // Tab points of the element move over to the new contour: along
                // the normal of their incoming segment to the nearest
                // crossing at half a spot's distance.
                std::vector<drvx_point> contour(out, out + n);
                // A crossing counts just within about a quarter of a percent of half the spot. For
                // a spotSize of 400 that is roughly 0.01995 to 0.02005. It keeps a tab from
                // landing on another wall of the contour that happens to lie on the same normal.
                const double lo = p->spotSize / 20050.0, hi = p->spotSize / 19950.0;
                // The first and last points of the list are left out, so a tab on one of them is
                // not carried over to the new contour.
                for (int i = 1; i + 1 < count; ++i) {
                    if (!(points[i].flags & kPointTab)) continue;
                    double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
                    double len = std::hypot(dx, dy);
                    if (len <= 0) continue;
                    // The incoming direction turned by 90 degrees and scaled to length 1. For a
                    // segment running along +x this is (0, 1).
                    double nx = -dy / len, ny = dx / len;
                    double best = 1e300;
                    size_t bestSeg = 0;
                    drvx_point bestPoint{};
                    // Both normals are tried, because the side on which the new contour lies
                    // depends on the direction of travel and on growing or shrinking.
                    for (int side : {1, -1}) {
                        double rx = nx * side * 10.0, ry = ny * side * 10.0;
                        for (size_t s = 0; s + 1 < contour.size(); ++s) {
                            if (endsStroke(contour[s])) continue;
                            const drvx_point &a = contour[s], &b = contour[s + 1];
                            double ex = b.x - a.x, ey = b.y - a.y;
                            // Solves P + t*r = a + u*e by cross products. u must fall within the
                            // contour segment, and t must not be negative. As r is 10 units long,
                            // t times 10 is the distance from the tab point. A denominator near
                            // zero means parallel lines.
                            double den = rx * ey - ry * ex;
                            if (std::fabs(den) < 1e-15) continue;
                            double t = ((a.x - points[i].x) * ey - (a.y - points[i].y) * ex) / den;
                            double u = ((a.x - points[i].x) * ry - (a.y - points[i].y) * rx) / den;
                            if (u < 0 || u > 1 || t < 0) continue;
                            double d = t * 10.0;
                            if (d < lo || d > hi || d >= best) continue;
                            best = d;
                            bestSeg = s;
                            // Height is interpolated along the contour segment. The end flag is
                            // removed because the point is inserted inside a stroke and would
                            // otherwise cut it in two.
                            bestPoint = drvx_point{points[i].x + rx * t, points[i].y + ry * t, a.z + (b.z - a.z) * u,
                                                   (b.flags & ~DRVX_POINT_LAST) | kPointTab};
                        }
                    }
                    // Placed between the two ends of the segment it was found on. The contour
                    // grows by this, so segment indices are searched afresh for each tab.
                    if (best < 1e300) contour.insert(contour.begin() + long(bestSeg) + 1, bestPoint);
                }
                drvx_geom_release(out);
                int m = 0;
                out = toArray(contour, &m);
                n = uint32_t(m);
            }
            // Result and count change together. If the copy could not be allocated, both still
            // describe the original points.
            if (out) {
                result = out;
                *newCount = int(n);
            }
        } else {
            drvx_geom_release(out);
        }
    }
    // Reported for unshifted geometry too, with the array and count that the caller is about to
    // receive.
    callResultCallback(25, 1, int(element->uid), *newCount, 0, 0.0, result);
    return result;
}

// Finds the head that can take the geometry from *current onwards. If no field holds the position,
// it moves *current forward along the strokes, and *index with it, until one does. Returns -1 once
// the points run out. *current is in output coordinates, while points are still unmapped.
int dataProcessing::clipLineToField(int *index, drvx_point *current, const drvx_point *points, int count,
                                    int currentHead, double x, double y, double z, int explicitHead, bool pilot) {
    (void)explicitHead;
    outputMap map;
    auto place = [&](const drvx_point &in) { return map.placed(in, x, y, z); };
    // For pilot output, cards without a job start are passed over as if the head were absent.
    auto usable = [&](int h) {
        return m_heads[h] && !(pilot && (devset::cardCapabilities(m_projectData, h) & RUVO_SCANNER_CAP_NO_JOBSTART));
    };
    while (*index < count) {
        // A point that ends its stroke has no outgoing segment. Setting next to the point itself
        // turns the two-point test below into a test of that one point.
        const bool alone = endsStroke(points[*index]) || *index + 1 >= count;
        drvx_point next = alone ? *current : place(points[*index + 1]);
        auto holdsBoth = [&](int h) {
            return usable(h) && fieldContains(h, current->x, current->y) && fieldContains(h, next.x, next.y);
        };
        // The preference runs from the least cutting to the most: the current head if it holds the
        // whole segment, then any head that does, then a head that holds just the start. The last
        // case makes the caller cut the segment at the field's edge.
        if (currentHead >= 0 && currentHead < SKRV_MAX_HEADS && holdsBoth(currentHead)) return currentHead;
        for (int h = 0; h < SKRV_MAX_HEADS; ++h)
            if (holdsBoth(h)) return h;
        for (int h = 0; h < SKRV_MAX_HEADS; ++h)
            if (usable(h) && fieldContains(h, current->x, current->y)) return h;
        if (!alone) {
            // The nearest point where the segment enters a field.
            double bestT = 2.0;
            int bestHead = -1;
            // Every usable field is tested and the crossing with the smallest t wins. From x = -50
            // to x = 50 at y = 0, a field beginning at x = 0 is entered at t = 0.5.
            for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
                if (!usable(h)) continue;
                const double edges[4][4] = {{m_fieldLeft[h], m_fieldTop[h], m_fieldRight[h], m_fieldTop[h]},
                                            {m_fieldRight[h], m_fieldTop[h], m_fieldRight[h], m_fieldBottom[h]},
                                            {m_fieldLeft[h], m_fieldBottom[h], m_fieldRight[h], m_fieldBottom[h]},
                                            {m_fieldLeft[h], m_fieldTop[h], m_fieldLeft[h], m_fieldBottom[h]}};
                for (const auto &e : edges) {
                    double rx = next.x - current->x, ry = next.y - current->y;
                    double ex = e[2] - e[0], ey = e[3] - e[1];
                    double den = rx * ey - ry * ex;
                    if (std::fabs(den) < 1e-15) continue;
                    double t = ((e[0] - current->x) * ey - (e[1] - current->y) * ex) / den;
                    double u = ((e[0] - current->x) * ry - (e[1] - current->y) * rx) / den;
                    if (t < 0 || t > 1 || u < 0 || u > 1 || t >= bestT) continue;
                    bestT = t;
                    bestHead = h;
                }
            }
            if (bestHead >= 0) {
                current->x += (next.x - current->x) * bestT;
                current->y += (next.y - current->y) * bestT;
                current->z += (next.z - current->z) * bestT;
                // The crossing lies inside a stroke, so it must not inherit an end flag. *index
                // stays at the segment's start, which lets the caller continue from the crossing
                // to the same next point.
                current->flags = 0;
                // Rounding may leave the crossing a hair outside.
                current->x = std::min(std::max(current->x, m_fieldLeft[bestHead]), m_fieldRight[bestHead]);
                current->y = std::min(std::max(current->y, m_fieldBottom[bestHead]), m_fieldTop[bestHead]);
                return bestHead;
            }
        }
        // The segment touches no field and is dropped. The search resumes at the following point,
        // which may belong to a new stroke.
        ++*index;
        if (*index >= count) return -1;
        *current = place(points[*index]);
    }
    return -1;
}

// Distributes the aligned geometry over m_headPoints, cutting strokes at the fields' edges. Points
// are mapped and offset on the way, so later steps must do neither. Geometry outside all the
// fields is left out, and heads may end up with no points.
int dataProcessing::splitGeometryToHeads(entityBase *element, projectData *project, drvx_point *points, int count,
                                         double x, double y, double z, int pen, int head, bool tabs, bool pilot) {
    int n = count;
    drvx_point *pts = offsetElementGeometry(element, project, points, count, pen, &n, head, tabs);
    if (!pts) return RUVO_ERROR_NO_MEMORY;
    // Just the counts are reset; the arrays and their capacities are used again.
    for (int h = 0; h < SKRV_MAX_HEADS; ++h) m_headPointCount[h] = 0;
    int explicitHead = (element->record.headFlags & ENTITY_HEAD_EXPLICIT) ? (element->record.headFlags & 0x1F) : -1;
    if (explicitHead >= SKRV_MAX_HEADS) explicitHead = -1;
    outputMap map;
    auto place = [&](const drvx_point &in) { return map.placed(in, x, y, z); };
    // Avoids a zero-length segment when a position is reached twice. After a stroke end the same
    // coordinates do count as new, because the next stroke needs its own start point.
    auto sameAsLast = [&](int h, const drvx_point &p) {
        if (m_headPointCount[h] <= 0) return false;
        const drvx_point &l = m_headPoints[h][m_headPointCount[h] - 1];
        return l.x == p.x && l.y == p.y && l.z == p.z && !endsStroke(l);
    };
    // A lone point has no segment to clip. It goes to the first field that contains it, and a head
    // named by the element overrides this even when the point is outside that head's field.
    if (n == 1) {
        drvx_point p = place(pts[0]);
        int target = -1;
        for (int h = 0; h < SKRV_MAX_HEADS && target < 0; ++h)
            if (m_heads[h] && fieldContains(h, p.x, p.y)) target = h;
        if (explicitHead >= 0 && m_heads[explicitHead]) target = explicitHead;
        if (target >= 0) appendHeadPoint(target, p);
    } else {
        // cur is the head now receiving points, or -1 while one is being looked for. current is
        // either point idx or a crossing on the segment from idx to idx + 1, which is why idx can
        // stay the same over several rounds.
        int idx = 0, cur = -1;
        drvx_point current = place(pts[0]);
        while (idx < n && !m_stopRequested) {
            if (cur < 0) {
                cur = clipLineToField(&idx, &current, pts, n, cur, x, y, z, explicitHead, pilot);
                // With a head named by the element, the split ends as soon as the geometry would
                // pass to a different one.
                if (cur < 0 || (explicitHead >= 0 && cur != explicitHead)) break;
            }
            if (!sameAsLast(cur, current)) appendHeadPoint(cur, current);
            if (endsStroke(current) || idx + 1 >= n) {
                // Covers lists whose last point has no end flag. The count is checked because a
                // failed append leaves the list empty.
                if (m_headPointCount[cur] > 0) m_headPoints[cur][m_headPointCount[cur] - 1].flags |= DRVX_POINT_LAST;
                ++idx;
                if (idx < n) current = place(pts[idx]);
                cur = -1;
                continue;
            }
            drvx_point next = place(pts[idx + 1]);
            // Both ends lie within a rectangle, so the whole segment does. The next point is
            // appended at the start of the following round.
            if (fieldContains(cur, next.x, next.y)) {
                ++idx;
                current = next;
                continue;
            }
            // The segment leaves the field: it ends at the first crossing
            // with the field's edges, and goes on from there.
            const double edges[4][4] = {{m_fieldLeft[cur], m_fieldTop[cur], m_fieldRight[cur], m_fieldTop[cur]},
                                        {m_fieldRight[cur], m_fieldTop[cur], m_fieldRight[cur], m_fieldBottom[cur]},
                                        {m_fieldLeft[cur], m_fieldBottom[cur], m_fieldRight[cur], m_fieldBottom[cur]},
                                        {m_fieldLeft[cur], m_fieldTop[cur], m_fieldLeft[cur], m_fieldBottom[cur]}};
            // Stays at -1 if no edge is crossed. A current point already on the border gives 0,
            // and both values lead to the branch that skips the segment.
            double bestT = -1;
            for (const auto &e : edges) {
                double rx = next.x - current.x, ry = next.y - current.y;
                double ex = e[2] - e[0], ey = e[3] - e[1];
                double den = rx * ey - ry * ex;
                if (std::fabs(den) < 1e-15) continue;
                double t = ((e[0] - current.x) * ey - (e[1] - current.y) * ex) / den;
                double u = ((e[0] - current.x) * ry - (e[1] - current.y) * rx) / den;
                // The small margin on u lets a segment leave exactly through a corner, where
                // rounding could put it just beyond both edges.
                if (t < 0 || t > 1 || u < -1e-12 || u > 1 + 1e-12) continue;
                if (t > bestT) bestT = t;  // the exit is the last crossing of a convex field
            }
            drvx_point crossing = current;
            // With a field ending at x = 100 and a segment from 80 to 120, t is 0.5 and the
            // crossing lies at 100. The next round starts there and looks for a head that holds
            // 100 to 120.
            if (bestT > 0) {
                crossing.x += (next.x - current.x) * bestT;
                crossing.y += (next.y - current.y) * bestT;
                crossing.z += (next.z - current.z) * bestT;
            }
            crossing.flags = DRVX_POINT_LAST;
            if (bestT <= 0) {
                // The point sits on the border and the segment runs away from
                // every field it could continue in: skip the segment.
                int32_t &c = m_headPointCount[cur];
                // This is reached when no neighbour took over at a crossing: the search returned
                // the same head for the border point, which was then appended as a new stroke of
                // one point.
                if (c > 0) {
                    drvx_point &l = m_headPoints[cur][c - 1];
                    bool lone = c == 1 || endsStroke(m_headPoints[cur][c - 2]);
                    if (lone && l.x == current.x && l.y == current.y)
                        --c;  // a lone border point would mark a dot
                    else
                        l.flags |= DRVX_POINT_LAST;
                }
                ++idx;
                if (idx < n) current = place(pts[idx]);
                cur = -1;
                continue;
            }
            appendHeadPoint(cur, crossing);
            current = crossing;
            // idx is not advanced, so the rest of this segment is still to come. The end flag just
            // written to the finished stroke must not carry over, or the new stroke would stop at
            // its first point.
            current.flags = 0;
            cur = -1;
        }
    }
    // The loop can be left early by a stop or a different head, so each list that has points is
    // closed here.
    for (int h = 0; h < SKRV_MAX_HEADS; ++h)
        if (m_headPointCount[h] > 0) m_headPoints[h][m_headPointCount[h] - 1].flags |= DRVX_POINT_LAST;
    if (pts != points) drvx_geom_release(pts);
    return RUVO_OK;
}

// Lengthens strokes so that the mirrors are at speed where the contour begins and ends, and breaks
// them open at sharp corners. Returns the input pointer itself if the pen does not ask for this,
// otherwise a new array for the caller to release, or null without memory.
drvx_point *dataProcessing::extendVectorStart(projectData *project, int head, int pen, const drvx_point *points,
                                              int count, int *newCount) {
    *newCount = count;
    penData *p = headPen(head, pen);
    if (!p || !(p->flags & 0x10) || count < 2) return const_cast<drvx_point *>(points);
    const projectSettings &s = project->settings;
    double leadIn = penLeadIn(*p) / 1000.0;
    double leadOut = penLeadOut(*p) / 1000.0;
    // The lead-out may not exceed the distance covered at jump speed during the laser-off delay. A
    // delay of 200000 ns at 5000 mm/s gives 0.2 ms and thus 1 mm.
    double limit = p->laserOffDelay / 1e6 * usableSpeed(p->jumpSpeed, s.jumpSpeedMin[head]) / 1000.0;
    if (leadOut > limit) {
        leadOut = limit;
        // The shortened value is stored in the pen, rounded down to whole thousandths, so later
        // uses of this pen see it as well.
        setPenLeadOut(*p, int32_t(std::floor(limit * 1000.0)));
    }
    // The corner limit is in hundredths of a degree: 4500 means 45 degrees and a cosine of about
    // 0.707.
    const double cornerCos = std::cos(penCornerLimit(*p) / 100.0 * M_PI / 180.0);
    std::vector<drvx_point> out;
    out.reserve(size_t(count) + 16);
    int start = 0;
    while (start < count) {
        int end = start;
        while (end + 1 < count && !endsStroke(points[end])) ++end;
        // A stroke of one point has no direction to extend in and passes unchanged.
        if (end == start) {
            out.push_back(points[start]);
        } else {
            // The start moves backwards, against the first segment's direction, by the lead-in.
            out.push_back(along(points[start], points[start + 1], points[start], leadIn));
            for (int i = start + 1; i < end; ++i) {
                const drvx_point &a = points[i - 1], &b = points[i], &c = points[i + 1];
                double l1 = length3(a, b), l2 = length3(b, c);
                bool sharp = false;
                // Repeated points would divide by zero; they count as no corner and are kept as
                // they are.
                if (l1 > 0 && l2 > 0) {
                    double cosTurn =
                        ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) + (b.z - a.z) * (c.z - b.z)) / (l1 * l2);
                    // The cosine falls as the turn grows: 1 is straight on, 0 a right angle, -1 a
                    // reversal. At or below the limit's cosine the turn is sharp. With a 45 degree
                    // limit, a right angle is split.
                    sharp = cosTurn <= cornerCos;
                }
                if (sharp) {
                    // At a sharp corner the stroke runs past the corner by the lead-out and ends
                    // there. A new stroke begins a lead-in before the corner on the line of the
                    // next segment, so the turn itself happens during a jump.
                    drvx_point e = along(b, a, b, leadOut);
                    e.flags |= DRVX_POINT_LAST;
                    out.push_back(e);
                    drvx_point s2 = along(b, c, b, leadIn);
                    s2.flags &= ~DRVX_POINT_LAST;
                    out.push_back(s2);
                } else {
                    out.push_back(b);
                }
            }
            // The copy keeps the flags of the original end point, so the stroke stays closed.
            out.push_back(along(points[end], points[end - 1], points[end], leadOut));
        }
        start = end + 1;
    }
    return toArray(out, newCount);
}

// Replaces each tab point by a gap as wide as the pen's tab width, centred on the point. Null
// without any tab tells the caller to go on with its own points; otherwise the new array belongs
// to the caller.
drvx_point *dataProcessing::cutTabGaps(entityBase *element, int head, int *newCount, const drvx_point *points,
                                       int count) {
    *newCount = 0;
    bool any = false;
    for (int i = 0; i < count && !any; ++i) any = (points[i].flags & kPointTab) != 0;
    if (!any) return nullptr;
    // The width comes from the pen in the element's first slot, even when the geometry is being
    // sent with another pen.
    const penData *p = headPen(head, element->record.pens[0]);
    double width = p ? p->tabWidth / 1000.0 : 0.0;
    double half = width / 2.0;
    std::vector<drvx_point> out;
    out.reserve(size_t(count) + 16);
    // Closes the stroke at the last point already written, for gaps that swallow the tab point
    // altogether.
    auto endLast = [&] {
        if (!out.empty()) out.back().flags |= DRVX_POINT_LAST;
    };
    int start = 0;
    while (start < count) {
        int end = start;
        while (end + 1 < count && !endsStroke(points[end])) ++end;
        for (int i = start; i <= end; ++i) {
            const drvx_point &P = points[i];
            // A stroke of one point cannot be shortened, so it is passed on even when it is a tab.
            if (!(P.flags & kPointTab) || end == start) {
                out.push_back(P);
                continue;
            }
            drvx_point clean = P;
            clean.flags &= ~kPointTab;
            if (i == start) {
                // A tab on the first point: the stroke starts half a tab
                // width after it.
                double l = length3(P, points[i + 1]);
                // If the first segment is no longer than half the gap, the stroke starts at the
                // next point instead of beyond it.
                drvx_point s2 = l > half ? along(P, P, points[i + 1], half) : points[i + 1];
                s2.flags = clean.flags & ~DRVX_POINT_LAST;
                out.push_back(s2);
            } else if (i == end) {
                double l = length3(points[i - 1], P);
                // With a width of 2, a last segment of 1.5 is dropped and the stroke ends at the
                // point before it. One of 5 is kept and ends 1 short of the tab.
                if (l <= width) {
                    endLast();
                } else {
                    drvx_point e = along(P, P, points[i - 1], half);
                    e.flags = clean.flags | DRVX_POINT_LAST;
                    out.push_back(e);
                }
            } else {
                double in = length3(points[i - 1], P), outLen = length3(P, points[i + 1]);
                // Both neighbours are so near that the gap takes up the two segments: the stroke
                // ends before the tab, and the following point opens the next one.
                if (in + outLen <= width) {
                    endLast();
                    continue;
                }
                // With a width of 2 and points at 0, 10 (tab) and 20, the strokes run from 0 to 9
                // and from 11 to 20. Where a side is no longer than half the width, the cut is
                // made at the tab point itself, so that it does not pass the neighbour.
                drvx_point e = in > half ? along(P, P, points[i - 1], half) : clean;
                e.flags = (clean.flags & ~DRVX_POINT_LAST) | DRVX_POINT_LAST;
                out.push_back(e);
                drvx_point s2 = outLen > half ? along(P, P, points[i + 1], half) : clean;
                s2.flags = clean.flags & ~DRVX_POINT_LAST;
                out.push_back(s2);
            }
        }
        start = end + 1;
    }
    drvx_point *result = toArray(out, newCount);
    return result;
}

// Takes over the block and releases it; the caller must not use it afterwards.
int dataProcessing::sendLaserOffVector(int head, ruvoBinHead *block) {
    setBinValue(m_heads[head], block);
    updateHeadUsage(head, true, block, true);
    uint32_t laserFlags = markingHost.laserConfigFlags ? markingHost.laserConfigFlags(m_projectData, head) : 0;
    // Lasers configured for it receive the same block as the scanner head. The head is flushed
    // first, so its collected data goes ahead of the laser's block.
    if (m_lasers[head] && (laserFlags & 0x2)) {
        flushHead(head);
        sendAndWait(m_lasers[head], WAIT_BUSY_LASER, head, block);
    }
    ruvo_util_release_bin_data(block);
    return RUVO_OK;
}

int dataProcessing::sendWaitTriggerBlock(int head, int value) {
    if (head < 0 || head >= SKRV_MAX_HEADS) return RUVO_ERROR_INVALID_INPUT;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_WAITTRIG, 0, 0, uint32_t(value));
    if (!block) return RUVO_ERROR_NO_MEMORY;
    // Value 0 marks a trigger as pending, and any other value clears that state.
    m_triggerPending = value == 0;
    int result = setBinValue(m_heads[head], block);
    ruvo_util_release_bin_data(block);
    return result;
}

// Sends a trigger wait when the output moves to another head in multi-head operation. Further
// elements for the same head pass without one.
int dataProcessing::sendWaitTrigger(entityBase *element, int head, bool ignoreHalt) {
    if (!m_multiHead || head < 0 || head >= SKRV_MAX_HEADS || head == m_lastTriggerHead || ignoreHalt ||
        isHybridMode(head))
        return RUVO_OK;
    int result = RUVO_OK;
    if (m_projectData->settings.multiheadFlags[head] & 0x8) {
        writeLog(3, "RUVO_BIN_SUBTYPE_STRUCT_WAITTRIG to %d for %s", head,
                 element ? (const char *)element->name.utf8_str() : "");
        result = sendWaitTriggerBlock(head, 0);
    }
    // The head is remembered even if its settings ask for no trigger, so the comparison above
    // tracks the last head in use and not the last block sent.
    m_lastTriggerHead = head;
    return result;
}

// Turns a point list into blocks for one head: gaps are cut, lines merged and thinned, other heads
// waited for if required, and then each stroke goes out as laser-on blocks followed by one
// laser-off block. The input is neither changed nor released.
int dataProcessing::sendVectorData(projectData *project, entityBase *element, int head, const drvx_point *input,
                                   int count, int pen, int entry, bool withDevices, double x, double y, double z,
                                   bool ignoreHalt, bool secondPen, bool tabs) {
    (void)entry;
    (void)withDevices;
    if (head < 0 || head >= SKRV_MAX_HEADS || !input || count <= 0) return RUVO_OK;
    const drvx_point *points = input;
    // Holds the newest working copy, or null while points is still the caller's array. Each exit
    // below releases it.
    drvx_point *owned = nullptr;
    if (tabs && element) {
        int n = 0;
        if (drvx_point *cut = cutTabGaps(element, head, &n, points, count)) {
            owned = cut;
            points = cut;
            count = n;
        }
    }
    const projectSettings &s = project->settings;
    // Merging and thinning can be switched off by the project or by the element. Lists of 25000
    // points or more also skip it, but just in open mode 0.
    const bool optimise = !(s.settingsFlags & 0x1000) && !(element && (element->record.flags & 0x400)) &&
                          !(count >= kOptimiseLimit && m_openMode == 0);
    if (optimise && count > 1) {
        uint32_t merged = uint32_t(count);
        drvx_point *joined = drvx_geom_merge_lines(&merged, points, uint32_t(count));
        if (!joined) {
            // Thinning works in place: never on the element's own points.
            joined = drvx_geom_realloc(nullptr, uint32_t(count));
            if (!joined) {
                drvx_geom_release(owned);
                return RUVO_ERROR_NO_MEMORY;
            }
            std::memcpy(joined, points, size_t(count) * sizeof(drvx_point));
            merged = uint32_t(count);
        }
        uint32_t resolution = 0;
        // Copied bytewise because the card information is a byte array, which need not be aligned
        // for a 32-bit read.
        std::memcpy(&resolution, &project->cardInfo[head][RUVO_SCANNER_INFO_RESOLUTION], sizeof resolution);
        double steps = resolution >= 4096 ? double(resolution) : 263000.0;
        // The tolerance is one step of the mean field size, so thinning stays at the scale of the
        // scanner's resolution. Two field sizes of 100000 average to 100 mm, and over 263000 steps
        // that is about 0.00038 mm.
        double tolerance = (s.fieldSizeX[head] + s.fieldSizeY[head]) / 2000.0 / steps;
        joined = drvx_geom_reduce(joined, &merged, tolerance);
        // The previous copy is released at this point and not earlier, because the merge or the
        // copy above has read from it.
        drvx_geom_release(owned);
        owned = joined;
        points = joined;
        count = int(merged);
    }
    // With this setting the heads work one after the other: whatever the others have collected is
    // flushed before this head gets new vectors.
    if (m_multiHead && m_openMode == 0 && (s.settingsFlags & 0x30000) == 0x10000) {
        for (int h = 0; h < SKRV_MAX_HEADS; ++h) {
            if (h == head || !m_heads[h] || !m_headHasData[h]) continue;
            writeLog(3, "Waiting for card %d being done", h);
            flushHead(h);
        }
    }
    // Has to precede the first vector block, as the head is meant to wait before it marks.
    int result = sendWaitTrigger(element, head, ignoreHalt);
    if (result != RUVO_OK) {
        drvx_geom_release(owned);
        return result;
    }
    m_headUsedInPass[head] = true;
    m_wantedPen[head] = pen;
    const uint32_t flags = headBlockFlags(head) | RUVO_CTRL_FLAG_MARKING;
    const uint32_t param1 = element ? element->record.flags : 0;
    // In multi-head operation the split has already applied the output matrix, and applying it
    // again here would distort the geometry.
    const bool transform = !m_multiHead;
    outputMap map;
    auto put = [&](uint8_t *data, int i, const drvx_point &p) {
        double px = p.x, py = p.y, pz = p.z;
        if (transform) map.apply(p, &px, &py, &pz);
        putPoint(data, i, px + x, py + y, pz + z);
    };
    int idx = 0;
    bool first = true;
    // Each round handles one stroke, from idx to i inclusive. A stop takes effect between strokes,
    // and the function then still returns RUVO_OK.
    while (idx < count && !m_stopRequested) {
        int i = idx;
        while (i + 1 < count && !endsStroke(points[i])) ++i;
        if (first) {
            writeLog(3, "RUVO_BIN_SUBTYPE_STRUCT_CTRL to %d for %s", head,
                     element ? (const char *)element->name.utf8_str() : "");
            first = false;
        }
        if (i == idx && (points[idx].flags & kPointPenOnly)) {
            // A pen-settings point: the pen's values without marking.
            ruvoBinHead *block = allocVectorBlock(1, flags, false, param1);
            if (!block) {
                drvx_geom_release(owned);
                return RUVO_ERROR_NO_MEMORY;
            }
            uint8_t *data = RUVO_BIN_DATA(block);
            put(data, 0, points[idx]);
            const penData *p = headPen(head, pen);
            fillVectorPenFields(data, p, false, s.jumpSpeedMin[head], s.markSpeedMin[head]);
            // Written after the pen fields, which would otherwise overwrite it: this block must
            // carry no power.
            ruvo_util_put_be32(data + RUVO_CTRL_OFS_POWER, 0);
            setBinValue(m_heads[head], block);
            // The extension reads the block's fields: it goes first.
            if (p) {
                sendPenExtension(head, data, p);
            }
            ruvo_util_release_bin_data(block);
        } else {
            // The laser is on from the stroke's first point; the block that
            // reaches its end switches it off. A stroke longer than one
            // block's count field goes out in several laser-on blocks.
            int onCount = i == idx ? 1 : i - idx;
            // The end point is kept for the laser-off block, so a stroke of 5 points sends 4 with
            // the laser on. A single point is sent both ways, which marks a dot. 70000 points
            // leave 69999, sent as blocks of 65535 and 4464.
            for (int from = 0; from < onCount;) {
                int n = std::min(onCount - from, kMaxBlockPoints);
                ruvoBinHead *block = allocVectorBlock(unsigned(n), flags, true, param1);
                if (!block) {
                    drvx_geom_release(owned);
                    return RUVO_ERROR_NO_MEMORY;
                }
                uint8_t *data = RUVO_BIN_DATA(block);
                for (int k = 0; k < n; ++k) put(data, k, points[idx + from + k]);
                // The block is handed over here and not released by this loop, not even when an
                // error comes back.
                int r = sendPenVectors(element, head, pen, &points[idx + from], block, secondPen);
                if (r != RUVO_OK) {
                    drvx_geom_release(owned);
                    return r;
                }
                // A failure may also be recorded in m_lastResult while the call itself succeeds,
                // so both are checked before the next block.
                if (m_lastResult != RUVO_OK) {
                    drvx_geom_release(owned);
                    return m_lastResult;
                }
                from += n;
            }
            ruvoBinHead *off = allocVectorBlock(1, flags, false, param1);
            if (!off) {
                drvx_geom_release(owned);
                return RUVO_ERROR_NO_MEMORY;
            }
            put(RUVO_BIN_DATA(off), 0, points[i]);
            // A halt holds the stroke before its laser-off block, looking again every 100 ms. A
            // stop during the halt discards that block and ends with RUVO_ERROR_STOPPED.
            while (!ignoreHalt && m_halted) {
                if (m_stopRequested) {
                    ruvo_util_release_bin_data(off);
                    drvx_geom_release(owned);
                    return RUVO_ERROR_STOPPED;
                }
                ruvo_util_thread_sleep(100);
            }
            sendLaserOffVector(head, off);
        }
        // Tells later calls for other heads that this one has data to flush.
        m_headHasData[head] = true;
        idx = i + 1;
    }
    drvx_geom_release(owned);
    return RUVO_OK;
}
