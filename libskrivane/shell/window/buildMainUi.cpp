/*
 * Puts together the engine's main window area from two nested splitters, steered by the showUI and
 * showUI3 bits and one bit of the machine settings. buildMainUi resets shellLayout, registers the
 * callbacks through which the element model and the dialogs reach the shell, loads the machine
 * settings, and only then chooses the arrangement and creates the view switcher in it. The project
 * reset, the toolbars and the status bar follow once the switcher exists. The callbacks read
 * shellLayout and switcherPtr at the moment they run, so they may be registered before those
 * windows are there. releaseMainUi undoes this, callbacks first.
 */
#include "shell/window/buildMainUi.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "canvas/DrawCanvas.h"
#include "canvas/EntityPanel.h"
#include "canvas/canvasPreviewMaker.h"
#include "canvas/entityNotebookPages.h"
#include "dialogs/edit/editParameterDialogs.h"
#include "dialogs/previewMaker.h"
#include "canvas/drvxMessageFrame.h"
#include "elements/groupPageHooks.h"
#include "elements/ui/moveGroupPage.h"
#include "elements/ui/scannerBitmapPages.h"
#include "elements/ui/sliceElementPages.h"
#include "elements/ui/sliceGroupPage.h"
#include "elements/ui/splitGroupPages.h"
#include "model/debug_log.h"
#include "model/elements/entityServices.h"
#include "model/engine_paths.h"
#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "settings/admin/adminServices.h"
#include "model/engine_init_data.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/machineSettingsHost.h"
#include "shell/window/projectSettingsHost.h"
#include "shell/window/mainMenu.h"
#include "shell/window/recentProjects.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"
#include "shell/window/toolbars.h"
#include "shell/window/undoSteps.h"

// The one shared record of the surface: buildMainUi starts it afresh and fills it, the callbacks
// below read it, and releaseMainUi sets it back to all null. A null member means that this
// arrangement has no such part.
mainUiLayout shellLayout;

namespace {

// Machine settings of a first start (no machine-settings file yet).
void writeFirstStartDefaults(machineSettings &m) {
    // Only the fields named here are written; the others keep what the failed load left in them.
    // Each text goes with the sizeof of its own array, so the size must change along with the
    // field it belongs to.
    m.penWizardMatrixSize = 6;
    m.penWizardParam2 = 1;
    m.factoryLinkFlags = FACTORY_LINK_SMART_OFF;
    // The peers and the broker are addresses on the machine's own network.
    writeTextField(m.hermesPreviousHost, sizeof m.hermesPreviousHost, "192.168.100.10");
    m.hermesPreviousPort = 50101;
    writeTextField(m.hermesNextHost, sizeof m.hermesNextHost, "192.168.100.12");
    m.hermesNextPort = 50101;
    m.transportFinishedDistance = 300000;
    writeTextField(m.mqttBroker, sizeof m.mqttBroker, "192.168.100.1");
    m.mqttPort = 1883;
    writeTextField(m.mqttTopicBase, sizeof m.mqttTopicBase, "/production/line/");
}

wxSplitterWindow *newSplitter(wxWindow *parent, double gravity) {
    auto *splitter = new wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitter");
    // The handler is a MainWin method and needs that object, so without a main window the sash
    // moves unobserved.
    if (mainWindowPtr) splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &MainWin::OnSplitterMoved, mainWindowPtr);
    // Gravity decides which pane takes the change when the window is resized: 0.0 gives it all to
    // the right pane, 1.0 all to the left. The outer splitter uses 0.0 and the inner one 1.0, so
    // the side panes keep their width and the drawing view in the middle grows.
    splitter->SetSashGravity(gravity);
    // A minimum above zero keeps a drag to the edge from unsplitting the window and taking a pane
    // away.
    splitter->SetMinimumPaneSize(10);
    return splitter;
}

void buildNonePage(wxNotebook *book) {
    auto *page = new wxScrolledWindow(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    // The empty text and the message share the height equally, which places the message at the top
    // of the lower half.
    sizer->Add(new wxStaticText(page, wxID_ANY, wxEmptyString), 1, wxEXPAND | wxALL, 20);
    sizer->Add(new wxStaticText(page, wxID_ANY, translate("No element parameters"), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL),
               1, wxEXPAND | wxALL, 20);
    page->SetSizer(sizer);
    // A scrolled window has no scrolling until it gets a scroll rate, whatever its style bits say.
    page->SetScrollRate(10, 10);
    book->AddPage(page, translate("None"));
    shellLayout.nonePage = page;
}

// The tree panel: the element tree in a grid-bag sizer, with an empty
// column on the right over which the edit toolbar floats.
wxPanel *buildTreePanel(wxWindow *parent, engineInitData *init, projectData *project, bool withTree) {
    auto *panel = new wxPanel(parent, wxID_ANY);
    auto *grid = new wxGridBagSizer(0, 0);
    if (withTree) {
        shellLayout.entityPanel = new EntityPanel(panel, project, init);
        grid->Add(shellLayout.entityPanel, wxGBPosition(0, 0), wxGBSpan(1, 1), wxEXPAND);
    }
    // The 36 pixel wide empty text holds the second column open; in build mode the column is left
    // out. Only column 0 grows, so in a panel 200 pixels wide the tree gets 164 and the spacer
    // keeps its 36.
    if (!(init->intFlags & INTFLAG_BUILD_MODE))
        grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(36, 2)),
                  wxGBPosition(0, 1), wxGBSpan(1, 1), wxALIGN_RIGHT);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    panel->SetSizer(grid);
    return panel;
}

// What the administration dialogs and the bug report reach of the shell.
void registerAdminServices() {
    adminHost.markProjectChanged = [] { projectSavedFlag = false; };
    adminHost.saveMainWindowSnapshot = [](const wxString &path) {
        saveMainWindowSnapshot(path);
        // The snapshot call's own result is not used; success is read from a file being at the
        // path.
        return wxFileName::FileExists(path);
    };
    adminHost.saveMainViewScreenshot = [](const wxString &path) {
        // The view is looked up on each call because the active canvas changes as the user
        // switches views. Without a switcher, without an active view or with an empty client area
        // the answer is false and nothing is captured.
        DrawCanvasBase *view = switcherPtr ? switcherPtr->getActiveCanvas() : nullptr;
        if (!view) return false;
        const wxSize size = view->GetClientSize();
        return size.x > 0 && size.y > 0 && view->captureView(path, size.x, size.y);
    };
    adminHost.lastUndoSnapshotPath = [] { return getLastSnapshotPath(); };
    adminHost.icon = [](const char *name) { return loadIcon(name, builtInIcon(name)); };
    // Parent for dialogs, from best to last resort: the engine's own main window, then the frame
    // found around the host, then the host itself, which may be a plain panel.
    adminHost.mainWindow = []() -> wxWindow * {
        if (mainWindowPtr) return mainWindowPtr;
        return shellLayout.frame ? static_cast<wxWindow *>(shellLayout.frame) : shellLayout.host;
    };
}

// What the element model and the project reset reach of the user interface.
void registerServices() {
    // Nothing is captured here: each lambda looks up switcherPtr or shellLayout when called. That
    // lets buildMainUi register them before the parking frame and the switcher are created, but a
    // page callback run before then would get a null parent.
    entityHost.getSwitcher = [] { return switcherPtr; };
    entityHost.getMessageFrame = [] { return shellLayout.messageFrame; };
    entityHost.refreshViews = [](int all, int update) {
        if (switcherPtr) switcherPtr->refreshViews(all != 0, update != 0);
    };
    // The property pages are created under the hidden parking frame, so they can exist whether or
    // not a notebook is on screen. The callbacks ignore the arguments that their page function has
    // no use for.
    entityHost.groupPage = [](engineInitData *, projectData *project, const wxString &) -> wxWindow * {
        return groupNotebookPage(shellLayout.parkingFrame, project);
    };
    entityHost.primaryPage = [](engineInitData *, projectData *project) -> wxWindow * {
        return primaryNotebookPage(shellLayout.parkingFrame, project);
    };
    entityHost.scannerBitmapPage = [](engineInitData *, projectData *project, const wxString &name) -> wxWindow * {
        return scannerBitmapPage(shellLayout.parkingFrame, project, name);
    };
    entityHost.colourScannerBitmapPage = [](engineInitData *, projectData *project,
                                            const wxString &name) -> wxWindow * {
        return colourScannerBitmapPage(shellLayout.parkingFrame, project, name);
    };
    entityHost.scannerBitmapRendered = &scannerBitmapRendered;
    entityHost.sliceMeshPage = [](engineInitData *, projectData *project, const wxString &name) -> wxWindow * {
        return sliceMeshPage(shellLayout.parkingFrame, project, name);
    };
    entityHost.sliceGroupPage = [](engineInitData *engine, projectData *project, const wxString &name) -> wxWindow * {
        return sliceGroupPage(shellLayout.parkingFrame, engine, project, name);
    };
    entityHost.sliceProcessPage = [](engineInitData *, projectData *project, const wxString &name) -> wxWindow * {
        return sliceProcessPage(shellLayout.parkingFrame, project, name);
    };
    entityHost.sliceCleanerPage = [](engineInitData *, projectData *project, const wxString &name) -> wxWindow * {
        return sliceCleanerPage(shellLayout.parkingFrame, project, name);
    };
    groupPages().splitPage = [](engineInitData *engine, projectData *project, const wxString &name,
                                bool rotary) -> wxWindow * {
        return splitGroupPage(shellLayout.parkingFrame, engine, project, name, rotary);
    };
    groupPages().movePage = [](engineInitData *engine, projectData *project, const wxString &name) -> wxWindow * {
        return moveGroupPage(shellLayout.parkingFrame, engine, project, name);
    };
    projectServices.hasViewSwitcher = [] { return switcherPtr != nullptr; };
    registerAdminServices();
    registerMachineSettingsHost();
    registerProjectSettingsHost();
    // The settings dialogs' previews and the projector are the canvas's views.
    registerPreviewMaker(&canvasPreviewMaker());
}

void clearServices() {
    // Mirror of registerServices: each hook set there is emptied here. A hook added there needs
    // its line here too, or it would go on pointing at the shell after the windows are gone.
    entityHost.getSwitcher = nullptr;
    entityHost.getMessageFrame = nullptr;
    entityHost.refreshViews = nullptr;
    entityHost.groupPage = nullptr;
    entityHost.primaryPage = nullptr;
    entityHost.scannerBitmapPage = nullptr;
    entityHost.colourScannerBitmapPage = nullptr;
    entityHost.scannerBitmapRendered = nullptr;
    entityHost.sliceMeshPage = nullptr;
    entityHost.sliceGroupPage = nullptr;
    entityHost.sliceProcessPage = nullptr;
    entityHost.sliceCleanerPage = nullptr;
    groupPages() = groupPageHooks{};
    projectServices.hasViewSwitcher = nullptr;
    adminHost = adminServices{};
    clearMachineSettingsHost();
    clearProjectSettingsHost();
    registerPreviewMaker(nullptr);
}

}  // namespace

void buildMainUi(wxWindow *host, void *customTool, engineInitData *init, projectData *project, bool withElements,
                 bool withPlugins, bool isPlugin, wxMenuBar *hostMenuBar, const wxArrayString &,
                 const wxArrayString &hiddenElements, wxWindow *splash) {
    if (!host || !init || !project) return;
    // The frame is the host itself or else its direct parent. A panel placed directly in a dialog
    // therefore leaves frame null: the surface is still built, but without the toolbars and the
    // status bar, which need a frame.
    wxFrame *frame = dynamic_cast<wxFrame *>(host);
    if (!frame && host->GetParent()) frame = dynamic_cast<wxFrame *>(host->GetParent());
    if (!frame && !dynamic_cast<wxPanel *>(host)) return;

    // This drops the pointers of an earlier build without deleting anything, so releaseMainUi has
    // to come before a second build; it is what frees the message frame and the parking frame.
    shellLayout = mainUiLayout();
    shellLayout.host = host;
    shellLayout.frame = frame;
    shellLayout.splash = splash;
    shellLayout.messageFrame = new drvxMessageFrame();
    shellLayout.customTool = customTool;
    registerServices();

    openLog(joinPath(userConfigDir(), "skrvlog").utf8_string().substr(0, 250));
    writeLog(1, "*****************************************************");
    shellLayout.menuBar = hostMenuBar;

    machineSettings &m = project->machine;
    // The settings must be loaded before the arrangement is chosen, since bit 0 of their flags
    // decides below whether the tree goes on a notebook tab or into a pane.
    if (!loadMachineSettings(&m, true)) writeFirstStartDefaults(m);
    ++m.startCounter;

    const uint32_t s = init->showUI, s3 = init->showUI3;
    const bool treeOnTab = m.flags & 0x1;
    // The sizer has to be in place before the splitters or the switcher are added through GetSizer
    // further down. SetSizer also deletes a sizer the host had before.
    host->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    // GTK needs room to lay out the notebook it holds, although it is never shown.
    shellLayout.parkingFrame =
        new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(400, 300), wxFRAME_NO_TASKBAR | wxMINIMIZE);
    shellLayout.parkingFrame->Hide();

    wxSplitterWindow *outer = nullptr;
    // Either flag calls for a left pane and so for the outer splitter. With neither, the notebook
    // is still created, but inside the hidden parking frame, so that the code filling it has one
    // to work with.
    if ((s & SHOWUI_NOTEBOOK) || (s3 & SHOWUI3_LEFT_PANEL)) {
        outer = newSplitter(host, 0.0);
        host->GetSizer()->Add(outer, 1, wxEXPAND);
        shellLayout.outerSplitter = outer;
        if (s & SHOWUI_NOTEBOOK)
            shellLayout.notebook = new wxNotebook(outer, wxID_ANY);
        else
            shellLayout.leftPanel = new wxPanel(outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
    } else {
        shellLayout.notebook = new wxNotebook(shellLayout.parkingFrame, wxID_ANY);
    }
    // The notebook is null when the left pane is the host's panel, hence the test of the pointer.
    if (shellLayout.notebook && !(s & SHOWUI_NO_NONE_PAGE)) buildNonePage(shellLayout.notebook);

    createEngineElementPlugins(project, init, withPlugins);

    DrawCanvasSwitcher *switcher = nullptr;
    // The switcher's parent depends on the arrangement, and a window is created into its parent.
    // Exactly one of the three branches below calls this, so switcher is set from there on.
    auto newSwitcher = [&](wxWindow *parent) {
        switcher = new DrawCanvasSwitcher(project, parent, init, withElements, isPlugin, host);
    };
    // A right pane is needed for the tree or for the host's panel, and the tree goes first. With
    // the tree pane flag set but the tree on a tab, caseA is false and the right side falls to the
    // host's panel if that is asked for.
    const bool caseA = (s & SHOWUI_TREE_PANE) && !treeOnTab;
    const bool caseB = !caseA && (s3 & SHOWUI3_RIGHT_PANEL);
    if (caseA || caseB) {
        // The inner splitter is itself the right pane of the outer one when there is a left pane;
        // otherwise it fills the host.
        wxSplitterWindow *inner = newSplitter(outer ? static_cast<wxWindow *>(outer) : host, 1.0);
        shellLayout.innerSplitter = inner;
        newSwitcher(inner);
        wxWindow *right;
        if (caseA) {
            shellLayout.treePanel = buildTreePanel(inner, init, project, true);
            right = shellLayout.treePanel;
        } else {
            shellLayout.rightPanel = new wxPanel(inner, wxID_ANY);
            right = shellLayout.rightPanel;
        }
        if (outer) {
            // With the left panel but no notebook the left pane is the host's panel.
            wxWindow *left = shellLayout.notebook && shellLayout.notebook->GetParent() == outer
                                 ? static_cast<wxWindow *>(shellLayout.notebook)
                                 : shellLayout.leftPanel;
            // A positive sash position is the width of the left pane, here 314 pixels.
            outer->SplitVertically(left, inner, 314);
        } else {
            host->GetSizer()->Add(inner, 1, wxEXPAND);
        }
        // A negative position counts from the right edge: in a splitter 1000 pixels wide the sash
        // lands near 800 and the right pane gets about 200.
        inner->SplitVertically(switcher, right, -200);
        switcher->updateProjectorWindow();
    } else {
        // These are the same two flags that created the outer splitter, so outer is not null
        // inside this branch.
        const bool c1 = s3 & SHOWUI3_LEFT_PANEL, c2 = !c1 && (s & SHOWUI_NOTEBOOK);
        if (c1 || c2) {
            // The panel is made without a tree and hidden. It is a child of the splitter but not
            // one of its two panes.
            shellLayout.treePanel = buildTreePanel(outer, init, project, false);
            shellLayout.treePanel->Hide();
            newSwitcher(outer);
            outer->SplitVertically(c1 ? static_cast<wxWindow *>(shellLayout.leftPanel) : shellLayout.notebook, switcher,
                                   c1 ? 250 : 314);
            switcher->updateProjectorWindow();
        } else {
            // Nothing stands beside the view here, so the switcher fills the host directly.
            newSwitcher(host);
            host->GetSizer()->Add(switcher, 1, wxEXPAND);
        }
        // The flag is tested as well as the pointer because a parked notebook is not null either,
        // and a tree put there would never be seen.
        if (treeOnTab && !(s & SHOWUI_NO_TREE_PAGE) && (s & SHOWUI_NOTEBOOK) && shellLayout.notebook) {
            shellLayout.entityPanel = new EntityPanel(shellLayout.notebook, project, init);
            shellLayout.notebook->AddPage(shellLayout.entityPanel, translate("Elements"));
        }
    }

    shellLayout.mainToolbar = nullptr;
    shellLayout.editToolbar = nullptr;
    shellLayout.statusBar = nullptr;
    // The flag is passed inverted: the second argument is true unless the work area is to come
    // from the keys.
    resetProjectData(project, !(s & SHOWUI_WORK_AREA_FROM_KEYS), init);
    if (s & SHOWUI_3D) switcher->switchToView(VIEW_3D);
    if ((s & SHOWUI_TOOLBARS) && frame) buildToolbars(frame, init, project, hiddenElements);
    if (mainWindowPtr) updateMainWindowTitle(false, init);
    // Setting a sizer does not arrange a window that already has its size, so the layout is run
    // once all panes are in place.
    host->Layout();
    if ((s & SHOWUI_STATUS_BAR) && frame) shellLayout.statusBar = frame->CreateStatusBar(3, wxSTB_DEFAULT_STYLE, 0);
    resetUndoSteps();
    installEditParameterDialogs();
    disableEditCommands();
}

void releaseMainUi() {
    // The callbacks go first, so that nothing can ask for a page or a view through them while the
    // rest is being taken down. The page modules then forget their windows before the parking
    // frame, parent of the pages, is destroyed.
    clearServices();
    removeEditParameterDialogs();
    forgetToolbarTools();
    releaseTemplateTable();
    forgetEntityNotebookPages();
    forgetScannerBitmapPages();
    forgetSliceElementPages();
    forgetSliceGroupPage();
    forgetSplitGroupPages();
    forgetMoveGroupPage();
    // The parking frame has no parent, so it does not go down with the host and must be destroyed
    // here. Destroy on a top-level window is deferred by the toolkit until pending events are
    // handled.
    if (shellLayout.parkingFrame) shellLayout.parkingFrame->Destroy();
    delete shellLayout.messageFrame;
    // Clearing the record keeps later readers off the freed windows; on an empty record the two
    // lines above do nothing, as deleting null has no effect.
    shellLayout = mainUiLayout();
    // The menu bar goes with the frame: an engine started next without a
    // menu bar must not find this one's video items (its start-up video
    // command reads them).
    startVideoItem = freezeVideoItem = nullptr;
}
