/*
 * Writes the debug log to one file that all threads share. The path and the file handle are
 * guarded by a single mutex, which each public function takes before touching them; rotateLocked
 * expects it to be held already. openLog must come first, since the path it stores is what
 * reopening and rotating work on. A null handle means closed, and lines are then dropped.
 */
#include "model/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// One mutex for the life of the process: closing and reopening the log only
// swaps the file under it, so a writer in another thread never meets a
// destroyed lock.
std::mutex &logMutex() {
    static std::mutex *m = new std::mutex;  // never destroyed: writers may outlive static teardown
    return *m;
}

std::string logPath;
FILE *logFile = nullptr;

void rotateLocked() {
    const bool wasOpen = logFile != nullptr;
    if (wasOpen) {
        if (std::ftell(logFile) <= kLogRotateSize) return;
        std::fclose(logFile);
        logFile = nullptr;
    }
    if (logPath.empty()) return;
    // Oldest first, so that each name is free before the next file moves onto it; the other order
    // would overwrite a generation.
    std::remove((logPath + "3").c_str());
    std::rename((logPath + "2").c_str(), (logPath + "3").c_str());
    std::rename((logPath + "1").c_str(), (logPath + "2").c_str());
    std::rename(logPath.c_str(), (logPath + "1").c_str());
    if (wasOpen) logFile = std::fopen(logPath.c_str(), "a");
}

}  // namespace

void openLog(const std::string &path) {
    {
        std::lock_guard<std::mutex> lock(logMutex());
        if (logFile) {
            std::fclose(logFile);
            logFile = nullptr;
        }
        logPath = path;
        rotateLocked();
    }
    // Called after the block has released the mutex, which a thread cannot lock twice.
    reopenLog();
}

void reopenLog() {
    std::lock_guard<std::mutex> lock(logMutex());
    if (logFile || logPath.empty()) return;
    logFile = std::fopen(logPath.c_str(), "a");
}

void closeLog() {
    std::lock_guard<std::mutex> lock(logMutex());
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void rotateLog() {
    std::lock_guard<std::mutex> lock(logMutex());
    rotateLocked();
}

bool isLogOpen() {
    std::lock_guard<std::mutex> lock(logMutex());
    return logFile != nullptr;
}

void writeLog(int level, const char *format, ...) {
    std::lock_guard<std::mutex> lock(logMutex());
    if (!logFile) return;
    std::fprintf(logFile, "%d %d\t", static_cast<int>(std::time(nullptr)), level);
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fputc('\n', logFile);
    std::fflush(logFile);
    if (level < 3) rotateLocked();
}
