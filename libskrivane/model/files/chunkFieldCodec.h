// The one field codec of the project file's fixed records (settings, pens,
// layers). A record is described by a table of fields that covers every byte
// of it once, in offset order; the in-memory record has the same offsets as
// the chunk body, with integers in host order. Encoding and decoding go field
// by field, so the byte order of the file never depends on the host's.
#pragma once

#include <cstddef>
#include <cstdint>

enum class chunkFieldType : uint8_t {
    be32,      // 32-bit words, big-endian in the file
    be16,      // 16-bit words, big-endian in the file
    bytes,     // texts and byte fields, the same in memory and file
    reserved,  // written as zero, read as it stands
};

struct chunkField {
    uint32_t offset;  // byte offset in the record and the chunk body
    uint32_t size;    // bytes; a multiple of the word size for be32 and be16
    chunkFieldType type;
};

// Writes record (host order) into body of recordSize bytes: every field at
// its offset in file order, reserved fields zero.
void encodeChunkFields(const chunkField *fields, size_t count, const void *record, uint8_t *body, size_t recordSize);

// Reads body (recordSize bytes, file order) into record (host order): words
// converted, bytes and reserved fields taken as they stand.
void decodeChunkFields(const chunkField *fields, size_t count, const uint8_t *body, void *record, size_t recordSize);

// Whether the table covers [0, recordSize) exactly once in offset order with
// sizes that fit their word types; the codec relies on it.
bool chunkFieldsCoverRecord(const chunkField *fields, size_t count, size_t recordSize);
