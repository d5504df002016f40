// The parameter pages of the element model's own kinds, shown in the
// element panel beside the property pages: one page per kind for the whole
// process, told which element it shows by the selection.
#pragma once

#include <wx/scrolwin.h>

class entityBase;
class entityGroup;
class entityPrimary;
class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxSizer;
struct engineInitData;
struct projectData;

class customNotebookPage : public wxScrolledWindow {
  public:
    customNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    // The element shown, or null; the base shows nothing.
    virtual void setEntity(entityBase *element);
    // Vertical scrolling only, the page as large as the sizer wants it.
    void fitToSizer(wxSizer *sizer);

  protected:
    wxWindow *m_owner;
    projectData *m_project;
};

class entityGroupNotebookPage : public customNotebookPage {
  public:
    entityGroupNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;
    // Buttons on for a shown group that is not a slice; the box shows its
    // "cluster" flag then.
    void updateControls();
    wxButton *ungroupButton() const { return m_ungroupButton; }
    wxButton *resortButton() const { return m_resortButton; }
    wxCheckBox *clusterCheck() const { return m_clusterCheck; }

  private:
    void onButton(wxCommandEvent &event);
    void onCluster(wxCommandEvent &event);
    entityGroup *m_group = nullptr;
    wxButton *m_ungroupButton, *m_resortButton;
    wxCheckBox *m_clusterCheck;
};

class entityPrimaryNotebookPage : public customNotebookPage {
  public:
    entityPrimaryNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;
    wxCheckBox *reloadCheck() const { return m_reloadCheck; }

  private:
    void onReload(wxCommandEvent &event);
    entityPrimary *m_primary = nullptr;
    wxCheckBox *m_reloadCheck;
};

// The one page of each kind, made on first use on owner (the hidden holder
// of the main window); null before.
entityGroupNotebookPage *groupNotebookPage(wxWindow *owner, projectData *project);
entityPrimaryNotebookPage *primaryNotebookPage(wxWindow *owner, projectData *project);
// Forgets both pages (the main window that holds them is going).
void forgetEntityNotebookPages();
