/*
 * Supplies the answers callers get while no main window is there, and the switch between them and
 * the registered link. shellServices returns the link last given to setShellLink, or the static
 * noShell, so callers need no null check on the link itself but must still check the pointers its
 * methods return. The methods here keep no state: after markProjectChanged,
 * projectHasUnsavedChanges still answers false.
 */
#include "model/shellLink.h"

#include <wx/bitmap.h>
#include <wx/thread.h>

#include <atomic>

// The link that stands in while the shell has registered none: every call
// does nothing and every answer is the one for "no main window".
shellLink::~shellLink() = default;

bool shellLink::hasViewSwitcher() const { return false; }
DrawCanvasSwitcher *shellLink::viewSwitcher() const { return nullptr; }
wxWindow *shellLink::switcherWindow() const { return nullptr; }
DrawCanvas *shellLink::drawCanvas() const { return nullptr; }
DrawCanvasBase *shellLink::activeCanvas() const { return nullptr; }
DrawCanvasEdit *shellLink::edit() const { return nullptr; }
int shellLink::viewType() const { return 1; }
void shellLink::switchToView(int) {}
void shellLink::cycle3DRenderMode() {}
void shellLink::refreshViews(bool, bool) {}
void shellLink::repaintViews() {}
void shellLink::refresh3DAndProjectorViews() {}
void shellLink::zoomToWorkingAreas() {}
void shellLink::zoomToEditingArea() {}
void shellLink::zoomToSelection() {}
void shellLink::zoomBy(float) {}
int shellLink::invalidate3DView() { return 0; }
void shellLink::selectElement(entityBase *, bool, bool) {}
void shellLink::clearSelection() {}
void shellLink::resetSelectionUI() {}
// True, unlike the other fixed yes-or-no answers here: without a shell, editing geometry is not
// blocked.
bool shellLink::mayEditGeometry() const { return true; }
void shellLink::setCommunicationState(int, int) {}
void shellLink::setProcessStatus(const wxString &) {}
void shellLink::updateVisionMenu(bool) {}
void shellLink::applyUserPrivileges(projectData *) {}
bool shellLink::isMarkDialogOpen() const { return false; }
void shellLink::importRasterImage() {}
wxString *shellLink::lastImportFolder() { return nullptr; }
wxString *shellLink::lastImportName() { return nullptr; }
// The unsigned output is left as it was, so a caller that reads it afterwards must set it before
// the call.
wxWindow *shellLink::openDevices(int, const wxString &, int, bool, unsigned *) { return nullptr; }

void shellLink::postCommand(int) {}
void shellLink::enableCommand(int, bool) {}
void shellLink::enablePluginTools(bool, bool) {}
void shellLink::commandNotAvailable(int) {}
const std::map<int, wxString> *shellLink::templateTable() const { return nullptr; }
void shellLink::selectStoredPreset() {}
wxMenuItem *shellLink::startVideoItem() const { return nullptr; }

bool shellLink::isMarkingRunActive() const { return false; }
// False means the function was dropped without being run, so a caller must not wait for its
// effect. postToEngineThread answers in the same way.
bool shellLink::startMarkingRunThread(std::function<void()>) { return false; }
void shellLink::endMarkingRuns() {}
void shellLink::closeMarkingEngine() {}
// Without the shell no loop of the engine's runs: the main thread is the GUI thread.
bool shellLink::isEngineEventThread() const { return wxThread::IsMain(); }
bool shellLink::postToEngineThread(std::function<void()>) { return false; }
bool shellLink::isEngineActive() const { return false; }

void shellLink::addUndoStep(const wxString &, bool, int, const void *) {}
// Gives 0 for each step, and settlePendingUndoStep ignores the number it gets, so the pair can be
// called without asking for a shell first.
size_t shellLink::addPendingUndoStep(const wxString &) { return 0; }
void shellLink::settlePendingUndoStep(size_t, bool) {}

void shellLink::markProjectChanged() {}
void shellLink::markProjectSaved() {}
bool shellLink::projectHasUnsavedChanges(const projectData *) const { return false; }
wxString shellLink::projectFileName() const { return wxString(); }
wxString shellLink::projectDirectory() const { return wxString(); }
void shellLink::setProjectFile(const wxString &, const wxString &) {}
void shellLink::showProjectLoadError(const wxString &, int, wxWindow *) {}

wxWindow *shellLink::mainWindow() const { return nullptr; }
wxStatusBar *shellLink::statusBar() const { return nullptr; }
wxToolBar *shellLink::mainToolbar() const { return nullptr; }
void *shellLink::customTool() const { return nullptr; }
wxNotebook *shellLink::propertyNotebook() const { return nullptr; }
EntityPanel *shellLink::elementTree() const { return nullptr; }
void shellLink::setStatusText(const wxString &, bool) {}
void shellLink::togglePenSettingsDialog(wxWindow *, projectData *, engineInitData *, int, int) {}
void shellLink::showLoginDialog(wxWindow *) {}
// The first argument is ignored and the fallback picture is used when given. Without one the
// bitmap is invalid, so test IsOk() before drawing it.
wxBitmap shellLink::loadIcon(const char *, const char *const *fallbackXpm) const {
    return fallbackXpm ? wxBitmap(fallbackXpm) : wxNullBitmap;
}

namespace {
shellLink noShell;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<shellLink *> registeredLink{nullptr};
}  // namespace

// The pointer is loaded once, so a link cleared meanwhile cannot yield a null reference. Acquire
// pairs with the release in setShellLink: what was written to the link before it was registered is
// visible here.
shellLink &shellServices() {
    shellLink *link = registeredLink.load(std::memory_order_acquire);
    return link ? *link : noShell;
}

// Only the pointer is kept: nothing is deleted here, and null brings noShell back. A reference
// handed out earlier may still be in use in another thread, so the link has to outlive those
// calls.
void setShellLink(shellLink *link) { registeredLink.store(link, std::memory_order_release); }
