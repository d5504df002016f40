// Gerber RS-274X files as one element: stroke paths become their centre
// lines, flashes the outlines of their apertures (holes included), regions
// closed polylines, at the file's absolute coordinates.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "import/gerber/gerberTypes.h"
#include "import/importTypes.h"

class entityBase;

// Largest distance of an arc's chords from the arc, mm.
constexpr double GERBER_ARC_TOLERANCE = 0.01;

// 1 when the lower-cased text begins (behind blank lines) with what only a
// board file begins with (a parameter block such as %FS, %MO, %TF or an
// aperture definition, a G04 comment, a modal code such as G75*), or holds
// both "%fs" and "%mo"; 25; 21 without text.
int sniffGerber(const char *text);
// Reads path into the list's first element, placed by the file's image
// parameters (offset, scale, quarter-turn rotation, mirroring) and with
// incremental coordinates followed. A command that cannot be read ends the
// parse: what was built before it is imported (1) and a warning names the
// command, its line and why; a file to include and an image rotation that
// is no quarter turn are passed over and named in that warning too. When
// nothing could be drawn: 21 the text ends inside a command; 4107 a
// command that cannot be read in a file of which earlier commands were
// read; 25 the first command already fails (perhaps no Gerber file); 16 a
// format, number or scale out of range or not finite; 27 beyond the caps
// on repeats or points. The reason goes to watch's failure note. 11 out
// of memory; on any code but 1 the element holds no points.
// Clears *centreResult on success (absolute coordinates).
// With watch (its progress), the reader reports how far it has come and
// stops with 26 when told.
int importGerber(const wxString &path, importElementList &list, bool *centreResult,
                 const importContext *watch = nullptr);
// The same on size bytes in memory.
int importGerberText(const char *text, uint32_t size, importElementList &list, bool *centreResult,
                     const importContext *watch = nullptr);
