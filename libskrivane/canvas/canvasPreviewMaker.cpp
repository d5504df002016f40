/*
 * Lets callers that hold a view or the projector window as a plain wxWindow create it and steer it
 * without knowing the canvas classes. Each call that takes a window casts it to the class it
 * needs; if the window is null or of another class, the call does nothing or returns a neutral
 * value. A caller can therefore create a 3-D view, ask for its OpenGL state and turn to a 2-D view
 * when OpenGL is unavailable. The maker keeps no state of its own, but it sets the drawing flag
 * that project loads set and clear too.
 */
#include "canvas/canvasPreviewMaker.h"

#include <utility>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawCanvasBase.h"
#include "canvas/ProjectionWin.h"
#include "canvas/viewPainter.h"
#include "model/shellIds.h"

namespace {

// dynamic_cast gives null for a null pointer as well as for a window of another class, so the one
// test in each caller covers both.
DrawCanvasBase *viewOf(wxWindow *window) { return dynamic_cast<DrawCanvasBase *>(window); }
DrawCanvas3D *view3DOf(wxWindow *window) { return dynamic_cast<DrawCanvas3D *>(window); }
ProjectionWin *projectorOf(wxWindow *window) { return dynamic_cast<ProjectionWin *>(window); }

class canvasPreviews : public previewMaker {
  public:
    // A preview has no switcher: it never steers the main views.
    wxWindow *make2D(wxWindow *parent, projectData *project, engineInitData *init, long style) override {
        return new DrawCanvasBase(project, parent, nullptr, VIEW_TOP, init, style, true, nullptr, nullptr);
    }
    wxWindow *make3D(wxWindow *parent, projectData *project, engineInitData *init, long style) override {
        return new DrawCanvas3D(project, parent, nullptr, VIEW_TOP, init, 0, style, 1, nullptr, nullptr);
    }
    void refresh(wxWindow *view) override {
        if (DrawCanvasBase *v = viewOf(view))
            v->refreshView(false);
        else if (ProjectionWin *p = projectorOf(view))
            p->refreshView(false);
    }
    void rebuildScene(wxWindow *view) override {
        if (DrawCanvas3D *v = view3DOf(view)) v->rebuildScene();
    }
    void zoomBy(wxWindow *view, double factor) override {
        if (DrawCanvasBase *v = viewOf(view)) v->zoomBy(factor);
    }
    void zoomToWorkingAreas(wxWindow *view) override {
        if (DrawCanvasBase *v = viewOf(view)) v->zoomToWorkingAreas();
    }
    void zoomToEditingArea(wxWindow *view) override {
        if (DrawCanvasBase *v = viewOf(view)) v->zoomToEditingArea();
    }
    void detachProject(wxWindow *view) override {
        if (DrawCanvasBase *v = viewOf(view)) v->setProject(nullptr);
    }
    previewGL glState(wxWindow *view) override {
        // A window that is no DrawCanvas3D, null included, counts as flat. Unavailable means that
        // OpenGL is neither running nor still awaited.
        DrawCanvas3D *v = view3DOf(view);
        if (!v) return previewGL::flat;
        if (v->isGLActive()) return previewGL::active;
        return v->isGLPending() ? previewGL::pending : previewGL::unavailable;
    }
    void whenGLSetUp(wxWindow *view, std::function<void()> handler) override {
        // For any other window the handler is dropped without being called, so a caller must not
        // wait for it there.
        if (DrawCanvas3D *v = view3DOf(view)) v->setGLSetUpHandler(std::move(handler));
    }
    // The flag is set, not counted: the last writer wins, and a project load that ends clears a
    // suspension made here.
    void suspendElementDrawing(bool on) override { elementDrawingSuspended = on; }

    double projector(wxWindow *window, projectorValue which) override {
        const ProjectionWin *p = projectorOf(window);
        // 0.0 is also a valid offset or rotation, so the result does not tell a caller that the
        // projector window is absent.
        if (!p) return 0.0;
        switch (which) {
            case projectorValue::offsetX: return p->getOffsetX();
            case projectorValue::offsetY: return p->getOffsetY();
            case projectorValue::zoom: return p->getZoom();
            case projectorValue::correctionX: return p->getCorrectionX();
            case projectorValue::correctionY: return p->getCorrectionY();
            case projectorValue::rotation: return p->getRotation();
        }
        return 0.0;
    }
    void setProjector(wxWindow *window, projectorValue which, double value) override {
        ProjectionWin *p = projectorOf(window);
        if (!p) return;
        switch (which) {
            case projectorValue::offsetX: p->setOffsetX(value); break;
            case projectorValue::offsetY: p->setOffsetY(value); break;
            case projectorValue::zoom: p->setZoom(value); break;
            case projectorValue::correctionX: p->setCorrectionX(value); break;
            case projectorValue::correctionY: p->setCorrectionY(value); break;
            case projectorValue::rotation: p->setRotation(value); break;
        }
    }
    void zoomProjector(wxWindow *window, double factor) override {
        if (ProjectionWin *p = projectorOf(window)) p->zoomBy(factor);
    }
    void setProjectorBorder(wxWindow *window, bool withBorder) override {
        if (ProjectionWin *p = projectorOf(window)) p->setDraggingBorder(withBorder);
    }
};

}  // namespace

previewMaker &canvasPreviewMaker() {
    // Built on the first call and kept until the program ends; callers share this one object and
    // must not delete it.
    static canvasPreviews maker;
    return maker;
}
