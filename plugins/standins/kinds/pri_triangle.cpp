// Stand-in of the triangle element plug-in: the closed outline through
// three points.
//
// Record (48 bytes, version 1): 4 line mode, 8 line length (µm), then the
// three points x, y, z at 12, 24 and 36 (µm).
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 48;
constexpr uint32_t kMode = STANDIN_OUTLINE_MODE, kLineLength = STANDIN_OUTLINE_LINE_LENGTH, kPoints = 12;

int validate(const standinRecordView &r) { return standinCheckOutline(r, kMode, kLineLength, kPoints, 3); }

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    for (uint32_t i = 0; i <= 3; ++i) {
        const drvx_vector3d p = standinPointAt(r, kPoints + 12 * (i % 3));
        out.add(p.x, p.y, p.z, i == 3 ? DRVX_POINT_LAST : 0);
    }
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

// The dragged box holds the triangle: its base along the box's lower edge,
// its tip at the middle of the upper one. A click gives a 10 mm one.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &dragged) {
    const standinDragBox box = dragged.orSquare(10.0);
    const double z = box.press.z;
    standinPutPoint(record, kPoints, box.minX(), box.minY(), z);
    standinPutPoint(record, kPoints + 12, box.maxX(), box.minY(), z);
    standinPutPoint(record, kPoints + 24, (box.minX() + box.maxX()) / 2, box.maxY(), z);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Triangle";
    k.description = "Draw a triangle";
    k.commandId = 11017;
    k.version = 1;
    k.size = kSize;
    k.defaults = standinOutlineDefaults;
    k.validate = validate;
    k.build = build;
    k.drawBox = drawBox;
    k.fields = {
        {"Point 1 X", STANDIN_FIELD_MM, kPoints},
        {"Point 1 Y", STANDIN_FIELD_MM, kPoints + 4},
        {"Point 2 X", STANDIN_FIELD_MM, kPoints + 12},
        {"Point 2 Y", STANDIN_FIELD_MM, kPoints + 16},
        {"Point 3 X", STANDIN_FIELD_MM, kPoints + 24},
        {"Point 3 Y", STANDIN_FIELD_MM, kPoints + 28},
    };
    return k;
}
