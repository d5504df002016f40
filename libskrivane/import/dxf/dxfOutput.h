// Writing a drawing-exchange document as an ASCII file: the sections in the
// order they were read, every object with the records it kept and then its
// members, so that reading the output gives the same document again.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

class dxfDocument;

// Appends the file's text to out: 1, or 11 when memory runs out. *pairs
// (may be null) receives the number of group pairs written.
int writeDXF(const dxfDocument &doc, std::string *out, size_t *pairs = nullptr);
// The same into the file at path through the safe save: 1; 11; 18 the file
// cannot be created; 20 it cannot be written.
int writeDXFFile(const dxfDocument &doc, const wxString &path);
