// How many threads are worth starting: the processors this process may run
// on (its affinity mask, which also reflects a cpuset it was confined to),
// not the machine's count; more threads than these only take turns.
#include <sched.h>

#include <thread>

#include "drvx/drvx_util.h"

unsigned drvx_util_usable_processors(void) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw ? hw : 1;
}

namespace {

unsigned askLanes() {
    unsigned has = 0;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) {
        has |= DRVX_LANES_AVX;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) has |= DRVX_LANES_AVX2;
    }
#endif
    return has;
}

}  // namespace

unsigned drvx_util_processor_lanes(void) {
    static const unsigned has = askLanes();
    return has;
}
