// Plotter files (HPGL/PLT): the subset that drawing programs write, read into
// primary elements (one per pen when separated by colour), and the design
// written back with integer plotter units, whole or one file per slice.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <string>

#include "import/importTypes.h"

// Stored with an element's import source as it lies in memory (the double
// in the host's little-endian order).
struct hpglImportParams {
    double unit;  // millimetres per plotter unit
    uint8_t penDown;
    uint8_t customDot;
    uint8_t separateByColour;
    uint8_t reserved[5];
};
static_assert(sizeof(hpglImportParams) == 16, "HPGL parameter blob is 16 bytes");

// Points one import may make; a file beyond it is too large (27).
constexpr uint64_t HPGL_MAX_POINTS = IMPORT_MAX_POINTS;
// Tests set a smaller budget (0: HPGL_MAX_POINTS).
extern uint64_t hpglPointBudgetOverride;

// 1 when the lower-cased text holds "sp", "pu" and "pd"; 25 otherwise; 21 without text.
int sniffHPGL(const char *text);
// Reads the lower-cased text into the list's elements as a plotter reads it
// (device-control sequences passed over; label texts, LB, are not drawn
// and are counted in the warning of what was not imported). blob: stored parameters
// (re-import), else the dialog's or, silent, the defaults. 1; 11 out of
// memory; 16 a number that is not finite or a stored unit that is not
// positive; 21 no text, or the text ends where a number must follow; 27
// more points than HPGL_MAX_POINTS (nothing is kept).
int importHPGL(const importContext &ctx, const wxString &path, const char *text, importElementList &list,
               const hpglImportParams *blob);

// Writes the design below the project's root group (one file, or with
// hpglSlicesToFiles one per slice): 1, 16 for a unit that is not positive,
// 18, 20 (a failed file is not left behind).
int exportHPGL(const wxString &path, float unit, projectData *project);
// One file with the element and everything below it.
int writeHPGLFile(const wxString &path, float unit, entityBase *element, projectData *project);
// Every slice below element into "<path>_%06d.plt", numbered from *count on.
int writeHPGLSlices(const wxString &path, float unit, entityBase *element, projectData *project, int *count);
// Appends the HPGL text of element (and its children, its attached group) to out.
int writeHPGLElements(std::string &out, float unit, entityBase *element, projectData *project);
