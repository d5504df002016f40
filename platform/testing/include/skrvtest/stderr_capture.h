// Reading what a window made the toolkit write to stderr.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

namespace skrvtest {

// Sends stderr into a file while it lives, so that a test can read the GTK
// diagnostics a window caused; what was captured is written to stderr again
// when the capture ends, so a failing run still tells what GTK said.
class StderrCapture {
  public:
    explicit StderrCapture(const std::string &file);
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // Ends the capture; what was written.
    std::string text();

  private:
    void restore();
    std::string path;
    int saved = -1;
};

// The lines of text that hold any of the needles.
std::vector<std::string> linesContaining(const std::string &text, std::initializer_list<const char *> needles);

}  // namespace skrvtest
