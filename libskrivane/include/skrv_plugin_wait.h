// Waiting inside an element plug-in's block entry without holding up a
// stop: the marking run calls drvx_get_bin_value in its own thread, so a
// plug-in that sleeps there (a pre-motion delay, a delay element) sleeps in
// short slices and ends early once its host says the run was stopped.
// Header-only, for plug-ins that link the platform library.
#pragma once

#include <chrono>
#include <cstdint>

#include "ruvo_thread.h"
#include "skrv_plugin_api.h"

// How long a stop may go unnoticed while a plug-in waits.
constexpr int32_t PLUGIN_WAIT_SLICE_MS = 20;

// Sleeps ms milliseconds of clock time. True when the whole time passed,
// false when a stop requested before or during the wait ended it. A table
// without isStopRequested (an older host, or none) sleeps the whole time.
inline bool pluginWaitUnlessStopped(const pluginHostServices &services, int32_t ms) {
    if (ms <= 0) return true;
    int32_t (*stopped)() = services.isStopRequested;
    if (!stopped) {
        ruvo_util_thread_sleep(ms);
        return true;
    }
    using clock = std::chrono::steady_clock;
    const clock::time_point end = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stopped()) return false;
        // Rounded up, so that the wait is never cut short by a fraction.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) return true;
        ruvo_util_thread_sleep(int(left < PLUGIN_WAIT_SLICE_MS ? left : PLUGIN_WAIT_SLICE_MS));
    }
}
