#include "canvas/DrawCanvas.h"

#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "canvas/DrawGLContext.h"
#include "marking/markingServices.h"
#include "model/resource_bundle.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/accounts/user_accounts.h"
#include "model/commandRelay.h"
#include "model/shellMainWindow.h"
#include "model/shellIds.h"

namespace {

// "InitShowUI" bits that leave out a page of the property notebook.
constexpr uint32_t kNoElementPage = 0x10000000;
constexpr uint32_t kNoLayerPage = 0x40000000;

// The pages the panel fills; built empty here so that they are in place in
// their order before anything else joins the notebook.
wxScrolledWindow *newPropertyPage(wxNotebook *book) {
    auto *page = new wxScrolledWindow(book, wxID_ANY);
    page->SetSizer(new wxBoxSizer(wxVERTICAL));
    return page;
}

// The canvas whose information window the end of a marking run closes. The
// run ends on its own thread: the closing command is queued, and the GUI
// thread deletes the window.
std::atomic<DrawCanvas *> infoCanvas{nullptr};

void queueInformationClosed() {
    if (DrawCanvas *canvas = infoCanvas)
        canvas->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, CANVAS_MENU_INFORMATION_CLOSED));
}

}  // namespace

DrawCanvas::DrawCanvas(projectData *p, wxWindow *parent, DrawCanvasSwitcher *s, int type, engineInitData *engine, bool,
                       wxWindow *)
    : DrawCanvasBase(p, parent, s, type, engine, wxTAB_TRAVERSAL | wxNO_BORDER, false, nullptr, nullptr) {
    wxNotebook *book = shellMainWindow().propertyNotebook();
    const uint32_t show = engine ? engine->showUI : 0;
    if (book) {
        wxScrolledWindow *geometry = nullptr;
        if (!(show & SHOWUI_NO_PROPERTY_PANEL)) {
            geometry = newPropertyPage(book);
            geometry->SetName("Geometry");
        }
        wxWindow *element = nullptr;
        if (!(show & kNoElementPage)) {
            element = newPropertyPage(book);
            element->SetName("Element");
        }
        if (!(show & kNoLayerPage)) {
            wxScrolledWindow *layer = newPropertyPage(book);
            layer->SetName("Layer");
            m_layerPage = layer;
        }
        if (geometry) buildGeometryPage(geometry);
        if (element) buildElementPage(static_cast<wxScrolledWindow *>(element));
        if (m_layerPage) buildLayerPage(static_cast<wxScrolledWindow *>(m_layerPage));
        if (geometry) book->AddPage(geometry, translate("Geometry"), false);
        if (element) book->AddPage(element, translate("Element"), false);
        if (m_layerPage) book->AddPage(m_layerPage, translate("Layer"), false);
        for (wxWindow *page : {element, m_layerPage})
            if (page) page->Layout();
        buildMotionPage(book);
        if (geometry) geometry->Layout();
    }
    Bind(wxEVT_MENU, &DrawCanvas::OnMenu, this);
    installCommandHandlers(canvasCommandRelay(), true);
    infoCanvas = this;
    markingHost.closeCanvasInfo = queueInformationClosed;
}

DrawCanvas::~DrawCanvas() {
    DrawCanvas *self = this;
    if (infoCanvas.compare_exchange_strong(self, nullptr)) markingHost.closeCanvasInfo = nullptr;
    // The window has no parent: it goes now, while its destroy handler can
    // still reach this canvas.
    delete m_infoWindow;
    releaseMotionPage();
    endCapture();
    ruvo_thread_signal_release(m_captureWake);
    ruvo_thread_mutex_release(m_frameMutex);
    if (m_layerShown[1]) DrawGLContext::layerShown = nullptr;
    installCommandHandlers(canvasCommandRelay(), false);
}

void DrawCanvas::createStatusBitmaps() {
    // The login tool is of use only while user management is on; it sits on
    // the engine's tool bar, or on the host's when the engine built none.
    wxToolBar *bar = shellMainWindow().mainToolbar() ? shellMainWindow().mainToolbar()
                                                   : static_cast<wxToolBar *>(shellMainWindow().customTool());
    if (bar && bar->FindById(TOOL_USER_LOGIN)) bar->EnableTool(TOOL_USER_LOGIN, userPrivilegeInfo.userManagementEnabled);
    DrawCanvasBase::createStatusBitmaps();
}
