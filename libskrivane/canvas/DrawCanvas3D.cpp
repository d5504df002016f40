/*
 * Shows the project through OpenGL in a child canvas and keeps the camera (pan, zoom, three
 * angles) that each frame is drawn with. A camera change stores its value and asks for a repaint;
 * the paint handler then runs paintGL, renderFrame and drawFrame, which hands the camera to the GL
 * context and leaves the swap to paintGL. m_glMode gates this path: drawing and repainting do
 * nothing unless it is 1 or 3. GL is set up at construction if the canvas is already on the
 * screen, otherwise inside the first paint. readPixels uses the same drawFrame with a buffer of
 * its own.
 */
#include "canvas/DrawCanvas3D.h"

#include <epoxy/gl.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/glcanvas.h>
#include <wx/image.h>

#include <cstring>
#include <vector>

#include "canvas/DrawGLContext.h"
#include "marking/dataProcessing.h"
#include "model/debug_log.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"
#include "model/shellViews.h"
#include "model/shellIds.h"

namespace {
// The strip at the bottom of the view that keeps the view buttons.
constexpr int kButtonStrip = 35;
}  // namespace

DrawCanvas3D::DrawCanvas3D(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type, engineInitData *engine,
                           int projectionMode, long style, int allowDisable, wxToolBar *toolbar,
                           wxSplitterWindow *splitter)
    : DrawCanvasBase(p, parent, s, type, engine, style, allowDisable != 0, toolbar, splitter),
      m_projectionMode(projectionMode != 0) {
    resetCamera();
    if (p) {
        const projectSettings &st = p->settings;
        // A head gets a marker only when all three sizes reach 1: 100 x 100 x 0.5 gets none. The
        // flags are taken once here, and zoomToWorkingAreas depends on that of head 0.
        for (int h = 0; h < 9; ++h)
            m_workAreaMarkers[h] = st.fieldSizeX[h] >= 1 && st.fieldSizeY[h] >= 1 && st.fieldSizeZ[h] >= 1;
    }

    // This exit leaves both m_glCanvas and m_glContext null, so code reachable without OpenGL has
    // to test them or the GL mode first.
    if (!wxGLCanvas::IsDisplaySupported(static_cast<const int *>(nullptr))) {
        failed("failed to create wxGLCanvas");
        return;
    }
    m_glCanvas = new wxGLCanvas(this, wxID_ANY, nullptr, wxDefaultPosition, GetClientSize(), 0, "GLCanvas");
    m_glCanvas->Bind(wxEVT_MOTION, &DrawCanvas3D::onGLMouseMotion, this);
    m_glCanvas->Bind(wxEVT_PAINT, &DrawCanvas3D::onGLPaint, this);
    m_glCanvas->Bind(wxEVT_SIZE, &DrawCanvas3D::onGLSize, this);
    m_glCanvas->Bind(wxEVT_MOUSEWHEEL, &DrawCanvas3D::onGLWheel, this);
    Bind(wxEVT_SIZE, &DrawCanvas3D::onViewSize, this);
    // Releasing a button ends the drag and repaints, so that elements left out during the camera
    // move come back. Skip lets other handlers see the release too.
    for (const auto *tag : {&wxEVT_LEFT_UP, &wxEVT_RIGHT_UP, &wxEVT_MIDDLE_UP})
        m_glCanvas->Bind(*tag, [this](wxMouseEvent &event) {
            event.Skip();
            if (m_dragging) {
                m_dragging = false;
                refreshView(false);
            }
        });
    const wxSize size = m_glCanvas->GetClientSize();
    m_glWidth = size.x;
    m_glHeight = size.y;

    // A GL context needs a window on the screen: a view built inside a
    // window not shown yet (a dialog's preview) starts at its first paint.
    if (m_glCanvas->IsShownOnScreen())
        initialise();
    else
        m_initPending = true;
}

// Needs the canvas on the screen. It resets the camera, so values set while the view was still
// pending are lost; the set-up handler runs afterwards and can set them again.
void DrawCanvas3D::initialise() {
    // Cleared first, because the message box in failed() can let another paint in, which must not
    // start the set-up a second time.
    m_initPending = false;
    // The view itself only writes -1 to m_glMode; modes 1 and 3 can come only through the pointer
    // passed here.
    m_glContext = new DrawGLContext(m_glCanvas, project, this, init, m_projectionMode, &m_glMode);
    if (!m_glContext->IsOK()) {
        failed("failed to create DrawGLContext");
        return;
    }
    if (!m_glContext->initGL()) {
        failed("could not initialise DrawGLContext");
        return;
    }
    resetCamera();
    // The context starts filled and opaque; a new view shows outlines.
    m_glContext->cycleRenderMode();
}

DrawCanvas3D::~DrawCanvas3D() {
    // The context goes first, while the canvas it was created for still exists.
    delete m_glContext;
    m_glContext = nullptr;
    // The canvas goes before the view it reports to.
    if (m_glCanvas) m_glCanvas->Destroy();
    m_glCanvas = nullptr;
}

// Also called before a canvas exists, hence the null test. Mode -1 turns the GL paths off even if
// the context had already set another mode, and hiding the canvas uncovers the 2-D picture that
// drawView then paints.
void DrawCanvas3D::failed(const char *logLine) {
    writeLog(5, "%s", logLine);
    m_glMode = -1;
    if (m_glCanvas) m_glCanvas->Hide();
    const wxString text = m_projectionMode
                              ? translate("Could not initialise OpenGL canvas, can't open projection view!")
                              : translate("Could not initialise OpenGL canvas, switching back to 2D view!");
    ruvoMessageBox(dataProcessingPtr, isMessageBoxEnabled(init), text, translate("Error"), wxOK | wxICON_ERROR);
    if (switcher) shellViews().switchToView(VIEW_TOP);
}

// Only stores values; callers that want to see the result repaint themselves.
void DrawCanvas3D::resetCamera() {
    if (m_projectionMode) {
        m_rotX = 0;
        m_rotY = 0;
        m_rotZ = 180;
        m_cameraZoom = 0.022;
        m_panX = 0;
    } else {
        m_rotX = 115;
        m_rotY = 180;
        m_rotZ = 0;
        m_cameraZoom = 0.0135;
        m_panX = 0;
        m_panY = 0.05;
    }
}

bool DrawCanvas3D::hasWorkingAreaMarker(int head) const { return head >= 0 && head < 9 && m_workAreaMarkers[head]; }

// Multiplies without limits: a factor of 2 takes the starting zoom from 0.0135 to 0.027. A factor
// of 0 would lose the zoom until it is set or reset.
void DrawCanvas3D::zoomBy(double factor) {
    m_cameraZoom *= factor;
    refreshView(false);
}

void DrawCanvas3D::zoomToWorkingAreas() {
    if (!m_workAreaMarkers[0]) return;
    resetCamera();
    refreshView(false);
}

void DrawCanvas3D::zoomToEditingArea() { zoomToWorkingAreas(); }

void DrawCanvas3D::refreshView(bool update) {
    m_dirty = true;
    Refresh(true);
    // Update paints at once instead of waiting for the event loop.
    if (update && isGLActive()) m_glCanvas->Update();
}

void DrawCanvas3D::Refresh(bool eraseBackground, const wxRect *rect) {
    if (!isGLActive()) return;
    m_glCanvas->Refresh(eraseBackground, rect);
    // The strip below the GL canvas shows the view buttons.
    DrawCanvasBase::Refresh(false, rect);
}

void DrawCanvas3D::drawView(wxDC &dc, int width, int height) {
    if (m_glMode == -1) {
        DrawCanvasBase::drawView(dc, width, height);
        return;
    }
    const uint32_t bg = project ? project->settings.backgroundColour : 0xFFFFFF;
    // The lowest byte is red: 0x0080FF gives red 255, green 128, blue 0. Without a project the
    // strip is white.
    dc.SetBackground(wxBrush(wxColour(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF)));
    dc.Clear();
}

bool DrawCanvas3D::rebuildScene() {
    if (!isGLActive()) return false;
    // GL calls act on the current context, so this one must be current before its buffers are
    // replaced. The caller has to ask for the repaint.
    m_glCanvas->SetCurrent(*m_glContext);
    return m_glContext->rebuildBuffers() == 0;
}

void DrawCanvas3D::cycleRenderMode() {
    if (!m_glContext || !isGLActive()) return;
    m_glCanvas->SetCurrent(*m_glContext);
    m_glContext->cycleRenderMode();
    Refresh(true, nullptr);
}

int DrawCanvas3D::getRenderMode() const { return m_glContext ? m_glContext->getRenderMode() : 0; }

void DrawCanvas3D::setZoom(double zoom) {
    m_cameraZoom = zoom;
    refreshView(false);
}

void DrawCanvas3D::setPanX(double pan) {
    m_panX = pan;
    refreshView(false);
}

void DrawCanvas3D::setPanY(double pan) {
    m_panY = pan;
    refreshView(false);
}

void DrawCanvas3D::setRotationX(double angle) {
    m_rotX = static_cast<float>(angle);
    refreshView(false);
}

void DrawCanvas3D::setRotationY(double angle) {
    if (m_glMode != 3) return;
    m_rotY = static_cast<float>(angle);
    refreshView(false);
}

double DrawCanvas3D::getRotationY() const { return m_glMode == 3 ? m_rotY : 0.0; }

// Stored with an offset that getRotationZ adds back: 90 is kept as -90 and reads back as 90. After
// resetCamera the stored 0 of the 3-D view therefore reads as 180.
void DrawCanvas3D::setRotationZ(double angle) {
    if (m_glMode != 3) return;
    m_rotZ = static_cast<float>(angle - 180.0);
    refreshView(false);
}

double DrawCanvas3D::getRotationZ() const { return m_glMode == 3 ? m_rotZ + 180.0 : 0.0; }

void DrawCanvas3D::onGLMouseMotion(wxMouseEvent &event) {
    if (m_projectionMode) return;
    m_view.clientHeight = GetClientSize().y;
    m_anchor[0] = m_view.screenToWorldX(event.GetX());
    // Window y grows downwards, world y upwards, hence the flip.
    m_anchor[1] = m_view.screenToWorldY(m_view.clientHeight - event.GetY());
    // Large selected elements stay out of the picture while the camera moves.
    m_dragging = event.Dragging();
    if (event.Dragging()) {
        // Old position minus new. Moving the pointer from 10 to 14 gives dx = -4, so at zoom
        // 0.0135 the pan grows by 0.054 and the picture follows the pointer. With both buttons
        // down the right one wins and the view turns.
        const double dx = m_pointer[0] - m_anchor[0], dy = m_pointer[1] - m_anchor[1];
        if (event.RightIsDown()) {
            m_rotY = static_cast<float>(m_rotY + dx);
            m_rotX = static_cast<float>(m_rotX + dy);
        } else if (event.LeftIsDown()) {
            m_panX -= dx * m_cameraZoom;
            m_panY -= dy * m_cameraZoom;
        }
        refreshView(false);
    }
    // Stored on moves without a button too, so a drag starts from the latest position and does not
    // jump.
    m_pointer[0] = m_anchor[0];
    m_pointer[1] = m_anchor[1];
}

void DrawCanvas3D::onGLWheel(wxMouseEvent &event) {
    // The view's own mouse handling zooms; the GL canvas passes the turn on.
    wxMouseEvent forwarded(event);
    // The copy must look like an event of the view: its object, its id, and a position relative to
    // the view instead of the canvas.
    forwarded.SetEventObject(this);
    forwarded.SetId(GetId());
    forwarded.SetPosition(event.GetPosition() + m_glCanvas->GetPosition());
    GetEventHandler()->ProcessEvent(forwarded);
}

void DrawCanvas3D::onGLSize(wxSizeEvent &event) {
    event.Skip();
    const wxSize size = m_glCanvas->GetClientSize();
    m_glWidth = size.x;
    m_glHeight = size.y;
}

void DrawCanvas3D::onGLPaint(wxPaintEvent &) {
    // A paint handler must create this DC even if no frame follows; on Windows the area would
    // otherwise stay invalid and be painted again and again.
    wxPaintDC dc(m_glCanvas);
    if (m_initPending) {
        initialise();
        // Runs after a failed set-up as well. paintGL still uses this view afterwards, so the
        // handler must not delete it.
        if (m_glSetUp) m_glSetUp();
    }
    paintGL();
}

void DrawCanvas3D::paintGL() {
    if (renderFrame()) m_glCanvas->SwapBuffers();
}

wxSize DrawCanvas3D::glAreaSize() const {
    const wxSize client = GetClientSize();
    int h = client.y;
    // The strip at the bottom keeps the view buttons, except in the split
    // view and where the start-up record has no buttons.
    const bool split = switcher && shellViews().viewType() == VIEW_SPLIT;
    // A client area of 800 x 600 gives 800 x 565 with the strip and 800 x 600 without. In a view
    // lower than the strip the height turns negative, which callers must check.
    if (!split && init && !(init->showUI & 0x4000)) h -= kButtonStrip;
    return wxSize(client.x, h);
}

void DrawCanvas3D::onViewSize(wxSizeEvent &event) {
    event.Skip();
    // Sized here rather than while painting: the window system settles a
    // new size before the next frame is drawn into it.
    const wxSize size = glAreaSize();
    if (m_glCanvas && size.x > 0 && size.y > 0 && m_glCanvas->GetSize() != size)
        m_glCanvas->SetSize(0, 0, size.x, size.y);
}

bool DrawCanvas3D::renderFrame() { return drawFrame(false, nullptr); }

// Returns false before creating any GL object when the mode, the size, the screen or the context
// rules a frame out; picture is then untouched. The view mutex is held until the return, so it
// covers both drawing and reading back.
bool DrawCanvas3D::drawFrame(bool offScreen, wxImage *picture) {
    if (m_glMode != 1 && m_glMode != 3) return false;
    ruvoMutexLocker lock(project ? project->viewMutex : nullptr);
    const wxSize size = glAreaSize();
    const int w = size.x, h = size.y;
    if (w < 1 || h < 1) return false;
    if (m_glCanvas->GetSize() != size) m_glCanvas->SetSize(0, 0, w, h);
    m_glWidth = w;
    m_glHeight = h;
    if (!m_glCanvas->IsShownOnScreen() || !m_glCanvas->SetCurrent(*m_glContext)) return false;
    // Off screen the frame goes to a buffer of its own: what the window
    // system does to the window meanwhile cannot touch it.
    GLuint fbo = 0, buffers[2] = {0, 0};
    if (offScreen) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        // The frame buffer has no depth storage unless it is attached, and without it nearer parts
        // would not hide farther ones.
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    glViewport(0, 0, w, h);
    if (project) {
        m_glContext->renderScene(m_rotX, m_rotY, m_rotZ, static_cast<float>(m_panX), static_cast<float>(m_panY),
                                 m_cameraZoom, m_glWidth, m_glHeight);
    } else {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glFinish();
    if (picture) {
        std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 3);
        // By default GL pads rows to 4 bytes: a row 5 pixels wide would take 16 bytes instead of
        // 15 and overrun the tightly sized vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The frame has not been swapped yet, so on screen it is still in the back buffer.
        if (!offScreen) glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        *picture = wxImage(w, h);
        unsigned char *out = picture->GetData();
        // GL delivers the bottom row first, wxImage wants the top one first: with h = 3, output
        // row 0 comes from row 2.
        for (int y = 0; y < h; ++y)
            memcpy(out + static_cast<size_t>(y) * w * 3, rows.data() + static_cast<size_t>(h - 1 - y) * w * 3,
                   static_cast<size_t>(w) * 3);
    }
    if (offScreen) {
        // Makes the window the target again, so that the next paint does not draw into a deleted
        // buffer.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, buffers);
        glDeleteFramebuffers(1, &fbo);
    }
    return true;
}

// When no frame could be drawn the returned image is empty, so test IsOk before using it.
wxImage DrawCanvas3D::readPixels() {
    wxImage picture;
    drawFrame(true, &picture);
    return picture;
}
