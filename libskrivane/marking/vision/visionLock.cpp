#include "marking/vision/visionLock.h"

#include "ruvo_thread.h"

ruvoMutex *visionRecordMutex() {
    // Never released: the camera thread may still take it while statics are
    // torn down at exit.
    static ruvoMutex *mutex = ruvo_thread_mutex_create();
    return mutex;
}
