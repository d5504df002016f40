// Ends every modal dialog of a kind as soon as it is shown: a dialog left
// open (the first start's language question, a confirmation) would stop a
// test that drives windows. Install with wxEvtHandler::AddFilter and remove
// it before it goes.
#pragma once
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/string.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>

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

// Runs steps on a dialog of a kind once its modal loop runs. Steps queued
// with a plain CallAfter before the command that opens the dialog run at the
// first event dispatch, which may come before the dialog exists or while it
// is still being built. The search repeats until a modal one is there or the
// time is up (only a hang); it stops when this object goes.
template <class Dialog>
class ModalSteps {
  public:
    explicit ModalSteps(std::function<void(Dialog *)> steps, int timeoutMs = 30000)
        : m_alive(std::make_shared<bool>(true)) {
        look(m_alive, std::make_shared<std::function<void(Dialog *)>>(std::move(steps)),
             std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), false);
    }
    ~ModalSteps() { *m_alive = false; }
    ModalSteps(const ModalSteps &) = delete;
    ModalSteps &operator=(const ModalSteps &) = delete;

  private:
    static void look(std::shared_ptr<bool> alive, std::shared_ptr<std::function<void(Dialog *)>> steps,
                     std::chrono::steady_clock::time_point giveUp, bool now) {
        if (!*alive) return;
        if (now)
            for (wxWindow *w : wxTopLevelWindows)
                if (auto *dialog = dynamic_cast<Dialog *>(w))
                    if (dialog->IsModal()) {
                        *alive = false;
                        (*steps)(dialog);
                        return;
                    }
        if (std::chrono::steady_clock::now() >= giveUp) return;
        wxTheApp->CallAfter([alive, steps, giveUp, now] {
            if (now) wxMilliSleep(10);
            look(alive, steps, giveUp, true);
        });
    }
    std::shared_ptr<bool> m_alive;
};

}  // namespace skrvtest
