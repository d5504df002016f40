#include "standin_outline.h"

#include "ruvo_error.h"

int standinCheckLineFields(const standinRecordView &record, uint32_t modeOffset, uint32_t lengthOffset) {
    standinLineMode mode;
    if (!standinLineModeOf(record.i32(modeOffset), false, &mode)) return RUVO_ERROR_OUT_OF_RANGE;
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

bool standinPointsFillRecord(const standinRecordView &record, uint32_t offset, int32_t count) {
    return count >= 0 && uint64_t(offset) + 12u * uint64_t(count) == record.length();
}

int standinCheckPoints(const standinRecordView &record, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < 3 * count; ++i)
        if (!standinCoordinateOk(record.i32(offset + 4 * i))) return RUVO_ERROR_OUT_OF_RANGE;
    return RUVO_OK;
}
