// The Z-shifter element's parameter record: 24 bytes, big-endian when
// saved, host order in the instance data; and the command block it hands to
// the marking run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skrv_plugin_api.h"

struct ruvoBinHead;

constexpr uint16_t ZSHIFTER_RECORD_VERSION = 1;
constexpr uint32_t ZSHIFTER_RECORD_SIZE = 24;
constexpr uint32_t ZSHIFTER_COMMAND_SIZE = 136;  // data bytes of the command block

enum : uint32_t {
    ZSHIFTER_FLAG_RELATIVE = 0x1,  // the position is a distance from the present one
    ZSHIFTER_FLAG_HOME = 0x200,    // move to the home position
};

struct zshifterParameters {
    uint16_t version;
    uint16_t length;
    uint32_t flags;    // ZSHIFTER_FLAG_*
    int32_t position;  // micrometres
    int32_t speed;     // micrometres per second
    int32_t delay;     // milliseconds before the move
    uint8_t scanhead;  // 0-8
    uint8_t reserved21;
    uint16_t reserved22;
};
static_assert(sizeof(zshifterParameters) == ZSHIFTER_RECORD_SIZE, "Z-shifter record is 24 bytes");
static_assert(offsetof(zshifterParameters, delay) == 16 && offsetof(zshifterParameters, scanhead) == 20, "offsets");

// One per element, in its plug-in data slot (C heap).
struct zshifterInstanceData {
    zshifterParameters params;
    drvx_refresh_callback refreshCallback;
    ruvoBinHead *pending;  // the block handed out and not yet released
    uint8_t reserved40[8];
};
static_assert(sizeof(zshifterInstanceData) == 48, "Z-shifter instance data is 48 bytes");

// The defaults of a new record (version and length as given).
zshifterParameters zshifterDefaults(uint16_t version, uint16_t length);
// The saved big-endian record of p: version 1, length 24, reserved bytes 0.
void zshifterEncodeRecord(const zshifterParameters &p, uint8_t out[ZSHIFTER_RECORD_SIZE]);
// Reads a saved record of length bytes (every version has this layout);
// fields beyond length take their defaults. 1; 16 for a null record or one
// too short to hold its version.
int zshifterDecodeRecord(const void *data, uint32_t length, zshifterParameters &p);
// The data of the command block for p (ZSHIFTER_COMMAND_SIZE bytes).
void zshifterFillCommand(const zshifterParameters &p, uint8_t *data);
