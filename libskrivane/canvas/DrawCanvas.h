// The main 2-D view: the top view of the project plus everything that exists
// once in the editor. It carries out the canvas commands that other threads
// hand to the GUI thread through the command relay, keeps the project file
// dialogs, the data inputs, the geometry tool bar of hosts without a
// property panel and the depth rule of milling heads.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawCanvasBase.h"
#include "model/steadyClock.h"

class ExternalIOLib;
class commandRelay;
class entityLiveImage;
class motionNotebookPage;
struct ruvoMutex;
struct ruvoSignal;
struct ruvoThread;
class ruvoFloatCtrl;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGrid;
class wxGridEvent;
struct panelTerms;
class wxFocusEvent;
class wxScrolledWindow;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;
class drvxPenComboBox;
class drvxExternalIOLib;
class wxCommandEvent;
class wxControl;
class wxWindow;
class wxNotebook;

// Editor state shared by the canvas commands, the views and the tool bar.
extern bool pointDragMode;
extern bool millingTabMode;
extern drvxExternalIOLib *activeDrawPlugin;
extern bool createOnNextClick;
extern entityBase *pendingDrawElement;
extern wxString currentDrawTemplate;

// Canvas ids that only the user interface sends (tools and the menus of the
// view); the ids that hosts send are in commandRelay.h.
enum canvasToolId : int {
    TOOLBAR_CMD_CONTROL_MENU = 2024,
    TOOLBAR_CMD_DRAW = 2025,
    TOOLBAR_CMD_IMPORT_IMAGE = 2036,
    TOOLBAR_CMD_MILLING_TAB = 2045,
    CANVAS_MENU_DELETE_POINTS = 11001,
    CANVAS_MENU_INSERT_POINT_BEFORE = 11009,
    CANVAS_MENU_INSERT_POINT_AFTER = 11010,
    CANVAS_MENU_DELETE_LINES = 11011,
    CANVAS_MENU_EDIT_COORDINATES = 11013,
    CANVAS_MENU_IMPORT_DATA = 11017,
    CANVAS_MENU_INFORMATION = 11018,
    CANVAS_MENU_INFORMATION_CLOSED = 11019,
    CANVAS_MENU_LIVE_BACKGROUND = 11026,
    CANVAS_MENU_SLICE_CLEANER = 11028,
};

class DrawCanvas : public DrawCanvasBase {
  public:
    DrawCanvas(projectData *project, wxWindow *parent, DrawCanvasSwitcher *switcher, int viewType, engineInitData *init,
               bool loadDevicePlugins, wxWindow *panelParent);
    ~DrawCanvas() override;
    // Enables the user-login tool while user management is on.
    void createStatusBitmaps() override;

    // --- Commands -------------------------------------------------------
    // Executes the event's id (view, zoom, canvas commands, plug-in tools,
    // templates); true when handled. Commands with a result store it in the
    // mailbox (m_commandResult) before they return.
    bool processCommand(wxCommandEvent &event);
    // The canvas's menu handler: the point-grid and context-menu ids here,
    // every other id to processCommand.
    virtual void OnMenu(wxCommandEvent &event);
    // Posts a menu command with id to window (element tree: 11017, 11028).
    static void postCanvasCommand(wxWindow *window, int id);
    // Installs (or, with null, removes) the canvas's command handlers on the
    // relay.
    void installCommandHandlers(commandRelay &relay, bool install);

    // The result of the pending command (-1 while none was stored).
    int getCommandResult() const { return m_commandResult; }
    // Loads the process sub-projects named in the settings into their groups
    // (mask 1 initialisation, 2 process, 4 exit); 1, or the code of the
    // first load that failed.
    int loadProcessProjects(int mask);
    void invalidateElements(int all);
    void refreshPluginPanel();
    static void markTreeStale(entityBase *element);
    void addSliceCleaner(entityBase *sliceGroup);
    // The tool of a primary-element plug-in was chosen (event may be null).
    void askSliceGroupPlacement(drvxExternalIOLib *plugin, wxCommandEvent *event);
    // Removes pen index from every pen list and renumbers the elements' pens.
    static void deletePen(projectData *project, int index);
    // Closes the devices, deletes the marking engine and stops the camera.
    void closeProcessing();

    // Inserts or deletes points of an element for the given point-grid rows
    // (the context menu's point entries). False when nothing was done; 11
    // in *code when the points could not grow (the element keeps its
    // points).
    bool editPoints(int menuId, entityBase *element, const std::vector<int> &rows, int *code);
    // The rows selected in the point grid of the property panel, which the
    // point entries of the menu work on.
    void setPointGridRows(const std::vector<int> &rows) { m_pointGridRows = rows; }
    // Asks for the coordinates of the point last found under the pointer
    // and writes them back through the inverse of its element's matrix.
    void editPointCoordinates();

    // --- Data inputs and element requests -------------------------------
    // Hands text on the channel of inputType to every data input below
    // element: 1 when one answered 1, else the last one's code; 5 when
    // nothing took it, 24 for a null element. Only the GUI thread refreshes
    // elements: a call from another thread hands the refresh to it.
    static int setInputs(wxWindow *canvas, entityBase *element, uint8_t inputType, const wxString &text,
                         bool noUpdate);

    // --- Project files --------------------------------------------------
    // Menu loads: asks, shows the file dialog of the kind (menu ids 5000,
    // 1004, 1066, 1067, 1113) and loads; true when loaded.
    bool showLoadDialog(int menuId, wxString &payloadNameOut, wxString &hardwareNameOut, wxString &pathOut);
    // Loads path as the menu kind menuId; failures are shown; true when loaded.
    bool loadProject(wxString path, int menuId);
    // Saves the parts (1 settings, 2 pens, 4 elements) to path; the writer's
    // code. The project counts as unchanged only after a successful write.
    int saveProject(wxString path, int parts);
    void rememberProjectPath(const wxString &path);
    void setLayerName(int index, const wxString &name);
    bool getLayerName(int index, wxString &name);
    void deleteAllElements();
    void resetPrimaryPluginPanels();
    void updateLayerChoices();
    // The "Motion" page: a new axis set-up after devices or motion
    // controllers were (re)opened, and a reported axis position (any
    // thread). Nothing without the page.
    void updateMotionPage();
    void updateAxisPosition(double position, int controller, int axis);
    motionNotebookPage *getMotionPage() const { return m_motionPage; }
    // Ends a held jog and waits for the page's move, which runs in the
    // marking engine, before the engine goes; stopping, the engine is
    // stopped until the move is over.
    void finishMotionMove(bool stopping);
    // Whether the thickness rule applies to element (a milling head), and
    // which head.
    void getDepthHead(entityBase *element, bool &applies, uint32_t *headOut);
    void updateDepthRepeats(entityBase *element, bool refreshPanel);
    // Splits thickness (mm) into passes with the element's first pen of
    // head: sets thickness, repeat count and Z offset per repeat.
    void applyThickness(entityBase *element, int head, double thickness);

    // --- Geometry tool bar ----------------------------------------------
    // The geometry controls as one control on the main tool bar (hosts
    // without the "Geometry" page).
    void createPropertyToolbar();
    wxControl *getPropertyToolbarControl() const { return m_propertyToolbar; }
    // The geometry controls of either form; null where a form has none.
    struct geometryControls {
        wxButton *mirror[3] = {};
        wxButton *centre[3] = {};
        ruvoFloatCtrl *scale[3] = {};
        ruvoFloatCtrl *position[3] = {};
        ruvoFloatCtrl *bottomRight[3] = {};  // the page only
        ruvoFloatCtrl *size[3] = {};
        ruvoFloatCtrl *rotation[3] = {};
        wxCheckBox *keepAspect = nullptr;
    };
    const geometryControls &getGeometryControls() const { return m_geometry; }

    // --- Property panel ------------------------------------------------
    // The controls of the "Element" page that the panel reads and writes.
    struct elementControls {
        wxTextCtrl *type = nullptr, *name = nullptr;
        wxComboBox *head = nullptr, *alignment = nullptr, *layer = nullptr;
        wxStaticText *penLabel = nullptr;
        drvxPenComboBox *pen[5] = {};
        wxSpinCtrl *penRepeat[5] = {};
        wxButton *penEdit[5] = {};    // "Edit": the pen settings of the row's pen
        wxCheckBox *penUsed[5] = {};  // rows 2-5; [0] stays null
        wxCheckBox *process = nullptr, *contourFirst = nullptr, *trace = nullptr, *invisible = nullptr,
                   *loopMarker = nullptr, *fade = nullptr;
        wxSpinCtrl *count[3] = {};
        ruvoFloatCtrl *distance[3] = {};
        ruvoFloatCtrl *thickness = nullptr, *zOffset = nullptr;
        wxSpinCtrl *repeat = nullptr, *skipMarks = nullptr, *skipOffset = nullptr;
        wxTextCtrl *points = nullptr;
        ruvoFloatCtrl *length = nullptr, *time = nullptr, *extent[3] = {};
    };
    const elementControls &getElementControls() const { return m_element; }
    wxCheckBox *getLayerCheckBox(int layer) const { return layer >= 0 && layer < 10 ? m_layerShown[layer] : nullptr; }
    wxCheckBox *getAllLayersBox() const { return m_allLayers; }
    wxTextCtrl *getLayerNameField(int layer) const { return layer >= 0 && layer < 10 ? m_layerName[layer] : nullptr; }
    ruvoFloatCtrl *getCentreField(int axis) const { return axis >= 0 && axis < 3 ? m_centreField[axis] : nullptr; }
    // Whether the views draw elements of layer (its box on the "Layer" page).
    bool isLayerShown(int layer) const;

    // Enable states and values of the whole panel from the selection;
    // source is the control whose own event caused the refill (its list
    // and selection are left alone).
    void updatePropertyPanel(wxWindow *source);
    // Values of the geometry fields and the characteristics.
    void updateGeometryFields(bool force);
    // Values of the "Element" page from the single selected element.
    void fillElementPage();
    void updateCentreFields();
    // The one handler of every panel control.
    void OnPanelCommand(wxCommandEvent &event);
    // True when a and b differ once rounded to 4 decimal places.
    static bool valuesDiffer(double a, double b);
    void resetDrawTool();
    void leaveToolModes(bool keepDrawTool);
    // --- Marking data to storage ----------------------------------------
    // Re-opens the devices in mode 4 (write a file), 8 (store on the cards)
    // or 16 (store under a name) for one pass over root (or the selection
    // when the name dialog asks for it; pilotPen -1 for normal data) and
    // closes them. An empty text asks for the file (4) or name (16). 1, the
    // run's code, or 3 when cancelled or nothing could be opened.
    int sendMarkData(int mode, wxString text, entityBase *root, entityBase *selection, int pilotPen);
    // sendMarkData, then result event 30 with (result, mode).
    int sendMarkDataNotify(int mode, wxString text, entityBase *root, entityBase *selection, int pilotPen);
    // The project's pilot outline with the pilot pen; 11 when it cannot be built.
    int sendPilotData(int mode, wxString text);
    const wxString &getStorageDirectory() const { return m_storageDirectory; }
    const wxString &getStorageFileName() const { return m_storageFileName; }

    // --- Camera ---------------------------------------------------------
    // (Re)starts capture from the project's video plug-in; boxes go to parent.
    void startVideo(wxWindow *parent);
    // Stops capture: the thread ends and is joined, then the plug-in closes.
    void stopVideo();
    bool isCapturing() const { return m_videoLib != nullptr; }
    entityLiveImage *getLiveImage() const { return m_liveImage; }
    ExternalIOLib *getVideoLib() const { return m_videoLib; }
    // Held while the project's camera calibration is applied to a frame or
    // replaced; null before the first capture.
    ruvoMutex *getFrameMutex() const { return m_frameMutex; }
    void *getVideoInstance() const { return m_videoInstance; }
    // The capture thread paces its frames on a clock in milliseconds that
    // never goes back, and sleeps up to so many milliseconds between them (a
    // stop cuts a sleep short). Tests replace both to count the frame
    // interval on a clock of their own instead of measuring real time; empty
    // functions restore the steady clock and the thread's own sleep. Set
    // while the camera is off.
    using captureClock = millisecondClock;
    using captureSleep = std::function<void(int ms)>;
    void setCaptureClock(captureClock clock, captureSleep sleep);
    bool isInformationShown() const { return m_infoWindow != nullptr; }

  protected:
    std::vector<int> selectedPointRows() const override { return m_pointGridRows; }
    void showPointInGrid(uint32_t row, const drvx_point &point) override;
    void revealPointRow(uint32_t row) override;

  private:
    static int videoCaptureLoop(void *canvas);
    void endCapture();
    // Capture generation's source delivered no frame (its last answer
    // code): ends capture, unticks Start Video and tells the user why, once.
    // GUI thread.
    void endCaptureWithoutFrames(unsigned generation, int code);
    void closeVideoDevice();
    void buildGeometryPage(wxScrolledWindow *page);
    void buildElementPage(wxScrolledWindow *page);
    void buildLayerPage(wxScrolledWindow *page);
    void buildMotionPage(wxNotebook *book);
    void releaseMotionPage();
    // Routes the events of a panel control to the one handler.
    void connectPanelControl(wxWindow *control);
    void connectGeometryControls();
    void OnPanelKillFocus(wxFocusEvent &event);
    void OnPanelSpin(wxSpinEvent &event);
    void OnGridCellChanged(wxGridEvent &event);
    // The panel's edits; each returns true when it changed the project.
    bool applyGeometryEdit(wxWindow *control);
    bool applyElementEdit(wxWindow *control);
    bool applyLayerEdit(wxWindow *control);
    // Records the undo step of a panel edit.
    void panelUndoStep(const char *name, int id, const void *object);
    // Rebuilds what depends on the edited elements, repaints, reports 27.
    void commitPanelEdit(entityBase *single);
    void setSelectionFlags(bool set, uint32_t mask);
    void setSelectionHeadBits(bool set, uint8_t mask);
    void reportForSelection(int code, int (*value)(const entityBase *));
    void enableGeometryPage(const panelTerms &t);
    void enableElementPage(const panelTerms &t);

    // Ids the canvas itself carries out (the rest belong to the main window).
    bool isCanvasCommand(int id) const;
    // The first selected element that is neither additional geometry nor a
    // post-processing tool.
    entityBase *firstEditableSelected() const;
    // Runs one relayed command through processCommand.
    int runRelayed(int id, int &value, const wxString &text, entityBase *element, void *request);
    void storeResult(int result);
    int runLoadCommand(int id, const wxString &path);
    // The host's import command in the form its value names; the import's code.
    int runImportCommand(int form, const wxString &path);
    // The canvas menu's "Import data": a 3-D file chosen by the user.
    void importDataFromMenu();
    int runSaveCommand(int id, const wxString &path);
    int runEstimate();
    void markSlice(entityBase *element, int slice);
    void setMillingTabMode(bool on);
    bool runPluginTool(int id, entityBase *single, wxCommandEvent &event);
    void toolPrologue(drvxExternalIOLib *plugin);
    void showInformation(const wxString &text);
    bool toolState(int id, const wxCommandEvent &event) const;

    entityBase *m_commandElement = nullptr;
    int m_commandValue = 0;
    wxString m_commandText;
    void *m_commandRequest = nullptr;
    int m_commandResult = -1;
    wxWindow *m_infoWindow = nullptr;
    wxControl *m_propertyToolbar = nullptr;
    geometryControls m_geometry;
    elementControls m_element;
    ruvoFloatCtrl *m_centreField[3] = {};
    wxButton *m_centrePointButton = nullptr;
    wxStaticText *m_coordinatesLabel = nullptr;
    wxGrid *m_pointGrid = nullptr;
    wxCheckBox *m_allLayers = nullptr;
    wxCheckBox *m_layerShown[10] = {};
    wxTextCtrl *m_layerName[10] = {};
    wxScrolledWindow *m_geometryPage = nullptr;
    wxScrolledWindow *m_elementPage = nullptr;
    bool m_panelBusy = false;
    bool m_3dEnabled = false;
    std::vector<int> m_pointGridRows;
    wxWindow *m_layerPage = nullptr;
    // Read by device threads through their position reports.
    std::atomic<motionNotebookPage *> m_motionPage{nullptr};
    wxString m_payloadFileName, m_pensFileName, m_hardwareFileName;

    // Where the storage file dialog starts: the last path chosen there.
    wxString m_storageDirectory, m_storageFileName;

    // Capture: the plug-in and its instance belong to the GUI thread between
    // start and stop; the thread reads them only while it runs.
    ExternalIOLib *m_videoLib = nullptr;
    void *m_videoInstance = nullptr;
    ruvoThread *m_captureThread = nullptr;
    std::atomic<bool> m_captureRunning{false};
    std::atomic<bool> m_repaintQueued{false};
    ruvoSignal *m_captureWake = nullptr;
    ruvoMutex *m_frameMutex = nullptr;
    int m_frameIntervalMs = 40;
    unsigned m_captureGeneration = 0;  // counts the starts; GUI thread
    captureClock m_captureClock;
    captureSleep m_captureSleep;
    std::atomic<entityLiveImage *> m_liveImage{nullptr};
};

// What the name dialog of a named transfer returns.
struct storageNameChoice {
    wxString name;
    bool selectedOnly = false;
    bool fullDataToAllCards = false;
    bool resetAfterDownload = false;
};
// Asks for the storage name of a named transfer; false on Cancel. The
// named-data dialog unless replaced.
typedef bool (*askStorageNameFn)(DrawCanvas *canvas, projectData *project, entityBase *selection,
                                 storageNameChoice *choice);
extern askStorageNameFn askStorageName;

// "Freeze Video" is checked: the capture thread fetches nothing.
extern std::atomic<bool> videoFrozen;
// The main view shows a live camera image.
bool hasLiveCameraImage();
