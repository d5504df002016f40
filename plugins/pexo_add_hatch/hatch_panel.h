// The hatch parameter panel and the plug-in's one event handler: it holds
// the panel's controls and the current element, whose parameters the panel
// shows and the regeneration works on.
#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include "hatch_params.h"

class ruvoFloatCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxWindow;

class EventHandler : public wxEvtHandler {
  public:
    void *current = nullptr;           // the current element object, or null
    engineInitData *engine = nullptr;  // the start-up record of the last new instance

    // Builds the controls into panel (once per panel window) for element.
    void buildPanel(wxWindow *panel, void *element);
    // The current element's parameters into the controls, then the enabling.
    void fillPanel();
    void updateHatchControls();
    void readHatchControls();

    void onHatchCommand(wxCommandEvent &event);
    void onHatchFocusLost(wxFocusEvent &event);
    void onHatchSpinChanged(wxSpinEvent &event);

    // Whether the controls were built into element's panel window and still exist.
    bool showsPanelOf(void *element) const;

  private:
    void handleCommand(wxObject *source);
    void saveAsDefault();
    wxString tr(const char *text) const;
    uint32_t intFlags() const;

    wxWeakRef<wxWindow> panel_;
    wxChoice *lineStyle_ = nullptr, *hatchStyle_ = nullptr;
    ruvoFloatCtrl *lineDistance_ = nullptr, *lineOffset_ = nullptr, *hatchAngle_ = nullptr, *crossAngle_ = nullptr,
                  *angleOffset_ = nullptr, *hatchDistance_ = nullptr, *hatchOffset_ = nullptr,
                  *borderDistance_ = nullptr, *compensation_ = nullptr, *tileSize_ = nullptr, *tileOverlap_ = nullptr;
    wxCheckBox *alignDots_ = nullptr, *insideOut_ = nullptr, *crossEnabled_ = nullptr, *alignHatch_ = nullptr,
               *invert_ = nullptr, *boundingBox_ = nullptr, *atBorder_ = nullptr, *penSpot_ = nullptr,
               *custom_ = nullptr, *tiles_ = nullptr, *hide_ = nullptr, *hideRepeats_ = nullptr;
    wxSpinCtrl *repeat_ = nullptr, *lineCount_ = nullptr, *interleave_ = nullptr, *tileSkip_ = nullptr,
               *tileDrop_ = nullptr;
    wxButton *saveDefault_ = nullptr;
    // Labels and units that follow their field's enabling.
    wxStaticText *lineDistanceLabel_ = nullptr, *lineDistanceUnit_ = nullptr, *lineOffsetLabel_ = nullptr,
                 *lineOffsetUnit_ = nullptr, *hatchAngleLabel_ = nullptr, *hatchAngleUnit_ = nullptr,
                 *crossAngleUnit_ = nullptr, *angleOffsetLabel_ = nullptr, *angleOffsetUnit_ = nullptr,
                 *repeatLabel_ = nullptr, *hatchOffsetLabel_ = nullptr, *hatchOffsetUnit_ = nullptr,
                 *lineCountLabel_ = nullptr, *interleaveLabel_ = nullptr, *borderUnit_ = nullptr,
                 *compensationLabel_ = nullptr, *customUnit_ = nullptr, *tileSizeLabel_ = nullptr,
                 *tileSizeUnit_ = nullptr, *tileOverlapLabel_ = nullptr, *tileOverlapUnit_ = nullptr,
                 *tileSkipLabel_ = nullptr, *tileDropLabel_ = nullptr;
};
