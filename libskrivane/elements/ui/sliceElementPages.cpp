/*
 * Lets the user edit three kinds of slice elements, each through one panel that is made on first
 * request and then reused. setEntity checks the element's type, keeps a plain pointer to it and
 * copies the stored values into the controls. The event handlers write a changed control straight
 * back, for the mesh and the cleaner into the element and for the process step into the project
 * settings, and then redraw or reload what depends on it. The pages live in file-level pointers,
 * which must be cleared with forgetSliceElementPages when the window holding them goes, before a
 * page is asked for again.
 */
#include "elements/ui/sliceElementPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "canvas/DrawCanvas.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_unicode.h"
#include "model/accounts/user_accounts.h"
#include "model/shellProjectFile.h"
#include "model/shellViews.h"

namespace {

// Plain pointers to wxWidgets children: the parent window destroys the pages, so nothing here
// deletes them.
sliceProcessNotebookPage *theProcessPage = nullptr;
sliceMeshNotebookPage *theMeshPage = nullptr;
sliceCleanerNotebookPage *theCleanerPage = nullptr;

// The same limit goes into the read and the write of the sub-project path in the settings, so both
// sides have to keep using this one constant.
constexpr int kSubProjectChars = 350;
constexpr uint32_t kSupportModelFlag = 0x80;
// The low three bits of a cleaner's mode byte hold the choice of shape; the bits above them
// survive a switch between the two slice-derived modes.
constexpr uint8_t kModeBits = 0x7;

// The element alone selected on the active view, the main view redrawn.
void selectOnlyAndRedraw(entityBase *element) {
    viewsLink &views = shellViews();
    // Without a view switcher there is nothing to select on or redraw. The active canvas and the
    // main canvas are fetched separately, and either may be null.
    if (!views.hasViewSwitcher()) return;
    if (DrawCanvasBase *active = views.activeCanvas()) active->selectOnly(element);
    if (DrawCanvas *main = views.drawCanvas()) main->Refresh();
}

// The hook may be unset, in which case the call does nothing. The busy cursor lasts until the
// function returns.
void loadSliceProcessProject() {
    wxBusyCursor busy;
    if (projectServices.loadProcessProjects) projectServices.loadProcessProjects(2);
}

}  // namespace

// ---- Process step ------------------------------------------------------------

sliceProcessNotebookPage::sliceProcessNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    pathField = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1));
    chooseButton = new wxButton(this, ID_CHOOSE, "...", wxDefaultPosition, wxSize(30, -1));
    reloadButton = new wxButton(this, ID_RELOAD, translate("Reload Subproject"));
    row->Add(pathField, 1, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(chooseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    row->Add(reloadButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 4);
    SetSizer(top);
    // Button events travel from a child up to its parent, so one binding on the page serves both
    // buttons and onButton tells them apart by id.
    Bind(wxEVT_BUTTON, &sliceProcessNotebookPage::onButton, this);
}

// The path shown belongs to the project and not to the element, so each process step shows the
// same sub-project. It is read again on every call, even for null or an element of another type.
void sliceProcessNotebookPage::setEntity(entityBase *e) {
    element = e && e->type == ENTITY_TYPE_SLICE_PROCESS ? e : nullptr;
    // Choosing another sub-project changes the project's settings.
    chooseButton->Enable(isPrivilegeAllowed(PRIVILEGE_MODIFY_SETTINGS));
    if (m_project)
        pathField->SetValue(
            ruvo_unicode_charToStringUTF16BE(m_project->settings.processBetweenSlicesProject, kSubProjectChars));
    Layout();
}

// Reload works without a project, whereas choosing a file needs one because the path is kept in
// its settings.
void sliceProcessNotebookPage::onButton(wxCommandEvent &event) {
    if (event.GetId() == ID_RELOAD) {
        loadSliceProcessProject();
        return;
    }
    if (event.GetId() != ID_CHOOSE || !m_project) return;
    const wxString path =
        ruvoFileDialog(this, translate("Load slice process project") + "...", shellProjectFile().projectDirectory(),
                       wxEmptyString, "Project files|*.skrvp;*.SKRVP|All files|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // A cancelled dialog gives an empty path; the stored sub-project then stays and nothing is
    // loaded.
    if (path.empty()) return;
    wxBusyCursor busy;
    pathField->SetValue(path);
    // The settings must hold the new path before the load starts, since the loader is called
    // without one.
    ruvo_unicode_stringToCharUTF16BE(path, m_project->settings.processBetweenSlicesProject, kSubProjectChars, true);
    loadSliceProcessProject();
}

// ---- Mesh ---------------------------------------------------------------------

sliceMeshNotebookPage::sliceMeshNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    showBox = new wxCheckBox(this, ID_SHOW, translate("Show 3D Mesh"));
    supportModelBox = new wxCheckBox(this, ID_SUPPORT_MODEL, translate("Support structure model"));
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(showBox, 0, wxALL, 4);
    top->Add(supportModelBox, 0, wxALL, 4);
    SetSizer(top);
    Bind(wxEVT_CHECKBOX, &sliceMeshNotebookPage::onBox, this);
}

// Null or an element of another type clears the pointer and leaves the boxes as they were; onBox
// then ignores clicks. The stored flag means invisible while the box means shown, hence the
// negation here and the reversed branches in onBox.
void sliceMeshNotebookPage::setEntity(entityBase *e) {
    element = e && (e->type == ENTITY_TYPE_SLICE_MESH || e->type == ENTITY_TYPE_GROUND_SHAPE) ? e : nullptr;
    if (!element) return;
    showBox->SetValue(!(element->record.flags & ENTITY_FLAG_INVISIBLE));
    // A ground shape is never sliced, so it cannot carry supports.
    const bool mesh = element->type == ENTITY_TYPE_SLICE_MESH;
    supportModelBox->Show(mesh);
    supportModelBox->SetValue(mesh && (element->record.flags & kSupportModelFlag));
    // Showing a ground shape already changes it: a support flag left in its record is removed
    // here, without any click.
    if (!mesh) element->record.flags &= ~kSupportModelFlag;
    Layout();
}

// The two boxes refresh differently. Visibility selects the element on the active view and redraws
// the main canvas, while the support flag refreshes the 3D and projector views and leaves the
// selection alone.
void sliceMeshNotebookPage::onBox(wxCommandEvent &event) {
    if (!element) return;
    if (event.GetId() == ID_SHOW) {
        if (showBox->GetValue())
            element->record.flags &= ~ENTITY_FLAG_INVISIBLE;
        else
            element->record.flags |= ENTITY_FLAG_INVISIBLE;
        selectOnlyAndRedraw(element);
    } else if (event.GetId() == ID_SUPPORT_MODEL) {
        if (supportModelBox->GetValue())
            element->record.flags |= kSupportModelFlag;
        else
            element->record.flags &= ~kSupportModelFlag;
        shellViews().refresh3DAndProjectorViews();
    }
}

// ---- Cleaner ------------------------------------------------------------------

sliceCleanerNotebookPage::sliceCleanerNotebookPage(wxWindow *owner, projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *every = new wxBoxSizer(wxHORIZONTAL);
    every->Add(new wxStaticText(this, wxID_ANY, translate("Clean every")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    intervalSpin = new ruvoSpinCtrl(this, ID_INTERVAL, 0, 1, 1000, wxDefaultPosition, wxSize(70, -1),
                                    wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    every->Add(intervalSpin, 0, wxALL, 2);
    every->Add(new wxStaticText(this, wxID_ANY, translate(". slice")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    top->Add(every, 0, wxALL, 2);
    top->Add(new wxStaticText(this, wxID_ANY, translate("Derive cleaning shape from") + ":"), 0, wxALL, 4);
    // wxRB_GROUP starts the group and the three later radio buttons join it because they lack that
    // flag. A further radio button with wxRB_GROUP created in between would split the choice in
    // two.
    modeRadios[0] = new wxRadioButton(this, ID_CONCAT, translate("Concatenated slices"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
    modeRadios[1] = new wxRadioButton(this, ID_FIRST, translate("First slice"));
    top->Add(modeRadios[0], 0, wxALL, 2);
    top->Add(modeRadios[1], 0, wxALL, 2);
    auto *enlarge = new wxBoxSizer(wxHORIZONTAL);
    enlargeLabel = new wxStaticText(this, wxID_ANY, translate("Enlarge by"));
    enlargeField = new ruvoFloatCtrl(this, ID_ENLARGE, 0.0, 3, wxDefaultPosition, wxSize(70, -1), wxTE_PROCESS_ENTER);
    enlargeUnit = new wxStaticText(this, wxID_ANY, "mm");
    enlarge->Add(enlargeLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    enlarge->Add(enlargeField, 0, wxALL, 2);
    enlarge->Add(enlargeUnit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    top->Add(enlarge, 0, wxLEFT, 20);
    modeRadios[2] = new wxRadioButton(this, ID_RECT, translate("Generic rectangle"));
    modeRadios[3] = new wxRadioButton(this, ID_CIRCLE, translate("Generic circle"));
    top->Add(modeRadios[2], 0, wxALL, 2);
    top->Add(modeRadios[3], 0, wxALL, 2);
    SetSizer(top);

    auto handler = [this](wxCommandEvent &e) { onControl(e.GetId()); };
    Bind(wxEVT_RADIOBUTTON, handler);
    Bind(wxEVT_TEXT_ENTER, handler);
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { onControl(e.GetId()); });
    // Applies a typed enlargement when the user leaves the field without pressing Enter. Skip lets
    // the control do its own focus handling as well.
    enlargeField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
        onControl(ID_ENLARGE);
        e.Skip();
    });
}

void sliceCleanerNotebookPage::setEntity(entityBase *e) {
    cleaner = e && e->type == ENTITY_TYPE_SLICE_CLEANER ? static_cast<entitySliceCleaner *>(e) : nullptr;
    if (!cleaner) return;
    intervalSpin->SetValue(int(cleaner->interval));
    enlargeField->SetValue(cleaner->enlarge);
    const int mode = cleaner->modeOf();
    // modeOf counts from 1 and the array from 0: mode 3 checks modeRadios[2], the generic
    // rectangle.
    for (int i = 0; i < 4; ++i) modeRadios[i]->SetValue(mode == i + 1);
    updateStates();
    Layout();
}

// With no cleaner set, nothing is stored, but the enlarge row still follows the radio buttons.
void sliceCleanerNotebookPage::onControl(int id) {
    if (cleaner) {
        switch (id) {
            case ID_INTERVAL: cleaner->interval = uint32_t(intervalSpin->GetValue()); break;
            case ID_ENLARGE: cleaner->enlarge = enlargeField->GetValue(0.0, 100.0); break;
            case ID_CONCAT:
            case ID_FIRST:
                // Replaces only the low three bits: a mode byte of 0x0A keeps its 0x08 and gets
                // the new choice in place of the 2.
                cleaner->mode = uint8_t((cleaner->mode & ~kModeBits) | (id == ID_CONCAT ? ENTITY_SLICE_CLEANER_MODE_CONCAT
                                                                                        : ENTITY_SLICE_CLEANER_MODE_FIRST));
                break;
            // Unlike the two modes above, these assign the whole byte, so the higher bits are
            // dropped. The new mode is stored first, then the cleaner is reset and its shape
            // built, and the views are refreshed last so that they draw the finished shape.
            case ID_RECT:
            case ID_CIRCLE:
                // A generic shape does not wait for a marking run.
                cleaner->mode = id == ID_RECT ? ENTITY_SLICE_CLEANER_MODE_RECT : ENTITY_SLICE_CLEANER_MODE_CIRCLE;
                cleaner->reset();
                cleaner->createGenericShape();
                if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
                break;
            default: break;
        }
    }
    updateStates();
}

// Looks at the radio buttons and not at the cleaner, so setEntity must set them before calling it.
// Enlarging applies only to a shape derived from slices, so both generic shapes grey the row.
void sliceCleanerNotebookPage::updateStates() {
    const bool generic = modeRadios[2]->GetValue() || modeRadios[3]->GetValue();
    enlargeLabel->Enable(!generic);
    enlargeField->Enable(!generic);
    enlargeUnit->Enable(!generic);
}

// ---- The shared pages ------------------------------------------------------------

namespace {
// Takes the file-level pointer by reference so that the first call can fill it. Owner, project and
// name count only for that call; later calls return the existing page whatever they pass.
template <class Page>
Page *sharedPage(Page *&page, wxWindow *owner, projectData *project, const wxString &name) {
    if (!page && owner) {
        page = new Page(owner, project, name);
        page->Hide();
    }
    return page;
}
}  // namespace

sliceProcessNotebookPage *sliceProcessPage(wxWindow *owner, projectData *project, const wxString &name) {
    return sharedPage(theProcessPage, owner, project, name);
}

sliceMeshNotebookPage *sliceMeshPage(wxWindow *owner, projectData *project, const wxString &name) {
    return sharedPage(theMeshPage, owner, project, name);
}

sliceCleanerNotebookPage *sliceCleanerPage(wxWindow *owner, projectData *project, const wxString &name) {
    return sharedPage(theCleanerPage, owner, project, name);
}

// Only drops the pointers and destroys nothing. The next request with an owner makes a new page.
void forgetSliceElementPages() {
    theProcessPage = nullptr;
    theMeshPage = nullptr;
    theCleanerPage = nullptr;
}
