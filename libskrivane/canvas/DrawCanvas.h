// The main 2-D view (stand-in, see DrawCanvasBase.h); the 3-D view beside it.
#pragma once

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
