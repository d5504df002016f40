/*
 * Converts fixed records between host order in memory and big-endian order in the file, driven by
 * a table of fields. Encoding and decoding walk the same table and use one offset for both sides,
 * so a field sits at the same place in record and body. Neither reports an error: a field reaching
 * outside the record is skipped, which is why a table should first pass chunkFieldsCoverRecord.
 */
#include "model/files/chunkFieldCodec.h"

#include <cstring>

#include "ruvo_util.h"

namespace {

// Subtracts instead of adding, since offset + size can wrap in 32 bits: offset 8 and size
// 0xFFFFFFFC would add up to 4 and seem to fit a 12-byte record, while here the size is compared
// with 12 - 8 = 4 and refused.
bool fits(const chunkField &field, size_t recordSize) {
    return field.offset <= recordSize && field.size <= recordSize - field.offset;
}

}  // namespace

void encodeChunkFields(const chunkField *fields, size_t count, const void *record, uint8_t *body, size_t recordSize) {
    const uint8_t *from = static_cast<const uint8_t *>(record);
    // Reserved and skipped fields get their zeros from this; body must not overlap record, which
    // is read afterwards.
    std::memset(body, 0, recordSize);
    for (size_t i = 0; i < count; ++i) {
        const chunkField &field = fields[i];
        if (!fits(field, recordSize)) continue;
        const uint8_t *in = from + field.offset;
        uint8_t *out = body + field.offset;
        switch (field.type) {
            case chunkFieldType::be32:
                for (uint32_t at = 0; at + 4 <= field.size; at += 4) {
                    uint32_t word;
                    // Copied through a local word because the offset need not be aligned for a
                    // 32-bit access.
                    std::memcpy(&word, in + at, sizeof(word));
                    ruvo_util_put_be32(out + at, word);
                }
                break;
            case chunkFieldType::be16:
                for (uint32_t at = 0; at + 2 <= field.size; at += 2) {
                    uint16_t word;
                    std::memcpy(&word, in + at, sizeof(word));
                    ruvo_util_put_be16(out + at, word);
                }
                break;
            case chunkFieldType::bytes:
                std::memcpy(out, in, field.size);
                break;
            case chunkFieldType::reserved:
                break;
        }
    }
}

// Nothing is cleared first, so bytes of record that no field covers keep their earlier values.
void decodeChunkFields(const chunkField *fields, size_t count, const uint8_t *body, void *record, size_t recordSize) {
    uint8_t *to = static_cast<uint8_t *>(record);
    for (size_t i = 0; i < count; ++i) {
        const chunkField &field = fields[i];
        if (!fits(field, recordSize)) continue;
        const uint8_t *in = body + field.offset;
        uint8_t *out = to + field.offset;
        switch (field.type) {
            case chunkFieldType::be32:
                for (uint32_t at = 0; at + 4 <= field.size; at += 4) {
                    uint32_t word = ruvo_util_get_be32(in + at);
                    std::memcpy(out + at, &word, sizeof(word));
                }
                break;
            case chunkFieldType::be16:
                for (uint32_t at = 0; at + 2 <= field.size; at += 2) {
                    uint16_t word = ruvo_util_get_be16(in + at);
                    std::memcpy(out + at, &word, sizeof(word));
                }
                break;
            case chunkFieldType::bytes:
            // Kept on reading but zeroed by encodeChunkFields, so non-zero reserved bytes do not
            // survive a load and save.
            case chunkFieldType::reserved:
                std::memcpy(out, in, field.size);
                break;
        }
    }
}

bool chunkFieldsCoverRecord(const chunkField *fields, size_t count, size_t recordSize) {
    size_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        const chunkField &field = fields[i];
        // With next at 4, a field at offset 5 leaves a gap and one at 3 overlaps; both fail.
        if (field.offset != next || field.size == 0 || !fits(field, recordSize)) return false;
        if (field.type == chunkFieldType::be32 && field.size % 4 != 0) return false;
        if (field.type == chunkFieldType::be16 && field.size % 2 != 0) return false;
        next = field.offset + field.size;
    }
    return next == recordSize;
}
