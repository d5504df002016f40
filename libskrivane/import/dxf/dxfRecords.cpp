/*
 * Keeps group records and names in compact form. A record holds its number directly, or the offset
 * of its text in one arena, and objects refer to records by index ranges, so both arrays only grow
 * until clear(). The dictionary is a chained hash table that owns its entries and their texts but
 * not the values; an entry stays at its address while the table grows.
 */
#include "import/dxf/dxfRecords.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace {

// Codes whose texts repeat from entity to entity: subclass markers, group
// braces, owner and reactor handles, application names.
bool sharedText(int code) { return code == 100 || code == 102 || code == 330 || code == 360 || code == 1001; }

// Past either limit a text is still stored, just not shared, which bounds the map for files full
// of differing texts.
constexpr size_t MAX_SHARED_TEXTS = 4096;
constexpr size_t MAX_SHARED_LENGTH = 64;

}  // namespace

bool dxfRecordStore::append(int code, const dxfValue &value) {
    if (records.size() >= DXF_MAX_RECORDS) return false;
    record r{};
    r.code = int16_t(code);
    r.type = uint8_t(dxfGroupValueType(code));
    if (r.type == DXF_VALUE_DOUBLE) {
        r.d = value.d;
    } else if (r.type == DXF_VALUE_STRING || r.type == DXF_VALUE_BINARY) {
        const size_t length = strlen(value.text);
        r.length = uint32_t(length);
        const bool share = sharedText(code) && length <= MAX_SHARED_LENGTH;
        auto found = share ? shared.find(value.text) : shared.end();
        if (found != shared.end()) {
            r.offset = found->second;
        } else {
            r.offset = texts.size();
            // The + 1 copies the NUL too, so value() can hand out the arena's address as a C
            // string.
            texts.insert(texts.end(), value.text, value.text + length + 1);
            if (share && shared.size() < MAX_SHARED_TEXTS) shared.emplace(value.text, r.offset);
        }
    } else {
        r.i = value.i;
    }
    records.push_back(r);
    return true;
}

dxfValue dxfRecordStore::value(size_t i) const {
    const record &r = records[i];
    dxfValue v;
    if (r.type == DXF_VALUE_DOUBLE) {
        v.d = r.d;
    } else if (r.type == DXF_VALUE_STRING || r.type == DXF_VALUE_BINARY) {
        v.text = texts.data() + r.offset;
    } else {
        v.i = r.i;
        v.d = double(r.i);
    }
    return v;
}

bool dxfRecordStore::find(const dxfRecordRange &range, int code, int index, dxfValue *out) const {
    int seen = 0;
    for (uint32_t k = range.first; k < range.first + range.count && k < records.size(); ++k) {
        if (records[k].code != code) continue;
        // index counts matches only: with codes 8, 40, 8 and code 8 wanted, index 1 gives the
        // third record.
        if (seen++ == index) {
            *out = value(k);
            return true;
        }
    }
    return false;
}

// The three go together: records and shared both hold offsets into the arena.
void dxfRecordStore::clear() {
    records.clear();
    texts.clear();
    shared.clear();
}

// At least one bucket, as bucketOf() divides by the count.
dxfDictionary::dxfDictionary(uint32_t bucketCount) : buckets(bucketCount ? bucketCount : 1, nullptr) {}

dxfDictionary::~dxfDictionary() { clear(); }

size_t dxfDictionary::bucketOf(const std::string &text) const {
    return std::hash<std::string_view>()(std::string_view(text)) % buckets.size();
}

dxfDictionary::entry *dxfDictionary::lookup(const std::string &text) const {
    for (entry *e = buckets[bucketOf(text)]; e; e = e->next)
        if (e->text == text) return e;
    return nullptr;
}

void dxfDictionary::grow() {
    std::vector<entry *> old(buckets.size() * 2 + 1, nullptr);
    // bucketOf() uses the size of buckets, so the larger table must be in place before entries are
    // rehashed. They are relinked, not copied, which keeps the texts given out by insert() valid.
    old.swap(buckets);
    for (entry *head : old)
        while (head) {
            entry *next = head->next;
            entry **slot = &buckets[bucketOf(head->text)];
            head->next = *slot;
            *slot = head;
            head = next;
        }
}

bool dxfDictionary::insert(const std::string &text, const char **stored, void *value) {
    if (entry *e = lookup(text)) {
        e->value = value;
        if (stored) *stored = e->text.c_str();
        return false;
    }
    // Keeps chains at four entries on average: from one bucket, the fifth name grows the table to
    // three. It has to precede slot, which points into buckets.
    if (entries >= buckets.size() * 4) grow();
    entry **slot = &buckets[bucketOf(text)];
    while (*slot) slot = &(*slot)->next;
    *slot = new entry{nullptr, text, value};
    ++entries;
    if (stored) *stored = (*slot)->text.c_str();
    return true;
}

bool dxfDictionary::find(const std::string &text, void **value) const {
    entry *e = lookup(text);
    *value = e ? e->value : nullptr;
    return e != nullptr;
}

const char *dxfDictionary::getText(const std::string &text) const {
    entry *e = lookup(text);
    return e ? e->text.c_str() : nullptr;
}

bool dxfDictionary::remove(const std::string &text) {
    // slot is the link that leads to the entry, so the head and the middle of a chain are unlinked
    // alike.
    for (entry **slot = &buckets[bucketOf(text)]; *slot; slot = &(*slot)->next) {
        if ((*slot)->text != text) continue;
        entry *gone = *slot;
        *slot = gone->next;
        delete gone;
        --entries;
        return true;
    }
    return false;
}

void dxfDictionary::clear() {
    for (entry *&head : buckets)
        while (head) {
            entry *next = head->next;
            delete head;
            head = next;
        }
    entries = 0;
}
