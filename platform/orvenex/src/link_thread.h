// A link's own thread. Stopping waits a bounded time: a thread stuck in a
// name look-up or a connect is left to finish on its own (it holds only
// state it shares by shared_ptr), so that closing a link never hangs.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace orvenex {

class LinkThread {
  public:
    LinkThread() = default;
    LinkThread(const LinkThread &) = delete;
    LinkThread &operator=(const LinkThread &) = delete;
    ~LinkThread() { stop(0); }

    void start(std::function<void()> body) {
        std::promise<void> done;
        m_done = done.get_future();
        m_thread = std::thread([body = std::move(body), done = std::move(done)]() mutable {
            body();
            done.set_value();
        });
    }

    // True when the thread ended within timeoutMs (and was joined).
    bool stop(int timeoutMs) {
        if (!m_thread.joinable()) return true;
        if (m_done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) {
            m_thread.join();
            return true;
        }
        m_thread.detach();
        return false;
    }

  private:
    std::thread m_thread;
    std::future<void> m_done;
};

}  // namespace orvenex
