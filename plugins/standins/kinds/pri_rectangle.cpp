// Stand-in of the rectangle element plug-in: the closed outline of the
// axis-parallel rectangle between two opposite corners.
//
// Record (52 bytes, version 1): 4 line mode, 8 line length (µm), 12/16/20
// first corner x, y, z, 24/28/32 second corner x, y, z (µm), 36-51 unused.
// The corners' neighbours on the first corner's x take its z, those on the
// second corner's x the second z.
#include "ruvo_error.h"
#include "standin_kind.h"
#include "standin_outline.h"

namespace {

constexpr uint32_t kSize = 52;
constexpr uint32_t kMode = STANDIN_OUTLINE_MODE, kLineLength = STANDIN_OUTLINE_LINE_LENGTH, kFirst = 12, kSecond = 24;

int validate(const standinRecordView &r) { return standinCheckOutline(r, kMode, kLineLength, kFirst, 2); }

int build(const standinRecordView &r, const standinElementContext &context, standinGeometry &out) {
    const drvx_vector3d a = standinPointAt(r, kFirst), b = standinPointAt(r, kSecond);
    out.add(a.x, a.y, a.z);
    out.add(b.x, a.y, b.z);
    out.add(b.x, b.y, b.z);
    out.add(a.x, b.y, a.z);
    out.add(a.x, a.y, a.z, DRVX_POINT_LAST);
    return standinApplyLineFields(r, kMode, kLineLength, context.dotShape, out);
}

int mouse(std::vector<uint8_t> &record, uint32_t flags, double x, double y, double z) {
    return standinDrawTwoPoints(record, kFirst, kSecond, flags, x, y, z);
}

// The outline as a frame that is only drawn, and the right edge as a line
// that moves horizontally and sets the second corner's x.
void handles(const standinRecordView &r, std::vector<elementHandle> &out) {
    const drvx_vector3d a = standinPointAt(r, kFirst), b = standinPointAt(r, kSecond);
    elementHandle frame{};
    frame.x0 = a.x, frame.y0 = a.y, frame.z0 = a.z;
    frame.x1 = b.x, frame.y1 = b.y, frame.z1 = b.z;
    frame.kind = ELEMENT_HANDLE_RECTANGLE;
    out.push_back(frame);
    elementHandle edge{};
    edge.x0 = edge.x1 = b.x;
    edge.y0 = a.y, edge.y1 = b.y;
    edge.kind = ELEMENT_HANDLE_LINE;
    edge.flags = ELEMENT_HANDLE_MOVES_X;
    out.push_back(edge);
}

void takeHandle(std::vector<uint8_t> &record, const elementHandle &h, uint32_t index) {
    if (index != 1 || record.size() < kSize) return;
    const drvx_vector3d b = standinPointAt(standinRecordView(record), kSecond);
    standinPutPoint(record, kSecond, h.x0, b.y, b.z);
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Rectangle";
    k.description = "Draw a rectangle";
    k.commandId = 11012;
    k.version = 1;
    k.size = kSize;
    k.defaults = standinOutlineDefaults;
    k.validate = validate;
    k.build = build;
    k.mouse = mouse;
    k.handles = handles;
    k.takeHandle = takeHandle;
    k.fields = {
        {"Corner 1 X", STANDIN_FIELD_MM, kFirst},
        {"Corner 1 Y", STANDIN_FIELD_MM, kFirst + 4},
        {"Corner 2 X", STANDIN_FIELD_MM, kSecond},
        {"Corner 2 Y", STANDIN_FIELD_MM, kSecond + 4},
    };
    return k;
}
