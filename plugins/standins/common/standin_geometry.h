// Building the point geometry of a stand-in element: polylines of
// drvx_point in millimetres, each ended by DRVX_POINT_LAST, grown through
// libdrvx so that the host can take the array over and release it with
// drvx_geom_release.
#pragma once

#include <cstdint>

#include "drvx/drvx_types.h"

// Largest number of points a stand-in hands to the host; records asking for
// more are refused, so that no record can make a plug-in allocate without bound.
constexpr uint32_t STANDIN_MAX_POINTS = 1u << 22;

class standinGeometry {
  public:
    standinGeometry() = default;
    standinGeometry(const standinGeometry &) = delete;
    standinGeometry &operator=(const standinGeometry &) = delete;
    ~standinGeometry();

    // Appends a point; false when memory or the point limit runs out (the
    // geometry is then failed: every later call fails too).
    bool add(double x, double y, double z, uint32_t flags = 0);
    // Appends count points unchanged.
    bool append(const drvx_point *points, uint32_t count);
    // Flags the last point DRVX_POINT_LAST (ends the polyline); nothing when empty.
    void endPolyline();
    // Reverses the order of the points of the open polyline that starts at
    // index first (the points from first to the end).
    void reverseFrom(uint32_t first);

    uint32_t count() const { return count_; }
    const drvx_point *points() const { return points_; }
    drvx_point *points() { return points_; }
    bool failed() const { return failed_; }
    // The failure was the point limit, not memory.
    bool tooLarge() const { return tooLarge_; }

    // Hands the array, cut to its points, to the caller (who releases it
    // with drvx_geom_release) and leaves the geometry empty. Null with count
    // 0 and failed() when the cut-down copy could not be made.
    drvx_point *take(uint32_t *count);
    // Replaces the points by an array of count points taken over from libdrvx.
    void adopt(drvx_point *points, uint32_t count);

  private:
    drvx_point *points_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool failed_ = false;
    bool tooLarge_ = false;
};

// Line modes of the records, shared by the geometric kinds.
enum class standinLineMode {
    continuous,  // the outline as it is
    points,      // the outline as points the line length apart, connected
    dashed,      // dashes the line length long
    dotted,      // single dots the line length apart
    custom,      // the element's dot shape at every dot
};

// The line mode stored in a record: lines, rectangles, triangles, polygons,
// Bezier curves and texts number them 0 continuous, 1 lines, 2 dashed, 3
// dotted, 4 custom; circles and spirals 0 continuous, 1 lines, 2 dashed
// arcs, 3 dashed, 4 dotted, 5 custom. False for a number outside the list.
bool standinLineModeOf(int32_t stored, bool arcNumbering, standinLineMode *mode);

// Coordinates and radii of the records are accepted within +-200 m
// (micrometres), so that no record yields points the host cannot snap to
// its 1/10000 mm grid.
constexpr int32_t STANDIN_MAX_COORDINATE = 200000000;
inline bool standinCoordinateOk(int32_t v) { return v >= -STANDIN_MAX_COORDINATE && v <= STANDIN_MAX_COORDINATE; }

// Turns every polyline of geometry into the pattern of mode with spacing
// distance (mm); a spacing that is not positive leaves the outline as it
// is. custom uses shape when given, else single dots. 1; 27 when the
// pattern would exceed STANDIN_MAX_POINTS; 11 when memory runs out.
int standinApplyLineMode(standinGeometry &geometry, standinLineMode mode, double distance, const drvx_dot_shape *shape);

// The plane a flat shape lies in.
enum class standinPlane {
    top,    // X/Y
    front,  // X/Z: the shape's y becomes z
    right,  // Y/Z: the shape's x becomes y, its y becomes z
};

// Moves points drawn around the origin in the X/Y plane into plane, around
// centre (mm).
void standinPlaceInPlane(drvx_point *points, uint32_t count, standinPlane plane, const drvx_vector3d &centre);
