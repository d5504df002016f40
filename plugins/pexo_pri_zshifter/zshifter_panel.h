// The Z-shifter panel and the plug-in's one event handler: the controls and
// the current element whose parameters they show.
#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include "zshifter_params.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxChoice;
class wxWindow;

class EventHandler : public wxEvtHandler {
  public:
    void *current = nullptr;  // the current element object, or null

    // Builds the controls into panel (once per panel window).
    void buildPanel(wxWindow *panel, void *element);
    // The current element's parameters into the controls.
    void fillPanel();
    // Position and speed from their fields, limited, into the parameters.
    void readZShifterMotion();
    void updateZShifterControls();
    void onZShifterCommand(wxCommandEvent &event);
    void onZShifterFocusLost(wxFocusEvent &event);
    bool showsPanelOf(void *element) const;

  private:
    void handleCommand(wxObject *source);
    wxString tr(const char *text) const;

    wxWeakRef<wxWindow> panel_;
    wxChoice *head_ = nullptr;
    ruvoFloatCtrl *position_ = nullptr, *speed_ = nullptr, *delay_ = nullptr;
    wxCheckBox *relative_ = nullptr, *home_ = nullptr;
};
