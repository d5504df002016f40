// The body of the "LYTX" chunk: the names of the ten layers, 100 bytes each
// (UTF-16BE, at most 50 characters, zero-filled), layer 0 first.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

constexpr int PROJECT_LAYER_COUNT = 10;
constexpr size_t LAYER_NAME_BYTES = 100;
constexpr size_t LAYER_CHUNK_SIZE = PROJECT_LAYER_COUNT * LAYER_NAME_BYTES;

// Fills body (LAYER_CHUNK_SIZE bytes) with the names, each cut to 50
// characters.
void writeLayerChunk(const wxString names[PROJECT_LAYER_COUNT], uint8_t *body);

// Reads the names a "LYTX" body of length bytes holds completely into names;
// returns how many (the first ones), 10 for a whole chunk.
int readLayerChunk(const uint8_t *body, size_t length, wxString names[PROJECT_LAYER_COUNT]);
