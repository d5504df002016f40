/*
 * Creates type 7 blocks and reads and writes their big-endian fields, both the three parameters in
 * the head and the points in the data. allocVectorBlock stores the point count before any point
 * exists, and setVectorPoint reads that count back to limit its index, so points may follow in any
 * order. A point that is not set stays zero. Null blocks are tolerated: reading gives 0, setting
 * does nothing or answers false.
 */
#include "marking/commandBlocks.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "ruvo_util.h"

ruvoBinHead *allocStructBlock(int subtype, int32_t dataSize, uint32_t param1, uint32_t param2, uint32_t param3) {
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_STRUCT, uint8_t(subtype), 0, dataSize);
    if (!block) return nullptr;
    ruvo_util_put_be32(&block->param1, param1);
    ruvo_util_put_be32(&block->param2, param2);
    ruvo_util_put_be32(&block->param3, param3);
    return block;
}

uint32_t getBlockParam(const ruvoBinHead *block, int index) {
    if (!block) return 0;
    switch (index) {
        case 1:
            return ruvo_util_get_be32(&block->param1);
        case 2:
            return ruvo_util_get_be32(&block->param2);
        case 3:
            return ruvo_util_get_be32(&block->param3);
        default:
            return 0;
    }
}

void setBlockParam(ruvoBinHead *block, int index, uint32_t value) {
    if (!block) return;
    if (index == 1) ruvo_util_put_be32(&block->param1, value);
    if (index == 2) ruvo_util_put_be32(&block->param2, value);
    if (index == 3) ruvo_util_put_be32(&block->param3, value);
}

ruvoBinHead *allocVectorBlock(unsigned count, uint32_t flags, bool laserOn, uint32_t param1) {
    // The count is stored in 16 bits, so 65536 would be written as 0 and setVectorPoint would then
    // refuse each point.
    if (count > 0xFFFF) return nullptr;
    ruvoBinHead *block = allocStructBlock(RUVO_BIN_SUBTYPE_STRUCT_CTRL, RUVO_CTRL_DATA_SIZE(int32_t(count)), param1);
    if (!block) return nullptr;
    uint8_t *data = RUVO_BIN_DATA(block);
    ruvo_util_put_be32(data + RUVO_CTRL_OFS_FLAGS, flags);
    data[RUVO_CTRL_OFS_LASER] = laserOn ? 1 : 0;
    ruvo_util_put_be16(data + RUVO_CTRL_OFS_COUNT, uint16_t(count));
    return block;
}

bool setVectorPoint(ruvoBinHead *block, unsigned i, double x, double y, double z) {
    if (!block || block->dataSize < RUVO_CTRL_HEAD_SIZE) return false;
    uint8_t *data = RUVO_BIN_DATA(block);
    unsigned count = ruvo_util_get_be16(data + RUVO_CTRL_OFS_COUNT);
    // The index must pass both the stored count and the real data size, as a block may name more
    // points than it holds. Point 2 needs the head plus three point sizes.
    if (i >= count || RUVO_CTRL_HEAD_SIZE + int64_t(i + 1) * RUVO_CTRL_POINT_SIZE > block->dataSize) return false;
    uint8_t *p = data + RUVO_CTRL_OFS_POINTS + size_t(i) * RUVO_CTRL_POINT_SIZE;
    // Negative coordinates travel as two's complement: -1.5 mm becomes -1500, stored as
    // 0xFFFFFA24.
    ruvo_util_put_be32(p, uint32_t(toMicrometres(x)));
    ruvo_util_put_be32(p + 4, uint32_t(toMicrometres(y)));
    ruvo_util_put_be32(p + 8, uint32_t(toMicrometres(z)));
    return true;
}

bool blockHasData(const ruvoBinHead *block, int32_t needed) {
    return block && block->dataSize >= 0 && block->dataSize >= needed;
}
