// The project (hardware) settings record. In memory every integer is in host
// order; the project file carries the same layout big-endian as chunk "PROJ".
// Texts are UTF-16BE in fixed fields (a 150-byte name field holds 75
// characters). Per-head arrays have 25 entries; heads 0-8 are used, the rest
// pass through files unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drvx/drvx_types.h"

// A loop over driven heads needs this bound, but code that copies or converts the record must
// cover all 25 entries, or the unused ones would not pass through files unchanged.
constexpr int SKRV_HEAD_COUNT = 9;          // scanner heads the engine drives
constexpr int SKRV_HEAD_ARRAY_SIZE = 25;    // entries of a per-head array in the record
// A name of 75 characters fills the field and leaves no room for a terminator, so a reader has to
// stop at the field's length too.
constexpr int SKRV_NAME_FIELD_BYTES = 150;  // plug-in name field, 75 UTF-16BE characters
constexpr int SKRV_CUSTOM_DOT_COUNT = 42;
constexpr int SKRV_PROCESS_CONTROLLER_COUNT = 10;
constexpr int SKRV_MOTION_CONTROLLER_COUNT = 2;
constexpr int SKRV_AXIS_COUNT = 8;

// A named dot shape; its shape fields start at byte 258.
struct customDot {
    uint8_t name[256];  // UTF-16BE, 128 characters
    uint16_t reserved256;
    uint16_t style;  // 0 polygon, otherwise spiral
    uint32_t flags;  // bit 0 draw counter-clockwise, bit 1 inside to outside
    uint32_t segments;
    uint32_t outerRadius;  // micrometres
    uint32_t innerRadius;  // micrometres
    uint32_t slope;        // per turn, micrometres
    uint8_t reserved280[8];
};
static_assert(sizeof(customDot) == 288, "custom dot record is 288 bytes");
static_assert(offsetof(customDot, style) == 258 && offsetof(customDot, slope) == 276, "custom dot offsets");

// 25 entries of 4 bytes make 100 bytes. These are true array types: they cannot be assigned, and
// as function parameters they become pointers, where sizeof no longer gives 100.
typedef int32_t headArray[SKRV_HEAD_ARRAY_SIZE];
typedef uint32_t headFlagArray[SKRV_HEAD_ARRAY_SIZE];
typedef uint8_t nameField[SKRV_NAME_FIELD_BYTES];

// Gaps between fields are spelt out as reserved bytes, so the compiler adds no padding there. The
// number in a reserved field's name is its byte offset: the motion controller names end at 246 + 2
// * 150 = 546, and the two bytes of reserved546 bring legacyHeadWords to 548. A new field has to
// take the place of reserved bytes, so that every later offset stays as it is.
struct projectSettings {
    int32_t version;
    int32_t partsCounterLimit;
    uint8_t reserved8[24];  // versions 1-2: head-0 working area
    int32_t gridSizeX;
    int32_t gridSizeY;
    int32_t gridSizeZ;
    // Red is the lowest byte: 0x00FF8000 is blue 255, green 128, red 0.
    uint32_t backgroundColour;  // 0x00BBGGRR
    uint32_t workingAreaBorderColour;
    uint32_t settingsFlags;
    int32_t mainWindowX;
    int32_t mainWindowY;
    int32_t mainWindowWidth;
    int32_t mainWindowHeight;
    // Fills the 24 bytes from 72 to 95, whereas the shape fields of a customDot, style to slope,
    // take 22 bytes. The two therefore cannot be copied over each other as raw blocks.
    drvx_dot_shape legacyDot;  // copy of custom dot 0's shape
    nameField legacyScannerName;
    nameField motionControllerName[SKRV_MOTION_CONTROLLER_COUNT];
    uint8_t reserved546[2];
    int32_t legacyHeadWords[7];
    nameField scannerControllerName[SKRV_HEAD_ARRAY_SIZE];
    uint8_t reserved4326[2];
    // Eight reserved bytes lie between the frequency pair and the speed pairs, so these six limits
    // cannot be walked as one array.
    int32_t legacyFrequencyMin;  // copies of entry 0 of the limit arrays
    int32_t legacyFrequencyMax;
    uint8_t reserved4336[8];
    int32_t legacyJumpSpeedMin;
    int32_t legacyJumpSpeedMax;
    int32_t legacyMarkSpeedMin;
    int32_t legacyMarkSpeedMax;
    // Port, bit and flags with the same index describe one signal of one head: entry 3 of
    // pilotPort, pilotBit and pilotFlags belong together. The ready, marking-active and
    // mark-dialog signals are split up in the same way.
    headArray pilotPort;
    // Bit 0 is a real bit, so a zero-filled entry does not mean "none"; that needs -1 written.
    headArray pilotBit;  // -1: none
    headFlagArray pilotFlags;
    // Stored in millionths: 1050000 is a factor of 1.05, and a zero-filled entry is a factor of 0,
    // not 1.
    headArray correctionFactorX;  // 1000000 = 1.0
    headArray correctionFactorY;
    headArray correctionOffsetX;
    headArray correctionOffsetY;
    headArray fieldSizeX;
    headArray fieldSizeY;
    headArray fieldSizeZ;
    headArray fieldOffsetX;
    headArray fieldOffsetY;
    headArray fieldOffsetZ;
    nameField videoCaptureName;
    uint8_t reserved5810[2];
    int32_t imageCaptureX;
    int32_t imageCaptureY;
    int32_t imageCaptureWidth;
    int32_t imageCaptureHeight;
    nameField laserControllerName[SKRV_HEAD_ARRAY_SIZE];
    nameField zShifterName[SKRV_HEAD_ARRAY_SIZE];
    uint8_t reserved13328[192];
    uint8_t legacyAxisBytes[6];
    uint8_t markDialogTabs;
    uint8_t reserved13527;
    headArray readyPort;
    headArray readyBit;
    headFlagArray readyFlags;
    headArray markingActivePort;
    headArray markingActiveBit;
    headFlagArray markingActiveFlags;
    uint8_t processBetweenSlicesProject[700];                              // UTF-16BE, 350 characters
    // Indexed by controller first, then axis. Alias [1][3] starts 1 * 256 + 3 * 32 = 352 bytes
    // into the field, at offset 15180.
    uint8_t axisAlias[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT][32];  // UTF-16BE, 16 characters
    uint8_t axisFlags[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT];
    uint8_t reserved15356[2];
    // A 16-bit value, so it ends at 65535 seconds, a little over 18 hours, and its two bytes are
    // swapped as a pair, not as part of a 32-bit word.
    uint16_t laserPowerDownSeconds;
    uint8_t ioSelectFolder[700];
    headArray ioSelectInputPort;
    headArray markDialogPort;
    headArray markDialogBit;
    headFlagArray markDialogFlags;
    uint8_t reserved16460[768];
    nameField legacyProcessControllerName;
    uint8_t traceLogFile[700];
    uint8_t reserved18078[2];
    int32_t editingAreaSizeX;
    int32_t editingAreaSizeY;
    int32_t editingAreaSizeZ;
    int32_t editingAreaLeft;
    int32_t editingAreaTop;
    int32_t editingAreaZ;
    uint32_t editingAreaBorderColour;
    headArray markDialogFollowUpSeconds;
    uint8_t reserved18208[792];
    headFlagArray homeFlags;
    headArray homeX;
    headArray homeY;
    headArray homeZ;
    headArray pilotTimeoutMinutes;
    uint32_t meshColour;
    uint32_t supportMeshColour;
    uint8_t processBeforeSlicesProject[700];
    uint8_t processAfterSlicesProject[700];
    headFlagArray multiheadFlags;
    // Wider than a nameField, 128 characters against 75, so a head name may not fit where a
    // plug-in name does.
    uint8_t headName[SKRV_HEAD_ARRAY_SIZE][256];  // UTF-16BE, 128 characters
    // Dot i starts at 27408 + 288 * i, so dot 1 is at 27696 and the 42 entries end at 39504.
    customDot customDots[SKRV_CUSTOM_DOT_COUNT];
    uint8_t referencingOrder[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT];
    int32_t interlockPort;
    int32_t interlockBit;
    int32_t word39528;
    nameField processControllerName[SKRV_PROCESS_CONTROLLER_COUNT];
    // Entry 0 of each of these six limit arrays has a copy in the legacy limit fields near the
    // start, so a change for head 0 has to reach both places.
    headArray penFrequencyMin;
    headArray penFrequencyMax;
    headArray jumpSpeedMin;
    headArray jumpSpeedMax;
    headArray markSpeedMin;
    headArray markSpeedMax;
    int32_t confirmPort;
    int32_t confirmBit;
    uint32_t confirmFlags;
};

// The chunk body is this record field for field, so its layout is fixed.
static_assert(sizeof(projectSettings) == 41644, "project settings record is 41,644 bytes");
// The total size alone would not notice two fields of equal size changing places, so these checks
// pin offsets along the record as well. Neighbours such as readyBit and readyFlags have no check
// of their own; their order must be kept by hand.
static_assert(offsetof(projectSettings, gridSizeX) == 32, "offset");
static_assert(offsetof(projectSettings, mainWindowX) == 56, "offset");
static_assert(offsetof(projectSettings, legacyDot) == 72, "offset");
static_assert(offsetof(projectSettings, legacyScannerName) == 96, "offset");
static_assert(offsetof(projectSettings, motionControllerName) == 246, "offset");
static_assert(offsetof(projectSettings, legacyHeadWords) == 548, "offset");
static_assert(offsetof(projectSettings, scannerControllerName) == 576, "offset");
static_assert(offsetof(projectSettings, legacyFrequencyMin) == 4328, "offset");
static_assert(offsetof(projectSettings, legacyJumpSpeedMin) == 4344, "offset");
static_assert(offsetof(projectSettings, legacyMarkSpeedMax) == 4356, "offset");
static_assert(offsetof(projectSettings, pilotPort) == 4360, "offset");
static_assert(offsetof(projectSettings, correctionFactorX) == 4660, "offset");
static_assert(offsetof(projectSettings, fieldSizeX) == 5060, "offset");
static_assert(offsetof(projectSettings, fieldOffsetZ) == 5560, "offset");
static_assert(offsetof(projectSettings, videoCaptureName) == 5660, "offset");
static_assert(offsetof(projectSettings, imageCaptureX) == 5812, "offset");
static_assert(offsetof(projectSettings, laserControllerName) == 5828, "offset");
static_assert(offsetof(projectSettings, zShifterName) == 9578, "offset");
static_assert(offsetof(projectSettings, legacyAxisBytes) == 13520, "offset");
static_assert(offsetof(projectSettings, markDialogTabs) == 13526, "offset");
static_assert(offsetof(projectSettings, readyPort) == 13528, "offset");
static_assert(offsetof(projectSettings, processBetweenSlicesProject) == 14128, "offset");
static_assert(offsetof(projectSettings, axisAlias) == 14828, "offset");
static_assert(offsetof(projectSettings, axisFlags) == 15340, "offset");
static_assert(offsetof(projectSettings, laserPowerDownSeconds) == 15358, "offset");
static_assert(offsetof(projectSettings, ioSelectFolder) == 15360, "offset");
static_assert(offsetof(projectSettings, ioSelectInputPort) == 16060, "offset");
static_assert(offsetof(projectSettings, markDialogFlags) == 16360, "offset");
static_assert(offsetof(projectSettings, legacyProcessControllerName) == 17228, "offset");
static_assert(offsetof(projectSettings, traceLogFile) == 17378, "offset");
static_assert(offsetof(projectSettings, editingAreaSizeX) == 18080, "offset");
static_assert(offsetof(projectSettings, editingAreaBorderColour) == 18104, "offset");
static_assert(offsetof(projectSettings, markDialogFollowUpSeconds) == 18108, "offset");
static_assert(offsetof(projectSettings, homeFlags) == 19000, "offset");
static_assert(offsetof(projectSettings, pilotTimeoutMinutes) == 19400, "offset");
static_assert(offsetof(projectSettings, meshColour) == 19500, "offset");
static_assert(offsetof(projectSettings, processBeforeSlicesProject) == 19508, "offset");
static_assert(offsetof(projectSettings, processAfterSlicesProject) == 20208, "offset");
static_assert(offsetof(projectSettings, multiheadFlags) == 20908, "offset");
static_assert(offsetof(projectSettings, headName) == 21008, "offset");
static_assert(offsetof(projectSettings, customDots) == 27408, "offset");
static_assert(offsetof(projectSettings, referencingOrder) == 39504, "offset");
static_assert(offsetof(projectSettings, interlockPort) == 39520, "offset");
static_assert(offsetof(projectSettings, processControllerName) == 39532, "offset");
static_assert(offsetof(projectSettings, penFrequencyMin) == 41032, "offset");
static_assert(offsetof(projectSettings, markSpeedMax) == 41532, "offset");
static_assert(offsetof(projectSettings, confirmPort) == 41632, "offset");
static_assert(offsetof(projectSettings, confirmFlags) == 41640, "offset");
