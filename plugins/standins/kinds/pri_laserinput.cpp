// Stand-in of the laser-input element plug-in: during the marking run the
// element waits until inputs of its head's laser controller show given
// values; it draws nothing.
//
// Record (956 bytes, version 4): 4 enabled inputs (a bit mask whose bits
// are the flags of the head's input/output record: 0x2000 digital 8-bit
// input 1, 0x4000 input 2, 0x8000 digital 16-bit input 1, 0x10000 input 2,
// 0x20000 digital 32-bit input), 30/31 u8 digital 8-bit values with masks
// at 32/33, 34/36 u16 digital 16-bit values with masks at 38/40, 44 flags
// (kept), 52 digital 32-bit value and 56 its mask (a mask of 0 compares
// every bit), 60 u8 controller card (head 0-8), 61/262/742 texts (kept).
// An enabled input is reached when (reported value & mask) equals (value &
// mask) and the head reported that input at all.
#include "ruvo_error.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 956;
constexpr uint32_t kEnable = 4, kCard = 60;
constexpr uint8_t kMostHead = 8;

struct inputField {
    uint32_t bit;
    uint32_t value, mask, width;  // in the record
    uint32_t reported;            // in the head's input/output record
};

const inputField kInputs[] = {
    {0x2000, 30, 32, 1, 6},   {0x4000, 31, 33, 1, 7},   {0x8000, 34, 38, 2, 10},
    {0x10000, 36, 40, 2, 12}, {0x20000, 52, 56, 4, 48},
};

uint32_t read(const standinRecordView &v, uint32_t offset, uint32_t width) {
    return width == 1 ? v.u8(offset) : width == 2 ? v.be16(offset) : v.be32(offset);
}

int validate(const standinRecordView &r) { return r.u8(kCard) > kMostHead ? RUVO_ERROR_OUT_OF_RANGE : RUVO_OK; }

int checkInput(const standinRecordView &r, const uint8_t *state, uint32_t head) {
    if (head != r.u8(kCard)) return RUVO_ERROR_NO_BLOCK_NOW;
    const standinRecordView reported(state, STANDIN_IO_RECORD_SIZE);
    const uint32_t valid = reported.be32(0);
    const uint32_t enable = r.be32(kEnable);
    for (const inputField &f : kInputs) {
        if (!(enable & f.bit)) continue;
        if (!(valid & f.bit)) return RUVO_ERROR_NO_BLOCK_NOW;
        uint32_t mask = read(r, f.mask, f.width);
        if (mask == 0) mask = f.width == 4 ? 0xFFFFFFFFu : (1u << (8 * f.width)) - 1;
        if ((read(reported, f.reported, f.width) & mask) != (read(r, f.value, f.width) & mask))
            return RUVO_ERROR_NO_BLOCK_NOW;
    }
    return RUVO_OK;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Laser Input";
    k.description = "Wait for inputs of the laser controller during marking";
    k.commandId = 11007;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_DATA_INPUT;
    k.version = 4;
    k.size = kSize;
    k.validate = validate;
    k.checkInput = checkInput;
    return k;
}
