// The engine's scoped lock: a critical section is the lifetime of a locker.
#pragma once
#include "ruvo_thread.h"

class ruvoMutexLocker {
  public:
    // Locks mutex; a null mutex makes the locker do nothing at all.
    explicit ruvoMutexLocker(ruvoMutex *mutex) : m_mutex(mutex) {
        if (m_mutex) ruvo_thread_mutex_lock(m_mutex);
    }
    virtual ~ruvoMutexLocker() {
        if (m_mutex) ruvo_thread_mutex_unlock(m_mutex);
    }
    ruvoMutexLocker(const ruvoMutexLocker &) = delete;
    ruvoMutexLocker &operator=(const ruvoMutexLocker &) = delete;

  private:
    ruvoMutex *m_mutex;
};
