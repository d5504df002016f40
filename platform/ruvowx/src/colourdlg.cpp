/*
 * Asks the user for a colour, whichever thread calls. The GUI thread, or a program without an
 * application, runs the request directly; another thread hands it to runInGuiThread and blocks
 * until it is answered. An installed hook takes the dialog's place, and an invalid wxColour stands
 * for "no answer", which the caller sees as false.
 */
#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/thread.h>

#include <memory>
#include <mutex>

#include "gui_relay.h"
#include "ruvo_colourdlg.h"

namespace {

std::mutex g_hookLock;
ruvoColourDialogHook g_hook;

ruvoColourDialogHook currentHook() {
    // Returns a copy, so the hook runs with the lock released and may itself install another hook.
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hook;
}

// The custom colours the user defined stay for the whole session (GUI thread only).
wxColourData &sharedColourData() {
    static wxColourData data;
    return data;
}

wxColour runDialog(const ruvoColourDialogCall &call) {
    const bool haveApp = wxAppConsole::GetInstance() != nullptr;
    if (ruvoColourDialogHook hook = currentHook()) {
        ruvoColourDialogCall seen = call;
        seen.inGuiThread = haveApp && wxThread::IsMain();
        return hook(seen);
    }
    if (!haveApp) return wxNullColour;
    wxColourData &data = sharedColourData();
    data.SetChooseFull(true);
    data.SetColour(call.initial);
    wxColourDialog dialog(call.parent, &data);
    dialog.SetTitle(call.title);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) return wxNullColour;
    // Reached only after OK: custom colours defined in a cancelled dialog are not kept.
    data = dialog.GetColourData();
    return data.GetColour();
}

}  // namespace

bool ruvoColourDialog(wxWindow *parent, const wxString &title, const wxColour &initial, wxColour *chosen) {
    ruvoColourDialogCall call{initial, title.Clone(), parent, false};
    wxAppConsole *app = wxAppConsole::GetInstance();
    wxColour answer;
    if (!app || wxThread::IsMain()) {
        answer = runDialog(call);
    } else {
        if (ruvowx::guiClosing()) return false;
        // Shared with the queued job, which may still write its result after this wait was given
        // up.
        auto shared = std::make_shared<ruvoColourDialogCall>(call);
        auto result = std::make_shared<wxColour>();
        if (!ruvowx::runInGuiThread(app, [shared, result] { *result = runDialog(*shared); })) return false;
        answer = *result;
    }
    if (!answer.IsOk()) return false;
    if (chosen) *chosen = answer;
    return true;
}

void ruvoColourDialogSetTestHook(ruvoColourDialogHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}
