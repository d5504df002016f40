#include "dialogs/previewMaker.h"

// The maker that stands in while the shell has registered none: no view is
// made, and a call on a view that cannot exist does nothing.
previewMaker::~previewMaker() = default;

wxWindow *previewMaker::make2D(wxWindow *, projectData *, engineInitData *, long) { return nullptr; }
wxWindow *previewMaker::make3D(wxWindow *, projectData *, engineInitData *, long) { return nullptr; }
void previewMaker::refresh(wxWindow *) {}
void previewMaker::rebuildScene(wxWindow *) {}
void previewMaker::zoomBy(wxWindow *, double) {}
void previewMaker::zoomToWorkingAreas(wxWindow *) {}
void previewMaker::zoomToEditingArea(wxWindow *) {}
void previewMaker::detachProject(wxWindow *) {}
previewGL previewMaker::glState(wxWindow *) { return previewGL::flat; }
void previewMaker::whenGLSetUp(wxWindow *, std::function<void()>) {}
void previewMaker::suspendElementDrawing(bool) {}
double previewMaker::projector(wxWindow *, projectorValue) { return 0.0; }
void previewMaker::setProjector(wxWindow *, projectorValue, double) {}
void previewMaker::zoomProjector(wxWindow *, double) {}
void previewMaker::setProjectorBorder(wxWindow *, bool) {}

namespace {
previewMaker noPreviews;
// Set at load and unload, read by dialogs in the GUI thread.
previewMaker *registeredMaker = nullptr;
}  // namespace

previewMaker &previews() { return registeredMaker ? *registeredMaker : noPreviews; }

void registerPreviewMaker(previewMaker *maker) { registeredMaker = maker; }
