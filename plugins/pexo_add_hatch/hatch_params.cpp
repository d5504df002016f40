/*
 * Supplies the hatch defaults, converts the parameters to and from the big-endian saved record,
 * and rounds decimal values to thousandths. Decoding draws on hatchDefaults for what an old or
 * short record lacks, while encoding writes the current layout, so loading and then saving
 * upgrades a record. The byte offsets are literals in both directions and match the struct's
 * layout, so a new field needs the same offset in the encoder, the decoder and the header.
 */
#include "hatch_params.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "ruvo_util.h"

hatchParameters hatchDefaults(uint16_t version, uint16_t length) {
    hatchParameters p;
    // Clears the reserved fields too; whatever is not set below defaults to 0, such as options,
    // repeat and extras.
    std::memset(&p, 0, sizeof p);
    p.version = version;
    p.length = length;
    p.lineStyle = LINE_STYLE_CONTINUOUS;
    p.hatchStyle = HATCH_STYLE_LINES_FORWARD;
    p.lineDistance = 1000;
    // Stays 0 here; drvx_create_instance raises a distance below 1 to 1000 for a new hatch.
    p.hatchDistance = 0;
    p.hatchAngle = 90000;
    p.compensation = 1500;
    p.lineCount = 100;
    p.interleave = 1;
    p.borderDistance = 1500;
    p.tileSize = 20000;
    p.tileSkip = 2;
    // Records older than version 9 also receive this value, so they load without a crossing pass.
    p.crossAngle = -1;
    return p;
}

void hatchEncodeRecord(const hatchParameters &p, uint8_t out[HATCH_RECORD_SIZE]) {
    std::memset(out, 0, HATCH_RECORD_SIZE);
    // The constants are written, not p.version and p.length, which may still hold an older
    // record's numbers after a decode.
    ruvo_util_put_be16(out + 0, HATCH_RECORD_VERSION);
    ruvo_util_put_be16(out + 2, HATCH_RECORD_SIZE);
    ruvo_util_put_be32(out + 4, uint32_t(p.lineStyle));
    ruvo_util_put_be32(out + 8, uint32_t(p.hatchStyle));
    ruvo_util_put_be32(out + 12, p.options);
    ruvo_util_put_be32(out + 16, uint32_t(p.lineDistance));
    ruvo_util_put_be32(out + 20, uint32_t(p.hatchDistance));
    ruvo_util_put_be32(out + 24, uint32_t(p.hatchAngle));
    ruvo_util_put_be32(out + 28, uint32_t(p.hatchOffset));
    ruvo_util_put_be32(out + 32, uint32_t(p.compensation));
    ruvo_util_put_be32(out + 36, uint32_t(p.angleOffset));
    ruvo_util_put_be32(out + 40, uint32_t(p.lineCount));
    ruvo_util_put_be32(out + 44, uint32_t(p.interleave));
    ruvo_util_put_be32(out + 48, uint32_t(p.borderDistance));
    out[52] = p.repeat;
    out[53] = p.extras;
    ruvo_util_put_be32(out + 56, uint32_t(p.lineOffset));
    ruvo_util_put_be32(out + 60, uint32_t(p.tileSize));
    out[64] = p.tileSkip;
    out[65] = p.tileDrop;
    ruvo_util_put_be32(out + 68, uint32_t(p.tileOverlap));
    ruvo_util_put_be32(out + 76, uint32_t(p.crossAngle));
}

namespace {

// Reads the fields of a record that may end early: a field is taken only
// when the record reaches its last byte.
struct recordReader {
    const uint8_t *data;
    uint32_t length;

    // With length 0 this is false for every field, which is how the decoder's empty reader forces
    // the fallbacks.
    bool has(uint32_t offset, uint32_t width) const { return offset + width <= length; }
    void i32(uint32_t offset, int32_t &field, int32_t fallback) const {
        field = has(offset, 4) ? int32_t(ruvo_util_get_be32(data + offset)) : fallback;
    }
    void u32(uint32_t offset, uint32_t &field, uint32_t fallback) const {
        field = has(offset, 4) ? ruvo_util_get_be32(data + offset) : fallback;
    }
    void u8(uint32_t offset, uint8_t &field, uint8_t fallback) const {
        field = has(offset, 1) ? data[offset] : fallback;
    }
};

}  // namespace

int hatchDecodeRecord(const void *data, uint32_t length, hatchParameters &p) {
    // p is untouched on this return.
    if (!data || length < 2) return RUVO_ERROR_INVALID_INPUT;
    const hatchParameters d = hatchDefaults(HATCH_RECORD_VERSION, HATCH_RECORD_SIZE);
    // Bytes past the known record size are ignored.
    recordReader r{static_cast<const uint8_t *>(data), length < HATCH_RECORD_SIZE ? length : HATCH_RECORD_SIZE};

    const uint8_t keptExtras = p.extras;
    const uint16_t version = ruvo_util_get_be16(r.data);
    p.version = version;
    p.length = r.has(2, 2) ? ruvo_util_get_be16(r.data + 2) : uint16_t(length);
    r.i32(4, p.lineStyle, d.lineStyle);
    r.i32(8, p.hatchStyle, d.hatchStyle);
    r.u32(12, p.options, d.options);
    r.i32(16, p.lineDistance, d.lineDistance);
    r.i32(20, p.hatchDistance, d.hatchDistance);
    r.i32(24, p.hatchAngle, d.hatchAngle);
    r.i32(28, p.hatchOffset, d.hatchOffset);
    r.i32(32, p.compensation, d.compensation);

    // Each version adds fields behind the ones before; a field the version
    // does not hold takes its default, never bytes of an earlier record.
    recordReader none{r.data, 0};
    // A version 7 record of 96 bytes reads lineOffset at 56 through r, but tileSize goes through
    // none and becomes 20000, whatever lies at byte 60.
    const recordReader &v2 = version >= 2 ? r : none, &v3 = version >= 3 ? r : none, &v4 = version >= 4 ? r : none,
                       &v5 = version >= 5 ? r : none, &v6 = version >= 6 ? r : none, &v7 = version >= 7 ? r : none,
                       &v8 = version >= 8 ? r : none, &v9 = version >= 9 ? r : none;
    v2.i32(36, p.angleOffset, d.angleOffset);
    v3.i32(40, p.lineCount, d.lineCount);
    v4.i32(44, p.interleave, d.interleave);
    v5.i32(48, p.borderDistance, d.borderDistance);
    v6.u8(52, p.repeat, d.repeat);
    // A record of version 6 or later that ends before byte 53 gets the default extras, 0, not the
    // kept ones.
    if (version >= 6)
        r.u8(53, p.extras, d.extras);
    else
        p.extras = keptExtras;
    v7.i32(56, p.lineOffset, d.lineOffset);
    v8.i32(60, p.tileSize, d.tileSize);
    v8.u8(64, p.tileSkip, d.tileSkip);
    v8.u8(65, p.tileDrop, d.tileDrop);
    v9.i32(68, p.tileOverlap, d.tileOverlap);
    v9.i32(76, p.crossAngle, d.crossAngle);

    // Stored reserved bytes are dropped, in line with the zeros the encoder writes.
    p.reserved54 = 0;
    p.reserved66 = 0;
    p.reserved72 = 0;
    std::memset(p.reserved80, 0, sizeof p.reserved80);
    return RUVO_OK;
}

int32_t hatchToMilli(double value) {
    double r = value * 1000.0;
    // 0.0625 gives 62.5 and so 63; -0.0625 gives -63.
    r = r < 0 ? std::ceil(r - 0.5) : std::floor(r + 0.5);
    // NaN would pass both limit checks below and reach the cast, which is undefined for it.
    if (!(r == r)) return 0;
    // The limits come before the cast because converting an out-of-range double is undefined:
    // 3000000.0 scales to 3e9 and returns INT32_MAX.
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}
