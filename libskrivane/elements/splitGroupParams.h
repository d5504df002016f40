// The parameter records of split and move groups, held typed in host order.
// The same bytes travel big-endian in three places: the "SPLT" and "MOVE"
// chunks (and the defaults files, which hold one such chunk) and the
// key/value interface's "RawStruct" of a split group.
#pragma once

#include <cstdint>

// Modes (low three bits of the mode word).
enum : int32_t {
    SPLIT_MODE_NONE = 0,
    SPLIT_MODE_X = 1,
    SPLIT_MODE_Y = 2,
    SPLIT_MODE_GRID = 3,
    SPLIT_MODE_RADIAL = 4,
};

// Option bits, shared by split and move groups where they apply.
enum : int32_t {
    SPLIT_FLAG_TRY_BETWEEN = 0x1,
    SPLIT_FLAG_INVERT_ROTATION = 0x2,
    SPLIT_FLAG_FORCE_BETWEEN = 0x4,
    SPLIT_FLAG_LEFT_TO_RIGHT = 0x20,
    SPLIT_FLAG_RIGHT_TO_LEFT = 0x40,
    SPLIT_FLAG_ZIGZAG_LEFT = 0x80,
    SPLIT_FLAG_ZIGZAG_RIGHT = 0x100,
    SPLIT_FLAG_TOP_TO_BOTTOM = 0x200,
    SPLIT_FLAG_RING_HORIZONTAL = 0x800,
    SPLIT_FLAG_KEYSTONE_TOP_LEFT = 0x2000,
};
constexpr int32_t SPLIT_ORDER_FLAGS =
    SPLIT_FLAG_LEFT_TO_RIGHT | SPLIT_FLAG_RIGHT_TO_LEFT | SPLIT_FLAG_ZIGZAG_LEFT | SPLIT_FLAG_ZIGZAG_RIGHT;

inline bool startsAtLeft(int32_t flags) { return flags & (SPLIT_FLAG_LEFT_TO_RIGHT | SPLIT_FLAG_ZIGZAG_LEFT); }
inline bool isZigZag(int32_t flags) { return flags & (SPLIT_FLAG_ZIGZAG_LEFT | SPLIT_FLAG_ZIGZAG_RIGHT); }

constexpr uint32_t SPLIT_GROUP_PARAMS_SIZE = 60;
constexpr uint32_t MOVE_GROUP_PARAMS_SIZE = 68;

// Offsets of the split record's words, as the key interface names them.
constexpr uint32_t SPLIT_PARAM_MODE = 0;
constexpr uint32_t SPLIT_PARAM_DIAMETER = 8;
constexpr uint32_t SPLIT_PARAM_ANGLE = 12;
constexpr uint32_t SPLIT_PARAM_MOTION_SPEED = 24;
constexpr uint32_t SPLIT_PARAM_OVERLAP = 28;

struct splitGroupParams {
    int32_t splitMode;       // SPLIT_MODE_*
    int32_t splitFlags;      // SPLIT_FLAG_*
    int32_t ringDiameter;    // µm
    int32_t splitAngle;      // 0.001°
    int32_t splitDistanceX;  // µm
    int32_t splitDistanceY;  // µm
    int32_t motionSpeed;     // 0.001 mm/s
    int32_t overlap;         // 0.001 %
    int32_t keystone;        // 0.001 %, 100000 = none
    int32_t spare36;
    uint8_t axisX;  // 0-3 axes of OUT2, 4-7 axes of OUT3
    uint8_t axisY;
    uint8_t axisRotation;
    uint8_t flagByte;  // 0 or 1
    // Carried for hosts through "RawStruct"; never saved.
    int32_t reserved44;
    uint8_t reserved48[8];
    int32_t reserved56;
};
static_assert(sizeof(splitGroupParams) == SPLIT_GROUP_PARAMS_SIZE, "split record is 60 bytes");

struct moveGroupParams {
    int32_t moveMode;  // SPLIT_MODE_*
    int32_t moveFlags;
    int32_t ringDiameter;   // µm
    int32_t stepAngle;      // 0.001°
    int32_t stepDistanceX;  // µm, < 1: the content's width
    int32_t stepDistanceY;  // µm, < 1: the content's height
    int32_t motionSpeed;    // 0.001 mm/s
    int32_t keystone;       // 0.001 %, kept for the page only
    int32_t spare32;
    uint8_t axisX;
    uint8_t axisY;
    uint8_t axisRotation;
    uint8_t spare39;
    uint8_t spare40[16];
    int32_t stepsX;
    int32_t stepsY;
    int32_t stepsRadial;
};
static_assert(sizeof(moveGroupParams) == MOVE_GROUP_PARAMS_SIZE, "move record is 68 bytes");

// The most steps a move group takes along one direction (the page's limit);
// a file that asks for more is damaged.
constexpr int32_t MOVE_MAX_STEPS = 200;

splitGroupParams defaultSplitGroupParams();
moveGroupParams defaultMoveGroupParams();
// What every new group starts from: the last record a page applied.
splitGroupParams &splitDefaultsTemplate();
moveGroupParams &moveDefaultsTemplate();

// "RawStruct": the whole 60-byte record, words big-endian, every byte kept.
void encodeSplitRaw(const splitGroupParams &p, uint8_t out[SPLIT_GROUP_PARAMS_SIZE]);
void decodeSplitRaw(const uint8_t in[SPLIT_GROUP_PARAMS_SIZE], splitGroupParams *p);
// The saved payloads: spare and reserved bytes written as 0; reading takes
// the saved fields and leaves the rest of *p as it was.
void encodeSplitPayload(const splitGroupParams &p, uint8_t out[SPLIT_GROUP_PARAMS_SIZE]);
void decodeSplitPayload(const uint8_t in[SPLIT_GROUP_PARAMS_SIZE], splitGroupParams *p);
void encodeMovePayload(const moveGroupParams &p, uint8_t out[MOVE_GROUP_PARAMS_SIZE]);
void decodeMovePayload(const uint8_t in[MOVE_GROUP_PARAMS_SIZE], moveGroupParams *p);

// Lengths and angles that the layouts divide by must be positive; 1 or 16.
int checkSplitGroupParams(const splitGroupParams &p);

// The words of the record by byte offset (0, 4, ... 56), for the key
// interface; false for an offset that names no word.
bool splitParamWord(const splitGroupParams &p, uint32_t offset, int32_t *value);
bool setSplitParamWord(splitGroupParams *p, uint32_t offset, int32_t value);
