// The property page of move groups: one page for every group, each edit
// applied to the shown group at once, which rebuilds when its record changed.
#pragma once

#include <vector>

#include "canvas/entityNotebookPages.h"
#include "elements/ui/groupPageKit.h"

class entityMoveGroup;
class ruvoFloatCtrl;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxSpinCtrl;

class entityMoveGroupNotebookPage : public customNotebookPage {
  public:
    entityMoveGroupNotebookPage(wxWindow *owner, engineInitData *engine, projectData *project, const wxString &name);

    void setEntity(entityBase *element) override;
    entityMoveGroup *getEntity() const { return group; }
    void apply(int id);
    void updateStates();
    void onClick(int id);

    enum {
        ID_MOVE_X = wxID_HIGHEST + 460,
        ID_DISTANCE_X,
        ID_STEPS_X,
        ID_MOVE_Y,
        ID_DISTANCE_Y,
        ID_STEPS_Y,
        ID_MOVE_RADIAL,
        ID_DIRECTION,
        ID_DIAMETER,
        ID_ANGLE,
        ID_STEPS_RADIAL,
        ID_KEYSTONE,
        ID_KEYSTONE_REF,
        ID_ORDER,
        ID_ROW_ORDER,
        ID_SPEED,
        ID_SAVE,
        ID_AXIS_FIRST,  // 24 ids of the axis buttons
    };

    wxCheckBox *moveXBox = nullptr, *moveYBox = nullptr, *moveRadialBox = nullptr;
    ruvoFloatCtrl *distanceXField = nullptr, *distanceYField = nullptr, *diameterField = nullptr,
                  *angleField = nullptr, *keystoneField = nullptr, *speedField = nullptr;
    wxSpinCtrl *stepsXSpin = nullptr, *stepsYSpin = nullptr, *stepsRadialSpin = nullptr;
    wxComboBox *directionCombo = nullptr, *keystoneRefCombo = nullptr, *orderCombo = nullptr,
               *rowOrderCombo = nullptr;
    wxButton *saveButton = nullptr;
    axisRadioRows axes;

  private:
    entityMoveGroup *group = nullptr;
    std::vector<wxWindow *> xWindows, yWindows, radialWindows;
};

// The one page, made hidden on owner on first use.
customNotebookPage *moveGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                  const wxString &name);
void forgetMoveGroupPage();
