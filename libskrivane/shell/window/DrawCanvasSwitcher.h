// The view switcher: the panel on the drawing side of the main user
// interface. It owns the views of the project (main 2-D view, the side views,
// the 3-D view and the four-way split), the projector window and the edit
// commands, and it receives every application command: menus, toolbars,
// hosts' user-interface commands and the named-command layer.
#pragma once

#include <wx/panel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class DrawCanvas;
class DrawCanvas3D;
class DrawCanvasBase;
class DrawCanvasEdit;
class Bugreport;
class DlgMaintenanceInfo;
class ExternalIOLib;
class ProjectionWin;
class drvxExternalIOLib;
class entityBase;
class entityGroup;
struct engineInitData;
struct machineSettings;
struct projectData;
struct ruvoMutex;
struct ruvoSignal;

typedef void (*switcherBusyCallback)(void *data, int busy);

class DrawCanvasSwitcher : public wxPanel {
  public:
    DrawCanvasSwitcher(projectData *project, wxWindow *parent, engineInitData *init, bool loadDevicePlugins,
                       bool isPluginHost, wxWindow *panelParent);
    ~DrawCanvasSwitcher() override;

    // Views.
    DrawCanvas *getDrawCanvas() const { return drawCanvas; }
    int getViewType() const { return viewType; }
    DrawCanvasBase *getActiveCanvas() const;
    DrawCanvasBase *getRightView() const;
    DrawCanvasBase *getFrontView() const;
    DrawCanvas3D *get3DView() const { return view3D; }
    void switchToView(int type);
    DrawCanvasBase *ensureSideView(int type);
    void ensure3DView();
    // Exit: no view paints the project while it is torn down; the maintenance
    // dialog and check end.
    void detachViews();

    // Fan-out to the views.
    void refreshViews(bool all, bool update);
    void repaintViews();
    // Runs act on every view on screen: the four of the split view, else the current one.
    void forShownViews(const std::function<void(DrawCanvasBase *)> &act);
    void zoomToWorkingAreas();
    void zoomToEditingArea();
    void zoomToSelection();
    void zoomBy(float factor);
    int invalidate3DView();
    void cycle3DRenderMode();

    // Projector window, created while "Use preview-projector" is set.
    void updateProjectorWindow();
    ProjectionWin *getProjectorWindow() const { return projectorWindow; }

    // Command plumbing.
    void OnMenu(wxCommandEvent &event);
    void OnCanvasCommand(wxCommandEvent &event);
    void resetCommandResult() { commandResult = -1; }
    void setCommandResult(int result);
    ruvoSignal *getCommandSignal() const { return commandSignal; }
    int getCommandResult() const { return commandResult; }
    // GUI thread only: keeps the event loop turning until a result is stored.
    int waitForCommandResult();
    // Field 2 of the status bar; from any thread.
    void setProcessStatus(const wxString &text);
    // Puts the selection into group below parent in the GUI thread and waits.
    int groupIntoRequest(entityBase *parent, entityGroup *group);
    // The edit commands on the element tree (GUI thread).
    DrawCanvasEdit *getEdit() const { return edit; }

    // Privileges and the Vision menu.
    void applyUserPrivileges(projectData *project);
    void updateVisionMenu(bool enable);
    void refreshPermissions();

    // Selection (GUI thread). selectElement also tells the property panel
    // and a host (result event 10) when the element differs from the last.
    void selectElement(entityBase *element, bool syncTree, bool quiet);
    void setSelection(entityBase *element, bool syncTree, bool quiet);
    // Empties the selection group; its elements stay in the project.
    void clearSelection();
    // After a selected element was deleted.
    void resetSelectionUI();

    // 1, or 33 when a maintenance stop limit is reached (1 at once with bit
    // 0x20 of "InitShowUI2").
    int checkMaintenance(machineSettings *machine, bool forceShow);
    DlgMaintenanceInfo *getMaintenanceDialog() const { return maintenanceDialog; }
    // The bug report that menu command 1083 writes.
    Bugreport *getBugreport() const { return bugreport; }

    // Project files (GUI thread). 9 when a file dialog was cancelled, else
    // the save result.
    int saveProjectAs(int id);
    void afterProjectLoaded(const wxString &path, int id);
    // The project protocol (CSV); the file dialog's answer.
    int saveProjectProtocol();
    // Command 1082: a raster image into the project.
    void importRasterImage();
    // Binds a device plug-in to a slot (2, 3 motion, other values below 10
    // video, 10 + h scanner card, 200 + h laser, 400 + h Z-shifter, 600 + n
    // process controller) and lets the user configure it unless noDialog;
    // the plug-in's answer to deleting its query instance (0 when none could
    // be made).
    int configureDevicePlugin(wxWindow *parent, ExternalIOLib *library, int slot, bool noDialog, projectData *project,
                              const char *interfaceText, int index);
    // "CmdCardConfig": 1 when head's card was configured and opened again, else 9.
    int configureHeadCard(int head);
    // Custom program 1-5 (ids 1108-1112) in its own folder: 1 when started,
    // 24 when the menu bar holds no item with that id.
    int runCustomProgram(int id);
    bool mayQuit = true;
    bool mayControlMotion = true;
    bool mayManageUsers = true;
    bool mayEditGeometry = true;

    // Small setters and getters.
    void setPilotMode(int mode) { pilotMode = mode; }
    void setPilotLoops(int loops) { pilotLoops = loops < 1 ? 1 : loops; }
    int getPilotMode() const { return pilotMode; }
    int getPilotLoops() const { return pilotLoops; }
    void clearMarkingDone() { markingDone = false; }
    bool isMarkingDone() const { return markingDone; }
    void setCorrectionFilePath(const wxString &path) { correctionFilePath = path; }
    const wxString &getCorrectionFilePath() const { return correctionFilePath; }
    // Where the import dialogs start: the folder and name of the last import.
    wxString &lastImportFolder() { return importFolder; }
    wxString &lastImportName() { return importName; }
    void setBusyCallback(switcherBusyCallback cb, void *data) {
        busyCallback = cb;
        busyCallbackData = data;
    }
    bool isMarkDialogOpen() const { return openMarkDialog != nullptr; }
    wxWindow *getMarkDialog() const { return openMarkDialog; }
    bool isUndoEnabled() const { return undoEnabled; }
    void setUndoEnabledFlag(bool on) { undoEnabled = on; }
    // Undo state (undoSteps.h): set while an undo or redo reloads the
    // project or a step is written, so that a step recorded meanwhile
    // writes nothing (a flag, not a lock); the snapshot written last.
    bool undoBusy = false;
    wxString lastSnapshotPath;
    bool isPluginHostMode() const { return isPluginHost; }
    engineInitData *getEngine() const { return engine; }
    projectData *getProject() const { return project; }
    // Saves under the current name (or asks for one); 1 when saved.
    int saveCurrentProject();

    // Marking control. GUI thread unless said otherwise.
    // Creates the marking engine and opens its devices (nothing when one
    // exists) in mode (0 marking; 4, 8, 16 the storage modes, which name
    // writeDataPath to the cards); *result 1, 3 (not opened, the engine
    // showed why) or 11. In a storage mode the progress dialog is returned
    // open (the caller's).
    wxWindow *openDevices(int mode, const wxString &writeDataPath, int headMask, bool showProgress, unsigned *result);
    // Opens the devices for a command and stores the result as its result.
    int openDevicesWithProgress();
    // One run of the project (or the selection, or a pilot outline); 1, 3,
    // 11, 16 (the user declined an unready project), 29 (interlock).
    int startMarking(bool autoStart, bool silent, bool selectedOnly, int pilotMode, int pilotLoops);
    // Runs without window in a worker thread; 1, 3 (no devices), 12 (a
    // silent pilot already runs).
    int startSilentPilot(int pilotMode, int pilotLoops);
    int startSilentMark();
    // Any thread.
    void stopMarking();
    void haltMarking(bool on);
    // Any thread: 0 running, 1 finished, 255 no marking engine or the devices
    // could not be opened.
    int isMarkingFinished();
    // Any thread. A run a host asks for (mark once, silently, silently
    // without dialog) reads as running from the ask until its menu command
    // has started it or told the host why it did not start; the returned
    // token keeps it so while it lives.
    static std::shared_ptr<void> askRun();
    // Any thread: runs the mark command in the engine's thread as its menu
    // item does, keeping the token of its ask until the command returns.
    void postMarkCommand(int commandId, std::shared_ptr<void> asked);
    // Stops and joins every run on the marking engine (before it goes).
    void endMarkingRuns();
    // Ends the runs, closes the devices and deletes the marking engine.
    void closeMarkingEngineNow();
    // The guard of the mark commands: false (12 stored) while one runs.
    bool beginMarkCommand();
    static void endMarkCommand();

  private:
    void OnSize(wxSizeEvent &event);
    void layoutSplitViews();
    void hideViews();
    bool newProject();  // false when the user kept the project
    bool runProjectCommand(int id);
    // Project and machine settings (5022, 1061, 1079); false for other ids.
    bool runSettingsCommand(int id);
    void loadWithDialog(int id);
    void loadRecentProject(int index);
    void loadPreset(int index);
    void saveSettingsFile(int id);
    void loadDefaultConfiguration();
    void setTitleForFile(const wxString &fileName);
    bool showNonePage();
    void showKindPages(entityBase *single);
    void removePageOf(wxWindow *page);
    void deselectLastPlugin(entityBase *element, uint32_t projectFlags);
    void switchToViewCommand(int id);
    bool ensureDevicesForRun(bool withEvent, int *result);
    int prepareProjectRun();
    int runMarkDialog(bool autoStart, bool silent, bool selectedOnly, int pilotMode, int pilotLoops);
    int loadInputSelectedProject();
    bool runMarkingCommand(int id);
    // Simulation, counters and mark loops (processingCommands.cpp).
    bool runProcessingCommand(int id);
    void simulateProject();
    int stepInputCounters(int id);
    // The stand-alone data menu commands: their transfer's result.
    int sendStandAloneData(int id);
    // Bug report, projector, firmware tool, custom programs (toolCommands.cpp).
    bool runToolCommand(int id);
    // 1 when the firmware tool was started; 3 without a card it serves, 19
    // when it is not installed (both said to the user), 9 when it could not
    // be started.
    int startFirmwareTool();
    // The laser toggle dialog, modally; 3 when the devices cannot be opened.
    int toggleLaser();
    // The edit rows of the menu; false for other ids.
    bool runEditCommand(int id);
    // Align and centre, imports, exports and the Vision menu; false for
    // other ids.
    bool runAlignCommand(int id);
    bool runImportCommand(int id);
    void importChosenFile(const wxString &title, const char *wildcard, bool exclude2D, bool exclude3D, bool rasterOnly,
                          entityGroup *target);
    bool runExportCommand(int id);
    bool runVisionCommand(int id);
    void dropCameraCalibration();
    void loadFiducialFile();
    void saveFiducialFile();

    wxWindow *parentWindow;
    ruvoMutex *markStateMutex = nullptr;
    wxWindow *openMarkDialog = nullptr;
    DrawCanvasEdit *edit = nullptr;
    DrawCanvasBase *currentView = nullptr;
    DrawCanvasBase *rightView = nullptr;
    DrawCanvasBase *frontView = nullptr;
    DrawCanvas3D *view3D = nullptr;
    bool undoEnabled = true;
    int pilotLoops = 1;
    int pilotMode = 2;
    DrawCanvas *drawCanvas = nullptr;
    int viewType = 1;
    projectData *project;
    wxString hwFileName, payloadFileName;
    bool isPluginHost;
    ProjectionWin *projectorWindow = nullptr;
    engineInitData *engine;
    ruvoMutex *markDialogMutex = nullptr;
    bool markingDone = false;
    wxString correctionFilePath;
    switcherBusyCallback busyCallback = nullptr;
    void *busyCallbackData = nullptr;
    entityBase *lastSelectedElement = nullptr;
    drvxExternalIOLib *lastSelectedLibrary = nullptr;
    wxWindow *lastPropertyPanel = nullptr;
    wxString protocolFolder, protocolFileName;
    wxString importFolder, importName;
    wxString exportFolder, exportName;
    wxString fiducialFolder, fiducialName;
    DlgMaintenanceInfo *maintenanceDialog = nullptr;
    Bugreport *bugreport = nullptr;
    wxString pendingStatusText;
    entityBase *groupParent = nullptr;
    entityGroup *groupTarget = nullptr;
    std::atomic<int> groupResult{0};
    ruvoSignal *commandSignal = nullptr;
    std::atomic<int> commandResult{-1};

    wxDECLARE_EVENT_TABLE();
};

// The one switcher, null before the user interface is built and after exit.
extern DrawCanvasSwitcher *switcherPtr;

// A marking run is going on (a worker run or the engine's own run).
bool isMarkingRunActive();
// Runs fn in a worker thread that counts as a marking run: it is joined
// before the marking engine is deleted. False when no thread could be made.
bool startMarkingRunThread(std::function<void()> fn);
// Stops the marking engine's runs and joins their threads (before the
// engine is deleted); any thread but a run's own.
void endMarkingRuns();
// Ends the runs, closes the devices and deletes the marking engine when one
// exists (exit, a new or loaded project, a start-up without devices).
void closeMarkingEngine();

// Queues a wxEVT_MENU command with id to the window (any thread).
void postMenuCommand(wxWindow *window, int id);
// Enables or disables the command on the main menu bar and the edit toolbar;
// ids they do not hold are ignored. A command whose right the user lacks
// (commandRights.h) is always disabled.
void enableCommand(int id, bool enable);
// Undo snapshots on or off (on the global switcher).
void setUndoEnabled(bool enabled);
// Refreshes the 3-D view in the 3-D or split view and the projector window.
void refresh3DAndProjectorViews();
