// Cancels every modal dialog as soon as it is shown: a dialog left open
// (the first start's language question, a confirmation) would stop a test
// that drives windows. Install with wxEvtHandler::AddFilter and remove it
// before it goes.
#pragma once
#include <wx/dialog.h>
#include <wx/eventfilter.h>

namespace skrvtest {

class ModalCanceller : public wxEventFilter {
  public:
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<wxDialog *>(event.GetEventObject()))
                dialog->CallAfter([dialog] {
                    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
                });
        return Event_Skip;
    }
};

}  // namespace skrvtest
