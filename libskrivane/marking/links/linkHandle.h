// A link's library handle. The GUI thread opens and closes a link while the
// marking thread and the libraries' own threads (a HERMES notification goes
// on to the smart interface) report through it: a report either runs to its
// end before the handle is deleted, or finds none.
#pragma once

#include <mutex>

template <class T> class LinkHandle {
  public:
    void set(T *handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handle = handle;
    }
    // Hands the handle over for deleting; reports from then on find none.
    T *take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        T *handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    bool held() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handle != nullptr;
    }
    // Runs f(handle) while the handle cannot go; false without a handle.
    template <class F> bool with(F &&f) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_handle) return false;
        f(m_handle);
        return true;
    }

  private:
    mutable std::mutex m_mutex;
    T *m_handle = nullptr;
};
