// The designer: a thin host that starts the engine in its own GUI thread,
// waits for the engine to end, and returns its result.
//
//   skrivane [-c correction-file] [-o custom-operation] [project-file ...]
//
// "-c" and "-o" are what the correction editor's mark test passes ("-o 1"
// marks the project once it is loaded). A project path with blanks may arrive
// split into several arguments; they are joined again.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "skrivane.h"

namespace {

std::atomic<int> windowKind{-1};  // from SKRV_EVENT_ENGINE_STARTED: 0 none, 1 frame, 2 embedded
std::atomic<bool> engineEnded{false};

void onResult(int event, int, int b, int, int, double) {
    if (event == SKRV_EVENT_ENGINE_STARTED) windowKind = b;
    if (event == SKRV_EVENT_ENGINE_ENDED) engineEnded = true;
}

void usage() { std::fprintf(stderr, "usage: skrivane [-c correction-file] [-o operation] [project-file]\n"); }

}  // namespace

int main(int argc, char **argv) {
    std::string correction, project;
    int operation = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-c" || arg == "-o") && i + 1 < argc) {
            if (arg == "-c")
                correction = argv[++i];
            else
                operation = std::atoi(argv[++i]);
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else {
            project += (project.empty() ? "" : " ") + arg;
        }
    }

    int count = 0;
    const int rc = skrv_init_if(&count, "InitResCallback", &onResult, "InitProjFilePath", project.c_str(),
                                "InitCorrFilePath", correction.c_str(), "InitCustomOperation", operation,
                                // the default-settings project (the simulated devices of a build)
                                "InitPostDefault", 1, NULL);
    if (rc != RUVO_OK) {
        std::fprintf(stderr, "skrivane: the engine did not start (code %d)\n", rc);
        skrv_exit_if();
        return 1;
    }
    if (windowKind == 0) {
        // Nothing to close: the engine has no window of its own yet.
        std::printf("skrivane: engine started; no main window to wait for, ending cleanly\n");
    } else {
        while (!engineEnded && skrv_is_active()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    skrv_exit_if();
    return 0;
}
