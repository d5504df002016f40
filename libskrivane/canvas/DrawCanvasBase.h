// The drawing views of the project: the main 2-D view (DrawCanvas), the two
// side views and the 3-D view (DrawCanvas3D). These are stand-ins until the
// drawing canvases are built: real windows of the right kind, size and place
// that paint their view name and working area, answer the shell's calls, and
// route every canvas command to the shell's "not available yet" answer.
#pragma once

#include <wx/window.h>

class DrawCanvasSwitcher;
class wxKeyEvent;
class wxPaintEvent;
class wxMouseEvent;
class wxSplitterWindow;
class wxToolBar;
struct engineInitData;
struct projectData;

class DrawCanvasBase : public wxWindow {
  public:
    DrawCanvasBase(projectData *project, wxWindow *parent, DrawCanvasSwitcher *switcher, int viewType,
                   engineInitData *init, long style, bool allowDisable, wxToolBar *toolbar, wxSplitterWindow *splitter);
    ~DrawCanvasBase() override;

    int getViewType() const { return viewType; }
    projectData *getProject() const { return project; }
    // Null detaches the view from the project (exit): it paints nothing more.
    void setProject(projectData *p) { project = p; }

    virtual void refreshView(bool update);
    virtual void zoomBy(double factor);
    virtual void zoomToWorkingAreas();
    virtual void zoomToEditingArea();
    virtual void zoomToSelection();
    virtual void createStatusBitmaps() {}
    virtual bool isGLActive() const { return true; }
    double getZoom() const { return zoom; }

    // Shift with an arrow key moves the selection; there is nothing to move yet.
    bool moveSelectionByKey(wxKeyEvent &event);
    // Stores a link's state (channel 0 MQTT, 1 smart interface, 2 HERMES)
    // and shows the link field of the status bar; 9 without a status bar.
    int setCommunicationState(int state, int channel);
    static int getCommunicationState(int channel);
    void updateEditMenuStates() {}

    // View type of the view the mouse moved over last (1 when none yet).
    static int getLastMouseViewType();
    static void resetLastMouseViewType();
    // The engine-wide user-interface-enabled flag (initially true).
    static void setUIEnabled(bool enabled);
    static bool isUIEnabled();

  protected:
    projectData *project;
    DrawCanvasSwitcher *switcher;
    engineInitData *init;
    int viewType;
    double zoom = 1.0;

  private:
    void onPaint(wxPaintEvent &event);
    void onMouse(wxMouseEvent &event);
};
