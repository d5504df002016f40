// The property pages of split groups: the radial page for groups made as
// rotary and the planar page (planar, grid and radial) for all others. One
// page of each kind serves every group; each edit goes into the shown
// group at once and, when it changed the record, rebuilds it.
#pragma once

#include <vector>

#include "canvas/entityNotebookPages.h"
#include "elements/ui/groupPageKit.h"

class entitySplitGroup;
class ruvoFloatCtrl;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxFlexGridSizer;

class entityRotSplitGroupNotebookPage : public customNotebookPage {
  public:
    // Without build the derived page makes the controls itself.
    entityRotSplitGroupNotebookPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                    const wxString &name, bool build = true);

    // Shows group (a split group, or null); the radial page makes it radial.
    void setEntity(entityBase *element) override;
    entitySplitGroup *getEntity() const { return group; }
    // Reads the controls into the group after the event of control id.
    void apply(int id);
    void updateStates();
    // A click on a box or button (the save button writes the defaults file first).
    void onClick(int id);

    enum {
        ID_DIRECTION = wxID_HIGHEST + 400,
        ID_DIAMETER,
        ID_ANGLE,
        ID_KEYSTONE,
        ID_KEYSTONE_REF,
        ID_INVERT,
        ID_SPEED,
        ID_OVERLAP,
        ID_TRY,
        ID_FORCE,
        ID_SAVE,
        ID_SPLIT_X,
        ID_DISTANCE_X,
        ID_SPLIT_Y,
        ID_DISTANCE_Y,
        ID_SPLIT_RADIAL,
        ID_ORDER,
        ID_ROW_ORDER,
        ID_AXIS_FIRST,  // 24 ids of the axis buttons
    };

    wxComboBox *directionCombo = nullptr, *keystoneRefCombo = nullptr;
    ruvoFloatCtrl *diameterField = nullptr, *angleField = nullptr, *keystoneField = nullptr, *speedField = nullptr,
                  *overlapField = nullptr;
    wxCheckBox *invertBox = nullptr, *tryBox = nullptr, *forceBox = nullptr;
    wxButton *saveButton = nullptr;
    axisRadioRows axes;

  protected:
    // The radial rows: direction, diameter, angle, keystone and its reference.
    void addRadialRows(wxFlexGridSizer *grid);
    // Speed, overlap, the split-between boxes, the axis rows and the save button.
    void addCommonRows(wxSizer *top, const std::vector<int> &roles);
    void bindEvents();
    // The planar page's own part of apply and of the enable states.
    virtual void applyPlanar(int) {}
    virtual void showPlanar() {}
    virtual bool roleActive(int role) const;
    virtual bool radialOnly() const { return true; }

    engineInitData *engine;
    entitySplitGroup *group = nullptr;
    std::vector<wxWindow *> radialWindows;  // enabled with the radial mode
};

class entitySplitGroupNotebookPage : public entityRotSplitGroupNotebookPage {
  public:
    entitySplitGroupNotebookPage(wxWindow *owner, engineInitData *engine, projectData *project, const wxString &name);
    void setEntity(entityBase *element) override;

    wxCheckBox *splitXBox = nullptr, *splitYBox = nullptr, *splitRadialBox = nullptr;
    ruvoFloatCtrl *distanceXField = nullptr, *distanceYField = nullptr;
    wxComboBox *orderCombo = nullptr, *rowOrderCombo = nullptr;

  protected:
    void applyPlanar(int id) override;
    void showPlanar() override;
    bool roleActive(int role) const override;
    bool radialOnly() const override { return false; }

  private:
    std::vector<wxWindow *> xWindows, yWindows;
};

// The one page of each kind, made hidden on owner on first use.
customNotebookPage *splitGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                   const wxString &name, bool rotary);
// Forgets both pages (their owner is going).
void forgetSplitGroupPages();
