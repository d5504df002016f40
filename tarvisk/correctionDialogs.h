// The correction dialogs that compute whole tables (calculate, interpolate
// from a measured grid, spatial stretch, rising scale, scanned grid). The
// editor's commands call each through one entry here, which starts out as
// the real dialog; a test may put a stand-in in its place. An empty entry
// tells the user the dialog is not there and counts as Cancel.
#pragma once

#include <functional>

#include "drvx/drvx_corr.h"

class wxImage;
class wxString;
class wxWindow;

namespace tarvisk {

// What the calculate dialog confirmed (lengths mm, angles degrees).
struct calculateChoice {
    bool pincushion = true;
    bool focal = true;
    double xAngle = 2, yAngle = 3;
    double zDistance = 200;
    double rotation = 0;
    double maximumZRange = 0;
};

// What the spatial dialog confirmed: drvx_corr_set_spatial's position and
// the two lengths whose ratio it applies.
struct spatialChoice {
    unsigned position = 0;
    double expectedLength = 0, measuredLength = 0;
};

struct correctionDialogs {
    // Full mode (focalOnly false) or focal-only mode; true on OK.
    std::function<bool(wxWindow *parent, corrHead &head, bool focalOnly, calculateChoice &out)> calculate;
    // true on OK with a new table in out.
    std::function<bool(wxWindow *parent, corrHead &head, corrTable65 &out)> interpolate;
    std::function<bool(wxWindow *parent, spatialChoice &out)> spatial;
    // The head's field size in mm in; the scale factor out.
    std::function<bool(wxWindow *parent, double fieldSizeMm, double &factor)> risingScale;
    // The grey picture and its path; true on OK, when it has written table.
    std::function<bool(wxWindow *parent, const wxImage &grey, const wxString &path, corrTable65 &table, corrHead &head)>
        scannedGrid;
};

// The entries of this run, first filled by standardDialogs().
correctionDialogs &dialogEntries();
// Every entry running its dialog.
correctionDialogs standardDialogs();

// The error box of a result code, as the engine shows it.
void showCodeError(int code, wxWindow *parent);

}  // namespace tarvisk
