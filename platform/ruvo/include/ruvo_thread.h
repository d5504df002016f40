/* Threads, recursive mutexes, auto-reset signals, sleeping and time stamps. */
#ifndef RUVO_THREAD_H
#define RUVO_THREAD_H

#include "ruvo_error.h"
#include "ruvo_export.h"

typedef struct ruvoThread ruvoThread;
typedef struct ruvoMutex ruvoMutex;
typedef struct ruvoSignal ruvoSignal;
typedef struct ruvoTime ruvoTime;
typedef int (*ruvoThreadFunc)(void *arg);

/* Starts fn(arg) in a new thread; NULL when it cannot be started. The caller
 * joins and/or releases the handle; releasing without a join detaches it. */
RUVO_API ruvoThread *ruvo_thread_create(ruvoThreadFunc fn, void *arg);
/* Waits for the thread to end; *result (may be NULL) receives fn's return.
 * 1, or 16 for a NULL or already joined handle. */
RUVO_API int ruvo_thread_join(ruvoThread *thread, int *result);
/* Frees the handle (detaching a running thread); NULL is ignored. */
RUVO_API void ruvo_thread_release(ruvoThread *thread);

/* Sleeps ms milliseconds; 0 yields the processor. */
RUVO_API void ruvo_util_thread_sleep(int ms);
#define ruvo_thread_sleep ruvo_util_thread_sleep

/* A recursive mutex; NULL when it cannot be made. Freed with _release. */
RUVO_API ruvoMutex *ruvo_thread_mutex_create(void);
RUVO_API void ruvo_thread_mutex_lock(ruvoMutex *mutex);   /* NULL ignored */
RUVO_API void ruvo_thread_mutex_unlock(ruvoMutex *mutex); /* NULL ignored */
/* Frees the mutex; NULL is ignored. */
RUVO_API void ruvo_thread_mutex_release(ruvoMutex *mutex);

/* An auto-reset signal: a send stays set until exactly one waiter consumes it. */
RUVO_API ruvoSignal *ruvo_thread_signal_create(void);
RUVO_API void ruvo_thread_signal_send(ruvoSignal *signal); /* NULL ignored */
/* Waits up to timeoutMs (-1: for ever). 1 when the signal was consumed,
 * 26 (stopped waiting) on time-out, 16 for NULL. */
RUVO_API int ruvo_thread_signal_wait(ruvoSignal *signal, int timeoutMs);
/* Frees the signal; NULL is ignored. */
RUVO_API void ruvo_thread_signal_release(ruvoSignal *signal);

/* A time stamp of the monotonic clock; freed with ruvo_util_release_time. */
RUVO_API ruvoTime *ruvo_util_get_time(void);
/* Milliseconds from earlier to later (negative when later is earlier); 0
 * when either is NULL. */
RUVO_API double ruvo_util_time_diff_ms(const ruvoTime *earlier, const ruvoTime *later);
/* Frees a time stamp; NULL is ignored. */
RUVO_API void ruvo_util_release_time(ruvoTime *time);

#endif
