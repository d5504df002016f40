#include "import/dxf/dxfDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <unordered_map>

#include "import/dxf/dxfStream.h"

namespace {

struct entityName {
    const char *name;
    int type;
};
const entityName ENTITY_NAMES[] = {
    {"POLYLINE", DXF_ENTITY_POLYLINE}, {"LINE", DXF_ENTITY_LINE},     {"TEXT", DXF_ENTITY_TEXT},
    {"INSERT", DXF_ENTITY_INSERT},     {"POINT", DXF_ENTITY_POINT},   {"CIRCLE", DXF_ENTITY_CIRCLE},
    {"LWPOLYLINE", DXF_ENTITY_LWPOLYLINE}, {"SPLINE", DXF_ENTITY_SPLINE}, {"ELLIPSE", DXF_ENTITY_ELLIPSE},
    {"ARC", DXF_ENTITY_ARC},
};

int typeOf(const char *name) {
    for (const entityName &e : ENTITY_NAMES)
        if (name[0] == e.name[0] && strcmp(name, e.name) == 0) return e.type;
    return DXF_ENTITY_UNKNOWN;
}

void setCoordinate(dxfVec3 *p, int axis, double v) {
    if (axis == 0) p->x = v;
    else if (axis == 1) p->y = v;
    else p->z = v;
}

// The point a group 10..39 belongs to: its x, y or z.
bool pointGroup(int code, int base, int *axis) {
    if (code == base || code == base + 10 || code == base + 20) {
        *axis = (code - base) / 10;
        return true;
    }
    return false;
}

}  // namespace

void *dxfVertexArena::take(size_t bytes) {
    constexpr size_t BLOCK = size_t(64) << 10;
    bytes = (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (blocks.size() == firstLive || blocks.back().capacity - blocks.back().used < bytes) {
        const size_t capacity = std::max(BLOCK, bytes);
        char *memory = static_cast<char *>(::operator new(capacity));
        try {
            blocks.push_back({memory, 0, capacity, owner});
        } catch (...) {
            ::operator delete(memory);
            throw;
        }
    }
    block &b = blocks.back();
    void *room = b.memory + b.used;
    b.used += bytes;
    b.lastOwner = owner;
    return room;
}

void dxfVertexArena::releaseBefore(size_t kept) {
    // The block being filled stays: the next entity's vertices go there too.
    while (firstLive + 1 < blocks.size() && blocks[firstLive].lastOwner < kept) {
        ::operator delete(blocks[firstLive].memory);
        blocks[firstLive].memory = nullptr;
        ++firstLive;
    }
}

void dxfVertexArena::releaseAll() {
    for (size_t i = firstLive; i < blocks.size(); ++i) ::operator delete(blocks[i].memory);
    blocks.clear();
    firstLive = 0;
}

void dxfVertexList::grow(size_t n, dxfVertexArena *arena) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    const size_t bytes = n * sizeof(dxfVertex);
    auto *grown = static_cast<dxfVertex *>(arena ? arena->take(bytes) : ::operator new(bytes));
    if (count) memcpy(static_cast<void *>(grown), items, count * sizeof(dxfVertex));
    release();
    items = grown;
    room = uint32_t(n);
    inArena = arena != nullptr;
}

void dxfVertexList::release() {
    if (!inArena) ::operator delete(items);
    items = nullptr;
    room = 0;
    inArena = false;
}

dxfEntity &dxfEntityList::emplace_back() {
    const size_t at = first + count;
    if (at / CHUNK == chunks.size()) {
        void *chunk = ::operator new(CHUNK * sizeof(dxfEntity));
        try {
            chunks.push_back(static_cast<dxfEntity *>(chunk));
        } catch (...) {
            ::operator delete(chunk);
            throw;
        }
    }
    dxfEntity *e = new (slot(at)) dxfEntity();
    arena->setOwner(at);
    ++count;
    return *e;
}

void dxfEntityList::pop_back() {
    const size_t at = first + count - 1;
    slot(at)->~dxfEntity();
    --count;
    // A block emptied from the end goes at once: the next entity starts it anew.
    if (at % CHUNK == 0) {
        ::operator delete(chunks.back());
        chunks.pop_back();
    }
    if (count == 0) clear();
}

void dxfEntityList::pop_front() {
    slot(first)->~dxfEntity();
    ++first;
    --count;
    arena->releaseBefore(first);
    if (first % CHUNK == 0 || count == 0) {
        // The block of the dropped entity holds no more.
        const size_t done = (first - 1) / CHUNK;
        ::operator delete(chunks[done]);
        chunks[done] = nullptr;
    }
    if (count == 0) clear();
}

void dxfEntityList::clear() {
    for (size_t i = 0; i < count; ++i) slot(first + i)->~dxfEntity();
    for (dxfEntity *chunk : chunks) ::operator delete(chunk);
    chunks.clear();
    first = count = 0;
    arena->releaseAll();
}

dxfDocument::dxfDocument() { layerNames.insert("0", nullptr, reinterpret_cast<void *>(uintptr_t(1))); }

int dxfDocument::addLayer(const std::string &name) {
    void *value;
    if (layerNames.find(name, &value)) return int(reinterpret_cast<uintptr_t>(value)) - 1;
    const int n = int(layers.size());
    layers.push_back(name);
    layerNames.insert(name, nullptr, reinterpret_cast<void *>(uintptr_t(n) + 1));
    return n;
}

int dxfDocument::layerOf(const char *name) {
    // Entities mostly name the layer of the one before them, or one of a
    // few: those are compared, not hashed.
    if (lastLayer >= 0 && strcmp(name, layers[size_t(lastLayer)].c_str()) == 0) return lastLayer;
    const size_t few = std::min<size_t>(layers.size(), 16);
    for (size_t i = 0; i < few; ++i)
        if (layers[i][0] == name[0] && strcmp(name, layers[i].c_str()) == 0) return lastLayer = int(i);
    return lastLayer = addLayer(name);
}

const dxfBlock *dxfDocument::findBlock(const std::string &name) const {
    void *value;
    blockNames.find(name, &value);
    return static_cast<const dxfBlock *>(value);
}

int dxfDocument::findVariable(const std::string &name) const {
    for (const dxfSection &section : sections) {
        if (section.name != "HEADER") continue;
        for (uint32_t k = 0; k < section.records.count; ++k) {
            const size_t i = section.records.first + k;
            if (store.code(i) == 9 && name == store.value(i).text) return int(k);
        }
    }
    return -1;
}

void dxfDocument::noteHandle(const char *text) {
    // Handles are a few hexadecimal digits; anything else goes through the
    // C library's reading.
    uint64_t quick = 0;
    int digits = 0;
    for (const char *p = text; digits <= 15; ++p, ++digits) {
        const char c = *p;
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if ((c | 32) >= 'a' && (c | 32) <= 'f') d = unsigned((c | 32) - 'a' + 10);
        else if (c == 0 && digits > 0) {
            if (quick >= highestHandle) highestHandle = quick;
            return;
        } else break;
        quick = quick * 16 + d;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long h = strtoull(text, &end, 16);
    if (end != text && errno == 0 && h >= highestHandle) highestHandle = h;
}

std::string dxfDocument::newHandle() {
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(++highestHandle));
    return buffer;
}

bool dxfDocument::keep(int code, const dxfValue &v) {
    if (code == 5 && *v.text) noteHandle(v.text);
    if (store.append(code, v)) return true;
    failCode = 27;
    return false;
}

bool dxfDocument::read(dxfInputStream &s, int *code) {
    failCode = 21;
    bool ok = false;
    std::string keyword;  // a top-level keyword already read by the header's reader
    for (;;) {
        int c = 0;
        const char *value = nullptr;
        if (!keyword.empty()) {
            value = keyword.c_str();
        } else {
            if (!s.readGroupCode(&c)) break;
            if (c != 0 && c != 999) {
                // Some writers end the header with an ENDSEC before its last
                // variables, which follow it (up to a second ENDSEC) outside
                // any section: read on as the header, as recovering readers do.
                if (sections.empty() || sections.back().name != "HEADER") break;
                s.pushBackGroupCode(c);
                std::string next;
                if (!readHeader(s, &next)) break;
                sections.back().records = store.since(sections.back().records.first);
                keyword = next;
                continue;
            }
            if (!s.readString(&value)) break;
            if (c == 999) continue;
        }
        const std::string word = value;
        keyword.clear();
        if (word == "EOF") {
            resolve(entities);
            for (auto &b : blockList) resolve(b->entities);
            ok = true;
            break;
        }
        if (word != "SECTION") break;
        if (!s.readGroupCode(&c) || c != 2 || !s.readString(&value)) break;
        const std::string name = value;
        const uint32_t start = store.mark();
        bool sectionOk;
        if (name == "HEADER") sectionOk = readHeader(s, nullptr);
        else if (name == "BLOCKS") sectionOk = readBlocks(s);
        else if (name == "ENTITIES") sectionOk = readEntityList(s, entities, "ENDSEC", nullptr);
        else sectionOk = skipSection(s);
        if (!sectionOk) break;
        // The records of a section taken apart belong to its objects.
        const bool whole = name != "BLOCKS" && name != "ENTITIES";
        sections.push_back({name, whole ? store.since(start) : dxfRecordRange{}});
    }
    if (!ok && s.nonFinite()) failCode = s.nonFinite();
    *code = ok ? 1 : failCode;
    return ok;
}

bool dxfDocument::readHeader(dxfInputStream &s, std::string *stoppedAt) {
    std::string variable;
    for (;;) {
        int c;
        dxfValue v;
        if (!s.readGroupCode(&c) || !s.readValue(c, &v)) return false;
        if (c == 0 && strcmp(v.text, "ENDSEC") == 0) return true;
        // The rest of a header read past its early ENDSEC ends where the
        // next section (or the file) begins, when no second ENDSEC comes.
        if (stoppedAt && c == 0 && (strcmp(v.text, "SECTION") == 0 || strcmp(v.text, "EOF") == 0)) {
            *stoppedAt = v.text;
            return true;
        }
        if (c == 9) variable = v.text;
        else if (c == 1 && variable == "$ACADVER") acadVersion = v.text;
        else if (c == 3 && variable == "$DWGCODEPAGE") dwgCodePage = v.text;
        else if (c == 5 && variable == "$HANDSEED") noteHandle(v.text);
        if (!keep(c, v)) return false;
    }
}

bool dxfDocument::skipSection(dxfInputStream &s) {
    for (;;) {
        int c;
        dxfValue v;
        if (!s.readGroupCode(&c) || !s.readValue(c, &v)) return false;
        if (c == 0 && strcmp(v.text, "ENDSEC") == 0) return true;
        if (!keep(c, v)) return false;
    }
}

bool dxfDocument::skipUntil(dxfInputStream &s, const char *end) {
    dxfEntityList scratch;
    return readEntityList(s, scratch, end, nullptr);
}

bool dxfDocument::readBlocks(dxfInputStream &s) {
    for (;;) {
        int c;
        const char *value;
        if (!s.readGroupCode(&c) || c != 0 || !s.readString(&value)) return false;
        if (strcmp(value, "ENDSEC") == 0) return true;
        if (strcmp(value, "BLOCK") != 0) return false;
        auto block = std::make_unique<dxfBlock>();
        dxfEntity own;
        own.type = DXF_OBJECT_BLOCK;
        const uint32_t start = store.mark();
        if (!readGroups(s, &own, block.get())) return false;
        block->records = store.since(start);
        if (!readEntityList(s, block->entities, "ENDBLK", &block->endRecords)) return false;
        // A later block of the same name is the one inserts find.
        blockNames.insert(block->name, nullptr, block.get());
        blockList.push_back(std::move(block));
    }
}

bool dxfDocument::readEntityList(dxfInputStream &s, dxfEntityList &list, const char *end,
                                 dxfRecordRange *endRecords) {
    for (;;) {
        int c;
        const char *value;
        if (!s.readGroupCode(&c)) return false;
        if (c != 0) {
            fprintf(stderr, "Error reading groupcode: %d.\n", c);
            return false;
        }
        if (!s.readString(&value)) return false;
        if (strcmp(value, end) == 0) {
            if (strcmp(end, "ENDSEC") == 0) return true;
            // The closing object's own groups.
            dxfEntity closing;
            closing.type = DXF_OBJECT_CLOSING;
            const uint32_t start = store.mark();
            if (!readGroups(s, &closing, nullptr)) return false;
            if (endRecords) *endRecords = store.since(start);
            return true;
        }
        if (!readEntity(s, value, list)) return false;
    }
}

bool dxfDocument::readEntity(dxfInputStream &s, const char *name,
                             dxfEntityList &list) {
    if (++readCount > DXF_MAX_ENTITIES) {
        failCode = 27;
        return false;
    }
    // Read in place: an entity is never copied or moved once listed.
    dxfEntity &e = list.emplace_back();
    vertexRoom = list.vertexArena();
    if (!readEntityGroups(s, name, &e)) {
        list.pop_back();
        return false;
    }
    return true;
}

bool dxfDocument::readEntityGroups(dxfInputStream &s, const char *name, dxfEntity *e) {
    e->type = typeOf(name);
    if (e->type == DXF_ENTITY_UNKNOWN) e->more().text = name;
    const uint32_t start = store.mark();
    if (!readGroups(s, e, nullptr)) return false;
    e->records = store.since(start);
    if (e->type == DXF_ENTITY_POLYLINE && !readVertices(s, e)) return false;
    // Attributes of an insert are texts this reader does not place: read
    // through and left out, with the flag that announced them.
    if (e->type == DXF_ENTITY_INSERT && e->more().flags66) {
        if (!skipUntil(s, "SEQEND")) return false;
        e->more().flags66 = false;
    }
    return true;
}

bool dxfDocument::readVertices(dxfInputStream &s, dxfEntity *e) {
    for (;;) {
        int c;
        const char *value;
        if (!s.readGroupCode(&c) || c != 0 || !s.readString(&value)) return false;
        if (strcmp(value, "SEQEND") == 0) {
            dxfEntity end;
            end.type = DXF_OBJECT_CLOSING;
            const uint32_t start = store.mark();
            if (!readGroups(s, &end, nullptr)) return false;
            const dxfRecordRange closing = store.since(start);
            if (closing.count) e->more().endRecords = closing;
            return true;
        }
        if (strcmp(value, "VERTEX") != 0) return false;
        if (++readCount > DXF_MAX_ENTITIES) {
            failCode = 27;
            return false;
        }
        dxfEntity v;
        v.type = DXF_ENTITY_VERTEX;
        const uint32_t start = store.mark();
        if (!readGroups(s, &v, nullptr)) return false;
        dxfVertex vertex;
        vertex.records = store.since(start);
        vertex.position = v.p0;
        vertex.bulge = v.radius;
        vertex.flags = v.flags;
        const dxfEntityDetail &counts = v.more();
        vertex.face[0] = counts.m;
        vertex.face[1] = counts.n;
        vertex.face[2] = counts.md;
        vertex.face[3] = counts.nd;
        e->vertices.push_back(vertex, vertexRoom);
    }
}

bool dxfDocument::readGroups(dxfInputStream &s, dxfEntity *e, dxfBlock *b) {
    for (;;) {
        int c;
        dxfValue v;
        if (!s.readGroupCode(&c)) return false;
        if (c == 0) {
            s.pushBackGroupCode(0);
            return true;
        }
        if (!s.readValue(c, &v)) return false;
        const int taken = take(c, v, e, b);
        if (taken < 0) return false;
        if (taken) continue;
        if (keepingObjectRecords) {
            if (!keep(c, v)) return false;
        } else if (c == 5 && *v.text) {
            noteHandle(v.text);
        }
    }
}

namespace {
// Bit for bit: -0.0 is written back as it was read.
template <typename T>
bool sameBits(const T &a, const T &b) {
    return memcmp(&a, &b, sizeof(T)) == 0;
}

// A member kept apart from the entity: set when the file gives it a value
// other than its default, or when the entity has its details anyway.
template <typename T>
void setRare(dxfEntity *e, T dxfEntityDetail::*member, T value) {
    static const dxfEntityDetail standard;
    if (!sameBits(value, standard.*member) || e->detail) e->more().*member = value;
}
}  // namespace

// Takes the group into a member of the object: 1; 0 when no member takes
// it (it is kept as a record); -1 when the value makes the file unreadable.
int dxfDocument::take(int c, const dxfValue &v, dxfEntity *e, dxfBlock *b) {
    int axis;
    // Closing objects, and vertices (whose layer and style follow their
    // polyline), keep all but their geometry as records.
    if (e->type == DXF_OBJECT_CLOSING) return 0;
    if (e->type == DXF_ENTITY_VERTEX && c != 42 && c != 70 && !(c >= 71 && c <= 74) && !pointGroup(c, 10, &axis))
        return 0;
    if (c == 8) {
        const int layer = layerOf(v.text);
        if (b) b->layer = layer;
        else e->layer = layer;
        return 1;
    }
    if (b) {
        if (c == 2) b->name = v.text;
        else if (pointGroup(c, 10, &axis)) setCoordinate(&b->base, axis, v.d);
        else return 0;
        return 1;
    }
    if (c == 67) {
        e->paperSpace = v.i != 0;
        return 1;
    }
    if (e->type == DXF_ENTITY_UNKNOWN) return 0;
    if (c == 39) {
        setRare(e, &dxfEntityDetail::thickness, v.d);
        return 1;
    }
    if (c == 210 || c == 220 || c == 230) {
        const int component = (c - 210) / 10;
        const double standard = component == 2 ? 1.0 : 0.0;
        if (!sameBits(v.d, standard) || e->detail) setCoordinate(&e->more().extrusion, component, v.d);
        return 1;
    }
    auto tooMany = [&] {
        failCode = 27;
        return -1;
    };
    switch (e->type) {
        case DXF_ENTITY_LWPOLYLINE:
            if (c == 10) {
                if (++readCount > DXF_MAX_ENTITIES) return tooMany();
                e->vertices.emplace_back(vertexRoom).position.x = v.d;
            } else if (c == 20 && !e->vertices.empty()) {
                e->vertices.back().position.y = v.d;
            } else if (c == 42 && !e->vertices.empty()) {
                e->vertices.back().bulge = v.d;
            } else if (c == 38) {
                setRare(e, &dxfEntityDetail::elevation, v.d);
            } else if (c == 70) {
                e->flags = int16_t(v.i);
            } else if (c == 90) {
                // The vertex count follows from the vertices; the stated one
                // only sizes the list ahead (within a bound, as a damaged
                // file may state any count) instead of its growing point by
                // point.
                if (e->vertices.empty() && v.i > 1) e->vertices.reserve(size_t(std::min<int64_t>(v.i, 4096)), vertexRoom);
            } else {
                return 0;
            }
            return 1;
        case DXF_ENTITY_SPLINE: {
            std::vector<dxfVec3> *list = nullptr;
            if (c == 10 || c == 20 || c == 30) list = &e->more().control;
            if (c == 11 || c == 21 || c == 31) list = &e->more().fit;
            if (list) {
                if (c == 10 || c == 11) {
                    if (list->size() >= size_t(DXF_MAX_SPLINE_ITEMS) || ++readCount > DXF_MAX_ENTITIES)
                        return tooMany();
                    list->emplace_back();
                }
                // A y or z before its point's x has nothing to belong to.
                if (list->empty()) return 0;
                setCoordinate(&list->back(), (c % 10 == 0 ? c - 10 : c - 11) / 10, v.d);
            } else if (c == 40 || c == 41) {
                std::vector<double> &values = c == 40 ? e->more().knots : e->more().weights;
                if (values.size() >= size_t(DXF_MAX_SPLINE_ITEMS) || ++readCount > DXF_MAX_ENTITIES)
                    return tooMany();
                values.push_back(v.d);
            } else if (c == 70) {
                e->flags = int16_t(v.i);
            } else if (c == 71) {
                e->more().degree = int16_t(v.i);
            } else if (c < 72 || c > 74) {  // the counts follow from the lists
                return 0;
            }
            return 1;
        }
        case DXF_ENTITY_INSERT:
            if (c == 2) e->more().text = v.text;
            else if (pointGroup(c, 10, &axis)) setCoordinate(&e->p0, axis, v.d);
            else if (c >= 41 && c <= 43) setCoordinate(&e->more().scale, c - 41, v.d);
            else if (c == 44) e->more().columnSpacing = v.d;
            else if (c == 45) e->more().rowSpacing = v.d;
            else if (c == 50) e->a0 = v.d;
            else if (c == 66) e->more().flags66 = v.i != 0;
            else if (c == 70 || c == 71) {
                if (v.i < 0) return -1;  // a negative count is no drawing
                (c == 70 ? e->more().columns : e->more().rows) = int32_t(v.i);
            } else {
                return 0;
            }
            return 1;
        default: break;
    }
    const int type = e->type;
    if (pointGroup(c, 10, &axis)) {
        setCoordinate(&e->p0, axis, v.d);
        return 1;
    }
    const bool secondPoint = type == DXF_ENTITY_LINE || type == DXF_ENTITY_ELLIPSE || type == DXF_ENTITY_TEXT;
    if (secondPoint && pointGroup(c, 11, &axis)) {
        setCoordinate(&e->p1, axis, v.d);
        e->hasP1 = true;
        return 1;
    }
    switch (type) {
        case DXF_ENTITY_CIRCLE:
        case DXF_ENTITY_ARC:
            if (c == 40) e->radius = v.d;
            else if (c == 50 && type == DXF_ENTITY_ARC) e->a0 = v.d;
            else if (c == 51 && type == DXF_ENTITY_ARC) e->a1 = v.d;
            else return 0;
            return 1;
        case DXF_ENTITY_POINT:
            if (c != 50) return 0;
            e->a0 = v.d;
            return 1;
        case DXF_ENTITY_ELLIPSE:
            if (c == 40) setRare(e, &dxfEntityDetail::ratio, v.d);
            else if (c == 41) e->a0 = v.d;
            else if (c == 42) e->a1 = v.d;
            else return 0;
            return 1;
        case DXF_ENTITY_TEXT:
            if (c == 1) e->more().text = v.text;
            else if (c == 40) e->radius = v.d;
            else if (c == 41) e->more().widthFactor = v.d;
            else if (c == 50) e->a0 = v.d;
            else if (c == 72) e->more().hJustify = int32_t(v.i);
            else if (c == 73) e->more().vJustify = int32_t(v.i);
            else return 0;
            return 1;
        case DXF_ENTITY_POLYLINE:
        case DXF_ENTITY_VERTEX:
            if (c == 42 && type == DXF_ENTITY_VERTEX) {
                e->radius = v.d;  // the bulge
            } else if (c == 70) {
                e->flags = int16_t(v.i);
            } else if (c >= 71 && c <= (type == DXF_ENTITY_VERTEX ? 74 : 75)) {
                int16_t dxfEntityDetail::*fields[] = {&dxfEntityDetail::m, &dxfEntityDetail::n, &dxfEntityDetail::md,
                                                      &dxfEntityDetail::nd, &dxfEntityDetail::smooth};
                setRare(e, fields[c - 71], int16_t(v.i));
            } else if (c != 66 || type != DXF_ENTITY_POLYLINE) {  // 66: vertices follow, as they always do
                return 0;
            }
            return 1;
        default: return 0;
    }
}

void dxfDocument::resolve(dxfEntityList &list) {
    for (dxfEntity &e : list)
        if (e.type == DXF_ENTITY_INSERT) e.more().block = findBlock(e.more().text);
}

namespace {

constexpr uint64_t TOO_MANY_VISITS = DXF_MAX_VISITS + 1;

uint64_t addVisits(uint64_t a, uint64_t b) {
    return b >= TOO_MANY_VISITS - std::min(a, TOO_MANY_VISITS) ? TOO_MANY_VISITS : a + b;
}

uint64_t timesVisits(uint64_t copies, uint64_t each) {
    if (copies == 0 || each == 0) return 0;
    return copies > TOO_MANY_VISITS / each ? TOO_MANY_VISITS : std::min(copies * each, TOO_MANY_VISITS);
}

// What one walk of a block's entities costs: the visits it makes (at most
// TOO_MANY_VISITS) and how many inserts deep its copies go.
struct blockCost {
    uint64_t visits = 0;
    int nesting = 0;
    bool counting = true;  // met again while counted: the block inserts itself
};

constexpr int LOOPED = DXF_MAX_INSERT_DEPTH + 1;

// The copies of an array of copies of copies multiply: a file of a few
// hundred bytes can ask for 10^14 of them. They are counted here, entity
// by entity as the walk would visit them, before any is made; a block is
// counted once however often it is inserted, so the count costs no more
// than reading the blocks did.
uint64_t listCost(const dxfEntityList &list, int depth, std::unordered_map<const dxfBlock *, blockCost> &blocks,
                  int *nesting) {
    uint64_t visits = 0;
    *nesting = 0;
    for (const dxfEntity &e : list) {
        visits = addVisits(visits, 1);
        if (e.paperSpace || e.type != DXF_ENTITY_INSERT || !e.more().block) continue;
        const dxfEntityDetail &insert = e.more();
        // As the walk: a negative count is no copy, and no array beyond the visits.
        const uint64_t copies =
            insert.rows <= 0 || insert.columns <= 0 ? 0 : uint64_t(insert.rows) * uint64_t(insert.columns);
        int below = 0;
        uint64_t each = 0;
        if (copies > 0) {
            auto found = blocks.find(insert.block);
            if (found == blocks.end()) {
                if (depth >= DXF_MAX_INSERT_DEPTH) {
                    below = LOOPED;  // deeper than the walk goes: no need to look further
                } else {
                    blocks[insert.block] = blockCost();
                    int inner = 0;
                    const uint64_t v = listCost(insert.block->entities, depth + 1, blocks, &inner);
                    blockCost &cost = blocks[insert.block];
                    cost = blockCost{v, inner, false};
                    each = v;
                    below = inner;
                }
            } else if (found->second.counting) {
                below = LOOPED;
            } else {
                each = found->second.visits;
                below = found->second.nesting;
            }
        }
        *nesting = std::max(*nesting, std::min(LOOPED, 1 + below));
        visits = addVisits(visits, timesVisits(copies, addVisits(1, each)));
    }
    return visits;
}

}  // namespace

int dxfDocument::copiesFit() const {
    std::unordered_map<const dxfBlock *, blockCost> blocks;
    int nesting = 0;
    const uint64_t visits = listCost(entities, 0, blocks, &nesting);
    return visits > DXF_MAX_VISITS || nesting > DXF_MAX_INSERT_DEPTH ? 27 : 1;
}

int dxfDocument::traverseEntities(dxfTraverseCallback callback, void *user) const {
    const int fit = copiesFit();
    if (fit != 1) return fit;
    uint64_t visits = 0;
    return walk(entities, dxfMatrix(), 0, callback, user, &visits);
}

int dxfDocument::consumeEntities(dxfTraverseCallback callback, void *user) {
    const int fit = copiesFit();
    if (fit != 1) return fit;
    // Entities freed between two trims: about 9 MB of lines, 25 MB of
    // polylines; a trim costs far less than reading them.
    constexpr size_t TRIM_EVERY = 1u << 16;
    uint64_t visits = 0;
    size_t dropped = 0;
    int r = 1;
    while (!entities.empty() && r == 1) {
        r = walkEntity(entities.front(), dxfMatrix(), 0, callback, user, &visits);
        entities.pop_front();
        // The freed blocks lie among others in the heap: only a trim hands
        // their pages back while the elements grow elsewhere.
        if (++dropped % TRIM_EVERY == 0) malloc_trim(0);
    }
    return r;
}

int dxfDocument::walk(const dxfEntityList &list, const dxfMatrix &m, int depth,
                      dxfTraverseCallback callback, void *user, uint64_t *visits) const {
    for (const dxfEntity &e : list) {
        const int r = walkEntity(e, m, depth, callback, user, visits);
        if (r != 1) return r;
    }
    return 1;
}

bool dxfIsRecordText(const dxfEntity &e) { return e.type == DXF_ENTITY_UNKNOWN && e.more().text == "MTEXT"; }

int dxfDocument::walkEntity(const dxfEntity &e, const dxfMatrix &m, int depth,
                            dxfTraverseCallback callback, void *user, uint64_t *visits) const {
    if (++*visits > DXF_MAX_VISITS) return 27;
    if (e.paperSpace || (e.type == DXF_ENTITY_UNKNOWN && !dxfIsRecordText(e))) return 1;
    if (e.type != DXF_ENTITY_INSERT) return callback(m, e, user) ? 1 : 21;
    const dxfEntityDetail &insert = e.more();
    if (!insert.block) return 1;
    if (depth >= DXF_MAX_INSERT_DEPTH) return 27;
    dxfMatrix base = m;
    base.toObject(e.more().extrusion);
    base.translate(e.p0.x, e.p0.y, e.p0.z);
    base.rotateZ(e.a0);
    const dxfMatrix tail = [&] {
        dxfMatrix t = dxfMatrix::scaling(insert.scale.x, insert.scale.y, insert.scale.z);
        t.multiply(dxfMatrix::translation(-insert.block->base.x, -insert.block->base.y, -insert.block->base.z));
        return t;
    }();
    // Copies beyond the budget are refused before any is made.
    if (uint64_t(insert.rows) * uint64_t(insert.columns) > DXF_MAX_VISITS - std::min(*visits, DXF_MAX_VISITS))
        return 27;
    for (int32_t i = 0; i < insert.rows; ++i)
        for (int32_t j = 0; j < insert.columns; ++j) {
            if (++*visits > DXF_MAX_VISITS) return 27;
            // Array offsets turn with the insert but are not scaled.
            dxfMatrix copy = base;
            copy.translate(j * insert.columnSpacing, i * insert.rowSpacing, 0);
            copy.multiply(tail);
            const int r = walk(insert.block->entities, copy, depth + 1, callback, user, visits);
            if (r != 1) return r;
        }
    return 1;
}
