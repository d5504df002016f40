// A drawing-exchange file in memory: its layers, block definitions and
// model-space entities, read through dxfInputStream, with the geometry of
// each entity and the walk through inserts that places it. Whatever the
// members do not take (handles, subclass markers, extended data, kinds and
// sections the import does not draw) is kept as records, so that the
// document can be written out again (dxfOutput.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "import/dxf/dxfMath.h"
#include "import/dxf/dxfRecords.h"

class dxfInputStream;

enum dxfEntityType : int {
    DXF_ENTITY_UNKNOWN = 16,  // kept with its name and records, never drawn
    DXF_ENTITY_POLYLINE = 17,
    DXF_ENTITY_VERTEX = 18,
    DXF_ENTITY_LINE = 24,
    DXF_ENTITY_TEXT = 25,
    DXF_ENTITY_POINT = 26,
    DXF_ENTITY_INSERT = 29,
    DXF_ENTITY_CIRCLE = 30,
    DXF_ENTITY_ARC = 31,
    DXF_ENTITY_LWPOLYLINE = 32,
    DXF_ENTITY_ELLIPSE = 33,
    DXF_ENTITY_SPLINE = 34,
    DXF_OBJECT_BLOCK = 27,    // a BLOCK's own groups while they are read
    DXF_OBJECT_CLOSING = 28,  // ENDBLK, SEQEND: every group kept as a record
};

// Caps that keep hostile files from exhausting memory or time.
// Entities, vertices and spline items a file may hold together; keeps a
// hostile file's memory near a gigabyte and a half.
constexpr size_t DXF_MAX_ENTITIES = 6000000;
constexpr int DXF_MAX_INSERT_DEPTH = 32;           // inserts inside inserts
constexpr uint64_t DXF_MAX_VISITS = 10000000;        // entities visited by a walk
constexpr int DXF_MAX_SPLINE_ITEMS = 1000000;      // knots, control or fit points

struct dxfVertex {
    dxfVec3 position;
    double bulge = 0;
    int16_t flags = 0;
    int16_t face[4] = {0, 0, 0, 0};
    dxfRecordRange records;  // a POLYLINE's VERTEX: its other groups
};

struct dxfBlock;

// Where the vertices of a list's entities lie: taken in file order from
// blocks of 64 KiB (a polyline's vertices are no heap block of their own)
// and given back a block at a time once every entity with vertices there
// has been dropped from the front of its list.
class dxfVertexArena {
  public:
    dxfVertexArena() = default;
    ~dxfVertexArena() { releaseAll(); }
    dxfVertexArena(const dxfVertexArena &) = delete;
    dxfVertexArena &operator=(const dxfVertexArena &) = delete;
    // The list place of the entity whose vertices are taken next.
    void setOwner(size_t place) { owner = place; }
    // bytes for that entity; throws std::bad_alloc.
    void *take(size_t bytes);
    // Frees the blocks whose entities all lie before list place kept.
    void releaseBefore(size_t kept);
    void releaseAll();

  private:
    struct block {
        char *memory;
        size_t used, capacity;
        size_t lastOwner;
    };
    std::vector<block> blocks;
    size_t firstLive = 0;  // blocks before it are freed
    size_t owner = 0;
};

// The vertices of one entity: a list whose room comes from the arena of
// the list that holds the entity when the reader grows it, else from the
// heap (an entity made on its own). Arena room is freed with its block,
// not with the list.
class dxfVertexList {
  public:
    dxfVertexList() = default;
    ~dxfVertexList() { release(); }
    dxfVertexList(const dxfVertexList &) = delete;
    dxfVertexList &operator=(const dxfVertexList &) = delete;
    dxfVertexList(dxfVertexList &&o) noexcept : items(o.items), count(o.count), room(o.room), inArena(o.inArena) {
        o.items = nullptr;
        o.count = o.room = 0;
    }
    dxfVertexList &operator=(dxfVertexList &&o) noexcept {
        if (this != &o) {
            release();
            items = o.items, count = o.count, room = o.room, inArena = o.inArena;
            o.items = nullptr;
            o.count = o.room = 0;
        }
        return *this;
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    dxfVertex &operator[](size_t i) { return items[i]; }
    const dxfVertex &operator[](size_t i) const { return items[i]; }
    dxfVertex *begin() { return items; }
    dxfVertex *end() { return items + count; }
    const dxfVertex *begin() const { return items; }
    const dxfVertex *end() const { return items + count; }
    dxfVertex &back() { return items[count - 1]; }
    const dxfVertex &back() const { return items[count - 1]; }

    // Room for n vertices; throws std::bad_alloc (also beyond 2^32 - 1 vertices).
    void reserve(size_t n, dxfVertexArena *arena = nullptr) {
        if (n > room) grow(n, arena);
    }
    dxfVertex &emplace_back(dxfVertexArena *arena = nullptr) {
        if (count == room) grow(size_t(room) * 2 < 4 ? 4 : size_t(room) * 2, arena);
        return *new (items + count++) dxfVertex();
    }
    void push_back(const dxfVertex &v, dxfVertexArena *arena = nullptr) { emplace_back(arena) = v; }

  private:
    void grow(size_t n, dxfVertexArena *arena);
    void release();
    dxfVertex *items = nullptr;
    uint32_t count = 0, room = 0;
    bool inArena = false;
};

// What only some kinds have (texts, splines, inserts), kept apart so that
// the entities of a large drawing, mostly lines, arcs and polylines, stay
// small.
struct dxfEntityDetail {
    // Any kind, rarely away from their defaults: kept here only when a
    // file sets them (see dxfDocument::take).
    dxfVec3 extrusion{0, 0, 1};
    double thickness = 0;
    double ratio = 1;          // ELLIPSE 40
    double elevation = 0;      // LWPOLYLINE 38
    int16_t m = 0, n = 0, md = 0, nd = 0, smooth = 0;  // POLYLINE and VERTEX 71..75
    dxfRecordRange endRecords;  // a POLYLINE's SEQEND
    std::string text;  // TEXT 1, INSERT 2, the kind's name of an unknown entity
    double widthFactor = 0;  // text 41
    int32_t hJustify = 0, vJustify = 0;
    // SPLINE
    int16_t degree = 3;
    std::vector<double> knots, weights;
    std::vector<dxfVec3> control, fit;
    // INSERT
    dxfVec3 scale{1, 1, 1};
    int32_t rows = 1, columns = 1;
    double rowSpacing = 0, columnSpacing = 0;
    bool flags66 = false;  // attributes follow an INSERT
    const dxfBlock *block = nullptr;
};

struct dxfEntity {
    int type = DXF_ENTITY_UNKNOWN;
    int layer = 0;             // index into the document's layer names; 0 is "0"
    int16_t flags = 0;         // 70
    bool paperSpace = false;   // group 67 = 1: not part of the drawing
    bool hasP1 = false;
    dxfVec3 p0, p1;            // 10/20/30 and 11/21/31
    double radius = 0;         // 40 (also text height)
    double a0 = 0;             // 50 (start angle, rotation), 41 for ellipses
    double a1 = 6.2831854820251465;  // 51, 42 for ellipses
    dxfVertexList vertices;  // POLYLINE vertices, LWPOLYLINE points with bulges
    dxfRecordRange records;     // the groups no member took, in file order
    std::unique_ptr<dxfEntityDetail> detail;


    // The kind's own members: defaults when it has none.
    const dxfEntityDetail &more() const {
        static const dxfEntityDetail none;
        return detail ? *detail : none;
    }
    dxfEntityDetail &more() {
        if (!detail) detail = std::make_unique<dxfEntityDetail>();
        return *detail;
    }
};

// Entities of a block or of model space, in file order. A large drawing is
// mostly entities: they lie in blocks of a few hundred (not one heap block
// each, nor the half-kilobyte pieces of a standard deque, which an import
// dropping its entities one by one freed again piece by piece, each free a
// walk through cold heap), and never move once read (inserts hold their
// blocks, not entities).
class dxfEntityList {
  public:
    static constexpr size_t CHUNK = 256;  // entities per block

    dxfEntityList() : arena(std::make_unique<dxfVertexArena>()) {}
    ~dxfEntityList() { clear(); }
    dxfEntityList(const dxfEntityList &) = delete;
    dxfEntityList &operator=(const dxfEntityList &) = delete;
    dxfEntityList(dxfEntityList &&other) : dxfEntityList() { swap(other); }
    dxfEntityList &operator=(dxfEntityList &&other) noexcept {
        clear();
        swap(other);
        return *this;
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    dxfEntity &operator[](size_t i) { return *slot(first + i); }
    const dxfEntity &operator[](size_t i) const { return *slot(first + i); }
    dxfEntity &front() { return (*this)[0]; }
    const dxfEntity &front() const { return (*this)[0]; }
    dxfEntity &back() { return (*this)[count - 1]; }
    const dxfEntity &back() const { return (*this)[count - 1]; }

    // A default entity at the end; throws std::bad_alloc as a deque does.
    dxfEntity &emplace_back();
    void push_back(dxfEntity &&e) { emplace_back() = std::move(e); }
    void pop_back();
    // Where the vertices of the entity last added are taken from.
    dxfVertexArena *vertexArena() { return arena.get(); }
    // Drops the first entity; a block is freed as soon as its last entity goes.
    void pop_front();
    void clear();

    template <typename List, typename Entity>
    class iterator_of {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = dxfEntity;
        using difference_type = std::ptrdiff_t;
        using pointer = Entity *;
        using reference = Entity &;
        iterator_of(List *l, size_t i) : list(l), index(i) {}
        reference operator*() const { return (*list)[index]; }
        pointer operator->() const { return &(*list)[index]; }
        iterator_of &operator++() {
            ++index;
            return *this;
        }
        bool operator==(const iterator_of &o) const { return index == o.index; }
        bool operator!=(const iterator_of &o) const { return index != o.index; }

      private:
        List *list;
        size_t index;
    };
    using iterator = iterator_of<dxfEntityList, dxfEntity>;
    using const_iterator = iterator_of<const dxfEntityList, const dxfEntity>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, count}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count}; }

  private:
    dxfEntity *slot(size_t at) const { return chunks[at / CHUNK] + at % CHUNK; }
    void swap(dxfEntityList &other) noexcept {
        chunks.swap(other.chunks);
        std::swap(first, other.first);
        std::swap(count, other.count);
        // The entities' allocators point at the arena, which goes with them.
        arena.swap(other.arena);
    }
    // Storage for CHUNK entities each; those before first / CHUNK are freed.
    std::vector<dxfEntity *> chunks;
    size_t first = 0;  // place of the first entity, counted from chunks[0]'s start
    size_t count = 0;
    std::unique_ptr<dxfVertexArena> arena;
};

struct dxfBlock {
    std::string name;
    dxfVec3 base;
    int layer = 0;
    dxfEntityList entities;
    dxfRecordRange records;     // the BLOCK's other groups
    dxfRecordRange endRecords;  // its ENDBLK
};

// A section as it stood in the file: one the reader takes apart (HEADER,
// BLOCKS, ENTITIES) or one kept whole as records up to its ENDSEC.
struct dxfSection {
    std::string name;
    dxfRecordRange records;  // HEADER: the variables; other unknown: all but ENDSEC
};

// Called with every drawable entity and the matrix that takes its world
// (or object, after the extrusion) coordinates into the drawing; answer
// false to stop the walk. Texts of a kind the reader keeps only as records
// (dxfIsRecordText) come along too, so that an import can say what it left out.
using dxfTraverseCallback = bool (*)(const dxfMatrix &transform, const dxfEntity &entity, void *user);

// A text whose kind the reader does not take apart (MTEXT): type
// DXF_ENTITY_UNKNOWN, its kind's name kept.
bool dxfIsRecordText(const dxfEntity &e);

class dxfDocument {
  public:
    dxfDocument();
    // Reads the whole file; false on malformed data or a missing EOF (the
    // stream's line number tells where). *code then holds 21, 16 (a number
    // that is not finite) or 27 (a cap exceeded).
    bool read(dxfInputStream &stream, int *code);
    // Off: the groups of entities, vertices and blocks that no member takes
    // (handles, owners, subclass markers, extended data) are not kept. A
    // reader that only draws the document needs none of them, and a large
    // drawing then takes a good part less memory; it cannot be written out
    // as it was. Set before read; on by default.
    void keepObjectRecords(bool keep) { keepingObjectRecords = keep; }
    // Walks model space, expanding inserts: 1; 27 when the nesting depth or
    // the visit budget is exceeded (found by copiesFit before the first
    // visit); 21 when the callback stopped it.
    int traverseEntities(dxfTraverseCallback callback, void *user) const;
    // 1 when walking model space stays within the visit budget and the
    // nesting depth (every entity, every copy of every insert counted);
    // 27 when it would not, or a block inserts itself. Counts, makes nothing.
    int copiesFit() const;
    // The same walk, each model-space entity dropped once drawn, so that a
    // reader making elements does not hold the drawing twice; model space
    // keeps only what a stopped walk had not reached.
    int consumeEntities(dxfTraverseCallback callback, void *user);

    const std::string &layerName(int i) const { return layers[size_t(i)]; }
    size_t layerCount() const { return layers.size(); }
    // The layer's index, made when it is new.
    int addLayer(const std::string &name);
    size_t entityCount() const { return entities.size(); }
    const dxfEntity &entity(size_t i) const { return entities[i]; }
    // Appends an entity to the model space.
    void addEntity(dxfEntity &&e) { entities.push_back(std::move(e)); }
    const dxfBlock *findBlock(const std::string &name) const;
    // Block definitions in file order (a later one of the same name is the one inserts find).
    size_t blockCount() const { return blockList.size(); }
    const dxfBlock &block(size_t i) const { return *blockList[i]; }
    // Sections in file order.
    size_t sectionCount() const { return sections.size(); }
    const dxfSection &section(size_t i) const { return sections[i]; }
    const dxfRecordStore &recordStore() const { return store; }
    // The index-th value (0-based) of code among an object's kept records.
    bool getGroupValue(const dxfRecordRange &records, int code, dxfValue *out, int index = 0) const {
        return store.find(records, code, index, out);
    }
    // Index of the header variable (group 9) named name among the HEADER
    // section's records, or -1.
    int findVariable(const std::string &name) const;
    // The first handle above every handle (group 5) of the file, as hexadecimal.
    std::string newHandle();
    // "$ACADVER" of the header ("AC1009" ...), empty without one.
    const std::string &version() const { return acadVersion; }
    // "$DWGCODEPAGE" of the header, empty without one.
    const std::string &codePage() const { return dwgCodePage; }

  private:
    // The header's variables up to its ENDSEC. stoppedAt (when given: the
    // rest of a header that was ended early) receives "SECTION" or "EOF"
    // when one of those comes first.
    bool readHeader(dxfInputStream &s, std::string *stoppedAt);
    bool skipSection(dxfInputStream &s);
    bool readBlocks(dxfInputStream &s);
    bool readEntityList(dxfInputStream &s, dxfEntityList &list, const char *end,
                        dxfRecordRange *endRecords);
    bool readEntity(dxfInputStream &s, const char *name, dxfEntityList &list);
    bool readEntityGroups(dxfInputStream &s, const char *name, dxfEntity *e);
    bool readGroups(dxfInputStream &s, dxfEntity *e, dxfBlock *b);
    int take(int code, const dxfValue &v, dxfEntity *e, dxfBlock *b);
    bool keep(int code, const dxfValue &v);
    // addLayer for a name read from the file.
    int layerOf(const char *name);
    bool readVertices(dxfInputStream &s, dxfEntity *e);
    bool skipUntil(dxfInputStream &s, const char *end);
    void noteHandle(const char *text);
    void resolve(dxfEntityList &list);
    int walk(const dxfEntityList &list, const dxfMatrix &m, int depth,
             dxfTraverseCallback callback, void *user, uint64_t *visits) const;
    int walkEntity(const dxfEntity &e, const dxfMatrix &m, int depth,
                   dxfTraverseCallback callback, void *user, uint64_t *visits) const;

    std::vector<std::string> layers{"0"};
    // Values: the layer's index + 1.
    dxfDictionary layerNames{101};
    // Values: the block that inserts of the name find.
    dxfDictionary blockNames{17989};
    std::vector<std::unique_ptr<dxfBlock>> blockList;
    dxfEntityList entities;
    std::vector<dxfSection> sections;
    dxfRecordStore store;
    uint64_t highestHandle = 0;
    dxfVertexArena *vertexRoom = nullptr;  // of the list being read
    int lastLayer = -1;  // the layer group 8 named last
    std::string acadVersion, dwgCodePage;
    size_t readCount = 0;
    bool keepingObjectRecords = true;
    int failCode = 21;
};

// The reader's objects answer the same questions whatever they are stored
// as: a type id, whether they are of a kind, their name and how many groups
// they occupy when written. Entities are plain structs with their type in a
// field, so these dispatch on that field instead of a table of virtual
// functions a million entities would each carry a pointer to.
enum dxfTypeId : int {
    DXF_TYPE_ANY = 1,                // every object answers it
    DXF_TYPE_RECORD_HOLDER = 10,     // objects that keep the groups no member takes
    DXF_TYPE_ENTITY = 15,
    DXF_TYPE_EXTRUSION_ENTITY = 20,  // entities with a thickness and extrusion direction
    DXF_TYPE_SECTION = 35,
    DXF_SECTION_UNKNOWN = 36,  // kept whole as records
    DXF_SECTION_ENTITIES = 37,
    DXF_SECTION_BLOCKS = 38,
    DXF_SECTION_HEADER = 40,
};

// The stored kind; a type no kind has (-1 for an entity made blank) is
// answered as it stands.
int getTypeId(const dxfEntity &e);
int getTypeId(const dxfVertex &v);
int getTypeId(const dxfBlock &b);
int getTypeId(const dxfSection &s);
// True for the object's own type id and for every kind it belongs to (1,
// 10 and 15 for entities, vertices and blocks, 20 for the entities with an
// extrusion direction, 35 for sections).
bool isOfType(const dxfEntity &e, int typeId);
bool isOfType(const dxfVertex &v, int typeId);
bool isOfType(const dxfBlock &b, int typeId);
bool isOfType(const dxfSection &s, int typeId);

// "LINE", "POLYLINE" ...; an unknown kind its name as read; "XOXOX" for a
// type no kind has. The text lives as long as the entity.
const char *getEntityName(const dxfEntity &e);
const char *getEntityName(const dxfVertex &v);
const char *getEntityName(const dxfBlock &b);
const std::string &getName(const dxfSection &s);

// The value of a group as the object holds it: 8 the layer name, the
// object's members under their group codes (index picks the vertex,
// control or fit point, knot or weight), any other code the index-th kept
// record of it. False when there is none. Texts live as long as doc.
bool getGroupValue(const dxfDocument &doc, const dxfEntity &e, int code, dxfValue *out, int index = 0);
bool getGroupValue(const dxfDocument &doc, const dxfVertex &v, int code, dxfValue *out, int index = 0);
bool getGroupValue(const dxfDocument &doc, const dxfBlock &b, int code, dxfValue *out, int index = 0);

// Groups an object occupies when written, for sizing a writer's output.
// The kept records are part of each count, so the counts hold for a
// document read with its object records kept (the default); one read
// without them counts only its members.
size_t countRecords(const dxfDocument &doc, const dxfEntity &e);
size_t countRecords(const dxfDocument &doc, const dxfVertex &v);
size_t countRecords(const dxfDocument &doc, const dxfBlock &b);
size_t countRecords(const dxfDocument &doc, const dxfSection &s);
// Every section, each with its SECTION group, and the closing EOF.
size_t countRecords(const dxfDocument &doc);
