// Window tests that start the engine without a machine-settings file meet the
// first-start language dialog, which is modal: this filter closes it the way
// a user pressing Cancel would, so the start goes on with the defaults.
// Add it with wxEvtHandler::AddFilter before the start and remove it after.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include "settings/language_settings.h"

namespace skrvtest {

class languageDialogCloser : public wxEventFilter {
  public:
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<DlgLanguageSettings *>(event.GetEventObject()))
                dialog->CallAfter([dialog] {
                    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
                });
        return Event_Skip;
    }
};

}  // namespace skrvtest
