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
    return k;
}
