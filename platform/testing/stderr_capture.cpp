/*
 * Redirects file descriptor 2 to a file, so output written past the C stream is caught too, and
 * later puts it back and replays what was caught.
 */
#include "skrvtest/stderr_capture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace skrvtest {

StderrCapture::StderrCapture(const std::string &file) : path(file) {
    // Flushed before the switch so that earlier buffered text does not land in the file.
    std::fflush(stderr);
    saved = dup(2);
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        dup2(fileno(f), 2);
        std::fclose(f);
    }
}

StderrCapture::~StderrCapture() { restore(); }

std::string StderrCapture::text() {
    restore();
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void StderrCapture::restore() {
    // Makes a second call harmless, as the destructor also runs after text().
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    saved = -1;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<std::string> linesContaining(const std::string &text, std::initializer_list<const char *> needles) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        for (const char *needle : needles)
            if (line.find(needle) != std::string::npos) {
                // A line matching several needles is added once.
                out.push_back(line);
                break;
            }
    return out;
}

}  // namespace skrvtest
