#include <wx/app.h>
#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>

#include <memory>
#include <mutex>

#include "filedlg_entry.h"
#include "gui_relay.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"

namespace {

std::mutex g_hookLock;
ruvoFileDialogHook g_hook;

ruvoFileDialogHook currentHook() {
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hook;
}

// While the toolkit's file dialog runs, every key typed into it and every
// change of its lists is followed by idle time, and idle time polls every
// tool of the program's tool bars and every window for its update-UI state
// (hundreds of events each time, for windows the modal dialog leaves
// untouchable anyway). The polling waits until the dialog has closed.
class updateUiPause {
  public:
    updateUiPause() : m_interval(wxUpdateUIEvent::GetUpdateInterval()) { wxUpdateUIEvent::SetUpdateInterval(-1); }
    ~updateUiPause() { wxUpdateUIEvent::SetUpdateInterval(m_interval); }

  private:
    long m_interval;
};

// The toolkit selects only the stem of a preset name ("plate" of
// "plate.skrvp"), so a user who types a whole name or path over it gets
// the extension twice ("/jobs/new.skrvp.skrvp"): the file is saved under
// the name typed.
wxString withoutRepeatedExtension(const wxString &path, const wxString &presetName) {
    const wxString ext = wxFileName(presetName).GetExt();
    if (ext.empty()) return path;
    const wxString tail = "." + ext;
    if (!path.EndsWith(tail)) return path;
    const wxString rest = path.Left(path.length() - tail.length());
    return rest.Lower().EndsWith(tail.Lower()) && !wxFileName(rest).GetName().empty() ? rest : path;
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
    wxString typed;
    if (call.style & wxFD_SAVE) ruvoReturnSavesTypedName(&dialog, &typed);
    {
        updateUiPause pause;
        if (dialog.ShowModal() != wxID_OK) return paths;
    }
    if (call.style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else if (call.style & wxFD_SAVE) {
        const wxString chosen = typed.empty() ? dialog.GetPath() : typed,
                       path = withoutRepeatedExtension(chosen, call.name);
        // The toolkit asked about the name with the extension twice, which
        // did not exist, and not at all about a path taken with Return from
        // the name field: the file that is written is asked about here.
        if ((path != chosen || !typed.empty()) && (call.style & wxFD_OVERWRITE_PROMPT) && wxFileExists(path) &&
            ruvoMessageBox(nullptr, true,
                           wxString::Format("A file named \"%s\" already exists. Do you want to replace it?",
                                            wxFileName(path).GetFullName()),
                           call.title, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, call.parent) != wxYES)
            return paths;
        paths.Add(path);
    } else
        paths.Add(dialog.GetPath());
    return paths;
}

// The folder a dialog opens in. Without one (no project file yet), or with
// one that is gone, the toolkit would open the working directory, which
// means nothing to the user (often the program's own folder): the user's
// documents folder instead, or the home folder where there is none.
wxString startFolder(const wxString &folder) {
    if (!folder.empty() && wxDirExists(folder)) return folder;
    if (!wxAppConsole::GetInstance()) return folder;  // the paths need the application's traits
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    if (!documents.empty() && wxDirExists(documents)) return documents;
    return wxGetHomeDir();
}

wxArrayString askForFiles(ruvoFileDialogCall call) {
    // Deep copies: no string buffer is shared with the GUI thread.
    call.title = call.title.Clone();
    call.wildcard = call.wildcard.Clone();
    call.folder = startFolder(call.folder).Clone();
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
