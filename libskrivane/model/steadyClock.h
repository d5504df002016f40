// Milliseconds of the steady clock, which never goes back: the default of
// every clock a test can replace (login delays, the camera's frame pacing),
// so that such tests step a clock of their own instead of waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

using millisecondClock = std::function<int64_t()>;

inline int64_t steadyMilliseconds() {
    return int64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
