// What the engine's benchmarks share: one project without a window, made
// on first use, and the peak memory of the process.
#pragma once

#include <sys/resource.h>

#include "model/elements/entityServices.h"
#include "model/projectData.h"

// The project the benchmark works on, with no services of a user interface.
inline projectData *benchProject() {
    static projectData *p = [] {
        entityHost = entityHostServices{};
        projectData *data = allocProjectData();
        initProjectData(nullptr, data);
        resetProjectData(data, false, nullptr);
        return data;
    }();
    return p;
}

// The process's peak resident memory so far, MiB.
inline double peakMemoryMb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}
