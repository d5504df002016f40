// The 748-byte element record: what is saved of an element. Elements hold it
// in host byte order; files hold the same layout big-endian (version 9).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ENTITY_RECORD_VERSION = 9;
constexpr int ENTITY_RECORD_SIZE = 748;
constexpr int ENTITY_NAME_CHARS = 128;          // UTF-16BE characters of the name field
constexpr int ENTITY_LIBRARY_PATH_CHARS = 150;  // UTF-16BE characters of the plug-in path

// Head flags: bit 7 selects the head given in bits 0-4.
constexpr uint8_t ENTITY_HEAD_EXPLICIT = 0x80;
constexpr uint8_t ENTITY_HEAD_MASK = 0x1F;

struct entityRecord {
    uint8_t name[256];         // UTF-16BE, 128 characters
    uint8_t libraryPath[300];  // UTF-16BE, 150 characters; zero without plug-in
    int32_t copiesX;           // reference copies placed in a grid
    int32_t copiesY;
    int32_t copiesZ;
    int32_t copyDistanceX;  // 1/10000 mm
    int32_t copyDistanceY;
    int32_t copyDistanceZ;
    uint16_t legacyPen;  // always 0
    int16_t layer;       // 0..9
    int32_t sliceNumber;
    uint16_t repeatMarks;
    uint16_t skipMarks;  // in memory the count; files hold count + 1
    uint16_t skipOffset;
    uint8_t copySetId;
    uint8_t headFlags;
    uint32_t flags;       // ENTITY_FLAG_*
    int32_t matrix[16];   // times 1,000,000
    uint32_t pointCount;  // as saved
    uint16_t pens[10];    // ENTITY_PEN_EMPTY: slot unused
    uint16_t penRepeats[10];
    int32_t zOffsetPerRepeat;  // micrometres
    int32_t thickness;         // micrometres
    int32_t userId;
    uint32_t meshPointCount;
    int32_t centre[3];  // micrometres, as saved
    int32_t reserved736[2];
    uint16_t commandId;  // low 16 bits of the plug-in command id
    uint16_t reserved746;
};

static_assert(sizeof(entityRecord) == ENTITY_RECORD_SIZE, "element record is 748 bytes");
static_assert(offsetof(entityRecord, copiesX) == 556 && offsetof(entityRecord, legacyPen) == 580, "offsets");
static_assert(offsetof(entityRecord, layer) == 582 && offsetof(entityRecord, sliceNumber) == 584, "offsets");
static_assert(offsetof(entityRecord, repeatMarks) == 588 && offsetof(entityRecord, skipOffset) == 592, "offsets");
static_assert(offsetof(entityRecord, copySetId) == 594 && offsetof(entityRecord, headFlags) == 595, "offsets");
static_assert(offsetof(entityRecord, flags) == 596 && offsetof(entityRecord, matrix) == 600, "offsets");
static_assert(offsetof(entityRecord, pointCount) == 664 && offsetof(entityRecord, pens) == 668, "offsets");
static_assert(offsetof(entityRecord, penRepeats) == 688 && offsetof(entityRecord, zOffsetPerRepeat) == 708, "offsets");
static_assert(offsetof(entityRecord, meshPointCount) == 720 && offsetof(entityRecord, centre) == 724, "offsets");
static_assert(offsetof(entityRecord, commandId) == 744, "offsets");
