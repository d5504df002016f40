// The designer: a thin host that starts the engine in its own GUI thread,
// waits for the engine to end, and returns its result.
//
//   skrivane [-c correction-file] [-o custom-operation] [project-file ...]
//
// "-c" and "-o" are what the correction editor's mark test passes ("-o 1"
// marks the project once it is loaded). A project path with blanks may arrive
// split into several arguments; they are joined again.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Whether a display is there to show the designer's window on. Without one
// the engine's windowing toolkit fails deep inside its first dialog and the
// user learns only that the engine did not start; this says why at once.
// A local X display (":N") is tried through its socket; a Wayland display or
// a remote X display is taken as given.
bool displayAvailable(std::string *why) {
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return true;
    const char *x = std::getenv("DISPLAY");
    if (!x || !*x) {
        *why = "no display is set (neither DISPLAY nor WAYLAND_DISPLAY)";
        return false;
    }
    if (x[0] != ':') return true;
    const std::string number(x + 1, std::strcspn(x + 1, "."));
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The server listens on the socket file, or (on Linux) on the abstract
    // name of the same path, or both.
    bool reached = false;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;
        if (path.size() + at >= sizeof address.sun_path) return true;  // cannot tell: let the toolkit try
        std::memcpy(address.sun_path + at, path.data(), path.size());
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return true;
        reached = connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
        close(fd);
        if (reached) break;
    }
    if (!reached) *why = std::string("the display ") + x + " cannot be reached";
    return reached;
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

    std::string why;
    if (!displayAvailable(&why)) {
        std::fprintf(stderr,
                     "skrivane: the designer needs a display, and %s.\n"
                     "  Start it from a desktop session, or for a look without one run it under a virtual\n"
                     "  display: xvfb-run -a %s\n",
                     why.c_str(), argc > 0 ? argv[0] : "skrivane");
        return 2;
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
