/*
 * Runs each correction dialog modally and copies what was confirmed into plain output values,
 * which stay untouched on Cancel. The sources differ: calculate and rising scale read the dialog
 * object, interpolate and spatial read state kept outside it, and the scanned grid dialog gets the
 * caller's table directly. The entries are filled on first use and handed out by reference, so a
 * replaced entry stays in force for later calls.
 */
#include "correctionDialogs.h"

#include <wx/image.h>

#include "DlgCorrGrid.h"
#include "DlgCorrParams.h"
#include "DlgCorrSpatial.h"
#include "DlgGridCorrect.h"
#include "DlgScaleParams.h"
#include "hostkit/errorCodeText.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"

namespace tarvisk {

namespace {

bool runCalculate(wxWindow *parent, corrHead &head, bool focalOnly, calculateChoice &out) {
    // The mode number runs opposite to focalOnly: 0 for focal only, 1 for the full dialog.
    DlgCorrParams dialog(parent, focalOnly ? 0 : 1, &head);
    if (dialog.ShowModal() != wxID_OK) return false;
    out.pincushion = dialog.pincushionDistortion;
    out.focal = dialog.focalCorrection;
    out.xAngle = dialog.xAngle;
    out.yAngle = dialog.yAngle;
    out.zDistance = dialog.zDistance;
    out.rotation = dialog.rotation;
    out.maximumZRange = dialog.maximumZRange;
    return true;
}

bool runInterpolate(wxWindow *parent, corrHead &head, corrTable65 &out) {
    DlgCorrGrid dialog(parent, &head);
    if (dialog.ShowModal() != wxID_OK) return false;
    // OK without a table (the interpolation failed) changes nothing.
    auto &result = measuredGrid().gridResultTable;
    if (!result) return false;
    out = *result;
    // Emptied once copied, so a later OK whose interpolation gave no table cannot hand this one
    // out again.
    result.reset();
    return true;
}

bool runSpatial(wxWindow *parent, spatialChoice &out) {
    DlgCorrSpatial dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    const spatialValues &v = spatialState();
    out.position = v.position;
    out.expectedLength = v.expectedLength;
    out.measuredLength = v.measuredLength;
    return true;
}

bool runRisingScale(wxWindow *parent, double fieldSizeMm, double &factor) {
    DlgScaleParams dialog(parent, fieldSizeMm);
    if (dialog.ShowModal() != wxID_OK) return false;
    factor = dialog.scaleFactor;
    return true;
}

bool runScannedGrid(wxWindow *parent, const wxImage &grey, const wxString &path, corrTable65 &table, corrHead &head) {
    DlgGridCorrect dialog(parent, grey, path, &table, &head);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

void showCodeError(int code, wxWindow *parent) {
    // A successful code shows nothing, so a result can be passed on without testing it first.
    if (code == RUVO_OK) return;
    ruvoMessageBox(nullptr, true, errorCodeText(code, wxEmptyString), translate("Error"), wxOK | wxICON_ERROR, parent);
}

correctionDialogs standardDialogs() {
    correctionDialogs d;
    d.calculate = runCalculate;
    d.interpolate = runInterpolate;
    d.spatial = runSpatial;
    d.risingScale = runRisingScale;
    d.scannedGrid = runScannedGrid;
    return d;
}

correctionDialogs &dialogEntries() {
    static correctionDialogs entries = standardDialogs();
    return entries;
}

}  // namespace tarvisk
