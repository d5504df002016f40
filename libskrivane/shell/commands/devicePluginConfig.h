// Device plug-in configuration from the shell: binding a plug-in to a
// device slot of the settings with its stored configuration block, the
// re-configuration of a head's scanner card, and which kind of scanner card
// the heads have (for the firmware tool).
#pragma once

#include <wx/string.h>

class DrawCanvasSwitcher;
class ExternalIOLib;
class wxWindow;
struct projectData;

// 0 none; 1 "pexo_q7420", 2 "pexo_q7430", 3 "pexo_q8510" in the plug-in name
// of the first open head whose card is one of these. name and head (either
// may be null) receive that name and head.
int getScannerCardKind(DrawCanvasSwitcher *switcher, projectData *project, wxString *name, int *head);
// The kind, with the communication interface and Ethernet password that
// head's open instance reports; 0 when no library of that name is loaded.
int getScannerCardConnection(DrawCanvasSwitcher *switcher, projectData *project, wxString *interfaceText,
                             wxString *password);
