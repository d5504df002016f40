// Stand-in of the external-trigger element plug-in: during the marking run
// the element makes its head wait for the external trigger; it draws
// nothing.
//
// Record (12 bytes, version 1): 4 u8 controller card (scanner head 0-8), 5
// u8 flags (bit 0: a distance is given), 8 distance (host byte order).
// Block: RUVO_BIN_TYPE_STRUCT, subtype 8 (wait for the trigger), param2 0
// (wait), param1 the distance when one is given; routed to the head.
#include "ruvo_error.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 12;
constexpr uint32_t kCard = 4, kFlags = 5, kDistance = 8;
constexpr uint8_t kMostHead = 8;

int validate(const standinRecordView &r) { return r.u8(kCard) > kMostHead ? RUVO_ERROR_OUT_OF_RANGE : RUVO_OK; }

void streamTarget(const standinRecordView &r, int32_t *head, int32_t *scanhead) {
    standinStreamToScanhead(r, kCard, head, scanhead);
}

int binValue(const standinRecordView &r, standinBinRequest &out) {
    streamTarget(r, &out.head, &out.scanhead);
    out.block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, STANDIN_SUBTYPE_WAITTRIG, 0, 0);
    if (!out.block) return RUVO_ERROR_NO_MEMORY;
    ruvo_util_put_be32(&out.block->param2, 0);
    if (r.u8(kFlags) & 0x1) ruvo_util_put_be32(&out.block->param1, r.host32(kDistance));
    out.routing = STANDIN_ROUTE_HEAD;
    return RUVO_OK;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "External Trigger";
    k.description = "Wait for the external trigger during marking";
    k.commandId = 11006;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_BIN_OUTPUT;
    k.version = 1;
    k.size = kSize;
    k.validate = validate;
    k.binValue = binValue;
    k.streamTarget = streamTarget;
    return k;
}
