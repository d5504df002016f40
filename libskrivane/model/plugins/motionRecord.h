// The parameter record the engine hands to the motion element plug-in to
// reference or move axes outside a project. Its flag word is in the host's
// byte order and says, per axis, used / relative / move-home, as the
// plug-in reads it: a move without the relative bit goes to the absolute
// position. The length word is in host order too; every other field is
// big-endian.
#pragma once

#include <cstdint>

constexpr uint32_t MOTION_RECORD_SIZE = 48;
constexpr uint16_t MOTION_RECORD_REFERENCE = 1;
constexpr uint16_t MOTION_RECORD_MOVE = 2;
constexpr uint32_t MOTION_FLAG_USED[4] = {0x8, 0x10, 0x20, 0x8000};
constexpr uint32_t MOTION_FLAG_RELATIVE[4] = {0x1, 0x2, 0x4, 0x1000};
constexpr uint32_t MOTION_FLAG_HOME[4] = {0x200, 0x400, 0x800, 0x200000};

struct motionRecord {
    uint8_t bytes[MOTION_RECORD_SIZE];

    // version 1 reference, 2 move; controller 0 (OUT2) or 1 (OUT3).
    motionRecord(uint16_t version, int controller);
    uint32_t flags() const;
    void addFlags(uint32_t bits);
    // Axis 0-2 address X, Y, Z; anything above 2 the fourth axis.
    void setMove(int axis, double positionMm, double speedMmPerS, bool relative);
    void setHome(int axis);
    int32_t position(int axis) const;
    int32_t speed(int axis) const;
};
