// Stand-in of the dot element plug-in: one dot, or the project's dot shape,
// at a position.
//
// Record (24 bytes, version 1): 4 dot mode (0 a single dot, 1 the dot shape
// of the element's pen settings), 8/12/16 position x, y, z (µm), 20 unused.
#include "drvx/drvx_geom_shape.h"
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 24;
constexpr uint32_t kMode = 4, kPosition = 8;

int validate(const standinRecordView &r) {
    const int32_t mode = r.i32(kMode);
    if (mode < 0 || mode > 1) return RUVO_ERROR_OUT_OF_RANGE;
    return standinCheckPoints(r, kPosition, 1);
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const drvx_vector3d at = standinPointAt(r, kPosition);
    const bool shaped = r.i32(kMode) == 1 && context.dotShape;
    uint32_t count = 0;
    drvx_point *dot = drvx_geom_append_dot(nullptr, &count, &at, shaped, context.dotShape);
    if (!dot) return count ? RUVO_ERROR_NO_MEMORY : RUVO_OK;
    out.adopt(dot, count);
    return RUVO_OK;
}

// The dot lies where the button is released.
void drawBox(std::vector<uint8_t> &record, const standinDragBox &box) {
    standinPutPoint(record, kPosition, box.pointer.x, box.pointer.y, box.pointer.z);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Dot";
    k.description = "Place a single dot";
    k.commandId = 11005;
    k.version = 1;
    k.size = kSize;
    k.validate = validate;
    k.build = build;
    k.drawBox = drawBox;
    k.fields = {
        {"X", STANDIN_FIELD_MM, kPosition},
        {"Y", STANDIN_FIELD_MM, kPosition + 4},
    };
    return k;
}
