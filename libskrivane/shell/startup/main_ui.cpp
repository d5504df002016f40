// The start-up's and the exit's part of the user interface: the engine's own
// main frame, the surface embedded into a host's window, or the surface
// inside a host's native window (host-window mode); then showing the frame,
// the laser-safety warning and the title.
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "canvas/DrawCanvas.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "shell/startup/host_window.h"
#include "shell/startup/startup_steps.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"
#include "shell/window/recentProjects.h"
#include "shell/window/toolbars.h"

namespace {

// Host-window mode: the adopted native window and the panel inside it.
wxWindow *adoptedHost = nullptr;

const char *const SAFETY_WARNING =
    "Attention: This application is designed to control laser equipment which may effect a person's health or may "
    "otherwise cause damage. Prior to operation compliance with all relevant safety regulations including additional "
    "hardware-controlled safety measures has to be secured!";

// Builds the surface into a host window (embedded or host-window mode).
void buildIntoHost(wxWindow *host, engineInitData *init) {
    buildMainUi(host, init->customTool, init, projectDataPtr, !init->noElements, !init->noPlugins, init->isPlugin,
                init->hostMenuBar, init->inhibitElements, init->hideElements, init->splashScreen);
}

void showFrameAsAsked(MainWin *win, engineInitData *init) {
    if (init->hostWindow) return;
    const uint32_t s = init->showUI;
    if ((s & ~static_cast<uint32_t>(SHOWUI_MESSAGE_BOXES)) == 0 || init->customParent) {
        win->Show(false);
        win->Layout();
        if (switcherPtr) switcherPtr->zoomToWorkingAreas();
    } else if (s & SHOWUI_FRAME_MASK) {
        win->Show(true);
    }
}

void greet(MainWin *win, engineInitData *init) {
    win->Raise();
    layoutEditToolbar(init);
    const machineSettings &m = projectDataPtr->machine;
    if ((init->showUI & 0xFF) && !(init->showUI & SHOWUI_NO_SAFETY_WARNING) && !(m.flags & 0x10)) {
        wxString text = translate("startWarn");
        if (text == "startWarn") text = SAFETY_WARNING;
        ruvoMessageBox(nullptr, true, text, translate("Security Warning"), wxOK | wxICON_EXCLAMATION, win);
    }
    updateMainWindowTitle(true, init);
    if (m.startCounter == 40 || m.startCounter == 150)
        ruvoMessageBox(nullptr, isMessageBoxEnabled(init),
                       "Did you know?\nThis software supports an accurate and detailed marking preview via a separate "
                       "projector. This immersive view can be activated via menu Project -> Machine settings -> "
                       "option \"Use preview-projector\"",
                       "Information", wxOK | wxICON_INFORMATION);
}

// Removes what the embedded build put on the host's frame and into the host.
void removeFromHost() {
    mainUiLayout layout = shellLayout;
    if (switcherPtr) switcherPtr->detachViews();
    if (wxFrame *frame = layout.frame) {
        if (layout.mainToolbar && frame->GetToolBar() == layout.mainToolbar) {
            frame->SetToolBar(nullptr);
            layout.mainToolbar->Destroy();
        }
        if (layout.statusBar && frame->GetStatusBar() == layout.statusBar) {
            frame->SetStatusBar(nullptr);
            layout.statusBar->Destroy();
        }
        if (layout.editToolbar) layout.editToolbar->Destroy();
    }
    // The top window of the surface inside the host: the outer or inner
    // splitter, or the switcher itself.
    wxWindow *top = layout.outerSplitter   ? static_cast<wxWindow *>(layout.outerSplitter)
                    : layout.innerSplitter ? static_cast<wxWindow *>(layout.innerSplitter)
                                           : static_cast<wxWindow *>(switcherPtr);
    if (layout.host) layout.host->SetSizer(nullptr);
    if (top) top->Destroy();
    switcherPtr = nullptr;
    releaseMainUi();
}

}  // namespace

int buildEngineUserInterface(engineInitData *init) {
    // A start after an earlier one in the same host begins without a project
    // name: a save must not write over the earlier project.
    setProjectFile(wxString(), wxString());
    if (!init || !projectDataPtr) return 0;
    // A further start of the running engine keeps the surface it has.
    if (mainWindowPtr) return 1;
    if (shellLayout.host) return 2;
    int kind = 0;
    if (init->hostWindow) {
        // GTK cannot make a frame of another program's window: the surface is
        // built into a panel inside the adopted native window.
        adoptedHost = adoptHostContainer(init->hostWindow);
        if (adoptedHost) {
            auto *panel = new wxPanel(adoptedHost, wxID_ANY);
            auto *sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(panel, 1, wxEXPAND);
            adoptedHost->SetSizer(sizer);
            buildIntoHost(panel, init);
            adoptedHost->Layout();
            kind = 2;
        }
    } else if (init->customParent) {
        buildIntoHost(init->customParent, init);
        kind = shellLayout.host ? 2 : 0;
    } else {
        new MainWin(init, projectDataPtr, init->splashScreen);
        kind = 1;
    }
    if (!shellLayout.host) return kind;  // nothing could be built
    if (init->busyCallback && init->busyCallbackData && switcherPtr)
        switcherPtr->setBusyCallback(init->busyCallback, init->busyCallbackData);
    if (MainWin *win = mainWindowPtr) {
        showFrameAsAsked(win, init);
        selectStoredPreset();
    }
    if (switcherPtr && switcherPtr->getDrawCanvas()) switcherPtr->getDrawCanvas()->deleteAllElements();
    if (init->splashScreen) {
        init->splashScreen->Close(true);
        init->splashScreen = nullptr;
    }
    if (MainWin *win = mainWindowPtr)
        greet(win, init);
    else
        layoutEditToolbar(init);
    // The commands and tools follow the rights of the user (none logged in yet).
    if (switcherPtr) switcherPtr->refreshPermissions();
    // A frame kept hidden is no window for the host: nothing shows that the
    // user could see or close.
    if (kind == 1 && !(mainWindowPtr && mainWindowPtr->IsShown())) kind = 0;
    return kind;
}

bool hasMainFrame() { return mainWindowPtr != nullptr; }

void deleteEngineUserInterface() {
    if (MainWin *win = mainWindowPtr) {
        // The exit deletes the frame now: the project it shows goes next.
        win->destroyForExit();
        delete win;
        return;
    }
    if (shellLayout.host) removeFromHost();
    if (adoptedHost) {
        delete adoptedHost;
        adoptedHost = nullptr;
    }
}
