/*
 * Reads, checks and writes the line fields and points that outline records share. Records hold
 * micrometres while geometry and mouse positions are in millimetres, so the conversion happens
 * here in both directions. Checks return a code and change nothing; the drawing helper edits the
 * record in place.
 */
#include "standin_outline.h"

#include <algorithm>
#include <cmath>

#include "ruvo_error.h"

int standinCheckLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset) {
    standinLineMode mode;
    if (!standinLineModeOf(record.i32(modeOffset), false, &mode)) return RUVO_ERROR_OUT_OF_RANGE;
    // Zero is accepted, because a spacing that is not positive simply leaves the outline
    // continuous.
    if (record.i32(lengthOffset) < 0) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}

void standinOutlineDefaults(std::vector<uint8_t> &record) { standinPutBe32(record, STANDIN_OUTLINE_LINE_LENGTH, 1000); }

int standinCheckOutline(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                        uint32_t pointsOffset, uint32_t count) {
    const int rc = standinCheckLineFields(record, modeOffset, lengthOffset);
    return rc != RUVO_OK ? rc : standinCheckPoints(record, pointsOffset, count);
}

int standinApplyLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset,
                           const drvx_dot_shape *shape, standinGeometry &geometry) {
    standinLineMode mode = standinLineMode::continuous;
    standinLineModeOf(record.i32(modeOffset), false, &mode);
    return standinApplyLineMode(geometry, mode, standinMm(record.i32(lengthOffset)), shape);
}

drvx_vector3d standinPointAt(const standinRecordView &record, uint32_t offset) {
    return drvx_vector3d{standinMm(record.i32(offset)), standinMm(record.i32(offset + 4)),
                         standinMm(record.i32(offset + 8))};
}

void standinPutPoint(std::vector<uint8_t> &record, uint32_t offset, double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        double um = std::round(v[k] * 1000.0);
        // Limiting is done in double, as converting an out-of-range double to int32_t is
        // undefined; 3000000 mm gives 3e9 and is stored as 2147483647. NaN and infinity become 0.
        um = std::max(-2147483648.0, std::min(2147483647.0, std::isfinite(um) ? um : 0.0));
        standinPutBe32(record, offset + 4u * uint32_t(k), uint32_t(int32_t(um)));
    }
}

int standinDrawTwoPoints(std::vector<uint8_t> &record, uint32_t first, uint32_t second, uint32_t flags, double x,
                         double y, double z) {
    // Tested first, so the right button wins over any other bit set in the same event.
    if (flags & 0x30) return RUVO_ERROR_UNDEFINED;
    if (record.size() < second + 12) return RUVO_ERROR_INVALID_INPUT;
    if (flags & 0x2) standinPutPoint(record, first, x, y, z);
    // The release moves the second point as well, so the outline ends where the button came up,
    // not at the last drag step.
    if (flags & (0x2 | 0x4 | 0x8)) standinPutPoint(record, second, x, y, z);
    return (flags & 0x4) ? RUVO_ERROR_ELEMENT_FINISHED : RUVO_OK;
}

bool standinPointsFillRecord(const standinRecordView &record, uint32_t offset, int32_t count) {
    // The sum is 64-bit because 12 * 357913942 would wrap to 8 in 32 bits. For example, offset 16
    // with 3 points needs a record of exactly 52 bytes.
    return count >= 0 && uint64_t(offset) + 12u * uint64_t(count) == record.length();
}

int standinCheckPoints(const standinRecordView &record, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < 3 * count; ++i)
        if (!standinCoordinateOk(record.i32(offset + 4 * i))) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}
