// The main 2-D view and the 3-D view (stand-ins, see DrawCanvasBase.h).
#pragma once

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

class DrawCanvas3D : public DrawCanvasBase {
  public:
    DrawCanvas3D(projectData *project, wxWindow *parent, DrawCanvasSwitcher *switcher, int viewType,
                 engineInitData *init, int projectionMode, long style, int flags, wxToolBar *toolbar,
                 wxSplitterWindow *splitter);

    int rebuildScene();
    void cycleRenderMode() { renderMode = (renderMode + 1) % 3; }
    int getRenderMode() const { return renderMode; }
    // The 3-D view is not built yet: it shows its name only.
    void drawView(wxDC &dc, int width, int height) override;
    bool zoomToSelection() override { return true; }
    // No 2-D editing in the 3-D view.
    void onMouseEvent(wxMouseEvent &) override {}

  private:
    int renderMode = 0;
};
