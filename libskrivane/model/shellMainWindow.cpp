#include "model/shellMainWindow.h"

#include <wx/bitmap.h>

#include "model/shellLinkSlot.h"

// The link that stands in while the shell has registered none: every call
// does nothing and every answer is the one for "no main window".
mainWindowLink::~mainWindowLink() = default;

wxWindow *mainWindowLink::mainWindow() const { return nullptr; }
wxStatusBar *mainWindowLink::statusBar() const { return nullptr; }
wxToolBar *mainWindowLink::mainToolbar() const { return nullptr; }
void *mainWindowLink::customTool() const { return nullptr; }
wxNotebook *mainWindowLink::propertyNotebook() const { return nullptr; }
EntityPanel *mainWindowLink::elementTree() const { return nullptr; }
void mainWindowLink::setStatusText(const wxString &, bool) {}
void mainWindowLink::setProcessStatus(const wxString &) {}
void mainWindowLink::setCommunicationState(int, int) {}
wxString *mainWindowLink::lastImportFolder() { return nullptr; }
wxString *mainWindowLink::lastImportName() { return nullptr; }
void mainWindowLink::togglePenSettingsDialog(wxWindow *, projectData *, engineInitData *, int, int) {}
void mainWindowLink::showLoginDialog(wxWindow *) {}
// The name is ignored, so only the caller's built-in picture can appear; a null fallbackXpm yields
// wxNullBitmap, whose IsOk() is false.
wxBitmap mainWindowLink::loadIcon(const char *, const char *const *fallbackXpm) const {
    return fallbackXpm ? wxBitmap(fallbackXpm) : wxNullBitmap;
}

// Reads the slot on every call; a reference kept across setMainWindowLink still names the earlier
// link.
mainWindowLink &shellMainWindow() { return shellLinkSlot<mainWindowLink>::current(); }

// Stores the pointer without taking ownership, so link must stay alive until it is replaced or
// cleared.
void setMainWindowLink(mainWindowLink *link) { shellLinkSlot<mainWindowLink>::set(link); }
