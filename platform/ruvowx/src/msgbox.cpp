#include <wx/app.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "dialog_registry.h"
#include "gui_relay.h"
#include "ruvo_msgbox.h"
#include "ruvo_msgdlg.h"

namespace {

std::mutex g_hookLock;
ruvoMessageBoxHook g_hook;
std::atomic<ruvoMessageBoxLogSink> g_logSink{nullptr};

ruvoMessageBoxHook currentHook() {
    std::lock_guard<std::mutex> lock(g_hookLock);
    return g_hook;
}

void stderrSink(int level, const char *text) { std::fprintf(stderr, "%d\t%s\n", level, text); }

void writeLog(long style, const wxString &caption, const wxString &message) {
    const int level = (style & wxICON_ERROR) ? 5 : 3;
    const wxString line = caption.empty() ? message : caption + ": " + message;
    ruvoMessageBoxLogSink sink = g_logSink.load();
    (sink ? sink : stderrSink)(level, line.utf8_str());
}

// What a box needs; the texts are deep copies, so that no string buffer is
// shared between the calling thread and the GUI thread.
struct BoxArgs {
    ruvoDataProcessingBase *engine;
    wxString message;
    wxString caption;
    long style;
    wxWindow *parent;
    int x, y;

    ruvoMessageBoxCall toCall(bool shown, bool inGuiThread) const {
        return ruvoMessageBoxCall{message, caption, style, shown, inGuiThread, parent, x, y};
    }
};

int showDialog(const BoxArgs &a) {
    const bool placed = a.x != -1 || a.y != -1;
    long style = a.style;
    if (!placed) style |= wxCENTRE;
    ruvoMessageDialog dialog(a.parent, a.message, a.caption, style, placed ? wxPoint(a.x, a.y) : wxDefaultPosition);
    if (a.engine) ruvowx::attachDialog(a.engine, &dialog);
    const int id = dialog.ShowModal();
    if (a.engine) ruvowx::detachDialog(a.engine, &dialog);
    return dialog.answerFor(id);
}

// Runs the box where it belongs: the GUI thread, or the calling thread
// when there is no application (only the hook can answer there).
int runBox(const BoxArgs &a) {
    const bool haveApp = wxAppConsole::GetInstance() != nullptr;
    if (ruvoMessageBoxHook hook = currentHook()) return hook(a.toCall(true, haveApp && wxThread::IsMain()));
    if (!haveApp) {
        writeLog(a.style, a.caption, a.message);
        return wxCANCEL;
    }
    return showDialog(a);
}

// A box requested by another thread, answered in the GUI thread; the
// caller gives up when the application goes away or starts closing.
int askGuiThread(wxAppConsole *app, BoxArgs args) {
    // Shared, because an abandoned request may still be running after we return.
    auto shared = std::make_shared<BoxArgs>(std::move(args));
    auto answer = std::make_shared<int>(wxCANCEL);
    if (!ruvowx::runInGuiThread(app, [shared, answer] { *answer = runBox(*shared); })) {
        writeLog(shared->style, shared->caption, shared->message);
        return wxCANCEL;
    }
    return *answer;
}

}  // namespace

int ruvoMessageBoxDefaultAnswer(long style) {
    bool okAsYes = false;
    const long s = ruvoMessageDialog::dialogStyle(style, &okAsYes);
    if (s & wxCANCEL_DEFAULT) return wxCANCEL;
    if (s & wxNO_DEFAULT) return wxNO;
    if (s & wxYES) return okAsYes ? wxOK : wxYES;
    return wxOK;
}

int ruvoMessageBox(ruvoDataProcessingBase *engine, bool show, const wxString &message, const wxString &caption,
                   long style, wxWindow *parent, int x, int y) {
    BoxArgs args{engine, message.Clone(), caption.Clone(), style, parent, x, y};
    if (!show) {
        if (ruvoMessageBoxHook hook = currentHook())
            hook(args.toCall(false, wxAppConsole::GetInstance() && wxThread::IsMain()));
        writeLog(style, caption, message);
        return ruvoMessageBoxDefaultAnswer(style);
    }
    wxAppConsole *app = wxAppConsole::GetInstance();
    if (!app || wxThread::IsMain()) return runBox(args);
    if (ruvowx::guiClosing()) {
        writeLog(style, caption, message);
        return wxCANCEL;
    }
    return askGuiThread(app, std::move(args));
}

void ruvoMessageBoxSetTestHook(ruvoMessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

void ruvoMessageBoxSetLogSink(ruvoMessageBoxLogSink sink) { g_logSink = sink; }

void ruvoMessageBoxSetClosing(bool closing) { ruvowx::setGuiClosing(closing); }
