// What the settings dialogs ask of a live preview: a small 2-D or 3-D view
// of a private copy of the project they edit, and the projector window the
// projection dialog aligns. The views are the canvas room's, which the
// settings dialogs cannot include (the two rooms share a floor), so they
// ask through this interface: the canvas room implements it and the shell
// registers that maker at start-up and clears it at unload.
//
// The dialogs hold a preview only as a wxWindow*: a child of the parent they
// gave, destroyed with it or by Destroy(). While no maker is registered the
// base class answers: it makes no preview (null) and every other call does
// nothing (0 for the projector's values), so a dialog opened then shows no
// preview and still works. Every call accepts a null window.
#pragma once

#include <functional>

class wxWindow;
struct engineInitData;
struct projectData;

// A 3-D preview's OpenGL state: it learns at its first paint whether
// OpenGL serves it.
enum class previewGL {
    flat,         // a 2-D view (or none): nothing to learn
    active,       // OpenGL serves it
    pending,      // not painted yet: whenGLSetUp tells when it knows
    unavailable,  // no OpenGL: the dialog puts a 2-D view in its place
};

// The projector window's alignment, in the view's units (zoom as a factor,
// offsets in mm, the corrections and the rotation in degrees).
enum class projectorValue { offsetX, offsetY, zoom, correctionX, correctionY, rotation };

class previewMaker {
  public:
    virtual ~previewMaker();

    // A view of project as a child of parent (top view for 2-D), or null.
    // The view draws project and never owns it: the caller keeps project
    // and init alive while the view lives, and detaches the view before it
    // frees project. style: the window style bits of the view.
    virtual wxWindow *make2D(wxWindow *parent, projectData *project, engineInitData *init, long style);
    virtual wxWindow *make3D(wxWindow *parent, projectData *project, engineInitData *init, long style);
    // Redraws the view from its project's settings and elements.
    virtual void refresh(wxWindow *view);
    // A 3-D view builds its scene anew (after a change of the areas or
    // their colours); a 2-D view needs nothing.
    virtual void rebuildScene(wxWindow *view);
    virtual void zoomBy(wxWindow *view, double factor);
    virtual void zoomToWorkingAreas(wxWindow *view);
    virtual void zoomToEditingArea(wxWindow *view);
    // The view paints nothing more of its project (before the project goes).
    virtual void detachProject(wxWindow *view);
    virtual previewGL glState(wxWindow *view);
    // Called once a pending 3-D view has learnt its OpenGL state.
    virtual void whenGLSetUp(wxWindow *view, std::function<void()> handler);
    // While on, no view draws elements: a dialog rebuilding its previews
    // and probing devices changes settings that the views would draw
    // half-made.
    virtual void suspendElementDrawing(bool on);

    // The projector window (the one the shell made, or null).
    virtual double projector(wxWindow *window, projectorValue which);
    virtual void setProjector(wxWindow *window, projectorValue which, double value);
    virtual void zoomProjector(wxWindow *window, double factor);
    // With the border the user can move and size the projector window.
    virtual void setProjectorBorder(wxWindow *window, bool withBorder);
};

// The registered maker, or the one that makes nothing.
previewMaker &previews();
// Registers maker (null clears); the caller keeps it alive until cleared.
void registerPreviewMaker(previewMaker *maker);
