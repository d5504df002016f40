/* A plain C host of the engine: it loads libskrivane.so with dlopen, starts
 * the engine with its window hidden, draws a rectangle by keys, saves the
 * project, marks it into the devices of the default settings (the simulated
 * scanner card and laser of a build) and ends the engine. Every call's code
 * is checked; the first failure is printed and ends the program with 1.
 *
 *   skrivane_host_example [libskrivane.so [project.skrvp]]
 *
 * The library comes from the first argument, else from SKRIVANE_LIBRARY,
 * else "libskrivane.so" is looked up as dlopen does (this program's run path
 * names the build's lib folder). The project is saved as host_example.skrvp
 * in the working folder unless the second argument names it. The simulated
 * devices log what they received into the folder $SKRV_SIM_DIR names (an
 * existing one); without it they keep no log. The engine needs a display
 * (X11) although it shows nothing: without one, run it under xvfb-run -a.
 *
 * Only the engine's exported functions are used; nothing of it is linked. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "skrivane.h"

/* The exported functions this host calls, with the signatures of skrivane.h. */
typedef int (*init_fn)(int *count, ...);
typedef int (*exit_fn)(void);
typedef int (*create_fn)(unsigned *uid, ...);
typedef int (*exec_fn)(int *count, ...);
typedef int (*ui_cmd_fn)(int id);
typedef unsigned char (*finished_fn)(void);

/* User-interface id of "mark silently without dialog": it returns at once;
 * skrv_is_marking_finished tells when the run has ended. */
enum { UI_MARK_SILENT = 3016 };
/* A marking run of one rectangle takes well under a second; this only
 * catches a run that never ends. */
enum { MARK_DEADLINE_SECONDS = 60 };

/* Filled by the engine's threads through the result callback. */
static atomic_int window_kind = -1;
static atomic_int run_result = 0;
static atomic_int run_results = 0;

static void on_result(int event, int a, int b, int c, int d, double e) {
    (void)c;
    (void)d;
    (void)e;
    if (event == SKRV_EVENT_ENGINE_STARTED) atomic_store(&window_kind, b);
    if (event == SKRV_EVENT_RUN_RESULT) {
        atomic_store(&run_result, a);
        atomic_fetch_add(&run_results, 1);
    }
}

static void *symbol(void *library, const char *name) {
    void *p = dlsym(library, name);
    if (!p) fprintf(stderr, "host_example: %s is not exported by the library\n", name);
    return p;
}

static void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int main(int argc, char **argv) {
    const char *library_path = argc > 1 ? argv[1] : getenv("SKRIVANE_LIBRARY");
    if (!library_path || !*library_path) library_path = "libskrivane.so";
    const char *project_path = argc > 2 ? argv[2] : "host_example.skrvp";

    void *library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "host_example: cannot load %s: %s\n", library_path, dlerror());
        return 1;
    }
    /* Object pointers to function pointers: POSIX guarantees dlsym's result converts. */
    init_fn skrv_init = (init_fn)symbol(library, "skrv_init_if");
    exit_fn skrv_exit = (exit_fn)symbol(library, "skrv_exit_if");
    create_fn skrv_create = (create_fn)symbol(library, "skrv_create_element");
    exec_fn skrv_exec = (exec_fn)symbol(library, "skrv_exec_cmds");
    ui_cmd_fn skrv_ui_cmd = (ui_cmd_fn)symbol(library, "skrv_exec_ui_cmd");
    finished_fn skrv_finished = (finished_fn)symbol(library, "skrv_is_marking_finished");
    if (!skrv_init || !skrv_exit || !skrv_create || !skrv_exec || !skrv_ui_cmd || !skrv_finished) return 1;
    printf("host_example: loaded %s\n", library_path);

    /* The engine's window stays hidden (InitShowUI 0); the default-settings
     * project beside the library selects the devices (InitPostDefault 1).
     * Every value is one 8-byte slot; the list ends with NULL. */
    int count = 0;
    int rc = skrv_init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitResCallback", &on_result, NULL);
    if (rc != RUVO_OK) {
        fprintf(stderr, "host_example: skrv_init_if failed with code %d (%d keys read)\n", rc, count);
        /* The engine's toolkit opens the display even when nothing is shown. */
        const char *display = getenv("DISPLAY");
        if (!display || !*display)
            fprintf(stderr, "host_example: no DISPLAY is set; without a screen run it under xvfb-run -a\n");
        skrv_exit();
        return 1;
    }
    const int kind = atomic_load(&window_kind);
    printf("host_example: engine started (%s)\n", kind == 1   ? "its own window"
                                                  : kind == 2 ? "built into a host window"
                                                              : "no window");

    int failed = 0;
    /* A 20 x 10 mm rectangle about the centre: corners in micrometres, the
     * kind name and the parent uid (0: the project's root) first. */
    unsigned uid = 0;
    rc = skrv_create(&uid, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL);
    if (rc != RUVO_OK) {
        fprintf(stderr, "host_example: skrv_create_element(PriRectangle) failed with code %d\n", rc);
        failed = 1;
    } else {
        printf("host_example: created rectangle uid %u (-10,-5)..(10,5) mm\n", uid);
    }

    if (!failed) {
        rc = skrv_exec(&count, "CmdSavePrj", project_path, NULL);
        if (rc != RUVO_OK) {
            fprintf(stderr, "host_example: CmdSavePrj %s failed with code %d\n", project_path, rc);
            failed = 1;
        } else {
            printf("host_example: saved the project as %s\n", project_path);
        }
    }

    if (!failed) {
        /* Opens the devices (when they are not open yet) and starts the run. */
        rc = skrv_ui_cmd(UI_MARK_SILENT);
        if (rc != RUVO_OK) {
            fprintf(stderr, "host_example: mark (user-interface id %d) failed with code %d\n", UI_MARK_SILENT, rc);
            failed = 1;
        }
    }
    if (!failed) {
        /* 0 while the run goes on, 1 when it has ended, 255 when the
         * devices could not be opened. */
        unsigned char state = skrv_finished();
        for (int waited = 0; state == 0 && waited < MARK_DEADLINE_SECONDS * 100; ++waited) {
            sleep_ms(10);
            state = skrv_finished();
        }
        if (state == 255) {
            fprintf(stderr, "host_example: the devices could not be opened\n");
            failed = 1;
        } else if (state != 1) {
            fprintf(stderr, "host_example: the run did not end within %d s\n", MARK_DEADLINE_SECONDS);
            failed = 1;
        } else if (atomic_load(&run_results) == 0) {
            /* The engine reports the result before the run reads as finished. */
            fprintf(stderr, "host_example: the run ended without a result\n");
            failed = 1;
        } else if (atomic_load(&run_result) != RUVO_OK) {
            fprintf(stderr, "host_example: the run ended with code %d\n", atomic_load(&run_result));
            failed = 1;
        } else {
            printf("host_example: marked the project (run result %d)\n", atomic_load(&run_result));
            const char *sim = getenv("SKRV_SIM_DIR");
            if (sim && *sim)
                printf("host_example: the simulated devices' log is %s/sim_log.jsonl\n", sim);
            else
                printf("host_example: SKRV_SIM_DIR names no folder, so the simulated devices kept no log\n");
        }
    }

    /* Closes the devices and ends the engine's thread; always 1. */
    skrv_exit();
    printf("host_example: engine ended\n");
    /* The library stays loaded: the toolkit it brings does not support
     * being unloaded, and the process ends here anyway. */
    return failed;
}
