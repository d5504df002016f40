// The canvas's "Motion" page: the motion page without an owning dialog in
// the property notebook, told of every axis position the engine reports and
// of every new set-up of devices and motion controllers.
#include <wx/notebook.h>

#include <chrono>
#include <thread>

#include "canvas/DrawCanvas.h"
#include "marking/dataProcessing.h"
#include "marking/markingServices.h"
#include "dialogs/motion/motionNotebookPage.h"
#include "marking/deviceProbe.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/engine_init_data.h"

namespace {

// "InitShowUI" bit and project switch ("Show Tab-Panes in Mark Dialogue")
// that leave the motion page out.
constexpr uint32_t kNoMotionPage = 0x400000;
constexpr uint8_t kMotionTabOff = 0x08;

// The canvas whose page takes the engine's reports. Device threads read it;
// it changes only while no devices are open (building and closing).
std::atomic<DrawCanvas *> motionCanvas{nullptr};

void axisPositionToCanvas(double position, int controller, int axis) {
    if (DrawCanvas *canvas = motionCanvas) canvas->updateAxisPosition(position, controller, axis);
}

void motionSetupToCanvas() {
    if (DrawCanvas *canvas = motionCanvas) canvas->updateMotionPage();
}

}  // namespace

void DrawCanvas::buildMotionPage(wxNotebook *book) {
    const uint32_t show = init ? init->showUI : 0;
    if (!book || (show & kNoMotionPage) || (project->settings.markDialogTabs & kMotionTabOff)) return;
    auto *page = new motionNotebookPage(project, init, nullptr, true, book);
    book->AddPage(page, translate("Motion"), false);
    page->Layout();
    // The page may go with the notebook before the canvas does.
    page->Bind(wxEVT_DESTROY, [this, page](wxWindowDestroyEvent &e) {
        motionNotebookPage *expected = page;
        if (e.GetEventObject() == page) m_motionPage.compare_exchange_strong(expected, nullptr);
        e.Skip();
    });
    m_motionPage = page;
    motionCanvas = this;
    markingHost.canvasAxisPosition = axisPositionToCanvas;
    deviceProbeLinks.updateMotionPage = motionSetupToCanvas;
}

void DrawCanvas::releaseMotionPage() {
    DrawCanvas *self = this;
    if (motionCanvas.compare_exchange_strong(self, nullptr)) {
        markingHost.canvasAxisPosition = nullptr;
        deviceProbeLinks.updateMotionPage = nullptr;
    }
    motionNotebookPage *page = m_motionPage.exchange(nullptr);
    if (!page) return;
    // Still in the notebook: it goes now, after its move has ended.
    if (auto *book = dynamic_cast<wxBookCtrlBase *>(page->GetParent())) {
        const int index = book->FindPage(page);
        if (index != wxNOT_FOUND) book->RemovePage(size_t(index));
    }
    delete page;
}

void DrawCanvas::finishMotionMove(bool stopping) {
    motionNotebookPage *page = m_motionPage;
    if (!page) return;
    // A stop that comes before the move's run has begun is forgotten when
    // the run begins: it is repeated until the move is over.
    while (stopping && page->isMoveRunning()) {
        if (dataProcessing *engine = dataProcessingPtr) engine->stop(99);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    page->finishMove();
}

void DrawCanvas::updateMotionPage() {
    if (motionNotebookPage *page = m_motionPage) page->requestAxisUIUpdate();
}

void DrawCanvas::updateAxisPosition(double position, int controller, int axis) {
    if (motionNotebookPage *page = m_motionPage) page->setAxisPosition(position, controller, axis);
}
