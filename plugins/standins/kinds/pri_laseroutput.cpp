// Stand-in of the laser-output element plug-in: during the marking run the
// element sets outputs of its head's laser controller; it draws nothing.
//
// Record (484 bytes, version 7): 4 enable word (bit n enables
// the output whose flag in the head's input/output record is 1 << n), 8/9
// u8 laser ports 1 and 2 (also as bits, with masks at 269/270 when bits 23
// and 24 are set), 10/11 u8 analogue 8-bit outputs, 12-22 u16 analogue
// 10-bit outputs 1-6 (0-1023), 24-28 u16 analogue 12-bit outputs 1-3
// (0-4095), 30/31 u8 digital 8-bit outputs with masks at 32/33, 34/36 u16
// digital 16-bit outputs with masks at 38/40, 44 flags (bit 0
// pulse) and 48 pulse duration (kept, not applied: a block sets outputs
// once), 52 digital 32-bit output and 56 its mask (the mask is not part of
// the output record and is not passed), 60 u8 controller card (head 0-8),
// 68 serial text 1 and 271 serial text 2 (200 bytes each; passed as the
// record's extension blocks when bits 22 and 26 are set).
// Block: RUVO_BIN_TYPE_STRUCT, subtype 6, the 472-byte input/output record
// with the enabled fields; routed to the head.
#include <cstring>

#include "ruvo_error.h"
#include "standin_kind.h"

namespace {

constexpr uint32_t kSize = 484;
constexpr uint32_t kEnable = 4, kCard = 60;
constexpr uint8_t kMostHead = 8;

// One enable bit: bytes copied from the record into the output record.
struct outputField {
    uint32_t bit;
    uint32_t from, to, width;              // value
    uint32_t maskFrom, maskTo, maskWidth;  // its write mask (width 0: none)
    uint32_t most;                         // largest value (0: any)
};

const outputField kFields[] = {
    {0x1, 8, 4, 1, 0, 0, 0, 0},           {0x2, 9, 5, 1, 0, 0, 0, 0},
    {0x4, 10, 18, 1, 0, 0, 0, 0},         {0x8, 11, 19, 1, 0, 0, 0, 0},
    {0x10, 12, 22, 2, 0, 0, 0, 1023},     {0x20, 14, 24, 2, 0, 0, 0, 1023},
    {0x40, 16, 26, 2, 0, 0, 0, 1023},     {0x80, 18, 28, 2, 0, 0, 0, 1023},
    {0x100, 20, 30, 2, 0, 0, 0, 1023},    {0x200, 22, 32, 2, 0, 0, 0, 1023},
    {0x400, 24, 34, 2, 0, 0, 0, 4095},    {0x800, 26, 36, 2, 0, 0, 0, 4095},
    {0x1000, 28, 38, 2, 0, 0, 0, 4095},   {0x2000, 30, 6, 1, 32, 8, 1, 0},
    {0x4000, 31, 7, 1, 33, 9, 1, 0},      {0x8000, 34, 10, 2, 38, 14, 2, 0},
    {0x10000, 36, 12, 2, 40, 16, 2, 0},   {0x20000, 52, 48, 4, 0, 0, 0, 0},
    {0x400000, 68, 56, 200, 0, 0, 0, 0},  {0x800000, 8, 4, 1, 269, 258, 1, 0},
    {0x1000000, 9, 5, 1, 270, 259, 1, 0}, {0x4000000, 271, 261, 200, 0, 0, 0, 0},
};

uint32_t knownBits() {
    uint32_t bits = 0;
    for (const outputField &f : kFields) bits |= f.bit;
    return bits;
}

int validate(const standinRecordView &r) {
    if (r.u8(kCard) > kMostHead) return RUVO_ERROR_OUT_OF_RANGE;
    const uint32_t enable = r.be32(kEnable);
    for (const outputField &f : kFields)
        if ((enable & f.bit) && f.most && r.be16(f.from) > f.most) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

void streamTarget(const standinRecordView &r, int32_t *head, int32_t *scanhead) {
    standinStreamToScanhead(r, kCard, head, scanhead);
}

int binValue(const standinRecordView &r, standinBinRequest &out) {
    streamTarget(r, &out.head, &out.scanhead);
    out.block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, STANDIN_SUBTYPE_OUTPUTCTRL, 0, STANDIN_IO_RECORD_SIZE);
    if (!out.block) return RUVO_ERROR_NO_MEMORY;
    uint8_t *io = RUVO_BIN_DATA(out.block);
    const uint32_t enable = r.be32(kEnable) & knownBits();
    for (const outputField &f : kFields) {
        if (!(enable & f.bit)) continue;
        if (r.fits(f.from, f.width)) std::memcpy(io + f.to, r.data() + f.from, f.width);
        if (f.maskWidth && r.fits(f.maskFrom, f.maskWidth))
            std::memcpy(io + f.maskTo, r.data() + f.maskFrom, f.maskWidth);
    }
    ruvo_util_put_be32(io, enable);
    out.routing = STANDIN_ROUTE_HEAD;
    return RUVO_OK;
}

}  // namespace

standinKind standinMakeKind() {
    standinKind k{};
    k.name = "Laser Output";
    k.description = "Set outputs of the laser controller during marking";
    k.commandId = 11008;
    k.capabilities1 = STANDIN_CAP1_COMMAND;
    k.capabilities2 = STANDIN_CAP2_BIN_OUTPUT;
    k.version = 7;
    k.size = kSize;
    k.validate = validate;
    k.binValue = binValue;
    k.streamTarget = streamTarget;
    return k;
}
