// The state of the project file as the main window keeps it, reached from
// the rooms below the shell: changed since the last load or save, saved,
// worth asking about before it is replaced; its folder and name; the error
// box of a project that could not be loaded. The shell keeps that state
// beside the window title and the recent-projects list, so it registers
// the link when the engine is loaded and clears it when it is unloaded.
// While none is registered a link that does nothing answers (false,
// empty): canvases made without a main window call it safely, as does a
// dialog opened after the exit.
#pragma once

#include <wx/string.h>

class wxWindow;
struct projectData;

class projectFileLink {
  public:
    virtual ~projectFileLink();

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
};

// The registered link, or the one that does nothing.
projectFileLink &shellProjectFile();
// Registers link (null clears).
void setProjectFileLink(projectFileLink *link);
