/*
 * Builds and reads the fixed-size byte record that describes axis moves and homing. The
 * constructor clears the record and writes its header; setMove and setHome then fill one axis each
 * and add its flags. Flags are only ever added, so a new job needs a fresh record.
 */
#include "model/plugins/motionRecord.h"

#include <cmath>
#include <cstring>

#include "ruvo_util.h"

namespace {

// Rounds to the nearest whole unit, halves away from zero: 12.5 becomes 12500. The result must fit
// 32 signed bits, about 2147483 mm either way.
int32_t micrometres(double mm) { return int32_t(std::llround(mm * 1000.0)); }

// Clamps every axis number to a valid table index: -1 gives 0, 7 gives 3.
int axisSlot(int axis) { return axis < 0 ? 0 : axis > 2 ? 3 : axis; }

constexpr uint32_t kPosition[4] = {12, 16, 20, 40}, kSpeed[4] = {24, 28, 32, 44};

}  // namespace

motionRecord::motionRecord(uint16_t version, int controller) {
    std::memset(bytes, 0, sizeof bytes);
    ruvo_util_put_be16(bytes, version);
    const uint16_t length = MOTION_RECORD_SIZE;
    std::memcpy(bytes + 2, &length, 2);
    ruvo_util_put_be32(bytes + 8, uint32_t(controller == 1 ? 2 : 1));
}

uint32_t motionRecord::flags() const {
    uint32_t f;
    std::memcpy(&f, bytes + 4, 4);
    return f;
}

void motionRecord::addFlags(uint32_t bits) {
    uint32_t f = flags() | bits;
    std::memcpy(bytes + 4, &f, 4);
}

// For axis 1, 12.5 mm, 100 mm/s and relative, the flags gain 0x10 and 0x2, 12500 goes to byte 16
// and 100000 to byte 28.
void motionRecord::setMove(int axis, double positionMm, double speedMmPerS, bool relative) {
    const int a = axisSlot(axis);
    addFlags(MOTION_FLAG_USED[a] | (relative ? MOTION_FLAG_RELATIVE[a] : 0));
    ruvo_util_put_be32(bytes + kPosition[a], uint32_t(micrometres(positionMm)));
    ruvo_util_put_be32(bytes + kSpeed[a], uint32_t(micrometres(speedMmPerS)));
}

void motionRecord::setHome(int axis) {
    const int a = axisSlot(axis);
    addFlags(MOTION_FLAG_USED[a] | MOTION_FLAG_HOME[a]);
}

int32_t motionRecord::position(int axis) const {
    return int32_t(ruvo_util_get_be32(bytes + kPosition[axisSlot(axis)]));
}
int32_t motionRecord::speed(int axis) const { return int32_t(ruvo_util_get_be32(bytes + kSpeed[axisSlot(axis)])); }
