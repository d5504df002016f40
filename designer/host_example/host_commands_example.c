/* A second plain C host: it drives a project by named commands and reads
 * every result back. It loads libskrivane.so with dlopen, starts the engine
 * with its window hidden, draws a circle and a rectangle by keys, moves,
 * rotates and repeats the rectangle by named commands, sets its pen, saves
 * and loads the project again (every uid changes with the load), reads the
 * working area, opens the devices and reads the scanner card's version, and
 * ends the engine. Each step prints what it sent and what
 * came back; the first failing call ends the program with 1.
 *
 *   skrivane_host_commands_example [libskrivane.so [project.skrvp]]
 *
 * Values follow the named commands' units: positions in micrometres, sizes
 * in 1/10000 mm, angles in thousandths of a degree. Every value is one
 * 8-byte slot; an int literal is right there on the 64-bit platforms the
 * header serves, since the engine reads an integer from the slot's low 32
 * bits. Results come back through pointers handed as the value. The engine
 * needs a display although it shows nothing (xvfb-run -a without one). */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "skrivane.h"

typedef int (*init_fn)(int *count, ...);
typedef int (*exit_fn)(void);
typedef int (*create_fn)(unsigned *uid, ...);
typedef int (*exec_fn)(int *count, ...);
typedef int (*get_value_fn)(int uid, int *count, ...);
typedef int (*create_pen_fn)(int head, int *pen, int *count, ...);
typedef int (*uid_at_fn)(int index, int *uid);

static exec_fn skrv_exec;
static int failed;

/* Runs one named command with an int value; a code other than 1 fails. */
static int run(const char *name, long value) {
    int count = 0;
    const int rc = skrv_exec(&count, name, value, NULL);
    printf("  %-16s %ld -> %d\n", name, value, rc);
    if (rc != RUVO_OK && !failed) {
        fprintf(stderr, "host_commands_example: %s failed with code %d\n", name, rc);
        failed = 1;
    }
    return rc;
}

/* Runs one named command that writes an int through the pointer. */
static int get(const char *name) {
    int count = 0, value = -1;
    const int rc = skrv_exec(&count, name, &value, NULL);
    printf("  %-16s -> %d, %d\n", name, rc, value);
    if (rc != RUVO_OK && !failed) {
        fprintf(stderr, "host_commands_example: %s failed with code %d\n", name, rc);
        failed = 1;
    }
    return value;
}

static void expect(const char *what, long got, long wanted) {
    if (got == wanted) return;
    fprintf(stderr, "host_commands_example: %s is %ld, expected %ld\n", what, got, wanted);
    failed = 1;
}

int main(int argc, char **argv) {
    const char *library_path = argc > 1 ? argv[1] : getenv("SKRIVANE_LIBRARY");
    if (!library_path || !*library_path) library_path = "libskrivane.so";
    const char *project_path = argc > 2 ? argv[2] : "host_commands_example.skrvp";
    void *library = dlopen(library_path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "host_commands_example: cannot load %s: %s\n", library_path, dlerror());
        return 1;
    }
    init_fn skrv_init = (init_fn)dlsym(library, "skrv_init_if");
    exit_fn skrv_exit = (exit_fn)dlsym(library, "skrv_exit_if");
    create_fn skrv_create = (create_fn)dlsym(library, "skrv_create_element");
    get_value_fn get_value = (get_value_fn)dlsym(library, "skrv_get_element_value");
    create_pen_fn create_pen = (create_pen_fn)dlsym(library, "skrv_create_pen");
    uid_at_fn skrv_uid_at = (uid_at_fn)dlsym(library, "skrv_list_element_uids");
    skrv_exec = (exec_fn)dlsym(library, "skrv_exec_cmds");
    if (!skrv_init || !skrv_exit || !skrv_create || !get_value || !create_pen || !skrv_uid_at ||
        !skrv_exec) {
        fprintf(stderr, "host_commands_example: the library lacks an exported function\n");
        return 1;
    }

    int count = 0;
    int rc = skrv_init(&count, "InitShowUI", 0, NULL);
    if (rc != RUVO_OK) {
        fprintf(stderr, "host_commands_example: skrv_init_if failed with code %d\n", rc);
        skrv_exit();
        return 1;
    }
    printf("host_commands_example: engine started, interface version %d\n", get("CmdGetAPIVers"));

    /* A new project, then a circle of radius 5 mm about the origin and a
     * 20 x 10 mm rectangle, by keys (micrometres). */
    run("CmdNewPrj", 0);
    unsigned circle = 0, square = 0;
    rc = skrv_create(&circle, "PriCircle", 0, "X", 0, "Y", 0, "Radius", 5000, NULL);
    if (rc == RUVO_OK) rc = skrv_create(&square, "PriRectangle", 0, "X", 0, "Y", 0, "X", 20000, "Y", 10000, NULL);
    if (rc != RUVO_OK) {
        fprintf(stderr, "host_commands_example: skrv_create_element failed with code %d\n", rc);
        failed = 1;
    }
    printf("host_commands_example: circle uid %u, rectangle uid %u\n", circle, square);
    expect("the element count", get("CmdGetElemNum"), 2);
    int radius = 0;
    rc = get_value((int)circle, &count, "Radius", &radius, NULL);
    printf("  Radius read back -> %d, %d\n", rc, radius);
    expect("the circle's radius", radius, 5000);

    /* The rectangle: select it, then move its corner to x = 5 mm (an
     * absolute position of its top-left corner), read position and size. */
    run("CmdSelEnt", (long)square);
    run("CmdSetPosX", 5000);
    expect("the rectangle's X", get("CmdGetPosX"), 5000);
    expect("the rectangle's width (1/10000 mm)", get("CmdGetSizeX"), 200000);
    /* A quarter turn about its centre: 20 mm wide becomes 10 mm wide. */
    run("CmdSetRotZ", 90000);
    expect("the turned width (1/10000 mm)", get("CmdGetSizeX"), 100000);
    /* Marked three more times, each 0.1 mm lower. */
    run("CmdSetLoopZOffsPerRep", 100);
    run("CmdSetLoopRepeat", 3);
    expect("the repeats", get("CmdGetLoopRepeat"), 3);
    /* A pen of its own: added to every pen list, then used by the rectangle. */
    int pen = -1;
    rc = create_pen(0, &pen, &count, "Power", 50000, "MSpeed", 2000, NULL);
    printf("  skrv_create_pen -> %d, pen %d\n", rc, pen);
    if (rc != RUVO_OK) failed = 1;
    run("CmdSelectPen", 0);
    run("CmdSetPen", pen);
    expect("the rectangle's pen", get("CmdGetPen"), pen);
    char kind[100] = "";
    rc = skrv_exec(&count, "CmdGetKind", kind, NULL);
    printf("  CmdGetKind -> %d, %s\n", rc, kind);

    /* Save, load: the same two elements, each with a new uid. */
    rc = skrv_exec(&count, "CmdSavePrj", project_path, NULL);
    printf("  CmdSavePrj %s -> %d\n", project_path, rc);
    if (rc == RUVO_OK) rc = skrv_exec(&count, "CmdLoadPrj", project_path, NULL);
    printf("  CmdLoadPrj %s -> %d\n", project_path, rc);
    if (rc != RUVO_OK) failed = 1;
    expect("the element count after the load", get("CmdGetElemNum"), 2);
    int uid0 = 0, uid1 = 0;
    skrv_uid_at(0, &uid0);
    skrv_uid_at(1, &uid1);
    printf("host_commands_example: uids after the load %d and %d (before %u and %u)\n", uid0, uid1, circle, square);
    if ((unsigned)uid0 == circle || (unsigned)uid1 == square) {
        fprintf(stderr, "host_commands_example: a uid survived the load\n");
        failed = 1;
    }
    run("CmdSelEnt", uid1);
    expect("the loaded rectangle's repeats", get("CmdGetLoopRepeat"), 3);
    expect("the loaded rectangle's pen", get("CmdGetPen"), pen);

    /* The working area of head 0 (micrometres). */
    run("CmdSelHead", 0);
    printf("host_commands_example: working area %d x %d um\n", get("CmdGetWAWidth"), get("CmdGetWAHeight"));

    /* The devices of the settings (a build's simulated scanner card and
     * laser): open them, read the scanner card's version, close them. */
    if (run("CmdOpenDevs", 0) == RUVO_OK) {
        char version[1000] = "";
        rc = skrv_exec(&count, "CmdGetHeadVers", version, NULL);
        printf("  CmdGetHeadVers -> %d, %s\n", rc, version);
        run("CmdCloseDevs", 0);
    }

    skrv_exit();
    printf("host_commands_example: %s\n", failed ? "FAILED" : "done");
    return failed;
}
