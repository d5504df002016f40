// Ends every modal dialog of a kind as soon as it is shown: a dialog left
// open (the first start's language question, a confirmation) would stop a
// test that drives windows. Install with wxEvtHandler::AddFilter and remove
// it before it goes.
#pragma once
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/string.h>

namespace skrvtest {

template <class Dialog = wxDialog>
class ModalEnder : public wxEventFilter {
  public:
    // answer: what the dialog ends with (Cancel, or OK to accept it).
    explicit ModalEnder(int answer = wxID_CANCEL) : m_answer(answer) {}
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<Dialog *>(event.GetEventObject())) {
                lastTitle = dialog->GetTitle();
                const int answer = m_answer;
                dialog->CallAfter([dialog, answer] {
                    if (dialog->IsModal()) dialog->EndModal(answer);
                });
            }
        return Event_Skip;
    }
    wxString lastTitle;  // of the dialog ended last

  private:
    int m_answer;
};

using ModalCanceller = ModalEnder<>;

}  // namespace skrvtest
