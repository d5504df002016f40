// Slows down guessing at the login: after five failed tries in a row for one
// login name, that name must wait before its next try, 1 s after the fifth
// failure, 2 s after the sixth, doubling up to 60 s. A try during the wait is
// refused without looking at the password and does not count. The counts
// live in memory only, for as long as the user list (the engine) lives; a
// successful login clears its name's count.
//
// Names are counted whether an account carries them or not, so that the
// delay tells nobody which names exist. The table of names is bounded; made-
// up names must not push a real one out and so start it afresh: a name that
// is waiting is never forgotten, and of the others the one with the fewest
// failures goes first. When every remembered name is waiting, the failures
// of names not remembered share one count, and wait together.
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
    // Names remembered at most (besides the shared count).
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
    void clear() {
        entries.clear();
        shared = entry();
    }

    // The delay after failures failed tries in a row, in seconds.
    static int delayAfter(int failures);

  private:
    struct entry {
        int failures = 0;
        int64_t lastFailure = 0;  // clock milliseconds
    };
    int64_t now() const;
    int waitOf(const entry &e) const;
    // The entry that counts name's next failure: its own (made now when
    // there is room, or room can be made), else the shared one.
    entry &entryFor(const wxString &name);

    clockFunction clock;
    std::map<wxString, entry> entries;
    entry shared;  // names not remembered while every remembered one waits
};
