/*
 * Puts C handles around the standard thread, recursive mutex, condition variable and steady clock.
 * A started thread leaves the return value of its function in its handle, where join picks it up.
 * A signal keeps a flag under its own mutex, so a send that comes before the wait is not lost.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "ruvo_thread.h"

struct ruvoThread {
    std::thread thread;
    int result = 0;
};

struct ruvoMutex {
    std::recursive_mutex mutex;
};

struct ruvoSignal {
    std::mutex mutex;
    std::condition_variable cond;
    bool set = false;
};

struct ruvoTime {
    std::chrono::steady_clock::time_point at;
};

ruvoThread *ruvo_thread_create(ruvoThreadFunc fn, void *arg) {
    if (!fn) return nullptr;
    auto *t = new (std::nothrow) ruvoThread;
    if (!t) return nullptr;
    try {
        // The new thread writes into the handle, so the handle must live as long as the thread
        // runs. std::thread throws when it cannot start, and the catch turns that into NULL for C
        // callers.
        t->thread = std::thread([t, fn, arg] { t->result = fn(arg); });
    } catch (...) {
        delete t;
        return nullptr;
    }
    return t;
}

int ruvo_thread_join(ruvoThread *thread, int *result) {
    if (!thread || !thread->thread.joinable()) return RUVO_ERROR_INVALID_INPUT;
    // A thread that waited for itself would never end, so this is refused.
    if (thread->thread.get_id() == std::this_thread::get_id()) return RUVO_ERROR_INVALID_INPUT;
    thread->thread.join();
    // The join orders the thread's write of result before this read, so no lock is needed.
    if (result) *result = thread->result;
    return RUVO_OK;
}

void ruvo_thread_release(ruvoThread *thread) {
    if (!thread) return;
    if (thread->thread.joinable()) {
        // A detached thread still writes its result into the handle, so the
        // handle must outlive it: keep it alive by leaking it on purpose.
        thread->thread.detach();
        return;
    }
    delete thread;
}

void ruvo_util_thread_sleep(int ms) {
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ruvoMutex *ruvo_thread_mutex_create(void) { return new (std::nothrow) ruvoMutex; }

void ruvo_thread_mutex_lock(ruvoMutex *mutex) {
    if (mutex) mutex->mutex.lock();
}

void ruvo_thread_mutex_unlock(ruvoMutex *mutex) {
    if (mutex) mutex->mutex.unlock();
}

void ruvo_thread_mutex_release(ruvoMutex *mutex) { delete mutex; }

ruvoSignal *ruvo_thread_signal_create(void) { return new (std::nothrow) ruvoSignal; }

void ruvo_thread_signal_send(ruvoSignal *signal) {
    if (!signal) return;
    {
        // Changing the flag under the mutex keeps a waiter from missing the notification between
        // testing the flag and going to sleep.
        std::lock_guard<std::mutex> lock(signal->mutex);
        signal->set = true;
    }
    signal->cond.notify_one();
}

int ruvo_thread_signal_wait(ruvoSignal *signal, int timeoutMs) {
    if (!signal) return RUVO_ERROR_INVALID_INPUT;
    std::unique_lock<std::mutex> lock(signal->mutex);
    if (timeoutMs < 0) {
        // The predicate returns at once for a flag already set and goes back to sleep after a
        // spurious wake-up. Two sends before one wait still count as one.
        signal->cond.wait(lock, [signal] { return signal->set; });
    } else if (!signal->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [signal] { return signal->set; })) {
        return RUVO_ERROR_STOPPED;
    }
    signal->set = false;  // auto-reset: this waiter consumed it
    return RUVO_OK;
}

void ruvo_thread_signal_release(ruvoSignal *signal) { delete signal; }

ruvoTime *ruvo_util_get_time(void) {
    auto *t = new (std::nothrow) ruvoTime;
    if (t) t->at = std::chrono::steady_clock::now();
    return t;
}

double ruvo_util_time_diff_ms(const ruvoTime *earlier, const ruvoTime *later) {
    if (!earlier || !later) return 0.0;
    return std::chrono::duration<double, std::milli>(later->at - earlier->at).count();
}

void ruvo_util_release_time(ruvoTime *time) { delete time; }
