// The mesh readers: one content test and one importer per format, each
// importer a row of the dispatcher's table, and the parsers on memory that
// the importers and the fuzz targets share. Parsers fill a begun
// meshBuilder and return its code; the importer then calls finish().
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/mesh/meshFrame.h"

// Content tests on the lower-cased text: 1, 25, or 21 without text.
int sniffSTL(const char *text);
int sniffOBJ(const char *text);
int sniffOFF(const char *text);
int sniffPLY(const char *text);
int sniffRWX(const char *text);
int sniff3DS(const char *text);

// Parsers. Text parsers take a zero-terminated text (lower-cased where the
// format's keywords are case-blind); binary parsers the bytes with at least
// 10 zero bytes behind size.
int parseSTLText(meshBuilder &b, const char *text);
int parseSTLBinary(meshBuilder &b, const uint8_t *data, uint64_t size);
int parseOBJ(meshBuilder &b, const char *text);
int parseOFF(meshBuilder &b, const char *text);
int parsePLY(meshBuilder &b, const uint8_t *data, uint64_t size);
int parseRWX(meshBuilder &b, const char *text);
int parse3DS(meshBuilder &b, const uint8_t *data, uint64_t size);
// A 3MF or AMF model text (one element per placed mesh); its reports
// begin at the share `from` of the import (what came before it, the
// unpacking, had the share up to there).
int parse3MF(meshBuilder &b, const char *text, size_t size, double from = 0);
// The model text of a 3MF package or AMF file (zipped or plain): 1; 21
// neither, or a damaged package; 27 an entry beyond the cap; 11; 26 the
// user stopped the unpacking (reported to ctx's progress, when given, as
// the share up to *unpacked of the import; *unpacked is 0 for a plain text).
int open3MFModel(const wxString &path, std::string *text, const importContext *ctx = nullptr,
                 double *unpacked = nullptr);

// The importers as the dispatcher calls them.
int importSTL(importRequest &request, importElementList &list);
int importOBJ(importRequest &request, importElementList &list);
int importOFF(importRequest &request, importElementList &list);
int importPLY(importRequest &request, importElementList &list);
int importRWX(importRequest &request, importElementList &list);
int import3DS(importRequest &request, importElementList &list);
int import3MF(importRequest &request, importElementList &list);
