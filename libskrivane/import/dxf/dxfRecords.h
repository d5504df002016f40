// What the drawing-exchange reader keeps besides the members of its
// objects: the group-code records an object does not take into members of
// its own (handles, subclass markers, extended data, whole sections it does
// not read), and the dictionary of block and layer names.
//
// A file of a million entities keeps a few records for each, so records are
// not heap objects of their own: one store per document holds them in one
// array and their texts in one text arena, and an object names its records
// by a range of that array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/dxf/dxfStream.h"

// Records of one object: [first, first + count) of the document's store.
struct dxfRecordRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Records a document may keep; a file beyond it is refused (27).
constexpr size_t DXF_MAX_RECORDS = 50000000;

class dxfRecordStore {
  public:
    // Appends the record; false when the store is full.
    bool append(int code, const dxfValue &value);
    size_t size() const { return records.size(); }
    int code(size_t i) const { return records[i].code; }
    // The value as the stream gave it: the number of a numeric group, the
    // text (hexadecimal digits for a binary chunk) of the others. The text
    // stays valid while nothing is appended.
    dxfValue value(size_t i) const;
    // Starts or ends the range of the object being read.
    uint32_t mark() const { return uint32_t(records.size()); }
    dxfRecordRange since(uint32_t start) const { return {start, uint32_t(records.size()) - start}; }
    // The index-th record (0-based) of code within range; false when there is none.
    bool find(const dxfRecordRange &range, int code, int index, dxfValue *out) const;
    void clear();

  private:
    struct record {
        int16_t code;
        uint8_t type;  // dxfValueType
        uint8_t unused;
        uint32_t length;  // text bytes
        union {
            double d;
            int64_t i;
            uint64_t offset;  // of the text in the arena
        };
    };
    static_assert(sizeof(record) == 16, "records are packed into 16 bytes");
    std::vector<record> records;
    std::vector<char> texts;  // every text followed by a NUL
    // Texts that repeat in every entity (subclass markers, owners,
    // application names) are kept once.
    std::unordered_map<std::string, uint64_t> shared;
};

// Names of blocks or layers with a value each (not owned), found by text
// (exact, case-sensitive). The chains grow with the entries, so a file of
// many names stays linear.
class dxfDictionary {
  public:
    explicit dxfDictionary(uint32_t bucketCount);
    ~dxfDictionary();
    dxfDictionary(const dxfDictionary &) = delete;
    dxfDictionary &operator=(const dxfDictionary &) = delete;

    // Adds text with value: true. A text already there gets value in place
    // of its old one: false. *stored (may be null) receives the
    // dictionary's own copy, valid until the text is removed.
    bool insert(const std::string &text, const char **stored, void *value);
    // The value of text; false (and *value null) when it is absent.
    bool find(const std::string &text, void **value) const;
    // The dictionary's copy of text, or null.
    const char *getText(const std::string &text) const;
    bool remove(const std::string &text);
    void clear();
    size_t size() const { return entries; }

  private:
    struct entry {
        entry *next;
        std::string text;
        void *value;
    };
    size_t bucketOf(const std::string &text) const;
    entry *lookup(const std::string &text) const;
    void grow();
    std::vector<entry *> buckets;
    size_t entries = 0;
};

// Type ids of records by the value they hold.
enum dxfRecordTypeId : int {
    DXF_RECORD_STRING = 3,
    DXF_RECORD_FLOAT = 4,  // no group holds one; kept so that ids stay apart
    DXF_RECORD_DOUBLE = 5,
    DXF_RECORD_INT8 = 6,   // one-byte flags
    DXF_RECORD_INT16 = 7,
    DXF_RECORD_INT32 = 8,  // and the 64-bit groups, the widest integers
    DXF_RECORD_HEX = 9,    // handles and binary chunks, as hexadecimal text
};
// The type id of the store's i-th record.
int getTypeId(const dxfRecordStore &store, size_t i);
// True for the record's own type id and 1; a handle is not a string record.
bool isOfType(const dxfRecordStore &store, size_t i, int typeId);
