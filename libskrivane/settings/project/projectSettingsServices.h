// What the project settings dialog reaches of the shell: the configuration
// dialog of a device plug-in, the main canvas's plug-in panels and slice
// projects, the 3-D view, the host's result callback and whether a mark
// dialog or a run holds the devices. The shell fills the entries when it
// builds its main window; an empty entry is skipped.
#pragma once

#include <wx/string.h>

class ExternalIOLib;
class wxWindow;
struct projectData;

struct projectSettingsServices {
    // Binds library to a device slot and shows its configuration dialog
    // (slots as the shell's configureDevicePlugin takes them).
    void (*configureDevicePlugin)(wxWindow *parent, ExternalIOLib *library, int slot, projectData *project,
                                  const char *interfaceText, int index);
    void (*resetPrimaryPluginPanels)();
    void (*loadProcessProjects)(int mask);
    void (*invalidate3DView)();
    void (*resultEvent)(int event, int a, int b);
    // The folder the file choosers start in.
    wxString (*projectDirectory)();
    // True while a mark dialog is open or a run is going.
    bool (*markingBusy)();
};

extern projectSettingsServices projectSettingsHost;
