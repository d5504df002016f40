// The property pages of the elements inside a slice group: the process step
// between slices (which sub-project runs there), the 3-D mesh (shown, used
// as support model) and the slice cleaner (how often, which shape). One page
// per class, shared by every element of it; every change goes into the
// element at once.
#pragma once

#include "canvas/entityNotebookPages.h"

class entityBase;
class entitySliceCleaner;
class ruvoFloatCtrl;
class ruvoTextCtrl;
class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;

class sliceProcessNotebookPage : public customNotebookPage {
  public:
    sliceProcessNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;

    enum { ID_CHOOSE = wxID_HIGHEST + 300, ID_RELOAD };
    ruvoTextCtrl *pathField = nullptr;
    wxButton *chooseButton = nullptr, *reloadButton = nullptr;

  private:
    void onButton(wxCommandEvent &event);
    entityBase *element = nullptr;
};

class sliceMeshNotebookPage : public customNotebookPage {
  public:
    sliceMeshNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;

    enum { ID_SHOW = wxID_HIGHEST + 310, ID_SUPPORT_MODEL };
    wxCheckBox *showBox = nullptr, *supportModelBox = nullptr;

  private:
    void onBox(wxCommandEvent &event);
    entityBase *element = nullptr;
};

class sliceCleanerNotebookPage : public customNotebookPage {
  public:
    sliceCleanerNotebookPage(wxWindow *owner, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;

    enum { ID_INTERVAL = wxID_HIGHEST + 320, ID_ENLARGE, ID_CONCAT, ID_FIRST, ID_RECT, ID_CIRCLE };
    wxSpinCtrl *intervalSpin = nullptr;
    ruvoFloatCtrl *enlargeField = nullptr;
    wxStaticText *enlargeLabel = nullptr, *enlargeUnit = nullptr;
    wxRadioButton *modeRadios[4] = {};  // concatenated, first slice, rectangle, circle

    void onControl(int id);

  private:
    void updateStates();
    entitySliceCleaner *cleaner = nullptr;
};

// The one page of each class, made hidden on owner (the main window's holder
// of pages) on first use; null without an owner and none made yet.
sliceProcessNotebookPage *sliceProcessPage(wxWindow *owner, projectData *project, const wxString &name);
sliceMeshNotebookPage *sliceMeshPage(wxWindow *owner, projectData *project, const wxString &name);
sliceCleanerNotebookPage *sliceCleanerPage(wxWindow *owner, projectData *project, const wxString &name);
// Forgets the three pages (the main window that holds them is going).
void forgetSliceElementPages();
