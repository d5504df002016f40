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

// The dragged box holds a closed hexagon that touches its four edges. A
// click gives a 10 mm one.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &dragged) {
    const standinDragBox box = dragged.orSquare(10.0);
    const double l = box.minX(), r = box.maxX(), b = box.minY(), t = box.maxY(), q = (r - l) / 4, m = (b + t) / 2;
    const double corners[6][2] = {{l, m}, {l + q, t}, {r - q, t}, {r, m}, {r - q, b}, {l + q, b}};
    record.resize(kHeader + 12 * 6);
    standinPutBe16(record, 2, uint16_t(record.size()));
    standinPutBe32(record, kOpen, 0);
    standinPutBe32(record, kCount, 6);
    for (uint32_t i = 0; i < 6; ++i)
        standinPutPoint(record, kHeader + 12 * i, corners[i][0], corners[i][1], box.press.z);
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
    k.drawBox = drawBox;
    k.fields = {
        {"Open", STANDIN_FIELD_COUNT, kOpen},
    };
    return k;
}
