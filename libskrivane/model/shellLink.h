// What the rooms below the shell ask of the main window and its view
// switcher: refresh, zoom and switch the views, the selection, the state of
// the commands, undo steps, the project file's name and state, the status
// bar, and the parent of their dialogs. Those rooms cannot include the
// shell, so the shell registers one link when the engine is loaded and
// clears it when it is unloaded. While none is registered a link that does
// nothing answers (null, false, empty): canvases made without a main window
// call it safely, as does a dialog opened after the exit.
//
// The switcher's calls act on the one view switcher the shell holds; they
// do nothing (and answer null) while it does not exist.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <map>

class DrawCanvas;
class DrawCanvasBase;
class DrawCanvasEdit;
class DrawCanvasSwitcher;
class EntityPanel;
class entityBase;
class wxBitmap;
class wxMenuItem;
class wxNotebook;
class wxStatusBar;
class wxToolBar;
class wxWindow;
struct engineInitData;
struct projectData;

class shellLink {
  public:
    virtual ~shellLink();

    // The view switcher and its views.
    virtual bool hasViewSwitcher() const;
    // The switcher itself, for the views it owns (never dereferenced below the shell).
    virtual DrawCanvasSwitcher *viewSwitcher() const;
    // The switcher as a window: the target of posted commands, a parent.
    virtual wxWindow *switcherWindow() const;
    virtual DrawCanvas *drawCanvas() const;
    virtual DrawCanvasBase *activeCanvas() const;
    virtual DrawCanvasEdit *edit() const;
    // The view shown (VIEW_TOP without a switcher).
    virtual int viewType() const;
    virtual void switchToView(int type);
    virtual void cycle3DRenderMode();
    virtual void refreshViews(bool all, bool update);
    virtual void repaintViews();
    virtual void refresh3DAndProjectorViews();
    virtual void zoomToWorkingAreas();
    virtual void zoomToEditingArea();
    virtual void zoomToSelection();
    virtual void zoomBy(float factor);
    virtual int invalidate3DView();
    virtual void selectElement(entityBase *element, bool syncTree, bool quiet);
    virtual void clearSelection();
    virtual void resetSelectionUI();
    // The user's right to edit the geometry (true without a switcher).
    virtual bool mayEditGeometry() const;
    // A factory link's state (channel 0 MQTT, 1 smart interface, 2 HERMES)
    // on the main canvas's link field of the status bar.
    virtual void setCommunicationState(int state, int channel);
    // Field 2 of the status bar; from any thread.
    virtual void setProcessStatus(const wxString &text);
    virtual void updateVisionMenu(bool enable);
    virtual void applyUserPrivileges(projectData *project);
    virtual bool isMarkDialogOpen() const;
    virtual void importRasterImage();
    // Where the import dialogs start; null without a switcher.
    virtual wxString *lastImportFolder();
    virtual wxString *lastImportName();
    // DrawCanvasSwitcher::openDevices; null (and *result untouched) without a switcher.
    virtual wxWindow *openDevices(int mode, const wxString &writeDataPath, int headMask, bool showProgress,
                                  unsigned *result);

    // Commands.
    // Queues the menu command id to the switcher (any thread).
    virtual void postCommand(int id);
    // Enables or disables the command on the menu bar and the edit toolbar.
    virtual void enableCommand(int id, bool enable);
    // The element plug-in tools of the main toolbar.
    virtual void enablePluginTools(bool mayEdit, bool haveSelection);
    // The answer for a command whose function is not built yet.
    virtual void commandNotAvailable(int id);
    // Menu-item id -> element template name; null before the templates are read.
    virtual const std::map<int, wxString> *templateTable() const;
    // Posts the stored hardware preset's command to the switcher.
    virtual void selectStoredPreset();
    // The "Start Video" check item; null when hidden or not built.
    virtual wxMenuItem *startVideoItem() const;

    // The thread of the engine's event loop: a caller in it may touch
    // windows and elements; post hands work over to it (false when no loop
    // takes it).
    virtual bool isEngineEventThread() const;
    virtual bool postToEngineThread(std::function<void()> fn);
    // The event loop that carries the engine runs (own thread or wxWidgets
    // host), or a host-window start is up.
    virtual bool isEngineActive() const;

    // Marking runs in worker threads, joined before the marking engine goes.
    virtual bool isMarkingRunActive() const;
    // False when no thread could be made (or nothing runs them).
    virtual bool startMarkingRunThread(std::function<void()> fn);
    virtual void endMarkingRuns();
    // Closes the devices and deletes the marking engine when one exists.
    virtual void closeMarkingEngine();

    // Records an undo step before a change (see the shell's undo steps).
    virtual void addUndoStep(const wxString &name, bool clearRedo, int id, const void *pointer);
    // The step of a change that may fail or be stopped, kept with the redo
    // steps until it is settled (a change that did not happen leaves undo
    // and redo as they were); settle takes what add answered.
    virtual size_t addPendingUndoStep(const wxString &name);
    virtual void settlePendingUndoStep(size_t count, bool happened);

    // The project file: changed since the last load or save, saved, worth
    // asking about before it is replaced; its folder and name.
    virtual void markProjectChanged();
    virtual void markProjectSaved();
    virtual bool projectHasUnsavedChanges(const projectData *project) const;
    virtual wxString projectFileName() const;
    virtual wxString projectDirectory() const;
    virtual void setProjectFile(const wxString &directory, const wxString &fileName);
    // Tells the user that the project at path could not be loaded (code).
    virtual void showProjectLoadError(const wxString &path, int code, wxWindow *parent);

    // The main window and its parts; each null when not built.
    // The main frame: the parent of dialogs and error boxes.
    virtual wxWindow *mainWindow() const;
    virtual wxStatusBar *statusBar() const;
    virtual wxToolBar *mainToolbar() const;
    // A host's toolbar in place of the main toolbar ("InitCustomTool").
    virtual void *customTool() const;
    // The element property pages.
    virtual wxNotebook *propertyNotebook() const;
    // The element tree.
    virtual EntityPanel *elementTree() const;
    // Field 1 of the status bar (see the shell's setStatusText).
    virtual void setStatusText(const wxString &text, bool temporary);
    // The dialogs of the rooms above the canvas that canvas tools open: the
    // pen settings (toggled: closes the open one, else opens one for pen and
    // head, -1 the current ones) and the user login, modally.
    virtual void togglePenSettingsDialog(wxWindow *parent, projectData *project, engineInitData *init, int pen,
                                         int head);
    virtual void showLoginDialog(wxWindow *parent);
    // "icons/<name>.png" beside the engine, else the built-in XPM picture
    // (an empty bitmap without either).
    virtual wxBitmap loadIcon(const char *name, const char *const *fallbackXpm) const;
};

// The registered link, or the one that does nothing.
shellLink &shellServices();
// Registers link (null clears).
void setShellLink(shellLink *link);
