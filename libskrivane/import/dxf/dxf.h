// Drawing-exchange (DXF) import: outlines of lines, circles, arcs,
// ellipses, polylines and splines, placed through their inserts, into one
// element or one element per layer.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

#include "import/importTypes.h"

// Stored with the element's import source as it lies in memory.
struct dxfImportParams {
    int32_t arcSegments;  // straight pieces per full circle, 3..100
    uint8_t customDot;
    uint8_t separateLayers;
    uint8_t textElements;
    uint8_t reserved;
};
static_assert(sizeof(dxfImportParams) == 8, "DXF parameter blob is 8 bytes");

constexpr int DXF_DEFAULT_ARC_SEGMENTS = 24;
// TEXT entities become elements of this plug-in with a record of this size.
constexpr const char *DXF_TEXT_PLUGIN = "pexo_pri_text";
constexpr size_t DXF_TEXT_RECORD_SIZE = 1376;
constexpr size_t DXF_TEXT_CHARS = 200;

// 1 when the lower-cased text holds both "section" and "header"; 25; 21 without text.
int sniffDXF(const char *text);
// Reads path into the list (its first element, then one per layer when
// asked): 1; 19 the file cannot be opened; 21 unreadable, malformed or
// cut short (the context's failure note, else an error box, names the
// line); a header that ends before its last variables is read on; 16 a number that is not finite; 27 a cap
// on size, nesting, copies or points exceeded; 11 out of memory. On any
// failure the list's elements hold nothing new.
int importDXF(const importContext &ctx, const wxString &path, importElementList &list, const dxfImportParams *stored);
// The same on a file held in memory; path is what the import source records.
int importDXFData(const importContext &ctx, const uint8_t *data, size_t size, const wxString &path,
                  importElementList &list, const dxfImportParams *stored);
