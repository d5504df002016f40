#include "model/shellEngineThread.h"

#include <wx/thread.h>

#include "model/shellLinkSlot.h"

engineThreadLink::~engineThreadLink() = default;

// Without the shell no loop of the engine's runs: the main thread is the GUI thread.
bool engineThreadLink::isEngineEventThread() const { return wxThread::IsMain(); }
bool engineThreadLink::postToEngineThread(std::function<void()>) { return false; }
bool engineThreadLink::isEngineActive() const { return false; }

engineThreadLink &shellEngineThread() { return shellLinkSlot<engineThreadLink>::current(); }

void setEngineThreadLink(engineThreadLink *link) { shellLinkSlot<engineThreadLink>::set(link); }
