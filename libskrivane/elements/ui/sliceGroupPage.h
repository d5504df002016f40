// The property page of slice groups: layer thickness, offsets, cleaning
// distances, direction, pens per slice step, tiles, supports and the slice
// motion, which slice is current and what is shown. One page serves every
// group; each change goes into the group at once and reslices it when it
// changes the layers (or marks it for "Reslice All" while auto-slicing is off).
#pragma once

#include "canvas/entityNotebookPages.h"

class drvxPenComboBox;
class entitySliceGroup;
class ruvoFloatCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxRadioButton;
class wxScrollEvent;
class wxSlider;
class wxSpinCtrl;
class wxStaticText;
struct engineInitData;

class entitySliceGroupNotebookPage : public customNotebookPage {
  public:
    entitySliceGroupNotebookPage(wxWindow *owner, engineInitData *engine, projectData *project, const wxString &name);

    // Shows a slice group (anything else: nothing more happens).
    void setEntity(entityBase *element) override;
    entitySliceGroup *getGroup() const { return group; }
    // Enables, colours and fills the controls from the group's state.
    void updateStates();
    // A control changed: what the user did goes into the group; true when the
    // states need no refresh (slider and current-slice spin).
    bool apply(wxWindow *source);
    // The event handlers' common path (also reached by tests).
    void onCommand(wxWindow *source);

    wxSlider *slider = nullptr;
    wxNotebook *book = nullptr;
    ruvoFloatCtrl *sliceDistance = nullptr, *startOffset = nullptr, *endOffset = nullptr, *reduction = nullptr,
                  *closeLines = nullptr;
    wxCheckBox *endOffsetBox = nullptr;
    wxRadioButton *topToBottom = nullptr, *bottomToTop = nullptr;
    wxCheckBox *real3D = nullptr, *meshPens = nullptr;
    wxStaticText *penTitles[4] = {};
    wxCheckBox *firstBox = nullptr, *lastBox = nullptr;
    drvxPenComboBox *firstPens[2] = {}, *lastPens[2] = {}, *inputPens[2] = {};
    wxCheckBox *stepBoxes[5] = {};
    drvxPenComboBox *stepPens[5][2] = {};
    wxSpinCtrl *stepRepeats[5] = {};
    wxChoice *inputChoice = nullptr;
    wxCheckBox *tilesBox = nullptr;
    ruvoFloatCtrl *tileSize = nullptr;
    wxSpinCtrl *tileSkip = nullptr;
    // The support tab, absent when the machine hides support settings.
    wxCheckBox *supportBox = nullptr;
    ruvoFloatCtrl *supportDistance = nullptr, *supportEnlarge = nullptr;
    wxChoice *supportMode = nullptr;
    wxCheckBox *downToBottom = nullptr;
    wxCheckBox *supportStepBoxes[5] = {};
    drvxPenComboBox *supportPens[5][2] = {};
    wxCheckBox *motionBox = nullptr;
    ruvoFloatCtrl *motionDistance = nullptr, *motionSpeed = nullptr;
    wxRadioButton *outputRadios[2] = {}, *axisRadios[4] = {};
    wxCheckBox *showAll = nullptr, *hideHatch = nullptr, *deferred = nullptr;
    wxSpinCtrl *currentSpin = nullptr, *reducedSpin = nullptr;
    wxStaticText *reducedLabel = nullptr;
    wxButton *resliceButton = nullptr;

  private:
    void showGroup();
    void relabelAxes();
    void onThumbTrack(wxScrollEvent &event);
    int sliderValueFor(int number) const;

    engineInitData *engine;
    entitySliceGroup *group = nullptr;
    bool suppress = false;
    bool inThumbTrack = false;
    int lastThumb = -1;
    wxColour normalResliceColour;
};

// The one page, made hidden on owner (the main window's holder of pages) on
// first use; null without an owner and none made yet.
entitySliceGroupNotebookPage *sliceGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                            const wxString &name);
void forgetSliceGroupPage();
