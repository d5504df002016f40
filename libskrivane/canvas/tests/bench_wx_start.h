// Starts wxWidgets once for a window benchmark, or ends the program with a
// word on how to run it when there is no display to open.
#pragma once
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void startWxForBenchmark(const char *program) {
    static bool started = false;
    if (started) return;
    int argc = 1;
    static std::string name = program;
    static char *argv[] = {name.data(), nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "%s needs a display: run it as cmake/run-with-display.sh build/bench/%s\n", program,
                     program);
        std::exit(1);
    }
    started = true;
}
