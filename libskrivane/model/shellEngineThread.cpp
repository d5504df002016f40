#include "model/shellEngineThread.h"

#include <wx/thread.h>

#include <atomic>

engineThreadLink::~engineThreadLink() = default;

// Without the shell no loop of the engine's runs: the main thread is the GUI thread.
bool engineThreadLink::isEngineEventThread() const { return wxThread::IsMain(); }
bool engineThreadLink::postToEngineThread(std::function<void()>) { return false; }
bool engineThreadLink::isEngineActive() const { return false; }

namespace {
engineThreadLink noEngineThreadLink;
// Read from every thread (marking runs, relayed commands), set at load and unload.
std::atomic<engineThreadLink *> registeredEngineThreadLink{nullptr};
}  // namespace

engineThreadLink &shellEngineThread() {
    engineThreadLink *link = registeredEngineThreadLink.load(std::memory_order_acquire);
    return link ? *link : noEngineThreadLink;
}

void setEngineThreadLink(engineThreadLink *link) { registeredEngineThreadLink.store(link, std::memory_order_release); }
