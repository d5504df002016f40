// Point corrections without windows: millimetres to galvo units, the
// measurement table read from a text file, and the values the two point
// dialogs remember for the run.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <vector>

#include "drvx/drvx_corr.h"

namespace tarvisk {

// Galvo units of a position in mm, for a working area of sizeMm whose
// top-left corner lies at (posX, posY): x runs right, y up, both from
// -32767.5 to +32767.5 across the area.
double galvoX(double x, double posX, double sizeMm);
double galvoY(double y, double posY, double sizeMm);

// The adjustment mode of drvx_corr_adjust_single for an influence choice
// (0 horizontal, 1 vertical, anything else circular).
unsigned influenceMode(int choice);

// What each point dialog offers again when it opens next in this run.
struct pointDialogMemory {
    double nominalX = 0, nominalY = 0;
    double measuredX = 0, measuredY = 0;
    double areaX = -50, areaY = 50;
    double influenceScale = 1.42;
    int influenceChoice = 2;
};
pointDialogMemory &singlePointMemory();
pointDialogMemory &multiPointMemory();

// The first four numbers of one measurement line (nominal X, Y, actual X, Y):
// each starts at a digit, "-" or "." and is read with a dot as decimal
// separator; the next one is sought behind the first ",", ";" or tab after
// the start of the last. false when the line holds fewer.
bool parseMeasurementLine(const char *line, double out[4]);

// A measurement table can hold far more lines than a 65 x 65 table could
// use; pairs beyond this are not read.
constexpr size_t MEASUREMENT_PAIRS_MAX = 65536;

// Reads the table at path: pairs of points (nominal, then actual; mm, z 0)
// appended to pairs. 1; 19 when the file cannot be opened; 25 when no line
// held four numbers.
int readMeasurementTable(const wxString &path, std::vector<drvx_point> &pairs);

}  // namespace tarvisk
