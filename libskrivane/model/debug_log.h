// The engine's plain-text debug log "skrvlog": printf-style lines with a
// level, kept to a bounded size by rotating through three older generations
// ("skrvlog1" newest ... "skrvlog3" oldest).
//
// Levels: 1 user actions, 2 bug report, 3 information, 4 traces, 5 errors.
#pragma once

#include <string>

// Bytes above which a line of level below 3 rotates the log.
constexpr long kLogRotateSize = 1500000;

// Stores the path (UTF-8), rotates the generations and opens the log.
void openLog(const std::string &path);
// Opens the stored path for appending; the log stays closed when that fails.
void reopenLog();
// Closes the log; later lines are dropped until it is opened again.
void closeLog();
// Writes "<time> <level>\t<message>\n" when the log is open; safe from any thread.
void writeLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Rotates when the open log is larger than kLogRotateSize, or always when none is open.
void rotateLog();
// The log is open.
bool isLogOpen();
