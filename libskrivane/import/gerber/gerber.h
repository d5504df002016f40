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
// incremental coordinates followed: 1; 21 cannot be read or cut inside a
// command; 11 out of memory; 25 a failing command or a flash without
// aperture; 16 a format, number or scale out of range or not finite; 27
// beyond the caps on repeats or points (a curve, or the whole import);
// 4107 an image rotation that is no quarter turn, or a file to include
// (never opened). On any code but 1 the element holds no points.
// Clears *centreResult on success (absolute coordinates).
// With watch (its progress), the reader reports how far it has come and
// stops with 26 when told.
int importGerber(const wxString &path, importElementList &list, bool *centreResult,
                 const importContext *watch = nullptr);
// The same on size bytes in memory.
int importGerberText(const char *text, uint32_t size, importElementList &list, bool *centreResult,
                     const importContext *watch = nullptr);
