// Element chunks in project files: one element's own chunk (record, plug-in
// save data, vertices), the container of a primary element ("ENTY" with its
// attached elements and import source) and the container of a group
// ("ENTG" and the tags of the special groups). The readers work on a cursor
// that holds exactly one chunk body, so nothing a file claims can make them
// read beyond it; counts in the record are held to what the body carries.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/debug_log.h"
#include "model/elements/entityAttached.h"
#include "model/elements/entityChunkFormat.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/files/chunkFieldCodec.h"
#include "model/files/drvxProject.h"
#include "model/files/projectChunkIO.h"
#include "model/penData.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"

namespace {

constexpr uint32_t RECORD_BLOCK_VERSION = ENTITY_RECORD_VERSION;
// Written for the plug-in data, vertex and import blocks; the readers here take the number from
// those headers but do not act on it.
constexpr uint32_t DATA_BLOCK_VERSION = 1;
// A saved repeat count above this is read as 0, not cut to the limit.
constexpr uint16_t REPEAT_MARKS_LIMIT = 10000;
constexpr int16_t LAST_LAYER = 9;  // the project names ten layers

// The element record in file order. Offsets and widths as in entityRecord.
const chunkField RECORD_FIELDS[] = {
    {0, 256, chunkFieldType::bytes},    // name, UTF-16BE
    {256, 300, chunkFieldType::bytes},  // plug-in path, UTF-16BE
    {556, 24, chunkFieldType::be32},    // reference copies and their distances
    {580, 4, chunkFieldType::be16},     // legacy pen, layer
    {584, 4, chunkFieldType::be32},     // slice number
    {588, 6, chunkFieldType::be16},     // repeat marks, skip marks + 1, skip offset
    {594, 2, chunkFieldType::bytes},    // copy-set id, head flags
    {596, 72, chunkFieldType::be32},    // flags, matrix, point count
    {668, 40, chunkFieldType::be16},    // pens, pen repeats
    {708, 36, chunkFieldType::be32},    // Z offset, thickness, user id, mesh count, centre, uid, reserved
    {744, 2, chunkFieldType::be16},     // command id
    {746, 2, chunkFieldType::reserved},
};
constexpr size_t RECORD_FIELD_COUNT = sizeof(RECORD_FIELDS) / sizeof(RECORD_FIELDS[0]);

// The entries add up to 1000 + 8 + 12 = 1020 bytes. The calls that use this table pass its length
// as a plain 3, so a new entry means changing them too.
const chunkField IMPORT_SOURCE_FIELDS[] = {
    {0, 1000, chunkFieldType::bytes},  // path, UTF-16BE
    {1000, 8, chunkFieldType::be32},   // importer kind, flags
    {1008, 12, chunkFieldType::reserved},
};
static_assert(sizeof(importSourceBlock) == IMPORT_SOURCE_BLOCK_SIZE, "import source block size");

// The kinds for which readChunk expects a save-data block behind a record with a plug-in path.
bool isPluginKind(int type) {
    return type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_ADDITIONAL || type == ENTITY_TYPE_POSTPROC ||
           type == ENTITY_TYPE_INPUT || type == ENTITY_TYPE_SLICE;
}

bool isAttachedKind(int type) {
    return type == ENTITY_TYPE_ADDITIONAL || type == ENTITY_TYPE_POSTPROC || type == ENTITY_TYPE_INPUT;
}

bool hasMesh(int type) { return type == ENTITY_TYPE_SLICE_MESH || type == ENTITY_TYPE_GROUND_SHAPE; }

// The path a bound element's library is stored under: the path it was
// loaded from, or, when that is longer than the field, its trailing folders
// and file name (libraries bind by file name).
wxString storedLibraryPath(const wxString &path) {
    wxString stored = path;
    while (stored.length() > static_cast<size_t>(ENTITY_LIBRARY_PATH_CHARS)) {
        // The search starts at 1 so that a leading separator is passed over: "/opt/a/b.so" loses
        // "/opt/" and becomes "a/b.so". One folder goes per round until the rest fits, and a name
        // without any separator keeps its last characters.
        const size_t cut = stored.find_first_of("/\\", 1);
        if (cut == wxString::npos) return stored.Right(ENTITY_LIBRARY_PATH_CHARS);
        stored = stored.Mid(cut + 1);
    }
    return stored;
}

// The text lives in one buffer per thread, so the pointer holds until the next call in that
// thread: use it once per log line.
const char *nameOf(const entityBase *e) {
    static thread_local std::string text;
    text = std::string(e->name.utf8_str());
    return text.c_str();
}

// Vertices of a vertex block, checked against the block and the chunk.
struct storedVertices {
    drvx_point *geometry = nullptr;
    uint32_t points = 0;
    drvx_point *mesh = nullptr;
    uint32_t meshPoints = 0;

    // Frees whatever was not taken over. Whoever takes an array must set the pointer here to null,
    // or it is freed twice.
    ~storedVertices() {
        drvx_geom_release(geometry);
        drvx_geom_release(mesh);
    }
};

// Null means either no vertices or no memory; callers tell them apart by the count. The caller
// must have checked that entries holds count times 16 bytes.
drvx_point *readVertices(const uint8_t *entries, uint32_t count) {
    if (count == 0) return nullptr;
    drvx_point *points = drvx_geom_realloc(nullptr, count);
    if (!points) return nullptr;
    for (uint32_t i = 0; i < count; ++i) points[i] = getElementVertex(entries + size_t(i) * ELEMENT_VERTEX_SIZE);
    return points;
}

// Reads the vertex block: the record's point count first, then for mesh
// kinds its mesh count, each held to the entries the block and the chunk
// carry. False only when memory runs out.
bool readVertexBlock(chunkCursor &in, int type, uint32_t pointCount, uint32_t meshCount, storedVertices *out) {
    uint32_t version = 0, size = 0;
    // A chunk that ends before this block is accepted and leaves the element without vertices.
    if (!readElementBlockHeader(in, &version, &size)) return true;
    const size_t bytes = std::min<size_t>(size, in.remaining());
    // A block of 100 bytes holds 6 entries, its last 4 bytes being passed over. If the record of a
    // mesh kind claims 4 points and 5 mesh points, 4 and 2 are read; points cannot exceed entries,
    // so the subtraction below does not wrap.
    const size_t entries = bytes / ELEMENT_VERTEX_SIZE;
    const uint8_t *at = in.take(bytes);
    const uint32_t points = static_cast<uint32_t>(std::min<size_t>(pointCount, entries));
    const uint32_t mesh = hasMesh(type) ? static_cast<uint32_t>(std::min<size_t>(meshCount, entries - points)) : 0;
    if (points < pointCount || (hasMesh(type) && mesh < meshCount))
        writeLog(5, "Project file: vertex block holds %zu of %u points", entries, pointCount + meshCount);
    // Stored before the check, so that the destructor of out frees it when the mesh cannot be
    // allocated.
    out->geometry = readVertices(at, points);
    if (points && !out->geometry) return false;
    out->points = points;
    out->mesh = readVertices(at + size_t(points) * ELEMENT_VERTEX_SIZE, mesh);
    if (mesh && !out->mesh) return false;
    out->meshPoints = mesh;
    return true;
}

// Appends pens to every list until list 0 has index (statistics repair
// indices beyond the cap to the default pen).
void growPensFor(projectData *project, uint16_t index) {
    if (!project || !project->penLists[0] || index == ENTITY_PEN_EMPTY) return;
    if (index >= PROJECT_MAX_PENS_PER_LIST) {
        writeLog(5, "Project file: element uses pen %u, more than %zu pens are not made", index,
                 PROJECT_MAX_PENS_PER_LIST);
        return;
    }
    const size_t have = project->penLists[0]->size();
    // Index 7 with 5 pens present adds 8 - 5 = 3, making 7 the last index.
    if (have <= index) addPens(index + 1 - have, project, nullptr);
}

// Steps of the record that every kind shares: names, counts, pens by
// record version, repaired values, matrix and centre.
void takeOverRecord(entityBase *e, const entityRecord &saved, uint32_t version, projectData *project) {
    // Values go into a freshly made element: fields that an older version lacks keep what the
    // constructor set or get a default here. The record's counts are still only the file's claim,
    // and readChunk sets the real ones once the vertices are there.
    entityRecord &r = e->record;
    e->treeSelected = 0;
    // The name is kept twice: as text for the engine and as stored bytes in the record. writeChunk
    // later fills the saved bytes from the text.
    e->name = readTextField(saved.name, sizeof(saved.name));
    std::memcpy(r.name, saved.name, sizeof(r.name));
    std::memcpy(r.libraryPath, saved.libraryPath, sizeof(r.libraryPath));
    r.copiesX = saved.copiesX;
    r.copiesY = saved.copiesY;
    r.copiesZ = saved.copiesZ;
    r.copyDistanceX = saved.copyDistanceX;
    r.copyDistanceY = saved.copyDistanceY;
    r.copyDistanceZ = saved.copyDistanceZ;
    r.flags = saved.flags;
    r.legacyPen = 0;
    r.repeatMarks = saved.repeatMarks > REPEAT_MARKS_LIMIT ? 0 : saved.repeatMarks;
    r.skipMarks = static_cast<uint16_t>(saved.skipMarks - 1);  // the file holds count + 1
    r.skipOffset = saved.skipOffset;

    // Up to version 1 the pens are not taken from the file: slot 0 gets pen 0 and the others keep
    // the empty marker from the constructor. Version 2 has pens but no repeats, which stay 0.
    if (version <= 1)
        r.pens[0] = 0;
    else
        std::memcpy(r.pens, saved.pens, sizeof(r.pens));
    if (version >= 3) std::memcpy(r.penRepeats, saved.penRepeats, sizeof(r.penRepeats));
    for (uint16_t &repeats : r.penRepeats)
        if (repeats == 0xFFFF) repeats = 0;
    // The size is read again for every slot, since the list may have grown for the one before.
    for (uint16_t pen : r.pens)
        if (project && project->penLists[0] && pen != ENTITY_PEN_EMPTY && pen >= project->penLists[0]->size())
            growPensFor(project, pen);

    r.zOffsetPerRepeat = version >= 4 ? saved.zOffsetPerRepeat : 0;
    r.thickness = version >= 5 ? saved.thickness : 1;
    r.userId = version >= 6 ? saved.userId : 0;
    r.meshPointCount = version >= 7 ? saved.meshPointCount : 0;
    if (version >= 8) {
        for (int i = 0; i < 3; ++i) r.centre[i] = saved.centre[i];
        r.reserved736[0] = saved.reserved736[0];
        r.reserved736[1] = saved.reserved736[1];
        // Stored in thousandths, so 12500 becomes 12.5. With centreSet on, a later translate moves
        // the centre along.
        e->centre = drvx_point{saved.centre[0] / 1000.0, saved.centre[1] / 1000.0, saved.centre[2] / 1000.0, 0};
        e->centreSet = 1;
    } else {
        std::memset(r.centre, 0, sizeof(r.centre));
        std::memset(r.reserved736, 0, sizeof(r.reserved736));
        e->centreSet = 0;
    }

    // Held to 0 to 9: -1 becomes 0 and 12 becomes 9.
    r.layer = std::min<int16_t>(std::max<int16_t>(saved.layer, 0), LAST_LAYER);
    r.sliceNumber = saved.sliceNumber;
    r.copySetId = saved.copySetId;
    uint8_t head = saved.headFlags == 0xFF ? 0 : saved.headFlags;
    const int headIndex = head & ENTITY_HEAD_MASK;
    // Head 0 is the fallback for a head without pens. The bound is tested before the array is
    // indexed, and dropping the head clears the other bits of the byte with it.
    if (headIndex != 0) {
        const penList *pens = headIndex < SKRV_HEAD_COUNT && project ? project->penLists[headIndex] : nullptr;
        if (!pens || pens->empty()) head = 0;
    }
    r.headFlags = head;

    std::memcpy(r.matrix, saved.matrix, sizeof(r.matrix));
    if (e->matrix)
        for (int i = 0; i < 16; ++i) e->matrix->e[i] = saved.matrix[i] / 1000000.0;
    r.pointCount = saved.pointCount;
    r.commandId = saved.commandId;
}

// Whether an attached element hangs where its kind belongs on its primary.
bool isAttachedTo(const entityBase *e, const entityPrimary *owner) {
    if (e->type == ENTITY_TYPE_INPUT) return owner->inputElement == e;
    const entityGroup *sub = owner->subElements;
    return sub && std::find(sub->children.begin(), sub->children.end(), e) != sub->children.end();
}

// Hangs an attached element on its primary, unless the binding did.
bool attachTo(entityBase *e, entityPrimary *owner) {
    // The test first keeps the element from being added a second time when attachPlugin has
    // already placed it.
    if (isAttachedTo(e, owner)) return true;
    if (e->type == ENTITY_TYPE_INPUT) {
        // What counts is where the element ends up, so the pointer is read back after the call.
        owner->setInputElement(e, nullptr, false, false);
        return owner->inputElement == e;
    }
    entityGroup *sub = owner->ensureSubElements();
    if (!sub) return false;
    sub->addChild(e, nullptr, false, false);
    return true;
}

}  // namespace

// ---- The pieces -------------------------------------------------------------

void encodeEntityRecord(const entityRecord &record, uint8_t *body) {
    encodeChunkFields(RECORD_FIELDS, RECORD_FIELD_COUNT, &record, body, ENTITY_RECORD_SIZE);
}

void decodeEntityRecord(const uint8_t *body, entityRecord *record) {
    decodeChunkFields(RECORD_FIELDS, RECORD_FIELD_COUNT, body, record, ENTITY_RECORD_SIZE);
}

bool entityRecordFieldsComplete() {
    return chunkFieldsCoverRecord(RECORD_FIELDS, RECORD_FIELD_COUNT, ENTITY_RECORD_SIZE) &&
           chunkFieldsCoverRecord(IMPORT_SOURCE_FIELDS, 3, IMPORT_SOURCE_BLOCK_SIZE);
}

bool putElementBlockHeader(chunkWriter &out, uint32_t version, uint32_t size) {
    uint8_t header[ELEMENT_BLOCK_HEADER_SIZE] = {};
    ruvo_util_put_be32(header, version);
    ruvo_util_put_be32(header + 4, size);
    return out.put(header, sizeof(header));
}

bool readElementBlockHeader(chunkCursor &in, uint32_t *version, uint32_t *size) {
    const uint8_t *header = in.take(ELEMENT_BLOCK_HEADER_SIZE);
    if (!header) return false;
    *version = ruvo_util_get_be32(header);
    *size = ruvo_util_get_be32(header + 4);
    return true;
}

int32_t roundToStored(double v) {
    // Infinities are not finite either and store 0 as well. The range is tested before the cast,
    // because converting a double outside it is undefined; 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v < 0.0 ? v - 0.5 : v + 0.5);
}

void putElementVertex(uint8_t *entry, const drvx_point &point) {
    // 12.34567 mm is stored as 123457. The i32 limit is reached at about 214748 mm, beyond which
    // coordinates stay at the limit.
    ruvo_util_put_be32(entry, static_cast<uint32_t>(roundToStored(point.x * 10000.0)));
    ruvo_util_put_be32(entry + 4, static_cast<uint32_t>(roundToStored(point.y * 10000.0)));
    ruvo_util_put_be32(entry + 8, static_cast<uint32_t>(roundToStored(point.z * 10000.0)));
    entry[12] = static_cast<uint8_t>(point.flags & 0xFF);
    // Bits 24 to 31 of the flags have no place in the entry and are dropped.
    ruvo_util_put_be16(entry + 13, static_cast<uint16_t>((point.flags >> 8) & 0xFFFF));
    entry[15] = 0;
}

drvx_point getElementVertex(const uint8_t *entry) {
    drvx_point p;
    p.x = static_cast<int32_t>(ruvo_util_get_be32(entry)) / 10000.0;
    p.y = static_cast<int32_t>(ruvo_util_get_be32(entry + 4)) / 10000.0;
    p.z = static_cast<int32_t>(ruvo_util_get_be32(entry + 8)) / 10000.0;
    uint32_t flags = entry[12] + ruvo_util_get_be16(entry + 13) * 256u;
    // 0x0205 is kept whole, while 0x010205 has a bit in 16 to 23 and becomes 0x05.
    if (flags & 0xFF0000u) flags &= 0xFFu;
    p.flags = flags;
    return p;
}

const char *elementChunkTag(int type) {
    // Some kinds share a tag, as with ENTG and LTIM, and every unlisted kind gets ENTP, so a tag
    // alone does not give the kind back.
    switch (type) {
        case ENTITY_TYPE_ADDITIONAL:
            return "ENTA";
        case ENTITY_TYPE_POSTPROC:
            return "ENTO";
        case ENTITY_TYPE_INPUT:
            return "ENTI";
        case ENTITY_TYPE_GROUP:
        case ENTITY_TYPE_REFERENCE_GROUP:
            return "ENTG";
        case ENTITY_TYPE_SPLIT_GROUP:
            return "ENSG";
        case ENTITY_TYPE_MOVE_GROUP:
            return "ENMG";
        case ENTITY_TYPE_SLICE_GROUP:
            return "ENSL";
        case ENTITY_TYPE_SLICE:
            return "ESLC";
        case ENTITY_TYPE_SLICE_CLEANER:
            return "ESCL";
        case ENTITY_TYPE_IMAGE:
        case ENTITY_TYPE_LIVE_IMAGE:
            return "LTIM";
        case ENTITY_TYPE_SCANNER_BITMAP:
            return "SCBM";
        case ENTITY_TYPE_COLOUR_SCANNER_BITMAP:
            return "CSCB";
        case ENTITY_TYPE_SLICE_PROCESS:
            return "SLPR";
        case ENTITY_TYPE_SLICE_MESH:
            return "SL3D";
        case ENTITY_TYPE_GROUND_SHAPE:
            return "GNDS";
        default:
            return "ENTP";
    }
}

// The writer and the reader both ask this, so a change here alters what is expected in existing
// project files.
bool hasVertexBlock(int type) {
    return !isGroupType(type) || type == ENTITY_TYPE_SLICE_GROUP || type == ENTITY_TYPE_SLICE ||
           type == ENTITY_TYPE_SLICE_CLEANER;
}

unboundPluginData *unboundDataOf(entityBase *element) {
    if (!element) return nullptr;
    // type is a plain field, so the cast confirms that the object really has the class its kind
    // names; otherwise the result is null.
    switch (element->type) {
        case ENTITY_TYPE_ADDITIONAL:
            if (auto *e = dynamic_cast<entityAdditional *>(element)) return &e->unbound;
            break;
        case ENTITY_TYPE_POSTPROC:
            if (auto *e = dynamic_cast<entityPostproc *>(element)) return &e->unbound;
            break;
        case ENTITY_TYPE_INPUT:
            if (auto *e = dynamic_cast<entityInput *>(element)) return &e->unbound;
            break;
        default:
            break;
    }
    return nullptr;
}

const unboundPluginData *unboundDataOf(const entityBase *element) {
    return unboundDataOf(const_cast<entityBase *>(element));
}

// ---- One element's chunk ----------------------------------------------------

int entityBase::writeChunk(chunkWriter &out, const char *tag) {
    // Everything up to endChunk belongs to this chunk, so nothing in between may return early.
    const size_t chunk = out.beginChunk(tag ? tag : elementChunkTag(type));

    // A count without vertices is no count (a group's count is its children's).
    if (!geometry && !isGroupKind()) pointCount = 0;
    const uint32_t pointsWritten = geometry ? pointCount : 0;
    const unboundPluginData *unbound = unboundDataOf(this);
    // A bound library wins: kept data counts only while there is none.
    const bool keepsData = !library && unbound && unbound->kept;
    const bool withPlugin = library || keepsData;
    const uint32_t meshWritten = hasMesh(type) && meshPoints ? meshCount : 0;

    // A copy takes the stored forms, such as skip marks plus 1, so that saving leaves the
    // element's own record as it was.
    entityRecord r = record;
    writeTextField(r.name, sizeof(r.name), name);
    if (library)
        ruvo_unicode_stringToCharUTF16BE(storedLibraryPath(library->getPath()), r.libraryPath,
                                         ENTITY_LIBRARY_PATH_CHARS, false);
    else if (!keepsData)
        std::memset(r.libraryPath, 0, sizeof(r.libraryPath));
    if (library)
        r.commandId = uiParameters ? static_cast<uint16_t>(uiParameters->commandId & 0xFFFF) : 0;
    else if (!keepsData)
        r.commandId = 0;
    r.legacyPen = 0;
    r.skipMarks = static_cast<uint16_t>(record.skipMarks + 1);
    // Without a matrix the identity is written: i % 5 is 0 on the diagonal. An entry of 0.5 is
    // stored as 500000.
    for (int i = 0; i < 16; ++i)
        r.matrix[i] = roundToStored((matrix ? matrix->e[i] : (i % 5 == 0 ? 1.0 : 0.0)) * 1000000.0);
    r.pointCount = pointsWritten;
    r.meshPointCount = meshWritten;
    r.centre[0] = roundToStored(centre.x * 1000.0);
    r.centre[1] = roundToStored(centre.y * 1000.0);
    r.centre[2] = roundToStored(centre.z * 1000.0);
    // The element's uid rides in the first reserved word, so that a host's
    // uid names the same element after the project was saved and loaded (or
    // an undo step taken); readers that do not know it pass it over.
    r.reserved736[0] = static_cast<int32_t>(uid);
    r.reserved736[1] = 0;
    r.reserved746 = 0;
    uint8_t body[ENTITY_RECORD_SIZE];
    encodeEntityRecord(r, body);
    putElementBlockHeader(out, RECORD_BLOCK_VERSION, ENTITY_RECORD_SIZE);
    out.put(body, sizeof(body));

    // The save-data block goes with every plug-in path, empty when the
    // plug-in has nothing to save, so that a reader always finds it.
    if (withPlugin) {
        std::vector<uint8_t> fetched;
        const std::vector<uint8_t> *data = &fetched;
        if (library) {
            if (!entityHost.getSaveData || !entityHost.getSaveData(this, &fetched)) fetched.clear();
        } else {
            // unbound is not null here, since without a library this branch is reached only for
            // kept data.
            data = &unbound->data;
        }
        putElementBlockHeader(out, DATA_BLOCK_VERSION, static_cast<uint32_t>(data->size()));
        if (!data->empty()) out.put(data->data(), data->size());
    }

    if (hasVertexBlock(type)) {
        // Summed in 64 bits, because two u32 counts together can exceed 32.
        const uint64_t entries = uint64_t(pointsWritten) + meshWritten;
        std::vector<uint8_t> block(size_t(entries) * ELEMENT_VERTEX_SIZE);
        for (uint32_t i = 0; i < pointsWritten; ++i)
            putElementVertex(&block[size_t(i) * ELEMENT_VERTEX_SIZE], geometry[i]);
        // The mesh follows directly on the points; the reader finds the border by the record's
        // point count.
        for (uint32_t i = 0; i < meshWritten; ++i)
            putElementVertex(&block[(size_t(pointsWritten) + i) * ELEMENT_VERTEX_SIZE], meshPoints[i]);
        putElementBlockHeader(out, DATA_BLOCK_VERSION, static_cast<uint32_t>(block.size()));
        if (!block.empty()) out.put(block.data(), block.size());
    }

    out.endChunk(chunk);
    return RUVO_OK;
}

// Reads the blocks in the order writeChunk put them, then binds the plug-in, hangs the element in
// its place and rebuilds the output. All blocks are read before anything binds, so a broken chunk
// returns before the element has joined anything. ok stays 0 until the last step, and each early
// return still reports the bytes taken so far.
uint32_t entityBase::readChunk(chunkCursor &in, int *okOut, projectData *projectPtr, entityGroup *group) {
    int okLocal = 0;
    int &ok = okOut ? *okOut : okLocal;
    ok = 0;
    const size_t start = in.position();
    auto consumed = [&] { return static_cast<uint32_t>(in.position() - start); };

    uint32_t version = 0, size = 0;
    if (!readElementBlockHeader(in, &version, &size)) return consumed();
    uint8_t body[ENTITY_RECORD_SIZE] = {};
    // A record too short to reach the pens then reads them as 0xFFFF and not as pen 0. Other
    // missing bytes read as 0.
    std::memset(body + offsetof(entityRecord, pens), 0xFF, sizeof(record.pens));
    // 700 stored bytes fill the first 700 of the body; of 760, the first 748 are taken and 12 are
    // skipped below.
    const size_t recordBytes = std::min<size_t>(size, ENTITY_RECORD_SIZE);
    const uint8_t *stored = in.take(recordBytes);
    if (!stored) {
        writeLog(5, "Project file: element record of %u bytes runs past its chunk", size);
        return consumed();
    }
    std::memcpy(body, stored, recordBytes);
    // A longer record of a later version: the fields known here, the rest passed over.
    if (size > ENTITY_RECORD_SIZE && !in.move(static_cast<long long>(size) - ENTITY_RECORD_SIZE)) return consumed();
    entityRecord saved;
    decodeEntityRecord(body, &saved);
    takeOverRecord(this, saved, version, projectPtr);

    // Where the element belongs, checked before anything binds or attaches it.
    entityPrimary *owner = nullptr;
    if (isAttachedKind(type) || type == ENTITY_TYPE_SLICE_MESH || type == ENTITY_TYPE_SLICE_CLEANER) {
        owner = dynamic_cast<entityPrimary *>(parent);
        if (!owner) return consumed();
        if (type == ENTITY_TYPE_INPUT && (owner->type != ENTITY_TYPE_PRIMARY || owner->inputElement)) {
            writeLog(5, "Project file: a second input element of %s is passed over", nameOf(owner));
            return consumed();
        }
    }

    const wxString path = readTextField(record.libraryPath, sizeof(record.libraryPath));
    const bool bindable = isPluginKind(type) && !path.empty();
    const uint8_t *saveData = nullptr;
    uint32_t saveSize = 0;
    // Without a path no such block is expected, and looking for one would take the vertex header
    // for it.
    if (bindable) {
        uint32_t dataVersion = 0;
        if (readElementBlockHeader(in, &dataVersion, &saveSize)) {
            saveData = in.take(saveSize);
            if (!saveData) {
                writeLog(5, "Project file: plug-in data of %u bytes runs past the chunk of %s", saveSize, nameOf(this));
                return consumed();
            }
        }
    }

    storedVertices vertices;
    // The counts stay 0 until arrays are in place; what the file claims first goes through
    // readVertexBlock.
    pointCount = 0;
    meshCount = 0;
    if (hasVertexBlock(type) && !readVertexBlock(in, type, saved.pointCount, record.meshPointCount, &vertices))
        return consumed();

    if (type == ENTITY_TYPE_PRIMARY || type == ENTITY_TYPE_SLICE) {
        if (bindable) {
            // A primary or slice cannot do without its plug-in: failure leaves ok at 0 and the
            // caller drops the element. Attached elements further down keep their data and stay.
            const int rc = attachPlugin(nullptr, path, saveSize, saveData, false, false, false);
            if (rc != RUVO_OK) {
                writeLog(3, "Project file: %s not loaded, its plug-in %s is not bound (%d)", nameOf(this),
                         static_cast<const char *>(path.utf8_str()), rc);
                return consumed();
            }
            // A linked element that already exists is kept, so a second one is not made.
            if (uiParameters && (uiParameters->capabilities2 & PLUGIN_CAP2_LINKED_SHADOW) && !linkedElement)
                linkedElement = new entityPrimary(engine, projectPtr, this);
        } else if (type == ENTITY_TYPE_PRIMARY && !uiParameters) {
            pluginUiParameters *ui = newUiParameters();
            ui->name = name;
            if (entityHost.builtInIcon) ui->smallIcon = entityHost.builtInIcon("primary");
        }
    } else if (isAttachedKind(type)) {
        const int rc = bindable
                           ? attachPlugin(nullptr, path, saveSize, saveData, false, false, type == ENTITY_TYPE_POSTPROC)
                           : RUVO_ERROR_UNDEFINED;
        if (!library && bindable) {
            // The plug-in is not there: the element keeps what it saved.
            unboundPluginData *unbound = unboundDataOf(this);
            if (unbound) {
                unbound->kept = true;
                // The bytes are copied, so they do not depend on the cursor's buffer; writeChunk
                // writes them back as long as no library is bound.
                unbound->data.assign(saveData, saveData + saveSize);
            }
            writeLog(3, "Project file: %s keeps its data, plug-in %s not bound (%d)", nameOf(this),
                     static_cast<const char *>(path.utf8_str()), rc);
        }
        if (!attachTo(this, owner)) return consumed();
        // When the primary has a linked element, a bound additional gets a counterpart among that
        // one's sub-elements, unless it already has one.
        if (library && type == ENTITY_TYPE_ADDITIONAL && owner->linkedElement && !linkedElement) {
            entityPrimary *linkedOwner = dynamic_cast<entityPrimary *>(owner->linkedElement);
            entityGroup *shadowGroup = linkedOwner ? linkedOwner->ensureSubElements() : nullptr;
            if (shadowGroup) {
                entityAdditional *shadow = new entityAdditional(engine, projectPtr, linkedOwner);
                shadowGroup->addChild(shadow, nullptr, false, false);
                linkedElement = shadow;
            }
        }
        // The primary's output is rebuilt now that the tool hangs on it, hence after attachTo; the
        // first false leaves out the transform.
        if (library && type == ENTITY_TYPE_POSTPROC) owner->updateOutput(false, true, false);
    }

    // Vertices, unless the plug-in made the geometry from its data (a shape
    // the element made for itself when it was constructed gives way).
    if (!geometry || !library) {
        drvx_geom_release(geometry);
        geometry = vertices.geometry;
        pointCount = vertices.points;
        // Ownership passes to the element; without the null the destructor of vertices would free
        // the array in use.
        vertices.geometry = nullptr;
        if (hasMesh(type)) {
            drvx_geom_release(meshPoints);
            meshPoints = vertices.mesh;
            meshCount = vertices.meshPoints;
            vertices.mesh = nullptr;
        }
    }

    // Attached kinds have joined their primary above. Primaries pass their interface record along,
    // images pass null.
    if ((type == ENTITY_TYPE_PRIMARY || isImageType(type)) && group) {
        group->addChild(this, type == ENTITY_TYPE_PRIMARY ? uiParameters : nullptr, false, false);
    } else if (type == ENTITY_TYPE_SLICE_MESH || type == ENTITY_TYPE_SLICE_CLEANER) {
        entityGroup *sub = owner->ensureSubElements();
        if (!sub) return consumed();
        // In file order: adding would put every mesh in front.
        sub->insertChild(-1, this, nullptr, false, false);
    }

    // The transform is asked for only when the output is stale. This comes after the vertices are
    // in place, and the reset then puts the skip counter to minus the loaded skip offset.
    updateOutput(outputValid == 0, true, false);
    stepRepeat(0);
    ok = 1;
    return consumed();
}

// ---- Containers -------------------------------------------------------------

int entityPrimary::writeChunk(chunkWriter &out, const char *tag) {
    // The container holds the element's own chunk first, then its sub-elements, the input and the
    // import source. Attached elements need their primary as parent when read, so it has to come
    // before them.
    const size_t container = out.beginChunk("ENTY");
    // The class-qualified call writes the plain element chunk; the virtual one would come back
    // here without end.
    const int result = entityBase::writeChunk(out, tag ? tag : "ENTP");
    if (subElements) writeSubElements(out);
    if (type == ENTITY_TYPE_PRIMARY && inputElement) inputElement->writeChunk(out, "ENTI");
    if (hasImportSource) writeImportSource(out);
    out.endChunk(container);
    return result;
}

void entityPrimary::writeSubElements(chunkWriter &out) {
    if (!subElements) return;
    // Sub-elements of other kinds are not written by this loop.
    for (entityBase *e : subElements->children) {
        if (e->type == ENTITY_TYPE_ADDITIONAL)
            e->writeChunk(out, "ENTA");
        else if (e->type == ENTITY_TYPE_POSTPROC)
            e->writeChunk(out, "ENTO");
    }
}

int entityPrimary::writeImportSource(chunkWriter &out) {
    const size_t chunk = out.beginChunk("ENIM");
    uint8_t block[IMPORT_SOURCE_BLOCK_SIZE];
    encodeChunkFields(IMPORT_SOURCE_FIELDS, 3, &importSource, block, sizeof(block));
    putElementBlockHeader(out, DATA_BLOCK_VERSION, IMPORT_SOURCE_BLOCK_SIZE);
    out.put(block, sizeof(block));
    // Without parameters the second header is still written, with size 0, because readImportSource
    // fails when it is missing.
    const uint32_t size = importerParameters ? importerParameterSize : 0;
    putElementBlockHeader(out, DATA_BLOCK_VERSION, size);
    if (size) out.put(importerParameters, size);
    out.endChunk(chunk);
    return RUVO_OK;
}

// Both blocks are read and the parameters copied before the element is touched, so a broken chunk
// leaves its earlier import source as it was.
uint32_t entityPrimary::readImportSource(chunkCursor &in, int *okOut) {
    int okLocal = 0;
    int &ok = okOut ? *okOut : okLocal;
    ok = 0;
    const size_t start = in.position();
    auto consumed = [&] { return static_cast<uint32_t>(in.position() - start); };

    uint32_t version = 0, size = 0;
    if (!readElementBlockHeader(in, &version, &size)) return consumed();
    uint8_t block[IMPORT_SOURCE_BLOCK_SIZE] = {};
    const size_t taken = std::min<size_t>(size, IMPORT_SOURCE_BLOCK_SIZE);
    const uint8_t *stored = in.take(taken);
    if (!stored) return consumed();
    std::memcpy(block, stored, taken);
    if (size > IMPORT_SOURCE_BLOCK_SIZE && !in.move(static_cast<long long>(size) - IMPORT_SOURCE_BLOCK_SIZE))
        return consumed();
    uint32_t blobSize = 0;
    if (!readElementBlockHeader(in, &version, &blobSize)) return consumed();
    const uint8_t *blob = in.take(blobSize);
    if (!blob) return consumed();
    uint8_t *parameters = nullptr;
    if (blobSize) {
        // Has to be malloc, as importerParameters is released with free below.
        parameters = static_cast<uint8_t *>(std::malloc(blobSize));
        if (!parameters) return consumed();
        std::memcpy(parameters, blob, blobSize);
    }

    decodeChunkFields(IMPORT_SOURCE_FIELDS, 3, block, &importSource, sizeof(importSource));
    std::free(importerParameters);
    importerParameters = parameters;
    importerParameterSize = blobSize;
    // A bound element stores the data but keeps hasImportSource as it is, so this alone neither
    // gets it saved again nor watches the file.
    if (!library) {
        hasImportSource = 1;
        if ((importSource.flags & IMPORT_SOURCE_WATCH) && entityHost.addFileWatch)
            entityHost.addFileWatch(readTextField(importSource.path, sizeof(importSource.path)), this);
    }
    ok = 1;
    return consumed();
}

// With a null tag an empty group is written too, under its kind's tag; only a tag given by the
// caller can make it drop out.
int entityGroup::writeChunk(chunkWriter &out, const char *tag) {
    // An empty group written under a tag of its own is left out, except the
    // containers of slices and slice cleaners.
    if (children.empty() && tag && std::strncmp(tag, "ESLC", 4) != 0 && std::strncmp(tag, "ESCL", 4) != 0)
        return RUVO_OK;
    const size_t container = out.beginChunk(tag ? tag : elementChunkTag(type));
    // The group's own record goes in front under DATA, with the call qualified for the same reason
    // as in entityPrimary.
    const int result = entityBase::writeChunk(out, "DATA");
    // Null lets each child choose its tag, which also keeps empty child groups in the file.
    for (entityBase *child : children) child->writeChunk(out, nullptr);
    writeSubElements(out);
    out.endChunk(container);
    return result;
}
