// The body of the "LPEN" chunk: one pen record, big-endian, with the upgrade
// of pens written by older releases (versions 1-8), and the equalising of the
// nine pen lists after a load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/files/chunkFieldCodec.h"
#include "model/penData.h"

struct projectData;

constexpr size_t PEN_CHUNK_SIZE = 1316;
static_assert(sizeof(penData) == PEN_CHUNK_SIZE, "the chunk body is the record");

// The field table of the pen record (every byte once, in offset order).
const chunkField *penFields(size_t *count);

// Fills body (PEN_CHUNK_SIZE bytes) with pen as saved from pen list head:
// byte 44 the list's index, version 9, the reserved words in their written
// form.
void writePenChunk(const penData &pen, int head, uint8_t *body);

// Reads an "LPEN" body of length bytes (zero beyond a shorter one) into pen
// and upgrades it; the pen keeps the version it was read with. Byte 44 (the
// list) is taken as it stands: the caller checks it.
void readPenChunk(const uint8_t *body, size_t length, penData *pen);

// Makes every pen list as long as the longest (the first of the longest):
// the missing indices get byte copies of that list's pens. A list whose copy
// cannot be allocated stays shorter. Nothing happens when all are empty.
void equalisePenLists(projectData *data);
