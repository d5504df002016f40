// The window class of every drawing view: the main top view (DrawCanvas),
// the side views and the 3-D view (DrawCanvas3D). It keeps the mapping
// between project millimetres and window pixels, fits working areas,
// editing area or selection into the window, caches the painted picture,
// runs mouse editing (select, rubber band, move, scale, resize, rotate,
// slant, move the rotation centre, pan, wheel zoom) and offers the context
// menu and the selection-dependent command states. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <vector>

#include "drvx/drvx_types.h"

#include "canvas/viewTransform.h"

class DrawCanvasSwitcher;
class entityBase;
class entityGroup;
class wxKeyEvent;
class wxMenu;
class wxPaintEvent;
class wxMouseEvent;
class wxSizeEvent;
class wxSplitterWindow;
class wxToolBar;
struct engineInitData;
struct projectData;

enum editMode {
    EDIT_MODE_NONE = 0,
    EDIT_MODE_MOVE = 1,
    EDIT_MODE_SCALE_FREE_MAX = 2,
    EDIT_MODE_SCALE_FREE_MIN = 3,
    EDIT_MODE_SCALE_ASPECT = 4,
    EDIT_MODE_RESIZE_VERTICAL = 5,
    EDIT_MODE_RESIZE_HORIZONTAL = 6,
    EDIT_MODE_DRAG_POINTS = 7,
    EDIT_MODE_ROTATE_X = 8,
    EDIT_MODE_ROTATE_Y = 9,
    EDIT_MODE_ROTATE_Z = 10,
    EDIT_MODE_SLANT_X = 11,
    EDIT_MODE_SLANT_Y = 12,
    EDIT_MODE_SLANT_Z = 13,
    EDIT_MODE_HANDLE_LINE_V = 14,
    EDIT_MODE_HANDLE_LINE_H = 15,
    EDIT_MODE_HANDLE_POINT = 17,
    EDIT_MODE_MOVE_CENTRE_YZ = 18,
    EDIT_MODE_MOVE_CENTRE_XZ = 19,
    EDIT_MODE_MOVE_CENTRE_XY = 20,
};

// Called once per mouse gesture, before its first change, with the
// translated step name ("Drag", "Scale", "Rotate" ...). Undo snapshots hook
// in here; null records nothing.
extern std::function<void(const wxString &stepName)> canvasUndoStepHook;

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
    // True when nothing was done (empty or inverted selection).
    virtual bool zoomToSelection();
    virtual void createStatusBitmaps() {}
    virtual bool isGLActive() const { return true; }
    virtual void onElementCreated() {}
    virtual void onMouseEvent(wxMouseEvent &event);
    // Paints the whole view into dc (window, capture and off-screen alike).
    virtual void drawView(wxDC &dc, int width, int height);
    bool Enable(bool enable = true) override;

    double getZoom() const { return m_view.zoom; }
    const viewTransform &getTransform() const { return m_view; }
    viewTransform &transform() { return m_view; }

    // Renders the view at its window size into an image (no screen needed).
    wxImage renderImage();
    // Renders into an image file; the type follows the path's extension
    // (.png, .bmp, .gif, .jpg). A negative width or height keeps the aspect.
    bool captureView(const wxString &path, int width, int height);

    // Shift with an arrow key moves the selection (Ctrl 5 mm, Alt 0.1 mm, else 1 mm).
    bool moveSelectionByKey(wxKeyEvent &event);
    // Stores a link's state (channel 0 MQTT, 1 smart interface, 2 HERMES)
    // and shows the link field of the status bar; 9 without a status bar.
    int setCommunicationState(int state, int channel);
    static int getCommunicationState(int channel);
    // Status field 0: the heads whose working area holds the pointer, then text.
    void updateHeadStatusText(const wxString &text);
    // The same text without a status bar ("Scanhead 1, Scanner Controller 1").
    wxString headsUnderPointer() const;

    // Selection-dependent states of the edit commands.
    void getSelectionMenuStates(bool *canGroup, bool *canUngroup, bool *canDuplicate, bool *canDelete);
    void updateEditMenuStates();
    // The context menu (caller owns it); showContextMenu pops it up.
    wxMenu *buildContextMenu(bool pointEntriesOnly);
    void showContextMenu(bool pointEntriesOnly);
    // Edit commands that need the geometry-editing right; true for those
    // that must be refused now.
    static bool isEditCommandRefused(int id);

    // Mouse editing pieces (also driven by tests).
    entityBase *findElementAt(double x, double y, double z, double tolerance, bool acceptBitmaps, int *segment,
                              bool returnChild);
    bool hitTestElement(entityBase *element, double x, double y, double z, double tolerance, int *segment,
                        entityBase **child);
    void selectElementsInBox(entityBase *element, const double c1[3], const double c2[3]);
    bool isBoxInBand(const double c1[3], const double c2[3], const entityBase *element) const;
    void selectOnly(entityBase *element);
    void clearSelection();
    int getEditMode() const { return m_editMode; }
    // View kind of the view button under the pointer (0 none, -1 the
    // "Toggle 3D models" button).
    int getHoveredViewButton() const { return m_hoveredViewButton; }
    bool isRubberBandActive() const { return m_rubberBand; }
    bool editPermitted() const;
    // The editing right of views without a switcher (off-screen use).
    static void setStandaloneEditPermission(bool permitted);
    // The editing right as the one switcher (or the standalone setting) holds it.
    static bool editRightHeld();

    // Point editing: the point under the pointer (within the marker size of
    // its pixel) while editing is permitted; the first point of element (a
    // group's children, a primary element's attached ones) under it becomes
    // the dragged point.
    bool isPointUnderCursor(const drvx_point &point);
    bool hoverPoints(entityBase *element);
    // A point chosen in the point grid lies under the pointer.
    bool isOverSelectedPoint(entityBase *element);
    // Moves output point i by the distances and writes it back into the
    // element's own points through the inverse of its matrix, so that the
    // next regeneration keeps it; the first move of a gesture takes "Drag".
    void dragPoints(entityBase *element, double dX, double dY, double dZ, uint32_t i);
    // dragPoints for every point chosen in the point grid.
    void dragSelectedPoints(entityBase *element);
    entityBase *getDragPointElement() const { return m_dragPointElement; }
    uint32_t getDragPointIndex() const { return m_dragPointIndex; }

    // The handle under the pointer when the view offers one of element's
    // handles (index in getHandleIndex()).
    bool hoverHandles(entityBase *element);
    uint32_t getHandleIndex() const { return m_handleIndex; }

    // Places a milling tab where segment s of element is clicked (or
    // removes the tab there): 1, 4 outside the top view, 11 without memory,
    // 16 when the head or the shape does not allow it (told to the user).
    int placeMillingTab(double x, double y, entityBase *element, int segment);

    // Result events 22 (left press) and 23 (left release) with the pointer
    // position, switched by "CmdSetCallbackLMouseDown" / "...Up".
    static void setMouseReports(bool onPress, bool onRelease);

    // View type of the view the mouse moved over last (1 when none yet).
    static int getLastMouseViewType();
    static void resetLastMouseViewType();
    // The engine-wide user-interface-enabled flag (initially true).
    static void setUIEnabled(bool enabled);
    static bool isUIEnabled();

  protected:
    projectData *project;
    // The switcher that owns this view (null off-screen); reached through
    // the shell link, never dereferenced here.
    DrawCanvasSwitcher *switcher;
    // The switcher as a parent window; null without one.
    wxWindow *switcherWindow() const;
    engineInitData *init;
    int viewType;

    viewTransform m_view;
    bool m_dragging = false;
    bool m_dirty = true;
    bool m_allowDisable;
    wxBitmap m_cache;
    int m_editMode = EDIT_MODE_NONE;
    double m_pointer[3] = {0, 0, 0};
    double m_anchor[3] = {0, 0, 0};
    int m_mousePx[2] = {0, 0};
    int m_prevMousePx[2] = {0, 0};
    // The pointer's position for the status bar, shown once events run out.
    wxString m_positionText;
    bool m_positionQueued = false;
    bool m_undoPending = false;
    bool m_buttonDown = false;
    bool m_rubberBand = false;
    int m_hoveredViewButton = 0;

  protected:
    // The rows chosen in the point grid, and showing a moved point there
    // (the main view has the grid; other views have none).
    virtual std::vector<int> selectedPointRows() const { return {}; }
    virtual void showPointInGrid(uint32_t, const drvx_point &) {}
    virtual void revealPointRow(uint32_t) {}

    uint32_t m_handleIndex = 0;
    // The element whose handle the current gesture moved.
    entityBase *m_handleDragged = nullptr;
    entityBase *m_dragPointElement = nullptr;
    uint32_t m_dragPointIndex = 0;
    int m_markerSizePx = 4;

    // After an edit of the selection: outputs and what hangs on them are
    // regenerated, the project counts as changed, the views repaint.
    void finishEdit(bool all);

  private:
    void OnPaint(wxPaintEvent &event);
    void OnMouse(wxMouseEvent &event);
    void OnSize(wxSizeEvent &event);
    void redrawCache(int width, int height);
    bool viewButtonShown(int index) const;
    void drawViewButtons(wxDC &dc);
    void drawKeyIcon(wxDC &dc, int x, const char *label);
    // Hover and clicks on the view buttons; true when the event ends there.
    bool handleViewButtons(wxMouseEvent &event);
    void takeUndoStep(const char *name);
    void hover();
    // The milling-tab tool's press: the element and segment under the pointer.
    void millingTabPress(wxMouseEvent &event);
    void dragHandle(entityBase *J, double dX, double dY, double dZ);
    // A press taken by a drawing plug-in (true).
    bool drawingToolPress();
    // Hands the event to the plug-in drawing its new element and ends the
    // drawing when the plug-in has finished (768) or refused (9).
    void forwardToDrawPlugin(wxMouseEvent &event);
    // Places the chosen template at the click; false when nothing was placed.
    bool placeTemplate();
    void mouseEventSteps(wxMouseEvent &event);
    void releaseHandle();
    // The selection may be taken by the mouse and moved (editing right, a
    // finite box, no element that keeps its handles off).
    bool canMoveSelection();
    // The pointer lies inside or on the selection's box in this view's plane.
    bool isInsideSelectionBox() const;
    bool hoverSlant(entityBase *e, int hw, int hh, int hd);
    bool hoverRotate(entityBase *e);
    bool hoverCentre(entityBase *e);
    bool hoverResize(entityBase *e, int hw, int hh, int hd);
    bool hoverScaleAspect(entityBase *e);
    bool hoverScaleFree(entityBase *e);
    bool hoverMove();
    void setMode(int mode, int cursor, const char *help);
    void dragStep();
    void reportMouseButton(int event);
    // Scales the selection about the origin, then moves it; the live
    // picture takes the same change through the project's camera area.
    void scaleSelection(double fx, double fy, double fz, double tx, double ty, double tz);
    // Gives the camera area the top-left corner (x, y) and the size in mm
    // and lays the selected live picture over it at once.
    void setLiveArea(entityBase *live, double x, double y, double width, double height);
};
