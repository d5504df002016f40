/*
 * Keeps a failure count and the time of the last failure for each remembered login name, and works
 * out the remaining wait from them whenever it is asked, so no timer runs. secondsToWait only
 * reads; recordFailure finds or makes the entry through entryFor, which may drop another name or
 * fall back on the shared entry.
 */
#include "model/accounts/login_delay.h"

#include <algorithm>

loginDelays::loginDelays() { setClock(clockFunction()); }

void loginDelays::setClock(clockFunction c) {
    if (c) {
        clock = std::move(c);
        return;
    }
    clock = steadyMilliseconds;
}

int64_t loginDelays::now() const { return clock(); }

int loginDelays::delayAfter(int failures) {
    if (failures < kFreeFailures) return 0;
    // The fifth failure gives 1 << 0 = 1 s, the tenth 1 << 5 = 32 s, and from the eleventh on the
    // limit of 60 s applies.
    const int doublings = failures - kFreeFailures;
    // 2^6 = 64 is already past the longest delay.
    if (doublings >= 6) return kLongestDelaySeconds;
    return std::min(1 << doublings, kLongestDelaySeconds);
}

int loginDelays::waitOf(const entry &e) const {
    if (e.failures < kFreeFailures) return 0;
    const int64_t delayMs = int64_t(delayAfter(e.failures)) * 1000;
    const int64_t left = e.lastFailure + delayMs - now();
    if (left <= 0) return 0;
    // Rounds up so that a name still waiting never reads as 0: 1 ms left gives 1 s, 1001 ms gives
    // 2 s.
    return static_cast<int>((left + 999) / 1000);
}

int loginDelays::secondsToWait(const wxString &name) const {
    auto it = entries.find(name);
    // A name without an entry of its own is held to the shared count.
    return waitOf(it != entries.end() ? it->second : shared);
}

loginDelays::entry &loginDelays::entryFor(const wxString &name) {
    auto it = entries.find(name);
    if (it != entries.end()) return it->second;
    if (entries.size() >= kMaxNames) {
        // Never a name that waits; else the fewest failures, the oldest
        // of those first.
        auto victim = entries.end();
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            if (waitOf(e->second) > 0) continue;
            if (victim == entries.end() || e->second.failures < victim->second.failures ||
                (e->second.failures == victim->second.failures && e->second.lastFailure < victim->second.lastFailure))
                victim = e;
        }
        // All remembered names are waiting, so none may be dropped and the failure goes to the
        // shared entry.
        if (victim == entries.end()) return shared;
        entries.erase(victim);
    }
    return entries.emplace(name, entry()).first->second;
}

int loginDelays::recordFailure(const wxString &name) {
    entry &e = entryFor(name);
    // The count stops where the delay stops growing, so that it never wraps.
    if (e.failures < kFreeFailures + 16) ++e.failures;
    e.lastFailure = now();
    return delayAfter(e.failures);
}

// Does nothing for a name without an entry; the shared count stays as it is.
void loginDelays::recordSuccess(const wxString &name) { entries.erase(name); }
