// Stand-in of the curve post-processing plug-in, which bends its parent's
// geometry around an axis. The stand-in keeps and returns its record and
// leaves the parent's geometry as it is.
//
// Record (36 bytes, version 4): 5 u8 bending axis (0 Z, 1 X, 2 Y), 12 angle
// offset (millidegrees), 16 flags (0x1 keep the element, 0x2 keep its
// orientation), 32 radius (µm); the other bytes are kept.
#include "ruvo_error.h"
#include "standin_kind.h"

namespace {

int validate(const standinRecordView &r) { return r.u8(5) > 2 ? RUVO_ERROR_OUT_OF_RANGE : RUVO_OK; }

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Curve";
    k.description = "Bend an element around an axis";
    k.commandId = 11018;
    k.version = 4;
    k.minVersion = 4;
    k.size = 36;
    k.validate = validate;
    return k;
}
