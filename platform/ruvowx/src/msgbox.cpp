#include <wx/app.h>
#include <wx/module.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "dialog_registry.h"
#include "ruvo_msgbox.h"
#include "ruvo_msgdlg.h"

namespace {

std::mutex g_hookLock;
ruvoMessageBoxHook g_hook;
std::atomic<ruvoMessageBoxLogSink> g_logSink{nullptr};
std::atomic<bool> g_closing{false};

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

// A box requested by another thread, answered in the GUI thread.
struct Request {
    BoxArgs args;
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    int answer = wxCANCEL;
};

int askGuiThread(wxAppConsole *app, BoxArgs args) {
    auto request = std::make_shared<Request>();
    request->args = std::move(args);
    app->CallAfter([request] {
        {
            std::lock_guard<std::mutex> lock(request->lock);
            if (request->abandoned) return;
        }
        const int answer = runBox(request->args);
        {
            std::lock_guard<std::mutex> lock(request->lock);
            request->answer = answer;
            request->done = true;
        }
        request->answered.notify_all();
    });
    // A box waits for its user as long as it takes, but the caller must not
    // outlive the application: it gives up when the application goes away
    // or starts closing.
    std::unique_lock<std::mutex> lock(request->lock);
    while (!request->done) {
        if (g_closing.load() || wxAppConsole::GetInstance() != app) {
            request->abandoned = true;
            lock.unlock();
            writeLog(request->args.style, request->args.caption, request->args.message);
            return wxCANCEL;
        }
        request->answered.wait_for(lock, std::chrono::milliseconds(50));
    }
    return request->answer;
}

// Opens and closes the closing state with wxWidgets itself.
class ruvoMessageBoxModule : public wxModule {
  public:
    bool OnInit() override {
        g_closing = false;
        return true;
    }
    void OnExit() override { g_closing = true; }

  private:
    wxDECLARE_DYNAMIC_CLASS(ruvoMessageBoxModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(ruvoMessageBoxModule, wxModule);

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
    if (g_closing.load()) {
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

void ruvoMessageBoxSetClosing(bool closing) { g_closing = closing; }
