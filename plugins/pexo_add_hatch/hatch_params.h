// The hatch parameter record: the 96 bytes saved in project files
// (big-endian) and held in every hatch element's instance data (host
// order), with its upgrade from older versions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skrv_plugin_api.h"

constexpr uint16_t HATCH_RECORD_VERSION = 10;
constexpr uint32_t HATCH_RECORD_SIZE = 96;

enum : int32_t {
    LINE_STYLE_CONTINUOUS = 0,
    LINE_STYLE_CONNECTED = 1,
    LINE_STYLE_DASHED_SIMPLE = 2,
    LINE_STYLE_DASHED_INTERLEAVED = 3,
    LINE_STYLE_DASHED_CONTINUOUS = 4,
    LINE_STYLE_DOTTED = 5,
    LINE_STYLE_DOTTED_CUSTOM = 6,
    LINE_STYLE_DOTTED_PAIRS = 7,
    LINE_STYLE_DOTTED_PAIRS_CUSTOM = 8,
};

enum : int32_t {
    HATCH_STYLE_LINES_FORWARD = 0,
    HATCH_STYLE_LINES_FORWARD_BACKWARD = 1,
    HATCH_STYLE_CONNECTED = 2,
    HATCH_STYLE_ZIGZAG = 3,
    HATCH_STYLE_INNER_LINES = 4,
    HATCH_STYLE_OUTER_STRAIGHT = 5,
    HATCH_STYLE_OUTER_ROUNDED = 6,
};

enum : uint32_t {
    HATCH_OPTION_PEN_SPOTSIZE = 0x1,
    HATCH_OPTION_CUSTOM = 0x2,
    HATCH_OPTION_BOUNDING_BOX = 0x4,
    HATCH_OPTION_AT_BORDER = 0x8,
    HATCH_OPTION_INVERT = 0x10,
    HATCH_OPTION_ALIGN_DOTS = 0x20,
    HATCH_OPTION_ALIGN_HATCH = 0x40,
    HATCH_OPTIONS_COMPENSATION = HATCH_OPTION_PEN_SPOTSIZE | HATCH_OPTION_CUSTOM | HATCH_OPTION_AT_BORDER,
};

enum : uint8_t {
    HATCH_EXTRA_HIDE = 0x1,
    HATCH_EXTRA_TILES = 0x2,
    HATCH_EXTRA_HIDE_REPEATS = 0x4,
    HATCH_EXTRA_INSIDE_OUT = 0x8,
};

// Lengths in micrometres, angles in millidegrees.
struct hatchParameters {
    uint16_t version;
    uint16_t length;
    int32_t lineStyle;   // LINE_STYLE_*
    int32_t hatchStyle;  // HATCH_STYLE_*
    uint32_t options;    // HATCH_OPTION_*
    int32_t lineDistance;
    int32_t hatchDistance;
    int32_t hatchAngle;  // 90000: lines along X
    int32_t hatchOffset;
    int32_t compensation;  // positive shrinks the outline
    int32_t angleOffset;   // per repeat pass and per slice number
    int32_t lineCount;     // contour rings
    int32_t interleave;    // 1: none
    int32_t borderDistance;
    uint8_t repeat;
    uint8_t extras;  // HATCH_EXTRA_*
    uint16_t reserved54;
    int32_t lineOffset;
    int32_t tileSize;
    uint8_t tileSkip;
    uint8_t tileDrop;
    uint16_t reserved66;
    int32_t tileOverlap;
    int32_t reserved72;
    int32_t crossAngle;  // -1: no crossing pass
    uint8_t reserved80[16];
};
static_assert(sizeof(hatchParameters) == HATCH_RECORD_SIZE, "hatch record is 96 bytes");
static_assert(offsetof(hatchParameters, repeat) == 52 && offsetof(hatchParameters, lineOffset) == 56, "offsets");
static_assert(offsetof(hatchParameters, tileSkip) == 64 && offsetof(hatchParameters, tileOverlap) == 68, "offsets");
static_assert(offsetof(hatchParameters, crossAngle) == 76, "offsets");

// One per hatch element, in the element's plug-in data slot (C heap).
struct hatchInstanceData {
    hatchParameters params;
    drvx_refresh_callback refreshCallback;
    uint8_t keepGeometry;  // the next regeneration leaves the geometry alone
};
static_assert(sizeof(hatchInstanceData) == 112, "hatch instance data is 112 bytes");

// The defaults of a new record (version and length as given).
hatchParameters hatchDefaults(uint16_t version, uint16_t length);

// The big-endian record of p: version 10, length 96, reserved fields 0.
void hatchEncodeRecord(const hatchParameters &p, uint8_t out[HATCH_RECORD_SIZE]);

// Reads a saved record of length bytes into p, upgrading older versions.
// Fields that the record's version does not hold, or that lie beyond
// length, take their defaults; a version below 6 keeps p's extras.
// 1; 16 for a null record or one too short to hold its version.
int hatchDecodeRecord(const void *data, uint32_t length, hatchParameters &p);

// round(value * 1000), halves away from zero, limited to the int32 range.
int32_t hatchToMilli(double value);
