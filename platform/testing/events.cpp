/*
 * A mutex guards the event list that add fills and take empties; pollUntil shares no state with
 * them and blocks its calling thread.
 */
#include "skrvtest/events.h"

#include <chrono>
#include <thread>

namespace skrvtest {

void ResultEvents::add(int code, int a, int b) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_events.push_back({code, a, b});
}

std::vector<resultEvent> ResultEvents::take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<resultEvent> out;
    // Swapping under the lock means no event is lost or returned twice.
    out.swap(m_events);
    return out;
}

bool pollUntil(const std::function<bool()> &done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // Checks once more, as done may have turned true since the loop's test.
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace skrvtest
