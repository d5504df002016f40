// Runs a script in a modal dialog of a given class once it is shown, the way
// a user would fill it in: the filter sees the dialog's init event and queues
// the script, which then runs inside the dialog's modal loop.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/eventfilter.h>

#include <functional>

namespace skrvtest {

template <class Dialog>
class dialogScript : public wxEventFilter {
  public:
    explicit dialogScript(std::function<void(Dialog *)> script) : m_script(std::move(script)) {
        wxEvtHandler::AddFilter(this);
    }
    ~dialogScript() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent &event) override {
        if (event.GetEventType() == wxEVT_INIT_DIALOG)
            if (auto *dialog = dynamic_cast<Dialog *>(event.GetEventObject())) {
                ++runs;
                dialog->CallAfter([this, dialog] { m_script(dialog); });
            }
        return Event_Skip;
    }
    int runs = 0;

  private:
    std::function<void(Dialog *)> m_script;
};

inline void click(wxWindow *control, wxEventType type = wxEVT_BUTTON) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

}  // namespace skrvtest
