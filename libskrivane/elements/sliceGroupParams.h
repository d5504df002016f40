// The parameters of a slice group. In memory the record has the layout of
// the body of chunk "SLIC" with integers in host order; hosts take it whole
// ("RawStruct") in that form.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SLICE_GROUP_PARAMS_SIZE = 2256;
constexpr uint32_t SLICE_PEN_STEPS = 5;

// sliceFlags
enum : uint32_t {
    SLICE_FLAG_TOP_TO_BOTTOM = 0x1,
    SLICE_FLAG_REAL_3D = 0x2,
    SLICE_FLAG_TILES = 0x4,
    SLICE_FLAG_SUPPORT = 0x8,
    SLICE_FLAG_ENCLOSE = 0x10,
    SLICE_FLAG_SLICE_MOTION = 0x20,
    SLICE_FLAG_OUT2 = 0x40,
    SLICE_FLAG_OUT3 = 0x80,
    SLICE_FLAG_AXIS1 = 0x100,
    SLICE_FLAG_DEFERRED = 0x1000,
    SLICE_FLAG_DOWN_TO_BOTTOM = 0x2000,
    SLICE_FLAG_ADD_CLEANER = 0x4000,
    SLICE_FLAG_MESH_PENS = 0x8000,
};

// viewFlags
constexpr uint32_t VIEW_FLAG_SHOW_ALL = 0x2;
constexpr uint32_t VIEW_FLAG_HIDE_HATCH = 0x4;

// stepFlags: bits 0-4 pen steps, bits 8-12 support pen steps.
enum : uint32_t {
    STEP_FLAG_STEPS = 0x1F,
    STEP_FLAG_SUPPORT_STEPS = 0x1F00,
    STEP_FLAG_FIRST_PENS = 0x10000000,
    STEP_FLAG_LAST_PENS = 0x20000000,
};

struct sliceGroupParams {
    uint32_t sliceFlags;
    uint32_t legacySliceDistance;  // micrometres, file only
    uint32_t viewFlags;
    uint32_t displayReduction;
    uint16_t firstContourPen, firstHatchPen;
    uint16_t lastContourPen, lastHatchPen;
    uint16_t stepContourPen[SLICE_PEN_STEPS];
    uint16_t stepHatchPen[SLICE_PEN_STEPS];
    uint32_t legacyStartOffset;  // micrometres, file only
    uint32_t stepFlags;
    uint32_t sliceCount;
    uint8_t copySetCounter;  // never taken from a file
    uint8_t tileSkip;
    uint8_t reserved58;
    uint8_t controlInput;  // 0 off, 1-8 inputs DIn0-DIn7
    uint32_t tileSize;     // micrometres
    uint8_t reserved64[700];
    uint32_t reduction;       // 0.000001 mm
    uint32_t supportDistance;  // micrometres
    uint32_t supportEnlarge;   // micrometres
    uint32_t legacyEndOffset;  // micrometres, file only
    int32_t legacyMotionDistance;
    uint32_t motionSpeed;    // 0.001 mm/s
    uint32_t closeDistance;  // 0.000001 mm
    uint16_t inputContourPen, inputHatchPen;
    uint16_t supportContourPen[SLICE_PEN_STEPS];
    uint16_t supportHatchPen[SLICE_PEN_STEPS];
    uint8_t reserved816[1400];
    uint32_t sliceDistance;  // 0.00001 mm
    uint32_t startOffset;    // 0.00001 mm
    uint32_t endOffset;      // 0.00001 mm, 0 = off
    int32_t motionDistance;  // 0.00001 mm
    uint16_t stepRepeat[SLICE_PEN_STEPS];
    uint16_t stepReserved[SLICE_PEN_STEPS];
    uint32_t paramsReserved;
};
static_assert(sizeof(sliceGroupParams) == SLICE_GROUP_PARAMS_SIZE, "slice parameters are 2256 bytes");
static_assert(offsetof(sliceGroupParams, tileSize) == 60 && offsetof(sliceGroupParams, reduction) == 764, "offsets");
static_assert(offsetof(sliceGroupParams, inputContourPen) == 792 && offsetof(sliceGroupParams, sliceDistance) == 2216,
              "offsets");
static_assert(offsetof(sliceGroupParams, stepRepeat) == 2232 && offsetof(sliceGroupParams, paramsReserved) == 2252,
              "offsets");

// Chunk "SLIC": 8-byte header, 16-byte sub-header, body.
constexpr uint32_t SLICE_PARAMS_VERSION = 7;
constexpr uint32_t SLICE_PARAMS_SUBHEADER = 16;
constexpr uint32_t SLICE_PARAMS_CHUNK_SIZE = 8 + SLICE_PARAMS_SUBHEADER + SLICE_GROUP_PARAMS_SIZE;

// The body of "SLIC" for p: legacy micrometre fields derived, the copy-set
// counter left out.
void encodeSliceParams(const sliceGroupParams &p, uint8_t body[SLICE_GROUP_PARAMS_SIZE]);
// Reads a body of the given version into p (bodyBytes of it present, the
// rest zero) with the repairs of older versions; the pen indices are
// checked by the caller. p's copy-set counter stays.
void decodeSliceParams(const uint8_t *body, uint32_t bodyBytes, uint32_t version, uint16_t defaultPen,
                       sliceGroupParams *p);

// The parameters applied last; new groups start from them.
sliceGroupParams &lastSliceGroupParams();
