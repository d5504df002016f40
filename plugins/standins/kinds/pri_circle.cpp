// Stand-in of the circle element plug-in: a circle or an arc around a
// centre, in the top, front or right plane.
//
// Record (56 bytes, version 2): 4 line mode (arc numbering), 8 flags
// (0x1 counter-clockwise, 0x2 in the front plane X/Z, 0x4 in the
// right plane Y/Z, 0x8 laid on a sphere: not drawn differently here), 12
// line length (µm), 16/20/24 centre x, y, z (µm), 28 radius (µm), 32 start
// and 36 end angle (millidegrees; 0 lies above the centre, angles grow
// clockwise; equal angles modulo 360 degrees give the full circle), 40
// resolution (segments of a full turn; 0 gives 100), 44 depth growth (µm
// of z gained from the start to the end of the path), 48-55 unused.
#include <algorithm>
#include <cmath>

#include "ruvo_error.h"
#include "standin_arc.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 56;
constexpr uint32_t kMode = 4, kFlags = 8, kLineLength = 12, kCentre = 16, kRadius = 28, kStart = 32, kEnd = 36,
                   kResolution = 40, kDepth = 44;
constexpr uint32_t kFlagCcw = 0x1, kFlagFront = 0x2, kFlagRight = 0x4;
constexpr int32_t kDefaultSegments = 100, kMostSegments = 100000;

void defaults(std::vector<uint8_t> &r) {
    standinPutBe32(r, kLineLength, 1000);
    standinPutBe32(r, kStart, 360000);
    standinPutBe32(r, kResolution, 100);
}

int validate(const standinRecordView &r) {
    const int rc = standinCheckArcLineFields(r, kMode, kLineLength);
    if (rc != RUVO_OK) return rc;
    const int32_t radius = r.i32(kRadius), segments = r.i32(kResolution);
    if (radius < 0 || !standinCoordinateOk(radius) || !standinCoordinateOk(r.i32(kDepth)))
        return RUVO_ERROR_OUT_OF_RANGE;
    if (segments < 0 || segments > kMostSegments) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kCentre, 1);
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const uint32_t flags = r.be32(kFlags);
    const drvx_vector3d centre = standinPointAt(r, kCentre);
    const double radius = standinMm(r.i32(kRadius));
    if (radius == 0) {
        out.add(centre.x, centre.y, centre.z, DRVX_POINT_LAST);
        return RUVO_OK;
    }
    const int32_t segments = r.i32(kResolution) > 0 ? r.i32(kResolution) : kDefaultSegments;
    // Clockwise the sweep runs from start to end, counter-clockwise from
    // end back to start; equal angles sweep the full turn.
    const bool ccw = (flags & kFlagCcw) != 0;
    const double from = standinDeg(r.i32(kStart)), to = standinDeg(r.i32(kEnd));
    double sweep = std::fmod(ccw ? from - to : to - from, 360.0);
    if (sweep < 0) sweep += 360.0;
    const bool full = sweep < 1e-9 || sweep > 360.0 - 1e-9;
    if (full) sweep = 360.0;
    const uint32_t n = std::max<uint32_t>(full ? 3 : 1, uint32_t(std::ceil(sweep / 360.0 * segments - 1e-9)));
    const double direction = ccw ? -1.0 : 1.0;
    for (uint32_t k = 0; k <= n; ++k) {
        // 0 degrees lie above the centre; angles grow clockwise.
        const double a = (from + direction * sweep * k / n) * M_PI / 180.0;
        if (k == n && full)
            out.add(out.points()[0].x, out.points()[0].y, 0);
        else
            out.add(radius * std::sin(a), radius * std::cos(a), 0);
    }
    out.endPolyline();
    return standinFinishArcPath(out, standinMm(r.i32(kDepth)), standinPlaneOf(flags, kFlagFront, kFlagRight), centre, r,
                                kMode, kLineLength, context.dotShape);
}

// The press places the centre and the pointer lies on the circle; a click
// gives a circle of kClickRadius.
constexpr double kClickRadius = 5.0;
void drawBox(std::vector<uint8_t> &record, const standinDragBox &box) {
    const double radius =
        box.isClick() ? kClickRadius : std::hypot(box.pointer.x - box.press.x, box.pointer.y - box.press.y);
    standinPutPoint(record, kCentre, box.press.x, box.press.y, box.press.z);
    standinPutBe32(record, kRadius, uint32_t(int32_t(std::lround(radius * 1000))));
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Circle";
    k.description = "Draw a circle or an arc";
    k.commandId = 11003;
    k.version = 2;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.build = build;
    k.drawBox = drawBox;
    k.fields = {
        {"Centre X", STANDIN_FIELD_MM, kCentre},
        {"Centre Y", STANDIN_FIELD_MM, kCentre + 4},
        {"Radius", STANDIN_FIELD_MM, kRadius},
        {"Start angle", STANDIN_FIELD_DEGREES, kStart},
        {"End angle", STANDIN_FIELD_DEGREES, kEnd},
        {"Resolution", STANDIN_FIELD_COUNT, kResolution},
    };
    return k;
}
