/*
 * Runs the engine's top-level frame from construction to teardown and keeps the state that goes
 * with it: sash positions, window place, status text, the project's path and its unsaved flags.
 * The constructor builds the interface, and the first show or paint then goes through
 * OnSplitterMoved, which puts the stored sash positions back before anything records the current
 * ones. Closing passes through OnClose, which may veto, then Destroy, which runs the shared
 * teardown sequence; destroyForExit runs the same sequence for a caller that deletes the frame
 * itself. The free functions work on file-level variables, mainWindowPtr and shellLayout, so
 * callers need no frame pointer, and those that touch a window check for null first.
 */
#include "shell/window/MainWin.h"

#include <errno.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "dialogs/DlgBase.h"
#include "model/debug_log.h"
#include "model/elements/entityGroup.h"
#include "model/engine_paths.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "shell/startup/branding.h"
#include "shell/startup/engine_lifecycle.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/keyProfile.h"
#include "shell/window/mainMenu.h"
#include "shell/window/recentProjects.h"
#include "shell/window/screenGrab.h"
#include "model/shellIds.h"
#include "shell/window/toolBitmaps.h"
#include "shell/window/toolbarColour.h"
#include "shell/window/toolbars.h"
#include "shell/window/undoSteps.h"
#include "dialogs/windowPlacement.h"

MainWin *mainWindowPtr = nullptr;
wxTimer *layoutTimer = nullptr;
bool projectSavedFlag = true;
bool projectSettingsChanged = false;

namespace {

const int LAYOUT_TIMER_ID = static_cast<int>(0xDEADBEEF);
const int LAYOUT_TIMER_PERIOD = 1700;

// These three flags belong to the file, not the frame, so the constructor resets them; otherwise a
// second frame in the same process would start out as already shut down and painted.
bool shuttingDown = false;
// Stays true until OnSplitterMoved has had its one chance to apply the stored sash positions, even
// if there was nothing to apply.
bool restorePending = true;
bool firstPaintDone = false;
// The last permanent text, kept apart from what the bar shows so that a temporary message can be
// undone.
wxString statusTextMemory;
wxString projectDirectory;
wxString projectFileName;

}  // namespace

// Sash events are command events and travel up from child windows, so the frame hears of every
// splitter beneath it. The timer entry takes any id, so it matches whichever id SetOwner has given
// the timer.
wxBEGIN_EVENT_TABLE(MainWin, wxFrame) EVT_SPLITTER_SASH_POS_CHANGED(wxID_ANY, MainWin::OnSplitterMoved)
    EVT_PAINT(MainWin::OnPaint) EVT_SHOW(MainWin::OnShow) EVT_CLOSE(MainWin::OnClose) EVT_CHAR_HOOK(MainWin::OnCharHook)
        EVT_TIMER(wxID_ANY, MainWin::OnTimer) wxEND_EVENT_TABLE()

            MainWin::MainWin(engineInitData *engine, projectData *p, wxWindow *splash)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxPoint(20, 10), wxSize(1010, 600), wxDEFAULT_FRAME_STYLE),
      init(engine),
      project(p) {
    shuttingDown = false;
    restorePending = true;
    firstPaintDone = false;
    if (project) {
        machineSettings &m = project->machine;
        // Nothing stored yet (a first start): the frame keeps its own place
        // and size rather than growing past the display.
        if (m.mainWindowWidth <= 0 || m.mainWindowHeight <= 0) {
            m.mainWindowX = 20;
            m.mainWindowY = 10;
            m.mainWindowWidth = 1010;
            m.mainWindowHeight = 600;
        }
        // The addresses point into the machine settings, so an adjusted place or size lands there
        // directly and not in a local copy.
        fitWindowToDisplay(this, &m.mainWindowX, &m.mainWindowY, &m.mainWindowWidth, &m.mainWindowHeight);
    }
    // Set before the interface is built, so that code called from buildMainUi can already reach
    // the frame through the global.
    mainWindowPtr = this;
    // Dialog pictures for the bug report are read from the screen, as ours are.
    DlgBase::setScreenGrabber(&grabScreen);
    buildMainUi(this, nullptr, init, project, true, true, false, nullptr,
                init ? init->inhibitElements : wxArrayString(), wxArrayString(), splash);
    for (auto &item : recentItems) item = nullptr;
    recentMenu = nullptr;
    if (init && (init->showUI & SHOWUI_MENU_BAR)) {
        buildMainMenuBar(this, init, project);
        loadKeyProfile(shellLayout.menuBar, this);
    }
    if (switcherPtr) {
        switcherPtr->updateVisionMenu(false);
        switcherPtr->applyUserPrivileges(project);
    }
    resetUndoSteps();
    rebuildRecentProjectsMenu();
    // Created here but not started: OnShow or OnSplitterMoved starts it, whichever comes first. In
    // build mode it stays null, which is why users of the timer test the pointer.
    if (!init || !(init->intFlags & INTFLAG_BUILD_MODE)) layoutTimer = new wxTimer(this);
    disableEditCommands();
}

MainWin::~MainWin() {
    if (layoutTimer) {
        layoutTimer->Stop();
        delete layoutTimer;
        layoutTimer = nullptr;
    }
    // True only when neither Destroy nor destroyForExit ran, since both clear the pointer. The
    // check keeps releaseMainUi from running a second time, and keeps an old frame from releasing
    // the interface of a newer one.
    if (mainWindowPtr == this) {
        mainWindowPtr = nullptr;
        releaseMainUi();
    }
}

void MainWin::OnShow(wxShowEvent &event) {
    if (event.IsShown() && layoutTimer) {
        if (!layoutTimer->IsRunning()) {
            // SetOwner replaces the id given at construction and has to come before Start, so that
            // the first tick already carries the new id.
            layoutTimer->SetOwner(this, LAYOUT_TIMER_ID);
            layoutTimer->Start(LAYOUT_TIMER_PERIOD);
        } else {
            layoutEditToolbar(init);
        }
    }
    // The frame itself is covered by its children and may see no paint of
    // its own: restore the stored sash positions once it is laid out.
    if (event.IsShown() && restorePending)
        CallAfter([this] {
            // Checked again inside the deferred call, because a paint may have done the restore,
            // or the teardown may have begun, between queueing and running.
            if (!firstPaintDone && !shuttingDown) {
                wxSplitterEvent empty;
                OnSplitterMoved(empty);
                firstPaintDone = true;
            }
        });
    event.Skip();
}

void MainWin::OnPaint(wxPaintEvent &event) {
    if (!firstPaintDone) {
        // A default-made event has no event object, so OnSplitterMoved does its full work but
        // skips the final Refresh of the source window.
        wxSplitterEvent empty;
        OnSplitterMoved(empty);
        firstPaintDone = true;
    } else {
        layoutEditToolbar(init);
    }
    event.Skip();
}

void MainWin::OnCharHook(wxKeyEvent &event) {
    DrawCanvasBase *canvas = switcherPtr ? switcherPtr->getActiveCanvas() : nullptr;
    // Skip hands the key on to the focused control. It is withheld when the canvas used the key to
    // move the selection, or the same key press would act twice.
    if (!canvas || !canvas->moveSelectionByKey(event)) event.Skip();
}

void MainWin::OnTimer(wxTimerEvent &) { refreshEditToolbar(init); }

void MainWin::OnSplitterMoved(wxSplitterEvent &event) {
    // Sash events can still arrive while the interface is being taken down; by then the positions
    // have been stored and the windows must not be laid out again.
    if (shuttingDown) return;
    machineSettings *m = project ? &project->machine : nullptr;
    // The restore must come before saveSplitterPositions below, which would otherwise overwrite
    // the stored positions with those of the fresh layout. An inner position of 20 or less and an
    // outer position of 0 count as not stored and leave the sash where it is.
    if (restorePending) {
        if (shellLayout.innerSplitter && m) {
            if (m->innerSashPosition > 20) shellLayout.innerSplitter->SetSashPosition(m->innerSashPosition, true);
            if (m->outerSashPosition != 0 && shellLayout.outerSplitter)
                shellLayout.outerSplitter->SetSashPosition(m->outerSashPosition, true);
        }
        restorePending = false;
    }
    if (shellLayout.leftPanel) shellLayout.leftPanel->Layout();
    saveSplitterPositions();
    writeLog(3, "MainWin OnSplitterMoved");
    saveSplitterPositions();
    if (layoutTimer && !layoutTimer->IsRunning()) {
        layoutTimer->SetOwner(this, LAYOUT_TIMER_ID);
        layoutTimer->Start(LAYOUT_TIMER_PERIOD);
    }
    if (init && (init->hostWindow || init->customParent)) refreshEditToolbar(init);
    if (wxWindow *source = dynamic_cast<wxWindow *>(event.GetEventObject())) source->Refresh(true);
    // The settings are written on every sash move, not just at exit, so the positions survive a
    // process that ends without the teardown.
    if (m) saveMachineSettings(init, m);
}

// Reads the project through the global pointer and the windows through shellLayout, so it needs no
// frame. Without a project the sashes are still checked, but nothing is stored.
void saveSplitterPositions() {
    machineSettings *m = projectDataPtr ? &projectDataPtr->machine : nullptr;
    wxSize page(0, 0);
    if (wxSplitterWindow *outer = shellLayout.outerSplitter) {
        // Used below purely as a test for whether there is room: a sash at 300 in a client height
        // of 500 gives 293 by 480 and the pages are laid out, while a sash at 7 or less, or a
        // height of 20 or less, gives no layout.
        page = wxSize(outer->GetSashPosition() - 7, outer->GetClientSize().y - 20);
        if (m) m->outerSashPosition = outer->GetSashPosition();
    }
    if (wxSplitterWindow *inner = shellLayout.innerSplitter) {
        int position = inner->GetSashPosition();
        if (m) m->innerSashPosition = position;
        const int width = inner->GetSize().x;
        // With a splitter 1000 wide and the sash at 900, the right pane would have 100 pixels, so
        // the sash goes back to 820 and that value replaces the one just stored. Without a main
        // frame the limit is not applied.
        if (mainWindowPtr && width - position < 180) {
            position = width - 180;
            if (m) m->innerSashPosition = position;
            inner->SetSashPosition(position, true);
            inner->Refresh();
        }
    }
    // Before the first layout the splitter has no size yet: nothing to give.
    // The notebook gives its pages their size itself: under GTK a size set on
    // a page becomes the page's minimum, and the height the splitter leaves
    // for it exceeds what the notebook's tabs leave, which GTK answers with a
    // stream of complaints. The pages are laid out for their size.
    if (wxNotebook *book = shellLayout.notebook; book && page.x > 0 && page.y > 0) {
        for (size_t i = 0; i < book->GetPageCount(); ++i) {
            wxWindow *pg = book->GetPage(i);
            pg->Layout();
            pg->Refresh();
        }
    }
}

void MainWin::OnClose(wxCloseEvent &event) {
    // A close that cannot be vetoed goes straight to the teardown: no privilege check and no
    // question about unsaved changes.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    if (switcherPtr) {
        if (switcherPtr->getViewType() == VIEW_SPLIT) {
            switcherPtr->switchToView(init && (init->intFlags & INTFLAG_BUILD_MODE) ? VIEW_3D : VIEW_TOP);
            switcherPtr->zoomToWorkingAreas();
        }
        if (!switcherPtr->mayQuit) {
            // A refused close box or Alt+F4 otherwise looks like a hang.
            const wxString reason =
                isPrivilegeAllowed(PRIVILEGE_EXIT_APPLICATION)
                    ? translate("Quitting is switched off by the application that started this one.")
                    : translate(
                          "The current user does not have the privilege \"Exit application\".\nPlease log in "
                          "as a user who has it to quit.");
            ruvoMessageBox(nullptr, true, reason, translate("Information"), wxOK | wxICON_INFORMATION, this);
            event.Veto();
            return;
        }
    }
    if (projectHasUnsavedChanges(project)) {
        const int answer = ruvoMessageBox(
            nullptr, true, translate("Current changes have not been saved!\nSave project before exiting?"),
            translate("Question"), wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        // Cancel keeps the window open, and so does a Yes whose save does not return RUVO_OK, so a
        // failed save never costs the user the project. No falls through and drops the changes.
        if (answer == wxCANCEL || (answer == wxYES && (!switcherPtr || switcherPtr->saveCurrentProject() != RUVO_OK))) {
            event.Veto();
            return;
        }
    }
    Destroy();
}

// The steps both endings share. The order matters: the elements go while the canvas is still
// reachable, the positions are read while the windows still exist, and the switcher is dropped
// only after its last use. Callers release the interface afterwards, because saveSplitterPositions
// needs shellLayout here.
void MainWin::runDestroySequence() {
    // Set first, so that sash events and the deferred call from OnShow do nothing during the rest
    // of the sequence.
    shuttingDown = true;
    writeLog(3, "MainWin destroy");
    if (switcherPtr && switcherPtr->getDrawCanvas()) switcherPtr->getDrawCanvas()->deleteAllElements();
    saveSplitterPositions();
    machineSettings *m = project ? &project->machine : nullptr;
    if (m) {
        const wxPoint pos = GetPosition();
        const wxSize size = GetSize();
        m->mainWindowX = pos.x;
        m->mainWindowY = pos.y;
        m->mainWindowWidth = size.x;
        m->mainWindowHeight = size.y;
    }
    if (switcherPtr && switcherPtr->getDrawCanvas()) switcherPtr->getDrawCanvas()->closeProcessing();
    deleteFactoryLinks();
    resetUndoSteps();
    // The switcher goes with the frame; from here on no view paints the
    // project and nobody reaches the switcher.
    if (switcherPtr) {
        switcherPtr->detachViews();
        switcherPtr = nullptr;
    }
    if (layoutTimer) layoutTimer->Stop();
    // Written once the sash positions and the window rectangle are both in the settings, so one
    // write covers them. A failure is reported but does not stop the teardown.
    if (m) {
        const int rc = saveMachineSettings(init, m);
        if (rc != RUVO_OK)
            ruvoMessageBox(nullptr, isMessageBoxEnabled(init), wxString::Format("Save error: %d", errno),
                           translate("Error"), wxOK | wxICON_ERROR);
    }
    closeLog();
}

// Returns true at once if either ending has already run. After destroyForExit the call therefore
// does not reach wxFrame::Destroy, and deleting the frame stays with that function's caller.
bool MainWin::Destroy() {
    if (destroyed) return true;
    // Set before the sequence starts, so that a nested call, for instance while an error box is
    // open, cannot run it twice.
    destroyed = true;
    runDestroySequence();
    // The engine's interface ends here, never the host's process: the host
    // hears of it through its result callback, and the engine's own event
    // loop (or a wxWidgets host's, given with "wxApp") is asked to end.
    if (tellHost) endEngineFromFrame();
    Hide();
    // wxWidgets deletes a top-level window later, not inside Destroy, so the global is cleared now
    // to keep others from using a frame that is only waiting for deletion.
    mainWindowPtr = nullptr;
    releaseMainUi();
    return wxFrame::Destroy();
}

void MainWin::destroyForExit() {
    if (destroyed) return;
    destroyed = true;
    tellHost = false;
    runDestroySequence();
    Hide();
    mainWindowPtr = nullptr;
    releaseMainUi();
}

void MainWin::Raise() {
    // With no interface parts asked for, a request to come to the front hides the frame instead.
    if (init && init->showUI == 0) {
        Hide();
        return;
    }
    wxFrame::Raise();
}

// The branding name wins over the host's appName, and the built-in title is used only when
// useDefault is set; if none applies, the present title stays. The icon is set in every case, from
// the branding file if it loads, else from applicationIcon.
void updateMainWindowTitle(bool useDefault, engineInitData *init) {
    MainWin *win = mainWindowPtr;
    if (!win) return;
    if (!oemAppName.empty())
        win->SetTitle(oemAppName);
    else if (init && !init->appName.empty())
        win->SetTitle(init->appName);
    else if (useDefault)
        win->SetTitle("Skrivane ");
    {
        wxLogNull quiet;
        wxIcon icon;
        if (!oemWindowIcon.empty() && wxFileName::FileExists(oemWindowIcon) &&
            icon.LoadFile(oemWindowIcon, wxBITMAP_TYPE_ANY))
            win->SetIcon(icon);
        else
            win->SetIcon(applicationIcon());
    }
    if (oemColour.IsOk() && shellLayout.mainToolbar) setToolbarBackground(shellLayout.mainToolbar, oemColour);
}

// For example, a permanent "Ready", a temporary "Saving" and then a temporary empty text bring
// "Ready" back. A permanent text replaces a temporary one at once. Without a status bar the text
// is not remembered either.
void setStatusText(const wxString &text, bool temporary) {
    wxStatusBar *bar = shellLayout.statusBar;
    if (!bar) return;
    if (!temporary) {
        statusTextMemory = text;
        bar->SetStatusText(text, 1);
    } else if (text.empty()) {
        bar->SetStatusText(statusTextMemory, 1);
    } else {
        bar->SetStatusText(text, 1);
    }
}

wxString getStatusTextMemory() { return statusTextMemory; }

wxBitmap loadIcon(const char *name, const char *const *fallbackXpm) {
    const wxString path = joinPath(joinPath(engineLibraryDir(), "icons"), wxString::FromAscii(name) + ".png");
    if (wxFileName::FileExists(path)) {
        // Silences wxWidgets' own error messages, so a damaged picture file quietly leads to the
        // built-in one. With no fallback given, the result is an invalid bitmap that callers can
        // test with IsOk.
        wxLogNull quiet;
        wxBitmap bitmap;
        if (bitmap.LoadFile(path, wxBITMAP_TYPE_PNG) && bitmap.IsOk() && bitmap.GetWidth() > 0 &&
            bitmap.GetHeight() > 0)
            return bitmap;
    }
    return fallbackXpm ? wxBitmap(fallbackXpm) : wxNullBitmap;
}

void saveMainWindowSnapshot(const wxString &path) {
    MainWin *win = mainWindowPtr;
    if (!win || !win->IsShownOnScreen()) return;
    // Under GTK 3 a window's own device context cannot be read back; the
    // screen's copy of the window can.
    const wxImage image = grabScreen(wxRect(win->GetScreenPosition(), win->GetSize()));
    if (!image.IsOk()) return;
    // SaveFile needs a registered PNG handler. It is added only if missing, and wxImage owns it
    // from then on, so it must not be deleted here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

wxIcon applicationIcon() {
    wxIcon icon;
    icon.CopyFromBitmap(loadIcon("skrvco_icon", builtInIcon("skrvco_icon")));
    return icon;
}

bool projectHasElements(const projectData *p) { return p && p->rootGroup && p->rootGroup->getChildCount() > 0; }

void markProjectSaved() {
    projectSavedFlag = true;
    projectSettingsChanged = false;
}

// The saved flag alone is not enough: an empty project with unchanged settings gives false even
// when the flag is false, so closing it asks nothing.
bool projectHasUnsavedChanges(const projectData *p) {
    return !projectSavedFlag && p && (projectHasElements(p) || projectSettingsChanged);
}

wxString getProjectFileName() { return projectFileName; }
wxString getProjectDirectory() { return projectDirectory; }

// Empty while the project has no file name, so callers can tell an unnamed project from a named
// one; without a folder the bare name is returned.
wxString getProjectFilePath() {
    if (projectFileName.empty()) return wxString();
    if (projectDirectory.empty()) return projectFileName;
    return wxFileName(projectDirectory, projectFileName).GetFullPath();
}

void setProjectFile(const wxString &directory, const wxString &fileName) {
    projectDirectory = directory;
    projectFileName = fileName;
    // A project named relative to the working directory (a path given on
    // the command line) keeps its own folder: the file dialogs open there,
    // not in whatever folder is current by then.
    if (!fileName.empty() && !wxFileName::DirName(directory).IsAbsolute()) {
        wxFileName folder = wxFileName::DirName(directory.empty() ? wxString(".") : directory);
        // Resolved at the time of the call, while the working directory is still the one the path
        // was meant for: with /work current, "jobs" becomes /work/jobs and an empty directory
        // becomes /work. With an empty file name the directory is kept as given.
        folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        projectDirectory = folder.GetPath();
    }
}
