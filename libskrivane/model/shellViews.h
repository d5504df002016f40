// The view switcher and its views as the rooms below the shell reach them:
// refresh, zoom and switch the views, the canvases, the selection and the
// user's right to edit the geometry. The rooms below cannot include the
// shell, so the shell registers the link when the engine is loaded and
// clears it when it is unloaded. While none is registered a link that does
// nothing answers (null, false, empty): canvases made without a main window
// call it safely, as does a dialog opened after the exit.
//
// The calls act on the one view switcher the shell holds; they do nothing
// (and answer null) while it does not exist.
#pragma once

class DrawCanvas;
class DrawCanvasBase;
class DrawCanvasEdit;
class DrawCanvasSwitcher;
class entityBase;
class wxWindow;

class viewsLink {
  public:
    virtual ~viewsLink();

    virtual bool hasViewSwitcher() const;
    // The switcher itself, for the views it owns (never dereferenced below the shell).
    virtual DrawCanvasSwitcher *viewSwitcher() const;
    // The switcher as a window: the target of posted commands, a parent.
    virtual wxWindow *switcherWindow() const;
    virtual DrawCanvas *drawCanvas() const;
    virtual DrawCanvasBase *activeCanvas() const;
    virtual DrawCanvasEdit *edit() const;
    // The view shown (VIEW_TOP without a switcher).
    virtual int viewType() const;
    virtual void switchToView(int type);
    virtual void cycle3DRenderMode();
    virtual void refreshViews(bool all, bool update);
    virtual void repaintViews();
    virtual void refresh3DAndProjectorViews();
    virtual void zoomToWorkingAreas();
    virtual void zoomToEditingArea();
    virtual void zoomToSelection();
    virtual void zoomBy(float factor);
    virtual int invalidate3DView();
    virtual void selectElement(entityBase *element, bool syncTree, bool quiet);
    virtual void clearSelection();
    virtual void resetSelectionUI();
    // The user's right to edit the geometry (true without a switcher).
    virtual bool mayEditGeometry() const;
};

// The registered link, or the one that does nothing.
viewsLink &shellViews();
// Registers link (null clears).
void setViewsLink(viewsLink *link);
