#include "canvas/DrawCanvasBase.h"

#include <wx/dcbuffer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <atomic>

#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "shell/buildMainUi.h"
#include "shell/shellIds.h"

namespace {

std::atomic<int> lastMouseViewType{VIEW_TOP};
std::atomic<bool> uiEnabled{true};
int communicationStates[3] = {0, 0, 0};

const char *viewName(int type) {
    switch (type) {
        case VIEW_TOP:
            return "Top view (X/Y)";
        case VIEW_RIGHT:
            return "Right view (Y/Z)";
        case VIEW_FRONT:
            return "Front view (X/Z)";
        case VIEW_3D:
            return "3-D view";
        default:
            return "View";
    }
}

}  // namespace

DrawCanvasBase::DrawCanvasBase(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type,
                               engineInitData *engine, long style, bool, wxToolBar *, wxSplitterWindow *)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style | wxFULL_REPAINT_ON_RESIZE),
      project(p),
      switcher(s),
      init(engine),
      viewType(type) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &DrawCanvasBase::onPaint, this);
    Bind(wxEVT_MOTION, &DrawCanvasBase::onMouse, this);
    Bind(wxEVT_ENTER_WINDOW, &DrawCanvasBase::onMouse, this);
}

DrawCanvasBase::~DrawCanvasBase() = default;

void DrawCanvasBase::refreshView(bool update) {
    Refresh(false);
    if (update) Update();
}

void DrawCanvasBase::zoomBy(double factor) {
    if (factor > 0) zoom = std::min(100.0, std::max(0.01, zoom * factor));
    Refresh(false);
}

void DrawCanvasBase::zoomToWorkingAreas() {
    zoom = 1.0;
    Refresh(false);
}

void DrawCanvasBase::zoomToEditingArea() { zoomToWorkingAreas(); }

void DrawCanvasBase::zoomToSelection() { Refresh(false); }

bool DrawCanvasBase::moveSelectionByKey(wxKeyEvent &) { return false; }

int DrawCanvasBase::setCommunicationState(int state, int channel) {
    wxStatusBar *bar = shellLayout.statusBar;
    if (!bar) return RUVO_ERROR_UNDEFINED;
    if (channel >= 0 && channel < 3) communicationStates[channel] = state;
    if (bar->GetFieldsCount() < 4) bar->SetFieldsCount(4);
    static const char *names[3] = {"MQTT", "Smart", "HERMES"};
    wxString text;
    for (int i = 0; i < 3; ++i) {
        if (!text.empty()) text += " ";
        text += wxString(names[i]) + (communicationStates[i] == 1 ? " +" : " -");
    }
    bar->SetStatusText(text, 3);
    return RUVO_OK;
}

int DrawCanvasBase::getCommunicationState(int channel) {
    return channel >= 0 && channel < 3 ? communicationStates[channel] : 0;
}

int DrawCanvasBase::getLastMouseViewType() { return lastMouseViewType; }
void DrawCanvasBase::resetLastMouseViewType() { lastMouseViewType = VIEW_TOP; }
void DrawCanvasBase::setUIEnabled(bool enabled) { uiEnabled = enabled; }
bool DrawCanvasBase::isUIEnabled() { return uiEnabled; }

void DrawCanvasBase::onMouse(wxMouseEvent &event) {
    lastMouseViewType = viewType;
    event.Skip();
}

void DrawCanvasBase::onPaint(wxPaintEvent &) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxColour(0xD8, 0xDC, 0xE0)));
    dc.Clear();
    if (!project) return;  // detached while the project is torn down
    // The working area: a square in the middle, with the axes of the view.
    const int side = static_cast<int>(std::min(size.x, size.y) * 0.8 * zoom);
    const int cx = size.x / 2, cy = size.y / 2;
    dc.SetPen(wxPen(wxColour(0xA0, 0xA8, 0xB0)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(cx - side / 2, cy - side / 2, side, side);
    dc.SetPen(wxPen(wxColour(0xE0, 0xE4, 0xE8)));
    for (int i = 1; i < 10; ++i) {
        const int o = side * i / 10;
        dc.DrawLine(cx - side / 2 + o, cy - side / 2 + 1, cx - side / 2 + o, cy + side / 2 - 1);
        dc.DrawLine(cx - side / 2 + 1, cy - side / 2 + o, cx + side / 2 - 1, cy - side / 2 + o);
    }
    dc.SetPen(wxPen(wxColour(0xC0, 0x40, 0x40)));
    dc.DrawLine(cx, cy, cx + side / 4, cy);
    dc.SetPen(wxPen(wxColour(0x40, 0x90, 0x40)));
    dc.DrawLine(cx, cy, cx, cy - side / 4);
    dc.SetTextForeground(wxColour(0x30, 0x30, 0x30));
    dc.DrawText(translate(viewName(viewType)), 6, 4);
}
