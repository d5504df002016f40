#include "canvas/DrawCanvas.h"

#include <wx/dc.h>
#include <wx/event.h>

#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "shell/DrawCanvasSwitcher.h"
#include "shell/pendingCommands.h"

DrawCanvas::DrawCanvas(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type, engineInitData *engine, bool,
                       wxWindow *)
    : DrawCanvasBase(p, parent, s, type, engine, wxTAB_TRAVERSAL | wxNO_BORDER, false, nullptr, nullptr) {}

bool DrawCanvas::processCommand(wxCommandEvent &event) {
    switch (event.GetId()) {
        case 1089:  // zoom in
            if (switcher) switcher->zoomBy(1.15f);
            return true;
        case 1090:  // zoom out
            if (switcher) switcher->zoomBy(0.87f);
            return true;
        case 1091:  // zoom to the working areas
            if (switcher) switcher->zoomToWorkingAreas();
            return true;
        case 1103:  // zoom to the editing area
            if (switcher) switcher->zoomToEditingArea();
            return true;
        default:
            commandNotAvailable(event.GetId());
            return true;
    }
}

void DrawCanvas::deleteAllElements() { refreshView(false); }

DrawCanvas3D::DrawCanvas3D(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type, engineInitData *engine,
                           int, long style, int, wxToolBar *toolbar, wxSplitterWindow *splitter)
    : DrawCanvasBase(p, parent, s, type, engine, style, false, toolbar, splitter) {}

int DrawCanvas3D::rebuildScene() {
    Refresh(false);
    return RUVO_OK;
}

void DrawCanvas3D::drawView(wxDC &dc, int, int) {
    dc.SetBackground(wxBrush(wxColour(0xD8, 0xDC, 0xE0)));
    dc.Clear();
    dc.SetTextForeground(wxColour(0x30, 0x30, 0x30));
    dc.DrawText(translate("3-D view"), 6, 4);
}
