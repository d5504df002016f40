// The working surface of the engine, built once into a host window: the
// splitters with the property notebook, the view switcher, the element tree,
// the toolbars and the status bar; in the engine's own frame (MainWin) or in
// a host's window (embedded mode).
#pragma once

#include <wx/arrstr.h>

class DrawCanvasSwitcher;
class EntityPanel;
class drvxMessageFrame;
class wxFrame;
class wxMenuBar;
class wxNotebook;
class wxPanel;
class wxScrolledWindow;
class wxSplitterWindow;
class wxStatusBar;
class wxToolBar;
class wxWindow;
struct engineInitData;
struct projectData;

// The windows of the main user interface; each null when not built.
struct mainUiLayout {
    wxWindow *host = nullptr;         // the window the surface was built into
    wxFrame *frame = nullptr;         // the host if a frame, else its parent if that is one
    wxFrame *parkingFrame = nullptr;  // hidden home of the notebook when no splitter shows it
    wxSplitterWindow *outerSplitter = nullptr;
    wxNotebook *notebook = nullptr;        // the element property pages
    wxScrolledWindow *nonePage = nullptr;  // "None": no element selected
    wxPanel *leftPanel = nullptr;          // host's place on the left ("CmdGetPholdLeft")
    wxSplitterWindow *innerSplitter = nullptr;
    wxPanel *treePanel = nullptr;
    EntityPanel *entityPanel = nullptr;
    wxPanel *rightPanel = nullptr;  // host's place on the right ("CmdGetPholdRight")
    wxToolBar *mainToolbar = nullptr;
    wxToolBar *editToolbar = nullptr;
    wxStatusBar *statusBar = nullptr;
    wxMenuBar *menuBar = nullptr;  // own menu bar, or the host's in embedded mode
    drvxMessageFrame *messageFrame = nullptr;
    void *customTool = nullptr;  // "InitCustomTool"
    wxWindow *splash = nullptr;
};
extern mainUiLayout shellLayout;

// Builds the surface into host (see the layout cases in buildMainUi.cpp).
// Nothing is built when host is neither a frame, inside a frame, nor a panel.
void buildMainUi(wxWindow *host, void *customTool, engineInitData *init, projectData *project, bool withElements,
                 bool withPlugins, bool isPlugin, wxMenuBar *hostMenuBar, const wxArrayString &pluginExclusions,
                 const wxArrayString &hiddenElements, wxWindow *splash);

// Forgets every window of the layout (after the windows were destroyed with
// their parents) and deletes the parking frame and the message frame.
void releaseMainUi();

// The element-plug-in lists have been scanned: the number of libraries found
// in the four folders, or -1 while the element plug-in host is not built.
int elementPluginCount();
