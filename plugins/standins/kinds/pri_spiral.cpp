// Stand-in of the spiral element plug-in: an Archimedean spiral between an
// inner and an outer radius, in the top, front or right plane.
//
// Record (60 bytes, version 3): 4 line mode (arc numbering), 8 flags
// (0x1 counter-clockwise, 0x2 from the inside out, 0x4 in the front
// plane X/Z, 0x8 in the right plane Y/Z), 12 line length (µm), 16/20/24
// centre x, y, z (µm), 28 inner radius, 32 outer radius (µm), 36 start
// angle (millidegrees, 0 above the centre, growing clockwise), 40 slope
// (radius change per turn, µm, above 0), 44 resolution (segments per turn; 0 gives 100), 48
// depth growth (µm of z gained along the path), 52 smoothing (kept, not
// used), 56 unused.
#include <algorithm>
#include <cmath>

#include "ruvo_error.h"
#include "standin_arc.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 60;
constexpr uint32_t kMode = 4, kFlags = 8, kLineLength = 12, kCentre = 16, kInner = 28, kOuter = 32, kStart = 36,
                   kSlope = 40, kResolution = 44, kDepth = 48;
constexpr uint32_t kFlagCcw = 0x1, kFlagOutward = 0x2, kFlagFront = 0x4, kFlagRight = 0x8;
constexpr int32_t kDefaultSegments = 100, kMostSegments = 100000;

void defaults(std::vector<uint8_t> &r) {
    standinPutBe32(r, kLineLength, 1000);
    standinPutBe32(r, kInner, 5000);
    standinPutBe32(r, kOuter, 25000);
    standinPutBe32(r, kStart, 360000);
    standinPutBe32(r, kSlope, 5000);
    standinPutBe32(r, kResolution, 100);
}

int validate(const standinRecordView &r) {
    const int rc = standinCheckArcLineFields(r, kMode, kLineLength);
    if (rc != RUVO_OK) return rc;
    const int32_t inner = r.i32(kInner), outer = r.i32(kOuter), slope = r.i32(kSlope);
    const int32_t segments = r.i32(kResolution);
    if (inner < 0 || outer < inner || !standinCoordinateOk(outer) || slope <= 0) return RUVO_ERROR_OUT_OF_RANGE;
    if (segments < 0 || segments > kMostSegments || !standinCoordinateOk(r.i32(kDepth))) return RUVO_ERROR_OUT_OF_RANGE;
    // One point per segment of every turn: refuse what cannot be handed over.
    const double turns = double(outer - inner) / slope;
    if (turns * (segments > 0 ? segments : kDefaultSegments) + 2 > STANDIN_MAX_POINTS) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kCentre, 1);
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const uint32_t flags = r.be32(kFlags);
    const drvx_vector3d centre = standinPointAt(r, kCentre);
    const int32_t segments = r.i32(kResolution) > 0 ? r.i32(kResolution) : kDefaultSegments;
    const double inner = standinMm(r.i32(kInner)), outer = standinMm(r.i32(kOuter));
    const double turns = (outer - inner) / standinMm(r.i32(kSlope));
    if (!(turns > 0)) return RUVO_OK;  // equal radii: nothing to draw
    // The radius changes evenly with the angle, by the slope per turn.
    const bool outward = (flags & kFlagOutward) != 0;
    const double direction = (flags & kFlagCcw) ? -1.0 : 1.0;
    const double start = standinDeg(r.i32(kStart));
    const uint32_t n = std::max<uint32_t>(1, uint32_t(std::ceil(turns * segments - 1e-9)));
    for (uint32_t k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        const double radius = outward ? inner + (outer - inner) * t : outer - (outer - inner) * t;
        const double a = (start + direction * 360.0 * turns * t) * M_PI / 180.0;
        out.add(radius * std::sin(a), radius * std::cos(a), 0);
    }
    out.endPolyline();
    return standinFinishArcPath(out, standinMm(r.i32(kDepth)), standinPlaneOf(flags, kFlagFront, kFlagRight), centre, r,
                                kMode, kLineLength, context.dotShape);
}

// The press places the centre and the pointer the outer end; the spiral
// keeps the proportions of a new one (inner radius and slope a fifth of the
// outer radius: four turns). A click gives the new one's size.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &box) {
    standinPutPoint(record, kCentre, box.press.x, box.press.y, box.press.z);
    if (box.isClick()) return;
    const double reach = std::hypot(box.pointer.x - box.press.x, box.pointer.y - box.press.y);
    const int32_t outer = int32_t(std::lround(reach * 1000));
    const int32_t fifth = std::max<int32_t>(1, outer / 5);
    standinPutBe32(record, kOuter, uint32_t(outer));
    standinPutBe32(record, kInner, uint32_t(std::min(fifth, outer)));
    standinPutBe32(record, kSlope, uint32_t(fifth));
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Spiral";
    k.description = "Draw a spiral";
    k.commandId = 11014;
    k.version = 3;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.build = build;
    k.drawBox = drawBox;
    k.fields = {
        {"Centre X", STANDIN_FIELD_MM, kCentre},
        {"Centre Y", STANDIN_FIELD_MM, kCentre + 4},
        {"Inner radius", STANDIN_FIELD_MM, kInner},
        {"Outer radius", STANDIN_FIELD_MM, kOuter},
        {"Slope", STANDIN_FIELD_MM, kSlope},
        {"Start angle", STANDIN_FIELD_DEGREES, kStart},
        {"Resolution", STANDIN_FIELD_COUNT, kResolution},
    };
    return k;
}
