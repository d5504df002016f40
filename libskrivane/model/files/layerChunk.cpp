/*
 * Converts the layer names to and from the fixed chunk body, with a plain byte record between
 * wxString and the field codec. Writing fills a zeroed record; reading decodes a zero-padded copy
 * of the body and hands out only names that arrived whole.
 */
#include "model/files/layerChunk.h"

#include <cstring>

#include "model/files/chunkFieldCodec.h"
#include "ruvo_unicode.h"

namespace {

constexpr int LAYER_NAME_CHARS = static_cast<int>(LAYER_NAME_BYTES / 2);

struct layerNames {
    uint8_t name[PROJECT_LAYER_COUNT][LAYER_NAME_BYTES];
};
static_assert(sizeof(layerNames) == LAYER_CHUNK_SIZE, "ten names of 100 bytes");

const chunkField LAYER_FIELDS[] = {
    {0, LAYER_CHUNK_SIZE, chunkFieldType::bytes},
};

}  // namespace

void writeLayerChunk(const wxString names[PROJECT_LAYER_COUNT], uint8_t *body) {
    layerNames record = {};
    for (int layer = 0; layer < PROJECT_LAYER_COUNT; ++layer)
        ruvo_unicode_stringToCharUTF16BE(names[layer], record.name[layer], LAYER_NAME_CHARS);
    encodeChunkFields(LAYER_FIELDS, 1, &record, body, LAYER_CHUNK_SIZE);
}

int readLayerChunk(const uint8_t *body, size_t length, wxString names[PROJECT_LAYER_COUNT]) {
    if (!body) return 0;
    // The division drops a name cut off by the end: 250 bytes give 2 names, and names[2] onwards
    // keep what the caller had there.
    const int complete = static_cast<int>((length < LAYER_CHUNK_SIZE ? length : LAYER_CHUNK_SIZE) / LAYER_NAME_BYTES);
    uint8_t raw[LAYER_CHUNK_SIZE] = {};
    std::memcpy(raw, body, complete * LAYER_NAME_BYTES);
    layerNames record;
    decodeChunkFields(LAYER_FIELDS, 1, raw, &record, LAYER_CHUNK_SIZE);
    for (int layer = 0; layer < complete; ++layer)
        names[layer] = ruvo_unicode_charToStringUTF16BE(record.name[layer], LAYER_NAME_CHARS);
    return complete;
}
