#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/ruvoMutexLocker.h"

TEST(RuvoMutexLocker, NullMutexDoesNothing) {
    // Would crash or deadlock if it touched the mutex.
    ruvoMutexLocker outer(nullptr);
    { ruvoMutexLocker inner(nullptr); }
}

TEST(RuvoMutexLocker, SectionsExcludeEachOtherAndEndWithTheScope) {
    ruvoMutex *mutex = ruvo_thread_mutex_create();
    ASSERT_NE(mutex, nullptr);
    long counter = 0;  // deliberately plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ruvoMutexLocker lock(mutex);
                ruvoMutexLocker again(mutex);  // recursive: the same thread may nest
                counter = counter + 1;
            }
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    // Every locker unlocked on its way out: another thread can take it.
    std::thread other([mutex] { ruvoMutexLocker lock(mutex); });
    other.join();
    ruvo_thread_mutex_release(mutex);
}
