// Stand-in of the line element plug-in: a straight line from the first to
// the second point, drawn by mouse from press to release, with a point
// handle at each end.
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

int mouse(std::vector<uint8_t> &record, uint32_t flags, double x, double y, double z) {
    return standinDrawTwoPoints(record, kFirst, kSecond, flags, x, y, z);
}

// A point handle at each end, in the element's own coordinates.
void handles(const standinRecordView &r, std::vector<elementHandle> &out) {
    for (uint32_t at : {kFirst, kSecond}) {
        const drvx_vector3d p = standinPointAt(r, at);
        elementHandle h{};
        h.x0 = h.x1 = p.x;
        h.y0 = h.y1 = p.y;
        h.z0 = h.z1 = p.z;
        h.kind = ELEMENT_HANDLE_POINT;
        h.flags = ELEMENT_HANDLE_MOVES_X | ELEMENT_HANDLE_MOVES_Y | ELEMENT_HANDLE_MOVES_Z | ELEMENT_HANDLE_IN_ELEMENT;
        out.push_back(h);
    }
}

void takeHandle(std::vector<uint8_t> &record, const elementHandle &h, uint32_t index) {
    if (index > 1 || record.size() < kSize) return;
    standinPutPoint(record, index == 0 ? kFirst : kSecond, h.x0, h.y0, h.z0);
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
    k.mouse = mouse;
    k.handles = handles;
    k.takeHandle = takeHandle;
    k.fields = {
        {"Start X", STANDIN_FIELD_MM, kFirst},
        {"Start Y", STANDIN_FIELD_MM, kFirst + 4},
        {"End X", STANDIN_FIELD_MM, kSecond},
        {"End Y", STANDIN_FIELD_MM, kSecond + 4},
    };
    return k;
}
