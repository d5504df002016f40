#include "model/shellViews.h"

#include "model/shellLinkSlot.h"

// The link that stands in while the shell has registered none: every call
// does nothing and every answer is the one for "no view switcher".
viewsLink::~viewsLink() = default;

bool viewsLink::hasViewSwitcher() const { return false; }
DrawCanvasSwitcher *viewsLink::viewSwitcher() const { return nullptr; }
wxWindow *viewsLink::switcherWindow() const { return nullptr; }
DrawCanvas *viewsLink::drawCanvas() const { return nullptr; }
DrawCanvasBase *viewsLink::activeCanvas() const { return nullptr; }
DrawCanvasEdit *viewsLink::edit() const { return nullptr; }
int viewsLink::viewType() const { return 1; }
void viewsLink::switchToView(int) {}
void viewsLink::cycle3DRenderMode() {}
void viewsLink::refreshViews(bool, bool) {}
void viewsLink::repaintViews() {}
void viewsLink::refresh3DAndProjectorViews() {}
void viewsLink::zoomToWorkingAreas() {}
void viewsLink::zoomToEditingArea() {}
void viewsLink::zoomToSelection() {}
void viewsLink::zoomBy(float) {}
int viewsLink::invalidate3DView() { return 0; }
void viewsLink::selectElement(entityBase *, bool, bool) {}
void viewsLink::clearSelection() {}
void viewsLink::resetSelectionUI() {}
bool viewsLink::mayEditGeometry() const { return true; }

viewsLink &shellViews() { return shellLinkSlot<viewsLink>::current(); }

void setViewsLink(viewsLink *link) { shellLinkSlot<viewsLink>::set(link); }
