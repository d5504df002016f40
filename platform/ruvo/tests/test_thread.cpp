/*
 * Runs the mutex, thread and signal functions with real threads. A thread body takes one pointer
 * and returns an int, which join hands back. The pointer leads to objects the test owns, so each
 * test joins its threads before it releases those objects. A send is remembered until a wait takes
 * it, and a wait that times out answers RUVO_ERROR_STOPPED.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "ruvo_thread.h"

TEST(RuvoMutex, RecursiveRelockAndNullMutex) {
    ruvoMutex *m = ruvo_thread_mutex_create();
    ASSERT_NE(m, nullptr);
    ruvo_thread_mutex_lock(m);
    ruvo_thread_mutex_lock(m);  // same thread again: must not deadlock
    // Each lock needs its own unlock; with one left out, the thread below would block and the join
    // would never return.
    ruvo_thread_mutex_unlock(m);
    ruvo_thread_mutex_unlock(m);
    // Another thread can take it now.
    struct Arg { ruvoMutex *m; } arg{m};
    ruvoThread *t = ruvo_thread_create(
        [](void *a) {
            auto *m = static_cast<Arg *>(a)->m;
            ruvo_thread_mutex_lock(m);
            ruvo_thread_mutex_unlock(m);
            return 7;
        },
        &arg);
    int result = 0;
    ASSERT_EQ(ruvo_thread_join(t, &result), RUVO_OK);
    EXPECT_EQ(result, 7);
    // Join leaves the handle in place, so a second join is refused and release is still due.
    EXPECT_EQ(ruvo_thread_join(t, nullptr), RUVO_ERROR_INVALID_INPUT);
    ruvo_thread_release(t);
    ruvo_thread_mutex_lock(nullptr);
    ruvo_thread_mutex_unlock(nullptr);
    ruvo_thread_mutex_release(m);
}

struct Waiters {
    ruvoSignal *signal;
    // Atomic because both waiting threads may add to it.
    std::atomic<int> woken{0};
};

TEST(RuvoSignal, SetBeforeWaitIsConsumedByExactlyOneWaiter) {
    Waiters w;
    w.signal = ruvo_thread_signal_create();
    ASSERT_NE(w.signal, nullptr);
    ruvo_thread_signal_send(w.signal);  // before anyone waits
    auto body = [](void *a) {
        auto *w = static_cast<Waiters *>(a);
        if (ruvo_thread_signal_wait(w->signal, 300) == RUVO_OK) ++w->woken;
        return 0;
    };
    ruvoThread *a = ruvo_thread_create(body, &w);
    ruvoThread *b = ruvo_thread_create(body, &w);
    ruvo_thread_join(a, nullptr);
    ruvo_thread_join(b, nullptr);
    ruvo_thread_release(a);
    ruvo_thread_release(b);
    // 0 would mean the early send was lost, 2 that one send let both threads through.
    EXPECT_EQ(w.woken.load(), 1);
    // Consumed: a further wait times out.
    EXPECT_EQ(ruvo_thread_signal_wait(w.signal, 0), RUVO_ERROR_STOPPED);
    ruvo_thread_signal_release(w.signal);
}

TEST(RuvoSignal, AWaitWithoutASendTimesOutAfterItsTimeout) {
    ruvoSignal *s = ruvo_thread_signal_create();
    ruvoTime *t0 = ruvo_util_get_time();
    EXPECT_EQ(ruvo_thread_signal_wait(s, 100), RUVO_ERROR_STOPPED);
    ruvoTime *t1 = ruvo_util_get_time();
    double ms = ruvo_util_time_diff_ms(t0, t1);
    // Only a lower bound, since a busy machine can wake the thread late.
    EXPECT_GE(ms, 99.0);
    ruvo_util_release_time(t0);
    ruvo_util_release_time(t1);
    ruvo_thread_signal_release(s);
    EXPECT_EQ(ruvo_thread_signal_wait(nullptr, 1), RUVO_ERROR_INVALID_INPUT);
}

TEST(RuvoSignal, SendWakesAForeverWaiter) {
    ruvoSignal *s = ruvo_thread_signal_create();
    ruvoThread *t = ruvo_thread_create([](void *a) { return ruvo_thread_signal_wait(static_cast<ruvoSignal *>(a), -1); }, s);
    // Gives the thread time to start waiting. If it is slower, the send is kept for it and the
    // result is the same.
    ruvo_util_thread_sleep(20);
    ruvo_thread_signal_send(s);
    int rc = 0;
    ruvo_thread_join(t, &rc);
    EXPECT_EQ(rc, RUVO_OK);
    ruvo_thread_release(t);
    ruvo_thread_signal_release(s);
}
