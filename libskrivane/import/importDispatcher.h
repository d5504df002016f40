// The one entry through which foreign files enter a project. importFile
// decides which reader takes a file (picture test, content tests with 3-D
// formats before 2-D ones, the suffix, last the mesh library), hands it an
// element list and puts the result into the project: one element under the
// root group, or several in a new group. A failed import leaves nothing
// behind. The readers of each format register their row of the table.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "import/importTypes.h"

class entityPrimary;
struct pluginUiParameters;

// The shared UI parameters of every element an import makes or recolours.
pluginUiParameters &importedUiParameters();

// Every format the dispatcher knows; a row without a reader answers 25.
enum importFormat {
    IMPORT_FORMAT_IMAGE,
    IMPORT_FORMAT_RWX,
    IMPORT_FORMAT_PLY,
    IMPORT_FORMAT_OFF,
    IMPORT_FORMAT_OBJ,
    IMPORT_FORMAT_STL,
    IMPORT_FORMAT_3MF,
    IMPORT_FORMAT_3DS,
    IMPORT_FORMAT_CLI,
    IMPORT_FORMAT_SVG,
    IMPORT_FORMAT_XPS,
    IMPORT_FORMAT_FPAGE,  // a single XPS page, read as SVG
    IMPORT_FORMAT_DXF,
    IMPORT_FORMAT_HPGL,
    IMPORT_FORMAT_GCODE,
    IMPORT_FORMAT_GERBER,
    IMPORT_FORMAT_CSV,
    IMPORT_FORMAT_XYZ,
    IMPORT_FORMAT_MESH_LIBRARY,  // the fallback for every other mesh file
    IMPORT_FORMAT_COUNT
};

// One import as a reader sees it.
struct importRequest {
    importContext ctx;
    wxString path;
    const char *text = nullptr;  // the whole file lower-cased, 10 zero bytes behind
    uint64_t size = 0;           // file length + 10
    char *ownedText = nullptr;   // text's buffer, freed by whoever read it
    bool textReleased = false;   // a reader gave the text up (releaseImportText)
    bool textRaw = false;        // text holds the file's bytes as they are, not lower-cased
};

// For a reader that reads its file itself: frees the lower-cased text at
// once, so that a large file is not held twice while it is read. A reader
// tried after it gets the text again.
void releaseImportText(importRequest &request);

// For a reader that needs the file's bytes as they are: the raw bytes with
// 10 zero bytes behind them (*size length + 10), the caller frees them. The
// request's text is given up; when it holds the whole file its buffer is
// handed over (lower-cased text with only the part before its first zero
// byte, the part that was lower-cased, read again), so that a large file
// does not take a second buffer of its size. Null with *code 21, 27 or 11.
uint8_t *takeImportBytes(importRequest &request, uint64_t *size, int *code);

// Content test on the lower-cased text (and the path, for readers that look
// themselves): 1 this format, 25 not, 21 no text.
typedef int (*importSniffFn)(const char *text, const wxString &path);
// Fills the list: 1, 4106 cancelled, 4107 an unsupported variant, 26 the
// user stopped it (request.ctx.progress), or the reader's error code.
typedef int (*importReadFn)(importRequest &request, importElementList &list);

struct importFormatEntry {
    importSniffFn sniff = nullptr;
    importReadFn read = nullptr;
};

// The row of a format (the readers register theirs; tests put stand-ins).
void setImportFormat(importFormat format, importSniffFn sniff, importReadFn read);
importFormatEntry getImportFormat(importFormat format);

// Imports path into project. name names a single result and the new group.
// exclude2D/exclude3D skip those readers, rasterOnly runs only the picture
// test; targetSliceGroup receives meshes; silent shows no dialog and no
// error box, and no progress window (which otherwise appears once the
// reading takes a while, with a Cancel that stops it: 26, no error box).
// *result receives the code, *centreResult (when given) whether the caller
// should centre the element. Returns the element placed under the root
// group, or null; on any code but 1 the project is as before.
entityBase *importFile(const wxString &name, const wxString &path, projectData *project, bool exclude2D, bool exclude3D,
                       bool rasterOnly, entityGroup *targetSliceGroup, bool silent, int *result, engineInitData *engine,
                       bool *centreResult);

// Imports the element again from its import source; its geometry changes
// only when the reader succeeds. 1; 24 no element; 11; the code of the
// source when it cannot be read; 4 an unknown kind; else the reader's code.
int reimportLinkedFile(entityPrimary **element, projectData *project, engineInitData *engine);

// An HPGL file as one free primary element (in no group), or null.
entityPrimary *importHPGLToElement(projectData *project, const wxString &path, engineInitData *engine);
