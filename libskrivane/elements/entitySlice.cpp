// The content of a slice group: a layer (slice) with its data words and the
// process step between layers.
#include <algorithm>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityChunkFormat.h"
#include "model/elements/entityServices.h"
#include "model/files/projectChunkIO.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

namespace {

constexpr uint32_t SLICE_DATA_VERSION = 1;
constexpr uint32_t SLICE_DATA_BYTES = SLICE_DATA_WORDS * 4;
constexpr uint32_t CAP_COMMAND_ELEMENT = 15;  // capability word of process steps

// Built at the first call and kept for the life of the program. The slices share this one object,
// so a change to it would show on them all.
const pluginUiParameters *sliceTreeData() {
    static pluginUiParameters *shared = [] {
        auto *ui = new pluginUiParameters();
        ui->name = ::translate("Slice");
        ui->colour = wxColour(232, 232, 245, 255);
        ui->capabilities1 = 8;
        return ui;
    }();
    return shared;
}

const pluginUiParameters *processTreeData() {
    static pluginUiParameters *shared = [] {
        auto *ui = new pluginUiParameters();
        ui->name = ::translate("Process");
        ui->capabilities1 = CAP_COMMAND_ELEMENT;
        return ui;
    }();
    return shared;
}

}  // namespace

// ---- Slice -----------------------------------------------------------------

entitySlice::entitySlice(engineInitData *engine, projectData *project, entityBase *parent)
    : entityGroup(engine, project, parent, false) {
    type = ENTITY_TYPE_SLICE;
    setUiParameters(sliceTreeData());
}

int entitySlice::writeSliceData(chunkWriter &out) {
    const size_t chunk = out.beginChunk("EDAT");
    // Version, body length, then the data words, each a big-endian 32-bit number. The zeroed block
    // leaves no stray stack bytes in the file.
    uint8_t block[ELEMENT_BLOCK_HEADER_SIZE + SLICE_DATA_BYTES] = {};
    ruvo_util_put_be32(block, SLICE_DATA_VERSION);
    ruvo_util_put_be32(block + 4, SLICE_DATA_BYTES);
    for (uint32_t i = 0; i < SLICE_DATA_WORDS; ++i)
        ruvo_util_put_be32(block + ELEMENT_BLOCK_HEADER_SIZE + 4 * i, static_cast<uint32_t>(sliceData[i]));
    // The result is kept until the chunk is closed, so that a failed write still ends the chunk it
    // began.
    const bool written = out.put(block, sizeof block);
    out.endChunk(chunk);
    return written ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

// Returns the bytes consumed. With too little left for the block header that is 0, and the slice
// keeps its old data words.
uint32_t entitySlice::readSliceData(chunkCursor &in) {
    const uint8_t *sub = in.take(ELEMENT_BLOCK_HEADER_SIZE);
    if (!sub) return 0;
    const uint32_t length = ruvo_util_get_be32(sub + 4);
    // Limited by the length in the file, the words known here and the bytes left. What a longer
    // record holds beyond them is not read, and words a shorter one lacks become 0 through the
    // zeroed body.
    const size_t bytes = std::min<size_t>(std::min<uint32_t>(length, SLICE_DATA_BYTES), in.remaining());
    uint8_t body[SLICE_DATA_BYTES] = {};
    std::memcpy(body, in.take(bytes), bytes);
    for (uint32_t i = 0; i < SLICE_DATA_WORDS; ++i) sliceData[i] = static_cast<int32_t>(ruvo_util_get_be32(body + 4 * i));
    return static_cast<uint32_t>(ELEMENT_BLOCK_HEADER_SIZE + bytes);
}

// The caller's tag is ignored. The data words come before the base record, and children follow
// when both were written. An error of a child does not reach the result, and the container is
// closed in either case.
int entitySlice::writeChunk(chunkWriter &out, const char *) {
    const size_t container = out.beginChunk("ESLC");
    int rc = writeSliceData(out);
    if (rc == RUVO_OK) rc = entityBase::writeChunk(out, "DATA");
    if (rc == RUVO_OK) {
        for (entityBase *child : children) child->writeChunk(out, nullptr);
        writeSubElements(out);
    }
    out.endChunk(container);
    return rc;
}

// ---- Process step ----------------------------------------------------------

entitySliceProcess::entitySliceProcess(engineInitData *engine, projectData *project, entityBase *parent)
    : entityBase(engine, project, parent) {
    type = ENTITY_TYPE_SLICE_PROCESS;
    setUiParameters(processTreeData());
    if (entityHost.sliceProcessPage) panel = entityHost.sliceProcessPage(engine, project, processTreeData()->name);
}

int entitySliceProcess::writeChunk(chunkWriter &out, const char *) {
    // The chunk has no body: its presence and its place among the layers are the whole record, so
    // readChunk below consumes nothing and reports success.
    out.putChunk("SLPR", nullptr, 0);
    return out.ok() ? RUVO_OK : RUVO_ERROR_WRITE_FILE;
}

uint32_t entitySliceProcess::readChunk(chunkCursor &, int *ok, projectData *, entityGroup *) {
    if (ok) *ok = 1;
    return 0;
}
