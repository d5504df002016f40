// What a host hears from the engine: result events recorded from any thread,
// and a wait for a condition that other threads make true.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace skrvtest {

struct resultEvent {
    int code, a, b;
};

// The events a host's result callback passes on, in order; safe to add to
// from the engine's threads while the test takes them.
class ResultEvents {
  public:
    void add(int code, int a, int b);
    // Everything recorded so far; the record starts empty again.
    std::vector<resultEvent> take();

  private:
    std::mutex m_lock;
    std::vector<resultEvent> m_events;
};

// Polls done every 20 ms until it returns true or ms have passed; the last
// value of done. Processes no events: for tests whose engine runs in a
// thread of its own.
bool pollUntil(const std::function<bool()> &done, int ms);

}  // namespace skrvtest
