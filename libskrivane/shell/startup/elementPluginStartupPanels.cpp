// The places where element plug-ins show their parameter panels: page 0 of
// the property notebook, or the host's element panel ("InitCustomElemPanel")
// when there is no notebook. Served to the element model through its host
// services while the element plug-ins are loaded.
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <set>

#include "model/elements/entityServices.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/engine_init_data.h"
#include "ruvo_margin.h"
#include "shell/startup/elementPluginStartup.h"
#include "shell/window/MainWin.h"
#include "shell/window/buildMainUi.h"

namespace {

// The panel shown in the host's element panel, if any.
wxWindow *shownInHostPanel = nullptr;
// Panels made here that still exist: a panel goes with its parent window,
// while its library keeps pointing at it.
std::set<wxWindow *> livePanels;

wxWindow *hostElementPanel() { return static_cast<wxWindow *>(customElemPanel); }

bool isHidden(engineInitData *engine, const wxString &libraryPath) {
    if (!engine) return false;
    for (const wxString &text : engine->hideElements)
        if (!text.empty() && libraryPath.Contains(text)) return true;
    return false;
}

void scrollInSteps(wxWindow *panel) {
    if (auto *scrolled = dynamic_cast<wxScrolledWindow *>(panel))
        scrolled->SetScrollbars(10, 20, scrolled->GetVirtualSize().x / 10, scrolled->GetVirtualSize().y / 20);
}

wxWindow *newPanel() {
    wxWindow *parent = shellLayout.notebook ? static_cast<wxWindow *>(shellLayout.notebook) : hostElementPanel();
    if (!parent) return nullptr;
    auto *panel = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    panel->Hide();
    livePanels.insert(panel);
    panel->Bind(wxEVT_DESTROY, [panel](wxWindowDestroyEvent &event) {
        if (event.GetEventObject() == panel) {
            livePanels.erase(panel);
            if (shownInHostPanel == panel) shownInHostPanel = nullptr;
        }
        event.Skip();
    });
    return panel;
}

int panelState(wxWindow *panel) {
    if (!panel || !livePanels.count(panel)) return 0;
    wxWindow *parent = panel->GetParent();
    const bool home = parent && (parent == shellLayout.notebook || parent == hostElementPanel() ||
                                 parent == shellLayout.frame || parent == mainWindowPtr);
    return home ? 2 : 1;
}

wxWindow *mainWindow() { return mainWindowPtr; }

// The element model takes off the plug-in panel it showed; a panel that was
// not shown (its library hidden by "InitHideElem") leaves another page
// at index 0, which stays.
void removePluginPage(int index) {
    wxNotebook *book = shellLayout.notebook;
    if (book && index >= 0 && size_t(index) < book->GetPageCount() && livePanels.count(book->GetPage(size_t(index))))
        book->RemovePage(size_t(index));
}

void releasePanel(wxWindow *panel) {
    if (!panelState(panel)) return;  // gone with its parent already
    if (wxNotebook *book = shellLayout.notebook) {
        const int page = book->FindPage(panel);
        if (page != wxNOT_FOUND) book->RemovePage(size_t(page));
    }
    if (wxWindow *host = hostElementPanel())
        if (host->GetSizer()) host->GetSizer()->Detach(panel);
    if (shownInHostPanel == panel) shownInHostPanel = nullptr;
    delete panel;
}

}  // namespace

void showPluginPanel(engineInitData *engine, wxWindow *panel, const wxString &title, bool select,
                     const wxString &libraryPath) {
    if (!panel || isHidden(engine, libraryPath)) return;
    // A plug-in lays out its rows as it likes; shown, they keep the margin
    // of every page.
    ruvoKeepOffBorder(panel);
    if (wxNotebook *book = shellLayout.notebook) {
        const int shown = book->FindPage(panel);
        if (shown != wxNOT_FOUND) book->RemovePage(size_t(shown));
        if (panel->GetParent() != book) panel->Reparent(book);
        // A panel waits hidden until it is shown; GTK selects no hidden page.
        panel->Show();
        book->InsertPage(0, panel, title, select, wxNOT_FOUND);
    } else if (wxWindow *host = hostElementPanel()) {
        if (shownInHostPanel && shownInHostPanel != panel && shellLayout.parkingFrame) {
            shownInHostPanel->Hide();
            shownInHostPanel->Reparent(shellLayout.parkingFrame);
        }
        if (!host->GetSizer()) host->SetSizer(new wxBoxSizer(wxVERTICAL));
        host->GetSizer()->Clear(false);
        if (panel->GetParent() != host) panel->Reparent(host);
        host->GetSizer()->Add(panel, 1, wxEXPAND | wxALL, 0);
        panel->Show();
        shownInHostPanel = panel;
        host->Layout();
    } else {
        return;
    }
    scrollInSteps(panel);
}

void showPluginPanelOf(engineInitData *engine, void *, wxWindow *panel, const wxString &title, bool select,
                       drvxExternalIOLib *library) {
    showPluginPanel(engine, panel, title, select, library ? library->getPath() : wxString());
}

namespace {

void layoutPanel(wxWindow *panel) { panel->Layout(); }

}  // namespace

void removePropertyPage(int index) {
    wxNotebook *book = shellLayout.notebook;
    if (book && index >= 0 && size_t(index) < book->GetPageCount()) book->RemovePage(size_t(index));
}

void connectPluginPanels() {
    entityHost.newPluginPanel = &newPanel;
    entityHost.showPluginPanel = &showPluginPanel;
    entityHost.removePropertyPage = &removePluginPage;
    entityHost.layoutPluginPanel = &layoutPanel;
    entityHost.pluginPanelState = &panelState;
    entityHost.getMainWindow = &mainWindow;
    entityHost.releasePluginPanel = &releasePanel;
}

void disconnectPluginPanels() {
    entityHost.newPluginPanel = nullptr;
    entityHost.showPluginPanel = nullptr;
    entityHost.removePropertyPage = nullptr;
    entityHost.layoutPluginPanel = nullptr;
    entityHost.pluginPanelState = nullptr;
    entityHost.getMainWindow = nullptr;
    entityHost.releasePluginPanel = nullptr;
    shownInHostPanel = nullptr;
}
