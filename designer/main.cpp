// The designer: a thin host that starts the engine with an optional project
// path, waits for the engine to end, and returns its result.
#include <cstdio>

#include "skrivane.h"

int main(int argc, char **argv) {
    int count = 0;
    int rc = argc > 1 ? skrv_init_if(&count, "InitProjFilePath", argv[1], nullptr)
                      : skrv_init_if(&count, nullptr);
    if (rc != RUVO_OK) {
        std::fprintf(stderr, "skrivane: the engine did not start (code %d)\n", rc);
        return 1;
    }
    std::printf("skrivane: engine started; no main window yet, ending cleanly\n");
    skrv_exit_if();
    return 0;
}
