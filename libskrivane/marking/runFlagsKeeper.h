#pragma once

#include "marking/dataProcessing.h"

// The run flags of a run that may be under way, put back when a nested
// move or run inside it ends.
struct runFlagsKeeper {
    dataProcessing *engine;
    bool running, internal;
    explicit runFlagsKeeper(dataProcessing *e) : engine(e), running(e->m_running), internal(e->m_internalRun) {}
    ~runFlagsKeeper() {
        engine->m_running = running;
        engine->m_internalRun = internal;
    }
    runFlagsKeeper(const runFlagsKeeper &) = delete;
    runFlagsKeeper &operator=(const runFlagsKeeper &) = delete;
};
