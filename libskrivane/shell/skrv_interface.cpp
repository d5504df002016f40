// Start and end of the engine. The start modes and the start-up sequence
// grow here; for now the engine starts and ends cleanly without windows.
#include <atomic>
#include <cstdint>

#include "skrivane.h"

namespace {
std::atomic<bool> engineActive{false};
}

int skrv_init_if_list(int *count, va_list args) {
    int read = 0;
    while (const char *key = va_arg(args, const char *)) {
        (void)va_arg(args, uint64_t);
        (void)key;
        ++read;
    }
    if (count) *count = read + 1;
    engineActive = true;
    return RUVO_OK;
}

int skrv_init_if(int *count, ...) {
    va_list args;
    va_start(args, count);
    int rc = skrv_init_if_list(count, args);
    va_end(args);
    return rc;
}

int skrv_exit_if(void) {
    engineActive = false;
    return RUVO_OK;
}

int skrv_is_active(void) { return engineActive ? 1 : 0; }
