// The editor's frame. The engine runs embedded in it and shows the table as
// the geometry of one element; the frame keeps the working copy of the
// table, converts between the two and runs the editor's commands.
#pragma once

#include <wx/frame.h>

#include <cstdint>

#include "drvx/drvx_corr.h"

class wxMenuBar;
class wxToolBar;

namespace tarvisk {

// Menu and tool ids of the editor; 5007, 5008 and 5014 are the engine's own.
enum {
    ID_ZOOM_IN = 1000,
    ID_ZOOM_OUT = 1001,
    ID_CENTRE = 1002,
    ID_INTERPOLATE_NEW = 1003,
    ID_CORRECT_SINGLE = 1004,
    ID_CORRECT_MULTI = 1005,
    ID_SWAP_XY = 1006,
    ID_RECALC_FOCAL = 1007,
    ID_SPATIAL = 1008,
    ID_TRY_CORRECTION = 1009,
    ID_RISING_SCALE = 1010,
    ID_SCANNED_GRID = 1011,
    ID_OPEN = 5000,
    ID_CALCULATE_NEW = 5002,
    ID_SAVE = 5003,
    ID_SAVE_AS = 5004,
    ID_QUIT = 5006,
    ID_UNDO = 5007,
    ID_REDO = 5008,
    ID_ABOUT = 5014
};

class MainWin : public wxFrame {
  public:
    // Starts the engine inside the frame; splash (may be null) is handed to
    // the engine, which closes it when it has started.
    explicit MainWin(wxWindow *splash);
    ~MainWin() override;

    void OnMenu(wxCommandEvent &event);
    void OnClose(wxCloseEvent &event);
    // Undo and Redo are offered only while the engine holds a step to take
    // back or to repeat.
    void OnUpdateUndoRedo(wxUpdateUIEvent &event);
    // The steps the engine holds for Undo (redo false) or Redo.
    int engineSteps(bool redo) const;

    // Shows table through the grid element; the engine's code of the call.
    int tableToGeometry(const corrTable65 &table);
    // Takes the grid element's geometry, with whatever transformation the
    // engine holds for it, into table and makes that the element's own
    // geometry. false, and table untouched, when the engine has none.
    bool geometryToTable(corrTable65 &table);
    void enableTool(int id, bool enable);

    // Refreshes, then writes the table as ".skc" to path; an error box on
    // failure. remember marks the table as saved.
    bool saveCorrectionFile(const wxString &path, bool remember = true);
    // Reads a measurement table and runs the multi-point correction.
    void loadMeasurementCsv(const wxString &path);

    // Asks before a changed table is dropped; true when it may go.
    bool mayDiscardTable();

    wxString measurementDir, measurementFile;
    wxString openDir, openFile;
    wxString currentCorrectionPath;
    wxString saveDir, saveFile;
    wxString tempCorrectionPath;
    wxString imageDir, imageFile;
    wxMenuBar *menuBar = nullptr;
    wxToolBar *toolBar = nullptr;
    uint32_t gridElementUid = 0;
    corrTable65 correctionTable;
    corrHead correctionHead;
    int engineStart = 0;  // skrv_init_if's code

  private:
    void buildMenus();
    void buildToolBar();
    void placeWindow();
    // The whole table in the view: the fit of the construction sees the
    // frame before its menu bar and toolbar take their room, and the working
    // area it fits is smaller than the table. Repeated at idle until the
    // shown window keeps its size.
    void OnStartIdle(wxIdleEvent &event);
    void fitGridToView();
    // The table and head as last opened, saved or started with.
    void rememberSavedTable();

    void openCorrectionFile();
    void calculateNew();
    void interpolateNew();
    void correctSinglePoint();
    void correctMultiplePoints();
    void swapXY();
    void recalcFocal();
    void applySpatial();
    void applyRisingScale();
    void applyScannedGrid();
    void tryCorrection();
    void saveAs();
    // "CmdAddUNDOStep" name, "CmdSelEnt" grid, "CmdSetScaleZ" 1.
    void undoStepWithFlatZ(const char *name);

    corrTable65 savedTable;
    corrHead savedHead;
    wxSize fittedSize;  // the client size of the last start-up fit
};

// The one main window, or null.
MainWin *mainWindow();

// The engine's result callback: follows the selection with the Centre tool.
void corrResultCallback(int event, int a, int uid, int b, int c, double value, void *p1, void *p2);

}  // namespace tarvisk
