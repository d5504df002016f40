/*
 * Creates the panel that holds the project's views and puts one of them, or four quarters of a
 * split, on screen. The top view is made with the panel; the side views and the 3-D view are made
 * when first needed and then kept hidden between uses. What is shown is held in the pair
 * currentView and viewType: in the split view currentView is null, and resizing, refreshing and
 * zooming branch on that. Command results cross threads through atomic values and commandSignal,
 * while the free functions reach the panel through switcherPtr.
 */
#include "shell/window/DrawCanvasSwitcher.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/thread.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "canvas/edit/DrawCanvasEdit.h"
#include "canvas/ProjectionWin.h"
#include "marking/ExternalIOLib.h"
#include "model/commandRelay.h"
#include "model/debug_log.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/linkedFileWatch.h"
#include "model/projectData.h"
#include "ruvo_thread.h"
#include "settings/admin/Bugreport.h"
#include "settings/admin/DlgMaintenanceInfo.h"
#include "model/engine_init_data.h"
#include "shell/commands/commandRights.h"
#include "shell/commands/maintenanceCheck.h"
#include "shell/interface/keyValueElements.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "model/shellIds.h"

// Set late in the constructor and cleared in the destructor, so code that uses it must expect null
// at both ends of the panel's life.
DrawCanvasSwitcher *switcherPtr = nullptr;

// wxID_ANY sends every menu id that reaches the panel to OnMenu, so clicked commands and those
// queued by postMenuCommand take the same path.
wxBEGIN_EVENT_TABLE(DrawCanvasSwitcher, wxPanel) EVT_MENU(wxID_ANY, DrawCanvasSwitcher::OnMenu)
    EVT_SIZE(DrawCanvasSwitcher::OnSize) wxEND_EVENT_TABLE()

        DrawCanvasSwitcher::DrawCanvasSwitcher(projectData *p, wxWindow *parent, engineInitData *init,
                                               bool withDevicePlugins, bool pluginHost, wxWindow *panelParent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      parentWindow(parent),
      project(p),
      isPluginHost(pluginHost),
      engine(init) {
    // The locks and the signal come first because edit and the views below are handed this panel
    // while it is still being built.
    markStateMutex = ruvo_thread_mutex_create();
    markDialogMutex = ruvo_thread_mutex_create();
    commandSignal = ruvo_thread_signal_create();
    edit = new DrawCanvasEdit(project, engine, this);
    drawCanvas = new DrawCanvas(project, this, this, VIEW_TOP, engine, withDevicePlugins, panelParent);
    // The element requests of hosts run with the main canvas's commands.
    installElementDataCommands(canvasCommandRelay());
    // The device plug-ins must be filed before the default settings or a
    // project are loaded: their probes and every later opening look them up.
    // No parent: a plug-in that fails to load must not hide the main window.
    loadDevicePlugins(withDevicePlugins, nullptr);
    SetBackgroundColour(*wxBLACK);
    currentView = drawCanvas;
    viewType = VIEW_TOP;
    // Until here the free functions find no switcher, so an undo switch or a 3-D refresh requested
    // while the plug-ins load does nothing.
    switcherPtr = this;
    bugreport = new Bugreport(engine);
    connectBugreport(bugreport);
    connectLinkedFileWatcher();
    // The maintenance dialog is made here, in the GUI thread: the check that
    // feeds it also runs in the marking threads.
    maintenanceDialog = new DlgMaintenanceInfo(wxGetTopLevelParent(parent), project, engine);
    // Connected only once the dialog exists, and before the first check on the next line, which
    // does not force the dialog to show.
    connectMaintenanceCheck(true);
    checkMaintenance(&project->machine, false);
}

DrawCanvasSwitcher::~DrawCanvasSwitcher() {
    // If another switcher has taken over the global pointer, its maintenance and bug report
    // connections must stay as they are.
    if (switcherPtr == this) {
        switcherPtr = nullptr;
        connectMaintenanceCheck(false);
        connectBugreport(nullptr);
    }
    delete bugreport;
    bugreport = nullptr;
    // The linked-file watcher lives as long as the switcher that shows its re-imports.
    releaseFileWatcher();
    if (openMarkDialog) {
        // The mark command that opened it deletes it once its modal loop
        // has returned.
        if (auto *dialog = dynamic_cast<wxDialog *>(openMarkDialog); dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
        else
            openMarkDialog->Destroy();
        openMarkDialog = nullptr;
    }
    // Null when detachViews has already run; deleting a null pointer does nothing.
    delete maintenanceDialog;
    maintenanceDialog = nullptr;
    if (projectorWindow) {
        projectorWindow->Destroy();
        projectorWindow = nullptr;
    }
    // The views are child windows; wxWidgets destroys them with the panel.
    delete edit;
    edit = nullptr;
    ruvo_thread_signal_release(commandSignal);
    ruvo_thread_mutex_release(markDialogMutex);
    ruvo_thread_mutex_release(markStateMutex);
}

// Takes the project away from each view made so far but leaves the view objects alive, since they
// still belong to the panel until it is destroyed.
void DrawCanvasSwitcher::detachViews() {
    for (DrawCanvasBase *view :
         {static_cast<DrawCanvasBase *>(drawCanvas), rightView, frontView, static_cast<DrawCanvasBase *>(view3D)})
        if (view) view->setProject(nullptr);
    // The maintenance dialog goes now: its end stores its place through the
    // project and the start record, which the exit releases before the
    // switcher itself is deleted at idle time.
    connectMaintenanceCheck(false);
    // The check is disconnected before its dialog goes, and the pointer is cleared because the
    // destructor deletes it again.
    delete maintenanceDialog;
    maintenanceDialog = nullptr;
}

DrawCanvasBase *DrawCanvasSwitcher::getRightView() const { return rightView; }
DrawCanvasBase *DrawCanvasSwitcher::getFrontView() const { return frontView; }

// The split view has no current view, so the type of the view the mouse used last decides. With
// VIEW_FRONT stored there the front view is returned; a view not yet made, or another type, gives
// the top view.
DrawCanvasBase *DrawCanvasSwitcher::getActiveCanvas() const {
    if (currentView) return currentView;
    switch (DrawCanvasBase::getLastMouseViewType()) {
        case VIEW_RIGHT:
            if (rightView) return rightView;
            break;
        case VIEW_FRONT:
            if (frontView) return frontView;
            break;
        case VIEW_3D:
            if (view3D) return view3D;
            break;
        default:
            break;
    }
    return drawCanvas;
}

// Working through the address of the member lets one body create either side view. Types other
// than right and front give null. A new view starts hidden and currentView is left alone, so the
// caller decides whether it is shown.
DrawCanvasBase *DrawCanvasSwitcher::ensureSideView(int type) {
    DrawCanvasBase **slot = type == VIEW_RIGHT ? &rightView : type == VIEW_FRONT ? &frontView : nullptr;
    if (!slot) return nullptr;
    if (!*slot) {
        *slot = new DrawCanvasBase(project, this, this, type, engine, wxTAB_TRAVERSAL | wxNO_BORDER, false,
                                   shellLayout.editToolbar, shellLayout.innerSplitter);
        (*slot)->Hide();
        (*slot)->createStatusBitmaps();
    }
    return *slot;
}

// Unlike ensureSideView this also makes the view current.
void DrawCanvasSwitcher::ensure3DView() {
    if (!view3D) {
        view3D = new DrawCanvas3D(project, this, this, VIEW_3D, engine, 0, wxTAB_TRAVERSAL | wxNO_BORDER, 0,
                                  shellLayout.editToolbar, shellLayout.innerSplitter);
        // The return must leave currentView and viewType alone: they already describe the top view
        // chosen while the 3-D view was being constructed.
        if (!view3D->isGLActive()) {
            view3D->Destroy();
            view3D = nullptr;
            return;
        }
        view3D->Hide();
        view3D->createStatusBitmaps();
    }
    currentView = view3D;
    viewType = VIEW_3D;
}

void DrawCanvasSwitcher::hideViews() {
    for (DrawCanvasBase *view :
         {static_cast<DrawCanvasBase *>(drawCanvas), rightView, frontView, static_cast<DrawCanvasBase *>(view3D)})
        if (view) view->Hide();
}

void DrawCanvasSwitcher::switchToView(int type) {
    writeLog(1, "switchToView %d", type);
    // The side views and the split view are refused while 3-D is not enabled; the top view and the
    // 3-D view always get past this test.
    if (type != VIEW_TOP && type != VIEW_3D && !is3DEnabled(project, engine)) return;
    // The views of the split view were fitted into their quarters: one
    // shown alone again is fitted into the whole area.
    const bool leavingSplit = viewType == VIEW_SPLIT && type != VIEW_SPLIT;
    // Hiding comes before the cases so that a top view shown by a failing 3-D view's own switch is
    // not hidden again.
    hideViews();
    switch (type) {
        case VIEW_TOP:
            currentView = drawCanvas;
            break;
        case VIEW_RIGHT:
        case VIEW_FRONT:
            currentView = ensureSideView(type);
            break;
        case VIEW_3D:
            ensureSideView(VIEW_RIGHT);
            ensureSideView(VIEW_FRONT);
            ensure3DView();
            // Without OpenGL the view has already switched to the top view.
            if (!view3D) return;
            break;
        case VIEW_SPLIT:
            // Null marks the split view and also skips the block for a single view further down.
            currentView = nullptr;
            ensureSideView(VIEW_RIGHT);
            ensureSideView(VIEW_FRONT);
            if (!view3D) {
                // The split view shows the 3-D quadrant whatever OpenGL says.
                view3D = new DrawCanvas3D(project, this, this, VIEW_3D, engine, 0, wxTAB_TRAVERSAL | wxNO_BORDER, 0,
                                          shellLayout.editToolbar, shellLayout.innerSplitter);
                // Without OpenGL the view has already switched to the top view.
                if (!view3D->isGLActive()) {
                    view3D->Destroy();
                    view3D = nullptr;
                    return;
                }
                view3D->createStatusBitmaps();
            }
            // Stored only after all four views exist, so the OpenGL return above keeps the type
            // set by the nested switch. It also means the loop below needs no null test.
            viewType = VIEW_SPLIT;
            for (DrawCanvasBase *view : {static_cast<DrawCanvasBase *>(drawCanvas), rightView, frontView,
                                         static_cast<DrawCanvasBase *>(view3D)})
                view->Show();
            layoutSplitViews();
            break;
        default:
            break;
    }
    if (currentView) {
        viewType = type;
        // OnSize resizes only what is on screen, so a view that was hidden or sat in a quarter may
        // have an outdated size.
        currentView->SetSize(0, 0, GetClientSize().x, GetClientSize().y);
        currentView->Show();
    }
    // Going from the top view to 3-D and back keeps the zoom; going from the split view to the top
    // view fits it again.
    if (type == VIEW_RIGHT || type == VIEW_FRONT || type == VIEW_SPLIT || leavingSplit) zoomToWorkingAreas();
    repaintViews();
    drawCanvas->updatePropertyPanel(nullptr);
    drawCanvas->resetDrawTool();
    if (type == VIEW_3D || type == VIEW_SPLIT) {
        if (view3D) view3D->refreshView(false);
    } else {
        refreshViews(false, false);
    }
}

// Halves the client area in whole pixels and leaves a one-pixel gap where the panel's black
// background shows as a dividing line. For 801 x 601 each quarter is 400 x 300, the right column
// starts at x = 401 and the lower row at y = 301.
void DrawCanvasSwitcher::layoutSplitViews() {
    const wxSize size = GetClientSize();
    const int w2 = size.x / 2, h2 = size.y / 2;
    drawCanvas->SetSize(w2, h2);  // top left keeps its place
    if (rightView) rightView->SetSize(w2 + 1, 0, w2, h2);
    if (frontView) frontView->SetSize(0, h2 + 1, w2, h2);
    if (view3D) view3D->SetSize(w2 + 1, h2 + 1, w2, h2);
}

void DrawCanvasSwitcher::OnSize(wxSizeEvent &) {
    if (viewType == VIEW_SPLIT) {
        layoutSplitViews();
    } else if (currentView) {
        currentView->SetSize(GetClientSize());
    }
    wxNotebook *book = shellLayout.notebook;
    // GetSelection gives -1 when no page is selected, so this skips that case as well as page 0.
    if (book && book->GetSelection() > 0) {
        if (wxWindow *page = book->GetPage(book->GetSelection())) {
            page->Layout();
            page->Refresh();
        }
    } else if (!book && customElemPanel) {
        static_cast<wxWindow *>(customElemPanel)->Layout();
    }
}

// With all set, hidden views are refreshed too. The projector window is refreshed in either case,
// since it is not one of the switched views.
void DrawCanvasSwitcher::refreshViews(bool all, bool update) {
    if (viewType == VIEW_SPLIT || all) {
        for (DrawCanvasBase *view :
             {static_cast<DrawCanvasBase *>(drawCanvas), rightView, frontView, static_cast<DrawCanvasBase *>(view3D)})
            if (view) view->refreshView(update);
    } else if (currentView) {
        currentView->refreshView(update);
    }
    if (projectorWindow) projectorWindow->refreshView(update);
}

void DrawCanvasSwitcher::forShownViews(const std::function<void(DrawCanvasBase *)> &act) {
    if (viewType == VIEW_SPLIT) {
        for (DrawCanvasBase *view :
             {static_cast<DrawCanvasBase *>(drawCanvas), rightView, frontView, static_cast<DrawCanvasBase *>(view3D)})
            if (view) act(view);
    } else if (currentView) {
        act(currentView);
    }
}

void DrawCanvasSwitcher::repaintViews() {
    forShownViews([](DrawCanvasBase *view) { view->Refresh(true); });
}

void DrawCanvasSwitcher::zoomToWorkingAreas() {
    forShownViews([](DrawCanvasBase *view) { view->zoomToWorkingAreas(); });
}

void DrawCanvasSwitcher::zoomToEditingArea() {
    forShownViews([](DrawCanvasBase *view) { view->zoomToEditingArea(); });
}

void DrawCanvasSwitcher::zoomToSelection() {
    forShownViews([](DrawCanvasBase *view) { view->zoomToSelection(); });
}

void DrawCanvasSwitcher::zoomBy(float factor) {
    const double f = factor;
    if (viewType == VIEW_SPLIT) {
        drawCanvas->zoomBy(f);
        for (DrawCanvasBase *view : {rightView, frontView, static_cast<DrawCanvasBase *>(view3D)})
            if (view) view->zoomBy(f);
    } else if (currentView) {
        currentView->zoomBy(f);
    }
}

// The result has two meanings: the value of rebuildScene when the 3-D view is on screen, otherwise
// the current view type. It cannot be read as a plain success code.
int DrawCanvasSwitcher::invalidate3DView() {
    if ((viewType == VIEW_3D || viewType == VIEW_SPLIT) && view3D) return view3D->rebuildScene();
    return viewType;
}

void DrawCanvasSwitcher::cycle3DRenderMode() {
    if (view3D) view3D->cycleRenderMode();
}

// A hidden 3-D view is left out; switchToView refreshes it when it is shown again.
void refresh3DAndProjectorViews() {
    if (!switcherPtr) return;
    const int type = switcherPtr->getViewType();
    if ((type == VIEW_3D || type == VIEW_SPLIT) && switcherPtr->get3DView())
        switcherPtr->get3DView()->refreshView(true);
    if (switcherPtr->getProjectorWindow()) switcherPtr->getProjectorWindow()->refreshView(false);
}

void DrawCanvasSwitcher::updateProjectorWindow() {
    machineSettings &m = project->machine;
    // The defaults are written back into the machine settings even when the projector is off. A
    // width of 0 with a height of 600 becomes 400 x 600.
    if (m.projectorWidth <= 0) m.projectorWidth = 400;
    if (m.projectorHeight <= 0) m.projectorHeight = 300;
    if (m.projectionFlags & 0x1) {
        if (!projectorWindow) projectorWindow = new ProjectionWin();
        // Called for an existing window too, so a changed setting takes effect. After a failure
        // the pointer is cleared and the next call starts with a new window.
        if (!projectorWindow->createView(project)) {
            projectorWindow->Destroy();
            projectorWindow = nullptr;
        }
    } else if (projectorWindow) {
        projectorWindow->Destroy();
        projectorWindow = nullptr;
    }
}

// The value is stored before the signal is sent, so a woken thread finds it. A negative result
// means "still pending" and wakes nobody.
void DrawCanvasSwitcher::setCommandResult(int result) {
    commandResult = result;
    // A host thread may be waiting for it.
    if (result >= 0) ruvo_thread_signal_send(commandSignal);
}

// Call resetCommandResult before issuing the command, or an earlier result ends the wait at once.
// wxYield dispatches events, so other handlers can run inside this call.
int DrawCanvasSwitcher::waitForCommandResult() {
    while (commandResult < 0) {
        wxYield();
        ruvo_util_thread_sleep(0);
        ProcessPendingEvents();
    }
    return commandResult;
}

void DrawCanvasSwitcher::setProcessStatus(const wxString &text) {
    wxStatusBar *bar = shellLayout.statusBar;
    if (!bar) return;
    // Only the GUI thread touches the status bar. Another thread stores its text and queues a
    // command for the GUI thread, and a text equal to the pending one is not queued again.
    if (wxThread::IsMain()) {
        static wxString shown;
        if (text != shown) {
            bar->SetStatusText(text, 2);
            shown = text;
        }
    } else if (text != pendingStatusText) {
        pendingStatusText = text;
        postMenuCommand(this, ID_MAINWIN_PROCESS_STATUS);
    }
}

// The menu event carries only an id, so parent and group travel in members. These hold a single
// request: the next one must not start before this call returns.
int DrawCanvasSwitcher::groupIntoRequest(entityBase *parent, entityGroup *group) {
    groupParent = parent;
    groupTarget = group;
    // Set before the command is issued, because a result stored earlier would be overwritten and
    // the wait would never end.
    groupResult = -1;
    writeLog(3, "ExecuteCommand %d parent %p group %p", ID_MAINWIN_GROUP_INTO, static_cast<void *>(parent),
             static_cast<void *>(group));
    wxCommandEvent event(wxEVT_MENU, ID_MAINWIN_GROUP_INTO);
    // In the GUI thread the command runs directly; waiting there for a queued event would block
    // the thread that has to process it.
    if ((engine && engine->customWxThread) || wxThread::IsMain()) {
        OnMenu(event);
    } else {
        AddPendingEvent(event);
    }
    while (groupResult < 0) ruvo_thread_signal_wait(commandSignal, 100);
    return groupResult;
}

void postMenuCommand(wxWindow *window, int id) {
    if (!window) return;
    wxCommandEvent event(wxEVT_MENU, id);
    // AddPendingEvent queues a copy, so the local event may go out of scope before the command
    // runs.
    window->GetEventHandler()->AddPendingEvent(event);
}

void enableCommand(int id, bool enable) {
    // Whatever else asks for a command (the selection, the devices' abilities,
    // the undo list), it stays grey without the user's right.
    enable = enable && menuCommandAllowed(id);
    if (wxMenuBar *bar = shellLayout.menuBar)
        if (bar->FindItem(id)) bar->Enable(id, enable);
    if (wxToolBar *tools = shellLayout.editToolbar)
        if (tools->FindById(id)) tools->EnableTool(id, enable);
}

void setUndoEnabled(bool enabled) {
    if (switcherPtr) switcherPtr->setUndoEnabledFlag(enabled);
}
