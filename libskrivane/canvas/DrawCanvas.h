// The main 2-D view (stand-in, see DrawCanvasBase.h); the 3-D view beside it.
#pragma once

#include <wx/string.h>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawCanvasBase.h"

class wxCommandEvent;

class DrawCanvas : public DrawCanvasBase {
  public:
    DrawCanvas(projectData *project, wxWindow *parent, DrawCanvasSwitcher *switcher, int viewType, engineInitData *init,
               bool loadDevicePlugins, wxWindow *panelParent);

    // Canvas commands and tool ids; true when handled. Every command the
    // canvas does not have yet gets the "not available yet" answer.
    bool processCommand(wxCommandEvent &event);

    // Menu loads: asks, shows the file dialog of the kind (menu ids 5000,
    // 1004, 1066, 1067, 1113) and loads; true when loaded.
    bool showLoadDialog(int menuId, wxString &payloadNameOut, wxString &hardwareNameOut, wxString &pathOut);
    // Loads path as the menu kind menuId; failures are shown; true when loaded.
    bool loadProject(wxString path, int menuId);
    // Saves the parts (1 settings, 2 pens, 4 elements; 0 asks) to path; the writer's code.
    int saveProject(wxString path, int parts);
    void deleteAllElements();
    void closeProcessing() {}
    void updatePropertyPanel(wxWindow *) {}
    void resetDrawTool() {}
    void leaveToolModes(bool) {}
    void updateMotionPage() {}
    void updateLayerChoices() {}
    void refreshPluginPanel() {}
    void startVideo(wxWindow *) {}
    void stopVideo() {}
    // The geometry toolbar panel of hosts without a property panel.
    void createPropertyToolbar() {}
};
