/*
 * Holds at most one host callback, in either the short or the extended form, and passes engine
 * events to it. Each setter refuses while the other form is registered, so a host changes form by
 * first setting the current one to null.
 */
#include "shell/interface/result_callback.h"

#include <atomic>

#include "model/debug_log.h"

namespace {
// Registration happens in one thread while events come from many: atomics
// keep a reader from ever seeing a torn pointer.
std::atomic<resultCallback> registered1{nullptr};
std::atomic<resultCallback2> registered2{nullptr};
}  // namespace

int setResultCallback(resultCallback fn) {
    if (registered2.load()) return RUVO_ERROR_INVALID_INPUT;
    registered1.store(fn);
    return RUVO_OK;
}

int setResultCallback2(resultCallback2 fn) {
    if (registered1.load()) return RUVO_ERROR_INVALID_INPUT;
    registered2.store(fn);
    return RUVO_OK;
}

bool hasResultCallback() { return registered1.load() || registered2.load(); }

void callResultCallback(int event, int a, int b, int c, int d, double e, void *p) {
    // The pointer is loaded once, so the one tested is the one called even if registration changes
    // meanwhile. This form has no parameter for p, which is dropped.
    if (resultCallback fn = registered1.load()) {
        writeLog(3, "resultCallback %p(%d, %d, 0x%X, %d, %d, %f)", reinterpret_cast<void *>(fn), event, a,
                 static_cast<unsigned>(b), c, d, e);
        fn(event, a, b, c, d, e);
    } else if (resultCallback2 fn2 = registered2.load()) {
        writeLog(3, "resultCallback2 %p(%d, %d, 0x%X, %d, %d, %f, %p, %p)", reinterpret_cast<void *>(fn2), event, a,
                 static_cast<unsigned>(b), c, d, e, p, nullptr);
        fn2(event, a, b, c, d, e, p, nullptr);
    }
}
