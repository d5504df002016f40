// Stand-in of the delay element plug-in: during the marking run the element
// waits once the heads have finished what came before it; it draws nothing.
//
// Record (16 bytes, version 2): 4 delay (milliseconds, 0 to one hour), 8
// unused, 12 u8 scanner head (0-8) whose data is flushed first, 13 unused.
#include "ruvo_error.h"
#include "standin_host.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 16;
constexpr uint32_t kDelay = 4, kHead = 12;
constexpr int32_t kLongestDelay = 3600000;
constexpr uint8_t kMostHead = 8;

int validate(const standinRecordView &r) {
    const int32_t delay = r.i32(kDelay);
    if (delay < 0 || delay > kLongestDelay || r.u8(kHead) > kMostHead) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

void streamTarget(const standinRecordView &r, int32_t *head, int32_t *scanhead) {
    standinStreamToScanhead(r, kHead, head, scanhead);
}

int binValue(const standinRecordView &r, standinBinRequest &out) {
    streamTarget(r, &out.head, &out.scanhead);
    const int32_t delay = r.i32(kDelay);
    if (!standinWaitUnlessStopped(delay)) return RUVO_ERROR_STOPPED;  // a stop of the run ends the wait
    return RUVO_ERROR_NO_BLOCK_NOW;                                   // the wait is all there is
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Delay";
    k.description = "Wait for a time during marking";
    k.commandId = 11004;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_MOTION;
    k.version = 2;
    k.size = kSize;
    k.validate = validate;
    k.binValue = binValue;
    k.streamTarget = streamTarget;
    return k;
}
