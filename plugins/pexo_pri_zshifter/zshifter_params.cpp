/*
 * Turns the Z-shifter's parameters into their saved bytes and back, and into the data of the
 * motion command. Decoding takes whatever a short record lacks from zshifterDefaults. Fields keep
 * the struct's byte offsets in the saved record, but the command block has a layout of its own.
 */
#include "zshifter_params.h"

#include <cstring>

#include "ruvo_util.h"

zshifterParameters zshifterDefaults(uint16_t version, uint16_t length) {
    zshifterParameters p;
    std::memset(&p, 0, sizeof p);
    p.version = version;
    p.length = length;
    p.position = 1000;
    p.speed = 1000;
    return p;
}

void zshifterEncodeRecord(const zshifterParameters &p, uint8_t out[ZSHIFTER_RECORD_SIZE]) {
    std::memset(out, 0, ZSHIFTER_RECORD_SIZE);
    ruvo_util_put_be16(out, ZSHIFTER_RECORD_VERSION);
    ruvo_util_put_be16(out + 2, ZSHIFTER_RECORD_SIZE);
    ruvo_util_put_be32(out + 4, p.flags);
    ruvo_util_put_be32(out + 8, uint32_t(p.position));
    ruvo_util_put_be32(out + 12, uint32_t(p.speed));
    ruvo_util_put_be32(out + 16, uint32_t(p.delay));
    out[20] = p.scanhead;
}

int zshifterDecodeRecord(const void *data, uint32_t length, zshifterParameters &p) {
    if (!data || length < 2) return RUVO_ERROR_INVALID_INPUT;
    const uint8_t *r = static_cast<const uint8_t *>(data);
    if (length > ZSHIFTER_RECORD_SIZE) length = ZSHIFTER_RECORD_SIZE;
    const zshifterParameters d = zshifterDefaults(ZSHIFTER_RECORD_VERSION, ZSHIFTER_RECORD_SIZE);
    // A field counts only when it lies wholly inside the data: with length 14 the position (bytes
    // 8-11) is read, while the speed (12-15) is cut off and becomes 1000.
    auto has = [length](uint32_t offset, uint32_t width) { return offset + width <= length; };
    p.version = ruvo_util_get_be16(r);
    p.length = has(2, 2) ? ruvo_util_get_be16(r + 2) : uint16_t(length);
    p.flags = has(4, 4) ? ruvo_util_get_be32(r + 4) : d.flags;
    p.position = has(8, 4) ? int32_t(ruvo_util_get_be32(r + 8)) : d.position;
    p.speed = has(12, 4) ? int32_t(ruvo_util_get_be32(r + 12)) : d.speed;
    p.delay = has(16, 4) ? int32_t(ruvo_util_get_be32(r + 16)) : d.delay;
    p.scanhead = has(20, 1) ? r[20] : d.scanhead;
    p.reserved21 = 0;
    p.reserved22 = 0;
    return RUVO_OK;
}

// Delay and scanhead are left out because drvx_get_bin_value waits for the one and reports the
// other itself. A negative position goes out in two's complement, -1 as FF FF FF FF.
void zshifterFillCommand(const zshifterParameters &p, uint8_t *data) {
    std::memset(data, 0, ZSHIFTER_COMMAND_SIZE);
    data[0] = 1;  // the one axis
    data[1] = (p.flags & ZSHIFTER_FLAG_RELATIVE) ? 1 : 0;
    data[3] = (p.flags & ZSHIFTER_FLAG_HOME) ? 1 : 0;
    ruvo_util_put_be32(data + 8, uint32_t(p.position));
    ruvo_util_put_be32(data + 40, uint32_t(p.speed));
}
