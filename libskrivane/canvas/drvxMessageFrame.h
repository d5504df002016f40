// The one message frame through which elements post their events to the
// main canvas (stand-in until the canvas is built): an event handler that
// forwards what it receives to the main 2-D view.
#pragma once

#include <wx/event.h>

class drvxMessageFrame : public wxEvtHandler {
  public:
    drvxMessageFrame() = default;

  protected:
    bool TryAfter(wxEvent &event) override;
};
