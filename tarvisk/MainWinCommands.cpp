// The editor's commands: every menu item and tool of the main window. Each
// command that changes the table first takes the grid element back into
// the working copy, so that Undo, Redo and the engine's own edits are never
// undone by the next command.
#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DlgCorrSingle.h"
#include "DlgTryCorrection.h"
#include "MainWin.h"
#include "corrGrid.h"
#include "correctionDialogs.h"
#include "editorFiles.h"
#include "model/resource_bundle.h"
#include "pointCorrection.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "skrivane.h"

namespace tarvisk {

namespace {

const char *const kCorrectionWildcard =
    "Skrivane HD correction file|*.skc;*.SKC|CTI(R) correction file|*.xml;*.XML|EzCAD3 correction "
    "file|*.cor;*.COR|Han's(R) 2D correction file|*.crt;*.CRT|LMC correction file|*.scor;*.SCOR|Raylase(R) "
    "correction file|*.gcd;*.GCD|Rofin(R) correction file|*.fcr;*.FCR|Scanlab(R) 16 bit correction "
    "file|*.ctb;*.CTB|Scanlab(R) 20 bit correction file|*.ct5;*.CT5|SCAPS(R) correction file|*.ucf;*.UCF|Sunny(R) "
    "25 point correction file|*.txt;*.TXT";
const char *const kImageWildcard =
    "All files|*|Raster "
    "Images|*.bmp;*.BMP;*.gif;*.GIF;*.ico;*.ICO;*.iff;*.IFF;*.ilbm;*.ILBM;*.jpg;*.JPG;*.jpeg;*.JPEG;*.pcx;*.PCX;*.png;"
    "*.PNG;*.pnm;*.PNM;*.tga;*.TGA;*.tif;*.TIF;*.tiff;*.TIFF;*.xpm;*.XPM";
const char *const kOverwriteQuestion =
    "This overwrites your current correction table. Are you sure you want to continue?";

bool ask(wxWindow *parent, const char *text) {
    return ruvoMessageBox(nullptr, true, translate(text), translate("Question"), wxYES_NO | wxICON_QUESTION,
                          parent) == wxYES;
}

void errorBox(wxWindow *parent, const wxString &text) {
    ruvoMessageBox(nullptr, true, text, translate("Error"), wxOK | wxICON_ERROR, parent);
}

void warningBox(wxWindow *parent, const wxString &text) {
    ruvoMessageBox(nullptr, true, text, translate("Warning"), wxOK | wxICON_WARNING, parent);
}

// An entry that no dialog has filled yet: the user learns why nothing
// happens, and the command ends as after Cancel.
template <class F>
bool entryMissing(wxWindow *parent, const F &entry) {
    if (entry) return false;
    ruvoMessageBox(nullptr, true, translate("This dialog is not available yet."), translate("Information"),
                   wxOK | wxICON_INFORMATION, parent);
    return true;
}

// Remembers the folder and file name of a confirmed choice.
void remember(const wxString &path, wxString &dir, wxString &file, const wxString &defaultExt = wxString()) {
    ruvo_path_split(path, dir, file, defaultExt);
}

int runCommands(std::initializer_list<std::pair<const char *, long long>> commands) {
    // skrv_exec_cmds takes its pairs as C varargs; at most the few the
    // editor sends at once.
    std::vector<std::pair<const char *, long long>> c(commands);
    c.resize(4, {nullptr, 0});
    int count = 0;
    return skrv_exec_cmds(&count, c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second,
                          c[3].first, c[3].second, NULL);
}

}  // namespace

void MainWin::OnMenu(wxCommandEvent &event) {
    const int id = event.GetId();
    switch (id) {
        case ID_ZOOM_IN:
            runCommands({{"CmdZoomIn", 0}});
            return;
        case ID_ZOOM_OUT:
            runCommands({{"CmdZoomOut", 0}});
            return;
        case ID_CENTRE:
            skrv_exec_ui_cmd(2107);
            skrv_exec_ui_cmd(2110);
            return;
        case ID_INTERPOLATE_NEW:
            interpolateNew();
            return;
        case ID_CORRECT_SINGLE:
            correctSinglePoint();
            return;
        case ID_CORRECT_MULTI:
            correctMultiplePoints();
            return;
        case ID_SWAP_XY:
            swapXY();
            return;
        case ID_RECALC_FOCAL:
            recalcFocal();
            return;
        case ID_SPATIAL:
            applySpatial();
            return;
        case ID_TRY_CORRECTION:
            tryCorrection();
            return;
        case ID_RISING_SCALE:
            applyRisingScale();
            return;
        case ID_SCANNED_GRID:
            applyScannedGrid();
            return;
        case ID_OPEN:
            openCorrectionFile();
            return;
        case ID_CALCULATE_NEW:
            calculateNew();
            return;
        case ID_SAVE:
            if (!currentCorrectionPath.empty())
                saveCorrectionFile(currentCorrectionPath);
            else
                saveAs();
            return;
        case ID_SAVE_AS:
            saveAs();
            return;
        case ID_QUIT:
            if (mayDiscardTable()) Destroy();
            return;
        case ID_UNDO:
        case ID_REDO:
            // A shortcut reaches here even when the menu shows the item off:
            // with no step there is nothing to hand on.
            if (engineSteps(id == ID_REDO) <= 0) return;
            break;
        default:
            break;
    }
    // Only the editor's own menu and tools reach the engine: a menu event
    // that rose from the engine's window was the engine's already.
    const wxObject *source = event.GetEventObject();
    const auto *fromMenu = dynamic_cast<const wxMenu *>(source);
    const bool ours = source == menuBar || source == toolBar || (fromMenu && fromMenu->GetMenuBar() == menuBar);
    if (!ours) {
        event.Skip();
        return;
    }
    skrv_exec_ui_menu_fct(id);
}

bool MainWin::saveCorrectionFile(const wxString &path, bool rememberTable) {
    geometryToTable(correctionTable);
    corrHead head = correctionHead;
    const int rc = drvx_corr_save_skc(&correctionTable, path.utf8_str(), &head);
    if (rc != RUVO_OK) {
        errorBox(this, translate("Could not save correction file ") + path);
        return false;
    }
    if (rememberTable) rememberSavedTable();
    return true;
}

void MainWin::saveAs() {
    const wxString path = ruvoFileDialog(this, translate("Save correction file"), saveDir, saveFile,
                                         "Skrivane correction table|*.skc;*.SKC|Other|*.*",
                                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return;
    remember(path, saveDir, saveFile, ".skc");
    // A name typed without an extension is saved as a table file.
    currentCorrectionPath = path;
    if (wxFileName(path).GetExt().empty()) currentCorrectionPath = path + ".skc";
    saveCorrectionFile(currentCorrectionPath);
}

void MainWin::openCorrectionFile() {
    const wxString path =
        ruvoFileDialog(this, translate("Load correction file"), openDir, openFile, kCorrectionWildcard, wxFD_OPEN);
    if (path.empty()) return;
    remember(path, openDir, openFile);
    // The load goes to a table of its own: a failed one leaves the shown
    // table, the working copy and the undo history as they were.
    auto loaded = std::make_unique<corrTable65>();
    const int rc = drvx_corr_load_corr65(loaded.get(), path.utf8_str(), CORR_FORMAT_AUTO);
    if (rc != RUVO_OK) {
        errorBox(this, wxString::Format("%s %s\n%s", translate("Could not load correction file"), path,
                                        translate(correctionLoadFailure(path, rc))));
        return;
    }
    unsigned warnings = 0;
    drvx_corr_get_load_warnings(&warnings);
    corrHead loadedHead{};
    drvx_corr_get_corr_head(&loadedHead);
    correctionTable = *loaded;
    runCommands({{"CmdRestartUNDO", 1}});
    runCommands({{"CmdSelEnt", gridElementUid}, {"CmdResetEntMtx", 0}, {"CmdZoomWA", 0}});
    tableToGeometry(correctionTable);
    if (loadedHead.fieldSize != 0 && loadedHead.version == 1)
        correctionHead = loadedHead;
    else
        correctionHead.fieldSize = 100000;
    rememberSavedTable();
    if (warnings & CORR_LOAD_WARN_Z_DROPPED)
        warningBox(this, translate(drvx_corr_load_warning_text(CORR_LOAD_WARN_Z_DROPPED)));
}

void MainWin::calculateNew() {
    if (!ask(this, kOverwriteQuestion)) return;
    auto &entry = dialogEntries().calculate;
    if (entryMissing(this, entry)) return;
    calculateChoice choice;
    if (!entry(this, correctionHead, false, choice)) return;
    geometryToTable(correctionTable);
    runCommands({{"CmdRestartUNDO", 1}, {"CmdSelEnt", gridElementUid}, {"CmdResetEntMtx", 0}});
    const double fieldMm = correctionHead.fieldSize / 1000.0;
    if (choice.pincushion) {
        drvx_corr_set_base(&correctionTable, choice.xAngle, choice.yAngle, choice.zDistance);
        if (correctionHead.flags & CORR_HEAD_SWAP_XY) {
            swapTableXY(correctionTable);
        }
        if (choice.focal) drvx_corr_set_focal(&correctionTable, choice.zDistance, fieldMm, choice.maximumZRange);
    } else if (choice.focal) {
        drvx_corr_set_focal(&correctionTable, choice.zDistance, fieldMm, choice.maximumZRange);
    } else {
        drvx_corr_set_neutral(&correctionTable);
    }
    tableToGeometry(correctionTable);
    if (choice.pincushion && choice.rotation != 0) {
        const long long thousandths = std::llround(choice.rotation * 1000.0);
        int count = 0;
        skrv_exec_cmds(&count, "CmdSelEnt", int(gridElementUid), "CmdSetRotZ", int(thousandths), "CmdSetApply", 0,
                       "CmdRedraw", 0, NULL);
        geometryToTable(correctionTable);
    }
}

void MainWin::interpolateNew() {
    if (!ask(this, kOverwriteQuestion)) return;
    auto &entry = dialogEntries().interpolate;
    if (entryMissing(this, entry)) return;
    auto table = std::make_unique<corrTable65>();
    *table = correctionTable;
    if (!entry(this, correctionHead, *table)) return;
    tableToGeometry(*table);
    correctionTable = *table;
}

void MainWin::correctSinglePoint() {
    DlgCorrSingle dialog(this, &correctionHead);
    if (dialog.ShowModal() != wxID_OK) return;
    runCommands({{"CmdAddUNDOStep", reinterpret_cast<long long>("Correct Single Point")}});
    double nominal[3], measured[3];
    dialog.getNominal(nominal);
    dialog.getMeasured(measured);
    geometryToTable(correctionTable);
    const pointDialogMemory &m = singlePointMemory();
    drvx_corr_adjust_single(&correctionTable, nominal, measured, m.influenceScale, influenceMode(m.influenceChoice));
    tableToGeometry(correctionTable);
}

void MainWin::correctMultiplePoints() {
    const wxString path = ruvoFileDialog(this, translate("Load measurement table"), measurementDir, measurementFile,
                                         "CSV|*.csv;*.CSV;*.txt;*.TXT|All files|*", wxFD_OPEN);
    if (path.empty()) return;
    runCommands({{"CmdAddUNDOStep", reinterpret_cast<long long>("Correct Multiple Points")}});
    remember(path, measurementDir, measurementFile);
    loadMeasurementCsv(path);
}

void MainWin::loadMeasurementCsv(const wxString &path) {
    std::vector<drvx_point> points;
    geometryToTable(correctionTable);
    const int rc = readMeasurementTable(path, points);
    if (rc == RUVO_ERROR_OPEN_FILE) {
        errorBox(this, translate("Could not find file!"));
        return;
    }
    if (rc != RUVO_OK) {
        errorBox(this, translate("The table data could not be read, please check the used file format!"));
        return;
    }
    DlgCorrMulti dialog(this, points, &correctionHead);
    if (dialog.ShowModal() != wxID_OK) return;
    const pointDialogMemory &m = multiPointMemory();
    for (size_t k = 0; 2 * k + 1 < points.size(); ++k) {
        const double nominal[2] = {points[2 * k].x, points[2 * k].y};
        const double actual[2] = {points[2 * k + 1].x, points[2 * k + 1].y};
        if (drvx_corr_adjust_single(&correctionTable, nominal, actual, m.influenceScale,
                                    influenceMode(m.influenceChoice)) != RUVO_OK)
            break;
    }
    tableToGeometry(correctionTable);
}

void MainWin::swapXY() {
    geometryToTable(correctionTable);
    swapTableXY(correctionTable);
    correctionHead.flags ^= CORR_HEAD_SWAP_XY;
    tableToGeometry(correctionTable);
}

void MainWin::undoStepWithFlatZ(const char *name) {
    runCommands({{"CmdAddUNDOStep", reinterpret_cast<long long>(name)},
                 {"CmdSelEnt", gridElementUid},
                 {"CmdSetScaleZ", 1000000}});
}

void MainWin::recalcFocal() {
    if (!ask(this, "This overwrites your current focal correction but keeps the pincushion data intact. Are you sure "
                   "you want to continue?"))
        return;
    auto &entry = dialogEntries().calculate;
    if (entryMissing(this, entry)) return;
    calculateChoice choice;
    if (!entry(this, correctionHead, true, choice)) return;
    undoStepWithFlatZ("Recalc Focal Correction");
    geometryToTable(correctionTable);
    drvx_corr_set_focal(&correctionTable, choice.zDistance, correctionHead.fieldSize / 1000.0, choice.maximumZRange);
    tableToGeometry(correctionTable);
}

void MainWin::applySpatial() {
    auto &entry = dialogEntries().spatial;
    if (entryMissing(this, entry)) return;
    spatialChoice choice;
    if (!entry(this, choice)) return;
    undoStepWithFlatZ("Apply Spatial Correction");
    geometryToTable(correctionTable);
    if (choice.expectedLength != choice.measuredLength && choice.measuredLength != 0)
        drvx_corr_set_spatial(&correctionTable, choice.position, choice.expectedLength / choice.measuredLength);
    tableToGeometry(correctionTable);
}

void MainWin::applyRisingScale() {
    auto &entry = dialogEntries().risingScale;
    if (entryMissing(this, entry)) return;
    double factor = 1;
    if (!entry(this, correctionHead.fieldSize / 1000.0, factor)) return;
    undoStepWithFlatZ("Apply rising scale");
    geometryToTable(correctionTable);
    drvx_corr_set_scale(&correctionTable, factor);
    tableToGeometry(correctionTable);
}

void MainWin::applyScannedGrid() {
    const wxString path =
        ruvoFileDialog(this, translate("Import raster image"), imageDir, imageFile, kImageWildcard, wxFD_OPEN);
    if (path.empty()) return;
    wxBusyCursor busy;
    remember(path, imageDir, imageFile);
    wxImage grey;
    {
        wxImage colour;
        if (!colour.LoadFile(path, wxBITMAP_TYPE_ANY) || !colour.IsOk()) {
            errorBox(this, translate("Image could not be loaded/recognised!"));
            return;
        }
        grey = colour.ConvertToGreyscale();
    }
    if (grey.GetWidth() < 800 || grey.GetHeight() < 800)
        warningBox(this, translate("The resolution of the image is very low, so the results of the grid detection "
                                   "can be undefined\r\n") +
                             path);
    auto &entry = dialogEntries().scannedGrid;
    if (entryMissing(this, entry)) return;
    geometryToTable(correctionTable);
    if (entry(this, grey, path, correctionTable, correctionHead)) tableToGeometry(correctionTable);
}

void MainWin::tryCorrection() {
    saveCorrectionFile(tempCorrectionPath, false);
    DlgTryCorrection dialog(this, &tempCorrectionPath);
    dialog.ShowModal();
}

}  // namespace tarvisk
