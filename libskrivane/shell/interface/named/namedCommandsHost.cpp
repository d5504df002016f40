// Named commands of a host that embeds or drives the user interface: the
// views' repaint and layout, the capture of the 2-D view into a picture
// file, the colours of the views, the lock of the drawing area, which mouse
// and element reports reach the host's callback, and the windows a host
// places its own controls into.
#include <wx/panel.h>
#include <wx/toolbar.h>

#include <atomic>

#include "canvas/DrawCanvas.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/engine_init_data.h"
#include "model/commandRelay.h"
#include "shell/interface/named/namedCommandFamilies.h"
#include "shell/interface/namedCommands.h"
#include "model/result_callback.h"
#include "shell/window/DrawCanvasSwitcher.h"
#include "shell/window/buildMainUi.h"

namespace {

// The report switches a host set last (the canvas keeps both as one pair).
std::atomic<bool> reportPress{false}, reportRelease{false};

int onSwitcher(void (*act)(DrawCanvasSwitcher *)) {
    return canvasCommandRelay().run([act] {
        if (DrawCanvasSwitcher *switcher = switcherPtr) act(switcher);
        return int(RUVO_OK);
    });
}

int captureView() {
    const namedCommandState &s = commandState();
    const wxString path = s.capturePath;
    const int width = s.captureWidth, height = s.captureHeight;
    return canvasCommandRelay().run([path, width, height] {
        DrawCanvasSwitcher *switcher = switcherPtr;
        DrawCanvas *canvas = switcher ? switcher->getDrawCanvas() : nullptr;
        if (!canvas || path.empty()) return int(RUVO_ERROR_WRITE_FILE);
        return canvas->captureView(path, width, height) ? int(RUVO_OK) : int(RUVO_ERROR_WRITE_FILE);
    });
}

// A window of the main user interface handed to the host.
template <typename T>
int handOut(valueSlot value, T *window) {
    T **out = slotPointer<T *>(value);
    if (!out) return RUVO_ERROR_INVALID_INPUT;
    *out = window;
    return RUVO_OK;
}

}  // namespace

bool runHostNamedCommand(int number, valueSlot value, int *rc) {
    projectData *project = projectDataPtr;
    *rc = RUVO_OK;
    switch (number) {
        case NC_REFRESH:
            *rc = onSwitcher([](DrawCanvasSwitcher *s) { s->repaintViews(); });
            return true;
        case NC_ON_SIZE:
            *rc = onSwitcher([](DrawCanvasSwitcher *s) { s->SendSizeEvent(); });
            return true;
        case NC_SET_UI_ENABLED: {
            const bool on = slotInt(value) != 0;
            *rc = canvasCommandRelay().run([on] {
                DrawCanvasBase::setUIEnabled(on);
                return int(RUVO_OK);
            });
            return true;
        }
        case NC_SET_VIEW_COL:
            if (project) project->settings.backgroundColour = slotUnsigned(value);
            return true;
        case NC_SET_WA_COL:
            if (project) project->settings.workingAreaBorderColour = slotUnsigned(value);
            return true;
        case NC_SET_EA_COL:
            if (project) project->settings.editingAreaBorderColour = slotUnsigned(value);
            return true;
        case NC_LOCK_DRAW_AREA:
            if (engineInitData *init = engineInitPtr) {
                if (slotInt(value) == 1)
                    init->showUI |= SHOWUI_DRAW_AREA_LOCKED;
                else
                    init->showUI &= ~uint32_t(SHOWUI_DRAW_AREA_LOCKED);
            }
            return true;
        case NC_CAPTURE_VIEW:
            *rc = captureView();
            return true;
        case NC_SWITCH_VIEW:
            // The view ids (1056-1060) are canvas commands; any other id has
            // no handler and answers 16.
            *rc = canvasCommandRelay().execute(slotInt(value), wxString());
            return true;
        case NC_SET_CALLBACK_L_MOUSE_DOWN:
        case NC_SET_CALLBACK_L_MOUSE_UP:
        case NC_SET_CALLBACK_ELEM_PARAM: {
            if (!hasResultCallback()) {
                *rc = RUVO_ERROR_INVALID_INPUT;
                return true;
            }
            const bool on = slotInt(value) == 1;
            if (number == NC_SET_CALLBACK_ELEM_PARAM) {
                setElementParameterReports(on);
                return true;
            }
            (number == NC_SET_CALLBACK_L_MOUSE_DOWN ? reportPress : reportRelease) = on;
            DrawCanvasBase::setMouseReports(reportPress, reportRelease);
            return true;
        }
        case NC_GET_PHOLD_RIGHT:
            *rc = handOut<wxPanel>(value, shellLayout.rightPanel);
            return true;
        case NC_GET_PHOLD_LEFT:
            *rc = handOut<wxPanel>(value, shellLayout.leftPanel);
            return true;
        case NC_GET_TOOLBAR:
            *rc = handOut<wxToolBar>(value, shellLayout.mainToolbar);
            return true;
        case NC_GET_TOOLBAR2:
            *rc = handOut<wxToolBar>(value, shellLayout.editToolbar);
            return true;
        default:
            return false;
    }
}
