// Stand-in of the Bezier element plug-in: one Bezier curve through its
// control points, closed back to the first point with a straight line
// unless it is open.
//
// Record (version 1, 28 + 12 x point count bytes): 4 line mode, 8 line
// length (µm), 12 resolution (segments of the curve; 0 gives 64), 16 open,
// 20 point count (at most 32 control points), 24 kept as it is, from 28 the
// control points x, y, z (µm).
#include "drvx/drvx_curve.h"
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kHeader = 28;
constexpr uint32_t kMode = STANDIN_OUTLINE_MODE, kLineLength = STANDIN_OUTLINE_LINE_LENGTH, kResolution = 12,
                   kOpen = 16, kCount = 20;
constexpr int32_t kDefaultSegments = 64, kMostSegments = 100000;

int validate(const standinRecordView &r) {
    const int rc = standinCheckLineFields(r, kMode, kLineLength);
    if (rc != RUVO_OK) return rc;
    const int32_t count = r.i32(kCount);
    if (!standinPointsFillRecord(r, kHeader, count)) return RUVO_ERROR_INVALID_INPUT;
    if (count > DRVX_BEZIER_MAX_CONTROL) return RUVO_ERROR_OUT_OF_RANGE;
    const int32_t segments = r.i32(kResolution);
    if (segments < 0 || segments > kMostSegments) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kHeader, uint32_t(count));
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const int count = r.i32(kCount);
    if (count == 0) return RUVO_OK;
    drvx_vector3d control[DRVX_BEZIER_MAX_CONTROL];
    for (int i = 0; i < count; ++i) control[i] = standinPointAt(r, kHeader + 12 * uint32_t(i));
    if (count == 1) {
        out.add(control[0].x, control[0].y, control[0].z, DRVX_POINT_LAST);
        return RUVO_OK;
    }
    const int32_t segments = r.i32(kResolution) > 0 ? r.i32(kResolution) : kDefaultSegments;
    std::vector<drvx_point> curve(size_t(segments) + 1);
    const int rc = drvx_bezier_get_curve3d(control, count, curve.data(), uint32_t(curve.size()));
    if (rc != RUVO_OK) return rc;
    out.append(curve.data(), uint32_t(curve.size()));
    if (count > 2 && r.i32(kOpen) == 0) out.add(control[0].x, control[0].y, control[0].z);
    out.endPolyline();
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

// An open S-curve across the dragged box, from its lower-left to its
// upper-right corner. A click gives a 10 mm one.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &dragged) {
    const standinDragBox box = dragged.orSquare(10.0);
    const double l = box.minX(), r = box.maxX(), b = box.minY(), t = box.maxY();
    const double control[4][2] = {{l, b}, {l, t}, {r, b}, {r, t}};
    record.resize(kHeader + 12 * 4);
    standinPutBe16(record, 2, uint16_t(record.size()));
    standinPutBe32(record, kOpen, 1);
    standinPutBe32(record, kCount, 4);
    for (uint32_t i = 0; i < 4; ++i)
        standinPutPoint(record, kHeader + 12 * i, control[i][0], control[i][1], box.press.z);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Bezier";
    k.description = "Draw a Bezier curve";
    k.commandId = 11002;
    k.version = 1;
    k.size = kHeader;
    k.variableLength = true;
    k.defaults = standinOutlineDefaults;
    k.validate = validate;
    k.build = build;
    k.drawBox = drawBox;
    k.fields = {
        {"Resolution", STANDIN_FIELD_COUNT, kResolution},
        {"Open", STANDIN_FIELD_COUNT, kOpen},
    };
    return k;
}
