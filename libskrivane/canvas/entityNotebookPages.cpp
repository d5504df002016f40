/*
 * Builds two pages of controls that edit the selected element directly, one for groups and one for
 * primaries. Each page is created once, hidden, and kept in a file-level pointer; setEntity then
 * tells it which element to show, or clears it when the element is of another kind. The event
 * handlers work on that remembered element and do nothing while there is none. Group buttons only
 * post menu commands, while the two check boxes change flags in the element itself and then start
 * the recalculation or the file watch that goes with them.
 */
#include "canvas/entityNotebookPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/stattext.h>

#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/elements/entityTypes.h"
#include "model/linkedFileWatch.h"
#include "ruvo_margin.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/shellCommands.h"
#include "model/shellViews.h"

namespace {

// Plain pointers that own nothing: the pages are child windows, and wxWidgets deletes them
// together with their parent.
entityGroupNotebookPage *theGroupPage = nullptr;
entityPrimaryNotebookPage *thePrimaryPage = nullptr;

// Main-menu commands the group page queues on the view switcher.
constexpr int kMenuUngroup = 1008;
constexpr int kMenuResort = 1086;

wxGridBagSizer *pageGrid(wxWindow *page) {
    auto *grid = new wxGridBagSizer(2, 2);
    // An empty first row and column: the controls start below and right
    // of the page's corner, inside the margin every page keeps.
    grid->Add(0, 0, wxGBPosition(0, 0));
    // From here the page owns the grid; callers use the returned pointer only to add controls.
    page->SetSizer(grid);
    ruvoKeepOffBorder(page);
    return grid;
}

}  // namespace

customNotebookPage::customNotebookPage(wxWindow *owner, projectData *project, const wxString &)
    : wxScrolledWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
      m_owner(owner),
      m_project(project) {}

void customNotebookPage::setEntity(entityBase *) {}

// Fit resizes the page to what the sizer needs, and the same size is then set as minimum and
// maximum, so a surrounding layout can neither squeeze nor stretch it.
void customNotebookPage::fitToSizer(wxSizer *sizer) {
    EnableScrolling(true, true);
    SetScrollRate(10, 10);
    const wxSize size = sizer->Fit(this);
    SetMinSize(size);
    SetMaxSize(size);
    AdjustScrollbars();
}

entityGroupNotebookPage::entityGroupNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    wxGridBagSizer *grid = pageGrid(this);
    m_ungroupButton = new wxButton(this, wxID_ANY, translate("UnGroup elements"));
    m_resortButton = new wxButton(this, wxID_ANY, translate("Resort elements"));
    m_clusterCheck = new wxCheckBox(this, wxID_ANY, translate("Cluster elements"));
    grid->Add(m_ungroupButton, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(m_resortButton, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(m_clusterCheck, wxGBPosition(3, 1), wxDefaultSpan, wxEXPAND);
    m_ungroupButton->Bind(wxEVT_BUTTON, &entityGroupNotebookPage::onButton, this);
    m_resortButton->Bind(wxEVT_BUTTON, &entityGroupNotebookPage::onButton, this);
    m_clusterCheck->Bind(wxEVT_CHECKBOX, &entityGroupNotebookPage::onCluster, this);
    // m_group is still null here, so both buttons start out disabled.
    updateControls();
}

// The kind is tested before the static_cast, which checks nothing itself. The element is only
// pointed to, and the handlers use it later, so the page has to be given another one or null
// before the element is deleted.
void entityGroupNotebookPage::setEntity(entityBase *element) {
    // With nothing shown the controls keep their last state.
    m_group = element && element->isGroupKind() ? static_cast<entityGroup *>(element) : nullptr;
    if (!m_group) return;
    updateControls();
    Layout();
}

void entityGroupNotebookPage::updateControls() {
    const bool on = m_group && m_group->type != ENTITY_TYPE_SLICE;
    m_ungroupButton->Enable(on);
    m_resortButton->Enable(on);
    // SetValue sends no check box event, so showing a group does not run onCluster and change it.
    if (on) m_clusterCheck->SetValue(m_group->record.flags & ENTITY_FLAG_CLUSTER);
}

// Serves both buttons, told apart by the event's source: anything but the ungroup button counts as
// resort.
void entityGroupNotebookPage::onButton(wxCommandEvent &event) {
    if (!m_group || !shellViews().hasViewSwitcher()) return;
    shellCommands().postCommand(event.GetEventObject() == m_ungroupButton ? kMenuUngroup : kMenuResort);
}

void entityGroupNotebookPage::onCluster(wxCommandEvent &) {
    // The root group is checked before the flag is touched, so the flag never changes without the
    // recalculation below.
    if (!m_group || !m_project || !m_project->rootGroup) return;
    if (m_clusterCheck->GetValue())
        m_group->record.flags |= ENTITY_FLAG_CLUSTER;
    else
        m_group->record.flags &= ~uint32_t(ENTITY_FLAG_CLUSTER);
    m_project->rootGroup->recalculateElement(m_group, nullptr, 2);
    shellViews().refreshViews(true, false);
}

entityPrimaryNotebookPage::entityPrimaryNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    wxGridBagSizer *grid = pageGrid(this);
    m_reloadCheck = new wxCheckBox(this, wxID_ANY, translate("Reload on file change"));
    grid->Add(m_reloadCheck, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    m_reloadCheck->Bind(wxEVT_CHECKBOX, &entityPrimaryNotebookPage::onReload, this);
    // Stays off until setEntity brings a primary that has an import source.
    m_reloadCheck->Disable();
}

void entityPrimaryNotebookPage::setEntity(entityBase *element) {
    m_primary = element && element->type == ENTITY_TYPE_PRIMARY ? static_cast<entityPrimary *>(element) : nullptr;
    if (!m_primary) return;
    const bool source = m_primary->hasImportSource != 0;
    m_reloadCheck->Enable(source);
    // Without an import source the box is shown unticked and disabled, whatever its flags hold.
    m_reloadCheck->SetValue(source && (m_primary->importSource.flags & IMPORT_SOURCE_WATCH));
    Layout();
}

void entityPrimaryNotebookPage::onReload(wxCommandEvent &event) {
    if (!m_primary || event.GetEventObject() != m_reloadCheck || !m_primary->hasImportSource) return;
    // The size of the field bounds the read. The same path is used to add the watch and to remove
    // it, where it is the only key passed.
    const wxString path = readTextField(m_primary->importSource.path, sizeof(m_primary->importSource.path));
    if (m_reloadCheck->GetValue()) {
        m_primary->importSource.flags |= IMPORT_SOURCE_WATCH;
        addFileWatch(nullptr, path, m_primary);
    } else {
        m_primary->importSource.flags &= ~IMPORT_SOURCE_WATCH;
        removeFileWatch(nullptr, path);
    }
}

// Owner and project count only on the call that creates the page; later calls return the existing
// one whatever they pass. A null owner therefore just asks whether there is a page yet.
entityGroupNotebookPage *groupNotebookPage(wxWindow *owner, projectData *project) {
    if (!theGroupPage && owner) {
        theGroupPage = new entityGroupNotebookPage(owner, project, "Group");
        theGroupPage->Hide();
    }
    return theGroupPage;
}

entityPrimaryNotebookPage *primaryNotebookPage(wxWindow *owner, projectData *project) {
    if (!thePrimaryPage && owner) {
        thePrimaryPage = new entityPrimaryNotebookPage(owner, project, "Import");
        thePrimaryPage->Hide();
    }
    return thePrimaryPage;
}

// Deletes nothing. Without this reset the accessors would go on returning pointers to windows
// destroyed with their parent; afterwards the next call with an owner builds a new page.
void forgetEntityNotebookPages() {
    theGroupPage = nullptr;
    thePrimaryPage = nullptr;
}
