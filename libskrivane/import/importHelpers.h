// The small routines every importer shares: whole-file readers, numbers
// with a fixed decimal point, token skippers, one element per pen, and the
// appenders that grow an element's geometry by the growth rule.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_types.h"
#include "import/importTypes.h"

class entityBase;

// Largest file an importer reads whole; a larger one gives 27.
constexpr uint64_t IMPORT_MAX_FILE_BYTES = uint64_t(1) << 31;
// Zero bytes behind every whole-file buffer: any text reader may scan it as
// a terminated string, a binary reader may look a few bytes past the end.
constexpr uint64_t IMPORT_TEXT_PADDING = 10;

// Reads the open file from its start into a new malloc'ed buffer of its
// length plus 10 zero bytes; *size receives length + 10. Null when the file
// is shorter than it said, larger than the cap or memory runs out; *code
// (when given) then says which: 21, 27 or 11. The caller frees the buffer.
// With progress, a file of more than one piece is read piece by piece and
// each piece reported (bytes read of the length); a report that answers
// false ends the read with null and 26.
uint8_t *readWholeFile(FILE *file, uint64_t *size, int *code = nullptr, importProgress *progress = nullptr);
// Measures the open file into *length and leaves it at its start, for a
// reader that takes it piece by piece. False when it cannot be measured
// (*code 21) or is larger than the cap (27, *length still set).
bool importFileLength(FILE *file, uint64_t *length, int *code);
// Opens path (UTF-8, any length; regular files only) and reads it whole,
// lower-cased up to its first zero byte. Null when it cannot be opened
// (*size 0, *code 21) or read; the caller frees the buffer.
char *readFileLowerCase(const wxString &path, uint64_t *size, int *code = nullptr);
// Opens a regular file for binary reading by its UTF-8 path; null otherwise.
FILE *openImportFile(const wxString &path);

// The bytes a reader's array that grows as large as the drawing (points,
// a board's primitives) asks for when it must hold bytes: past a megabyte
// enough for a mapping of its own, which realloc grows by remapping instead
// of copying it into fresh memory at every growth. oldBytes: what it holds now.
size_t importMappedBytes(size_t oldBytes, size_t bytes);

// A number with "." as decimal point whatever the locale. *end receives the
// position behind it (text itself when no number starts there); *finite is
// cleared for an infinite or NaN value, which readers answer with 16.
double parseNumberDot(const char *text, const char **end, bool *finite);
// The same for the characters from begin up to last (no zero byte needed).
double parseNumberDotIn(const char *begin, const char *last, const char **end, bool *finite);
// Lower-cases the ASCII letters of text up to its first zero byte; other
// bytes stay as they are.
void lowerAscii(char *text);
// The text as ASCII (at most 100 characters) parsed with "." as decimal point.
double stringToDouble(const wxString &text);

// Token skippers: each returns the position of the first character it stops
// at, never beyond the terminating zero.
const char *skipToBlank(const char *p);       // space or tab
const char *skipToSlash(const char *p);       // "/"
const char *skipToWhitespace(const char *p);  // space, tab, CR, LF
const char *skipToLineEnd(const char *p);     // CR or LF
const char *skipLineEnds(const char *p);      // past CR and LF
const char *skipWhitespace(const char *p);    // past space, tab, CR, LF

// A new primary element with pen (negative: the project's default pen)
// appended to the list; pens up to that index are added first. false when
// the element or a pen cannot be made.
bool appendPenElement(importElementList &list, int pen, projectData *project, engineInitData *engine);
// The first listed element of pen (-1: the default pen), added when none
// has it; null when it cannot be made.
entityBase *getPenElement(engineInitData *engine, importElementList &list, int pen, projectData *project);

// Room for at least needed points in e's array, grown by the growth rule
// (an array past a megabyte into a mapping of its own, which grows without
// being copied). false when it cannot grow: the element then holds no
// geometry.
bool reserveImportPoints(entityBase *e, uint64_t needed, uint32_t *capacity);
// The points an array of its own mapping that must hold needed points makes
// room for at once: a whole import's (a smaller step under the address
// sanitizer, whose realloc always copies).
uint64_t importRoomPoints(uint64_t needed);
// Gives back the room beyond e's points that reserveImportPoints took for a
// whole import (capacity: the array's); the points stay where they are.
void trimImportPoints(entityBase *e, uint32_t capacity);
// Appends (x, y, z) with flags 0; with draw false nothing happens. false
// when the array cannot grow (the element then holds no geometry).
bool appendPoint(entityBase *e, double x, double y, double z, bool draw, uint32_t *capacity);
// Appends a dot: one flagged point, or the project's custom dot shape.
bool appendDot(entityBase *e, double x, double y, double z, bool customDot, projectData *project, uint32_t *capacity);
// Appends the point times matrix (null: as it is).
bool appendTransformedPoint(entityBase *e, double x, double y, double z, const drvx_matrix *matrix, uint32_t *capacity);
// Adds flags to the element's last point, when it has one.
void flagLastPoint(entityBase *e, uint32_t flags);

// What a drawing holds that an import does not make into geometry: texts
// (and plotter labels), and copies of shapes (SVG "use").
struct importLeftOut {
    uint64_t texts = 0;
    uint64_t clones = 0;
};
// Tells the user, once per import, what of the file was left out (nothing:
// no word): a warning box where the engine shows message boxes, otherwise
// the line the hidden box writes to the log.
void reportLeftOut(const importContext &ctx, const importLeftOut &leftOut);
inline void reportLeftOutTexts(const importContext &ctx, uint64_t count) {
    importLeftOut l;
    l.texts = count;
    reportLeftOut(ctx, l);
}
// The text of that warning; empty when nothing was left out.
wxString leftOutText(const importLeftOut &leftOut);

// A reader failed on a file it took for its own: the reason goes to the
// dispatcher, which tells it once in its error box; without a dispatcher
// (a re-import, a test's direct call) it is shown here in an error box.
// Only the first reason of an import counts.
void noteImportFailure(const importContext &ctx, const wxString &reason);
