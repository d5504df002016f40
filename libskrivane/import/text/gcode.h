// Machine programs (G-code): the tool path of one element. Cutting moves
// and arcs draw; rapid moves only set where the next cut starts.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "import/importTypes.h"

// Stored with the element's import source as it lies in memory.
struct gcodeImportParams {
    uint8_t previousDrew;  // the last appended point came from a cutting move
    uint8_t currentDraws;  // a cutting move is being appended
    uint8_t reserved[6];
    double scale;  // factor on every coordinate
};
static_assert(sizeof(gcodeImportParams) == 16, "G-code parameter blob is 16 bytes");

// Longest-chord deviation of arcs from their circle, mm.
constexpr double GCODE_ARC_TOLERANCE = 0.01;
// Most chords one arc may become; more gives 27.
constexpr uint32_t GCODE_MAX_ARC_SEGMENTS = 1000000;

// 1 when the lower-cased text begins with "%" and is no Gerber file; 25; 21 without text.
int sniffGCode(const char *text);
// Reads path into the list's first element: 1; 21 cannot be opened; 11
// out of memory; 16 a number that is not finite or a stored scale that is
// not; 27 a file beyond the size cap, an arc beyond the chord cap or more
// points than one import may make; 26 stopped by the user (watch's
// progress, which hears how far the reader has come).
// Clears *centreResult (absolute coordinates).
int importGCode(const wxString &path, importElementList &list, bool *centreResult, const gcodeImportParams *stored,
                const importContext *watch = nullptr);
// The same on a text held in memory (terminated by a zero byte); path is
// what the import source records.
int importGCodeText(const char *text, const wxString &path, importElementList &list, bool *centreResult,
                    const gcodeImportParams *stored, const importContext *watch = nullptr);
