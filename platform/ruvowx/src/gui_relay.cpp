/*
 * Runs a job in the GUI thread while the calling thread waits. Both sides share a Request, whose
 * lock guards the done and abandoned flags; the closing flag, set when wxWidgets shuts its modules
 * down, ends the waits.
 */
#include "gui_relay.h"

#include <wx/app.h>
#include <wx/module.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> g_closing{false};

struct Request {
    std::function<void()> job;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

// Opens and closes the closing state with wxWidgets itself.
class ruvoGuiRelayModule : public wxModule {
  public:
    bool OnInit() override {
        g_closing = false;
        return true;
    }
    void OnExit() override { g_closing = true; }

  private:
    wxDECLARE_DYNAMIC_CLASS(ruvoGuiRelayModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(ruvoGuiRelayModule, wxModule);

}  // namespace

namespace ruvowx {

bool guiClosing() { return g_closing.load(); }

void setGuiClosing(bool closing) { g_closing = closing; }

bool runInGuiThread(wxAppConsole *app, std::function<void()> job) {
    auto request = std::make_shared<Request>();
    request->job = std::move(job);
    app->CallAfter([request] {
        {
            std::lock_guard<std::mutex> lock(request->lock);
            if (request->abandoned) return;
        }
        // Run without the lock, so that the waiter can still wake and give up while a modal dialog
        // keeps the job busy.
        request->job();
        {
            std::lock_guard<std::mutex> lock(request->lock);
            request->done = true;
        }
        request->finished.notify_all();
    });
    std::unique_lock<std::mutex> lock(request->lock);
    // Testing done first lets a finished job count even when closing has begun.
    while (!request->done) {
        if (g_closing.load() || wxAppConsole::GetInstance() != app) {
            request->abandoned = true;
            return false;
        }
        // Closing notifies nobody, so the wait wakes every 50 ms to look.
        request->finished.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace ruvowx
