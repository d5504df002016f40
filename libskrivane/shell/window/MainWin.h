// The engine's own main frame, and the small shell functions around it:
// status text, icons, the window snapshot and the current project's name.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/icon.h>

#include <vector>

class wxMenu;
class wxMenuItem;
class wxSplitterEvent;
class wxTimer;
class wxTimerEvent;
struct engineInitData;
struct projectData;

// One radio item of the "Load preset" submenu.
struct presetEntry {
    wxMenuItem *item;
    wxString name;
    wxString fileName;  // in the presets folder
};

class MainWin : public wxFrame {
  public:
    MainWin(engineInitData *init, projectData *project, wxWindow *splash);
    ~MainWin() override;

    // The end of the engine's user interface: stores the window places, ends
    // the links and the log, and tells the host that the engine's window is
    // gone (never ends the host process).
    bool Destroy() override;
    // The exit sequence of the interface: the same end, without telling the
    // host (it asked for it) and without ending any event loop; the caller
    // deletes the frame afterwards.
    void destroyForExit();
    void Raise() override;

    void rebuildRecentProjectsMenu();
    void OnSplitterMoved(wxSplitterEvent &event);

    std::vector<presetEntry> presets;
    wxString recentNames[8];
    wxMenuItem *recentItems[8] = {};
    wxMenu *recentMenu = nullptr;

  private:
    void OnPaint(wxPaintEvent &event);
    void OnShow(wxShowEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnTimer(wxTimerEvent &event);
    void runDestroySequence();

    engineInitData *init;
    projectData *project;
    bool destroyed = false;
    bool tellHost = true;

    wxDECLARE_EVENT_TABLE();
};

// The frame, null in embedded mode and after it ended.
extern MainWin *mainWindowPtr;
// The layout timer (1700 ms), null with bit 0x1 of "InitIntFlags".
extern wxTimer *layoutTimer;
// True after the project was loaded or saved, false after any change.
extern bool projectSavedFlag;
// True after the user changed the project settings and the project was not
// loaded or saved since: such a project is worth saving without elements.
extern bool projectSettingsChanged;

// The project's root group holds at least one element.
bool projectHasElements(const projectData *project);
// The project was loaded, saved or started anew: nothing of it is unsaved.
void markProjectSaved();
// Whether closing or replacing the project loses changes worth asking about:
// unsaved elements, or unsaved project settings of an empty project.
bool projectHasUnsavedChanges(const projectData *project);
// Title, icon and toolbar colour of the main window from the branding.
void updateMainWindowTitle(bool useDefault, engineInitData *init);
// Field 1 of the status bar; a temporary empty text restores the last
// permanent one. Nothing without a status bar.
void setStatusText(const wxString &text, bool temporary);
wxString getStatusTextMemory();
// "icons/<name>.png" beside the engine, else the built-in XPM picture.
wxBitmap loadIcon(const char *name, const char *const *fallbackXpm);
// The application's picture: "icons/skrvco_icon.png" beside the engine, else
// the built-in one (the window icon and the about box show it).
wxIcon applicationIcon();
// The main window as a PNG file.
void saveMainWindowSnapshot(const wxString &path);

// The current project's folder and file name (set by loads and saves).
wxString getProjectFileName();
wxString getProjectDirectory();
wxString getProjectFilePath();
void setProjectFile(const wxString &directory, const wxString &fileName);

// Stores both sash positions in the machine settings, keeps the right-hand
// pane at least 180 pixels wide and sizes the property pages.
void saveSplitterPositions();
