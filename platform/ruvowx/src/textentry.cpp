/*
 * Asks for one line of text, through the installed hook if there is one, else with a modal dialog
 * in the main thread. Without a hook, a call from another thread or without an application returns
 * false at once.
 */
#include "ruvo_textentry.h"

#include <wx/app.h>
#include <wx/textdlg.h>
#include <wx/thread.h>

#include <mutex>

namespace {

std::mutex g_hookLock;
ruvoTextEntryHook g_hook;

ruvoTextEntryHook currentHook() {
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hook;
}

}  // namespace

bool ruvoTextEntry(const wxString &message, const wxString &caption, const wxString &defaultValue, wxWindow *parent,
                   wxString *answer) {
    wxString text;
    bool ok = false;
    if (ruvoTextEntryHook hook = currentHook()) {
        ok = hook(ruvoTextEntryCall{message, caption, defaultValue, parent}, &text);
    } else if (wxAppConsole::GetInstance() && wxThread::IsMain()) {
        wxTextEntryDialog dialog(parent, message, caption, defaultValue);
        ok = dialog.ShowModal() == wxID_OK;
        if (ok) text = dialog.GetValue();
    }
    // A refusal clears the caller's string, even if the hook had written some text.
    if (answer) *answer = ok ? text : wxString();
    return ok;
}

void ruvoTextEntrySetTestHook(ruvoTextEntryHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}
