// Stand-in of the motion element plug-in: during the marking run the
// element moves axes X, Y, Z and U of a motion controller; it draws
// nothing. The engine also builds records of this kind itself to reference
// and move axes.
//
// Record (48 bytes, version 1 or 2; the engine's own records carry the
// length word and the axis flags in the host's byte order, which is
// accepted too): 4 axis flags (per axis X, Y, Z, U: relative 0x1, 0x2, 0x4, 0x1000;
// used 0x8, 0x10, 0x20, 0x8000; stop 0x40, 0x80, 0x100, 0x40000; move to
// home 0x200, 0x400, 0x800, 0x200000), 8 controller (1 OUT2, 2 OUT3; 0
// OUT2), 12/16/20 target of X, Y, Z (µm), 24/28/32 speed of X, Y, Z (µm/s),
// 36 delay before the move (ms, 0 to one hour; a stop of the run ends it,
// and then nothing is sent), 40 target and 44 speed of U.
// Block: RUVO_BIN_TYPE_STRUCT, subtype 5, 136 bytes: 0 u8 axis mask (bit i
// = axis i, X Y Z U), 1 relative mask, 2 stop mask, 3 home mask, 4
// no-wait 0, 8 four be32 targets, 40 four be32 speeds, the rest 0; routed
// to the controller. Nothing is sent for a record that names no axis.
#include "ruvo_error.h"
#include "standin_host.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 48;
constexpr uint32_t kFlags = 4, kOutput = 8, kDelay = 36;
constexpr uint32_t kTargetOf[4] = {12, 16, 20, 40}, kSpeedOf[4] = {24, 28, 32, 44};
constexpr uint32_t kUsed[4] = {0x8, 0x10, 0x20, 0x8000}, kRelative[4] = {0x1, 0x2, 0x4, 0x1000},
                   kStop[4] = {0x40, 0x80, 0x100, 0x40000}, kHome[4] = {0x200, 0x400, 0x800, 0x200000};
constexpr int32_t kLongestDelay = 3600000;
constexpr uint32_t kCommandSize = 136, kCommandTargets = 8, kCommandSpeeds = 40;

int validate(const standinRecordView &r) {
    const int32_t output = r.i32(kOutput), delay = r.i32(kDelay);
    if (output < 0 || output > 2 || delay < 0 || delay > kLongestDelay) return RUVO_ERROR_OUT_OF_RANGE;
    for (uint32_t speed : kSpeedOf)
        if (r.i32(speed) < 0) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

int binValue(const standinRecordView &r, standinBinRequest &out) {
    // A move concerns no head: every head finishes its data first.
    standinStreamToEveryHead(r, &out.head, &out.scanhead);
    const uint32_t flags = r.be32(kFlags);
    uint8_t axes = 0, relative = 0, stop = 0, home = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(flags & (kUsed[i] | kHome[i] | kStop[i]))) continue;
        axes |= uint8_t(1u << i);
        if (flags & kRelative[i]) relative |= uint8_t(1u << i);
        if (flags & kStop[i]) stop |= uint8_t(1u << i);
        if (flags & kHome[i]) home |= uint8_t(1u << i);
    }
    if (!axes) return RUVO_ERROR_NO_BLOCK_NOW;
    const int32_t delay = r.i32(kDelay);
    // A stop during the delay ends it, and the axes are not moved.
    if (!standinWaitUnlessStopped(delay)) return RUVO_ERROR_STOPPED;
    out.block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, STANDIN_SUBTYPE_MOVE, 0, kCommandSize);
    if (!out.block) return RUVO_ERROR_NO_MEMORY;
    uint8_t *data = RUVO_BIN_DATA(out.block);
    data[0] = axes;
    data[1] = relative;
    data[2] = stop;
    data[3] = home;
    for (int i = 0; i < 4; ++i) {
        ruvo_util_put_be32(data + kCommandTargets + 4 * i, r.be32(kTargetOf[i]));
        ruvo_util_put_be32(data + kCommandSpeeds + 4 * i, r.be32(kSpeedOf[i]));
    }
    out.routing = r.i32(kOutput) == 2 ? STANDIN_ROUTE_MOTION_OUT3 : STANDIN_ROUTE_MOTION_OUT2;
    return RUVO_OK;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Motion";
    k.description = "Move axes of a motion controller during marking";
    k.commandId = 11010;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_MOTION;
    k.version = 2;
    k.size = kSize;
    k.lengthEitherOrder = true;
    k.hostFlagsOfEngineRecords = kFlags;
    k.validate = validate;
    k.binValue = binValue;
    k.streamTarget = standinStreamToEveryHead;
    return k;
}
