// Stand-in of the line element plug-in: a straight line from the first to
// the second point.
//
// Record (40 bytes, version 1): 4 line mode, 8 line length (µm), 12/16/20
// first point x, y, z, 24/28/32 second point x, y, z (µm), 36 unused.
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 40;
constexpr uint32_t kMode = STANDIN_OUTLINE_MODE, kLineLength = STANDIN_OUTLINE_LINE_LENGTH, kFirst = 12, kSecond = 24;

int validate(const standinRecordView &r) { return standinCheckOutline(r, kMode, kLineLength, kFirst, 2); }

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const drvx_vector3d a = standinPointAt(r, kFirst), b = standinPointAt(r, kSecond);
    out.add(a.x, a.y, a.z);
    out.add(b.x, b.y, b.z, DRVX_POINT_LAST);
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Line";
    k.description = "Draw a straight line";
    k.commandId = 11009;
    k.version = 1;
    k.size = kSize;
    k.defaults = standinOutlineDefaults;
    k.validate = validate;
    k.build = build;
    return k;
}
