// Layer files (CLI): per layer a height, contour polylines and hatch lines,
// as text or as binary records behind a text header. A file becomes a slice
// group with one slice per layer, each followed by a process step, the
// hatches attached to their slice; a slice group is written back as binary
// CLI.
#pragma once

#include <wx/string.h>

#include <cstdint>

#include "import/importTypes.h"

class entitySliceGroup;

enum cliCommand : uint16_t {
    CLI_CMD_END = 0,
    CLI_CMD_LAYER_LONG = 127,
    CLI_CMD_LAYER_SHORT = 128,
    CLI_CMD_POLYLINE_SHORT = 129,
    CLI_CMD_POLYLINE_LONG = 130,
    CLI_CMD_HATCHES_SHORT = 131,
    CLI_CMD_HATCHES_LONG = 132,
};

// 1 when the lower-cased text holds "$$headerstart" and "$$binary" or "$$ascii"; 25; 21 without text.
int sniffCLI(const char *text);
// Replaces the list's element by a new slice group holding the layers: 1;
// 19 cannot be opened; 21 cannot be read, or a record or text cut short, or
// a negative count; 11 out of memory; 16 a number that is not finite; 25 a
// comment without its end, or an unknown binary command; 27 a file beyond
// the size cap or a layer count beyond the data; 4107 both "$$ASCII" and
// "$$BINARY", or text geometry in a binary file; 26 stopped by the user
// (ctx.progress, which hears how far the reader has come). On any code but 1 the
// list holds nothing of the file.
int importCLI(const importContext &ctx, const wxString &path, importElementList &list);
// The same on a file held in memory: length bytes followed by at least 10
// zero bytes.
int importCLIData(const importContext &ctx, const uint8_t *data, size_t length, importElementList &list);
// A number as the format writes it ("." decimal point, optional exponent).
// *end receives the position behind it (text when none stands there).
double parseCLINumber(const char *text, const char **end);

// Writes the slices of group as binary CLI: 1, 9 without a group, 18, 20.
int exportCLI(const wxString &path, entitySliceGroup *group, projectData *project);
// Appends "," (for a non-empty text) and value with "." and six decimals
// whatever the locale; false when text is longer than 100 characters.
bool formatCLIUnits(wxString &text, double value);
