// Split and move records: defaults, the process-wide templates and their
// byte forms through the one field codec.
#include "elements/splitGroupParams.h"

#include <cstddef>
#include <cstring>

#include "model/files/chunkFieldCodec.h"
#include "ruvo_error.h"

namespace {

// Hosts get back every byte they stored, the reserved ones included.
const chunkField SPLIT_RAW_FIELDS[] = {
    {0, 40, chunkFieldType::be32},
    {40, 4, chunkFieldType::bytes},
    {44, 4, chunkFieldType::be32},
    {48, 8, chunkFieldType::bytes},
    {56, 4, chunkFieldType::be32},
};
// The runs add up to 60 bytes (36 + 4 + 4 + 16), the same span as the raw table. A field that
// starts being saved needs its reserved run split so that offsets and sum still match the struct.
const chunkField SPLIT_SAVED_FIELDS[] = {
    {0, 36, chunkFieldType::be32},
    {36, 4, chunkFieldType::reserved},
    {40, 4, chunkFieldType::bytes},
    {44, 16, chunkFieldType::reserved},
};
// Here the runs make 68 bytes (32 + 4 + 3 + 17 + 12). Only three single bytes are saved, because
// byte 39 is spare in this record, while the split record keeps flagByte in the matching place.
const chunkField MOVE_SAVED_FIELDS[] = {
    {0, 32, chunkFieldType::be32},
    {32, 4, chunkFieldType::reserved},
    {36, 3, chunkFieldType::bytes},
    {39, 17, chunkFieldType::reserved},
    {56, 12, chunkFieldType::be32},
};

// Takes the array by reference, so the length comes from the type and a plain pointer does not
// compile.
template <size_t N>
constexpr size_t countOf(const chunkField (&)[N]) {
    return N;
}

}  // namespace

splitGroupParams defaultSplitGroupParams() {
    splitGroupParams p;
    // Zeroes overlap, flagByte and the spare and reserved bytes too, which get no value below but
    // are copied out whole by the raw form.
    std::memset(&p, 0, sizeof p);
    p.splitMode = SPLIT_MODE_Y;
    // 0x2000 + 0x800 + 0x200 + 0x20: keystone at top left, horizontal ring, top to bottom, left to
    // right.
    p.splitFlags = 0x2A20;
    p.ringDiameter = 120000;
    p.splitAngle = 15000;
    p.splitDistanceX = 24000;
    p.splitDistanceY = 24000;
    p.motionSpeed = 20000;
    p.keystone = 100000;
    p.axisX = 0;
    p.axisY = 1;
    p.axisRotation = 2;
    return p;
}

// Step distances stay 0 from the memset, which stands for the content's own width and height.
moveGroupParams defaultMoveGroupParams() {
    moveGroupParams p;
    std::memset(&p, 0, sizeof p);
    p.moveMode = SPLIT_MODE_Y;
    p.moveFlags = 0x2A20;
    p.ringDiameter = 120000;
    p.stepAngle = 15000;
    p.motionSpeed = 20000;
    p.keystone = 100000;
    p.axisX = 0;
    p.axisY = 1;
    p.axisRotation = 2;
    p.stepsRadial = 3;
    return p;
}

// Built from the defaults on the first call. The reference is to the one shared record, so
// assigning through it changes what later callers get.
splitGroupParams &splitDefaultsTemplate() {
    static splitGroupParams last = defaultSplitGroupParams();
    return last;
}

moveGroupParams &moveDefaultsTemplate() {
    static moveGroupParams last = defaultMoveGroupParams();
    return last;
}

void encodeSplitRaw(const splitGroupParams &p, uint8_t out[SPLIT_GROUP_PARAMS_SIZE]) {
    encodeChunkFields(SPLIT_RAW_FIELDS, countOf(SPLIT_RAW_FIELDS), &p, out, SPLIT_GROUP_PARAMS_SIZE);
}

void decodeSplitRaw(const uint8_t in[SPLIT_GROUP_PARAMS_SIZE], splitGroupParams *p) {
    decodeChunkFields(SPLIT_RAW_FIELDS, countOf(SPLIT_RAW_FIELDS), in, p, SPLIT_GROUP_PARAMS_SIZE);
}

void encodeSplitPayload(const splitGroupParams &p, uint8_t out[SPLIT_GROUP_PARAMS_SIZE]) {
    encodeChunkFields(SPLIT_SAVED_FIELDS, countOf(SPLIT_SAVED_FIELDS), &p, out, SPLIT_GROUP_PARAMS_SIZE);
}

// Decodes into a local record first, so that spare36 and the reserved fields of *p keep their
// values.
void decodeSplitPayload(const uint8_t in[SPLIT_GROUP_PARAMS_SIZE], splitGroupParams *p) {
    splitGroupParams read;
    decodeChunkFields(SPLIT_SAVED_FIELDS, countOf(SPLIT_SAVED_FIELDS), in, &read, SPLIT_GROUP_PARAMS_SIZE);
    // Copies the nine words before spare36, splitMode to keystone, which relies on them staying in
    // front of it.
    std::memcpy(p, &read, offsetof(splitGroupParams, spare36));
    p->axisX = read.axisX;
    p->axisY = read.axisY;
    p->axisRotation = read.axisRotation;
    // A stored byte other than 0 or 1 is read as 0, so 7 becomes 0.
    p->flagByte = read.flagByte > 1 ? 0 : read.flagByte;
}

void encodeMovePayload(const moveGroupParams &p, uint8_t out[MOVE_GROUP_PARAMS_SIZE]) {
    encodeChunkFields(MOVE_SAVED_FIELDS, countOf(MOVE_SAVED_FIELDS), &p, out, MOVE_GROUP_PARAMS_SIZE);
}

void decodeMovePayload(const uint8_t in[MOVE_GROUP_PARAMS_SIZE], moveGroupParams *p) {
    moveGroupParams read;
    decodeChunkFields(MOVE_SAVED_FIELDS, countOf(MOVE_SAVED_FIELDS), in, &read, MOVE_GROUP_PARAMS_SIZE);
    std::memcpy(p, &read, offsetof(moveGroupParams, spare32));
    p->axisX = read.axisX;
    p->axisY = read.axisY;
    p->axisRotation = read.axisRotation;
    p->stepsX = read.stepsX;
    p->stepsY = read.stepsY;
    p->stepsRadial = read.stepsRadial;
}

// Overlap and keystone are not tested, since applyOverlap and applyKeystone do nothing for values
// of 0 or below.
int checkSplitGroupParams(const splitGroupParams &p) {
    if (p.ringDiameter <= 0 || p.splitAngle <= 0 || p.splitDistanceX <= 0 || p.splitDistanceY <= 0)
        return RUVO_ERROR_INVALID_INPUT;
    return RUVO_OK;
}

bool splitParamWord(const splitGroupParams &p, uint32_t offset, int32_t *value) {
    // The last word starts at 60 - 4 = 56. On false, *value is left untouched.
    if (offset % 4 || offset > SPLIT_GROUP_PARAMS_SIZE - 4) return false;
    uint8_t raw[SPLIT_GROUP_PARAMS_SIZE];
    std::memcpy(raw, &p, sizeof raw);
    std::memcpy(value, raw + offset, 4);
    return true;
}

// Stores the value without a range check; checkSplitGroupParams is a separate step. Offset 40
// replaces all four axis and flag bytes at once, in host byte order.
bool setSplitParamWord(splitGroupParams *p, uint32_t offset, int32_t value) {
    if (offset % 4 || offset > SPLIT_GROUP_PARAMS_SIZE - 4) return false;
    uint8_t raw[SPLIT_GROUP_PARAMS_SIZE];
    std::memcpy(raw, p, sizeof raw);
    std::memcpy(raw + offset, &value, 4);
    std::memcpy(p, raw, sizeof raw);
    return true;
}
