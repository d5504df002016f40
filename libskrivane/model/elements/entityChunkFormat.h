// The pieces of an element chunk in project files. A chunk body is a row of
// blocks, each a 16-byte header (u32 version, u32 size of the data that
// follows, 8 zero bytes) and its data: the element record (version 9, 748
// bytes), the plug-in's save data, the vertices (16 bytes each). All numbers
// are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drvx/drvx_types.h"
#include "model/elements/entityRecord.h"

class chunkCursor;
class chunkWriter;

constexpr size_t ELEMENT_BLOCK_HEADER_SIZE = 16;
constexpr size_t ELEMENT_VERTEX_SIZE = 16;
constexpr size_t IMPORT_SOURCE_BLOCK_SIZE = 1020;

// Groups nested deeper than this in a file are passed over.
constexpr int ELEMENT_MAX_NESTING = 100;

// The element record to and from its 748 big-endian bytes, field by field.
void encodeEntityRecord(const entityRecord &record, uint8_t *body);
void decodeEntityRecord(const uint8_t *body, entityRecord *record);
// Whether the record's field table covers all 748 bytes once.
bool entityRecordFieldsComplete();

// A block header {version, size, 0}; false when the writer failed.
bool putElementBlockHeader(chunkWriter &out, uint32_t version, uint32_t size);
// Reads a block header; false (nothing consumed) when fewer than 16 bytes are left.
bool readElementBlockHeader(chunkCursor &in, uint32_t *version, uint32_t *size);

// One vertex entry: x, y, z in 1/10000 mm, flags bits 0-7 in byte 12 and
// 8-23 in bytes 13-14. A stored flags word with any of bits 16-23 reads back
// as its bits 0-7 alone.
void putElementVertex(uint8_t *entry, const drvx_point &point);
drvx_point getElementVertex(const uint8_t *entry);

// A stored integer: v rounded half away from zero, held to the i32 range
// (not a number stores 0).
int32_t roundToStored(double v);

// The tag an element of the kind is written under when the caller gives none.
const char *elementChunkTag(int type);
// Kinds whose chunk carries a vertex block (11, 16, 17 and every kind that is not a group).
bool hasVertexBlock(int type);
