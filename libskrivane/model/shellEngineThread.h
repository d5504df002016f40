// The thread of the engine's event loop as the rooms below the shell reach
// it: whether a caller runs in it, handing work over to it, and whether the
// loop runs at all. The shell owns the loop (own thread or wxWidgets host),
// so it registers the link when the engine is loaded and clears it when it
// is unloaded. While none is registered a link answers as for an engine
// without a loop of its own: the main thread is the GUI thread, nothing
// can be posted, the engine is not active.
#pragma once

#include <functional>

class engineThreadLink {
  public:
    virtual ~engineThreadLink();

    // The thread of the engine's event loop: a caller in it may touch
    // windows and elements; post hands work over to it (false when no loop
    // takes it).
    virtual bool isEngineEventThread() const;
    virtual bool postToEngineThread(std::function<void()> fn);
    // The event loop that carries the engine runs (own thread or wxWidgets
    // host), or a host-window start is up.
    virtual bool isEngineActive() const;
};

// The registered link, or the one without a loop.
engineThreadLink &shellEngineThread();
// Registers link (null clears).
void setEngineThreadLink(engineThreadLink *link);
