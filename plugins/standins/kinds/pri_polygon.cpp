// Stand-in of the polygon element plug-in: an outline through the record's
// points, closed back to the first one unless it is open.
//
// Record (version 1, 24 + 12 x point count bytes): 4 line mode, 8 line
// length (µm), 12 open (non-zero: not closed), 16 point count, 20 unused,
// from 24 the points x, y, z (µm). The length word must equal 24 + 12 x
// the point count.
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kHeader = 24;
constexpr uint32_t kMode = STANDIN_OUTLINE_MODE, kLineLength = STANDIN_OUTLINE_LINE_LENGTH, kOpen = 12, kCount = 16;

int validate(const standinRecordView &r) {
    const int rc = standinCheckLineFields(r, kMode, kLineLength);
    if (rc != RUVO_OK) return rc;
    const int32_t count = r.i32(kCount);
    if (!standinPointsFillRecord(r, kHeader, count)) return RUVO_ERROR_INVALID_INPUT;
    return standinCheckPoints(r, kHeader, uint32_t(count));
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const uint32_t count = uint32_t(r.i32(kCount));
    if (count == 0) return RUVO_OK;
    for (uint32_t i = 0; i < count; ++i) {
        const drvx_vector3d p = standinPointAt(r, kHeader + 12 * i);
        out.add(p.x, p.y, p.z);
    }
    if (count > 2 && r.i32(kOpen) == 0) {
        const drvx_vector3d p = standinPointAt(r, kHeader);
        out.add(p.x, p.y, p.z);
    }
    out.endPolyline();
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Polygon";
    k.description = "Draw a polygon";
    k.commandId = 11011;
    k.version = 1;
    k.size = kHeader;
    k.variableLength = true;
    k.defaults = standinOutlineDefaults;
    k.validate = validate;
    k.build = build;
    return k;
}
