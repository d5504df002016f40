// The marking engine as the start-up opens it. Stand-in until the marking
// engine is built: a project without configured devices opens at once.
#pragma once

#include <wx/string.h>

class wxProgressDialog;
class wxWindow;
struct engineInitData;
struct projectData;

class dataProcessing {
  public:
    dataProcessing(projectData *project, wxWindow *parent, engineInitData *init);
    virtual ~dataProcessing() = default;
    // Opens the configured devices; there are none yet, so it succeeds.
    bool openDevices(wxProgressDialog **progress, int mode, const wxString &text, const wxString &writePath,
                     const wxString &correctionFile, unsigned headMask, engineInitData *init);

  private:
    projectData *project;
};

// The one long-lived marking engine, null while the devices are closed.
extern dataProcessing *markingObject;
