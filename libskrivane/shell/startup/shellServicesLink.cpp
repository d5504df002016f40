// The main window and the view switcher as the rooms below the shell reach
// them, one link per role (model/shellViews.h, shellCommands.h,
// shellEngineThread.h, shellMarkingRuns.h, shellUndoSteps.h,
// shellProjectFile.h, shellMainWindow.h). One object implements them all and
// registers each at load time, like the other engine links, so that a
// canvas or dialog made at any time finds them; each call asks for the
// switcher or window anew, since they come and go with the user interface.
#include <wx/bitmap.h>

#include "canvas/DrawCanvas.h"
#include "markui/pens/DlgPenSettings.h"
#include "model/resource_bundle.h"
#include "model/shellCommands.h"
#include "model/shellEngineThread.h"
#include "model/shellMainWindow.h"
#include "model/shellMarkingRuns.h"
#include "model/shellProjectFile.h"
#include "model/shellUndoSteps.h"
#include "model/shellViews.h"
#include "settings/admin/DlgLoginUser.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/mainMenu.h"
#include "shell/window/recentProjects.h"
#include "shell/window/toolbars.h"
#include "shell/window/undoSteps.h"

namespace {

// Calls take one of two paths: through switcherPtr, with a neutral answer or no action while it is
// null, or straight to a free function or global of the shell. Many methods share their name with
// the function they forward to. The leading :: is what reaches that function; without it the name
// would resolve to the method itself and recurse.
class shellServicesLink final : public viewsLink,
                                public commandsLink,
                                public engineThreadLink,
                                public markingRunsLink,
                                public undoStepsLink,
                                public projectFileLink,
                                public mainWindowLink {
  public:
    // Each setter takes a different base class, so the same object is registered under seven
    // interface pointers. A new role needs its base class, a line here and the matching line in
    // the destructor.
    shellServicesLink() {
        setViewsLink(this);
        setCommandsLink(this);
        setEngineThreadLink(this);
        setMarkingRunsLink(this);
        setUndoStepsLink(this);
        setProjectFileLink(this);
        setMainWindowLink(this);
    }
    // Withdraws the roles in the reverse order of their registration, so that no setter is left
    // with a pointer to the destroyed object.
    ~shellServicesLink() override {
        setMainWindowLink(nullptr);
        setProjectFileLink(nullptr);
        setUndoStepsLink(nullptr);
        setMarkingRunsLink(nullptr);
        setEngineThreadLink(nullptr);
        setCommandsLink(nullptr);
        setViewsLink(nullptr);
    }

    // The views.
    bool hasViewSwitcher() const override { return switcherPtr != nullptr; }
    DrawCanvasSwitcher *viewSwitcher() const override { return switcherPtr; }
    wxWindow *switcherWindow() const override { return switcherPtr; }
    // Null has two possible causes here: no switcher, or a switcher that has no drawing canvas.
    // Callers have to test the result itself; hasViewSwitcher() being true is not enough.
    DrawCanvas *drawCanvas() const override { return switcherPtr ? switcherPtr->getDrawCanvas() : nullptr; }
    DrawCanvasBase *activeCanvas() const override { return switcherPtr ? switcherPtr->getActiveCanvas() : nullptr; }
    DrawCanvasEdit *edit() const override { return switcherPtr ? switcherPtr->getEdit() : nullptr; }
    // Without a switcher the answer is the interface's own default. The qualified name calls the
    // base version directly; a plain viewType() would come back to this override.
    int viewType() const override { return switcherPtr ? switcherPtr->getViewType() : viewsLink::viewType(); }
    // A request made while no switcher exists is dropped, not kept for later: a switcher built
    // afterwards does not learn of it.
    void switchToView(int type) override {
        if (switcherPtr) switcherPtr->switchToView(type);
    }
    void cycle3DRenderMode() override {
        if (switcherPtr) switcherPtr->cycle3DRenderMode();
    }
    void refreshViews(bool all, bool update) override {
        if (switcherPtr) switcherPtr->refreshViews(all, update);
    }
    void repaintViews() override {
        if (switcherPtr) switcherPtr->repaintViews();
    }
    void refresh3DAndProjectorViews() override { ::refresh3DAndProjectorViews(); }
    void zoomToWorkingAreas() override {
        if (switcherPtr) switcherPtr->zoomToWorkingAreas();
    }
    void zoomToEditingArea() override {
        if (switcherPtr) switcherPtr->zoomToEditingArea();
    }
    void zoomToSelection() override {
        if (switcherPtr) switcherPtr->zoomToSelection();
    }
    void zoomBy(float factor) override {
        if (switcherPtr) switcherPtr->zoomBy(factor);
    }
    int invalidate3DView() override { return switcherPtr ? switcherPtr->invalidate3DView() : 0; }
    void selectElement(entityBase *element, bool syncTree, bool quiet) override {
        if (switcherPtr) switcherPtr->selectElement(element, syncTree, quiet);
    }
    void clearSelection() override {
        if (switcherPtr) switcherPtr->clearSelection();
    }
    void resetSelectionUI() override {
        if (switcherPtr) switcherPtr->resetSelectionUI();
    }
    // Reads a field of the switcher, not a method. Without a switcher the answer is true, so code
    // running without a user interface is not held back by a permission that only the switcher
    // keeps.
    bool mayEditGeometry() const override { return switcherPtr ? switcherPtr->mayEditGeometry : true; }

    // The commands.
    void postCommand(int id) override { postMenuCommand(switcherPtr, id); }
    void enableCommand(int id, bool enable) override { ::enableCommand(id, enable); }
    void enablePluginTools(bool mayEdit, bool haveSelection) override { ::enablePluginTools(mayEdit, haveSelection); }
    // Hands out the shell's own table, not a copy, so later changes to it show through the
    // pointer.
    const std::map<int, wxString> *templateTable() const override { return ::templateTable; }
    void selectStoredPreset() override { ::selectStoredPreset(); }
    wxMenuItem *startVideoItem() const override { return ::startVideoItem; }
    void updateVisionMenu(bool enable) override {
        if (switcherPtr) switcherPtr->updateVisionMenu(enable);
    }
    void applyUserPrivileges(projectData *project) override {
        if (switcherPtr) switcherPtr->applyUserPrivileges(project);
    }
    void importRasterImage() override {
        if (switcherPtr) switcherPtr->importRasterImage();
    }

    // The engine's event thread.
    bool isEngineEventThread() const override { return ::isEngineEventThread(); }
    // The function object is moved on, so what it captured is not copied again. A false result
    // means that fn will not run, and the caller must not wait for it.
    bool postToEngineThread(std::function<void()> fn) override { return ::postToEngineThread(std::move(fn)); }
    bool isEngineActive() const override { return ::isEngineActive(); }

    // The marking engine and its runs.
    wxWindow *openDevices(int mode, const wxString &writeDataPath, int headMask, bool showProgress,
                          unsigned *result) override {
        // Without a switcher nothing is opened and *result is left as the caller set it, so it
        // should hold a defined value before the call.
        return switcherPtr ? switcherPtr->openDevices(mode, writeDataPath, headMask, showProgress, result) : nullptr;
    }
    bool isMarkDialogOpen() const override { return switcherPtr && switcherPtr->isMarkDialogOpen(); }
    bool isMarkingRunActive() const override { return ::isMarkingRunActive(); }
    // Unlike openDevices, the run functions from here on do not depend on the switcher and also
    // work when no view exists.
    bool startMarkingRunThread(std::function<void()> fn) override { return ::startMarkingRunThread(std::move(fn)); }
    void endMarkingRuns() override { ::endMarkingRuns(); }
    void closeMarkingEngine() override { ::closeMarkingEngine(); }

    // The undo steps.
    void addUndoStep(const wxString &name, bool clearRedo, int id, const void *pointer) override {
        // The undo functions work on the switcher they are given, so without one no step is
        // recorded.
        if (switcherPtr) ::addUndoStep(switcherPtr, name, clearRedo, id, pointer);
    }
    size_t addPendingUndoStep(const wxString &name) override {
        // 0 stands for no switcher. Passing that 0 on to settlePendingUndoStep does nothing as
        // long as there is still no switcher.
        return switcherPtr ? ::addPendingUndoStep(switcherPtr, name) : 0;
    }
    void settlePendingUndoStep(size_t count, bool happened) override {
        if (switcherPtr) ::settlePendingUndoStep(switcherPtr, count, happened);
    }

    // The project file.
    void markProjectChanged() override { projectSavedFlag = false; }
    void markProjectSaved() override { ::markProjectSaved(); }
    bool projectHasUnsavedChanges(const projectData *project) const override {
        return ::projectHasUnsavedChanges(project);
    }
    wxString projectFileName() const override { return getProjectFileName(); }
    wxString projectDirectory() const override { return getProjectDirectory(); }
    // The directory comes first, then the file name. Both are wxString, so the compiler does not
    // notice swapped arguments. The start-up passes two empty strings to forget an earlier
    // project.
    void setProjectFile(const wxString &directory, const wxString &fileName) override {
        ::setProjectFile(directory, fileName);
    }
    void showProjectLoadError(const wxString &path, int code, wxWindow *parent) override {
        ::showProjectLoadError(path, code, parent);
    }

    // The main window's parts.
    wxWindow *mainWindow() const override { return mainWindowPtr; }
    wxStatusBar *statusBar() const override { return shellLayout.statusBar; }
    wxToolBar *mainToolbar() const override { return shellLayout.mainToolbar; }
    void *customTool() const override { return shellLayout.customTool; }
    wxNotebook *propertyNotebook() const override { return shellLayout.notebook; }
    EntityPanel *elementTree() const override { return shellLayout.entityPanel; }
    void setStatusText(const wxString &text, bool temporary) override { ::setStatusText(text, temporary); }
    void setProcessStatus(const wxString &text) override {
        if (switcherPtr) switcherPtr->setProcessStatus(text);
    }
    void setCommunicationState(int state, int channel) override {
        // Going through drawCanvas() covers both a missing switcher and a switcher without a
        // canvas; in either case the state is dropped.
        if (DrawCanvas *canvas = drawCanvas()) canvas->setCommunicationState(state, channel);
    }
    // Points at the switcher's own string, so the caller can write a new folder through it. The
    // pointer must not be kept, since it dies with the switcher; ask again for each use. The same
    // holds for lastImportName().
    wxString *lastImportFolder() override { return switcherPtr ? &switcherPtr->lastImportFolder() : nullptr; }
    wxString *lastImportName() override { return switcherPtr ? &switcherPtr->lastImportName() : nullptr; }
    void togglePenSettingsDialog(wxWindow *parent, projectData *project, engineInitData *init, int pen,
                                 int head) override {
        ::togglePenSettingsDialog(parent, project, init, pen, head);
    }
    // Blocks until the user closes the dialog. Its return code is not passed on, so a caller
    // cannot tell from this call whether a login took place.
    void showLoginDialog(wxWindow *parent) override {
        DlgLoginUser dialog(parent, translate("User Login"));
        dialog.ShowModal();
    }
    wxBitmap loadIcon(const char *name, const char *const *fallbackXpm) const override {
        return ::loadIcon(name, fallbackXpm);
    }
};

// Constructing this object is what registers the links; no other code here names it. It is built
// during static initialisation, whose order across source files is not fixed, so its constructor
// must not rely on other files' dynamically initialised globals.
shellServicesLink registerShellServicesLink;

}  // namespace
