// The slice parameter record in files: one field table for the codec, the
// micrometre fields older readers take, and the repairs of older versions.
#include "elements/sliceGroupParams.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "model/files/chunkFieldCodec.h"

namespace {

const chunkField SLICE_FIELDS[] = {
    {0, 16, chunkFieldType::be32},       // flags, legacy distance, view flags, display reduction
    {16, 28, chunkFieldType::be16},      // first, last and step pens
    {44, 12, chunkFieldType::be32},      // legacy start offset, step flags, slice count
    {56, 4, chunkFieldType::bytes},      // copy-set counter, tile skip, reserved, control input
    {60, 4, chunkFieldType::be32},       // tile size
    {64, 700, chunkFieldType::reserved},
    {764, 28, chunkFieldType::be32},     // reduction ... close distance
    {792, 24, chunkFieldType::be16},     // input and support pens
    {816, 1400, chunkFieldType::reserved},
    {2216, 16, chunkFieldType::be32},    // distances in 0.00001 mm
    {2232, 20, chunkFieldType::be16},    // repeats and reserved steps
    {2252, 4, chunkFieldType::be32},
};
constexpr size_t SLICE_FIELD_COUNT = sizeof(SLICE_FIELDS) / sizeof(SLICE_FIELDS[0]);

// Readers of the micrometre fields cannot take 0 for a distance.
uint32_t legacyMicrometres(uint32_t v) { return v < 100 ? 1 : v / 100; }

// A hostile file's huge micrometre value saturates.
uint32_t fromMicrometres(uint32_t v) { return v > UINT32_MAX / 100 ? UINT32_MAX : v * 100; }

}  // namespace

void encodeSliceParams(const sliceGroupParams &p, uint8_t body[SLICE_GROUP_PARAMS_SIZE]) {
    sliceGroupParams out = p;
    out.legacySliceDistance = legacyMicrometres(p.sliceDistance);
    out.legacyStartOffset = legacyMicrometres(p.startOffset);
    out.legacyEndOffset = legacyMicrometres(p.endOffset);
    out.legacyMotionDistance = p.motionDistance < 100 ? 1 : p.motionDistance / 100;
    out.copySetCounter = 0;
    out.reserved58 = 0;
    encodeChunkFields(SLICE_FIELDS, SLICE_FIELD_COUNT, &out, body, SLICE_GROUP_PARAMS_SIZE);
}

void decodeSliceParams(const uint8_t *body, uint32_t bodyBytes, uint32_t version, uint16_t defaultPen,
                       sliceGroupParams *p) {
    uint8_t full[SLICE_GROUP_PARAMS_SIZE] = {};
    std::memcpy(full, body, bodyBytes < SLICE_GROUP_PARAMS_SIZE ? bodyBytes : SLICE_GROUP_PARAMS_SIZE);
    const uint8_t copySet = p->copySetCounter;
    decodeChunkFields(SLICE_FIELDS, SLICE_FIELD_COUNT, full, p, SLICE_GROUP_PARAMS_SIZE);
    p->copySetCounter = copySet;
    if (version < 3) p->reduction = 1500;
    if (version < 4) {
        p->supportDistance = 500;
        p->supportEnlarge = 500;
        for (uint32_t i = 0; i < SLICE_PEN_STEPS; ++i) p->supportContourPen[i] = p->supportHatchPen[i] = defaultPen;
    }
    if (version < 6) {
        p->sliceDistance = fromMicrometres(p->legacySliceDistance);
        p->startOffset = fromMicrometres(p->legacyStartOffset);
        p->endOffset = fromMicrometres(p->legacyEndOffset);
        const int64_t motion = int64_t(p->legacyMotionDistance) * 100;
        p->motionDistance = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(motion, INT32_MIN), INT32_MAX));
    }
    if (version < 7) {
        std::memset(p->stepRepeat, 0, sizeof(p->stepRepeat));
        std::memset(p->stepReserved, 0, sizeof(p->stepReserved));
        p->paramsReserved = 0;
    }
    p->stepFlags |= 0x100;
}

sliceGroupParams &lastSliceGroupParams() {
    static sliceGroupParams last = [] {
        sliceGroupParams p;
        std::memset(&p, 0, sizeof p);
        p.legacySliceDistance = 1000;
        p.viewFlags = VIEW_FLAG_HIDE_HATCH;
        p.displayReduction = 5;
        p.stepFlags = 0x101;
        p.supportDistance = 500;
        p.supportEnlarge = 100;
        return p;
    }();
    return last;
}
