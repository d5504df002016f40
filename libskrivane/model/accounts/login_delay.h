// Slows down guessing at the login: after five failed tries in a row for one
// login name, that name must wait before its next try, 1 s after the fifth
// failure, 2 s after the sixth, doubling up to 60 s. A try during the wait is
// refused without looking at the password and does not count. The counts
// live in memory only, for as long as the user list (the engine) lives; a
// successful login clears its name's count.
//
// Names are counted whether an account carries them or not, so that the
// delay tells nobody which names exist.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <map>

#include "model/steadyClock.h"

class loginDelays {
  public:
    // Milliseconds of a clock that never goes back.
    using clockFunction = millisecondClock;

    static constexpr int kFreeFailures = 5;
    static constexpr int kLongestDelaySeconds = 60;
    // Names remembered at most; the oldest failure is forgotten first.
    static constexpr size_t kMaxNames = 1000;

    loginDelays();

    // Replaces the clock (tests step it instead of waiting); an empty
    // function restores the steady clock.
    void setClock(clockFunction clock);

    // Whole seconds (rounded up) that name must still wait; 0 when it may try.
    int secondsToWait(const wxString &name) const;
    // Counts a failed try; the delay in seconds that now applies before the
    // next one (0 while fewer than kFreeFailures tries failed).
    int recordFailure(const wxString &name);
    // A successful login: the name starts afresh.
    void recordSuccess(const wxString &name);
    // Forgets every count.
    void clear() { entries.clear(); }

    // The delay after failures failed tries in a row, in seconds.
    static int delayAfter(int failures);

  private:
    struct entry {
        int failures = 0;
        int64_t lastFailure = 0;  // clock milliseconds
    };
    int64_t now() const;

    clockFunction clock;
    std::map<wxString, entry> entries;
};
