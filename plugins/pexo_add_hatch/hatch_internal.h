// Building blocks of the hatch generation shared by its source files.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "hatch_context.h"

// The extremes of the finite points added, without a branch per point: a
// point that is not finite (x - x is then not 0) leaves them as they are.
struct pointExtent {
    double left = HUGE_VAL, right = -HUGE_VAL, bottom = HUGE_VAL, top = -HUGE_VAL;
    void add(double x, double y) {
        const bool finite = (x - x == 0) & (y - y == 0);
        left = finite && x < left ? x : left;
        right = finite && x > right ? x : right;
        bottom = finite && y < bottom ? y : bottom;
        top = finite && y > top ? y : top;
    }
    bool empty() const { return !(left <= right); }
    // Adds the n points from p, in order: the same extremes as add() for
    // each, in one pass of a few instructions per point.
    void addAll(const drvx_point *p, uint32_t n);
};

// The flags of a set's points or'd per block of kBlock points (a block's
// may hold more), left by the first pass that lists the set's segments
// for the passes after it: they then need not read every point's flags.
struct blockFlags {
    static constexpr uint32_t kBlock = 1024;
    bool complete = false;  // every block's flags are in
    std::vector<uint32_t> of;
};

// A run of contour points: polylines ending at DRVX_POINT_LAST.
struct contourSet {
    contourSet() = default;
    contourSet(const drvx_point *p, uint32_t n) : pts(p), count(n) {}

    const drvx_point *pts = nullptr;
    uint32_t count = 0;
    // The extent of its points when it is known already, so that the lines'
    // box needs no walk of its own.
    bool measured = false;
    pointExtent extent;
    // Where the passes over these points share their flags (null: none).
    blockFlags *blocks = nullptr;
};

// The hatch element's geometry while it grows; capacity is what the array
// holds, which the element itself does not record.
struct hatchGeometry {
    entityPluginRecord *rec;
    uint32_t capacity;

    explicit hatchGeometry(entityPluginRecord *r) : rec(r), capacity(r->geometry ? r->pointCount : 0) {}
    uint32_t count() const { return rec->geometry ? rec->pointCount : 0; }
    drvx_point *points() const { return rec->geometry; }
    // Room for needed points; false (the geometry then empty) when memory runs out.
    bool reserve(uint64_t needed);
    bool append(const drvx_point *src, uint32_t n);
    // Puts n points in front of the point at index at.
    bool insert(uint32_t at, const drvx_point *src, uint32_t n);
    // Makes room for n points in front of the point at index at (behind
    // the last when at is beyond it): where they go, or null when memory
    // runs out.
    drvx_point *openGap(uint32_t at, uint32_t n);
    // Drops the points from index n on.
    void truncate(uint32_t n);
    // Takes arr (n points, exactly allocated) as the whole geometry.
    void replace(drvx_point *arr, uint32_t n);
    void clear() { replace(nullptr, 0); }
};

// Releases an element's geometry, empties its block starts and marks its
// output stale.
void clearHatchElement(void *element);

// How an outline offset ended when it returned null.
enum offsetStatus { OFFSET_DONE = 1, OFFSET_EMPTY = 0, OFFSET_NO_MEMORY = -1 };

struct drvx_clip2;

// One offset engine handle for one outline, offset by one distance after
// another: the engine checks the outline once, not at every distance.
struct offsetEngine {
    offsetEngine() = default;
    offsetEngine(const offsetEngine &) = delete;
    offsetEngine &operator=(const offsetEngine &) = delete;
    ~offsetEngine() { release(); }
    // The handle of these points (made when they are not the last ones
    // asked for), null when it cannot be made.
    drvx_clip2 *handleFor(const drvx_point *pts, uint32_t count);
    // The handle of the group that starts at pts, made from one walk that
    // also finds its end (*taken points); null when it cannot be made.
    drvx_clip2 *handleForGroup(const drvx_point *pts, uint32_t count, uint32_t *taken);
    bool holds(const drvx_point *p, uint32_t n) const { return handle && p == pts && n == count; }
    void release();

  private:
    drvx_clip2 *handle = nullptr;
    const drvx_point *pts = nullptr;
    uint32_t count = 0;
};

// The outline of the closed polylines of pts grown (style 5 straight
// corners, 6 arc corners) or shrunk (style 4) by distance mm: a new array
// (*outCount points) or null with *status telling why. With anyOrder the
// rings may come in any order and from any start point. engine (when
// given) keeps the engine's handle of pts for further distances. extent
// (when given): set to the extent of the points, and *measured to true,
// where the engine took it while writing them (else *measured false).
drvx_point *offsetContour(const drvx_point *pts, uint32_t count, uint32_t *outCount, double distance, int style,
                          offsetStatus *status, bool anyOrder = false, offsetEngine *engine = nullptr,
                          pointExtent *extent = nullptr, bool *measured = nullptr);

// Scan-line hatches of the area enclosed by sets a and b (even-odd) at
// angle: lines at most 45 degrees from X (StepY) or from Y (StepX). box is
// the element whose bounding box bounds the lines (null: none), widened by
// twice margin. 1; 11 no memory; 16 for an unusable box or line count.
int hatchScanlinesStepY(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *box, double margin, contourSet b, bool invert);
int hatchScanlinesStepX(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *box, double margin, contourSet b, bool invert);

// The scan-line hatch (by angle, StepY or StepX as the dispatch chooses)
// of the contour group that starts at pts and ends after the first point
// with DRVX_POINT_GROUP_END (else at count), found as it is hatched;
// *groupCount its points. Results as the generators'.
int hatchScanlineGroup(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, const drvx_point *pts,
                       uint32_t count, int64_t angle, const entityPluginRecord *box, bool invert, uint32_t *groupCount);

// Whether angle (0..360000 millidegrees) is hatched by stepping in y.
inline bool stepsInY(int64_t angle) {
    return (angle >= 45000 && angle <= 135000) || (angle >= 225000 && angle <= 315000);
}

// The offset outlines of one regeneration, shared by its passes: the
// crossing pass and the turned repeats offset the same outlines by the same
// distances, and contour rings do not depend on the angle at all. An entry
// is found by the address and length of the points offset, which stay put
// while one regeneration runs (the parent is not changed meanwhile).
struct offsetCache {
    struct Key {
        const drvx_point *pts;
        uint32_t count;
        double distance;
        int style;
        bool operator<(const Key &o) const {
            if (pts != o.pts) return pts < o.pts;
            if (count != o.count) return count < o.count;
            if (distance != o.distance) return distance < o.distance;
            return style < o.style;
        }
    };
    struct Entry {
        drvx_point *offset = nullptr;  // null: the outline shrank away, or packed
        uint32_t count = 0;
        // Points on the 1/10000 mm grid with one z and no flags but
        // DRVX_POINT_LAST, kept as the varying-length steps from point to
        // point (about a tenth of the room).
        std::vector<uint8_t> packed;
        std::vector<uint32_t> ends;  // indices of the points with DRVX_POINT_LAST
        double z = 0;
        // The extent of the offset points, once asked for (the passes'
        // boxes take it from here instead of walking the points each).
        bool measured = false;
        pointExtent extent;
        blockFlags blocks;
        bool empty() const { return !offset && packed.empty(); }
        // Writes the count points to dst.
        void copyTo(drvx_point *dst) const;
    };
    std::map<Key, Entry> entries;
    struct GroupKey {
        const drvx_point *pts;
        uint32_t count, from;
        bool operator<(const GroupKey &o) const {
            if (pts != o.pts) return pts < o.pts;
            if (count != o.count) return count < o.count;
            return from < o.from;
        }
    };
    std::map<GroupKey, uint32_t> groupEnds;
    // The handle made by the walk that found the last group end, for the
    // offset of that group that follows it.
    offsetEngine groupEngine;

    offsetCache() = default;
    offsetCache(const offsetCache &) = delete;
    offsetCache &operator=(const offsetCache &) = delete;
    ~offsetCache();

    // The offset of the points as offsetContour gives it (*status and the
    // entry), made once and kept; null only when memory ran out (status
    // OFFSET_NO_MEMORY, not kept). compact keeps a large one packed where
    // that loses nothing. engine as offsetContour's.
    const Entry *entry(const drvx_point *pts, uint32_t count, double distance, int style, offsetStatus *status,
                       bool anyOrder, bool compact, offsetEngine *engine = nullptr);
    // The same as a measured set of points that belong to the cache (never
    // packed), empty with OFFSET_EMPTY or OFFSET_NO_MEMORY as offsetContour
    // returns them.
    contourSet getMeasured(const drvx_point *pts, uint32_t count, double distance, int style, offsetStatus *status,
                           bool anyOrder = false);
    // contourGroupEnd(pts, count, from), walked for the first pass only:
    // every pass asks for the same groups of the same points. The walk is
    // the one that splits the group for its offset (groupEngine keeps the
    // handle for it), so the points are read once.
    uint32_t groupEnd(const drvx_point *pts, uint32_t count, uint32_t from);
    // Lets go of every kept array.
    void clear();
    // Lets go of the one kept for these points (after their last use).
    void forget(const drvx_point *pts, uint32_t count, double distance, int style);

  private:
    Entry *make(const drvx_point *pts, uint32_t count, double distance, int style, offsetStatus *status, bool anyOrder,
                bool compact, offsetEngine *engine);
};

// The compensated or border hatch of the contour group of count points from
// first of the parent's output (or geometry when fromGeometry): 1 or 11.
int hatchCompensated(const hatchContext &ctx, const entityPluginRecord *parent, const entityPluginRecord *hatch,
                     hatchGeometry &out, const hatchParameters &p, uint32_t first, uint32_t count, int64_t angle,
                     bool fromGeometry);

// The end (exclusive) of the contour group starting at index from: after a
// point with DRVX_POINT_GROUP_END, or at count.
uint32_t contourGroupEnd(const drvx_point *pts, uint32_t count, uint32_t from);
// The same group as a measured set, from one walk over its points.
contourSet measuredContourGroup(const drvx_point *pts, uint32_t count, uint32_t from);

// Removes neighbouring crossings no farther apart than minStep, in pairs,
// as if the walk restarted from the first pair after every removal; the
// new count.
uint32_t removeCloseCrossings(drvx_point *c, uint32_t n, double minStep);
