// Calls that answer the host run through guardedCall: no exception leaves
// the library; an exhausted heap answers RUVO_ERROR_NO_MEMORY, anything
// else RUVO_ERROR_UNDEFINED. A call that comes while the engine exits runs
// after the exit, and answers as the engine then does.
#pragma once

#include <new>

#include "ruvo_error.h"
#include "shell/startup/engine_lifecycle.h"

template <typename F>
int guardedCall(F fn) {
    try {
        waitForRunningExit();
        return fn();
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}
