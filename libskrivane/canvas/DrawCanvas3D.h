// The OpenGL view of the project: the 3-D view of the switcher, the
// project-settings dialog's preview and the projector's picture. A GL
// canvas covers the view (all but the strip of view buttons at the bottom);
// its DrawGLContext does the OpenGL work, the view keeps the camera and turns
// mouse drags into camera moves. It never edits elements. When OpenGL cannot
// be brought up the view says so once and the switcher shows the top view.
#pragma once

#include <functional>
#include <memory>

#include "canvas/DrawCanvasBase.h"

class DrawGLContext;
class wxGLCanvas;
class wxMouseEvent;
class wxPaintEvent;
class wxSizeEvent;

class DrawCanvas3D : public DrawCanvasBase {
  public:
    DrawCanvas3D(projectData *project, wxWindow *parent, DrawCanvasSwitcher *switcher, int viewType,
                 engineInitData *init, int projectionMode, long style, int allowDisable, wxToolBar *toolbar,
                 wxSplitterWindow *splitter);
    ~DrawCanvas3D() override;

    // -1 without OpenGL, 1 fixed pipeline, 3 shaders.
    int getGLMode() const { return m_glMode; }
    bool isGLActive() const override { return m_glMode == 1 || m_glMode == 3; }
    // Still waiting for its first paint on the screen to set up OpenGL.
    bool isGLPending() const { return m_initPending; }
    // Called once that first paint has set OpenGL up or found none, from
    // the paint handler: whoever replaces the view does it later.
    void setGLSetUpHandler(std::function<void()> handler) { m_glSetUp = std::move(handler); }
    bool isProjectionMode() const { return m_projectionMode; }

    void zoomBy(double factor) override;
    void zoomToWorkingAreas() override;
    void zoomToEditingArea() override;
    bool zoomToSelection() override { return true; }
    void refreshView(bool update) override;
    // Without OpenGL: the 2-D top picture; with it: the background of the
    // strip below the GL canvas (the base adds its view buttons).
    void drawView(wxDC &dc, int width, int height) override;
    // No 2-D editing here.
    void onMouseEvent(wxMouseEvent &) override {}
    void Refresh(bool eraseBackground = true, const wxRect *rect = nullptr) override;

    // Drops and re-creates the static scene (after loads and re-slicing);
    // false without OpenGL.
    bool rebuildScene();
    // Camera control from the GL canvas's mouse motion.
    void onGLMouseMotion(wxMouseEvent &event);
    // Paints one frame into the GL canvas (its paint handler).
    void paintGL();
    void cycleRenderMode();
    int getRenderMode() const;
    void resetCamera();

    void setZoom(double zoom);
    double getZoom() const { return m_cameraZoom; }
    void setPanX(double pan);
    double getPanX() const { return m_panX; }
    void setPanY(double pan);
    double getPanY() const { return m_panY; }
    void setRotationX(double angle);
    double getRotationX() const { return m_rotX; }
    // Y and Z turn only on the shader path; elsewhere they read back 0.
    void setRotationY(double angle);
    double getRotationY() const;
    void setRotationZ(double angle);
    double getRotationZ() const;
    // The stored Z angle (the setter keeps angle - 180).
    float storedRotationZ() const { return m_rotZ; }

    wxGLCanvas *getGLCanvas() const { return m_glCanvas; }
    DrawGLContext *getGLContext() const { return m_glContext; }
    bool isDragging() const { return m_dragging; }
    // The view's working-area marker of head 0 exists (an area at least 1 um in every direction).
    bool hasWorkingAreaMarker(int head) const;
    // Draws one frame off screen and reads it back as an RGB image.
    wxImage readPixels();
    // Draws one frame into the back buffer (no swap); false when nothing was drawn.
    bool renderFrame();
    // One frame on or off screen, read back into picture when given.
    bool drawFrame(bool offScreen, wxImage *picture);

  private:
    void onGLPaint(wxPaintEvent &event);
    void onGLSize(wxSizeEvent &event);
    void onGLWheel(wxMouseEvent &event);
    void onViewSize(wxSizeEvent &event);
    // The part of the view the GL canvas covers.
    wxSize glAreaSize() const;
    void failed(const char *logLine);
    // Creates the GL context and brings OpenGL up (the view's GL mode says how it went).
    void initialise();

    bool m_projectionMode;
    bool m_workAreaMarkers[9] = {};
    double m_panX = 0, m_panY = 0;
    double m_cameraZoom = 0.0135;
    float m_rotX = 0, m_rotY = 0, m_rotZ = 0;
    DrawGLContext *m_glContext = nullptr;
    wxGLCanvas *m_glCanvas = nullptr;
    int m_glWidth = 0, m_glHeight = 0;
    int m_glMode = -1;
    bool m_initPending = false;  // waits for the canvas to reach the screen
    std::function<void()> m_glSetUp;
};
