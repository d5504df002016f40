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
constexpr uint32_t kMode = 4, kLineLength = 8, kPoints = 12;

void defaults(std::vector<uint8_t> &r) { standinPutBe32(r, kLineLength, 1000); }

int validate(const standinRecordView &r) {
    const int rc = standinCheckLineFields(r, kMode, kLineLength);
    return rc != RUVO_OK ? rc : standinCheckPoints(r, kPoints, 3);
}

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    for (uint32_t i = 0; i <= 3; ++i) {
        const drvx_vector3d p = standinPointAt(r, kPoints + 12 * (i % 3));
        out.add(p.x, p.y, p.z, i == 3 ? DRVX_POINT_LAST : 0);
    }
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

standinKind makeKind() {
    standinKind k{};
    k.name = "Triangle";
    k.description = "Draw a triangle";
    k.commandId = 11017;
    k.version = 1;
    k.size = kSize;
    k.defaults = defaults;
    k.validate = validate;
    k.build = build;
    return k;
}

}  // namespace

const standinKind &standinThisKind() {
    static const standinKind kind = makeKind();
    return kind;
}
