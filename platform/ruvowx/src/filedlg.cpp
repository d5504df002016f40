#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/thread.h>

#include <memory>
#include <mutex>

#include "gui_relay.h"
#include "ruvo_filedlg.h"

namespace {

std::mutex g_hookLock;
ruvoFileDialogHook g_hook;

ruvoFileDialogHook currentHook() {
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hook;
}

// Runs the dialog where it belongs: the GUI thread, or the calling thread
// when there is no application (only the hook can answer there).
wxArrayString runDialog(const ruvoFileDialogCall &call) {
    const bool haveApp = wxAppConsole::GetInstance() != nullptr;
    if (ruvoFileDialogHook hook = currentHook()) {
        ruvoFileDialogCall seen = call;
        seen.inGuiThread = haveApp && wxThread::IsMain();
        return hook(seen);
    }
    wxArrayString paths;
    if (!haveApp) return paths;
    wxFileDialog dialog(call.parent, call.title, call.folder, call.name,
                        call.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : call.wildcard,
                        call.style);
    if (dialog.ShowModal() != wxID_OK) return paths;
    if (call.style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else
        paths.Add(dialog.GetPath());
    return paths;
}

wxArrayString askForFiles(ruvoFileDialogCall call) {
    // Deep copies: no string buffer is shared with the GUI thread.
    call.title = call.title.Clone();
    call.wildcard = call.wildcard.Clone();
    call.folder = call.folder.Clone();
    call.name = call.name.Clone();
    wxAppConsole *app = wxAppConsole::GetInstance();
    if (!app || wxThread::IsMain()) return runDialog(call);
    if (ruvowx::guiClosing()) return wxArrayString();
    // Shared, because an abandoned request may still be running after we return.
    auto shared = std::make_shared<ruvoFileDialogCall>(std::move(call));
    auto paths = std::make_shared<wxArrayString>();
    if (!ruvowx::runInGuiThread(app, [shared, paths] { *paths = runDialog(*shared); })) return wxArrayString();
    return *paths;
}

}  // namespace

wxString ruvoFileDialog(wxWindow *parent, const wxString &title, const wxString &folder, const wxString &name,
                        const wxString &wildcard, long style) {
    const wxArrayString paths =
        askForFiles(ruvoFileDialogCall{style & ~long(wxFD_MULTIPLE), title, wildcard, folder, name, parent, false});
    return paths.empty() ? wxString() : paths[0];
}

wxArrayString ruvoFileDialogMultiple(wxWindow *parent, const wxString &title, const wxString &folder,
                                     const wxString &name, const wxString &wildcard, long style) {
    return askForFiles(ruvoFileDialogCall{style | wxFD_MULTIPLE, title, wildcard, folder, name, parent, false});
}

void ruvoFileDialogSetTestHook(ruvoFileDialogHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}
