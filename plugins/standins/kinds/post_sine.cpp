// Stand-in of the sine post-processing plug-in, which lays its parent's
// geometry on a sine wave. The stand-in keeps and returns its record and
// leaves the parent's geometry as it is.
//
// Record (16 bytes, version 1): 4 wavelength, 8 amplitude (µm), 12 u16
// offset, 14 u8 direction (0 y to x, 1 x to y, 2 y to z, 3 z to y, 4 x to z,
// 5 z to x), 15 kept.
#include "ruvo_error.h"
#include "standin_kind.h"

namespace {

int validate(const standinRecordView &r) { return r.u8(14) > 5 ? RUVO_ERROR_OUT_OF_RANGE : RUVO_OK; }

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Sine";
    k.description = "Lay an element on a sine wave";
    k.commandId = 11019;
    k.version = 1;
    k.size = 16;
    k.validate = validate;
    return k;
}
