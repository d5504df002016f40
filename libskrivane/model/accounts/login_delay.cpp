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
    const int doublings = failures - kFreeFailures;
    // 2^6 = 64 is already past the longest delay.
    if (doublings >= 6) return kLongestDelaySeconds;
    return std::min(1 << doublings, kLongestDelaySeconds);
}

int loginDelays::secondsToWait(const wxString &name) const {
    auto it = entries.find(name);
    if (it == entries.end()) return 0;
    const int64_t delayMs = int64_t(delayAfter(it->second.failures)) * 1000;
    const int64_t left = it->second.lastFailure + delayMs - now();
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);
}

int loginDelays::recordFailure(const wxString &name) {
    auto it = entries.find(name);
    if (it == entries.end()) {
        if (entries.size() >= kMaxNames) {
            auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
                return a.second.lastFailure < b.second.lastFailure;
            });
            entries.erase(oldest);
        }
        it = entries.emplace(name, entry()).first;
    }
    // The count stops where the delay stops growing, so that it never wraps.
    if (it->second.failures < kFreeFailures + 16) ++it->second.failures;
    it->second.lastFailure = now();
    return delayAfter(it->second.failures);
}

void loginDelays::recordSuccess(const wxString &name) { entries.erase(name); }
