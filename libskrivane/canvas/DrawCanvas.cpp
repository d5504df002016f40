#include "canvas/DrawCanvas.h"

#include <wx/dc.h>
#include <wx/event.h>

#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "shell/interface/pendingCommands.h"
#include "shell/window/DrawCanvasSwitcher.h"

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
