/*
 * Gives the drawing views their common window behaviour: fitting and zooming, painting, the view
 * buttons, mouse bookkeeping, key moves, image capture and status bar text. View changes go
 * through refreshView, which marks the cached bitmap stale; the next OnPaint lets redrawCache
 * rebuild it through drawView, then copies it to the window and draws the buttons on top. Mouse
 * events enter at OnMouse, which updates the pointer position, offers the event to the view
 * buttons and passes on what they leave to onMouseEvent. Some state is shared by all views of the
 * process, among it the link states, the one-time fit and the last parent size.
 */
#include "canvas/DrawCanvasBase.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "canvas/viewPainter.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/shellMainWindow.h"
#include "model/shellViews.h"
#include "model/shellIds.h"

namespace {

// Written by OnMouse for every event except the wheel, so zooming over a view does not make it the
// last one.
std::atomic<int> lastMouseViewType{VIEW_TOP};
std::atomic<bool> uiEnabled{true};
// Indexed by channel; the value 1 is shown as "+", any other value as "-".
int communicationStates[3] = {0, 0, 0};
// The editing area is fitted once per process, at the first real paint.
bool editingAreaFitted = false;

// The divisor is a double so that fractions survive: 62500 becomes 62.5.
double mm(int32_t micrometres) { return micrometres / 1000.0; }

// The buttons at the lower edge that switch the view; kind -1 toggles the 3-D models.
struct viewButton {
    // Left edge in pixels. Buttons are 27 wide and hit tests include both edges, so neighbours
    // must lie more than 27 apart, as 95 and 125 do.
    int x;
    // Also identifies the hovered button in m_hoveredViewButton, where 0 means none, so no row may
    // use 0.
    int kind;
    const char *label;
    const char *help;
};
// The loops in drawViewButtons and handleViewButtons run to a fixed 6; a new row needs both bounds
// changed. Rows need not be sorted by x.
const viewButton kViewButtons[] = {{32, VIEW_TOP, "T", "Switch to top view (standard)"},
                                   {95, VIEW_RIGHT, "R", "Switch to view from right"},
                                   {65, VIEW_FRONT, "F", "Switch to front view"},
                                   {155, VIEW_SPLIT, "4", "Switch to split view"},
                                   {125, VIEW_3D, "3D", "Switch to 3D view"},
                                   {185, -1, "M", "Toggle 3D models"}};

}  // namespace

std::function<void(const wxString &)> canvasUndoStepHook;

// The toolbar and splitter arguments are accepted but ignored. FULL_REPAINT_ON_RESIZE makes the
// whole window invalid on a size change, which suits a picture that is redrawn as one bitmap.
DrawCanvasBase::DrawCanvasBase(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type,
                               engineInitData *engine, long style, bool allowDisable, wxToolBar *, wxSplitterWindow *)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style | wxFULL_REPAINT_ON_RESIZE),
      project(p),
      switcher(s),
      init(engine),
      viewType(type),
      m_allowDisable(allowDisable) {
    // The transform holds its own copy of the view type; it must agree with viewType.
    m_view.viewType = type;
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the background from
    // being erased before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &DrawCanvasBase::OnPaint, this);
    Bind(wxEVT_SIZE, &DrawCanvasBase::OnSize, this);
    for (const auto *tag :
         {&wxEVT_LEFT_DOWN, &wxEVT_LEFT_UP, &wxEVT_LEFT_DCLICK, &wxEVT_MIDDLE_DOWN, &wxEVT_MIDDLE_UP, &wxEVT_RIGHT_DOWN,
          &wxEVT_RIGHT_UP, &wxEVT_MOTION, &wxEVT_ENTER_WINDOW, &wxEVT_LEAVE_WINDOW, &wxEVT_MOUSEWHEEL})
        Bind(*tag, &DrawCanvasBase::OnMouse, this);
}

DrawCanvasBase::~DrawCanvasBase() = default;

// A view created without allowDisable refuses to be disabled and returns false, which in wxWidgets
// means that the state did not change. Enabling always goes through.
bool DrawCanvasBase::Enable(bool enable) {
    if (!enable && !m_allowDisable) return false;
    return wxWindow::Enable(enable);
}

namespace {
// One setting for the whole process, consulted only where no view switcher decides.
bool standaloneEditPermitted = true;
}

// The condition groups as (switcher or hasViewSwitcher): a view without its own switcher still
// follows the shell's right as soon as a switcher exists anywhere.
bool DrawCanvasBase::editPermitted() const {
    return switcher || shellViews().hasViewSwitcher() ? shellViews().mayEditGeometry() : standaloneEditPermitted;
}

void DrawCanvasBase::setStandaloneEditPermission(bool permitted) { standaloneEditPermitted = permitted; }

bool DrawCanvasBase::editRightHeld() {
    return shellViews().hasViewSwitcher() ? shellViews().mayEditGeometry() : standaloneEditPermitted;
}

wxWindow *DrawCanvasBase::switcherWindow() const { return switcher ? shellViews().switcherWindow() : nullptr; }

// The dirty flag must be set before Update, which paints at once; otherwise OnPaint would only
// copy the old bitmap. Code that changes only the overlaid buttons calls Refresh directly and
// keeps the cache.
void DrawCanvasBase::refreshView(bool update) {
    m_dirty = true;
    Refresh(true);
    if (update) Update();
}

void DrawCanvasBase::zoomBy(double factor) {
    const wxSize size = GetSize();
    m_view.zoomBy(factor, size.x, size.y);
    refreshView(false);
}

// Fits the union of the working areas of all heads in use. Two fields spanning x 0 to 100 and 100
// to 200 mm, both 100 mm high, in an 800 x 600 window give min(6, 4) * 0.975 = 3.9 pixels per mm,
// and offsetX = 400 - 100 * 3.9 = 10, which centres x = 100.
void DrawCanvasBase::zoomToWorkingAreas() {
    if (!project) return;
    const projectSettings &s = project->settings;
    // The limits start inverted so that the first head in use replaces them. If no head is in use
    // the extent stays negative, fit rejects the resulting zoom, and the old one is kept.
    double maxX = -1e9, minX = 1e9, maxY = -1e9, minY = 1e9;
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!isHeadInUse(project, h)) continue;
        maxX = std::max(maxX, mm(s.fieldOffsetX[h] + s.fieldSizeX[h]));
        minX = std::min(minX, mm(s.fieldOffsetX[h]));
        maxY = std::max(maxY, mm(s.fieldOffsetY[h]));
        // A field's offset is its top-left corner: x grows to the right from it, while y runs
        // downwards, hence the subtraction.
        minY = std::min(minY, mm(s.fieldOffsetY[h] - s.fieldSizeY[h]));
    }
    // This bit makes the top and front views fit the editing area instead of the heads' union; the
    // right view uses the union either way.
    const bool editArea = (s.settingsFlags & 0x40000) != 0;
    const wxSize size = GetSize();
    const double W = size.x, H = size.y;
    // A union without extent has no finite fit: the zoom stays as it is.
    auto fit = [](double zoom, double old) { return std::isfinite(zoom) && zoom > 0 ? zoom : old; };
    switch (viewType) {
        case VIEW_TOP:
            if (editArea) {
                minX = mm(s.editingAreaLeft);
                maxX = minX + mm(s.editingAreaSizeX);
                maxY = mm(s.editingAreaTop);
                minY = maxY - mm(s.editingAreaSizeY);
            }
            // The smaller ratio makes both directions fit, and 0.975 leaves a narrow margin. The
            // offsets use the new zoom, so they have to be computed after it.
            m_view.zoom = fit(0.975 * std::min(H / (maxY - minY), W / (maxX - minX)), m_view.zoom);
            m_view.offsetX = static_cast<int>(W / 2 - (minX + maxX) / 2 * m_view.zoom);
            m_view.offsetY = static_cast<int>(H / 2 - (minY + maxY) / 2 * m_view.zoom);
            break;
        case VIEW_RIGHT:
            // Only the y extent, which runs horizontally in this view, decides the zoom; z = 0 is
            // put at half the window height.
            m_view.zoom = fit(0.975 * W / (maxY - minY), m_view.zoom);
            m_view.offsetZ = static_cast<int>(H / 2);
            m_view.offsetY = static_cast<int>(W / 2 - (minY + maxY) / 2 * m_view.zoom);
            break;
        case VIEW_FRONT:
            if (editArea) {
                m_view.offsetZ = 35;
                // The height of the editing area alone sets the zoom here, so a wide area may
                // reach beyond the sides of the window.
                m_view.zoom = fit(0.975 * 0.95 * H / mm(s.editingAreaSizeZ), m_view.zoom);
                const double cx = mm(s.editingAreaLeft) + mm(s.editingAreaSizeX) / 2;
                m_view.offsetX = static_cast<int>(W / 2 - cx * m_view.zoom);
            } else {
                m_view.offsetZ = static_cast<int>(H / 2);
                m_view.zoom = fit(0.975 * W / (maxX - minX), m_view.zoom);
                m_view.offsetX = static_cast<int>(W / 2 - (minX + maxX) / 2 * m_view.zoom);
            }
            break;
        default:
            return;
    }
    refreshView(false);
}

// Fits the editing area whatever the settings flags say. The top view fits width and height, the
// side views only the z size. editingAreaTop is the upper y edge, so the centre lies at y0 - h /
// 2. Other view types return without a repaint.
void DrawCanvasBase::zoomToEditingArea() {
    if (!project) return;
    const projectSettings &s = project->settings;
    const double w = mm(s.editingAreaSizeX), h = mm(s.editingAreaSizeY), d = mm(s.editingAreaSizeZ);
    const double x0 = mm(s.editingAreaLeft), y0 = mm(s.editingAreaTop);
    const wxSize size = GetSize();
    const double W = size.x, H = size.y;
    auto fit = [](double zoom, double old) { return std::isfinite(zoom) && zoom > 0 ? zoom : old; };
    switch (viewType) {
        case VIEW_TOP:
            m_view.zoom = fit(0.975 * std::min(H / h, W / w), m_view.zoom);
            m_view.offsetX = static_cast<int>(W / 2 - (x0 + w / 2) * m_view.zoom);
            m_view.offsetY = static_cast<int>(H / 2 - (y0 - h / 2) * m_view.zoom);
            break;
        case VIEW_RIGHT:
            m_view.offsetZ = 35;
            m_view.zoom = fit(0.975 * 0.95 * H / d, m_view.zoom);
            m_view.offsetY = static_cast<int>(W / 2 - (y0 - h / 2) * m_view.zoom);
            break;
        case VIEW_FRONT:
            m_view.offsetZ = 35;
            m_view.zoom = fit(0.975 * 0.95 * H / d, m_view.zoom);
            m_view.offsetX = static_cast<int>(W / 2 - (x0 + w / 2) * m_view.zoom);
            break;
        default:
            return;
    }
    refreshView(false);
}

// Example for the top view, without spot size: a box from (10, 40) to (30, 20) in an 800 x 600
// window gives 0.975 * min(40, 30) = 29.25, offsetX = 400 - 20 * 29.25 = -185 and offsetY = 300 -
// 30 * 29.25, cut to -577.
bool DrawCanvasBase::zoomToSelection() {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty()) return true;
    // The corners read below come from this update; without it they could still describe the
    // selection before its last change.
    sel->updateBoundingBox(nullptr);
    // With a switcher the active canvas supplies the window size, even when this view is a
    // different one.
    const DrawCanvasBase *active = switcher ? shellViews().activeCanvas() : this;
    const wxSize size = (active ? active : this)->GetSize();
    const double W = size.x, H = size.y;
    // Added on both sides of the box, so that a selection without extent in one direction still
    // gets a finite fit if it has a spot size.
    const double m = sel->largestSpotSize / 10000.0;
    const drvx_point &a = sel->cornerTopLeft, &b = sel->cornerBottomRight;
    // The top-left corner holds the larger y and z, so these differences run the other way round
    // than x.
    const double sx = b.x - a.x + 2 * m, sy = a.y - b.y + 2 * m, sz = a.z - b.z + 2 * m;
    if (sx < 0 || sy < 0 || sz < 0) return true;
    const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2, cz = (a.z + b.z) / 2;
    double zoom;
    switch (viewType) {
        case VIEW_TOP:
            zoom = 0.975 * std::min(W / sx, H / sy);
            break;
        case VIEW_RIGHT:
            zoom = 0.975 * std::min(W / sy, H / sz);
            break;
        case VIEW_FRONT:
            zoom = 0.975 * std::min(W / sx, H / sz);
            break;
        default:
            return true;
    }
    // A single point without spot size has no finite fit.
    if (!std::isfinite(zoom) || zoom <= 0) return true;
    m_view.zoom = zoom;
    // Only the two axes visible in the view are changed. In the right view y runs horizontally, so
    // its offset is taken from the width instead of the height.
    if (viewType != VIEW_RIGHT) m_view.offsetX = static_cast<int>(W / 2 - cx * zoom);
    if (viewType == VIEW_TOP) m_view.offsetY = static_cast<int>(H / 2 - cy * zoom);
    if (viewType == VIEW_RIGHT) m_view.offsetY = static_cast<int>(W / 2 - cy * zoom);
    if (viewType != VIEW_TOP) m_view.offsetZ = static_cast<int>(H / 2 - cz * zoom);
    refreshView(false);
    return false;
}

// Collects all the painter needs in one state object. The rubber band runs from m_anchor to
// m_pointer, both in project millimetres, so it stays in place when the zoom changes. Without a
// project the area is just cleared to white.
void DrawCanvasBase::drawView(wxDC &dc, int width, int height) {
    if (!project) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    viewPaintState state;
    state.view = &m_view;
    state.project = project;
    state.dragging = m_dragging;
    state.editPermitted = editPermitted();
    state.disabled = m_allowDisable && !IsEnabled();
    state.showUI = init ? init->showUI : 0;
    state.rubberBand = m_rubberBand;
    state.bandX0 = m_anchor[0];
    state.bandY0 = m_anchor[1];
    state.bandZ0 = m_anchor[2];
    state.bandX1 = m_pointer[0];
    state.bandY1 = m_pointer[1];
    state.bandZ1 = m_pointer[2];
    paintView(dc, state, width, height);
}

// Repaints only when the picture is stale or the size differs. A new bitmap has no defined
// content, so creating one also sets the dirty flag.
void DrawCanvasBase::redrawCache(int width, int height) {
    if (!m_cache.IsOk() || m_cache.GetWidth() != width || m_cache.GetHeight() != height) {
        m_cache = wxBitmap(width, height, 24);
        m_dirty = true;
    }
    if (!m_dirty) return;
    wxMemoryDC mdc(m_cache);
    drawView(mdc, width, height);
    // The bitmap has to leave this DC before OnPaint draws it through another one.
    mdc.SelectObject(wxNullBitmap);
    m_dirty = false;
}

void DrawCanvasBase::OnPaint(wxPaintEvent &) {
    // Created before the early return on purpose: a paint handler must construct a paint DC, or
    // some platforms keep sending paint events for the same area.
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // A window without area keeps its cached picture.
    if (size.x <= 0 || size.y <= 0) return;
    m_view.clientHeight = size.y;
    // The flag is set before the call, so a paint triggered by the fit cannot start it again. The
    // fit stands before redrawCache so that a changed zoom already shows in this picture.
    if (!editingAreaFitted && switcher && size.x > 50 && viewType != VIEW_3D) {
        editingAreaFitted = true;
        shellViews().zoomToEditingArea();
    }
    redrawCache(size.x, size.y);
    dc.DrawBitmap(m_cache, 0, 0, false);
    // The buttons go straight onto the window and not into the cache; a hover change therefore
    // needs only a Refresh, without rendering the drawing again.
    if (project && !(init && (init->showUI & (0x4000 | 0x800)))) drawViewButtons(dc);
    if (project && viewType != VIEW_3D) drawKeyIcon(dc, 215, "Alt");
}

// A key cap that tells which modifier has a meaning here (Alt draws the rubber band).
void DrawCanvasBase::drawKeyIcon(wxDC &dc, int x, const char *label) {
    const int y = m_view.clientHeight - 34;
    dc.SetPen(wxPen(wxColour(110, 110, 110)));
    dc.SetBrush(wxBrush(wxColour(248, 248, 248)));
    dc.DrawRoundedRectangle(x, y, 27, 17, 3);
    dc.SetFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS));
    dc.SetTextForeground(wxColour(60, 60, 60));
    const wxSize t = dc.GetTextExtent(label);
    dc.DrawText(label, x + (27 - t.x) / 2, y + (17 - t.y) / 2);
}

// Drawing and hit testing both ask this method, so a hidden button can never be hovered or
// clicked. A button for the view already shown is left out, and the right, front and split buttons
// also need 3-D to be enabled.
bool DrawCanvasBase::viewButtonShown(int index) const {
    const bool threeD = project && is3DEnabled(project, init);
    // Asks the switcher, because in split mode each view still keeps its own viewType.
    const bool split = switcher && shellViews().viewType() == VIEW_SPLIT;
    switch (kViewButtons[index].kind) {
        case VIEW_TOP:
            return viewType != VIEW_TOP;
        case VIEW_RIGHT:
            return threeD && viewType != VIEW_RIGHT;
        case VIEW_FRONT:
            return threeD && viewType != VIEW_FRONT;
        case VIEW_SPLIT:
            return threeD && switcher && !split;
        case VIEW_3D:
            return viewType != VIEW_3D && switcher;
        default:
            return (viewType == VIEW_3D || split) && !(init && (init->showUI2 & 0x10));
    }
}

void DrawCanvasBase::drawViewButtons(wxDC &dc) {
    const int top = m_view.clientHeight - 33;
    dc.SetFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).Bold());
    for (int i = 0; i < 6; ++i) {
        if (!viewButtonShown(i)) continue;
        const viewButton &b = kViewButtons[i];
        dc.SetPen(wxPen(wxColour(90, 100, 120)));
        dc.SetBrush(wxBrush(wxColour(235, 238, 244)));
        dc.DrawRoundedRectangle(b.x, top, 27, 27, 4);
        dc.SetTextForeground(wxColour(40, 50, 70));
        const wxSize t = dc.GetTextExtent(b.label);
        dc.DrawText(b.label, b.x + (27 - t.x) / 2, top + (27 - t.y) / 2);
        // The frame starts 2 pixels outside the button and is 31 wide: 2 + 27 + 2.
        if (m_hoveredViewButton == b.kind) {
            dc.SetPen(wxPen(wxColour(255, 0, 0), 1));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(b.x - 2, m_view.clientHeight - 35, 31, 31);
        }
    }
}

// A click is recognised by the release alone: the button hovered at the last motion is the one
// triggered, and the release position is not tested again. Returning true keeps the event from
// reaching the editing code.
bool DrawCanvasBase::handleViewButtons(wxMouseEvent &event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_UP && m_hoveredViewButton) {
        const int kind = m_hoveredViewButton;
        m_hoveredViewButton = 0;
        if (switcher) {
            if (kind > 0)
                shellViews().switchToView(kind);
            else
                shellViews().cycle3DRenderMode();
        }
        refreshView(false);
        return true;
    }
    // Motion with a button held is passed on, so a drag that crosses the view buttons continues
    // undisturbed.
    if (type != wxEVT_MOTION || event.ButtonIsDown(wxMOUSE_BTN_ANY)) return false;
    const int col = event.GetX(), row = event.GetY(), H = m_view.clientHeight;
    for (int i = 0; i < 6; ++i) {
        const viewButton &b = kViewButtons[i];
        // Uses the rectangle that drawViewButtons paints: with a client height of 600 the rows 567
        // to 594 hit.
        if (!viewButtonShown(i) || col < b.x || col > b.x + 27 || row < H - 33 || row > H - 6) continue;
        // Status text and repaint happen only when the hovered button changes, not on every motion
        // inside it.
        if (m_hoveredViewButton != b.kind) {
            m_hoveredViewButton = b.kind;
            if (shellMainWindow().statusBar()) shellMainWindow().statusBar()->SetStatusText(translate(b.help), 1);
            Refresh(false);
        }
        return true;
    }
    if (m_hoveredViewButton) {
        m_hoveredViewButton = 0;
        Refresh(false);
        if (shellMainWindow().statusBar()) shellMainWindow().statusBar()->SetStatusText(wxString(), 1);
    }
    return false;
}

// Example: when the parent grows from 800 to 1000 pixels, dw is -200 and the horizontal offset
// rises by 100. The size is stored at once, so a second view seeing the same resize computes a
// change of 0.
void DrawCanvasBase::OnSize(wxSizeEvent &event) {
    event.Skip();
    m_dirty = true;
    wxWindow *parent = GetParent();
    if (!parent || !IsShown()) return;
    // One stored parent size for all views: the first view that sees a
    // resize keeps the picture centred by half the change.
    static wxSize lastParentSize(0, 0);
    const wxSize now = parent->GetClientSize();
    // Until a parent size above 20 pixels in both directions has been stored, sizes are only
    // recorded; the first layout thus shifts nothing.
    if (lastParentSize.x > 20 && lastParentSize.y > 20) {
        // Leaves before the new size is stored, so a 3-D view does not use up the change that a
        // flat view has yet to apply.
        if (viewType != VIEW_TOP && viewType != VIEW_RIGHT && viewType != VIEW_FRONT) return;
        const double dw = lastParentSize.x - now.x, dh = lastParentSize.y - now.y;
        m_view.horizontalOffset() = static_cast<int>(m_view.horizontalOffset() - dw / 2);
        m_view.verticalOffset() = static_cast<int>(m_view.verticalOffset() - dh / 2);
        lastParentSize = now;
        if (switcher) shellViews().refreshViews(false, false);
    } else {
        lastParentSize = now;
    }
    Refresh(false);
}

// Draws through drawView into its own bitmap, so the result has no view buttons and the cache
// stays untouched. A window without client area gives an invalid image, which captureView checks
// for.
wxImage DrawCanvasBase::renderImage() {
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return wxImage();
    m_view.clientHeight = size.y;
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner block destroys the DC, and so releases the bitmap, before the conversion reads
        // it.
        wxMemoryDC mdc(bitmap);
        drawView(mdc, size.x, size.y);
    }
    return bitmap.ConvertToImage();
}

// The type is settled before anything is rendered, so an unsupported name fails early. Only
// all-lower and all-upper case are matched; ".Png" returns false.
bool DrawCanvasBase::captureView(const wxString &path, int width, int height) {
    wxBitmapType type;
    if (path.Contains(".png") || path.Contains(".PNG"))
        type = wxBITMAP_TYPE_PNG;
    else if (path.Contains(".bmp") || path.Contains(".BMP"))
        type = wxBITMAP_TYPE_BMP;
    else if (path.Contains(".gif") || path.Contains(".GIF"))
        type = wxBITMAP_TYPE_GIF;
    else if (path.Contains(".jpg") || path.Contains(".JPG"))
        type = wxBITMAP_TYPE_JPEG;
    else
        return false;
    // Hosts need not have registered the image handlers themselves.
    if (!wxImage::FindHandler(type)) wxInitAllImageHandlers();
    wxImage image = renderImage();
    if (!image.IsOk()) return false;
    const int iw = image.GetWidth(), ih = image.GetHeight();
    int w = iw, h = ih;
    // Two positive values are taken as they are, even if they distort the picture. With one
    // negative value that side follows the aspect: 800 x 600 asked for as (-1, 300) gives 800 *
    // 300 / 600 = 400 wide. Other combinations, such as zeros, keep the window size.
    if (width >= 1 && height >= 1) {
        w = width;
        h = height;
    } else if (width < 0 && height >= 1) {
        h = height;
        w = std::max(1, iw * height / ih);
    } else if (width >= 1 && height < 0) {
        w = width;
        h = std::max(1, ih * width / iw);
    }
    if (w != iw || h != ih) image.Rescale(w, h, wxIMAGE_QUALITY_HIGH);
    // GIF cannot store partial transparency, so an alpha channel is reduced to a mask before
    // saving.
    if (type == wxBITMAP_TYPE_GIF) image.ConvertAlphaToMask();
    return image.SaveFile(path, type);
}

// True means that the key was used up here. False lets the caller handle it otherwise: without
// Shift, without a selection, for other keys, or in the 3-D view.
bool DrawCanvasBase::moveSelectionByKey(wxKeyEvent &event) {
    entityGroup *sel = project ? project->selectionGroup : nullptr;
    if (!sel || sel->children.empty() || !event.ShiftDown()) return false;
    // Without the editing right the keys move nothing (the key is consumed).
    if (!editPermitted()) return true;
    // Ctrl is tested first and wins when Alt is held too.
    const double step = event.ControlDown() ? 5.0 : event.AltDown() ? 0.1 : 1.0;
    double d[3] = {0, 0, 0};
    // Picks the project axes that lie horizontally and vertically in this view: x and y from the
    // top, y and z from the right, x and z from the front.
    const int h = viewType == VIEW_RIGHT ? 1 : 0;
    const int v = viewType == VIEW_TOP ? 1 : 2;
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
            d[h] = -step;
            break;
        case WXK_RIGHT:
            d[h] = step;
            break;
        case WXK_UP:
            d[v] = step;
            break;
        case WXK_DOWN:
            d[v] = -step;
            break;
        default:
            return false;
    }
    if (viewType != VIEW_TOP && viewType != VIEW_RIGHT && viewType != VIEW_FRONT) return false;
    {
        // The entity mutex covers only the translation; the block ends before finishEdit
        // regenerates and repaints.
        ruvoMutexLocker lock(project->entityMutex);
        sel->translate(d[0], d[1], d[2], true, false);
    }
    finishEdit(false);
    return true;
}

// Without a status bar it returns before storing, so getCommunicationState keeps the old value. A
// channel outside 0 to 2 changes no state but still rewrites the text.
int DrawCanvasBase::setCommunicationState(int state, int channel) {
    wxStatusBar *bar = shellMainWindow().statusBar();
    if (!bar) return RUVO_ERROR_UNDEFINED;
    if (channel >= 0 && channel < 3) communicationStates[channel] = state;
    // The text goes into field 3, which exists only from four fields on.
    if (bar->GetFieldsCount() < 4) bar->SetFieldsCount(4);
    static const char *names[3] = {"MQTT", "Smart", "HERMES"};
    wxString text;
    for (int i = 0; i < 3; ++i) {
        if (!text.empty()) text += " ";
        // With only channel 0 at 1, the text reads "MQTT + Smart - HERMES -".
        text += wxString(names[i]) + (communicationStates[i] == 1 ? " +" : " -");
    }
    bar->SetStatusText(text, 3);
    return RUVO_OK;
}

int DrawCanvasBase::getCommunicationState(int channel) {
    return channel >= 0 && channel < 3 ? communicationStates[channel] : 0;
}

// Field edges count as inside, so a pointer on the border shared by two fields lists both heads.
// Outside all fields the result is empty.
wxString DrawCanvasBase::headsUnderPointer() const {
    if (!project) return wxString();
    const projectSettings &s = project->settings;
    wxString numbers, names;
    int previous = -1;
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        if (!isHeadInUse(project, h)) continue;
        const double left = mm(s.fieldOffsetX[h]), top = mm(s.fieldOffsetY[h]);
        const double right = left + mm(s.fieldSizeX[h]), bottom = top - mm(s.fieldSizeY[h]);
        if (m_pointer[0] < left || m_pointer[0] > right || m_pointer[1] < bottom || m_pointer[1] > top) continue;
        const int card = project->headToCard[h] + 1;
        // A card is skipped only when it equals that of the previous listed head: three heads on
        // cards 1, 1 and 2 give "1, 2", while all three head names appear.
        if (card != previous)
            numbers = numbers.empty() ? wxString::Format("%d", card) : wxString::Format("%s, %d", numbers, card);
        previous = card;
        names = names.empty() ? getHeadName(s, h) : wxString::Format("%s, %s", names, getHeadName(s, h));
    }
    return numbers.empty() ? wxString()
                           : wxString::Format("%s, %s %s", names, translate("Scanner Controller"), numbers);
}

void DrawCanvasBase::updateHeadStatusText(const wxString &text) {
    if (wxStatusBar *bar = shellMainWindow().statusBar()) bar->SetStatusText(headsUnderPointer() + text, 0);
}

int DrawCanvasBase::getLastMouseViewType() { return lastMouseViewType; }
void DrawCanvasBase::resetLastMouseViewType() { lastMouseViewType = VIEW_TOP; }
void DrawCanvasBase::setUIEnabled(bool enabled) { uiEnabled = enabled; }
bool DrawCanvasBase::isUIEnabled() { return uiEnabled; }

// The order matters: the pixel position comes first because the wheel needs it, then the project
// position with its snapping, and last the view buttons and the editing code, which reads
// m_pointer.
void DrawCanvasBase::OnMouse(wxMouseEvent &event) {
    m_view.clientHeight = GetClientSize().y;
    m_mousePx[0] = event.GetX();
    // Flipped so that y grows upwards, unlike the window coordinates of the event.
    m_mousePx[1] = m_view.clientHeight - event.GetY();
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        const wxSize size = GetSize();
        const int sign = event.GetWheelRotation() > 0 ? 1 : -1;
        // Zooming in shifts the view so that the place under the pointer moves towards the centre;
        // zooming out shifts it the other way. In an 800 pixel wide window with the pointer at 700
        // and zoom 2, the horizontal offset changes by (400 - 700) / 2 = -150. The shift uses the
        // old zoom, so it must precede zoomBy.
        m_view.horizontalOffset() += static_cast<int>(sign * (size.x / 2.0 - m_mousePx[0]) / m_view.zoom);
        m_view.verticalOffset() += static_cast<int>(sign * (size.y / 2.0 - m_mousePx[1]) / m_view.zoom);
        // One step in and one step out nearly cancel: 1.15 * 0.87 = 1.0005.
        zoomBy(sign > 0 ? 1.15f : 0.87f);
        return;
    }
    lastMouseViewType = viewType;
    m_view.toWorld(event.GetX(), event.GetY(), &m_pointer[0], &m_pointer[1], &m_pointer[2]);
    // Snaps the pointer itself, so the position display and the editing code get the same value. A
    // grid of 500 micrometres turns 12.3 mm into round(24.6) * 0.5 = 12.5 mm.
    if (project && (project->settings.settingsFlags & 0x40)) {
        const int32_t grid[3] = {project->settings.gridSizeX, project->settings.gridSizeY, project->settings.gridSizeZ};
        // An axis without grid size stays unsnapped.
        for (int i = 0; i < 3; ++i)
            if (grid[i] > 0) m_pointer[i] = std::round(m_pointer[i] / (grid[i] / 1000.0)) * (grid[i] / 1000.0);
    }
    if (shellMainWindow().statusBar() && switcher && viewType != VIEW_3D) {
        // Shown when the events run out: the status bar draws the whole
        // window at once, and a window whose property pages were just
        // replaced would be drawn before the toolkit gave them a size.
        m_positionText = translate("Position") + wxString::Format(": %.3f x %.3f x %.3f %s", m_pointer[0],
                                                                  m_pointer[1], m_pointer[2], translate("mm"));
        // At most one call is queued per view. Further motions only replace m_positionText, so a
        // burst of events ends in one status update with the latest position.
        if (!m_positionQueued) {
            m_positionQueued = true;
            CallAfter([this] {
                m_positionQueued = false;
                shellMainWindow().setProcessStatus(m_positionText);
            });
        }
    }
    if (handleViewButtons(event)) return;
    onMouseEvent(event);
}
