// Coordinate tables (CSV and XYZ): one row per point, bare coordinates or
// coordinates with an on/off column and the laser parameters from which the
// matching pens are found or made; and every marked point of a design
// written back with the same columns.
#pragma once

#include <wx/string.h>

#include <string>

#include "import/importTypes.h"

struct importRequest;

enum csvFormatIndex {
    CSV_XY_PARAMS = 0,
    CSV_XYZ_PARAMS = 1,
    CSV_XY_CLOUD = 2,
    CSV_XYZ_CLOUD = 3,
    CSV_XY_GEOMETRY = 4,
    CSV_XYZ_GEOMETRY = 5,
};

// Longest row read; the rest of a longer line is ignored.
constexpr size_t CSV_ROW_CHARS = 200;

// Reads path with the options of importOptions (the dialog sets them unless
// silent): 1; 9 the file cannot be opened; 11 out of memory; 16 a number
// that is not finite; 27 a parameter beyond its range or more points than
// one import may make; 26 stopped by the user (ctx.progress). Clears
// *centreResult: the coordinates are absolute. With request (the
// dispatcher's, for path) the file's bytes come from its buffer.
int importCSV(const importContext &ctx, const wxString &path, importElementList &list, bool xyz,
              importRequest *request = nullptr);

// The same on a file held in memory (length bytes).
int importCSVText(const importContext &ctx, const char *text, size_t length, importElementList &list);

// The running state of one import; parseCSVLines takes one row into it.
struct csvImportState;
// 1 the row was taken, 0 it was skipped, else the code that ends the import.
int parseCSVLines(csvImportState &state, importElementList &list, const char *row);

// Writes every marked point below the root group: 1, 9, 18, 20.
int exportCSV(const wxString &path, projectData *project);
// The rows of the group's children (one level deeper for groups) into out.
int writeCSVRows(std::string &out, int format, char separator, entityGroup *group, projectData *project, bool swap);
